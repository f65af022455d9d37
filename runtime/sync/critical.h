// Lock-guarded data. CCriticalObject<T> is a recursive lock that owns one T;
// callers hold the object's own lock (through a CLockGuard on it) while they
// use the reference. CCriticalValue<T> is read and written only under its
// lock, by copy. CCriticalPointer<T> is a recursive lock with a raw pointer
// to a T it does not own, read and written under the lock; whoever set the
// pointer keeps the T alive while others may call through a copy of it.
// All are safe from any thread.
#pragma once

#include <cstddef>
#include <memory>

#include "runtime/sync/lock.h"

namespace dez {

template <typename T, typename L = CLockObject>
class CCriticalObject : public L {
public:
    CCriticalObject() : m_data(std::make_unique<T>()) {}
    ~CCriticalObject() override { m_data.reset(); }

    // Only while holding this object's lock.
    T& GetData() { return *m_data; }
    const T& GetData() const { return *m_data; }
    T& operator*() { return *m_data; }
    T* operator->() { return m_data.get(); }

    // Number of elements of a guarded container, read under the lock.
    std::size_t GetSize() {
        CLockGuard guard(this);
        return m_data->size();
    }

private:
    std::unique_ptr<T> m_data;
};

template <typename T>
class CProperty {
public:
    virtual ~CProperty() = default;
    virtual T Get() const = 0;
    virtual void Set(const T&) {}
};

template <typename T>
class CCriticalValue : public CNonCopyable, public CProperty<T> {
public:
    CCriticalValue() = default;
    explicit CCriticalValue(const T& initial) { m_value.GetData() = initial; }

    T Get() const override {
        CLockGuard guard(&m_value);
        return m_value.GetData();
    }
    void Set(const T& value) override {
        CLockGuard guard(&m_value);
        m_value.GetData() = value;
    }

private:
    mutable CCriticalObject<T, CLockObject> m_value;
};

template <typename T, typename L = CLockObject>
class CCriticalPointer : public L {
public:
    explicit CCriticalPointer(T* pointer = nullptr) : m_pointer(pointer) {}

    T* Get() {
        CLockGuard guard(this);
        return m_pointer;
    }
    // Hands back the pointer it replaces.
    T* Set(T* pointer) {
        CLockGuard guard(this);
        T* old = m_pointer;
        m_pointer = pointer;
        return old;
    }
    // Only while holding this object's lock.
    T*& GetData() { return m_pointer; }

private:
    T* m_pointer;
};

} // namespace dez
