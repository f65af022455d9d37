// Comparison, search, formatting, numbers and edits of byte strings.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "foundation/core/exception.h"
#include "foundation/strings.h"

namespace {

using std::string;

// Mode 1 is a plain unsigned byte order: 'B' (0x42) comes before 'a' (0x61), 0x80 comes after 'A',
// and a proper prefix comes first. The three-argument string constructor keeps "a\0b" at 3 bytes
// so the embedded NUL is compared like any other byte.
TEST(StrCmp, ExactOrderIsBytewiseUnsigned) {
    struct Case {
        string a, b;
        bool less;
    } cases[] = {
        {"a", "b", true},       {"b", "a", false},      {"ab", "abc", true}, {"abc", "ab", false},
        {"", "a", true},        {"a", "a", false},      {"B", "a", true},    {"a", "B", false},
        {"A", "\x80", true},    {"\x80", "A", false},   {string("a\0b", 3), string("a\0c", 3), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::CStrCmp::Less(c.a, c.b, 1), c.less) << c.a << " < " << c.b;
}

// Mode 0 upper-cases ASCII letters before comparing, so "abc" against "ABD" becomes "ABC" against
// "ABD" and is less, while "abc" and "ABC" are equal and neither is less than the other.
TEST(StrCmp, IgnoreCaseOrderUpperCasesAndComparesSignedChars) {
    struct Case {
        string a, b;
        bool less;
    } cases[] = {
        {"abc", "ABD", true},
        {"ABC", "abc", false},
        {"abc", "ABC", false},
        {"ab", "ABC", true},
        {"ABC", "ab", false},
        // Upper-casing puts letters before '_' (strcasecmp lower-cases and says the opposite).
        {"a", "_", true},
        {"_", "a", false},
        // Bytes of 0x80 and above are negative as signed chars: before ASCII.
        {"\x80", "A", true},
        {"A", "\x80", false},
        {"\xff", "\x80", false},
        {"\x80", "\xff", true},
        // Non-ASCII bytes are never case-changed: 0xe9 and 0xc9 differ.
        {"\xc9", "\xe9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::CStrCmp::Less(c.a, c.b, 0), c.less) << c.a << " < " << c.b;
    EXPECT_TRUE(dez::CStrCmp(7).Less("a", "_")); // any mode but 1 ignores case
}

// A default CStrCmp uses mode 1 and CStrCmpCSNo uses mode 0, so the first map keeps "Host" and
// "host" as two keys and the second treats "Host", "HOST" and "host" as one key.
TEST(StrCmp, MapComparators) {
    EXPECT_EQ(dez::CStrCmp().GetMode(), 1u);
    EXPECT_EQ(dez::CStrCmpCSNo().GetMode(), 0u);

    std::map<string, int, dez::CStrCmp> exact{{"Host", 1}, {"host", 2}};
    EXPECT_EQ(exact.size(), 2u);
    EXPECT_EQ(exact.begin()->first, "Host");
    EXPECT_EQ(exact.count("HOST"), 0u);

    std::map<string, int, dez::CStrCmpCSNo> hosts{{"Host", 1}};
    // emplace finds the equivalent key "Host" already present, so the map keeps one entry and its
    // value stays 1.
    hosts.emplace("HOST", 2);
    EXPECT_EQ(hosts.size(), 1u);
    ASSERT_NE(hosts.find("host"), hosts.end());
    EXPECT_EQ(hosts.find("host")->second, 1);
    // Under mode 0 the byte 0x80 sorts first because it is negative as a signed char. "A" comes
    // next, then "b" compared as "B", and '_' (0x5F) comes after all upper-cased letters.
    std::map<string, int, dez::CStrCmpCSNo> order{{"b", 0}, {"_", 0}, {"A", 0}, {"\x80", 0}};
    string keys;
    for (const auto& [k, v] : order)
        keys += k;
    // The literal is split because a hex escape takes every following hex digit: written as
    // "\x80Ab_" it would also swallow 'A' and 'b'.
    EXPECT_EQ(keys, "\x80" "Ab_");
}

// StrEqual follows the same mode rule. Mode 1 is exact and modes 0 and 2 ignore ASCII case. Texts
// of different lengths are never equal, and the non-ASCII bytes 0xE9 and 0xC9 stay unequal.
TEST(StrEqual, ModesAndLengths) {
    struct Case {
        string a, b;
        uint32_t mode;
        bool equal;
    } cases[] = {
        {"abc", "abc", 1, true}, {"abc", "ABC", 1, false}, {"abc", "ABC", 0, true}, {"abc", "ABC", 2, true},
        {"abc", "ab", 0, false}, {"", "", 1, true},        {"\xe9", "\xc9", 0, false}, {"a_", "A_", 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::StrEqual(c.a, c.b, c.mode), c.equal) << c.a << " == " << c.b << " mode " << c.mode;
}

// A prefix longer than the text never matches, and an empty prefix matches any text.
TEST(StartsWith, PrefixUnderMode) {
    EXPECT_TRUE(dez::StartsWith("abcdef", "abc", 1));
    EXPECT_FALSE(dez::StartsWith("abcdef", "ABC", 1));
    EXPECT_TRUE(dez::StartsWith("abcdef", "ABC", 0));
    EXPECT_FALSE(dez::StartsWith("ab", "abc", 0));
    EXPECT_TRUE(dez::StartsWith("ab", "", 1));
}

// StrFind returns the offset of the first match starting at or after from, or npos. "bc" in
// "abcabc" from 2 skips the match at 1 and finds 4. A from beyond the text gives npos, and an
// empty pattern at from 1 returns 1.
TEST(StrFind, OffsetsAndEndMarker) {
    constexpr size_t npos = std::string::npos;
    struct Case {
        string text, pattern;
        uint32_t mode;
        size_t from, expected;
    } cases[] = {
        {"abcabc", "bc", 1, 0, 1}, {"abcabc", "bc", 1, 2, 4},  {"abcabc", "BC", 1, 0, npos},
        {"abcabc", "BC", 0, 2, 4}, {"abc", "x", 1, 0, npos},   {"abc", "a", 1, 10, npos},
        {"abc", "", 1, 1, 1},      {"a\xe9", "\xc9", 0, 0, npos},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::StrFind(c.text, c.pattern, c.mode, c.from), c.expected) << c.text << " / " << c.pattern;
}

// '#' matches an ASCII digit and '@' an ASCII letter, and each also matches its own character, as
// "x#y" and "x@y" show. The result is the first start at or after from, or -1. With full set the
// match must cover the whole text, so "##" fits "12" but not "123". A negative from, a from at the
// end, an empty text and a non-ASCII byte for '@' all give -1.
TEST(FindExpr, DigitAndLetterPlaceholders) {
    struct Case {
        string text, pattern;
        int64_t from;
        bool full;
        int64_t expected;
    } cases[] = {
        {"ab12cd", "##", 0, false, 2},    {"ab12cd", "@#", 0, false, 1}, {"ab12cd", "##", 3, false, -1},
        {"x#y", "#", 0, false, 1},        {"x@y", "@@@", 0, false, 0},    {"12", "##", 0, true, 0},
        {"123", "##", 0, true, -1},       {"abc", "", 1, false, 1},       {"abc", "", 3, false, -1},
        {"abc", "a", -1, false, -1},      {"", "", 0, false, -1},         {"a-1", "@-#", 0, false, 0},
        {"\xe9" "1", "@#", 0, false, -1}, {"abc", "abcd", 0, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::FindExpr(c.text, c.pattern, c.from, c.full), c.expected) << c.text << " / " << c.pattern;
}

// The "I64" length prefix is turned into a working conversion, so flags, width and zero padding
// still apply ("%08I64x" of 255 gives "000000ff"). Conversions before and after it also still take
// their own arguments.
TEST(Format, WindowsInt64ConversionsAreRewritten) {
    EXPECT_EQ(dez::Format("%I64i", INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(dez::Format("%I64d|%I64u", int64_t{-5}, UINT64_MAX), "-5|18446744073709551615");
    EXPECT_EQ(dez::Format("%I64x %I64X %08I64x", uint64_t{0xabcdef012345}, uint64_t{255}, uint64_t{255}),
              "abcdef012345 FF 000000ff");
    EXPECT_EQ(dez::Format("[%-6I64d][%+I64d]", int64_t{42}, int64_t{7}), "[42    ][+7]");
    EXPECT_EQ(dez::Format("%s=%I64i (%d)", "n", int64_t{1} << 40, 3), "n=1099511627776 (3)");
    // A literal percent followed by I64 text is not a conversion.
    EXPECT_EQ(dez::Format("100%%I64d"), "100%I64d");
    EXPECT_EQ(dez::Format("I64 stays"), "I64 stays");
}

// The result is 10003 bytes (two 5000-byte arguments plus '<', '|' and '>') and is compared in
// full, so a long output must come out untruncated.
TEST(Format, MeasuresThenPrintsLongTexts) {
    const string big(5000, 'x');
    const string out = dez::Format("<%s|%s>", big.c_str(), big.c_str());
    EXPECT_EQ(out, "<" + big + "|" + big + ">");
    // Outside text is an argument, never the format.
    EXPECT_EQ(dez::Format("%s", "%s%n%d"), "%s%n%d");
}

// A null format, an empty format, an empty result and a conversion error all give "", so the
// result alone does not tell an error from empty output.
TEST(Format, EmptyAndErrorsGiveEmptyText) {
    EXPECT_EQ(dez::Format(nullptr), "");
    EXPECT_EQ(dez::Format(""), "");
    EXPECT_EQ(dez::Format("%s", ""), "");
    // A wide character the C locale cannot convert is a formatting error.
    EXPECT_EQ(dez::Format("%ls", L"\x100"), "");
}

// INT64_MIN and INT32_MIN are checked because their magnitude has no positive counterpart. Padding
// treats the minus sign as part of the text and fills in front of it, so -5 at width 4 gives
// "00-5", and a text wider than the width is kept whole.
TEST(NumberTexts, Integers) {
    EXPECT_EQ(dez::Int64ToString(0), "0");
    EXPECT_EQ(dez::Int64ToString(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(dez::Int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(dez::IntToString(INT32_MIN), "-2147483648");
    EXPECT_EQ(dez::IntToString(17), "17");
    EXPECT_EQ(dez::Int64ToStringPadded(-5, 4, '0'), "00-5");
    EXPECT_EQ(dez::Int64ToStringPadded(7, 3, ' '), "  7");
    EXPECT_EQ(dez::Int64ToStringPadded(12345, 3, '0'), "12345");
    EXPECT_EQ(dez::Int64ToGroupedString(-1234567), "-1,234,567");
    EXPECT_EQ(dez::Int64ToGroupedString(999), "999");
}

// When the decimal mark is '.', ',' groups the digits; "1234,5" uses ',' as its mark, so '.'
// groups instead. Groups of three count back from the mark or the end, and a leading sign stays in
// front. Texts with fewer than four integer digits, an empty text and a lone sign come back
// unchanged.
TEST(NumberTexts, ThousandsSeparators) {
    struct Case {
        string in, out;
    } cases[] = {
        {"1234567", "1,234,567"}, {"-1234.5678", "-1,234.5678"}, {"1234,5", "1.234,5"}, {"123", "123"},
        {"123456", "123,456"},    {"1234", "1,234"},             {"", ""},              {"-", "-"},
        {"+12345", "+12,345"},    {"12", "12"},                  {"0.5", "0.5"},        {"1234.", "1,234."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::InsertThousandsSeparators(c.in), c.out) << c.in;
}

// Without a format, a zero fraction and its point are dropped (2.0 gives "2") while integer zeros
// stay (100.0 gives "100"). RemoveTrailingZeros only trims after a '.', so "100" is kept, "10.0"
// becomes "10" and "0.0" becomes "0".
TEST(NumberTexts, Doubles) {
    EXPECT_EQ(dez::DoubleToString(1.5), "1.5");
    EXPECT_EQ(dez::DoubleToString(2.0), "2");
    EXPECT_EQ(dez::DoubleToString(-0.25), "-0.25");
    EXPECT_EQ(dez::DoubleToString(100.0), "100");
    EXPECT_EQ(dez::DoubleToString(1.25, "%.1f"), "1.2");
    struct Case {
        string in, out;
    } cases[] = {
        {"1.500", "1.5"}, {"2.000", "2"}, {"100", "100"}, {"10.0", "10"}, {"0.0", "0"}, {"", ""}, {"1.05", "1.05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::RemoveTrailingZeros(c.in), c.out) << c.in;
}

// Both ',' and '.' work as the decimal mark. A leading number is read and trailing text is
// ignored, so "12abc" gives 12.
TEST(NumberTexts, StrToDouble) {
    struct Case {
        string in;
        double out;
    } cases[] = {
        {"0", 0.0}, {"0,0", 0.0}, {"1,5", 1.5}, {"1.5", 1.5}, {"-2.25", -2.25}, {"12abc", 12.0}, {"+3", 3.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(dez::StrToDouble(c.in), c.out) << c.in;
    // Text with no leading number throws a CException with code 1. Its message embeds the input
    // through Quote, so an empty input shows as a pair of quotes.
    for (const string bad : {"abc", "", "-", "x1"}) {
        try {
            dez::StrToDouble(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const dez::CException& e) {
            EXPECT_EQ(e.GetCode(), 1u);
            EXPECT_EQ(string(e.what()), "Cannot convert " + dez::Quote(bad, '"', false) + " to double");
        }
    }
    EXPECT_THROW(dez::StrToDouble("abc"), dez::CException);
    // The exact message is checked once, so the message is tested independently of Quote.
    try {
        dez::StrToDouble("abc");
    } catch (const dez::CException& e) {
        EXPECT_STREQ(e.what(), "Cannot convert \"abc\" to double");
    }
}

// IsIntNumber needs an optional sign and then only ASCII digits, at least one. IsFloatNumber also
// allows one '.' or ',' with a digit on at least one side, so ".5" and "5." pass but "." does not.
// Two marks, exponents, spaces, doubled signs and non-ASCII bytes all fail.
TEST(NumberTexts, Classification) {
    EXPECT_EQ(dez::BoolToString(true), "true");
    EXPECT_EQ(dez::BoolToString(false), "false");
    struct Case {
        string text;
        bool isInt, isFloat;
    } cases[] = {
        {"123", true, true},   {"-1", true, true},    {"+0", true, true},    {"", false, false},
        {"+", false, false},   {"1-", false, false},  {"1.5", false, true},  {"1,5", false, true},
        {".5", false, true},   {"5.", false, true},   {"1.5.", false, false}, {"1,5.0", false, false},
        {".", false, false},   {"1e5", false, false}, {" 1", false, false},  {"\xb9", false, false},
        {"--1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dez::IsIntNumber(c.text), c.isInt) << c.text;
        EXPECT_EQ(dez::IsFloatNumber(c.text), c.isFloat) << c.text;
    }
}

// Trims default to the space and stop at the first other character, so text made only of that
// character becomes empty. SetCase changes only ASCII letters: '_', digits and bytes 0xE9 and 0xC9
// pass through.
TEST(Edits, TrimsAndCase) {
    EXPECT_EQ(dez::TrimLeft("  a b  "), "a b  ");
    EXPECT_EQ(dez::TrimRight("  a b  "), "  a b");
    EXPECT_EQ(dez::Trim("  a b  "), "a b");
    EXPECT_EQ(dez::Trim("xxaxx", 'x'), "a");
    EXPECT_EQ(dez::TrimLeft("xxx", 'x'), "");
    EXPECT_EQ(dez::TrimRight("xxx", 'x'), "");
    EXPECT_EQ(dez::Trim("", ' '), "");
    EXPECT_EQ(dez::SetCase("aBc_1\xe9\xc9", true), "ABC_1\xe9\xc9");
    EXPECT_EQ(dez::SetCase("aBc_1\xe9\xc9", false), "abc_1\xe9\xc9");
}

// AddTrailingChar appends only when the last character differs, and LastChar of "" is '\0'. Repeat
// gives "" for a zero or negative count. ReplaceNonPrintable replaces tab, 0x7F and every byte
// from 0x80, but keeps '~' and space. A null opening delimiter leaves the text unenclosed even
// when a closing one is given.
TEST(Edits, SmallEdits) {
    EXPECT_EQ(dez::LastChar("abc"), 'c');
    EXPECT_EQ(dez::LastChar(""), '\0');
    EXPECT_EQ(dez::AddTrailingChar("dir", '/'), "dir/");
    EXPECT_EQ(dez::AddTrailingChar("dir/", '/'), "dir/");
    EXPECT_EQ(dez::AddTrailingChar("", '/'), "/");
    EXPECT_EQ(dez::RemoveLastChar("ab"), "a");
    EXPECT_EQ(dez::RemoveLastChar(""), "");
    EXPECT_EQ(dez::Reverse("abc"), "cba");
    EXPECT_EQ(dez::Repeat("ab", 3), "ababab");
    EXPECT_EQ(dez::Repeat("ab", 0), "");
    EXPECT_EQ(dez::Repeat("ab", -2), "");
    EXPECT_EQ(dez::ReplaceNonPrintable("a\tb\x7f\x80\xff~ ", '?'), "a?b???~ ");
    EXPECT_EQ(dez::Enclose("x", "[", "]"), "[x]");
    EXPECT_EQ(dez::Enclose("x", "*"), "*x*");
    EXPECT_EQ(dez::Enclose("x", nullptr, "]"), "x");
}

// With paired false, a leading and a trailing quote are stripped independently. With paired true,
// they are stripped only together, so "\"a" is kept. A lone quote becomes empty either way, and
// three quotes lose the outer two.
TEST(Edits, RemoveEnclosing) {
    struct Case {
        string in;
        bool paired;
        string out;
    } cases[] = {
        {"\"a\"", false, "a"}, {"\"a", false, "a"},  {"a\"", false, "a"}, {"\"a", true, "\"a"},
        {"\"a\"", true, "a"},  {"\"", false, ""},    {"\"", true, ""},    {"", false, ""},
        {"\"\"", true, ""},    {"a", false, "a"},    {"\"\"\"", false, "\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::RemoveEnclosing(c.in, '"', c.paired), c.out) << c.in;
}

// Without force, the quote is added only on a side that lacks it, so a quote at one end is
// completed and a lone quote becomes a pair. With force, the text is always wrapped, even when it
// already has quotes at both ends.
TEST(Edits, Quote) {
    struct Case {
        string in;
        bool force;
        string out;
    } cases[] = {
        {"", false, "\"\""},        {"\"", false, "\"\""},       {"abc", false, "\"abc\""},
        {"\"abc", false, "\"abc\""}, {"abc\"", false, "\"abc\""}, {"\"abc\"", false, "\"abc\""},
        {"\"abc\"", true, "\"\"abc\"\""}, {"", true, "\"\""},    {"a", false, "\"a\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::Quote(c.in, '"', c.force), c.out) << c.in;
    EXPECT_EQ(dez::Quote("x", '\'', false), "'x'");
}

// Mode 0 right-aligns and keeps the last width bytes, and mode 1 left-aligns and keeps the first.
// Mode 2 centres with the odd byte on the right: "abc" at 6 has 3 spare bytes, one before and two
// after. "abcdef" cut to 3 loses one byte on the left and two on the right, giving "bcd".
TEST(Edits, Align) {
    struct Case {
        string in;
        uint64_t width;
        uint32_t mode;
        string out;
    } cases[] = {
        {"abc", 6, 2, ".abc.."}, {"abcdef", 3, 0, "def"}, {"abcdef", 3, 1, "abc"}, {"abcdef", 3, 2, "bcd"},
        {"abc", 5, 0, "..abc"},  {"abc", 5, 1, "abc.."},  {"abc", 5, 2, ".abc."},  {"abc", 3, 2, "abc"},
        {"", 2, 2, ".."},        {"abc", 0, 2, ""},       {"abc", 4, 2, "abc."},
        // Other modes leave the text as it is.
        {"abc", 6, 3, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::Align(c.in, c.width, '.', c.mode), c.out) << c.in << " " << c.width << " " << c.mode;
}

// Each replacement leaves an "a" in front of the next "b", so "abbb" goes "abb", "ab", "a". An
// empty old text changes nothing. Every case also runs through ReplaceAllInPlace, which must give
// the same result.
TEST(Replace, ReplaceAll) {
    struct Case {
        string text, oldText, newText, out;
    } cases[] = {
        // New contains old: every occurrence once, left to right.
        {"a.b.c", ".", "..", "a..b..c"},
        {"aa", "a", "a", "aa"},
        {"xax", "a", "[a]", "x[a]x"},
        // Otherwise the replacements cascade from the start of the replacement.
        {"abbb", "ab", "a", "a"},
        {"a  b   c", "  ", " ", "a b c"},
        {"aaa", "a", "b", "bbb"},
        {"hello", "l", "", "heo"},
        {"abc", "", "x", "abc"},
        {"abc", "z", "y", "abc"},
        {"", "a", "b", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dez::ReplaceAll(c.text, c.oldText, c.newText), c.out) << c.text;
        string inPlace = c.text;
        dez::ReplaceAllInPlace(inPlace, c.oldText, c.newText);
        EXPECT_EQ(inPlace, c.out);
    }
}

// Both the pattern and the replacement view the string being edited, and "---" shows they are
// still read as "ab" and "-" after the first replacement changes that string.
TEST(Replace, ArgumentsMayViewTheText) {
    string text = "ab-ab";
    dez::ReplaceAllInPlace(text, std::string_view(text).substr(0, 2), std::string_view(text).substr(2, 1));
    EXPECT_EQ(text, "---");
}

// A run of consecutive copies becomes one copy, so four "ab" in a row collapse to one. An empty
// sub changes nothing.
TEST(Replace, CollapseRepeated) {
    EXPECT_EQ(dez::CollapseRepeated("a    b  c ", " "), "a b c ");
    EXPECT_EQ(dez::CollapseRepeated("xababababy", "ab"), "xaby");
    EXPECT_EQ(dez::CollapseRepeated("abc", ""), "abc");
    EXPECT_EQ(dez::CollapseRepeated("", " "), "");
}

// Each occurrence is overwritten with the fill, keeping the length. In "aax", masking "ax" at 1
// gives "axx", which creates "ax" at 0 and yields "xxx".
TEST(Replace, MaskOccurrences) {
    struct Case {
        string text, sub;
        char fill;
        string out;
    } cases[] = {
        {"pw=abc;pw=abc", "abc", '*', "pw=***;pw=***"},
        {"aaaa", "aa", '-', "----"},
        // The fill creates a new occurrence to the left, which is masked too.
        {"aax", "ax", 'x', "xxx"},
        // Degenerate cases end and change nothing.
        {"abc", "", '*', "abc"},
        {"xxxx", "xx", 'x', "xxxx"},
        {"abc", "abcd", '*', "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::MaskOccurrences(c.text, c.sub, c.fill), c.out) << c.text << " / " << c.sub;
}

} // namespace
