// Round trips between two processes: a 64-byte message answered by the
// other process's handler over the same connection, beside a raw TCP echo
// of the same frames. Reports the round trip's p50 and p99 in
// microseconds, the ratio of the p50s ("x_raw_p50"), and the median share
// of each hand-off (time stamps on the one monotonic clock of the
// machine): send to the peer's receive task, its decode queue, its
// delivery, its answer to this receive task, this decode queue, this
// delivery.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <vector>

#include "bench/net_bench_peer.h"

namespace {

using vorn_bench::CBodyMessage;
using vorn_bench::NowNs;

vorn_bench::CPeer* g_peer = nullptr;

class CReplies : public dez::message::CMessageHandler {
public:
    void Process(std::shared_ptr<dez::message::CMessage>& message, const dez::message::CProcessHeader&) override {
        auto* body = static_cast<CBodyMessage*>(message.get());
        std::lock_guard<std::mutex> guard(m_mutex);
        std::copy(body->stamps, body->stamps + 4, m_stamps);
        m_stamps[6] = NowNs();
        m_done = true;
        m_cond.notify_all();
    }
    void Wait(uint64_t* stamps) {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_cond.wait(guard, [&] { return m_done; });
        m_done = false;
        std::copy(m_stamps, m_stamps + 8, stamps);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    uint64_t m_stamps[8] = {};
};

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void Echo(benchmark::State& state) {
    constexpr int kRounds = 20000;
    hul::application::CMultiTaskApp app;
    dez::message::CMessageProcessorSub::Register();
    auto& processor = dez::message::GetMessageProcessorSub()->GetProcessor();
    auto replies = std::make_shared<CReplies>();
    dez::message::CMessageProcessor::RegisterMessageHandler<CBodyMessage>(processor, replies);
    vorn_bench::CStampingCommunicator client(vorn_bench::AnyPort());
    dez::sock::CSocketOut out(dez::CAddress(), 1, 0);
    out.GetConnection()->SetReceiveInterface(&client);
    out.Connect("127.0.0.1", g_peer->messagePort, 1);

    std::vector<double> trips, rawTrips;
    std::vector<std::vector<double>> parts(6);
    for (auto _ : state) {
        CBodyMessage message;
        dez::message::CProcessHeader header;
        dez::CError error;
        for (int i = 0; i < kRounds; ++i) {
            message.stamps[0] = NowNs();
            client.SendMessage(out, message, 0, header, error);
            uint64_t s[8];
            replies->Wait(s);
            s[4] = client.received.load();
            s[5] = client.decoded.load();
            trips.push_back(static_cast<double>(s[6] - s[0]) / 1000.0);
            for (int k = 0; k < 6; ++k)
                parts[k].push_back(static_cast<double>(s[k + 1] - s[k]) / 1000.0);
        }
        const std::vector<uint8_t> frame = vorn_bench::FramedPacket(message);
        std::vector<uint8_t> back(frame.size());
        const int fd = vorn_bench::LoopbackConnect(g_peer->rawPort);
        for (int i = 0; i < kRounds; ++i) {
            const uint64_t t0 = NowNs();
            vorn_bench::WriteAll(fd, frame.data(), frame.size());
            vorn_bench::ReadAll(fd, back.data(), back.size());
            rawTrips.push_back(static_cast<double>(NowNs() - t0) / 1000.0);
        }
        close(fd);
    }
    const double p50 = Percentile(trips, 0.5), raw50 = Percentile(rawTrips, 0.5);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = Percentile(trips, 0.99);
    state.counters["raw_p50_us"] = raw50;
    state.counters["raw_p99_us"] = Percentile(rawTrips, 0.99);
    state.counters["x_raw_p50"] = p50 / raw50;
    const char* names[] = {"to_peer_recv", "peer_queue", "peer_delivery", "to_recv", "queue", "delivery"};
    for (int k = 0; k < 6; ++k)
        state.counters[std::string("share_") + names[k]] = Percentile(parts[k], 0.5) / p50;
    out.Stop();
    client.Stop();
    processor.Stop();
    app.Stop();
}

BENCHMARK(Echo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    vorn_bench::CPeer peer(true);
    g_peer = &peer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
