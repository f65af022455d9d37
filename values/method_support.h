// Small helpers shared by the value-type method bodies: reading an
// argument of the input list (an absent one reads as a "void" value) and
// writing the result child of the output list (a result of the same name
// is replaced). The input and output lists belong to the caller for the
// call and are not locked; an argument's own value is read under its guard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "values/method_call.h"
#include "values/property_list.h"
#include "values/scalar_containers.h"

namespace dez::dynclass::detail {

inline std::string ArgText(SPropertyList& in, const std::string& name) {
    return SPropertyList::GetString(in.FindProperty(name));
}
inline int32_t ArgLong(SPropertyList& in, const std::string& name) {
    return SPropertyList::GetLong(in.FindProperty(name));
}
inline uint32_t ArgULong(SPropertyList& in, const std::string& name) {
    return SPropertyList::GetULong(in.FindProperty(name));
}
inline bool ArgBool(SPropertyList& in, const std::string& name) {
    return SPropertyList::GetBool(in.FindProperty(name));
}

// Through the container, so that a text holding NUL bytes stays whole.
inline void ResultText(SPropertyList& out, const std::string& text) {
    auto value = std::make_shared<CStringDataContainer>();
    value->FromString(text);
    out.AddPropertyValue(value, kResultName);
}
inline void ResultLong(SPropertyList& out, int32_t value) { out.AddLongProperty(kResultName, value); }
inline void ResultBool(SPropertyList& out, bool value) { out.AddBoolProperty(kResultName, value); }

// A handle on a list that the caller keeps alive, for the helpers that
// take shared pointers; it owns nothing.
inline TPropertyListPtr Handle(SPropertyList& list) { return TPropertyListPtr(TPropertyListPtr(), &list); }

} // namespace dez::dynclass::detail
