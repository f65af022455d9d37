/*
 * Checks that a connection's read cap limits how many received bytes pile up behind a handler that
 * never finishes. A raw peer floods framed packs into a CSocketOut whose handler keeps every pack.
 * The test waits until delivery stalls and checks the held-bytes peak. It then releases packs
 * until all of them arrive in order and unchanged. The cap and the peak are process-wide, so the
 * peak is reset only after the connect and the cap is set back to 64 MiB at the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "net/read_budget.h"
#include "net/socket_out.h"
#include "net/tests/net_fixture.h"

namespace {

using rawpeer::Bytes;
using vorn_test::Filled;

// A slow handler: keeps every pack until the test lets it go.
class CHoldingReceiver : public dez::comm::CDataProcessInterface {
public:
    // Each pack's shared pointer is kept until Release, so its buffer stays alive. The count only
    // grows, so it tracks deliveries, not what is held now.
    void WhenReceive(std::shared_ptr<QBuffer>& pack, uint32_t) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_held.push_back(pack);
        ++m_count;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_count;
    }
    // Lets every held pack go; returns their bodies in order.
    std::vector<Bytes> Release() {
        // The list is swapped out under the lock so the copying below runs without it; a pack
        // delivered meanwhile lands in the fresh list for the next call.
        std::vector<std::shared_ptr<QBuffer>> held;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            held.swap(m_held);
        }
        std::vector<Bytes> bodies;
        for (auto& pack : held)
            bodies.emplace_back(pack->GetData(), pack->GetData() + pack->GetSize());
        // The held pointers go out of scope on return, so the packs are let go only after their
        // bodies are copied.
        return bodies;
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<QBuffer>> m_held;
    size_t m_count = 0;
};

TEST(ReadBudget, AFloodBehindASlowHandlerStaysNearTheCapAndLosesNothing) {
    vorn_test::CTaskApp app(1);
    // 200 packs of 64 KiB make 12.5 MiB, many times the 1 MiB cap, so the reader must stop long
    // before the flood ends.
    constexpr uint64_t kCap = 1 << 20;
    constexpr size_t kPack = 64 << 10, kPacks = 200;
    dez::sock::SetConnectionReadCap(kCap);
    rawpeer::CListener listener;
    CHoldingReceiver receiver;
    {
        dez::sock::CSocketOut out(dez::CAddress(), 1, 0);
        out.GetConnection()->SetReceiveInterface(&receiver);
        ASSERT_TRUE(out.Connect("127.0.0.1", listener.Port(), 1));
        auto peer = listener.Accept();
        ASSERT_TRUE(peer);
        dez::sock::ResetHeldReceiveBytesPeak();
        // Once the reader stops, the kernel buffers fill and these writes block until packs are
        // released; an ASSERT here only leaves the lambda.
        std::thread flood([&] {
            for (size_t i = 0; i < kPacks; ++i)
                ASSERT_TRUE(peer->Write(rawpeer::Frame(Filled(kPack, static_cast<uint8_t>(i)))));
        });
        // The reader stops: the count stays put while the peer still writes.
        size_t seen = 0;
        // The count is sampled every 200 ms, and the wait holds only once two samples match and
        // are nonzero; the first call always fails because seen starts at 0.
        ASSERT_TRUE(vorn_test::WaitUntil([&] {
            const size_t now = receiver.Count();
            const bool still = now == seen && now > 0;
            seen = now;
            if (!still)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return still;
        }));
        EXPECT_LT(receiver.Count(), kPacks);
        // The bound allows one pack beyond the cap: 1 MiB plus 64 KiB.
        EXPECT_LE(dez::sock::GetHeldReceiveBytesPeak(), kCap + kPack);

        std::vector<Bytes> bodies;
        // Each release frees room so the reader resumes; the loop gathers bodies across calls
        // under a longer deadline than the default.
        ASSERT_TRUE(vorn_test::WaitUntil(
            [&] {
                for (Bytes& body : receiver.Release())
                    bodies.push_back(std::move(body));
                return bodies.size() == kPacks;
            },
            20000));
        flood.join();
        // Pack i was filled from i, so a lost, repeated or reordered pack fails at its index.
        for (size_t i = 0; i < kPacks; ++i)
            ASSERT_EQ(bodies[i], Filled(kPack, static_cast<uint8_t>(i))) << i;
        EXPECT_LE(dez::sock::GetHeldReceiveBytesPeak(), kCap + kPack);
        // Stop runs inside the scope so the connection is gone before held bytes are checked to be
        // back at zero.
        out.Stop();
    }
    EXPECT_EQ(dez::sock::GetHeldReceiveBytes(), 0u);
    dez::sock::SetConnectionReadCap(64ull << 20);
}

} // namespace
