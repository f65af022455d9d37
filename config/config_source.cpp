// The configuration and its source: binding, registration, synchronisation,
// saving, export and import.
#include <algorithm>
#include <set>

#include "config/config.h"
#include "config/config_paths.h"
#include "foundation/string_compare.h"
#include "runtime/application.h"
#include "runtime/colour.h"
#include "runtime/trace.h"
#include "runtime/trace_bounder.h"
#include "runtime/trace_prefix.h"
#include "values/composite_containers.h"

namespace dez::cfg {

namespace {

using binding::CFromSource;
using binding::CHeadingToSource;
using binding::CToSource;

// Narrows counts to int so they match the %d conversions in the trace formats.
int AsInt(size_t value) { return static_cast<int>(value); }
int AsInt(long value) { return static_cast<int>(value); }

// A fresh list named by the path that holds an empty branch container. It serves as the flat
// result list of collection and loading.
TPropertyListPtr NewBranchList(const std::string& name) {
    return std::make_shared<SPropertyList>(std::make_shared<CBranchDataContainer>(), name);
}

// The children of the list, copied under its guard.
SPropertyList::TChildren ChildrenOf(const TPropertyListPtr& list) {
    // The children are returned by value, so callers iterate them after this guard is released and
    // can take a child's guard without holding the parent's.
    CPropertyListGuard guard(list);
    return list->GetChildren();
}

// Copies one value across a binding. A value that came from the source is
// not written back by this object's listener.
void CopyIntoItem(const TPropertyListPtr& item, const std::string& text) {
    // The marker stays alive across the FromString call below. OnValueChanged tests it with
    // IsActive on the same list and returns early.
    CFromSource fromSource(item.get());
    SPropertyList::FromString(item, text);
}

void CopyIntoSource(const TPropertyListPtr& sourceItem, const std::string& text) {
    SPropertyList::FromString(sourceItem, text);
}

} // namespace

// --- the source pointer --------------------------------------------------------

CConfig::TSourcePtr CConfig::GetSourceCopy() {
    // Returns a copy of the shared pointer taken under the source lock, so the caller keeps the
    // source alive after the lock is released even if another thread replaces it.
    CLockGuard guard(&m_source);
    return *m_source;
}

CConfig::TSourcePtr CConfig::GetValidSource() {
    CLockGuard guard(&m_source);
    TSourcePtr source = *m_source;
    // A source whose state error has a non-zero code counts as absent, so callers of this method
    // skip binding, loading and writing.
    return source && source->GetError().GetCode() == 0 ? source : nullptr;
}

bool CConfig::IsSourceValid() { return GetValidSource() != nullptr; }

// --- binding -------------------------------------------------------------------

void CConfig::BindItemToSource(const TPropertyListPtr& item, const std::string& path,
                               const std::string& description) {
    // Nothing happens without a usable source or an item. ReadItem creates the source entry with
    // an empty default when the path is missing.
    TSourcePtr source = GetValidSource();
    if (!source || !item)
        return;
    TPropertyListPtr sourceItem = source->ReadItem(path, std::string(), description);
    if (!sourceItem)
        return;
    // This picks the direction of the first copy. A non-empty source text wins and goes into the
    // item; an empty source text takes the item's text. For example, source "" and item "5" leave
    // both at "5".
    const std::string sourceText = SPropertyList::GetString(sourceItem);
    if (sourceText.empty())
        CopyIntoSource(sourceItem, SPropertyList::GetString(item));
    else
        CopyIntoItem(item, sourceText);
    // The listeners are attached only after both sides hold the same text, so the initial copy is
    // not relayed by them. Both sides share m_gate.
    binding::AttachSourceSide(sourceItem, item, m_gate);
    binding::AttachItemSide(item, sourceItem, m_gate);
}

void CConfig::RebindIfDisconnected(const TPropertyListPtr& item, const std::string& path,
                                   const std::string& description, long ownReferences) {
    // Rebinding happens only when the item's use count is at most ownReferences + 2. For example,
    // with ownReferences 1 a count of 3 rebinds and a count of 4 returns.
    if (!item || item.use_count() > ownReferences + 2)
        return;
    TTraceParams params(MarkerWarning);
    params.category = -1;
    Trace(params, "FOUND DISCONNECTED FROM SOURCE CFG ITEM '%s', SYNCHRONIZING WITH SOURCE...", path.c_str());
    BindItemToSource(item, path, description);
}

void CConfig::OnValueChanged(SPropertyList& list) {
    // A value that came from the source is there already; the source's
    // guards must not be taken under the source item's guard.
    if (CFromSource::IsActive(&list))
        return;
    // The path is copied out under m_indexLock so the lock is released before the source is
    // called. A list missing from m_index is not a registered item and is ignored.
    std::string path;
    {
        std::lock_guard<std::mutex> index(m_indexLock);
        auto it = m_index.find(&list);
        if (it == m_index.end())
            return;
        path = it->second;
    }
    // The source is fetched and checked on each change, so a change made while no valid source is
    // registered is not written.
    TSourcePtr source = GetValidSource();
    if (!source)
        return;
    // CHeadingToSource takes m_gate, the same object the bindings attached in BindItemToSource and
    // RegisterSource share. Both markers last until the function returns.
    CHeadingToSource heading(*m_gate, &list);
    CToSource toSource(&list);
    // Written even when the binding has copied the value already, so that
    // the source learns of the change and saves it.
    source->WriteItem(path, list.ToString(), std::string());
}

// --- registration --------------------------------------------------------------

CConfig::TSourcePtr CConfig::RegisterSource(TSourcePtr newSource) {
    CTracePrefix prefix("CConfig::RegisterSource", 1, application::GetLogObject());
    TTraceParams params;
    Trace(params, "REPLACING THE SOURCE...");
    // Registering the pointer already held skips the clear and the swap, but it still re-reads
    // every item and synchronises; ReRegisterSource relies on this.
    if (GetSourceCopy() != newSource) {
        // Every item is unbound from the old source before the pointer changes, because
        // DetachItemsFromSource finds each counterpart through the stored source.
        ClearSource();
        TSourcePtr previous;
        {
            CLockGuard guard(&m_source);
            // The old source is moved into a local so that its last reference, if this is it, is
            // dropped after the source lock is released.
            previous = std::move(*m_source);
            *m_source = newSource;
        }
    }
    Trace(params, "REPLACING THE SOURCE...Ok");
    // A null or failed new source is still stored, but no item is read from it or bound to it.
    TSourcePtr source = GetValidSource();
    if (!source)
        return newSource;
    Trace(params, "SETTING ITEMS FROM SOURCE...");
    {
        // The item lock is held across the whole loop, and m_indexLock is taken only briefly per
        // item inside it.
        CLockGuard items(&m_items);
        const auto registered = SnapshotItems();
        Trace(params, "NUMBER OF ITEMS=%d", AsInt(registered.size()));
        TTraceParams detail;
        detail.level = 4;
        for (const auto& [path, item] : registered) {
            Trace(detail, "PROCESSING ITEM '%s'...", path.c_str());
            std::string description;
            {
                std::lock_guard<std::mutex> index(m_indexLock);
                description = m_descriptors[path];
            }
            TPropertyListPtr sourceItem = source->ReadItem(path, std::string(), description);
            if (!sourceItem)
                continue;
            const std::string sourceText = SPropertyList::GetString(sourceItem);
            const std::string itemText = SPropertyList::GetString(item);
            // Unlike BindItemToSource, an empty item text leaves the source untouched here, and
            // when both texts are empty nothing is copied.
            if (!sourceText.empty())
                CopyIntoItem(item, sourceText);
            else if (!itemText.empty())
                CopyIntoSource(sourceItem, itemText);
            Trace(detail, "ATTACH INTERFACE 1...");
            binding::AttachItemSide(item, sourceItem, m_gate);
            Trace(detail, "ATTACH INTERFACE 2...");
            binding::AttachSourceSide(sourceItem, item, m_gate);
            Trace(detail, "...ITEM '%s' WAS PROCESSED Ok", path.c_str());
        }
    }
    Trace(params, "START SYNCH...");
    // Synchronize then loads the branches, detaches or removes items the new source lacks, and
    // prunes and adds branches to match it.
    Synchronize();
    Trace(params, "...SYNCH Ok");
    return newSource;
}

void CConfig::ReRegisterSource() {
    // Rebinds and resynchronises every item against the current source without clearing it, since
    // RegisterSource skips the swap for the same pointer.
    if (TSourcePtr source = GetSourceCopy())
        RegisterSource(source);
}

void CConfig::ClearSource() {
    // Unbinding needs the old source to find each item's counterpart, so it runs before the
    // pointer is cleared.
    DetachItemsFromSource();
    TSourcePtr previous;
    {
        CLockGuard guard(&m_source);
        previous = std::move(*m_source);
        m_source->reset();
    }
    // The last reference may go here, outside the lock.
}

void CConfig::Unbind(const TPropertyListPtr& item, const TPropertyListPtr& sourceItem) {
    // The source item at the path, and those the item is still bound to
    // although they left the source: each such pair holds the other side,
    // and would outlive both the source and the configuration.
    std::vector<TPropertyListPtr> bound;
    // A null source item, meaning the path is missing from the source, still lets the item's
    // remaining bindings be found and cut.
    if (sourceItem)
        bound.push_back(sourceItem);
    {
        CPropertyListGuard guard(item);
        SPropertyList::CInterfaceTypePred<binding::CItemUpdater> ours;
        std::vector<TValueChangeTracePtr> updaters;
        // Only change traces of type CItemUpdater are collected. Each one names the list on the
        // far side of one binding, and duplicates are skipped so each partner is detached once.
        item->FindValueChangeTraces(0, false, false, &ours, &updaters);
        for (const auto& updater : updaters) {
            TPropertyListPtr other = static_cast<binding::CItemUpdater*>(updater.get())->GetBoundList();
            if (other && std::find(bound.begin(), bound.end(), other) == bound.end())
                bound.push_back(other);
        }
        for (const auto& other : bound)
            item->DetachUpdatePropertyOfList(other, false);
    }
    // Each partner's side is cut after the item's guard is released, under the partner's own
    // guard, so no two list guards are ever held at once here.
    for (const auto& other : bound) {
        CPropertyListGuard guard(other);
        other->DetachUpdatePropertyOfList(item, false);
    }
}

void CConfig::DetachItemsFromSource() {
    // The stored source is used even in an error state, so bindings made while it was valid are
    // still undone.
    TSourcePtr source = GetSourceCopy();
    if (!source)
        return;
    CLockGuard items(&m_items);
    // A path missing from the source gives a null FindItem result. Unbind then cuts only the
    // bindings the item itself records.
    for (const auto& [path, item] : SnapshotItems())
        Unbind(item, source->FindItem(path));
}

// --- synchronisation -------------------------------------------------------------

void CConfig::Synchronize() {
    CLTraceBounderLog<3, 0> scope(GetColourTag({14, 0}) + "CConfig::Synchronize" + GetColourTag({0, 0}));
    // Loads every branch of the valid source, or of the configuration's own tree when there is
    // none, before items are checked against the source.
    LoadBranchesOf(std::string(), false);
    // From here on the stored source is used even in an error state, unlike the loading above.
    TSourcePtr source = GetSourceCopy();
    if (!source)
        return;
    std::set<std::string> removal;
    {
        CLockGuard items(&m_items);
        for (const auto& [path, item] : SnapshotItems()) {
            // The snapshot's own reference taken off, counted once.
            const long references = item.use_count() - 1;
            if (application::IsTraceLevel4()) {
                CPropertyListGuard guard(item);
                TTraceParams params;
                params.category = 37;
                params.level = 1;
                params.logObject = &scope;
                Trace(params, "item: %s, %d/%d, value=%s", path.c_str(), AsInt(references),
                      AsInt(item->GetValueChangeTraceCount()), item->ToString().c_str());
            }
            // Items still present in the source are left alone. Only items the source lacks are
            // detached and possibly removed.
            if (source->FindItem(path))
                continue;
            size_t attached = 0;
            {
                CPropertyListGuard guard(item);
                CHeadingToSource heading(*m_gate, item.get());
                // The trace count is taken before the detach below, and it alone decides, together
                // with the references, whether the item may be removed.
                attached = item->FindValueChangeTraces(1, false, false, nullptr, nullptr);
                item->DetachUpdateProperty(path);
                TTraceParams params;
                params.category = 38;
                params.logObject = &scope;
                Trace(params, "DETACHED NOT PRESENT CFG SOURCE ITEM '%s': rc=%d, UI=%d/EXTUI=%d", path.c_str(),
                      AsInt(references), AsInt(item->GetValueChangeTraceCount()), AsInt(attached));
            }
            // An item is removed only with no counted traces and at most two references besides
            // the snapshot's. For example, references 2 and attached 0 removes it, while
            // references 3 keeps it with a warning reporting 1 external reference.
            if (attached == 0 && references <= 2) {
                TTraceParams params;
                params.category = 95;
                params.logObject = &scope;
                Trace(params, "THE CFG ITEM '%s' HAS NO EXTERNAL REFERENCES AND ATTACHED INTERFACES - SET FOR REMOVING",
                      path.c_str());
                removal.insert(path);
            } else {
                TTraceParams params(MarkerWarning);
                params.category = 96;
                params.logObject = &scope;
                Trace(params, "THE CFG ITEM '%s' HAS %d EXTERNAL REFERENCES AND %d ATTACHED INTERFACES - CANNOT BE REMOVED",
                      path.c_str(), AsInt(std::max(references - 2, 0L)), AsInt(attached));
            }
        }
    }
    TTraceParams params;
    params.logObject = &scope;
    if (!removal.empty()) {
        Trace(params, "FOUND %d NOT REFERENCED CONFIGURATION ITEMS, REMOVING...", AsInt(removal.size()));
        // Removal runs after the item lock is released. The total traced after each removal is
        // m_items' size at that moment.
        for (const std::string& path : removal) {
            RemoveItem(path);
            Trace(params, "CFG ITEM %s HAS BEEN REMOVED, TOTAL NUMBER=%d", path.c_str(), AsInt(m_items.GetSize()));
        }
    }
    // Branches of the configuration tree that the source lacks are pruned recursively, starting
    // from m_root.
    RemoveBranchesMissingInSource(&scope, m_root, *source, std::string());
    // Then every branch the source has is made present. The source tree is flattened into full
    // dotted paths, and GetBranch is called for each branch entry.
    TPropertyListPtr flat = CollectSourceTree(*source, std::string());
    for (const auto& [path, child] : flat->GetChildren())
        if (IsBranchList(child))
            GetBranch(path, {}, std::string());
}

void CConfig::RemoveBranchesMissingInSource(CBaseLogObject* log, const TPropertyListPtr& list, CSource& source,
                                            const std::string& path) {
    // Keys are gathered during the walk and deleted in one DeleteProperties call under the list's
    // guard afterwards.
    std::set<std::string, CStrCmp> removal;
    // Walked on a copy: the list's guard is not held while a child is.
    for (const auto& [key, child] : ChildrenOf(list)) {
        if (!IsBranchList(child))
            continue;
        const std::string childPath = JoinItemPath(path, key);
        // A branch missing from the source is removed whole without visiting its children. A
        // branch that is present is descended into with its full path.
        if (!source.HasItem(childPath)) {
            TTraceParams params;
            params.logObject = log;
            Trace(params, "BRANCH %s DOES NOT EXIST IN THE SOURCE: MARKED FOR REMOVING...", childPath.c_str());
            removal.insert(key);
        } else {
            RemoveBranchesMissingInSource(log, child, source, childPath);
        }
    }
    if (removal.empty())
        return;
    CPropertyListGuard guard(list);
    TTraceParams params;
    params.logObject = log;
    Trace(params, "FOUND %d NOT EXISTING BRANCHES, REMOVING...", AsInt(removal.size()));
    list->DeleteProperties(removal);
}

namespace {

// Walks the source depth-first and adds each child to the result under its full dotted path, so
// child "c" of branch "A.b" is added as "A.b.c". Branches are added themselves and then descended
// into.
void CollectInto(CSource& source, const std::string& path, SPropertyList& result) {
    TPropertyListPtr branch = source.GetBranch(path);
    if (!branch)
        return;
    for (const auto& [key, child] : ChildrenOf(branch)) {
        const std::string full = JoinItemPath(path, key);
        result.AddProperty(full, child);
        if (IsBranchList(child))
            CollectInto(source, full, result);
    }
}

} // namespace

TPropertyListPtr CConfig::CollectSourceTree(CSource& source, const std::string& path) {
    // The result is flat, with one child per descendant keyed by its path from the source root,
    // including the starting path.
    TPropertyListPtr result = NewBranchList(path);
    CollectInto(source, path, *result);
    return result;
}

// --- loading -----------------------------------------------------------------

TPropertyListPtr CConfig::LoadBranch(const std::string& path, bool create) {
    // Children are keyed by their bare key here, unlike the full paths CollectSourceTree produces.
    TPropertyListPtr result = NewBranchList(std::string());
    if (TSourcePtr source = GetValidSource()) {
        TPropertyListPtr branch = source->GetBranch(path);
        // With create, a source branch that has no children is created in the source and fetched
        // again.
        if (branch && create && ChildrenOf(branch).empty()) {
            source->CreateBranch(path);
            branch = source->GetBranch(path);
        }
        if (branch)
            for (const auto& [key, child] : ChildrenOf(branch))
                result->AddProperty(key, child);
    } else {
        // Without a valid source, the configuration's own tree under m_root is read instead. The
        // empty path is mapped to m_root itself, because ResolvePath would look up the empty key.
        TPropertyListPtr branch = path.empty() ? m_root : ResolvePath(m_root, path);
        if (branch)
            for (const auto& [key, child] : ChildrenOf(branch))
                result->AddProperty(key, child);
    }
    // Each non-branch child is registered in the configuration with its current text through
    // AccessBranchItem. Branch children are only returned, so the caller can descend into them.
    for (const auto& [key, child] : result->GetChildren())
        if (!IsBranchList(child))
            AccessBranchItem(path, key, SPropertyList::GetString(child), std::string(), {}, 0);
    return result;
}

void CConfig::LoadBranchesOf(const std::string& path, bool create) {
    // Recurses depth-first into each branch child and builds the child's full path with
    // JoinItemPath.
    TPropertyListPtr loaded = LoadBranch(path, create);
    for (const auto& [key, child] : loaded->GetChildren())
        if (IsBranchList(child))
            LoadBranchesOf(JoinItemPath(path, key), create);
}

void CConfig::LoadAllBranches(bool create) {
    // Loads through the configuration that GetConfig returns. A null result does nothing.
    if (std::shared_ptr<CConfig> config = GetConfig())
        config->LoadBranchesOf(std::string(), create);
}

// --- saving, export, import ----------------------------------------------------

bool CConfig::SaveConfig(CErrorArg error) {
    TSourcePtr source = GetSourceCopy();
    if (!source) {
        TTraceParams params(MarkerWarning);
        params.level = 2;
        Trace(params, "CConfig::SaveConfig: configuration source is not defined");
        // Without a source, saving counts as success after a warning trace.
        return true;
    }
    return source->Save(error);
}

void CConfig::ExportBranch(CSource& target, const std::string& destinationBranch, const std::string& sourceBranch) {
    // The items and descriptors are local copies, so the loop writes to the target from a
    // snapshot.
    const TItems items = GetItems();
    const TDescriptors descriptors = GetDescriptors();
    // The prefix ends with ".", so branch "A" matches "A.x" but not "AB.x". An empty source branch
    // matches every item.
    const std::string prefix = sourceBranch.empty() ? std::string() : sourceBranch + ".";
    for (const auto& [path, item] : items) {
        if (!StartsWith(path, prefix))
            continue;
        // For example, with source branch "A" and destination "B", item "A.x.y" becomes "x.y" and
        // is written as "B.x.y".
        const std::string relative = path.substr(prefix.size());
        auto described = descriptors.find(path);
        // ReadItem creates the target entry with the item's text as its default. An entry that
        // already exists in the target keeps its own value.
        target.ReadItem(JoinItemPath(destinationBranch, relative), SPropertyList::GetString(item),
                        described == descriptors.end() ? std::string() : described->second);
    }
}

void CConfig::RemoveSourceSubtree(const std::string& branch) {
    TSourcePtr source = GetValidSource();
    if (!source)
        return;
    // Every entry of the collected subtree is removed one by one: branches through RemoveBranch,
    // items through RemoveItem.
    TPropertyListPtr collected = CollectSourceTree(*source, branch);
    for (const auto& [path, child] : collected->GetChildren()) {
        if (IsBranchList(child))
            RemoveBranch(path);
        else
            RemoveItem(path);
    }
}

void CConfig::ImportBranch(CSource& other, const std::string& sourceBranch, const std::string& destinationBranch) {
    // The destination branch is created first, then emptied of everything the source holds under
    // it, then refilled from the other source.
    CreateBranch(destinationBranch, {}, std::string());
    RemoveSourceSubtree(destinationBranch);
    TPropertyListPtr collected = CollectSourceTree(other, sourceBranch);
    for (const auto& [path, child] : collected->GetChildren()) {
        const std::string target = JoinItemPath(destinationBranch, path);
        // Branches are created through the configuration, and items are fetched through GetItem
        // with the other source's text as their default.
        if (IsBranchList(child))
            CreateBranch(target, {}, std::string());
        else
            GetItem(target, SPropertyList::GetString(child), std::string(), {});
    }
}

} // namespace dez::cfg
