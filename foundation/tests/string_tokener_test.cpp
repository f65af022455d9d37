// Tokenisers, quoted parts and the pattern parser.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/quoted_string.h"
#include "foundation/string_parser.h"
#include "foundation/string_tokener.h"

namespace {

using std::string;
// GetPosition returns npos once the scan has passed the last token.
constexpr size_t npos = std::string::npos;

// Reading until the position is npos collects every token, including the empty one after a
// trailing delimiter.
std::vector<string> AllTokens(dez::CStringTokener& t) {
    std::vector<string> out;
    while (t.GetPosition() != npos)
        out.push_back(t.NextToken());
    return out;
}

TEST(StringTokener, CountsAndTokens) {
    struct Case {
        string text, delimiter;
        size_t count;
        std::vector<string> tokens;
    } cases[] = {
        {"a,b,c", ",", 3, {"a", "b", "c"}},
        {"", ",", 1, {""}},
        {",b", ",", 2, {"", "b"}},
        {"a,,", ",", 3, {"a", "", ""}},
        {"a<>b<>", "<>", 3, {"a", "b", ""}},
        {"abc", ",", 1, {"abc"}},
        // An empty delimiter does not split.
        {"a,b", "", 1, {"a,b"}},
        {"", "", 1, {""}},
    };
    // GetCount counts the tokens without depending on how far the scan has gone, and it leaves the
    // position at npos. An empty text still counts as one token.
    for (const auto& c : cases) {
        dez::CStringTokener t(c.text, c.delimiter);
        EXPECT_EQ(AllTokens(t), c.tokens) << c.text;
        EXPECT_EQ(t.GetTokensRead(), c.tokens.size());
        // Once the scan is over, more reads give "" and still count.
        EXPECT_EQ(t.NextToken(), "");
        EXPECT_EQ(t.GetPosition(), npos);
        EXPECT_EQ(t.GetCount(), c.count) << c.text;
        EXPECT_EQ(t.GetPosition(), npos);
    }
}

// An index past the last token gives the last token and ends the scan. GetToken(0) then scans
// again from the start, leaving the position at 2, just after "a,", so NextToken continues with
// "b".
TEST(StringTokener, GetTokenByIndex) {
    dez::CStringTokener t("a,b", ",");
    EXPECT_EQ(t.GetToken(0), "a");
    EXPECT_EQ(t.GetToken(1), "b");
    EXPECT_EQ(t.GetToken(7), "b");
    EXPECT_EQ(t.GetPosition(), npos);
    EXPECT_EQ(t.GetToken(0), "a");
    EXPECT_EQ(t.GetPosition(), 2u);
    EXPECT_EQ(t.NextToken(), "b");
}

// GetTokens joins tokens first..last with the delimiter, and a last past the end stops at the last
// token. A first past the end gives the last token ("a,b", 5..6 gives "b"). A negative first, or
// first above last, gives "". A leading empty token is dropped together with its delimiter, but
// later empty ones are kept.
TEST(StringTokener, GetTokensJoinsWithTheDelimiter) {
    struct Case {
        string text;
        int64_t first, last;
        string out;
    } cases[] = {
        {",b", 0, 1, "b"},         {"a,b,c,d", 1, 2, "b,c"}, {"a,b,c,d", 0, 9, "a,b,c,d"},
        {"a,b,c", 2, 2, "c"},      {"a,b,c", -1, 2, ""},     {"a,b,c", 2, 1, ""},
        {"a,,c", 0, 2, "a,,c"},    {"a,b", 5, 6, "b"},
    };
    for (const auto& c : cases) {
        dez::CStringTokener t(c.text, ",");
        EXPECT_EQ(t.GetTokens(c.first, c.last), c.out) << c.text << " " << c.first << ".." << c.last;
    }
}

TEST(StringTokener, SearchTextSteersCutsOfTokenText) {
    // The delimiter is searched for in the first text, but tokens are cut at the same offsets from
    // the third text, so the results come out in upper case.
    dez::CStringTokener t("ab#cd#e", "#", "AB=CD=E");
    EXPECT_EQ(AllTokens(t), (std::vector<string>{"AB", "CD", "E"}));
    // An empty delimiter in SetText keeps the old "#". Position and tokens read start again at 0,
    // and "x|y" has no "#", so it counts as one token.
    t.SetText("x|y", "");
    EXPECT_EQ(t.GetPosition(), 0u);
    EXPECT_EQ(t.GetTokensRead(), 0u);
    EXPECT_EQ(t.GetCount(), 1u); // the delimiter is still "#"
    // A token that would start past the end of a shorter token text.
    dez::CStringTokener shorter("abc#def", "#", "ab");
    EXPECT_EQ(shorter.NextToken(), "ab");
    // The second token would start at offset 3, past the end of the two-byte token text, so
    // cutting it throws std::out_of_range.
    EXPECT_THROW(shorter.NextToken(), std::out_of_range);
}

TEST(QuotedStringTokener, DelimitersInsideQuotesDoNotSplit) {
    // A delimiter between the open and close marks does not split, and the marks stay in the
    // token.
    dez::CQuotedStringTokener t("a.\"b.c\".d", ".", "\"", "\"", '\x01');
    EXPECT_EQ(t.GetCount(), 3u);
    EXPECT_EQ(t.GetToken(0), "a");
    EXPECT_EQ(t.GetToken(1), "\"b.c\"");
    EXPECT_EQ(t.GetToken(2), "d");

    dez::CQuotedStringTokener args("k=\"x=y\"=z", "=");
    EXPECT_EQ(AllTokens(args), (std::vector<string>{"k", "\"x=y\"", "z"}));
    // An unclosed quote protects nothing.
    dez::CQuotedStringTokener open("a.\"b.c", ".");
    // An unclosed quote protects nothing, so both dots split and the count is 3.
    EXPECT_EQ(open.GetCount(), 3u);
    // With brackets as the marks, the comma inside "f(a,b)" does not split.
    dez::CQuotedStringTokener brackets("f(a,b),g", ",", "(", ")");
    EXPECT_EQ(AllTokens(brackets), (std::vector<string>{"f(a,b)", "g"}));
}

// Each closed part records the text between its marks and a start just after the opening mark: "c"
// starts at 4. Inner parts close first, so "c" is listed before "b(c)d".
TEST(QuotedString, NestedBrackets) {
    dez::CQuotedString q;
    ASSERT_TRUE(q.Parse("a(b(c)d)e", "(", ")"));
    ASSERT_EQ(q.GetParts().size(), 2u);
    EXPECT_EQ(q.GetParts()[0].text, "c");
    EXPECT_EQ(q.GetParts()[0].start, 4u);
    EXPECT_EQ(q.GetParts()[0].closed, 1);
    EXPECT_EQ(q.GetParts()[1].text, "b(c)d");
    EXPECT_EQ(q.GetParts()[1].start, 2u);
    EXPECT_EQ(q.GetParts()[1].closed, 1);
    EXPECT_EQ(q.GetCode(), 0u);
}

TEST(QuotedString, QuotesDoNotNestAndUnclosedPartsComeLast) {
    dez::CQuotedString q;
    // Quotes do not nest: each quote mark alternately opens and closes a part. The unclosed part
    // comes after the closed ones with closed 0, code 2, and a text naming the mark.
    EXPECT_FALSE(q.Parse("say \"hi\" and \"bye", "\"", "\""));
    EXPECT_EQ(q.GetCode(), 2u);
    EXPECT_STREQ(q.GetText(), "Not closed \"");
    ASSERT_EQ(q.GetParts().size(), 2u);
    EXPECT_EQ(q.GetParts()[0].text, "hi");
    EXPECT_EQ(q.GetParts()[0].start, 5u);
    EXPECT_EQ(q.GetParts()[0].closed, 1);
    EXPECT_EQ(q.GetParts()[1].text, "bye");
    EXPECT_EQ(q.GetParts()[1].start, 14u);
    EXPECT_EQ(q.GetParts()[1].closed, 0);

    // Empty quotes are a closed empty part.
    EXPECT_TRUE(q.Parse("x\"\"y", "\"", "\""));
    ASSERT_EQ(q.GetParts().size(), 1u);
    EXPECT_EQ(q.GetParts()[0].text, "");
    EXPECT_EQ(q.GetParts()[0].start, 2u);
}

TEST(QuotedString, ErrorsAndLaterErrorWins) {
    dez::CQuotedString q;
    // A close mark with no open gives code 1 and no parts.
    EXPECT_FALSE(q.Parse("a)b", "(", ")"));
    EXPECT_EQ(q.GetCode(), 1u);
    EXPECT_STREQ(q.GetText(), "Not opened )");
    EXPECT_TRUE(q.GetParts().empty());

    // The stray ")" sets code 1, and the "(" left open at the end then replaces it with code 2.
    // The unclosed part holds everything from offset 2 to the end, "(x)".
    EXPECT_FALSE(q.Parse(")((x)", "(", ")"));
    EXPECT_EQ(q.GetCode(), 2u);
    EXPECT_STREQ(q.GetText(), "Not closed (");
    ASSERT_EQ(q.GetParts().size(), 2u);
    EXPECT_EQ(q.GetParts()[0].text, "x");
    EXPECT_EQ(q.GetParts()[1].text, "(x)");
    EXPECT_EQ(q.GetParts()[1].start, 2u);
    EXPECT_EQ(q.GetParts()[1].closed, 0);

    // A new parse starts without the old error.
    EXPECT_TRUE(q.Parse("(ok)", "(", ")"));
    EXPECT_EQ(q.GetCode(), 0u);
    EXPECT_STREQ(q.GetText(), "");

    // Multi-byte marks.
    EXPECT_TRUE(q.Parse("a<<b>>c", "<<", ">>"));
    ASSERT_EQ(q.GetParts().size(), 1u);
    EXPECT_EQ(q.GetParts()[0].text, "b");
    // Start 3 is just after the two-byte "<<".
    EXPECT_EQ(q.GetParts()[0].start, 3u);
    // The walk ends at a NUL byte.
    EXPECT_TRUE(q.Parse(string("a\0(b", 4), "(", ")"));
    // Nothing after the NUL byte is seen, so "(b" yields no part.
    EXPECT_TRUE(q.GetParts().empty());
}

TEST(QuotedString, Mask) {
    struct Case {
        string text, open, close;
        bool withMarks;
        string out;
    } cases[] = {
        {"a\"b.c\"d", "\"", "\"", false, "a\"###\"d"},
        {"a\"b.c\"d", "\"", "\"", true, "a#####d"},
        {"f(a(b)c)g", "(", ")", false, "f(#####)g"},
        {"f(a(b)c)g", "(", ")", true, "f#######g"},
        // Without an opening mark the text stays, even with a closing mark in it.
        {"a)b", "(", ")", false, "a)b"},
        {"x", "((", "))", false, "x"},
        // Unclosed parts are not masked.
        {"a\"b\"c\"d", "\"", "\"", false, "a\"#\"c\"d"},
        {"", "\"", "\"", false, ""},
    };
    // Mask overwrites the text of closed parts with the mask byte, and the marks too when
    // withMarks is set. Nested brackets are masked as one outer part, and text with no opening
    // mark is left as it is.
    for (const auto& c : cases)
        EXPECT_EQ(dez::CQuotedString::Mask(c.text, c.open, c.close, '#', c.withMarks), c.out) << c.text;
}

// A parser with the date fields, as the date parser defines them.
class CTestDateParser : public dez::CStringParser {
public:
    // The date tokens are listed with the longer forms ahead of shorter ones that share a prefix:
    // YYYY before YY, and TTT before TT and T.
    CTestDateParser() {
        m_tokens = {"YYYY", "YY", "MM", "DD", "HH", "MI", "SS", "TTT", "TT", "T"};
        m_names = {"year", "month", "day", "hour", "minute", "second", "millisecond"};
    }
};

// Tokens are matched in the pattern without regard to case. A token takes as many characters as
// its own length from the same place in the text. A name takes text up to the byte that follows
// the name in the pattern, so a missing separator, as in "5.3" against "day/month", gives no
// values.
TEST(StringParser, DateTokensAndNames) {
    const CTestDateParser parser;
    struct Case {
        string pattern, text;
        std::map<string, string> expected;
    } cases[] = {
        {"dd.mm.yyyy", "05.03.2024", {{"DD", "05"}, {"MM", "03"}, {"YYYY", "2024"}}},
        {"day.month.year", "5.3.2024", {{"day", "5"}, {"month", "3"}, {"year", "2024"}}},
        {"yyyymmdd hhmiss.ttt", "20240305 142233.007",
         {{"YYYY", "2024"}, {"MM", "03"}, {"DD", "05"}, {"HH", "14"}, {"MI", "22"}, {"SS", "33"}, {"TTT", "007"}}},
        // Runs of blanks count as one in both texts.
        {"hh:mi  ss", "10:20      30", {{"HH", "10"}, {"MI", "20"}, {"SS", "30"}}},
        // A token beyond the end of the text gets "", one at the end is cut.
        {"yyyy mm", "2024", {{"YYYY", "2024"}, {"MM", ""}}},
        {"mmyyyy", "0320", {{"MM", "03"}, {"YYYY", "20"}}},
        // Names: value ends at the byte after the name; missing pieces get no value.
        {"year-month-day", "2024-3", {{"year", "2024"}}},
        {"day/month", "5.3", {}},
        {"hour:minute", "7:", {{"hour", "7"}, {"minute", ""}}},
        {"[second]", "[9]", {{"second", "9"}}},
    };
    for (const auto& c : cases) {
        // CStrCmp(0) makes keys compare without regard to case. The next test relies on this when
        // "YYYY" overwrites "yyyy" and the size stays 2.
        dez::CStringValueMap values(dez::CStrCmp(0));
        parser.Parse(values, c.text, c.pattern);
        std::map<string, string> got(values.begin(), values.end());
        EXPECT_EQ(got, c.expected) << c.pattern << " / " << c.text;
    }
}

TEST(StringParser, ValuesAreOverwrittenAndFoundIgnoringCase) {
    const CTestDateParser parser;
    dez::CStringValueMap values(dez::CStrCmp(0));
    values["yyyy"] = "old";
    values["other"] = "kept";
    parser.Parse(values, "1999", "YYYY");
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values["YYYY"], "1999");
    EXPECT_EQ(values["other"], "kept");
}

// Keys are tried in list order and the first one present wins, even when a later key also has a
// value. An empty list, or no key present, gives the default.
TEST(GetFirstValue, FirstKeyPresentWins) {
    dez::CStringValueMap values(dez::CStrCmp(0));
    values["YY"] = "24";
    EXPECT_EQ(dez::GetFirstValue(values, "year, YYYY, YY", "x"), "24");
    values["YYYY"] = "2024";
    EXPECT_EQ(dez::GetFirstValue(values, "year, YYYY, YY", "x"), "2024");
    values["year"] = "1999";
    EXPECT_EQ(dez::GetFirstValue(values, "year, YYYY, YY", "x"), "1999");
    EXPECT_EQ(dez::GetFirstValue(values, "month, MM", "1"), "1");
    EXPECT_EQ(dez::GetFirstValue(values, "", "d"), "d");
}

} // namespace
