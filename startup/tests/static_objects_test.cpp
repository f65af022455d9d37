// Static objects of a program's own files. This file's objects are built
// before main, and (as the program's files are linked ahead of the
// libraries) before the framework's own static initialisation has run;
// they are destroyed at exit after it has been taken down. They trace,
// lock and use the process-wide tables then, which must be ready on first
// use and still there at exit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/section_markers.h"
#include "foundation/time.h"
#include "foundation/type_name.h"
#include "foundation/uid.h"
#include "net/socket_sub.h"
#include "platform/registry_keys.h"
#include "runtime/application.h"
#include "runtime/colour.h"
#include "runtime/log_object.h"
#include "runtime/sync/lock.h"
#include "runtime/task_manager.h"
#include "runtime/tests/trace_capture.h"
#include "runtime/trace.h"
#include "values/attribute_names.h"

namespace {

void TraceLevel1(const std::string& text) {
    dez::TTraceParams params;
    params.level = 1;
    dez::Trace(params, "%s", text.c_str());
}

// The console's lines would reach the test framework's output (which the
// test runner reads): the process-wide log object writes to a capture
// while such an object traces.
std::vector<std::string> TraceToCapture(const std::string& text) {
    auto capture = std::make_shared<vorn_test::CCaptureTarget>();
    {
        vorn_test::CTargetSwap swap(*dez::application::GetLogObject(), capture);
        TraceLevel1(text);
    }
    return vorn_test::MaskTimes(capture->Lines());
}

class CTracingStatic {
public:
    // Through a log object of its own: the process-wide one is first made
    // later, while the tests run, so that its life does not hang on this
    // object's construction.
    CTracingStatic() {
        auto capture = std::make_shared<vorn_test::CCaptureTarget>();
        dez::CLogObject log;
        log.AddTarget(capture);
        dez::TTraceParams params;
        params.level = 1;
        params.logObject = &log;
        dez::Trace(params, "built before main, the null id is %s", dez::GetNullUID().ToString().c_str());
        m_built = vorn_test::MaskTimes(capture->Lines());
    }
    ~CTracingStatic() {
        // At exit: every table used here has to outlive this object.
        dez::CVirtualCriticalSectionObject lock;
        dez::CLockGuard guard(lock);
        dez::CTime time("2026-01-02 03:04:05", "YYYY-MM-DD HH:MI:SS");
        TraceToCapture("destroyed at exit, " + time.Format("dd.mm.yyyy") + " " +
                       dez::GetClassName<CTracingStatic>() + " " + dez::tm::GetTaskManagerSubName() + " " +
                       dez::console::ColourName(3));
        (void)hul::GetRegistryRootKeys().size();
        hul::GetWinSockStartupCounter().Increment();
        hul::GetWinSockStartupCounter().Decrement();
        (void)dez::GetAttributeIdNames().size();
        (void)dez::GetConsoleTraceTarget()->FormatLine("at exit", 0);
    }

    std::vector<std::string> m_built;
};

CTracingStatic g_tracingStatic;

TEST(StaticObjects, AnObjectBuiltBeforeMainTraces) {
    EXPECT_EQ(g_tracingStatic.m_built,
              std::vector<std::string>{
                  "hh:mi:ss.TTT|i|#0:1|built before main, the null id is {00000000-0000-0000-0000-000000000000}"});
    // The process-wide log object and the lazily created locks, first used
    // here and used again by the static object's destructor at exit.
    EXPECT_EQ(TraceToCapture("while the tests run"), std::vector<std::string>{"hh:mi:ss.TTT|i|while the tests run"});
    dez::CVirtualCriticalSectionObject lock;
    dez::CLockGuard guard(lock);
    EXPECT_TRUE(lock.HasLock());
}

TEST(StaticObjects, TheProcessWideTablesHoldTheirStartContent) {
    EXPECT_EQ(dez::GetNullUID().ToString(), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(dez::GetAttributeIdNames(), (dez::TAttributeIdNames{{1, "Value"}, {2, "Quality"}}));
    EXPECT_EQ(dez::cfg::kScriptSectionMarker, "___cfg_section__");
    EXPECT_EQ(dez::cfg::kFileSectionMarker, "_SECTION");
    EXPECT_EQ(dez::tm::GetTaskManagerSubName(), "dez::tm::CTaskManagerSub");
    EXPECT_EQ(hul::GetRegistryRootKeys().size(), 5u);
    EXPECT_EQ(hul::GetWinSockStartupCounter().Increment(), 1);
    EXPECT_EQ(hul::GetWinSockStartupCounter().Decrement(), 0);
    EXPECT_FALSE(dez::application::GetApplicationPtr());
    EXPECT_EQ(dez::GetConsoleTraceTarget().get(), dez::GetConsoleTraceTarget().get());
}

} // namespace
