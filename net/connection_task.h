// The receive loop of one connected socket, outgoing or accepted: reads
// chunks of at most 32000 bytes, cuts them into packs (CFrameCutter) and
// hands each complete pack with the connection id to the endpoint's
// receiver, looked up under the endpoint's lock for each pack and called
// after the lock is released. It ends when the read fails or gives 0
// (peer closed, or the socket shut down here, which counts as a failed
// read), on a framing error, when the endpoint is gone, when the receiver
// is detached or stopping, or when the application stops; framing and
// read errors reach the receiver's OnExit. Runs on one worker thread; it
// holds the socket (shared) and the endpoint (weakly) and never closes
// the socket itself. Execute always returns true.
#pragma once

#include <cstdint>
#include <memory>

#include "net/socket.h"
#include "net/socket_connection.h"
#include "runtime/task.h"

namespace dez::sock {

class CSocketConnection::CConnectionTask : public CTask {
public:
    static constexpr uint32_t kChunkSize = 32000;

    CConnectionTask(std::weak_ptr<CSocketConnection> endpoint, std::shared_ptr<CSocket> socket);

    bool Execute() override;

    const std::shared_ptr<CSocket>& GetSocket() const { return m_socket; }

protected:
    // The loop itself; derived tasks add their bookkeeping around it.
    void ReceiveLoop();

    std::weak_ptr<CSocketConnection> m_endpoint;
    std::shared_ptr<CSocket> m_socket;
};

} // namespace dez::sock
