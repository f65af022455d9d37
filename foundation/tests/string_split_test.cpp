// Splitting, joining, paths and wildcard masks.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/strings.h"

namespace {

using std::string;
using Tokens = std::vector<string>;

// An empty text gives one empty token unless skipEmpty is set. Without trim, skipEmpty removes
// only that lone token, so ",a," keeps its outer empties. With trim, every token that is empty
// after trimming is dropped.
TEST(Split, Table) {
    struct Case {
        string text, sep;
        bool trim, skipEmpty;
        Tokens out;
    } cases[] = {
        {"", ",", false, false, {""}},
        {"", ",", false, true, {}},
        {"", ",", true, true, {}},
        {"", ",", true, false, {""}},
        {",a,", ",", false, true, {"", "a", ""}},
        {",a,", ",", true, true, {"a"}},
        {" a , ,b ", ",", true, false, {"a", "", "b"}},
        {" a , ,b ", ",", true, true, {"a", "b"}},
        {" a , ,b ", ",", false, false, {" a ", " ", "b "}},
        {"a::b::", "::", false, false, {"a", "b", ""}},
        {"abc", ",", false, false, {"abc"}},
        // An empty separator does not split.
        {"a,b", "", false, false, {"a,b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dez::SplitToVector(c.text, c.sep, c.trim, c.skipEmpty), c.out) << "[" << c.text << "]";
}

TEST(Split, AppendsAndReturnsTheSize) {
    Tokens tokens{"x"};
    // Split appends to the vector and returns the vector's total size, not the number added: 1 + 2
    // = 3. Splitting "" with skipEmpty adds nothing and still returns 3.
    EXPECT_EQ(dez::Split(tokens, "a,b", ","), 3u);
    EXPECT_EQ(tokens, (Tokens{"x", "a", "b"}));
    EXPECT_EQ(dez::Split(tokens, "", ",", false, true), 3u);
}

TEST(Split, Pair) {
    string left = "L", right = "R";
    // Only the first separator splits, so right gets "v = w". With trim set, both parts lose their
    // outer blanks.
    dez::SplitPair(" k = v = w ", left, right, "=", true);
    EXPECT_EQ(left, "k");
    EXPECT_EQ(right, "v = w");
    dez::SplitPair(" k = v", left, right, "=", false);
    EXPECT_EQ(left, " k ");
    EXPECT_EQ(right, " v");
    right = "kept";
    // When the separator is not found, left gets the whole text and right keeps its old value. An
    // empty separator behaves the same way.
    dez::SplitPair(" nothing ", left, right, "=", true);
    EXPECT_EQ(left, " nothing ");
    EXPECT_EQ(right, "kept");
    dez::SplitPair("a=b", left, right, "", true);
    EXPECT_EQ(left, "a=b");
    EXPECT_EQ(right, "kept");
    // The text may be one of the outputs.
    string both = "x/y";
    dez::SplitPair(both, both, right, "/");
    EXPECT_EQ(both, "x");
    EXPECT_EQ(right, "y");
}

TEST(Split, AtLast) {
    // Index 0 is the part before the last separator and 1 the part after it. With no match, or an
    // empty separator, either index gives the whole text.
    EXPECT_EQ(dez::SplitAtLast("a.b.c", ".", 0), "a.b");
    EXPECT_EQ(dez::SplitAtLast("a.b.c", ".", 1), "c");
    EXPECT_EQ(dez::SplitAtLast("abc", ".", 0), "abc");
    EXPECT_EQ(dez::SplitAtLast("abc", ".", 1), "abc");
    EXPECT_EQ(dez::SplitAtLast("a::b", "::", 1), "b");
    EXPECT_EQ(dez::SplitAtLast("abc", "", 1), "abc");
}

TEST(Join, WithSeparator) {
    // The separator is left out only when the first text is empty; an empty second text still gets
    // one, as "a," shows.
    EXPECT_EQ(dez::AddWithSeparator("", "a", ","), "a");
    EXPECT_EQ(dez::AddWithSeparator("a", "b", ", "), "a, b");
    EXPECT_EQ(dez::AddWithSeparator("a", "", ","), "a,");
    string acc;
    EXPECT_EQ(dez::AppendWithSeparator(acc, "a", "/"), "a");
    EXPECT_EQ(dez::AppendWithSeparator(acc, "b", "/"), "a/b");
    EXPECT_EQ(acc, "a/b");
    // Appending the text to itself.
    EXPECT_EQ(dez::AppendWithSeparator(acc, acc, "+"), "a/b+a/b");

    struct Case {
        Tokens items;
        string out;
    } cases[] = {
        {{}, ""}, {{"a"}, "a"}, {{"a", "b", "c"}, "a,b,c"}, {{"", "a"}, "a"}, {{"", "", "a"}, "a"},
        {{"a", "", "b"}, "a,,b"}, {{"a", ""}, "a,"},
    };
    // Join adds a separator only once the result is non-empty. Leading empty items therefore
    // vanish, while later empty items keep their separators, as in "a,,b" and "a,".
    for (const auto& c : cases)
        EXPECT_EQ(dez::Join(c.items, ","), c.out);

    const std::set<string, dez::CStrCmpCSNo> set{"b", "A", "c"};
    EXPECT_EQ(dez::JoinSet(set, ";"), "A;b;c");
    EXPECT_EQ(dez::JoinSet(std::set<string>{}, ";"), "");

    const std::map<string, string, dez::CStrCmp> map{{"b", ""}, {"a", "1"}, {"c", "x y"}};
    // JoinMap writes each key followed by its value in brackets, or the key alone when the value
    // is empty, in map order.
    EXPECT_EQ(dez::JoinMap(map, ", "), "a[1], b, c[x y]");
}

TEST(Paths, JoinAndMake) {
    struct Case {
        string head, tail;
        char sep;
        string out;
    } cases[] = {
        {"dir/", "/file", '/', "dir/file"}, {"", "/file", '/', "file"},     {"dir", "file", '/', "dir/file"},
        {"dir", "//file", '/', "dir/file"}, {"dir//", "file", '/', "dir//file"}, {"dir", "", '/', "dir/"},
        {"", "", '/', ""},                  {"c:\\d", "\\f", '\\', "c:\\d\\f"}, {"/", "/x", '/', "/x"},
    };
    // Leading separators of the tail are dropped. One separator is added unless the head already
    // ends with one, and the head's own run is kept ("dir//file"). An empty head adds none, so ""
    // + "/file" gives "file".
    for (const auto& c : cases)
        EXPECT_EQ(dez::JoinPath(c.head, c.tail, c.sep), c.out) << c.head << " + " << c.tail;
    // MakePath takes the file name first and the directory second.
    EXPECT_EQ(dez::MakePath("f.txt", "/tmp", '/'), "/tmp/f.txt");
}

TEST(Paths, Pieces) {
    struct Case {
        string path, name, base, dir;
    } cases[] = {
        {"a/b/c.txt", "c.txt", "c", "a/b"},
        {"a\\b\\c.tar.gz", "c.tar.gz", "c.tar", "a/b"},
        {"file", "file", "file", ""},
        {"/abs/.bashrc", ".bashrc", "", "/abs"},
        {"dir/", "", "", "dir"},
        {"", "", "", ""},
        {"/x", "x", "x", ""},
    };
    // Either slash splits the path, and the directory comes back with forward slashes and no
    // trailing one. The base name drops only the last extension, so "c.tar.gz" gives "c.tar" and
    // ".bashrc" gives "".
    for (const auto& c : cases) {
        EXPECT_EQ(dez::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(dez::GetFileBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(dez::GetFileDir(c.path), c.dir) << c.path;
    }
    EXPECT_EQ(dez::ToSlashes("a\\b/c\\"), "a/b/c/");
}

TEST(Masks, MatchMask) {
    struct Case {
        string text, mask;
        uint32_t mode;
        bool match;
    } cases[] = {
        {"anything", "", 1, true},    {"abcdef", "abc*", 1, true},  {"xabc", "abc*", 1, false},
        {"trace.log", "*.log", 1, true}, {"trace.txt", "*.log", 1, false}, {"", "*", 1, true},
        {"x", "*", 1, true},          {"abc", "a*bc*c", 1, true},   {"abc", "!a*", 1, false},
        {"xbc", "!a*", 1, true},      {"ABC", "a*", 0, true},       {"ABC", "a*", 1, false},
        {"abc", "abc", 1, true},      {"abc", "ABC", 0, true},      {"abc", "ab", 1, false},
        {"a.log", "a*b*.log", 1, false}, {"aXbY.log", "a*b*.log", 1, true}, {"ab", "a*b", 1, true},
        {"a", "a*a", 1, false},       {"abc", "!", 1, false},       {"abc", "!!abc", 1, true},
        {"abc", "**", 1, true},       {"abc", "*b*", 1, true},      {"abc", "*x*", 1, false},
    };
    // An empty mask matches everything. A leading "!" inverts the match and "!!" inverts it back.
    // Mode 0 ignores case and mode 1 does not. Each "*" may match nothing, so "a*b" matches "ab",
    // but "a*a" needs two a's.
    for (const auto& c : cases)
        EXPECT_EQ(dez::MatchMask(c.text, c.mask, c.mode, '*'), c.match) << c.text << " ~ " << c.mask;
    // The last argument chooses which character acts as the wildcard.
    EXPECT_TRUE(dez::MatchMask("abc", "a?c", 1, '?'));
}

TEST(Masks, MatchAnyMask) {
    // MatchAnyMask is true when any mask matches and false for an empty set. Its third argument 0
    // ignores case, as mode 0 does in MatchMask.
    const std::set<string, dez::CStrCmp> masks{"*.log", "trace*"};
    EXPECT_TRUE(dez::MatchAnyMask("x.log", masks));
    EXPECT_TRUE(dez::MatchAnyMask("trace.txt", masks));
    EXPECT_FALSE(dez::MatchAnyMask("x.txt", masks));
    EXPECT_FALSE(dez::MatchAnyMask("x.log", std::set<string, dez::CStrCmp>{}));
    EXPECT_TRUE(dez::MatchAnyMask("X.LOG", masks, 0));
}

} // namespace
