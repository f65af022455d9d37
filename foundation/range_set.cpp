/*
 * Keeps a set of 32-bit integers as a map from range start to end and converts it to and from
 * comma-separated text. Parse turns each item into bounds for AddRange, which joins a range ending
 * just below and lets Merge fold overlaps; CRangeIterator walks its own copy value by value.
 */
#include "foundation/range_set.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "foundation/string_split.h"

namespace dez::tools {

namespace {

// A decimal integer with an optional sign that fits in 32 bits.
bool ToInt32(std::string_view text, int32_t& value) {
    if (!IsIntNumber(text))
        return false;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+')
        text.remove_prefix(1);
    // The magnitude's bound is 2^31 for a negative number and 2^31 - 1 otherwise, so "-2147483648"
    // passes and "2147483648" fails.
    const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    int64_t magnitude = 0;
    for (char c : text) {
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so int64 never overflows.
        if (magnitude > limit)
            return false;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::string Quoted(const std::string& text) { return Quote(text, '"', false); }

} // namespace

bool CRangeSet::Parse(const std::string& text, CErrorArg err) {
    std::vector<std::string> items;
    Split(items, text, ",", true, true);
    for (const std::string& item : items) {
        const char* separator = "..";
        // A '-' separates bounds only when the item has no ".." and does not start with '-': "3-7"
        // is a range, "-5" a value, and a negative start needs "..", as in "-5..-3".
        if (item.find("..") == std::string::npos && item.find('-') != std::string::npos && item[0] != '-')
            separator = "-";
        std::vector<std::string> parts;
        Split(parts, item, separator, true, false);
        if (parts.size() >= 3)
            return err.SetError("Invalid syntax of " + Quoted(text), 1);
        int32_t bounds[2] = {0, 0};
        for (size_t i = 0; i < parts.size(); ++i)
            if (!ToInt32(parts[i], bounds[i]))
                return err.SetError("Cannot convert to long " + Quoted(parts[i]), 1);
        if (parts.size() == 1)
            bounds[1] = bounds[0];
        if (bounds[1] < bounds[0])
            return err.SetError("End of interval cannot be less than start: " + Quoted(item), 1);
        AddRange(bounds[0], bounds[1]);
    }
    return true;
}

void CRangeSet::AddRange(int32_t from, int32_t to) {
    const int32_t hi = std::max(from, to);
    // Ranges are disjoint, so their ends ascend with their starts: the only
    // range that can end at from - 1 is the last one starting before from.
    auto below = m_ranges.lower_bound(from);
    // from != INT32_MIN keeps from - 1 from overflowing. A range ending just below from is
    // extended: {1..5} plus 6..8 gives {1..8}, while {6..8} plus 1..5 keeps two ranges.
    if (from != INT32_MIN && below != m_ranges.begin() && std::prev(below)->second == from - 1) {
        std::prev(below)->second = hi;
    } else if (below != m_ranges.end() && below->first == from) {
        below->second = std::max(below->second, hi);
    } else {
        m_ranges.emplace(from, hi);
    }
    Merge();
}

void CRangeSet::Merge() {
    // Ranges that overlap become one; ranges that only touch stay apart.
    if (m_ranges.empty())
        return;
    auto previous = m_ranges.begin();
    for (auto current = std::next(previous); current != m_ranges.end();) {
        // Starts ascend, so one pass suffices: a range overlaps the previous one when it starts at
        // or before that one's end.
        if (current->first <= previous->second) {
            previous->second = std::max(previous->second, current->second);
            current = m_ranges.erase(current);
        } else {
            previous = current++;
        }
    }
}

bool CRangeSet::CheckValue(int32_t value, CErrorArg err) const {
    if (Find(value) != m_ranges.end())
        return true;
    // Lists the set in the message: {1..5, 7} and value 9 give "Value 9 is out of range :1..5,7".
    const std::string suffix = m_ranges.empty() ? "" : " :" + ToString("..");
    return err.SetError(Format("Value %d is out of range%s", value, suffix.c_str()), 1);
}

bool CRangeSet::CheckLimits(int32_t min, int32_t max, CErrorArg err) const {
    const char* const text = "The %s value %d exceeds the %s limit %d";
    // An empty set counts as 0 here: with min 1 it fails as "The min value 0 exceeds the min limit
    // 1".
    if (GetSmallest() < min)
        return err.SetError(Format(text, "min", GetSmallest(), "min", min), 1);
    if (GetLargest() > max)
        return err.SetError(Format(text, "max", GetLargest(), "max", max), 1);
    return true;
}

int64_t CRangeSet::GetCount() const {
    int64_t count = 0;
    for (const auto& [start, end] : m_ranges)
        count += int64_t{end} - start + 1;
    return count;
}

CRangeSet::TRanges::const_iterator CRangeSet::Find(int32_t value) const {
    // Steps back from the first start above value: for {1..5, 10..12} and 7 that reaches 1..5, and
    // 7 > 5 gives end().
    auto it = m_ranges.upper_bound(value);
    if (it == m_ranges.begin())
        return m_ranges.end();
    --it;
    return value <= it->second ? it : m_ranges.end();
}

std::string CRangeSet::ToString(const std::string& separator) const {
    std::string out;
    for (const auto& [start, end] : m_ranges) {
        if (!out.empty())
            out += ",";
        out += IntToString(start);
        if (end != start)
            out += separator + IntToString(end);
    }
    return out;
}

void CRangeIterator::Reset(const CRangeSet* set) {
    if (set && set != &m_set)
        m_set = *set;
    // The iterator is taken after the copy, since it must point into m_set's own map.
    m_current = m_set.GetRanges().begin();
    m_value = m_set.IsEmpty() ? 0 : m_current->first;
}

int32_t CRangeIterator::Next() {
    const int32_t result = m_value;
    if (m_current == m_set.GetRanges().end())
        return result;
    if (m_value < m_current->second) {
        ++m_value;
        return result;
    }
    const int32_t lastEnd = m_current->second;
    ++m_current;
    if (m_current != m_set.GetRanges().end())
        m_value = m_current->first;
    else
        m_value = static_cast<int32_t>(static_cast<uint32_t>(lastEnd) + 1u); // wraps at the largest int
    return result;
}

} // namespace dez::tools
