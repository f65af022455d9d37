// The trace file target: writes the trace lines of a log object into a
// series of files "<stem>_<yyyymmdd_hhmiss>_<pid>.log" in one directory.
// Each file opens with a header block and is replaced when it has been open
// longer than its time limit or holds more lines than its limit; opening a
// file removes the files of the same stem that are older than the period.
//
// Any thread may write: all writing, replacing and removing runs under the
// target's own lock. The owner (usually a log object, through a shared
// pointer) fills the header before the first line.
//
// Failures: a file or directory that cannot be made goes into the target's
// error and is reported on standard output at most once per 10000 ms; the
// line is lost and the next line tries again. A stem that is not a plain
// file name is refused in the same way, before any file is touched. The file
// being written is never removed, and a second file opened in the same
// second gets a "_<n>" after the process id instead of replacing the first.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/error.h"
#include "foundation/text_stream.h"
#include "runtime/log_target.h"
#include "runtime/sync/event.h"
#include "runtime/sync/lock.h"
#include "runtime/sync/timer.h"
#include "runtime/text_file_header.h"

namespace dez {

class CFileTrace : public CLogTarget, public CError {
public:
    CFileTrace(const std::string& directory, const std::string& name, uint32_t periodHours, uint32_t linesLimit,
               uint32_t timeLimitMinutes);
    ~CFileTrace() override;

    void WriteTrace(const std::string& line, int32_t marker) override;
    virtual std::string GetDirectory() { return m_directory; }

    // Closes the current file and opens the next one; false on failure (the
    // error is in the target and has been reported).
    bool OpenNewFile();
    void RemoveExpiredFiles();
    // "*** <text> ***" into the current file, when one is open.
    void WriteMarkerLine(const std::string& text);

    CTextFileHeader& GetHeader() { return m_header; }
    CEventCounter& GetHoldCounter() { return m_holdCounter; }
    const std::string& GetName() const { return m_name; }
    // The path of the current file, empty when none is open.
    std::string GetFilePath();
    uint32_t GetLineCount();
    uint64_t GetFileNumber();

    // Whether a stem is a plain file name that cannot reach another
    // directory or widen the removal mask: not empty, no '/' or '\\', no
    // "..", none of '*', '?', '['.
    static bool IsValidStem(const std::string& name);
    // Whether a file name is one of this stem's trace files: the stem, "_",
    // eight digits, "_", six digits, "_", the process id, an optional "_"
    // with a number, ".log".
    static bool IsTraceFileName(const std::string& fileName, const std::string& stem);

protected:
    // The clock of the target's timers, names and file ages.
    virtual int64_t GetTimeMs();

private:
    class CClockTimer : public CTimer {
    public:
        using CTimer::CTimer;
        void RestartAt(int64_t now) { SetStart(now); }
    };

    std::string JoinDirectory(const std::string& directory, const std::string& fileName) const;
    bool CreateFile(const std::string& directory, int64_t now);
    void ReportFailure(int64_t now);

    CLockObject m_lock;
    std::string m_name;
    QOutputFile m_file{nullptr};
    std::string m_path;
    uint32_t m_lineCount = 0;
    uint64_t m_fileNumber = 0;
    std::string m_directory;
    CClockTimer m_reportTimer{10000};
    CClockTimer m_fileTimeLimit;
    uint32_t m_period;
    uint32_t m_linesLimit;
    CEventCounter m_holdCounter;
    CTextFileHeader m_header;
    int64_t m_constructed = 0;
};

} // namespace dez
