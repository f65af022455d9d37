/*
 * Implements the collection methods on a list's children. Each Execute runs under the object's
 * guard only for as long as its own read or change needs it. "Add" first resolves its "Value"
 * argument to a list. It then either clones that list or checks with Reaches that sharing it would
 * not close a cycle, and only after that inserts it into the object. Results go into out through
 * the detail helpers.
 */
#include "values/branch_methods.h"

#include <set>
#include <vector>

#include "foundation/statement_reader.h"
#include "foundation/string_edit.h"
#include "values/method_support.h"
#include "values/property_list_serial.h"

namespace dez::dynclass {

using detail::ArgBool;
using detail::ArgText;
using detail::Handle;

namespace {

// Whether the list, or any list below it, is target. Each list is locked
// only while its children are read, so no two guards are held at once;
// a tree that is cyclic already is walked once per node.
bool Reaches(const TPropertyListPtr& from, const SPropertyList* target) {
    // A stack of lists still to visit; the walk is depth-first and uses no recursion.
    std::vector<TPropertyListPtr> pending{from};
    std::set<const SPropertyList*> seen;
    while (!pending.empty()) {
        TPropertyListPtr list = std::move(pending.back());
        pending.pop_back();
        // The target is tested before the seen check, so a list reached a second time is still
        // recognised as the target.
        if (list.get() == target)
            return true;
        // Each list's children are pushed once, which stops a cyclic tree from looping for ever.
        if (!seen.insert(list.get()).second)
            continue;
        CPropertyListGuard guard(list);
        for (const auto& entry : list->GetChildren())
            if (entry.second)
                pending.push_back(entry.second);
    }
    return false;
}

} // namespace

CContainerMethodSize::CContainerMethodSize() : CDynamicClassMethod("long") {}

bool CContainerMethodSize::Execute(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
    CPropertyListGuard guard(&object);
    // The count is taken from the list the handle resolves to, which need not be the object
    // itself.
    const TPropertyListPtr target = SPropertyList::ResolvePointer(Handle(object));
    CPropertyListGuard targetGuard(target);
    // With no list to count, the result is 0.
    const size_t count = target ? target->GetPropertiesCount() : 0;
    // The count is clamped to fit a long. For example, 3 stays 3, and any count above 2147483647
    // becomes INT32_MAX.
    detail::ResultLong(out, count > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(count));
    return true;
}

CContainerMethodAdd::CContainerMethodAdd()
    : CDynamicClassMethod("void", {{"Value", "pointer", false, ""},
                                   {"Name", "string", true, ""},
                                   {"Flag", "bool", true, "false"}}) {}

bool CContainerMethodAdd::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) {
    (void)out;
    TPropertyListPtr value = SPropertyList::ResolvePointer(in.FindProperty("Value"));
    // A pointer that refers to no list leads nowhere either.
    const CPLPointerDataContainer* pointer = SPropertyList::GetPointerContainer(value);
    // Both a missing list and a pointer value with no list behind it count as nothing to add.
    if (!value || (pointer && !pointer->GetList()))
        return error.SetError("Invalid parameter: nothing to add", 1);
    std::string name = ArgText(in, "Name");
    if (ArgBool(in, "Flag")) {
        CPropertyListGuard guard(value);
        // The copy is made under the source's guard, and that guard is released before the object
        // is locked.
        value = value->Clone();
    } else if (Reaches(value, &object)) {
        return error.SetError("Cannot add a list to itself or to one of its descendants", 1);
    }
    // An empty name falls back to the added list's own name; when a copy was made, that is the
    // copy's name.
    if (name.empty()) {
        CPropertyListGuard guard(value);
        name = value->GetName();
    }
    CPropertyListGuard guard(&object);
    object.AddProperty(name, value);
    return true;
}

CContainerMethodRemove::CContainerMethodRemove() : CDynamicClassMethod("bool", {{"Name", "string", false, ""}}) {}

bool CContainerMethodRemove::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    const std::string name = ArgText(in, "Name");
    bool found = false;
    {
        CPropertyListGuard guard(&object);
        // Presence is checked first, so the result tells whether anything was deleted.
        found = object.FindProperty(name) != nullptr;
        if (found)
            object.DeleteProperty(name);
    }
    detail::ResultBool(out, found);
    return true;
}

CContainerMethodLoadFromFile::CContainerMethodLoadFromFile()
    : CDynamicClassMethod("void", {{"Name", "string", false, ""}}) {}

bool CContainerMethodLoadFromFile::Execute(SPropertyList& object, SPropertyList& in, SPropertyList&, CError& error) {
    const std::string name = ArgText(in, "Name");
    std::vector<std::string> lines;
    CError readError;
    // readError is dropped, and the caller gets only the generic message.
    if (!ReadLinesFromFile(lines, name.c_str(), false, readError))
        return error.SetError("Cannot load data from file " + Quote(name, '"', false), 1);
    CPropertyListGuard guard(&object);
    // The old children are cleared only after the read succeeded, so a failed read leaves them in
    // place.
    object.ClearProperties();
    for (size_t i = 0; i < lines.size(); ++i) {
        auto line = std::make_shared<CStringDataContainer>();
        line->FromString(lines[i]);
        // Each child is named after its line index; a three-line file gives "0", "1" and "2".
        object.AddPropertyValue(line, std::to_string(i));
    }
    return true;
}

CContainerMethodClear::CContainerMethodClear() : CDynamicClassMethod("void") {}

bool CContainerMethodClear::Execute(SPropertyList& object, SPropertyList&, SPropertyList&, CError&) {
    CPropertyListGuard guard(&object);
    object.ClearProperties();
    return true;
}

} // namespace dez::dynclass
