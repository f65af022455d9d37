// The texts that mark sections in configurations: an item name of a script
// source that begins with the script marker starts a section, and the
// sectioned configuration file compares its section names with the file
// marker over the marker's length. Constants, ready before any code runs
// and the same for every thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace dez::cfg {

inline constexpr std::string_view kScriptSectionMarker = "___cfg_section__";
inline constexpr size_t kScriptSectionMarkerLength = kScriptSectionMarker.size();
inline constexpr std::string_view kFileSectionMarker = "_SECTION";
inline constexpr size_t kFileSectionMarkerLength = kFileSectionMarker.size();

static_assert(kScriptSectionMarkerLength == 16);
static_assert(kFileSectionMarkerLength == 8);

} // namespace dez::cfg
