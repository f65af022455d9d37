/*
 * Sleeps on the wall clock, or, when interruptible, waits on a local event that nothing ever sets.
 */
#include "runtime/sync/sleep.h"

#include <chrono>
#include <thread>

#include "runtime/sync/event.h"

namespace dez {

void Sleep(int64_t ms, bool interruptible) {
    if (interruptible) {
        application::CEventObject never;
        never.Wait(ms);
        return;
    }
    // A plain sleep of zero or less returns at once.
    if (ms <= 0)
        return;
    std::this_thread::sleep_until(std::chrono::system_clock::now() + std::chrono::milliseconds(ms));
}

} // namespace dez
