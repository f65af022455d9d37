// Property lists built, saved to their binary form and loaded back, beside a
// baseline in the same run: the same saved bytes read as (key, name, type
// name, value, child count) records with the bare serial readers into a
// plain vector. Two shapes: a flat list of 100,000 "long" children, and a
// tree of depth 6 with 100,000 nodes of mixed types. Counters: nodes/s for
// each step, bytes/s for save and load, and the ratios "save_x_baseline"
// and "load_x_baseline" (our time / the baseline's; goal for the flat list
// <= 5). Every step runs on one thread and is timed by that thread's CPU
// clock, as the best of a few runs, so that other load on a shared machine
// spoils a run rather than the figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/serial.h"
#include "foundation/serial_object.h"
#include "runtime/application.h"
#include "values/property_list.h"
#include "values/property_list_serial.h"

namespace {

using dez::SPropertyList;
using dez::TPropertyListPtr;
using namespace dez::serial;

constexpr uint32_t kNodes = 100000;
constexpr int kReps = 5;

// Seconds of CPU time of the calling thread.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string NodeName(uint32_t i) {
    std::string name = "n";
    name += std::to_string(i);
    return name;
}

// --- the shapes ------------------------------------------------------------------

TPropertyListPtr BuildFlat() {
    auto root = std::make_shared<SPropertyList>("branch", "flat");
    dez::CPropertyListGuard guard(root);
    for (uint32_t i = 0; i < kNodes; ++i)
        root->AddLongProperty(NodeName(i), static_cast<int32_t>(i));
    return root;
}

const char* const kMixedTypes[] = {"branch", "long", "string", "double", "bool", "int64"};

// A node of the mixed tree: its type and value follow from its index.
TPropertyListPtr AddMixed(SPropertyList& parent, uint32_t i) {
    const char* type = kMixedTypes[i % std::size(kMixedTypes)];
    TPropertyListPtr child = parent.AddPropertyOfType(NodeName(i), type);
    dez::CPropertyListGuard guard(child);
    switch (i % std::size(kMixedTypes)) {
    case 1:
        child->SetLongUnlocked(static_cast<int32_t>(i));
        break;
    case 2:
        child->FromStringUnlocked(std::string("text ").append(std::to_string(i)));
        break;
    case 3:
        child->SetDoubleUnlocked(i * 0.5);
        break;
    case 4:
        child->SetBoolUnlocked(i % 2 == 0);
        break;
    case 5:
        child->FromStringUnlocked(std::to_string(int64_t{i} * 1000003));
        break;
    default:
        break;
    }
    return child;
}

// Breadth first, ten children per node, levels 1 to 6, kNodes nodes in all.
TPropertyListPtr BuildTree() {
    auto root = std::make_shared<SPropertyList>("branch", "tree");
    std::deque<std::pair<TPropertyListPtr, int>> open{{root, 1}};
    uint32_t made = 1;
    while (!open.empty() && made < kNodes) {
        auto [node, depth] = std::move(open.front());
        open.pop_front();
        if (depth == 6)
            continue;
        dez::CPropertyListGuard guard(node);
        for (int k = 0; k < 10 && made < kNodes; ++k)
            open.emplace_back(AddMixed(*node, made++), depth + 1);
    }
    return root;
}

uint64_t CountNodes(const TPropertyListPtr& list) {
    uint64_t n = 1;
    for (const auto& [key, child] : list->GetChildren())
        n += CountNodes(child);
    return n;
}

// --- the baseline: bare serial readers into a plain vector ------------------------

struct TRecord {
    std::string key;
    std::string name;
    std::string type;
    int64_t number = 0;
    double real = 0;
    std::string text;
    uint32_t children = 0;
};

void ReadRecord(TReadPtr& cursor, const CSerialObject* owner, std::string key, std::vector<TRecord>& out) {
    TRecord r;
    r.key = std::move(key);
    ReadString(cursor, r.name, owner);
    ReadString(cursor, r.type, owner);
    if (r.type == "long")
        r.number = ReadInt32(cursor, owner);
    else if (r.type == "int64")
        r.number = ReadInt64(cursor, owner);
    else if (r.type == "double")
        r.real = ReadDouble(cursor, owner);
    else if (r.type == "bool")
        r.number = ReadUInt8(cursor, owner);
    else
        ReadString(cursor, r.text, owner);
    r.children = ReadSize(cursor, owner);
    const uint32_t children = r.children;
    out.push_back(std::move(r));
    for (uint32_t i = 0; i < children; ++i) {
        std::string childKey;
        ReadString(cursor, childKey, owner);
        ReadRecord(cursor, owner, std::move(childKey), out);
    }
}

// --- the benchmark -----------------------------------------------------------------

void Run(benchmark::State& state, TPropertyListPtr (*build)()) {
    dez::InstallPropertyListTypes();
    dez::application::CApplication app;
    double buildS = 0, saveS = 0, loadS = 0, baseS = 0;
    uint64_t nodes = 0, bytes = 0;
    for (auto _ : state) {
        // The list that is saved is built first, as a list is built in one
        // go before it is sent. The builds that are timed come after it and
        // are released untimed; so are the lists read back and the records.
        const TPropertyListPtr tree = build();
        nodes = CountNodes(tree);
        buildS = 1e300;
        for (int r = 0; r < kReps; ++r) {
            const double t0 = ThreadSeconds();
            TPropertyListPtr made = build();
            buildS = std::min(buildS, ThreadSeconds() - t0);
        }

        QBuffer saved;
        saveS = 1e300;
        for (int r = 0; r < kReps; ++r) {
            QBuffer out;
            const double t0 = ThreadSeconds();
            {
                dez::CPropertyListGuard guard(tree);
                SPropertyList::Save(*tree, out);
            }
            saveS = std::min(saveS, ThreadSeconds() - t0);
            saved = std::move(out);
        }
        bytes = saved.GetSize();

        const CSerialWindow window(saved);
        loadS = 1e300;
        for (int r = 0; r < kReps; ++r) {
            const double t0 = ThreadSeconds();
            TReadPtr cursor = saved.GetData();
            TPropertyListPtr back = SPropertyList::Load(cursor, &window);
            loadS = std::min(loadS, ThreadSeconds() - t0);
            if (cursor != saved.GetData() + saved.GetSize() || CountNodes(back) != nodes) {
                state.SkipWithError("the loaded list differs from the saved one");
                return;
            }
        }

        baseS = 1e300;
        for (int r = 0; r < kReps; ++r) {
            std::vector<TRecord> records;
            const double t0 = ThreadSeconds();
            TReadPtr cursor = saved.GetData();
            ReadRecord(cursor, &window, std::string(), records);
            baseS = std::min(baseS, ThreadSeconds() - t0);
            if (records.size() != nodes) {
                state.SkipWithError("the baseline read a different number of records");
                return;
            }
        }
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["build_nodes_per_s"] = nodes / buildS;
    state.counters["save_nodes_per_s"] = nodes / saveS;
    state.counters["load_nodes_per_s"] = nodes / loadS;
    state.counters["save_bytes_per_s"] = bytes / saveS;
    state.counters["load_bytes_per_s"] = bytes / loadS;
    state.counters["baseline_nodes_per_s"] = nodes / baseS;
    state.counters["baseline_bytes_per_s"] = bytes / baseS;
    state.counters["save_x_baseline"] = saveS / baseS;
    state.counters["load_x_baseline"] = loadS / baseS;
}

void PropListFlat(benchmark::State& state) { Run(state, &BuildFlat); }
void PropListTree(benchmark::State& state) { Run(state, &BuildTree); }

BENCHMARK(PropListFlat)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PropListTree)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
