/*
 * Creates, parses, prints, serialises and orders CUID values. Generation combines the host's first
 * IPv4 address (or Random15), the low 16 bits of the process id, another Random15 and a
 * millisecond claimed by detail::ClaimMillisecond against g_lastMillisecond, stored little-endian
 * in part 4. Parsing reads three dash-ended groups with ReadHexGroup and then eight bytes, and
 * only assigns the parts when every step succeeds. FormatText writes the braced upper-case text
 * that ToString copies. The binary form is part 1, part 2 and part 3 through the serial helpers,
 * then the eight raw bytes.
 */
#include "foundation/uid.h"

#include <cstring>
#include <random>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/core/clock.h"
#include "foundation/core/never_destroyed.h"
#include "foundation/serial.h"
#include "platform/hostname/hostname.h"

namespace dez {

namespace {

// The C runtime's generator formula (15-bit results), with one state per
// thread. Each thread's seed mixes an entropy source, the thread id, the
// clock and a process-wide counter, so threads never share a sequence.
class CThreadRandom {
public:
    CThreadRandom() {
        // Shared by all threads; fetch_add gives each thread's generator a distinct count in its
        // seed.
        static std::atomic<uint64_t> s_counter{0};
        uint64_t seed = std::random_device{}();
        seed ^= static_cast<uint64_t>(syscall(SYS_gettid)) << 32;
        seed ^= static_cast<uint64_t>(GetCurrentTimeMs());
        seed += s_counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
        // splitmix64 finaliser, so that close inputs give unrelated seeds
        seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ull;
        seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBull;
        // Only the low 32 bits of the mixed seed become the state.
        m_state = static_cast<uint32_t>(seed ^ (seed >> 31));
    }
    uint16_t Next() {
        m_state = m_state * 214013u + 2531011u;
        // Bits 16..30 of the new state, so each result lies in 0..32767.
        return static_cast<uint16_t>((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state;
};

uint16_t Random15() {
    // thread_local: each thread seeds its own generator on its first call, with no lock.
    thread_local CThreadRandom generator;
    return generator.Next();
}

// The last millisecond put into an identifier by this process.
std::atomic<int64_t> g_lastMillisecond{INT64_MIN};

// A clock set back by up to this many milliseconds is waited out; a larger jump continues from
// last + 1.
constexpr uint64_t kClockStepBackMs = 1000;

} // namespace

namespace detail {

int64_t ClaimMillisecond(std::atomic<int64_t>& last, int64_t (*clock)()) {
    // The loop never claims this first reading, so each call waits until the clock moves to
    // another millisecond.
    const int64_t first = clock();
    for (;;) {
        const int64_t now = clock();
        if (now == first) {
            std::this_thread::yield();
            continue;
        }
        int64_t previous = last.load();
        int64_t claim;
        // With last at 5000 and the clock at 5001, 5001 is claimed.
        if (now > previous)
            claim = now;
        else if (static_cast<uint64_t>(previous) - static_cast<uint64_t>(now) > kClockStepBackMs &&
                 previous != INT64_MAX)
            claim = previous + 1; // the clock was set back: do not wait for it to catch up
        else {
            std::this_thread::yield(); // another generation has this millisecond
            continue;
        }
        // compare_exchange_weak can fail when another thread claimed first, or spuriously; on
        // failure the loop reads the clock again.
        if (last.compare_exchange_weak(previous, claim))
            return claim;
    }
}

} // namespace detail

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

char HexDigitChar(unsigned value) {
    value &= 0xF;
    // These are ASCII offsets: 9 + 48 gives '9' and 10 + 55 gives 'A'.
    return static_cast<char>(value < 10 ? value + 48 : value + 55);
}

const CUID& GetNullUID() {
    static const TNeverDestroyed<CUID> s_null(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return s_null.Get();
}
// Built before main, as every identifier comparison may need it.
[[maybe_unused]] static const CUID& g_nullAtStart = GetNullUID();

CUID::CUID() {
    // The host name is looked up again on every generation.
    std::unique_ptr<sock::CHostEntry> entry = sock::GetHostEntry(sock::GetHostName());
    if (entry && !entry->addresses.empty()) {
        // the address bytes in network order, read as a little-endian u32
        const sock::TIPv4Address& a = entry->addresses.front();
        m_part1 = uint32_t{a[0]} | uint32_t{a[1]} << 8 | uint32_t{a[2]} << 16 | uint32_t{a[3]} << 24;
    } else {
        // This fallback has only 15 random bits.
        m_part1 = Random15();
    }
    m_part2 = static_cast<uint16_t>(getpid() & 0xFFFF);
    m_part3 = Random15();
    const uint64_t ms = static_cast<uint64_t>(detail::ClaimMillisecond(g_lastMillisecond, &GetCurrentTimeMs));
    // Little-endian order: m_part4[0] holds the lowest byte of the millisecond.
    for (int i = 0; i < 8; ++i)
        m_part4[i] = static_cast<uint8_t>(ms >> (8 * i));
}

CUID::CUID(uint32_t part1, uint16_t part2, uint16_t part3, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3,
           uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7)
    : m_part1(part1), m_part2(part2), m_part3(part3), m_part4{b0, b1, b2, b3, b4, b5, b6, b7} {}

// The dash must be exactly `digits` characters ahead, so a group that is shorter or longer fails,
// as does any non-hexadecimal character. With 8 digits, "1234ABCD-" gives 0x1234ABCD.
bool CUID::ReadHexGroup(const char*& cursor, const char* end, size_t digits, uint32_t& value) {
    const void* dash = std::memchr(cursor, '-', static_cast<size_t>(end - cursor));
    if (!dash || static_cast<const char*>(dash) != cursor + digits)
        return false;
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int v = HexDigitValue(cursor[i]);
        if (v < 0)
            return false;
        value = value * 16 + static_cast<uint32_t>(v);
    }
    cursor += digits + 1;
    return true;
}

CUID::CUID(const char* text) {
    if (!text)
        return;
    const size_t length = std::strlen(text);
    const bool braced = text[0] == '{';
    // Only a leading '{' is checked: a 38-character text must start with it, and any other text
    // must be 36 characters long.
    if (length != (braced ? kTextLength : kTextLength - 2))
        return;
    const char* end = text + length;
    const char* cursor = text + (braced ? 1 : 0);

    uint32_t part1 = 0, part2 = 0, part3 = 0;
    if (!ReadHexGroup(cursor, end, 8, part1) || !ReadHexGroup(cursor, end, 4, part2) ||
        !ReadHexGroup(cursor, end, 4, part3))
        return;
    // The fourth group must have four characters before its dash; the loop below then reads its
    // two bytes and the six after it.
    const void* dash = std::memchr(cursor, '-', static_cast<size_t>(end - cursor));
    if (!dash || static_cast<const char*>(dash) != cursor + 4)
        return;
    uint8_t part4[8];
    for (uint8_t& byte : part4) {
        // Before each byte at most one dash is skipped, so single dashes between any two bytes are
        // accepted.
        if (cursor < end && *cursor == '-')
            ++cursor;
        // extra dashes could push the reads past the text: bounded here
        if (end - cursor < 2)
            return;
        const int high = HexDigitValue(cursor[0]);
        const int low = HexDigitValue(cursor[1]);
        if (high < 0 || low < 0)
            return;
        byte = static_cast<uint8_t>(high * 16 + low);
        cursor += 2;
    }
    // the closing brace is not looked at
    m_part1 = part1;
    m_part2 = static_cast<uint16_t>(part2);
    m_part3 = static_cast<uint16_t>(part3);
    std::memcpy(m_part4, part4, sizeof(part4));
}

CUID::CUID(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    // All 16 bytes are checked before the first read.
    serial::CheckRead(cursor, 16, owner);
    m_part1 = serial::ReadUInt32(cursor);
    m_part2 = serial::ReadUInt16(cursor);
    m_part3 = serial::ReadUInt16(cursor);
    // The raw bytes are copied without any byte-order change, matching buffer.Add in Write.
    std::memcpy(m_part4, cursor, sizeof(m_part4));
    cursor += sizeof(m_part4);
}

bool CUID::Write(QBuffer& buffer) const {
    serial::WriteUInt32(buffer, m_part1);
    serial::WriteUInt16(buffer, m_part2);
    serial::WriteUInt16(buffer, m_part3);
    buffer.Add(m_part4, sizeof(m_part4));
    return true;
}

void CUID::FormatText(char* text) const {
    char* p = text;
    auto hex = [&p](uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            *p++ = HexDigitChar(static_cast<unsigned>(value >> (4 * i)));
    };
    *p++ = '{';
    // Leading zeros are kept: 0x1A2B prints as "00001A2B".
    hex(m_part1, 8);
    *p++ = '-';
    hex(m_part2, 4);
    *p++ = '-';
    hex(m_part3, 4);
    *p++ = '-';
    hex(m_part4[0], 2);
    hex(m_part4[1], 2);
    *p++ = '-';
    // Bytes 2 to 7 form the last group of 12 digits.
    for (int i = 2; i < 8; ++i)
        hex(m_part4[i], 2);
    *p++ = '}';
    *p = '\0';
}

std::string CUID::ToString() const {
    char text[kTextLength + 1];
    FormatText(text);
    // The 38 characters include both braces but not the NUL.
    return std::string(text, kTextLength);
}

bool CUID::operator==(const CUID& other) const {
    return m_part1 == other.m_part1 && m_part2 == other.m_part2 && m_part3 == other.m_part3 &&
           std::memcmp(m_part4, other.m_part4, sizeof(m_part4)) == 0;
}

bool CUID::operator<(const CUID& other) const {
    if (m_part1 != other.m_part1)
        return m_part1 < other.m_part1;
    if (m_part2 != other.m_part2)
        return m_part2 < other.m_part2;
    if (m_part3 != other.m_part3)
        return m_part3 < other.m_part3;
    // The parts are compared as numbers, so this order is not the order of the texts or of the
    // serialised bytes.
    return std::memcmp(m_part4, other.m_part4, sizeof(m_part4)) < 0; // memcmp compares unsigned bytes
}

} // namespace dez
