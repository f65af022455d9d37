// Shared set-up of the reflection tests: an application with the
// property-list types, methods made from lambdas and a call helper.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "values/business_object.h"
#include "values/composite_containers.h"
#include "values/class_desc.h"
#include "values/class_registry.h"
#include "values/dynamic_class.h"
#include "values/method_call.h"
#include "values/tests/proplist_fixture.h"

namespace reflection_test {

using dez::CError;
using dez::SPropertyList;
using dez::TPropertyListPtr;
using dez::dynclass::CClassDesc;
using dez::dynclass::CDynamicClassMethod;
using proplist_test::Make;
using values_test::ThrownText;

using TBody = std::function<bool(SPropertyList&, SPropertyList&, SPropertyList&, CError&)>;

// A dynamic-class method whose body is a std::function, so tests can define methods inline. The
// result type defaults to "void".
class CLambdaMethod : public CDynamicClassMethod {
public:
    explicit CLambdaMethod(TBody body, const TParameters& parameters = {}, const std::string& result = "void")
        : CDynamicClassMethod(result, parameters), m_body(std::move(body)) {}
    // All four arguments go straight to the body, and its bool becomes the method's success.
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override {
        return m_body(object, in, out, error);
    }

private:
    TBody m_body;
};

inline std::shared_ptr<CLambdaMethod> Method(TBody body, const CDynamicClassMethod::TParameters& parameters = {}) {
    return std::make_shared<CLambdaMethod>(std::move(body), parameters);
}

// A method that succeeds and does nothing.
inline std::shared_ptr<CLambdaMethod> Noop(const CDynamicClassMethod::TParameters& parameters = {}) {
    return Method([](SPropertyList&, SPropertyList&, SPropertyList&, CError&) { return true; }, parameters);
}

// A list with a null data container and an empty name, used for input and output lists.
inline TPropertyListPtr NewList() {
    return std::make_shared<SPropertyList>(std::shared_ptr<dez::CDataContainer>(), std::string());
}

struct SCall {
    bool ok = false;
    CError error;
    // Each SCall starts with its own output list, so results from different calls never mix.
    TPropertyListPtr out = NewList();
};

// Invokes the method by name through CallMethod, which fills the call's output list and error, and
// returns everything in one value.
inline SCall Call(SPropertyList& object, const std::string& method, SPropertyList& in) {
    SCall call;
    call.ok = dez::dynclass::CallMethod(object, method, in, *call.out, call.error);
    return call;
}

// Convenience overload that passes a fresh empty input list.
inline SCall Call(SPropertyList& object, const std::string& method) {
    auto in = NewList();
    return Call(object, method, *in);
}

// Reads the child named kResultName from the output as a string.
inline std::string Result(const SCall& call) {
    return SPropertyList::GetString(call.out->FindProperty(dez::dynclass::kResultName));
}

class ReflectionTest : public proplist_test::PropListTest {};

} // namespace reflection_test
