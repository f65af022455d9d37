#include "foundation/date_parser.h"

namespace dez {

CDateParser::CDateParser() {
    m_tokens = {"YYYY", "YY", "MM", "DD", "HH", "MI", "SS", "TTT", "TT", "T"};
    m_names = {"year", "month", "day", "hour", "minute", "second", "millisecond"};
}

const CDateParser& GetDateParser() {
    static const CDateParser s_parser;
    return s_parser;
}
// Built before main, so that threads only ever read it.
[[maybe_unused]] static const CDateParser& g_parserAtStart = GetDateParser();

} // namespace dez
