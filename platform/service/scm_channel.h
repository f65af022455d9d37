// What the control manager and the dispatcher stand-ins share inside this
// target: where a service's runtime files are, the status record as a
// text line, the lock file that marks a running service, and the line
// protocol over the control socket. Not for use outside platform/service.
//
// Protocol, one text line each way: the controller sends "CONTROL <n>" or
// "WATCH"; the dispatcher answers "RESULT <code> <status>" or
// "STATUS <status>" and from then on sends "STATUS <status>" for every
// status the service reports. On its start socket the dispatcher first
// writes "STARTED <pid>" or "FAILED <code>". <status> is the seven fields
// of SERVICE_STATUS and the process id, in decimal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/service/service_types.h"

namespace platform::service {

// Environment names: set by StartServiceW for the service's process.
constexpr const char* kServiceNameVariable = "VORN_SCM_SERVICE";
constexpr const char* kStartSocketVariable = "VORN_SCM_FD";

struct SServicePaths {
    std::string dir;    // <registry>/.scm
    std::string socket; // <dir>/<hash>.sock
    std::string status; // <dir>/<hash>.status
    std::string lock;   // <dir>/<hash>.lock
};

// False when no registry directory can be named.
bool GetServicePaths(const std::u16string& name, SServicePaths& paths);

std::string FormatStatus(const SERVICE_STATUS& status, uint32_t pid);
// Reads the fields from `text` (after the keyword); false when malformed.
bool ParseStatus(const std::string& text, SERVICE_STATUS& status, uint32_t& pid);

bool WriteStatusFile(const SServicePaths& paths, const SERVICE_STATUS& status, uint32_t pid);
bool ReadStatusFile(const SServicePaths& paths, SERVICE_STATUS& status, uint32_t& pid);

// True while some process holds the service's lock file.
bool IsServiceProcessRunning(const SServicePaths& paths);

// Milliseconds of the monotonic clock.
int64_t MonotonicMs();

// Sends the whole line (a '\n' is added) without SIGPIPE; false on failure.
bool SendLine(int fd, const std::string& line);

// Reads lines from a socket until a deadline.
class CLineReader {
public:
    explicit CLineReader(int fd) : m_fd(fd) {}
    enum class EResult { Line, Closed, TimedOut };
    EResult ReadLine(int64_t deadlineMs, std::string& line);

private:
    int m_fd;
    std::string m_buffer;
};

// A connection to the dispatcher of a running service: NO_ERROR with the
// socket, else ERROR_SERVICE_NOT_ACTIVE (nothing listens) or
// ERROR_ACCESS_DENIED (the peer runs as another user).
DWORD ConnectToService(const SServicePaths& paths, int& fd);

// True when the socket's peer runs as this process's user.
bool IsPeerSameUser(int fd);

} // namespace platform::service
