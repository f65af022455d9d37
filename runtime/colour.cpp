/*
 * Keeps the colour-name table and builds, parses and strips the colour tags that texts carry.
 * Names fills the two-way table of sixteen names on its first call, and every later lookup only
 * reads it. FormatColourTag and ParseColourPair convert between a pair and tag text through those
 * lookups. The wrapping helpers close a coloured text with the tag of 0/0.
 */
#include "runtime/colour.h"

#include <map>

#include "foundation/core/never_destroyed.h"
#include "foundation/string_edit.h"
#include "foundation/string_split.h"
#include "runtime/application.h"

namespace dez {

namespace {

struct TColourNames {
    std::map<uint32_t, std::string> byIndex;
    std::map<std::string, uint32_t> byName;
};

TColourNames& Names() {
    static TNeverDestroyed<TColourNames> names([] {
        TColourNames n;
        static const char* const table[] = {"white",  "black",  "blue",  "green",   "teal",   "red",
                                            "purple", "brown",  "grey",  "blue+",   "green+", "teal+",
                                            "red+",   "purple+", "yellow", "darkgrey"};
        // Each index is the table position plus one, so 0 stays free for no colour: "white" is 1,
        // "grey" 9, "yellow" 15 and "darkgrey" 16.
        for (uint32_t i = 0; i < 16; ++i) {
            n.byIndex[i + 1] = table[i];
            n.byName[table[i]] = i + 1;
        }
        return n;
    }());
    return names.Get();
}

// The name inside a tag: "" for 0, "unknown" outside 1 to 16.
std::string TagName(uint32_t index) {
    if (index == 0)
        return {};
    return console::ColourName(index);
}

} // namespace

std::string GetColourTag(TColourPair pair, bool enabled) {
    if (!enabled)
        return {};
    // With no application the tag is still produced; only an application whose coloured output is
    // off suppresses it.
    if (application::CApplication* app = application::GetApplicationPtr(); app && !app->IsColouredOutput())
        return {};
    return console::FormatColourTag(pair);
}

std::string ColourText(const std::string& text, TColourPair pair, bool enabled) {
    if (pair.IsNone())
        return text;
    // The closing tag is the 0/0 tag, "<$colour=$>", which WriteColouredText reads as a step back
    // to the previous colour.
    return GetColourTag(pair, enabled) + text + GetColourTag({0, 0}, true);
}

std::string ColouredNumber(int64_t number, uint32_t foreground, uint32_t background, bool enabled) {
    return ColourText(std::to_string(number), {foreground, background}, enabled);
}

namespace console {

void InitColourNames() { Names(); }

std::string ColourName(uint32_t index) {
    const auto& byIndex = Names().byIndex;
    auto it = byIndex.find(index);
    return it == byIndex.end() ? "unknown" : it->second;
}

uint32_t ColourIndexByName(const std::string& name, uint32_t def) {
    const auto& byName = Names().byName;
    auto it = byName.find(name);
    return it == byName.end() ? def : it->second;
}

std::string FormatColourTag(TColourPair pair) {
    std::string text;
    // Equal indices, 0/0 included, leave the text empty. Otherwise an index of 0 gives an empty
    // name: 3/0 becomes "blue/", loses its trailing slash and gives "<$colour=blue$>", while 0/3
    // keeps "/blue".
    if (pair.foreground != pair.background) {
        text = TagName(pair.foreground) + "/" + TagName(pair.background);
        if (!text.empty() && text.back() == '/')
            text.pop_back();
    }
    return ColourTagOpen + text + ColourTagClose;
}

TColourPair ParseColourPair(const std::string& text, uint32_t defaultForeground, uint32_t defaultBackground) {
    std::string first, second;
    SplitPair(text, first, second, "/");
    return {ColourIndexByName(Trim(first), defaultForeground), ColourIndexByName(Trim(second), defaultBackground)};
}

void StripColourTagsFrom(std::string& text, size_t position) {
    if (position == std::string::npos)
        position = text.find(ColourTagOpen);
    while (position != std::string::npos && position < text.size()) {
        if (text.size() < position + ColourTagOpenLength)
            return;
        // The close is searched after the opening text, and the 2 below is the length of "$>". For
        // "a<$colour=red$>b" the tag starts at 1 and closes at 13, so 14 characters go and "ab" is
        // left.
        size_t close = text.find(ColourTagClose, position + ColourTagOpenLength);
        if (close == std::string::npos)
            return;
        text.erase(position, close + 2 - position);
        position = text.find(ColourTagOpen);
    }
}

std::string StripColourTags(std::string text) {
    StripColourTagsFrom(text);
    return text;
}

size_t VisibleLength(const std::string& text) {
    if (text.find(ColourTagOpen) == std::string::npos)
        return text.size();
    return StripColourTags(text).size();
}

} // namespace console
} // namespace dez
