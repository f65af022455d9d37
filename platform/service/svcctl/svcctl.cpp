// svcctl: the control manager stand-in's command line, in the manner of
// Windows' "sc":
//   svcctl create <name> <program>   a demand-start service of its own process
//   svcctl delete <name>
//   svcctl start <name>              waits until the service has left START_PENDING
//   svcctl stop <name>               STOP, then waits for SERVICE_STOPPED and for
//                                    the process to end (never ends it itself)
//   svcctl shutdown <name>           the same with SHUTDOWN
//   svcctl interrogate <name>
//   svcctl query <name>
// Prints the service's status; errors go to standard error as
// "svcctl: <command> <name>: error <code>: <text>" and the exit status is 1
// (2 for a wrong command line). The settings are the stand-in's
// (VORN_REGISTRY_DIR, VORN_SCM_TIMEOUT_MS, VORN_SCM_OUTPUT); the started
// service gets svcctl's environment.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/service/registry_store.h"
#include "platform/service/service_manager.h"
#include "platform/win_error_text.h"

namespace {

// Maps dwCurrentState to the name PrintStatus shows; any value other than the seven listed states
// prints as "UNKNOWN".
const char* StateText(DWORD state) {
    switch (state) {
    case SERVICE_STOPPED:
        return "STOPPED";
    case SERVICE_START_PENDING:
        return "START_PENDING";
    case SERVICE_STOP_PENDING:
        return "STOP_PENDING";
    case SERVICE_RUNNING:
        return "RUNNING";
    case SERVICE_CONTINUE_PENDING:
        return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING:
        return "PAUSE_PENDING";
    case SERVICE_PAUSED:
        return "PAUSED";
    default:
        return "UNKNOWN";
    }
}

// Looks up the Win32 text for the code, narrows it, and strips trailing line breaks so the text
// fits at the end of the one-line error message. A code without text gives a fixed placeholder
// instead.
std::string ErrorText(DWORD code) {
    std::u16string wide;
    if (!platform::LookupWin32ErrorText(code, wide))
        return "-<UNKNOWN>-";
    std::string text = platform::registry::Narrow(wide);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Writes the error line to standard error and returns 1, so callers can end main with `return
// Failed(...)`.
int Failed(const char* command, const std::string& name, DWORD code) {
    std::fprintf(stderr, "svcctl: %s %s: error %u: %s\n", command, name.c_str(), code, ErrorText(code).c_str());
    return 1;
}

// The process id comes from the caller rather than from the status. After a stop or shutdown main
// passes 0; otherwise it passes the id GetServiceProcessId gave. Output is flushed so the status
// is out before any later message on standard error.
void PrintStatus(const std::string& name, const SERVICE_STATUS& status, DWORD pid) {
    std::printf("SERVICE_NAME: %s\n", name.c_str());
    std::printf("        TYPE               : %x\n", status.dwServiceType);
    std::printf("        STATE              : %u  %s\n", status.dwCurrentState, StateText(status.dwCurrentState));
    std::printf("        WIN32_EXIT_CODE    : %u  (0x%x)\n", status.dwWin32ExitCode, status.dwWin32ExitCode);
    std::printf("        SERVICE_EXIT_CODE  : %u  (0x%x)\n", status.dwServiceSpecificExitCode,
                status.dwServiceSpecificExitCode);
    std::printf("        PID                : %u\n", pid);
    std::fflush(stdout);
}

// Returns 2 so that a wrong command line exits differently from a failed call, which gives 1.
int Usage() {
    std::fprintf(stderr, "usage: svcctl create <name> <program>\n"
                         "       svcctl delete|start|stop|shutdown|interrogate|query <name>\n");
    return 2;
}

// Owns one SC_HANDLE and closes it when it leaves scope, so every early return in main closes the
// service handle first and the manager handle after it (reverse order of construction). A null
// handle from a failed open is not closed. Copying is deleted so one handle is never closed twice.
class CHandle {
public:
    explicit CHandle(SC_HANDLE handle) : m_handle(handle) {}
    ~CHandle() {
        if (m_handle)
            CloseServiceHandle(m_handle);
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    SC_HANDLE Get() const { return m_handle; }

private:
    SC_HANDLE m_handle;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const char* command = argv[1];
    const std::string name = argv[2];
    const std::u16string wide = platform::registry::Widen(name);
    // Only create takes a third argument: "svcctl create Probe /bin/probe" has argc 4, while
    // "svcctl start Probe extra" also has argc 4 and gets the usage message.
    const bool create = std::strcmp(command, "create") == 0;
    if ((create && argc != 4) || (!create && argc != 3))
        return Usage();

    // Only create asks for full manager access; every other command only connects and asks its
    // rights from the service handle.
    CHandle manager(OpenSCManagerW(nullptr, nullptr, create ? SC_MANAGER_ALL_ACCESS : SC_MANAGER_CONNECT));
    if (!manager.Get())
        return Failed(command, name, GetLastError());
    if (create) {
        const std::u16string path = platform::registry::Widen(argv[3]);
        CHandle service(CreateServiceW(manager.Get(), wide.c_str(), wide.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        if (!service.Get())
            return Failed(command, name, GetLastError());
        std::printf("[SC] CreateService SUCCESS\n");
        return 0;
    }

    // Every path except delete reads the status, so SERVICE_QUERY_STATUS is the base that the
    // other commands OR their rights into; delete replaces it.
    DWORD access = SERVICE_QUERY_STATUS;
    DWORD control = 0;
    bool untilEnded = false;
    if (std::strcmp(command, "delete") == 0) {
        access = DELETE;
    } else if (std::strcmp(command, "start") == 0) {
        access |= SERVICE_START;
    } else if (std::strcmp(command, "stop") == 0 || std::strcmp(command, "shutdown") == 0) {
        access |= SERVICE_STOP;
        // Reached only after strcmp matched "stop" or "shutdown", so the second letter tells them
        // apart: 't' for stop, 'h' for shutdown.
        control = command[1] == 't' ? SERVICE_CONTROL_STOP : SERVICE_CONTROL_SHUTDOWN;
        untilEnded = true;
    } else if (std::strcmp(command, "interrogate") == 0) {
        access |= SERVICE_INTERROGATE;
        control = SERVICE_CONTROL_INTERROGATE;
    } else if (std::strcmp(command, "query") != 0) {
        return Usage();
    }
    CHandle service(OpenServiceW(manager.Get(), wide.c_str(), access));
    if (!service.Get())
        return Failed(command, name, GetLastError());

    SERVICE_STATUS status {};
    // Access equals DELETE only on the delete path, because every other path keeps
    // SERVICE_QUERY_STATUS in it.
    if (access == DELETE) {
        if (!DeleteService(service.Get()))
            return Failed(command, name, GetLastError());
        std::printf("[SC] DeleteService SUCCESS\n");
        return 0;
    }
    if (std::strcmp(command, "start") == 0) {
        if (!StartServiceW(service.Get(), 0, nullptr))
            return Failed(command, name, GetLastError());
        // WaitWhileStarting returns its error code and leaves GetLastError alone, so the code goes
        // to Failed directly.
        if (DWORD rc = platform::service::WaitWhileStarting(service.Get(), status))
            return Failed(command, name, rc);
        PrintStatus(name, status, platform::service::GetServiceProcessId(service.Get()));
        // A service that left START_PENDING for anything but RUNNING, for example one that stopped
        // at once, prints its status and exits 1.
        return status.dwCurrentState == SERVICE_RUNNING ? 0 : 1;
    }
    if (control != 0) {
        // Read before the control is sent, since once the process has ended the call gives 0. The
        // id is still needed for the message about a process that outlived the wait.
        const DWORD pid = platform::service::GetServiceProcessId(service.Get());
        bool ended = false;
        if (DWORD rc = platform::service::ControlAndWait(service.Get(), control, untilEnded, status, ended))
            return Failed(command, name, rc);
        PrintStatus(name, status, untilEnded ? 0 : pid);
        // The stop was answered but the process did not end within the time-out; svcctl leaves it
        // running and exits 1.
        if (untilEnded && !ended) {
            std::fprintf(stderr, "svcctl: %s %s: the service process %u has not ended within %u ms; left running\n",
                         command, name.c_str(), pid, platform::service::GetControlTimeout());
            return 1;
        }
        return 0;
    }
    if (!QueryServiceStatus(service.Get(), &status))
        return Failed(command, name, GetLastError());
    PrintStatus(name, status, platform::service::GetServiceProcessId(service.Get()));
    return 0;
}
