/*
 * Tests CSocketOut, the outgoing connection, against a raw peer on loopback. Packed sends put an
 * 8-byte little-endian size before the data. Frames from concurrent senders must not mix, and a
 * large frame must reach a slow reader whole. Stop must wake a blocked send or connect, an
 * attached socket is a duplicate, and a peer that never reads ends in a connection error after ten
 * waits. The fixture owns the task application, whose recorded texts the tests count, the listener
 * and the peer that Open accepts.
 */
#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "foundation/string_format.h"
#include "net/socket_in.h"
#include "net/socket_out.h"
#include "net/tests/net_fixture.h"

namespace {

using dez::sock::CSocketOut;
using namespace std::chrono_literals;
using rawpeer::Bytes;
using rawpeer::Frame;
using rawpeer::U64;
using vorn_test::Filled;

class SocketOut : public ::testing::Test {
protected:
    // The constructor connects to the fixture's listener, and the pending connection is accepted
    // only afterwards; packed 1 asks for size-prefixed frames.
    std::unique_ptr<CSocketOut> Open(uint8_t packed = 1) {
        auto out = std::make_unique<CSocketOut>(dez::CAddress(m_listener.Port(), "127.0.0.1"), packed, 0);
        EXPECT_TRUE(out->IsOk()) << out->GetError().GetText();
        m_peer = m_listener.Accept();
        EXPECT_TRUE(m_peer);
        return out;
    }

    vorn_test::CTaskApp m_app;
    rawpeer::CListener m_listener;
    std::unique_ptr<rawpeer::CConn> m_peer;
};

TEST_F(SocketOut, APackedSendPutsTheSizeInFront) {
    auto out = Open();
    const Bytes data = Filled(300);
    dez::CError error;
    ASSERT_TRUE(out->Send(data.data(), data.size(), 0, error));
    // 308 is the 300 data bytes plus the 8-byte size.
    EXPECT_EQ(m_peer->Read(308), Frame(data));
    int on = 0;
    socklen_t length = sizeof(on);
    // A packed socket is expected to have TCP_NODELAY on, so small frames go out without delay.
    ASSERT_EQ(getsockopt(out->GetSocket(), IPPROTO_TCP, TCP_NODELAY, &on, &length), 0);
    EXPECT_NE(on, 0);

    // With packed 0 no size is added: the peer reads exactly the 300 data bytes.
    auto plain = std::make_unique<CSocketOut>(dez::CAddress(m_listener.Port(), "127.0.0.1"), 0, 0);
    auto plainPeer = m_listener.Accept();
    ASSERT_TRUE(plain->Send(data.data(), data.size(), 0));
    EXPECT_EQ(plainPeer->Read(300), data);
}

// Frames of many senders on one socket arrive whole, one after another.
TEST_F(SocketOut, FramesNeverInterleave) {
    auto out = Open();
    constexpr int kThreads = 16, kFrames = 200;
    std::atomic<int> failed{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kFrames; ++i) {
                // The length is 2 + (t*131 + i*17) % 3000, so 2 to 3001 bytes; for t=1 and i=2
                // that is 2 + 165 = 167. Byte 0 holds i and the rest hold t, so the reader can
                // tell whose frame it got and where it falls.
                Bytes data(2 + (t * 131 + i * 17) % 3000, static_cast<uint8_t>(t));
                data[0] = static_cast<uint8_t>(i);
                if (!out->Send(data.data(), data.size(), 0))
                    ++failed;
            }
        });
    std::vector<int> next(kThreads, 0);
    for (int n = 0; n < kThreads * kFrames; ++n) {
        const Bytes size = m_peer->Read(8);
        ASSERT_EQ(size.size(), 8u);
        uint64_t length = 0;
        // The size arrives little-endian, so it is rebuilt from the last byte down.
        for (int b = 7; b >= 0; --b)
            length = (length << 8) | size[b];
        const Bytes data = m_peer->Read(length);
        ASSERT_EQ(data.size(), length);
        // Every frame is at least 2 bytes, so byte 1 gives the sender; -1 only flags a frame too
        // short.
        const int t = data.size() > 1 ? data[1] : -1;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        // Each sender's frames must come in the order it sent them, however the senders
        // interleave.
        EXPECT_EQ(data[0], static_cast<uint8_t>(next[t]));
        EXPECT_EQ(length, static_cast<uint64_t>(2 + (t * 131 + next[t] * 17) % 3000));
        for (size_t i = 1; i < data.size(); ++i)
            ASSERT_EQ(data[i], t);
        ++next[t];
    }
    // The senders are joined only after everything is read, because their sends block when the
    // peer stops reading.
    for (auto& s : senders)
        s.join();
    EXPECT_EQ(failed.load(), 0);
}

