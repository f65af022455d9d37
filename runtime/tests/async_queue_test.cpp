/*
 * Tests for the priority queue, for the context that runs its pushed tasks one at a time on a
 * queue task, and for the task pool that caps how many tasks run at once. TRecorder builds tasks
 * that log their name in finish order and track the highest number of tasks running together, so
 * one run checks both order and overlap. Every context and pool test builds a CTaskApp first; the
 * one test that builds a plain application instead shows what Push does when no task manager
 * exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/context.h"
#include "runtime/priority_queue.h"
#include "runtime/task_pool.h"
#include "runtime/tests/task_fixture.h"

using vorn_test::CTaskApp;
using vorn_test::WaitUntil;

// Equal priorities keep arrival order: the two priority 5 items pop as b5 then e5, the two
// priority 0 items as a0 then c0, and the negative one comes last.
TEST(PriorityQueue, HighestFirstThenArrivalOrder) {
    dez::CPriorityQueue<std::string> queue;
    const std::pair<const char*, int> pushes[] = {{"a0", 0}, {"b5", 5}, {"c0", 0}, {"d-1", -1}, {"e5", 5}};
    for (const auto& [text, priority] : pushes)
        queue.Push(text, priority);
    EXPECT_EQ(queue.size(), 5u);
    std::vector<std::string> popped;
    std::string element;
    while (queue.Pop(element))
        popped.push_back(element);
    EXPECT_EQ(popped, (std::vector<std::string>{"b5", "e5", "a0", "c0", "d-1"}));
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.Pop(element));
}

namespace {

struct TRecorder {
    std::mutex mutex;
    std::vector<std::string> order;
    std::atomic<int> running{0};
    std::atomic<int> most{0};

    // Each task raises running, then lifts most to at least that count; compare_exchange_weak
    // reloads seen on failure, so the loop stops once most is already at or above now. busyMs
    // keeps a task running long enough for later tasks to overlap it if the executor allows that.
    std::shared_ptr<dez::CTask> Task(const std::string& name, int busyMs = 0) {
        return dez::MakeFuncTask([this, name, busyMs] {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            if (busyMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
            {
                std::lock_guard<std::mutex> guard(mutex);
                order.push_back(name);
            }
            --running;
        }, name);
    }
    std::vector<std::string> Order() {
        std::lock_guard<std::mutex> guard(mutex);
        return order;
    }
};

} // namespace

TEST(Context, RunsOneAtATimeByPriorityThenArrival) {
    CTaskApp app(1);
    dez::tm::CContext context;
    TRecorder recorder;
    auto& queue = context.GetQueue();
    // The first task keeps the queue task busy while the rest queue up.
    context.Execute(recorder.Task("first", 200));
    // Waiting until first really runs makes sure all four later pushes sit in the queue together,
    // so their order comes from priority and not from timing.
    ASSERT_TRUE(WaitUntil([&] { return recorder.running.load() == 1; }));
    queue.Push(recorder.Task("low"), -1);
    queue.Push(recorder.Task("mid1"), 0);
    queue.Push(recorder.Task("high"), 3);
    queue.Push(recorder.Task("mid2"), 0);
    context.WaitForThisTask();
    // Only four names are assumed to be recorded when WaitForThisTask returns; the fifth is polled
    // for.
    ASSERT_GE(recorder.Order().size(), 4u);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Order().size() == 5; }));
    EXPECT_EQ(recorder.Order(), (std::vector<std::string>{"first", "high", "mid1", "mid2", "low"}));
    // A peak of one shows that no two tasks of the context ever overlapped.
    EXPECT_EQ(recorder.most.load(), 1);
}

TEST(Context, IdleQueueTaskEndsAndNextPushStartsOne) {
    CTaskApp app(1);
    dez::tm::CContext context;
    TRecorder recorder;
    context.Execute(recorder.Task("one"));
    context.WaitForThisTask();
    // The running event is still set just after the task ends and must clear within 3000 ms; the
    // next Execute then has to start a new queue task for two to run.
    auto& running = context.GetQueue().GetQueueTask()->GetRunning();
    EXPECT_TRUE(running.GetEvent().GetState());
    ASSERT_TRUE(WaitUntil([&] { return !running.GetEvent().GetState(); }, 3000));
    context.Execute(recorder.Task("two"));
    context.WaitForThisTask();
    EXPECT_EQ(recorder.Order(), (std::vector<std::string>{"one", "two"}));
}

TEST(Context, PushWithoutTaskManagerThrowsAndKeepsElement) {
    dez::application::CApplication plain;
    dez::tm::CContext context;
    TRecorder recorder;
    // A plain application has no task manager, so the first Push throws EInvalidSubsystem, yet the
    // task stays queued and the running event stays set.
    EXPECT_THROW(context.Execute(recorder.Task("kept")), dez::application::EInvalidSubsystem);
    auto& queueTask = *context.GetQueue().GetQueueTask();
    EXPECT_EQ(queueTask.GetQueue().GetSize(), 1u);
    EXPECT_TRUE(queueTask.GetRunning().GetEvent().GetState());
    // Later pushes only queue.
    EXPECT_NO_THROW(context.Execute(recorder.Task("also kept")));
    EXPECT_EQ(queueTask.GetQueue().GetSize(), 2u);
    EXPECT_TRUE(recorder.Order().empty());
}

// Feeds total blocking tasks to the pool and checks that exactly limit of
// them start before they are released, and that all of them end.
static void ExpectAtMostNAtOnce(dez::tm::CTaskPool& pool, int limit, int total, int timeoutMs) {
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    // Released on every way out, so the application's stop never waits.
    struct TRelease {
        std::atomic<bool>& flag;
        ~TRelease() { flag = true; }
    } guard{release};
    // The tasks spin until release, so only the pool's limit of them can have started while the
    // rest wait in the queue.
    for (int i = 0; i < total; ++i)
        pool.Execute(dez::MakeFuncTask([&] {
            ++started;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++ended;
        }));
    ASSERT_TRUE(WaitUntil([&] { return started.load() == limit; }, timeoutMs));
    // The extra 300 ms gives any task past the limit time to start; a count still equal to limit
    // shows the pool held the rest back.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(started.load(), limit);
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return ended.load() == total; }, timeoutMs));
}

TEST(TaskPool, RunsAtMostNAtOnce) {
    CTaskApp app(1);
    dez::tm::CTaskPool pool(4);
    ExpectAtMostNAtOnce(pool, 4, 12, 30000);
}

TEST(TaskPool, DefaultHundredFedHundredFifty) {
    CTaskApp app(1);
    // The default constructor uses DefaultN, so 100 tasks start and 50 wait.
    dez::tm::CTaskPool pool;
    ExpectAtMostNAtOnce(pool, 100, 150, 60000);
}

// With a limit of one all five tasks must run on the same thread, so every recorded id is compared
// with the first.
TEST(TaskPool, NOfOneRunsOnTheQueueTaskThread) {
    CTaskApp app(1);
    dez::tm::CTaskPool pool(1);
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::atomic<int> done{0};
    for (int i = 0; i < 5; ++i)
        pool.Execute(dez::MakeFuncTask([&] {
            std::lock_guard<std::mutex> guard(mutex);
            threads.push_back(std::this_thread::get_id());
            ++done;
        }));
    ASSERT_TRUE(WaitUntil([&] { return done.load() == 5; }));
    for (const auto& id : threads)
        EXPECT_EQ(id, threads.front());
}

TEST(TaskPool, StoppingManagerMakesPoolSynchronous) {
    CTaskApp app(1);
    auto pool = std::make_unique<dez::tm::CTaskPool>(2);
    std::atomic<bool> release{false};
    std::atomic<int> ended{0};
    for (int i = 0; i < 4; ++i)
        pool->Execute(dez::MakeFuncTask([&] {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++ended;
        }));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        release = true;
    });
    // The tasks are freed by the releaser after 1500 ms; ended is read right after Stop returns,
    // so Stop must have waited for all four tasks, and the pool is destroyed only afterwards.
    app.Manager().Stop();
    releaser.join();
    EXPECT_EQ(ended.load(), 4);
    pool.reset();
}
