// The values of variables kept aside while a block or a function runs again
// before its earlier run ended (recursion): Save hands each variable a copy
// of its value and children for the new run and keeps the originals, which
// Restore puts back, so that the interrupted run goes on with its own values
// and every command keeps referring to the same variable lists.
// Used by the thread that runs the program; each variable's guard is held
// while it is swapped. A value that cannot be copied (an object's class
// value) stays shared; its members are still kept aside.
#pragma once

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "values/property_list.h"

namespace dez::script {

class CSavedValues {
public:
    void Save(const TPropertyListPtr& var);
    // Every child of a block's variable branch.
    void SaveAll(SPropertyList& variables);
    // Puts the originals back, except for the lists in keep.
    void Restore(const std::set<const SPropertyList*>& keep = {});
    bool IsEmpty() const { return m_entries.empty(); }

private:
    struct SEntry {
        TPropertyListPtr var;
        std::shared_ptr<CDataContainer> value;
        SPropertyList::TChildren children;
        SPropertyList::TAliases aliases;
        bool swappedChildren = false;
    };
    std::vector<SEntry> m_entries;
};

} // namespace dez::script
