/*
 * Keeps one process-wide TDesktop, created on first use, holding a mutex, a text record of calls
 * and a list of windows. Input and sound calls only append a line to the record. Window queries
 * scan the list by handle, and window commands append a line only when the handle is listed. Tests
 * add windows with AddDesktopWindow and drain the record with TakeDesktopRecord. The key-layout
 * helpers are pure functions with no shared state.
 */
#include "platform/desktop/desktop.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace win {

namespace {

// One window as a test added it; lookups match it by handle and compare class and title as exact
// code-unit strings.
struct TWindow {
    HWND handle;
    std::u16string className;
    std::u16string title;
};

struct TDesktop {
    std::mutex mutex;
    std::vector<std::string> record;
    std::vector<TWindow> windows;
    // Starts at 1 so that 0 keeps meaning no window. ClearDesktopWindows does not reset it, so
    // handles are never reused.
    HWND next = 1;
};

TDesktop& Desktop() {
    static TDesktop desktop;
    return desktop;
}

void Record(std::string line) {
    TDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    d.record.push_back(std::move(line));
}

// Holds the lock across both the lookup and the append, so a window removed by ClearDesktopWindows
// cannot be recorded afterwards. Returns false and records nothing for an unknown handle.
bool RecordForWindow(HWND window, const std::string& line) {
    TDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    for (const TWindow& w : d.windows)
        if (w.handle == window) {
            d.record.push_back(line);
            return true;
        }
    return false;
}

// Set-1 scan codes of the US layout by virtual key.
uint8_t ScanOf(uint32_t vk) {
    static const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    static const uint8_t numpad[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    // Letters index the table by their offset from 'A'. For example, 'Q' (81) reads letters[16],
    // which the test expects to be 16.
    if (vk >= 'A' && vk <= 'Z')
        return letters[vk - 'A'];
    // The top-row digits are consecutive: '1' gives 2 and '9' gives 10, and '0' follows them as
    // 11.
    if (vk >= '1' && vk <= '9')
        return static_cast<uint8_t>(2 + vk - '1');
    if (vk == '0')
        return 11;
    // Keys 96 to 105 index numpad by their offset from 96. F1 to F10 are consecutive from 59, so
    // 121 gives 68.
    if (vk >= 96 && vk <= 105)
        return numpad[vk - 96];
    if (vk >= 112 && vk <= 121) // F1-F10
        return static_cast<uint8_t>(59 + vk - 112);
    switch (vk) {
    case 8: return 14;    // backspace
    case 9: return 15;    // tab
    case 13: return 28;   // enter
    case 16: return 42;   // shift
    case 17: return 29;   // ctrl
    case 18: return 56;   // alt
    case 20: return 58;   // caps lock
    case 27: return 1;    // escape
    case 32: return 57;   // space
    case 33: return 73;   // page up
    case 34: return 81;   // page down
    case 35: return 79;   // end
    case 36: return 71;   // home
    case 37: return 75;   // left
    case 38: return 72;   // up
    case 39: return 77;   // right
    case 40: return 80;   // down
    case 45: return 82;   // insert
    case 46: return 83;   // delete
    case 91: return 91;   // left windows
    case 92: return 92;   // right windows
    case 93: return 93;   // apps
    case 106: return 55;  // multiply
    case 107: return 78;  // add
    case 109: return 74;  // subtract
    case 110: return 83;  // decimal
    case 111: return 53;  // divide
    case 122: return 87;  // F11
    case 123: return 88;  // F12
    case 144: return 69;  // num lock
    case 145: return 70;  // scroll lock
    case 0xBA: return 39; // ;:
    case 0xBB: return 13; // =+
    case 0xBC: return 51; // ,<
    case 0xBD: return 12; // -_
    case 0xBE: return 52; // .>
    case 0xBF: return 53; // /?
    case 0xC0: return 41; // `~
    case 0xDB: return 26; // [{
    case 0xDC: return 43; // \|
    case 0xDD: return 27; // ]}
    case 0xDE: return 40; // '"
    // Any key not listed, such as 250, gives 0, which MapVirtualKeyToScan passes on as "no scan
    // code".
    default: return 0;
    }
}

// Keeps at most maxCount code units; maxCount 0 gives an empty string.
std::u16string Cut(const std::u16string& text, size_t maxCount) {
    return text.size() > maxCount ? text.substr(0, maxCount) : text;
}

} // namespace

void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags) {
    // The flags are tested independently. For example, EXTENDEDKEY|KEYUP with vk 38 and scan 72
    // records "keyup vk=38 scan=72 ext".
    std::string line = (flags & KEYEVENTF_KEYUP) ? "keyup" : "keydown";
    line += " vk=" + std::to_string(vk) + " scan=" + std::to_string(scan);
    if (flags & KEYEVENTF_EXTENDEDKEY)
        line += " ext";
    Record(std::move(line));
}

