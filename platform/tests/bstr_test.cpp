/*
 * Checks the BSTR allocator's layout and edge cases: a 4-byte byte count just before the returned
 * pointer, a terminating zero after the text, lengths that count UTF-16 code units including
 * embedded zeros, null and empty inputs, and lengths whose byte count would not fit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bstr.h"

namespace {

TEST(Bstr, LengthPrefixAndTerminator) {
    BSTR b = SysAllocString(u"h\u00e9llo\U0001F600");  // the emoji is two code units
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 7u);
    EXPECT_EQ(SysStringByteLen(b), 14u);
    uint32_t prefix;
    // The prefix holds bytes, not characters: 7 code units give 14.
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 14u);
    EXPECT_EQ(b[1], u'\u00e9');
    EXPECT_EQ(b[7], 0);
    SysFreeString(b);
}

TEST(Bstr, EmbeddedNulsKeepTheLength) {
    const char16_t text[] = {u'a', 0, u'b', 0};
    BSTR b = SysAllocStringLen(text, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[2], u'b');
    EXPECT_EQ(b[3], 0);
    SysFreeString(b);
}

TEST(Bstr, NullAndEmpty) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    BSTR e = SysAllocString(u"");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(SysStringLen(e), 0u);
    SysFreeString(e);
    BSTR z = SysAllocStringLen(nullptr, 3);  // zero-filled
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(SysStringLen(z), 3u);
    EXPECT_EQ(z[0] | z[1] | z[2] | z[3], 0);
    SysFreeString(z);
}

TEST(Bstr, LengthBeyondTheByteCountIsRefused) {
    // 0x80000000 units would need 0x100000000 bytes, more than a 32-bit prefix can hold.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

}  // namespace
