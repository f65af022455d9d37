/*
 * Keeps each BSTR in one malloc block made of a 4-byte byte count, then the code units, then a NUL
 * unit. The BSTR points just past the count, so Block steps back to the block's start, both for
 * free and for reading the length.
 */
#include "platform/bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

char* Block(BSTR bstr) { return reinterpret_cast<char*>(bstr) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    UINT len = 0;
    while (psz[len]) ++len;
    return SysAllocStringLen(psz, len);
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT len) {
    // Refuses any len whose count, prefix and NUL together would pass UINT32_MAX, so bytes always
    // fits the uint32_t prefix and the malloc size cannot wrap.
    if (len > (UINT32_MAX - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
    const size_t bytes = size_t{len} * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const uint32_t prefix = static_cast<uint32_t>(bytes);
    std::memcpy(block, &prefix, kPrefix);
    BSTR text = reinterpret_cast<BSTR>(block + kPrefix);
    if (pch)
        std::memcpy(text, pch, bytes);
    else
        std::memset(text, 0, bytes);
    text[len] = 0;
    return text;
}

void SysFreeString(BSTR bstr) {
    if (bstr) std::free(Block(bstr));
}

UINT SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, Block(bstr), kPrefix);
    return bytes;
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }
