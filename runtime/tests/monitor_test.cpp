/*
 * Exercises the monitor task of the task manager, plain group tasks and self-registering repeat
 * objects, in real time against a steady clock. CTimedTask records when each run starts and the
 * most runs ever in progress at once, so the timing tests can check that repeats keep to the grid
 * of the element's creation, that a still-running element is skipped rather than started twice,
 * and that a new element is scheduled at once. Other tests cover nested pauses, period changes,
 * clearing on stop, lookups by owner object, skipping tasks in error and objects destroyed during
 * their own run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/monitor.h"
#include "runtime/task.h"
#include "runtime/tests/task_fixture.h"

using dez::CTask;
using dez::tm::CTaskManager;
using vorn_test::CTaskApp;
using vorn_test::WaitUntil;

namespace {

using TClock = std::chrono::steady_clock;

// Records its start times; each run lasts `busyMs`.
class CTimedTask : public CTask {
public:
    explicit CTimedTask(int busyMs) : CTask("timed"), m_busy(busyMs) {}
    // Counts runs in progress and keeps the highest count in overlap, so a value of 1 shows no two
    // runs ever ran together; the start time is taken before the sleep, so it marks when the
    // monitor began the run.
    bool Execute() override {
        const int now = ++m_inside;
        if (now > overlap.load())
            overlap = now;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_starts.push_back(TClock::now());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_busy));
        --m_inside;
        return true;
    }
    // Returns a copy taken under the lock, because the monitor thread may append while the test
    // reads.
    std::vector<TClock::time_point> Starts() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_starts;
    }
    std::atomic<int> overlap{0};

private:
    int m_busy;
    std::atomic<int> m_inside{0};
    std::mutex m_mutex;
    std::vector<TClock::time_point> m_starts;
};

int64_t Ms(TClock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Dereferenced without a check, so it is only called while a CTaskApp is alive.
CTaskManager::CMonitorTask& Monitor() { return *dez::tm::CTaskManagerObj().FindMonitor(); }

} // namespace

TEST(Monitor, KeepsItsGridWhileTheTaskTakesTime) {
    CTaskApp app(1);
    auto task = std::make_shared<CTimedTask>(150);
    const auto added = TClock::now();
    // A 500 ms period with 150 ms runs: starts fall at 500, 1000, ... 2500 ms on the grid, not at
    // 650, 1300, ... 3250 as period plus run would give.
    auto elem = Monitor().AddRepeatElem(task, 500);
    ASSERT_TRUE(WaitUntil([&] { return task->Starts().size() >= 5; }, 5000));
    Monitor().RemoveTask(elem);
    const auto starts = task->Starts();
    // The first start one period after adding, then every period, not
    // every period plus the run.
    EXPECT_GE(Ms(starts[0] - added), 490);
    // The upper bounds leave room for scheduling delay.
    EXPECT_LE(Ms(starts[0] - added), 700);
    // On the grid of the element's creation the fifth start is due at
    // 2500 ms; period plus run time would put it at 3100 ms.
    EXPECT_GE(Ms(starts[4] - added), 2490);
    EXPECT_LE(Ms(starts[4] - added), 2800);
    EXPECT_EQ(task->overlap.load(), 1);
}

TEST(Monitor, SkipsAnElementThatStillRuns) {
    CTaskApp app(1);
    // Each run takes 650 ms against a 200 ms period; a run starting on a pass ends at 650 ms, so
    // the next start is the pass at 800 ms, inside the 640 to 1000 ms bounds.
    auto task = std::make_shared<CTimedTask>(650);
    auto elem = Monitor().AddRepeatElem(task, 200);
    ASSERT_TRUE(WaitUntil([&] { return task->Starts().size() >= 3; }, 5000));
    Monitor().RemoveTask(elem);
    const auto starts = task->Starts();
    EXPECT_EQ(task->overlap.load(), 1);
    // It starts again at the first pass after the run ended (grid of 200).
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(Ms(starts[i] - starts[i - 1]), 640);
        EXPECT_LE(Ms(starts[i] - starts[i - 1]), 1000);
    }
}

TEST(Monitor, NewElementIsExaminedAtOnce) {
    CTaskApp app(1);
    // A far element first: the loop waits for it.
    auto far = Monitor().AddRepeatElem(std::make_shared<CTask>("far"), 60000);
    // Gives the loop time to settle into its long wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto task = std::make_shared<CTimedTask>(1);
    const auto added = TClock::now();
    // Added while the loop waits out the 60 s element; a first start near 300 ms shows the new
    // element was seen at once rather than after that wait.
    auto elem = Monitor().AddRepeatElem(task, 300);
    ASSERT_TRUE(WaitUntil([&] { return task->Starts().size() >= 1; }, 3000));
    EXPECT_GE(Ms(task->Starts()[0] - added), 290);
    EXPECT_LE(Ms(task->Starts()[0] - added), 500);
    Monitor().RemoveTask(elem);
    Monitor().RemoveTask(far);
}

TEST(Monitor, PausesNestAndResumeRestarts) {
    CTaskApp app(1);
    auto task = std::make_shared<CTimedTask>(1);
    Monitor().Pause();
    Monitor().Pause();
    auto elem = Monitor().AddRepeatElem(task, 100);
    // Two pauses need two resumes: after the first resume the monitor is still paused, and the
    // element, due every 100 ms, does not run for 600 ms.
    Monitor().Resume();
    EXPECT_TRUE(Monitor().IsPaused());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(task->Starts().size(), 0u);
    Monitor().Resume();
    EXPECT_FALSE(Monitor().IsPaused());
    ASSERT_TRUE(WaitUntil([&] { return task->Starts().size() >= 1; }, 3000));
    Monitor().RemoveTask(elem);
}

TEST(Monitor, SlowPausedMonitorTracesWaitingForResume) {
    CTaskApp app(3);
    Monitor().Pause();
    // At trace level 3, a pause of 7.5 s yields exactly one waiting-for-resume line.
    std::this_thread::sleep_for(std::chrono::milliseconds(7500));
    Monitor().Resume();
    EXPECT_EQ(app.Count("-=Monitor=- Waiting for resume..."), 1u);
}

TEST(Monitor, ChangePeriodTracesOnlyAChange) {
    CTaskApp app(3);
    auto elem = Monitor().AddRepeatElem(std::make_shared<CTask>("retimed"), 5000);
    // Setting the same period traces nothing; a real change traces the task name with old and new
    // period and shows in GetPeriod.
    Monitor().ChangePeriod(elem, 5000);
    EXPECT_EQ(app.Count("REPEAT PERIOD HAS CHANGED"), 0u);
    Monitor().ChangePeriod(elem, 7000);
    EXPECT_EQ(app.Count("CRepeatElem::ChangePeriod| REPEAT PERIOD HAS CHANGED FOR retimed: 5000ms --> 7000ms"), 1u);
    EXPECT_EQ(elem->GetPeriod(), 7000);
    Monitor().RemoveTask(elem);
}

TEST(Monitor, StopClearsElementsAfterTheirRuns) {
    CTaskApp app(3);
    auto slow = std::make_shared<CTimedTask>(400);
    // The slow task runs 400 ms every 100 ms, so Stop is likely to find it running.
    Monitor().AddRepeatElem(slow, 100);
    Monitor().AddRepeatElem(std::make_shared<CTask>("b"), 60000);
    ASSERT_TRUE(WaitUntil([&] { return slow->Starts().size() >= 1; }));
    app.Manager().Stop();
    // The trace counter of the subsystem is the third element.
    EXPECT_EQ(app.Count("Task list size=3, clearing..."), 1u);
    EXPECT_EQ(app.Count("Task clearing...ok"), 1u);
    EXPECT_EQ(Monitor().GetTasksNumber(), 0u);
    const auto lines = app.Lines();
    size_t waitedOk = 0, cleared = 0;
    // waitedOk and cleared keep the last matching line index; the wait must be traced and must
    // come before the clearing.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("Waiting the task timed") != std::string::npos && lines[i].find("...Ok") != std::string::npos)
            waitedOk = i;
        if (lines[i].find("Task clearing...ok") != std::string::npos)
            cleared = i;
    }
    EXPECT_GT(waitedOk, 0u);
    EXPECT_LT(waitedOk, cleared);
}

TEST(Monitor, FindAndRemoveObjectTasks) {
    CTaskApp app(1);
    struct TOwner {
        bool Tick() { return true; }
        bool Tock() { return true; }
    } owner, other;
    auto& monitor = Monitor();
    const size_t before = monitor.GetTasksNumber();
    // Two method tasks on owner and one on other.
    monitor.AddRepeatElem(std::make_shared<dez::CMethodTask<TOwner>>(&owner, &TOwner::Tick), 60000);
    monitor.AddRepeatElem(std::make_shared<dez::CMethodTask<TOwner>>(&owner, &TOwner::Tock), 60000);
    monitor.AddRepeatElem(std::make_shared<dez::CMethodTask<TOwner>>(&other, &TOwner::Tick), 60000);
    CTaskManager::CGroupTask::TElemSet found;
    // Search by owner object finds both of its tasks; search by a probe task with the same object
    // and method finds the single matching task, though the probe itself was never added.
    EXPECT_TRUE(monitor.FindObjectTasks(found, &owner, nullptr));
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    dez::CMethodTask<TOwner> probe(&other, &TOwner::Tick);
    EXPECT_TRUE(monitor.FindObjectTasks(found, nullptr, &probe));
    EXPECT_EQ(found.size(), 1u);
    // Removal by object drops owner's two tasks; the free function removes other's task through
    // the current manager's monitor.
    monitor.RemoveObjectTasks(&owner);
    EXPECT_EQ(monitor.GetTasksNumber(), before + 1);
    dez::tm::RemoveMonitorTasks(&other);
    EXPECT_EQ(monitor.GetTasksNumber(), before);
}

namespace {

// Each run sets an error once; the group skips it until it is cleared.
class CFailingOnce : public CTask {
public:
    CFailingOnce() : CTask("failing") {}
    bool Execute() override {
        ++runs;
        return SetErrorText("bad", 1);
    }
    int runs = 0;
};

class CCountingRepeat : public dez::tm::CMonitorRepeatObject {
public:
    CCountingRepeat(int64_t period, int busyMs) : CMonitorRepeatObject(period), m_busy(busyMs) { ConstructionDone(); }
    // Stopping in the derived destructor lets a run in progress, which writes payload, end before
    // the derived members are destroyed; DestroyedDuringItsRun relies on this.
    ~CCountingRepeat() override { StopRepeat(); }
    bool Execute() override {
        ++runs;
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(m_busy));
        // Touches the object after the wait: freed memory would show here.
        payload.assign(64, 'x');
        inside = false;
        return true;
    }
    std::atomic<int> runs{0};
    std::atomic<bool> inside{false};
    std::string payload;

private:
    int m_busy;
};

} // namespace

TEST(GroupTask, RunsDueElementsAndSkipsErrors) {
    dez::tm::CGroupTask group;
    auto failing = std::make_shared<CFailingOnce>();
    auto counted = std::make_shared<CTimedTask>(0);
    group.AddRepeatElem(failing, 0);
    group.AddRepeatElem(counted, 0);
    // Period 0 makes both elements due on every Run: the failing task runs once and is then
    // skipped while its error stands, the other runs each time.
    group.Run();
    group.Run();
    EXPECT_EQ(failing->runs, 1);
    EXPECT_EQ(counted->Starts().size(), 2u);
    // Once the error is cleared, the next Run executes the failing task again.
    failing->ClearError();
    group.Run();
    EXPECT_EQ(failing->runs, 2);
}

TEST(MonitorRepeatObject, WithoutTaskManagerIsNotRepeated) {
    CCountingRepeat object(100, 0);
    // Without a task manager the object is not registered: its period reads 0, even after
    // ChangePeriod, while the group object throws instead.
    EXPECT_EQ(object.GetPeriod(), 0);
    object.ChangePeriod(200);
    EXPECT_EQ(object.GetPeriod(), 0);
    EXPECT_THROW(dez::tm::CMonitorRepeatGroupObject(100), dez::application::EInvalidSubsystem);
}

TEST(MonitorRepeatObject, RepeatsAndStops) {
    CTaskApp app(1);
    CCountingRepeat object(100, 0);
    EXPECT_EQ(object.GetPeriod(), 100);
    ASSERT_TRUE(WaitUntil([&] { return object.runs.load() >= 3; }));
    // After StopRepeat no run happens within 300 ms, yet the period is kept.
    object.StopRepeat();
    const int runs = object.runs.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(object.runs.load(), runs);
    EXPECT_EQ(object.GetPeriod(), 100);
}

TEST(MonitorRepeatObject, DestroyedDuringItsRun) {
    CTaskApp app(1);
    for (int i = 0; i < 5; ++i) {
        // Each round destroys the object during an 80 ms run; the write to payload after the sleep
        // would reach freed memory if the destructor did not wait for the run.
        auto object = std::make_unique<CCountingRepeat>(100, 80);
        ASSERT_TRUE(WaitUntil([&] { return object->inside.load(); }));
        // Removal waits for the run; the object is freed right after.
        object.reset();
    }
}

TEST(MonitorRepeatGroupObject, RegistersAndRemovesItself) {
    CTaskApp app(1);
    const size_t before = Monitor().GetTasksNumber();
    {
        // The group object adds one monitor element for its lifetime and removes it in its
        // destructor.
        dez::tm::CMonitorRepeatGroupObject group(100);
        EXPECT_EQ(Monitor().GetTasksNumber(), before + 1);
    }
    EXPECT_EQ(Monitor().GetTasksNumber(), before);
}
