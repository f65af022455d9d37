// One operating-system socket. Its CError base is the socket's last error
// ("Closed" after a close, "Invalid socket" after a failed creation or
// attach). Close shuts the connection down, which wakes a thread blocked
// in accept, recv or connect on it at once, and remembers that it did so;
// the handle itself is closed only when the object goes (or Attach
// replaces it), so that no other thread can meet a reused number. Shared
// between its owner and its receive task through shared pointers; Close
// and the readers may run on different threads (the handle is atomic),
// Attach and Create only while nobody else uses the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"

namespace dez::sock {

// "STREAM" (0), "DATAGRAMM" (1), "UNKNOWN" otherwise.
std::string SocketTypeToString(uint32_t type);

class CSocket : public CError, public CNonCopyable {
public:
    static constexpr uint32_t kNoType = 0xFFFFFFFFu;

    // Around an existing handle (no socket type).
    explicit CSocket(int32_t handle);
    // A new socket of the type (0 stream, 1 datagram).
    explicit CSocket(uint32_t socketType);
    ~CSocket() override;

    bool Create();
    // Closes the old handle for good, then takes the new one; -1 fails
    // with "Invalid socket".
    bool Attach(int32_t handle);
    // Shuts down; "Closed".
    void Close();

    // A copy of the last error, taken under the error's lock (Close may
    // set it from another thread).
    CError GetLastError() const;

    int32_t GetHandle() const { return m_handle.load(); }
    uint32_t GetSocketType() const { return m_socketType; }
    uint32_t GetId() const { return m_id; }
    bool IsOpen() const { return m_open.load() != 0; }
    // True once Close has shut this handle down.
    bool IsShutDown() const { return m_shutDown.load(); }

private:
    void Release();
    void SetLast(const char* text, uint32_t code);

    mutable std::mutex m_errorLock;

    std::atomic<int32_t> m_handle{-1};
    std::atomic<uint8_t> m_open{0};
    uint32_t m_socketType;
    uint32_t m_id;
    std::atomic<bool> m_shutDown{false};
};

} // namespace dez::sock
