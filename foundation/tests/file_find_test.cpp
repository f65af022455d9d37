/*
 * Checks wildcard matching of file names and FindFiles, which lists the directory entries whose
 * names match a mask into a vector of CFileEntry, optionally filtered by file type. Entries are
 * sorted without case and appended after whatever the vector already held. Each entry carries its
 * directory, name and status. The file-status helpers GetFileStat and IsDirectory are checked on
 * files, directories, a socket and missing paths.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "foundation/file_find.h"
#include "foundation/file_status.h"
#include "foundation/tests/temp_dir.h"

namespace {

using testutil::CTempDir;
using testutil::WriteFile;

// Collects the entry names in order so that a whole listing can be compared in one expectation.
std::vector<std::string> Names(const std::vector<dez::CFileEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.GetName());
    return names;
}

// Matching ignores case, and '*' may span dots. '*.*' and 'abc.*' also accept names without a dot,
// while a trailing '.' accepts only such names. '?' matches one character other than '.', or
// nothing at the end of the name or before a dot. An empty pattern matches only an empty name, and
// '%' is an ordinary character.
TEST(MatchFileMask, WindowsWildcards) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"trace_1.log", "trace_*.log", true},
        {"TRACE_1.LOG", "trace_*.log", true},
        {"trace_1.log.bak", "trace_*.log", false},
        {"x.tar.log", "*.log", true},
        {"abc", "*.*", true},
        {"a.b", "*.*", true},
        {".", "*.*", true},
        {"abc", "*", true},
        {"abc", "*.", true},   // a trailing '.' means "no extension"
        {"a.b", "*.", false},
        {"abc", "abc.*", true},
        {"abc.d", "abc.*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a.c", "a?c", false},
        {"ab", "ab?", true},   // '?' may match nothing at the end
        {"ab.x", "ab?.x", true},
        {"abcd", "a??d", true},
        {"abc", "abd", false},
        {"abc", "", false},
        {"", "", true},
        {"a%b", "a%b", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dez::MatchFileMask(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
}

// A type mask of 0 lists every kind of entry, so the directory sub.log appears among the files.
// The true flag leaves out '.' and '..'.
TEST(FindFiles, SortedIgnoringCaseAppendedAfterExistingEntries) {
    CTempDir dir;
    for (const char* name : {"b.log", "A.log", "c.txt", "a.LOG", "_x.log", "\xC4.log"})
        WriteFile(dir / name, name);
    ASSERT_EQ(::mkdir((dir / "sub.log").c_str(), 0700), 0);

    std::vector<dez::CFileEntry> entries;
    EXPECT_TRUE(dez::FindFiles(dir / "*.log", entries, 0, true));
    // Upper-cased bytes compared as signed char: 0xC4 first, '_' after letters.
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"\xC4.log", "A.log", "a.LOG", "b.log", "sub.log", "_x.log"}));
    EXPECT_EQ(entries[0].GetDirectory(), dir.Path());
    EXPECT_EQ(&entries[0].GetDirectory(), &entries[3].GetDirectory()) << "one shared directory text";

    // A backslash also separates the mask from its directory, and TXT still matches c.txt. The new
    // entry goes after the six already held, giving seven.
    EXPECT_TRUE(dez::FindFiles(dir.Path() + "\\*.TXT", entries, 0, true));
    EXPECT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries.back().GetName(), "c.txt");
    // Each file holds its own name as content, so c.txt has a size of five bytes.
    EXPECT_EQ(entries.back().GetStat().size, 5);
}

// With the flag false, '*.*' also lists '.' and '..', which IsDotEntry marks. The masks kDirectory
// and kRegular then keep only the matching kind of entry.
TEST(FindFiles, ModeMaskAndDots) {
    CTempDir dir;
    WriteFile(dir / "file", "");
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);

    std::vector<dez::CFileEntry> all;
    EXPECT_TRUE(dez::FindFiles(dir / "*.*", all, 0, false));
    EXPECT_EQ(Names(all), (std::vector<std::string>{".", "..", "file", "sub"}));
    EXPECT_TRUE(all[0].IsDotEntry());
    EXPECT_FALSE(all[2].IsDotEntry());

    std::vector<dez::CFileEntry> dirs;
    EXPECT_TRUE(dez::FindFiles(dir / "*", dirs, dez::CFileStat::kDirectory, true));
    EXPECT_EQ(Names(dirs), std::vector<std::string>{"sub"});
    std::vector<dez::CFileEntry> files;
    EXPECT_TRUE(dez::FindFiles(dir / "*", files, dez::CFileStat::kRegular, true));
    EXPECT_EQ(Names(files), std::vector<std::string>{"file"});
}

// The result tells whether the vector holds any entry afterwards, not whether this call found one.
// A missing directory or no match returns false on an empty vector, but returns true once an
// earlier call has filled it.
TEST(FindFiles, NothingFoundKeepsTheVector) {
    CTempDir dir;
    std::vector<dez::CFileEntry> entries;
    EXPECT_FALSE(dez::FindFiles(dir / "*.none", entries, 0, true));
    EXPECT_FALSE(dez::FindFiles(dir / "missing/*", entries, 0, true));
    EXPECT_TRUE(entries.empty());
    WriteFile(dir / "one", "");
    EXPECT_TRUE(dez::FindFiles(dir / "one", entries, 0, true));
    EXPECT_TRUE(dez::FindFiles(dir / "*.none", entries, 0, true)) << "the vector was not empty";
    EXPECT_EQ(entries.size(), 1u);
}

// A mask without a directory searches the working directory and leaves the directory text empty,
// so the path is the bare name. The status must still be read through that name, giving the set
// time and the five-byte size.
TEST(FindFiles, EntriesOfTheWorkingDirectoryReadTheirOwnStatus) {
    CTempDir dir;
    WriteFile(dir / "here.log", "12345");
    ASSERT_TRUE(testutil::SetMtime(dir / "here.log", 1000000000));
    testutil::CWorkingDir in(dir.Path());
    std::vector<dez::CFileEntry> entries;
    ASSERT_TRUE(dez::FindFiles("*.log", entries, 0, true));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].GetDirectory(), "");
    EXPECT_EQ(entries[0].GetPath(), "here.log");
    EXPECT_EQ(entries[0].GetStat().mtime, 1000000000);
    EXPECT_EQ(entries[0].GetStat().size, 5);
}

// In the root the path must join to /tmp with a single slash. '?' together with case-insensitive
// matching finds it from TM?.
TEST(FindFiles, MaskInTheRootDirectory) {
    std::vector<dez::CFileEntry> entries;
    ASSERT_TRUE(dez::FindFiles("/TM?", entries, dez::CFileStat::kDirectory, true));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].GetPath(), "/tmp");
}

// GetFileStat reports the type bits, size and times of a path. IsDirectory is false for a regular
// file and for a character device.
TEST(FileStat, StatusOfFilesDirectoriesAndMissingPaths) {
    CTempDir dir;
    WriteFile(dir / "f", "abc");
    ASSERT_TRUE(testutil::SetMtime(dir / "f", 1234567890));
    const dez::CFileStat st = dez::GetFileStat(dir / "f");
    EXPECT_EQ(st.mode & 0xF000, dez::CFileStat::kRegular);
    EXPECT_EQ(st.size, 3);
    EXPECT_EQ(st.mtime, 1234567890);
    EXPECT_EQ(st.atime, 1234567890);
    EXPECT_NE(st.ctime, 0);
    EXPECT_FALSE(dez::IsDirectory(dir / "f"));
    EXPECT_TRUE(dez::IsDirectory(dir.Path()));
    EXPECT_FALSE(dez::IsDirectory("/dev/null"));

    // A socket's type bits (0xC000) hold the directory bit as well.
    const std::string socketPath = dir / "s";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // IsDirectory must compare the whole type field, so the socket does not count as a directory.
    EXPECT_EQ(dez::GetFileStat(socketPath).mode & 0xF000, 0xC000);
    EXPECT_FALSE(dez::IsDirectory(socketPath));
    ::close(fd);

    // A missing path gives an all-zero status rather than an error, and IsDirectory returns false
    // for it.
    const dez::CFileStat none = dez::GetFileStat(dir / "missing");
    EXPECT_EQ(none.mode, 0);
    EXPECT_EQ(none.mtime, 0);
    EXPECT_EQ(none.ctime, 0);
    EXPECT_FALSE(dez::IsDirectory(dir / "missing"));
}

} // namespace
