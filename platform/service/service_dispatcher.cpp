/*
 * Runs a service inside a process that the control manager started: StartServiceCtrlDispatcherW
 * takes the start socket from the environment, claims the service's lock file, opens a Unix
 * control socket and runs ServiceMain on one thread while ControlLoop serves controllers on
 * another. All shared data lives in one never-freed SDispatch guarded by its mutex.
 * RegisterServiceCtrlHandlerExW installs the handler, and each SetServiceStatus stores the status,
 * rewrites the status file and pushes a STATUS line to subscribed clients through Publish.
 * Controls are collected while the mutex is held and run afterwards, so the handler is called
 * without the lock. On return a pipe write stops the control thread, and a service marked for
 * deletion is removed.
 */
#include "platform/service/service_dispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/service/registry.h"
#include "platform/service/registry_store.h"
#include "platform/service/scm_channel.h"

// The content is never read; the only handle handed out is the address of g_statusHandle, and
// SetServiceStatus compares against that address.
struct SERVICE_STATUS_HANDLE__ {
    int unused;
};

namespace {

using namespace platform::service;

// One accepted controller connection. buffer keeps bytes that do not yet end in '\n'. subscribed
// makes Publish send it every later status. dead only marks the client; it is closed and erased at
// the top of the next ControlLoop pass.
struct SClient {
    int fd;
    std::string buffer;
    bool subscribed = false;
    bool dead = false;
};

// running is true only between setup and teardown in StartServiceCtrlDispatcherW. registered is
// set by RegisterServiceCtrlHandlerExW and gates both SetServiceStatus and control delivery.
// status is the last reported SERVICE_STATUS.
struct SDispatch {
    std::mutex mutex;
    bool running = false;
    std::u16string name;
    SServicePaths paths;
    LPHANDLER_FUNCTION_EX handler = nullptr;
    LPVOID context = nullptr;
    bool registered = false;
    SERVICE_STATUS status {};
    std::vector<SClient> clients;
    // Kept open until the process ends.
    std::vector<int> held;
};

// Never destroyed: the held descriptors must outlive static destructors.
SDispatch& State() {
    static SDispatch* state = new SDispatch();
    return *state;
}

// Its address is the one valid SERVICE_STATUS_HANDLE of the process.
SERVICE_STATUS_HANDLE__ g_statusHandle;
std::atomic<unsigned> g_statusCalls{0};
// Set on the first attempt to take the start socket, even if validation then fails, so a later
// dispatcher call is treated as a console start.
std::atomic<bool> g_startConsumed{false};

uint32_t Pid() { return static_cast<uint32_t>(::getpid()); }

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// The caller holds the state's mutex.
void Publish(SDispatch& state) {
    // The file is rewritten even when no client listens, so the manager's ReadStatus still sees
    // the last state after the process has gone.
    WriteStatusFile(state.paths, state.status, Pid());
    const std::string line = "STATUS " + FormatStatus(state.status, Pid()) + "\n";
    for (SClient& client : state.clients) {
        if (!client.subscribed || client.dead)
            continue;
        // MSG_DONTWAIT keeps a full or stalled client from blocking the SetServiceStatus caller,
        // which holds the mutex. A short send counts as failure and marks the client dead instead
        // of leaving half a line queued.
        if (::send(client.fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(line.size()))
            client.dead = true;
    }
}

// INTERROGATE is always accepted, and so is any user-defined code from 128 to 255, whatever the
// mask. For example, 200 passes with a zero mask, while 300 is refused.
bool Accepts(DWORD control, DWORD accepted) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        return (accepted & SERVICE_ACCEPT_STOP) != 0;
    case SERVICE_CONTROL_SHUTDOWN:
        return (accepted & SERVICE_ACCEPT_SHUTDOWN) != 0;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        return (accepted & SERVICE_ACCEPT_PAUSE_CONTINUE) != 0;
    case SERVICE_CONTROL_INTERROGATE:
        return true;
    default:
        return control >= 128 && control <= 255;
    }
}

