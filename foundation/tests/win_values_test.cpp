// Conversions of the Windows values: texts, VARIANTs, DATEs, error texts.
#include <gtest/gtest.h>

#include "foundation/tests/test_support.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/interlock.h"
#include "foundation/win_text.h"
#include "foundation/win_time.h"
#include "foundation/win_variant.h"
#include "platform/com_error.h"
#include "platform/safearray.h"
#include "platform/tests/test_variant.h"

namespace {

using namespace test;

using dez::test::CZone;

// The Berlin zone string, used where tests switch between UTC and central European time.
constexpr const char* kCet = dez::test::kBerlin;

// Day numbers: 1970-01-01 is 25569, 2024-01-15 45306, 2024-07-01 45474.
constexpr double kDay1970 = 25569.0;
constexpr double kDayJan15 = 45306.0;
constexpr double kDayJul1 = 45474.0;
// One second as a fraction of a DATE day, so second offsets can be added to the day numbers above.
constexpr double kSecond = 1.0 / 86400.0;

// Builds a VARIANT holding a two-element I4 array, which the conversions below cannot turn into a
// number or text.
TV Array() {
    TV t;
    t.v.vt = VT_ARRAY | VT_I4;
    t.v.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    return t;
}

// ---- texts ----------------------------------------------------------------

TEST(WinText, BSTRToStringKeepsTheWholeText) {
    struct Case {
        std::u16string wide;
        std::string narrow;
    };
    // The whole length is kept, so embedded zeros, tabs and line ends survive. Each character is
    // narrowed to one byte, so U+00E9 stays 0xE9.
    const Case cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"a\tb", "a\tb"},
        {u"line1\r\nline2", "line1\r\nline2"},
        {u"end\r\n", "end\r\n"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {u"\u00e9\u00ff", "\xe9\xff"},
        {u"\u0141\u20ac", "\x41\xac"},  // above U+00FF: the low byte
    };
    for (const Case& c : cases) {
        TV s = Str(c.wide);
        EXPECT_EQ(hul::BSTRToString(s.v.bstrVal), c.narrow) << Narrow(c.wide);
    }
    // Both a null BSTR and an empty owner give an empty text.
    EXPECT_EQ(hul::BSTRToString(nullptr), "");
    EXPECT_EQ(hul::BSTRToString(hul::CBstr()), "");
}

