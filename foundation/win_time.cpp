/*
 * Converts between OLE Automation DATEs and the framework's time values through a local-time
 * SYSTEMTIME, with dez::CTime doing the local-time arithmetic. FormatVariantTime formats what
 * VariantTimeToTime returns, and TimeValueToVariantTime only forwards to TimeToVariantTime.
 */
#include "foundation/win_time.h"

#include "foundation/time.h"

namespace hul {

int64_t VariantTimeToTime(DATE date) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st))
        return 0;
    // CTime is 0 when the local time is before 1970.
    return dez::CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, 0).GetValue();
}

std::string FormatVariantTime(DATE date, const std::string& pattern) {
    return dez::CTime(VariantTimeToTime(date)).Format(pattern);
}

DATE TimeToVariantTime(int64_t time) {
    if (time < 0)
        return 0.0;
    const dez::STimeFields f = dez::CTime(time).GetFields();
    // wMilliseconds stays 0 from the zero-initialisation, so the time value's milliseconds are
    // dropped.
    SYSTEMTIME st{};
    st.wYear = f.year;
    st.wMonth = f.month;
    st.wDay = f.day;
    st.wHour = f.hour;
    st.wMinute = f.minute;
    st.wSecond = f.second;
    DATE date = 0.0;
    return SystemTimeToVariantTime(&st, &date) ? date : 0.0;
}

DATE TimeValueToVariantTime(int64_t time) { return TimeToVariantTime(time); }

}  // namespace hul
