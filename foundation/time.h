// Time values and their texts. A time value is a signed 64-bit count of
// milliseconds since 1970-01-01 00:00 UTC (dez::GetCurrentTimeMs gives the
// current one). CTime holds one value and converts it to and from local-time
// fields of the host (localtime_r/mktime under the process's TZ) and to and
// from texts by patterns of tokens: "YYYY", "YY", "MMM", "MM", "DD", "HH",
// "MI", "SS", "TTT", "TT", "T" ("hh:mi:ss.TTT", "yyyymmdd hhmiss" ...).
//
// Formatting upper-cases the pattern first, so its literal letters may form
// tokens too; "YY" is the year modulo 1000 cut to two digits and "TT"/"T"
// cap the millisecond at 99/9, as the system's texts have always been.
// Times before 1970 are refused: making one fails, and breaking one down
// gives zero fields.
//
// Values; any thread may format and parse at once. Failures go to the
// caller's CErrorArg (codes 70-75 for a field out of range, 1 for "Failed to
// make time") and leave the value as it was; formatting never fails.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/core/clock.h"
#include "foundation/core/error.h"

namespace dez {

// Local time of the host.
struct STimeFields {
    uint16_t year = 0;        // full, e.g. 2024
    uint16_t month = 0;       // 1-12
    uint16_t day = 0;         // 1-31
    uint16_t hour = 0;        // 0-23
    uint16_t minute = 0;      // 0-59
    uint16_t second = 0;      // 0-59
    uint16_t millisecond = 0; // 0-999
};

bool IsLeapYear(uint32_t year);
// 0 for a month outside 1-12.
uint32_t GetDaysInMonth(uint32_t month, uint32_t year);

// mktime of a broken-down local time taken as standard time: when the
// normalised record says daylight-saving time is in force, one hour is
// taken off, so a summer wall-clock time gives its right instant. -1 when
// mktime fails.
int64_t LocalTmToSeconds(std::tm& local);

class CTime {
public:
    explicit CTime(int64_t value = 0) : m_value(value) {}
    // Parses the text by the pattern; on failure the value is 0 and err is set.
    CTime(const std::string& text, const std::string& pattern, CErrorArg err = CErrorArg());
    // On failure the value is 0.
    CTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0, uint16_t second = 0,
          uint16_t millisecond = 0);

    bool Parse(const std::string& text, const std::string& pattern, CErrorArg err = CErrorArg());
    bool MakeTime(const STimeFields& fields, CErrorArg err = CErrorArg());
    static bool CheckFields(const STimeFields& fields, CErrorArg err = CErrorArg());

    STimeFields GetFields() const;
    std::string Format(const std::string& pattern) const;

    int64_t GetValue() const { return m_value; }
    // Whole seconds, truncated toward zero.
    int64_t GetSeconds() const { return m_value / 1000; }

private:
    // Replaces each occurrence of token in result that overlaps no place
    // already replaced by value, padded with '0' in front or cut to the
    // token's length, and marks its place.
    static void ReplaceToken(std::string& result, std::vector<bool>& replaced, const std::string& token,
                             const std::string& value);

    int64_t m_value;
};

std::string FormatTime(int64_t time, const std::string& pattern);

} // namespace dez
