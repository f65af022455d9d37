/*
 * Checks the conversions between SYSTEMTIME and the OLE DATE number, whose whole part counts days
 * from 1899-12-30 and whose fraction is the time of day. The case table is run in both directions,
 * weekday included. Further tests check rounding to whole seconds, check that milliseconds and
 * weekday on input are ignored, and check that invalid times or out-of-range numbers are refused
 * with the output left untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ole_date.h"

namespace {

// Unspecified time fields and the weekday are zero.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    st.wMilliseconds = static_cast<WORD>(ms);
    return st;
}

struct SCase {
    SYSTEMTIME st;
    DATE date;
    int weekday;  // 0 = Sunday
};

// For negative dates the whole part picks the day and the fraction still counts forward from that
// day's midnight: -1.25 is day -1 (1899-12-29) at 06:00, and -2.75 is day -2 at 18:00. The last
// case is the final second, 2958465 + 86399/86400.
const SCase kCases[] = {
    {Make(1899, 12, 30), 0.0, 6},
    {Make(1899, 12, 30, 12), 0.5, 6},
    {Make(1899, 12, 31), 1.0, 0},
    {Make(1900, 1, 1), 2.0, 1},
    {Make(1900, 2, 28), 60.0, 3},
    {Make(1900, 3, 1), 61.0, 4},  // 1900 has no 29 February
    {Make(1970, 1, 1), 25569.0, 4},
    {Make(2000, 1, 1), 36526.0, 6},
    {Make(2000, 2, 29, 6), 36585.25, 2},
    {Make(2000, 3, 1), 36586.0, 3},
    {Make(2024, 2, 29, 18), 45351.75, 4},
    {Make(2100, 3, 1), 73110.0, 1},
    {Make(1899, 12, 29), -1.0, 5},
    {Make(1899, 12, 29, 6), -1.25, 5},
    {Make(1899, 12, 28, 18), -2.75, 4},
    {Make(1896, 2, 29, 18), -1400.75, 6},
    {Make(1800, 1, 1), -36522.0, 3},
    {Make(100, 1, 1), -657434.0, 5},
    {Make(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0, 5},
};

TEST(OleDate, KnownDatesBothWays) {
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        const SCase& c = kCases[i];
        DATE d = -99;
        ASSERT_NE(SystemTimeToVariantTime(&c.st, &d), 0);
        EXPECT_DOUBLE_EQ(d, c.date);
        SYSTEMTIME st{};
        ASSERT_NE(VariantTimeToSystemTime(c.date, &st), 0);
        EXPECT_EQ(st.wYear, c.st.wYear);
        EXPECT_EQ(st.wMonth, c.st.wMonth);
        EXPECT_EQ(st.wDay, c.st.wDay);
        EXPECT_EQ(st.wHour, c.st.wHour);
        EXPECT_EQ(st.wMinute, c.st.wMinute);
        EXPECT_EQ(st.wSecond, c.st.wSecond);
        // Milliseconds always come back zero because the time is rounded to whole seconds.
        EXPECT_EQ(st.wMilliseconds, 0);
        EXPECT_EQ(st.wDayOfWeek, c.weekday);
    }
}

// Fractions of a second round to the nearest second: 0.4 s drops and 0.6 s adds one. A carry from
// 23:59:59.7 moves to midnight of the next day, for negative dates as well.
TEST(OleDate, TimeOfDayRoundsToWholeSeconds) {
    struct {
        DATE date;
        SYSTEMTIME expected;
    } cases[] = {
        {0.5 + 0.4 / 86400, Make(1899, 12, 30, 12, 0, 0)},
        {0.5 + 0.6 / 86400, Make(1899, 12, 30, 12, 0, 1)},
        {36526.0 - 0.3 / 86400, Make(2000, 1, 1)},  // 23:59:59.7 of the day before
        {-1.0 - 86399.7 / 86400, Make(1899, 12, 30)},  // negative: 1899-12-29 23:59:59.7
        {-1.0 - 86399.4 / 86400, Make(1899, 12, 29, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME st{};
        ASSERT_NE(VariantTimeToSystemTime(c.date, &st), 0);
        EXPECT_EQ(st.wYear, c.expected.wYear);
        EXPECT_EQ(st.wMonth, c.expected.wMonth);
        EXPECT_EQ(st.wDay, c.expected.wDay);
        EXPECT_EQ(st.wHour, c.expected.wHour);
        EXPECT_EQ(st.wMinute, c.expected.wMinute);
        EXPECT_EQ(st.wSecond, c.expected.wSecond);
    }
}

TEST(OleDate, MillisecondsAndWeekdayAreIgnored) {
    SYSTEMTIME st = Make(2000, 1, 1, 0, 0, 1, 999);
    st.wDayOfWeek = 3;
    DATE d;
    ASSERT_NE(SystemTimeToVariantTime(&st, &d), 0);
    // Only whole seconds count: 999 ms are dropped, not rounded, so 00:00:01.999 gives exactly one
    // second.
    EXPECT_DOUBLE_EQ(d, 36526.0 + 1.0 / 86400);
}

TEST(OleDate, InvalidTimesAreRefused) {
    // Each time has one impossible field: 29 February outside a leap year, 1900 included; day 31
    // of April; month 13 or 0; day 0; hour 24; minute or second 60; or a year outside 100 to 9999.
    const SYSTEMTIME bad[] = {Make(2023, 2, 29), Make(1900, 2, 29), Make(2000, 4, 31), Make(2000, 13, 1),
                              Make(2000, 0, 1),  Make(2000, 1, 0),  Make(2000, 1, 1, 24), Make(2000, 1, 1, 0, 60),
                              Make(2000, 1, 1, 0, 0, 60), Make(99, 12, 31), Make(10000, 1, 1)};
    for (const SYSTEMTIME& st : bad) {
        DATE d = 7.0;
        EXPECT_EQ(SystemTimeToVariantTime(&st, &d), 0) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        // A refused conversion leaves the output as it was.
        EXPECT_EQ(d, 7.0);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The range ends at -657434 (100-01-01) and at the last second of 9999-12-31. A further 0.6 s
    // rounds past that second and is refused, as are NaN and the infinities.
    for (DATE d : {-657435.0, 2958466.0, 2958465.0 + 86399.6 / 86400, nan, inf, -inf, 1e300}) {
        SYSTEMTIME st = Make(1, 2, 3);
        EXPECT_EQ(VariantTimeToSystemTime(d, &st), 0) << d;
        EXPECT_EQ(st.wYear, 1);
    }
    // A null output or input pointer fails.
    EXPECT_EQ(VariantTimeToSystemTime(0.0, nullptr), 0);
    DATE d;
    EXPECT_EQ(SystemTimeToVariantTime(nullptr, &d), 0);
}

}  // namespace
