/*
 * Splits texts into lists or pairs and joins items with a separator. Split reads tokens from a
 * CStringTokener until its position is npos, trimming and skipping as asked. The other helpers
 * each do one search or one append.
 */
#include "foundation/string_split.h"

#include "foundation/string_edit.h"
#include "foundation/string_tokener.h"

namespace dez {

size_t Split(std::vector<std::string>& tokens, const std::string& text, const std::string& separator, bool trim,
             bool skipEmpty) {
    // Handled first because below, skipEmpty only acts together with trim; here it drops the lone
    // empty token even without trim.
    if (text.empty()) {
        if (!skipEmpty)
            tokens.emplace_back();
        return tokens.size();
    }
    CStringTokener tokener(text, separator);
    // The position turns npos only after the last token, so "a," yields a trailing "".
    while (tokener.GetPosition() != std::string::npos) {
        std::string token = tokener.NextToken();
        if (trim) {
            token = Trim(std::move(token), ' ');
            if (skipEmpty && token.empty())
                continue;
        }
        tokens.push_back(std::move(token));
    }
    return tokens.size();
}

std::vector<std::string> SplitToVector(const std::string& text, const std::string& separator, bool trim,
                                       bool skipEmpty) {
    std::vector<std::string> tokens;
    Split(tokens, text, separator, trim, skipEmpty);
    return tokens;
}

void SplitPair(std::string text, std::string& left, std::string& right, std::string_view separator, bool trim) {
    const size_t at = separator.empty() ? std::string::npos : text.find(separator);
    if (at == std::string::npos) {
        // Left gets the whole text untrimmed, even with trim.
        left = std::move(text);
        return;
    }
    left = text.substr(0, at);
    right = text.substr(at + separator.size());
    if (trim) {
        left = Trim(std::move(left), ' ');
        right = Trim(std::move(right), ' ');
    }
}

std::string SplitAtLast(std::string_view text, std::string_view separator, int side) {
    const size_t at = separator.empty() ? std::string_view::npos : text.rfind(separator);
    if (at == std::string_view::npos)
        return std::string(text);
    // Any side other than 0 takes the part after: "a.b.c" with "." and side 1 gives "c".
    return std::string(side == 0 ? text.substr(0, at) : text.substr(at + separator.size()));
}

std::string AddWithSeparator(std::string_view accumulated, std::string_view item, std::string_view separator) {
    std::string out(accumulated);
    if (!out.empty())
        out.append(separator);
    out.append(item);
    return out;
}

std::string AppendWithSeparator(std::string& accumulated, std::string_view item, std::string_view separator) {
    // The item may be a view into accumulated, which appending can move.
    const char* base = accumulated.data();
    // Only a non-empty item needs the copy. The recursive call gets a view into the local copy,
    // which does not point into accumulated.
    if (!item.empty() && item.data() >= base && item.data() < base + accumulated.size()) {
        const std::string copy(item);
        return AppendWithSeparator(accumulated, copy, separator);
    }
    if (!accumulated.empty())
        accumulated.append(separator);
    accumulated.append(item);
    return accumulated;
}

} // namespace dez
