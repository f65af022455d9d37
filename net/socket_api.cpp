/*
 * Implements the POSIX socket wrappers over Linux calls and keeps no state but the installed
 * connect check. Blocking accept, recv and recvfrom repeat the call while a signal interrupts it
 * (EINTR), so callers see only real results or real errors; connect and the sends are not
 * repeated. The check is an atomic function pointer, so SetConnectCheck and ConnectSocket may run
 * on different threads without a lock, and each connect sees one whole check, old or new.
 */
#include "net/socket_api.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace dez::sock {

namespace {

std::atomic<TConnectCheck> g_connectCheck{nullptr};

} // namespace

int32_t CreateSocket(uint32_t socketType) {
    // Type 0 is stream; every other value, including kNoType, makes a UDP socket.
    if (socketType == 0)
        return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

bool BindSocket(int32_t handle, TSocketAddress& address, uint32_t& port) {
    int type = 0;
    socklen_t typeLength = sizeof(type);
    // SO_TYPE is read from the handle itself, so a datagram socket never gets SO_REUSEADDR; a
    // failure of setsockopt is ignored.
    if (getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM) {
        const int on = 1;
        setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    // The record is rewritten whole: IPv4, any local address, the requested port cut to 16 bits,
    // so 65537 would bind port 1.
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == -1)
        return false;
    // With port 0 the system picked the port; getsockname reads it back into both the record and
    // `port`. If that read fails, port stays 0 and the bind still counts as done.
    if (port == 0) {
        socklen_t length = sizeof(address);
        if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    return true;
}

bool ListenSocket(int32_t handle, uint32_t backlog) {
    return listen(handle, backlog == 0 ? 5 : static_cast<int>(backlog)) != -1;
}

int32_t AcceptSocket(int32_t handle) {
    int32_t accepted;
    do {
        accepted = accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
    } while (accepted == -1 && errno == EINTR);
    return accepted;
}

bool ConnectSocket(int32_t handle, const TSocketAddress& address) {
    // A refused address looks like a failed connect with errno EACCES, so callers need no separate
    // path.
    if (const TConnectCheck check = g_connectCheck.load(); check && !check(address)) {
        errno = EACCES;
        return false;
    }
    return connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != -1;
}

int32_t Receive(int32_t handle, uint8_t* buffer, uint32_t length) {
    ssize_t n;
    do {
        n = recv(handle, buffer, length, 0);
    } while (n == -1 && errno == EINTR);
    return static_cast<int32_t>(n);
}

int32_t ReceiveFrom(int32_t handle, uint8_t* buffer, uint32_t length) {
    ssize_t n;
    do {
        n = recvfrom(handle, buffer, length, 0, nullptr, nullptr);
    } while (n == -1 && errno == EINTR);
    return static_cast<int32_t>(n);
}

int32_t WaitWritable(int32_t handle, uint32_t seconds) {
    if (handle < 0)
        return -1; // select refuses a handle that is none
    pollfd p{handle, POLLOUT, 0};
    const int r = poll(&p, 1, static_cast<int>(seconds) * 1000);
    // An interrupted poll counts as a time-out (0), so the caller just waits again. An error or
    // hang-up on the socket comes back as writable (1), and the following send reports it.
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    if (r == 0)
        return 0;
    return (p.revents & POLLNVAL) ? -1 : 1;
}

int32_t SendBytes(int32_t handle, const uint8_t* data, uint32_t length) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
    return static_cast<int32_t>(send(handle, data, length, MSG_NOSIGNAL));
}

int32_t SendBytesTo(int32_t handle, TSocketAddress& address, uint16_t port, const uint8_t* data, uint32_t length) {
    // The port is written into the caller's record, which keeps it for later sends.
    address.sin_port = htons(port);
    return static_cast<int32_t>(sendto(handle, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                                       sizeof(address)));
}

bool ShutdownSocket(int32_t handle) { return shutdown(handle, SHUT_RDWR) == 0; }

bool SetNoDelay(int32_t handle) {
    const int on = 1;
    return setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == 0;
}

bool CloseSocketHandle(int32_t handle) {
    // Shutdown comes before close so that a thread blocked on this handle wakes; its result is not
    // checked.
    shutdown(handle, SHUT_RDWR);
    return close(handle) != -1;
}

// errno belongs to the calling thread and must be read right after the failing call, before
// another call changes it.
bool LastErrorWasAddressInUse() { return errno == EADDRINUSE; }

// The previous check comes back so that a test can put it back afterwards.
TConnectCheck SetConnectCheck(TConnectCheck check) { return g_connectCheck.exchange(check); }

} // namespace dez::sock
