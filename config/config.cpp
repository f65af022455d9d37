/*
 * Implements the process configuration: the item tree under m_root, the registry of items by path
 * with a reverse index and descriptors, default values taken from a lazily fetched default root,
 * and the binding of items to the source. GetItem, SetItem and AccessItem all lead into
 * CreateItem, which runs under the item lock. For a new path it adds the leaf to the tree, gives
 * it its first value, sets permissions on the parent, registers it, binds it to the source and
 * attaches this object as its listener. Removal runs the other way: tree entry, registry entry,
 * listener and bindings go first, and then the source is told.
 */
#include "config/config.h"

#include "config/cfg_class.h"
#include "config/config_paths.h"
#include "foundation/core/exception.h"
#include "foundation/string_format.h"
#include "foundation/string_split.h"
#include "foundation/type_name.h"
#include "runtime/application.h"
#include "runtime/trace.h"
#include "values/composite_containers.h"
#include "values/permissions.h"
#include "values/property_path.h"

namespace dez::cfg {

// The root is created as an object of the configuration class's registry entry, which is why the
// application must already exist. "string" is the only value type registered here.
CConfig::CConfig() {
    m_root = dynclass::CreateObject("Configuration", GetClassName<CCfgClass>().c_str());
    m_types.m_valueTypes.insert("string");
    CPropertyListGuard guard(m_root);
    m_root->SetPermission(GetDefaultPermissions(), std::string(), true);
}

CConfig::~CConfig() {
    // The listener was attached through the IPropertyListValueChangeTrace base, so the match uses
    // that same base pointer; with two bases its address can differ from this.
    SPropertyList::CInterfaceEqual self(static_cast<IPropertyListValueChangeTrace*>(this));
    // Only items still in the registry are reached; DeregisterItem has already detached the
    // listener from every item it removed.
    for (const auto& [path, item] : SnapshotItems()) {
        CPropertyListGuard guard(item);
        item->DetachValueChangeTrace(self);
    }
}

// --- registry ----------------------------------------------------------------

void CConfig::Register(const std::string& path, const TPropertyListPtr& item, const std::string& description) {
    CLockGuard items(&m_items);
    (*m_items)[path] = item;
    // The index lock nests inside the item lock. If one item is registered under a second path,
    // the index ends up holding the later path.
    std::lock_guard<std::mutex> index(m_indexLock);
    m_index[item.get()] = path;
    m_descriptors[path] = description;
}

void CConfig::Unregister(const std::string& path, const TPropertyListPtr& item) {
    CLockGuard items(&m_items);
    m_items->erase(path);
    std::lock_guard<std::mutex> index(m_indexLock);
    auto it = m_index.find(item.get());
    // The index entry goes only if it still names this path, so unregistering an old path does not
    // drop an entry that a later Register wrote for another path.
    if (it != m_index.end() && it->second == path)
        m_index.erase(it);
    m_descriptors.erase(path);
}

// The pairs are copied out, so a caller can walk the items without holding the item lock.
std::vector<std::pair<std::string, TPropertyListPtr>> CConfig::SnapshotItems() {
    CLockGuard items(&m_items);
    return {m_items->begin(), m_items->end()};
}

TPropertyListPtr CConfig::FindItem(const std::string& path) {
    // The item lock is recursive, so CreateItem and GetItem, which already hold it, can call this
    // without blocking.
    CLockGuard items(&m_items);
    auto it = m_items->find(path);
    return it == m_items->end() ? nullptr : it->second;
}

CConfig::TItems CConfig::GetItems() {
    CLockGuard items(&m_items);
    return *m_items;
}

// --- descriptors and permissions ---------------------------------------------

void CConfig::SetDescriptor(const std::string& path, const std::string& text) {
    {
        // The descriptor changes under the same two locks as registration; the source is called
        // only after both locks are released.
        CLockGuard items(&m_items);
        std::lock_guard<std::mutex> index(m_indexLock);
        m_descriptors[path] = text;
    }
    if (TSourcePtr source = GetValidSource())
        source->SetDescriptor(path, text);
}

std::string CConfig::GetDescriptor(const std::string& path) {
    std::lock_guard<std::mutex> index(m_indexLock);
    auto it = m_descriptors.find(path);
    return it == m_descriptors.end() ? std::string() : it->second;
}

CConfig::TDescriptors CConfig::GetDescriptors() {
    std::lock_guard<std::mutex> index(m_indexLock);
    return m_descriptors;
}

TPermissionSet CConfig::GetDefaultPermissions() {
    CLockGuard guard(&m_typesLock);
    // The Add/Delete text always puts a comma between the two joined sets, even when one of them
    // is empty.
    return {{PermissionRead, ""},
            {PermissionWrite, ""},
            {PermissionAddDelete, JoinSet(m_types.m_valueTypes, ",") + "," + JoinSet(m_types.m_branchTypes, ",")}};
}

namespace {

// Throws rather than returning null, because the static checks have no object of their own to fall
// back on.
std::shared_ptr<CConfig> ApplicationConfig() {
    std::shared_ptr<CConfig> config = GetConfig();
    if (!config)
        throw CException("The application has no configuration", 1);
    return config;
}

} // namespace

bool CConfig::CheckCreatePermission(const std::string& path, const std::string& typeName, CErrorArg error) {
    TPropertyListPtr root = ApplicationConfig()->GetBranch(std::string());
    // An existing path always passes, whatever its permissions; only the creation of a missing
    // path is checked against the permissions along it.
    if (ResolvePath(root, path))
        return true;
    if (SPropertyList::IsAddDeleteAllowed(SPropertyList::GetPathPermissions(root, path), typeName))
        return true;
    return error.SetError(Format("%s: Cannot create property \"%s\" of type \"%s\"", "PERMISSION ERROR",
                                 path.c_str(), typeName.c_str()),
                          1);
}

bool CConfig::CheckDeletePermission(const std::string& path, const std::string& typeName, CErrorArg error) {
    TPropertyListPtr root = ApplicationConfig()->GetBranch(std::string());
    // The mirror of the create check: a missing path always passes, and only an existing one is
    // checked for deletion.
    if (!ResolvePath(root, path))
        return true;
    if (SPropertyList::IsDeleteAllowed(SPropertyList::GetPathPermissions(root, path), typeName))
        return true;
    return error.SetError(Format("%s: Cannot delete property \"%s\" of type \"%s\"", "PERMISSION ERROR",
                                 path.c_str(), typeName.c_str()),
                          1);
}

// --- items -------------------------------------------------------------------

void CConfig::SetDefaultRootProvider(TProviderPtr provider) {
    CLockGuard guard(&m_configLock);
    m_defaultRootProvider = std::move(provider);
}

std::string CConfig::GetDefaultValue(const std::string& path, const std::string& defaultText) {
    TPropertyListPtr root;
    TProviderPtr released;
    {
        CLockGuard guard(&m_configLock);
        // On the first call with a provider, GetRoot is asked once. A null result becomes an empty
        // branch, so the provider is never asked again, and every later call uses the stored root.
        if (!m_defaultRoot && m_defaultRootProvider) {
            m_defaultRoot = m_defaultRootProvider->GetRoot();
            if (!m_defaultRoot)
                m_defaultRoot = std::make_shared<SPropertyList>(std::make_shared<CBranchDataContainer>(), "");
            released = std::move(m_defaultRootProvider);
            m_defaultRootProvider.reset();
        }
        root = m_defaultRoot;
    }
    // The provider goes outside the lock: its destructor is its own.
    released.reset();
    // A value found in the default root wins over the caller's text. For example, with "a.b" = "5"
    // in the default root, GetItem("a.b", "1", ...) starts the item at "5".
    if (TPropertyListPtr found = ResolvePath(root, path))
        return SPropertyList::GetString(found);
    return defaultText;
}

TPropertyListPtr CConfig::CreateItem(const std::string& path, const std::string& defaultText,
                                     const std::string& description, const TPermissionSet& permissions) {
    // The find, the tree insertion and the registration happen under one hold of the item lock. An
    // existing item with no permissions given is returned at once; with permissions given, they
    // are applied to it again.
    CLockGuard items(&m_items);
    TPropertyListPtr item = FindItem(path);
    if (item && permissions.empty())
        return item;
    TPropertyListHolder parentHolder;
    // Intermediate lists are made as "branch" and the leaf as "string"; the holder receives the
    // leaf's parent.
    TPropertyListPtr leaf = SPropertyList::AddPathPropertyLocked(m_root, path, "string", "branch", false, &parentHolder);
    TPropertyListPtr parent = parentHolder.HasObject() ? parentHolder.GetObject() : nullptr;
    const bool isNew = !item;
    if (isNew) {
        item = leaf;
        // The first value, before anybody listens; the guard because the
        // leaf is in the tree already.
        const std::string value = GetDefaultValue(path, defaultText);
        CPropertyListGuard guard(item);
        item->FromStringUnlocked(value);
    }
    std::string leafName;
    {
        CPropertyListGuard guard(leaf);
        leafName = leaf->GetName();
    }
    // Permissions given by the caller go on the leaf's entry in the parent. Without them, the
    // defaults go on the parent itself, and only when the parent has no default permissions yet,
    // so existing defaults are kept.
    const TPermissionSet defaults = permissions.empty() ? GetDefaultPermissions() : TPermissionSet();
    if (parent) {
        CPropertyListGuard guard(parent);
        if (!permissions.empty())
            parent->SetPermission(permissions, leafName, true);
        else if (!parent->HasPermissionRecord() || parent->GetPermissionRecord()->defaults.empty())
            parent->SetPermission(defaults, std::string(), true);
    }
    // The listener is attached last, so changes made to the item before it is attached, such as
    // the first value set above, do not reach OnValueChanged.
    if (isNew) {
        Register(path, item, description);
        BindItemToSource(item, path, description);
        CPropertyListGuard guard(item);
        item->AttachValueChangeTracePtr(this, true);
    }
    return item;
}

TPropertyListPtr CConfig::GetItem(const std::string& path, const std::string& defaultText,
                                  const std::string& description, const TPermissionSet& permissions) {
    CLockGuard items(&m_items);
    // There are four cases. A missing item is created. With no permissions given, an item that has
    // a value, or a call with no default, returns the item as it is. An empty item with a default
    // goes through SetItem, so for example "" with default "7" becomes "7". Otherwise, when
    // permissions are given, CreateItem applies them.
    TPropertyListPtr item = FindItem(path);
    RebindIfDisconnected(item, path, description, 1);
    if (!item)
        return CreateItem(path, defaultText, description, permissions);
    const bool empty = SPropertyList::GetString(item).empty();
    if (permissions.empty() && (!empty || defaultText.empty()))
        return item;
    // The callees count their own reference only.
    item.reset();
    if (empty && !defaultText.empty())
        return SetItem(path, defaultText, description, permissions);
    return CreateItem(path, defaultText, description, permissions);
}

TPropertyListPtr CConfig::SetItem(const std::string& path, const std::string& value, const std::string& description,
                                  const TPermissionSet& permissions) {
    // The item is created first with the value as its default text. With a usable source the value
    // is written only into the source; without one it goes straight into the item, overriding any
    // value taken from the default root.
    TPropertyListPtr item = CreateItem(path, value, description, permissions);
    if (TSourcePtr source = GetValidSource())
        source->WriteItem(path, value, description);
    else
        SPropertyList::FromString(item, value);
    RebindIfDisconnected(item, path, description, 1);
    return item;
}

TPropertyListPtr CConfig::AccessItem(int mode, const std::string& path, const std::string& value,
                                     const std::string& description, const TPermissionSet& permissions) {
    return mode == 1 ? SetItem(path, value, description, permissions)
                     : GetItem(path, value, description, permissions);
}

TPropertyListPtr CConfig::AccessBranchItem(const std::string& branch, const std::string& key,
                                           const std::string& value, const std::string& description,
                                           const TPermissionSet& permissions, int mode) {
    return AccessItem(mode, JoinItemPath(branch, key), value, description, permissions);
}

// --- branches ----------------------------------------------------------------

TPropertyListPtr CConfig::GetBranch(const std::string& path, const TPermissionSet& permissions,
                                    const std::string& description) {
    // The empty path returns the root at once, so any permissions or description passed for it are
    // ignored.
    if (path.empty())
        return m_root;
    // Existence is checked before the add, so the default permissions below go only on a branch
    // created by this call.
    const bool existed = ResolvePath(m_root, path) != nullptr;
    TPropertyListHolder parentHolder;
    TPropertyListPtr branch =
        SPropertyList::AddPathPropertyLocked(m_root, path, "branch", "branch", false, &parentHolder);
    TPropertyListPtr parent = parentHolder.HasObject() ? parentHolder.GetObject() : nullptr;
    // SetDescriptor also passes the text on to the source when one is usable.
    if (!description.empty())
        SetDescriptor(path, description);
    if (!permissions.empty() && parent) {
        std::string name;
        {
            CPropertyListGuard guard(branch);
            name = branch->GetName();
        }
        CPropertyListGuard guard(parent);
        parent->SetPermission(permissions, name, true);
    }
    if (!existed) {
        const TPermissionSet defaults = GetDefaultPermissions();
        CPropertyListGuard guard(branch);
        branch->SetPermission(defaults, std::string(), true);
    }
    return branch;
}

TPropertyListPtr CConfig::CreateBranch(const std::string& path, const TPermissionSet& permissions,
                                       const std::string& description) {
    // The root always exists: a source asked to create the empty path would
    // add a branch under a generated name.
    if (!path.empty())
        if (TSourcePtr source = GetValidSource())
            source->CreateBranch(path);
    return GetBranch(path, permissions, description);
}

void CConfig::DeregisterItem(const std::string& path) {
    CLockGuard items(&m_items);
    // A path that is not in the registry returns quietly and leaves the tree as it is.
    TPropertyListPtr item = FindItem(path);
    if (!item)
        return;
    SPropertyList::DeletePathPropertyLocked(m_root, path, false);
    Unregister(path, item);
    {
        // A held item outlives the registry entry; its listener must not
        // outlive this object.
        CPropertyListGuard guard(item);
        item->DetachValueChangeTrace(SPropertyList::CInterfaceEqual(static_cast<IPropertyListValueChangeTrace*>(this)));
    }
    // Both ways, also from a source item that left the source: the pair
    // would hold each other for ever.
    TSourcePtr source = GetValidSource();
    // The source item is null when there is no usable source or the source has no item at the
    // path; Unbind then still removes the item's own updaters.
    Unbind(item, source ? source->FindItem(path) : nullptr);
}

void CConfig::RemoveItem(const std::string& path) {
    // The local side is removed first, and the source is told afterwards.
    DeregisterItem(path);
    if (TSourcePtr source = GetValidSource())
        source->RemoveItem(path);
}

void CConfig::RemoveBranch(const std::string& path) {
    // The branch's contents are read with create off. Only direct children that are not branches
    // are deregistered, by key, before the whole subtree leaves the tree.
    TPropertyListPtr contents = LoadBranch(path, false);
    for (const auto& [key, child] : contents->GetChildren())
        if (!IsBranchList(child))
            DeregisterItem(JoinItemPath(path, key));
    SPropertyList::DeletePathPropertyLocked(m_root, path, false);
    if (TSourcePtr source = GetValidSource())
        source->RemoveBranch(path);
    // The branch's own descriptor is erased under the item lock and the index lock, in the same
    // order SetDescriptor takes them.
    CLockGuard items(&m_items);
    std::lock_guard<std::mutex> index(m_indexLock);
    m_descriptors.erase(path);
}

std::shared_ptr<CConfig> GetConfig() {
    application::CApplication* app = application::GetApplicationPtr();
    // The result is null both with no application and when the application's configuration is not
    // a CConfig.
    return app ? std::dynamic_pointer_cast<CConfig>(app->GetConfig()) : nullptr;
}

namespace {

std::shared_ptr<application::IAppConfig> CreateConfig() { return std::make_shared<CConfig>(); }

// The creator is installed while this file's statics are initialised, so the application can build
// this object without naming its type.
[[maybe_unused]] const bool g_installed = (application::SetConfigCreator(&CreateConfig), true);

} // namespace

} // namespace dez::cfg

// Named by the link option of this target so that the linker always takes
// this file, and with it the creator installed above.
extern "C" const int vorn_config_anchor = 0;
