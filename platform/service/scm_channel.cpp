/*
 * Gives the control manager and a service process a shared meeting point: per-service paths under
 * the registry directory's ".scm" folder, a one-line text status file rewritten whole, a lock file
 * whose held flock marks a live service process, and a Unix-socket channel of newline-ended lines.
 * GetServicePaths supplies the paths every other helper uses. FormatStatus and ParseStatus must
 * agree on field order. Connections count only when the peer runs as the same effective user.
 */
#include "platform/service/scm_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/service/registry.h"
#include "platform/service/registry_store.h"

namespace platform::service {

// Files are named by NameHash of the name, so names differing only in ASCII case share one socket,
// status and lock file; false when no registry directory can be named.
bool GetServicePaths(const std::u16string& name, SServicePaths& paths) {
    std::string base = registry::GetDirectory();
    if (base.empty())
        return false;
    paths.dir = base + "/.scm";
    const std::string stem = paths.dir + "/" + registry::NameHash(name);
    paths.socket = stem + ".sock";
    paths.status = stem + ".status";
    paths.lock = stem + ".lock";
    return true;
}

// SERVICE_STATUS fields in declaration order with the pid last, e.g. "16 4 1 0 0 0 0 1234"; 160
// bytes fits eight 10-digit numbers and their blanks.
std::string FormatStatus(const SERVICE_STATUS& s, uint32_t pid) {
    char text[160];
    std::snprintf(text, sizeof(text), "%u %u %u %u %u %u %u %u", s.dwServiceType, s.dwCurrentState,
                  s.dwControlsAccepted, s.dwWin32ExitCode, s.dwServiceSpecificExitCode, s.dwCheckPoint, s.dwWaitHint,
                  pid);
    return text;
}

bool ParseStatus(const std::string& text, SERVICE_STATUS& s, uint32_t& pid) {
    unsigned v[8];
    int used = 0;
    // %n records where the eighth number ended; anything but blanks after it, such as a ninth
    // field, rejects the text.
    if (std::sscanf(text.c_str(), "%u %u %u %u %u %u %u %u%n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7], &used) != 8 ||
        text.find_first_not_of(' ', static_cast<size_t>(used)) != std::string::npos)
        return false;
    s = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    pid = v[7];
    return true;
}

bool WriteStatusFile(const SServicePaths& paths, const SERVICE_STATUS& status, uint32_t pid) {
    return registry::MakeDirectories(paths.dir) &&
           registry::WriteFileReplacing(paths.status, FormatStatus(status, pid) + "\n");
}

bool ReadStatusFile(const SServicePaths& paths, SERVICE_STATUS& status, uint32_t& pid) {
    std::string text;
    if (!registry::ReadWholeFile(paths.status, text))
        return false;
    // Strips the newline WriteStatusFile appends, since ParseStatus accepts only trailing blanks.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return ParseStatus(text, status, pid);
}

bool IsServiceProcessRunning(const SServicePaths& paths) {
    int fd = ::open(paths.lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Reports running only when the shared lock is refused because another descriptor holds an
    // exclusive one; a lock obtained here is released by the close, and any other failure counts
    // as not running.
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

int64_t MonotonicMs() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool SendLine(int fd, const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE; zero bytes sent is treated
        // as failure.
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

CLineReader::EResult CLineReader::ReadLine(int64_t deadlineMs, std::string& line) {
    for (;;) {
        size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return EResult::Line;
        }
        // More than 4096 bytes without a newline is treated as a closed peer, bounding the buffer.
        if (m_buffer.size() > 4096)
            return EResult::Closed;
        int64_t left = deadlineMs - MonotonicMs();
        if (left <= 0)
            return EResult::TimedOut;
        pollfd p {m_fd, POLLIN, 0};
        // Each wait is capped at 1,000,000 ms to fit poll's int timeout; a timeout loops back to
        // recheck the deadline, e.g. 2,500,000 ms left waits 1,000,000 and loops.
        int ready = ::poll(&p, 1, static_cast<int>(left > 1000000 ? 1000000 : left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return EResult::Closed;
        if (ready == 0)
            continue;
        char chunk[512];
        ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return EResult::Closed;
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

bool IsPeerSameUser(int fd) {
    ucred peer {};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

DWORD ConnectToService(const SServicePaths& paths, int& fd) {
    fd = -1;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path and its NUL must fit sun_path, as the memcpy below copies both.
    if (paths.socket.size() >= sizeof(address.sun_path))
        return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(address.sun_path, paths.socket.c_str(), paths.socket.size() + 1);
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    // Only EINTR retries; any other failure, such as no listener on the socket, is reported as the
    // service not active.
    while (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno == EINTR)
            continue;
        ::close(s);
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    if (!IsPeerSameUser(s)) {
        ::close(s);
        return ERROR_ACCESS_DENIED;
    }
    fd = s;
    return NO_ERROR;
}

} // namespace platform::service
