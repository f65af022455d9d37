// The configuration object, in its least form for now: the root
// "Configuration" and an optional source that saves it. The application
// builds one in its constructor (through the creator this target installs
// before main) and saves and clears its source in the stop sequence. The
// source is guarded by its own lock; every call is safe from any thread.
// The items, branches and sources of the full configuration come later and
// replace this class behind the same interface.
#pragma once

#include <memory>
#include <string>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"
#include "runtime/app_config.h"
#include "runtime/sync/lock.h"

namespace dez::cfg {

// Where a configuration is saved to.
class CConfigSource : public CNonCopyable {
public:
    virtual bool Save(CErrorArg err = {}) = 0;
};

class CConfig : public application::IAppConfig {
public:
    CConfig() = default;

    // Without a source: traces "CConfig::SaveConfig: configuration source
    // is not defined" (marker 2, level 2) and returns true.
    bool SaveConfig(CErrorArg err = {}) override;
    // Drops the source; again without one is harmless.
    void ClearSource() override;

    void SetSource(std::shared_ptr<CConfigSource> source);
    std::shared_ptr<CConfigSource> GetSource();
    const std::string& GetRootName() const { return m_rootName; }

private:
    std::string m_rootName = "Configuration";
    CLockObject m_sourceLock;
    std::shared_ptr<CConfigSource> m_source;
};

// The current application's configuration, null without one.
std::shared_ptr<CConfig> GetConfig();

} // namespace dez::cfg
