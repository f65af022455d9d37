/*
 * Edits strings by taking the text by value, changing the copy and returning it. ReplaceAllInPlace
 * is the one in-place edit, and ReplaceAll and CollapseRepeated build on it. Character tests and
 * case changes come from the ASCII helpers.
 */
#include "foundation/string_edit.h"

#include "foundation/char_class.h"

namespace dez {

std::string TrimLeft(std::string text, char ch) {
    const size_t first = text.find_first_not_of(ch);
    // Text made only of ch, or empty text, gives an empty string.
    if (first == std::string::npos)
        return "";
    text.erase(0, first);
    return text;
}

std::string TrimRight(std::string text, char ch) {
    const size_t last = text.find_last_not_of(ch);
    // npos means every byte is ch, so everything is erased from 0.
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string Trim(std::string text, char ch) { return TrimLeft(TrimRight(std::move(text), ch), ch); }

std::string SetCase(std::string text, bool upper) {
    for (char& c : text)
        c = upper ? ToUpperAscii(c) : ToLowerAscii(c);
    return text;
}

char LastChar(std::string_view text) { return text.empty() ? '\0' : text.back(); }

std::string AddTrailingChar(std::string text, char ch) {
    if (text.empty() || text.back() != ch)
        text += ch;
    return text;
}

std::string RemoveLastChar(std::string text) {
    if (!text.empty())
        text.pop_back();
    return text;
}

std::string RemoveEnclosing(std::string text, char ch, bool paired) {
    if (text.empty())
        return text;
    const bool starts = text.front() == ch;
    const bool ends = text.back() == ch;
    // With paired, a lone ch counts as both ends: "\"" is erased to an empty string and the end
    // check then finds nothing left.
    if (paired && !(starts && ends))
        return text;
    if (starts)
        text.erase(0, 1);
    if (ends && !text.empty())
        text.pop_back();
    return text;
}

std::string Quote(std::string text, char q, bool force) {
    if (force || text.empty() || text.front() != q)
        text.insert(text.begin(), q);
    // Size 1 covers text that is just q, or empty text that just got q in front, so "" and "\""
    // both become a pair of quotes. "\"abc" gains only the closing quote.
    if (force || text.size() == 1 || text.back() != q)
        text += q;
    return text;
}

std::string Enclose(std::string text, const char* left, const char* right) {
    if (!left)
        return text;
    if (!right)
        right = left;
    return left + text + right;
}

std::string Reverse(std::string text) { return std::string(text.rbegin(), text.rend()); }

std::string Repeat(std::string_view text, int32_t n) {
    std::string out;
    if (n < 1)
        return out;
    // n is at least 1 here, so the cast never sees a negative count.
    out.reserve(text.size() * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        out.append(text);
    return out;
}

std::string ReplaceNonPrintable(std::string text, char ch) {
    for (char& c : text)
        if (!IsAsciiPrint(c))
            c = ch;
    return text;
}

std::string Align(std::string text, uint64_t width, char fill, uint32_t mode) {
    if (mode > 2 || text.size() == width)
        return text;
    // The single steps of each mode, counted instead of taken one by one.
    const uint64_t steps = text.size() > width ? text.size() - width : width - text.size();
    // Mode 0 puts every fill or cut at the front and mode 1 at the back. Mode 2 splits them, with
    // the back taking the odd one: "abc" to width 6 gives " abc  ", and "abcdefg" to width 4 gives
    // "bcde".
    const uint64_t back = mode == 0 ? 0 : mode == 1 ? steps : (steps + 1) / 2;
    const uint64_t front = steps - back;
    if (text.size() > width) {
        text.erase(text.size() - back);
        text.erase(0, front);
    } else {
        text.append(back, fill);
        text.insert(0, front, fill);
    }
    return text;
}

void ReplaceAllInPlace(std::string& text, std::string_view oldText, std::string_view newText) {
    // An empty old string would match at every offset, so nothing is replaced.
    if (oldText.empty())
        return;
    // Either argument may be a view into the text, which replacing moves.
    auto inside = [&text](std::string_view v) {
        return !v.empty() && v.data() >= text.data() && v.data() < text.data() + text.size();
    };
    // Copies are taken before any edit, and the call repeats on them.
    if (inside(oldText) || inside(newText)) {
        const std::string oldCopy(oldText), newCopy(newText);
        ReplaceAllInPlace(text, oldCopy, newCopy);
        return;
    }
    // With new containing old, a cascade would never end: replace each
    // original occurrence once instead.
    const bool skipInserted = newText.find(oldText) != std::string_view::npos;
    size_t p = 0;
    // Without skipInserted the search resumes at p, so bytes of a replacement can match again:
    // "xyy" with "xy" replaced by "x" becomes "x".
    while ((p = text.find(oldText, p)) != std::string::npos) {
        text.replace(p, oldText.size(), newText);
        if (skipInserted)
            p += newText.size();
    }
}

std::string ReplaceAll(std::string text, std::string_view oldText, std::string_view newText) {
    ReplaceAllInPlace(text, oldText, newText);
    return text;
}

std::string CollapseRepeated(std::string text, std::string_view unit) {
    if (unit.empty())
        return text;
    const std::string twice = std::string(unit) + std::string(unit);
    // Repeats until no doubled unit is left, so "a///b" with unit "/" ends as "a/b".
    while (text.find(twice) != std::string::npos)
        ReplaceAllInPlace(text, twice, unit);
    return text;
}

std::string MaskOccurrences(std::string text, std::string_view sub, char fill) {
    if (sub.find_first_not_of(fill) == std::string_view::npos)
        return text; // empty, or masking would recreate it: nothing to change
    size_t p = 0;
    while ((p = text.find(sub, p)) != std::string::npos) {
        // For example, "aa*" with sub "a*" and fill '*': masking at 1 gives "a**", and rewinding
        // to 0 finds "a*" again and gives "***". Each replacement turns at least one non-fill byte
        // into fill, so the loop ends.
        text.replace(p, sub.size(), sub.size(), fill);
        // Starting over from the beginning finds nothing new before an
        // occurrence that overlaps the bytes just written.
        p = p + 1 >= sub.size() ? p + 1 - sub.size() : 0;
    }
    return text;
}

} // namespace dez
