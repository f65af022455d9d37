// The counting allocator hook: every operator new of the harness process
// adds its size to vorn_fuzz::g_allocated while an input runs. Memory comes
// from malloc, so the sanitizers still see every block. The byte buffers
// grow with realloc, not new: the sanitizer's malloc hook counts those C
// allocations (and skips the ones made by operator new here).
#include <sanitizer/allocator_interface.h>

#include <cstdlib>
#include <new>

#include "fuzz/fuzz_support.h"

namespace vorn_fuzz {
size_t g_allocated = 0;
bool g_counting = false;
} // namespace vorn_fuzz

namespace {

bool g_inNew = false;

void MallocHook(const volatile void*, size_t size) {
    if (vorn_fuzz::g_counting && !g_inNew)
        vorn_fuzz::g_allocated += size;
}
void FreeHook(const volatile void*) {}

[[maybe_unused]] const bool g_hooked = [] {
    __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
    return true;
}();

void* Allocate(size_t size) {
    if (vorn_fuzz::g_counting)
        vorn_fuzz::g_allocated += size;
    g_inNew = true;
    void* p = std::malloc(size ? size : 1);
    g_inNew = false;
    return p;
}

void* AllocateAligned(size_t size, std::align_val_t align) {
    if (vorn_fuzz::g_counting)
        vorn_fuzz::g_allocated += size;
    const size_t a = static_cast<size_t>(align);
    void* p = nullptr;
    g_inNew = true;
    const int rc = posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size ? size : 1);
    g_inNew = false;
    return rc == 0 ? p : nullptr;
}

} // namespace

void* operator new(size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(size_t size, std::align_val_t align) {
    if (void* p = AllocateAligned(size, align))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) {
    if (void* p = AllocateAligned(size, align))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
