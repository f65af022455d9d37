/*
 * Checks the message texts that LookupWin32ErrorText and LookupHResultText return, and the
 * _com_error exception built on them. Known codes give the system wording ending in CRLF, and
 * unknown codes give false with the output cleared. An HRESULT is found in its own table or, in
 * the Win32 facility, through the Win32 table. _com_error then carries the code, strips the line
 * end and falls back to an "Unknown error" text with the code in hex.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com_error.h"
#include "platform/win_error_text.h"
#include "platform/tests/test_variant.h"

namespace {

using test::Narrow;

TEST(Win32ErrorText, KnownCodesEndInCrLf) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, "The operation completed successfully.\r\n"},
        {2, "The system cannot find the file specified.\r\n"},
        {3, "The system cannot find the path specified.\r\n"},
        {5, "Access is denied.\r\n"},
        {6, "The handle is invalid.\r\n"},
        {87, "The parameter is incorrect.\r\n"},
        {183, "Cannot create a file when that file already exists.\r\n"},
        {259, "No more data is available.\r\n"},
        {997, "Overlapped I/O operation is in progress.\r\n"},
        {1051, "A stop control has been sent to a service that other running services are dependent on.\r\n"},
        {1056, "An instance of the service is already running.\r\n"},
        {1060, "The specified service does not exist as an installed service.\r\n"},
        {1062, "The service has not been started.\r\n"},
        {1063, "The service process could not connect to the service controller.\r\n"},
        {1073, "The specified service already exists.\r\n"},
        {1077, "No attempts to start the service have been made since the last boot.\r\n"},
        {1083, "The executable program that this service is configured to run in does not implement the service.\r\n"},
        {1722, "The RPC server is unavailable.\r\n"},
        {10061, "No connection could be made because the target machine actively refused it.\r\n"},
    };
    for (const auto& c : cases) {
        std::u16string text;
        ASSERT_TRUE(platform::LookupWin32ErrorText(c.code, text)) << c.code;
        // Narrow keeps ASCII unchanged, so comparing with the plain literals is exact.
        EXPECT_EQ(Narrow(text), c.text);
    }
}

TEST(Win32ErrorText, UnknownCodesHaveNone) {
    for (uint32_t code : {7u, 1074u, 9999u, 0x80004005u, 0xFFFFFFFFu}) {
        // The output starts non-empty to show that a miss clears it rather than leaving old text.
        std::u16string text = u"left over";
        EXPECT_FALSE(platform::LookupWin32ErrorText(code, text)) << code;
        EXPECT_TRUE(text.empty());
    }
}

TEST(HResultText, OwnCodesAndWin32Facility) {
    const struct {
        HRESULT hr;
        const char* text;  // nullptr: none
    } cases[] = {
        {S_OK, "The operation completed successfully.\r\n"},
        {S_FALSE, "Incorrect function.\r\n"},
        {E_FAIL, "Unspecified error\r\n"},
        {E_POINTER, "Invalid pointer\r\n"},
        {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation.\r\n"},
        {E_INVALIDARG, "The parameter is incorrect.\r\n"},
        {DISP_E_TYPEMISMATCH, "Type mismatch.\r\n"},
        {DISP_E_OVERFLOW, "Out of present range.\r\n"},
        {DISP_E_BADVARTYPE, "Bad variable type.\r\n"},
        {DISP_E_BADINDEX, "Invalid index.\r\n"},
        {DISP_E_ARRAYISLOCKED, "Memory is locked.\r\n"},
        {HRESULT_FROM_WIN32(2), "The system cannot find the file specified.\r\n"},
        {HRESULT_FROM_WIN32(1060), "The specified service does not exist as an installed service.\r\n"},
        {static_cast<HRESULT>(0x80040200u), nullptr},
        {HRESULT_FROM_WIN32(7), nullptr},
    };
    for (const auto& c : cases) {
        std::u16string text;
        // For cases without text the result must be false and the text left empty.
        EXPECT_EQ(platform::LookupHResultText(c.hr, text), c.text != nullptr) << std::hex << c.hr;
        EXPECT_EQ(Narrow(text), c.text ? c.text : "");
    }
    // HRESULT_FROM_WIN32 keeps 0 as success, turns 5 into 0x80070005 by setting the failure bit
    // and the Win32 facility, and passes through a value that already has the failure bit.
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_EQ(HRESULT_FROM_WIN32(5), static_cast<HRESULT>(0x80070005u));
    EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<uint32_t>(E_FAIL)), E_FAIL);  // already an HRESULT
    // S_FALSE counts as success even though its text is that of Win32 error 1.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
}

TEST(ComError, CarriesTheCodeAndItsTextWithoutLineEnd) {
    try {
        _com_issue_error(DISP_E_TYPEMISMATCH);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(Narrow(e.ErrorMessage()), "Type mismatch.");
        // what() gives the same text as ErrorMessage, also without the CRLF.
        EXPECT_STREQ(e.what(), "Type mismatch.");
    }
    const _com_error unknown(static_cast<HRESULT>(0x80040200u));
    // A code with no text gets a generic message with the code as eight hex digits.
    EXPECT_EQ(Narrow(unknown.ErrorMessage()), "Unknown error 0x80040200");
    // A copy keeps the code of the original.
    const _com_error copy = unknown;
    EXPECT_EQ(copy.Error(), unknown.Error());
    EXPECT_EQ(Narrow(_com_error(E_OUTOFMEMORY).ErrorMessage()),
              "Not enough memory resources are available to complete this operation.");
}

}  // namespace
