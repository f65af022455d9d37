// One-way messages between two processes: 64-byte bodies sent with
// SendMessage from 1 and from 64 threads over one connection and counted
// by the other process's handler, beside raw TCP writes of the same
// frames to a raw reader there, one frame per write and 64 per write.
// Reports messages per second and the ratio to raw ("x_raw").
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "bench/net_bench_peer.h"

namespace {

using vorn_bench::CBodyMessage;

vorn_bench::CPeer* g_peer = nullptr;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void OneWay(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const uint64_t total = threads == 1 ? 100000 : 320000;
    hul::application::CMultiTaskApp app;
    dez::message::CMessageProcessorSub::Register();
    dez::sock::CCommunicator client(vorn_bench::AnyPort());
    dez::sock::CSocketOut out(dez::CAddress(g_peer->messagePort, "127.0.0.1"), 1, 0);
    double messages = 0, raw = 0;
    for (auto _ : state) {
        g_peer->Arm('T', total);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> senders;
        for (int t = 0; t < threads; ++t)
            senders.emplace_back([&] {
                CBodyMessage message;
                dez::message::CProcessHeader header;
                dez::CError error;
                for (uint64_t i = 0; i < total / threads; ++i)
                    client.SendMessage(out, message, 0, header, error);
            });
        for (auto& s : senders)
            s.join();
        g_peer->Wait();
        messages = static_cast<double>(total) / Seconds(start);

        // Raw: the same frames, one or 64 per write.
        CBodyMessage message;
        const std::vector<uint8_t> frame = vorn_bench::FramedPacket(message);
        const int perWrite = threads == 1 ? 1 : 64;
        std::vector<uint8_t> block;
        for (int i = 0; i < perWrite; ++i)
            block.insert(block.end(), frame.begin(), frame.end());
        const int fd = vorn_bench::LoopbackConnect(g_peer->rawPort);
        g_peer->Arm('R', total);
        const auto rawStart = std::chrono::steady_clock::now();
        for (uint64_t i = 0; i < total / perWrite; ++i)
            vorn_bench::WriteAll(fd, block.data(), block.size());
        g_peer->Wait();
        raw = static_cast<double>(total) / Seconds(rawStart);
        close(fd);
    }
    state.counters["msgs_per_s"] = messages;
    state.counters["raw_per_s"] = raw;
    state.counters["x_raw"] = messages / raw;
    out.Stop();
    client.Stop();
    app.Stop();
}

BENCHMARK(OneWay)->Arg(1)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The peer is forked before any thread of this process exists.
    vorn_bench::CPeer peer(false);
    g_peer = &peer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
