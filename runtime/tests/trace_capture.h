// Test helpers: a target that keeps its finished lines, and the masking of
// the time at the start of a line.
#pragma once

#include <mutex>
#include <regex>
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

// "12:34:56.789|..." -> "hh:mi:ss.TTT|..."
inline std::string MaskTime(const std::string& line) {
    static const std::regex time("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}");
    return std::regex_replace(line, time, "hh:mi:ss.TTT", std::regex_constants::format_first_only);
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
