// The application's item accessors: what most objects call to register and
// read their configuration items. They forward to the application's
// configuration (GetItem, AccessBranchItem, AccessItem; config.h) and so
// run on the caller's thread under the configuration's locks. Without an
// application they throw its CException "Application object has been not
// defined"; without a configuration CException "The application has no
// configuration" (code 1).
#pragma once

#include <string>

#include "values/property_list.h"

namespace dez::application {

TPropertyListPtr GetCfgItem(const std::string& path, const std::string& defaultText, const std::string& description,
                            const TPermissionSet& permissions = {});
// The branch's empty path is the configuration's root.
TPropertyListPtr GetCfgBranchItem(const std::string& branch, const std::string& key, const std::string& defaultText,
                                  const std::string& description, const TPermissionSet& permissions = {},
                                  int mode = 0);
// Mode 1 sets the value, any other mode registers with it as default.
TPropertyListPtr AccessCfgItem(int mode, const std::string& path, const std::string& value,
                               const std::string& description, const TPermissionSet& permissions = {});

} // namespace dez::application
