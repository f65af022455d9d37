/*
 * Holds each event as a shared record in a process-wide map keyed by handle number. Every call
 * first finds the record under the table lock and then works on it under the event's own lock,
 * never holding both. Find returns a shared_ptr copy, so CloseHandle only drops the table's
 * reference, and a caller already inside SetEvent or a wait keeps using the record until it
 * returns. SetEvent raises the flag and wakes waiters, and WaitForSingleObject sleeps on the
 * condition variable until the flag is up, clearing it itself for an auto-reset event.
 */
#include "platform/service/win_event.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace {

// manualReset is fixed before the record enters the table, so SetEvent may read it outside the
// lock, while signalled is only touched under mutex.
struct SEvent {
    std::mutex mutex;
    std::condition_variable cond;
    bool signalled = false;
    bool manualReset = false;
};

struct SEventTable {
    std::mutex mutex;
    std::map<uintptr_t, std::shared_ptr<SEvent>> events;
    // Handle numbers start at 0x100 and step by 4, so no handle is null and this counter never
    // hands out a closed number again.
    uintptr_t next = 0x100;
};

// Never destroyed: handles may be closed by static objects at exit.
SEventTable& Table() {
    static SEventTable* table = new SEventTable();
    return *table;
}

std::shared_ptr<SEvent> Find(HANDLE handle) {
    SEventTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.events.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.events.end() ? nullptr : it->second;
}

} // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    // Any non-null name is refused, since the table has no lookup by name.
    if (name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto event = std::make_shared<SEvent>();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    SEventTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    uintptr_t id = table.next;
    table.next += 4;
    table.events[id] = std::move(event);
    SetLastError(NO_ERROR);
    return reinterpret_cast<HANDLE>(id);
}

BOOL SetEvent(HANDLE handle) {
    std::shared_ptr<SEvent> event = Find(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(event->mutex);
        event->signalled = true;
    }
    // A manual-reset event releases every waiter, an auto-reset one only a single waiter, which
    // then clears the flag.
    if (event->manualReset)
        event->cond.notify_all();
    else
        event->cond.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    std::shared_ptr<SEvent> event = Find(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(event->mutex);
    event->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<SEvent> event = Find(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(event->mutex);
    // The predicate returns at once when the event is already signalled and also absorbs spurious
    // wake-ups.
    auto ready = [&event] { return event->signalled; };
    if (milliseconds == INFINITE) {
        event->cond.wait(lock, ready);
    } else if (!event->cond.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return WAIT_TIMEOUT;
    }
    // Clearing under the same lock that saw the signal means only one waiter consumes an
    // auto-reset signal.
    if (!event->manualReset)
        event->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
    SEventTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (table.events.erase(reinterpret_cast<uintptr_t>(handle)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
