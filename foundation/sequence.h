// A 64-bit counter under its own recursive lock; Next is safe from any
// thread and never hands out a value twice. The application keeps the
// sequences behind its process-unique ids.
#pragma once

#include <cstdint>

#include "runtime/sync/critical.h"

namespace dez {

class CSequence : public CNonCopyable {
public:
    explicit CSequence(int64_t start = 0) {
        CLockGuard guard(&m_counter);
        m_counter.GetData() = start;
    }

    // Adds 1 and returns the new value (the first call after a start of 0 gives 1).
    int64_t Next() {
        CLockGuard guard(&m_counter);
        return ++m_counter.GetData();
    }

private:
    CCriticalObject<int64_t, CLockObject> m_counter;
};

} // namespace dez
