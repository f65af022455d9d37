// A Windows service of the service host: a group task registered at the
// application's monitor (period 1000 ms) that can carry repeat tasks and
// child tasks of its own, with its stop event and its service status. The
// console application (console_app.h) creates and owns the services; the
// dispatcher runs each one through StartService (service_run.h). SetStatus
// reports to the control manager only in service mode. The status is
// guarded by its own lock; the stop event may be set from any thread (the
// control handler's thread sets it while StartService waits on it). The
// constructor throws when the application has no task manager
// (EInvalidSubsystem) or there is no console application ("NULL pointer
// to ...").
#pragma once

#include <string>

#include "platform/service/service_dispatcher.h"
#include "runtime/command_options.h"
#include "runtime/monitor.h"
#include "runtime/sync/event.h"
#include "runtime/sync/lock.h"
#include "service/service_handle.h"

namespace hul {

class CService : public dez::tm::CMonitorRepeatGroupObject {
public:
    // A null name: the service name of the program (GetServiceName); the
    // name is also the task name (GetName).
    explicit CService(const char* name);
    ~CService() override;

    // Slots 9 to 14.
    virtual void Stop();
    virtual void WhenPause() {}
    virtual void WhenContinue() {}
    virtual void WhenStartUp() {}
    virtual void AddCommandOptions(QCommandOptions&) {}
    virtual bool ProcessCommandOptions(QCommandOptions&) { return false; }

    // Stores the state; in service mode reports the whole status.
    void SetStatus(DWORD state);
    bool SetRunning();
    bool Install();
    bool Uninstall();

    // The start-up task's work: WhenStartUp, then true.
    bool StartUpTask();

    dez::application::CEventObject& GetStopEvent() { return m_stopEvent; }
    SERVICE_STATUS GetStatus();
    void SetWin32ExitCode(DWORD code);
    void SetStatusHandle(SERVICE_STATUS_HANDLE handle);

private:
    dez::application::CEventObject m_stopEvent{false};
    dez::CLockObject m_statusLock;
    SERVICE_STATUS_HANDLE m_statusHandle = nullptr;
    SERVICE_STATUS m_status{};
};

// Creates the service in the control manager (demand start, the quoted
// program path, the name as display name), sets its description and then
// its start type to automatic through the registry; true when created.
bool InstallService(const std::string& name, DWORD serviceType);
// Deletes the service; only once the manager deleted it, its registry key
// goes too, with its sub-keys. True when deleted.
bool UninstallService(const std::string& name);
// The program file's "FileDescription" as the open service's description.
void SetServiceDescription(CServiceHandle& service);
// The name itself, else the program file's "InternalName", else the
// program file's base name.
std::string GetServiceName(const char* name);

} // namespace hul
