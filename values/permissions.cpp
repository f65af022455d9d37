/*
 * Keeps one permission registry per application and applies permission sets to property lists. The
 * hook builds a registry holding the five standard permissions and registers a token creator with
 * the application. When the token is destroyed it erases the registry, so GetPermissionCollection
 * finds a registry only while its token lives. The registry maps ids and codes to shared
 * descriptions under its own lock. The SPropertyList members build the standard sets, test add and
 * delete rights against type masks, and store default and per-child sets, storing a child's set
 * under its real key.
 */
#include "values/permissions.h"

#include <mutex>
#include <vector>

#include "foundation/core/exception.h"
#include "foundation/string_format.h"
#include "foundation/string_paths.h"
#include "foundation/string_split.h"
#include "runtime/application.h"
#include "runtime/log_object.h"
#include "runtime/trace.h"
#include "values/property_path.h"

namespace dez {

namespace {

using application::CApplication;

// Registries by application, removed by a token in the application's
// creator map, so a registry lives exactly as long as its application.
std::mutex g_registriesMutex;
std::map<const CApplication*, std::shared_ptr<CPermissionCollection>> g_registries;

// CreateVoid returns null, so asking the application for this creator yields nothing; only the
// token's destructor has an effect.
class CPermissionToken : public CAbstractCreator {
public:
    explicit CPermissionToken(const CApplication* app) : m_app(app) {}
    ~CPermissionToken() override {
        std::lock_guard<std::mutex> guard(g_registriesMutex);
        g_registries.erase(m_app);
    }
    void* CreateVoid() override { return nullptr; }

private:
    const CApplication* m_app;
};

void PermissionsHook(CApplication& app) {
    auto collection = std::make_shared<CPermissionCollection>();
    collection->RegisterPermission(PermissionEmpty, "_", "Empty");
    collection->RegisterPermission(PermissionRead, "R", "Read");
    collection->RegisterPermission(PermissionWrite, "W", "Write");
    collection->RegisterPermission(PermissionPersistent, "P", "Persistent");
    collection->RegisterPermission(PermissionAddDelete, "A", "Add/Delete");
    {
        std::lock_guard<std::mutex> guard(g_registriesMutex);
        // Assigning replaces any entry left for an application at the same address.
        g_registries[&app] = collection;
    }
    app.RegisterCreator("dez::CPermissionCollection", std::make_shared<CPermissionToken>(&app));
}

// The hook is installed once, as a side effect of initialising this flag.
const bool g_hookInstalled = [] {
    application::SetConstructionHook(application::EConstructionStep::Permissions, &PermissionsHook);
    return true;
}();

} // namespace

std::shared_ptr<CPermissionCollection> GetPermissionCollection() {
    (void)g_hookInstalled;
    // Looks up the current application's address, and throws if there is no entry, for example
    // after the token has been destroyed.
    const CApplication& app = application::GetApplication();
    std::lock_guard<std::mutex> guard(g_registriesMutex);
    auto it = g_registries.find(&app);
    if (it == g_registries.end())
        throw CException("The application has no permission registry", 1);
    return it->second;
}

// An empty optional means the id is absent; a present id without an argument gives an empty
// string, and callers treat the two cases differently.
std::optional<std::string> FindPermission(const TPermissionSet& set, int32_t id) {
    auto it = set.find(id);
    if (it == set.end())
        return std::nullopt;
    return it->second;
}

// --- descriptions and registry ---------------------------------------------------

std::string CPermissionDesc::ToString() const {
    // The empty marker takes priority over the name; id 7, code X and name Y print as
    // id=7,code=X(Y).
    std::string suffix;
    if (IsEmpty())
        suffix = "(empty)";
    else if (!m_name.empty())
        suffix = "(" + m_name + ")";
    return Format("id=%d,code=%s%s", static_cast<int>(m_id), m_code.c_str(), suffix.c_str());
}

void CPermissionCollection::RegisterPermission(uint32_t id, const std::string& code, const std::string& name) {
    CLockGuard guard(m_lock);
    // A clash on either the id or the code is refused; the description found by id is the one
    // named in the message.
    CPermissionDesc existing = FindById(id);
    if (existing.IsEmpty())
        existing = FindByCode(code);
    if (!existing.IsEmpty())
        throw CException(Format("Permission \"%s\" has been already registered", existing.ToString().c_str()), 1);
    auto desc = std::make_shared<CPermissionDesc>(id, code, name);
    if (desc->IsEmpty())
        throw CException("Cannot register an empty permission", 1);
    // Both maps share one description, so lookups by id and by code return equal copies.
    m_byId[id] = desc;
    m_byCode[code] = desc;
}

CPermissionDesc CPermissionCollection::FindById(uint32_t id) const {
    CLockGuard guard(m_lock);
    auto it = m_byId.find(id);
    // Returns a copy, or an empty description when the id is absent.
    return it == m_byId.end() ? CPermissionDesc() : *it->second;
}

CPermissionDesc CPermissionCollection::FindByCode(const std::string& code) const {
    CLockGuard guard(m_lock);
    auto it = m_byCode.find(code);
    return it == m_byCode.end() ? CPermissionDesc() : *it->second;
}

bool CPermissionCollection::SortOut(const TPermissionSet& requested, TPermissionSet& accepted,
                                    TPermissionSet& rejected, const tools::CRangeSet& ranges) const {
    CLockGuard guard(m_lock);
    for (const auto& [id, argument] : requested) {
        // Negative ids are never known. An empty range set admits every id, leaving the registry
        // as the only limit.
        const bool known = id >= 0 && m_byId.count(static_cast<uint32_t>(id));
        const bool inRange = ranges.GetCount() == 0 || ranges.CheckValue(id);
        (known && inRange ? accepted : rejected)[id] = argument;
    }
    // Each requested entry lands in exactly one output, replacing any entry of the same id there;
    // the result is true only when nothing was rejected.
    return accepted.size() == requested.size();
}

std::string CPermissionCollection::ToText(const TPermissionSet& set) const {
    CLockGuard guard(m_lock);
    std::string text;
    for (const auto& [id, argument] : set) {
        // Negative and unregistered ids are skipped silently, so the text can list fewer entries
        // than the set holds; a Write entry with argument x appears as W[x].
        if (id < 0)
            continue;
        auto it = m_byId.find(static_cast<uint32_t>(id));
        if (it == m_byId.end())
            continue;
        if (!text.empty())
            text += ",";
        text += it->second->GetCode();
        if (!argument.empty())
            text += "[" + argument + "]";
    }
    return text;
}

// --- sets ----------------------------------------------------------------------------

TPermissionSet SPropertyList::PermissionsEmpty() { return {{PermissionEmpty, ""}}; }
TPermissionSet SPropertyList::PermissionsReadWrite() { return {{PermissionRead, ""}, {PermissionWrite, ""}}; }
TPermissionSet SPropertyList::PermissionsReadPersistent() {
    return {{PermissionRead, ""}, {PermissionPersistent, ""}};
}
TPermissionSet SPropertyList::PermissionsReadWritePersistent() {
    return {{PermissionRead, ""}, {PermissionWrite, ""}, {PermissionPersistent, ""}};
}
TPermissionSet SPropertyList::PermissionsReadWriteAddDelete() {
    return {{PermissionRead, ""}, {PermissionWrite, ""}, {PermissionAddDelete, ""}};
}

// Ids are written as numbers, registered or not; ids 1 and 4, with argument a on 4 and separator
// ",", give 1,4[a].
std::string SPropertyList::PermissionsToIdText(const TPermissionSet& set, const std::string& separator) {
    std::string text;
    bool first = true;
    for (const auto& [id, argument] : set) {
        if (!first)
            text += separator;
        first = false;
        text += std::to_string(id);
        if (!argument.empty())
            text += "[" + argument + "]";
    }
    return text;
}

bool SPropertyList::IsAddDeleteAllowed(const TPermissionSet& set, const std::string& typeName) {
    auto argument = FindPermission(set, PermissionAddDelete);
    if (!argument)
        return false;
    std::vector<std::string> masks;
    Split(masks, *argument, ",", true, false);
    // When splitting gives no masks, a single empty mask is tried, so an add/delete entry still
    // reaches MatchMask instead of failing outright.
    if (masks.empty())
        masks.emplace_back();
    for (const auto& mask : masks)
        if (MatchMask(typeName, mask, 1, '*'))
            return true;
    return false;
}

bool SPropertyList::IsDeleteAllowed(const TPermissionSet& set, const std::string& typeName) {
    // Persistent forbids deletion whatever the add/delete masks allow.
    return !set.count(PermissionPersistent) && IsAddDeleteAllowed(set, typeName);
}

// --- per list ------------------------------------------------------------------------

bool SPropertyList::SetPermission(const TPermissionSet& set, const std::string& childName, bool replace) {
    CApplication& app = application::GetApplication();
    CDependentLogObject log(GetName() + "::SetPermission", 0, 0, false, &app.GetLogObject());
    auto registry = GetPermissionCollection();
    tools::CRangeSet ranges;
    // Only the empty id and the range from Read to AddDelete are admitted; the ids must also be
    // registered.
    ranges.AddRange(PermissionEmpty, PermissionEmpty);
    ranges.AddRange(PermissionRead, PermissionAddDelete);
    TPermissionSet accepted, rejected;
    registry->SortOut(set, accepted, rejected, ranges);
    if (!rejected.empty()) {
        TTraceParams params(MarkerError);
        params.logObject = &log;
        Trace(params, "Error: Sorted out %d permissions (%s)", static_cast<int>(set.size()),
              PermissionsToIdText(rejected, ",").c_str());
    }
    // Nothing is stored when every entry was rejected; rejected entries are only traced.
    if (accepted.empty())
        return false;
    TPermissionSet* target = nullptr;
    // A permission given through an alias belongs to the child the alias
    // names, where lookups by the real key find it.
    std::string key = childName;
    if (!childName.empty()) {
        // An unknown child fails before any permission storage is created.
        if (!FindProperty(childName)) {
            TTraceParams params(MarkerWarning);
            params.logObject = &log;
            Trace(params, "Cannot find %s", childName.c_str());
            return false;
        }
        key = ResolveAlias(childName);
        if (!m_permissions)
            m_permissions = std::make_unique<TPropPermissions>();
        target = &m_permissions->children[key];
        // Without replace, a child's first set starts as a copy of the list defaults. Later calls
        // merge into the child's own set.
        if (replace)
            target->clear();
        else if (target->empty())
            *target = m_permissions->defaults;
    } else {
        if (!m_permissions)
            m_permissions = std::make_unique<TPropPermissions>();
        target = &m_permissions->defaults;
        if (replace)
            target->clear();
    }
    // insert keeps an entry already present for the same id, so its argument is replaced only
    // after replace has cleared the set.
    for (const auto& pair : accepted)
        target->insert(pair);
    TTraceParams params(0);
    params.category = 81;
    params.level = 4;
    params.logObject = &log;
    Trace(params, "Set %d permissions (%s)%s", static_cast<int>(accepted.size()), registry->ToText(accepted).c_str(),
          childName.empty() ? "" : (" for " + childName).c_str());
    // True only when nothing was rejected.
    return accepted.size() == set.size();
}

TPermissionSet SPropertyList::GetPermissions(const std::string& childName, bool mustExist) {
    // With mustExist, an unknown child yields an empty set rather than the defaults.
    if (mustExist && !FindProperty(childName))
        return {};
    if (m_permissions) {
        auto it = m_permissions->children.find(childName);
        // The name as given is tried first, then its alias target; the empty name, meaning the
        // list itself, goes straight to the defaults.
        if (it == m_permissions->children.end() && !childName.empty())
            it = m_permissions->children.find(ResolveAlias(childName));
        if (it != m_permissions->children.end())
            return it->second;
        if (!m_permissions->defaults.empty())
            return m_permissions->defaults;
    }
    // A list with no stored permissions, or with empty defaults, grants Read only.
    return {{PermissionRead, ""}};
}

TPermissionSet SPropertyList::GetPathPermissions(const TPropertyListPtr& list, const std::string& path) {
    if (!list)
        return {};
    // The parent comes from the path lookup under the list's guard, and that guard is released
    // before the found child or the owner is locked.
    TPropertyListHolder parent;
    TPropertyListPtr found;
    {
        CPropertyListGuard guard(list);
        found = FindPathProperty(list, path, CErrorArg(), &parent);
    }
    TPropertyListPtr owner = parent.HasObject() ? parent.GetObject() : nullptr;
    if (!owner)
        return {};
    std::string name;
    if (found) {
        CPropertyListGuard guard(found);
        name = found->GetName();
    } else {
        // A path naming no existing child still gives the owner's permissions for its last
        // segment, so a child about to be added can be checked.
        name = LastPathSegment(path);
    }
    CPropertyListGuard guard(owner);
    return owner->GetPermissions(name, false);
}

bool SPropertyList::IsAddAllowed(const std::string& typeName, CErrorArg error) {
    // Adding needs a matching add/delete mask in the list defaults; per-child sets are never
    // consulted.
    if (m_permissions && IsAddDeleteAllowed(m_permissions->defaults, typeName))
        return true;
    return error.SetError(Format("%s: Cannot add property of type \"%s\" to \"%s\"", "PERMISSION ERROR",
                                 typeName.c_str(), GetName().c_str()),
                          1);
}

bool SPropertyList::IsDeleteAllowedFor(const std::string& childName) {
    TPropertyListPtr child = FindProperty(childName);
    if (!child)
        return false;
    // A child without a set of its own falls back to the defaults or to Read only, and Read alone
    // never allows deleting.
    return IsDeleteAllowed(GetPermissions(childName, true), child->GetDataContainer()->GetTypeName());
}

} // namespace dez
