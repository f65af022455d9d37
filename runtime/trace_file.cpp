/*
 * Writes trace lines into a rotating series of files. WriteTrace adds a line to the open file
 * while that file is within its time and line limits. Otherwise it writes an "EOF" marker and
 * calls OpenNewFile. OpenNewFile closes the file, checks the stem, makes the directory, takes a
 * fresh name, writes the header block and removes expired files of the stem. Line count, path,
 * file number and both timers are read and changed under m_lock, which these methods also take
 * again from inside one another.
 */
#include "runtime/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/core/clock.h"
#include "foundation/file.h"
#include "foundation/file_find.h"
#include "foundation/file_status.h"
#include "foundation/string_format.h"
#include "foundation/time.h"
#include "runtime/application.h"
#include "runtime/trace.h"

namespace dez {

namespace {

// More files in one second than this is not a trace, it is a fault.
constexpr int kMaxSameSecondFiles = 1000;

bool AllDigits(const std::string& text, size_t from, size_t count) {
    if (count == 0 || from + count > text.size())
        return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

size_t DigitRun(const std::string& text, size_t from) {
    size_t at = from;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    return at - from;
}

// A relative path with the working directory in front.
std::string FullPath(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof(cwd)))
        return path;
    return std::string(cwd) + "/" + path;
}

std::string FormatHeaderTime(int64_t ms) { return FormatTime(ms, "dd.mm.yyyy hh:mi:ss"); }

} // namespace

CFileTrace::CFileTrace(const std::string& directory, const std::string& name, uint32_t periodHours,
                       uint32_t linesLimit, uint32_t timeLimitMinutes)
    : CLogTarget(false, true), m_name(name), m_directory(directory),
      m_fileTimeLimit(static_cast<int64_t>(timeLimitMinutes) * 60000), m_period(periodHours),
      m_linesLimit(linesLimit) {
    // Both timers count from construction; m_constructed stands in for the application's start in
    // the header when there is no application.
    const int64_t now = GetCurrentTimeMs();
    m_reportTimer.RestartAt(now);
    m_fileTimeLimit.RestartAt(now);
    m_constructed = now;
}

CFileTrace::~CFileTrace() {
    CLockGuard guard(&m_lock);
    WriteMarkerLine("END OF TRACE");
    m_file.Close();
}

int64_t CFileTrace::GetTimeMs() { return GetCurrentTimeMs(); }

bool CFileTrace::IsValidStem(const std::string& name) {
    // For example "app" passes, while "a/b", "x..y" and "app*" are refused.
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    return name.find_first_of("/\\*?[") == std::string::npos;
}

bool CFileTrace::IsTraceFileName(const std::string& fileName, const std::string& stem) {
    const std::string& f = fileName;
    size_t at = stem.size();
    // Worked case for stem "app": in "app_12345678_123456_77_2.log" the checks pass "_" at 3,
    // digits 4-11, "_" at 12, digits 13-18 and "_" at 19. They then take the run "77" and the
    // optional "_2", which leaves exactly ".log".
    if (f.compare(0, at, stem) != 0 || f.size() <= at || f[at] != '_')
        return false;
    ++at;
    if (!AllDigits(f, at, 8) || f.size() <= at + 8 || f[at + 8] != '_')
        return false;
    at += 9;
    if (!AllDigits(f, at, 6) || f.size() <= at + 6 || f[at + 6] != '_')
        return false;
    at += 7;
    size_t run = DigitRun(f, at);
    if (run == 0)
        return false;
    at += run;
    if (at < f.size() && f[at] == '_') {
        run = DigitRun(f, at + 1);
        if (run == 0)
            return false;
        at += 1 + run;
    }
    return f.compare(at, std::string::npos, ".log") == 0;
}

std::string CFileTrace::JoinDirectory(const std::string& directory, const std::string& fileName) const {
    if (directory.empty())
        return fileName;
    return directory.back() == '/' ? directory + fileName : directory + "/" + fileName;
}

std::string CFileTrace::GetFilePath() {
    CLockGuard guard(&m_lock);
    return m_file.IsOpen() ? m_path : std::string();
}

uint32_t CFileTrace::GetLineCount() {
    CLockGuard guard(&m_lock);
    return m_lineCount;
}

uint64_t CFileTrace::GetFileNumber() {
    CLockGuard guard(&m_lock);
    return m_fileNumber;
}

void CFileTrace::WriteTrace(const std::string& line, int32_t marker) {
    CLockGuard guard(&m_lock);
    const int64_t now = GetTimeMs();
    // A file that has just been opened takes its first line whatever its
    // timer says, so that a zero time limit cannot open files without end.
    if (m_file.IsOpen() &&
        (m_lineCount == 0 || (!m_fileTimeLimit.IsExpired(now) && m_lineCount <= m_linesLimit))) {
        // The limit test runs before the line is counted, so with a limit of 2 the lines at counts
        // 0, 1 and 2 go in and a file holds three trace lines.
        m_file.WriteLine(FormatLine(line, marker).c_str());
        m_file.Flush();
        ++m_lineCount;
        return;
    }
    // While the hold counter is above zero, a full file is kept and this line is dropped.
    if (m_holdCounter.GetCount() > 0)
        return;
    WriteMarkerLine("EOF");
    Clear();
    // The new file has a count of 0, so the second call writes through the first branch and goes
    // no deeper.
    if (OpenNewFile())
        WriteTrace(line, marker);
}

