/*
 * Checks the file helpers: the texts and codes of file errors, the CFILE wrapper for opening,
 * reading, writing and closing, directory creation along a path, file removal and readability, and
 * the writers that replace a file's whole content. Failure cases use missing paths, directories,
 * devices, permissions and a file-size limit. Each case checks both the returned value and the
 * error text. The replacing writers must leave either the new content or the untouched old file
 * with no temporary file beside it, and must keep the target's mode and any symbolic link.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file.h"
#include "foundation/file_status.h"
#include "foundation/tests/temp_dir.h"

namespace {

using testutil::CTempDir;
using testutil::ReadFile;
using testutil::WriteFile;

// Open errors carry code 61 and quote the path, and an optional kind word goes before "file".
// CErrorFileAction builds its text from the action word and uses the given code. CErrorFile takes
// its own format, whose %s receives the path and %d the code, so a % inside a path stays literal.
TEST(FileErrors, TextsAndCodes) {
    struct Case {
        dez::CError error;
        const char* text;
        uint32_t code;
    } cases[] = {
        {dez::CErrorCannotOpenFile(""), "Cannot open a file \"\"", 61},
        {dez::CErrorCannotOpenFile("/a/b.txt"), "Cannot open a file \"/a/b.txt\"", 61},
        {dez::CErrorCannotOpenFile("x", "trace"), "Cannot open a trace file \"x\"", 61},
        // A path is an argument, never part of the format.
        {dez::CErrorCannotOpenFile("50%s %d%%.cfg"), "Cannot open a file \"50%s %d%%.cfg\"", 61},
        {dez::CErrorFileAction("p", "write", 7, ""), "Cannot write a file \"p\"", 7},
        {dez::CErrorFile("q%", "<%s> %d", 12), "<q%> 12", 12},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.error.GetText(), c.text);
        EXPECT_EQ(c.error.GetCode(), c.code) << c.text;
    }
}

// Every failed open, for reading or writing, gives code 61 and the quoted path. The unopened file
// then reads nothing, leaves the buffer empty and writes nothing.
TEST(CFile, OpenFailuresGiveTheOpenError) {
    CTempDir dir;
    struct Case {
        std::string path;
        const char* mode;
    } cases[] = {
        {"", "rb"},
        {dir / "missing", "rb"},
        {dir / "no/such/dir/file", "wb"},
        {dir.Path(), "rb"}, // a directory is no file, also where Linux would open it
        {dir.Path(), "wb"},
    };
    for (const Case& c : cases) {
        dez::CFILE file(c.path, c.mode);
        EXPECT_FALSE(file.IsOpen()) << c.path;
        EXPECT_EQ(file.GetCode(), 61u);
        EXPECT_EQ(file.GetTextString(), "Cannot open a file \"" + c.path + "\"");
        QBuffer buffer;
        EXPECT_EQ(file.ReadAll(buffer), 0u);
        EXPECT_EQ(buffer.GetSize(), 0u);
        EXPECT_EQ(file.Write("abc", nullptr), 0u);
    }
}

TEST(CFile, ReadAllAppendsInBlocks) {
    CTempDir dir;
    // The sizes around 1000 cross block boundaries. The bytes i*7 put NULs and other values into
    // the file, and all of them must come back unchanged.
    for (size_t size : {size_t(0), size_t(1), size_t(999), size_t(1000), size_t(2500)}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7);
        const std::string path = dir / std::string("f").append(std::to_string(size));
        WriteFile(path, bytes);
        dez::CFILE file(path, "rb");
        ASSERT_EQ(file.GetCode(), 0u);
        QBuffer buffer;
        buffer.Add("xy", 2); // existing bytes stay in front
        EXPECT_EQ(file.ReadAll(buffer), size);
        ASSERT_EQ(buffer.GetSize(), size + 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), "xy" + bytes);
    }
}

// Write returns the bytes it wrote, suffix included, so "de" plus CR LF gives 4. After Close the
// object keeps code 1 with the text Closed and refuses reads and writes. A second Close returns
// true again.
TEST(CFile, WriteTextAndSuffixThenClose) {
    CTempDir dir;
    const std::string path = dir / "out.bin";
    dez::CFILE file(path, "wb");
    ASSERT_EQ(file.GetCode(), 0u);
    EXPECT_EQ(file.Write("abc", nullptr), 3u);
    EXPECT_EQ(file.Write("de", "\r\n"), 4u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetCode(), 1u);
    EXPECT_STREQ(file.GetText(), "Closed");
    EXPECT_EQ(file.Write("late", nullptr), 0u);
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    EXPECT_TRUE(file.Close()); // closing again does nothing
    EXPECT_STREQ(file.GetText(), "Closed");
    EXPECT_EQ(ReadFile(path), "abcde\r\n");
}

// Writes to /dev/full are held in the stream buffer, so the no-space failure appears only on the
// flush at Close. Close then returns false but still marks the file closed.
TEST(CFile, CloseReportsBytesThatDidNotReachTheFile) {
    dez::CFILE file("/dev/full", "wb");
    ASSERT_EQ(file.GetCode(), 0u);
    file.Write("buffered", nullptr);
    EXPECT_FALSE(file.Close());
    EXPECT_STREQ(file.GetText(), "Closed");
}

// Each part is trimmed of blanks, and backslashes separate parts like slashes. The leading slash
// is kept, so nothing is made beneath a different working directory.
TEST(CreateDirectoryPath, CreatesEveryPartAndKeepsAbsolutePathsAbsolute) {
    CTempDir dir;
    const std::string deep = dir / "a/ b /c";
    EXPECT_TRUE(dez::CreateDirectoryPath(deep));
    struct stat st {};
    EXPECT_EQ(::stat((dir / "a/b/c").c_str(), &st), 0) << "parts are trimmed of blanks";
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(dez::CreateDirectoryPath(dir / "a\\b\\d"));
    EXPECT_EQ(::stat((dir / "a/b/d").c_str(), &st), 0);

    // Nothing lands below the working directory.
    CTempDir cwd;
    testutil::CWorkingDir in(cwd.Path());
    EXPECT_TRUE(dez::CreateDirectoryPath(dir / "x/y"));
    EXPECT_EQ(::stat((dir / "x/y").c_str(), &st), 0);
    EXPECT_EQ(testutil::CountEntries(cwd.Path()), 0u);
}

// The first part is never created on its own, so a path starting with C: needs that part to exist
// already. Once it does, missing parts are made, and paths that already exist succeed.
TEST(CreateDirectoryPath, SkipsDrivePartAndAcceptsExisting) {
    CTempDir dir;
    testutil::CWorkingDir in(dir.Path());
    // Without a "C:" the first part tried is "C:/a": the drive is never made.
    dez::CError error;
    EXPECT_FALSE(dez::CreateDirectoryPath("C:\\a\\b", error));
    EXPECT_STREQ(error.GetText(), "Cannot create a directory \"C:/a\"");
    EXPECT_FALSE(dez::IsDirectory("C:"));

    ASSERT_EQ(::mkdir("C:", 0700), 0);
    EXPECT_TRUE(dez::CreateDirectoryPath("C:\\a\\b"));
    EXPECT_TRUE(dez::IsDirectory("C:/a/b"));
    EXPECT_TRUE(dez::CreateDirectoryPath("C:/a/b"));
    EXPECT_TRUE(dez::CreateDirectoryPath(dir.Path()));
}

TEST(CreateDirectoryPath, FailureNamesThePartAndEarlierPartsStay) {
    CTempDir dir;
    ASSERT_TRUE(dez::CreateDirectoryPath(dir / "a"));
    WriteFile(dir / "a/plain", "x");
    dez::CError error;
    // A regular file in the way stops the walk with code 1, and the text names the path up to that
    // part.
    EXPECT_FALSE(dez::CreateDirectoryPath(dir / "a/plain/b/c", error));
    EXPECT_EQ(error.GetCode(), 1u);
    EXPECT_EQ(error.GetTextString(), "Cannot create a directory \"" + (dir / "a/plain") + "\"");

    // A 300-byte name is longer than the file system here accepts, so creating it fails. The error
    // names the full path, and the parent made before the failure stays.
    const std::string tooLong(300, 'n');
    EXPECT_FALSE(dez::CreateDirectoryPath(dir / ("made/" + tooLong), error));
    EXPECT_EQ(error.GetTextString(), "Cannot create a directory \"" + (dir / ("made/" + tooLong)) + "\"");
    EXPECT_TRUE(dez::IsDirectory(dir / "made"));
}

// Removing a path that is already gone, or a directory, fails with code 1 and a text that names
// the path without quotes.
TEST(RemoveFile, RemovesFilesOnly) {
    CTempDir dir;
    WriteFile(dir / "f", "x");
    EXPECT_TRUE(dez::RemoveFile(dir / "f"));
    EXPECT_FALSE(dez::IsFileReadable(dir / "f", std::ios::in));
    for (const std::string& path : {dir / "f", dir.Path()}) {
        dez::CError error;
        EXPECT_FALSE(dez::RemoveFile(path, error));
        EXPECT_EQ(error.GetTextString(), "Cannot remove file " + path);
        EXPECT_EQ(error.GetCode(), 1u);
    }
}

TEST(IsFileReadable, OnlyExistingFiles) {
    CTempDir dir;
    WriteFile(dir / "f", "");
    EXPECT_TRUE(dez::IsFileReadable(dir / "f", std::ios::in));
    EXPECT_TRUE(dez::IsFileReadable(dir / "f", std::ios::binary));
    EXPECT_FALSE(dez::IsFileReadable("", std::ios::in));
    EXPECT_FALSE(dez::IsFileReadable(dir / "missing", std::ios::in));
    EXPECT_FALSE(dez::IsFileReadable(dir.Path(), std::ios::in));
}

// With mode 0 the file cannot be read by a non-root user, and CFILE reports the usual open error
// 61.
TEST(IsFileReadable, UnreadableFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their mode";
    CTempDir dir;
    WriteFile(dir / "f", "x");
    ASSERT_EQ(::chmod((dir / "f").c_str(), 0), 0);
    EXPECT_FALSE(dez::IsFileReadable(dir / "f", std::ios::in));
    dez::CFILE file(dir / "f", "rb");
    EXPECT_EQ(file.GetCode(), 61u);
}

// Each line is written with a trailing newline, and an empty list truncates the file to nothing.
// An empty or null path fails. Afterwards the directory holds only the written file.
TEST(WriteLinesToFile, WritesLinesAndTruncates) {
    CTempDir dir;
    const std::string path = dir / "lines.txt";
    EXPECT_TRUE(dez::WriteLinesToFile({"a = 1;", "", "b"}, path.c_str()));
    EXPECT_EQ(ReadFile(path), "a = 1;\n\nb\n");
    EXPECT_TRUE(dez::WriteLinesToFile({}, path.c_str()));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_FALSE(dez::WriteLinesToFile({"x"}, ""));
    EXPECT_FALSE(dez::WriteLinesToFile({"x"}, nullptr));
    EXPECT_EQ(testutil::CountEntries(dir.Path()), 1u) << "no temporary file stays";
}

// Writing through a link replaces the target's content while the link stays a link. The target
// keeps mode 0640, and its directory holds only the target.
TEST(WriteLinesToFile, KeepsModeAndWritesThroughSymbolicLink) {
    CTempDir dir;
    ASSERT_TRUE(dez::CreateDirectoryPath(dir / "real"));
    const std::string target = dir / "real/config.txt";
    WriteFile(target, "old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = dir / "config.txt";
    ASSERT_EQ(::symlink("real/config.txt", link.c_str()), 0);

    EXPECT_TRUE(dez::WriteLinesToFile({"new"}, link.c_str()));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(target), "new\n");
    EXPECT_EQ(testutil::CountEntries(dir / "real"), 1u);
}

TEST(WriteLinesToFile, FailedWriteKeepsTheOldFile) {
    CTempDir dir;
    const std::string path = dir / "config.txt";
    WriteFile(path, "precious\n");

    // A file-size limit stands in for a full disk: the write fails with EFBIG.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that exceeding the limit makes the write fail with an error instead of
    // ending the process.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit small = old;
    // A limit of 64 bytes is below both the 1000 bytes given to ReplaceFileContents and the
    // hundred lines, so both writes must fail.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<std::string> lines(100, "a line that is long enough");
    dez::CError error;
    const bool written = dez::ReplaceFileContents(path, std::string(1000, 'x'), error);
    const bool linesWritten = dez::WriteLinesToFile(lines, path.c_str());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    // The limit and the handler are restored before the first expectation, so a failing check
    // cannot leave the process limited.
    EXPECT_FALSE(written);
    EXPECT_EQ(error.GetTextString(), "Cannot write a file \"" + path + "\"");
    EXPECT_FALSE(linesWritten);
    // Neither failed write touches the old content.
    EXPECT_EQ(ReadFile(path), "precious\n");
    EXPECT_EQ(testutil::CountEntries(dir.Path()), 1u) << "the temporary file is removed";
}

// A missing parent directory, or a directory as the target, makes the write fail. A character
// device is refused with the open error 61 and is still a device afterwards.
TEST(WriteLinesToFile, RefusesMissingDirectoryAndNonRegularTargets) {
    CTempDir dir;
    EXPECT_FALSE(dez::WriteLinesToFile({"x"}, (dir / "no/such/file").c_str()));
    EXPECT_FALSE(dez::WriteLinesToFile({"x"}, dir.Path().c_str()));
    dez::CError error;
    EXPECT_FALSE(dez::ReplaceFileContents("/dev/null", "x", error)) << "a device is never replaced";
    EXPECT_EQ(error.GetCode(), 61u);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

} // namespace
