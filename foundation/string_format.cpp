/*
 * Builds texts from printf-style formats and numbers, and checks and reads number texts. Format
 * collects its arguments for FormatV, which rewrites any "%I64" conversions and then runs
 * vsnprintf twice: once to measure, once to write into a string of that size. Every integer text
 * comes from Int64ToString, and grouping works on the finished text. StrToDouble parses with the C
 * library and uses IsFloatNumber to tell a real zero from a failed parse.
 */
#include "foundation/string_format.h"

#include <charconv>
#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/char_class.h"
#include "foundation/core/exception.h"
#include "foundation/string_edit.h"

namespace dez {

namespace {

// The length modifier of int64_t on this platform ("l" or "ll").
std::string_view Int64LengthModifier() {
    // PRId64 is the modifier followed by 'd', so dropping the last byte leaves "l" or "ll".
    constexpr std::string_view d = PRId64;
    return d.substr(0, d.size() - 1);
}

bool IsIntConversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
}

// Rewrites every "%<flags/width/precision>I64<conversion>" to the standard
// modifier; everything else is copied as it is.
std::string RewriteInt64Conversions(const char* format) {
    std::string out;
    const size_t n = std::strlen(format);
    out.reserve(n + 8);
    size_t i = 0;
    while (i < n) {
        const char c = format[i];
        out += c;
        ++i;
        if (c != '%')
            continue;
        // A "%%" is copied as a pair so that its second '%' does not open a conversion.
        if (i < n && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        while (i < n && std::strchr("-+ #0'123456789.*", format[i]) != nullptr)
            out += format[i++];
        // The bound makes sure the conversion byte exists. For "%08I64x" the output so far is
        // "%08", the modifier is added and "I64" is skipped. The next pass copies 'x' as a plain
        // byte.
        if (i + 3 < n && format[i] == 'I' && format[i + 1] == '6' && format[i + 2] == '4' &&
            IsIntConversion(format[i + 3])) {
            out += Int64LengthModifier();
            i += 3;
        }
    }
    return out;
}

} // namespace

std::string FormatV(const char* format, va_list args) {
    if (!format)
        return "";
    std::string rewritten;
    // The rewritten copy lives to the end of the function, so format stays valid for both
    // vsnprintf calls.
    if (std::strstr(format, "I64") != nullptr) {
        rewritten = RewriteInt64Conversions(format);
        format = rewritten.c_str();
    }
    va_list measure;
    // vsnprintf consumes the list it reads, and args is needed again for the write.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return "";
    std::string out(static_cast<size_t>(length), '\0');
    // Writes length bytes plus the terminator std::string already holds.
    const int written = std::vsnprintf(out.data(), out.size() + 1, format, args);
    if (written != length)
        return "";
    return out;
}

std::string Format(const char* format, ...) {
    if (!format)
        return "";
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

// Same text as "%I64i", without going through printf.
std::string Int64ToString(int64_t value) {
    // The longest int64_t text, the minimum with its sign, is 20 bytes. to_chars writes no
    // terminator, so the text ends at result.ptr.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string IntToString(int32_t value) { return Int64ToString(value); }

std::string Int64ToStringPadded(int64_t value, uint32_t width, char fill) {
    std::string text = Int64ToString(value);
    if (text.size() < width)
        text.insert(0, width - text.size(), fill);
    return text;
}

std::string Int64ToGroupedString(int64_t value) { return InsertThousandsSeparators(Int64ToString(value)); }

std::string InsertThousandsSeparators(std::string_view text) {
    // Leading non-digits (signs and the like) stay in front as they are.
    size_t lead = 0;
    while (lead < text.size() && !IsAsciiDigit(text[lead]))
        ++lead;
    std::string_view number = text.substr(lead);

    // A '.' is the decimal point; without one, the last ',' is, and the groups are then separated
    // by '.'. So "1234,5" gives integer "1234" and fraction ",5" (point included), which makes
    // "1.234,5".
    size_t point = number.rfind('.');
    char separator = ',';
    if (point == std::string_view::npos) {
        point = number.rfind(',');
        if (point != std::string_view::npos)
            separator = '.';
    }
    const std::string_view integer = point == std::string_view::npos ? number : number.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : number.substr(point);

    // Groups of three from the right; no separator before the leftmost group.
    std::string out;
    out.reserve(text.size() + integer.size() / 3);
    out.append(text.substr(0, lead));
    // The leftmost group holds the digits left over after groups of three, or three when the count
    // divides evenly. "123456" gives head 3, then ",456". An empty integer gives 0 and no loop.
    const size_t head = integer.size() % 3 == 0 && !integer.empty() ? 3 : integer.size() % 3;
    out.append(integer.substr(0, head));
    for (size_t i = head; i < integer.size(); i += 3) {
        out += separator;
        out.append(integer.substr(i, 3));
    }
    out.append(fraction);
    return out;
}

std::string DoubleToString(double value, const char* format) {
    if (format)
        return Format(format, value);
    // "%f" gives six decimals, so 2.0 prints as "2.000000" and is cut to "2".
    return RemoveTrailingZeros(Format("%f", value));
}

std::string RemoveTrailingZeros(std::string text) {
    // Only texts with a '.' are cut, so "100" keeps its zeros. A text whose decimal point is ','
    // is left as it is.
    if (text.find('.') == std::string::npos)
        return text;
    while (!text.empty()) {
        const char last = text.back();
        if (last == '0') {
            text.pop_back();
        } else {
            if (last == '.')
                text.pop_back();
            break;
        }
    }
    return text;
}

double StrToDouble(std::string_view text) {
    const lconv* conv = std::localeconv();
    // The first byte of the current C locale's decimal point, or '.' when none is reported. The
    // other separator byte is turned into it, so "1,5" and "1.5" read alike.
    const char point = conv && conv->decimal_point && conv->decimal_point[0] ? conv->decimal_point[0] : '.';
    const char other = point == ',' ? '.' : ',';
    std::string copy(text);
    for (char& c : copy)
        if (c == other)
            c = point;
    // atof returns 0.0 both for a zero and for text it cannot read, so only a zero result is
    // checked against the original text: "0,0" passes and "abc" throws.
    const double value = std::atof(copy.c_str());
    if (value == 0.0 && !IsFloatNumber(text))
        throw CException("Cannot convert " + Quote(std::string(text), '"', false) + " to double", 1);
    return value;
}

std::string BoolToString(bool flag) { return flag ? "true" : "false"; }

bool IsIntNumber(std::string_view text) {
    size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        i = 1;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!IsAsciiDigit(text[i]))
            return false;
    return true;
}

bool IsFloatNumber(std::string_view text) {
    size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        i = 1;
    size_t digits = 0;
    size_t separators = 0;
    for (; i < text.size(); ++i) {
        if (IsAsciiDigit(text[i]))
            ++digits;
        else if (text[i] == '.' || text[i] == ',')
            ++separators;
        else
            return false;
    }
    // A lone sign or separator has no digit and fails; "1.2,3" has two separators and fails.
    return digits > 0 && separators <= 1;
}

} // namespace dez
