/*
 * Keeps a property list item and its source item in step in both directions through value-change
 * traces. A change on the item runs CItemUpdater, which copies the item's value into the source
 * while the gate counts the item as heading to the source and the thread-local CToSource marks
 * this thread as the writer. A change on the source runs CSourceUpdater, which skips the echo of
 * this thread's own copy and otherwise only tries the item's lock, retrying until it gets it or
 * the gate shows the holder is heading to the source. AttachItemSide and AttachSourceSide each
 * attach their updater only once per pair.
 */
#include "config/binding.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace dez::cfg::binding {

namespace {

// Per-thread stacks of the items being copied: each guard pushes in its constructor and pops in
// its destructor, so guards must end in reverse order of creation.
thread_local std::vector<const SPropertyList*> t_fromSource;
thread_local std::vector<const SPropertyList*> t_toSource;

bool Contains(const std::vector<const SPropertyList*>& lists, const SPropertyList* list) {
    return std::find(lists.begin(), lists.end(), list) != lists.end();
}

// Tries of the item's guard before the waits between them grow from a
// yield to a short sleep.
constexpr unsigned kYieldingTries = 64;
constexpr std::chrono::microseconds kTryPause{50};

} // namespace

// Counts per item rather than flagging, so overlapping copies from several threads keep the item
// marked until the last one leaves.
void CGate::Enter(const SPropertyList* item) {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_heading[item];
}

void CGate::Leave(const SPropertyList* item) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_heading.find(item);
    // A Leave for an item with no entry does nothing; the entry is erased when its count reaches
    // zero.
    if (it != m_heading.end() && --it->second <= 0)
        m_heading.erase(it);
}

bool CGate::IsHeadingToSource(const SPropertyList* item) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_heading.count(item) != 0;
}

CFromSource::CFromSource(const SPropertyList* item) { t_fromSource.push_back(item); }
CFromSource::~CFromSource() { t_fromSource.pop_back(); }
bool CFromSource::IsActive(const SPropertyList* item) { return Contains(t_fromSource, item); }

CToSource::CToSource(const SPropertyList* item) { t_toSource.push_back(item); }
CToSource::~CToSource() { t_toSource.pop_back(); }
bool CToSource::IsActive(const SPropertyList* item) { return Contains(t_toSource, item); }

void CItemUpdater::OnValueChanged(SPropertyList& item) {
    TPropertyListPtr sourceItem = GetBoundList();
    if (!sourceItem)
        return;
    CHeadingToSource heading(*m_gate, &item);
    CToSource toSource(&item);
    CPropertyListGuard guard(sourceItem);
    sourceItem->CopyContainerValue(item.GetDataContainer().get());
}

void CSourceUpdater::OnValueChanged(SPropertyList& sourceItem) {
    TPropertyListPtr item = GetBoundList();
    // CToSource active means this thread is copying this item into the source right now, so
    // copying the source back would only echo that value.
    if (!item || CToSource::IsActive(item.get()))
        return;
    for (unsigned tries = 0;; ++tries) {
        // Only tries the item's lock, checked with IsHeld, so this thread does not block while the
        // lock's holder is heading to the source.
        CLockGuard itemGuard(&item->GetLock(), true);
        if (itemGuard.IsHeld()) {
            CFromSource fromSource(item.get());
            item->CopyContainerValue(sourceItem.GetDataContainer().get());
            return;
        }
        // The holder writes the item's value into this source item once we
        // let go of it.
        if (m_gate->IsHeadingToSource(item.get()))
            return;
        // The first 64 failed tries yield; after that each wait is a 50 µs sleep.
        if (tries < kYieldingTries)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(kTryPause);
    }
}

// Nonzero when the list already carries an updater bound to other; both attach functions use it to
// avoid a second updater.
bool HasUpdaterTo(SPropertyList& list, const TPropertyListPtr& other) {
    CPropDetacher<IPropertyListUpdater> bound(other);
    return list.FindValueChangeTraces(0, false, true, &bound, nullptr) != 0;
}

// The guard covers both the check and the attach, so two callers cannot both find no updater and
// both attach one.
void AttachItemSide(const TPropertyListPtr& item, const TPropertyListPtr& sourceItem, const TGatePtr& gate) {
    CPropertyListGuard guard(item);
    if (!HasUpdaterTo(*item, sourceItem))
        item->AttachValueChangeTrace(std::make_shared<CItemUpdater>(sourceItem, gate), false);
}

void AttachSourceSide(const TPropertyListPtr& sourceItem, const TPropertyListPtr& item, const TGatePtr& gate) {
    CPropertyListGuard guard(sourceItem);
    if (!HasUpdaterTo(*sourceItem, item))
        sourceItem->AttachValueChangeTrace(std::make_shared<CSourceUpdater>(item, gate), false);
}

} // namespace dez::cfg::binding
