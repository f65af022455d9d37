// Test helpers for the task layer: a multi-task application whose trace
// lines are captured, and a bounded wait for a condition.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/multi_task_app.h"
#include "runtime/task_manager.h"
#include "runtime/tests/trace_capture.h"

namespace vorn_test {

inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline size_t CountLines(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// The application is stopped before the capture is taken down.
class CTaskApp {
public:
    explicit CTaskApp(uint32_t traceLevel = 3)
        : m_capture(std::make_shared<CCaptureTarget>()), m_swap(m_app.GetLogObject(), m_capture) {
        m_app.SetTraceLevel(traceLevel);
    }
    ~CTaskApp() { m_app.Stop(); }

    hul::application::CMultiTaskApp& App() { return m_app; }
    dez::tm::CTaskManager& Manager() { return *dez::tm::CTaskManagerObj().FindTaskManager(); }
    CCaptureTarget& Capture() { return *m_capture; }
    std::vector<std::string> Lines() { return m_capture->Lines(); }
    size_t Count(const std::string& part) { return CountLines(m_capture->Lines(), part); }

private:
    hul::application::CMultiTaskApp m_app;
    std::shared_ptr<CCaptureTarget> m_capture;
    CTargetSwap m_swap;
};

} // namespace vorn_test
