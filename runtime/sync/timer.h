// Stopwatch and period timers over the wall clock in milliseconds. The start
// time is atomic: one thread may restart while another reads. A new
// CEventTimer starts at 0, so it counts as expired until its first Restart.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/core/clock.h"
#include "runtime/sync/event.h"

namespace dez {

class CTimeMeasurement : public CNonCopyable {
public:
    CTimeMeasurement() { Restart(); }

    int64_t Restart() {
        int64_t now = GetCurrentTimeMs();
        m_start.store(now);
        return now;
    }
    // now = 0 means the current time; may be negative for a time before the start.
    int64_t GetElapsed(int64_t now = 0) const { return (now ? now : GetCurrentTimeMs()) - m_start.load(); }
    int64_t GetStart() const { return m_start.load(); }

protected:
    void SetStart(int64_t start) { m_start.store(start); }

private:
    std::atomic<int64_t> m_start{0};
};

class CTimer : public CTimeMeasurement {
public:
    explicit CTimer(int64_t periodMs = 0) : m_period(periodMs) {}
    virtual ~CTimer() = default;

    // Strictly greater: an elapsed time equal to the period is not expired.
    virtual bool IsExpired(int64_t now = 0) const { return GetElapsed(now) > m_period.load(); }
    int64_t GetPeriod() const { return m_period.load(); }
    void SetPeriod(int64_t periodMs) { m_period.store(periodMs); }

private:
    std::atomic<int64_t> m_period;
};

class CEventTimer : public CTimer, public CEventObject {
public:
    CEventTimer(int64_t periodMs, bool initialState) : CTimer(periodMs), CEventObject(initialState) { SetStart(0); }
};

} // namespace dez
