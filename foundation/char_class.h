// Byte classification and case conversion for the framework's texts. Texts
// are byte strings without encoding: only ASCII bytes are digits, letters or
// printable, and only ASCII letters change case; a byte of 0x80 or above is
// none of these and stays as it is. (Same results as <cctype> in the C
// locale, without its undefined behaviour for negative chars.)
// Pure functions, callable from any thread; cannot fail.
#pragma once

namespace dez {

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsAsciiPrint(char c) { return c >= 0x20 && c <= 0x7e; }
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace dez
