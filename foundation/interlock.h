// An atomic 32-bit counter; the socket layer counts its start-ups with a
// process-wide one. Any thread may change it at any time; the counter wraps
// around like the Windows interlocked calls. Owned by whoever holds it.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/core/noncopyable.h"

namespace hul {

class CInterlock : public dez::CNonCopyable {
public:
    CInterlock() = default;

    // Each returns the counter's new value.
    int32_t Increment() { return static_cast<int32_t>(m_count.fetch_add(1, std::memory_order_acq_rel) + 1); }
    int32_t Decrement() { return static_cast<int32_t>(m_count.fetch_sub(1, std::memory_order_acq_rel) - 1); }

private:
    // Unsigned, so that the wrap-around is defined.
    std::atomic<uint32_t> m_count{0};
};

}  // namespace hul
