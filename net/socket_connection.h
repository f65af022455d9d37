// One socket endpoint: its address (port, host, id text of the listening
// socket that owns it), the resolved IPv4 socket address record, the
// packed flag (every pack preceded by its 64-bit size) and the receiver of
// complete packs. Always a shared object: its listening or outgoing socket
// holds it, its receive tasks hold it weakly and lock it once per chunk.
// The receiver pointer is read and written under its own recursive lock
// and called after the lock is released, so detaching does not wait for a
// call under way. The address is copied in and out under a lock of its
// own (receive tasks trace it while a bind changes it); the record
// belongs to the owner's bind or connect lock.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/address.h"
#include "foundation/core/noncopyable.h"
#include "net/data_process.h"
#include "net/socket_api.h"
#include "runtime/sync/critical.h"

namespace dez::sock {

class CSocket;

class CSocketConnection : public CNonCopyable {
public:
    class CConnectionTask;

    CSocketConnection(const char* host, uint32_t port, uint8_t packed);
    ~CSocketConnection() override = default;

    // Null detaches. Traces the change at trace level 3 and above.
    void SetReceiveInterface(comm::CDataProcessInterface* receiver);
    comm::CDataProcessInterface* GetReceiveInterface() { return m_receiver.Get(); }

    CAddress GetAddress() const { return m_address.Get(); }
    void SetAddress(const CAddress& address) { m_address.Set(address); }
    std::string GetAddressText() const { return m_address.Get().ToString(); }
    TSocketAddress& GetSocketAddress() { return *m_socketAddress; }
    uint8_t GetPacked() const { return m_packed; }
    bool IsPacked() const { return m_packed != 0; }

private:
    CCriticalValue<CAddress> m_address;
    CCriticalPointer<comm::CDataProcessInterface, CLockObject> m_receiver;
    std::unique_ptr<TSocketAddress> m_socketAddress;
    uint8_t m_packed;
};

// The endpoint of a listening or outgoing socket.
class CSocketBase {
public:
    explicit CSocketBase(std::shared_ptr<CSocketConnection> connection) : m_connection(std::move(connection)) {}

    const std::shared_ptr<CSocketConnection>& GetConnection() const { return m_connection; }

protected:
    std::shared_ptr<CSocketConnection> m_connection;
};

} // namespace dez::sock
