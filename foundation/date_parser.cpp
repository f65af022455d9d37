#include "foundation/date_parser.h"

#include "foundation/core/never_destroyed.h"

namespace dez {

CDateParser::CDateParser() {
    m_tokens = {"YYYY", "YY", "MM", "DD", "HH", "MI", "SS", "TTT", "TT", "T"};
    m_names = {"year", "month", "day", "hour", "minute", "second", "millisecond"};
}

const CDateParser& GetDateParser() {
    static const TNeverDestroyed<CDateParser> s_parser;
    return s_parser.Get();
}
// Built before main, so that threads only ever read it.
[[maybe_unused]] static const CDateParser& g_parserAtStart = GetDateParser();

} // namespace dez
