/*
 * Implements the control-manager side of the Win32 service API over the program's registry store.
 * Service records are keys under the Services key. Runtime state comes from the per-service status
 * file, lock file and control socket shared with the dispatcher. SC_HANDLEs are heap objects
 * tracked in a process-wide set; each entry point copies its handle under the set's mutex, checks
 * the access mask stored at open time and opens the registry key again, so a deleted service is
 * noticed. StartServiceW spawns the image detached and waits on a socketpair for STARTED or
 * FAILED. ControlAndWait and WaitWhileStarting speak the line protocol, and ReadStatus falls back
 * to the status file and lock when no dispatcher answers.
 */
#include "platform/service/service_manager.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/service/registry.h"
#include "platform/service/registry_store.h"
#include "platform/service/scm_channel.h"

extern char** environ;

// isService tells service handles from manager handles. access is the desiredAccess given at open,
// stored without any further check. name is empty for a manager handle.
struct SC_HANDLE__ {
    bool isService = false;
    DWORD access = 0;
    std::u16string name;
};

namespace {

using namespace platform::service;
using platform::registry::CWriteLock;

constexpr const char16_t* kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

struct SHandles {
    std::mutex mutex;
    // The set of live handles. Membership is tested before a handle is dereferenced, so closed or
    // unknown pointers are rejected.
    std::set<SC_HANDLE> open;
};

SHandles& Handles() {
    static SHandles* handles = new SHandles();
    return *handles;
}

SC_HANDLE NewHandle(bool isService, DWORD access, const std::u16string& name) {
    auto* handle = new SC_HANDLE__{isService, access, name};
    SHandles& handles = Handles();
    std::lock_guard<std::mutex> guard(handles.mutex);
    handles.open.insert(handle);
    return handle;
}

// A copy of an open handle of the wanted kind; false when there is none.
bool GetHandle(SC_HANDLE handle, bool isService, SC_HANDLE__& copy) {
    SHandles& handles = Handles();
    std::lock_guard<std::mutex> guard(handles.mutex);
    if (!handle || handles.open.count(handle) == 0 || handle->isService != isService)
        return false;
    // The copy is taken under the mutex, so the caller can keep using it even if another thread
    // closes the handle meanwhile.
    copy = *handle;
    return true;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

SC_HANDLE FailHandle(DWORD code) {
    SetLastError(code);
    return nullptr;
}

std::u16string ServiceKeyPath(const std::u16string& name) { return std::u16string(kServicesKey) + u"\\" + name; }

// The name becomes one registry key component, so it must be non-empty, hold at most 256 UTF-16
// units and contain neither '\\' nor '/'.
bool IsValidName(LPCWSTR name) {
    if (!name || !*name)
        return false;
    std::u16string text(name);
    return text.size() <= 256 && text.find(u'\\') == std::u16string::npos && text.find(u'/') == std::u16string::npos;
}

class CKey {
public:
    CKey() = default;
    ~CKey() {
        if (m_key)
            RegCloseKey(m_key);
    }
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

bool QueryDword(HKEY key, LPCWSTR name, DWORD& value) {
    DWORD type = 0, size = sizeof(value);
    // The size must be exactly that of a DWORD, so a value of another length is rejected even if
    // it is typed REG_DWORD.
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(value);
}

bool QueryText(HKEY key, LPCWSTR name, std::u16string& text) {
    // The first query has no buffer and only learns the type and size. The buffer then gets two
    // extra zero bytes, so an unterminated value still ends.
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    std::vector<BYTE> data(size + 2, 0);
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    text.clear();
    // The data is decoded as UTF-16LE pairs up to the first NUL, and an odd trailing byte is
    // ignored. For example, bytes 41 00 42 00 00 00 with size 6 give "AB".
    for (DWORD i = 0; i + 1 < size; i += 2) {
        char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        text += unit;
    }
    return true;
}

bool HasValue(HKEY key, LPCWSTR name) {
    DWORD size = 0;
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

// A key is a service only when it has both Type and ImagePath. CreateServiceW writes ImagePath
// last, so a key left half-written does not count.
bool IsServiceRecord(HKEY key) { return HasValue(key, u"Type") && HasValue(key, u"ImagePath"); }

bool IsMarkedForDelete(HKEY key) {
    DWORD flag = 0;
    return QueryDword(key, u"DeleteFlag", flag) && flag != 0;
}

LONG SetDword(HKEY key, LPCWSTR name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Encodes UTF-16LE with a terminating NUL. "ab" becomes 6 bytes: 61 00 62 00 00 00.
LONG SetText(HKEY key, LPCWSTR name, DWORD type, const std::u16string& text) {
    std::vector<BYTE> data;
    for (char16_t unit : text) {
        data.push_back(static_cast<BYTE>(unit & 0xFF));
        data.push_back(static_cast<BYTE>(unit >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Opens the service's key; NO_ERROR, ERROR_SERVICE_DOES_NOT_EXIST or
// ERROR_ACCESS_DENIED.
DWORD OpenServiceKey(const std::u16string& name, REGSAM access, CKey& key) {
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKeyPath(name).c_str(), 0, access, key.Out());
    // Access denied is kept apart so OpenServiceW can report it. Any other failure, or a key that
    // is not a service record, reads as a missing service.
    if (rc == static_cast<LONG>(ERROR_ACCESS_DENIED))
        return ERROR_ACCESS_DENIED;
    if (rc != ERROR_SUCCESS || !IsServiceRecord(key.Get()))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    return NO_ERROR;
}

// Only the status file is removed; the lock and socket files stay.
void RemoveRuntimeFiles(const std::u16string& name) {
    SServicePaths paths;
    if (GetServicePaths(name, paths))
        ::unlink(paths.status.c_str());
}

// The status of a service from its status file and whether it runs.
SERVICE_STATUS ReadStatus(const std::u16string& name, HKEY key, uint32_t& pid) {
    SERVICE_STATUS status {};
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    QueryDword(key, u"Type", type);
    pid = 0;
    SServicePaths paths;
    bool known = GetServicePaths(name, paths) && ReadStatusFile(paths, status, pid);
    // paths.lock is empty only when GetServicePaths failed, and then the service counts as not
    // running.
    bool running = !paths.lock.empty() && IsServiceProcessRunning(paths);
    // While the lock is held, the status file is trusted as it is, or reported as START_PENDING
    // before the dispatcher has written one.
    if (running) {
        if (!known)
            status = {type, SERVICE_START_PENDING, 0, NO_ERROR, 0, 0, 0};
        return status;
    }
    // Without a running process there is no pid. No file reads as stopped with
    // ERROR_SERVICE_NEVER_STARTED, and a file still showing any non-stopped state reads as stopped
    // with ERROR_PROCESS_ABORTED. Controls accepted are cleared in every case.
    pid = 0;
    if (!known)
        return {type, SERVICE_STOPPED, 0, ERROR_SERVICE_NEVER_STARTED, 0, 0, 0};
    if (status.dwCurrentState != SERVICE_STOPPED)
        status = {status.dwServiceType, SERVICE_STOPPED, 0, ERROR_PROCESS_ABORTED, 0, 0, 0};
    status.dwControlsAccepted = 0;
    return status;
}

// Maps a control to the access right it needs. 0 means the control is not valid at all, for
// example 300, and callers turn that into ERROR_INVALID_PARAMETER.
DWORD ControlRight(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE:
        return SERVICE_INTERROGATE;
    default:
        return control >= 128 && control <= 255 ? SERVICE_USER_DEFINED_CONTROL : 0;
    }
}

std::string EnvEntry(const char* name, const std::string& value) { return std::string(name) + "=" + value; }

// Existing copies of the three variables are dropped, so the child gets exactly one of each, set
// by Spawn.
bool IsOurVariable(const char* entry) {
    for (const char* name : {"VORN_REGISTRY_DIR", kServiceNameVariable, kStartSocketVariable}) {
        size_t length = std::strlen(name);
        if (std::strncmp(entry, name, length) == 0 && entry[length] == '=')
            return true;
    }
    return false;
}

// The descriptor moves to 10 or above with close-on-exec. The child's dup2 onto 0, 1 and 2 then
// cannot overwrite it; for example, a socket end that landed on fd 1 would otherwise be replaced
// by the output file. On failure -1 is returned and the original is still closed.
int HighFd(int fd) {
    if (fd < 0)
        return fd;
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

// Starts the program in a session of its own (its parent ends at once, so
// nobody has to reap it). NO_ERROR, or the failure of exec as a Win32 code.
DWORD Spawn(const std::string& program, const std::u16string& name, int& controlFd) {
    controlFd = -1;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    int childEnd = HighFd(pair[1]);
    int nullIn = HighFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const char* outputName = std::getenv("VORN_SCM_OUTPUT");
    int output = HighFd(outputName && *outputName
                            ? ::open(outputName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)
                            : ::open("/dev/null", O_WRONLY | O_CLOEXEC));
    // failPipe is close-on-exec. A successful execve therefore closes its write end and the parent
    // reads 0 bytes, while a failed exec writes errno into it.
    int failPipe[2] = {-1, -1};
    if (childEnd < 0 || nullIn < 0 || output < 0 || ::pipe2(failPipe, O_CLOEXEC) != 0) {
        for (int fd : {pair[0], childEnd, nullIn, output})
            if (fd >= 0)
                ::close(fd);
        return ERROR_NOT_ENOUGH_MEMORY;
    }

    // The environment and argv are built before fork because the child may only make
    // async-signal-safe calls, so it cannot allocate.
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry)
        if (!IsOurVariable(*entry))
            variables.emplace_back(*entry);
    variables.push_back(EnvEntry("VORN_REGISTRY_DIR", platform::registry::GetDirectory()));
    variables.push_back(EnvEntry(kServiceNameVariable, platform::registry::Narrow(name)));
    variables.push_back(EnvEntry(kStartSocketVariable, std::to_string(childEnd)));
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    pid_t middle = ::fork();
    if (middle == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        // The middle process exits at once, so the grandchild is reparented and never has to be
        // reaped here. Exit status 1 reports a failed second fork.
        pid_t child = ::fork();
        if (child != 0)
            ::_exit(child < 0 ? 1 : 0);
        ::dup2(nullIn, 0);
        ::dup2(output, 1);
        ::dup2(output, 2);
        // Nothing of the starter's leaks into the service but its socket.
        ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
        ::fcntl(childEnd, F_SETFD, 0);
        // A chdir failure also falls through to report its errno.
        if (::chdir("/") == 0)
            ::execve(path.c_str(), argv, envp.data());
        int error = errno;
        ssize_t written = ::write(failPipe[1], &error, sizeof(error));
        (void)written;
        ::_exit(127);
    }
    ::close(failPipe[1]);
    // The parent drops its copies of the child's descriptors; pair[0] reaches EOF only once the
    // service process has closed its end.
    for (int fd : {childEnd, nullIn, output})
        ::close(fd);
    if (middle < 0) {
        ::close(failPipe[0]);
        ::close(pair[0]);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    int status = 0;
    // The middle process exits right after its fork, so this wait is short.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    // The read blocks until the grandchild either execs, which closes the write end and yields 0,
    // or writes its errno. If the second fork failed, the middle process's exit closes the pipe
    // and the read yields 0.
    while ((n = ::read(failPipe[0], &error, sizeof(error))) < 0 && errno == EINTR) {
    }
    ::close(failPipe[0]);
    if (n == static_cast<ssize_t>(sizeof(error)) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(pair[0]);
        if (n != static_cast<ssize_t>(sizeof(error)))
            return ERROR_NOT_ENOUGH_MEMORY;
        // EACCES and EPERM map to ERROR_ACCESS_DENIED. Any other exec errno, such as ENOENT or
        // ENOEXEC, maps to ERROR_FILE_NOT_FOUND.
        return error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    }
    controlFd = pair[0];
    return NO_ERROR;
}

// The service of an open handle must still exist.
DWORD CheckExists(const std::u16string& name, CKey& key) { return OpenServiceKey(name, KEY_READ, key); }

} // namespace

namespace platform::service {

// Accepts whole decimal values from 1 to 86400000 ms. "500" gives 500, while "0", "5s" or an unset
// variable give 30000.
DWORD GetControlTimeout() {
    const char* text = std::getenv("VORN_SCM_TIMEOUT_MS");
    if (text && *text) {
        char* end = nullptr;
        unsigned long value = std::strtoul(text, &end, 10);
        if (*end == '\0' && value >= 1 && value <= 86400000ul)
            return static_cast<DWORD>(value);
    }
    return 30000;
}

// With no dispatcher listening, this reports the status from the file with NO_ERROR. Otherwise it
// sends WATCH and waits under one fixed deadline for a STATUS other than START_PENDING. A closed
// connection falls back to the file. A timeout returns ERROR_SERVICE_REQUEST_TIMEOUT, and status
// may then hold the last parsed line.
DWORD WaitWhileStarting(SC_HANDLE handle, SERVICE_STATUS& status) {
    SC_HANDLE__ service;
    if (!GetHandle(handle, true, service))
        return ERROR_INVALID_HANDLE;
    if ((service.access & SERVICE_QUERY_STATUS) == 0)
        return ERROR_ACCESS_DENIED;
    CKey key;
    if (DWORD rc = CheckExists(service.name, key))
        return rc;
    SServicePaths paths;
    int fd = -1;
    uint32_t pid = 0;
    if (!GetServicePaths(service.name, paths) || ConnectToService(paths, fd) != NO_ERROR) {
        status = ReadStatus(service.name, key.Get(), pid);
        return NO_ERROR;
    }
    DWORD result = ERROR_SERVICE_REQUEST_TIMEOUT;
    if (SendLine(fd, "WATCH")) {
        CLineReader reader(fd);
        const int64_t deadline = MonotonicMs() + GetControlTimeout();
        std::string line;
        for (;;) {
            CLineReader::EResult got = reader.ReadLine(deadline, line);
            if (got == CLineReader::EResult::TimedOut)
                break;
            if (got == CLineReader::EResult::Closed) {
                status = ReadStatus(service.name, key.Get(), pid);
                result = NO_ERROR;
                break;
            }
            if (line.rfind("STATUS ", 0) == 0 && ParseStatus(line.substr(7), status, pid) &&
                status.dwCurrentState != SERVICE_START_PENDING) {
                result = NO_ERROR;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

// If no dispatcher answers, ConnectToService's code is returned and status is filled from the
// file. The answer is the first RESULT line, and other lines are skipped. The deadline is
// recomputed for each line read while waiting for it.
DWORD ControlAndWait(SC_HANDLE handle, DWORD control, bool untilEnded, SERVICE_STATUS& status, bool& processEnded) {
    processEnded = false;
    SC_HANDLE__ service;
    if (!GetHandle(handle, true, service))
        return ERROR_INVALID_HANDLE;
    const DWORD right = ControlRight(control);
    if (right == 0)
        return ERROR_INVALID_PARAMETER;
    if ((service.access & right) == 0)
        return ERROR_ACCESS_DENIED;
    CKey key;
    if (DWORD rc = CheckExists(service.name, key))
        return rc;
    SServicePaths paths;
    int fd = -1;
    if (!GetServicePaths(service.name, paths))
        return ERROR_PATH_NOT_FOUND;
    if (DWORD rc = ConnectToService(paths, fd)) {
        uint32_t pid = 0;
        status = ReadStatus(service.name, key.Get(), pid);
        return rc;
    }
    CLineReader reader(fd);
    const DWORD timeout = GetControlTimeout();
    std::string line;
    uint32_t pid = 0;
    DWORD result = ERROR_SERVICE_REQUEST_TIMEOUT;
    if (!SendLine(fd, "CONTROL " + std::to_string(control))) {
        ::close(fd);
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    for (;;) {
        CLineReader::EResult got = reader.ReadLine(MonotonicMs() + timeout, line);
        if (got == CLineReader::EResult::TimedOut) {
            ::close(fd);
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        }
        if (got == CLineReader::EResult::Closed) {
            ::close(fd);
            status = ReadStatus(service.name, key.Get(), pid);
            return ERROR_SERVICE_NOT_ACTIVE;
        }
        unsigned code = 0;
        int used = 0;
        // %n counts what "%u " consumed, so the status is parsed from the text after the code. For
        // "RESULT 0 16 1 0 0 0 0 0 42", code is 0, used is 2, and the status comes from "16 1 0 0
        // 0 0 0 42".
        if (line.rfind("RESULT ", 0) == 0 && std::sscanf(line.c_str() + 7, "%u %n", &code, &used) == 1 &&
            ParseStatus(line.substr(7 + static_cast<size_t>(used)), status, pid)) {
            result = code;
            break;
        }
    }
    // A refused control, or a caller that only wants the answer, stops here.
    if (result != NO_ERROR || !untilEnded) {
        ::close(fd);
        return result;
    }
    // From here one deadline covers the whole wait for SERVICE_STOPPED.
    int64_t deadline = MonotonicMs() + timeout;
    while (status.dwCurrentState != SERVICE_STOPPED) {
        CLineReader::EResult got = reader.ReadLine(deadline, line);
        if (got == CLineReader::EResult::TimedOut) {
            ::close(fd);
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        }
        if (got == CLineReader::EResult::Closed) {
            ::close(fd);
            processEnded = true;
            status = ReadStatus(service.name, key.Get(), pid);
            // When the process ends before reporting a stop, the file decides the result: NO_ERROR
            // only if it shows a stop that was not recorded as aborted.
            return status.dwCurrentState == SERVICE_STOPPED && status.dwWin32ExitCode != ERROR_PROCESS_ABORTED
                       ? NO_ERROR
                       : ERROR_PROCESS_ABORTED;
        }
        // STATUS lines update status; lines that do not parse are ignored.
        if (line.rfind("STATUS ", 0) == 0)
            ParseStatus(line.substr(7), status, pid);
    }
    // Stopped: the process may still save its work; wait for its end.
    deadline = MonotonicMs() + timeout;
    // Both the connection closing and a timeout end with NO_ERROR; processEnded tells the caller
    // which one happened.
    for (;;) {
        CLineReader::EResult got = reader.ReadLine(deadline, line);
        if (got == CLineReader::EResult::Closed) {
            processEnded = true;
            break;
        }
        if (got == CLineReader::EResult::TimedOut)
            break;
    }
    ::close(fd);
    return NO_ERROR;
}

// Returns 0 for a bad handle, a missing service or a process that is not running, because
// ReadStatus zeroes the pid then. No access right is checked.
DWORD GetServiceProcessId(SC_HANDLE handle) {
    SC_HANDLE__ service;
    if (!GetHandle(handle, true, service))
        return 0;
    CKey key;
    if (CheckExists(service.name, key) != NO_ERROR)
        return 0;
    uint32_t pid = 0;
    ReadStatus(service.name, key.Get(), pid);
    return pid;
}

} // namespace platform::service

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
    // Only the local machine is served, and only the database named ServicesActive, ignoring case,
    // or an empty name. The access mask is stored unchecked.
    if (machineName && *machineName)
        return FailHandle(RPC_S_SERVER_UNAVAILABLE);
    if (databaseName && *databaseName &&
        platform::registry::UpperCase(databaseName) != platform::registry::UpperCase(u"ServicesActive"))
        return FailHandle(ERROR_DATABASE_DOES_NOT_EXIST);
    if (platform::registry::GetDirectory().empty())
        return FailHandle(ERROR_PATH_NOT_FOUND);
    SetLastError(NO_ERROR);
    return NewHandle(false, desiredAccess, {});
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName, LPCWSTR,
                         LPDWORD tagId, LPCWSTR, LPCWSTR serviceStartName, LPCWSTR) {
    SC_HANDLE__ scm;
    if (!GetHandle(manager, false, scm))
        return FailHandle(ERROR_INVALID_HANDLE);
    if ((scm.access & SC_MANAGER_CREATE_SERVICE) == 0)
        return FailHandle(ERROR_ACCESS_DENIED);
    if (!IsValidName(serviceName))
        return FailHandle(ERROR_INVALID_NAME);
    // tagId must be null and the unnamed parameters are ignored. Only start types from
    // SERVICE_AUTO_START to SERVICE_DISABLED and error-control levels up to SERVICE_ERROR_CRITICAL
    // are accepted.
    if (!binaryPathName || !*binaryPathName || tagId ||
        (serviceType != SERVICE_WIN32_OWN_PROCESS && serviceType != SERVICE_WIN32_SHARE_PROCESS) ||
        startType < SERVICE_AUTO_START || startType > SERVICE_DISABLED || errorControl > SERVICE_ERROR_CRITICAL)
        return FailHandle(ERROR_INVALID_PARAMETER);
    const std::u16string name(serviceName);
    // The write lock is held for the rest of the call, so creating, checking and filling the key
    // is one step against other writers.
    CWriteLock lock;
    CKey key;
    DWORD disposition = 0;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, ServiceKeyPath(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, key.Out(), &disposition);
    if (rc != ERROR_SUCCESS)
        return FailHandle(static_cast<DWORD>(rc));
    // An existing key that is not a service record is reused and overwritten.
    if (disposition == REG_OPENED_EXISTING_KEY && IsServiceRecord(key.Get()))
        return FailHandle(IsMarkedForDelete(key.Get()) ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
    // An empty account defaults to LocalSystem, and an empty display name defaults to the service
    // name.
    const std::u16string account = serviceStartName && *serviceStartName ? serviceStartName : u"LocalSystem";
    const std::u16string display = displayName && *displayName ? displayName : name;
    HKEY k = key.Get();
    // ImagePath last: the record counts as a service once it is there.
    if ((rc = SetDword(k, u"Type", serviceType)) != ERROR_SUCCESS ||
        (rc = SetDword(k, u"Start", startType)) != ERROR_SUCCESS ||
        (rc = SetDword(k, u"ErrorControl", errorControl)) != ERROR_SUCCESS ||
        (rc = SetText(k, u"DisplayName", REG_SZ, display)) != ERROR_SUCCESS ||
        (rc = SetText(k, u"ObjectName", REG_SZ, account)) != ERROR_SUCCESS ||
        (rc = SetText(k, u"ImagePath", REG_EXPAND_SZ, binaryPathName)) != ERROR_SUCCESS) {
        // Only a key that this call created is removed after a failed write; a key that existed
        // before is left as it is.
        if (disposition == REG_CREATED_NEW_KEY) {
            CKey services;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_ALL_ACCESS, services.Out()) == ERROR_SUCCESS)
                SHDeleteKeyW(services.Get(), name.c_str());
        }
        return FailHandle(static_cast<DWORD>(rc));
    }
    // A status file left by an earlier service of the same name is removed, so the new service
    // reads as never started.
    RemoveRuntimeFiles(name);
    SetLastError(NO_ERROR);
    return NewHandle(true, desiredAccess, name);
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
    SC_HANDLE__ scm;
    if (!GetHandle(manager, false, scm))
        return FailHandle(ERROR_INVALID_HANDLE);
    if (!IsValidName(serviceName))
        return FailHandle(ERROR_INVALID_NAME);
    const DWORD writeRights = DELETE | SERVICE_CHANGE_CONFIG | WRITE_DAC | WRITE_OWNER;
    CKey key;
    // Asking for KEY_SET_VALUE whenever a write right is wanted makes a registry refusal show up
    // here as ERROR_ACCESS_DENIED.
    DWORD rc = OpenServiceKey(serviceName, KEY_READ | ((desiredAccess & writeRights) ? KEY_SET_VALUE : 0), key);
    if (rc != NO_ERROR)
        return FailHandle(rc);
    SetLastError(NO_ERROR);
    return NewHandle(true, desiredAccess, serviceName);
}

BOOL DeleteService(SC_HANDLE handle) {
    SC_HANDLE__ service;
    if (!GetHandle(handle, true, service))
        return Fail(ERROR_INVALID_HANDLE);
    if ((service.access & DELETE) == 0)
        return Fail(ERROR_ACCESS_DENIED);
    CWriteLock lock;
    CKey key;
    if (DWORD rc = OpenServiceKey(service.name, KEY_ALL_ACCESS, key))
        return Fail(rc);
    if (IsMarkedForDelete(key.Get()))
        return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    SServicePaths paths;
    // While the process holds the lock, the service is only flagged; the dispatcher deletes the
    // key when it returns. A second DeleteService then fails with ERROR_SERVICE_MARKED_FOR_DELETE.
    if (GetServicePaths(service.name, paths) && IsServiceProcessRunning(paths)) {
        LONG rc = SetDword(key.Get(), u"DeleteFlag", 1);
        return rc == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(rc));
    }
    CKey services;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_ALL_ACCESS, services.Out());
    if (rc == ERROR_SUCCESS)
        rc = SHDeleteKeyW(services.Get(), service.name.c_str());
    if (rc != ERROR_SUCCESS)
        return Fail(static_cast<DWORD>(rc));
    RemoveRuntimeFiles(service.name);
    return TRUE;
}

BOOL ChangeServiceConfig2W(SC_HANDLE handle, DWORD infoLevel, LPVOID info) {
    SC_HANDLE__ service;
    if (!GetHandle(handle, true, service))
        return Fail(ERROR_INVALID_HANDLE);
    // Only SERVICE_CONFIG_DESCRIPTION is supported. A null lpDescription changes nothing and
    // succeeds, and an empty one removes the value; an already missing value still counts as
    // success.
    if (infoLevel != SERVICE_CONFIG_DESCRIPTION || !info)
        return Fail(ERROR_INVALID_PARAMETER);
    if ((service.access & SERVICE_CHANGE_CONFIG) == 0)
        return Fail(ERROR_ACCESS_DENIED);
    const LPWSTR text = static_cast<SERVICE_DESCRIPTIONW*>(info)->lpDescription;
    if (!text)
        return TRUE;
    CWriteLock lock;
    CKey key;
    if (DWORD rc = OpenServiceKey(service.name, KEY_ALL_ACCESS, key))
        return Fail(rc);
    LONG rc = *text ? SetText(key.Get(), u"Description", REG_SZ, text) : RegDeleteValueW(key.Get(), u"Description");
    return rc == ERROR_SUCCESS || (!*text && rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) ? TRUE
                                                                                         : Fail(static_cast<DWORD>(rc));
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    SHandles& handles = Handles();
    std::lock_guard<std::mutex> guard(handles.mutex);
    // The handle is erased from the set before it is deleted. A second close therefore fails with
    // ERROR_INVALID_HANDLE instead of touching freed memory.
    if (!handle || handles.open.erase(handle) == 0)
        return Fail(ERROR_INVALID_HANDLE);
    delete handle;
    return TRUE;
}

BOOL StartServiceW(SC_HANDLE handle, DWORD argc, LPCWSTR*) {
    SC_HANDLE__ service;
    if (!GetHandle(handle, true, service))
        return Fail(ERROR_INVALID_HANDLE);
    if ((service.access & SERVICE_START) == 0)
        return Fail(ERROR_ACCESS_DENIED);
    // Start arguments are not supported; the service always gets only its name as its argument.
    if (argc != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    CKey key;
    if (DWORD rc = CheckExists(service.name, key))
        return Fail(rc);
    if (IsMarkedForDelete(key.Get()))
        return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    DWORD start = SERVICE_DEMAND_START;
    if (QueryDword(key.Get(), u"Start", start) && start == SERVICE_DISABLED)
        return Fail(ERROR_SERVICE_DISABLED);
    SServicePaths paths;
    if (!GetServicePaths(service.name, paths))
        return Fail(ERROR_PATH_NOT_FOUND);
    if (IsServiceProcessRunning(paths))
        return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    std::u16string image;
    if (!QueryText(key.Get(), u"ImagePath", image))
        return Fail(ERROR_FILE_NOT_FOUND);
    // The path alone, without its quotes and without arguments.
    if (!image.empty() && image[0] == u'"') {
        size_t close = image.find(u'"', 1);
        image = image.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
    }
    bool exact = true;
    const std::string program = platform::registry::Narrow(image, &exact);
    // The path must convert without loss and be absolute.
    if (!exact || program.empty() || program[0] != '/')
        return Fail(ERROR_FILE_NOT_FOUND);
    if (!platform::registry::MakeDirectories(paths.dir))
        return Fail(ERROR_ACCESS_DENIED);
    int fd = -1;
    if (DWORD rc = Spawn(program, service.name, fd))
        return Fail(rc);
    CLineReader reader(fd);
    std::string line;
    DWORD result = ERROR_SERVICE_REQUEST_TIMEOUT;
    const int64_t deadline = MonotonicMs() + GetControlTimeout();
    // One deadline covers the wait. Closing without an answer means the process died before it
    // reported, and lines other than STARTED and FAILED are skipped.
    for (;;) {
        CLineReader::EResult got = reader.ReadLine(deadline, line);
        if (got == CLineReader::EResult::TimedOut)
            break;
        if (got == CLineReader::EResult::Closed) {
            result = ERROR_PROCESS_ABORTED;
            break;
        }
        unsigned code = 0;
        if (line.rfind("STARTED ", 0) == 0) {
            result = NO_ERROR;
            break;
        }
        if (std::sscanf(line.c_str(), "FAILED %u", &code) == 1) {
            result = code;
            break;
        }
    }
    ::close(fd);
    return result == NO_ERROR ? TRUE : Fail(result);
}

BOOL ControlService(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS status) {
    if (!status)
        return Fail(ERROR_INVALID_PARAMETER);
    bool ended = false;
    // ControlService only waits for the dispatcher's answer, not for a stop.
    DWORD rc = platform::service::ControlAndWait(handle, control, false, *status, ended);
    return rc == NO_ERROR ? TRUE : Fail(rc);
}

BOOL QueryServiceStatus(SC_HANDLE handle, LPSERVICE_STATUS status) {
    SC_HANDLE__ service;
    if (!GetHandle(handle, true, service))
        return Fail(ERROR_INVALID_HANDLE);
    if (!status)
        return Fail(ERROR_INVALID_PARAMETER);
    if ((service.access & SERVICE_QUERY_STATUS) == 0)
        return Fail(ERROR_ACCESS_DENIED);
    CKey key;
    if (DWORD rc = CheckExists(service.name, key))
        return Fail(rc);
    uint32_t pid = 0;
    *status = ReadStatus(service.name, key.Get(), pid);
    return TRUE;
}
