// The time parser over arbitrary text: the first line is the pattern, the
// rest the text. A time that parses is formatted and parsed again; for a
// plain pattern (each of the full-width tokens at most once, between
// separators that are neither letters nor digits) the second parse must
// succeed and its formatting equal the first. Other patterns read names
// ("day", "year") that formatting does not write, so they only must not
// break anything. The first eight bytes also make
// a raw time value that is broken down and formatted.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/time.h"
#include "fuzz/fuzz_support.h"

namespace {

bool IsPlainPattern(const std::string& pattern) {
    static const char* const tokens[] = {"YYYY", "TTT", "MM", "DD", "HH", "MI", "SS"};
    bool seen[7] = {};
    bool any = false;
    std::string upper = pattern;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("MMM") != std::string::npos) // the month's name
        return false;
    for (size_t i = 0; i < pattern.size();) {
        bool matched = false;
        for (int t = 0; t < 7 && !matched; ++t) {
            const size_t n = std::strlen(tokens[t]);
            bool same = i + n <= pattern.size();
            for (size_t k = 0; same && k < n; ++k)
                same = std::toupper(static_cast<unsigned char>(pattern[i + k])) == tokens[t][k];
            if (same) {
                if (seen[t])
                    return false;
                seen[t] = matched = any = true;
                i += n;
            }
        }
        if (matched)
            continue;
        if (std::isalnum(static_cast<unsigned char>(pattern[i])))
            return false;
        ++i;
    }
    return any;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::CAllocationScope scope(size);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    const std::string pattern = nl == std::string::npos ? input : input.substr(0, nl);
    const std::string text = nl == std::string::npos ? std::string() : input.substr(nl + 1);

    dez::CTime time;
    dez::CError err;
    const bool ok = time.Parse(text, pattern, err);
    vorn_fuzz::Require(ok != err.IsError(), "result and error disagree", err.GetText());
    if (ok) {
        const std::string f1 = time.Format(pattern);
        dez::CTime again;
        dez::CError err2;
        const bool reparsed = again.Parse(f1, pattern, err2);
        if (IsPlainPattern(pattern)) {
            vorn_fuzz::Require(reparsed, "a formatted time does not parse", pattern + " | " + f1 + ": " + err2.GetText());
            const std::string f2 = again.Format(pattern);
            vorn_fuzz::Require(f1 == f2, "formatting a reparsed time differs", pattern + " | " + f1 + " | " + f2);
        }
        const dez::STimeFields f = time.GetFields();
        vorn_fuzz::Require(time.GetValue() < 0 || f.year == 0 || dez::CTime::CheckFields(f),
                           "a parsed time breaks down into bad fields", text);
    }

    if (size >= 8) {
        int64_t value;
        std::memcpy(&value, data, sizeof value);
        const dez::CTime raw(value);
        const dez::STimeFields f = raw.GetFields();
        (void)f;
        (void)raw.Format(pattern.substr(0, 64));
        (void)dez::FormatTime(value, "YYYY-MM-DD HH:MI:SS.TTT");
    }
    return 0;
}
