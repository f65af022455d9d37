/*
 * Implements the "date" class methods: FromString parses text by a pattern into the object's time
 * and returns it, and IsGood reports whether that time is non-zero.
 */
#include "values/date_methods.h"

#include "foundation/time.h"
#include "values/method_support.h"

namespace dez::dynclass {

CDateMethodFromString::CDateMethodFromString()
    : CDynamicClassMethod("void", {{"Value", "string", false, ""}, {"Type", "string", false, ""}}) {}

bool CDateMethodFromString::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    const std::string text = detail::ArgText(in, "Value");
    const std::string pattern = detail::ArgText(in, "Type");
    CPropertyListGuard guard(&object);
    // The parse error is not reported: a text that does not fit gives 0.
    CError ignored;
    const CTime time(text, pattern, ignored);
    // The Unlocked setter is used because the guard taken above already holds the object's lock.
    object.SetTimeUnlocked(time.GetValue());
    out.AddDateProperty(kResultName, time.GetValue());
    return true;
}

CDateMethodIsGood::CDateMethodIsGood() : CDynamicClassMethod("bool") {}

bool CDateMethodIsGood::Execute(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
    // A time of 0 seconds gives false; any other whole-second value gives true.
    detail::ResultBool(out, CTime(object.GetTime()).GetSeconds() != 0);
    return true;
}

} // namespace dez::dynclass
