/*
 * Converts time values between milliseconds, the host's local-time fields and pattern texts. Parse
 * sends the text through the date parser into a name-to-value map, reads each field with ReadField
 * and widens two-digit years; MakeTime then checks the fields with CheckFields and turns them into
 * seconds with LocalTmToSeconds. Format works the other way: GetFields breaks the value down with
 * localtime_r, and ReplaceToken fills the tokens of the upper-cased pattern, longest first. A mask
 * shared across those calls keeps later, shorter tokens out of text that has already been written.
 */
#include "foundation/time.h"

#include <algorithm>

#include "foundation/date_parser.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"

namespace dez {

namespace {

// Indexed by month - 1; Format checks the range first and writes "?" for any other month.
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// As the C runtime's atoi reads a number (leading white space, an optional
// sign, digits; none give 0), narrowed to a field by clamping to 0..65535
// rather than wrapping, so that "-1" is reported as 0, not as 65535.
uint16_t ReadField(const std::string& text) {
    size_t i = 0;
    // The same white-space set as isspace in the C locale: the space and '\t' through '\r'.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), 65535);
    // A negative number becomes 0, which CheckFields later rejects for month and day.
    return negative ? 0 : static_cast<uint16_t>(value);
}

} // namespace

// The Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
bool IsLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint32_t GetDaysInMonth(uint32_t month, uint32_t year) {
    static const uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // February of 2024 gives 29 and February of 2023 gives 28.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t LocalTmToSeconds(std::tm& local) {
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return -1;
    // mktime normalises tm_isdst, which the caller set to 0; when it then reports daylight time in
    // force, 3600 seconds are taken off.
    return static_cast<int64_t>(seconds) - (local.tm_isdst > 0 ? 3600 : 0);
}

CTime::CTime(const std::string& text, const std::string& pattern, CErrorArg err) : m_value(0) {
    Parse(text, pattern, err.GetObject());
}

CTime::CTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
             uint16_t millisecond)
    : m_value(0) {
    // There is no error sink here, so a failed construction keeps the 0 set in the initialiser.
    MakeTime(STimeFields{year, month, day, hour, minute, second, millisecond});
}

// Month is checked before day because the day's upper bound depends on it: 2023-02-29 fails with
// 71, "Day <29> is out of range 1..28".
bool CTime::CheckFields(const STimeFields& f, CErrorArg err) {
    if (f.month < 1 || f.month > 12)
        return err.SetError(dez::Format("Month <%u> is out of range 1..12", unsigned{f.month}), 70);
    const uint32_t days = GetDaysInMonth(f.month, f.year);
    if (f.day < 1 || f.day > days)
        return err.SetError(dez::Format("Day <%u> is out of range 1..%u", unsigned{f.day}, days), 71);
    if (f.hour > 23)
        return err.SetError(dez::Format("Hour <%u> is out of range", unsigned{f.hour}), 72);
    if (f.minute > 59)
        return err.SetError(dez::Format("Minute <%u> is out of range", unsigned{f.minute}), 73);
    if (f.second > 59)
        return err.SetError(dez::Format("Second <%u> is out of range", unsigned{f.second}), 74);
    if (f.millisecond > 999)
        return err.SetError(dez::Format("Millisecond <%u> is out of range", unsigned{f.millisecond}), 75);
    return true;
}

bool CTime::MakeTime(const STimeFields& f, CErrorArg err) {
    if (!CheckFields(f, err.GetObject()))
        return false;
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 2024-03 is stored as 124 and 2.
    local.tm_year = int{f.year} - 1900;
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    local.tm_isdst = 0; // the fields are taken as standard time
    const int64_t seconds = LocalTmToSeconds(local);
    // A negative count covers both mktime's -1 and instants before 1970; both give code 1 and
    // leave m_value unchanged.
    if (seconds < 0)
        return err.SetError("Failed to make time", 1);
    // For example, 1000 seconds and 250 ms give 1000250.
    m_value = seconds * 1000 + f.millisecond;
    return true;
}

