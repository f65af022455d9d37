// OLE Automation DATEs and the framework's time values (milliseconds since
// 1970-01-01 00:00 UTC). A DATE carries no time zone: it is read and made
// as the host's local time (dez::CTime under the process's TZ).
//
// Both directions work in whole seconds: a DATE's time of day is rounded to
// the nearest second, halves up (23:59:59.5 is midnight of the next day), as
// VariantTimeToSystemTime does; a time value's milliseconds are dropped.
// Local times before 1970 are refused, as everywhere in the framework:
// such a DATE gives the time value 0, such a time value the DATE 0.0; so do
// DATEs the platform rejects (NaN, outside the years 100 to 9999).
//
// Stateless; any thread (the local-time conversion reads the process's TZ).
// Nothing here throws.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ole_date.h"

namespace hul {

// The DATE as a time value; 0 when refused.
int64_t VariantTimeToTime(DATE date);
// dez::CTime::Format ("dd.mm.yyyy hh:mi:ss" ...) of VariantTimeToTime(date).
std::string FormatVariantTime(DATE date, const std::string& pattern);

// The local time of a time value as a DATE, milliseconds dropped; 0.0 when
// refused.
DATE TimeToVariantTime(int64_t time);
DATE TimeValueToVariantTime(int64_t time);

}  // namespace hul
