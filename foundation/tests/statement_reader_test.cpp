#include <gtest/gtest.h>

#include <cstring>

#include "foundation/statement_reader.h"
#include "foundation/tests/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ReadStatement, CommentsQuotesAndBlanks) {
    struct Case {
        const char* input;
        Lines statements;
    } cases[] = {
        {"a = 1; // note", {"a = 1;"}},
        {"x = \"a // b\"; y", {"x = \"a // b\"; y"}},
        {"s = \"/* no */\" t", {"s = \"/* no */\" t"}},
        {"a /* one\ntwo */ b\nnext", {"a  b", "next"}},
        {"/* a /* b */ c */ d", {"d"}},
        {"/* \" */ rest", {"rest"}},
        {"a/*x*/b", {"ab"}},
        {"a /* x // y */ b", {"a  b"}},
        {"a /* x\ny */ b // c\nd", {"a  b", "d"}},
        {"a /* \"\n\" */ b", {"a  b"}},
        {"\ta\tb \t", {"a b"}},
        {"  lead and trail  ", {"lead and trail"}},
        {"// only a comment\n\nz", {"", "", "z"}},
        {"keep \x01 byte", {"keep \x01 byte"}},
    };
    for (const Case& c : cases) {
        Lines out;
        dez::CError error;
        EXPECT_TRUE(dez::ReadLinesFromBuffer(out, c.input, std::strlen(c.input), true, error)) << c.input;
        EXPECT_EQ(error.GetCode(), 0u) << error.GetText();
        EXPECT_EQ(out, c.statements) << c.input;
    }
}

TEST(ReadStatement, ErrorsWithCodeTextAndLine) {
    struct Case {
        const char* input;
        uint32_t code;
        const char* text;
        uint32_t line;
    } cases[] = {
        {"x = \"abc;", 524, "Read line error: Unclosed quotes", 1},
        {"/* \" */ \"", 524, "Read line error: Unclosed quotes", 1},
        {"ok\n*/ x", 522, "Read line error: Not opened comments /*...*/", 2},
        {"l1\nl2\n/* open\nmore\nstill", 523, "Read line error: Unclosed comments /*..*/", 3},
        {"a /* x /* y */\nb", 523, "Read line error: Unclosed comments /*..*/", 1},
    };
    for (const Case& c : cases) {
        dez::CInputFromBuffer input(c.input, std::strlen(c.input));
        std::string statement = "untouched";
        dez::CError error;
        uint32_t line = 0;
        bool failed = false;
        while (!input.IsEof() && !failed)
            failed = !input.ReadStatement(statement, error, &line);
        ASSERT_TRUE(failed) << c.input;
        EXPECT_EQ(error.GetCode(), c.code) << c.input;
        EXPECT_STREQ(error.GetText(), c.text);
        EXPECT_EQ(line, c.line) << c.input;
        // When the very first statement fails, the output string keeps its old value.
        if (c.line == 1) {
            EXPECT_EQ(statement, "untouched");
        }
    }
}

TEST(ReadLines, FailedStatementAppendsEmptyAndReadingGoesOn) {
    const std::string text = "\"x\nok\n*/\nlast";
    Lines out;
    dez::CError error;
    EXPECT_FALSE(dez::ReadLinesFromBuffer(out, text.data(), text.size(), true, error));
    EXPECT_EQ(out, (Lines{"", "ok", "", "last"}));
    EXPECT_EQ(error.GetCode(), 522u) << "the later error wins";

    Lines noArg;
    // The overload without an error argument still reports failure and appends the same 4 entries.
    EXPECT_FALSE(dez::ReadLinesFromBuffer(noArg, text.data(), text.size(), true));
    EXPECT_EQ(noArg.size(), 4u);

    // An input built from a null pointer and zero length gives an empty statement.
    dez::CInputFromBuffer empty(nullptr, 0);
    EXPECT_EQ(empty.GetStatement(), "");
}

TEST(ReadLines, EmptyInputAppendsNothing) {
    Lines out{"kept"};
    dez::CError error;
    // Empty input appends nothing in either mode, and the entry already there is kept.
    EXPECT_TRUE(dez::ReadLinesFromBuffer(out, "", 0, true, error));
    EXPECT_TRUE(dez::ReadLinesFromBuffer(out, "", 0, false, error));
    EXPECT_EQ(out, Lines{"kept"});
}

TEST(CInputFromStringVector, LinesAndStatements) {
    const Lines source{"a", "b"};
    dez::CInputFromStringVector input(source);
    Lines out;
    EXPECT_TRUE(dez::ReadLines(out, input, false));
    EXPECT_EQ(out, source);
    EXPECT_TRUE(input.IsEof());

    const Lines script{"a /* x", "y */ b", "c // d"};
    dez::CInputFromStringVector statements(&script);
    out.clear();
    EXPECT_TRUE(dez::ReadLines(out, statements, true));
    // In statement mode the comment spanning the first two vector items joins them into one
    // statement, "a  b".
    EXPECT_EQ(out, (Lines{"a  b", "c"}));

    // A null vector pointer gives an input that is already at its end and not open.
    dez::CInputFromStringVector none(nullptr);
    EXPECT_TRUE(none.IsEof());
    EXPECT_FALSE(none.IsOpen());
}

TEST(ReadLinesFromFile, FileGivesFinalEmptyLineWhereBufferDoesNot) {
    testutil::CTempDir dir;
    struct Case {
        std::string bytes;
        Lines fromFile, fromBuffer;
    } cases[] = {
        {"a\nb\n", {"a", "b", ""}, {"a", "b"}},
        {"a\nb", {"a", "b"}, {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b", ""}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "in.txt";
        testutil::WriteFile(path, c.bytes);
        Lines file, buffer;
        EXPECT_TRUE(dez::ReadLinesFromFile(file, path.c_str(), false));
        EXPECT_TRUE(dez::ReadLinesFromBuffer(buffer, c.bytes.data(), c.bytes.size(), false));
        EXPECT_EQ(file, c.fromFile);
        EXPECT_EQ(buffer, c.fromBuffer);
    }
}

TEST(ReadLinesFromFile, MissingFileGivesTheOpenError) {
    testutil::CTempDir dir;
    const std::string path = dir / "missing.cfg";
    for (bool statements : {false, true}) {
        Lines out;
        dez::CError error;
        // Both modes fail the same way on a missing file: nothing is appended, the code is 61, and
        // the path appears in quotes in the text.
        EXPECT_FALSE(dez::ReadLinesFromFile(out, path.c_str(), statements, error));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(error.GetCode(), 61u);
        EXPECT_EQ(error.GetTextString(), "Cannot open a file \"" + path + "\"");
    }
    Lines out;
    dez::CError error;
    // An empty path gives the same open error.
    EXPECT_FALSE(dez::ReadLinesFromFile(out, "", false, error));
    EXPECT_EQ(error.GetCode(), 61u);
}

} // namespace
