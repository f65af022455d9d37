// File path pieces and wildcard masks over byte strings. Path functions take
// the separator character they join with; the pieces (GetFileName and the
// like) first turn '\\' into '/'. Pure functions, callable from any thread;
// nothing here throws apart from running out of memory.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "foundation/string_compare.h"

namespace dez {

// head + separator + tail, the tail without its leading separators and no
// doubled separator; an empty head gives the stripped tail.
std::string JoinPath(std::string_view head, std::string_view tail, char separator = '/');
std::string MakePath(std::string_view fileName, std::string_view directory, char separator = '/');
std::string ToSlashes(std::string path);
// The text after the last '/'; the whole path when there is none.
std::string GetFileName(std::string_view path);
// GetFileName without its last extension (".bashrc" gives "").
std::string GetFileBaseName(std::string_view path);
// The text before the last '/'; "" when there is none.
std::string GetFileDir(std::string_view path);

// An empty mask matches everything; "!mask" matches when mask does not;
// a mask without the wildcard must equal the text (under the mode). Else
// the pieces between wildcards must be found in order: the first as a
// prefix, the last as a suffix, the others anywhere, where the text after a
// middle piece goes on one byte after the start of its occurrence (so
// "a*bc*c" matches "abc").
bool MatchMask(std::string_view text, std::string_view mask, uint32_t mode = DefaultCompareMode,
               char wildcard = '*');

// True when the text matches a mask of the set (tried in set order).
template <typename Cmp, typename Alloc>
bool MatchAnyMask(std::string_view text, const std::set<std::string, Cmp, Alloc>& masks,
                  uint32_t mode = DefaultCompareMode, char wildcard = '*') {
    for (const auto& mask : masks)
        if (MatchMask(text, mask, mode, wildcard))
            return true;
    return false;
}

} // namespace dez
