// printf-style formatting and number texts. Format strings written for the
// Windows C runtime keep working: the 64-bit conversions "%I64d", "%I64i",
// "%I64u", "%I64x" (with any flags, width and precision, also "%I64X" and
// "%I64o") are rewritten to the standard length modifier before printing.
// A format is always the program's own text; outside text goes in as a
// "%s" argument. No printf format attribute is declared, because the
// compiler would warn about the "%I64" forms.
// Pure functions, callable from any thread. Only StrToDouble throws
// (CException, code 1) when the text is not a number.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace dez {

// "" for a null format and for a formatting error.
std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...);

std::string Int64ToString(int64_t value);
std::string IntToString(int32_t value);
// The fill goes in front of everything, sign included: -5, 4, '0' -> "00-5".
std::string Int64ToStringPadded(int64_t value, uint32_t width, char fill);
std::string Int64ToGroupedString(int64_t value);
// 1234567 -> 1,234,567; -1234.5678 -> -1,234.5678; 1234,5 -> 1.234,5.
std::string InsertThousandsSeparators(std::string_view text);

// With a null format: "%f" without trailing zeros (1.5, 2).
std::string DoubleToString(double value, const char* format = nullptr);
// 1.500 -> 1.5, 2.000 -> 2; a text without '.' stays.
std::string RemoveTrailingZeros(std::string text);
// Accepts '.' and ',' as decimal point whatever the locale. Throws
// CException "Cannot convert \"<text>\" to double" (code 1) when the result
// is 0.0 and the text is not a decimal number; "12abc" gives 12.
double StrToDouble(std::string_view text);

std::string BoolToString(bool flag);
// Optional sign, then at least one digit and nothing else.
bool IsIntNumber(std::string_view text);
// Optional sign, then digits and at most one '.' or ',', at least one digit.
bool IsFloatNumber(std::string_view text);

} // namespace dez
