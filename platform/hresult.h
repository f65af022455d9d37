// HRESULT, the status of the OLE Automation calls: negative is a failure,
// zero or positive a success. Stands in for the Windows codes that the value
// calls return; the numbers are those of Windows.
//
// Texts: LookupHResultText gives a code's message text the way the Windows
// message table does, ending in "\r\n". A code of the Win32 facility
// (0x8007xxxx, see HRESULT_FROM_WIN32) and a small non-negative code
// (below 0x10000, read as a Win32 error code, so S_OK gives "The operation
// completed successfully." and S_FALSE "Incorrect function.", as on Windows)
// take the text of the Win32 error table. Without a text the result is false
// and `out` is left empty. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A Win32 error code as an HRESULT of the Win32 facility; 0 stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t code) {
    return static_cast<int32_t>(code) <= 0 ? static_cast<HRESULT>(code)
                                           : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}

namespace platform {

bool LookupHResultText(HRESULT hr, std::u16string& out);

}  // namespace platform
