/*
 * Maps colour indices to console attributes and shows attributes as ANSI escape sequences.
 * GetPairText combines the two maps into an attribute number written as text. SetColour parses
 * that number back, stores it as the current attribute and writes its ANSI form. GetColour reports
 * the stored number, so a saved colour can be set again as it is.
 */
#include "runtime/console_colour.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "foundation/core/never_destroyed.h"
#include "foundation/factory.h"
#include "runtime/application.h"

namespace dez::console {

uint16_t CColourMap::Get(uint32_t index) const {
    auto it = m_map.find(index);
    return it == m_map.end() ? m_default : it->second;
}

namespace {

CColourMap MakeMap(uint16_t def, const uint16_t (&attributes)[16]) {
    CColourMap map(def);
    // Index i+1 takes entry i, matching the name table. In the background map blue (3) is 16,
    // which is its foreground value 1 moved into bits 4 to 7.
    for (uint32_t i = 0; i < 16; ++i)
        map.Set(i + 1, attributes[i]);
    return map;
}

} // namespace

CColourMap& GetForegroundColourMap() {
    static TNeverDestroyed<CColourMap> map(MakeMap(7, {15, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 8}));
    return map.Get();
}

CColourMap& GetBackgroundColourMap() {
    static TNeverDestroyed<CColourMap> map(
        MakeMap(0, {112, 0, 16, 32, 48, 64, 80, 96, 112, 144, 160, 176, 192, 208, 224, 128}));
    return map.Get();
}

} // namespace dez::console

namespace hul::console {

namespace {

// The console's current attribute; a console starts grey on black.
std::atomic<uint16_t> g_attribute{7};

// Windows orders the colour bits blue, green, red; ANSI red, green, blue.
int AnsiColour(uint16_t bits) { return ((bits & 4) ? 1 : 0) | (bits & 2) | ((bits & 1) ? 4 : 0); }

} // namespace

void SetColourAttribute(dez::console::CColourMap& map, uint32_t index, uint16_t attribute) {
    map.Set(index, attribute);
}

std::string AttributeToAnsi(uint16_t attribute) {
    if (attribute == 7)
        return "\x1b[0m";
    uint16_t fg = attribute & 0x0f;
    uint16_t bg = (attribute >> 4) & 0x0f;
    // Bit 8 of each half selects the 90 or 100 range. Attribute 30 (hex 1E, yellow on blue) has
    // foreground 14, giving 93, and background 1, giving 44, so the result is "\x1b[0;93;44m".
    int fgCode = ((fg & 8) ? 90 : 30) + AnsiColour(fg);
    int bgCode = ((bg & 8) ? 100 : 40) + AnsiColour(bg);
    return "\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

bool IWColour::IsTerminal() const { return m_out && isatty(fileno(m_out)) == 1; }

std::string IWColour::GetColour() {
    if (!IsTerminal())
        return {};
    return std::to_string(g_attribute.load());
}

void IWColour::SetColour(const std::string& colour) {
    if (colour.empty() || !IsTerminal())
        return;
    auto attribute = static_cast<uint16_t>(std::strtoul(colour.c_str(), nullptr, 10));
    g_attribute.store(attribute);
    std::string ansi = AttributeToAnsi(attribute);
    std::fwrite(ansi.data(), 1, ansi.size(), m_out);
    std::fflush(m_out);
}

std::string IWColour::GetPairText(dez::TColourPair pair) {
    // An unknown index falls back to the map default, so 0/0 gives 0|7 = 7, which AttributeToAnsi
    // turns into the reset sequence.
    uint16_t attribute = dez::console::GetBackgroundColourMap().Get(pair.background) |
                         dez::console::GetForegroundColourMap().Get(pair.foreground);
    return std::to_string(attribute);
}

void RegisterWColour() {
    dez::application::GetApplication().RegisterCreator<dez::console::IColour>(
        std::make_shared<dez::TObjectCreator<dez::console::IColour, IWColour>>());
}

} // namespace hul::console
