// The message communicator of a component: its listening socket (whose
// accepted connections all deliver to it) and the sending side. A message
// becomes one packet (information header, process header, body) built
// once per send and written through an outgoing socket behind its 64-bit
// size, or handed to its own receiving side with connection id 0 when the
// socket leads to its own listening address (port, host ignoring case,
// listener id). SendToSelf delivers locally without opening a socket.
// Threads: sends from any thread (the packet is private to the call, the
// socket locks its own sending); the accept process and the receive tasks
// as in CSocketIn; decoding on the communicator's context. Stop and the
// destructor wait for the accept process, the receive tasks and the
// decode queue, so they never run on one of those.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/core/error.h"
#include "net/packet_communicator.h"
#include "net/socket_in.h"
#include "net/socket_out.h"

namespace dez::sock {

class CCommunicator : public comm::CMessageCommunicator, public CSocketIn {
public:
    static constexpr uint64_t kBodyGrowStep = 200;

    CCommunicator(const tools::CRangeSet& ports, uint32_t socketType = 0, uint8_t packed = 1);
    ~CCommunicator() override;

    // The message's Save into `body` (grow step as given) and its
    // information header.
    static void PrepareMessage(const message::CMessage& message, uint64_t growStep, QBuffer& body,
                               comm::CMessageInfoHeader& info);
    bool SendMessage(CSocketOut& socket, message::CMessage& message, uint32_t datagramPort,
                     message::CProcessHeader& header, CError& error);
    bool SendPrepared(CSocketOut& socket, const uint8_t* body, uint64_t bodySize, uint32_t datagramPort,
                      comm::CMessageInfoHeader& info, message::CProcessHeader& header, CError& error);
    // Delivers the message to this communicator's own handlers (connection
    // id 0), the own listening address as its sender.
    bool SendToSelf(message::CMessage& message);
    bool IsLocalHost(const std::string& host);

    // Detaches from the connections, closes the listening socket and waits
    // for the accept process.
    void Stop() override;

    // The packet: information header, process header, body.
    static std::shared_ptr<QBuffer> BuildPacket(const uint8_t* body, uint64_t bodySize,
                                                comm::CMessageInfoHeader& info, message::CProcessHeader& header);
};

} // namespace dez::sock
