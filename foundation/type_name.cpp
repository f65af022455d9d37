/*
 * Turns type_info names into registry names: DemangleTypeName gives the readable form with every
 * '*' dropped, and GetRegisteredTypeName maps that form through the alias map returned by
 * GetTypeNameMap.
 */
#include "foundation/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "foundation/core/never_destroyed.h"

namespace dez {

TTypeNameMap& GetTypeNameMap() {
    static TNeverDestroyed<TTypeNameMap> map;
    return map.Get();
}

std::string GetRegisteredTypeName(const std::string& name) {
    const TTypeNameMap& map = GetTypeNameMap();
    auto it = map.find(name);
    return it == map.end() ? name : it->second;
}

std::string DemangleTypeName(const char* mangled) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, which the unique_ptr frees with std::free. On a
    // non-zero status the mangled text is used as it stands.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    std::string result;
    result.reserve(name.size());
    // Drops every '*', including any inside template arguments, not only the one that typeid(T*)
    // adds.
    for (char c : name)
        if (c != '*')
            result += c;
    return result;
}

} // namespace dez
