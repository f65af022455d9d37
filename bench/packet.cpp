// Packets of the message communicator against plain copies of the same
// bytes in the same run: encoding (PrepareMessage and the packet that
// SendPrepared builds) and decoding (the two headers and the message, as
// the decode queue does) of a ping (no fields) and of 64-byte, 1 KB and
// 64 KB bodies, beside memcpy of the packet and a hand-written codec of
// the same fields. Each reports its time per packet and the ratios
// ("x_memcpy", "x_hand").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/serial.h"
#include "net/communicator.h"
#include "net/message_processor.h"
#include "runtime/multi_task_app.h"

namespace {

using dez::message::CMessage;
using dez::message::CProcessHeader;

// Saves as the base fields, a u32 length, then the blob bytes. Load reads them back in that order,
// checking the blob's end with CheckPosition before copying.
class CBlobMessage : public CMessage {
public:
    CBlobMessage() : CMessage("_cat_bench", 128, 0) {}
    const char* GetTypeName() const override { return "msg_Blob"; }
    bool Save(QBuffer& buffer) const override {
        const uint32_t n = static_cast<uint32_t>(blob.size());
        return CMessage::Save(buffer) && buffer.Add(&n, 4) && buffer.Add(blob.data(), n);
    }
    void Load(dez::serial::TReadPtr& cursor) override {
        CMessage::Load(cursor);
        const uint32_t n = dez::serial::ReadSize(cursor);
        CheckPosition(cursor + n);
        blob.assign(cursor, cursor + n);
        cursor += n;
    }
    std::vector<uint8_t> blob;
};

template <typename F>
double PerItem(F f, int n) {
    double best = 1e300;
    for (int r = 0; r < 5; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n);
    }
    return best;
}

// The same fields written and read by hand into one vector.
std::vector<uint8_t> HandEncode(const CBlobMessage& m) {
    static const char category[] = "_cat_bench", type[] = "msg_Blob";
    std::vector<uint8_t> out;
    // sizeof counts each string's terminating NUL, 11 and 9 bytes. 14 is the fixed block of
    // 4+1+8+1 bytes, and 12 is the three zero u32 values.
    out.reserve(14 + sizeof(category) + sizeof(type) + 12 + 14 + 4 + m.blob.size());
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    const uint32_t version = 20210403, zero = 0;
    const uint64_t id = 1;
    const uint8_t priority = 128, flag = 0;
    // The first pass writes the fixed block, both strings and three zeros; the second repeats only
    // the 14 fixed bytes. This layout is the hand codec's own, and HandDecode is its reader.
    for (int twice = 0; twice < 2; ++twice) {
        put(&version, 4);
        put(&priority, 1);
        put(&id, 8);
        put(&flag, 1);
        if (twice == 0) {
            put(category, sizeof(category));
            put(type, sizeof(type));
            for (int i = 0; i < 3; ++i)
                put(&zero, 4);
        }
    }
    const uint32_t n = static_cast<uint32_t>(m.blob.size());
    put(&n, 4);
    put(m.blob.data(), n);
    return out;
}

size_t HandDecode(const std::vector<uint8_t>& in, std::vector<uint8_t>& blob) {
    // Traced for a 64-byte blob: the category starts at 14 and at becomes 25, the type moves at to
    // 60, the length sits at 60 to 63, and the blob starts at 64. The returned string lengths go
    // to DoNotOptimize.
    size_t at = 14;
    std::string category(reinterpret_cast<const char*>(in.data() + at));
    at += category.size() + 1;
    std::string type(reinterpret_cast<const char*>(in.data() + at));
    at += type.size() + 1 + 12 + 14;
    uint32_t n;
    std::memcpy(&n, in.data() + at, 4);
    blob.assign(in.data() + at + 4, in.data() + at + 4 + n);
    return category.size() + type.size();
}

