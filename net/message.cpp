/*
 * Implements the message header's wire form and the age test. Save writes version, priority, id
 * and receipt flag, 14 bytes in all. Load reads them in the same order and checks version and
 * priority before storing them. The age test reads a replaceable process-wide clock held in an
 * atomic function pointer.
 */
#include "net/message.h"

#include <atomic>

#include "foundation/core/clock.h"
#include "foundation/core/exception.h"
#include "foundation/serial.h"
#include "foundation/string_format.h"
#include "foundation/time.h"
#include "net/process_header.h"
#include "runtime/next_id.h"
#include "runtime/trace.h"

namespace dez::message {

namespace {

int64_t WallClockSeconds() { return GetCurrentTimeMs() / 1000; }

std::atomic<TSecondsClock> g_clock{&WallClockSeconds};

} // namespace

// exchange hands back the previous clock, so a test can put it back afterwards.
TSecondsClock SetMessageClock(TSecondsClock clock) { return g_clock.exchange(clock ? clock : &WallClockSeconds); }

int64_t GetMessageClockSeconds() { return g_clock.load()(); }

uint64_t CMessage::GetID() const {
    // Zero means no id yet, so a message loaded with id 0 gets a fresh one on its next GetID.
    if (m_id == 0)
        m_id = static_cast<uint64_t>(application::GetNextID());
    return m_id;
}

bool CMessage::Save(QBuffer& buffer) const {
    serial::WriteUInt32(buffer, kProtocolVersion);
    serial::WriteUInt8(buffer, m_priority);
    serial::WriteUInt64(buffer, GetID());
    // Saving also assigns an id when the message has none.
    return serial::WriteUInt8(buffer, m_receiptFlag);
}

void CMessage::Load(serial::TReadPtr& cursor) {
    const uint32_t version = serial::ReadUInt32(cursor, this);
    if (version != kProtocolVersion)
        throw CException(Format("Not compartible version %d (must be %d): ignored", static_cast<int>(version),
                                static_cast<int>(kProtocolVersion)),
                         120);
    const uint8_t priority = serial::ReadUInt8(cursor, this);
    if (!IsValidPriority(priority))
        throw CException(Format("Invalid message priority %d", static_cast<int>(priority)), 121);
    m_priority = priority;
    m_id = serial::ReadUInt64(cursor, this);
    m_receiptFlag = serial::ReadUInt8(cursor, this);
}

bool CMessage::IsActual(const CProcessHeader& header, int64_t limitSeconds) const {
    const int64_t now = GetMessageClockSeconds();
    // Example: with now at 1000 and limit 10, a receive time of 990 passes and 989 fails.
    if (now - header.GetReceiveTime() <= limitSeconds)
        return true;
    TTraceParams params(MarkerWarning);
    params.level = 2;
    const CAddress sender = header.GetSender();
    const std::string from = Format("%s/%d", sender.host.c_str(), static_cast<int>(sender.port));
    // The receive time is kept in seconds; FormatTime is given milliseconds.
    const std::string at = FormatTime(header.GetReceiveTime() * 1000, "hh:mi:ss.TTT");
    Trace(params, "MESSAGE '%s' FROM '%s' RECEIVED AT '%s') IS TOO OLD, IGNORED", GetFullName().c_str(),
          from.c_str(), at.c_str());
    return false;
}

} // namespace dez::message
