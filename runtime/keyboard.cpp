#include "runtime/keyboard.h"

#include "foundation/char_class.h"
#include "platform/desktop/desktop.h"
#include "runtime/app_activate.h"

namespace hul::console {

namespace {

constexpr uint8_t kShift = 16, kCtrl = 17, kAlt = 18, kWin = 91, kEnter = 13, kNumLock = 144;
constexpr size_t kMaxBracedName = 300;

const TKeyName kKeyNames[] = {
    {"ADD", 107, false},       {"APPS", 93, false},       {"AT", 64, true},          {"BACKSPACE", 8, false},
    {"BKSP", 8, false},        {"BREAK", 3, false},       {"BS", 8, false},          {"CAPSLOCK", 20, false},
    {"CARET", 94, true},       {"CLEAR", 12, false},      {"DECIMAL", 110, false},   {"DEL", 46, false},
    {"DELETE", 46, false},     {"DIVIDE", 111, false},    {"DOWN", 40, false},       {"END", 35, false},
    {"ENTER", 13, false},      {"ESC", 27, false},        {"ESCAPE", 27, false},     {"F1", 112, false},
    {"F10", 121, false},       {"F11", 122, false},       {"F12", 123, false},       {"F13", 124, false},
    {"F14", 125, false},       {"F15", 126, false},       {"F16", 127, false},       {"F2", 113, false},
    {"F3", 114, false},        {"F4", 115, false},        {"F5", 116, false},        {"F6", 117, false},
    {"F7", 118, false},        {"F8", 119, false},        {"F9", 120, false},        {"HELP", 47, false},
    {"HOME", 36, false},       {"INS", 45, false},        {"LEFT", 37, false},       {"LEFTBRACE", 123, true},
    {"LEFTPAREN", 40, true},   {"LWIN", 91, false},       {"MULTIPLY", 106, false},  {"NUMLOCK", 144, false},
    {"NUMPAD0", 96, false},    {"NUMPAD1", 97, false},    {"NUMPAD2", 98, false},    {"NUMPAD3", 99, false},
    {"NUMPAD4", 100, false},   {"NUMPAD5", 101, false},   {"NUMPAD6", 102, false},   {"NUMPAD7", 103, false},
    {"NUMPAD8", 104, false},   {"NUMPAD9", 105, false},   {"PERCENT", 37, true},     {"PGDN", 34, false},
    {"PGUP", 33, false},       {"PLUS", 43, true},        {"PRTSC", 42, false},      {"RIGHT", 39, false},
    {"RIGHTBRACE", 125, true}, {"RIGHTPAREN", 41, true},  {"RWIN", 92, false},       {"SCROLL", 145, false},
    {"SEPARATOR", 108, false}, {"SNAPSHOT", 44, false},   {"SUBTRACT", 109, false},  {"TAB", 9, false},
    {"TILDE", 126, true},      {"UP", 38, false},         {"WIN", 91, false},
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 71);

bool IsExtendedKey(uint8_t vk) {
    switch (vk) {
    case 38: case 40: case 37: case 39: case 36: case 35: case 33: case 34: case 45: case 46:
        return true;
    default:
        return false;
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (dez::ToUpperAscii(a[i]) != dez::ToUpperAscii(b[i]))
            return false;
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Wide units outside ASCII cannot be part of a key name.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The decimal number at the start (after blanks); 0 without digits, capped
// so that a long run of digits cannot overflow.
uint32_t ReadNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[at] - '0'), 0xFFFFFFFFu);
    return static_cast<uint32_t>(value);
}

bool IsAllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

const TKeyName* GetKeyNames(size_t& count) {
    count = sizeof(kKeyNames) / sizeof(kKeyNames[0]);
    return kKeyNames;
}

const TKeyName* FindKeyName(std::string_view name) {
    for (const TKeyName& entry : kKeyNames)
        if (EqualsIgnoringCase(entry.name, name))
            return &entry;
    return nullptr;
}

bool CKeySender::SendKeys(const std::u16string& text, bool pump) {
    m_pump = pump ? 1 : 0;
    m_group = 0;
    m_shift = m_alt = m_ctrl = m_win = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
        case u'%': Hold(m_alt, kAlt); break;
        case u'+': Hold(m_shift, kShift); break;
        case u'^': Hold(m_ctrl, kCtrl); break;
        case u'@': Hold(m_win, kWin); break;
        case u'~':
            PressKeyScan(kEnter, 1, true, false);
            ReleaseHeldKeys();
            break;
        case u'{': {
            size_t end = text.find(u'}', i + 1);
            if (end == std::u16string::npos)
                end = text.size();
            if (end - (i + 1) >= kMaxBracedName)
                return false;
            SendBraced(text.substr(i + 1, end - (i + 1)));
            i = end;
            break;
        }
        default: {
            const int16_t keyScan = c < 0x80 ? win::VkKeyScan(static_cast<char>(c)) : -1;
            if (keyScan == -1)
                break;
            PressKeyScan(static_cast<uint16_t>(keyScan), 1, true, true);
            ReleaseHeldKeys();
            break;
        }
        }
    }
    m_group = 0;
    ReleaseHeldKeys();
    return true;
}

