// The key sender: types a key sequence into whatever window has the focus,
// in the notation of the Windows "SendKeys" texts: '%', '+', '^', '@' hold
// Alt, Shift, Ctrl or the Windows key for the next key, '~' is Enter,
// "{NAME}" a named key ("{LEFT 3}" three times), "{VKEY n}" a key-scan
// value, "{BEEP f d}", "{APPACTIVATE title}", "{DELAY n}" and
// "{DELAY=n}" (a delay before the next key, or before every key), and every
// other character its key on the keyboard layout.
// A key sender belongs to one thread; the key events go to the platform's
// input calls (record-only here). A braced name of 300 or more characters
// ends SendKeys with false; a name or character without a key sends
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hul::console {

struct TKeyName {
    const char* name;
    uint8_t code;   // a virtual key, or a character when `character` is set
    bool character; // translated on the keyboard layout
};

// The 71 names in the table's order (sorted by name).
const TKeyName* GetKeyNames(size_t& count);
// Exact name, ignoring case; null when the table has none.
const TKeyName* FindKeyName(std::string_view name);

class CKeySender {
public:
    CKeySender(uint32_t defaultDelay = 0, uint32_t oneTimeDelay = 0)
        : m_defaultDelay(defaultDelay), m_oneTimeDelay(oneTimeDelay) {}

    bool SendKeys(const std::u16string& text, bool pump);

    uint32_t GetDefaultDelay() const { return m_defaultDelay; }
    uint32_t GetOneTimeDelay() const { return m_oneTimeDelay; }

private:
    bool SendBraced(const std::u16string& name);
    // Key-scan value: low byte the virtual key, bit 8 Shift, 9 Ctrl, 10 Alt.
    void PressKeyScan(uint32_t keyScan, uint32_t count, bool release, bool withDelay);
    void KeyEvent(uint8_t vk, bool up);
    void Hold(uint8_t& flag, uint8_t vk);
    void WaitForDelay();
    void ReleaseHeldKeys();

    uint8_t m_pump = 0;
    uint8_t m_group = 0; // never set: groups in parentheses are not part of the notation here
    uint8_t m_shift = 0;
    uint8_t m_alt = 0;
    uint8_t m_ctrl = 0;
    uint8_t m_win = 0;
    uint32_t m_defaultDelay;
    uint32_t m_oneTimeDelay;
};

} // namespace hul::console
