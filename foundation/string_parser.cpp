/*
 * Reads named and fixed-width fields out of a text by a pattern. Parse collapses blank runs in
 * both texts, then handles every name, then every token in reverse set order. Blot overwrites each
 * field found with as many bytes, so the offsets at which later tokens are read still line up with
 * the text.
 */
#include "foundation/string_parser.h"

#include <algorithm>
#include <vector>

#include "foundation/string_edit.h"
#include "foundation/string_split.h"

namespace dez {

namespace {

// Blots out a field found in the pattern so that it is not found again and
// no shorter field matches inside it.
void Blot(std::string& pattern, size_t at, size_t length) { pattern.replace(at, length, length, '\x01'); }

} // namespace

void CStringParser::Parse(CStringValueMap& values, const std::string& textIn, const std::string& patternIn) const {
    const std::string text = CollapseRepeated(textIn, " ");
    std::string pattern = CollapseRepeated(patternIn, " ");

    for (const std::string& name : m_names) {
        if (name.empty())
            continue;
        size_t i;
        while ((i = StrFind(pattern, name, 0, 0)) != std::string::npos) {
            const size_t after = i + name.size();
            const char prev = i == 0 ? '\0' : pattern[i - 1];
            const char next = after < pattern.size() ? pattern[after] : '\0';
            // k counts the byte before the name in the pattern up to the name; the value starts
            // after the k-th such byte in the text. With pattern "x/name/y" and text "10/abc/7", k
            // is 1 and start is 3. The value ends at the '/' at 6, giving "abc".
            const size_t k = i == 0 ? 0 : static_cast<size_t>(std::count(pattern.begin(), pattern.begin() + i, prev));
            Blot(pattern, i, name.size());

            size_t start = 0;
            bool found = true;
            for (size_t n = 0; n < k && found; ++n) {
                const size_t at = text.find(prev, start);
                found = at != std::string::npos;
                if (found)
                    start = at + 1;
            }
            if (!found)
                continue;
            // A name that ends the pattern takes the rest of the text.
            if (next == '\0') {
                values[name] = text.substr(start);
                continue;
            }
            const size_t stop = text.find(next, start);
            if (stop != std::string::npos)
                values[name] = text.substr(start, stop - start);
        }
    }

    for (auto it = m_tokens.rbegin(); it != m_tokens.rend(); ++it) {
        const std::string& token = *it;
        if (token.empty())
            continue;
        size_t i;
        while ((i = StrFind(pattern, token, 0, 0)) != std::string::npos) {
            // A token at or past the text's end stores "", and one running over the end is cut
            // short by substr.
            values[token] = i >= text.size() ? std::string() : text.substr(i, token.size());
            Blot(pattern, i, token.size());
        }
    }
}

std::string GetFirstValue(const CStringValueMap& values, const std::string& keyList, const std::string& defaultValue) {
    std::vector<std::string> keys;
    // Keys are trimmed of blanks; lookups use the map's comparator.
    Split(keys, keyList, ",", true, false);
    for (const std::string& key : keys) {
        const auto it = values.find(key);
        if (it != values.end())
            return it->second;
    }
    return defaultValue;
}

} // namespace dez
