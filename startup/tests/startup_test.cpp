// The whole start-up: a multi-task application built, run and stopped as
// the programs do, with its console and trace-file output checked line by
// line (times, ids and counter values masked; lines of different threads
// may come in any order).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tests/test_support.h"
#include "net/socket_sub.h"
#include "platform/winsock.h"
#include "runtime/console_colour.h"
#include "runtime/monitor.h"
#include "runtime/multi_task_app.h"
#include "runtime/perf/perf_counters.h"
#include "runtime/task_manager.h"
#include "runtime/tests/task_fixture.h"
#include "runtime/trace.h"
#include "runtime/trace_file.h"
#include "startup/tests/startup_fixture.h"
#include "config/cfg_class.h"
#include "values/business_object.h"
#include "values/class_desc.h"
#include "values/container_factory.h"
#include "values/permissions.h"

namespace {

using namespace startup_test;
using TLines = std::vector<std::string>;

// Traces the text at level 1; passing it as the argument of "%s" keeps any percent sign in it
// literal.
void TraceLevel1(const std::string& text) {
    dez::TTraceParams params;
    params.level = 1;
    dez::Trace(params, "%s", text.c_str());
}

// A repeating element that says when it first ran.
class CRepeat : public dez::tm::CMonitorRepeatObject {
public:
    // The 20 is the period the monitor's stop lines show for this element ("with period 20" in
    // ExpectedRun).
    CRepeat() : CMonitorRepeatObject(20) { ConstructionDone(); }
    // StopRepeat is called here, before m_runs goes away, since Execute uses m_runs.
    ~CRepeat() override { StopRepeat(); }
    bool Execute() override {
        // fetch_add returns the count before the increment, so only the first pass (0) traces;
        // later passes only count.
        if (m_runs.fetch_add(1) == 0)
            TraceLevel1("repeating element: first pass");
        return true;
    }
    // Polled from the test's thread while Execute counts on another, hence the atomic.
    int Runs() const { return m_runs.load(); }

private:
    std::atomic<int> m_runs{0};
};

// A subsystem that the program adds after construction.
class CProgramSubsystem : public dez::application::CSubsystem {
public:
    // Its line is expected right after "Stopping 4 subsystems...", before the message processor's.
    void StopSubsystem() override { TraceLevel1("program subsystem stopped"); }
};

// Four spaces then dashes only, at least one: "    -----" is a separator, "    " and "    --x"
// (first non-dash at 6) are not.
bool IsSeparator(const std::string& line) {
    return line.size() > 4 && line.compare(0, 4, "    ") == 0 && line.find_first_not_of('-', 4) == std::string::npos;
}

// Times, ids, counter values and the separators' widths (which follow the
// values) masked; the pool's lines (workers added, and each worker's stop),
// whose number depends on how many workers the run needed, left out.
TLines Masked(const TLines& lines) {
    TLines out;
    // Taken by value so each copy can be masked in place.
    for (std::string line : lines) {
        if (line.find("|    - - - - - - thread ") != std::string::npos ||
            line.find("|    ++-++-++-++ new thread was added") != std::string::npos)
            continue;
        // Times come out as "hh:mi:ss.TTT", the form ExpectedRun writes.
        line = vorn_test::MaskTime(line);
        // The spaces belong to the markers, so "TaskManager.ThreadsNumber     5" becomes "...
        // N" only with that exact padding; "(id=17)" becomes "(id=N)".
        line = MaskNumbersAfter(line, {"(id=", "TaskManager.FreeThreadsNumber ", "TaskManager.MonitorTasks      ",
                                       "TaskManager.ThreadsNumber     "});
        // A separator's width follows the widest value, so every separator becomes "    ---".
        if (IsSeparator(line))
            line = "    ---";
        out.push_back(line);
    }
    return out;
}

// What the run below writes: one sequence for the test's own thread, one
// for each monitor element cleared at the stop (the monitor clears them in
// no fixed order), one line each for the work done on pooled workers.
std::vector<TLines> ExpectedRun() {
    // Each expected line is the masked time, the kind, then the '#...:level' field as traced.
    const std::string t = "hh:mi:ss.TTT|i|";
    const std::string stop = "CApplication::Stop|";
    // Stop lines carry their caller chain innermost first: monitor lines sit inside the manager's,
    // which sit inside CApplication::Stop.
    const std::string manager = "-  -  TASK MANAGER STOP  -  -/CApplication::Stop|";
    const std::string monitor = "Monitor/-  -  TASK MANAGER STOP  -  -/CApplication::Stop|";
    std::vector<TLines> sequences;
    // The test thread's lines in order: the start line, the statistic table from the direct
    // Execute call, then every stop step, including the level-2 warning from SaveConfig.
    sequences.push_back({
        t + "#0:1|START-UP TEST: running",
        t + "#82:1|CPerfCountTraceTask|",
        "",
        "    ---",
        "    STATISTIC TRACE",
        "    ---",
        "    :2> TaskManager.FreeThreadsNumber N",
        "    :2> TaskManager.MonitorTasks      N",
        "    :2> TaskManager.ThreadsNumber     N",
        "    ---",
        "",
        t + "#0:3|" + stop + "----###----###----WhenStop virtual...",
        t + "#0:3|" + stop + "----###----###----Saving configuration source...",
        "hh:mi:ss.TTT|W|#0:2|" + stop + "!! CConfig::SaveConfig: configuration source is not defined",
        t + "#0:3|" + stop + "----###----###----Stopping 4 subsystems...",
        t + "#0:1|" + stop + "program subsystem stopped",
        t + "#0:3|CMessageProcessor::Stop/" + stop + "CLEARING THE REPOSITORY...",
        t + "#0:3|" + manager + "STOP MONITOR TASK",
        t + "#0:3|" + monitor + "Monitor Stopped",
        t + "#0:3|" + monitor + "Task list size=6, clearing...",
        t + "#0:3|" + monitor + "Task clearing...ok",
        t + "#0:3|" + manager + "WAITING FOR TASK QUEUE...",
        t + "#0:3|" + manager + "WAITING FOR TASKS...",
        t + "#0:3|" + stop + "----###----###----Clear configuration sources...",
        t + "#0:3|" + stop + "----###----###----Clearing subsystems...",
        t + "#0:3|" + stop + "~~~ ~~~ Clearing subsystem \"program subsystem\"",
        t + "#0:3|" + stop + "~~~ ~~~ Clearing subsystem \"dez::sock::CSocketSub\"",
        t + "#0:3|" + stop + "~~~ ~~~ Clearing subsystem \"dez::message::CMessageProcessorSub\"",
        t + "#0:3|" + stop + "~~~ ~~~ Clearing subsystem \"dez::tm::CTaskManagerSub\"",
        t + "#0:1|" + stop + "APPLICATION HAS STOPPED",
    });
    // Six elements, matching "Task list size=6" above.
    const char* elements[] = {"CPerfCountersTraceTask (id=N) with period 30000",
                              "CPerfCounterTask for \"TaskManager.MonitorTasks\" (id=N) with period 5000",
                              "CPerfCounterTask for \"TaskManager.ThreadsNumber\" (id=N) with period 5000",
                              "CPerfCounterTask for \"TaskManager.FreeThreadsNumber\" (id=N) with period 5000",
                              "CTraceCounterTask (id=N) with period 1000",
                              "***CMonitorRepeatObject*** (id=N) with period 20"};
    for (const char* element : elements) {
        // Each element gives a two-line sequence, the wait line and the same text with "Ok", so
        // each pair stays ordered while pairs of different elements interleave.
        const std::string waiting = t + "#69:3|" + monitor + "BeforeRemoveRepeatElem: Waiting the task " + element + "...";
        sequences.push_back({waiting, waiting + "Ok"});
    }
    // The executor ends its queue loop once the manager is stopping.
    sequences.push_back({t + "#:3|" + manager + "    ****MANAGER TASK QUEUE****[0] STOPPED <"});
    // One sequence per task: the pool may run them on any worker in any order.
    for (int i = 0; i < 8; ++i)
        sequences.push_back({t + "#0:1|task " + std::to_string(i) + " ran"});
    sequences.push_back({t + "#0:1|repeating element: first pass"});
    return sequences;
}

// "01.02.2026 10:20:30" -> "00.00.0000 00:00:00".
std::string DigitShape(std::string text) {
    // Only digits change, so the length and separators stay and a date's layout can be compared
    // without its value.
    for (char& c : text)
        if (c >= '0' && c <= '9')
            c = '0';
    return text;
}

TEST(Startup, RunsTasksAndStopsInTheStopOrder) {
    dez::test::CZone zone("UTC");
    vorn_test::CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // The console control relay thread lives as long as the process.
    { hul::application::CApplication first; }
    // Counted after the first application, so the relay thread it leaves is in the baseline.
    const size_t threadsBefore = ThreadCount();

    // Results are kept in flags and checked only after the capture ends; test output written
    // meanwhile would land in console.txt and break the line check.
    bool tasksDone = false, repeated = false, stoppedSocket = false;
    std::string filePath;
    // Begins before the application is built, so every console line of the run is captured.
    CStdoutCapture console(dir / "console.txt");
    {
        auto app = std::make_unique<hul::application::CMultiTaskApp>();
        // Shared so the log object can hold it while the test keeps a handle to remove it and read
        // its path.
        auto file = std::make_shared<dez::CFileTrace>(dir.Path(), "startup", 24, 100000, 60);
        app->GetLogObject().AddTarget(file);
        // Level 2 while the work runs: the pool's growth (level 3) depends on timing.
        app->SetTraceLevel(2);
        // The first line of the test thread's sequence.
        TraceLevel1("START-UP TEST: running");

        dez::tm::CTaskManagerObj tm;
        std::atomic<int> done{0};
        // Eight tasks, each tracing one line that ExpectedRun lists as its own sequence.
        for (int i = 0; i < 8; ++i)
            tm.Execute(dez::MakeFuncTask([i, &done] {
                TraceLevel1("task " + std::to_string(i) + " ran");
                ++done;
            }));
        tasksDone = vorn_test::WaitUntil([&] { return done.load() == 8; });
        CRepeat repeat;
        // At least 3 runs shows the element repeats rather than running once.
        repeated = vorn_test::WaitUntil([&] { return repeat.Runs() >= 3; });

        // The statistic trace's pass, without its 30 s wait.
        tm.GetTaskManager().GetPerfCountersTraceTask()->Execute();

        // Added last, it is stopped and cleared first, ahead of the socket subsystem, as
        // ExpectedRun lists.
        app->AddSubsystem(new CProgramSubsystem, "program subsystem");
        // Raised only now, so the stop's level-3 lines are traced while the pool's
        // timing-dependent growth during the work was not.
        app->SetTraceLevel(3);
        app->Stop();
        // Read right after Stop: stopping the socket subsystem must bring the WinSock start-up
        // count back to 0.
        stoppedSocket = platform::GetWinSockStartups() == 0;
        // Removed and released before the application, and the path read first because the reset
        // drops the test's handle.
        app->GetLogObject().RemoveTarget(file.get());
        filePath = file->GetFilePath();
        file.reset();
        app.reset();
    }
    // Restored before any EXPECT, so their output reaches the real standard output.
    console.Restore();

    EXPECT_TRUE(tasksDone);
    EXPECT_TRUE(repeated);
    EXPECT_TRUE(stoppedSocket);
    // Every thread the run started must end; WaitUntil gives them time to exit.
    EXPECT_TRUE(vorn_test::WaitUntil([&] { return ThreadCount() == threadsBefore; }))
        << ThreadCount() << " threads, " << threadsBefore << " before";

    const std::vector<TLines> expected = ExpectedRun();
    std::string why;
    // Split, masked and matched against the same sequences the trace file is checked with.
    const TLines consoleLines = Masked(SplitLines(console.Text()));
    EXPECT_TRUE(IsInterleaving(consoleLines, expected, why)) << "console: " << why;

    // The trace file: its header, the same lines, the end marker.
    ASSERT_FALSE(filePath.empty());
    // The name after the last '/'; with no '/', rfind's npos plus 1 wraps to 0 and the whole path
    // is taken.
    const std::string fileName = filePath.substr(filePath.rfind('/') + 1);
    EXPECT_EQ(filePath, dir / fileName);
    EXPECT_TRUE(dez::CFileTrace::IsTraceFileName(fileName, "startup")) << fileName;
    TLines fileLines = SplitLines(vorn_test::ReadFile(filePath));
    // Eight header lines plus the end marker make 9, so more than 9 guarantees a body before fixed
    // indexes are read.
    ASSERT_GT(fileLines.size(), 9u);
    const std::string border(80, '=');
    EXPECT_EQ(fileLines[0], border);
    EXPECT_EQ(fileLines[1], "Trace                    : startup");
    EXPECT_EQ(fileLines[2], "");
    EXPECT_EQ(DigitShape(fileLines[3]), "Application trace started: 00.00.0000 00:00:00");
    EXPECT_EQ(fileLines[4], "File                     : " + filePath);
    EXPECT_EQ(fileLines[5], "File #                   : 1");
    EXPECT_EQ(DigitShape(fileLines[6]), "File started             : 00.00.0000 00:00:00");
    EXPECT_EQ(fileLines[7], border);
    EXPECT_EQ(fileLines.back(), "*** END OF TRACE ***");
    // The body lies between the header's closing border and the end marker.
    const TLines body = Masked(TLines(fileLines.begin() + 8, fileLines.end() - 1));
    EXPECT_TRUE(IsInterleaving(body, expected, why)) << "trace file: " << why;
}

TEST(Startup, TheMultiTaskApplicationIsComplete) {
    hul::application::CMultiTaskApp app;
    EXPECT_TRUE(app.IsConstructionComplete());
    EXPECT_TRUE(app.GetSubsystem<dez::tm::CTaskManagerSub>());
    EXPECT_TRUE(std::dynamic_pointer_cast<CWinSockSub>(app.FindSubsystem<dez::sock::CSocketSub>()));
    // One WinSock start-up while the application lives; Stop brings it back to 0.
    EXPECT_EQ(platform::GetWinSockStartups(), 1);

    TLines types;
    {
        auto registry = dez::GetDataTypeRegistry();
        // The registry stays locked while its creators are read.
        dez::CLockGuard guard(*registry);
        for (const auto& entry : registry->GetData().GetCreators())
            types.push_back(entry.first);
    }
    // Compared in order: the list is in byte order, where "VARIANT" sorts before the lower-case
    // names.
    EXPECT_EQ(types, (TLines{"VARIANT", "array", "attr", "bool", "branch", "buffer", "char", "date", "double",
                             "int64", "long", "pointer", "property", "record", "string", "uid", "variant",
                             "void"}));
    // Every data type has its class description; the configuration class
    // has its creator; the value types have their methods.
    for (const auto& type : types)
        EXPECT_NE(dez::dynclass::CClassDesc::FindClass(type), nullptr) << type;
    const std::string cfgClass = dez::GetClassName<dez::cfg::CCfgClass>();
    EXPECT_NE(dez::dynclass::CClassDesc::FindClass(cfgClass), nullptr);
    EXPECT_NE(dez::dynclass::FindBOCreator(cfgClass), nullptr);
    auto number = dez::dynclass::CreateObject("n", "long");
    auto text = dez::dynclass::CreateObject("t", "string");
    // GetBits is found on the long but not on the string, and Split on the string: methods go with
    // their value type.
    EXPECT_NE(dez::dynclass::CClassDesc::FindObjectMethod(*number, "GetBits"), nullptr);
    EXPECT_EQ(dez::dynclass::CClassDesc::FindObjectMethod(*text, "GetBits"), nullptr);
    EXPECT_NE(dez::dynclass::CClassDesc::FindObjectMethod(*text, "Split"), nullptr);

    auto permissions = dez::GetPermissionCollection();
    ASSERT_TRUE(permissions);
    const struct {
        uint32_t id;
        const char* code;
        const char* name;
    } expectedPermissions[] = {{1, "_", "Empty"}, {100, "R", "Read"}, {101, "W", "Write"},
                               {102, "P", "Persistent"}, {103, "A", "Add/Delete"}};
    // Each listed id must be found with exactly this code and name.
    for (const auto& p : expectedPermissions) {
        EXPECT_EQ(permissions->FindById(p.id).GetCode(), p.code) << p.id;
        EXPECT_EQ(permissions->FindById(p.id).GetName(), p.name) << p.id;
    }

    // The created object is owned by the unique_ptr and must be of the IWColour kind.
    std::unique_ptr<dez::console::IColour> colour(app.CreateObject<dez::console::IColour>());
    EXPECT_TRUE(dynamic_cast<hul::console::IWColour*>(colour.get()));

    auto& manager = app.GetSubsystem<dez::tm::CTaskManagerSub>()->GetTaskManager();
    EXPECT_TRUE(manager.GetPerfCountersAll());
    EXPECT_TRUE(manager.GetPerfCountersTraceTask());
    app.Stop();
    EXPECT_EQ(platform::GetWinSockStartups(), 0);
}

// An application destroyed without Stop stops its task manager while it
// clears its subsystems; a task that looks a subsystem up meanwhile must
// not wait for the registry lock forever.
TEST(Startup, DestroyedWithoutStopWhileATaskLooksUpASubsystem) {
    // Created with new so another thread can delete it while this one watches for a hang.
    auto* app = new hul::application::CMultiTaskApp();
    dez::tm::CTaskManager& manager = app->GetSubsystem<dez::tm::CTaskManagerSub>()->GetTaskManager();
    std::atomic<bool> started{false}, lookedUp{false};
    // The task waits, up to 20 s, until the manager is stopping, then looks a subsystem up during
    // the destruction.
    manager.Execute(dez::MakeFuncTask([&] {
        started = true;
        vorn_test::WaitUntil([&] { return manager.IsStopping(); }, 20000);
        app->FindSubsystemByName(dez::GetClassName<dez::sock::CSocketSub>());
        lookedUp = true;
    }));
    // Destruction starts only once the task is running, so its lookup overlaps the clearing.
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return started.load(); }));

    std::atomic<bool> destroyed{false};
    // Deleted on its own thread so a hang can be timed out here.
    std::thread destroyer([&] {
        delete app;
        destroyed = true;
    });
    if (!vorn_test::WaitUntil([&] { return destroyed.load(); }, 30000)) {
        ADD_FAILURE() << "the application's destruction hangs";
        // A hung thread cannot be joined and the process cannot continue safely, so it is detached
        // and the process aborts.
        destroyer.detach();
        std::abort();
    }
    destroyer.join();
    EXPECT_TRUE(lookedUp);
    // Destroying the application also clears the process's application pointer.
    EXPECT_FALSE(dez::application::GetApplicationPtr());
}

} // namespace
