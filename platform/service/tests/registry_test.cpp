#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/service/registry.h"
#include "platform/service/win_event.h"
#include "platform/service/tests/winsvc_test_util.h"

namespace {

namespace fs = std::filesystem;
using winsvc_test::CTempRegistry;

// Builds REG_SZ data: each UTF-16 unit as a low byte then a high byte, then two zero bytes as the
// terminator. "hello" gives 5×2+2 = 12 bytes, the size the first test expects.
std::vector<BYTE> Sz(const std::u16string& text) {
    std::vector<BYTE> data;
    for (char16_t unit : text) {
        data.push_back(static_cast<BYTE>(unit & 0xFF));
        data.push_back(static_cast<BYTE>(unit >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

// Closes its key when destroyed, so a failing ASSERT that returns early leaves no handle open; the
// null key of a failed open is skipped.
class CKey {
public:
    ~CKey() {
        if (key)
            RegCloseKey(key);
    }
    HKEY key = nullptr;
};

LONG Create(HKEY root, const char16_t* path, CKey& out, DWORD* disposition = nullptr, REGSAM sam = KEY_ALL_ACCESS) {
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &out.key, disposition);
}

LONG SetSz(HKEY key, const char16_t* name, const std::u16string& text) {
    std::vector<BYTE> data = Sz(text);
    return RegSetValueExW(key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

TEST(Registry, CreateOpenSetQueryIgnoringCaseOfKeysAndValues) {
    CTempRegistry registry;
    CKey created;
    DWORD disposition = 0;
    // The first create makes every missing key on the path, so the disposition says
    // REG_CREATED_NEW_KEY.
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Vorn Test\\Key One", created, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetSz(created.key, u"Value Name", u"hello"), ERROR_SUCCESS);

    CKey again;
    // Different case and a trailing separator still name the same key, so this create opens it.
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"SOFTWARE\\vorn test\\key one\\", again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    CKey opened;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\VORN TEST\\KEY ONE", 0, KEY_READ, &opened.key), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // A null buffer asks only for the type and the size needed, 12 bytes for "hello".
    ASSERT_EQ(RegQueryValueExW(opened.key, u"VALUE NAME", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 12u);
    BYTE small[4];
    DWORD smallSize = sizeof(small);
    // A 4-byte buffer is too small: the call gives ERROR_MORE_DATA and sets the size to the 12
    // bytes needed.
    EXPECT_EQ(RegQueryValueExW(opened.key, u"value name", nullptr, &type, small, &smallSize),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(smallSize, 12u);
    std::vector<BYTE> data(size);
    ASSERT_EQ(RegQueryValueExW(opened.key, u"Value Name", nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz(u"hello"));

    // The unnamed value: a null or an empty name.
    DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(created.key, nullptr, 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
    DWORD read = 0;
    size = 4;
    // The empty name reads the value that the null name wrote above, through the other handle.
    ASSERT_EQ(RegQueryValueExW(opened.key, u"", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(read, 7u);

    // The delete matches the name regardless of case; the second delete finds nothing and gives
    // ERROR_FILE_NOT_FOUND.
    ASSERT_EQ(RegDeleteValueW(created.key, u"value NAME"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(opened.key, u"Value Name", nullptr, &type, nullptr, &size),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteValueW(created.key, u"Value Name"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST(Registry, FailuresGiveWindowsCodes) {
    CTempRegistry registry;
    CKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"A\\B", key), ERROR_SUCCESS);
    CKey readOnly;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, KEY_READ, &readOnly.key), ERROR_SUCCESS);
    CKey missing, badPath, nested;
    DWORD size = 0;
    // Every call runs while the array is built, in order; `what` labels the expectation that
    // fails.
    const struct {
        const char* what;
        LONG got;
        DWORD expected;
    } cases[] = {
        {"open missing", RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\C", 0, KEY_READ, &missing.key), ERROR_FILE_NOT_FOUND},
        {"empty part", RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\\\B", 0, KEY_READ, &badPath.key),
         ERROR_INVALID_PARAMETER},
        {"leading separator", Create(HKEY_LOCAL_MACHINE, u"\\A", badPath), ERROR_INVALID_PARAMETER},
        {"write through KEY_READ", SetSz(readOnly.key, u"x", u"y"), ERROR_ACCESS_DENIED},
        {"sub-key through KEY_READ", Create(readOnly.key, u"C", nested), ERROR_ACCESS_DENIED},
        {"unknown handle", RegQueryValueExW(reinterpret_cast<HKEY>(&size), u"x", nullptr, nullptr, nullptr, &size),
         ERROR_INVALID_HANDLE},
        {"missing value", RegQueryValueExW(key.key, u"none", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND},
        {"delete empty sub-key name", SHDeleteKeyW(key.key, u""), ERROR_INVALID_PARAMETER},
        {"delete missing sub-key", SHDeleteKeyW(key.key, u"none"), ERROR_FILE_NOT_FOUND},
        {"synchronous notification", RegNotifyChangeKeyValue(key.key, TRUE, REG_NOTIFY_CHANGE_NAME, nullptr, FALSE),
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, static_cast<LONG>(c.expected)) << c.what;

    // A raw HKEY rather than a CKey, so the double close below is the test's own and no destructor
    // closes it a third time.
    HKEY closed = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, &closed), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST(Registry, NamesStayInsideTheDirectory) {
    CTempRegistry registry;
    // Names that would be relative paths, separators or a format sign on a file system, and
    // non-ASCII text. Each must become a key inside the directory.
    const char16_t* names[] = {u"..", u".", u"..\\..", u"a/../../b", u"/etc", u"100%", u"\u00e9t\u00e9 \u4e2d"};
    for (const char16_t* name : names) {
        CKey key;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, name, key), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(key.key, u"v", u"x"), ERROR_SUCCESS);
    }
    // Only the registry folder was made beside nothing else, and every
    // file is below it.
    std::vector<fs::path> top;
    for (const auto& entry : fs::directory_iterator(registry.Root()))
        top.push_back(entry.path().filename());
    EXPECT_EQ(top, std::vector<fs::path>{"registry"});
    const std::string base = fs::canonical(registry.Dir()).string();
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(registry.Dir())) {
        // canonical resolves links and "..", and rfind(base, 0) == 0 is a prefix test, so each
        // file must lie below the registry directory.
        EXPECT_EQ(fs::canonical(entry.path()).string().rfind(base, 0), 0u) << entry.path();
        ++files;
    }
    // Seven names, each with a value, must leave more than seven files in the directory.
    EXPECT_GT(files, 7u);
    // "." and ".." are names of their own, and "/" is no separator.
    CKey dot, dotdot, slash;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u".", 0, KEY_READ, &dot.key), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"..\\..", 0, KEY_READ, &dotdot.key), ERROR_SUCCESS);
    // The create of "a/../../b" made a single key with that whole name, so no key "a" exists.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"a", 0, KEY_READ, &slash.key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // A name longer than 255 characters is refused.
    CKey tooLong;
    // 256 units are one past the longest accepted name of 255.
    EXPECT_EQ(Create(HKEY_CURRENT_USER, std::u16string(256, u'x').c_str(), tooLong),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
}

TEST(Registry, AccessFlagsDenyAsWindowsWould) {
    CTempRegistry registry;
    CKey top, locked;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Top\\Locked\\Inner", locked), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(locked.key, u"kept", u"data"), ERROR_SUCCESS);
    // As the checks below show, these arguments leave the key readable but refuse any write,
    // including a create of the key itself.
    ASSERT_EQ(platform::registry::SetKeyAccess(HKEY_LOCAL_MACHINE, u"Top\\Locked", false, true), ERROR_SUCCESS);

    CKey all, read, existing, below, top2;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Top\\Locked", 0, KEY_ALL_ACCESS, &all.key),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, u"Top\\Locked", existing), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Top\\Locked", 0, KEY_READ, &read.key), ERROR_SUCCESS);
    // A new sub-key of the locked key counts as a write to it and is refused.
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, u"Top\\Locked\\New", below), static_cast<LONG>(ERROR_ACCESS_DENIED));
    // The tree holding the key cannot go, and nothing of it went.
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Top", top2), ERROR_SUCCESS);
    // Deleting the locked key, or a tree that holds it, is refused; the value read below shows no
    // part of the tree went.
    EXPECT_EQ(SHDeleteKeyW(top2.key, u"Locked"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"Top"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(locked.key, u"kept", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);

    // The opposite setting: reads are refused and a write-only open succeeds.
    ASSERT_EQ(platform::registry::SetKeyAccess(HKEY_LOCAL_MACHINE, u"Top\\Locked", true, false), ERROR_SUCCESS);
    CKey readDenied, writeAllowed;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Top\\Locked", 0, KEY_READ, &readDenied.key),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Top\\Locked", 0, KEY_SET_VALUE, &writeAllowed.key), ERROR_SUCCESS);
    // A key that does not exist cannot get settings.
    EXPECT_EQ(platform::registry::SetKeyAccess(HKEY_LOCAL_MACHINE, u"Top\\None", true, true),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST(Registry, DeletingAKeyTakesItsTree) {
    CTempRegistry registry;
    CKey deep, parent;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"P\\Victim\\Child\\Grandchild", deep), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(deep.key, u"v", u"x"), ERROR_SUCCESS);
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"P\\Sibling", parent), ERROR_SUCCESS);
    CKey p;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"P", p), ERROR_SUCCESS);
    // A differently cased name still deletes "Victim" with its child and grandchild, while the
    // sibling stays.
    ASSERT_EQ(SHDeleteKeyW(p.key, u"victim"), ERROR_SUCCESS);
    CKey gone, sibling;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"P\\Victim", 0, KEY_READ, &gone.key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"P\\Sibling", 0, KEY_READ, &sibling.key), ERROR_SUCCESS);
    // A handle of a deleted key says so.
    EXPECT_EQ(SetSz(deep.key, u"v", u"y"), static_cast<LONG>(ERROR_KEY_DELETED));
}

