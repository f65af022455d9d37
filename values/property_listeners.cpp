#include "values/property_listeners.h"

#include <algorithm>

namespace dez {

void IPropertyListUpdater::OnValueChanged(SPropertyList& list) {
    TPropertyListPtr bound = GetBoundList();
    if (!bound)
        return;
    CPropertyListGuard guard(bound);
    bound->CopyContainerValue(list.GetDataContainer().get());
}

SPropertyList::IUpdateHostHolder::IUpdateHostHolder(SPropertyList& host)
    : IPropertyListUpdater(1, nullptr), m_host(host.weak_from_this()), m_hostAddress(&host) {}

namespace {

// Ends a pass: the outermost one drops the slots emptied meanwhile.
class CPassScope {
public:
    CPassScope(uint32_t& depth, std::vector<TValueChangeTracePtr>& listeners)
        : m_depth(depth), m_listeners(listeners) {
        ++m_depth;
    }
    ~CPassScope() {
        if (--m_depth == 0)
            m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), nullptr), m_listeners.end());
    }

private:
    uint32_t& m_depth;
    std::vector<TValueChangeTracePtr>& m_listeners;
};

// The name of a binding's target; "" for a host that is gone.
class CUpdateNamePred : public SPropertyList::CInterfaceTypePred<IPropertyListUpdater> {
public:
    explicit CUpdateNamePred(const std::string& name) : m_name(name) {}
    bool Match(IPropertyListUpdater& listener) const override {
        TPropertyListPtr bound = listener.GetBoundList();
        if (!bound)
            return false;
        // A back reference names the host, whose lock comes before ours:
        // its name is read without taking it, and a host that was never
        // named is not named here.
        if (dynamic_cast<SPropertyList::IUpdateHostHolder*>(&listener))
            return bound->PeekName() == m_name;
        CPropertyListGuard guard(bound);
        return bound->GetName() == m_name;
    }

private:
    std::string m_name;
};

} // namespace

void SPropertyList::CallListeners() {
    CPassScope pass(m_callDepth, m_listeners);
    // By position, the length read again after every call: listeners
    // attached meanwhile run in this pass; detached ones leave an empty
    // slot, so nobody is skipped or called twice, and the local copy keeps
    // a running listener alive.
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        TValueChangeTracePtr listener = m_listeners[i];
        if (listener)
            listener->OnValueChanged(*this);
    }
}

void SPropertyList::AttachValueChangeTrace(const TValueChangeTracePtr& listener, bool callNow) {
    if (!listener)
        return;
    m_listeners.push_back(listener);
    if (callNow)
        listener->OnValueChanged(*this);
}

void SPropertyList::AttachValueChangeTracePtr(IPropertyListValueChangeTrace* listener, bool callNow) {
    AttachValueChangeTrace(TValueChangeTracePtr(listener, [](IPropertyListValueChangeTrace*) {}), callNow);
}

void SPropertyList::DetachValueChangeTrace(const TValueChangeTracePred& predicate) {
    if (m_callDepth > 0) {
        for (auto& listener : m_listeners)
            if (listener && predicate(listener))
                listener.reset();
        return;
    }
    std::vector<TValueChangeTracePtr> kept;
    kept.reserve(m_listeners.size());
    for (auto& listener : m_listeners)
        if (!predicate(listener))
            kept.push_back(listener);
    // Released here, after the vector no longer names them.
    m_listeners.swap(kept);
}

size_t SPropertyList::GetValueChangeTraceCount() const {
    return static_cast<size_t>(std::count_if(m_listeners.begin(), m_listeners.end(),
                                             [](const TValueChangeTracePtr& l) { return l != nullptr; }));
}

size_t SPropertyList::FindValueChangeTraces(int mode, bool recursive, bool stopAtFirst,
                                            const TValueChangeTracePred* predicate,
                                            std::vector<TValueChangeTracePtr>* result) {
    size_t count = 0;
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        TValueChangeTracePtr listener = m_listeners[i];
        if (!listener)
            continue;
        bool selected = mode == 0 || (mode == 1 && listener->m_flag != 0) || (mode == 2 && listener->m_flag == 0);
        if (selected && predicate)
            selected = (*predicate)(listener);
        if (!selected)
            continue;
        if (stopAtFirst)
            return 1;
        ++count;
        if (result)
            result->push_back(listener);
    }
    if (recursive) {
        for (const auto& [key, child] : m_children) {
            CPropertyListGuard guard(child);
            count += child->FindValueChangeTraces(mode, recursive, stopAtFirst, nullptr, nullptr);
            if (stopAtFirst && count != 0)
                break;
        }
    }
    return count;
}

void SPropertyList::AttachUpdateProperty(const TPropertyListPtr& bound, bool callNow, uint8_t flag, bool twoWay) {
    if (!bound)
        return;
    AttachValueChangeTrace(std::make_shared<IPropertyListUpdater>(flag, bound), callNow);
    if (twoWay) {
        CPropertyListGuard guard(bound);
        bound->AttachValueChangeTrace(std::make_shared<IUpdateHostHolder>(*this), false);
    }
}

void SPropertyList::DetachUpdateProperty(const std::string& name) { DetachValueChangeTrace(CUpdateNamePred(name)); }

void SPropertyList::DetachUpdatePropertyOfList(const TPropertyListPtr& bound, bool twoWay) {
    if (!bound)
        return;
    DetachValueChangeTrace(CPropDetacher<IPropertyListUpdater>(bound));
    if (twoWay) {
        CPropertyListGuard guard(bound);
        TPropertyListPtr self(TPropertyListPtr(), this);
        bound->DetachValueChangeTrace(CPropDetacher<IUpdateHostHolder>(self));
    }
}

} // namespace dez
