// Dotted paths below a property list: keys separated by ".", a key that
// holds a full stop written between double quotes. Paths are cut on every
// call (nothing is cached). The walks take each searched list's guard for
// its lookup only; the ...Locked variants hold the root's guard for the
// whole operation. A missing segment is the error 40 "Cannot find "<key>"
// in "<list>""; a refused addition throws the permission error. The path
// operations themselves are members of SPropertyList (property_list.h).
#pragma once

#include <string>
#include <vector>

namespace dez {

inline constexpr uint32_t kPathNotFoundCode = 40;

// The segments as written (quotes kept); an empty path is one empty segment.
std::vector<std::string> SplitPropertyPath(const std::string& path);
// A segment without one leading and one trailing double quote.
std::string UnquotePathSegment(const std::string& segment);
// The last segment as written.
std::string LastPathSegment(const std::string& path);

} // namespace dez