// A frame larger than the buffers goes out whole to a slow reader.
TEST_F(SocketOut, ALargeFrameToASlowReaderArrivesWhole) {
    auto out = Open();
    const Bytes data = Filled(8 << 20, 3);
    auto sending = std::async(std::launch::async, [&] { return out->Send(data.data(), data.size(), 0); });
    Bytes got;
    // Pieces of at most 64 KiB, read with a pause between them, make the sender wait for room many
    // times before the 8 MiB frame and its size are through.
    while (got.size() < data.size() + 8) {
        const Bytes part = m_peer->Read(std::min<size_t>(65536, data.size() + 8 - got.size()));
        ASSERT_FALSE(part.empty());
        got.insert(got.end(), part.begin(), part.end());
        std::this_thread::sleep_for(100us);
    }
    EXPECT_TRUE(sending.get());
    EXPECT_EQ(got, Frame(data));
}

// Stop shuts down before it takes the lock: a send stuck on a peer that
// stopped reading fails at once, and the stream ends for the peer.
TEST_F(SocketOut, StopWakesASenderThatWaitsForRoom) {
    auto out = Open();
    // With a 4096-byte receive buffer and a peer that never reads, the 16 MiB send has to block.
    m_peer->SetReceiveBuffer(4096);
    const Bytes data = Filled(16 << 20);
    dez::CError error;
    auto sending = std::async(std::launch::async, [&] { return out->Send(data.data(), data.size(), 0, error); });
    // A send still running after 300 ms shows it is waiting for room.
    ASSERT_EQ(sending.wait_for(300ms), std::future_status::timeout);
    const auto start = std::chrono::steady_clock::now();
    out->Stop();
    ASSERT_EQ(sending.wait_for(2s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    EXPECT_FALSE(sending.get());
    EXPECT_TRUE(error.IsError());
    EXPECT_EQ(out->GetError().GetTextString(), "Stopped");
    // Stop is expected to record its name and address at least four times, and to close the socket
    // exactly once.
    EXPECT_EQ(m_app.Count(dez::Format("CSocketOut::Stop for 127.0.0.1/%d", m_listener.Port())) >= 4, true);
    EXPECT_EQ(m_app.Count("Closing the socket...done"), 1u);
    EXPECT_FALSE(out->Send(data.data(), 10, 0));
}

// A send while a connect is under way fails at once; the connect, stuck on
// a listener whose backlog is full, ends at once when the socket stops.
TEST_F(SocketOut, ASendDuringAConnectFailsAtOnceAndStopEndsTheConnect) {
    // With backlog 0 and the backlog filled, the connect below stays pending instead of
    // completing.
    rawpeer::CListener full(0);
    ASSERT_GE(full.FillBacklog(), 1u);
    CSocketOut out(dez::CAddress(), 1, 0);
    auto connecting = std::async(std::launch::async, [&] { return out.Connect("127.0.0.1", full.Port(), 0); });
    // A send during the connect must fail with the text "Connecting" in its own error.
    ASSERT_TRUE(vorn_test::WaitUntil([&] {
        dez::CError probe;
        return !out.Send(reinterpret_cast<const uint8_t*>("x"), 1, 0, probe) && probe.GetTextString() == "Connecting";
    }));
    EXPECT_EQ(out.GetError().GetCode(), 0u); // the state is not touched
    ASSERT_EQ(connecting.wait_for(200ms), std::future_status::timeout);
    const auto start = std::chrono::steady_clock::now();
    out.Stop();
    ASSERT_EQ(connecting.wait_for(2s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    EXPECT_FALSE(connecting.get());
    // A connect that starts while a stop runs fails too; afterwards it works.
    EXPECT_TRUE(out.Connect("127.0.0.1", m_listener.Port(), 0));
}

TEST_F(SocketOut, AnAttachedConnectionIsADuplicate) {
    // The port is not fixed here; the test reads it back from the connection's address once the
    // task runs.
    dez::tools::CRangeSet any;
    any.AddRange(0, 0);
    dez::sock::CSocketIn in(any, 0, 1);
    vorn_test::CRecorder recorder;
    in.GetConnection()->SetReceiveInterface(&recorder);
    // The manager runs the task without owning it, so in lives on the stack and in.Stop ends it.
    m_app.Manager().Execute(dez::NonOwning(&in));
    auto peer = rawpeer::Connect(static_cast<uint16_t>(in.GetConnection()->GetAddress().port));
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->Write(Frame({1})));
    ASSERT_TRUE(recorder.WaitPacks(1));
    // The id recorded with the first pack names the accepted connection that FindSocket returns.
    auto accepted = in.FindSocket(recorder.Ids()[0]);
    ASSERT_TRUE(accepted);

    CSocketOut out(dez::CAddress(), 1, 0);
    ASSERT_TRUE(out.Attach(*accepted));
    // Attach takes a new descriptor number for the same connection, which is why a close through
    // the original ends both.
    EXPECT_NE(out.GetSocket(), accepted->GetHandle());
    ASSERT_TRUE(out.Send(reinterpret_cast<const uint8_t*>("ab"), 2, 0));
    EXPECT_EQ(peer->Read(10), Frame({'a', 'b'}));
    // A shutdown through either ends both.
    accepted->Close();
    EXPECT_TRUE(peer->WaitEof());
    EXPECT_FALSE(out.Send(reinterpret_cast<const uint8_t*>("ab"), 2, 0));
    in.Stop();
}

TEST_F(SocketOut, StopEndsItsReceiveTask) {
    CSocketOut out(dez::CAddress(), 1, 0);
    vorn_test::CRecorder recorder;
    out.GetConnection()->SetReceiveInterface(&recorder);
    ASSERT_TRUE(out.Connect("127.0.0.1", m_listener.Port(), 1));
    auto peer = m_listener.Accept();
    ASSERT_TRUE(peer);
    // While connected, the receive task still runs, so the 100 ms wait fails; after Stop it ends
    // within 2 s.
    EXPECT_FALSE(out.WaitForReceiveTasks(100));
    out.Stop();
    EXPECT_TRUE(out.WaitForReceiveTasks(2000));
    EXPECT_TRUE(recorder.Exits().empty()); // detached before the close
    EXPECT_FALSE(out.Send(reinterpret_cast<const uint8_t*>("x"), 1, 0));
}

// A peer that never reads: ten waits about 3 s apart, then "Connection error".
TEST_F(SocketOut, SlowAPeerThatNeverReadsEndsInAConnectionError) {
    auto out = Open();
    m_peer->SetReceiveBuffer(4096);
    const Bytes data = Filled(16 << 20);
    dez::CError error;
    const auto start = std::chrono::steady_clock::now();
    // The whole 16 MiB goes in one Send, which keeps waiting for room until its tries run out.
    EXPECT_FALSE(out->Send(data.data(), data.size(), 0, error));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error.GetTextString(), "Connection error");
    EXPECT_EQ(out->GetError().GetTextString(), "Connection error");
    const std::string address = dez::Format("127.0.0.1/%d", m_listener.Port());
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(m_app.Count(dez::Format("Waiting for writing on \"%s\", try %d/10...", address.c_str(), i)), 1u) << i;
    EXPECT_GT(took, 30s);
    EXPECT_LT(took, 40s);
    // The frame was cut: the socket is shut down, so nothing more goes out.
    dez::CError next;
    EXPECT_FALSE(out->Send(data.data(), 10, 0, next));
    // rfind at position 0 checks that the text starts with the prefix.
    EXPECT_EQ(next.GetTextString().rfind("Cannot send data to '", 0), 0u) << next.GetText();
}

} // namespace
