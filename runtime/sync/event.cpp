/*
 * CEvent waits on a condition variable for a wanted state up to a wall-clock deadline.
 * CEventObject repeats such waits in slices so that it can check IsInterrupted between them.
 * CEventCounter turns its event on at the first Increment and back at the last Decrement.
 */
#include "runtime/sync/event.h"

#include <algorithm>
#include <chrono>

#include "runtime/sync/stop_query.h"
#include "runtime/sync/timer.h"

namespace dez {

void CEvent::Set(bool state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.store(state);
    // Notified under the mutex: the waiter may destroy the event once it wakes.
    m_cond.notify_all();
}

bool CEvent::Wait(int64_t ms, bool wanted) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (ms < 1)
        return m_state.load() == wanted;
    // Wall-clock deadline, as the rest of the system counts time.
    const auto deadline = std::chrono::system_clock::now() + std::chrono::milliseconds(ms);
    // The loop absorbs spurious wake-ups; only the state or the deadline ends it.
    while (m_state.load() != wanted) {
        if (m_cond.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    return m_state.load() == wanted;
}

bool CEventObject::Wait(int64_t ms) {
    // A negative time gives false without looking at the state.
    if (ms < 0)
        return false;
    if (ms == 0)
        return m_event.Wait(0, true);
    // For 2500 ms the slices are 1000, 1000, then about the 500 ms left.
    int64_t slice = std::min<int64_t>(ms, 1000);
    CTimer timer(ms);
    for (;;) {
        const int64_t elapsed = timer.GetElapsed();
        if (elapsed > ms)
            return false;
        if (IsInterrupted())
            return false;
        if (m_event.Wait(slice, true))
            return true;
        if (!timer.IsExpired()) {
            slice = std::min<int64_t>(slice, ms - timer.GetElapsed());
            if (slice < 1)
                slice = 1;
        } else {
            // Once the timer has expired, one last zero-length look follows before the elapsed
            // check returns false.
            slice = 0;
        }
    }
}

bool application::CEventObject::IsInterrupted() { return application::IsStoppingOrAbsent(); }

void CEventCounter::Increment() {
    CLockGuard guard(&m_lock);
    // Only the change from 0 to 1 sets the event, and only the return to 0 resets it.
    if (m_count == 0)
        m_event.Set(!m_inverted);
    ++m_count;
}

void CEventCounter::Decrement() {
    CLockGuard guard(&m_lock);
    // A Decrement at 0 is ignored, so the count never wraps below zero.
    if (m_count == 0)
        return;
    if (--m_count == 0)
        m_event.Set(m_inverted);
}

uint32_t CEventCounter::GetCount() {
    CLockGuard guard(&m_lock);
    return m_count;
}

} // namespace dez
