/*
 * Keeps a process-wide version record and library versions in maps that are never destroyed, and
 * merges them with the twelve standard item names and framework defaults. It also renders the
 * result as text. The application variant fills the application's own version map once, from the
 * module's version info, and takes any empty values from the base record. It reads that map under
 * the map's lock.
 */
#include "runtime/module_version.h"

#include "foundation/core/never_destroyed.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "runtime/application.h"

namespace dez {

namespace {

TVersionMap& VersionRecord() {
    static TNeverDestroyed<TVersionMap> record;
    return record.Get();
}

TVersionMap& LibraryVersions() {
    static TNeverDestroyed<TVersionMap> libraries;
    return libraries.Get();
}

constexpr const char* StandardNames[] = {"Comments",         "CompanyName",     "FileDescription",
                                         "FileVersion",      "InternalName",    "LegalCopyright",
                                         "LegalTrademarks",  "OriginalFilename", "PrivateBuild",
                                         "ProductName",      "ProductVersion",  "SpecialBuild"};

} // namespace

const char* const* CModuleVersion::GetStandardNames(size_t& count) {
    count = std::size(StandardNames);
    return StandardNames;
}

std::string CModuleVersion::GetVersionItem(const std::string& name) {
    const TVersionMap& record = VersionRecord();
    auto it = record.find(name);
    return it == record.end() ? std::string() : it->second;
}

TVersionMap CModuleVersion::GetVersionItems() {
    TVersionMap map;
    // Every standard name gets an entry, empty when the record has none, so the base map lists all
    // twelve.
    for (const char* name : StandardNames)
        map[name] = GetVersionItem(name);
    // Standard names are already present here, so AddLibraryDefaults inserting the record's items
    // leaves their values as set.
    AddLibraryDefaults(map);
    return map;
}

std::string CModuleVersion::GetVersionText() {
    std::string text;
    // Lines follow the map's order under CStrCmp, not the order of StandardNames.
    for (const auto& [name, value] : GetVersionItems()) {
        if (!text.empty())
            text += "\r\n";
        text += Align(name + ":", 20, ' ', 1) + value;
    }
    return text;
}

void CModuleVersion::SetVersionInfo(const std::string& productName, const std::string& companyName,
                                    const std::string& fileDescription, const std::string& fileName,
                                    const std::string& version, const std::string& specialBuild) {
    // One product name fills three items and one version fills two; each call overwrites all nine
    // items, empty arguments included.
    TVersionMap& record = VersionRecord();
    record["Comments"] = productName;
    record["InternalName"] = productName;
    record["ProductName"] = productName;
    record["CompanyName"] = companyName;
    record["FileDescription"] = fileDescription;
    record["OriginalFilename"] = fileName;
    record["FileVersion"] = version;
    record["ProductVersion"] = version;
    record["SpecialBuild"] = specialBuild;
}

void CModuleVersion::SetLibraryVersion(const std::string& libraryName, const std::string& version) {
    // For example libraryName "X" is stored under "Library Version X"; a second call for it
    // replaces the value.
    LibraryVersions()["Library Version " + libraryName] = version;
}

void CModuleVersion::AddLibraryDefaults(TVersionMap& map) {
    // Assignment replaces existing values here, while insert below adds only keys the map lacks. A
    // library registered as "DEZ" thus cannot replace the framework's entry, and items already in
    // the caller's map win over the record.
    map["Build type"] = Format("-= %s =-", "RELEASE");
    map["Library Version DEZ"] = "2.448.1";
    for (const auto& entry : LibraryVersions())
        map.insert(entry);
    for (const auto& entry : VersionRecord())
        map.insert(entry);
}

namespace application {

namespace {

// Fills the application's map on first use; the caller holds its lock.
TVersionMap& FilledMap(CApplication& app) {
    TVersionMap& map = app.GetVersionMap().GetData();
    // An empty map means not yet filled; if the module info adds nothing, the fill runs again on
    // the next read.
    if (map.empty()) {
        app.GetModuleVersionInfo(map);
        // A plain base object sends the lookup to the process-wide record, not back into this
        // locked application map.
        dez::CModuleVersion record;
        TVersionMap values = record.GetVersionItems();
        // Only names the module info provided with an empty value are filled; names found only in
        // values are not added.
        for (auto& [name, value] : map) {
            if (!value.empty())
                continue;
            auto it = values.find(name);
            if (it != values.end())
                value = it->second;
        }
    }
    return map;
}

} // namespace

std::string CModuleVersion::GetVersionItem(const std::string& name) {
    CApplication& app = GetApplication();
    // The lock covers both the fill and the lookup, so two first readers do not fill the map
    // twice.
    CLockGuard guard(&app.GetVersionMap());
    const TVersionMap& map = FilledMap(app);
    auto it = map.find(name);
    return it == map.end() ? std::string() : it->second;
}

TVersionMap CModuleVersion::GetVersionItems() {
    CApplication& app = GetApplication();
    CLockGuard guard(&app.GetVersionMap());
    // The copy returned is made while the lock is held.
    return FilledMap(app);
}

} // namespace application
} // namespace dez
