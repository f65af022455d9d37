/*
 * Builds the endpoint with a zeroed address record, and replaces its receiver under the receiver
 * lock, tracing each change.
 */
#include "net/socket_connection.h"

#include <cstring>

#include "foundation/string_format.h"
#include "runtime/colour.h"
#include "runtime/trace.h"
#include "runtime/trace_table.h"

namespace dez::sock {

CSocketConnection::CSocketConnection(const char* host, uint32_t port, uint8_t packed)
    : m_address(CAddress(static_cast<int32_t>(port), host ? host : "")), m_socketAddress(std::make_unique<TSocketAddress>()),
      m_packed(packed) {
    std::memset(m_socketAddress.get(), 0, sizeof(TSocketAddress));
}

void CSocketConnection::SetReceiveInterface(comm::CDataProcessInterface* receiver) {
    CLockGuard guard(m_receiver);
    // On a detach the trace names the receiver being dropped, read before the write and still
    // under the lock.
    if (application::IsTraceLevel3()) {
        const bool attach = receiver != nullptr;
        CTraceTable table;
        table.AddLine(Format("SOCKET RECEIVE INTERFACE | %p | FOR %s | %s",
                             static_cast<void*>(attach ? receiver : m_receiver.GetData()),
                             GetAddressText().c_str(),
                             ColourText(attach ? "HAS BEEN ATTACHED" : "HAS BEEN DETACHED",
                                        TColourPair{attach ? 11u : 13u, 0u})
                                 .c_str()));
        Trace(TTraceParams(), "%s", table.ToString().c_str());
    }
    m_receiver.GetData() = receiver;
}

} // namespace dez::sock
