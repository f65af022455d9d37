// The service control manager, standing in for the Windows calls of that
// name: open the manager, create, open, delete a service, set its
// description, close a handle, and (for the svcctl tool) start, control and
// query a service. Results and GetLastError codes as on Windows.
//
// The database is the registry stand-in (registry.h): a service is the key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name> holding
// "Type", "Start" (REG_DWORD), "ErrorControl" (REG_DWORD), "ImagePath"
// (REG_EXPAND_SZ), "DisplayName" (REG_SZ), "ObjectName" (REG_SZ, the
// account; "LocalSystem" for none) and, once set, "Description". A key
// without "Type" and "ImagePath" is no service (ERROR_SERVICE_DOES_NOT_EXIST).
// Nothing touches the machine's init system or /etc.
//
// What the stand-in does not do: it never changes the user a service runs
// as (a service runs as whoever starts it, whatever account is recorded;
// passwords are never stored), ignores load-order groups, tags and
// dependencies, checks no display-name clash, and is reached only on the
// local machine (a machine name gives RPC_S_SERVER_UNAVAILABLE). A service
// may run in one process of its own: of a table of several services the
// dispatcher runs the one that was started.
//
// Running services: StartServiceW starts the unquoted image path without
// arguments, with the caller's environment (its registry directory made
// absolute), standard input from /dev/null, standard output and error
// appended to the file VORN_SCM_OUTPUT names (else /dev/null), the root as
// working directory, in a session of its own. The dispatcher in that
// process (service_dispatcher.h) answers through a local socket in
// <registry>/.scm (owner-only; both ends check that the peer runs as the
// same user) and writes its status file there. A start or a control that
// the service does not answer within VORN_SCM_TIMEOUT_MS (default 30000)
// fails with ERROR_SERVICE_REQUEST_TIMEOUT. A service counts as running
// while its process holds the service's lock file; a process that ended
// without reporting SERVICE_STOPPED reads as stopped with
// ERROR_PROCESS_ABORTED.
//
// Handles are checked against a table of open handles (unknown or closed:
// ERROR_INVALID_HANDLE). Any thread.
#pragma once

#include <string>

#include "platform/service/service_types.h"

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;

struct SERVICE_DESCRIPTIONW {
    LPWSTR lpDescription;
};
constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;

// Null machine and database names: the local manager's active database.
SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                         LPCWSTR password);
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
// A stopped service's key goes at once (with its sub-keys); a running one
// is marked ("DeleteFlag" = 1) and goes when it stops.
BOOL DeleteService(SC_HANDLE service);
BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info);
BOOL CloseServiceHandle(SC_HANDLE handle);

BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv);
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);

namespace platform::service {

// What svcctl needs beyond the Windows calls. Each returns NO_ERROR or the
// Win32 error code and leaves GetLastError alone.

// Waits until the service has left SERVICE_START_PENDING (bounded by the
// time-out setting) and gives its status.
DWORD WaitWhileStarting(SC_HANDLE service, SERVICE_STATUS& status);
// Sends the control; with `untilEnded` then waits for SERVICE_STOPPED and
// for the service's process to end, each bounded by the time-out setting,
// without ever ending the process itself. `processEnded` tells whether the
// end was seen.
DWORD ControlAndWait(SC_HANDLE service, DWORD control, bool untilEnded, SERVICE_STATUS& status, bool& processEnded);
// The process id of a running service, 0 when it does not run.
DWORD GetServiceProcessId(SC_HANDLE service);
// The time-out setting in milliseconds.
DWORD GetControlTimeout();

} // namespace platform::service