TEST(Registry, ACorruptValueTableIsReportedAndNotOverwritten) {
    CTempRegistry registry;
    CKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Broken", key), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(key.key, u"a", u"1"), ERROR_SUCCESS);
    // The value table is found as the file named "values" somewhere below the directory.
    std::string valuesFile;
    for (const auto& entry : fs::recursive_directory_iterator(registry.Dir()))
        if (entry.path().filename() == "values")
            valuesFile = entry.path().string();
    ASSERT_FALSE(valuesFile.empty());
    // Replaces the table with twelve bytes the store does not accept as a valid table.
    std::ofstream(valuesFile, std::ios::binary | std::ios::trunc) << "VORNREG1\xff\xff\xff\x7f";
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.key, u"a", nullptr, nullptr, nullptr, &size),
              static_cast<LONG>(ERROR_REGISTRY_CORRUPT));
    // A write is refused as well, and the file keeps its twelve bytes, so a corrupt table is never
    // replaced.
    EXPECT_EQ(SetSz(key.key, u"b", u"2"), static_cast<LONG>(ERROR_REGISTRY_CORRUPT));
    EXPECT_EQ(fs::file_size(valuesFile), 12u);
}

TEST(Registry, NotificationSignalsOnceForTheWatchedChanges) {
    CTempRegistry registry;
    CKey key, child;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Watched", key), ERROR_SUCCESS);
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Watched\\Child", child), ERROR_SUCCESS);
    // Manual reset, so a signal stays set until ResetEvent and can be polled with a zero time-out.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);

    // A value change below, with the whole subtree watched.
    ASSERT_EQ(RegNotifyChangeKeyValue(key.key, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, event, TRUE),
              ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_EQ(SetSz(child.key, u"v", u"x"), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // Armed once: after a reset, a further change signals nothing.
    ASSERT_TRUE(ResetEvent(event));
    ASSERT_EQ(SetSz(child.key, u"v", u"y"), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    // Only the key itself, names only: a value below does not count, a new sub-key does.
    ASSERT_EQ(RegNotifyChangeKeyValue(key.key, FALSE, REG_NOTIFY_CHANGE_NAME, event, TRUE), ERROR_SUCCESS);
    // A new value on the watched key itself is no name change under this filter, so it does not
    // signal either.
    ASSERT_EQ(SetSz(key.key, u"w", u"x"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(child.key, u"v", u"z"), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CKey second;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Watched\\Second", second), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

    // Closing the watched handle signals too.
    ASSERT_TRUE(ResetEvent(event));
    HKEY watched = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Watched", 0, KEY_NOTIFY, &watched), ERROR_SUCCESS);
    ASSERT_EQ(RegNotifyChangeKeyValue(watched, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(watched), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // Watching needs KEY_NOTIFY.
    CKey noNotify;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Watched", 0, KEY_QUERY_VALUE, &noNotify.key), ERROR_SUCCESS);
    EXPECT_EQ(RegNotifyChangeKeyValue(noNotify.key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(event));
}

// Order of choice: VORN_REGISTRY_DIR, then XDG_STATE_HOME plus "vorn/registry", then HOME plus
// ".local/state/vorn/registry". A relative setting is made absolute against the current directory
// and loses its trailing slash.
TEST(Registry, DirectoryFollowsTheSettings) {
    CTempRegistry registry;
    EXPECT_EQ(platform::registry::GetDirectory(), registry.Dir());
    registry.Set("VORN_REGISTRY_DIR", nullptr);
    registry.Set("XDG_STATE_HOME", "/state/home");
    EXPECT_EQ(platform::registry::GetDirectory(), "/state/home/vorn/registry");
    registry.Set("XDG_STATE_HOME", nullptr);
    registry.Set("HOME", "/home/someone");
    EXPECT_EQ(platform::registry::GetDirectory(), "/home/someone/.local/state/vorn/registry");
    registry.Set("VORN_REGISTRY_DIR", "relative/dir/");
    EXPECT_EQ(platform::registry::GetDirectory(), fs::current_path().string() + "/relative/dir");
}

// A manual-reset event stays signalled through any number of waits; an auto-reset one is consumed
// by the wait that sees it.
TEST(WinEvent, ManualAndAutoResetAndTimeOuts) {
    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 10), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(automatic));
    EXPECT_EQ(WaitForSingleObject(automatic, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    // Another thread sets the event while the wait blocks; the 20000 ms bound only keeps a broken
    // wait from hanging the test.
    std::thread setter([automatic] { SetEvent(automatic); });
    EXPECT_EQ(WaitForSingleObject(automatic, 20000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
    // A closed handle is unknown: closing it again fails with ERROR_INVALID_HANDLE, and waiting on
    // it gives WAIT_FAILED.
    EXPECT_FALSE(CloseHandle(manual));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    // Named events are refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"named"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
