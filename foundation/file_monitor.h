// CFileChangeMonitor answers, when polled, whether a file or a file it
// depends on changed since the last poll. It compares the modification time
// in whole seconds first and, with content comparison on, then the whole
// content, so that a rewrite with the same bytes is no change. A
// modification time of 0 means the file is missing: Check then reports the
// open error (code 61) and false until the file is back. Two writes within
// the second of the last poll are not seen until the time moves on.
// Polled by one task at a time (its owner's periodic task); no lock. The
// dependent monitors are owned. Failures go to the monitor's own error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"

namespace dez {

class CFileChangeMonitor : public CError, public CNonCopyable {
public:
    CFileChangeMonitor(const std::string& fileName, int64_t time, bool compareContent);
    ~CFileChangeMonitor() override = default;

    // True when a change was found; every dependent monitor is polled too.
    bool Check();
    // Watches another file as well, from its current modification time.
    void AddFile(const std::string& fileName, bool compareContent);
    // Takes the file's current time, so that the owner's own write is no change.
    void UpdateTime();

    const std::string& GetFileName() const { return m_fileName; }
    int64_t GetTime() const { return m_time; }

private:
    std::string m_fileName;
    int64_t m_time;
    QBuffer m_content{0, QBuffer::kDefaultGrowStep};
    bool m_compareContent;
    std::vector<std::shared_ptr<CFileChangeMonitor>> m_dependents;
};

} // namespace dez
