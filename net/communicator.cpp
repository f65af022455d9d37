/*
 * Builds message packets and sends them, and receives packets through the listening socket it
 * inherits. PrepareMessage saves the body and fills the information header, and BuildPacket puts
 * both headers in front of the body. SendPrepared then writes the packet to an outgoing socket, or
 * passes it straight to WhenReceive with connection id 0 when that socket's connection has this
 * communicator's own address. Stop detaches the receive interface before stopping the socket side.
 */
#include "net/communicator.h"

#include <cctype>

namespace dez::sock {

CCommunicator::CCommunicator(const tools::CRangeSet& ports, uint32_t socketType, uint8_t packed)
    : CSocketIn(ports, socketType, packed) {
    // From here on, packs read on the connection go to this object's WhenReceive; Stop clears it
    // again.
    m_connection->SetReceiveInterface(this);
}

CCommunicator::~CCommunicator() {
    Stop();
    // Packets queued before the stop are decoded while this object is whole.
    WaitForQueue();
}

void CCommunicator::PrepareMessage(const message::CMessage& message, uint64_t growStep, QBuffer& body,
                                   comm::CMessageInfoHeader& info) {
    // The caller's buffer is replaced, so any earlier content or grow step is dropped.
    body = QBuffer(0, growStep);
    message.Save(body);
    info.SetTypeName(message.GetTypeName());
    info.SetCategory(message.GetCategory());
    info.SetPriority(message.GetPriority());
    info.SetReceiptFlag(0);
}

std::shared_ptr<QBuffer> CCommunicator::BuildPacket(const uint8_t* body, uint64_t bodySize,
                                                    comm::CMessageInfoHeader& info, message::CProcessHeader& header) {
    // The grow step is the body size plus 200, leaving room for the two headers in front of the
    // body.
    auto packet = std::make_shared<QBuffer>(0, bodySize + 200);
    info.Save(*packet);
    header.Save(*packet);
    packet->Add(body, bodySize);
    return packet;
}

bool CCommunicator::SendMessage(CSocketOut& socket, message::CMessage& message, uint32_t datagramPort,
                                message::CProcessHeader& header, CError& error) {
    QBuffer body(0, kBodyGrowStep);
    comm::CMessageInfoHeader info;
    PrepareMessage(message, kBodyGrowStep, body, info);
    return SendPrepared(socket, body.GetData(), body.GetSize(), datagramPort, info, header, error);
}

bool CCommunicator::SendPrepared(CSocketOut& socket, const uint8_t* body, uint64_t bodySize, uint32_t datagramPort,
                                 comm::CMessageInfoHeader& info, message::CProcessHeader& header, CError& error) {
    std::shared_ptr<QBuffer> packet = BuildPacket(body, bodySize, info, header);
    // Equal addresses mean the packet would come back to this listener, so it is delivered in
    // place and this path always returns true.
    if (socket.GetConnection()->GetAddress() == m_connection->GetAddress()) {
        WhenReceive(packet, 0);
        return true;
    }
    return socket.Send(packet->GetData(), packet->GetSize(), datagramPort, error);
}

bool CCommunicator::SendToSelf(message::CMessage& message) {
    QBuffer body(0, kBodyGrowStep);
    comm::CMessageInfoHeader info;
    PrepareMessage(message, kBodyGrowStep, body, info);
    message::CProcessHeader header;
    header.AddSender(m_connection->GetAddress());
    std::shared_ptr<QBuffer> packet = BuildPacket(body.GetData(), body.GetSize(), info, header);
    WhenReceive(packet, 0);
    return true;
}

// Compares only the host, byte by byte after upper-casing, so "LocalHost" matches "localhost"; a
// different length fails at once.
bool CCommunicator::IsLocalHost(const std::string& host) {
    const std::string own = m_connection->GetAddress().host;
    if (own.size() != host.size())
        return false;
    for (size_t i = 0; i < own.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(own[i])) != std::toupper(static_cast<unsigned char>(host[i])))
            return false;
    return true;
}

void CCommunicator::Stop() {
    // Cleared first so that the receiver sinks of running connections see no interface and stop
    // delivering.
    m_connection->SetReceiveInterface(nullptr);
    CSocketIn::Stop();
}

} // namespace dez::sock
