// CDateParser: the pattern parser of time texts. Its tokens are the fixed
// width fields "YYYY", "YY", "MM", "DD", "HH", "MI", "SS", "TTT", "TT", "T",
// its names the delimited fields "year", "month", "day", "hour", "minute",
// "second", "millisecond" (both found ignoring case). One process-wide
// instance, built before main and only read afterwards, serves every parse
// on every thread. Nothing here fails.
#pragma once

#include "foundation/string_parser.h"

namespace dez {

class CDateParser : public CStringParser {
public:
    CDateParser();
    ~CDateParser() override = default;
};

// The process-wide date parser.
const CDateParser& GetDateParser();

} // namespace dez
