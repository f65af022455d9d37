/*
 * Tests CTask and its helpers. Run turns a false return or a thrown exception into an error state,
 * a trace line and one WhenError call. Task ids are unique. Child tasks are registered on a parent
 * and awaited by it. The method and owner task wrappers are named and compared. The CProcess loop
 * runs BeforeStart, then Step repeatedly, then WhenStopped. CTaskApp supplies the captured trace
 * counted by Count, and tests that build only a plain CApplication, or none, check what happens
 * without a task manager.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/core/exception.h"
#include "runtime/application.h"
#include "runtime/process.h"
#include "runtime/task.h"
#include "runtime/task_manager.h"
#include "runtime/tests/task_fixture.h"

using dez::CTask;
using vorn_test::CTaskApp;
using vorn_test::WaitUntil;

namespace {

// Execute behaves as the test says; WhenError is counted.
class CScriptedTask : public CTask {
public:
    // Succeed returns true and Fail returns false; ThrowStd throws a CException with code 9, and
    // ThrowInt throws an int, which is not an exception type.
    enum EMode { Succeed, Fail, ThrowStd, ThrowInt };
    CScriptedTask(EMode mode, const std::string& name = "scripted") : CTask(name), m_mode(mode) {}
    bool Execute() override {
        switch (m_mode) {
        case Fail:
            return false;
        case ThrowStd:
            throw dez::CException("broken pipe", 9);
        case ThrowInt:
            throw 42;
        default:
            return true;
        }
    }
    // Counted so each case can check that WhenError ran exactly once, or not at all.
    void WhenError() override { ++whenError; }
    int whenError = 0;

private:
    EMode m_mode;
};

struct TRunCase {
    CScriptedTask::EMode mode;
    int whenError;
    uint32_t code;
    const char* errorText;
    // An empty string means no trace line may contain the task's name.
    const char* traced; // part of a line that must appear, or ""
};

} // namespace

// A false return calls WhenError but leaves code 0 and traces nothing; either throw sets code 1,
// even for the CException built with code 9, and sets the text to the exception's own text or to a
// fixed text for the int.
TEST(Task, RunTurnsFailuresIntoStateTraceAndWhenError) {
    const TRunCase cases[] = {
        {CScriptedTask::Succeed, 0, 0, "", ""},
        {CScriptedTask::Fail, 1, 0, "", ""},
        {CScriptedTask::ThrowStd, 1, 1, "broken pipe", "|E|#0:1|!!! CTask::Run 'job': broken pipe"},
        {CScriptedTask::ThrowInt, 1, 1, "Unknown error in the task job", "CTask::Run(): Unknown error in the task job"},
    };
    for (const TRunCase& c : cases) {
        // A fresh application per case keeps each case's trace count separate.
        CTaskApp app(1);
        CScriptedTask task(c.mode, "job");
        task.Run();
        EXPECT_EQ(task.whenError, c.whenError) << c.mode;
        EXPECT_EQ(task.GetError().GetCode(), c.code) << c.mode;
        EXPECT_EQ(task.GetError().GetTextString(), c.errorText) << c.mode;
        if (*c.traced)
            EXPECT_EQ(app.Count(c.traced), 1u) << c.mode;
        else
            EXPECT_EQ(app.Count("job"), 0u) << c.mode;
    }
}

// Ids come from one counter: two tasks made in a row differ by exactly 1, and both are above 0.
TEST(Task, IdsAreUniqueAndIncreasing) {
    CTask a("a"), b("b");
    EXPECT_GT(a.GetId(), 0);
    EXPECT_EQ(b.GetId(), a.GetId() + 1);
}

// Without children, even a zero timeout returns true and no waiting line is traced; Clear drops
// the lines captured while the fixture started.
TEST(Task, WaitForChildTasksWithoutChildrenReturnsAtOnce) {
    CTaskApp app(3);
    CTask task("parent");
    app.Capture().Clear();
    EXPECT_TRUE(task.WaitForChildTasks(0));
    EXPECT_EQ(app.Count("WAITING FOR"), 0u);
}

// Both wrappers of the same work are keyed by the work's id, so the parent lists one entry.
TEST(Task, ChildIsListedUntilItsObjectGoes) {
    CTask parent("parent");
    auto work = std::make_shared<CTask>("work");
    {
        dez::CChildTask first(work, &parent);
        {
            dez::CChildTask second(work, &parent);
            // The wrapper's name is built from a fixed prefix and the wrapped task's name.
            EXPECT_EQ(second.GetName(), "***CProcess::CChildTask for work");
            ASSERT_EQ(parent.GetChildTasks().size(), 1u);
            EXPECT_EQ(parent.GetChildTasks().begin()->first, work->GetId());
        }
        // The first object to go removed the entry of both.
        EXPECT_TRUE(parent.GetChildTasks().empty());
    }
    EXPECT_TRUE(parent.WaitForChildTasks(0));
}

// The child polls release every 5 ms and is released after 300 ms by a second thread, while the
// parent waits with a 5000 ms limit.
TEST(Task, ExecuteChildTaskRunsOnWorkerAndParentWaits) {
    CTaskApp app(3);
    auto parent = std::make_unique<CTask>("parent");
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    dez::tm::ExecuteChildTask(parent.get(), dez::MakeFuncTask([&] {
                                  while (!release.load())
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                  ++runs;
                              }, "slow child"));
    // The child is already registered on the parent when ExecuteChildTask returns, before the
    // child has finished.
    EXPECT_EQ(parent->GetChildTasks().size(), 1u);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release = true;
    });
    // Ends within the first 1000 ms sleep after the child ended.
    EXPECT_TRUE(parent->WaitForChildTasks(5000));
    releaser.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(app.Count("'parent': WAITING FOR 1 CHILD TASKS IN"), 1u);
    EXPECT_EQ(app.Count("...task 'slow child' is still running"), 1u);
}

// Both with no application and with a plain one that has no task manager, the call throws and
// leaves nothing in the parent's child list.
TEST(Task, ExecuteChildTaskWithoutTaskManagerThrows) {
    CTask parent("parent");
    EXPECT_THROW(dez::tm::ExecuteChildTask(&parent, std::make_shared<CTask>("w")), dez::application::EInvalidSubsystem);
    dez::application::CApplication plain;
    EXPECT_THROW(dez::tm::ExecuteChildTask(&parent, std::make_shared<CTask>("w")), dez::application::EInvalidSubsystem);
    EXPECT_TRUE(parent.GetChildTasks().empty());
}

namespace {

// A returns true and B false, so the result of Execute shows which method a CMethodTask called.
struct TTarget {
    bool A() { return true; }
    bool B() { return false; }
};

} // namespace

// Equality needs the same object and the same method, and ignores the name; without a name, the
// task is called CMethodTask.
TEST(Task, MethodTaskNameAndEquality) {
    TTarget x, y;
    dez::CMethodTask<TTarget> ax(&x, &TTarget::A), ax2(&x, &TTarget::A, "named"), bx(&x, &TTarget::B),
        ay(&y, &TTarget::A);
    EXPECT_EQ(ax.GetName(), "CMethodTask");
    EXPECT_EQ(ax2.GetName(), "named");
    EXPECT_TRUE(ax.IsEqual(&ax2));
    EXPECT_FALSE(ax.IsEqual(&bx));
    EXPECT_FALSE(ax.IsEqual(&ay));
    EXPECT_EQ(ax.GetObject(), &x);
    EXPECT_TRUE(ax.Execute());
    EXPECT_FALSE(bx.Execute());
}

// The default name contains the owner type's name and no '*'.
TEST(Task, TaskObjectIsNamedAfterItsOwnerType) {
    TTarget owner;
    dez::CTaskObject<TTarget> task(&owner);
    EXPECT_EQ(task.GetName().find('*'), std::string::npos);
    EXPECT_NE(task.GetName().find("TTarget"), std::string::npos);
    EXPECT_EQ(task.GetOwner(), &owner);
}

namespace {

// A process whose BeforeStart result and Step count are set by the test, counting its Step and
// WhenStopped calls.
class CCountingProcess : public dez::tm::CTaskManager::CProcess {
public:
    explicit CCountingProcess(bool start = true, int steps = -1) : m_start(start), m_steps(steps) {}
    // Returning false here refuses the start, so no Step runs.
    bool BeforeStart() override { return m_start; }
    bool Step() override {
        ++steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A negative m_steps keeps the loop going until Stop; with m_steps 3, the calls return
        // true, true, false and the loop ends after the third Step.
        return m_steps < 0 || steps < m_steps;
    }
    void WhenStopped() override { ++stopped; }
    std::atomic<int> steps{0};
    std::atomic<int> stopped{0};

private:
    bool m_start;
    int m_steps;
};

} // namespace

// Stop waits up to 5000 ms for the stopped event; when it returns, the event is set and
// WhenStopped has run once.
TEST(Process, StopsOnRequestAndTraces) {
    CTaskApp app(3);
    auto process = std::make_shared<CCountingProcess>();
    app.Manager().Execute(process);
    ASSERT_TRUE(WaitUntil([&] { return process->steps.load() > 3; }));
    process->Stop(5000);
    EXPECT_TRUE(process->GetStoppedEvent().GetEvent().GetState());
    EXPECT_EQ(process->stopped.load(), 1);
    EXPECT_EQ(app.Count("CTaskManager::CProcess::Execute: ***CProcess*** has stopped"), 1u);
    EXPECT_EQ(app.Count("Waiting for stopped for ***CProcess***...Ok"), 1u);
    // Run again: the old request still holds, so no step runs.
    const int before = process->steps.load();
    process->Run();
    EXPECT_EQ(process->steps.load(), before);
    EXPECT_EQ(process->stopped.load(), 2);
}

// Refusing in BeforeStart skips every Step yet still calls WhenStopped and sets the stopped event.
TEST(Process, BeforeStartFalseAndEndedStepAndNeverRun) {
    CTaskApp app(3);
    CCountingProcess refused(false);
    refused.Run();
    EXPECT_EQ(refused.steps.load(), 0);
    EXPECT_EQ(refused.stopped.load(), 1);
    EXPECT_TRUE(refused.GetStoppedEvent().GetEvent().GetState());

    CCountingProcess ending(true, 3);
    ending.Run();
    EXPECT_EQ(ending.steps.load(), 3);

    // Stop on a process that never ran returns well under 500 ms instead of waiting out its 4000
    // ms limit.
    CCountingProcess never;
    const auto start = std::chrono::steady_clock::now();
    never.Stop(4000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// With an application but no task manager, Run records code 1 and returns without stepping:
// WhenStopped is not called and the stopped event stays unset.
TEST(Process, WithoutTaskManagerRunReportsAndStaysRunning) {
    dez::application::CApplication plain;
    CCountingProcess process;
    process.Run();
    EXPECT_EQ(process.steps.load(), 0);
    EXPECT_EQ(process.stopped.load(), 0);
    EXPECT_FALSE(process.GetStoppedEvent().GetEvent().GetState());
    EXPECT_EQ(process.GetError().GetCode(), 1u);
}
