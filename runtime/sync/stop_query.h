// The seam through which waits ask whether the application is stopping.
// The application object installs its query when it exists and removes it
// when it goes; with no query installed there is no application, and
// interruptible waits give up at once. Safe from any thread.
#pragma once

namespace dez::application {

// Returns true while the application is stopping.
using TStopQuery = bool (*)();

void SetStopQuery(TStopQuery query);
// True when the application is stopping, or when there is none.
bool IsStoppingOrAbsent();

} // namespace dez::application
