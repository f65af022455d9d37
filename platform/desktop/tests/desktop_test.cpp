/*
 * Checks the answers of VkKeyScan and MapVirtualKeyToScan against fixed values, and checks the
 * window list and the call record through the public calls.
 */
#include <gtest/gtest.h>

#include "platform/desktop/desktop.h"

TEST(Desktop, LayoutOfCharacters) {
    // The scan field holds the whole VkKeyScan result: the virtual key in the low byte, 0x100 for
    // Shift, 0x200 for Ctrl, and -1 for no key.
    struct {
        char c;
        int16_t scan;
    } cases[] = {{'a', 65}, {'A', 0x141}, {'7', 55}, {'&', 0x137}, {'+', 0x1BB}, {'=', 0xBB},
                 {'~', 0x1C0}, {' ', 32}, {'\n', 0x20D}, {'\x01', -1}, {'\xE9', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(win::VkKeyScan(c.c), c.scan) << int(c.c);
    EXPECT_EQ(win::MapVirtualKeyToScan('Q'), 16u);
    EXPECT_EQ(win::MapVirtualKeyToScan(13), 28u);
    EXPECT_EQ(win::MapVirtualKeyToScan(250), 0u);
}

TEST(Desktop, RecordsEventsAndWindowCommands) {
    // Clears the windows and drains the record first, because both are process-wide.
    win::ClearDesktopWindows();
    win::TakeDesktopRecord();
    const win::HWND a = win::AddDesktopWindow(u"Notepad", u"notes.txt - Notepad");
    const win::HWND b = win::AddDesktopWindow(u"Shell", u"Console");
    EXPECT_EQ(win::FindWindow(u"Shell", nullptr), b);
    EXPECT_EQ(win::FindWindow(nullptr, u"notes.txt - Notepad"), a);
    EXPECT_EQ(win::FindWindow(u"Shell", u"notes.txt - Notepad"), 0u);
    EXPECT_EQ(win::GetClassName(a, 4), u"Note");
    EXPECT_EQ(win::EnumWindows(), (std::vector<win::HWND>{a, b}));

    win::keybd_event(38, 72, win::KEYEVENTF_EXTENDEDKEY | win::KEYEVENTF_KEYUP);
    win::Beep(440, 100);
    EXPECT_TRUE(win::SetFocus(b));
    // A handle that is not listed fails and adds no line, so the record below has three lines.
    EXPECT_FALSE(win::SetFocus(999));
    EXPECT_EQ(win::TakeDesktopRecord(),
              (std::vector<std::string>{"keyup vk=38 scan=72 ext", "beep 440 100", "focus " + std::to_string(b)}));
    win::ClearDesktopWindows();
    EXPECT_EQ(win::FindWindow(nullptr, nullptr), 0u);
}
