/*
 * Builds both message forms at construction. It takes the looked-up text with trailing CR and LF
 * removed, or else an ASCII "Unknown error 0x…" line widened unit by unit, and then narrows it by
 * keeping each unit's low byte.
 */
#include "platform/com_error.h"

#include <cstdio>

_com_error::_com_error(HRESULT hr) : m_hr(hr) {
    if (platform::LookupHResultText(hr, m_message)) {
        while (!m_message.empty() && (m_message.back() == u'\n' || m_message.back() == u'\r')) m_message.pop_back();
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Unknown error 0x%X", static_cast<unsigned>(hr));
        for (const char* p = buf; *p; ++p) m_message.push_back(static_cast<char16_t>(*p));
    }
    m_narrow.reserve(m_message.size());
    for (char16_t c : m_message) m_narrow.push_back(static_cast<char>(c & 0xFF));
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }
