// The configuration of the process: every setting is an item, a "string"
// property list at a dotted path in one tree under the root
// "Configuration" (an object of the configuration class), entered in a
// registry by its path with a descriptor text beside it. Objects register
// their items (GetItem), keep them and listen to them. The configuration is
// bound to one source (RegisterSource): each item and its source item copy
// each other's changes, and the configuration follows its items to write
// them into the source. The application creates one (through the creator
// installed here) and owns it; it saves it and clears its source at stop.
//
// Threads: every operation may be called from any thread.
// Locks, outermost first; a lock further down is never held while one
// further up is taken:
//   1. the item lock (recursive): registry and descriptor changes, held
//      through GetItem and across the loops of RegisterSource,
//      DetachItemsFromSource and Synchronize's examination;
//   2. the configuration lock: the default-root provider and root;
//   3. list guards, one at a time, in this order: the configuration's
//      tree (parents before children), then the source's tree. Only the
//      item-to-source direction holds an item's guard while it takes
//      source guards (the binding's updater on the item and this object's
//      listener); the source-to-item updater only tries the item's guard
//      (binding.h);
//   4. the source lock, the types lock, the index lock (item -> path and
//      the descriptors) and the binding gate: taken last, held only to read
//      or replace what they guard.
// The source is always called outside the source lock, on a shared copy,
// so it may be replaced while a call into the old one runs. Listeners on
// items run under the item's guard (after a change that came from the
// source, under the source item's guard as well) and must not wait for the
// item lock of another thread.
// Failures: registration does not fail for a well-formed path; the
// permission checks report "PERMISSION ERROR" texts (code 1); a source's
// failures are its own (SaveConfig reports them).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/binding.h"
#include "config/source.h"
#include "foundation/core/error.h"
#include "runtime/app_config.h"
#include "runtime/log_object.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/lock.h"
#include "values/property_listeners.h"
#include "values/property_source.h"

namespace dez::cfg {

class CConfig : public application::IAppConfig, public IPropertyListValueChangeTrace {
public:
    // The tree of default values ("CommonConfig.txt" in the node program).
    class CDefaultRootProvider {
    public:
        virtual TPropertyListPtr GetRoot() = 0;
        virtual ~CDefaultRootProvider() = default;
    };
    using TProviderPtr = std::shared_ptr<CDefaultRootProvider>;
    using TSourcePtr = std::shared_ptr<CSource>;
    using TItems = std::map<std::string, TPropertyListPtr>;
    using TDescriptors = std::map<std::string, std::string>;

    // Needs the application (the root is an object of its class registry).
    CConfig();
    // Detaches this object's listener from every item: items outlive it.
    ~CConfig() override;

    // --- items and branches --------------------------------------------
    void SetDefaultRootProvider(TProviderPtr provider);
    // The value a new item starts with: the default root's value at the
    // path, else the caller's default. The provider is asked once.
    std::string GetDefaultValue(const std::string& path, const std::string& defaultText);
    TPropertyListPtr GetItem(const std::string& path, const std::string& defaultText,
                             const std::string& description, const TPermissionSet& permissions = {});
    TPropertyListPtr SetItem(const std::string& path, const std::string& value, const std::string& description,
                             const TPermissionSet& permissions = {});
    // SetItem for mode 1, GetItem for any other mode.
    TPropertyListPtr AccessItem(int mode, const std::string& path, const std::string& value,
                                const std::string& description, const TPermissionSet& permissions = {});
    TPropertyListPtr AccessBranchItem(const std::string& branch, const std::string& key, const std::string& value,
                                      const std::string& description, const TPermissionSet& permissions, int mode);
    TPropertyListPtr FindItem(const std::string& path);
    TItems GetItems();
    // The root for the empty path; missing branches are created.
    TPropertyListPtr GetBranch(const std::string& path, const TPermissionSet& permissions = {},
                               const std::string& description = std::string());
    TPropertyListPtr CreateBranch(const std::string& path, const TPermissionSet& permissions = {},
                                  const std::string& description = std::string());
    void RemoveItem(const std::string& path);
    void RemoveBranch(const std::string& path);
    void DeregisterItem(const std::string& path);
    void SetDescriptor(const std::string& path, const std::string& text);
    // These two take only the index lock: callable under any guard.
    std::string GetDescriptor(const std::string& path);
    TDescriptors GetDescriptors();
    // {100 Read, 101 Write, 103 Add/Delete "<value types>,<branch types>"}.
    TPermissionSet GetDefaultPermissions();
    // On the application's configuration. Code 1 with
    // "PERMISSION ERROR: Cannot create property "<path>" of type "<type>""
    // or "... Cannot delete property ..." when refused.
    static bool CheckCreatePermission(const std::string& path, const std::string& typeName,
                                      CErrorArg error = CErrorArg());
    static bool CheckDeletePermission(const std::string& path, const std::string& typeName,
                                      CErrorArg error = CErrorArg());