void CFileTrace::WriteMarkerLine(const std::string& text) {
    CLockGuard guard(&m_lock);
    if (!m_file.IsOpen())
        return;
    m_file.WriteLine(("*** " + text + " ***").c_str());
    m_file.Flush();
}

bool CFileTrace::CreateFile(const std::string& directory, int64_t now) {
    // For stem "app" in process 77 this is "app_<yyyymmdd>_<hhmiss>_77"; a taken name moves on to
    // "..._77_2.log", "..._77_3.log" and so on.
    const std::string base =
        m_name + "_" + FormatTime(now, "yyyymmdd_hhmiss_") + std::to_string(static_cast<long long>(::getpid()));
    // The name is taken with an exclusive create, so that a file opened
    // earlier in the same second is never truncated.
    for (int n = 1; n <= kMaxSameSecondFiles; ++n) {
        const std::string path = JoinDirectory(directory, n == 1 ? base + ".log" : base + "_" + std::to_string(n) + ".log");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return SetErrorFrom(CErrorCannotOpenFile(path));
        }
        ::close(fd);
        // The descriptor only claims the name; m_file then opens the created file by its path.
        if (!m_file.Open(path.c_str()) || !m_file.IsOpen()) {
            if (m_file.IsError())
                return SetErrorFrom(m_file);
            return SetErrorFrom(CErrorCannotOpenFile(path));
        }
        m_path = path;
        return true;
    }
    return SetErrorFrom(CErrorCannotOpenFile(JoinDirectory(directory, base + ".log")));
}

bool CFileTrace::OpenNewFile() {
    CLockGuard guard(&m_lock);
    const int64_t now = GetTimeMs();
    // Closed before any check, so after a failure no file is open and GetFilePath gives an empty
    // path.
    if (m_file.IsOpen())
        m_file.Close();
    m_path.clear();

    const std::string directory = GetDirectory();
    bool ok = true;
    if (!IsValidStem(m_name))
        ok = SetError("Invalid trace file name \"" + m_name + "\"", 1);
    else if (!directory.empty() && !CreateDirectoryPath(directory, *this))
        ok = false;
    else if (!CreateFile(directory, now))
        ok = false;
    if (!ok) {
        ReportFailure(now);
        return false;
    }

    m_lineCount = 0;
    m_fileTimeLimit.RestartAt(now);

    // A copy, so the items added below for this file do not pile up in m_header across files;
    // "Trace" stands in only when the owner gave no items.
    CTextFileHeader header = m_header;
    if (header.IsEmpty())
        header.AddItem("Trace", m_name);
    header.AddItem("", "");
    application::CApplication* app = application::GetApplicationPtr();
    // Without an application the target's own start stands in for it.
    header.AddItem("Application trace started",
                   FormatHeaderTime(app ? app->GetStartTime() * 1000 : m_constructed));
    header.AddItem("File", FullPath(m_path));
    // Counted only after a successful open, so the first file is number 1 and failed attempts
    // leave no gaps.
    ++m_fileNumber;
    header.AddItem("File #", Int64ToGroupedString(static_cast<int64_t>(m_fileNumber)));
    header.AddItem("File started", FormatHeaderTime(now));
    for (const std::string& text : header.ToTextBlock(80, '='))
        m_file.WriteLine(text.c_str());
    m_file.Flush();

    // Runs after the header, so the removal lines land in the new file below it.
    RemoveExpiredFiles();
    return true;
}

void CFileTrace::ReportFailure(int64_t now) {
    // At most one print per 10000 ms; failures in between stay only in the target's error.
    if (!m_reportTimer.IsExpired(now))
        return;
    std::fputs(("!!! " + GetTextString() + "\n").c_str(), stdout);
    std::fflush(stdout);
    m_reportTimer.RestartAt(now);
}

void CFileTrace::RemoveExpiredFiles() {
    CLockGuard guard(&m_lock);
    if (!IsValidStem(m_name))
        return;
    const std::string directory = GetDirectory();
    std::vector<CFileEntry> entries;
    // The mask also matches other stems, such as "app_b_..." for stem "app"; IsTraceFileName
    // rejects those because "b" is not eight digits.
    FindFiles(JoinDirectory(directory, m_name + "_*.log"), entries, CFileStat::kRegular, true);
    const int64_t nowSeconds = GetTimeMs() / 1000;
    std::string current;
    if (m_file.IsOpen())
        current = m_path.substr(m_path.rfind('/') == std::string::npos ? 0 : m_path.rfind('/') + 1);
    for (const CFileEntry& entry : entries) {
        if (!IsTraceFileName(entry.GetName(), m_name))
            continue;
        // The file being written is never old enough, whatever the period.
        if (entry.GetName() == current)
            continue;
        const std::string path = entry.GetPath();
        const int64_t mtime = entry.GetStat().mtime;
        if (mtime == 0)
            continue;
        // Whole hours by integer division: a file 7199 s old counts as 1 hour old and survives a
        // period of 2. A period of 0 removes every matching file except the current one.
        const int64_t age = (nowSeconds - mtime) / 3600;
        if (age < static_cast<int64_t>(m_period))
            continue;
        // Written straight to the file, not through WriteTrace, so these lines do not count toward
        // the line limit.
        if (application::GetTraceLevel() >= 2 && m_file.IsOpen())
            m_file.WriteLine((">Trace file " + path + " is expired: removed").c_str());
        if (!RemoveFile(path) && m_file.IsOpen())
            m_file.WriteLine((">!!! Cannot delete " + path).c_str());
    }
    m_file.Flush();
}

} // namespace dez
