/*
 * Tests CFileTrace, a trace target that writes lines into dated files under a directory. It starts
 * a new file when a line or time limit is passed, and removes its stem's files once they are older
 * than a period. CClockedTrace overrides GetTimeMs so each test sets the clock by hand. The
 * fixture pins TZ to UTC and supplies a temporary directory and the expected name of the first
 * file, built from the start time and the process id. Bodies keeps only lines that begin with a
 * time stamp and "|i|", so traced text is checked apart from header lines and end markers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/core/clock.h"
#include "foundation/time.h"
#include "runtime/application.h"
#include "runtime/tests/test_env.h"
#include "runtime/trace_file.h"

using dez::CFileTrace;
using dez::CTextFileHeader;
using vorn_test::CTempDir;
using vorn_test::ReadLines;

namespace {

// 80 '=' characters: the width the header block is cut to when 201 is asked for.
const std::string kBorder(80, '=');

// A trace file target on a clock that the test moves.
class CClockedTrace : public CFileTrace {
public:
    // period, lines and minutes go unchanged to CFileTrace; now is in milliseconds and is what
    // GetTimeMs returns.
    CClockedTrace(const std::string& dir, const std::string& name, uint32_t period, uint32_t lines, uint32_t minutes,
                  int64_t start)
        : CFileTrace(dir, name, period, lines, minutes), now(start) {}
    ~CClockedTrace() override = default;
    int64_t now;

protected:
    int64_t GetTimeMs() override { return now; }
};

// File names carry the process id, so expected names are built from it.
std::string Pid() { return std::to_string(static_cast<long long>(::getpid())); }

// Trace lines without their time stamp.
std::vector<std::string> Bodies(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (vorn_test::IsTimeStamp(line, 0) && line.compare(12, 3, "|i|") == 0)
            out.push_back(line.substr(15));
    return out;
}

class TraceFile : public ::testing::Test {
protected:
    // Declared first, so TZ is UTC before t0 and the file name are computed, and it is restored
    // only after the directory is removed.
    vorn_test::CTzScope tz{"UTC"};
    CTempDir dir;
    // 01.03.2025 14:15:02 UTC
    const int64_t t0 = dez::CTime(2025, 3, 1, 14, 15, 2).GetValue();
    // Stem, then the date and time of t0 in UTC, then the process id.
    const std::string first = "node_20250301_141502_" + Pid() + ".log";
};

} // namespace

// The expected block lists items by their number and then by name, so A with 0 comes first and Cc
// with 99 last; names are padded to the longest name that has a value, and an item with an empty
// value is printed as its bare name.
TEST(TextFileHeader, BlockPadsNamesWithValues) {
    CTextFileHeader header;
    header.AddItem("B", "2");
    header.AddItem("A", "1", 0);
    header.AddItem("a rather long name", "");
    header.AddItem("Cc", "3", 99);
    EXPECT_EQ(header.ToTextBlock(10, '-'),
              (std::vector<std::string>{"----------", "A : 1", "B : 2", "a rather long name", "Cc: 3", "----------"}));
    EXPECT_EQ(header.ToTextBlock(201, '=').front(), kBorder);

    // Removing a name that is not present does nothing; the assignment below copies the remaining
    // items.
    header.RemoveItem("B");
    header.RemoveItem("missing");
    CTextFileHeader copy;
    copy = header;
    EXPECT_EQ(copy.ToTextBlock(4, '*'), (std::vector<std::string>{"****", "A : 1", "a rather long name", "Cc: 3", "****"}));

    CTextFileHeader fromMap;
    EXPECT_TRUE(fromMap.IsEmpty());
    // With false, items with an empty value are skipped, so only y is added; with true, x is added
    // too.
    fromMap.AddItems(std::map<std::string, std::string>{{"x", ""}, {"y", "v"}}, false);
    EXPECT_EQ(fromMap.GetItems().size(), 1u);
    fromMap.AddItems(std::map<std::string, std::string>{{"x", ""}}, true);
    EXPECT_EQ(fromMap.GetItems().size(), 2u);
}

// Destroying the target writes the end marker: 8 header lines, the 2 bodies and the marker make 11
// lines.
TEST_F(TraceFile, NameHeaderLinesAndEndMarker) {
    dez::application::CApplication app;
    const std::string path = dir / first;
    {
        CClockedTrace trace(dir.Path(), "node", 24, 100, 60, t0);
        trace.WriteTrace("hello", 0);
        trace.WriteTrace("world", 0);
        EXPECT_EQ(trace.GetFilePath(), path);
        EXPECT_EQ(trace.GetLineCount(), 2u);
    }
    const std::vector<std::string> expected = {
        kBorder,
        "Trace                    : node",
        "",
        "Application trace started: " + dez::FormatTime(app.GetStartTime() * 1000, "dd.mm.yyyy hh:mi:ss"),
        "File                     : " + path,
        "File #                   : 1",
        "File started             : 01.03.2025 14:15:02",
        kBorder,
    };
    std::vector<std::string> lines = ReadLines(path);
    // The file holds no other lines: nothing comes between the header and the bodies, or after the
    // marker.
    ASSERT_EQ(lines.size(), expected.size() + 3);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), expected);
    EXPECT_EQ(Bodies(lines), (std::vector<std::string>{"hello", "world"}));
    EXPECT_EQ(lines.back(), "*** END OF TRACE ***");
}

TEST_F(TraceFile, OwnerItemsReplaceTheTraceItem) {
    CClockedTrace trace(dir.Path(), "node", 24, 100, 60, t0);
    trace.GetHeader().AddItem("Version", "2.0");
    trace.WriteTrace("x", 0);
    std::vector<std::string> lines = ReadLines(dir / first);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Version                  : 2.0");
    EXPECT_EQ(lines[2], "");
    // Without an application the target's start stands in for the application's.
    EXPECT_EQ(lines[3].rfind("Application trace started: ", 0), 0u) << lines[3];
}

// With a limit of 3, a file takes 4 lines before the next line starts file 2; both files are named
// for the same second, so the second file gets the suffix _2.
TEST_F(TraceFile, LinesLimitPlusOneThenNewFileInTheSameSecond) {
    const std::string second = "node_20250301_141502_" + Pid() + "_2.log";
    {
        CClockedTrace trace(dir.Path(), "node", 24, 3, 60, t0);
        for (const char* text : {"1", "2", "3", "4", "5"})
            trace.WriteTrace(text, 0);
        EXPECT_EQ(trace.GetFileNumber(), 2u);
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{first, second}));
    std::vector<std::string> old = ReadLines(dir / first);
    EXPECT_EQ(Bodies(old), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(old.back(), "*** EOF ***");
    std::vector<std::string> next = ReadLines(dir / second);
    // Index 5 follows the border, the owner's item, the blank line, the application start and the
    // path.
    EXPECT_EQ(next[5], "File #                   : 2");
    EXPECT_EQ(Bodies(next), (std::vector<std::string>{"5"}));
    EXPECT_EQ(next.back(), "*** END OF TRACE ***");
    // The second file is one of the stem's trace files.
    EXPECT_TRUE(CFileTrace::IsTraceFileName(second, "node"));
}

// A limit of 0 still lets one line into each file, so the second line opens file 2.
TEST_F(TraceFile, LinesLimitZeroGivesOneLinePerFile) {
    CClockedTrace trace(dir.Path(), "node", 24, 0, 60, t0);
    trace.WriteTrace("a", 0);
    trace.now += 1000;
    trace.WriteTrace("b", 0);
    EXPECT_EQ(trace.GetFileNumber(), 2u);
    EXPECT_EQ(Bodies(ReadLines(dir / first)), std::vector<std::string>{"a"});
}

// With 1 minute, a line exactly 60000 ms after the file started still goes into it; 1 ms later,
// file 2 starts, named for t0 plus one minute.
TEST_F(TraceFile, TimeLimitStartsANewFileAfterItExpired) {
    CClockedTrace trace(dir.Path(), "node", 24, 1000, 1, t0);
    trace.WriteTrace("a", 0);
    trace.now = t0 + 60000;
    trace.WriteTrace("b", 0);
    EXPECT_EQ(trace.GetFileNumber(), 1u);
    trace.now = t0 + 60001;
    trace.WriteTrace("c", 0);
    EXPECT_EQ(trace.GetFileNumber(), 2u);
    EXPECT_EQ(Bodies(ReadLines(dir / first)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Bodies(ReadLines(dir / ("node_20250301_141602_" + Pid() + ".log"))), std::vector<std::string>{"c"});
}

// With 0 minutes, any later millisecond starts a new file, yet b is still written as the only line
// of file 2.
TEST_F(TraceFile, ZeroTimeLimitStillWritesEveryLine) {
    CClockedTrace trace(dir.Path(), "node", 24, 1000, 0, t0);
    trace.WriteTrace("a", 0);
    trace.now += 1;
    trace.WriteTrace("b", 0);
    EXPECT_EQ(trace.GetFileNumber(), 2u);
    EXPECT_EQ(trace.GetLineCount(), 1u);
}

// While the hold counter is entered, a line that would need a new file is dropped and the current
// file stays open, so no EOF marker is written.
TEST_F(TraceFile, HeldTargetDropsLinesThatNeedANewFile) {
    CClockedTrace trace(dir.Path(), "node", 24, 0, 60, t0);
    trace.WriteTrace("a", 0);
    {
        dez::CEnterEventCounter hold(&trace.GetHoldCounter());
        trace.WriteTrace("dropped", 0);
    }
    EXPECT_EQ(trace.GetFileNumber(), 1u);
    std::vector<std::string> lines = ReadLines(dir / first);
    EXPECT_EQ(Bodies(lines), std::vector<std::string>{"a"});
    EXPECT_NE(lines.back(), "*** EOF ***");
}

// Only exact, case-sensitive stem_date_time_pid[_n].log names with an age of at least the 24-hour
// period are removed; a file 60 s younger stays.
TEST_F(TraceFile, RemovesOnlyExpiredFilesOfTheStem) {
    const int64_t now = t0 / 1000;
    struct TCase {
        std::string name;
        int64_t age; // seconds
        bool removed;
    } cases[] = {
        {"node_20250228_141502_77.log", 24 * 3600, true},
        {"node_20250228_141502_78_2.log", 30 * 3600, true},
        {"node_20250228_141600_79.log", 24 * 3600 - 60, false},
        {"node_x_20250228_141502_77.log", 48 * 3600, false},
        {"nodeA_20250228_141502_77.log", 48 * 3600, false},
        {"NODE_20250228_141502_77.log", 48 * 3600, false},
        {"node_2025022_141502_77.log", 48 * 3600, false},
        {"node_notes.log", 48 * 3600, false},
        {"other_20250228_141502_77.log", 48 * 3600, false},
        {"node_20250228_141502_77.txt", 48 * 3600, false},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(vorn_test::WriteFile(dir / c.name, "x\n"));
        // Ages are set relative to t0 in seconds, the clock the target runs on.
        ASSERT_TRUE(vorn_test::SetModificationTime(dir / c.name, now - c.age));
    }
    {
        CClockedTrace trace(dir.Path(), "node", 24, 100, 60, t0);
        trace.WriteTrace("a", 0);
        // Trace level 1: no line about the removal.
        EXPECT_EQ(Bodies(ReadLines(dir / first)).size(), 1u);
        // 8 header lines and the body: the end marker is not written while the target lives.
        EXPECT_EQ(ReadLines(dir / first).size(), 9u);
    }
    std::vector<std::string> left = dir.List();
    for (const TCase& c : cases)
        EXPECT_EQ(std::find(left.begin(), left.end(), c.name) == left.end(), c.removed) << c.name;
    EXPECT_NE(std::find(left.begin(), left.end(), first), left.end());
}

TEST_F(TraceFile, RemovalLineAtTraceLevelTwo) {
    dez::application::CApplication app;
    app.SetTraceLevel(2);
    const std::string old = "node_20250227_000000_5.log";
    ASSERT_TRUE(vorn_test::WriteFile(dir / old, "x\n"));
    ASSERT_TRUE(vorn_test::SetModificationTime(dir / old, t0 / 1000 - 25 * 3600));
    CClockedTrace trace(dir.Path(), "node", 24, 100, 60, t0);
    trace.WriteTrace("a", 0);
    std::vector<std::string> lines = ReadLines(dir / first);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[8], ">Trace file " + (dir / old) + " is expired: removed");
    EXPECT_EQ(dir.List(), std::vector<std::string>{first});
}

// Period 0 removes the stem's files whatever their age, even one stamped with the current second.
TEST_F(TraceFile, PeriodZeroKeepsTheCurrentFile) {
    const std::string old = "node_20250301_141500_5.log";
    ASSERT_TRUE(vorn_test::WriteFile(dir / old, "x\n"));
    ASSERT_TRUE(vorn_test::SetModificationTime(dir / old, t0 / 1000));
    {
        CClockedTrace trace(dir.Path(), "node", 0, 100, 60, t0);
        trace.WriteTrace("a", 0);
        trace.WriteTrace("b", 0);
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{first});
    EXPECT_EQ(Bodies(ReadLines(dir / first)), (std::vector<std::string>{"a", "b"}));
}

// Missing parent directories are created before the first file is opened.
TEST_F(TraceFile, CreatesMissingDirectories) {
    const std::string deep = dir / "a/b/c";
    CClockedTrace trace(deep, "node", 24, 100, 60, t0);
    trace.WriteTrace("a", 0);
    EXPECT_EQ(dir.List("a/b/c"), std::vector<std::string>{first});
}

// For each invalid stem, the path stays empty, the error holds the quoted stem with code 1, and
// neither writing nor RemoveExpiredFiles touches the old file of stem x, even for "../x" or "x*".
TEST_F(TraceFile, BadStemsTouchNoFile) {
    const std::string victim = "x_20250101_000000_1.log";
    ASSERT_TRUE(vorn_test::WriteFile(dir / victim, "keep\n"));
    // A time of 1 s makes the file older than any period.
    ASSERT_TRUE(vorn_test::SetModificationTime(dir / victim, 0 + 1));
    for (const char* stem : {"", "../x", "a/b", "a\\b", "..", "*", "x*", "x?", "[x]", "sub/../x"}) {
        CClockedTrace trace(dir.Path(), stem, 0, 100, 60, t0);
        trace.WriteTrace("a", 0);
        trace.RemoveExpiredFiles();
        EXPECT_EQ(trace.GetFilePath(), "") << stem;
        EXPECT_EQ(trace.GetTextString(), "Invalid trace file name \"" + std::string(stem) + "\"");
        EXPECT_EQ(trace.GetCode(), 1u);
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{victim});
    // "." and stems containing "." or "-" count as valid.
    for (const char* stem : {"node", "a.b", "x-1", "."})
        EXPECT_TRUE(CFileTrace::IsValidStem(stem)) << stem;
}

// A regular file where a directory must go makes directory creation fail; four failing writes
// spread over 30 s print the error to stdout exactly twice.
TEST_F(TraceFile, FailuresReportedAtMostEveryTenSeconds) {
    ASSERT_TRUE(vorn_test::WriteFile(dir / "file", "in the way\n"));
    const int64_t start = dez::GetCurrentTimeMs();
    CClockedTrace trace(dir / "file/sub", "node", 24, 100, 60, start);
    testing::internal::CaptureStdout();
    trace.WriteTrace("lost", 0);
    trace.now = start + 20000;
    trace.WriteTrace("lost", 0);
    trace.now = start + 25000;
    trace.WriteTrace("lost", 0);
    trace.now = start + 30001;
    trace.WriteTrace("lost", 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(trace.IsError());
    const std::string line = "!!! " + trace.GetTextString() + "\n";
    EXPECT_NE(trace.GetTextString().find("Cannot create a directory"), std::string::npos) << trace.GetTextString();
    EXPECT_EQ(out, line + line);
}

// A valid name has an 8-digit date, a 6-digit time, a non-empty numeric process id and an optional
// non-empty _n suffix, and ends exactly in .log.
TEST(TraceFileName, Form) {
    struct {
        const char* name;
        bool match;
    } cases[] = {
        {"node_20250301_141502_4120.log", true},   {"node_20250301_141502_4120_2.log", true},
        {"node_20250301_141502_.log", false},      {"node_20250301_141502_4120_.log", false},
        {"node_20250301_14150_4120.log", false},   {"node_20250301_141502_4120.log.1", false},
        {"node_20250301_141502_4120x.log", false}, {"node_x_20250301_141502_4120.log", false},
        {"node20250301_141502_4120.log", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileTrace::IsTraceFileName(c.name, "node"), c.match) << c.name;
}

// The returned path stays relative to the working directory, while the header's File line holds
// the full path; the working directory is restored before the check, which reads through an
// absolute path.
TEST_F(TraceFile, RelativeDirectoryGivesAFullPathInTheHeader) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    {
        CClockedTrace trace("logs", "node", 24, 100, 60, t0);
        trace.WriteTrace("a", 0);
        EXPECT_EQ(trace.GetFilePath(), "logs/" + first);
    }
    ASSERT_EQ(::chdir(cwd), 0);
    std::vector<std::string> lines = ReadLines(dir / ("logs/" + first));
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[4], "File                     : " + dir.Path() + "/logs/" + first);
}