// Only one trailing \r\n or \n is removed, and inner line ends stay. A null pointer gives an empty
// text.
TEST(WinText, WideToStringDropsTheTrailingLineEnd) {
    struct Case {
        const char16_t* wide;
        std::string narrow;
    };
    const Case cases[] = {
        {nullptr, ""},
        {u"", ""},
        {u"Access is denied.\r\n", "Access is denied."},
        {u"two\r\nlines\r\n", "two\r\nlines"},
        {u"tab\there\n", "tab\there"},
        {u"\r\n", ""},
        {u"plain", "plain"},
        {u"\u00e9t\u00e9", "\xe9t\xe9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hul::WideToString(c.wide), c.narrow) << c.narrow;
}

// A moved-from CBstr holds null, and assignment replaces the held text. After Detach the caller
// owns the raw BSTR and frees it with SysFreeString.
TEST(WinText, CBstrOwnsAndMoves) {
    hul::CBstr a(SysAllocString(u"xyz"));
    EXPECT_EQ(a.Length(), 3u);
    hul::CBstr b(std::move(a));
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(hul::BSTRToString(b), "xyz");
    b = hul::CBstr(SysAllocString(u"new"));
    EXPECT_EQ(hul::BSTRToString(b), "new");
    BSTR raw = b.Detach();
    EXPECT_EQ(b.Get(), nullptr);
    SysFreeString(raw);
}

// Mode 1 is case-sensitive and mode 0 ignores case. Both sides are narrowed first, so U+0141 meets
// A through its low byte 0x41. A null BSTR equals an empty one.
TEST(WinText, BstrTextEqualUnderCompareMode) {
    struct Case {
        std::u16string a, b;
        uint32_t mode;
        bool equal;
    };
    const Case cases[] = {
        {u"Abc", u"abc", 1, false}, {u"Abc", u"abc", 0, true},     {u"abc", u"abc", 1, true},
        {u"a\tb", u"a\tc", 1, false}, {u"", u"", 1, true},         {u"abc", u"abcd", 0, false},
        {u"\u0141", u"A", 1, true},  // equal once narrowed
    };
    for (const Case& c : cases) {
        TV a = Str(c.a), b = Str(c.b);
        EXPECT_EQ(hul::BstrTextEqual(a.v.bstrVal, b.v.bstrVal, c.mode), c.equal) << Narrow(c.a) << "/" << Narrow(c.b);
    }
    TV empty = Str(u"");
    EXPECT_TRUE(hul::BstrTextEqual(nullptr, empty.v.bstrVal, 1));
}

// Codes without a system message give the fixed text -<UNKNOWN>-, including both a huge code and
// 65000.
TEST(WinText, ErrorTexts) {
    struct Case {
        uint32_t code;
        std::string text;
    };
    const Case cases[] = {
        {0, "The operation completed successfully."},
        {2, "The system cannot find the file specified."},
        {5, "Access is denied."},
        {87, "The parameter is incorrect."},
        {0xFFFFFFF0u, "-<UNKNOWN>-"},
        {65000, "-<UNKNOWN>-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hul::GetErrorText(c.code), c.text) << c.code;
}

// The path must be absolute and end in this test program's file name.
TEST(WinText, ModuleFilePathIsThisProgram) {
    const std::string path = hul::GetModuleFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "foundation_tests");
}

// ---- VARIANT conversions ----------------------------------------------------

TEST(WinVariant, IntegerVarTypes) {
    // Only these eight types count as integers. VT_I8 and VT_UI8 are absent, so the scan of 0..69
    // expects false for them, and the array flag also gives false.
    const std::vector<VARTYPE> integers = {VT_I2, VT_I4, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_INT, VT_UINT};
    for (unsigned vt = 0; vt < 70; ++vt) {
        const bool expected = std::find(integers.begin(), integers.end(), vt) != integers.end();
        EXPECT_EQ(hul::IsIntegerVarType(static_cast<VARTYPE>(vt)), expected) << vt;
    }
    EXPECT_FALSE(hul::IsIntegerVarType(VT_ARRAY | VT_I4));
    EXPECT_FALSE(hul::IsIntegerVarType(0xFFFF));
}

// ChangeVariantType converts in place. On failure it stores the target's empty value, such as 0,
// false or an empty text. A target with no empty value, such as VT_ERROR or VT_DISPATCH, leaves
// VT_EMPTY. A decimal comma converts to R8 and R4 but gives 0 for I4, and R8 2.5 rounds to the
// even 2.
TEST(WinVariant, ChangeVariantTypeFallsBackToTheEmptyValue) {
    struct Case {
        const char* name;
        TV source;
        VARTYPE target;
        TV expected;
    };
    const Case cases[] = {
        {"comma text to R8", Str(u"3,5"), VT_R8, R8(3.5)},
        {"point text to R8", Str(u"3.5"), VT_R8, R8(3.5)},
        {"spaced text to R8", Str(u"\t2.5\r\n"), VT_R8, R8(2.5)},
        {"non-number to R8", Str(u"abc"), VT_R8, R8(0.0)},
        {"empty text to R8", Str(u""), VT_R8, R8(0.0)},
        {"comma text to R4", Str(u"3,5"), VT_R4, R4(3.5f)},
        {"R4 overflow", Str(u"1e39"), VT_R4, R4(0.0f)},
        {"comma text to I4 (platform)", Str(u"3,5"), VT_I4, I4(0)},
        {"spaced text to I4", Str(u" 42 "), VT_I4, I4(42)},
        {"non-number to I4", Str(u"abc"), VT_I4, I4(0)},
        {"null to I4", Null(), VT_I4, I4(0)},
        {"null to text", Null(), VT_BSTR, Str(u"")},
        {"error to I4", Err(5), VT_I4, I4(0)},
        {"overflow to UI4", I4(-1), VT_UI4, UI4(0)},
        {"half to even", R8(2.5), VT_I4, I4(2)},
        {"same type", I4(3), VT_I4, I4(3)},
        {"integer text", I4(-7), VT_BSTR, Str(u"-7")},
        {"bool text", Bool(true), VT_BSTR, Str(u"-1")},
        {"double text", R8(1.5), VT_BSTR, Str(u"1.5")},
        {"empty to bool", Empty(), VT_BOOL, Bool(false)},
        {"empty to error stays empty", Empty(), VT_ERROR, Empty()},
        {"no empty value", I4(5), VT_ERROR, Empty()},
        {"unknown target", I4(5), VT_DISPATCH, Empty()},
        {"array to I4", Array(), VT_I4, I4(0)},
    };
    for (const Case& c : cases) {
        TV v = c.source;
        VARIANT& result = hul::ChangeVariantType(v.v, c.target);
        // The returned reference must be the argument itself.
        EXPECT_EQ(&result, &v.v) << c.name;
        EXPECT_EQ(v.v.vt, c.expected.v.vt) << c.name;
        EXPECT_TRUE(platform::VariantEqual(v.v, c.expected.v)) << c.name;
    }
}

// The call throws _com_error only when the old value cannot be cleared, here a locked array or the
// raw dispatch value.
TEST(WinVariant, ChangeVariantTypeThrowsOnlyWhenClearingFails) {
    TV a = Array();
    SafeArrayLock(a.v.parray);
    EXPECT_THROW(hul::ChangeVariantType(a.v, VT_I4), _com_error);
    SafeArrayUnlock(a.v.parray);
    TV d = Raw(VT_DISPATCH);
    EXPECT_THROW(hul::ChangeVariantType(d.v, VT_I4), _com_error);
}

// VariantToBstr returns a separate copy of the text. A VT_NULL value throws _com_error with
// DISP_E_TYPEMISMATCH. The NoThrow form returns an empty owner instead and still turns numbers
// into text.
TEST(WinVariant, VariantToBstr) {
    TV text = Str(u"a\tb");
    hul::CBstr copy = hul::VariantToBstr(text.v);
    EXPECT_NE(copy.Get(), text.v.bstrVal);
    EXPECT_EQ(hul::BSTRToString(copy), "a\tb");

    TV nullText = Str(u"");
    // Freeing and nulling the text leaves a VT_BSTR with a null pointer, which must come back as a
    // real empty BSTR.
    SysFreeString(nullText.v.bstrVal);
    nullText.v.bstrVal = nullptr;
    hul::CBstr empty = hul::VariantToBstr(nullText.v);
    EXPECT_NE(empty.Get(), nullptr);  // a real, empty text
    EXPECT_EQ(empty.Length(), 0u);

    try {
        hul::VariantToBstr(Null().v);
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(hul::VariantToBstrNoThrow(Null().v).Get(), nullptr);
    EXPECT_EQ(hul::VariantToBstrNoThrow(Raw(VT_DISPATCH).v).Get(), nullptr);
    EXPECT_EQ(hul::BSTRToString(hul::VariantToBstrNoThrow(I4(12).v)), "12");
}

// Empty, null, error and array values give an empty text. Dates print as dd.mm.yyyy hh:mi:ss,
// rounded to the nearest second, so 0.4 s before midnight rolls into the next day. A DATE before
// 1970 or NaN prints as time 0, and CY 15000 prints as 1.5 because currency counts
// ten-thousandths.
TEST(WinVariant, VariantToString) {
    CZone zone("UTC");
    struct Case {
        const char* name;
        TV value;
        std::string text;
    };
    const Case cases[] = {
        {"empty", Empty(), ""},
        {"null", Null(), ""},
        {"error", Err(5), ""},
        {"array", Array(), ""},
        {"I4", I4(-12), "-12"},
        {"UI1", UI1(200), "200"},
        {"R8", R8(3.5), "3.5"},
        {"R8 tenth", R8(0.1), "0.1"},
        {"R8 large", R8(1e15), "1E+15"},
        {"true", Bool(true), "-1"},
        {"false", Bool(false), "0"},
        {"CY", Cy(15000), "1.5"},
        {"text with line end", Str(u"a\r\nb"), "a\r\nb"},
        {"date", Date(kDayJul1 + (12 * 3600 + 34 * 60 + 56) * kSecond), "01.07.2024 12:34:56"},
        {"date .4 s down", Date(kDayJul1 + (12 * 3600 + 34 * 60 + 56.4) * kSecond), "01.07.2024 12:34:56"},
        {"date .6 s up", Date(kDayJul1 + (12 * 3600 + 34 * 60 + 56.6) * kSecond), "01.07.2024 12:34:57"},
        {"date up over midnight", Date(kDayJul1 - 0.4 * kSecond), "01.07.2024 00:00:00"},
        {"date midnight", Date(kDayJan15), "15.01.2024 00:00:00"},
        {"date before 1970 is time 0", Date(0.0), "01.01.1970 00:00:00"},
        {"date refused is time 0", Date(std::nan("")), "01.01.1970 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hul::VariantToString(c.value.v), c.text) << c.name;
}

// A DATE is read as local wall clock and printed in the same zone, so noon stays 12:00 in summer
// and 09:00 stays 09:00 in winter.
TEST(WinVariant, VariantToStringOfADateIsLocalWallClock) {
    CZone zone(kCet);
    EXPECT_EQ(hul::VariantToString(Date(kDayJul1 + 0.5).v), "01.07.2024 12:00:00");
    EXPECT_EQ(hul::VariantToString(Date(kDayJan15 + 0.375).v), "15.01.2024 09:00:00");
    // The refused DATE is time 0, which is 01:00 here.
    EXPECT_EQ(hul::VariantToString(Date(kDay1970).v), "01.01.1970 01:00:00");
}

// The second argument is returned when the value cannot be turned into a number, and it defaults
// to 0.0. CY -25 gives -0.0025 and true gives -1.
TEST(WinVariant, VariantToDouble) {
    struct Case {
        const char* name;
        TV value;
        double expected;
    };
    const Case cases[] = {
        {"comma text", Str(u"3,5"), 3.5},  {"non-number is 0.0", Str(u"abc"), 0.0},
        {"empty", Empty(), 0.0},           {"null", Null(), 0.0},
        {"I4", I4(7), 7.0},                {"UI4", UI4(4000000000u), 4e9},
        {"bool", Bool(true), -1.0},        {"date", Date(45000.25), 45000.25},
        {"CY", Cy(-25), -0.0025},          {"copy fails: default", Raw(VT_DISPATCH), 42.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(hul::VariantToDouble(c.value.v, 42.5), c.expected) << c.name;
    EXPECT_EQ(hul::VariantToDouble(Raw(VT_UNKNOWN).v), 0.0);
}

// Mixed numeric types compare by value in either order. Empty equals zero and an empty text, while
// an error equals zero and another error but not empty. A non-number text counts as 0, texts
// compare case-sensitively, and float 0.1 differs from double 0.1. NaN, two arrays and any pair
// with an unknown type compare unequal.
TEST(WinVariant, VariantsEqual) {
    struct Case {
        const char* name;
        TV a, b;
        bool equal;
    };
    const Case cases[] = {
        {"I4 and R8", I4(3), R8(3.0), true},
        {"R8 and I4", R8(3.0), I4(3), true},
        {"I4 and R8 differ", I4(3), R8(3.25), false},
        {"empty and zero", Empty(), I4(0), true},
        {"zero and empty", I4(0), Empty(), true},
        {"empty and one", Empty(), I4(1), false},
        {"empty and empty", Empty(), Empty(), true},
        {"empty and empty text", Empty(), Str(u""), true},
        {"empty and error", Empty(), Err(5), false},
        {"error and zero", Err(5), I4(0), true},
        {"error and error", Err(5), Err(5), true},
        {"texts differ in case", Str(u"Abc"), Str(u"abc"), false},
        {"same texts", Str(u"abc"), Str(u"abc"), true},
        {"texts differ after a tab", Str(u"a\tb"), Str(u"a\tc"), false},
        {"non-number text and zero", Str(u"abc"), I4(0), true},
        {"comma text and R8", Str(u"3,5"), R8(3.5), true},
        {"bool and I4", Bool(true), I4(-1), true},
        {"bool and bool", Bool(true), Bool(true), true},
        {"bool and false", Bool(true), Bool(false), false},
        {"date and date", Date(45000.5), Date(45000.5), true},
        {"date and text", Date(45000.5), Str(u"45000.5"), false},
        {"I8 and I8", I8(1LL << 40), I8(1LL << 40), true},
        {"R4 and R8", R4(0.1f), R8(0.1), false},
        {"NaN", R8(std::nan("")), R8(std::nan("")), false},
        {"arrays", Array(), Array(), false},
        {"unknown type and zero", Raw(VT_DISPATCH), I4(0), false},
        {"zero and unknown type", I4(0), Raw(VT_DISPATCH), false},
        {"empty and unknown type", Empty(), Raw(VT_DISPATCH), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hul::VariantsEqual(c.a.v, c.b.v), c.equal) << c.name;
}

// ---- DATEs --------------------------------------------------------------------

TEST(WinTime, VariantTimeToTime) {
    // A DATE is read as local wall clock and rounded to whole milliseconds-since-1970 seconds.
    // Values before 1970, infinite or after 9999 give 0. In Berlin, 1970-01-01 00:00 is 23:00 UTC
    // the day before and so gives 0, while noon is 11:00 UTC, 39600000 ms.
    struct Case {
        const char* zone;
        DATE date;
        int64_t time;
    };
    const Case cases[] = {
        {"UTC", kDay1970, 0},
        {"UTC", kDay1970 + 0.5, 43200000},
        {"UTC", kDayJul1 + 0.5, 1719835200000},
        {"UTC", kDayJul1 + 0.5 + 0.6 * kSecond, 1719835201000},  // whole seconds
        {"UTC", kDay1970 - 1.0, 0},                              // before 1970
        {"UTC", std::numeric_limits<double>::infinity(), 0},
        {"UTC", 3e6, 0},  // after 9999
        {kCet, kDay1970, 0},  // 1969-12-31 23:00 UTC
        {kCet, kDay1970 + 0.5, 39600000},
        {kCet, kDayJan15 + 0.375, 1705305600000},  // 09:00 CET
        {kCet, kDayJul1 + 0.5, 1719828000000},     // 12:00 CEST
    };
    for (const Case& c : cases) {
        CZone zone(c.zone);
        EXPECT_EQ(hul::VariantTimeToTime(c.date), c.time) << c.zone << " " << c.date;
    }
}

// Both functions map back to a local DATE and must agree. Milliseconds are dropped, so 999 ms adds
// nothing, and a negative time gives 0.0.
TEST(WinTime, TimeToVariantTime) {
    struct Case {
        const char* zone;
        int64_t time;
        DATE date;
    };
    const Case cases[] = {
        {"UTC", 0, kDay1970},
        {"UTC", 1719835200000, kDayJul1 + 0.5},
        {"UTC", 1719835200999, kDayJul1 + 0.5},  // milliseconds dropped
        {"UTC", -1, 0.0},
        {kCet, 1705305600000, kDayJan15 + 0.375},
        {kCet, 1719828000000, kDayJul1 + 0.5},
    };
    for (const Case& c : cases) {
        CZone zone(c.zone);
        EXPECT_EQ(hul::TimeToVariantTime(c.time), c.date) << c.zone << " " << c.time;
        EXPECT_EQ(hul::TimeValueToVariantTime(c.time), c.date) << c.zone << " " << c.time;
    }
}

// The CTime patterns apply to the local wall clock that the DATE stands for.
TEST(WinTime, FormatVariantTime) {
    CZone zone(kCet);
    EXPECT_EQ(hul::FormatVariantTime(kDayJul1 + 0.5, "yyyymmdd hhmiss"), "20240701 120000");
    EXPECT_EQ(hul::FormatVariantTime(kDayJan15 + 0.375, "dd.mm.yyyy hh:mi:ss"), "15.01.2024 09:00:00");
}

// ---- counter --------------------------------------------------------------------

TEST(Interlock, CountsAcrossThreads) {
    // Each call returns the new count, which may go below zero.
    hul::CInterlock counter;
    EXPECT_EQ(counter.Increment(), 1);
    EXPECT_EQ(counter.Decrement(), 0);
    EXPECT_EQ(counter.Decrement(), -1);
    EXPECT_EQ(counter.Increment(), 0);

    // Four even threads add two per step and four odd threads subtract one, a net 40000. The next
    // Increment from 0 must therefore return 40001.
    constexpr int kThreads = 8;
    constexpr int kSteps = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&counter, t] {
            for (int i = 0; i < kSteps; ++i)
                t % 2 ? counter.Decrement() : (counter.Increment(), counter.Increment());
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter.Increment(), kThreads / 2 * kSteps + 1);
}

}  // namespace
