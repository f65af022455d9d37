/*
 * Runs the read loop of one connected socket as a task and passes each cut pack to the endpoint's
 * receiver. ReceiveLoop reads into one reused chunk buffer and waits while the shared read budget
 * has no room. It then feeds CFrameCutter, which calls CReceiverSink for every complete pack. The
 * sink ends the feed when the application stops, or when the receiver is detached or stopping. The
 * endpoint is locked only briefly, so it may go away between chunks, which ends the loop.
 */
#include "net/connection_task.h"

#include <vector>

#include "foundation/core/exception.h"
#include "foundation/string_format.h"
#include "net/frame_cutter.h"
#include "net/read_budget.h"
#include "net/socket_api.h"
#include "runtime/application.h"
#include "runtime/log_item.h"
#include "runtime/trace.h"

namespace dez::sock {

namespace {

TTraceParams Params(uint32_t level, int32_t marker = 0) {
    TTraceParams params(marker);
    params.level = level;
    return params;
}

std::string EndpointName(const std::weak_ptr<CSocketConnection>& endpoint) {
    const auto locked = endpoint.lock();
    return locked ? locked->GetAddressText() : std::string();
}

// Delivers the packs of one chunk to the endpoint's receiver.
class CReceiverSink : public IPackSink {
public:
    CReceiverSink(CSocketConnection& endpoint, uint32_t connectionId)
        : m_endpoint(endpoint), m_connectionId(connectionId) {}

    bool CanGoOn() override {
        if (!application::IsStopping())
            return true;
        Trace(Params(3), "CConnectionTask: Application has stopped");
        return false;
    }
    // The receiver is fetched for each pack, so a Stop that clears the receive interface ends
    // delivery at the next pack.
    bool Deliver(std::shared_ptr<QBuffer>& pack) override {
        comm::CDataProcessInterface* receiver = m_endpoint.GetReceiveInterface();
        if (!receiver || receiver->IsStopping()) {
            Trace(Params(3), "CConnectionTask: Interface has stopped");
            return false;
        }
        receiver->WhenReceive(pack, m_connectionId);
        return true;
    }

private:
    CSocketConnection& m_endpoint;
    uint32_t m_connectionId;
};

} // namespace

// The CTask base is built before the members, so the task name reads the endpoint before
// m_endpoint takes it by move.
CSocketConnection::CConnectionTask::CConnectionTask(std::weak_ptr<CSocketConnection> endpoint,
                                                    std::shared_ptr<CSocket> socket)
    : CTask(Format("CSocketConnection::CConnectionTask '%s'", EndpointName(endpoint).c_str())),
      m_endpoint(std::move(endpoint)), m_socket(std::move(socket)) {}

bool CSocketConnection::CConnectionTask::Execute() {
    ReceiveLoop();
    return true;
}

void CSocketConnection::CConnectionTask::ReceiveLoop() {
    // Sockets of type 1 report every pack as connection 0; all others use the socket's own id.
    const uint32_t connectionId = m_socket->GetSocketType() == 1 ? 0 : m_socket->GetId();
    bool packed;
    {
        // Locked only to read the packed flag, so the loop itself does not keep the endpoint
        // alive.
        const auto endpoint = m_endpoint.lock();
        if (!endpoint) {
            Trace(Params(1, MarkerWarning), "CConnectionTask: null socket connection");
            return;
        }
        packed = endpoint->IsPacked();
    }
    const auto budget = std::make_shared<CReadBudget>();
    CFrameCutter cutter(packed, budget);
    std::vector<uint8_t> chunk(kChunkSize);
    try {
        for (;;) {
            // Too much of this connection still held: read again once it falls.
            while (!budget->WaitForRoom(100) && !m_socket->IsShutDown() && !application::IsStopping()) {
            }
            const int32_t handle = m_socket->GetHandle();
            const int32_t got = m_socket->GetSocketType() == 0 ? Receive(handle, chunk.data(), kChunkSize)
                                                               : ReceiveFrom(handle, chunk.data(), kChunkSize);
            // A read woken by a local shutdown gives 0 too: that is no peer's end.
            if (got < 0 || (got == 0 && m_socket->IsShutDown()))
                throw CException("Error data reading from the remote host", 1);
            // Zero without a local shutdown means the peer closed; it is thrown like an error so
            // the receiver learns of it through OnExit.
            if (got == 0)
                throw CException(Format("No more data for socket %d, connection stopped", handle), 1);
            // Held while the chunk is fed, so the sink's reference to the endpoint stays valid.
            const auto endpoint = m_endpoint.lock();
            if (!endpoint) {
                Trace(Params(1, MarkerWarning), "CConnectionTask: null socket connection");
                return;
            }
            CReceiverSink sink(*endpoint, connectionId);
            // A false feed ends quietly, with no OnExit and no stop trace.
            if (!cutter.Feed(chunk.data(), static_cast<uint64_t>(got), sink))
                return;
        }
    } catch (const CException& e) {
        const CError reason(e.what(), e.GetCode());
        // OnExit is called only if the endpoint and its receiver still exist.
        if (const auto endpoint = m_endpoint.lock())
            if (comm::CDataProcessInterface* receiver = endpoint->GetReceiveInterface())
                receiver->OnExit(reason, connectionId);
    } catch (const std::exception& e) {
        // Other exceptions are only traced, and the receiver gets no OnExit.
        Trace(Params(1, MarkerError), "CConnectionTask::Execute: %s", e.what());
    } catch (...) {
        WriteLogItem(3, "CConnectionTask::Execute: Unexpected error", 32);
    }
    // Reached only after a caught exception; the returns above skip this trace.
    if (const auto endpoint = m_endpoint.lock())
        Trace(Params(3), "- - - -%s: stopped connection %d", endpoint->GetAddressText().c_str(),
              static_cast<int>(m_socket->GetId()));
}

} // namespace dez::sock
