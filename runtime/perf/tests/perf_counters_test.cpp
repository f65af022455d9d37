/*
 * Tests the performance counters against a real application and task manager, with the
 * application's log target swapped for a capture so that traces can be compared line by line. The
 * fixture builds the application, then the capture swap, then the manager, so the manager's three
 * own counters and its statistic trace exist in every test. TraceOnce runs the statistic trace
 * directly instead of waiting for the monitor, masks times and replaces the manager's changing
 * counter values with "N". One slow test at the end waits on the monitor's real schedule instead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/application.h"
#include "runtime/monitor.h"
#include "runtime/perf/perf_counters.h"
#include "runtime/tests/task_fixture.h"
#include "runtime/tests/trace_capture.h"
#include "values/composite_containers.h"
#include "values/scalar_containers.h"

namespace {

using dez::SPropertyList;
using dez::TPropertyListPtr;
using dez::tm::CTaskManager;

// Splits at each "\r\n": "a\r\nb\r\n" gives "a", "b", "", which is why the expected tables end
// with an empty line.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The manager's own counters change as its monitor samples them: their
// values become "N".
std::string MaskManagerValue(std::string line) {
    // "    :2> TaskManager.ThreadsNumber     3" becomes "...ThreadsNumber     N"; lines without
    // "TaskManager." are kept as they are.
    if (line.find("TaskManager.") == std::string::npos)
        return line;
    while (!line.empty() && line.back() >= '0' && line.back() <= '9')
        line.pop_back();
    return line + "N";
}

// The "int64" and "long" containers print differently in the statistic trace, which the tests rely
// on.
dez::CInt64DataContainer Int64(int64_t value) {
    dez::CInt64DataContainer c;
    c.SetInt64(value);
    return c;
}

dez::CLongDataContainer Long(int32_t value) {
    dez::CLongDataContainer c;
    c.SetLong(value);
    return c;
}

class PerfCounters : public ::testing::Test {
protected:
    // Members are built in declaration order: the application first, so the manager finds it, and
    // the capture before the swap that uses it. The manager is destroyed first, while its trace
    // target is still swapped.
    PerfCounters() : m_capture(std::make_shared<vorn_test::CCaptureTarget>()), m_swap(m_app.GetLogObject(), m_capture) {}

    dez::application::CApplication m_app;
    std::shared_ptr<vorn_test::CCaptureTarget> m_capture;
    vorn_test::CTargetSwap m_swap;
    CTaskManager m_manager;

    // The statistic trace's lines, times masked, the text split at its line ends.
    std::vector<std::string> TraceOnce() {
        m_capture->Clear();
        m_manager.GetPerfCountersTraceTask()->Execute();
        std::vector<std::string> lines;
        // Only lines with the statistic trace's marker and prefix are kept; worker traces are
        // dropped.
        for (const std::string& line : Captured("|#82:1|CPerfCountTraceTask|"))
            for (const std::string& segment : SplitCrLf(line))
                lines.push_back(MaskManagerValue(segment));
        return lines;
    }

    // The captured lines that hold the text, times masked: the manager's
    // workers trace too (a new worker at level 3) whenever they start.
    std::vector<std::string> Captured(const std::string& wanted) {
        std::vector<std::string> lines;
        for (const std::string& line : vorn_test::MaskTimes(m_capture->Lines()))
            if (line.find(wanted) != std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

TEST_F(PerfCounters, TreeHasBranchesAlongTheNameAndOneEntryUnderAll) {
    // With level 2, the leaf gets no level child, so it has no properties.
    TPropertyListPtr leaf = m_manager.RegisterPerfCounter("Net.Sockets.Open", Int64(3), 2);
    ASSERT_TRUE(leaf);
    const TPropertyListPtr root = m_manager.GetPerfCounters();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->PeekName(), "PerfCounters");
    EXPECT_STREQ(root->GetDataContainer()->GetTypeName(), "branch");

    TPropertyListPtr net = root->FindProperty("Net");
    ASSERT_TRUE(net);
    EXPECT_STREQ(net->GetDataContainer()->GetTypeName(), "branch");
    TPropertyListPtr sockets = net->FindProperty("Sockets");
    ASSERT_TRUE(sockets);
    EXPECT_STREQ(sockets->GetDataContainer()->GetTypeName(), "branch");
    EXPECT_EQ(sockets->FindProperty("Open"), leaf);
    EXPECT_STREQ(leaf->GetDataContainer()->GetTypeName(), "variant");
    EXPECT_STREQ(leaf->GetDataContainer()->GetValueContainer()->GetTypeName(), "int64");
    EXPECT_EQ(leaf->ToString(), "3");
    EXPECT_EQ(leaf->GetPropertiesCount(), 0u);

    const TPropertyListPtr all = m_manager.GetPerfCountersAll();
    ASSERT_TRUE(all);
    EXPECT_EQ(root->FindProperty("ALL"), all);
    EXPECT_EQ(all->FindProperty("Net.Sockets.Open"), leaf);
    for (const char* own : {"TaskManager.MonitorTasks", "TaskManager.ThreadsNumber", "TaskManager.FreeThreadsNumber"})
        EXPECT_TRUE(all->FindProperty(own)) << own;
    // The new counter plus the manager's three own ones.
    EXPECT_EQ(all->GetPropertiesCount(), 4u);
}

TEST_F(PerfCounters, LevelChildOnlyWhenNotTwoAndKeptOnReRegistration) {
    TPropertyListPtr two = m_manager.RegisterPerfCounter("Test.Two", Int64(1), 2);
    TPropertyListPtr four = m_manager.RegisterPerfCounter("Test.Four", Int64(1), 4);
    ASSERT_TRUE(two && four);
    EXPECT_FALSE(two->FindProperty("PerfCounterTrLevel"));
    TPropertyListPtr level = four->FindProperty("PerfCounterTrLevel");
    ASSERT_TRUE(level);
    EXPECT_STREQ(level->GetDataContainer()->GetTypeName(), "long");
    EXPECT_EQ(SPropertyList::GetLong(level), 4);

    // A second registration only updates the value.
    EXPECT_EQ(m_manager.RegisterPerfCounter("Test.Four", Int64(9), 2), four);
    EXPECT_EQ(four->ToString(), "9");
    EXPECT_EQ(SPropertyList::GetLong(four->FindProperty("PerfCounterTrLevel")), 4);
}

TEST_F(PerfCounters, RefusesNamesThatWouldReplaceTheTree) {
    EXPECT_FALSE(m_manager.RegisterPerfCounter("ALL", Int64(1), 2));
    EXPECT_FALSE(m_manager.RegisterPerfCounter("", Int64(1), 2));
    // Still only the manager's three counters: neither refused name added an entry.
    EXPECT_EQ(m_manager.GetPerfCountersAll()->GetPropertiesCount(), 3u);
}

TEST_F(PerfCounters, RegisteringANewCounterTracesItsTitle) {
    // Level 3 is needed to see the title trace ("#0:3"). Registering the same name again traces
    // nothing, so exactly one line is expected.
    m_app.SetTraceLevel(3);
    m_capture->Clear();
    m_manager.RegisterPerfCounter("Test.New", Int64(0), 2);
    m_manager.RegisterPerfCounter("Test.New", Int64(5), 2);
    EXPECT_EQ(Captured("PERF.COUNTER"),
              std::vector<std::string>{"hh:mi:ss.TTT|i|#0:3|\r\n        REGISTERED NEW PERF.COUNTER: Test.New"});
}

TEST_F(PerfCounters, StatisticTraceSelectsByLevelAndSeparatesLongValues) {
    m_manager.RegisterPerfCounter("Test.Int64", Int64(1234567), 2);
    m_manager.RegisterPerfCounter("Test.Long", Long(1234567), 2);
    m_manager.RegisterPerfCounter("Test.Level4", Int64(7), 4);

    // The table's rule: four spaces of indent and 43 dashes.
    const std::string sep = "    " + std::string(43, '-');
    // At level 2 the level-4 counter is left out, the int64 value stays unseparated and the long
    // one gets separators.
    m_app.SetTraceLevel(2);
    EXPECT_EQ(TraceOnce(), (std::vector<std::string>{
                               "hh:mi:ss.TTT|i|#82:1|CPerfCountTraceTask|",
                               "",
                               sep,
                               "    STATISTIC TRACE",
                               sep,
                               "    :2> TaskManager.FreeThreadsNumber N",
                               "    :2> TaskManager.MonitorTasks      N",
                               "    :2> TaskManager.ThreadsNumber     N",
                               "    :2> Test.Int64                    1234567",
                               "    :2> Test.Long                     1,234,567",
                               sep,
                               "",
                           }));

    m_app.SetTraceLevel(4);
    std::vector<std::string> lines = TraceOnce();
    // The 12 lines of the level-2 table plus the level-4 row, which appears at index 9 between
    // Test.Int64 and Test.Long.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[9], "    :4> Test.Level4                   7");

    m_app.SetTraceLevel(1);
    EXPECT_TRUE(TraceOnce().empty());
}

TEST_F(PerfCounters, CounterTasksSampleTheirValue) {
    struct TCounted {
        uint64_t count = 0;
        uint64_t Count() { return count; }
    } counted;
    // Built here and never given to the monitor, so only the explicit Execute calls change the
    // leaf. 5000000000 checks that a value above 32 bits survives.
    CTaskManager::CPerfCounterObjMethod<TCounted> task("Test.Counted", &m_manager, 2, &counted, &TCounted::Count);
    EXPECT_EQ(task.GetName(), "CPerfCounterTask for \"Test.Counted\"");
    ASSERT_TRUE(task.GetLeaf());
    EXPECT_EQ(task.GetLeaf()->ToString(), "0");
    counted.count = 5000000000ULL;
    EXPECT_TRUE(task.Execute());
    EXPECT_EQ(task.GetLeaf()->ToString(), "5000000000");

    // No value: the last one stays.
    class CSilent : public CTaskManager::CPerfCounterTask {
    public:
        using CPerfCounterTask::CPerfCounterTask;
        std::shared_ptr<dez::CDataContainer> GetValue() override { return nullptr; }
    } silent("Test.Counted", &m_manager, 2);
    // Registering the same name hands both tasks the same leaf.
    EXPECT_EQ(silent.GetLeaf(), task.GetLeaf());
    counted.count = 7;
    EXPECT_TRUE(task.Execute());
    EXPECT_TRUE(silent.Execute());
    // The silent task ran last, yet the 7 written by `task` remains.
    EXPECT_EQ(task.GetLeaf()->ToString(), "7");
}

TEST_F(PerfCounters, TheManagersTasksAreNamedAndRepeated) {
    EXPECT_EQ(m_manager.GetPerfCountersTraceTask()->GetName(), "CPerfCountersTraceTask");
    // The statistic trace and the three counters of the manager.
    EXPECT_EQ(m_manager.GetMonitor().GetTasksNumber(), 4u);
}

TEST(PerfCountersWithoutManager, RegistrationReturnsEmpty) {
    // First with no application, then with an application that has no task manager: both give
    // nothing.
    EXPECT_FALSE(dez::tm::RegisterPerfCounter("Test.None", Int64(1), 2));
    dez::application::CApplication app;
    EXPECT_FALSE(dez::tm::RegisterPerfCounter("Test.None", Int64(1), 2));
}

} // namespace

namespace {

// The monitor's own schedule: the counters every 5000 ms, the table every
// 30000 ms.
TEST(SlowPerfCounters, TheMonitorSamplesTheCountersAndPrintsTheTable) {
    dez::application::CApplication app;
    auto capture = std::make_shared<vorn_test::CCaptureTarget>();
    vorn_test::CTargetSwap swap(app.GetLogObject(), capture);
    app.SetTraceLevel(2);
    CTaskManager manager;
    const TPropertyListPtr threads = manager.GetPerfCountersAll()->FindProperty("TaskManager.ThreadsNumber");
    ASSERT_TRUE(threads);
    // The monitor itself holds a worker, so the sampled count is at least 1.
    EXPECT_TRUE(vorn_test::WaitUntil([&] { return SPropertyList::GetLong(threads) >= 1; }, 15000));
    // The table is printed every 30000 ms; the wait allows for two periods.
    EXPECT_TRUE(vorn_test::WaitUntil(
        [&] {
            for (const std::string& line : capture->Lines())
                if (line.find("|#82:1|CPerfCountTraceTask|") != std::string::npos &&
                    line.find("STATISTIC TRACE") != std::string::npos)
                    return true;
            return false;
        },
        60000));
}

} // namespace
