/*
 * Exercises CTime, a millisecond time value. The tests format it with letter patterns, split it
 * into local calendar fields, build it from fields and parse texts back through patterns. They
 * also cover the leap-year and days-in-month helpers and the date parser. Tests that depend on the
 * zone first create a CZone with a zone string, and results are read as wall clock in that zone.
 * Parsing is checked for the value and for the error text and code left in CError, and again from
 * several threads at once.
 */
#include <gtest/gtest.h>

#include "foundation/tests/test_support.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/date_parser.h"
#include "foundation/time.h"

namespace {

using dez::CTime;

using dez::test::CZone;

using dez::test::kBerlin;

// 2024-03-05 09:05:07.042 UTC
constexpr int64_t kSample = 1709629507042;

// Every row formats the same instant, 09:05:07.042 UTC, so the expected texts differ only by
// pattern. The three millisecond tokens show 042, 42 and 9 for 42 ms.
TEST(Time, FormatsPatterns) {
    CZone zone("UTC0");
    const CTime t(kSample);
    const std::pair<const char*, const char*> table[] = {
        {"hh:mi:ss.TTT", "09:05:07.042"},
        {"dd.mm.yyyy hh:mi:ss", "05.03.2024 09:05:07"},
        {"yyyymmdd hhmiss", "20240305 090507"},
        {"yyyymmdd_hhmiss_", "20240305_090507_"},
        {"YYYY-MM-DD", "2024-03-05"},
        {"dd.MMM.yy", "05.Mar.24"},
        {"TTT TT T", "042 42 9"},
        {"Time hh", "9IME 09"}, // literal letters are upper-cased and may be tokens
        {"MMMM", "MarM"},       // an occurrence overlapping a replaced place stays
        {"yyyy/yyyy", "2024/2024"},
        {"", ""},
    };
    for (const auto& [pattern, text] : table)
        EXPECT_EQ(t.Format(pattern), text) << pattern;
    EXPECT_EQ(dez::FormatTime(kSample, "hh:mi:ss.TTT"), "09:05:07.042");
}

// TT and T cap the value instead of dropping digits: 456 ms shows as 99 and 9, while 5 ms shows as
// 05 and 5, and TTT is padded to three digits.
TEST(Time, MillisecondTokensCap) {
    CZone zone("UTC0");
    EXPECT_EQ(CTime(1456).Format("TTT|TT|T"), "456|99|9");
    EXPECT_EQ(CTime(1005).Format("TTT|TT|T"), "005|05|5");
}

TEST(Time, ShortYearIsTheYearModuloThousand) {
    CZone zone("UTC0");
    const std::pair<uint16_t, const char*> table[] = {{2100, "10"}, {2005, "05"}, {1999, "99"}, {2000, "00"}};
    for (const auto& [year, text] : table)
        EXPECT_EQ(CTime(year, 6, 1).Format("yy"), text) << year;
}

// Under Berlin rules kSample, 09:05 UTC in March, is 10:05 local, one hour ahead. The July instant
// is two hours ahead, so the hour follows summer time while the milliseconds stay 42.
TEST(Time, FieldsAreLocalTime) {
    CZone zone(kBerlin);
    const dez::STimeFields winter = CTime(kSample).GetFields();
    EXPECT_EQ(winter.hour, 10);
    EXPECT_EQ(winter.millisecond, 42);
    // 2024-07-01 10:00:00 UTC is noon in summer time
    const dez::STimeFields summer = CTime(int64_t{1719828000} * 1000).GetFields();
    EXPECT_EQ(summer.year, 2024);
    EXPECT_EQ(summer.month, 7);
    EXPECT_EQ(summer.day, 1);
    EXPECT_EQ(summer.hour, 12);
}

// MakeTime reads its fields as local wall clock: 12:00 on 1 July in Berlin is 10:00 UTC,
// 1719828000 s, and the 5 ms are added unchanged. The field constructor does the same for
// 10:05:07.042 in March and lands on kSample.
TEST(Time, MakeTimeCorrectsForDaylightSaving) {
    CZone zone(kBerlin);
    dez::CError err;
    CTime summer;
    ASSERT_TRUE(summer.MakeTime({2024, 7, 1, 12, 0, 0, 5}, err)) << err.GetText();
    EXPECT_EQ(summer.GetValue(), int64_t{1719828000} * 1000 + 5);
    CTime winter(2024, 3, 5, 10, 5, 7, 42);
    EXPECT_EQ(winter.GetValue(), kSample);
    EXPECT_EQ(winter.Format("dd.mm.yyyy hh:mi:ss"), "05.03.2024 10:05:07");
}

// Fields the pattern leaves out keep defaults. No millisecond token gives kSample - 42, and a time
// without a date lands on 2000-01-01: 9 h 5 min 7.042 s is 32707042 ms after that midnight. A year
// alone means 1 January, and YY 24 reads as 2024.
TEST(Time, ParsesTexts) {
    CZone zone("UTC0");
    struct Case {
        const char* text;
        const char* pattern;
        int64_t value;
    };
    const Case cases[] = {
        {"20240305 090507", "yyyymmdd hhmiss", kSample - 42},
        {"05.03.2024 09:05:07", "dd.mm.yyyy hh:mi:ss", kSample - 42},
        {"09:05:07.042", "hh:mi:ss.TTT", int64_t{946684800000} + 32707042}, // 2000-01-01
        {"20240229 000000", "yyyymmdd hhmiss", int64_t{1709164800} * 1000},
        {"5.3.2024", "day.month.year", int64_t{1709596800} * 1000},
        {"24", "YY", int64_t{1704067200} * 1000},
        {"1999", "YYYY", int64_t{915148800} * 1000},
        {"x", "", int64_t{946684800} * 1000}, // no fields: 2000-01-01
    };
    for (const Case& c : cases) {
        dez::CError err;
        CTime t;
        EXPECT_TRUE(t.Parse(c.text, c.pattern, err)) << c.text << ": " << err.GetText();
        EXPECT_EQ(t.GetValue(), c.value) << c.text;
    }
}

// A failed Parse must fill CError and leave the previous value, 77, untouched. The day limit
// depends on month and year, so 29 February 2023 is checked against 28. A date whose time falls
// before 1970 fails with code 1 instead.
TEST(Time, RejectsFieldsOutOfRange) {
    CZone zone("UTC0");
    struct Case {
        const char* text;
        const char* pattern;
        const char* error;
        uint32_t code;
    };
    const Case cases[] = {
        {"20230229 000000", "yyyymmdd hhmiss", "Day <29> is out of range 1..28", 71},
        {"20241301", "yyyymmdd", "Month <13> is out of range 1..12", 70},
        {"20240001", "yyyymmdd", "Month <0> is out of range 1..12", 70},
        {"20240400", "yyyymmdd", "Day <0> is out of range 1..30", 71},
        {"24", "HH", "Hour <24> is out of range", 72},
        {"60", "MI", "Minute <60> is out of range", 73},
        {"60", "SS", "Second <60> is out of range", 74},
        {"1000", "millisecond", "Millisecond <1000> is out of range", 75},
        {"-1", "month", "Month <0> is out of range 1..12", 70},
        {"99999999", "day", "Day <65535> is out of range 1..31", 71},
        {"31.12.1969", "dd.mm.yyyy", "Failed to make time", 1},
    };
    for (const Case& c : cases) {
        dez::CError err;
        CTime t(77);
        EXPECT_FALSE(t.Parse(c.text, c.pattern, err)) << c.text;
        EXPECT_STREQ(err.GetText(), c.error) << c.text;
        EXPECT_EQ(err.GetCode(), c.code) << c.text;
        EXPECT_EQ(t.GetValue(), 77) << c.text;
    }
    // The parsing constructor gives 0 on failure and still fills the error passed in. An hour-only
    // parse of 00 lands on 2000-01-01 00:00 UTC.
    dez::CError err;
    EXPECT_EQ(CTime("24", "hh", err).GetValue(), 0);
    EXPECT_EQ(err.GetCode(), 72u);
    EXPECT_EQ(CTime("00", "hh", err).GetValue(), int64_t{946684800} * 1000);
}

// MakeTime refuses any result before the epoch, and the field constructor then leaves the value at
// 0. A negative time gives year 1900, month 1, day 0 and hour 0 rather than a date in 1969.
TEST(Time, BeforeNineteenSeventyIsRefused) {
    CZone zone(kBerlin);
    // midnight of 1970-01-01 in Berlin is still 1969 in UTC
    dez::CError err;
    EXPECT_FALSE(CTime().MakeTime({1970, 1, 1, 0, 30, 0, 0}, err));
    EXPECT_STREQ(err.GetText(), "Failed to make time");
    EXPECT_EQ(CTime(1969, 12, 31).GetValue(), 0);
    const dez::STimeFields f = CTime(-5000).GetFields();
    EXPECT_EQ(f.year, 1900);
    EXPECT_EQ(f.month, 1);
    EXPECT_EQ(f.day, 0);
    EXPECT_EQ(f.hour, 0);
}

// GetSeconds divides toward zero, so -1500 ms is -1 s, not -2.
TEST(Time, SecondsTruncateTowardZero) {
    EXPECT_EQ(CTime(-1500).GetSeconds(), -1);
    EXPECT_EQ(CTime(1999).GetSeconds(), 1);
}

// Years divisible by 4 are leap years, except centuries not divisible by 400, so 1900 and 2100 are
// not and 2000 is. A month outside 1..12 has 0 days.
TEST(Time, Calendar) {
    EXPECT_TRUE(dez::IsLeapYear(2024));
    EXPECT_FALSE(dez::IsLeapYear(2023));
    EXPECT_FALSE(dez::IsLeapYear(1900));
    EXPECT_TRUE(dez::IsLeapYear(2000));
    EXPECT_EQ(dez::GetDaysInMonth(2, 2024), 29u);
    EXPECT_EQ(dez::GetDaysInMonth(2, 2100), 28u);
    EXPECT_EQ(dez::GetDaysInMonth(4, 2023), 30u);
    EXPECT_EQ(dez::GetDaysInMonth(0, 2024), 0u);
    EXPECT_EQ(dez::GetDaysInMonth(13, 2024), 0u);
}

// Each value is keyed by its token in upper case, although the pattern is written in lower case.
TEST(Time, DateParserSplitsByTokensAndNames) {
    dez::CStringValueMap values{dez::CStrCmp(0)};
    dez::GetDateParser().Parse(values, "05.03.2024", "dd.mm.yyyy");
    EXPECT_EQ(values["DD"], "05");
    EXPECT_EQ(values["MM"], "03");
    EXPECT_EQ(values["YYYY"], "2024");
}

// Eight threads parse the same text 200 times. Each writes only its own slot, so the vector needs
// no lock, and every slot must end at the parsed value.
TEST(Time, ParsesOnManyThreadsAtOnce) {
    CZone zone("UTC0");
    std::vector<std::thread> threads;
    std::vector<int64_t> values(8, -1);
    for (size_t i = 0; i < values.size(); ++i)
        threads.emplace_back([&values, i] {
            for (int n = 0; n < 200; ++n)
                values[i] = CTime("20240305 090507", "yyyymmdd hhmiss").GetValue();
        });
    for (auto& thread : threads)
        thread.join();
    for (int64_t v : values)
        EXPECT_EQ(v, kSample - 42);
}

} // namespace
