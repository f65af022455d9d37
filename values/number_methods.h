// The method of "long" values: the bit pattern of the 32-bit value, bit 31
// first, negative values in two's complement. A stateless method object
// shared by the "long" class description; it reads the value under the
// object's guard and never fails.
#pragma once

#include "values/class_method.h"
#include "values/property_list.h"

namespace dez::dynclass {

class CLongMethodGetBits : public CDynamicClassMethod {
public:
    CLongMethodGetBits();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

} // namespace dez::dynclass
