// A process-wide object that is built on first use and never destroyed.
// Declared as a function-local static, it is ready before the first code
// that asks for it, whichever file or thread that code runs in (the
// language serialises the construction), and it stays usable until the
// process has ended: a static object of another file may still trace or
// lock from its destructor at exit. The memory goes back with the process.
// Failures: the construction's own exception propagates, and the next call
// tries again.
#pragma once

#include <new>
#include <utility>

namespace dez {

template <typename T>
class TNeverDestroyed {
public:
    template <typename... A>
    explicit TNeverDestroyed(A&&... args) {
        ::new (static_cast<void*>(m_storage)) T(std::forward<A>(args)...);
    }
    TNeverDestroyed(const TNeverDestroyed&) = delete;
    TNeverDestroyed& operator=(const TNeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    const T& Get() const { return *std::launder(reinterpret_cast<const T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace dez
