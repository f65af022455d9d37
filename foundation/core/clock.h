// The wall-clock time in milliseconds since 1970-01-01 00:00 UTC
// (CLOCK_REALTIME). Every time value, period and deadline of the system is
// read from here. Thread-safe; cannot fail.
#pragma once

#include <cstdint>

namespace dez {

int64_t GetCurrentTimeMs();

} // namespace dez
