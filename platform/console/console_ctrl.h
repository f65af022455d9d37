// Console control events as Windows delivers them to the handlers that a
// program installs with SetConsoleCtrlHandler, fed here by signals:
//   SIGINT  -> CTRL_C_EVENT (Ctrl+C at the terminal),
//   SIGHUP  -> CTRL_CLOSE_EVENT (the terminal, the console's window, went away),
//   SIGTERM -> CTRL_SHUTDOWN_EVENT (the system or a service manager ends the process).
// Ctrl+Break and logoff have no signal of their own here.
//
// The signal handler only writes the signal number into a pipe; one relay
// thread, started with the first installed handler and ended at process
// exit, reads it and calls the handlers, the last installed first, until
// one returns TRUE, as Windows does on its own handler thread. When none
// does, the signal's default action ends the process (Windows calls
// ExitProcess). Installing and removing are safe from any thread; a handler
// must not install or remove handlers itself.
#pragma once

#include <cstdint>

namespace win {

using BOOL = int32_t;
using PHANDLER_ROUTINE = BOOL (*)(uint32_t ctrlType);

constexpr uint32_t CTRL_C_EVENT = 0;
constexpr uint32_t CTRL_BREAK_EVENT = 1;
constexpr uint32_t CTRL_CLOSE_EVENT = 2;
constexpr uint32_t CTRL_LOGOFF_EVENT = 5;
constexpr uint32_t CTRL_SHUTDOWN_EVENT = 6;

// add != 0 appends the handler, add == 0 removes its last entry. FALSE for
// a null handler, for removing one that is not installed, and when the
// signal relay cannot be set up.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

// The control type a signal stands for; 0xFFFFFFFF for other signals.
uint32_t ConsoleCtrlTypeOfSignal(int signalNumber);

} // namespace win
