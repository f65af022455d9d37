/*
 * Registers the methods of the built-in value types and the container methods on their class
 * descriptions. A static initializer installs two application construction hooks before main, so
 * every application that is constructed runs both registrations. Registration goes either by class
 * name through the class registry or directly on a given description, and each call's error is
 * discarded. The exported anchor constant gives the linker a symbol to pull this file in by, so
 * the hooks are installed.
 */
#include "values/value_methods.h"

#include <memory>

#include "runtime/application.h"
#include "values/branch_methods.h"
#include "values/buffer_methods.h"
#include "values/class_desc.h"
#include "values/date_methods.h"
#include "values/index_operators.h"
#include "values/number_methods.h"
#include "values/string_methods.h"

namespace dez::dynclass {

namespace {

// Registers a fresh instance of T by class name, and ignores any error, including one for a class
// not found.
template <typename T>
void Register(const char* className, const char* methodName) {
    CError ignored;
    CClassDesc::RegisterMethodOfClass(methodName, className, std::make_shared<T>(), ignored);
}

// Same as the above, but on a description the caller already holds.
template <typename T>
void Register(CClassDesc& desc, const char* methodName) {
    CError ignored;
    desc.RegisterMethod(methodName, std::make_shared<T>(), ignored);
}

void BuiltInMethodsHook(application::CApplication&) { RegisterValueTypeMethods(); }
// Container methods are only added to "branch", and only when that class exists when the hook
// runs.
void ContainerMethodsHook(application::CApplication&) { RegisterContainerMethodsFor("branch"); }

// Runs during static initialization, so the hooks are set before any application is constructed.
const bool g_hooksInstalled = [] {
    application::SetConstructionHook(application::EConstructionStep::BuiltInMethods, &BuiltInMethodsHook);
    application::SetConstructionHook(application::EConstructionStep::ContainerMethods, &ContainerMethodsHook);
    return true;
}();

} // namespace

// Reading g_hooksInstalled keeps that initializer referenced from code that callers use.
void RegisterValueTypeMethods() {
    (void)g_hooksInstalled;
    Register<CStringMethodSize>("string", "Size");
    Register<CStringMethodIsEmpty>("string", "IsEmpty");
    Register<CStringMethodFind>("string", "Find");
    Register<CStringMethodFindExpr>("string", "FindExpr");
    Register<CStringMethodSplit>("string", "Split");
    Register<CStringMethodSubstr>("string", "Substr");
    Register<CStringMethodReplace>("string", "Replace");
    Register<CStringMethodSetSubstr>("string", "SetSubstr");
    Register<CStringOperatorSquareBrackets>("string", "[]");
    Register<CStringMethodReverse>("string", "Reverse");
    Register<CStringMethodTrim>("string", "Trim");
    Register<CStringMethodSetCase>("string", "SetCase");
    Register<CStringMethodToUpperCase>("string", "ToUpperCase");
    Register<CStringMethodToLowerCase>("string", "ToLowerCase");
    Register<CDateMethodFromString>("date", "FromString");
    Register<CDateMethodIsGood>("date", "IsGood");
    Register<CArrayOperatorSquareBrackets>("array", "[]");
    Register<CLongMethodGetBits>("long", "GetBits");
    Register<CBufferMethodLoadFromFile>("buffer", "LoadFromFile");
}

void RegisterContainerMethods(CClassDesc& desc) {
    Register<CContainerMethodSize>(desc, "Size");
    Register<CContainerMethodAdd>(desc, "Add");
    Register<CContainerMethodRemove>(desc, "Remove");
    Register<CContainerMethodLoadFromFile>(desc, "LoadFromFile");
    Register<CContainerMethodClear>(desc, "Clear");
    Register<CContainerOperatorSquareBrackets>(desc, "[]");
}

// FindClass gives null for an unknown name, and then nothing is registered.
void RegisterContainerMethodsFor(const std::string& className) {
    if (CClassDesc* desc = CClassDesc::FindClass(className))
        RegisterContainerMethods(*desc);
}

} // namespace dez::dynclass

// Linked into every program that uses the values library (see
// values/CMakeLists.txt), so that the hooks above are installed.
extern "C" const int vorn_value_methods_anchor = 0;
