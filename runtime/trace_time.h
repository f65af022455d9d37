// The time stamp of trace lines: a millisecond time in local time by a
// pattern of "yyyy", "mm", "dd", "hh", "mi", "ss" and "TTT" (milliseconds);
// any other character is copied. Pure; safe from any thread.
// Stands in until the framework's time texts land; the trace layer calls
// only this function.
#pragma once

#include <cstdint>
#include <string>

namespace dez {

std::string FormatTraceTime(int64_t timeMs, const std::string& format);

} // namespace dez
