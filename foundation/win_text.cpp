/*
 * Narrows wide Windows texts to byte strings. BSTRToString takes the low byte of each of the
 * SysStringLen code units. WideToString first copies a NUL-terminated text into a CBstr so that
 * the same narrowing applies, then trims the trailing line end. GetErrorText passes the looked-up
 * Win32 message through WideToString.
 */
#include "foundation/win_text.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "foundation/string_compare.h"
#include "platform/com_error.h"
#include "platform/win_error_text.h"

namespace hul {

std::string BSTRToString(BSTR text) {
    const UINT len = SysStringLen(text);
    std::string out;
    out.reserve(len);
    for (UINT i = 0; i < len; ++i)
        out.push_back(static_cast<char>(text[i] & 0xFF));
    return out;
}

std::string BSTRToString(const CBstr& text) { return BSTRToString(text.Get()); }

std::string WideToString(const OLECHAR* text) {
    if (!text)
        return std::string();
    // The copy ends at the first NUL, so the narrowed text does too.
    CBstr copy(SysAllocString(text));
    if (!copy.Get())
        _com_issue_error(E_OUTOFMEMORY);
    std::string out = BSTRToString(copy);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool BstrTextEqual(BSTR a, BSTR b, uint32_t mode) { return dez::StrEqual(BSTRToString(a), BSTRToString(b), mode); }

std::string GetModuleFilePath() {
    // PATH_MAX is the longest name the kernel resolves; a result that fills
    // the buffer may be cut, so it counts as none.
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A result that fills the buffer may be cut, so it is treated like a failure.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return std::string();
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string GetErrorText(uint32_t code) {
    static const char* const kUnknown = "-<UNKNOWN>-";
    try {
        std::u16string text;
        if (!platform::LookupWin32ErrorText(code, text))
            return kUnknown;
        return WideToString(text.c_str());
    } catch (...) {
        return kUnknown;
    }
}

}  // namespace hul