bool CTime::Parse(const std::string& text, const std::string& pattern, CErrorArg err) {
    CStringValueMap values{CStrCmp(0)};
    GetDateParser().Parse(values, text, pattern);
    STimeFields f;
    f.year = ReadField(GetFirstValue(values, "year, YYYY, YY", ""));
    // Only month and day fall back to "1"; the other fields fall back to "", which ReadField reads
    // as 0.
    f.month = ReadField(GetFirstValue(values, "month, MM", "1"));
    f.day = ReadField(GetFirstValue(values, "day, DD", "1"));
    f.hour = ReadField(GetFirstValue(values, "hour, HH", ""));
    f.minute = ReadField(GetFirstValue(values, "minute, MI", ""));
    f.second = ReadField(GetFirstValue(values, "second, SS", ""));
    f.millisecond = ReadField(GetFirstValue(values, "millisecond, TTT, TT, T", ""));
    // Years below 100 are taken as 2000-2099: 24 becomes 2024, and a missing year (0) becomes
    // 2000.
    if (f.year < 100)
        f.year = static_cast<uint16_t>(f.year + 2000);
    return MakeTime(f, err.GetObject());
}

STimeFields CTime::GetFields() const {
    const int64_t seconds = GetSeconds();
    std::tm local{};
    // Times before 1970 are refused, as the system's original platform does.
    const std::time_t t = static_cast<std::time_t>(seconds);
    if (seconds < 0 || !localtime_r(&t, &local))
        local = std::tm{};
    STimeFields f;
    f.year = static_cast<uint16_t>(local.tm_year + 1900);
    f.month = static_cast<uint16_t>(local.tm_mon + 1);
    f.day = static_cast<uint16_t>(local.tm_mday);
    f.hour = static_cast<uint16_t>(local.tm_hour);
    f.minute = static_cast<uint16_t>(local.tm_min);
    f.second = static_cast<uint16_t>(local.tm_sec);
    // The remainder of the truncated division, 0..999 for a non-negative value: 1000250 gives 250.
    f.millisecond = static_cast<uint16_t>(m_value - seconds * 1000);
    return f;
}

void CTime::ReplaceToken(std::string& result, std::vector<bool>& replaced, const std::string& token,
                         const std::string& value) {
    const size_t n = token.size();
    // Padding or cutting keeps the text exactly the token's length, so result stays aligned with
    // replaced index for index. With token "MM", "3" becomes "03"; with "YY", "123" is cut to
    // "12".
    std::string text = value.size() >= n ? value.substr(0, n) : std::string(n - value.size(), '0') + value;
    for (size_t at = result.find(token); at != std::string::npos; at = result.find(token, at + 1)) {
        // An occurrence that overlaps text already written by an earlier token is left alone.
        if (std::any_of(replaced.begin() + at, replaced.begin() + at + n, [](bool b) { return b; }))
            continue;
        result.replace(at, n, text);
        std::fill(replaced.begin() + at, replaced.begin() + at + n, true);
        // Together with the loop's + 1, the next search starts right after the text just written.
        at += n - 1;
    }
}

std::string CTime::Format(const std::string& pattern) const {
    // Upper-casing lets "hh:mi:ss" match the tokens.
    std::string result = SetCase(pattern, true);
    std::vector<bool> replaced(result.size(), false);
    const STimeFields f = GetFields();
    auto number = [](unsigned v) { return Int64ToString(v); };
    const unsigned ms = f.millisecond;
    // Longer tokens go first so that "YYYY" is not taken as two "YY" and "TTT" not as three "T".
    ReplaceToken(result, replaced, "YYYY", number(f.year));
    // 2024 gives 24, but 2123 gives 123, which ReplaceToken cuts to "12".
    ReplaceToken(result, replaced, "YY", number(f.year % 1000u));
    ReplaceToken(result, replaced, "MMM", f.month >= 1 && f.month <= 12 ? kMonthNames[f.month - 1] : "?");
    ReplaceToken(result, replaced, "MM", number(f.month));
    ReplaceToken(result, replaced, "DD", number(f.day));
    ReplaceToken(result, replaced, "HH", number(f.hour));
    ReplaceToken(result, replaced, "MI", number(f.minute));
    ReplaceToken(result, replaced, "SS", number(f.second));
    ReplaceToken(result, replaced, "TTT", number(ms));
    // With 250 ms, "TTT" gives "250", "TT" gives "99" and "T" gives "9".
    ReplaceToken(result, replaced, "TT", number(std::min(ms, 99u)));
    ReplaceToken(result, replaced, "T", number(std::min(ms, 9u)));
    return result;
}

std::string FormatTime(int64_t time, const std::string& pattern) { return CTime(time).Format(pattern); }

} // namespace dez
