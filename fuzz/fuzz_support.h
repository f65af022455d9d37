// Shared pieces of the fuzz harnesses: the per-input allocation count and
// the check that stops a run when a harness finds a fault. One harness runs
// one input at a time on one thread, so the counters are plain globals.
// A fault prints what broke and aborts, so libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vorn_fuzz {

// Bytes asked of operator new since the last StartInput.
extern size_t g_allocated;
extern bool g_counting;

// Inputs up to this size must not make a reader allocate more than
// kMaxAllocatedBytes in total.
inline constexpr size_t kBoundedInputSize = 4096;
inline constexpr size_t kMaxAllocatedBytes = size_t{8} << 20;

[[noreturn]] inline void Fail(const char* what, const std::string& detail = std::string()) {
    std::fprintf(stderr, "fuzz check failed: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

inline void Require(bool condition, const char* what, const std::string& detail = std::string()) {
    if (!condition)
        Fail(what, detail);
}

// Counts the allocations of one input; EndInput fails a small input that
// made the reader allocate too much.
class CAllocationScope {
public:
    CAllocationScope(size_t inputSize) : m_inputSize(inputSize) {
        g_allocated = 0;
        g_counting = true;
    }
    ~CAllocationScope() {
        g_counting = false;
        if (m_inputSize <= kBoundedInputSize && g_allocated > kMaxAllocatedBytes)
            Fail("unbounded allocation", std::to_string(g_allocated) + " bytes for an input of " +
                                             std::to_string(m_inputSize) + " bytes");
    }
    CAllocationScope(const CAllocationScope&) = delete;
    CAllocationScope& operator=(const CAllocationScope&) = delete;

private:
    size_t m_inputSize;
};

} // namespace vorn_fuzz
