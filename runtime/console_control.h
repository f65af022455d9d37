// The console control handler of the Windows application: turns Ctrl+C,
// close, logoff and shutdown into a stop request. It runs on the platform's
// signal relay thread (SIGINT is Ctrl+C, SIGHUP the closing of the console,
// SIGTERM the shutdown; see platform/console/console_ctrl.h), writes one
// line through the default trace call and sets the stopping flag; the
// console loop or the service host then runs the stop. It touches nothing
// else, and answers TRUE also when there is no application.
#pragma once

#include <cstdint>

#include "platform/console/console_ctrl.h"

namespace hul::application {

// "Control+C", "Control+Break", "Application Closing", "Logoff",
// "Shutdown", "?" for any other type.
const char* ConsoleCtrlTypeText(uint32_t ctrlType);
win::BOOL ConsoleCtrlHandler(uint32_t ctrlType);

} // namespace hul::application
