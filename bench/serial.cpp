// Serial writes and reads against a plain memcpy/strlen baseline over the
// same bytes in the same run. Each pair reports the ratio as a counter
// ("x_baseline"), since absolute times on shared machines mean little.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/serial.h"

namespace {

using namespace dez::serial;

// The product is taken in size_t and cut to 32 bits by the cast, so the million values spread over
// the whole range instead of staying small.
std::vector<uint32_t> MakeInts() {
    std::vector<uint32_t> v(1000000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint32_t>(i * 2654435761u);
    return v;
}

// The fixed seed 7 gives the same strings on every run; each is 16 to 64 letters 'a' to 'z', with
// no embedded nul, so the baselines' strlen scans find each end.
std::vector<std::string> MakeStrings(size_t n) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(16, 64), ch('a', 'z');
    std::vector<std::string> v(n);
    for (auto& s : v) {
        s.resize(len(rng));
        for (auto& c : s)
            c = static_cast<char>(ch(rng));
    }
    return v;
}

// Wall time by steady_clock, best of reps runs, so a run slowed by other load is dropped instead
// of raising the figure.
template <typename F>
double TimeIt(F f, int reps = 5) {
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// The timed serial work includes writing, making the read window and reading back; the baseline
// does the same round trip as a 4-byte count followed by the raw values.
void SerialU32Vector(benchmark::State& state) {
    const auto ints = MakeInts();
    double ratio = 0;
    for (auto _ : state) {
        const double serial = TimeIt([&] {
            QBuffer out;
            WriteCollection<CBasicSerialValue<uint32_t>>(out, ints);
            CSerialWindow window(out);
            TReadPtr p = out.GetData();
            std::vector<uint32_t> back;
            ReadCollection<CBasicSerialValue<uint32_t>>(p, back, &window);
            benchmark::DoNotOptimize(back.data());
        });
        const double baseline = TimeIt([&] {
            // A 4-byte count plus 4 bytes per value: with 1,000,000 values, 4,000,004 bytes.
            std::vector<uint8_t> out(4 + ints.size() * 4);
            const uint32_t n = static_cast<uint32_t>(ints.size());
            std::memcpy(out.data(), &n, 4);
            std::memcpy(out.data() + 4, ints.data(), ints.size() * 4);
            std::vector<uint32_t> back(n);
            std::memcpy(back.data(), out.data() + 4, n * 4u);
            benchmark::DoNotOptimize(back.data());
        });
        // Overwritten on each of the three iterations, so the counter holds the last one.
        ratio = serial / baseline;
    }
    state.counters["x_baseline"] = ratio;
}

void RunStrings(benchmark::State& state, const std::vector<std::string>& strings) {
    double ratio = 0;
    for (auto _ : state) {
        const double serial = TimeIt([&] {
            QBuffer out;
            WriteCollection<CStringSerialValue>(out, strings);
            CSerialWindow window(out);
            TReadPtr p = out.GetData();
            std::vector<std::string> back;
            ReadCollection<CStringSerialValue>(p, back, &window);
            benchmark::DoNotOptimize(back.data());
        });
        const double baseline = TimeIt([&] {
            std::vector<char> out;
            // Four bytes are left at the front, then each string plus its nul: strings of 16 and
            // 20 letters give 4 + 17 + 21 = 42 bytes.
            size_t total = 4;
            for (const auto& s : strings)
                total += s.size() + 1;
            out.resize(total);
            size_t at = 4;
            for (const auto& s : strings) {
                std::memcpy(out.data() + at, s.c_str(), s.size() + 1);
                at += s.size() + 1;
            }
            std::vector<std::string> back;
            back.reserve(strings.size());
            at = 4;
            // Reads back by scanning for each terminator, the same count of strings as were
            // written.
            for (size_t i = 0; i < strings.size(); ++i) {
                const size_t len = std::strlen(out.data() + at);
                back.emplace_back(out.data() + at, len);
                at += len + 1;
            }
            benchmark::DoNotOptimize(back.data());
        });
        ratio = serial / baseline;
    }
    state.counters["x_baseline"] = ratio;
}

void SerialStrings(benchmark::State& state) { RunStrings(state, MakeStrings(100000)); }

// Strings that repeat collapse into one element of the set, so the set may hold fewer than 10,000.
void SerialStringSet(benchmark::State& state) {
    const auto strings = MakeStrings(10000);
    const TStringSet set(strings.begin(), strings.end());
    double ratio = 0;
    for (auto _ : state) {
        const double serial = TimeIt([&] {
            QBuffer out;
            WriteStringSet(out, set);
            CSerialWindow window(out);
            TReadPtr p = out.GetData();
            TStringSet back;
            ReadStringSet(p, back, &window);
            benchmark::DoNotOptimize(&back);
        });
        // Baseline: the same bytes copied and scanned, inserted into a std::set.
        const double baseline = TimeIt([&] {
            std::vector<char> out;
            for (const auto& s : set)
                out.insert(out.end(), s.Value().c_str(), s.Value().c_str() + s.Value().size() + 1);
            std::set<std::string> back;
            for (size_t at = 0; at < out.size();) {
                const size_t len = std::strlen(out.data() + at);
                // The end() hint costs least when each string arrives after all those already
                // inserted.
                back.emplace_hint(back.end(), out.data() + at, len);
                at += len + 1;
            }
            benchmark::DoNotOptimize(&back);
        });
        ratio = serial / baseline;
    }
    state.counters["x_baseline"] = ratio;
}

// Three iterations in all, each of which runs every side five times through TimeIt.
BENCHMARK(SerialU32Vector)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SerialStrings)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SerialStringSet)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
