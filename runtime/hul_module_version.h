// The version resource of one module, read through the platform's version
// calls. Load fills the record or sets its error (code 1) and returns
// false; items of a record that is not loaded read as "". Built, loaded,
// read and destroyed by one thread where it is needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"
#include "platform/version/version_res.h"
#include "runtime/module_version.h"

namespace hul {

class CModuleVersion : public dez::CModuleVersion, public dez::CError, public dez::CNonCopyable {
public:
    ~CModuleVersion() override { Release(); }

    // The named module, or the running program for null.
    bool Load(const char* moduleName = nullptr);
    void Release();

    std::string GetVersionItem(const std::string& name) override;

    const win::VS_FIXEDFILEINFO& GetFixedInfo() const { return m_fixed; }
    uint16_t GetLanguage() const { return m_language; }
    uint16_t GetCodePage() const { return m_codePage; }

private:
    std::unique_ptr<uint8_t[]> m_block;
    win::VS_FIXEDFILEINFO m_fixed{};
    uint16_t m_language = 0;
    uint16_t m_codePage = 0;
};

} // namespace hul
