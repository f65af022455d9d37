/*
 * Tests line input from a memory buffer and from files, file output, and the open rules shared
 * through QInput. Reading drops every '\r', ends a line at '\n' or a given stop character, and
 * counts lines. A file reports its end only after a read fails, while the buffer does so as soon
 * as it is used up. Open failures carry code 61 and a message quoting the path. A stream whose
 * Close fails refuses to open another name.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "foundation/statement_reader.h"
#include "foundation/tests/temp_dir.h"
#include "foundation/text_stream.h"

namespace {

using testutil::CTempDir;
using testutil::ReadFile;
using testutil::WriteFile;

TEST(ReadLine, DropsCarriageReturnsAndCountsLines) {
    const std::string bytes = "ab\r\ncd";
    dez::CInputFromBuffer input(bytes.data(), bytes.size());
    EXPECT_STREQ(input.ReadLine(), "ab");
    EXPECT_STREQ(input.ReadLine(), "cd");
    EXPECT_EQ(input.GetLineNumber(), 2u);
    EXPECT_TRUE(input.IsEof());
    // Reading at the end still returns an empty line and raises the count.
    EXPECT_STREQ(input.ReadLine(), "");
    EXPECT_EQ(input.GetLineNumber(), 3u);
}

TEST(ReadLine, CarriageReturnAnywhereAndStopCharacters) {
    const std::string bytes = "a\rb\r\r;c;d\n\re";
    dez::CInputFromBuffer input(bytes.data(), bytes.size());
    // Each '\r' is dropped wherever it stands, so "a\rb\r\r" reads as "ab". The '\r' after "d\n"
    // is dropped from the next line.
    EXPECT_STREQ(input.ReadLine(";"), "ab");
    EXPECT_STREQ(input.ReadLine(";"), "c");
    EXPECT_STREQ(input.ReadLine(";"), "d");
    EXPECT_STREQ(input.ReadLine(), "e");
    EXPECT_EQ(input.GetPosition(), bytes.size());
}

TEST(QInputFile, ReadsLinesAndEndsOnlyWhenAReadFails) {
    CTempDir dir;
    const std::string path = dir / "in.txt";
    WriteFile(path, "one\r\ntwo\n");
    QInputFile input(path.c_str(), std::ios::in);
    ASSERT_TRUE(input.IsOpen());
    EXPECT_EQ(input.GetCode(), 0u);
    EXPECT_STREQ(input.ReadLine(), "one");
    // "one\r\n" is 5 bytes, so the position after the first line is 5.
    EXPECT_EQ(input.GetPosition(), 5u);
    EXPECT_STREQ(input.ReadLine(), "two");
    // Unlike the buffer, the file is not at its end after the last line; only the failing third
    // read sets IsEof.
    EXPECT_FALSE(input.IsEof());
    EXPECT_STREQ(input.ReadLine(), "");
    EXPECT_TRUE(input.IsEof());
    EXPECT_EQ(input.GetLineNumber(), 3u);

    // Reopening starts again at line 0.
    EXPECT_TRUE(input.Open(nullptr));
    EXPECT_EQ(input.GetLineNumber(), 0u);
    EXPECT_STREQ(input.ReadLine(), "one");
}

TEST(QInputFile, MissingFileAndDirectoryGiveTheOpenError) {
    CTempDir dir;
    // A missing file and a directory fail alike, with code 61, end of input and position 0.
    for (const std::string& path : {dir / "missing", dir.Path()}) {
        QInputFile input(path.c_str(), std::ios::in);
        EXPECT_FALSE(input.IsOpen());
        EXPECT_TRUE(input.IsEof());
        EXPECT_EQ(input.GetCode(), 61u);
        EXPECT_EQ(input.GetTextString(), "Cannot open a file \"" + path + "\"");
        char c;
        EXPECT_FALSE(input.GetChar(c));
        EXPECT_EQ(input.GetPosition(), 0u);
    }
    // A null name opens nothing yet sets no error code.
    QInputFile unnamed(nullptr, std::ios::in);
    EXPECT_FALSE(unnamed.IsOpen());
    EXPECT_EQ(unnamed.GetCode(), 0u);
}

TEST(QInputFile, ReadErrorEndsTheInputWithAnError) {
    // Reading the process's memory file at offset 0 fails with EIO.
    QInputFile input("/proc/self/mem", std::ios::in);
    if (!input.IsOpen())
        GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    EXPECT_STREQ(input.ReadLine(), "");
    EXPECT_TRUE(input.IsEof());
    EXPECT_EQ(input.GetTextString(), "Cannot read a file \"/proc/self/mem\"");
    std::vector<std::string> lines;
    dez::CError error;
    // ReadLinesFromFile reports the same read failure through its CError with code 1.
    EXPECT_FALSE(dez::ReadLinesFromFile(lines, "/proc/self/mem", false, error));
    EXPECT_EQ(error.GetCode(), 1u);
}

TEST(QOutputFile, TruncatesWritesLinesAndReopens) {
    CTempDir dir;
    const std::string first = dir / "a.log", second = dir / "b.log";
    WriteFile(first, "old content that goes");
    QOutputFile out(first.c_str());
    ASSERT_TRUE(out.IsOpen());
    // Opening truncates the old content, and WriteLine adds '\n' even to an empty line.
    EXPECT_TRUE(out.WriteLine("line 1"));
    EXPECT_TRUE(out.WriteLine(""));
    EXPECT_EQ(out.Write("xyz", 2), 2);
    EXPECT_EQ(out.Write("xyz", 0), 0);
    out.Flush();
    EXPECT_EQ(ReadFile(first), "line 1\n\nxy");

    // Open switches to the new name without touching the first file's content.
    EXPECT_TRUE(out.Open(second.c_str()));
    EXPECT_EQ(out.GetName(), second);
    EXPECT_TRUE(out.WriteLine("b"));
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(ReadFile(first), "line 1\n\nxy");
    EXPECT_EQ(ReadFile(second), "b\n");

    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.WriteLine("lost"));
    EXPECT_FALSE(out.Put('x'));
    EXPECT_EQ(ReadFile(second), "b\n");
}

TEST(QOutputFile, OpenFailure) {
    CTempDir dir;
    const std::string path = dir / "no/dir/out.log";
    QOutputFile out(path.c_str());
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.GetTextString(), "Cannot open a file \"" + path + "\"");
    EXPECT_EQ(out.GetCode(), 61u);
    QOutputFile onDirectory(dir.Path().c_str());
    EXPECT_EQ(onDirectory.GetCode(), 61u);
}

// A stream whose close fails: it cannot be reopened.
class CStuckInput : public QInput {
public:
    bool DoOpen() override { return m_open = true; }
    bool Close() override { return false; }
    bool IsOpen() const override { return m_open; }
    bool IsEof() override { return true; }
    bool GetChar(char&) override { return false; }

private:
    bool m_open = false;
};

TEST(QIO, StreamThatCannotCloseIsNotReopened) {
    for (const char* name : {"x.txt", "\"x.txt\""}) {
        CStuckInput input;
        EXPECT_TRUE(input.Open(name));
        // The message shows the name without its surrounding quotes, while GetName returns it as
        // given.
        EXPECT_FALSE(input.Open("y.txt"));
        EXPECT_STREQ(input.GetText(), "File \"x.txt\" cannot be reopened");
        EXPECT_EQ(input.GetCode(), 1u);
        EXPECT_EQ(input.GetName(), name);
    }
}

} // namespace
