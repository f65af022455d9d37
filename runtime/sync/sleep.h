// Sleeps. A plain sleep blocks for the time given; an interruptible one
// returns within a 1000 ms slice once the application stops, and at once
// when there is no application.
#pragma once

#include <cstdint>

namespace dez {

void Sleep(int64_t ms, bool interruptible = false);

} // namespace dez
