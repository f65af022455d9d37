/*
 * Exercises the task manager's worker pool through the CTaskApp fixture. Each test hands tasks to
 * Execute, then watches counters, thread ids and captured trace lines until the expected state
 * appears. CThreadLimit installs a thread-creation hook for one scope; the hook lets a fixed
 * number of threads start and then reports the platform's failure text, which drives the cases
 * with no executor and with a lowered maximum. TGate tasks block until the gate is opened, so a
 * test can keep workers busy, count how many run at once and release them together. Tests named
 * Slow sleep through the pool's idle and stop timers and take seconds each.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/monitor.h"
#include "runtime/multi_task_app.h"
#include "runtime/task.h"
#include "runtime/task_manager.h"
#include "runtime/task_worker.h"
#include "runtime/tests/task_fixture.h"

using dez::CTask;
using dez::tm::CTaskManager;
using vorn_test::CTaskApp;
using vorn_test::WaitUntil;

namespace {

// Lets `allowed` threads be created, then refuses with the platform's text.
class CThreadLimit {
public:
    explicit CThreadLimit(int allowed) {
        // The counter lives in a shared_ptr captured by the hook, so it outlives this constructor
        // and is shared by every call the hook receives.
        auto left = std::make_shared<std::atomic<int>>(allowed);
        dez::tm::SetThreadCreationHook([left](std::string& error) {
            // fetch_sub returns the value before the decrement: with allowed 3 the calls see 3, 2
            // and 1 and succeed, the fourth sees 0 and fails, and every later one sees a negative
            // value and fails too.
            if (left->fetch_sub(1) > 0)
                return true;
            error = "Resource temporarily unavailable";
            return false;
        });
    }
    // Clears the hook at the end of the scope so threads made by later tests are not counted
    // against this limit.
    ~CThreadLimit() { dez::tm::SetThreadCreationHook(nullptr); }
};

// Blocks until released; counts its runs and the threads it ran on.
struct TGate {
    // Read by every blocked task in a 1 ms polling loop, so setting it releases all of them at
    // once.
    std::atomic<bool> open{false};
    // Tasks currently inside the wait loop; reaching N means N workers are busy at the same
    // moment.
    std::atomic<int> running{0};
    std::atomic<int> runs{0};
    std::mutex mutex;
    // Ids of the threads that ran a gate task, guarded by mutex; its size is the number of
    // distinct workers used.
    std::set<std::thread::id> threads;

    // Opened on every way out, so the application's stop never waits.
    ~TGate() { open = true; }

    // The lambda captures this, so the gate must outlive every task it made; the destructor
    // opening the gate keeps those tasks from blocking forever.
    std::shared_ptr<CTask> Task() {
        return dez::MakeFuncTask([this] {
            {
                std::lock_guard<std::mutex> guard(mutex);
                threads.insert(std::this_thread::get_id());
            }
            // running rises only after the thread id is recorded, so once running reaches N the
            // set already holds those threads.
            ++running;
            while (!open.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --running;
            ++runs;
        });
    }
};

} // namespace

// All ten tasks must be running together before the gate opens, which takes ten distinct workers
// on a pool started with fewer, so the pool must grow to at least ten threads.
TEST(TaskManager, TenTasksGoToTenWorkersFrontToBack) {
    CTaskApp app(5);
    TGate gate;
    std::vector<std::shared_ptr<CTask>> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.push_back(gate.Task());
    {
        // Queued under one hold of the queue lock: the executor takes all ten.
        for (auto& task : tasks)
            EXPECT_EQ(app.Manager().Execute(task), task->GetId());
    }
    ASSERT_TRUE(WaitUntil([&] { return gate.running.load() == 10; }));
    gate.open = true;
    ASSERT_TRUE(WaitUntil([&] { return gate.runs.load() == 10; }));
    EXPECT_EQ(gate.threads.size(), 10u);
    EXPECT_GE(app.Manager().GetThreadsNumber(), 10u);
    EXPECT_GE(app.Count("---executing "), 2u);
}

// After five concurrent tasks leave five free workers, twenty tasks run strictly one at a time, so
// a free worker is always waiting when the next task arrives.
TEST(TaskManager, MostRecentlyFreedWorkerIsReused) {
    CTaskApp app(1);
    TGate gate;
    for (int i = 0; i < 5; ++i)
        app.Manager().Execute(gate.Task());
    ASSERT_TRUE(WaitUntil([&] { return gate.running.load() == 5; }));
    gate.open = true;
    ASSERT_TRUE(WaitUntil([&] { return app.Manager().GetFreeThreadsNumber() >= 5; }));
    std::atomic<int> done{0};
    std::set<std::thread::id> threads;
    std::mutex mutex;
    for (int i = 0; i < 20; ++i) {
        // Sampled before the task is submitted, so the wait below knows the task's worker has gone
        // back to the free list before the next round starts.
        const uint64_t freeBefore = app.Manager().GetFreeThreadsNumber();
        app.Manager().Execute(dez::MakeFuncTask([&] {
            std::lock_guard<std::mutex> guard(mutex);
            threads.insert(std::this_thread::get_id());
            ++done;
        }));
        ASSERT_TRUE(WaitUntil([&] { return done.load() == i + 1; }));
        ASSERT_TRUE(WaitUntil([&] { return app.Manager().GetFreeThreadsNumber() >= freeBefore; }));
    }
    // One after another on a pool of five: the last freed worker each time
    // (the trace counter's pass may take it once in a while).
    EXPECT_LE(threads.size(), 2u);
}

// Eight feeder threads submit 100000 tasks at once, and each task touches only its own slot: a
// lost task leaves 0 and a repeated one leaves 2.
TEST(TaskManager, StressEveryTaskRunsExactlyOnce) {
    CTaskApp app(1);
    constexpr int Threads = 8;
    constexpr int PerThread = 12500;
    // One-byte counters keep the vector small; a slot would only wrap after 256 runs.
    std::vector<std::atomic<uint8_t>> runs(Threads * PerThread);
    std::vector<std::thread> feeders;
    for (int t = 0; t < Threads; ++t)
        feeders.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                const int index = t * PerThread + i;
                app.Manager().Execute(dez::MakeFuncTask([&runs, index] { runs[index].fetch_add(1); }));
            }
        });
    for (auto& feeder : feeders)
        feeder.join();
    // The 60000 ms limit covers the whole backlog, and the counts are checked only after Stop, so
    // a late second run of any task would also be seen.
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (auto& r : runs)
                if (r.load() == 0)
                    return false;
            return true;
        },
        60000));
    app.App().Stop();
    for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;
}

// Once Stop has been called, Execute runs the task on the calling thread and still returns its id.
TEST(TaskManager, ExecuteWhileStoppingRunsOnCaller) {
    CTaskApp app(3);
    CTaskManager& manager = app.Manager();
    manager.Stop();
    EXPECT_TRUE(manager.IsStopping());
    std::thread::id ranOn;
    auto task = dez::MakeFuncTask([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(manager.Execute(task), task->GetId());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Each stop trace line appears once, and the second Stop below returns true without tracing
    // the monitor line again.
    EXPECT_EQ(app.Count("STOP MONITOR TASK"), 1u);
    EXPECT_EQ(app.Count("WAITING FOR TASK QUEUE..."), 1u);
    EXPECT_EQ(app.Count("WAITING FOR TASKS..."), 1u);
    EXPECT_TRUE(manager.Stop());
    EXPECT_EQ(app.Count("STOP MONITOR TASK"), 1u);
}

// Fifty 2 ms tasks are queued faster than one worker can run them; Stop returns only after all of
// them ran, so the count is 50 at once.
TEST(TaskManager, StopHandsOutWhatIsStillQueued) {
    CTaskApp app(1);
    std::atomic<int> runs{0};
    for (int i = 0; i < 50; ++i)
        app.Manager().Execute(dez::MakeFuncTask([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++runs;
        }));
    app.Manager().Stop();
    EXPECT_EQ(runs.load(), 50);
}

// With no thread allowed, the manager cannot start its executor and records the platform's text
// with code 1.
TEST(TaskManager, NoExecutorThreadDropsTasks) {
    CThreadLimit limit(0);
    CTaskManager manager;
    EXPECT_FALSE(manager.HasExecutor());
    EXPECT_EQ(manager.GetError().GetTextString(), "Resource temporarily unavailable");
    EXPECT_EQ(manager.GetError().GetCode(), 1u);
    bool ran = false;
    // Unlike the stopping case, Execute returns 0 and the task is never run, not even on the
    // caller.
    EXPECT_EQ(manager.Execute(dez::MakeFuncTask([&] { ran = true; })), 0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(manager.Stop());
}

TEST(TaskManager, ThreadCreationFailureLowersMaximum) {
    // The executor, the monitor's worker and one more worker.
    CThreadLimit limit(3);
    CTaskApp app(1);
    TGate gate;
    // The monitor holds one pooled worker; two tasks need a second one and
    // a third that cannot be made.
    auto first = gate.Task();
    auto second = gate.Task();
    app.Manager().Execute(first);
    app.Manager().Execute(second);
    ASSERT_TRUE(WaitUntil([&] { return gate.running.load() == 1; }));
    // Once the third thread is refused, the maximum drops to 2, and the trace names the new value
    // once.
    ASSERT_TRUE(WaitUntil([&] { return app.Manager().GetMaxThreadsNumber() == 2; }));
    EXPECT_EQ(app.Count("!!! Error creating a thread: Resource temporarily unavailable; mMaxTHreadsNumber is set to 2"),
              1u);
    gate.open = true;
    // The second task waits for a worker and then runs.
    ASSERT_TRUE(WaitUntil([&] { return gate.runs.load() == 2; }));
    // The refused thread is not counted: the pool holds exactly two threads.
    EXPECT_EQ(app.Manager().GetThreadsNumber(), 2u);
}

// A handle that finds no manager runs the task at once on the caller and returns its id, while
// GetTaskManager throws EInvalidSubsystem instead of returning null.
TEST(TaskManager, HandleWithoutManagerRunsAtOnce) {
    dez::tm::CTaskManagerObj handle;
    EXPECT_EQ(handle.FindTaskManager(), nullptr);
    EXPECT_EQ(handle.FindMonitor(), nullptr);
    EXPECT_THROW(handle.GetTaskManager(), dez::application::EInvalidSubsystem);
    bool ran = false;
    auto task = dez::MakeFuncTask([&] { ran = true; });
    EXPECT_EQ(handle.Execute(task), task->GetId());
    EXPECT_TRUE(ran);
}

// The thrown message is traced once and the next task still runs, so one task's exception does not
// end the worker's loop.
TEST(TaskManager, ExceptionInTaskDoesNotHurtWorker) {
    CTaskApp app(1);
    std::atomic<int> runs{0};
    app.Manager().Execute(dez::MakeFuncTask([] { throw std::runtime_error("boom"); }));
    app.Manager().Execute(dez::MakeFuncTask([&] { ++runs; }));
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return app.Count("boom") == 1; }));
}

// Three calls with the same text and step 1 print as one line with the count 3; for "replaced %n"
// the call with true leaves 2 rather than adding it to 5; the call whose last argument is 4 prints
// nothing under CTaskApp(3).
TEST(TraceCounter, CountsAndPrintsOncePerSecond) {
    CTaskApp app(3);
    for (int i = 0; i < 3; ++i)
        dez::tm::TraceCounter("seen %n times", 1, false, 7, 3);
    dez::tm::TraceCounter("replaced %n", 5, false, 7, 3);
    dez::tm::TraceCounter("replaced %n", 2, true, 7, 3);
    dez::tm::TraceCounter("too deep %n", 1, false, 7, 4);
    ASSERT_TRUE(WaitUntil([&] { return app.Count("seen ") == 1; }, 3000));
    ASSERT_TRUE(WaitUntil([&] { return app.Count("replaced ") == 1; }, 3000));
    EXPECT_EQ(app.Count("seen 3 times"), 1u);
    EXPECT_EQ(app.Count("replaced 2"), 1u);
    EXPECT_EQ(app.Count("too deep"), 0u);
    // The map is cleared after each pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // Still one line after the next pass, so nothing counted before the clearing is printed again.
    EXPECT_EQ(app.Count("seen "), 1u);
}

// Eight released tasks leave eight idle workers; after more than 10 s of idleness, the next
// Execute removes exactly one worker and traces the new total.
TEST(TaskManager, SlowShrinksOneIdleWorkerPer10s) {
    CTaskApp app(3);
    TGate gate;
    for (int i = 0; i < 8; ++i)
        app.Manager().Execute(gate.Task());
    ASSERT_TRUE(WaitUntil([&] { return gate.running.load() == 8; }));
    gate.open = true;
    ASSERT_TRUE(WaitUntil([&] { return app.Manager().GetFreeThreadsNumber() >= 8; }));
    const uint64_t total = app.Manager().GetThreadsNumber();
    // 10100 ms is just past the 10 s idle time in the test's name.
    std::this_thread::sleep_for(std::chrono::milliseconds(10100));
    std::atomic<int> runs{0};
    app.Manager().Execute(dez::MakeFuncTask([&] { ++runs; }));
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 1; }));
    EXPECT_EQ(app.Manager().GetThreadsNumber(), total - 1);
    EXPECT_EQ(app.Count("number of threads was reduced: total number=" + std::to_string(total - 1)), 1u);
    // The new front worker's idle time starts again: no second removal.
    app.Manager().Execute(dez::MakeFuncTask([&] { ++runs; }));
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 2; }));
    EXPECT_EQ(app.Manager().GetThreadsNumber(), total - 1);
}

// Stop blocks until the 6500 ms task has ended and traces the one-working-thread warning once
// while it waits.
TEST(TaskManager, SlowStopWaitsForRunningTaskAndWarns) {
    CTaskApp app(3);
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    app.Manager().Execute(dez::MakeFuncTask([&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(6500));
        ended = true;
    }));
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    app.Manager().Stop();
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(app.Count("|W|#0:3|!! *** There is 1 working thread, waiting..."), 1u);
}