// Runs one control on the control thread and answers it.
void RunControl(SDispatch& state, int fd, DWORD control) {
    // The checks run in this order. With status STOP_PENDING and STOP accepted, STOP gets
    // ERROR_SERVICE_CANNOT_ACCEPT_CTRL but INTERROGATE still reaches the handler. Before
    // registration every control gets ERROR_SERVICE_CANNOT_ACCEPT_CTRL.
    std::unique_lock<std::mutex> lock(state.mutex);
    DWORD result = NO_ERROR;
    const DWORD current = state.status.dwCurrentState;
    if (!state.registered)
        result = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    else if (current == SERVICE_STOPPED)
        result = ERROR_SERVICE_NOT_ACTIVE;
    else if (!Accepts(control, state.status.dwControlsAccepted))
        result = ERROR_INVALID_SERVICE_CONTROL;
    else if (control != SERVICE_CONTROL_INTERROGATE &&
             (current == SERVICE_START_PENDING || current == SERVICE_STOP_PENDING))
        result = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (result == NO_ERROR) {
        LPHANDLER_FUNCTION_EX handler = state.handler;
        LPVOID context = state.context;
        // The lock is released because handlers typically call SetServiceStatus, which takes this
        // same non-recursive mutex and would deadlock.
        lock.unlock();
        result = handler(control, 0, nullptr, context);
        lock.lock();
    }
    // The client is looked up again by fd after relocking because the vector may have changed. The
    // RESULT line carries the status as it is after the handler ran, and the client is subscribed
    // so it also gets every later STATUS line.
    for (SClient& client : state.clients) {
        if (client.fd != fd)
            continue;
        client.subscribed = true;
        if (!SendLine(fd, "RESULT " + std::to_string(result) + " " + FormatStatus(state.status, Pid())))
            client.dead = true;
    }
}

// Handles the complete lines a client sent; false to drop it.
bool HandleLines(SDispatch& state, SClient& client, std::vector<DWORD>& controls) {
    for (;;) {
        size_t end = client.buffer.find('\n');
        // A partial line longer than 256 bytes drops the client, which bounds the buffer.
        if (end == std::string::npos)
            return client.buffer.size() <= 256;
        std::string line = client.buffer.substr(0, end);
        client.buffer.erase(0, end + 1);
        unsigned control = 0;
        char extra = 0;
        if (line == "WATCH") {
            client.subscribed = true;
            if (!SendLine(client.fd, "STATUS " + FormatStatus(state.status, Pid())))
                return false;
        } else if (std::sscanf(line.c_str(), "CONTROL %u%c", &control, &extra) == 1) {
            // Controls are only queued here because this runs under the mutex; RunControl needs to
            // release it around the handler.
            controls.push_back(control);
        } else {
            return false;
        }
    }
}

// The poll set is rebuilt on each pass: the wake pipe is at index 0, the listener at 1, and live
// clients from index 2 on.
void ControlLoop(SDispatch& state, int listenFd, int wakeFd) {
    for (;;) {
        std::vector<pollfd> polled = {{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> guard(state.mutex);
            // Dead clients are closed and erased only here. No other code holds references into
            // the vector at this point.
            for (auto it = state.clients.begin(); it != state.clients.end();) {
                if (it->dead) {
                    ::close(it->fd);
                    it = state.clients.erase(it);
                } else {
                    polled.push_back({it->fd, POLLIN, 0});
                    ++it;
                }
            }
        }
        // The one-second timeout makes the loop rebuild its set at least once a second, so clients
        // that Publish marked dead get closed even without other activity.
        if (::poll(polled.data(), polled.size(), 1000) < 0 && errno != EINTR)
            return;
        // Any event on the wake pipe ends the thread, whether data or hangup.
        if (polled[0].revents != 0)
            return;
        if (polled[1].revents & POLLIN) {
            // Accepted sockets are non-blocking, so the recv below returns EAGAIN rather than
            // blocking the thread.
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                if (IsPeerSameUser(fd)) {
                    std::lock_guard<std::mutex> guard(state.mutex);
                    state.clients.push_back({fd, {}});
                } else {
                    ::close(fd);
                }
            }
        }
        // revents includes POLLHUP and POLLERR, and for those recv returns 0 or an error, which
        // marks the client dead.
        for (size_t i = 2; i < polled.size(); ++i) {
            if (polled[i].revents == 0)
                continue;
            const int fd = polled[i].fd;
            std::vector<DWORD> controls;
            {
                std::lock_guard<std::mutex> guard(state.mutex);
                for (SClient& client : state.clients) {
                    if (client.fd != fd)
                        continue;
                    char chunk[256];
                    // At most 256 bytes are read per wakeup. Any rest stays readable and is picked
                    // up by the next poll.
                    ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
                    if (n < 0 && (errno == EAGAIN || errno == EINTR))
                        break;
                    if (n <= 0) {
                        client.dead = true;
                        break;
                    }
                    client.buffer.append(chunk, static_cast<size_t>(n));
                    if (!HandleLines(state, client, controls))
                        client.dead = true;
                    break;
                }
            }
            // Controls run in the order they arrived, after the guard is released; RunControl
            // takes the mutex itself.
            for (DWORD control : controls)
                RunControl(state, fd, control);
        }
    }
}

