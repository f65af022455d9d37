// The methods of "branch" values, the collection operations on a list's
// children: counting, adding a list (shared, or as a deep copy), removing
// a child, replacing the children by the lines of a text file, clearing.
// Stateless method objects shared by the class description they are
// registered on (RegisterContainerMethods, value_methods.h). Each holds the object's guard
// for its change; "Add" takes the added list's guard first, for its name
// or its copy, and the object's afterwards, never both at once.
// Failures (false, error set, object unchanged): "Add" of nothing
// ("Invalid parameter: nothing to add") or of a list that would come
// below itself ("Cannot add a list to itself or to one of its
// descendants"), and a text file that cannot be read ("Cannot load data
// from file \"<name>\""), all code 1.
#pragma once

#include "values/class_method.h"
#include "values/property_list.h"

namespace dez::dynclass {

// The children of the object, or of the list its "pointer" value leads to.
class CContainerMethodSize : public CDynamicClassMethod {
public:
    CContainerMethodSize();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// Adds the list that "Value" leads to under "Name" (default: its own name);
// with "Flag" a deep copy, else the very list, shared between both places.
// A shared list may not contain the object, or every walk of the tree
// would go round for ever.
class CContainerMethodAdd : public CDynamicClassMethod {
public:
    CContainerMethodAdd();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// The result is whether a child (or alias) of that name was there.
class CContainerMethodRemove : public CDynamicClassMethod {
public:
    CContainerMethodRemove();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// The children become "0", "1", ... holding the file's lines as strings.
class CContainerMethodLoadFromFile : public CDynamicClassMethod {
public:
    CContainerMethodLoadFromFile();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

// Children, aliases and the children's permission sets go; the object's
// own default permissions stay.
class CContainerMethodClear : public CDynamicClassMethod {
public:
    CContainerMethodClear();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

} // namespace dez::dynclass
