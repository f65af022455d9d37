// Colours in texts. A colour pair is two colour indices (foreground, then
// background; 0 = no colour, 1 to 16 the named colours). Texts carry colour
// as tags "<$colour=fg/bg$>"; the console writer interprets them and every
// other target strips them. The name tables are built once and only read,
// so every function here is safe from any thread; nothing throws.
#pragma once

#include <cstdint>
#include <string>

namespace dez {

struct TColourPair {
    uint32_t foreground = 0;
    uint32_t background = 0;

    bool IsNone() const { return foreground == 0 && background == 0; }
    bool operator==(const TColourPair&) const = default;
};

// The colour tag of the pair, produced only when enabled and, with an
// application, when its coloured-output flag is on; "" otherwise.
std::string GetColourTag(TColourPair pair, bool enabled = true);
// The text between the pair's tag and the default-colour tag; the text
// unchanged for the pair 0/0. The closing tag does not depend on enabled.
std::string ColourText(const std::string& text, TColourPair pair, bool enabled = true);
std::string ColouredNumber(int64_t number, uint32_t foreground, uint32_t background, bool enabled = true);

namespace console {

constexpr const char* ColourTagOpen = "<$colour=";
constexpr const char* ColourTagClose = "$>";
constexpr size_t ColourTagOpenLength = 9;

// Fills the two-way name table; called once by the table's first use.
void InitColourNames();
// "unknown" for an index without a name (0 included).
std::string ColourName(uint32_t index);
// Exact, case-sensitive lookup; def when the name is not a colour.
uint32_t ColourIndexByName(const std::string& name, uint32_t def);

// "<$colour=" + "fg/bg" + "$>"; the text is empty for equal indices.
std::string FormatColourTag(TColourPair pair);
// "fg/bg" split at the first "/", each part trimmed of blanks; a part that
// is not a colour name gives its default.
TColourPair ParseColourPair(const std::string& text, uint32_t defaultForeground, uint32_t defaultBackground);

// Removes every complete tag; an unterminated tag stays.
std::string StripColourTags(std::string text);
// In place, starting with a tag known to begin at position, or with the
// first tag when position is npos.
void StripColourTagsFrom(std::string& text, size_t position = std::string::npos);
// The length of the text without its complete colour tags.
size_t VisibleLength(const std::string& text);

} // namespace console
} // namespace dez
