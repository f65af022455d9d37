// A holder of a T that either refers to a caller's object (never deleting
// it) or creates its own on first demand and deletes it on destruction.
// The mechanism behind optional out-arguments such as CErrorArg.
// Used by one thread at a time; fails only by running out of memory.
#pragma once

#include <functional>

#include "foundation/core/noncopyable.h"

namespace dez {

// The one process-wide do-nothing deleter: holders that refer to a caller's
// object and shared pointers that must not own their object use a copy.
struct CNoOpDeleter {
    template <typename T>
    void operator()(T*) const {}
};
inline constexpr CNoOpDeleter NoOpDeleter{};

template <typename T>
class CVirtualObject : public CNonCopyable {
public:
    explicit CVirtualObject(T* object = nullptr) : m_deleter(NoOpDeleter), m_object(object) {}
    // Refers to the other holder's object without owning it.
    explicit CVirtualObject(CVirtualObject& other) : m_deleter(NoOpDeleter), m_object(other.m_object) {}

    ~CVirtualObject() override {
        if (m_object)
            m_deleter(m_object);
    }

    // The held object; created (and then owned) on the first call when none is held.
    T& GetObject() {
        if (!m_object) {
            m_object = Create();
            m_deleter = [](T* p) { delete p; };
        }
        return *m_object;
    }

    bool HasObject() const { return m_object != nullptr; }

protected:
    virtual T* Create() { return new T(); }
    T* Peek() const { return m_object; }

private:
    std::function<void(T*)> m_deleter;
    T* m_object;
};

} // namespace dez
