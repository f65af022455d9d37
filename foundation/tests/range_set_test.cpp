/*
 * Tests of an integer range set that parses text such as "1..3,5" into ordered, merged ranges, and
 * of an iterator that walks the values. Parsing adds to the ranges already held, accepts "..", "-"
 * and blanks around the bounds, and reports errors with code 1 while keeping the items parsed
 * before the bad one. The cases pin down the merge rules, the 32-bit limits, lookup by value,
 * limit checks, comparison, and how the iterator behaves past the last value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "foundation/range_set.h"

namespace {

using dez::tools::CRangeIterator;
using dez::tools::CRangeSet;

// On a parse failure the calling test fails with the text and the error, but the function still
// returns what was parsed.
CRangeSet Parsed(const std::string& text) {
    CRangeSet set;
    dez::CError err;
    EXPECT_TRUE(set.Parse(text, err)) << text << ": " << err.GetText();
    return set;
}

TEST(RangeSet, ParsesAndWritesTexts) {
    struct Case {
        const char* text;
        const char* written;
        size_t ranges;
        int64_t count;
    };
    // Count is the number of values, not ranges: "1051-1150" holds 1150 - 1051 + 1 = 100 values.
    // The full 32-bit range holds 4294967296 values, which only fits in the int64_t count.
    const Case cases[] = {
        {"1051-1150", "1051..1150", 1, 100},
        {"1..3, 5, 7 .. 9", "1..3,5,7..9", 3, 7},
        {"-5..-1", "-5..-1", 1, 5},
        {"+3 - 4", "3..4", 1, 2},
        {"", "", 0, 0},
        {", ,", "", 0, 0},
        {"9,5..7,1..4", "1..4,5..7,9", 3, 8}, // touching ranges stay apart
        {"1..4,5..7", "1..7", 1, 7},          // unless the new one starts right after one
        {"1..10,5..20", "1..20", 1, 20},
        {"5..7,8..9", "5..9", 1, 5},
        {"5..10,5..7", "5..10", 1, 6},
        {"1..4,5..20,5..6", "1..20", 1, 20},
        {"1..3,10..12,2..11", "1..12", 1, 12},
        {"-2147483648..2147483647", "-2147483648..2147483647", 1, 4294967296},
        {"-2147483648, 2147483647", "-2147483648,2147483647", 2, 2},
    };
    for (const Case& c : cases) {
        const CRangeSet set = Parsed(c.text);
        EXPECT_EQ(set.ToString(".."), c.written) << c.text;
        EXPECT_EQ(set.GetRanges().size(), c.ranges) << c.text;
        EXPECT_EQ(set.GetCount(), c.count) << c.text;
    }
}

TEST(RangeSet, ParseErrors) {
    struct Case {
        const char* text;
        const char* error;
        const char* kept;
    };
    // The kept column shows that a failed item leaves earlier items in place: "4, 1-2-3" keeps 4,
    // and "1,x,3" keeps 1 and never reaches 3. Bounds outside the 32-bit signed range fail as a
    // conversion error.
    const Case cases[] = {
        {"-5-1", "Cannot convert to long \"-5-1\"", ""},
        {"5-3", "End of interval cannot be less than start: \"5-3\"", ""},
        {"1..2..3", "Invalid syntax of \"1..2..3\"", ""},
        {"4, 1-2-3", "Invalid syntax of \"4, 1-2-3\"", "4"},
        {"1,x,3", "Cannot convert to long \"x\"", "1"},
        {"1..", "Cannot convert to long \"\"", ""},
        {"2147483648", "Cannot convert to long \"2147483648\"", ""},
        {"-2147483649..0", "Cannot convert to long \"-2147483649\"", ""},
        {"99999999999999999999999", "Cannot convert to long \"99999999999999999999999\"", ""},
    };
    for (const Case& c : cases) {
        CRangeSet set;
        dez::CError err;
        EXPECT_FALSE(set.Parse(c.text, err)) << c.text;
        EXPECT_STREQ(err.GetText(), c.error) << c.text;
        EXPECT_EQ(err.GetCode(), 1u);
        EXPECT_EQ(set.ToString(".."), c.kept) << c.text;
    }
}

TEST(RangeSet, ParseAddsToWhatIsThere) {
    CRangeSet set = Parsed("1..2");
    EXPECT_TRUE(set.Parse("4"));
    EXPECT_EQ(set.ToString("-"), "1-2,4");
    set.Clear();
    EXPECT_EQ(set.ToString(".."), "");
}

TEST(RangeSet, AddRangeAtTheIntegerLimits) {
    CRangeSet set;
    set.AddRange(INT_MIN + 1, INT_MIN + 5);
    set.AddRange(INT_MIN, INT_MIN); // no range can end below the smallest value
    set.AddRange(INT_MAX, INT_MAX - 3); // reversed bounds give from..from
    // INT_MIN..INT_MIN stays apart from INT_MIN+1..INT_MIN+5 because the new range ends right
    // before an existing one instead of starting right after it.
    EXPECT_EQ(set.ToString(".."), "-2147483648,-2147483647..-2147483643,2147483647");
    set.AddRange(INT_MAX - 1, INT_MAX);
    EXPECT_EQ(set.GetLargest(), INT_MAX);
    // 8 = 1 for INT_MIN + 5 for INT_MIN+1..INT_MIN+5 + 2 for INT_MAX-1..INT_MAX, which has merged
    // with the lone INT_MAX.
    EXPECT_EQ(set.GetCount(), 8);
    set.AddRange(INT_MIN, INT_MAX);
    EXPECT_EQ(set.ToString(".."), "-2147483648..2147483647");
    EXPECT_EQ(set.GetCount(), int64_t{1} << 32);
}

TEST(RangeSet, FindAndCheckValue) {
    const CRangeSet set = Parsed("1051..1150, 2000");
    // Find returns the range that holds the value, so both ends of 1051..1150 lead to the range
    // keyed 1051.
    EXPECT_EQ(set.Find(1051)->first, 1051);
    EXPECT_EQ(set.Find(1150)->first, 1051);
    EXPECT_EQ(set.Find(2000)->first, 2000);
    EXPECT_EQ(set.Find(1050), set.GetRanges().end());
    EXPECT_EQ(set.Find(1151), set.GetRanges().end());
    EXPECT_EQ(set.Find(INT_MIN), set.GetRanges().end());

    dez::CError err;
    EXPECT_TRUE(set.CheckValue(1100, err));
    EXPECT_FALSE(set.CheckValue(5000, err));
    // The text ends with " :" and the set written with "..". The empty set below adds nothing
    // after "range".
    EXPECT_STREQ(err.GetText(), "Value 5000 is out of range :1051..1150,2000");
    EXPECT_EQ(err.GetCode(), 1u);
    EXPECT_FALSE(CRangeSet().CheckValue(3, err));
    EXPECT_STREQ(err.GetText(), "Value 3 is out of range");
}

TEST(RangeSet, CheckLimits) {
    const CRangeSet ports = Parsed("1024-1030");
    dez::CError err;
    EXPECT_TRUE(ports.CheckLimits(1, 64000, err));
    EXPECT_FALSE(Parsed("0..10").CheckLimits(1, 64000, err));
    EXPECT_STREQ(err.GetText(), "The min value 0 exceeds the min limit 1");
    EXPECT_FALSE(Parsed("10..64001").CheckLimits(1, 64000, err));
    EXPECT_STREQ(err.GetText(), "The max value 64001 exceeds the max limit 64000");
    EXPECT_EQ(err.GetCode(), 1u);
    // An empty set passes the limits 0..0 but fails 1..64000, matching its smallest and largest
    // both reading 0.
    EXPECT_TRUE(CRangeSet().CheckLimits(0, 0));
    EXPECT_FALSE(CRangeSet().CheckLimits(1, 64000));
    EXPECT_EQ(CRangeSet().GetSmallest(), 0);
    EXPECT_EQ(CRangeSet().GetLargest(), 0);
}

TEST(RangeSet, Comparison) {
    // Comparison is on the stored ranges, not on the values. "5,1..4" keeps two touching ranges
    // and so differs from "1..5", while "1..4,5" merges and equals it.
    EXPECT_FALSE(Parsed("1..3,5") != Parsed("5, 1-3"));
    EXPECT_TRUE(Parsed("1..3,5") != Parsed("1..3"));
    EXPECT_TRUE(Parsed("1..3") != Parsed("1..4"));
    EXPECT_TRUE(Parsed("5,1..4") != Parsed("1..5"));
    EXPECT_FALSE(Parsed("1..4,5") != Parsed("1..5"));
}

TEST(RangeIterator, WalksValuesThenStaysOnePastTheEnd) {
    const CRangeSet set = Parsed("1..2,5");
    CRangeIterator it(&set);
    std::vector<int32_t> seen;
    for (int i = 0; i < 6; ++i)
        seen.push_back(it.Next());
    // After the last value, 5, the iterator returns one past it, 6, and keeps returning 6.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 5, 6, 6, 6}));
    // Reset(nullptr) starts again from the first value of the copy the iterator already holds.
    it.Reset(nullptr);
    EXPECT_EQ(it.Next(), 1);

    CRangeIterator empty;
    // A default iterator has no values and returns 0 on every call.
    EXPECT_EQ(empty.Next(), 0);
    EXPECT_EQ(empty.Next(), 0);
}

TEST(RangeIterator, KeepsItsOwnCopy) {
    CRangeSet set = Parsed("7");
    CRangeIterator it(&set);
    // Parse adds 1..3 to the caller's set, yet the iterator still gives 7, so it walks the copy
    // taken at construction. Reset(&set) takes a fresh copy whose first value is 1.
    set.Parse("1..3");
    EXPECT_EQ(it.Next(), 7);
    it.Reset(&set);
    EXPECT_EQ(it.Next(), 1);
}

TEST(RangeIterator, LastRangeAtTheLargestValueWraps) {
    CRangeSet set;
    set.AddRange(INT_MAX - 1, INT_MAX);
    CRangeIterator it(&set);
    EXPECT_EQ(it.Next(), INT_MAX - 1);
    EXPECT_EQ(it.Next(), INT_MAX);
    // One past INT_MAX wraps to INT_MIN, and that value then repeats.
    EXPECT_EQ(it.Next(), INT_MIN);
    EXPECT_EQ(it.Next(), INT_MIN);
}

} // namespace
