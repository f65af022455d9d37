/*
 * Tests the synchronization helpers: recursive locks and guards, lazily created critical sections,
 * guarded values and pointers, events with timed waits, sleeps that watch for application stop, an
 * event counter and timers. AppPresent installs a stop query backed by g_stopping for one test and
 * removes it afterwards, so tests without it see no application. Long waits are checked to be cut
 * into slices with a stop check before each, which bounds how late a stop is noticed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/core/clock.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/event.h"
#include "runtime/sync/sleep.h"
#include "runtime/sync/stop_query.h"
#include "runtime/sync/timer.h"

namespace {

std::atomic<bool> g_stopping{false};
bool QueryStopping() { return g_stopping.load(); }

// Installs an application stop query for one test.
struct AppPresent {
    AppPresent() {
        // Reset before installing so a stop set by an earlier test does not carry over.
        g_stopping = false;
        dez::application::SetStopQuery(&QueryStopping);
    }
    ~AppPresent() { dez::application::SetStopQuery(nullptr); }
};

TEST(Lock, RecursiveAndTryGuardFromOtherThread) {
    dez::CLockObject lock;
    lock.Lock();
    lock.Lock();
    std::thread([&] {
        // The lock is held twice by this thread, so the try-guard fails; its destructor must leave
        // that count alone.
        dez::CLockGuard guard(&lock, true);
        EXPECT_FALSE(guard.IsHeld());
    }).join();  // its destructor must not unlock our lock
    lock.Unlock();
    // After one unlock the lock is still held once, so TryLock from another thread fails.
    std::thread([&] { EXPECT_FALSE(lock.TryLock()); }).join();
    lock.Unlock();
    std::thread([&] {
        // After the second unlock the lock is free and the try-guard gets it.
        dez::CLockGuard guard(&lock, true);
        EXPECT_TRUE(guard.IsHeld());
    }).join();
}

TEST(Lock, GuardOnNullAndReattach) {
    // A guard over null ignores Lock and Unlock and reports nothing held.
    dez::CLockGuard none(static_cast<dez::CLockInterface*>(nullptr));
    none.Lock();
    none.Unlock();
    EXPECT_FALSE(none.IsHeld());
    dez::CLockObject a, b;
    dez::CLockGuard guard(&a);
    // Reattach releases a and takes b, so from another thread a is free and b is held.
    guard.Reattach(&b);
    std::thread([&] {
        EXPECT_TRUE(a.TryLock());
        a.Unlock();
        EXPECT_FALSE(b.TryLock());
    }).join();
}

TEST(Lock, VirtualCriticalSectionCreatesOnFirstUse) {
    dez::CVirtualCriticalSectionObject lock;
    lock.Unlock();  // never locked: nothing happens
    EXPECT_FALSE(lock.HasLock());
    {
        // The first lock creates the section, and HasLock stays true afterwards.
        std::lock_guard<dez::CLockInterface> g(lock);
        EXPECT_TRUE(lock.HasLock());
    }
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}

TEST(CriticalValue, GetSetFromThreads) {
    dez::CCriticalValue<int> value(5);
    EXPECT_EQ(value.Get(), 5);
    std::thread t([&] {
        for (int i = 0; i < 1000; ++i)
            value.Set(i);
    });
    // The reader only ever sees values the writer set; after the join the last Set, 999, is what
    // remains.
    for (int i = 0; i < 1000; ++i)
        EXPECT_GE(value.Get(), 0);
    t.join();
    EXPECT_EQ(value.Get(), 999);
}

TEST(Event, ZeroAndNegativeWaitsOnlyLook) {
    dez::CEvent ev;
    // A zero wait on an unset event returns false, while a negative wait with false returns true
    // without waiting.
    EXPECT_FALSE(ev.Wait(0, true));
    EXPECT_TRUE(ev.Wait(-5, false));
    ev.Set(true);
    EXPECT_TRUE(ev.Wait(0, true));
}

TEST(Event, SetWakesWaiterThatDestroysTheEvent) {
    // Repeated 50 times to vary timing: Set must leave the event so that the waiter can delete it
    // as soon as it wakes.
    for (int round = 0; round < 50; ++round) {
        auto* ev = new dez::CEvent();
        std::thread setter([ev] { ev->Set(true); });
        EXPECT_TRUE(ev->Wait(5000, true));
        setter.join();
        delete ev;
    }
}

TEST(EventObject, PollNegativeAndSetDuringWait) {
    dez::CEventObject ev;
    // On CEventObject both zero and negative waits return false; a Set 50 ms into a 5 s wait wakes
    // it well before the timeout.
    EXPECT_FALSE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(-1));
    std::thread t([&] {
        dez::Sleep(50);
        ev.Set(true);
    });
    const int64_t start = dez::GetCurrentTimeMs();
    EXPECT_TRUE(ev.Wait(5000));
    EXPECT_LT(dez::GetCurrentTimeMs() - start, 4000);
    t.join();
}

class CCountingEvent : public dez::CEventObject {
public:
    // Counts stop checks so the slicing of a long wait can be observed.
    bool IsInterrupted() override {
        ++asked;
        return false;
    }
    int asked = 0;
};

TEST(EventObject, SlowTimeoutIsCutIntoSlices) {
    CCountingEvent ev;
    const int64_t start = dez::GetCurrentTimeMs();
    EXPECT_FALSE(ev.Wait(2500));
    const int64_t took = dez::GetCurrentTimeMs() - start;
    EXPECT_GE(took, 2500);
    EXPECT_LT(took, 3500);
    // Slices of 1000, 1000 and 500 ms, each preceded by a stop check.
    EXPECT_GE(ev.asked, 3);
    EXPECT_LE(ev.asked, 4);
}

TEST(ApplicationEvent, GivesUpWithoutApplicationOrWhileStopping) {
    dez::application::SetStopQuery(nullptr);
    dez::application::CEventObject ev;
    const int64_t start = dez::GetCurrentTimeMs();
    // Without a stop query the application event and Sleep with true give up at once: two 5 s
    // waits end within 500 ms.
    EXPECT_FALSE(ev.Wait(5000));
    dez::Sleep(5000, true);
    EXPECT_LT(dez::GetCurrentTimeMs() - start, 500);

    AppPresent app;
    // With the query present and no stop, a wait runs its full time; once stopping is set, a 5 s
    // wait returns at once.
    EXPECT_FALSE(ev.Wait(20));  // times out normally
    g_stopping = true;
    const int64_t again = dez::GetCurrentTimeMs();
    EXPECT_FALSE(ev.Wait(5000));
    EXPECT_LT(dez::GetCurrentTimeMs() - again, 500);
}

TEST(ApplicationEvent, SlowStopIsSeenWithinOneSlice) {
    AppPresent app;
    std::thread t([] {
        dez::Sleep(200);
        g_stopping = true;
    });
    const int64_t start = dez::GetCurrentTimeMs();
    // Stop is set 200 ms into a 10 s sleep, which returns within 2 s, inside one slice after the
    // stop.
    dez::Sleep(10000, true);
    EXPECT_LT(dez::GetCurrentTimeMs() - start, 2000);
    t.join();
}

TEST(Sleep, ZeroAndNegativeReturnAtOnce) {
    const int64_t start = dez::GetCurrentTimeMs();
    dez::Sleep(0);
    dez::Sleep(-100);
    EXPECT_LT(dez::GetCurrentTimeMs() - start, 50);
}

TEST(EventCounter, EventFollowsTheCount) {
    dez::CEventCounter counter;
    // The event is set while the count is above zero: after two increments and one decrement it is
    // set, after the second decrement it is not, and a further decrement at zero leaves the count
    // at 0.
    counter.Increment();
    counter.Increment();
    counter.Decrement();
    EXPECT_TRUE(counter.GetEventObject().Wait(0));
    counter.Decrement();
    EXPECT_FALSE(counter.GetEventObject().Wait(0));
    counter.Decrement();
    EXPECT_EQ(counter.GetCount(), 0u);
    {
        // Increments for its scope and decrements on exit.
        dez::CEnterEventCounter enter(&counter);
        EXPECT_EQ(counter.GetCount(), 1u);
    }
    EXPECT_EQ(counter.GetCount(), 0u);
}

TEST(Timer, ExpiryIsStrictAndEventTimerStartsExpired) {
    dez::CTimer timer(100);
    const int64_t start = timer.GetStart();
    // Expiry is strict: at exactly 100 ms elapsed the timer has not expired, at 101 it has; a time
    // before the start gives a negative elapsed value.
    EXPECT_FALSE(timer.IsExpired(start + 100));
    EXPECT_TRUE(timer.IsExpired(start + 101));
    EXPECT_EQ(timer.GetElapsed(start - 5), -5);

    // A new event timer reads expired until Restart, after which 60 s must pass.
    dez::CEventTimer trigger(60000, false);
    EXPECT_TRUE(trigger.IsExpired());
    trigger.Restart();
    EXPECT_FALSE(trigger.IsExpired());
}

} // namespace

namespace {

TEST(CriticalPointer, HoldsWithoutOwningAndHandsBackTheOldPointer) {
    int a = 1, b = 2;
    dez::CCriticalPointer<int> pointer;
    EXPECT_EQ(pointer.Get(), nullptr);
    // The pointer is not owned: Set hands back the previous pointer, and GetData is read under a
    // guard on the pointer object itself.
    EXPECT_EQ(pointer.Set(&a), nullptr);
    EXPECT_EQ(pointer.Set(&b), &a);
    {
        dez::CLockGuard guard(pointer);
        EXPECT_EQ(*pointer.GetData(), 2);
    }
    EXPECT_EQ(pointer.Set(nullptr), &b);
}

} // namespace
