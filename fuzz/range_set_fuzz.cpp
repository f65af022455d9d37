// The range-set parser over arbitrary text. A set (what parsed before any
// failing item) is written, parsed into a new set and written again, and so
// once more: the sets hold the same integers, and the last two texts are
// the same (ranges that touch stay apart when the later one was added
// first, so only the first reading joins them).
#include <string>

#include "foundation/range_set.h"
#include "fuzz/fuzz_support.h"

using dez::tools::CRangeIterator;
using dez::tools::CRangeSet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::CAllocationScope scope(size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    CRangeSet set;
    dez::CError err;
    const bool ok = set.Parse(text, err);
    vorn_fuzz::Require(ok != err.IsError(), "result and error disagree", err.GetText());
    // Items before a failing one stay, so the set is checked either way.
    int64_t count = 0;
    int64_t previousEnd = 0;
    bool first = true;
    for (const auto& [from, to] : set.GetRanges()) {
        vorn_fuzz::Require(from <= to, "a range ends before its start", text);
        vorn_fuzz::Require(first || int64_t{from} > previousEnd, "ranges overlap", text);
        count += int64_t{to} - from + 1;
        previousEnd = to;
        first = false;
    }
    vorn_fuzz::Require(count == set.GetCount(), "wrong count", text);

    const std::string written = set.ToString("..");
    CRangeSet again;
    dez::CError err2;
    vorn_fuzz::Require(again.Parse(written, err2), "a written set does not parse", written + ": " + err2.GetText());
    vorn_fuzz::Require(again.GetCount() == set.GetCount(), "the parsed set has another count", written);
    for (const auto& [from, to] : set.GetRanges()) {
        const auto found = again.Find(from);
        vorn_fuzz::Require(found != again.GetRanges().end() && found->second >= to, "the parsed set differs",
                           written);
    }
    const std::string written2 = again.ToString("..");
    CRangeSet third;
    vorn_fuzz::Require(third.Parse(written2), "a written set does not parse", written2);
    vorn_fuzz::Require(third == again && third.ToString("..") == written2, "the texts differ", written2);

    CRangeIterator it(&set);
    for (int i = 0; i < 64 && !set.IsEmpty(); ++i) {
        const int32_t v = it.Next();
        if (i < count)
            vorn_fuzz::Require(set.CheckValue(v), "the iterator left the set", written);
    }
    return 0;
}
