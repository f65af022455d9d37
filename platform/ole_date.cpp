/*
 * Converts between DATE and calendar fields by way of a day count from 1970-01-01: kEpochShift
 * moves a DATE's whole days onto that count. The fraction is turned into whole seconds of the day.
 * The reverse direction checks every field first and then rebuilds the signed DATE.
 */
#include "platform/ole_date.h"

#include <cmath>
#include <cstdint>

namespace {

// Days of 1899-12-30 counted from 1970-01-01.
constexpr int64_t kEpochShift = -25569;

// Civil date <-> days since 1970-01-01 (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March so that a leap day falls at the end of it, and 1970-01-01
    // gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* st) {
    if (!st || !std::isfinite(vtime)) return 0;
    // Well outside 100..9999; keeps the integer arithmetic small.
    if (vtime < -700000.0 || vtime > 3000000.0) return 0;
    const double whole = std::trunc(vtime);
    int64_t days = static_cast<int64_t>(whole);
    // The fraction is taken as an absolute value, so -1.25 gives day -1 and 21600 seconds, which
    // is 06:00.
    int64_t seconds = static_cast<int64_t>(std::floor(std::fabs(vtime - whole) * 86400.0 + 0.5));
    // A time that rounds up to 86400 seconds rolls into the next day, and this holds for negative
    // DATEs as well, because ++days moves to the later date.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    int64_t y;
    unsigned m, d;
    // DATE 0 gives unixDays -25569, which is 1899-12-30. Adding 11 keeps the weekday non-negative
    // after C++'s truncating %: unixDays -1 gives 10 % 7 = 3, a Wednesday.
    const int64_t unixDays = days + kEpochShift;
    CivilFromDays(unixDays, y, m, d);
    // The year is checked after rounding, so a value that rolls over a year limit is refused.
    if (y < 100 || y > 9999) return 0;
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // 1970-01-01 was a Thursday (4).
    st->wDayOfWeek = static_cast<WORD>(((unixDays % 7) + 11) % 7);
    st->wHour = static_cast<WORD>(seconds / 3600);
    st->wMinute = static_cast<WORD>(seconds / 60 % 60);
    st->wSecond = static_cast<WORD>(seconds % 60);
    st->wMilliseconds = 0;
    return 1;
}

INT SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* pvtime) {
    if (!st || !pvtime) return 0;
    // The month is checked first, so that DaysInMonth indexes its table with a month from 1 to 12.
    if (st->wYear < 100 || st->wYear > 9999 || st->wMonth < 1 || st->wMonth > 12) return 0;
    if (st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth)) return 0;
    if (st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59) return 0;
    const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kEpochShift;
    const double time = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / 86400.0;
    *pvtime = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
    return 1;
}
