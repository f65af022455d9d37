// Thin wrappers over the POSIX socket calls, one per call the socket layer
// makes; each returns what the call returns, without error texts (callers
// make those). IPv4 only. Handles are created close-on-exec; every send
// passes MSG_NOSIGNAL, so no process needs SIGPIPE ignored; waits use poll,
// which takes handles of any number. A shutdown wakes a thread blocked in
// accept, recv or connect on the handle at once, so closing is split in
// two: ShutdownSocket ends the connection, CloseSocketHandle also frees
// the number (which the system reuses at once).
// Tests install a connect check: every ConnectSocket asks it first and
// fails without connecting when it refuses the address.
// Any thread; nothing here keeps state apart from the check.
#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace dez::sock {

// The 16-byte IPv4 socket address record (family 2, port and address in
// network order, 8 zero bytes).
using TSocketAddress = sockaddr_in;
static_assert(sizeof(TSocketAddress) == 16, "the IPv4 socket address record has 16 bytes");

// 0 = stream (TCP), any other value = datagram (UDP).
int32_t CreateSocket(uint32_t socketType);
// Any address, the port (0: the system picks and `port` reads it back).
// Stream sockets get SO_REUSEADDR first, so that a restarted listener gets
// its port back although old connections linger in TIME_WAIT.
bool BindSocket(int32_t handle, TSocketAddress& address, uint32_t& port);
// Backlog 0 means 5.
bool ListenSocket(int32_t handle, uint32_t backlog);
int32_t AcceptSocket(int32_t handle);
bool ConnectSocket(int32_t handle, const TSocketAddress& address);
int32_t Receive(int32_t handle, uint8_t* buffer, uint32_t length);
int32_t ReceiveFrom(int32_t handle, uint8_t* buffer, uint32_t length);
// -1 error, 0 time-out, 1 writable.
int32_t WaitWritable(int32_t handle, uint32_t seconds);
int32_t SendBytes(int32_t handle, const uint8_t* data, uint32_t length);
int32_t SendBytesTo(int32_t handle, TSocketAddress& address, uint16_t port, const uint8_t* data, uint32_t length);
bool ShutdownSocket(int32_t handle);
// TCP_NODELAY: a frame goes out without waiting for the last one's ACK.
bool SetNoDelay(int32_t handle);
// Shutdown, then close; false when the close fails.
bool CloseSocketHandle(int32_t handle);
// Whether the last failed call of this thread said the address is in use.
bool LastErrorWasAddressInUse();

// The connect check: true lets the connect go on.
using TConnectCheck = bool (*)(const TSocketAddress& address);
// Installs the check (null removes it); the previous one comes back.
TConnectCheck SetConnectCheck(TConnectCheck check);

} // namespace dez::sock
