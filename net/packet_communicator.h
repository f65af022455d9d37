// The receiving side of messages: complete packets from the connections'
// receive tasks are checked (length, protocol version), queued on one
// sequential context and decoded there one after another in the order
// WhenReceive queued them: the information header (category, type name),
// the process header (with the connection id and receive time), then the
// message, created through the message processor and dispatched to its
// handlers. The packet: information header (the 14-byte message header,
// category and type name as NUL-terminated texts), process header, the
// message's own Save.
// Threads: WhenReceive on many connection threads at once (it only checks
// and queues); decoding on the context; the destructor waits for the
// queue. Failures: a short or foreign packet is traced and dropped; a
// decoding error is traced with the originator and the packet dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/buffer.h"
#include "net/data_process.h"
#include "net/message.h"
#include "net/message_processor.h"
#include "net/process_header.h"
#include "runtime/context.h"
#include "runtime/task.h"

namespace dez::comm {

class CMessageInfoHeader : public message::CEmptyMessage {
public:
    CMessageInfoHeader() = default;
    CMessageInfoHeader(const std::string& typeName, const std::string& category, uint8_t priority)
        : message::CEmptyMessage(typeName, category) {
        SetPriority(priority);
    }

    // The 14-byte header (a new id of its own, receipt flag 0), then the
    // category and the type name.
    bool Save(QBuffer& buffer) const override;
    void Load(serial::TReadPtr& cursor) override;
};

class CMessageCommunicator : public CDataProcessInterface {
public:
    static constexpr const char* kReceivePrefix = "CMessageCommunicator::WhenReceive: ";

    // One accepted packet waiting for its turn on the context.
    class CItemProcTask : public CTaskObject<CMessageCommunicator> {
    public:
        CItemProcTask(CMessageCommunicator* owner, std::shared_ptr<QBuffer> pack, uint32_t connectionId,
                      int64_t receiveTime);
        bool Execute() override;

        std::shared_ptr<QBuffer>& GetPack() { return m_pack; }
        uint32_t GetConnectionId() const { return m_connectionId; }
        int64_t GetReceiveTime() const { return m_receiveTime; }

    private:
        std::shared_ptr<QBuffer> m_pack;
        uint32_t m_connectionId;
        int64_t m_receiveTime;
    };

    // Throws EInvalidSubsystem when the application has no message processor.
    CMessageCommunicator();
    ~CMessageCommunicator() override;

    void WhenReceive(std::shared_ptr<QBuffer>& pack, uint32_t connectionId) override;
    // Creates the message, loads it from the body and dispatches it; every
    // failure is an exception (traced by ProcessQueueItem).
    virtual void ProcessMessage(CMessageInfoHeader& info, uint64_t infoLength, message::CProcessHeader& header,
                                uint64_t headerLength, std::shared_ptr<QBuffer>& pack);
    void ProcessQueueItem(CItemProcTask& item);

    message::CMessageProcessor& GetProcessor() { return m_processorSub->GetProcessor(); }
    // Waits until every packet queued before the call has been decoded;
    // never from a decoding task.
    void WaitForQueue() { m_context.WaitForThisTask(); }

protected:
    tm::CContext m_context;
    std::shared_ptr<message::CMessageProcessorSub> m_processorSub;
};

} // namespace dez::comm
