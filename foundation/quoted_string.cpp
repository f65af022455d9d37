/*
 * Splits a text into the parts between opening and closing marks in one left-to-right walk,
 * recording each part when its closing mark is found; Mask reuses that parse to overwrite the
 * closed parts.
 */
#include "foundation/quoted_string.h"

#include <algorithm>
#include <cstring>

namespace dez {

bool CQuotedString::Parse(const std::string& text, const std::string& openingMark, const std::string& closingMark) {
    m_parts.clear();
    Clear();
    const bool nests = openingMark != closingMark;
    // The walk ends at the first NUL, as on a C string.
    const size_t end = std::min(text.size(), std::strlen(text.c_str()));
    auto at = [&](size_t p, const std::string& mark) {
        return p + mark.size() <= end && text.compare(p, mark.size(), mark) == 0;
    };

    std::vector<size_t> open;
    size_t p = 0;
    while (p < end) {
        const size_t s = p;
        // With equal marks the opening test is skipped while a part is open, so the same mark
        // alternately opens and closes.
        if (at(p, openingMark) && (nests || open.empty())) {
            p += openingMark.size();
            open.push_back(p);
        }
        if (at(p, closingMark)) {
            if (open.empty() || p >= end) {
                Set("Not opened " + closingMark, 1);
            } else {
                const size_t t = open.back();
                open.pop_back();
                // The start is the offset after the opening mark, so the part holds no marks: text
                // "(ab)" gives part "ab" at 1.
                m_parts.push_back({text.substr(t, p - t), static_cast<uint32_t>(t), 1});
                p += closingMark.size();
            }
        }
        // No mark matched here: step one byte.
        if (p == s)
            ++p;
    }
    if (!open.empty()) {
        Set("Not closed " + openingMark, 2);
        for (const size_t t : open)
            m_parts.push_back({text.substr(t, end - t), static_cast<uint32_t>(t), 0});
    }
    return GetCode() == 0;
}

std::string CQuotedString::Mask(const std::string& text, const std::string& openingMark,
                                const std::string& closingMark, char fill, bool withMarks) {
    // Skips parsing when the opening mark cannot occur.
    if (openingMark.size() > text.size() || (!openingMark.empty() && text.find(openingMark) == std::string::npos))
        return text;
    CQuotedString parser;
    parser.Parse(text, openingMark, closingMark);
    std::string masked = text;
    for (const SPart& part : parser.GetParts()) {
        if (!part.closed)
            continue;
        size_t from = part.start;
        size_t to = from + part.text.size();
        if (withMarks) {
            from -= openingMark.size();
            to += closingMark.size();
        }
        // Overwrites in place with the same length: "x(ab)y" with fill '*' becomes "x(**)y", or
        // "x****y" with withMarks.
        masked.replace(from, to - from, to - from, fill);
    }
    return masked;
}

} // namespace dez
