/*
 * Reads CLOCK_REALTIME and joins its seconds and nanoseconds into whole milliseconds.
 */
#include "foundation/core/clock.h"

#include <ctime>

namespace dez {

int64_t GetCurrentTimeMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace dez
