// CQuotedString finds the parts of a text that stand between an opening and
// a closing mark: quotes (both marks the same: parts do not nest) or
// brackets (different marks: parts nest). Parts are listed in the order in
// which they close, an inner part before the one around it, unclosed parts
// last. Its own error is the parse error: "Not opened <closing mark>"
// (code 1) for a closing mark with nothing open, "Not closed <opening
// mark>" (code 2) for parts still open at the end; the last one found wins.
// The walk stops at the first NUL byte. Mask overwrites the closed parts so
// that searches for delimiters skip them.
// One thread at a time; Parse reports through the error, nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/error.h"

namespace dez {

class CQuotedString : public CError {
public:
    struct SPart {
        std::string text; // between the marks, or to the end of the text
        uint32_t start = 0; // offset of the first byte after the opening mark
        uint8_t closed = 0; // 1 when a closing mark ended the part
    };

    // Clears the parts and the error; true when no error was found.
    bool Parse(const std::string& text, const std::string& openingMark, const std::string& closingMark);

    // A copy of the text (same length) with the bytes of every closed part
    // overwritten by fill, with withMarks also the marks around it. The text
    // comes back unchanged when it holds no opening mark.
    static std::string Mask(const std::string& text, const std::string& openingMark, const std::string& closingMark,
                            char fill, bool withMarks);

    const std::vector<SPart>& GetParts() const { return m_parts; }

private:
    std::vector<SPart> m_parts;
};

} // namespace dez
