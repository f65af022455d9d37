// Property sources: a list fed by a text file (file times set by the test,
// runs called directly), the error status and the type-name sets.
#include "values/tests/proplist_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "values/property_source.h"

namespace proplist_test {
namespace {

// Each test gets a fresh directory from mkdtemp with the file script.txt inside it. TearDown
// removes the file first, because rmdir only removes an empty directory.
class PropListSources : public PropListTest {
protected:
    void SetUp() override {
        PropListTest::SetUp();
        // The pattern has to be a writable array, because mkdtemp replaces the X characters in
        // place.
        char pattern[] = "/tmp/vorn_plsrc_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_file = m_dir + "/script.txt";
    }
    void TearDown() override {
        std::remove(m_file.c_str());
        rmdir(m_dir.c_str());
        PropListTest::TearDown();
    }
    // Writes the file and gives it a modification time of its own.
    void WriteFile(const std::string& text, time_t seconds) {
        std::ofstream(m_file, std::ios::binary) << text;
        SetTime(seconds);
    }
    void SetTime(time_t seconds) {
        // Access time and modification time are both set to the given second, so every write gets
        // its own timestamp and the tests do not need to sleep.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, m_file.c_str(), times, 0), 0);
    }
    std::string m_dir, m_file;
};

TEST_F(PropListSources, FollowsTheFile) {
    WriteFile("hello", 1000000);
    auto list = Make("string", "script");
    auto counter = std::make_shared<CCounter>();
    list->AttachValueChangeTrace(counter, false);
    // Each Execute call is one run of the source, and the test calls it directly instead of
    // waiting for a timer.
    dez::CTextFilePropertySource source(m_file, list, 500);

    source.Execute();
    EXPECT_EQ(SPropertyList::GetString(list), "hello");
    EXPECT_EQ(counter->calls, 1);
    // With the file untouched, a second run sends no further notification.
    source.Execute();
    EXPECT_EQ(counter->calls, 1);

    // Same bytes, new time: no reload.
    WriteFile("hello", 1000010);
    source.Execute();
    EXPECT_EQ(counter->calls, 1);

    WriteFile("world", 1000020);
    source.Execute();
    // New bytes with a new time are loaded and notify the listeners once.
    EXPECT_EQ(SPropertyList::GetString(list), "world");
    EXPECT_EQ(counter->calls, 2);

    // SetText changes the list at once; the reload of the same text calls
    // the listeners once more.
    EXPECT_TRUE(source.SetText("again"));
    EXPECT_EQ(SPropertyList::GetString(list), "again");
    EXPECT_EQ(counter->calls, 3);
    SetTime(1000030);
    source.Execute();
    // Only the timestamp moved here, since the bytes are the "again" that SetText wrote, yet the
    // reload still counts as a change.
    EXPECT_EQ(counter->calls, 4);
    EXPECT_EQ(source.GetError().GetCode(), 0u);

    // A missing file empties the value and keeps the monitor's error.
    std::remove(m_file.c_str());
    source.Execute();
    EXPECT_EQ(SPropertyList::GetString(list), "");
    // After the file is deleted, the error code stays 61 on a repeated run, and the empty value is
    // not reported again as a new error.
    EXPECT_EQ(source.GetError().GetCode(), 61u);
    source.Execute();
    EXPECT_EQ(source.GetError().GetCode(), 61u);

    WriteFile("back", 1000040);
    source.Execute();
    EXPECT_EQ(SPropertyList::GetString(list), "back");
    // A successful reload after the failure resets the error code to 0.
    EXPECT_EQ(source.GetError().GetCode(), 0u);
}

TEST_F(PropListSources, EmptyFileAndOwnList) {
    WriteFile("", 1000000);
    auto list = Make("string", "script");
    SPropertyList::FromString(list, "initial");
    dez::CTextFilePropertySource source(m_file, list, 500);
    // An empty file leaves the value the list already had.
    source.Execute();
    EXPECT_EQ(SPropertyList::GetString(list), "initial");

    // Given a null list, the source makes its own "string" list and names it after the file path.
    dez::CTextFilePropertySource own(m_file, nullptr, 500);
    auto made = own.GetList();
    EXPECT_EQ(made->GetName(), m_file);
    EXPECT_STREQ(made->GetDataContainer()->GetTypeName(), "string");
    EXPECT_EQ(own.GetName(), "CTextFilePropertySource for \"" + m_file + "\"");
}

TEST_F(PropListSources, FailedWriteKeepsTheOldFile) {
    // A directory in the file's place cannot be replaced.
    const std::string blocked = m_dir + "/blocked";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    dez::CTextFilePropertySource source(blocked, nullptr, 500);
    dez::CError error;
    // The write fails because the path is a directory, yet the list already holds the new text.
    // Only the file keeps its old state.
    EXPECT_FALSE(source.SetText("text", error));
    EXPECT_NE(error.GetCode(), 0u);
    EXPECT_EQ(SPropertyList::GetString(source.GetList()), "text");
    rmdir(blocked.c_str());
}

TEST_F(PropListSources, BaseSourceErrorStatusAndTypes) {
    dez::CPropertySource base;
    // The base source makes its own "variant" list, and SetText stores into it without any file.
    EXPECT_STREQ(base.GetList()->GetDataContainer()->GetTypeName(), "variant");
    EXPECT_TRUE(base.SetText("7"));
    EXPECT_EQ(SPropertyList::GetString(base.GetList()), "7");
    EXPECT_EQ(base.GetError().GetCode(), 0u);

    auto list = Make("branch", "status");
    // Building the status adds the two named children to the list, starting at 0 and "No errors".
    dez::CErrorStatus status(list, "ErrorCode", "ErrorMessage");
    EXPECT_EQ(SPropertyList::GetLong(list->FindProperty("ErrorCode")), 0);
    EXPECT_EQ(SPropertyList::GetString(list->FindProperty("ErrorMessage")), "No errors");
    status.SetError(dez::CError("bad line", 5));
    EXPECT_EQ(status.GetError().GetCode(), 5u);
    EXPECT_STREQ(status.GetError().GetText(), "bad line");

    dez::CTypesInfo types(true, true);
    // With both flags set there is one branch type and seven value types. Names are
    // case-sensitive, so "Long" is absent, and a false second flag leaves the value types empty.
    EXPECT_EQ(types.m_branchTypes.size(), 1u);
    EXPECT_EQ(types.m_valueTypes.size(), 7u);
    EXPECT_TRUE(types.m_valueTypes.count("uid"));
    EXPECT_FALSE(types.m_valueTypes.count("Long"));
    EXPECT_TRUE(dez::CTypesInfo(true, false).m_valueTypes.empty());
}

} // namespace
} // namespace proplist_test
