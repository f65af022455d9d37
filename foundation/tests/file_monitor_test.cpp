/*
 * Checks CFileChangeMonitor, which polls a file's modification time. When content comparison is
 * on, a new time makes it reread the file and report a change only if the bytes differ from those
 * it stored. Put writes a file and sets its time, so each step controls both. A file added with
 * AddFile makes a change of its time count as a change too, without the main file being read.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "foundation/file_monitor.h"
#include "foundation/tests/temp_dir.h"

namespace {

using testutil::CTempDir;

// Writes the bytes and gives the file the modification time t (seconds).
void Put(const std::string& path, const std::string& bytes, int64_t t) {
    testutil::WriteFile(path, bytes);
    ASSERT_TRUE(testutil::SetMtime(path, t));
}

// Any fixed time works here; the tests add small offsets to it to simulate touches.
constexpr int64_t T = 1700000000;

// The first Check loads the file and reports a change. A rewrite with the same bytes under a new
// time stores the time but returns false, and only differing bytes return true.
TEST(FileChangeMonitor, FirstCheckLoadsThenIdenticalRewriteIsNoChange) {
    CTempDir dir;
    const std::string path = dir / "a.cfg";
    Put(path, "x=1", T);
    dez::CFileChangeMonitor monitor(path, 0, true);
    EXPECT_TRUE(monitor.Check());
    EXPECT_EQ(monitor.GetTime(), T);
    EXPECT_FALSE(monitor.Check());

    Put(path, "x=1", T + 1);
    EXPECT_FALSE(monitor.Check()) << "same bytes, new time";
    EXPECT_EQ(monitor.GetTime(), T + 1);
    EXPECT_FALSE(monitor.Check());

    Put(path, "x=2", T + 2);
    EXPECT_TRUE(monitor.Check());
    EXPECT_FALSE(monitor.Check());
    EXPECT_EQ(monitor.GetCode(), 0u);
}

// Without content comparison, the time given to the constructor counts as already seen. Only a
// later time is reported, and it is reported once.
TEST(FileChangeMonitor, TimeOnlyMonitorReportsATouchOnce) {
    CTempDir dir;
    const std::string path = dir / "a.cfg";
    Put(path, "x", T);
    dez::CFileChangeMonitor monitor(path, T, false);
    EXPECT_FALSE(monitor.Check()) << "the constructor's time is the file's";
    ASSERT_TRUE(testutil::SetMtime(path, T + 5));
    EXPECT_TRUE(monitor.Check());
    EXPECT_FALSE(monitor.Check());
}

// The time is the only trigger. Rewrites within the same second are never read, so the change
// shows only once the time moves.
TEST(FileChangeMonitor, ChangesWithinThePolledSecondAreNotSeen) {
    CTempDir dir;
    const std::string path = dir / "a.cfg";
    Put(path, "one", T);
    dez::CFileChangeMonitor monitor(path, 0, true);
    EXPECT_TRUE(monitor.Check());
    Put(path, "two", T);
    EXPECT_FALSE(monitor.Check());
    Put(path, "three", T);
    EXPECT_FALSE(monitor.Check());
    ASSERT_TRUE(testutil::SetMtime(path, T + 1));
    EXPECT_TRUE(monitor.Check());
}

TEST(FileChangeMonitor, DependentChangeDoesNotReadTheMainFile) {
    CTempDir dir;
    const std::string main = dir / "main.script", include = dir / "inc.script";
    Put(main, "A", T);
    Put(include, "i", T);
    dez::CFileChangeMonitor monitor(main, 0, true);
    monitor.AddFile(include, false);
    // The first check reads main and stores A as its content.
    EXPECT_TRUE(monitor.Check());
    EXPECT_FALSE(monitor.Check());

    // New main bytes under the old time, then a change of the included file.
    Put(main, "B", T);
    ASSERT_TRUE(testutil::SetMtime(include, T + 1));
    // The new time of the included file alone is reported. Main keeps its stored A, since its own
    // time has not moved.
    EXPECT_TRUE(monitor.Check());
    EXPECT_FALSE(monitor.Check());
    // Had the dependent check read "B", this would be no change.
    ASSERT_TRUE(testutil::SetMtime(main, T + 2));
    // Now main's own time moves, so main is read and B differs from the stored A.
    EXPECT_TRUE(monitor.Check());
}

// A vanished file gives false, the open error and a time of 0. When the file returns, the
// comparing monitor checks its bytes against those stored earlier, while the time-only monitor
// sees the time move from 0 to T.
TEST(FileChangeMonitor, MissingFileAndItsReturn) {
    CTempDir dir;
    const std::string path = dir / "a.cfg";
    Put(path, "same", T);
    dez::CFileChangeMonitor compared(path, 0, true);
    dez::CFileChangeMonitor timeOnly(path, 0, false);
    EXPECT_TRUE(compared.Check());
    EXPECT_TRUE(timeOnly.Check());

    ASSERT_EQ(::unlink(path.c_str()), 0);
    for (dez::CFileChangeMonitor* monitor : {&compared, &timeOnly}) {
        EXPECT_FALSE(monitor->Check());
        EXPECT_EQ(monitor->GetCode(), 61u);
        EXPECT_EQ(monitor->GetTextString(), "Cannot open a file \"" + path + "\"");
        EXPECT_EQ(monitor->GetTime(), 0);
    }

    Put(path, "same", T);
    EXPECT_FALSE(compared.Check()) << "the bytes it stored last";
    EXPECT_EQ(compared.GetCode(), 0u);
    EXPECT_TRUE(timeOnly.Check());

    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The stored bytes are still "same", so different bytes written after a second deletion are
    // reported.
    EXPECT_FALSE(compared.Check());
    Put(path, "other", T);
    EXPECT_TRUE(compared.Check());
}

// UpdateTime records the file's current time without reporting it, so the next Check does not
// report the owner's own write.
TEST(FileChangeMonitor, UpdateTimeHidesTheOwnersWrite) {
    CTempDir dir;
    const std::string path = dir / "a.cfg";
    Put(path, "v1", T);
    dez::CFileChangeMonitor monitor(path, 0, true);
    EXPECT_TRUE(monitor.Check());
    Put(path, "v2", T + 3);
    monitor.UpdateTime();
    EXPECT_EQ(monitor.GetTime(), T + 3);
    EXPECT_FALSE(monitor.Check());
}

// An empty path returns false and sets no error.
TEST(FileChangeMonitor, EmptyNameAndUnreadableContent) {
    dez::CFileChangeMonitor unnamed("", 0, true);
    EXPECT_FALSE(unnamed.Check());
    EXPECT_EQ(unnamed.GetCode(), 0u);

    // A directory has a time but no content to read: the open error, and
    // the new time stays stored.
    CTempDir dir;
    const std::string sub = dir / "sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    ASSERT_TRUE(testutil::SetMtime(sub, T));
    dez::CFileChangeMonitor monitor(sub, 0, true);
    EXPECT_FALSE(monitor.Check());
    EXPECT_EQ(monitor.GetCode(), 61u);
    EXPECT_EQ(monitor.GetTime(), T);
    // With the time unchanged nothing is read, and the error code goes back to 0.
    EXPECT_FALSE(monitor.Check());
    EXPECT_EQ(monitor.GetCode(), 0u);
}

} // namespace
