/*
 * Renders a long value as its 32-bit pattern of '0' and '1' characters; the guard covers only the
 * read.
 */
#include "values/number_methods.h"

#include <cstdint>
#include <string>

#include "values/method_support.h"

namespace dez::dynclass {

CLongMethodGetBits::CLongMethodGetBits() : CDynamicClassMethod("string") {}

bool CLongMethodGetBits::Execute(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
    uint32_t bits = 0;
    {
        CPropertyListGuard guard(&object);
        bits = static_cast<uint32_t>(object.GetDataContainer()->GetLong());
    }
    std::string text(32, '0');
    for (size_t i = 0; i < 32; ++i)
        if (bits & (uint32_t{1} << (31 - i)))
            text[i] = '1';
    detail::ResultText(out, text);
    return true;
}

} // namespace dez::dynclass
