// Messages: every unit that components exchange, and every event posted
// inside a process. A message has a category, a type name (its class's wire
// name), a priority (0, 127, 128, 129 or 255), a receipt flag and a 64-bit
// id, and writes itself after a 14-byte header: u32 protocol version
// 20210403, u8 priority, u64 id, u8 receipt flag. It is also a CError, so
// that it can carry a code and a text.
// Threads: a message is built and saved (or its id read) by one thread and
// only read once it is shared; the id is given lazily, without a lock, from
// the application's locked sequence. Failures: Load throws CException 120
// for another protocol version, 121 for an invalid priority, "Invalid
// deserialization" (1) for a read past the input window.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/error.h"
#include "foundation/serial_object.h"

namespace dez::message {

class CProcessHeader;

inline constexpr uint32_t kProtocolVersion = 20210403;
inline constexpr uint64_t kMessageHeaderSize = 14;

class CMessage : public serial::CSerialObject, public CError {
public:
    CMessage(const std::string& category, uint8_t priority, uint8_t receiptFlag)
        : m_category(category), m_priority(priority), m_receiptFlag(receiptFlag) {}

    // The header; derived classes call it first, then write their fields.
    bool Save(QBuffer& buffer) const override;
    void Load(serial::TReadPtr& cursor) override;
    virtual const char* GetTypeName() const = 0;
    // Only classes that keep their type name as data take it.
    virtual void SetTypeName(const std::string&) {}
    // The error-handler category a failure of this message's handler is
    // reported to; none for every class here.
    virtual const char* GetErrorCategory() const { return nullptr; }

    // Gives the message the next number of the application's sequence when
    // it has none yet.
    uint64_t GetID() const;
    void SetID(uint64_t id) { m_id = id; }

    const std::string& GetCategory() const { return m_category; }
    void SetCategory(const std::string& category) { m_category = category; }
    uint8_t GetPriority() const { return m_priority; }
    void SetPriority(uint8_t priority) { m_priority = priority; }
    uint8_t GetReceiptFlag() const { return m_receiptFlag; }
    void SetReceiptFlag(uint8_t flag) { m_receiptFlag = flag; }

    std::string GetFullName() const { return MakeFullName(m_category, GetTypeName()); }
    static std::string MakeFullName(const std::string& category, const std::string& type) {
        return category + ":" + type;
    }
    static bool IsValidPriority(uint8_t priority) {
        return priority == 0 || priority == 127 || priority == 128 || priority == 129 || priority == 255;
    }

    // True when the header's receive time is at most limitSeconds ago;
    // otherwise traces the message as too old and gives false.
    bool IsActual(const CProcessHeader& header, int64_t limitSeconds) const;

private:
    std::string m_category;
    uint8_t m_priority;
    uint8_t m_receiptFlag;
    mutable uint64_t m_id = 0;
};

// A message whose type name is data: the base of the packet's information
// header and of messages built from raw data.
class CEmptyMessage : public CMessage {
public:
    CEmptyMessage() : CMessage(std::string(), 128, 0) {}
    CEmptyMessage(const std::string& typeName, const std::string& category)
        : CMessage(category, 128, 0), m_typeName(typeName) {}

    const char* GetTypeName() const override { return m_typeName.c_str(); }
    void SetTypeName(const std::string& typeName) override { m_typeName = typeName; }

private:
    std::string m_typeName;
};

// The base of events a component posts to its own processor; never sent.
class CEventMessage : public CMessage {
public:
    CEventMessage() : CMessage("_cat_message_event", 129, 0) {}
};

// The clock of the age test, in whole seconds since 1970 (UTC); a test
// puts its own in place and gets the previous one back. Null restores the
// wall clock.
using TSecondsClock = int64_t (*)();
TSecondsClock SetMessageClock(TSecondsClock clock);
int64_t GetMessageClockSeconds();

} // namespace dez::message