    // --- the source ----------------------------------------------------
    bool IsSourceValid();
    // Makes it the source (clearing another one first), binds every item
    // to it and synchronises; registering the bound source again binds
    // nothing twice.
    TSourcePtr RegisterSource(TSourcePtr source);
    void ReRegisterSource();
    void ClearSource() override;
    void DetachItemsFromSource();
    void BindItemToSource(const TPropertyListPtr& item, const std::string& path, const std::string& description);
    void RebindIfDisconnected(const TPropertyListPtr& item, const std::string& path, const std::string& description,
                              long ownReferences);
    // The listener on every item: writes the item's value into the source.
    void OnValueChanged(SPropertyList& list) override;
    void Synchronize();
    // A copy of the branch as the source holds it (as the tree holds it
    // without a usable source); its items are registered.
    TPropertyListPtr LoadBranch(const std::string& path, bool create);
    // On the application's configuration.
    static void LoadAllBranches(bool create);
    void RemoveBranchesMissingInSource(CBaseLogObject* log, const TPropertyListPtr& list, CSource& source,
                                       const std::string& path);
    // Every property under the path, keyed by its full dotted path.
    static TPropertyListPtr CollectSourceTree(CSource& source, const std::string& path);
    // Without a source: traces "CConfig::SaveConfig: configuration source
    // is not defined" (marker 2, level 2) and returns true.
    bool SaveConfig(CErrorArg error = CErrorArg()) override;
    // A.x exported from A to B is B.x in the target.
    void ExportBranch(CSource& target, const std::string& destinationBranch, const std::string& sourceBranch);
    // A imported from the other source into B gives B.A.x.
    void ImportBranch(CSource& other, const std::string& sourceBranch, const std::string& destinationBranch);

private:
    TPropertyListPtr CreateItem(const std::string& path, const std::string& defaultText,
                                const std::string& description, const TPermissionSet& permissions);
    // The source when it is usable, else null (under the source lock).
    TSourcePtr GetValidSource();
    TSourcePtr GetSourceCopy();
    void LoadBranchesOf(const std::string& path, bool create);
    void RemoveSourceSubtree(const std::string& branch);
    // Removes the bindings of the item both ways: with the source item
    // given and with every list its own updaters are bound to.
    void Unbind(const TPropertyListPtr& item, const TPropertyListPtr& sourceItem);
    // Registry and index entries, under the item lock.
    void Register(const std::string& path, const TPropertyListPtr& item, const std::string& description);
    void Unregister(const std::string& path, const TPropertyListPtr& item);
    std::vector<std::pair<std::string, TPropertyListPtr>> SnapshotItems();

    CLockObject m_configLock;
    TProviderPtr m_defaultRootProvider;
    TPropertyListPtr m_defaultRoot;
    CCriticalObject<TSourcePtr> m_source;
    CCriticalObject<TItems> m_items;
    TPropertyListPtr m_root;
    // With the path index, under the index lock; changed under the item
    // lock too.
    TDescriptors m_descriptors;
    CLockObject m_typesLock;
    CTypesInfo m_types{true, false};
    std::mutex m_indexLock;
    std::unordered_map<const SPropertyList*, std::string> m_index;
    binding::TGatePtr m_gate = std::make_shared<binding::CGate>();
};

// The current application's configuration, null without one.
std::shared_ptr<CConfig> GetConfig();

} // namespace dez::cfg
