// Splitting texts at a separator and joining them with one. Split cuts with
// a CStringTokener, so an empty separator does not split: the whole text is
// one token. Pure functions, callable from any thread; nothing here throws
// apart from running out of memory.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dez {

// Appends the tokens of text to tokens and returns tokens.size(). An empty
// text gives one "" unless skipEmpty. With trim every token loses its
// blanks and, with skipEmpty, empty ones are left out; without trim every
// token is appended, whatever skipEmpty says (",a," gives "", "a", "").
size_t Split(std::vector<std::string>& tokens, const std::string& text, const std::string& separator,
             bool trim = false, bool skipEmpty = false);
std::vector<std::string> SplitToVector(const std::string& text, const std::string& separator, bool trim = false,
                                       bool skipEmpty = false);
// Splits at the first separator (left, right, with trim both trimmed of
// blanks). Without it (or with an empty separator) left = the whole text
// and right is not touched.
void SplitPair(std::string text, std::string& left, std::string& right, std::string_view separator,
               bool trim = false);
// The text before (side 0) or after (side 1) the last separator; the whole
// text when it does not occur or is empty.
std::string SplitAtLast(std::string_view text, std::string_view separator, int side);

// accumulated + (separator when accumulated is not empty) + item.
std::string AddWithSeparator(std::string_view accumulated, std::string_view item, std::string_view separator);
// The same, stored into accumulated; returns a copy of it.
std::string AppendWithSeparator(std::string& accumulated, std::string_view item, std::string_view separator);

namespace detail {
template <typename Range>
std::string JoinRange(const Range& items, std::string_view separator) {
    std::string out;
    if (items.empty())
        return out;
    out.reserve(items.size() * (items.begin()->size() + separator.size()));
    for (const auto& item : items) {
        if (!out.empty())
            out.append(separator);
        out.append(item);
    }
    return out;
}
} // namespace detail

// AddWithSeparator over the elements from "": an empty first element adds
// nothing, a later empty one only the separator.
inline std::string Join(const std::vector<std::string>& items, std::string_view separator) {
    return detail::JoinRange(items, separator);
}
template <typename Cmp, typename Alloc>
std::string JoinSet(const std::set<std::string, Cmp, Alloc>& items, std::string_view separator) {
    return detail::JoinRange(items, separator);
}
// Entries in key order, each "key" when the value is empty, else "key[value]".
template <typename Cmp, typename Alloc>
std::string JoinMap(const std::map<std::string, std::string, Cmp, Alloc>& items, std::string_view separator) {
    std::string out;
    for (const auto& [key, value] : items)
        AppendWithSeparator(out, value.empty() ? key : key + "[" + value + "]", separator);
    return out;
}

} // namespace dez
