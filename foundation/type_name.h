// Registry names of types: the run-time name of a pointer to T without "*"
// (demangled here), passed through the process-wide alias map. The names are
// map keys inside the process and never leave it. The alias map is built on
// first use, written only during static initialisation and read afterwards
// without a lock.
#pragma once

#include <map>
#include <string>
#include <typeinfo>

#include "foundation/string_compare.h"

namespace dez {

using TTypeNameMap = std::map<std::string, std::string, CStrCmp>;

TTypeNameMap& GetTypeNameMap();
// The alias stored under the name, or the name itself.
std::string GetRegisteredTypeName(const std::string& name);
// The readable form of a type_info name, every "*" removed.
std::string DemangleTypeName(const char* mangled);

template <typename T>
std::string GetTypeName() {
    return GetRegisteredTypeName(DemangleTypeName(typeid(T*).name()));
}

template <typename T>
std::string GetClassName() {
    return GetTypeName<T>();
}

} // namespace dez
