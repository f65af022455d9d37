// Test helpers of the configuration: an application whose trace lines are
// captured, its configuration, and a look for lines.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/tests/memory_source.h"
#include "runtime/application.h"
#include "runtime/tests/trace_capture.h"
#include "values/property_listeners.h"

namespace vorn_test {

// Each test gets a fresh application whose log object is replaced by a capture target for the
// test's lifetime, plus that application's configuration.
class CConfigTest : public ::testing::Test {
public:
    // The members are built in declaration order, so app exists before swap takes its log object;
    // config is fetched in the body, once the application is up.
    CConfigTest() : capture(std::make_shared<CCaptureTarget>()), swap(app.GetLogObject(), capture) {
        config = dez::cfg::GetConfig();
    }

    // Lines holding the part, times masked.
    std::vector<std::string> LinesWith(const std::string& part) {
        std::vector<std::string> found;
        // Lines are matched only after their times are masked, so the expected parts can be
        // written without clock-dependent text.
        for (const auto& line : MaskTimes(capture->Lines()))
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }
    // Reads, under the list's guard, how many value-change traces FindValueChangeTraces matches
    // with these arguments; the tests expect 1 while the configuration's own listener is attached.
    static size_t Flagged(const dez::TPropertyListPtr& list) {
        dez::CPropertyListGuard guard(list);
        return list->FindValueChangeTraces(1, false, false, nullptr, nullptr);
    }
    // Reads the total number of attached listeners under the list's guard; the tests expect it to
    // drop to 0 after deregistration or after the configuration is destroyed.
    static size_t Listeners(const dez::TPropertyListPtr& list) {
        dez::CPropertyListGuard guard(list);
        return list->GetValueChangeTraceCount();
    }
    static std::string Text(const dez::TPropertyListPtr& list) { return dez::SPropertyList::GetString(list); }

    dez::application::CApplication app;
    std::shared_ptr<CCaptureTarget> capture;
    CTargetSwap swap;
    std::shared_ptr<dez::cfg::CConfig> config;
};

} // namespace vorn_test
