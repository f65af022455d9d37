/*
 * Maps an HRESULT to its message text. Bare Win32 codes, and HRESULTs that wrap a Win32 code, go
 * to the Win32 table. Other codes must match an entry in kTexts, which gets a CR LF appended. When
 * nothing matches, the result is false with out left empty.
 */
#include "platform/hresult.h"

#include "platform/win_error_text.h"

namespace platform {
namespace {

struct SHResultText {
    HRESULT hr;
    const char16_t* text;
};

// Codes outside the Win32 facility; the others come from the Win32 table.
constexpr SHResultText kTexts[] = {
    {E_POINTER, u"Invalid pointer"},
    {E_FAIL, u"Unspecified error"},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {DISP_E_TYPEMISMATCH, u"Type mismatch."},
    {DISP_E_BADVARTYPE, u"Bad variable type."},
    {DISP_E_OVERFLOW, u"Out of present range."},
    {DISP_E_BADINDEX, u"Invalid index."},
    {DISP_E_ARRAYISLOCKED, u"Memory is locked."},
};

}  // namespace

bool LookupHResultText(HRESULT hr, std::u16string& out) {
    out.clear();
    const uint32_t code = static_cast<uint32_t>(hr);
    // Values below 0x10000 are taken as bare Win32 codes.
    if (code < 0x10000u) return LookupWin32ErrorText(code, out);
    // Strips the wrapping, so 0x80070005 becomes Win32 code 5.
    if ((code & 0xFFFF0000u) == 0x80070000u) return LookupWin32ErrorText(code & 0xFFFFu, out);
    for (const auto& e : kTexts) {
        if (e.hr == hr) {
            out = e.text;
            out += u"\r\n";
            return true;
        }
    }
    return false;
}

}  // namespace platform
