/*
 * Implements the receive path. WhenReceive checks each packet's length and protocol version and
 * queues a CItemProcTask on the sequential context. The task calls ProcessQueueItem, which reads
 * the information header and then the process header from the front of the packet. ProcessMessage
 * then creates the message by category and type through the processor, loads the body and
 * dispatches it. CMessageInfoHeader's Save and Load are that information header's wire form, and
 * decoding errors are caught and traced inside ProcessQueueItem.
 */
#include "net/packet_communicator.h"

#include <cstring>

#include "foundation/core/clock.h"
#include "foundation/serial.h"
#include "foundation/string_format.h"
#include "runtime/log_item.h"
#include "runtime/trace.h"

namespace dez::comm {

namespace {

TTraceParams Params(uint32_t level, int32_t marker, int32_t category = 0) {
    TTraceParams params(marker);
    params.level = level;
    params.category = category;
    return params;
}

// The first four bytes as a little-endian u32: bytes 01 00 00 00 give 1; the caller's size check
// makes sure they are present.
uint32_t ReadVersion(const QBuffer& pack) {
    const uint8_t* p = pack.GetData();
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

// The && chain stops at the first failed write and returns false.
bool CMessageInfoHeader::Save(QBuffer& buffer) const {
    return message::CEmptyMessage::Save(buffer) && buffer.AddString(GetCategory().c_str()) &&
           buffer.AddString(GetTypeName());
}

// Reads in the same order Save writes: base header, category, type name.
void CMessageInfoHeader::Load(serial::TReadPtr& cursor) {
    message::CEmptyMessage::Load(cursor);
    std::string category, typeName;
    serial::ReadString(cursor, category, this);
    serial::ReadString(cursor, typeName, this);
    SetCategory(category);
    SetTypeName(typeName);
}

CMessageCommunicator::CItemProcTask::CItemProcTask(CMessageCommunicator* owner, std::shared_ptr<QBuffer> pack,
                                                   uint32_t connectionId, int64_t receiveTime)
    : CTaskObject<CMessageCommunicator>(owner), m_pack(std::move(pack)), m_connectionId(connectionId),
      m_receiveTime(receiveTime) {
    SetName(GetRegisteredTypeName(GetTypeName<CItemProcTask>()));
}

bool CMessageCommunicator::CItemProcTask::Execute() {
    GetOwner()->ProcessQueueItem(*this);
    return true;
}

// Holding the subsystem's shared_ptr keeps the processor alive as long as this communicator.
CMessageCommunicator::CMessageCommunicator() : m_processorSub(message::GetMessageProcessorSub()) {}

// Each queued task holds a raw pointer to this object, so the destructor waits for the queue
// before members go.
CMessageCommunicator::~CMessageCommunicator() { m_context.WaitForThisTask(); }

void CMessageCommunicator::WhenReceive(std::shared_ptr<QBuffer>& pack, uint32_t connectionId) {
    // Null or shorter than the message header: traced with its size (0 for null) and dropped.
    if (!pack || pack->GetSize() < message::kMessageHeaderSize) {
        Trace(Params(3, MarkerError), "%sInvalid message header, size=%d: ignored", kReceivePrefix,
              static_cast<int>(pack ? pack->GetSize() : 0));
        return;
    }
    const uint32_t version = ReadVersion(*pack);
    if (version != message::kProtocolVersion) {
        Trace(Params(1, MarkerError), "%sNot compartible version %u (must be %u): ignored", kReceivePrefix, version,
              message::kProtocolVersion);
        return;
    }
    // Receive time in whole seconds, taken when queued rather than when decoded: 12,999 ms gives
    // 12.
    const int64_t now = GetCurrentTimeMs() / 1000;
    // The task takes its own reference to the pack, so the caller may drop its pointer after
    // return.
    m_context.Execute(std::make_shared<CItemProcTask>(this, pack, connectionId, now));
}

void CMessageCommunicator::ProcessQueueItem(CItemProcTask& item) {
    CMessageInfoHeader info;
    message::CProcessHeader header;
    // Receiver-side fields; Load does not touch them, so they survive the parsing below.
    header.SetConnectionId(item.GetConnectionId());
    header.SetReceiveTime(item.GetReceiveTime());
    std::shared_ptr<QBuffer>& pack = item.GetPack();
    try {
        const uint8_t* start = pack->GetData();
        const uint64_t size = pack->GetSize();
        // LoadFromBuffer returns the position after what it read. Example: the 14-byte header,
        // "cat" and "T" with their NULs give an info length of 20.
        const uint8_t* afterInfo = info.LoadFromBuffer(start, size);
        const uint64_t infoLength = static_cast<uint64_t>(afterInfo - start);
        // The process header gets only the bytes left after the information header.
        const uint8_t* afterHeader = header.LoadFromBuffer(afterInfo, size - infoLength);
        const uint64_t headerLength = static_cast<uint64_t>(afterHeader - afterInfo);
        ProcessMessage(info, infoLength, header, headerLength, pack);
    } catch (const std::exception& e) {
        // The sender is the path's first entry, or an empty address when Load failed before
        // committing the path.
        const CAddress originator = header.GetSender();
        Trace(Params(1, MarkerError, -1), "CMessageCommunicator::ProcessQueueItem (%s): \"%s\"; Originator: \"%s\"",
              info.GetFullName().c_str(), e.what(),
              Format("%s/%d", originator.host.c_str(), static_cast<int>(originator.port)).c_str());
    } catch (...) {
        // Exceptions not derived from std::exception are logged with the message's full name only.
        CLogItem log(4, "CMessageCommunicator::ProcessQueueItem (%fulltype): \"UNKNOWN ERROR\"", 32);
        log.SetParam("fulltype", info.GetFullName());
        application::Log(log);
    }
}

void CMessageCommunicator::ProcessMessage(CMessageInfoHeader& info, uint64_t infoLength,
                                          message::CProcessHeader& header, uint64_t headerLength,
                                          std::shared_ptr<QBuffer>& pack) {
    message::CMessageProcessor& processor = GetProcessor();
    std::unique_ptr<message::CMessage> created =
        processor.CreateMessage(info.GetCategory().c_str(), info.GetTypeName());
    // The message keeps its packet: the connection's bytes count until both go.
    std::shared_ptr<QBuffer> keep = pack;
    // release hands ownership to the shared_ptr; the deleter's copy of keep is dropped only when
    // the last message reference goes.
    std::shared_ptr<message::CMessage> message(created.release(), [keep](message::CMessage* m) { delete m; });
    // Example: info length 20 and header length 12 make the body start at byte 32, with size - 32
    // bytes to load.
    const uint64_t skip = infoLength + headerLength;
    message->LoadFromBuffer(pack->GetData() + skip, pack->GetSize() - skip);
    // Any exception from dispatch, such as a missing category or handler, reaches the catch in
    // ProcessQueueItem.
    processor.ProcessMessage(message, header);
}

} // namespace dez::comm
