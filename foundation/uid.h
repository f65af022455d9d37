// CUID: a 128-bit identifier in GUID layout (u32, u16, u16, 8 bytes). The
// default constructor generates one from the local host's first IPv4
// address (or a random number), the low 16 bits of the process id, a random
// number and the millisecond clock; the text form is 38 characters with
// braces and upper-case hexadecimal digits; the binary form is 16 bytes.
//
// Generation runs on any thread at once without a lock: the millisecond in
// part 4 is claimed process-wide with an atomic, so no two identifiers of
// one process share part 4, and each thread has its own random generator
// with its own seed. Each generation waits for the clock to move on.
//
// Parsing never throws: a malformed text gives the null identifier. Reading
// the binary form throws CException "Invalid deserialization" (1) when the
// 16 bytes are not inside the owner's window. Identifiers are values.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/buffer.h"
#include "foundation/serial_object.h"

namespace dez {

class CUID {
public:
    static constexpr size_t kTextLength = 38;

    // Generates a new identifier.
    CUID();
    CUID(uint32_t part1, uint16_t part2, uint16_t part3, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3,
         uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7);
    // Parses the braced (38) or bare (36) text form; null on any syntax error.
    // Hexadecimal digits are read in either case.
    explicit CUID(const char* text);
    // Reads the 16-byte form and advances the cursor by 16.
    CUID(serial::TReadPtr& cursor, const serial::CSerialObject* owner);
    CUID(const CUID&) = default;
    CUID& operator=(const CUID&) = default;
    virtual ~CUID() = default;

    bool Write(QBuffer& buffer) const;
    std::string ToString() const;
    // Writes the text form and a NUL into text (at least kTextLength + 1 bytes).
    void FormatText(char* text) const;

    bool operator==(const CUID& other) const;
    bool operator!=(const CUID& other) const { return !(*this == other); }
    bool operator<(const CUID& other) const;

    uint32_t GetPart1() const { return m_part1; }
    uint16_t GetPart2() const { return m_part2; }
    uint16_t GetPart3() const { return m_part3; }
    const uint8_t* GetPart4() const { return m_part4; }

private:
    // Reads `digits` hexadecimal digits ending at the next '-' and moves past it.
    static bool ReadHexGroup(const char*& cursor, const char* end, size_t digits, uint32_t& value);

    uint32_t m_part1 = 0;
    uint16_t m_part2 = 0;
    uint16_t m_part3 = 0;
    uint8_t m_part4[8] = {};
};

// The process-wide null identifier (all 16 bytes 0).
const CUID& GetNullUID();

// '0'-'9' give 0-9, 'A'-'F' and 'a'-'f' give 10-15, anything else -1.
int HexDigitValue(char c);
// 0-9 give '0'-'9', 10-15 give 'A'-'F' (only the low 4 bits are used).
char HexDigitChar(unsigned value);

namespace detail {
// Waits until clock() differs from its first reading and has passed `last`,
// then claims that millisecond in `last` and returns it. When the clock has
// been set back by more than a second, the millisecond after `last` is
// claimed instead (after the same wait), so generation never stalls and
// never repeats a value. The generator's own state, given here for tests.
int64_t ClaimMillisecond(std::atomic<int64_t>& last, int64_t (*clock)());
} // namespace detail

} // namespace dez
