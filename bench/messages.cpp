// Messages: dispatch through the message processor against a plain pool of
// std::threads over one mutex and condition variable, and the save and load
// of the message header and of a one-sender process header against memcpy
// of the same bytes, measured in the same run. Counters: "throughput_ratio"
// (baseline time / ours: 1 is as fast as the plain pool) and "cost_ratio"
// (our time per round trip / memcpy's).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/plain_pool.h"
#include "net/message_processor.h"
#include "runtime/multi_task_app.h"
#include "runtime/task_manager.h"

namespace {

using TClock = std::chrono::steady_clock;
using dez::message::CEmptyMessage;
using dez::message::CMessage;
using dez::message::CMessageProcessor;
using dez::message::CProcessHeader;

using bench::CPlainPool;
using bench::WaitFor;

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

class CCounter {
public:
    void Handle(CEmptyMessage&, const CProcessHeader&) { done.fetch_add(1, std::memory_order_release); }
    std::atomic<long> done{0};
};

// Arg: the priority (128 through the pool, 255 to the task manager).
void Dispatch(benchmark::State& state) {
    const uint8_t priority = static_cast<uint8_t>(state.range(0));
    const long total = 1000000;
    double ours = 0, base = 0;
    uint64_t workers = 1;
    for (auto _ : state) {
        hul::application::CMultiTaskApp app;
        dez::message::CMessageProcessorSub::Register();
        CMessageProcessor& processor = dez::message::GetMessageProcessorSub()->GetProcessor();
        auto counter = std::make_shared<CCounter>();
        CMessageProcessor::RegisterMessageHandler<CEmptyMessage>(
            processor, dez::message::MakeMethodHandler(counter, &CCounter::Handle), "T", "C");
        const CProcessHeader header;
        auto start = TClock::now();
        for (long i = 0; i < total; ++i) {
            std::shared_ptr<CMessage> message = std::make_shared<CEmptyMessage>("T", "C");
            message->SetPriority(priority);
            processor.ProcessMessage(message, header);
        }
        WaitFor(counter->done, total);
        ours = Seconds(TClock::now() - start);
        auto& manager = app.GetSubsystem<dez::tm::CTaskManagerSub>()->GetTaskManager();
        workers = std::max<uint64_t>(1, manager.GetThreadsNumber() - 1);
        app.Stop();

        CPlainPool pool(workers);
        std::atomic<long> done{0};
        start = TClock::now();
        for (long i = 0; i < total; ++i) {
            std::shared_ptr<CMessage> message = std::make_shared<CEmptyMessage>("T", "C");
            pool.Push([message, &done] { done.fetch_add(1, std::memory_order_release); });
        }
        WaitFor(done, total);
        base = Seconds(TClock::now() - start);
    }
    state.counters["ours_s"] = ours;
    state.counters["baseline_s"] = base;
    state.counters["workers"] = static_cast<double>(workers);
    state.counters["throughput_ratio"] = base / ours;
}
BENCHMARK(Dispatch)->Arg(128)->Arg(255)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times `rounds` calls of f, in seconds.
template <typename F>
double Time(long rounds, F f) {
    const auto start = TClock::now();
    for (long i = 0; i < rounds; ++i)
        f();
    return Seconds(TClock::now() - start);
}

// Save into a reused buffer and load back, against memcpy of the bytes
// forth and back.
template <typename T>
void RoundTrip(benchmark::State& state, T& source, T& target) {
    const long rounds = 2000000;
    QBuffer buffer(256);
    source.Save(buffer);
    const uint64_t size = buffer.GetSize();
    std::vector<uint8_t> copy(size), back(size);
    double ours = 0, base = 0;
    for (auto _ : state) {
        ours = Time(rounds, [&] {
            buffer.Clear();
            source.Save(buffer);
            target.LoadFromBuffer(buffer.GetData(), buffer.GetSize());
            benchmark::DoNotOptimize(target);
        });
        base = Time(rounds, [&] {
            std::memcpy(copy.data(), buffer.GetData(), size);
            benchmark::DoNotOptimize(copy.data());
            std::memcpy(back.data(), copy.data(), size);
            benchmark::DoNotOptimize(back.data());
            benchmark::ClobberMemory();
        });
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["ours_ns"] = ours * 1e9 / rounds;
    state.counters["memcpy_ns"] = base * 1e9 / rounds;
    state.counters["cost_ratio"] = ours / base;
}

void MessageHeader(benchmark::State& state) {
    CEmptyMessage source("T", "C"), target;
    RoundTrip(state, source, target);
}
BENCHMARK(MessageHeader)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ProcessHeaderOneSender(benchmark::State& state) {
    CProcessHeader source(dez::CAddress(1051, "vm", "{12345678-9ABC-DEF0-1122-334455667788}"), 0), target;
    RoundTrip(state, source, target);
}
BENCHMARK(ProcessHeaderOneSender)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
