/*
 * Finds the word that ends just before a position or starts at one. The scan walks away from the
 * position until it meets a separator that is not listed as an exception, and blanks next to the
 * position are taken into the result.
 */
#include "script/words.h"

#include <cstring>

namespace dez::script {

namespace {

// strchr also matches the terminating NUL, so '\0' is ruled out first.
bool EndsWord(char c, const char* separators, const char* exceptions) {
    if (c == '\0' || !std::strchr(separators, c))
        return false;
    return !exceptions || !std::strchr(exceptions, c);
}

} // namespace

// With kSeparators, text "x=ab  " and pos 6, the scan takes both blanks, then "ab", and stops at
// '='. The result is "ab  ".
std::string GetWordBefore(const char* text, int pos, const char* separators, const char* exceptions) {
    if (!text || pos < 1)
        return {};
    const int length = static_cast<int>(std::strlen(text));
    const int end = pos <= length ? pos : length;
    int start = end;
    bool blanksOnly = true;
    for (int i = end - 1; i >= 0; --i) {
        const char c = text[i];
        if (!(blanksOnly && c == ' ')) {
            if (EndsWord(c, separators, exceptions))
                break;
            blanksOnly = false;
        }
        start = i;
    }
    return std::string(text + start, static_cast<size_t>(end - start));
}

// Mirrors GetWordBefore going forward: text " ab=c" at pos 0 gives " ab". A pos at or past the end
// gives an empty text.
std::string GetWordAfter(const char* text, int pos, const char* separators, const char* exceptions) {
    if (!text || pos < 0)
        return {};
    const int length = static_cast<int>(std::strlen(text));
    if (pos >= length)
        return {};
    int end = pos;
    bool blanksOnly = true;
    for (int i = pos; i < length; ++i) {
        const char c = text[i];
        if (!(blanksOnly && c == ' ')) {
            if (EndsWord(c, separators, exceptions))
                break;
            blanksOnly = false;
        }
        end = i + 1;
    }
    return std::string(text + pos, static_cast<size_t>(end - pos));
}

} // namespace dez::script
