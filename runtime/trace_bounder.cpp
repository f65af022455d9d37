/*
 * Writes a coloured start line when a bounder is built and a stop line when it is destroyed, each
 * gated by the trace level at that moment.
 */
#include "runtime/trace_bounder.h"

#include "runtime/next_id.h"

namespace dez {

CTraceBounder::CTraceBounder(const std::string& name, uint32_t level, int32_t category) : m_name(name) {
    m_params.category = category;
    m_params.level = level;
    if (application::GetTraceLevel() < level)
        return;
    // The id is drawn only when the start line is written; otherwise it stays 0, and a stop line
    // written after the level rose shows [0].
    m_id = static_cast<uint64_t>(application::GetNextID());
    WriteLine({9, 5}, " STARTED >");
}

CTraceBounder::~CTraceBounder() {
    if (application::GetTraceLevel() >= m_params.level)
        WriteLine({9, 7}, " STOPPED <");
}

// The name goes in as an argument, so a '%' in it is printed as it is.
void CTraceBounder::WriteLine(TColourPair colour, const char* end) {
    std::string reset = GetColourTag({0, 0});
    std::string format = GetColourTag(colour) + "    " + reset + "%s[%I64i]" + reset + end;
    Trace(m_params, format.c_str(), m_name.c_str(), static_cast<int64_t>(m_id));
}

CTraceBounderLog::CTraceBounderLog(const std::string& name, uint32_t level, int32_t category)
    : CTraceBounder(name, level, category),
      CDependentLogObject(name, 0, 0, false, application::GetLogObject()) {}

} // namespace dez
