// The methods of "string" values: size and emptiness, searching, splitting,
// parts, replacing, reversing, trimming and case. Each is a stateless method
// object shared by the "string" class description; the object is the list
// the method is called on and its text is the list's value as text.
// Methods that change the text hold the object's guard from the read to
// the write, and set the value inside a change guard so that the object's
// listeners hear of it; the others take the guard for each read only.
// Results go to the output list's result child. Failures: "Split" with an
// empty separator ("Separator cannot be empty", 529); a conversion that
// throws reaches Invoke.
#pragma once

#include <cstdint>
#include <string>

#include "values/class_method.h"
#include "values/property_list.h"

namespace dez::dynclass {

class CStringMethodSize : public CDynamicClassMethod {
public:
    CStringMethodSize();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

class CStringMethodIsEmpty : public CDynamicClassMethod {
public:
    CStringMethodIsEmpty();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// "aPos" is read unsigned, so a negative position finds nothing; with
// "Type" set the last occurrence in the whole text is found instead.
class CStringMethodFind : public CDynamicClassMethod {
public:
    CStringMethodFind();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// '#' matches any digit and '@' any letter; "Type" is not read.
class CStringMethodFindExpr : public CStringMethodFind {
public:
    using CStringMethodFind::CStringMethodFind;
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// The result child is a "branch" whose children "0", "1", ... hold the parts.
class CStringMethodSplit : public CDynamicClassMethod {
public:
    static constexpr uint32_t kEmptySeparatorCode = 529;
    CStringMethodSplit();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

class CStringMethodSubstr : public CDynamicClassMethod {
public:
    CStringMethodSubstr();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

class CStringMethodReplace : public CDynamicClassMethod {
public:
    CStringMethodReplace();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// Overwrites in place; the text never grows.
class CStringMethodSetSubstr : public CDynamicClassMethod {
public:
    CStringMethodSetSubstr();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

class CStringMethodReverse : public CDynamicClassMethod {
public:
    CStringMethodReverse();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// "Value" 0 trims both ends, 1 the start, 2 the end, anything else nothing.
class CStringMethodTrim : public CDynamicClassMethod {
public:
    CStringMethodTrim();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// The case change shared by the three case methods; "Type" true is upper case.
class CStringMethodSetCaseBase : public CDynamicClassMethod {
public:
    using CDynamicClassMethod::CDynamicClassMethod;
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

class CStringMethodSetCase : public CStringMethodSetCaseBase {
public:
    CStringMethodSetCase();
};

// Both put their "Type" into the caller's input list and change the case.
class CStringMethodToUpperCase : public CStringMethodSetCaseBase {
public:
    CStringMethodToUpperCase();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

class CStringMethodToLowerCase : public CStringMethodSetCaseBase {
public:
    CStringMethodToLowerCase();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

} // namespace dez::dynclass
