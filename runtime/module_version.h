// Module version records. A program says which version it is through the
// version resource of its executable (hul::CModuleVersion), a record it
// fills at start (SetVersionInfo; the node program has no resource) and
// the library versions (SetLibraryVersion). The two process-wide maps are
// written while the program starts and read afterwards, without a lock.
// dez::application::CModuleVersion reads the application's version map,
// filled once on first read under the map's lock.
#pragma once

#include <map>
#include <string>

#include "foundation/string_compare.h"

namespace dez {

using TVersionMap = std::map<std::string, std::string, CStrCmp>;

class CModuleVersion {
public:
    // The value in the process-wide record, "" when it has none.
    virtual std::string GetVersionItem(const std::string& name);
    // The twelve standard items (possibly empty) and the library defaults.
    virtual TVersionMap GetVersionItems();
    virtual ~CModuleVersion() = default;

    // "name:" brought to 20 characters, then the value; "\r\n" between lines.
    std::string GetVersionText();

    static void SetVersionInfo(const std::string& productName, const std::string& companyName,
                               const std::string& fileDescription, const std::string& fileName,
                               const std::string& version, const std::string& specialBuild);
    static void SetLibraryVersion(const std::string& libraryName, const std::string& version);
    // "Build type", the framework's own library entry (both replaced), then
    // the library versions and the record's items that the map lacks.
    static void AddLibraryDefaults(TVersionMap& map);
    static const char* const* GetStandardNames(size_t& count);
};

namespace application {

class CModuleVersion : public dez::CModuleVersion {
public:
    std::string GetVersionItem(const std::string& name) override;
    TVersionMap GetVersionItems() override;
};

} // namespace application
} // namespace dez
