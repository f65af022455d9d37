// The console colour object of the Windows programs and its attribute
// tables. A console attribute keeps the foreground in its low four bits and
// the background in the next four, as Windows defines them; here it is
// shown as ANSI colours, and only when the output is a terminal (other
// outputs have no attribute to read: GetColour gives ""). The tables are
// built at program start and changed only while the program starts; the
// current attribute is one process-wide value (one console), atomic.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "runtime/colour_manager.h"

namespace dez::console {

// Attribute by colour index; Get gives the default for an unknown index.
class CColourMap {
public:
    explicit CColourMap(uint16_t def = 0) : m_default(def) {}
    uint16_t Get(uint32_t index) const;
    void Set(uint32_t index, uint16_t attribute) { m_map[index] = attribute; }

private:
    std::map<uint32_t, uint16_t> m_map;
    uint16_t m_default;
};

// Default 7; default 0.
CColourMap& GetForegroundColourMap();
CColourMap& GetBackgroundColourMap();

} // namespace dez::console

namespace hul::console {

void SetColourAttribute(dez::console::CColourMap& map, uint32_t index, uint16_t attribute);

// The ANSI sequence that shows an attribute; 7 (grey on black, the
// console's start colour) is the terminal's own default colours.
std::string AttributeToAnsi(uint16_t attribute);

class IWColour : public dez::console::IColour {
public:
    // Bound to the output taken here (standard output by default).
    explicit IWColour(std::FILE* out = stdout) : m_out(out) {}

    std::string GetColour() override;
    void SetColour(const std::string& colour) override;
    std::string GetPairText(dez::TColourPair pair) override;

private:
    bool IsTerminal() const;

    std::FILE* m_out;
};

// Registers the creator of IWColour under the registry name of IColour in
// the current application's creator map (the Windows application does it
// while it is built). Throws CException when there is no application.
void RegisterWColour();

} // namespace hul::console
