// Copies between the lists of a script. Values flow both ways between the
// same two lists (an argument into a parameter and back, members into the
// class code and back), so a copy never holds both guards: the source is
// read under its own guard into a copy, which then goes into the
// destination under the destination's guard.
// Callable from any thread; the containers' refusals pass as CException.
#pragma once

#include "values/property_list.h"

namespace dez::script {

// Value and children (merged, as SPropertyList::Copy does).
void CopyList(const TPropertyListPtr& dst, const TPropertyListPtr& src);
// The value only.
void CopyListValue(const TPropertyListPtr& dst, const TPropertyListPtr& src);
// Adds src's children to dst under their keys, shared.
void ShareChildren(const TPropertyListPtr& dst, const TPropertyListPtr& src);

} // namespace dez::script
