// Shared set-up of the value-method tests: an application (whose
// constructor registers the methods), calls by name, and a one-line text
// of a list (its value, or for a branch its children as "key=value;...").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "values/class_desc.h"
#include "values/method_call.h"
#include "values/tests/proplist_fixture.h"

namespace methods_test {

using dez::CError;
using dez::SPropertyList;
using dez::TPropertyListPtr;
using proplist_test::Make;

// One input: name, type, value text (applied with FromString).
struct SArg {
    const char* name;
    const char* type;
    const char* text;
};

inline TPropertyListPtr Inputs(const std::vector<SArg>& args) {
    auto in = Make("variant", "in");
    for (const SArg& arg : args)
        in->AddPropertyOfType(arg.name, arg.type)->FromStringUnlocked(arg.text);
    return in;
}

// A branch shows its children in key order, any other list its value.
inline std::string Describe(const TPropertyListPtr& list) {
    if (!list)
        return "<none>";
    if (std::string(list->GetDataContainer()->GetTypeName()) != "branch")
        return list->ToString();
    std::string text;
    for (const auto& [key, child] : list->GetChildren())
        text += (text.empty() ? "" : ";") + key + "=" + Describe(child);
    return text;
}

// "a=x;b=y" -> string children a and b of a branch.
inline TPropertyListPtr Branch(const std::string& children) {
    auto list = Make("branch", "obj");
    size_t start = 0;
    while (start < children.size()) {
        size_t end = children.find(';', start);
        if (end == std::string::npos)
            end = children.size();
        const std::string item = children.substr(start, end - start);
        const size_t eq = item.find('=');
        list->AddStringProperty(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1).c_str());
        start = end + 1;
    }
    return list;
}

struct SCall {
    bool ok = false;
    CError error;
    TPropertyListPtr in;
    TPropertyListPtr out;
    TPropertyListPtr Result() const { return out->FindProperty(dez::dynclass::kResultName); }
};

inline SCall Call(const TPropertyListPtr& object, const std::string& method, const TPropertyListPtr& in) {
    SCall call;
    call.in = in;
    call.out = Make("variant", "out");
    call.ok = dez::dynclass::CallMethod(*object, method, *call.in, *call.out, call.error);
    return call;
}

inline SCall Call(const TPropertyListPtr& object, const std::string& method, const std::vector<SArg>& args = {}) {
    return Call(object, method, Inputs(args));
}

class MethodsTest : public proplist_test::PropListTest {};

} // namespace methods_test
