/*
 * Runs VariantChangeType over a table of source values, target types and expected results, each
 * case twice: once into a separate VARIANT that already owns a text, and once in place. Check
 * compares type and value with VariantEqual on success, and on failure it demands a byte-for-byte
 * unchanged destination. Further tests convert values to text and back to show the text is stable,
 * allow arrays to change only to their own type or VT_EMPTY, and refuse null pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/tests/test_variant.h"

namespace {

using namespace test;

struct SCase {
    TV from;
    VARTYPE to;
    HRESULT hr;
    TV expected;  // ignored on failure
};

// NaN and infinity lie outside every integer, currency and date range, so they overflow there. As
// text they become words, and as a boolean NaN is true because it is not zero.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Fractions round half to even: 2.5 gives 2, 3.5 gives 4, and 2147483647.5 rounds to 2147483648,
// overflowing VT_I4. Currency counts ten-thousandths, so Cy(25000) is 2.5 and becomes 2, and
// Cy(INT64_MIN), -922337203685477.5808, becomes -922337203685478. True is -1, so it overflows
// VT_UI1. Texts may have surrounding blanks, a sign, a point and an exponent, but no hex,
// grouping, comma or words other than true and false. Dates parse only as year-month-day with an
// optional time after a blank.
const SCase kCases[] = {
    // Empty, null, error
    {Empty(), VT_I4, S_OK, I4(0)},
    {Empty(), VT_UI1, S_OK, UI1(0)},
    {Empty(), VT_R8, S_OK, R8(0.0)},
    {Empty(), VT_BSTR, S_OK, Str(u"")},
    {Empty(), VT_BOOL, S_OK, Bool(false)},
    {Empty(), VT_DATE, S_OK, Date(0.0)},
    {Empty(), VT_CY, S_OK, Cy(0)},
    {Empty(), VT_NULL, S_OK, Null()},
    {Empty(), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
    {Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Null(), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
    {Null(), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {Null(), VT_EMPTY, S_OK, Empty()},
    {Err(5), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Err(5), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
    {Err(5), VT_ERROR, S_OK, Err(5)},
    {I4(5), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
    {I4(5), VT_NULL, DISP_E_TYPEMISMATCH, {}},
    {I4(5), VT_EMPTY, S_OK, Empty()},
    {Str(u"x"), VT_EMPTY, S_OK, Empty()},
    {Str(u"x"), VT_BSTR, S_OK, Str(u"x")},
    // Types the stand-in does not hold
    {I4(1), VT_DISPATCH, DISP_E_BADVARTYPE, {}},
    {I4(1), VT_DECIMAL, DISP_E_BADVARTYPE, {}},
    {I4(1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
    {I4(1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, {}},
    {I4(1), 99, DISP_E_BADVARTYPE, {}},
    {Raw(VT_UNKNOWN), VT_I4, DISP_E_BADVARTYPE, {}},
    // Integer ranges
    {I4(70000), VT_I2, DISP_E_OVERFLOW, {}},
    {I4(-32768), VT_I2, S_OK, I2(-32768)},
    {I4(-1), VT_UI4, DISP_E_OVERFLOW, {}},
    {I4(-1), VT_UINT, DISP_E_OVERFLOW, {}},
    {I4(255), VT_UI1, S_OK, UI1(255)},
    {I4(256), VT_UI1, DISP_E_OVERFLOW, {}},
    {I4(-129), VT_I1, DISP_E_OVERFLOW, {}},
    {I1(-128), VT_I4, S_OK, I4(-128)},
    {UI2(65535), VT_I2, DISP_E_OVERFLOW, {}},
    {UI4(4294967295u), VT_I4, DISP_E_OVERFLOW, {}},
    {UI4(4294967295u), VT_I8, S_OK, I8(4294967295LL)},
    {Uint(7), VT_INT, S_OK, Int(7)},
    {UI8(18446744073709551615ull), VT_I8, DISP_E_OVERFLOW, {}},
    {I8(INT64_MIN), VT_UI8, DISP_E_OVERFLOW, {}},
    {I8(INT64_MIN), VT_I4, DISP_E_OVERFLOW, {}},
    // Floating point to integer: halves to even
    {R8(2.5), VT_I4, S_OK, I4(2)},
    {R8(3.5), VT_I4, S_OK, I4(4)},
    {R8(-2.5), VT_I4, S_OK, I4(-2)},
    {R8(-3.5), VT_I4, S_OK, I4(-4)},
    {R8(2.4999), VT_I4, S_OK, I4(2)},
    {R8(2.5000001), VT_I4, S_OK, I4(3)},
    {R8(2147483647.4), VT_I4, S_OK, I4(2147483647)},
    {R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, {}},
    {R8(-2147483648.5), VT_I4, S_OK, I4(INT32_MIN)},
    {R8(255.5), VT_UI1, DISP_E_OVERFLOW, {}},
    {R8(-0.5), VT_UI1, S_OK, UI1(0)},
    {R8(9.3e18), VT_I8, DISP_E_OVERFLOW, {}},
    {R8(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, {}},
    {R8(-9223372036854775808.0), VT_I8, S_OK, I8(INT64_MIN)},
    {R8(1.8e19), VT_UI8, S_OK, UI8(18000000000000000000ull)},
    {R8(kNaN), VT_I4, DISP_E_OVERFLOW, {}},
    {R8(kInf), VT_I4, DISP_E_OVERFLOW, {}},
    {R4(1.5f), VT_I2, S_OK, I2(2)},
    {Date(1.5), VT_I4, S_OK, I4(2)},
    {Cy(25000), VT_I4, S_OK, I4(2)},
    {Cy(35000), VT_I4, S_OK, I4(4)},
    {Cy(-25000), VT_I4, S_OK, I4(-2)},
    {Cy(25001), VT_I4, S_OK, I4(3)},
    {Cy(INT64_MIN), VT_I8, S_OK, I8(-922337203685478LL)},
    // To floating point, currency and dates
    {I4(3), VT_R8, S_OK, R8(3.0)},
    {I4(3), VT_R4, S_OK, R4(3.0f)},
    {R8(0.5), VT_R4, S_OK, R4(0.5f)},
    {R8(1e39), VT_R4, DISP_E_OVERFLOW, {}},
    {R8(-1e39), VT_R4, DISP_E_OVERFLOW, {}},
    {Cy(15000), VT_R8, S_OK, R8(1.5)},
    {Date(36526.5), VT_R8, S_OK, R8(36526.5)},
    {I4(5), VT_CY, S_OK, Cy(50000)},
    {I8(INT64_MAX), VT_CY, DISP_E_OVERFLOW, {}},
    {R8(1.23456789), VT_CY, S_OK, Cy(12346)},
    {R8(-0.25), VT_CY, S_OK, Cy(-2500)},
    {R8(1e15), VT_CY, DISP_E_OVERFLOW, {}},
    {R8(kNaN), VT_CY, DISP_E_OVERFLOW, {}},
    {I4(3), VT_DATE, S_OK, Date(3.0)},
    {R8(-657434.0), VT_DATE, S_OK, Date(-657434.0)},
    {R8(-657434.5), VT_DATE, DISP_E_OVERFLOW, {}},
    {R8(2958465.5), VT_DATE, S_OK, Date(2958465.5)},
    {R8(2958466.0), VT_DATE, DISP_E_OVERFLOW, {}},
    {R8(kNaN), VT_DATE, DISP_E_OVERFLOW, {}},
    // Booleans
    {Bool(true), VT_I4, S_OK, I4(-1)},
    {Bool(true), VT_R8, S_OK, R8(-1.0)},
    {Bool(true), VT_UI1, DISP_E_OVERFLOW, {}},
    {Bool(false), VT_UI1, S_OK, UI1(0)},
    {Bool(true), VT_CY, S_OK, Cy(-10000)},
    {Bool(true), VT_BSTR, S_OK, Str(u"-1")},
    {Bool(false), VT_BSTR, S_OK, Str(u"0")},
    {I4(2), VT_BOOL, S_OK, Bool(true)},
    {I4(0), VT_BOOL, S_OK, Bool(false)},
    {R8(0.0), VT_BOOL, S_OK, Bool(false)},
    {R8(0.1), VT_BOOL, S_OK, Bool(true)},
    {R8(kNaN), VT_BOOL, S_OK, Bool(true)},
    {Cy(1), VT_BOOL, S_OK, Bool(true)},
    {Date(0.0), VT_BOOL, S_OK, Bool(false)},
    // Text to numbers
    {Str(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u""), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"  "), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"abc"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u" 42 "), VT_I4, S_OK, I4(42)},
    {Str(u"\t-7"), VT_I4, S_OK, I4(-7)},
    {Str(u"+8"), VT_I2, S_OK, I2(8)},
    {Str(u"-0"), VT_UI4, S_OK, UI4(0)},
    {Str(u"007"), VT_UI1, S_OK, UI1(7)},
    {Str(u"2.5"), VT_I4, S_OK, I4(2)},
    {Str(u"3.5"), VT_I4, S_OK, I4(4)},
    {Str(u"1e3"), VT_I4, S_OK, I4(1000)},
    {Str(u"4294967295"), VT_UI4, S_OK, UI4(4294967295u)},
    {Str(u"4294967296"), VT_UI4, DISP_E_OVERFLOW, {}},
    {Str(u"99999999999"), VT_I4, DISP_E_OVERFLOW, {}},
    {Str(u"18446744073709551615"), VT_UI8, S_OK, UI8(18446744073709551615ull)},
    {Str(u"123456789012345678901234567890123"), VT_I8, DISP_E_OVERFLOW, {}},
    {Str(u"123456789012345678901234567890123"), VT_R8, S_OK, R8(1.23456789012345678901234567890123e32)},
    {Str(u"3.5"), VT_R8, S_OK, R8(3.5)},
    {Str(u"-.5"), VT_R8, S_OK, R8(-0.5)},
    {Str(u"5."), VT_R8, S_OK, R8(5.0)},
    {Str(u"2.5E-3"), VT_R8, S_OK, R8(0.0025)},
    {Str(u"3,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1 000"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"."), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"-"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1e+"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"nan"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"\u00e9"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Str(u"\u0661"), VT_I4, DISP_E_TYPEMISMATCH, {}},  // an Arabic-Indic digit
    {Str(std::u16string(u"1\0", 2)), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
    {Str(u"-1e400"), VT_R8, DISP_E_OVERFLOW, {}},
    {Str(u"1e-400"), VT_R8, S_OK, R8(0.0)},
    {Str(u"1e400"), VT_I4, DISP_E_OVERFLOW, {}},
    {Str(u"1e39"), VT_R4, DISP_E_OVERFLOW, {}},
    {Str(u"0.1"), VT_R4, S_OK, R4(0.1f)},
    {Str(u"0.00015"), VT_CY, S_OK, Cy(2)},
    {Str(u"0.00005"), VT_CY, S_OK, Cy(0)},
    {Str(u"0.000051"), VT_CY, S_OK, Cy(1)},
    {Str(u"-1.23455"), VT_CY, S_OK, Cy(-12346)},
    {Str(u"922337203685477.5807"), VT_CY, S_OK, Cy(INT64_MAX)},
    {Str(u"922337203685477.5808"), VT_CY, DISP_E_OVERFLOW, {}},
    {Str(u"-922337203685477.5808"), VT_CY, S_OK, Cy(INT64_MIN)},
    {Str(u"1.5e2"), VT_CY, S_OK, Cy(1500000)},
    {Str(u"abc"), VT_CY, DISP_E_TYPEMISMATCH, {}},
    // Text to booleans
    {Str(u"true"), VT_BOOL, S_OK, Bool(true)},
    {Str(u" TrUe "), VT_BOOL, S_OK, Bool(true)},
    {Str(u"FALSE"), VT_BOOL, S_OK, Bool(false)},
    {Str(u"0"), VT_BOOL, S_OK, Bool(false)},
    {Str(u"-1"), VT_BOOL, S_OK, Bool(true)},
    {Str(u"0.0"), VT_BOOL, S_OK, Bool(false)},
    {Str(u"0.1"), VT_BOOL, S_OK, Bool(true)},
    {Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {Str(u""), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    // Text to dates (1900-01-01 is day 2, 2000-01-01 day 36526, 2024-01-01 day 45292)
    {Str(u"1900-01-01"), VT_DATE, S_OK, Date(2.0)},
    {Str(u"2000-01-01 12:00"), VT_DATE, S_OK, Date(36526.5)},
    {Str(u" 2000-1-1 6:00:00 "), VT_DATE, S_OK, Date(36526.25)},
    {Str(u"2024-02-29 00:00:00"), VT_DATE, S_OK, Date(45292.0 + 59)},
    {Str(u"1899-12-29 06:00:00"), VT_DATE, S_OK, Date(-1.25)},
    {Str(u"2023-02-29"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1900-02-29"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u"2000-01-01 24:00"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u"2000-01-01 12:60"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u"2000-01-01 12:5"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u"2000/01/01"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u"01.01.2000"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u"2000-01-01T00:00"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u"0099-12-31"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u"1.5"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Str(u""), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    // Numbers to text
    {I4(-42), VT_BSTR, S_OK, Str(u"-42")},
    {UI1(200), VT_BSTR, S_OK, Str(u"200")},
    {UI8(18446744073709551615ull), VT_BSTR, S_OK, Str(u"18446744073709551615")},
    {I8(INT64_MIN), VT_BSTR, S_OK, Str(u"-9223372036854775808")},
    {R8(3.5), VT_BSTR, S_OK, Str(u"3.5")},
    {R8(100.0), VT_BSTR, S_OK, Str(u"100")},
    {R8(-0.0), VT_BSTR, S_OK, Str(u"0")},
    {R8(0.1 + 0.2), VT_BSTR, S_OK, Str(u"0.3")},
    {R8(1.0 / 3), VT_BSTR, S_OK, Str(u"0.333333333333333")},
    {R8(-2.0 / 3), VT_BSTR, S_OK, Str(u"-0.666666666666667")},
    {R8(123456789012345.0), VT_BSTR, S_OK, Str(u"123456789012345")},
    {R8(999999999999999.9), VT_BSTR, S_OK, Str(u"1E+15")},
    {R8(1e15), VT_BSTR, S_OK, Str(u"1E+15")},
    {R8(1234567890123456.0), VT_BSTR, S_OK, Str(u"1.23456789012346E+15")},
    {R8(1e100), VT_BSTR, S_OK, Str(u"1E+100")},
    {R8(0.0001), VT_BSTR, S_OK, Str(u"0.0001")},
    {R8(0.00001), VT_BSTR, S_OK, Str(u"1E-05")},
    {R8(-1.5e-7), VT_BSTR, S_OK, Str(u"-1.5E-07")},
    {R8(kNaN), VT_BSTR, S_OK, Str(u"NaN")},
    {R8(kInf), VT_BSTR, S_OK, Str(u"Infinity")},
    {R8(-kInf), VT_BSTR, S_OK, Str(u"-Infinity")},
    {R4(0.1f), VT_BSTR, S_OK, Str(u"0.1")},
    {R4(1234567.0f), VT_BSTR, S_OK, Str(u"1234567")},
    {R4(1e7f), VT_BSTR, S_OK, Str(u"1E+07")},
    {Cy(15000), VT_BSTR, S_OK, Str(u"1.5")},
    {Cy(30000), VT_BSTR, S_OK, Str(u"3")},
    {Cy(-1), VT_BSTR, S_OK, Str(u"-0.0001")},
    {Cy(INT64_MIN), VT_BSTR, S_OK, Str(u"-922337203685477.5808")},
    {Date(36526.5), VT_BSTR, S_OK, Str(u"2000-01-01 12:00:00")},
    {Date(0.0), VT_BSTR, S_OK, Str(u"1899-12-30 00:00:00")},
    {Date(-1.25), VT_BSTR, S_OK, Str(u"1899-12-29 06:00:00")},
    {Date(1e7), VT_BSTR, DISP_E_OVERFLOW, {}},
};

// before holds the destination's bytes from before the call. A text result is also compared unit
// by unit through Narrow, after checking that it is a real BSTR.
void Check(const SCase& c, VARIANT& dest, const VARIANT& before, HRESULT hr) {
    EXPECT_EQ(hr, c.hr);
    if (SUCCEEDED(c.hr)) {
        EXPECT_EQ(dest.vt, c.expected.v.vt);
        EXPECT_TRUE(platform::VariantEqual(dest, c.expected.v));
        if (dest.vt == VT_BSTR) {
            // Even an empty text result must be allocated, not null.
            EXPECT_NE(dest.bstrVal, nullptr);
            EXPECT_EQ(Narrow(Text(dest.bstrVal)), Narrow(Text(c.expected.v.bstrVal)));
        }
    } else {
        // Untouched on failure: the same type, value and owned pointer.
        EXPECT_EQ(std::memcmp(&dest, &before, sizeof(VARIANT)), 0);
    }
}

// In place, source and destination are the same VARIANT, so the conversion has to read the source
// before it replaces the destination.
TEST(VariantChangeType, ConversionTable) {
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const SCase& c = kCases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": vt " + std::to_string(c.from.v.vt) + " -> " +
                     std::to_string(c.to));
        // Into another VARIANT that owns a text, which must be replaced or kept.
        TV dest = Str(u"previous");
        VARIANT before = dest.v;  // a shallow picture
        Check(c, dest.v, before, VariantChangeType(&dest.v, &c.from.v, 0, c.to));
        // In place.
        TV self(c.from);
        before = self.v;
        Check(c, self.v, before, VariantChangeType(&self.v, &self.v, 0, c.to));
    }
}

// Each value goes to text, back to its own type and to text again, and both texts must match. For
// example, Date(45351.75) prints as "2024-02-29 18:00:00", which parses back and prints the same,
// and Cy(INT64_MIN) keeps all four decimals.
TEST(VariantChangeType, TextsReadBackAsTheSameValue) {
    const TV values[] = {R8(1.0 / 3), R8(-1.5e-7), R8(1234567890123456.0), Cy(INT64_MIN), Cy(-1),
                         Date(45351.75), Date(-1.25), I8(INT64_MIN), UI8(UINT64_MAX), Bool(true)};
    for (const TV& value : values) {
        SCOPED_TRACE(value.v.vt);
        TV text;
        ASSERT_EQ(VariantChangeType(&text.v, &value.v, 0, VT_BSTR), S_OK);
        TV back;
        ASSERT_EQ(VariantChangeType(&back.v, &text.v, 0, value.v.vt), S_OK);
        TV again;
        ASSERT_EQ(VariantChangeType(&again.v, &back.v, 0, VT_BSTR), S_OK);
        EXPECT_EQ(Text(again.v.bstrVal), Text(text.v.bstrVal));
    }
}

// An array converts only to its exact own type, which yields a separate copy, or to VT_EMPTY. A
// scalar never becomes an array, and the refused attempts leave dest VT_EMPTY.
TEST(VariantChangeType, ArraysChangeOnlyToThemselvesOrEmpty) {
    TV arr;
    arr.v.vt = VT_ARRAY | VT_I4;
    arr.v.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_NE(arr.v.parray, nullptr);
    TV dest;
    EXPECT_EQ(VariantChangeType(&dest.v, &arr.v, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&dest.v, &arr.v, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    // Even an array of another element type is a mismatch.
    EXPECT_EQ(VariantChangeType(&dest.v, &arr.v, 0, VT_ARRAY | VT_R8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(dest.v.vt, VT_EMPTY);
    TV one = I4(1);
    EXPECT_EQ(VariantChangeType(&dest.v, &one.v, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(VariantChangeType(&dest.v, &arr.v, 0, VT_ARRAY | VT_I4), S_OK);
    EXPECT_NE(dest.v.parray, arr.v.parray);  // a copy
    // In place, converting to VT_EMPTY turns the array variant itself into VT_EMPTY.
    EXPECT_EQ(VariantChangeType(&arr.v, &arr.v, 0, VT_EMPTY), S_OK);
    EXPECT_EQ(arr.v.vt, VT_EMPTY);
}

// A null destination and a null source each give E_INVALIDARG.
TEST(VariantChangeType, NullArgumentsAreRefused) {
    TV v = I4(1);
    EXPECT_EQ(VariantChangeType(nullptr, &v.v, 0, VT_R8), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&v.v, nullptr, 0, VT_R8), E_INVALIDARG);
}

}  // namespace
