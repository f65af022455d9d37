// The Windows desktop calls that the key sender and window activation use,
// as record-only stand-ins: there is no desktop here, so every key event,
// beep, message pump and window command is appended to one process-wide
// record that tests read back (TakeDesktopRecord), and nothing else
// happens. The keyboard layout is the US layout (VkKeyScan, MapVirtualKey).
// Top-level windows exist only when a test adds them (AddDesktopWindow).
// Every call is safe from any thread (one lock over the record and the
// window list); none fails except as its Windows namesake reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {

using HWND = uintptr_t; // 0 = no window

constexpr uint32_t KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t SC_RESTORE = 0xF120;
constexpr uint32_t SC_HOTKEY = 0xF150;
constexpr int32_t SW_SHOW = 5;

// One keyboard event: "keydown"/"keyup" with virtual key, scan code and
// extended flag. Recorded as "keydown vk=<n> scan=<n>[ ext]".
void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags);
// The scan code of a virtual key on the layout (0 when it has none).
uint32_t MapVirtualKeyToScan(uint32_t vk);
// Low byte the virtual key, bit 8 Shift, bit 9 Ctrl, bit 10 Alt; -1 when
// the layout has no key for the character.
int16_t VkKeyScan(char c);
// Recorded as "beep <frequency> <duration>"; does not sound or wait.
bool Beep(uint32_t frequency, uint32_t durationMs);
// Translating and dispatching the thread's pending keyboard messages;
// recorded as "pump".
void PumpKeyboardMessages();
// Recorded as "sleep <ms>", then sleeps.
void Sleep(uint32_t ms);

// Exact class and title; a null one matches any window. 0 when none.
HWND FindWindow(const char16_t* className, const char16_t* title);
// The top-level windows in the order they were added.
std::vector<HWND> EnumWindows();
// At most maxCount code units; "" for an unknown window.
std::u16string GetClassName(HWND window, size_t maxCount);
std::u16string GetWindowText(HWND window, size_t maxCount);
// Recorded as "syscommand <window> <command>", "show <window> <mode>",
// "foreground <window>", "focus <window>"; false for an unknown window.
bool SendSysCommand(HWND window, uint32_t command);
bool ShowWindow(HWND window, int32_t mode);
bool SetForegroundWindow(HWND window);
bool SetFocus(HWND window);

// Test side: a new top-level window, the record so far (then cleared), and
// removing every window.
HWND AddDesktopWindow(const std::u16string& className, const std::u16string& title);
std::vector<std::string> TakeDesktopRecord();
void ClearDesktopWindows();

} // namespace win
