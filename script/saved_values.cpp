/*
 * Keeps variables' values aside while a block runs again before its earlier run ended. Save gives
 * each variable a copy of its value and cloned children and records the originals in an entry.
 * Restore walks the entries newest first, puts the originals back into the same variable lists and
 * empties the record.
 */
#include "script/saved_values.h"

#include <exception>

#include "values/container_factory.h"
#include "values/property_list_serial.h"

namespace dez::script {

namespace {

// A copy for the new run, or null when the value cannot be copied. A
// pointer's copy refers to the same list.
std::shared_ptr<CDataContainer> CopyForRun(const std::shared_ptr<CDataContainer>& value) {
    if (!value)
        return nullptr;
    // A pointer gets a new pointer to the same list, so both runs refer to one list.
    if (auto* pointer = dynamic_cast<CPLPointerDataContainer*>(value->GetValueContainer()))
        return std::make_shared<CPLPointerDataContainer>(pointer->GetList());
    try {
        return CopyDataContainer(*value);
    } catch (const std::exception&) {
        // Null leaves the value shared between both runs, since the entry then keeps no value to
        // restore.
        return nullptr;
    }
}

void PutChildren(SPropertyList& list, const SPropertyList::TChildren& children,
                 const SPropertyList::TAliases& aliases) {
    // Old children are removed before the given ones and then the aliases are added.
    list.ClearProperties();
    for (const auto& [key, child] : children)
        list.AddProperty(key, child);
    for (const auto& [alias, target] : aliases)
        list.AddAlias(target, alias);
}

} // namespace

void CSavedValues::Save(const TPropertyListPtr& var) {
    if (!var)
        return;
    CPropertyListGuard guard(var);
    SEntry entry;
    entry.var = var;
    entry.value = var->GetDataContainer();
    if (auto copy = CopyForRun(entry.value))
        var->SetDataContainer(copy);
    else
        entry.value = nullptr;
    // Children and aliases are swapped only when there are any; each child is cloned under its own
    // guard.
    if (var->GetPropertiesCount() != 0 || !var->GetAliases().empty()) {
        entry.children = var->GetChildren();
        entry.aliases = var->GetAliases();
        SPropertyList::TChildren copies;
        for (const auto& [key, child] : entry.children) {
            CPropertyListGuard childGuard(child);
            copies.emplace(key, child->Clone());
        }
        PutChildren(*var, copies, entry.aliases);
        entry.swappedChildren = true;
    }
    m_entries.push_back(std::move(entry));
}

void CSavedValues::SaveAll(SPropertyList& variables) {
    // A copy of the map: saving a variable never touches the branch, yet
    // the walk must not depend on it.
    const SPropertyList::TChildren children = variables.GetChildren();
    for (const auto& [key, var] : children)
        Save(var);
}

void CSavedValues::Restore(const std::set<const SPropertyList*>& keep) {
    // Newest first, so a variable saved twice ends up with its earliest original.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (keep.count(it->var.get()))
            continue;
        CPropertyListGuard guard(it->var);
        if (it->value)
            it->var->SetDataContainer(it->value);
        // Also when nothing was swapped but the current run added children: putting back the empty
        // map removes them.
        if (it->swappedChildren || it->var->GetPropertiesCount() != 0)
            PutChildren(*it->var, it->children, it->aliases);
    }
    // Kept entries are dropped as well; their lists keep the current run's values.
    m_entries.clear();
}

} // namespace dez::script
