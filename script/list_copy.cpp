/*
 * Implements the three copies. Each reads the source under its guard into a value copy or a whole
 * clone, then writes into the destination under a separate guard. A null list, or a copy of a list
 * onto itself, does nothing.
 */
#include "script/list_copy.h"

#include <exception>

#include "values/container_factory.h"

namespace dez::script {

namespace {

// A copy of the value, or null when the value's type makes none (the
// value of an object).
std::shared_ptr<CDataContainer> CopyOfValue(const SPropertyList& list) {
    // Any std::exception from the factory means the value cannot be copied on its own; returning
    // null sends the caller to a full clone.
    try {
        return CopyDataContainer(*list.GetDataContainer());
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

void CopyList(const TPropertyListPtr& dst, const TPropertyListPtr& src) {
    if (!dst || !src || dst == src)
        return;
    TPropertyListPtr snapshot;
    std::shared_ptr<CDataContainer> value;
    {
        CPropertyListGuard guard(src);
        // Only a childless list is copied by value alone; a list with children, or one whose value
        // cannot be copied, is cloned whole and merged into dst.
        if (src->GetPropertiesCount() == 0)
            value = CopyOfValue(*src);
        if (!value)
            snapshot = src->Clone();
    }
    if (snapshot) {
        SPropertyList::Copy(dst, snapshot, true, false);
        return;
    }
    CPropertyListGuard guard(dst);
    dst->CopyContainerValue(value.get());
}

void CopyListValue(const TPropertyListPtr& dst, const TPropertyListPtr& src) {
    if (!dst || !src || dst == src)
        return;
    std::shared_ptr<CDataContainer> value;
    TPropertyListPtr snapshot;
    {
        CPropertyListGuard guard(src);
        value = CopyOfValue(*src);
        if (!value)
            snapshot = src->Clone();
    }
    CPropertyListGuard guard(dst);
    // Falls back to the clone's container when the value could not be copied on its own.
    dst->CopyContainerValue(value ? value.get() : snapshot->GetDataContainer().get());
}

void ShareChildren(const TPropertyListPtr& dst, const TPropertyListPtr& src) {
    if (!dst || !src || dst == src)
        return;
    SPropertyList::TChildren children;
    {
        CPropertyListGuard guard(src);
        children = src->GetChildren();
    }
    CPropertyListGuard guard(dst);
    // The same child lists are added, not copies of them, so later changes show in both parents.
    for (const auto& [key, child] : children)
        dst->AddProperty(key, child);
}

} // namespace dez::script
