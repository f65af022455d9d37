/*
 * Polls one file, and recursively its dependent monitors, for changes by modification time and
 * optionally by full content, keeping the last seen time and content between calls.
 */
#include "foundation/file_monitor.h"

#include <cstring>

#include "foundation/core/exception.h"
#include "foundation/file.h"
#include "foundation/file_status.h"

namespace dez {

CFileChangeMonitor::CFileChangeMonitor(const std::string& fileName, int64_t time, bool compareContent)
    : m_fileName(fileName), m_time(time), m_compareContent(compareContent) {}

bool CFileChangeMonitor::Check() {
    // Each poll starts with a cleared error, so an error only describes this poll.
    Clear();
    if (m_fileName.empty())
        return false;
    const int64_t time = GetFileStat(m_fileName).mtime;
    if (time == 0) {
        // Reset so that the file's return, at any later time, counts as a change.
        m_time = 0;
        return SetErrorFrom(CErrorCannotOpenFile(m_fileName));
    }
    bool dependentChanged = false;
    // Every dependent is polled, with no early exit, so each one updates its own time.
    for (const auto& dependent : m_dependents)
        if (dependent->Check())
            dependentChanged = true;
    if (time == m_time && !dependentChanged)
        return false;
    m_time = time;
    if (!m_compareContent || dependentChanged)
        return true;

    CFILE file(m_fileName, "rb");
    if (file.IsError())
        return SetErrorFrom(file);
    QBuffer content(0, QBuffer::kDefaultGrowStep);
    try {
        file.ReadAll(content);
    } catch (const CException& e) {
        return SetError(e.what(), e.GetCode());
    }
    // The first comparison is against empty content, so a non-empty file reports a change then.
    if (content.GetSize() == m_content.GetSize() &&
        (content.GetSize() == 0 || std::memcmp(content.GetData(), m_content.GetData(), content.GetSize()) == 0))
        return false;
    m_content = std::move(content);
    return true;
}

void CFileChangeMonitor::AddFile(const std::string& fileName, bool compareContent) {
    auto dependent = std::make_shared<CFileChangeMonitor>(fileName, 0, compareContent);
    dependent->UpdateTime();
    m_dependents.push_back(std::move(dependent));
}

void CFileChangeMonitor::UpdateTime() { m_time = GetFileStat(m_fileName).mtime; }

} // namespace dez