int OpenListener(const std::string& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path plus its NUL must fit sun_path. The caller reports any -1 from this function as
    // ERROR_FILENAME_EXCED_RANGE.
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::unlink(path.c_str());
    // A stale socket file from an earlier run is unlinked before bind. chmod 0600 leaves
    // connecting to the owner, and the backlog of 8 is the queue of pending connections.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The socket the control manager started us with; -1 for a console start.
int TakeStartSocket(std::u16string& name) {
    const char* serviceName = std::getenv(kServiceNameVariable);
    const char* fdText = std::getenv(kStartSocketVariable);
    // Both variables must be present before the start socket is claimed.
    if (!serviceName || !fdText || g_startConsumed.exchange(true))
        return -1;
    char* end = nullptr;
    long fd = std::strtol(fdText, &end, 10);
    int type = 0;
    socklen_t size = sizeof(type);
    // Every character must be a digit and the fd must be from 3 to 65535. "7" passes and "7a" or
    // "" fail. The fd must also be open, be a stream socket and have a peer of the same user.
    if (*fdText == '\0' || *end != '\0' || fd < 3 || fd > 65535 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0 ||
        ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM ||
        !IsPeerSameUser(static_cast<int>(fd)))
        return -1;
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    name = platform::registry::Widen(serviceName);
    return static_cast<int>(fd);
}

// Acts on the DeleteFlag that DeleteService sets when the service was running. It removes the
// whole key tree and the status file, or nothing when the flag is absent, not a DWORD, or zero.
void DeleteIfMarked(const std::u16string& name, const SServicePaths& paths) {
    const std::u16string services = u"SYSTEM\\CurrentControlSet\\Services";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (services + u"\\" + name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD flag = 0, type = 0, size = sizeof(flag);
    bool marked = RegQueryValueExW(key, u"DeleteFlag", nullptr, &type, reinterpret_cast<LPBYTE>(&flag), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD && flag != 0;
    RegCloseKey(key);
    if (!marked)
        return;
    HKEY parent = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, services.c_str(), 0, KEY_ALL_ACCESS, &parent) == ERROR_SUCCESS) {
        SHDeleteKeyW(parent, name.c_str());
        RegCloseKey(parent);
    }
    ::unlink(paths.status.c_str());
}

} // namespace

