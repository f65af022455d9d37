// What the application needs of its configuration: saving and clearing the
// source in the stop sequence. The configuration itself lives in config/,
// above this layer; it installs its creator here (SetConfigCreator), and
// the application's constructor calls it. Without a creator the
// application has no configuration and those two stop steps do nothing
// beyond their trace lines. The creator is set before main and read by
// constructors; both through one atomic.
#pragma once

#include <memory>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"

namespace dez::application {

class IAppConfig : public CNonCopyable {
public:
    virtual bool SaveConfig(CErrorArg err = {}) = 0;
    virtual void ClearSource() = 0;
};

using TConfigCreator = std::shared_ptr<IAppConfig> (*)();

void SetConfigCreator(TConfigCreator creator);
TConfigCreator GetConfigCreator();

} // namespace dez::application
