// Task manager, asynchronous queue and task pool against a plain pool of
// std::threads over one mutex and condition variable, measured in the same
// run. Each benchmark reports its ratio as a counter: "throughput_ratio"
// (ours / baseline, goal >= 0.5) or "latency_ratio" (our median / baseline
// median, goal <= 2; ours and the baseline sampled alternately).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/plain_pool.h"
#include "runtime/context.h"
#include "runtime/multi_task_app.h"
#include "runtime/task_manager.h"
#include "runtime/task_pool.h"

namespace {

using TClock = std::chrono::steady_clock;

using bench::CPlainPool;
using bench::WaitFor;

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Feeds `total` jobs from `feeders` threads through `push`, waits for all.
template <typename Push>
double Feed(int feeders, long total, std::atomic<long>& done, Push push) {
    done = 0;
    const auto start = TClock::now();
    std::vector<std::thread> threads;
    for (int f = 0; f < feeders; ++f)
        threads.emplace_back([&, f] {
            const long share = total / feeders + (f < total % feeders ? 1 : 0);
            for (long i = 0; i < share; ++i)
                push();
        });
    for (auto& t : threads)
        t.join();
    WaitFor(done, total);
    return Seconds(TClock::now() - start);
}

void SpinMicros(int us) {
    const auto end = TClock::now() + std::chrono::microseconds(us);
    while (TClock::now() < end) {
    }
}

void TaskManagerThroughput(benchmark::State& state) {
    const int feeders = static_cast<int>(state.range(0));
    const long total = 1000000;
    double ours = 0, base = 0;
    uint64_t workers = 1;
    for (auto _ : state) {
        hul::application::CMultiTaskApp app;
        auto& manager = app.GetSubsystem<dez::tm::CTaskManagerSub>()->GetTaskManager();
        std::atomic<long> done{0};
        ours = Feed(feeders, total, done, [&] {
            manager.Execute(dez::MakeFuncTask([&done] { done.fetch_add(1, std::memory_order_release); }));
        });
        // Workers besides the one the monitor holds.
        workers = std::max<uint64_t>(1, manager.GetThreadsNumber() - 1);
        app.Stop();
        CPlainPool pool(workers);
        base = Feed(feeders, total, done, [&] {
            pool.Push([&done] { done.fetch_add(1, std::memory_order_release); });
        });
    }
    state.counters["ours_s"] = ours;
    state.counters["baseline_s"] = base;
    state.counters["workers"] = static_cast<double>(workers);
    state.counters["throughput_ratio"] = base / ours;
}
BENCHMARK(TaskManagerThroughput)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Microseconds from the moment `start` sees to the start of the job it hands
// over; waits until the job has run.
template <typename Start>
double OneLatency(std::atomic<long>& done, Start start) {
    const long before = done.load(std::memory_order_acquire);
    auto pushed = std::make_shared<TClock::time_point>();
    auto started = std::make_shared<TClock::time_point>();
    auto job = [pushed, started, &done] {
        *started = TClock::now();
        done.fetch_add(1, std::memory_order_release);
    };
    start(job, *pushed);
    WaitFor(done, before + 1);
    return std::chrono::duration<double, std::micro>(*started - *pushed).count();
}

// Push on a context's queue (its queue task running, as it does while
// elements keep coming) against a push to one plain pool thread. The two
// are sampled alternately, each pair in changing order, so that both see
// the same load of a shared machine; the ratio of medians is taken per
// round and the median round is reported ("latency_ratio", goal <= 2).
// "execute_latency_ratio" is the task manager's Execute, the path of the
// first push to an idle queue (executor thread, then a worker); no goal.
void QueuePushLatency(benchmark::State& state) {
    const int rounds = 7;
    const int samples = 400;
    double ratio = 0, low = 0, high = 0, ours = 0, base = 0, execute = 0;
    for (auto _ : state) {
        hul::application::CMultiTaskApp app;
        auto& manager = app.GetSubsystem<dez::tm::CTaskManagerSub>()->GetTaskManager();
        dez::tm::CContext context;
        CPlainPool pool(1);
        std::atomic<long> done{0};
        const auto pushContext = [&](auto job, TClock::time_point& pushed) {
            auto task = dez::MakeFuncTask(job);
            pushed = TClock::now();
            context.GetQueue().Push(task, 0);
        };
        const auto pushPlain = [&](auto job, TClock::time_point& pushed) {
            std::function<void()> f(job);
            pushed = TClock::now();
            pool.Push(std::move(f));
        };
        const auto executeTask = [&](auto job, TClock::time_point& pushed) {
            auto task = dez::MakeFuncTask(job);
            pushed = TClock::now();
            manager.Execute(task);
        };
        // Starts the queue task; its first element is not counted.
        OneLatency(done, pushContext);
        std::vector<double> ratios, ratiosExecute, allOurs, allBase, allExecute;
        for (int r = 0; r < rounds; ++r) {
            std::vector<double> o, b, e;
            for (int i = 0; i < samples; ++i) {
                if (i % 2 == 0) {
                    o.push_back(OneLatency(done, pushContext));
                    b.push_back(OneLatency(done, pushPlain));
                } else {
                    b.push_back(OneLatency(done, pushPlain));
                    o.push_back(OneLatency(done, pushContext));
                }
                if (i % 4 == 0)
                    e.push_back(OneLatency(done, executeTask));
            }
            ratios.push_back(Median(o) / Median(b));
            ratiosExecute.push_back(Median(e) / Median(b));
            allOurs.insert(allOurs.end(), o.begin(), o.end());
            allBase.insert(allBase.end(), b.begin(), b.end());
            allExecute.insert(allExecute.end(), e.begin(), e.end());
        }
        ratio = Median(ratios);
        low = *std::min_element(ratios.begin(), ratios.end());
        high = *std::max_element(ratios.begin(), ratios.end());
        ours = Median(allOurs);
        base = Median(allBase);
        execute = Median(ratiosExecute);
        app.Stop();
    }
    state.counters["ours_median_us"] = ours;
    state.counters["baseline_median_us"] = base;
    state.counters["latency_ratio"] = ratio;
    state.counters["latency_ratio_low"] = low;
    state.counters["latency_ratio_high"] = high;
    state.counters["execute_latency_ratio"] = execute;
}
BENCHMARK(QueuePushLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void TaskPoolShortTasks(benchmark::State& state) {
    const long total = 100000;
    double ours = 0, base = 0;
    for (auto _ : state) {
        hul::application::CMultiTaskApp app;
        dez::tm::CTaskPool pool;
        std::atomic<long> done{0};
        ours = Feed(1, total, done, [&] {
            pool.Execute(dez::MakeFuncTask([&done] {
                SpinMicros(5);
                done.fetch_add(1, std::memory_order_release);
            }));
        });
        app.Stop();
        CPlainPool plain(100);
        base = Feed(1, total, done, [&] {
            plain.Push([&done] {
                SpinMicros(5);
                done.fetch_add(1, std::memory_order_release);
            });
        });
    }
    state.counters["ours_s"] = ours;
    state.counters["baseline_s"] = base;
    state.counters["throughput_ratio"] = base / ours;
}
BENCHMARK(TaskPoolShortTasks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
