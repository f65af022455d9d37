/*
 * Tests that a frame cutter turns a byte stream of size-prefixed frames into whole packs, whatever
 * the read boundaries. Each test feeds a fresh cutter through the fixture's Feed helper into a
 * CListSink, which keeps each delivered pack and its buffer grow step. The fixture routes the
 * application's log into a capture target, and Lines picks out only the cutter's own trace lines,
 * so cases can compare the exact traces alongside the packs and the error text. The table test
 * covers zero, limit and divided-size inputs; other tests cover grow steps, the unframed mode, a
 * stopping sink and every two-cut split of a stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/exception.h"
#include "net/frame_cutter.h"
#include "net/tests/net_fixture.h"
#include "runtime/application.h"
#include "runtime/tests/trace_capture.h"

namespace {

using dez::sock::CFrameCutter;
using rawpeer::Bytes;
using rawpeer::Frame;
using rawpeer::Join;
using rawpeer::U64;
using vorn_test::Filled;

// Returns the first n bytes of bytes; n must not exceed its size. The table uses it to cut a size
// field short.
Bytes Head(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }

// Records every pack the cutter hands on, and lets a test stop the cutting either after a set
// number of packs or before any.
class CListSink : public dez::sock::IPackSink {
public:
    bool Deliver(std::shared_ptr<QBuffer>& pack) override {
        // Copies the pack's bytes out, so the comparison does not depend on what the cutter does
        // with the buffer afterwards.
        packs.emplace_back(pack->GetData(), pack->GetData() + pack->GetSize());
        steps.push_back(pack->GetGrowStep());
        // Returning false asks the cutter to stop. With stopAfter = 1, the first pack makes the
        // count 1, which is not below 1, so cutting ends after it.
        return packs.size() < stopAfter;
    }
    // Checked by the cutter apart from Deliver; the stopping test shows that false here delivers
    // no pack at all.
    bool CanGoOn() override { return goOn; }

    std::vector<Bytes> packs;
    std::vector<uint64_t> steps;
    // SIZE_MAX in effect never stops the cutter.
    size_t stopAfter = SIZE_MAX;
    bool goOn = true;
};

class FrameCutter : public ::testing::Test {
protected:
    // m_swap is declared after m_app and m_capture, so both exist when it is built from them.
    // Trace level 3 is the level at which the cases expect the cutter's traces to appear.
    FrameCutter() : m_swap(m_app.GetLogObject(), m_capture) { m_app.SetTraceLevel(3); }

    // Feeds the pieces in order; the error text of a throw, else "".
    std::string Feed(CFrameCutter& cutter, const std::vector<Bytes>& pieces, CListSink& sink) {
        // Feed stops at the first piece the cutter refuses and reports "stopped", so later pieces
        // are not fed.
        try {
            for (const Bytes& piece : pieces)
                if (!cutter.Feed(piece.data(), piece.size(), sink))
                    return "stopped";
        } catch (const dez::CException& e) {
            // Every error the cutter throws in these tests carries code 1.
            EXPECT_EQ(e.GetCode(), 1u);
            return e.what();
        }
        // An empty string means every piece was taken without a throw.
        return "";
    }
    // Keeps only lines holding one of the cutter's trace markers, cut from the marker on, so any
    // prefix in front of the text does not enter the comparison.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const auto& line : m_capture->Lines())
            for (const char* start : {"######", "# # #", "Allocation"})
                if (const size_t at = line.find(start); at != std::string::npos) {
                    lines.push_back(line.substr(at));
                    // One marker per line is enough; the break keeps a line from being added
                    // twice.
                    break;
                }
        return lines;
    }

    dez::application::CApplication m_app;
    std::shared_ptr<vorn_test::CCaptureTarget> m_capture = std::make_shared<vorn_test::CCaptureTarget>();
    vorn_test::CTargetSwap m_swap;
};

// Each row gives the reads fed in order, the packs expected, the error text or "", and the
// filtered traces expected.
TEST_F(FrameCutter, CutsTheTable) {
    // Three bodies of lengths 10, 3 and 100000. The second argument sets the fill so the bodies
    // differ.
    const Bytes a = Filled(10, 1), b = Filled(3, 50), big = Filled(100000, 9);
    struct {
        const char* name;
        std::vector<Bytes> pieces;
        std::vector<Bytes> packs;
        std::string error;
        std::vector<std::string> traces;
    } cases[] = {
        {"two frames in one read", {Join({Frame(a), Frame(b)})}, {a, b}, "", {}},
        {"size 0", {U64(0)}, {}, "Invalid data pack: 0 size", {}},
        {"one below the limit",
         {U64(49999999), Bytes(10)},
         {},
         "",
         {"# # # #> BIG PACK: 49999999", "Allocation size was reduced: 4999999 --> 100000"}},
        {"the limit", {U64(50000000)}, {}, "Invalid pack size 50000000 cannot be processed",
         {"# # # #> BIG PACK: 50000000"}},
        {"2^63", {U64(1ull << 63)}, {}, "Invalid pack size 9223372036854775808 cannot be processed",
         {"# # # #> BIG PACK: 9223372036854775808"}},
        {"a big pack", {Frame(big)}, {big}, "", {"# # # #> BIG PACK: 100000"}},
        // The size split 5 + 3 behind a complete pack of the same read.
        {"divided size",
         {Join({Frame(a), Head(U64(3), 5)}), Join({Bytes(3), b})},
         {a, b},
         "",
         {"###### DIVIDED PACK SIZE! rest of bytes = 5", "# # # # COMBINED PACK SIZE 5 + 3, pack_size=3"}},
        // A first read shorter than a size is held, not an error.
        {"short first read",
         {Head(U64(10), 3), Join({Bytes(5), a})},
         {a},
         "",
         {"###### DIVIDED PACK SIZE! rest of bytes = 3", "# # # # COMBINED PACK SIZE 3 + 5, pack_size=10"}},
        // A second piece still short of the size adds to what is held.
        {"size in three pieces",
         {Bytes{10, 0}, Bytes{0, 0}, Join({Bytes(4), a})},
         {a},
         "",
         {"###### DIVIDED PACK SIZE! rest of bytes = 2", "###### DIVIDED PACK SIZE! rest of bytes = 4",
          "# # # # COMBINED PACK SIZE 4 + 4, pack_size=10"}},
    };
    // Every row gets a fresh cutter, sink and capture, so no held bytes or traces carry over
    // between rows.
    for (const auto& c : cases) {
        m_capture->Clear();
        // true selects the framed mode that reads a size before each pack; the unframed test
        // passes false.
        CFrameCutter cutter(true);
        CListSink sink;
        // The row name is streamed into each failure message so a failing row can be found.
        EXPECT_EQ(Feed(cutter, c.pieces, sink), c.error) << c.name;
        EXPECT_EQ(sink.packs, c.packs) << c.name;
        EXPECT_EQ(Lines(), c.traces) << c.name;
    }
}

// The rows show the step as a tenth of the size, at least 100 and at most 32000. For 2000 the step
// is 200. For 1000010 the tenth, 100001, is first traced as reduced to 100000 and then capped at
// 32000.
TEST_F(FrameCutter, GrowStepsFollowTheSizeWithinTheirLimits) {
    struct {
        uint64_t size;
        uint64_t step;
        bool reduced;
    } cases[] = {{1, 100, false},          {1000, 100, false},      {1001, 100, false},
                 {2000, 200, false},        {320000, 32000, false},  {400000, 32000, false},
                 {1000000, 32000, false},   {1000010, 32000, true}};
    for (const auto& c : cases) {
        m_capture->Clear();
        // GrowStep is static, so no cutter is needed for the table.
        EXPECT_EQ(CFrameCutter::GrowStep(c.size), c.step) << c.size;
        // Only the 1000010 row expects the reduction trace; 1000000 gives a tenth of exactly
        // 100000, which is not reduced.
        EXPECT_EQ(Lines(), c.reduced ? std::vector<std::string>{"Allocation size was reduced: 100001 --> 100000"}
                                     : std::vector<std::string>{})
            << c.size;
    }
    // The pack's buffer grows by its step as bytes arrive, never to the size claimed.
    CFrameCutter cutter(true);
    CListSink sink;
    const Bytes body = Filled(2000);
    // The frame is an 8-byte size followed by the 2000-byte body, 2008 bytes in all.
    Bytes frame = Frame(body);
    // 108 bytes are the size field plus the first 100 bytes of body, so the pack is left
    // unfinished.
    EXPECT_EQ(Feed(cutter, {Bytes(frame.begin(), frame.begin() + 108)}, sink), "");
    EXPECT_TRUE(cutter.HasPartialPack());
    // The remaining 1900 bytes complete the pack.
    EXPECT_EQ(Feed(cutter, {Bytes(frame.begin() + 108, frame.end())}, sink), "");
    ASSERT_EQ(sink.packs.size(), 1u);
    // The recorded step is 200, a tenth of the 2000 claimed, which matches the GrowStep table.
    EXPECT_EQ(sink.steps[0], 200u);
    EXPECT_EQ(sink.packs[0], body);
}

// Without framing, no size is read: each read is handed on whole as one pack, with its own length
// as the grow step (5 and 32000 here).
TEST_F(FrameCutter, UnpackedEachReadIsOnePack) {
    CFrameCutter cutter(false);
    CListSink sink;
    const Bytes a = Filled(5), b = Filled(32000, 3);
    EXPECT_EQ(Feed(cutter, {a, b}, sink), "");
    EXPECT_EQ(sink.packs, (std::vector<Bytes>{a, b}));
    EXPECT_EQ(sink.steps, (std::vector<uint64_t>{5, 32000}));
}

// Both frames arrive in one read, yet only the first is delivered once Deliver returns false.
TEST_F(FrameCutter, ASinkThatStopsEndsTheCutting) {
    const Bytes a = Filled(4);
    CFrameCutter cutter(true);
    CListSink sink;
    sink.stopAfter = 1;
    EXPECT_EQ(Feed(cutter, {Join({Frame(a), Frame(a)})}, sink), "stopped");
    EXPECT_EQ(sink.packs.size(), 1u);

    CFrameCutter second(true);
    CListSink stopped;
    // A sink that cannot go on makes Feed fail before the one complete frame is delivered.
    stopped.goOn = false;
    EXPECT_EQ(Feed(second, {Frame(a)}, stopped), "stopped");
    EXPECT_TRUE(stopped.packs.empty());
}

// Every cut of the stream, once and twice, gives the same packs.
TEST_F(FrameCutter, EverySplitGivesTheSamePacks) {
    // The level drops from the fixture's 3 to 1 for the many cutters built here; this test checks
    // only packs.
    m_app.SetTraceLevel(1);
    // The three frames take 8+1, 8+9 and 8+17 bytes, so the stream is 51 bytes long.
    const std::vector<Bytes> packs = {Filled(1), Filled(9, 4), Filled(17, 8)};
    Bytes stream;
    for (const Bytes& pack : packs)
        stream = Join({stream, Frame(pack)});
    // Every pair 0 ≤ i ≤ j ≤ 51 gives 1378 three-piece splits, including empty pieces and cuts
    // inside a size field.
    for (size_t i = 0; i <= stream.size(); ++i) {
        for (size_t j = i; j <= stream.size(); ++j) {
            CFrameCutter cutter(true);
            CListSink sink;
            const std::vector<Bytes> pieces = {Bytes(stream.begin(), stream.begin() + static_cast<long>(i)),
                                               Bytes(stream.begin() + static_cast<long>(i),
                                                     stream.begin() + static_cast<long>(j)),
                                               Bytes(stream.begin() + static_cast<long>(j), stream.end())};
            // The two cut positions are printed on failure so the failing split can be rerun.
            ASSERT_EQ(Feed(cutter, pieces, sink), "") << i << ' ' << j;
            ASSERT_EQ(sink.packs, packs) << i << ' ' << j;
            // Once all 51 bytes are fed, no frame may be left half held.
            ASSERT_FALSE(cutter.HasPartialPack());
        }
    }
}

} // namespace
