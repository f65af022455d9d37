/*
 * Turns a millisecond time into local calendar fields and writes them into a copy of the pattern.
 * The pattern is scanned left to right, and at each position the first token that matches is used.
 */
#include "runtime/trace_time.h"

#include <ctime>

#include "foundation/string_format.h"

namespace dez {

std::string FormatTraceTime(int64_t timeMs, const std::string& format) {
    int64_t seconds = timeMs / 1000;
    int64_t millis = timeMs % 1000;
    // Negative times borrow a second: -1500 ms gives seconds -2 and millis 500.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    // A time the C library cannot convert yields an empty string.
    if (!localtime_r(&t, &local))
        return {};
    std::string out;
    for (size_t i = 0; i < format.size();) {
        auto is = [&](const char* token, size_t n) { return format.compare(i, n, token) == 0; };
        if (is("yyyy", 4)) {
            out += Format("%04d", local.tm_year + 1900);
            i += 4;
        } else if (is("TTT", 3)) {
            out += Format("%03d", static_cast<int>(millis));
            i += 3;
        } else if (is("mm", 2)) {
            out += Format("%02d", local.tm_mon + 1);
            i += 2;
        } else if (is("dd", 2)) {
            out += Format("%02d", local.tm_mday);
            i += 2;
        } else if (is("hh", 2)) {
            out += Format("%02d", local.tm_hour);
            i += 2;
        } else if (is("mi", 2)) {
            out += Format("%02d", local.tm_min);
            i += 2;
        } else if (is("ss", 2)) {
            out += Format("%02d", local.tm_sec);
            i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

} // namespace dez
