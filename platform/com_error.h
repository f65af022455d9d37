// _com_error, the exception that the COM support of Windows throws for a
// failed HRESULT; the value code throws it where a failing value call cannot
// be reported otherwise. Error() gives the HRESULT, ErrorMessage() its
// message text without the trailing "\r\n" ("Unknown error 0x" and the code
// in upper-case hexadecimal when there is no text), what() the same text
// narrowed to bytes (each code unit's low byte). Immutable once thrown; the
// text is built in the constructor, which fails only for lack of memory.
#pragma once

#include <exception>
#include <string>

#include "platform/hresult.h"

class _com_error : public std::exception {
public:
    explicit _com_error(HRESULT hr);

    HRESULT Error() const noexcept { return m_hr; }
    const char16_t* ErrorMessage() const noexcept { return m_message.c_str(); }
    const char* what() const noexcept override { return m_narrow.c_str(); }

private:
    HRESULT m_hr;
    std::u16string m_message;
    std::string m_narrow;
};

// Throws _com_error(hr).
[[noreturn]] void _com_issue_error(HRESULT hr);
