// Events. CEvent holds a bool state with timed waits for a wanted state;
// Set wakes the waiters while it still holds the event's mutex, so a waiter
// may destroy the event right after its wait succeeds. CEventObject waits in
// slices of at most 1000 ms and gives up when IsInterrupted says so; the
// application's kind gives up when the application stops or is absent.
// CEventCounter keeps an event set while activities run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "runtime/sync/lock.h"

namespace dez {

class CEvent : public CNonCopyable {
public:
    explicit CEvent(bool initial = false) : m_state(initial) {}

    void Set(bool state);
    // Waits until the state equals `wanted` or `ms` have passed; ms < 1 only looks.
    bool Wait(int64_t ms, bool wanted);
    bool GetState() const { return m_state.load(); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_state;
    std::condition_variable m_cond;
};

class CEventObject : public CNonCopyable {
public:
    explicit CEventObject(bool initial = false) : m_event(initial) {}

    virtual bool IsInterrupted() { return false; }
    // Sliced wait for the state true; false on time-out or interruption.
    bool Wait(int64_t ms);
    void Set(bool state) { m_event.Set(state); }
    CEvent& GetEvent() { return m_event; }

private:
    CEvent m_event;
};

namespace application {

class CEventObject : public dez::CEventObject {
public:
    explicit CEventObject(bool initial = false) : dez::CEventObject(initial) {}
    bool IsInterrupted() override;
};

} // namespace application

class CEventCounter : public CNonCopyable {
public:
    void Increment();
    void Decrement();
    uint32_t GetCount();
    CEventObject& GetEventObject() { return m_event; }

private:
    CEventObject m_event;
    CLockObject m_lock;
    uint32_t m_count = 0;
    bool m_inverted = false;
};

class CEnterEventCounter : public CNonCopyable {
public:
    explicit CEnterEventCounter(CEventCounter* counter) : m_counter(counter) {
        if (m_counter)
            m_counter->Increment();
    }
    ~CEnterEventCounter() override {
        if (m_counter)
            m_counter->Decrement();
    }

private:
    CEventCounter* m_counter;
};

} // namespace dez
