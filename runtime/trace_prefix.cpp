/*
 * Keeps a prefix pushed on a log object while the object lives: the constructors push it through
 * Refresh, Refresh pops any earlier push before pushing again, and the destructor pops it. The id
 * from PushPrefix is the only handle kept, and 0 means none is pushed.
 */
#include "runtime/trace_prefix.h"

#include "runtime/log_object.h"
#include "runtime/trace.h"

namespace dez {

CTracePrefix::CTracePrefix(const std::string& prefix, CBaseLogObject* logObject, const std::string& left,
                           const std::string& right, uint32_t level)
    : m_logObject(logObject), m_prefix(prefix), m_left(left), m_right(right), m_level(level) {
    Refresh();
}

CTracePrefix::CTracePrefix(const std::string& prefix, uint32_t level, CBaseLogObject* logObject,
                           const std::string& left, const std::string& right)
    : CTracePrefix(prefix, logObject, left, right, level) {}

CTracePrefix::~CTracePrefix() { Remove(); }

void CTracePrefix::Refresh() {
    // If the trace level is below m_level or there is no log object, an earlier push stays in
    // place.
    if (application::GetTraceLevel() < m_level || !m_logObject)
        return;
    Remove();
    // Empty side texts are passed as null.
    m_id = m_logObject->PushPrefix(m_prefix, m_left.empty() ? nullptr : m_left.c_str(),
                                   m_right.empty() ? nullptr : m_right.c_str());
}

void CTracePrefix::Remove() {
    if (m_logObject && m_id != 0)
        m_logObject->PopPrefix(m_id);
    m_id = 0;
}

} // namespace dez
