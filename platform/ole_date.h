// DATE, the OLE Automation time, and its conversion to and from SYSTEMTIME,
// standing in for the Windows calls of the same names.
//
// A DATE is a double: its integer part counts days since 1899-12-30 (the
// proleptic Gregorian calendar, so 1900 is no leap year) and the absolute
// value of its fraction is the time of day. For negative DATEs the fraction
// still runs forward from midnight: -1.25 is 1899-12-29 06:00 and -0.5 is
// 1899-12-30 12:00, the same as 0.5. No time zone is involved.
//
// Both calls work in whole seconds, as Windows does:
// - VariantTimeToSystemTime rounds the time of day to the nearest second,
//   halves up (23:59:59.5 becomes midnight of the next day); the
//   milliseconds are always 0 and the day of the week is filled in
//   (0 = Sunday). Years 100 to 9999 are valid; a DATE outside them (after
//   rounding), NaN or infinity gives 0 (failure) and leaves `st` unchanged.
// - SystemTimeToVariantTime ignores the milliseconds and the day of the
//   week, and refuses (0) a year outside 100 to 9999, a month outside 1 to
//   12, a day that the month does not have, an hour above 23, a minute or a
//   second above 59; `pvtime` is then unchanged.
// Both return non-zero on success. Stateless; any thread.
#pragma once

#include "platform/win_types.h"

using DATE = double;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* st);
INT SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* pvtime);
