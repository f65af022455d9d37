/*
 * Drives the key sender through the recording desktop layer and compares the recorded event
 * strings with expected ones. Send empties the desktop record, runs one fresh CKeySender over the
 * text and returns only what that run recorded, so every case starts clean. The cases cover plain
 * and shifted characters, modifier prefixes, braced key names with repeat counts, virtual-key
 * codes, beeps, delays and malformed input. Later tests check the key-name table and window
 * activation by title or class, directly and from inside the key text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "runtime/app_activate.h"
#include "runtime/keyboard.h"

using hul::console::CKeySender;
using Events = std::vector<std::string>;

namespace {

// Builds one key-down line in the recorder's format; ext appends the extended-key flag, which
// arrow keys and NUMLOCK carry below.
std::string Down(int vk, int scan, bool ext = false) {
    return "keydown vk=" + std::to_string(vk) + " scan=" + std::to_string(scan) + (ext ? " ext" : "");
}
std::string Up(int vk, int scan, bool ext = false) {
    return "keyup vk=" + std::to_string(vk) + " scan=" + std::to_string(scan) + (ext ? " ext" : "");
}

// The first TakeDesktopRecord throws away events left by earlier tests, so the second returns only
// this call's events; result, when given, receives the SendKeys return value.
Events Send(const std::u16string& text, bool pump = false, bool* result = nullptr) {
    win::TakeDesktopRecord();
    CKeySender sender;
    const bool ok = sender.SendKeys(text, pump);
    if (result)
        *result = ok;
    return win::TakeDesktopRecord();
}

} // namespace

TEST(KeySender, Sequences) {
    // Modifiers wrap the keys they apply to: they are pressed before and released after, in
    // reverse order, as the %^x case shows.
    const std::string shiftDown = Down(16, 42), shiftUp = Up(16, 42);
    const std::string ctrlDown = Down(17, 29), ctrlUp = Up(17, 29);
    // A repeat count sends the key that many times inside one modifier hold. Unknown names, bad
    // counts, BEEP with one argument, characters without a key and an unclosed brace send nothing
    // for that part while later text still goes out. DELAY=n sleeps before every following key,
    // DELAY n only once.
    struct {
        std::u16string text;
        Events events;
    } cases[] = {
        {u"a", {Down(65, 30), Up(65, 30)}},
        {u"A", {shiftDown, Down(65, 30), Up(65, 30), shiftUp}},
        {u"+a", {shiftDown, Down(65, 30), Up(65, 30), shiftUp}},
        {u"%^x", {Down(18, 56), ctrlDown, Down(88, 45), Up(88, 45), ctrlUp, Up(18, 56)}},
        {u"@~", {Down(91, 91), Down(13, 28), Up(13, 28), Up(91, 91)}},
        {u"^{LEFT 2}", {ctrlDown, Down(37, 75, true), Up(37, 75, true), Down(37, 75, true), Up(37, 75, true), ctrlUp}},
        {u"{left}", {Down(37, 75, true), Up(37, 75, true)}},
        {u"{F1}", {Down(112, 59), Up(112, 59)}},
        {u"{PLUS}", {shiftDown, Down(187, 13), Up(187, 13), shiftUp}},
        {u"{NUMLOCK}", {Down(144, 69, true), Up(144, 69, true)}},
        {u"{VKEY 577}", {ctrlDown, Down(65, 30), Up(65, 30), ctrlUp}},
        {u"{VKEY65535}", {}},
        {u"{BEEP 440 100}", {"beep 440 100"}},
        {u"{BEEP 440}", {}},
        {u"{NOPE}{LEFT x}b", {Down(66, 48), Up(66, 48)}},
        {u"\u00e9\u4e2d", {}},
        {u"{UNCLOSED", {}},
        {u"{DELAY=2}ab", {"sleep 2", Down(65, 30), Up(65, 30), "sleep 2", Down(66, 48), Up(66, 48)}},
        {u"{DELAY 3}ab", {"sleep 3", Down(65, 30), Up(65, 30), Down(66, 48), Up(66, 48)}},
    };
    // Each case gets its own sender; the streamed text names a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(Send(c.text), c.events) << std::string(c.text.begin(), c.text.end());
}

TEST(KeySender, PumpsAfterEveryEvent) {
    // With pump set, a pump entry follows every key event, down and up alike.
    EXPECT_EQ(Send(u"a", true), (Events{Down(65, 30), "pump", Up(65, 30), "pump"}));
}

TEST(KeySender, TooLongNameEndsWithFalse) {
    bool ok = true;
    // A braced name of 300 characters stops the run: a is sent, b is not, and SendKeys returns
    // false.
    const std::u16string text = u"a{" + std::u16string(300, u'X') + u"}b";
    EXPECT_EQ(Send(text, false, &ok), (Events{Down(65, 30), Up(65, 30)}));
    EXPECT_FALSE(ok);
    // At 299 characters the name is still read; it matches no key, so only b goes out and the
    // result is true.
    EXPECT_EQ(Send(u"{" + std::u16string(299, u'X') + u"}b", false, &ok), (Events{Down(66, 48), Up(66, 48)}));
    EXPECT_TRUE(ok);
}

// The table holds 71 names in strictly ascending order, checked pair by pair; lookup ignores case,
// as f1 shows, and needs the whole name, so LEF finds nothing.
TEST(KeyNames, TableAndLookup) {
    size_t count = 0;
    const hul::console::TKeyName* names = hul::console::GetKeyNames(count);
    ASSERT_EQ(count, 71u);
    for (size_t i = 1; i < count; ++i)
        EXPECT_LT(std::string(names[i - 1].name), std::string(names[i].name));
    EXPECT_EQ(hul::console::FindKeyName("f1")->code, 112);
    EXPECT_EQ(hul::console::FindKeyName("LEFT")->code, 37);
    EXPECT_TRUE(hul::console::FindKeyName("TILDE")->character);
    EXPECT_EQ(hul::console::FindKeyName("LEF"), nullptr);
}

TEST(AppActivate, FindsByExactOrPartialNames) {
    win::ClearDesktopWindows();
    EXPECT_FALSE(hul::console::AppActivate(nullptr, nullptr));
    const win::HWND editor = win::AddDesktopWindow(u"Notepad", u"notes.txt - Notepad");
    const win::HWND shell = win::AddDesktopWindow(u"ConsoleWindowClass", u"Command Prompt");
    const std::string e = std::to_string(editor), s = std::to_string(shell);
    // One activation records two system commands, a show with 5, a foreground and a focus, in that
    // order, each carrying the window handle as a number.
    const Events activateShell = {"syscommand " + s + " 61776", "syscommand " + s + " 61728", "show " + s + " 5",
                                  "foreground " + s, "focus " + s};
    win::TakeDesktopRecord();
    EXPECT_TRUE(hul::console::AppActivate(u"Command Prompt", u"ConsoleWindowClass"));
    EXPECT_EQ(win::TakeDesktopRecord(), activateShell);
    // Console is only part of the class name, yet it finds the same window and records the same
    // events.
    EXPECT_TRUE(hul::console::AppActivate(nullptr, u"Console"));
    EXPECT_EQ(win::TakeDesktopRecord(), activateShell);
    // A part of the title alone finds the editor window; only its final focus event is checked.
    EXPECT_TRUE(hul::console::AppActivate(u"notes", nullptr));
    EXPECT_EQ(win::TakeDesktopRecord().back(), "focus " + e);
    // An unmatched title fails and records nothing at all.
    EXPECT_FALSE(hul::console::AppActivate(u"Calculator", nullptr));
    EXPECT_TRUE(win::TakeDesktopRecord().empty());

    // Through the key sender.
    EXPECT_EQ(Send(u"{APPACTIVATE Prompt}").back(), "focus " + s);
    // Later tests start from an empty desktop.
    win::ClearDesktopWindows();
}
