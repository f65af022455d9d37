// Log targets: where finished trace lines and log items go (console, trace
// file, network). A log object calls its targets from any thread, outside
// its own lock; each target serialises its own output, so lines of
// different threads never interleave on one target. Targets are shared:
// the log objects hold them through shared pointers. Writing never reports
// an error to the tracing code.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/core/noncopyable.h"
#include "runtime/sync/lock.h"

namespace dez {

class CLogItem;

class CLogTarget : public CNonCopyable {
public:
    CLogTarget(bool coloured, bool structured) : m_coloured(coloured ? 1 : 0), m_structured(structured ? 1 : 0) {}

    // The standard layout: time "|" letter "|" line.
    virtual std::string FormatLine(const std::string& line, int32_t marker);
    virtual void WriteLog(const CLogItem&) {}
    virtual void WriteTrace(const std::string& line, int32_t marker) = 0;
    virtual void BeforeWriteLog(const CLogItem&) {}
    // A muted target gets no trace lines from the log objects.
    virtual bool IsMuted() const { return false; }

    // The flag, and with an application also its coloured-output flag.
    bool IsColoured() const;
    bool IsStructured() const;

private:
    uint8_t m_coloured;
    uint8_t m_structured;
};

// The console: FormatLine leaves the line unchanged. WriteTrace writes the
// formatted line with its colour tags applied, then "\r\n", under the
// target's lock.
class CBaseCoutTraceTarget : public CLogTarget {
public:
    explicit CBaseCoutTraceTarget(std::FILE* out = stdout) : CLogTarget(true, false), m_out(out) {}

    std::string FormatLine(const std::string& line, int32_t) override { return line; }
    void WriteTrace(const std::string& line, int32_t marker) override;

private:
    CLockObject m_lock;
    std::FILE* m_out;
};

// The console with the standard layout. Its mute flag (one byte, written
// atomically from any thread) keeps the trace lines of the log objects
// off it, so that a command prints only its own output.
class CcoutTraceTarget : public CBaseCoutTraceTarget {
public:
    explicit CcoutTraceTarget(std::FILE* out = stdout) : CBaseCoutTraceTarget(out) {}

    std::string FormatLine(const std::string& line, int32_t marker) override {
        return CLogTarget::FormatLine(line, marker);
    }
    void SetMute(bool on) { m_mute.store(on ? 1 : 0); }
    bool IsMuted() const override { return m_mute.load() != 0; }

private:
    std::atomic<uint8_t> m_mute{0};
};

// The process-wide console target, from program start to exit; the shared
// pointer does not own it.
std::shared_ptr<CLogTarget> GetConsoleTraceTarget();
// The same target by its class.
CcoutTraceTarget& GetStaticConsoleTarget();
// Whether the process has a console: standard output is open.
bool HasConsole();

// Strips the colour tags for an uncoloured target, colours the marker
// texts for a coloured one, finds the marker of a line traced with -1 and
// hands the line to the target's WriteTrace.
void WriteLineToTarget(CLogTarget& target, const std::string& line, int32_t marker);

} // namespace dez
