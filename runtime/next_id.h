// Process-unique 64-bit numbers: from the application's sequence while an
// application exists, otherwise from a process-wide atomic counter; both
// start at 0 and hand out the incremented value, and the two series are
// independent. Safe from any thread.
#pragma once

#include <cstdint>

namespace dez::application {

int64_t GetNextID();

} // namespace dez::application
