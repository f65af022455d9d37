// Narrow texts from the wide texts of the Windows interfaces: BSTRs and
// wide C strings become byte strings, plus the system texts the service
// host shows (the message text of a Win32 error code, the program's file).
//
// Narrowing takes the low byte of every 16-bit code unit of the whole text,
// so U+0000..U+00FF become their Latin-1 bytes and higher characters their
// low byte; tabs, line ends and embedded NULs are kept. Texts of the system
// (WideToString, GetErrorText) end in a line end that nobody wants in a
// value or a log line: those calls drop the trailing run of CR and LF.
//
// CBstr owns one BSTR (move-only, freed on destruction). Stateless
// functions, any thread. WideToString throws _com_error(E_OUTOFMEMORY) when
// the copy cannot be allocated; the others do not throw.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bstr.h"

namespace hul {

class CBstr {
public:
    CBstr() = default;
    // Takes ownership of `owned` (null is the empty text).
    explicit CBstr(BSTR owned) noexcept : m_bstr(owned) {}
    CBstr(CBstr&& other) noexcept : m_bstr(other.Detach()) {}
    CBstr& operator=(CBstr&& other) noexcept {
        if (this != &other) {
            SysFreeString(m_bstr);
            m_bstr = other.Detach();
        }
        return *this;
    }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    ~CBstr() { SysFreeString(m_bstr); }

    BSTR Get() const noexcept { return m_bstr; }
    UINT Length() const noexcept { return SysStringLen(m_bstr); }
    // Gives up ownership; the caller frees the result.
    BSTR Detach() noexcept {
        BSTR b = m_bstr;
        m_bstr = nullptr;
        return b;
    }

private:
    BSTR m_bstr = nullptr;
};

// The whole text, each code unit narrowed to its low byte; "" for null.
// The BSTR stays the caller's.
std::string BSTRToString(BSTR text);
std::string BSTRToString(const CBstr& text);

// The NUL-terminated wide text narrowed as above, without its trailing CR
// and LF characters; "" for null.
std::string WideToString(const OLECHAR* text);

// dez::StrEqual of the two narrow texts under the compare mode (1 exact,
// other values ignore ASCII case). The BSTRs stay the caller's.
bool BstrTextEqual(BSTR a, BSTR b, uint32_t mode);

// The full file name of the running program (from /proc/self/exe); "" when
// the system gives none.
std::string GetModuleFilePath();

// The system's message text for a Win32 error code without its line end;
// "-<UNKNOWN>-" for a code without a text. Never fails.
std::string GetErrorText(uint32_t code);

}  // namespace hul
