// The frame cutter against a trivial u64-prefix parser over the same bytes
// in the same run: 138-byte packs (a packet with a 64-byte body) fed in
// 32000-byte chunks and in pieces of 1 to 7 bytes, and one 10 MB pack in
// 32000-byte chunks. Each reports packs per second and the ratio of the
// cutter's time to the parser's ("x_baseline"). Both make one heap block
// per pack; the cutter also makes the pack's shared buffer object.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "net/frame_cutter.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes MakeStream(size_t packSize, size_t count) {
    Bytes stream;
    stream.reserve((packSize + 8) * count);
    for (size_t i = 0; i < count; ++i) {
        for (int b = 0; b < 8; ++b)
            stream.push_back(static_cast<uint8_t>(static_cast<uint64_t>(packSize) >> (8 * b)));
        for (size_t j = 0; j < packSize; ++j)
            stream.push_back(static_cast<uint8_t>(i + j));
    }
    return stream;
}

// Piece lengths: all `chunk` long, or cycling through 1..7.
std::vector<size_t> MakeCuts(size_t total, size_t chunk) {
    std::vector<size_t> cuts;
    size_t at = 0, i = 0;
    while (at < total) {
        const size_t n = std::min(total - at, chunk ? chunk : 1 + (i++ % 7));
        cuts.push_back(n);
        at += n;
    }
    return cuts;
}

class CCountingSink : public dez::sock::IPackSink {
public:
    bool Deliver(std::shared_ptr<QBuffer>& pack) override {
        bytes += pack->GetSize();
        ++packs;
        return true;
    }
    uint64_t packs = 0;
    uint64_t bytes = 0;
};

// The baseline: a size, then the pack copied into a vector of its own.
class CPlainParser {
public:
    void Feed(const uint8_t* data, size_t n) {
        while (n > 0) {
            if (m_need == 0) {
                const size_t take = std::min(n, 8 - m_held);
                std::memcpy(m_size + m_held, data, take);
                m_held += take;
                data += take;
                n -= take;
                if (m_held < 8)
                    return;
                uint64_t size;
                std::memcpy(&size, m_size, 8);
                m_held = 0;
                m_need = size;
                m_pack.clear();
                m_pack.shrink_to_fit();
                continue;
            }
            const size_t take = static_cast<size_t>(std::min<uint64_t>(n, m_need));
            m_pack.insert(m_pack.end(), data, data + take);
            m_need -= take;
            data += take;
            n -= take;
            if (m_need == 0) {
                ++packs;
                benchmark::DoNotOptimize(m_pack.data());
            }
        }
    }
    uint64_t packs = 0;

private:
    uint8_t m_size[8];
    size_t m_held = 0;
    uint64_t m_need = 0;
    std::vector<uint8_t> m_pack;
};

template <typename F>
double TimeIt(F f, int reps = 5) {
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void Run(benchmark::State& state, size_t packSize, size_t count, size_t chunk) {
    const Bytes stream = MakeStream(packSize, count);
    const std::vector<size_t> cuts = MakeCuts(stream.size(), chunk);
    double cutter = 0, plain = 0;
    for (auto _ : state) {
        cutter = TimeIt([&] {
            dez::sock::CFrameCutter cut(true);
            CCountingSink sink;
            const uint8_t* at = stream.data();
            for (size_t n : cuts) {
                cut.Feed(at, n, sink);
                at += n;
            }
            if (sink.packs != count)
                state.SkipWithError("packs lost");
        });
        plain = TimeIt([&] {
            CPlainParser parser;
            const uint8_t* at = stream.data();
            for (size_t n : cuts) {
                parser.Feed(at, n);
                at += n;
            }
            if (parser.packs != count)
                state.SkipWithError("baseline lost packs");
        });
    }
    state.counters["packs_per_s"] = static_cast<double>(count) / cutter;
    state.counters["baseline_packs_per_s"] = static_cast<double>(count) / plain;
    state.counters["x_baseline"] = cutter / plain;
}

void SmallPacksIn32000ByteChunks(benchmark::State& state) { Run(state, 138, 200000, 32000); }
void SmallPacksIn1To7ByteSplits(benchmark::State& state) { Run(state, 138, 50000, 0); }
void OnePackOf10MB(benchmark::State& state) { Run(state, 10000000, 1, 32000); }

BENCHMARK(SmallPacksIn32000ByteChunks)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SmallPacksIn1To7ByteSplits)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(OnePackOf10MB)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
