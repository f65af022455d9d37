/*
 * Names console control events for the trace and turns each one into a stop request on the current
 * application.
 */
#include "runtime/console_control.h"

#include "runtime/application.h"
#include "runtime/trace.h"

namespace hul::application {

const char* ConsoleCtrlTypeText(uint32_t ctrlType) {
    switch (ctrlType) {
    case win::CTRL_C_EVENT: return "Control+C";
    case win::CTRL_BREAK_EVENT: return "Control+Break";
    case win::CTRL_CLOSE_EVENT: return "Application Closing";
    case win::CTRL_LOGOFF_EVENT: return "Logoff";
    case win::CTRL_SHUTDOWN_EVENT: return "Shutdown";
    default: return "?";
    }
}

win::BOOL ConsoleCtrlHandler(uint32_t ctrlType) {
    if (dez::application::CApplication* app = dez::application::GetApplicationPtr()) {
        // The text comes from ConsoleCtrlTypeText, so an unknown type is traced as "?".
        dez::TraceDefault("Console signal '%s' has been catched", ConsoleCtrlTypeText(ctrlType));
        app->RequestStop();
    }
    return 1;
}

} // namespace hul::application
