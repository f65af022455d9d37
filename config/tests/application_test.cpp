/*
 * Exercises the single application object and the free functions that reach it: its registration,
 * its fixed stop sequence, its trace output, subsystem lookups, construction steps replaced by
 * hooks, and the ID series. The recording helpers append to g_events, and the assertions compare
 * the order of those entries. Tests that replace construction hooks or the config creator restore
 * the saved ones, so later tests build a normal application. Trace checks swap a capture target
 * into the application's log object and compare lines with their times masked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/tests/memory_source.h"
#include "runtime/application.h"
#include "runtime/next_id.h"
#include "runtime/sync/stop_query.h"
#include "runtime/trace.h"
#include "runtime/tests/trace_capture.h"

using dez::application::CApplication;
using vorn_test::CCaptureTarget;
using vorn_test::CTargetSwap;
using vorn_test::MaskTimes;

namespace {

// Shared by every test here, and the destructors of earlier tests' subsystems also append to it,
// so each test that inspects it clears it first.
std::vector<std::string> g_events;

// Records its stop and its destruction under its name, so a test can check the order of both
// across several subsystems; the default argument lets it be built with no arguments.
class CRecordingSub : public dez::application::CSubsystem {
public:
    explicit CRecordingSub(std::string name = "ensured") : m_name(std::move(name)) {}
    ~CRecordingSub() override { g_events.push_back("destroy " + m_name); }
    void StopSubsystem() override { g_events.push_back("stop " + m_name); }

private:
    std::string m_name;
};

// A subsystem that records nothing, used where only its class name or the trace text matters.
class COtherSub : public dez::application::CSubsystem {
public:
    void StopSubsystem() override {}
};

// Records each save; with m_ok false it reports "disk full" with code 7 through err, and the stop
// test below expects that text traced as an error line.
class CRecordingSource : public vorn_test::CMemorySource {
public:
    explicit CRecordingSource(bool ok) : m_ok(ok) {}
    bool Save(dez::CErrorArg err) override {
        g_events.push_back("save");
        return m_ok ? true : err.SetError("disk full", 7);
    }

private:
    bool m_ok;
};

// Records the WhenStop hook, which the stop sequence test expects before every other event.
class CStopApp : public CApplication {
public:
    void WhenStop() override { g_events.push_back("WhenStop"); }
};

} // namespace

// With no application registered the free functions fall back: stopping reads as true,
// GetApplication throws with code 1, and the path is empty; the first assertion also requires that
// no earlier test left an object registered.
TEST(Application, WithoutApplication) {
    ASSERT_EQ(dez::application::GetApplicationPtr(), nullptr);
    EXPECT_TRUE(dez::application::IsStopping());
    EXPECT_TRUE(dez::application::IsStoppingOrAbsent());
    try {
        dez::application::GetApplication();
        FAIL() << "no exception";
    } catch (const dez::CException& e) {
        EXPECT_STREQ(e.what(), "Application object has been not defined");
        EXPECT_EQ(e.GetCode(), 1u);
    }
    // These must return quietly without an application; reaching the next lines is the check.
    dez::application::StopApplication();
    dez::application::RequestStop();
    dez::application::SetTraceLevel(5);
    EXPECT_EQ(dez::application::GetTraceLevel(), 1u);
    EXPECT_EQ(dez::application::GetApplicationPathOrEmpty(), "");
}

TEST(Application, InstanceListAndSingleInstance) {
    {
        CApplication first(true, true);
        EXPECT_EQ(dez::application::GetApplicationPtr(), &first);
        EXPECT_FALSE(dez::application::IsStopping());
        EXPECT_FALSE(dez::application::IsStoppingOrAbsent());
        EXPECT_TRUE(first.IsConstructionComplete());
        EXPECT_EQ(first.GetTraceLevel(), 1u);
        EXPECT_EQ(first.GetTimeFormat(), "hh:mi:ss.TTT");
        EXPECT_FALSE(first.IsColouredOutput());
        EXPECT_FALSE(first.IsStructuredOutput());
        try {
            // A second instance built with both flags true is refused with code 1, and the
            // registered pointer stays on the first.
            CApplication second(true, true);
            FAIL() << "no exception";
        } catch (const dez::CException& e) {
            EXPECT_STREQ(e.what(), "Only one instance of the Application is allowed");
            EXPECT_EQ(e.GetCode(), 1u);
        }
        EXPECT_EQ(dez::application::GetApplicationPtr(), &first);
        {
            // Built with both flags false, a nested object is not refused. It becomes the
            // registered application for its lifetime, reports construction incomplete, and hands
            // the pointer back to first when destroyed.
            CApplication nested(false, false);
            EXPECT_EQ(dez::application::GetApplicationPtr(), &nested);
            EXPECT_FALSE(nested.IsConstructionComplete());
        }
        EXPECT_EQ(dez::application::GetApplicationPtr(), &first);
        dez::application::RequestStop();
        EXPECT_TRUE(dez::application::IsStopping());
        EXPECT_TRUE(dez::application::IsStoppingOrAbsent());
        dez::application::SetTraceLevel(5);
        EXPECT_EQ(dez::application::GetTraceLevel(), 5u);
    }
    // Destroying the outer object unregisters it, so the absent case reports stopping again.
    EXPECT_EQ(dez::application::GetApplicationPtr(), nullptr);
    EXPECT_TRUE(dez::application::IsStoppingOrAbsent());
}

// Expected order: WhenStop, then the configuration save, then the subsystems stopped in reverse
// registration order (C, B, A), then destroyed in the same reverse order.
TEST(Application, StopSequenceOrder) {
    g_events.clear();
    {
        CStopApp app;
        auto config = dez::cfg::GetConfig();
        ASSERT_TRUE(config);
        config->RegisterSource(std::make_shared<CRecordingSource>(true));
        app.AddSubsystem(new CRecordingSub("A"), "A");
        app.AddSubsystem(new CRecordingSub("B"), "B");
        app.AddSubsystem(new CRecordingSub("C"), "C");
        app.Stop();
        EXPECT_TRUE(app.IsStopping());
        // Stop clears the configuration source and empties the registry, so the lookup of "A"
        // fails afterwards.
        EXPECT_FALSE(config->IsSourceValid());
        EXPECT_FALSE(app.FindSubsystemByName("A"));
    }
    std::vector<std::string> expected = {"WhenStop", "save",      "stop C",    "stop B",
                                         "stop A",   "destroy C", "destroy B", "destroy A"};
    EXPECT_EQ(g_events, expected);
}

TEST(Application, StopTraceLinesAtLevel3) {
    CApplication app;
    app.SetTraceLevel(3);
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);
    app.AddSubsystem(new COtherSub(), "Sub \"one\"");
    app.Stop();
    // At level 3 each stop phase is traced with the dashed prefix; the missing source gives a
    // level-2 warning and the final line is level 1. The subsystem name keeps its own quotes
    // inside the outer ones.
    std::vector<std::string> expected = {
        "hh:mi:ss.TTT|i|#0:3|CApplication::Stop|----###----###----WhenStop virtual...",
        "hh:mi:ss.TTT|i|#0:3|CApplication::Stop|----###----###----Saving configuration source...",
        "hh:mi:ss.TTT|W|#0:2|CApplication::Stop|!! CConfig::SaveConfig: configuration source is not defined",
        "hh:mi:ss.TTT|i|#0:3|CApplication::Stop|----###----###----Stopping 1 subsystems...",
        "hh:mi:ss.TTT|i|#0:3|CApplication::Stop|----###----###----Clear configuration sources...",
        "hh:mi:ss.TTT|i|#0:3|CApplication::Stop|----###----###----Clearing subsystems...",
        "hh:mi:ss.TTT|i|#0:3|CApplication::Stop|~~~ ~~~ Clearing subsystem \"Sub \"one\"\"",
        "hh:mi:ss.TTT|i|#0:1|CApplication::Stop|APPLICATION HAS STOPPED",
    };
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);

    // A second stop runs again on the empty registry; the prefix is gone after it.
    capture->Clear();
    // At level 1 the second Stop emits only the final line. The following "after" traces carry no
    // "CApplication::Stop|" part, and the first one, at level 3, is dropped until the level is
    // raised.
    app.SetTraceLevel(1);
    app.Stop();
    dez::Trace(dez::TTraceParams(), "after");
    app.SetTraceLevel(3);
    dez::Trace(dez::TTraceParams(), "after");
    expected = {"hh:mi:ss.TTT|i|#0:1|CApplication::Stop|APPLICATION HAS STOPPED", "hh:mi:ss.TTT|i|#0:3|after"};
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);
}

TEST(Application, FailedSaveIsTracedAndStopGoesOn) {
    g_events.clear();
    CApplication app;
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);
    dez::cfg::GetConfig()->RegisterSource(std::make_shared<CRecordingSource>(false));
    app.AddSubsystem(new CRecordingSub("A"), "A");
    // At the default level 1 only the error line for the failed save and the final line appear.
    // The save's failure does not stop the sequence, because A is still stopped and destroyed.
    app.Stop();
    std::vector<std::string> expected = {
        "hh:mi:ss.TTT|E|#0:1|CApplication::Stop|!!! disk full",
        "hh:mi:ss.TTT|i|#0:1|CApplication::Stop|APPLICATION HAS STOPPED",
    };
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);
    EXPECT_EQ(g_events, (std::vector<std::string>{"save", "stop A", "destroy A"}));
}

TEST(Application, SecondSubsystemUnderOneNameReplacesAndBothStop) {
    g_events.clear();
    CApplication app;
    app.SetTraceLevel(3);
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);
    app.AddSubsystem(new CRecordingSub("first"), "A");
    app.AddSubsystem(new CRecordingSub("second"), "A");
    auto found = app.FindSubsystemByName("A");
    ASSERT_TRUE(found);
    // Dropping the test's reference lets Stop's clearing destroy both subsystems at once; holding
    // it would keep "destroy second" out of g_events at the check below.
    found.reset();
    app.Stop();
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"stop second", "stop first", "destroy second", "destroy first"}));
    // Although two objects were registered under "A", the clearing trace names it once.
    int clearing = 0;
    for (const auto& line : capture->Lines())
        clearing += line.find("Clearing subsystem \"A\"") != std::string::npos;
    EXPECT_EQ(clearing, 1);
}

TEST(Application, RegistryNamesAndLookups) {
    CApplication app;
    // Type names are spelled with their full namespace, and an unnamed namespace shows as
    // "(anonymous namespace)".
    EXPECT_EQ(dez::GetTypeName<CRecordingSub>(), "(anonymous namespace)::CRecordingSub");
    EXPECT_EQ(dez::GetClassName<dez::application::CSubsystem>(), "dez::application::CSubsystem");
    EXPECT_EQ(dez::application::GetSubsystemName<COtherSub>(), "(anonymous namespace)::COtherSub");
    EXPECT_FALSE(app.GetSubsystem<COtherSub>());
    EXPECT_FALSE(app.FindSubsystemByName("missing"));
    // Another class under the name gives nothing.
    app.AddSubsystem(new CRecordingSub("x"), dez::GetClassName<COtherSub>());
    EXPECT_FALSE(app.GetSubsystem<COtherSub>());
    EXPECT_TRUE(app.FindSubsystemByName(dez::GetClassName<COtherSub>()));
    dez::application::EnsureSubsystem<CRecordingSub>();
    dez::application::CSubsystem* ensured = app.GetSubsystem<CRecordingSub>().get();
    ASSERT_NE(ensured, nullptr);
    // A second EnsureSubsystem keeps the object the first one created.
    dez::application::EnsureSubsystem<CRecordingSub>();
    EXPECT_EQ(app.GetSubsystem<CRecordingSub>().get(), ensured);
}

// Each message wraps the name in quotes; surrounding quotes in the name are dropped, and a lone
// leading one too, so "\"open" gives "Invalid Subsystem type \"open\"". The code is 1 in every
// case.
TEST(Application, InvalidSubsystemText) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"dez::tm::CTaskManagerSub", "Invalid Subsystem type \"dez::tm::CTaskManagerSub\""},
        {"\"quoted\"", "Invalid Subsystem type \"quoted\""},
        {"\"open", "Invalid Subsystem type \"open\""},
        {"", "Invalid Subsystem type \"\""},
    };
    for (const Case& c : cases) {
        dez::application::EInvalidSubsystem e(c.name);
        EXPECT_STREQ(e.what(), c.text);
        EXPECT_EQ(e.GetCode(), 1u);
    }
}

namespace {

std::vector<std::string> g_steps;
// Tags each hook call with whether a config exists, whether the app is already registered and
// whether construction is complete. For example, tag "4" with no config and a registered,
// incomplete app gives "4-cfg".
void StepHook(CApplication& app, const char* name) {
    g_steps.push_back(std::string(name) + (app.GetConfig() ? "+cfg" : "-cfg") +
                      (dez::application::GetApplicationPtr() == &app ? "" : " unregistered") +
                      (app.IsConstructionComplete() ? " complete" : ""));
}

} // namespace

// The tags only mark the order of the calls. The expected list shows Permissions, DataTypes,
// CfgClass, BuiltInMethods and then ContainerMethods, with the config present from BuiltInMethods
// on, and the app registered and incomplete at every step.
TEST(Application, ConstructionStepsInOrder) {
    using dez::application::EConstructionStep;
    using dez::application::SetConstructionHook;
    g_steps.clear();
    const EConstructionStep steps[] = {EConstructionStep::ContainerMethods, EConstructionStep::Permissions,
                                       EConstructionStep::BuiltInMethods, EConstructionStep::CfgClass,
                                       EConstructionStep::DataTypes};
    dez::application::TConstructionHook saved[5];
    // The configuration needs the registries the replaced steps would make.
    struct CStubConfig : dez::application::IAppConfig {
        bool SaveConfig(dez::CErrorArg) override { return true; }
        void ClearSource() override {}
    };
    auto savedCreator = dez::application::GetConfigCreator();
    dez::application::SetConfigCreator([] { return std::shared_ptr<dez::application::IAppConfig>(new CStubConfig()); });
    saved[0] = SetConstructionHook(steps[0], [](CApplication& a) { StepHook(a, "9"); });
    saved[1] = SetConstructionHook(steps[1], [](CApplication& a) { StepHook(a, "4"); });
    saved[2] = SetConstructionHook(steps[2], [](CApplication& a) { StepHook(a, "8"); });
    saved[3] = SetConstructionHook(steps[3], [](CApplication& a) { StepHook(a, "6"); });
    saved[4] = SetConstructionHook(steps[4], [](CApplication& a) { StepHook(a, "5"); });
    {
        CApplication app;
        EXPECT_TRUE(app.IsConstructionComplete());
    }
    // The hooks and the creator are restored before the comparison, so later tests get the normal
    // steps whatever its outcome.
    for (int i = 0; i < 5; ++i)
        SetConstructionHook(steps[i], saved[i]);
    dez::application::SetConfigCreator(savedCreator);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"4-cfg", "5-cfg", "6-cfg", "8+cfg", "9+cfg"}));
}

// A throwing construction step propagates out of the constructor and leaves no application
// registered.
TEST(Application, FailingConstructionStepLeavesNoApplication) {
    using dez::application::EConstructionStep;
    auto saved = dez::application::SetConstructionHook(EConstructionStep::DataTypes,
                                                       [](CApplication&) { throw dez::CException("boom", 1); });
    EXPECT_THROW(CApplication app, dez::CException);
    dez::application::SetConstructionHook(EConstructionStep::DataTypes, saved);
    EXPECT_EQ(dez::application::GetApplicationPtr(), nullptr);
    EXPECT_TRUE(dez::application::IsStoppingOrAbsent());
}

TEST(Application, NextIdSeries) {
    // Worked series: outside an application the calls give before, then before+1. Inside one the
    // numbering starts again at 1, 2, and after the app is gone the outer series resumes at
    // before+2.
    int64_t before = dez::application::GetNextID();
    EXPECT_EQ(dez::application::GetNextID(), before + 1);
    {
        CApplication app;
        EXPECT_EQ(dez::application::GetNextID(), 1);
        EXPECT_EQ(dez::application::GetNextID(), 2);
    }
    // The process-wide series goes on where it was.
    EXPECT_EQ(dez::application::GetNextID(), before + 2);
}

TEST(Application, ApplicationPath) {
    struct CPathApp : CApplication {
        std::string GetModuleFileName() override { return "C:\\vorn\\bin\\vornNode.exe"; }
    } app;
    // The path is the module file's directory with its backslashes turned into forward slashes and
    // the file name dropped; while the app exists, the free function returns the same text.
    EXPECT_EQ(app.GetApplicationPath(), "C:/vorn/bin");
    EXPECT_EQ(dez::application::GetApplicationPathOrEmpty(), "C:/vorn/bin");
}

TEST(Application, LibraryThatCannotBeLoaded) {
    CApplication app;
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);
    // A library that cannot be opened yields nullptr and one level-1 error line naming the path in
    // angle brackets.
    EXPECT_EQ(app.GetDynLinkProvider().Create("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(MaskTimes(capture->Lines()),
              std::vector<std::string>{"hh:mi:ss.TTT|E|#0:1|!!! Couldn't open a library </nonexistent/libnothing.so>"});
}
