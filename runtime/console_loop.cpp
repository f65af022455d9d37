/*
 * Runs the key loop of a console program until 'q' or a stop request. Unless it was asked only to
 * request the stop, it then runs the application's stop.
 */
#include "runtime/console_loop.h"

#include <memory>

#include "foundation/string_format.h"
#include "runtime/application.h"
#include "runtime/colour_manager.h"
#include "runtime/console_adaptor.h"
#include "runtime/log_target.h"
#include "runtime/sync/sleep.h"
#include "runtime/trace.h"

namespace dez::application {

namespace {

constexpr const char* kStopText = "To stop, press 'q'...\n";

} // namespace

int RunConsole(CApplication& app, bool requestOnly) {
    // Pushes grey for the loop; the manager restores the saved colour on every return.
    CColourManager colour(9, 0);
    std::shared_ptr<CLogTarget> console = GetConsoleTraceTarget();
    WriteLineToTarget(*console, kStopText, -1);

    std::unique_ptr<CConsoleAdaptor> adaptor(app.CreateObject<CConsoleAdaptor>());
    if (!adaptor) {
        TTraceParams params(MarkerError);
        params.level = 1;
        Trace(params, "Console adaptor is not available");
        return 1;
    }
    for (;;) {
        if (adaptor->IsKeyAvailable()) {
            const int key = adaptor->ReadKey();
            if (key == 'q' || key == 'Q') {
                if (requestOnly) {
                    app.RequestStop();
                    return 0;
                }
                // When the stop is already under way, the loop returns without calling
                // StopApplication again.
                if (app.IsStopping())
                    return 0;
                break;
            }
            // A key of -1, the end of the input, is not echoed. The echo shows the key as a
            // character and as a number, and ends with a bell.
            if (key >= 0)
                WriteLineToTarget(*console, Format("(%c=%d) %s", key, key, kStopText) + "\x07", -1);
        }
        if (dez::application::IsStopping())
            break;
        Sleep(100);
    }
    StopApplication();
    return 0;
}

} // namespace dez::application