uint32_t MapVirtualKeyToScan(uint32_t vk) { return ScanOf(vk); }

// Lower-case letters give the upper-case letter's code with no shift bit, and upper-case letters
// add bit 8. For example, 'A' (65) gives 65 | 0x100 = 0x141.
int16_t VkKeyScan(char c) {
    constexpr int16_t shift = 0x100;
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
        return static_cast<int16_t>(u - 'a' + 'A');
    if (u >= 'A' && u <= 'Z')
        return static_cast<int16_t>(u | shift);
    if (u >= '0' && u <= '9')
        return static_cast<int16_t>(u);
    // Lists the shifted digits in key order starting from 0, so '&' at index 7 gives '7' | 0x100 =
    // 0x137.
    static const char shiftedDigits[] = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i)
        if (shiftedDigits[i] == c)
            return static_cast<int16_t>(('0' + i) | shift);
    static const struct {
        char plain, shifted;
        int16_t vk;
    } oem[] = {{';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD}, {'.', '>', 0xBE},
               {'/', '?', 0xBF}, {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC}, {']', '}', 0xDD},
               {'\'', '"', 0xDE}};
    // For each key, checks the plain character before the shifted one. '+' matches the shifted
    // side of 0xBB and so gives 0x1BB.
    for (const auto& key : oem) {
        if (key.plain == c)
            return key.vk;
        if (key.shifted == c)
            return static_cast<int16_t>(key.vk | shift);
    }
    // Characters that appear in none of the tables, including bytes above 127 such as 0xE9, give
    // -1.
    switch (u) {
    case ' ': return 32;
    case '\t': return 9;
    case '\r': return 13;
    case '\n': return 13 | 0x200; // Ctrl+Enter, as the Windows layout gives it
    case '\b': return 8;
    case 27: return 27;
    default: return -1;
    }
}

bool Beep(uint32_t frequency, uint32_t durationMs) {
    Record("beep " + std::to_string(frequency) + " " + std::to_string(durationMs));
    return true;
}

void PumpKeyboardMessages() { Record("pump"); }

void Sleep(uint32_t ms) {
    Record("sleep " + std::to_string(ms));
    // Records first and then really sleeps, so the record shows the sleep while the caller is
    // still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

HWND FindWindow(const char16_t* className, const char16_t* title) {
    TDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    for (const TWindow& w : d.windows)
        if ((!className || w.className == className) && (!title || w.title == title))
            return w.handle;
    return 0;
}

std::vector<HWND> EnumWindows() {
    TDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    std::vector<HWND> handles;
    for (const TWindow& w : d.windows)
        handles.push_back(w.handle);
    return handles;
}

std::u16string GetClassName(HWND window, size_t maxCount) {
    TDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    for (const TWindow& w : d.windows)
        if (w.handle == window)
            return Cut(w.className, maxCount);
    return {};
}

std::u16string GetWindowText(HWND window, size_t maxCount) {
    TDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    for (const TWindow& w : d.windows)
        if (w.handle == window)
            return Cut(w.title, maxCount);
    return {};
}

bool SendSysCommand(HWND window, uint32_t command) {
    return RecordForWindow(window, "syscommand " + std::to_string(window) + " " + std::to_string(command));
}

bool ShowWindow(HWND window, int32_t mode) {
    return RecordForWindow(window, "show " + std::to_string(window) + " " + std::to_string(mode));
}

bool SetForegroundWindow(HWND window) { return RecordForWindow(window, "foreground " + std::to_string(window)); }

bool SetFocus(HWND window) { return RecordForWindow(window, "focus " + std::to_string(window)); }

HWND AddDesktopWindow(const std::u16string& className, const std::u16string& title) {
    TDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    d.windows.push_back({d.next, className, title});
    return d.next++;
}

std::vector<std::string> TakeDesktopRecord() {
    TDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    std::vector<std::string> record;
    // Swapping under the lock hands over the lines and leaves the record empty, so no line is lost
    // or returned twice between callers.
    record.swap(d.record);
    return record;
}

void ClearDesktopWindows() {
    TDesktop& d = Desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    d.windows.clear();
}

} // namespace win
