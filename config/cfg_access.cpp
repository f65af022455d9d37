/*
 * Forwards the application-level item accessors to the application's configuration. The
 * configuration is looked up again on every call, so no pointer to it is kept between calls. A
 * missing application or configuration becomes an exception rather than a null item.
 */
#include "config/cfg_access.h"

#include "config/config.h"
#include "foundation/core/exception.h"
#include "runtime/application.h"

namespace dez::application {

namespace {

std::shared_ptr<cfg::CConfig> Config() {
    // The cast gives null both when the application has no configuration and when its
    // configuration is some other IAppConfig type; both cases throw code 1.
    auto config = std::dynamic_pointer_cast<cfg::CConfig>(GetApplication().GetConfig());
    if (!config)
        throw CException("The application has no configuration", 1);
    return config;
}

} // namespace

TPropertyListPtr GetCfgItem(const std::string& path, const std::string& defaultText, const std::string& description,
                            const TPermissionSet& permissions) {
    return Config()->GetItem(path, defaultText, description, permissions);
}

TPropertyListPtr GetCfgBranchItem(const std::string& branch, const std::string& key, const std::string& defaultText,
                                  const std::string& description, const TPermissionSet& permissions, int mode) {
    return Config()->AccessBranchItem(branch, key, defaultText, description, permissions, mode);
}

TPropertyListPtr AccessCfgItem(int mode, const std::string& path, const std::string& value,
                               const std::string& description, const TPermissionSet& permissions) {
    return Config()->AccessItem(mode, path, value, description, permissions);
}

} // namespace dez::application
