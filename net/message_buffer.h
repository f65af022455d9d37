// Buffering handlers: they collect the messages delivered to them and pass
// them on to a target handler once per period, from their own repeating
// task at the task manager's monitor. CWrapperForRecentMsgFrom keeps only
// the newest message of each originator per period and counts the skipped
// ones in the trace counter "WrapperForRecentMsg: skipped %n messages".
// Locks: the buffer has its own lock, held to add records and to take them
// all out; the target is called outside it. The buffer is destroyed only
// after its repeating task has been removed (StopRepeat, in the destructor).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/message_handler.h"
#include "runtime/monitor.h"
#include "runtime/sync/critical.h"

namespace dez::message {

class CBufMessageHandler : public CMessageHandler, public tm::CMonitorRepeatObject {
public:
    struct TBuf {
        TBuf(const CProcessHeader& header, std::shared_ptr<CMessage> message)
            : header(header), message(std::move(message)) {}
        CProcessHeader header;
        std::shared_ptr<CMessage> message;
    };
    using TBufList = std::vector<std::shared_ptr<TBuf>>;

    CBufMessageHandler(std::shared_ptr<CMessageHandler> target, int64_t periodMs);
    ~CBufMessageHandler() override;

    // Buffers the message with a copy of the header.
    void Process(std::shared_ptr<CMessage>& message, const CProcessHeader& header) override;
    // Called under the buffer's lock; appends.
    virtual void Add(std::shared_ptr<TBuf> record);
    // One period: hands every buffered record to the target, in order.
    bool Execute() override;

    size_t GetBufferedCount() { return m_buffer.GetSize(); }

protected:
    // For derived classes, under the buffer's lock.
    TBufList& Buffer() { return *m_buffer; }

private:
    std::shared_ptr<CMessageHandler> m_target;
    CCriticalObject<TBufList, CLockObject> m_buffer;
};

class CWrapperForRecentMsgFrom : public CBufMessageHandler {
public:
    CWrapperForRecentMsgFrom(std::shared_ptr<CMessageHandler> target, int64_t periodMs);

    // Drops the buffered records of the new record's originator first.
    void Add(std::shared_ptr<TBuf> record) override;
};

} // namespace dez::message
