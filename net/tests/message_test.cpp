/*
 * Checks the fourteen-byte message header that CMessage saves and loads: four bytes of version,
 * one of priority, an eight-byte id and a one-byte receipt flag, laid out as the Header helper
 * writes them. Tests save messages through Saved and compare raw bytes, build headers by hand to
 * feed LoadFromBuffer, and check which error each malformed header raises. The MessageAge fixture
 * swaps the message clock for a fixed time in SetUp and restores the previous clock in TearDown,
 * so age checks give the same result on every run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/tests/test_support.h"
#include "net/message.h"
#include "net/process_header.h"
#include "runtime/tests/task_fixture.h"

namespace {

using dez::message::CEmptyMessage;
using dez::message::CEventMessage;
using dez::message::CMessage;
using dez::message::CProcessHeader;
using dez::test::Bytes;
using dez::test::ToBytes;

// Saves into a fresh buffer and returns its bytes; a failed Save is reported, but the bytes are
// still returned.
Bytes Saved(const CMessage& message) {
    QBuffer buffer;
    EXPECT_TRUE(message.Save(buffer));
    return ToBytes(buffer);
}

// Reads the eight id bytes in host order; the default offset 5 skips the four version bytes and
// the priority byte.
uint64_t IdAt(const Bytes& bytes, size_t at = 5) {
    uint64_t id = 0;
    std::memcpy(&id, bytes.data() + at, 8);
    return id;
}

// A header with the given version, priority, id and receipt flag.
Bytes Header(uint32_t version, uint8_t priority, uint64_t id, uint8_t receipt) {
    Bytes bytes(14);
    std::memcpy(bytes.data(), &version, 4);
    bytes[4] = priority;
    std::memcpy(bytes.data() + 5, &id, 8);
    bytes[13] = receipt;
    return bytes;
}

TEST(MessageHeader, EmptyMessageWritesVersionPriorityIdAndFlag) {
    CEmptyMessage message("t", "c");
    const Bytes bytes = Saved(message);
    ASSERT_EQ(bytes.size(), 14u);
    // Byte 4 is 0x80, the default priority 128 that the next test expects from a plain message.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0xE3, 0x62, 0x34, 0x01, 0x80}));
    EXPECT_EQ(bytes[13], 0x00);
    // Saving gives the message a non-zero id, and GetID returns that same value afterwards.
    EXPECT_NE(IdAt(bytes), 0u);
    EXPECT_EQ(IdAt(bytes), message.GetID());

    // The same id on a second save; the next fresh message gets another.
    EXPECT_EQ(Saved(message), bytes);
    CEmptyMessage next("t", "c");
    EXPECT_NE(IdAt(Saved(next)), IdAt(bytes));
}

class CSomeEvent : public CEventMessage {
public:
    const char* GetTypeName() const override { return "SomeEvent"; }
};

TEST(MessageHeader, ClassesSetCategoryPriorityAndFlag) {
    CEmptyMessage plain;
    CSomeEvent event;
    EXPECT_EQ(plain.GetCategory(), "");
    EXPECT_EQ(plain.GetPriority(), 128);
    // The event base class supplies its own category and priority 129, one above the plain
    // message's 128.
    EXPECT_EQ(event.GetCategory(), "_cat_message_event");
    EXPECT_EQ(event.GetPriority(), 129);
    EXPECT_EQ(event.GetReceiptFlag(), 0);
    // The full name is the category, a colon, then the type, so the constructor's second argument
    // comes first; with both empty only the colon is left.
    EXPECT_EQ(plain.GetFullName(), ":");
    EXPECT_EQ(CEmptyMessage("msg_Ping", "_cat_dao_system").GetFullName(), "_cat_dao_system:msg_Ping");
    EXPECT_EQ(plain.GetErrorCategory(), nullptr);
}

TEST(MessageHeader, LoadTakesIdAndFlagFromTheBytesAndAZeroIdStaysUntilSaved) {
    CEmptyMessage message("t", "c");
    // Priority 255 and receipt flag 1 differ from the defaults, so the asserts below show that
    // they come from the bytes.
    const Bytes bytes = Header(20210403, 255, 77, 1);
    // On success the load returns a pointer just past the fourteen header bytes.
    EXPECT_EQ(message.LoadFromBuffer(bytes.data(), bytes.size()), bytes.data() + 14);
    EXPECT_EQ(message.GetPriority(), 255);
    EXPECT_EQ(message.GetReceiptFlag(), 1);
    EXPECT_EQ(message.GetID(), 77u);

    // A loaded id of zero is kept until the next Save, which replaces it with a fresh non-zero id.
    const Bytes zero = Header(20210403, 128, 0, 0);
    message.LoadFromBuffer(zero.data(), zero.size());
    QBuffer again;
    message.Save(again);
    const uint64_t given = IdAt(ToBytes(again));
    EXPECT_NE(given, 0u);
    EXPECT_EQ(message.GetID(), given);
}

TEST(MessageHeader, VersionIsCheckedBeforePriorityAndPriorityBeforeTheId) {
    struct Case {
        uint32_t version;
        uint8_t priority;
        size_t length; // bytes given to the load
        const char* text;
        uint32_t code;
    };
    // Each case breaks one field, and the shortened lengths show the order: a version error with
    // only 4 bytes given and a priority error with 5. Each field is checked as soon as its bytes
    // are present, before later fields are read.
    const std::vector<Case> cases = {
        {20210404, 1, 4, "Not compartible version 20210404 (must be 20210403): ignored", 120},
        {20210402, 128, 14, "Not compartible version 20210402 (must be 20210403): ignored", 120},
        {20210403, 1, 5, "Invalid message priority 1", 121},
        {20210403, 126, 14, "Invalid message priority 126", 121},
        {20210403, 130, 14, "Invalid message priority 130", 121},
        {20210403, 254, 14, "Invalid message priority 254", 121},
        {20210403, 128, 13, "Invalid deserialization", 1},
        {20210403, 128, 3, "Invalid deserialization", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Bytes bytes = Header(c.version, c.priority, 5, 0);
        CEmptyMessage message;
        dez::test::ExpectThrow([&] { message.LoadFromBuffer(bytes.data(), c.length); }, c.text, c.code);
    }
    // These priorities are accepted, while 1, 126, 130 and 254 above are rejected.
    for (uint8_t priority : {0, 127, 128, 129, 255}) {
        const Bytes bytes = Header(20210403, priority, 5, 0);
        CEmptyMessage message;
        EXPECT_NO_THROW(message.LoadFromBuffer(bytes.data(), bytes.size())) << int(priority);
        EXPECT_EQ(message.GetPriority(), priority);
        EXPECT_TRUE(CMessage::IsValidPriority(priority));
    }
}

TEST(MessageHeader, CopyToKeepsEveryHeaderFieldTheIdIncluded) {
    CEmptyMessage source("t", "c");
    source.SetPriority(255);
    source.SetReceiptFlag(1);
    CEmptyMessage target("t", "c");
    // The target takes the source's id as well as its priority and flag, so both save to identical
    // bytes.
    source.CopyTo(target);
    EXPECT_EQ(target.GetID(), source.GetID());
    EXPECT_EQ(target.GetPriority(), 255);
    EXPECT_EQ(target.GetReceiptFlag(), 1);
    EXPECT_EQ(Saved(target), Saved(source));
    // A load failure reaches the caller.
    source.SetPriority(1);
    dez::test::ExpectThrow([&] { source.CopyTo(target); }, "Invalid message priority 1", 121);
}

class MessageAge : public ::testing::Test {
protected:
    static int64_t Now() { return 1700000000; }
    // SetMessageClock returns the clock it replaces; that clock is kept so TearDown can restore it
    // for later tests.
    void SetUp() override { m_old = dez::message::SetMessageClock(&Now); }
    void TearDown() override { dez::message::SetMessageClock(m_old); }

    dez::message::TSecondsClock m_old = nullptr;
};

TEST_F(MessageAge, ThirtySecondsIsActualThirtyOneIsTracedAsTooOld) {
    // The trace prints the receive time of day, so the zone is pinned to UTC to keep the text
    // stable.
    dez::test::CZone zone("UTC");
    vorn_test::CTaskApp app(2);
    CEmptyMessage message("msg_Ping", "_cat_dao_system");
    // Received exactly 30 seconds before now; with a limit of 30 the message is still actual, so
    // the limit is inclusive.
    CProcessHeader header(dez::CAddress(1051, "vm", "{X}"), Now() - 30);
    EXPECT_TRUE(message.IsActual(header, 30));
    EXPECT_EQ(app.Count("IS TOO OLD"), 0u);

    // One second over the limit makes IsActual return false and write one trace line with the full
    // name, the sender as name/number and the receive time.
    header.SetReceiveTime(Now() - 31);
    EXPECT_FALSE(message.IsActual(header, 30));
    // 1699999969 s is 22:12:49 UTC.
    EXPECT_EQ(app.Count("!! MESSAGE '_cat_dao_system:msg_Ping' FROM 'vm/1051' RECEIVED AT '22:12:49.000') IS TOO OLD, "
                        "IGNORED"),
              1u);
}

} // namespace
