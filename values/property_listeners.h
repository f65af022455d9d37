// Change listeners of property lists and the bindings between lists.
// A list calls its listeners in attach order after a guarded change of its
// value, on the changing thread and under the list's guard. Attaching,
// detaching and calling happen under that guard too. A binding copies the
// changed value into its bound list under the bound list's guard, so the
// lock order is always changed list, then bound list.
// A listener owned elsewhere is attached through a non-owning pointer and
// detached by its owner before it goes. The back reference of a two-way
// binding holds its host weakly and never asks a host that is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/core/noncopyable.h"
#include "values/property_list.h"

namespace dez {

class IPropertyListValueChangeTrace {
public:
    explicit IPropertyListValueChangeTrace(uint8_t flag = 0) : m_flag(flag) {}
    virtual void OnValueChanged(SPropertyList& list) = 0;
    virtual ~IPropertyListValueChangeTrace() = default;

    // Set: the listener does not count as a user of the list.
    uint8_t m_flag;
};

// Copies every change of the list it listens to into the bound list.
class IPropertyListUpdater : public IPropertyListValueChangeTrace, public CNonCopyable {
public:
    IPropertyListUpdater(uint8_t flag, const TPropertyListPtr& bound)
        : IPropertyListValueChangeTrace(flag), m_bound(bound) {}

    void OnValueChanged(SPropertyList& list) override;
    // The bound list, or null (also for a back reference whose host is gone).
    virtual TPropertyListPtr GetBoundList() const { return m_bound; }
    // The bound list's address, for identity only; never dereferenced.
    virtual const SPropertyList* GetBoundAddress() const { return m_bound.get(); }

protected:
    TPropertyListPtr m_bound;
};

// Marks a two-way binding on the bound list's side; does nothing itself.
class SPropertyList::IUpdateHostHolder : public IPropertyListUpdater {
public:
    explicit IUpdateHostHolder(SPropertyList& host);

    void OnValueChanged(SPropertyList&) override {}
    TPropertyListPtr GetBoundList() const override { return m_host.lock(); }
    const SPropertyList* GetBoundAddress() const override { return m_hostAddress; }

private:
    std::weak_ptr<SPropertyList> m_host;
    const SPropertyList* m_hostAddress;
};

// The untyped address of the object a listener calls.
class IPLPtrHolder {
public:
    virtual ~IPLPtrHolder() = default;
    virtual const void* GetObjectPtr() const = 0;
};

template <typename T>
class IPLObjectHolder {
public:
    explicit IPLObjectHolder(T* object) : m_object(object) {}
    virtual ~IPLObjectHolder() = default;
    T* GetObject() const { return m_object; }

protected:
    T* m_object;
};

// Calls a member function of an object (not owned) with the changed list.
template <typename T>
class IPLMethodUpdater : public IPLObjectHolder<T>, public IPLPtrHolder, public IPropertyListValueChangeTrace {
public:
    using TMethod = void (T::*)(const SPropertyList&);

    IPLMethodUpdater(T* object, TMethod method, uint8_t flag = 0)
        : IPLObjectHolder<T>(object), IPropertyListValueChangeTrace(flag), m_method(method),
          m_callable(object != nullptr && method != nullptr) {}

    void OnValueChanged(SPropertyList& list) override {
        if (m_callable)
            std::invoke(m_method, *this->m_object, static_cast<const SPropertyList&>(list));
    }
    const void* GetObjectPtr() const override { return this->m_object; }

private:
    TMethod m_method;
    bool m_callable;
};

// --- predicates -----------------------------------------------------------------

class SPropertyList::CInterfaceEqual : public TValueChangeTracePred {
public:
    explicit CInterfaceEqual(const IPropertyListValueChangeTrace* listener) : m_listener(listener) {}
    bool operator()(const TValueChangeTracePtr& listener) const override { return listener.get() == m_listener; }

private:
    const IPropertyListValueChangeTrace* m_listener;
};

template <typename I>
class SPropertyList::CInterfaceTypePred : public TValueChangeTracePred {
public:
    bool operator()(const TValueChangeTracePtr& listener) const override {
        auto* typed = dynamic_cast<I*>(listener.get());
        return typed && Match(*typed);
    }
    virtual bool Match(I&) const { return true; }
};

template <typename I>
class CPropDetacher : public SPropertyList::CInterfaceTypePred<I> {
public:
    explicit CPropDetacher(const TPropertyListPtr& list) : m_list(list.get()) {}
    bool Match(I& listener) const override { return listener.GetBoundAddress() == m_list; }

private:
    const SPropertyList* m_list;
};

} // namespace dez
