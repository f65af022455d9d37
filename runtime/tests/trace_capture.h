// Test helpers: a target that keeps its finished lines, and the masking of
// the time at the start of a line.
#pragma once

#include <mutex>
#include <cctype>
#include <string>
#include <vector>

#include "runtime/log_object.h"
#include "runtime/log_target.h"

namespace vorn_test {

class CCaptureTarget : public dez::CLogTarget {
public:
    explicit CCaptureTarget(bool coloured = false, bool structured = false) : CLogTarget(coloured, structured) {}

    void WriteTrace(const std::string& line, int32_t marker) override {
        std::string finished = FormatLine(line, marker);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.push_back(finished);
        m_markers.push_back(marker);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    std::vector<int32_t> Markers() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_markers;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
        m_markers.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<int32_t> m_markers;
};

// Whether a time "12:34:56.789" starts at the position.
inline bool IsTimeAt(const std::string& line, size_t at) {
    static const char shape[] = "dd:dd:dd.ddd";
    if (line.size() < at + 12)
        return false;
    for (size_t i = 0; i < 12; ++i) {
        unsigned char c = static_cast<unsigned char>(line[at + i]);
        if (shape[i] == 'd' ? !std::isdigit(c) : c != static_cast<unsigned char>(shape[i]))
            return false;
    }
    return true;
}

// The first time in the line (at its start, or after a colour tag)
// becomes "hh:mi:ss.TTT".
inline std::string MaskTime(std::string line) {
    for (size_t at = 0; at + 12 <= line.size(); ++at) {
        if (IsTimeAt(line, at)) {
            line.replace(at, 12, "hh:mi:ss.TTT");
            break;
        }
        if (at == 0 && line.compare(0, 9, "<$colour=") != 0)
            break;
    }
    return line;
}

inline std::vector<std::string> MaskTimes(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(MaskTime(line));
    return out;
}

// Puts a capture target in place of the log object's targets for a scope.
class CTargetSwap {
public:
    CTargetSwap(dez::CBaseLogObject& log, std::shared_ptr<CCaptureTarget> capture)
        : m_log(log), m_saved(log.GetTargets()) {
        for (const auto& target : m_saved)
            m_log.RemoveTarget(target.get());
        m_log.AddTarget(capture);
        m_capture = capture;
    }
    ~CTargetSwap() {
        m_log.RemoveTarget(m_capture.get());
        for (const auto& target : m_saved)
            m_log.AddTarget(target);
    }

private:
    dez::CBaseLogObject& m_log;
    std::vector<std::shared_ptr<dez::CLogTarget>> m_saved;
    std::shared_ptr<CCaptureTarget> m_capture;
};

} // namespace vorn_test
