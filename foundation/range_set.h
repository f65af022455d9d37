// CRangeSet: a set of 32-bit integers held as disjoint ranges, read from and
// written as texts such as "1051-1150" or "1..5,7,10..12" (port ranges, the
// locked trace categories and log ids, permission ids). CRangeIterator walks
// a copy of a set value by value in ascending order.
// Neither has a lock: a shared set is wrapped in CCriticalValue or
// CCriticalObject by its owner. Failures set the caller's CErrorArg (code 1)
// and return false; nothing throws apart from running out of memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"

namespace dez::tools {

class CRangeSet {
public:
    // Start to end (end not below start), ordered by start; no two overlap.
    using TRanges = std::map<int32_t, int32_t>;

    // Adds every item of a comma-separated list of numbers and ranges ("a..b"
    // or "a-b"); the set is not cleared first, and items before a failing
    // one stay added.
    bool Parse(const std::string& text, CErrorArg err = CErrorArg());
    // Adds from..max(from, to).
    void AddRange(int32_t from, int32_t to);
    void Clear() { m_ranges.clear(); }

    bool CheckValue(int32_t value, CErrorArg err = CErrorArg()) const;
    bool CheckLimits(int32_t min, int32_t max, CErrorArg err = CErrorArg()) const;

    // The number of integers in the set (up to 2^32, so 64-bit).
    int64_t GetCount() const;
    // Start of the first / end of the last range; 0 for an empty set.
    int32_t GetSmallest() const { return m_ranges.empty() ? 0 : m_ranges.begin()->first; }
    int32_t GetLargest() const { return m_ranges.empty() ? 0 : m_ranges.rbegin()->second; }
    // The range that holds the value, or GetRanges().end().
    TRanges::const_iterator Find(int32_t value) const;

    // Items joined by ",": a lone value, or start, separator, end.
    std::string ToString(const std::string& separator) const;

    bool operator!=(const CRangeSet& other) const { return m_ranges != other.m_ranges; }
    bool operator==(const CRangeSet& other) const { return m_ranges == other.m_ranges; }

    const TRanges& GetRanges() const { return m_ranges; }
    bool IsEmpty() const { return m_ranges.empty(); }

private:
    void Merge();

    TRanges m_ranges;
};

class CRangeIterator : public CNonCopyable {
public:
    explicit CRangeIterator(const CRangeSet* set = nullptr) { Reset(set); }
    ~CRangeIterator() override = default;

    // Copies the given set (unless null) and goes back to its first value.
    void Reset(const CRangeSet* set);
    // The current value, then steps on. Past the end every call returns the
    // value after the last range's end (which wraps to the smallest int when
    // the last range ends at the largest one).
    int32_t Next();

private:
    CRangeSet m_set;
    int32_t m_value = 0;
    CRangeSet::TRanges::const_iterator m_current;
};

} // namespace dez::tools
