/*
 * Counts each CReadBudget's bytes under its own mutex and keeps process-wide atomics for the cap,
 * the total held and its peak. Take and Release update both counts, and WaitForRoom sleeps on the
 * condition variable that Release signals.
 */
#include "net/read_budget.h"

#include <atomic>
#include <chrono>

namespace dez::sock {

namespace {

// 64 << 20 = 67,108,864 bytes.
std::atomic<uint64_t> g_cap{64ull << 20};
std::atomic<uint64_t> g_held{0};
std::atomic<uint64_t> g_peak{0};

} // namespace

void SetConnectionReadCap(uint64_t bytes) { g_cap.store(bytes); }
uint64_t GetConnectionReadCap() { return g_cap.load(); }
uint64_t GetHeldReceiveBytes() { return g_held.load(); }
uint64_t GetHeldReceiveBytesPeak() { return g_peak.load(); }
void ResetHeldReceiveBytesPeak() { g_peak.store(g_held.load()); }

void CReadBudget::Take(uint64_t n) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_used += n;
    }
    const uint64_t held = g_held.fetch_add(n) + n;
    uint64_t peak = g_peak.load();
    // Raises the peak only while held exceeds it; a failed exchange reloads peak and retries when
    // another thread changed it.
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
}

void CReadBudget::Release(uint64_t n) {
    g_held.fetch_sub(n);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_used -= n;
    m_fell.notify_all();
}

uint64_t CReadBudget::GetUsed() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_used;
}

bool CReadBudget::WaitForRoom(int64_t ms) {
    std::unique_lock<std::mutex> guard(m_mutex);
    // The cap is read on each wake, so a changed cap counts at the next release or at the timeout.
    return m_fell.wait_for(guard, std::chrono::milliseconds(ms), [&] { return m_used <= g_cap.load(); });
}

} // namespace dez::sock
