/*
 * Connects the control manager to the services the console application holds. StartServices builds
 * the dispatcher table from their names. For each service, ServiceMain passes the name on to
 * StartService. StartService finds the service and registers ServiceControlHandler with the
 * service's raw pointer as context, so the handler acts on the same object whose stop event
 * StartService waits on. In service mode the status goes start-pending, running, then stopped. In
 * console mode no status is reported, and the stored state stays running.
 */
#include "service/service_run.h"

#include <memory>
#include <vector>

#include "foundation/win_text.h"
#include "runtime/application.h"
#include "runtime/console_loop.h"
#include "runtime/log_item.h"
#include "runtime/log_object.h"
#include "runtime/task.h"
#include "runtime/task_manager.h"
#include "runtime/trace.h"
#include "service/console_app.h"
#include "service/registry_wide.h"

namespace hul {

namespace {

// Lines carry the log object's name as a prefix, and error markers add "!!! ". The test finds
// "StartService **Missing**: !!! Cannot find a service".
void TraceTo(dez::CBaseLogObject& log, int32_t marker, uint32_t level, const char* text) {
    dez::TTraceParams params(marker);
    params.logObject = &log;
    params.level = level;
    dez::Trace(params, "%s", text);
}

// Log item 200 with parameter "m". The console test registers message 200 as "The service has
// started in %m mode", so "CONSOLE" logs "The service has started in CONSOLE mode".
void LogStarted(const char* mode) {
    dez::CLogItem item(200, "", 0);
    item.SetParam("m", mode);
    item.ResolveText();
    dez::application::Log(item);
}

} // namespace

bool StartServices() {
    service::CConsoleApp& app = service::CConsoleApp::GetInstance();
    const service::CConsoleApp::TServices services = app.GetServices();
    if (services.empty()) {
        dez::TTraceParams params(dez::MarkerError);
        params.level = 1;
        dez::Trace(params, "StartServices: LIST OF SERVICES IS EMPTY");
        return false;
    }
    // All names are built before any pointer into them is taken. Growing the vector moves its
    // strings, and a short string's buffer moves with it. The names must outlive the table and
    // therefore the dispatcher call.
    std::vector<std::u16string> names;
    for (const auto& entry : services)
        names.push_back(ToWide(entry.first));
    std::vector<SERVICE_TABLE_ENTRYW> table;
    for (std::u16string& name : names)
        table.push_back({name.data(), ServiceMain});
    // The all-null entry ends the table.
    table.push_back({nullptr, nullptr});
    // The dispatcher returns success only after the services it ran have stopped.
    if (StartServiceCtrlDispatcherW(table.data()))
        return true;
    const DWORD error = GetLastError();
    // This code means the program was not started by the control manager. The application switches
    // to console mode and the call still counts as success; the test sees IsServiceMode turn
    // false.
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
        app.SetServiceMode(false);
        dez::Trace(dez::TTraceParams(), "SERVICE APPLICATION HAS STARTED IN A CONSOLE MODE");
        return true;
    }
    dez::TTraceParams params(dez::MarkerError);
    params.level = 1;
    dez::Trace(params, "%s", GetErrorText(error).c_str());
    return false;
}

void ServiceMain(DWORD argc, LPWSTR* argv) {
    // The dispatcher's first argument is the service name; without it there is nothing to look up.
    if (argc == 0 || !argv || !argv[0]) {
        dez::TTraceParams params(dez::MarkerError);
        params.level = 1;
        dez::Trace(params, "ServiceMain: Empty argument list");
        return;
    }
    StartService(ToNarrow(argv[0]));
}

void StartService(const std::string& name) {
    dez::CDependentLogObject log("StartService **" + name + "**", 0, 0, false, dez::application::GetLogObject());
    service::CConsoleApp& app = service::CConsoleApp::GetInstance();
    std::shared_ptr<CService> service = app.FindService(name);
    if (!service) {
        TraceTo(log, dez::MarkerError, 1, "Cannot find a service");
        return;
    }
    const bool serviceMode = app.IsServiceMode();
    if (serviceMode) {
        const std::u16string wideName = ToWide(name);
        SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExW(wideName.c_str(), ServiceControlHandler,
                                                                     service.get());
        if (!handle) {
            TraceTo(log, dez::MarkerError, 1, "Cannot register the control handle");
            return;
        }
        service->SetStatusHandle(handle);
        // Start-pending is reported before SetRunning reports running.
        service->SetStatus(SERVICE_START_PENDING);
    }
    service->SetRunning();
    service->SetWin32ExitCode(0);
    TraceTo(log, 0, 3, "STARTED");
    // Run as a child task, so Stop's wait for child tasks includes the start-up work. The console
    // test counts exactly one WhenStartUp.
    dez::tm::ExecuteChildTask(service.get(), std::make_shared<dez::CMethodTask<CService>>(
                                                 service.get(), &CService::StartUpTask, "CService::StartUpTask"));
    if (serviceMode) {
        LogStarted("SERVICE");
        // Blocks until the control handler's Stop sets the event.
        service->GetStopEvent().Wait(4294967295LL);
    } else {
        LogStarted("CONSOLE");
        // The console loop runs on this thread until the application is asked to stop. Stop and
        // the event then leave the service as the stop control would, except for the status
        // report.
        dez::application::RunConsole(dez::application::GetApplication(), true);
        service->Stop();
        service->GetStopEvent().Set(true);
    }
    TraceTo(log, 0, 3, "STOPPED");
    if (serviceMode)
        service->SetStatus(SERVICE_STOPPED);
}

// A null context returns without tracing.
DWORD ServiceControlHandler(DWORD control, DWORD, LPVOID, LPVOID context) {
    auto* service = static_cast<CService*>(context);
    if (!service)
        return NO_ERROR;
    dez::CDependentLogObject log("EVENT **" + service->GetName() + "**", 0, 0, false,
                                 dez::application::GetLogObject());
    // Stop and shutdown are handled alike. Interrogate and every other control fall through
    // without a trace; the test sees no lines at all.
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        service->Stop();
        TraceTo(log, 0, 3, "STOP");
        service->GetStopEvent().Set(true);
        break;
    case SERVICE_CONTROL_PAUSE:
        service->WhenPause();
        TraceTo(log, 0, 3, "PAUSE");
        break;
    case SERVICE_CONTROL_CONTINUE:
        service->WhenContinue();
        TraceTo(log, 0, 3, "CONTINUE");
        break;
    default:
        break;
    }
    return NO_ERROR;
}

} // namespace hul
