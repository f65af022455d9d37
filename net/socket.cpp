/*
 * Wraps a socket handle with a process-unique id and a last error guarded by its own mutex. Attach
 * first shuts down and closes any current handle, Close only shuts down, and Release closes the
 * handle.
 */
#include "net/socket.h"

#include "net/socket_api.h"
#include "runtime/next_id.h"
#include "runtime/trace.h"

namespace dez::sock {

std::string SocketTypeToString(uint32_t type) {
    switch (type) {
    case 0:
        return "STREAM";
    case 1:
        return "DATAGRAMM";
    default:
        return "UNKNOWN";
    }
}

// Adopts an existing handle; its type is recorded as kNoType.
CSocket::CSocket(int32_t handle) : m_socketType(kNoType), m_id(static_cast<uint32_t>(application::GetNextID())) {
    Attach(handle);
}

CSocket::CSocket(uint32_t socketType)
    : m_socketType(socketType), m_id(static_cast<uint32_t>(application::GetNextID())) {
    Create();
}

CSocket::~CSocket() {
    Close();
    Release();
}

bool CSocket::Create() { return Attach(CreateSocket(m_socketType)); }

CError CSocket::GetLastError() const {
    std::lock_guard<std::mutex> guard(m_errorLock);
    return CError(*this);
}

void CSocket::SetLast(const char* text, uint32_t code) {
    std::lock_guard<std::mutex> guard(m_errorLock);
    Set(text, code);
}

bool CSocket::Attach(int32_t handle) {
    Close();
    Release();
    // Clears the error before taking the new handle.
    SetLast("", 0);
    // Reset so that the new handle can be shut down once.
    m_shutDown.store(false);
    m_handle.store(handle);
    if (handle != -1) {
        m_open.store(1);
        return true;
    }
    SetLast("Invalid socket", 1);
    return false;
}

void CSocket::Close() {
    SetLast("Closed", 1);
    // exchange makes the shutdown happen at most once per attached handle, even with concurrent
    // Close calls.
    if (m_open.load() && !m_shutDown.exchange(true))
        ShutdownSocket(m_handle.load());
}

void CSocket::Release() {
    if (!m_open.load())
        return;
    // On failure m_open stays set, so a later Release tries again.
    if (CloseSocketHandle(m_handle.load())) {
        m_open.store(0);
    } else {
        TTraceParams params;
        params.level = 1;
        Trace(params, "!#!#!#! socket closed ERROR");
    }
}

} // namespace dez::sock