namespace platform::service {

unsigned GetSetServiceStatusCount() { return g_statusCalls.load(); }

} // namespace platform::service

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* serviceTable) {
    if (!serviceTable)
        return Fail(ERROR_INVALID_PARAMETER);
    std::u16string started;
    const int startFd = TakeStartSocket(started);
    if (startFd < 0)
        return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);

    const SERVICE_TABLE_ENTRYW* entry = serviceTable;
    // Names are matched case-insensitively. The table ends at the first null lpServiceName, and an
    // entry without a ServiceMain is skipped.
    const std::u16string wanted = platform::registry::UpperCase(started);
    for (; entry->lpServiceName; ++entry)
        if (platform::registry::UpperCase(entry->lpServiceName) == wanted && entry->lpServiceProc)
            break;
    // The code goes to the starter as a FAILED line before the socket closes, so StartServiceW
    // fails with this same code.
    auto refuse = [startFd](DWORD code) {
        SendLine(startFd, "FAILED " + std::to_string(code));
        ::close(startFd);
        return Fail(code);
    };
    if (!entry->lpServiceName)
        return refuse(ERROR_SERVICE_NOT_IN_EXE);

    SDispatch& state = State();
    SServicePaths paths;
    if (!GetServicePaths(started, paths) || !platform::registry::MakeDirectories(paths.dir))
        return refuse(ERROR_PATH_NOT_FOUND);
    // The exclusive non-blocking flock marks the running instance. Its descriptor is moved into
    // held and never closed, so the lock ends only with the process.
    int lockFd = ::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return refuse(ERROR_ACCESS_DENIED);
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return refuse(ERROR_SERVICE_ALREADY_RUNNING);
    }
    int listenFd = OpenListener(paths.socket);
    int wake[2] = {-1, -1};
    if (listenFd < 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        if (listenFd >= 0)
            ::close(listenFd);
        ::close(lockFd);
        return refuse(listenFd < 0 ? ERROR_FILENAME_EXCED_RANGE : ERROR_NOT_ENOUGH_MEMORY);
    }
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        state.running = true;
        state.name = entry->lpServiceName;
        state.paths = paths;
        // START_PENDING is written to the file before STARTED is sent, so a caller that just
        // started the service never reads an older state.
        state.status = {SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, NO_ERROR, 0, 0, 0};
        state.held.push_back(lockFd);
        WriteStatusFile(paths, state.status, Pid());
    }
    // Until the handler is registered, the control thread answers every control with
    // ERROR_SERVICE_CANNOT_ACCEPT_CTRL.
    std::thread control(ControlLoop, std::ref(state), listenFd, wake[0]);

    std::u16string argument = entry->lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW main = entry->lpServiceProc;
    // StartServiceW returns success when it reads this line.
    SendLine(startFd, "STARTED " + std::to_string(Pid()));
    ::close(startFd);
    // Capturing argument by reference is sound only because join follows before argument leaves
    // scope. argv holds the one argument and a null terminator.
    std::thread service([main, &argument] {
        LPWSTR argv[2] = {argument.data(), nullptr};
        main(1, argv);
    });
    service.join();

    {
        // A service that is still running when its ServiceMain returned
        // has nobody left to stop it.
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.status.dwCurrentState != SERVICE_STOPPED) {
            state.status = {state.status.dwServiceType, SERVICE_STOPPED, 0, ERROR_PROCESS_ABORTED, 0, 0, 0};
            Publish(state);
        }
    }
    // A single byte is enough to make ControlLoop's poll see the wake pipe and return.
    ssize_t woken = ::write(wake[1], "x", 1);
    (void)woken;
    control.join();
    ::close(wake[0]);
    ::close(wake[1]);
    ::close(listenFd);
    ::unlink(paths.socket.c_str());
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        // The client sockets move to held instead of being closed. A controller waiting for its
        // connection to end therefore sees the end only when the process exits.
        for (SClient& client : state.clients)
            state.held.push_back(client.fd);
        state.clients.clear();
        state.running = false;
        state.registered = false;
    }
    // This runs after running is cleared and the socket is removed.
    DeleteIfMarked(started, paths);
    SetLastError(NO_ERROR);
    return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler,
                                                    LPVOID context) {
    SDispatch& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    // A handler can only be registered while the dispatcher runs and only under its service's
    // name, ignoring case. Registering again replaces the handler and context.
    if (!state.running || !serviceName ||
        platform::registry::UpperCase(serviceName) != platform::registry::UpperCase(state.name)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    if (!handler) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    state.handler = handler;
    state.context = context;
    state.registered = true;
    return &g_statusHandle;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
    // The count goes up before any check, so rejected calls are counted too.
    g_statusCalls.fetch_add(1);
    SDispatch& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (handle != &g_statusHandle || !state.running || !state.registered)
        return Fail(ERROR_INVALID_HANDLE);
    // Only states from SERVICE_STOPPED through SERVICE_PAUSED are stored; anything else leaves the
    // previous status in place.
    if (!status || status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED)
        return Fail(ERROR_INVALID_PARAMETER);
    state.status = *status;
    Publish(state);
    return TRUE;
}
