// Lock-guarded data. CCriticalObject<T> is a recursive lock that owns one T;
// callers hold the object's own lock (through a CLockGuard on it) while they
// use the reference. CCriticalValue<T> is read and written only under its
// lock, by copy. Both are safe from any thread.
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

} // namespace dez
