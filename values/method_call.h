// Calling methods by name: find the method for an object, check and
// complete the input list against the method's parameter records, run it
// with every exception turned into the error. Arguments are the children
// of the input list; results go into the output list, the result proper
// under kResultName. Inputs whose names start with kHiddenInputPrefix
// pass every method undeclared. The call takes no lock of its own: the
// input list belongs to the caller for the call (the binding adds the
// defaults of absent optional parameters to it); method bodies lock the
// object themselves. Every failure returns false with the error set.
#pragma once

#include <string>

#include "foundation/core/error.h"
#include "foundation/core/virtual_object.h"
#include "values/class_method.h"
#include "values/property_list.h"

namespace dez::dynclass {

inline constexpr char kResultName[] = "__sys_out_result";
inline constexpr char kHiddenInputPrefix[] = "__sys_param_";

// "Method \"<name>\" has been not defined for type \"<type>\"" (1) when the
// object has no such method. Without an output list one is made and dropped.
bool CallMethod(SPropertyList& object, const std::string& methodName, SPropertyList& in,
                CVirtualObject<SPropertyList>& out, CErrorArg error = CErrorArg());
bool CallMethod(SPropertyList& object, const std::string& methodName, SPropertyList& in, SPropertyList& out,
                CErrorArg error = CErrorArg());
// The binding and the call; a method without records takes any inputs.
bool ExecuteMethod(SPropertyList& object, CDynamicClassMethod& method, SPropertyList& in,
                   CVirtualObject<SPropertyList>& out, CErrorArg error = CErrorArg());

} // namespace dez::dynclass
