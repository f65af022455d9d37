// The service dispatcher, standing in for StartServiceCtrlDispatcherW,
// RegisterServiceCtrlHandlerExW and SetServiceStatus.
//
// StartServiceCtrlDispatcherW fails with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT unless the control manager
// stand-in (service_manager.h) started this process to run a service of
// the table (a console start). Started by it, it takes the service's lock
// file (ERROR_SERVICE_ALREADY_RUNNING when another process has it), opens
// the control socket, starts the service's ServiceMain on a thread of its
// own with the service's name as its one argument, and answers controls on
// another thread: each control is checked against the last reported status
// (ERROR_INVALID_SERVICE_CONTROL for a control the service does not
// accept, ERROR_SERVICE_CANNOT_ACCEPT_CTRL while it is pending,
// ERROR_SERVICE_NOT_ACTIVE once stopped; SERVICE_CONTROL_INTERROGATE is
// always passed on) and passed to the registered handler; its result goes
// back to the controller. Every SetServiceStatus is written to the status
// file and passed on to the waiting controllers. It returns once
// ServiceMain has returned, so a ServiceMain must run until its service
// has stopped (a service still running then is recorded as stopped with
// ERROR_PROCESS_ABORTED: nothing would stop it any more). The
// lock file and the controllers' connections stay open until the process
// ends, so a controller sees the process end, and no second instance
// starts while this one still finishes its work. A service marked for
// deletion is deleted when the dispatcher returns. One dispatcher run per
// process.
#pragma once

#include "platform/service/service_types.h"

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argc, LPWSTR* argv);
using LPHANDLER_FUNCTION_EX = DWORD (*)(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

struct SERVICE_TABLE_ENTRYW {
    LPWSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* serviceTable);
// Null (ERROR_SERVICE_DOES_NOT_EXIST) for a name this process does not run.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler,
                                                    LPVOID context);
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);

namespace platform::service {

// The number of SetServiceStatus calls of this process, for tests.
unsigned GetSetServiceStatusCount();

} // namespace platform::service
