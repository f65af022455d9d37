// A service program for the stand-ins' tests, started through svcctl. It
// runs the service "Probe" (or, with PROBE_NAME, another name) and writes
// what happens to its standard output (the file VORN_SCM_OUTPUT names):
//   "main <name>" when ServiceMain starts, "control <n>" per control,
//   "dispatcher <ok> <error>" when the dispatcher returns, "end" last.
// Its behaviour follows the environment it inherits from svcctl:
//   PROBE_EXIT_CODE     Win32 exit code reported with SERVICE_STOPPED;
//   PROBE_HANDLER_MS    the STOP handler's delay before it answers;
//   PROBE_LINGER_MS     work after the dispatcher returned, before "end";
//   PROBE_NO_STOP       ServiceMain returns without reporting SERVICE_STOPPED.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/service/registry_store.h"
#include "platform/service/service_dispatcher.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_stop = false;
SERVICE_STATUS_HANDLE g_handle = nullptr;

unsigned EnvNumber(const char* name) {
    const char* text = std::getenv(name);
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 0;
}

void Say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

DWORD Handler(DWORD control, DWORD, LPVOID, LPVOID) {
    Say("control " + std::to_string(control));
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(EnvNumber("PROBE_HANDLER_MS")));
        std::lock_guard<std::mutex> guard(g_mutex);
        g_stop = true;
        g_changed.notify_all();
    }
    return NO_ERROR;
}

void Report(DWORD state, DWORD exitCode) {
    SERVICE_STATUS status {SERVICE_WIN32_OWN_PROCESS, state, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN,
                           exitCode, 0, 0, 0};
    if (state != SERVICE_RUNNING)
        status.dwControlsAccepted = 0;
    SetServiceStatus(g_handle, &status);
}

void ProbeMain(DWORD argc, LPWSTR* argv) {
    std::u16string name = argc > 0 ? argv[0] : u"";
    Say("main " + platform::registry::Narrow(name));
    g_handle = RegisterServiceCtrlHandlerExW(name.c_str(), Handler, nullptr);
    if (!g_handle)
        return;
    Report(SERVICE_START_PENDING, 0);
    Report(SERVICE_RUNNING, 0);
    std::unique_lock<std::mutex> lock(g_mutex);
    g_changed.wait(lock, [] { return g_stop; });
    if (std::getenv("PROBE_NO_STOP"))
        return;
    Report(SERVICE_STOPPED, EnvNumber("PROBE_EXIT_CODE"));
}

} // namespace

int main() {
    const char* name = std::getenv("PROBE_NAME");
    std::u16string service = platform::registry::Widen(name ? name : "Probe");
    SERVICE_TABLE_ENTRYW table[] = {{service.data(), ProbeMain}, {nullptr, nullptr}};
    BOOL ok = StartServiceCtrlDispatcherW(table);
    Say("dispatcher " + std::to_string(ok) + " " + std::to_string(ok ? 0 : GetLastError()));
    std::this_thread::sleep_for(std::chrono::milliseconds(EnvNumber("PROBE_LINGER_MS")));
    Say("end");
    return ok ? 0 : 3;
}
