/*
 * Tests the registry group and item against values under HKEY_CURRENT_USER, reading and writing
 * them raw through Win32 calls to check what the classes store and read. The fixture swaps the
 * application log object's target for a capture at trace level 3, so each test can search its
 * traced lines. The helpers build data in the registry's layout: texts as little-endian 16-bit
 * units with a closing null unit, numbers as four little-endian bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/win_variant.h"
#include "platform/com_error.h"
#include "platform/service/registry.h"
#include "platform/service/tests/winsvc_test_util.h"
#include "runtime/application.h"
#include "runtime/task.h"
#include "runtime/tests/trace_capture.h"
#include "service/registry_group.h"
#include "service/registry_item.h"

namespace {

using winsvc_test::CTempRegistry;

// A VARIANT of a text or a number, cleared at the end of its scope.
struct CVar {
    // With an explicit length the text is copied whole, embedded nulls included. An empty text
    // still gives a non-null, zero-length BSTR.
    explicit CVar(const std::u16string& text) {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    explicit CVar(LONG number) {
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = number;
    }
    CVar() { VariantInit(&v); }
    // Frees the BSTR. Copying is deleted so no two wrappers clear the same string.
    ~CVar() { VariantClear(&v); }
    CVar(const CVar&) = delete;
    CVar& operator=(const CVar&) = delete;
    VARIANT v;
};

struct SRaw {
    LONG rc = -1;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Queries twice: first for the size, then for the data. A missing key or value leaves rc at the
// open's or query's error and data empty; tests compare rc against ERROR_FILE_NOT_FOUND.
SRaw ReadRaw(const char16_t* path, const char16_t* name) {
    SRaw raw;
    HKEY key = nullptr;
    if ((raw.rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key)) != ERROR_SUCCESS)
        return raw;
    DWORD size = 0;
    raw.rc = RegQueryValueExW(key, name, nullptr, &raw.type, nullptr, &size);
    raw.data.assign(size, 0);
    if (raw.rc == ERROR_SUCCESS)
        raw.rc = RegQueryValueExW(key, name, nullptr, &raw.type, raw.data.data(), &size);
    RegCloseKey(key);
    return raw;
}

// RegCreateKeyExW creates every missing key along the path. The delete test relies on this to
// build "Del\\Tree\\Deep\\Deeper" in one call.
LONG WriteRaw(const char16_t* path, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return rc;
}

// Example: u"ab" gives {'a',0,'b',0,0,0}, the terminating null unit included.
std::vector<BYTE> Sz(const std::u16string& text) {
    std::vector<BYTE> data;
    for (char16_t unit : text) {
        data.push_back(static_cast<BYTE>(unit));
        data.push_back(static_cast<BYTE>(unit >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

// Example: 0xFFFFFFFE gives {0xFE,0xFF,0xFF,0xFF}, low byte first.
std::vector<BYTE> Dword(uint32_t value) {
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

class RegistryGroup : public ::testing::Test {
protected:
    // m_swap is declared after m_app and m_capture, so both exist when it is built from them.
    RegistryGroup() : m_swap(m_app.GetLogObject(), m_capture) { m_app.SetTraceLevel(3); }

    std::vector<std::string> Lines() { return vorn_test::MaskTimes(m_capture->Lines()); }
    bool Traced(const std::string& part) {
        for (const auto& line : m_capture->Lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    CTempRegistry m_registry;
    dez::application::CApplication m_app;
    std::shared_ptr<vorn_test::CCaptureTarget> m_capture = std::make_shared<vorn_test::CCaptureTarget>();
    vorn_test::CTargetSwap m_swap;
};

TEST_F(RegistryGroup, OpeningCreatesReadWriteAndFailsReadOnly) {
    // With the third argument false a missing key is created and opened writable, but no value is
    // written into it.
    hul::CRegistryGroup created("Software\\Vorn\\New Key", HKEY_CURRENT_USER, false);
    EXPECT_TRUE(created.IsOk());
    EXPECT_TRUE(created.IsNotificationArmed());
    EXPECT_EQ(ReadRaw(u"Software\\Vorn\\New Key", u"x").rc, static_cast<LONG>(ERROR_FILE_NOT_FOUND));

    // With the third argument true the missing key is not created, and the open's error code
    // appears in the group's text.
    hul::CRegistryGroup missing("Software\\Vorn\\Missing", HKEY_CURRENT_USER, true);
    EXPECT_EQ(missing.GetError().GetTextString(), "Cannot open/create the group \"Software\\Vorn\\Missing\", error code=2");
    EXPECT_EQ(missing.GetError().GetCode(), 1u);
    EXPECT_FALSE(missing.IsNotificationArmed());
    EXPECT_TRUE(Traced("!!! Cannot open/create the group \"Software\\Vorn\\Missing\", error code=2"));
    // A group that failed passes its error on and its items fail on their own.
    dez::CError error;
    missing.Delete("x", false, error);
    EXPECT_EQ(error.GetTextString(), missing.GetError().GetTextString());
    CVar text(u"v");
    EXPECT_FALSE(missing.SetValue("x", text.v));
    EXPECT_TRUE(Traced("!!! Cannot set a registry value Software\\Vorn\\Missing\\x to : The handle is invalid."));
}

TEST_F(RegistryGroup, WritingDeniedOpensOnTheRetryForReading) {
    ASSERT_EQ(WriteRaw(u"Locked", u"v", REG_SZ, Sz(u"kept")), ERROR_SUCCESS);
    // After this call the key still lets the group open it, but SetValue below is denied.
    ASSERT_EQ(platform::registry::SetKeyAccess(HKEY_CURRENT_USER, u"Locked", false, true), ERROR_SUCCESS);
    hul::CRegistryGroup group("Locked", HKEY_CURRENT_USER, false);
    EXPECT_TRUE(group.IsOk());
    CVar empty(u"");
    // The read served through the group still gives the stored text.
    hul::CRegistryItem item(dez::NonOwning(&group), "v", empty.v, 10000);
    CVar value;
    value.v = item.GetValue();
    EXPECT_EQ(hul::VariantToString(value.v), "kept");
    CVar other(u"other");
    EXPECT_FALSE(item.SetValue(other.v));
    // The failure goes into the item's error state, and the raw check after it shows the old data
    // left in place.
    EXPECT_EQ(item.GetError().GetTextString(), "Cannot set a registry value Locked\\v to other: Access is denied.");
    EXPECT_EQ(ReadRaw(u"Locked", u"v").data, Sz(u"kept"));
}

TEST_F(RegistryGroup, GetRegistryGroupGivesAKeyItsUnnamedValue) {
    CVar empty(u"");
    // The empty-text default gives the unnamed value a lone null unit: two zero bytes of type
    // REG_SZ.
    auto group = hul::GetRegistryGroup("Fresh", HKEY_CURRENT_USER, empty.v);
    SRaw raw = ReadRaw(u"Fresh", u"");
    EXPECT_EQ(raw.rc, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, REG_SZ);
    EXPECT_EQ(raw.data, (std::vector<BYTE>{0, 0}));
    // An existing unnamed value keeps its type and gets the value.
    CVar five(5);
    auto again = hul::GetRegistryGroup("Fresh", HKEY_CURRENT_USER, five.v);
    raw = ReadRaw(u"Fresh", u"");
    EXPECT_EQ(raw.type, REG_SZ);
    EXPECT_EQ(raw.data, Sz(u"5"));
    // A sub-group is the joined path below the same root.
    auto sub = group->GetSubGroup("Child", empty.v);
    EXPECT_EQ(sub->GetPath(), "Fresh\\Child");
    EXPECT_EQ(ReadRaw(u"Fresh\\Child", u"").rc, ERROR_SUCCESS);
}

TEST_F(RegistryGroup, SetValueKeepsTheRegistryType) {
    const struct {
        const char* what;
        DWORD type;          // REG_NONE: no value before
        std::vector<BYTE> before;
        bool number;
        LONG numberValue;
        std::u16string text;
        DWORD afterType;
        std::vector<BYTE> after;
    } cases[] = {
        {"text 5 into a REG_DWORD", REG_DWORD, Dword(9), false, 0, u"5", REG_DWORD, Dword(5)},
        {"integer into text", REG_SZ, Sz(u"old"), true, 5, u"", REG_SZ, Sz(u"5")},
        {"new value as text", REG_NONE, {}, true, 7, u"", REG_SZ, Sz(u"7")},
        {"negative into a REG_DWORD", REG_DWORD, Dword(1), true, -2, u"", REG_DWORD, Dword(0xFFFFFFFEu)},
        {"text into REG_EXPAND_SZ", REG_EXPAND_SZ, Sz(u"%x%"), false, 0, u"plain", REG_SZ, Sz(u"plain")},
    };
    // Case walk: text "5" into a REG_DWORD is converted and stays REG_DWORD 5. The integer 5 into
    // REG_SZ becomes the text "5". A value that did not exist gets its number as REG_SZ text. -2
    // into a REG_DWORD is stored as its 32-bit two's complement, FE FF FF FF. REG_EXPAND_SZ is
    // replaced by plain REG_SZ.
    for (const auto& c : cases) {
        const std::u16string name = u"Types";
        // The case without a prior value still needs the key, so another value creates it. Each
        // case ends by deleting "v" so the next one starts clean.
        if (c.type != REG_NONE)
            ASSERT_EQ(WriteRaw(u"Types", u"v", c.type, c.before), ERROR_SUCCESS) << c.what;
        else
            ASSERT_EQ(WriteRaw(u"Types", u"other", REG_SZ, Sz(u"")), ERROR_SUCCESS);
        hul::CRegistryGroup group("Types", HKEY_CURRENT_USER, false);
        // Both VARIANTs are built for every case; only the one the case names is passed.
        CVar number(c.numberValue), text(c.text);
        EXPECT_TRUE(group.SetValue("v", c.number ? number.v : text.v)) << c.what;
        SRaw raw = ReadRaw(u"Types", u"v");
        EXPECT_EQ(raw.type, c.afterType) << c.what;
        EXPECT_EQ(raw.data, c.after) << c.what;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Types", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        RegDeleteValueW(key, u"v");
        RegCloseKey(key);
    }
    // A text that is no number cannot go into a REG_DWORD: the COM error, nothing written.
    ASSERT_EQ(WriteRaw(u"Types", u"n", REG_DWORD, Dword(3)), ERROR_SUCCESS);
    hul::CRegistryGroup group("Types", HKEY_CURRENT_USER, false);
    CVar bad(u"abc");
    EXPECT_THROW(group.SetValue("n", bad.v), _com_error);
    EXPECT_EQ(ReadRaw(u"Types", u"n").data, Dword(3));
}

// "q": of the REG_QWORD only the low four bytes count, 01 00 00 80, that is 0x80000001, which is
// -2147483647 as signed 32-bit. "short": a two-byte REG_DWORD reads as 0. "nul": the text stops at
// the first null unit, so "ab". "bare": there is no null, and the odd last byte is no full unit,
// so "xy". "empty": no bytes gives an empty text.
TEST_F(RegistryGroup, ReadsDwordsQwordsAndTextsUpToTheirNul) {
    ASSERT_EQ(WriteRaw(u"Reads", u"q", REG_QWORD, {0x01, 0x00, 0x00, 0x80, 0x05, 0x00, 0x00, 0x00}), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(u"Reads", u"short", REG_DWORD, {0x07, 0x00}), ERROR_SUCCESS);
    std::vector<BYTE> embedded = Sz(u"ab");
    embedded.insert(embedded.end(), {'c', 0, 'd', 0});
    ASSERT_EQ(WriteRaw(u"Reads", u"nul", REG_SZ, embedded), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(u"Reads", u"bare", REG_SZ, {'x', 0, 'y', 0, 'z'}), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(u"Reads", u"empty", REG_BINARY, {}), ERROR_SUCCESS);
    hul::CRegistryGroup group("Reads", HKEY_CURRENT_USER, false);
    auto shared = dez::NonOwning(&group);
    const struct {
        const char* name;
        VARTYPE vt;
        std::string text;
    } cases[] = {
        {"q", VT_I4, "-2147483647"}, {"short", VT_I4, "0"}, {"nul", VT_BSTR, "ab"},
        {"bare", VT_BSTR, "xy"},     {"empty", VT_BSTR, ""},
    };
    for (const auto& c : cases) {
        CVar def(u"default");
        hul::CRegistryItem item(shared, c.name, def.v, 10000);
        CVar value;
        value.v = item.GetValue();
        EXPECT_EQ(value.v.vt, c.vt) << c.name;
        EXPECT_EQ(hul::VariantToString(value.v), c.text) << c.name;
    }
    // First reads never count as changes, so no change trace appears.
    EXPECT_FALSE(Traced("-=REG=-"));
}

TEST_F(RegistryGroup, TheSameValueWritesNothing) {
    ASSERT_EQ(WriteRaw(u"Same", u"v", REG_DWORD, Dword(5)), ERROR_SUCCESS);
    hul::CRegistryGroup group("Same", HKEY_CURRENT_USER, false);
    CVar def(0);
    hul::CRegistryItem item(dez::NonOwning(&group), "v", def.v, 10000);
    // A manual-reset event stays signaled after any write under the key, so a single zero-timeout
    // wait shows whether anything was written.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Same", 0, KEY_NOTIFY, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE), ERROR_SUCCESS);
    CVar same(5), sameText(u"5"), other(6);
    // 5 as a number and "5" as text both equal the stored REG_DWORD 5, so neither writes; only 6
    // signals the event.
    EXPECT_TRUE(item.SetValue(same.v));
    EXPECT_TRUE(item.SetValue(sameText.v));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(item.SetValue(other.v));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    RegCloseKey(key);
    CloseHandle(event);
}

TEST_F(RegistryGroup, DeleteTakesValuesAndWholeTrees) {
    ASSERT_EQ(WriteRaw(u"Del\\Tree\\Deep\\Deeper", u"v", REG_SZ, Sz(u"x")), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(u"Del", u"value", REG_SZ, Sz(u"x")), ERROR_SUCCESS);
    hul::CRegistryGroup group("Del", HKEY_CURRENT_USER, false);
    dez::CError error;
    // false deletes a single value; true deletes a key with every sub-key below it.
    group.Delete("value", false, error);
    EXPECT_EQ(error.GetCode(), 0u);
    EXPECT_EQ(ReadRaw(u"Del", u"value").rc, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    group.Delete("Tree", true, error);
    EXPECT_EQ(error.GetCode(), 0u);
    EXPECT_EQ(ReadRaw(u"Del\\Tree", u"").rc, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // A missing key sets the error's text from the system and its code to 1.
    group.Delete("Tree", true, error);
    EXPECT_EQ(error.GetTextString(), "The system cannot find the file specified.");
    EXPECT_EQ(error.GetCode(), 1u);
}

class CRecorder : public hul::CRegistryItemChangeEvent {
public:
    void OnChange(const VARIANT& oldValue, const VARIANT& newValue) override {
        changes.push_back(hul::VariantToString(oldValue) + "->" + hul::VariantToString(newValue));
    }
    std::vector<std::string> changes;
};

TEST_F(RegistryGroup, ChangesAreTracedAndPassedToListeners) {
    ASSERT_EQ(WriteRaw(u"Watch", u"v", REG_SZ, Sz(u"first")), ERROR_SUCCESS);
    hul::CRegistryGroup group("Watch", HKEY_CURRENT_USER, false);
    CVar def(u"default");
    // A period of 0: every GetValue reads again.
    hul::CRegistryItem item(dez::NonOwning(&group), "v", def.v, 0);
    // The constructor's read found "first", not the default, so the flag is already cleared and no
    // change line was traced.
    EXPECT_FALSE(item.IsFirstRead());
    EXPECT_FALSE(Traced("-=REG=-"));
    auto recorder = std::make_shared<CRecorder>();
    item.AddListener(recorder);
    ASSERT_EQ(WriteRaw(u"Watch", u"v", REG_SZ, Sz(u"second")), ERROR_SUCCESS);
    // With period 0 each GetValue reads again, so polling eventually sees the raw write. The
    // listener gets exactly one old-to-new pair.
    ASSERT_TRUE(winsvc_test::WaitFor([&item] {
        CVar value;
        value.v = item.GetValue();
        return hul::VariantToString(value.v) == "second";
    }));
    EXPECT_EQ(recorder->changes, std::vector<std::string>{"first->second"});
    EXPECT_TRUE(Traced("-=REG=- Registry parameter Watch\\v has been changed from \"first\" to \"second\""));
    EXPECT_TRUE(Traced("Event CALL"));

    // A first read that found the default keeps the flag: its first change
    // reaches the listeners without the trace line.
    ASSERT_EQ(WriteRaw(u"Watch", u"w", REG_SZ, Sz(u"default")), ERROR_SUCCESS);
    hul::CRegistryItem kept(dez::NonOwning(&group), "w", def.v, 0);
    EXPECT_TRUE(kept.IsFirstRead());
    auto second = std::make_shared<CRecorder>();
    kept.AddListener(second);
    ASSERT_EQ(WriteRaw(u"Watch", u"w", REG_SZ, Sz(u"changed")), ERROR_SUCCESS);
    ASSERT_TRUE(winsvc_test::WaitFor([&kept] {
        CVar value;
        value.v = kept.GetValue();
        return hul::VariantToString(value.v) == "changed";
    }));
    EXPECT_EQ(second->changes, std::vector<std::string>{"default->changed"});
    EXPECT_FALSE(Traced("Registry parameter Watch\\w"));
}

TEST_F(RegistryGroup, AMissingValueIsCreatedWithTheDefault) {
    hul::CRegistryGroup group("Defaults", HKEY_CURRENT_USER, false);
    CVar number(42);
    // The missing value is created from the default; the item writes the VT_I4 as REG_DWORD 42,
    // while a group SetValue writes a new value as text.
    hul::CRegistryItem item(dez::NonOwning(&group), "n", number.v, 10000);
    SRaw raw = ReadRaw(u"Defaults", u"n");
    EXPECT_EQ(raw.type, REG_DWORD);
    EXPECT_EQ(raw.data, Dword(42));
    EXPECT_EQ(item.GetFullName(), "Defaults\\n");
}

} // namespace