bool CKeySender::SendBraced(const std::u16string& wideName) {
    const std::string name = Narrow(wideName);
    if (StartsWithIgnoringCase(name, "VKEY")) {
        const uint32_t keyScan = ReadNumber(std::string_view(name).substr(4));
        if (keyScan != 65535) {
            PressKeyScan(keyScan, 1, true, true);
            ReleaseHeldKeys();
        }
        return true;
    }
    if (StartsWithIgnoringCase(name, "BEEP")) {
        const std::string_view rest = name.size() > 5 ? std::string_view(name).substr(5) : std::string_view();
        const size_t space = rest.find(' ');
        if (space != std::string_view::npos)
            win::Beep(ReadNumber(rest.substr(0, space)), ReadNumber(rest.substr(space + 1)));
        return true;
    }
    if (StartsWithIgnoringCase(name, "APPACTIVATE")) {
        const std::u16string title = wideName.size() > 12 ? wideName.substr(12) : std::u16string();
        AppActivate(title.c_str(), nullptr);
        return true;
    }
    if (StartsWithIgnoringCase(name, "DELAY")) {
        if (name.size() > 5 && name[5] == '=')
            m_defaultDelay = ReadNumber(std::string_view(name).substr(6));
        else
            m_oneTimeDelay = ReadNumber(name.size() > 5 ? std::string_view(name).substr(5) : std::string_view());
        return true;
    }

    // An exact name, or a name, a space and a repeat count.
    uint32_t count = 1;
    const TKeyName* entry = FindKeyName(name);
    if (!entry) {
        const size_t space = name.rfind(' ');
        if (space == std::string::npos || !IsAllDigits(std::string_view(name).substr(space + 1)))
            return false;
        entry = FindKeyName(std::string_view(name).substr(0, space));
        count = ReadNumber(std::string_view(name).substr(space + 1));
        if (!entry)
            return false;
    }
    uint32_t keyScan = entry->code;
    if (entry->character) {
        const int16_t scan = win::VkKeyScan(static_cast<char>(entry->code));
        if (scan == -1)
            return false;
        keyScan = static_cast<uint16_t>(scan);
    }
    if (count > 0)
        PressKeyScan(keyScan, count, true, true);
    ReleaseHeldKeys();
    return true;
}

void CKeySender::Hold(uint8_t& flag, uint8_t vk) {
    flag = 1;
    KeyEvent(vk, false);
}

void CKeySender::KeyEvent(uint8_t vk, bool up) {
    uint32_t flags = up ? win::KEYEVENTF_KEYUP : 0;
    if (IsExtendedKey(vk))
        flags |= win::KEYEVENTF_EXTENDEDKEY;
    win::keybd_event(vk, static_cast<uint8_t>(win::MapVirtualKeyToScan(vk)), flags);
    if (m_pump)
        win::PumpKeyboardMessages();
}

void CKeySender::PressKeyScan(uint32_t keyScan, uint32_t count, bool release, bool withDelay) {
    const uint8_t vk = static_cast<uint8_t>(keyScan & 0xFF);
    const bool shift = keyScan & 0x100, ctrl = keyScan & 0x200, alt = keyScan & 0x400;
    if (shift)
        KeyEvent(kShift, false);
    if (ctrl)
        KeyEvent(kCtrl, false);
    if (alt)
        KeyEvent(kAlt, false);
    for (uint32_t i = 0; i < count; ++i) {
        if (withDelay)
            WaitForDelay();
        if (vk == kNumLock) {
            // Num Lock goes as one down-and-up pair with its own scan code.
            win::keybd_event(vk, 69, win::KEYEVENTF_EXTENDEDKEY);
            if (m_pump)
                win::PumpKeyboardMessages();
            win::keybd_event(vk, 69, win::KEYEVENTF_EXTENDEDKEY | win::KEYEVENTF_KEYUP);
            if (m_pump)
                win::PumpKeyboardMessages();
            continue;
        }
        KeyEvent(vk, false);
        if (release)
            KeyEvent(vk, true);
    }
    if (shift)
        KeyEvent(kShift, true);
    if (ctrl)
        KeyEvent(kCtrl, true);
    if (alt)
        KeyEvent(kAlt, true);
}

void CKeySender::WaitForDelay() {
    const uint32_t delay = m_oneTimeDelay ? m_oneTimeDelay : m_defaultDelay;
    if (delay)
        win::Sleep(delay);
    m_oneTimeDelay = 0;
}

void CKeySender::ReleaseHeldKeys() {
    if (m_group)
        return;
    if (m_shift)
        KeyEvent(kShift, true);
    if (m_ctrl)
        KeyEvent(kCtrl, true);
    if (m_alt)
        KeyEvent(kAlt, true);
    if (m_win)
        KeyEvent(kWin, true);
    m_shift = m_ctrl = m_alt = m_win = 0;
}

} // namespace hul::console
