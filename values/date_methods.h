// The methods of "date" values: parsing a text by a pattern into the
// object's time, and testing that the time is set. Stateless method
// objects shared by the "date" class description. "FromString" holds the
// object's guard from the parse to the change (inside a change guard); a
// text that does not fit its pattern is no failure: the time becomes 0.
#pragma once

#include "values/class_method.h"
#include "values/property_list.h"

namespace dez::dynclass {

// The parsed time is the object's value and the result child (a "date").
class CDateMethodFromString : public CDynamicClassMethod {
public:
    CDateMethodFromString();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// True when the time, in whole seconds since 1970, is not 0.
class CDateMethodIsGood : public CDynamicClassMethod {
public:
    CDateMethodIsGood();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

} // namespace dez::dynclass
