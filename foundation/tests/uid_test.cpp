/*
 * Exercises CUID, an identifier made of a 32-bit part, two 16-bit parts and eight bytes. The tests
 * cover its braced hexadecimal text, its binary form through the serial classes and its ordering.
 * They also cover generation from host address, process id and a claimed millisecond. The claim
 * tests drive ClaimMillisecond with ScriptedClock, whose readings are set in g_readings and
 * rewound through g_next before each call. These globals are shared, so every claim test resets
 * both first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

#include "foundation/core/clock.h"
#include "foundation/serial.h"
#include "foundation/uid.h"
#include "platform/hostname/hostname.h"

namespace {

using dez::CUID;
using Bytes = std::vector<uint8_t>;

const char* const kSample = "{12345678-9ABC-DEF0-1122-334455667788}";

Bytes ToBytes(const QBuffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }

// Parsing accepts the text with or without braces and with hex digits in either case, and ToString
// writes braces and upper-case digits. The numeric constructor zero-pads each part, so 0xA becomes
// 0000000A.
TEST(Uid, TextFormRoundTripsAndShowsTheParts) {
    const CUID id(kSample);
    EXPECT_EQ(id.GetPart1(), 0x12345678u);
    EXPECT_EQ(id.GetPart2(), 0x9ABC);
    EXPECT_EQ(id.GetPart3(), 0xDEF0);
    EXPECT_EQ(Bytes(id.GetPart4(), id.GetPart4() + 8), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(id.ToString(), kSample);
    EXPECT_EQ(CUID("12345678-9ABC-DEF0-1122-334455667788"), id);
    EXPECT_EQ(CUID("{12345678-9abc-def0-1122-334455667788}"), id);
    EXPECT_EQ(CUID(0xA, 0xB, 0xC, 1, 2, 3, 4, 5, 6, 7, 0xFF).ToString(), "{0000000A-000B-000C-0102-0304050607FF}");
}

TEST(Uid, NullIdentifier) {
    EXPECT_EQ(dez::GetNullUID().ToString(), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(CUID("{00000000-0000-0000-0000-000000000000}"), dez::GetNullUID());
}

// Any length or layout other than the 36- or 38-character form, or a non-hex digit, yields the
// null identifier rather than an error. A null pointer does the same.
TEST(Uid, MalformedTextsGiveTheNullIdentifier) {
    const char* const bad[] = {
        "",
        "{12345678-9ABC-DEF0-1122-33445566778}",   // 37 characters
        "x12345678-9ABC-DEF0-1122-334455667788}",  // 38 without '{'
        "{1234567-89ABC-DEF0-1122-334455667788}",  // first group of 7
        "{12345678-9ABCD-EF0-1122-334455667788}",  // second group of 5
        "{12345678-9ABC-DEF0-11223-34455667788}",  // fourth group of 5
        "{12345678-9ABC-DEF0-1122-33445566778G}",  // no hexadecimal digit
        "{1234567 -9ABC-DEF0-1122-334455667788}",
        "12345678-9ABC-DEF0-1122-33-44-55-667",    // extra dashes run out of text
        "{12345678-9ABC-DEF0-1122-33-44-55-667}",
    };
    for (const char* text : bad)
        EXPECT_EQ(CUID(text), dez::GetNullUID()) << text;
    EXPECT_EQ(CUID(static_cast<const char*>(nullptr)), dez::GetNullUID());
}

// Only the opening brace is checked, so the last character of the 38-character form may be
// anything.
TEST(Uid, ClosingBraceIsNotChecked) {
    EXPECT_EQ(CUID("{12345678-9ABC-DEF0-1122-334455667788)"), CUID(kSample));
}

// The first three parts are written low byte first and the last eight bytes in order. Reading from
// a window advances the cursor by exactly 16 bytes.
TEST(Uid, BinaryFormMatchesHandWrittenBytes) {
    QBuffer b;
    EXPECT_TRUE(CUID(kSample).Write(b));
    const Bytes expected{0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                         0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    ASSERT_EQ(ToBytes(b), expected);

    dez::serial::CSerialWindow window(expected.data(), expected.size());
    dez::serial::TReadPtr cursor = expected.data();
    EXPECT_EQ(CUID(cursor, &window), CUID(kSample));
    EXPECT_EQ(cursor, expected.data() + 16);
}

// With only 15 bytes in the window, the reading constructor throws CException with code 1.
TEST(Uid, ShortBinaryFormIsRejected) {
    const Bytes fifteen(15, 0);
    dez::serial::CSerialWindow window(fifteen.data(), fifteen.size());
    dez::serial::TReadPtr cursor = fifteen.data();
    try {
        CUID id(cursor, &window);
        ADD_FAILURE() << "read past the window";
    } catch (const dez::CException& e) {
        EXPECT_STREQ(e.what(), "Invalid deserialization");
        EXPECT_EQ(e.GetCode(), 1u);
    }
}

// Parts are compared as unsigned values in order, then the last part byte by byte, so 0xFFFFFFFF
// ranks above 1.
TEST(Uid, OrderComparesPartsUnsigned) {
    const CUID a(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const CUID b(0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const CUID c(1, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const CUID d(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80);
    const CUID e(1, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a < c);
    EXPECT_TRUE(c < b);
    EXPECT_TRUE(a < d);
    EXPECT_TRUE(d < e); // earlier bytes decide, and 0x80 is above 0x00
    EXPECT_FALSE(a < a);
    EXPECT_FALSE(b < a);
}

// Part 1 is the host's first address with its first byte lowest, or at most 32767 when the host
// cannot be resolved. Part 2 is the low 16 bits of the process id. The last eight bytes hold the
// claimed millisecond, low byte first. It must lie after the first clock reading and no later than
// the second.
TEST(Uid, GeneratedIdentifierCarriesHostProcessAndTime) {
    const int64_t before = dez::GetCurrentTimeMs();
    const CUID id;
    const int64_t after = dez::GetCurrentTimeMs();

    auto entry = dez::sock::GetHostEntry(dez::sock::GetHostName());
    if (entry) {
        const auto& a = entry->addresses[0];
        EXPECT_EQ(id.GetPart1(), uint32_t{a[0]} | uint32_t{a[1]} << 8 | uint32_t{a[2]} << 16 | uint32_t{a[3]} << 24);
    } else {
        EXPECT_LE(id.GetPart1(), 32767u);
    }
    EXPECT_EQ(id.GetPart2(), static_cast<uint16_t>(getpid() & 0xFFFF));
    EXPECT_LE(id.GetPart3(), 32767);
    int64_t ms = 0;
    for (int i = 7; i >= 0; --i)
        ms = ms << 8 | id.GetPart4()[i];
    EXPECT_GT(ms, before);
    EXPECT_LE(ms, after);
    EXPECT_EQ(CUID(id.ToString().c_str()), id);
}

// Eight threads make 40 identifiers each. All 320 must differ, and so must their last eight bytes,
// so each generation claims its own millisecond even across threads.
TEST(Uid, ManyThreadsGenerateDistinctIdentifiers) {
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    std::vector<std::vector<CUID>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i)
                made[t].emplace_back();
        });
    for (auto& thread : threads)
        thread.join();

    std::set<CUID> all;
    std::set<std::string> parts4;
    for (const auto& list : made)
        for (const CUID& id : list) {
            all.insert(id);
            parts4.insert(std::string(id.GetPart4(), id.GetPart4() + 8));
        }
    EXPECT_EQ(all.size(), size_t{kThreads * kEach});
    EXPECT_EQ(parts4.size(), size_t{kThreads * kEach}); // no two share a millisecond
}

// A clock the claim tests drive by hand: each reading returns the next value.
std::vector<int64_t> g_readings;
// Readings are returned in order, and the last one repeats once the list is used up. The list must
// hold at least one value.
size_t g_next = 0;
int64_t ScriptedClock() { return g_readings[std::min(g_next++, g_readings.size() - 1)]; }

// ClaimMillisecond waits until the clock passes both its first reading and the last claim.
// Readings 100, 100, 100, 101 take four reads and return 101. With 101 taken, reading 100 then 101
// is not enough, so it waits for 102 and stores it in last.
TEST(Uid, ClaimWaitsForTheClockToPassTheLastClaim) {
    std::atomic<int64_t> last{INT64_MIN};
    g_readings = {100, 100, 100, 101};
    g_next = 0;
    EXPECT_EQ(dez::detail::ClaimMillisecond(last, &ScriptedClock), 101);
    EXPECT_EQ(g_next, 4u);
    // 101 is taken: a generation that first sees 100 and then 101 waits for 102
    g_readings = {100, 101, 101, 102};
    g_next = 0;
    EXPECT_EQ(dez::detail::ClaimMillisecond(last, &ScriptedClock), 102);
    EXPECT_EQ(last.load(), 102);
}

// When the clock is behind the last claim, the claim becomes the last claim plus one, 500001 and
// then 500002, with no wait for the clock.
TEST(Uid, ClaimAfterClockSetBackDoesNotStallOrRepeat) {
    std::atomic<int64_t> last{500000};
    g_readings = {1000, 1001};
    g_next = 0;
    EXPECT_EQ(dez::detail::ClaimMillisecond(last, &ScriptedClock), 500001);
    g_readings = {1001, 1002};
    g_next = 0;
    EXPECT_EQ(dez::detail::ClaimMillisecond(last, &ScriptedClock), 500002);
}

// HexDigitValue accepts both cases and gives -1 for anything else, including a byte above 0x7F.
// HexDigitChar writes upper case.
TEST(Uid, HexDigits) {
    const std::pair<char, int> table[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10},
                                          {'f', 15}, {'G', -1}, {'g', -1}, {':', -1}, {'\x80', -1}};
    for (const auto& [c, v] : table)
        EXPECT_EQ(dez::HexDigitValue(c), v) << c;
    EXPECT_EQ(dez::HexDigitChar(0), '0');
    EXPECT_EQ(dez::HexDigitChar(9), '9');
    EXPECT_EQ(dez::HexDigitChar(10), 'A');
    EXPECT_EQ(dez::HexDigitChar(15), 'F');
}

} // namespace