void Run(benchmark::State& state, size_t bodySize, bool decode) {
    hul::application::CMultiTaskApp app;
    dez::message::CMessageProcessorSub::Register();
    auto& processor = dez::message::GetMessageProcessorSub()->GetProcessor();
    {
        // The type is registered with no handler; only CreateMessage in the decode loop uses the
        // processor.
        dez::message::CMessageProcessor::RegisterMessageHandler<CBlobMessage>(processor, nullptr);
    }
    CBlobMessage message;
    message.blob.assign(bodySize, 7);
    CProcessHeader header;
    // 64 KB bodies run 2000 calls per timing; smaller bodies run 100000.
    const int n = bodySize > 10000 ? 2000 : 100000;

    QBuffer body;
    dez::comm::CMessageInfoHeader info;
    dez::sock::CCommunicator::PrepareMessage(message, 200, body, info);
    // Built once outside timing. The decode loop and the copy baseline read this packet.
    const auto packet = dez::sock::CCommunicator::BuildPacket(body.GetData(), body.GetSize(), info, header);
    const std::vector<uint8_t> hand = HandEncode(message);

    double ours = 0, copy = 0, byHand = 0;
    for (auto _ : state) {
        if (!decode) {
            // Each call builds a fresh buffer and packet, so allocation is part of the encode
            // time.
            ours = PerItem(
                [&] {
                    QBuffer b;
                    dez::comm::CMessageInfoHeader i;
                    dez::sock::CCommunicator::PrepareMessage(message, 200, b, i);
                    auto p = dez::sock::CCommunicator::BuildPacket(b.GetData(), b.GetSize(), i, header);
                    benchmark::DoNotOptimize(p->GetData());
                },
                n);
            byHand = PerItem([&] { benchmark::DoNotOptimize(HandEncode(message).data()); }, n);
        } else {
            ours = PerItem(
                [&] {
                    dez::comm::CMessageInfoHeader i;
                    CProcessHeader h;
                    const uint8_t* start = packet->GetData();
                    // The info header is read from the start of the packet and the process header
                    // from where it ended. The message is loaded after both, each with the bytes
                    // that remain.
                    const uint8_t* afterInfo = i.LoadFromBuffer(start, packet->GetSize());
                    const uint64_t infoLength = static_cast<uint64_t>(afterInfo - start);
                    const uint8_t* afterHeader = h.LoadFromBuffer(afterInfo, packet->GetSize() - infoLength);
                    std::unique_ptr<CMessage> m = processor.CreateMessage(i.GetCategory().c_str(), i.GetTypeName());
                    const uint64_t skip = static_cast<uint64_t>(afterHeader - start);
                    m->LoadFromBuffer(start + skip, packet->GetSize() - skip);
                    benchmark::DoNotOptimize(m.get());
                },
                n);
            byHand = PerItem(
                [&] {
                    std::vector<uint8_t> blob;
                    benchmark::DoNotOptimize(HandDecode(hand, blob));
                    benchmark::DoNotOptimize(blob.data());
                },
                n);
        }
        // The copy baseline runs in both modes: one allocation plus a copy of the whole packet.
        copy = PerItem(
            [&] {
                std::vector<uint8_t> c(packet->GetData(), packet->GetData() + packet->GetSize());
                benchmark::DoNotOptimize(c.data());
            },
            n);
    }
    state.counters["ns_per_packet"] = ours * 1e9;
    // Both ratios are our time over the other's, so values above 1 mean slower. For example, 500
    // ns against a 50 ns copy gives x_memcpy 10.
    state.counters["x_memcpy"] = ours / copy;
    state.counters["x_hand"] = ours / byHand;
    processor.Stop();
    app.Stop();
}

// A ping still carries the 4-byte length of its empty blob.
void EncodePing(benchmark::State& s) { Run(s, 0, false); }
void Encode64(benchmark::State& s) { Run(s, 64, false); }
void Encode1K(benchmark::State& s) { Run(s, 1024, false); }
void Encode64K(benchmark::State& s) { Run(s, 65536, false); }
void DecodePing(benchmark::State& s) { Run(s, 0, true); }
void Decode64(benchmark::State& s) { Run(s, 64, true); }
void Decode1K(benchmark::State& s) { Run(s, 1024, true); }
void Decode64K(benchmark::State& s) { Run(s, 65536, true); }

// One iteration each, since PerItem already repeats the work.
BENCHMARK(EncodePing)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode1K)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode64K)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePing)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode1K)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode64K)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
