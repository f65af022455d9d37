// The binding between a configuration item and its source item: one
// updater on each list, both with the updater flag set, each copying its
// list's value into the other after a change. They run under the changed
// list's guard, so the two directions would take the two guards in
// opposite orders. The order kept is: item guard, then source guards. The
// item-to-source updater takes the source item's guard. The
// source-to-item updater never waits for the item's guard while it holds
// the source item's: it tries it, and gives way when the item's holder is
// on its way to the source (that holder then writes the item's value into
// the source item, so both sides end equal); any other holder releases it
// soon, so it tries again.
// The gate records which items a thread holds while it goes to the source
// side; it has one small lock, taken last and held only to look up or
// change the record. It is shared by the configuration and its updaters
// (a source may outlive the configuration).
// The scopes below are per thread: a copy from the source into an item
// (the configuration's listener then leaves the source alone), and a copy
// from an item into the source (the source's updater then leaves the item
// alone, it already holds the value).
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "foundation/core/noncopyable.h"
#include "values/property_listeners.h"

namespace dez::cfg::binding {

class CGate : public CNonCopyable {
public:
    void Enter(const SPropertyList* item);
    void Leave(const SPropertyList* item);
    bool IsHeadingToSource(const SPropertyList* item);

private:
    std::mutex m_mutex;
    std::unordered_map<const SPropertyList*, int> m_heading;
};
using TGatePtr = std::shared_ptr<CGate>;

// Marks the item's holder as on its way to the source for a scope.
class CHeadingToSource : public CNonCopyable {
public:
    CHeadingToSource(CGate& gate, const SPropertyList* item) : m_gate(gate), m_item(item) { m_gate.Enter(item); }
    ~CHeadingToSource() override { m_gate.Leave(m_item); }

private:
    CGate& m_gate;
    const SPropertyList* m_item;
};

// This thread copies the source's value into the item.
class CFromSource : public CNonCopyable {
public:
    explicit CFromSource(const SPropertyList* item);
    ~CFromSource() override;
    static bool IsActive(const SPropertyList* item);
};

// This thread copies the item's value into the source.
class CToSource : public CNonCopyable {
public:
    explicit CToSource(const SPropertyList* item);
    ~CToSource() override;
    static bool IsActive(const SPropertyList* item);
};

// On the item: copies the item's value into the source item.
class CItemUpdater : public IPropertyListUpdater {
public:
    CItemUpdater(const TPropertyListPtr& sourceItem, const TGatePtr& gate)
        : IPropertyListUpdater(1, sourceItem), m_gate(gate) {}
    void OnValueChanged(SPropertyList& item) override;

private:
    TGatePtr m_gate;
};

// On the source item: copies the source item's value into the item.
class CSourceUpdater : public IPropertyListUpdater {
public:
    CSourceUpdater(const TPropertyListPtr& item, const TGatePtr& gate)
        : IPropertyListUpdater(1, item), m_gate(gate) {}
    void OnValueChanged(SPropertyList& sourceItem) override;

private:
    TGatePtr m_gate;
};

// Whether the list (whose guard the caller holds) has an updater bound to
// the other list.
bool HasUpdaterTo(SPropertyList& list, const TPropertyListPtr& other);
// Under the list's guard: an updater towards the other list, unless it has
// one already.
void AttachItemSide(const TPropertyListPtr& item, const TPropertyListPtr& sourceItem, const TGatePtr& gate);
void AttachSourceSide(const TPropertyListPtr& sourceItem, const TPropertyListPtr& item, const TGatePtr& gate);

} // namespace dez::cfg::binding
