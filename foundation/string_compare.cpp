/*
 * Compares and searches text, where mode 1 works on raw bytes and every other mode on ASCII
 * upper-cased bytes. Less gives the order for the map comparator. StrEqual and StartsWith test
 * equality. StrFind and FindExpr locate patterns, FindExpr with '#' and '@' wildcards.
 */
#include "foundation/string_compare.h"

#include <cstring>

#include "foundation/char_class.h"

namespace dez {

namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ToUpperAscii(c);
    return out;
}

} // namespace

bool CStrCmp::Less(std::string_view a, std::string_view b, uint32_t mode) {
    if (mode == 1)
        return a < b; // char_traits<char> compares as unsigned char
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // As signed char, byte 0xC3 is -61 and sorts before 'A' (65), the reverse of an unsigned
        // compare.
        const auto ca = static_cast<signed char>(ToUpperAscii(a[i]));
        const auto cb = static_cast<signed char>(ToUpperAscii(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    // When the strings are equal over the shorter length, the shorter one sorts first, so "AB" is
    // less than "abc" ignoring case.
    return a.size() < b.size();
}

bool StrEqual(std::string_view a, std::string_view b, uint32_t mode) {
    if (a.size() != b.size())
        return false;
    if (mode == 1)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToUpperAscii(a[i]) != ToUpperAscii(b[i]))
            return false;
    return true;
}

bool StartsWith(std::string_view text, std::string_view prefix, uint32_t mode) {
    if (prefix.size() > text.size())
        return false;
    return StrEqual(text.substr(0, prefix.size()), prefix, mode);
}

size_t StrFind(std::string_view text, std::string_view pattern, uint32_t mode, size_t from) {
    if (mode == 1)
        return text.find(pattern, from);
    // Upper-casing maps each byte to one byte, so offsets found in the copies are offsets in the
    // original text.
    return std::string_view(Upper(text)).find(Upper(pattern), from);
}

int64_t FindExpr(std::string_view text, std::string_view pattern, int64_t from, bool fullLength) {
    // From at or past the end gives -1 even for an empty pattern. With fullLength, only a from of
    // 0 can match, since start plus the pattern length must fit.
    if (from < 0 || static_cast<uint64_t>(from) >= text.size())
        return -1;
    if (fullLength && text.size() != pattern.size())
        return -1;
    auto matches = [](char p, char c) {
        if (p == c)
            return true;
        if (p == '#')
            return IsAsciiDigit(c);
        if (p == '@')
            return IsAsciiAlpha(c);
        return false;
    };
    // For example, "##-@" in "ab12-x": starts 0 and 1 fail on a letter, and start 2 matches "12-x"
    // and gives 2.
    for (size_t start = static_cast<size_t>(from); start + pattern.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < pattern.size() && matches(pattern[i], text[start + i]))
            ++i;
        if (i == pattern.size())
            return static_cast<int64_t>(start);
    }
    return -1;
}

} // namespace dez
