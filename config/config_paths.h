// Path helpers of the configuration: dotted paths under a root, the path
// of a key in a branch, the branch test. Each takes the guards of the
// lists it reads, one at a time; nothing throws.
#pragma once

#include <string>

#include "values/property_list.h"

namespace dez::cfg {

// The list at the path below the root, or null (a missing segment is no
// error here). The empty path names the empty key, as for the lists.
TPropertyListPtr ResolvePath(const TPropertyListPtr& root, const std::string& path);
// The branch, "." and the key; the key alone for the root's empty path.
std::string JoinItemPath(const std::string& branch, const std::string& key);
// The list's value is a "branch" container (a variant may hold one).
bool IsBranchList(const TPropertyListPtr& list);
// Whether a segment of the path is empty once its quotes are removed ("",
// "A..b", "A.").
bool HasEmptySegment(const std::string& path);

} // namespace dez::cfg
