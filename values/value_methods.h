// Registration of the built-in methods of the value types on their class
// descriptions ("string", "date", "array", "long", "buffer", and the
// container methods on "branch"). The application's constructor runs both
// steps through the hooks this file installs before main; each
// registration's error is dropped, so a name a class already has keeps
// its first method. Runs on the constructing thread; the class registry
// and each description lock themselves.
#pragma once

#include <string>

namespace dez::dynclass {

class CClassDesc;

// "Size", "IsEmpty", "Find", "FindExpr", "Split", "Substr", "Replace",
// "SetSubstr", "[]", "Reverse", "Trim", "SetCase", "ToUpperCase",
// "ToLowerCase" on "string"; "FromString", "IsGood" on "date"; "[]" on
// "array"; "GetBits" on "long"; "LoadFromFile" on "buffer".
void RegisterValueTypeMethods();
// "Size", "Add", "Remove", "LoadFromFile", "Clear" and "[]", in this order.
void RegisterContainerMethods(CClassDesc& desc);
// The same on the class of that name; nothing when there is none.
void RegisterContainerMethodsFor(const std::string& className);

} // namespace dez::dynclass
