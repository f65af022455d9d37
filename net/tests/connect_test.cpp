/*
 * Tests CSocketOut and its connection task: errors kept as state, host resolution reused for the
 * same host and port, frames arriving in any split, bad sizes, unpacked reads, detached or
 * stopping receivers, a local shutdown, and an endpoint that is gone. The fixture pairs a raw
 * listener with a recorder. Open connects an outgoing socket that has a receive task, and TearDown
 * stops it and waits for the task.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/string_format.h"
#include "net/connection_task.h"
#include "net/host_address.h"
#include "net/socket_out.h"
#include "net/tests/loopback.h"
#include "net/tests/net_fixture.h"

namespace {

using dez::sock::CSocketOut;
using rawpeer::Bytes;
using rawpeer::Frame;
using rawpeer::Join;
using rawpeer::U64;
using vorn_test::CRecorder;
using vorn_test::Filled;

class Connect : public ::testing::Test {
protected:
    // An outgoing socket that delivers to the recorder, connected to the
    // raw listener, and the raw end of its connection.
    void Open(uint8_t packed = 1) {
        // Built with an empty address, so nothing connects yet. The receiver is set before Connect
        // so the task Connect starts delivers to the recorder from the first byte.
        m_out = std::make_unique<CSocketOut>(dez::CAddress(), packed, 0);
        m_out->GetConnection()->SetReceiveInterface(&m_recorder);
        ASSERT_TRUE(m_out->Connect("127.0.0.1", m_listener.Port(), 1)) << m_out->GetError().GetText();
        m_peer = m_listener.Accept();
        ASSERT_TRUE(m_peer);
    }
    // Stop shuts the socket, which ends a blocked read, so the receive task can finish within the
    // 5 s wait.
    void TearDown() override {
        if (m_out) {
            m_out->Stop();
            EXPECT_TRUE(m_out->WaitForReceiveTasks(5000));
        }
    }

    vorn_test::CTaskApp m_app;
    rawpeer::CListener m_listener;
    CRecorder m_recorder;
    std::unique_ptr<CSocketOut> m_out;
    std::unique_ptr<rawpeer::CConn> m_peer;
};

TEST_F(Connect, FailuresAreTheStateAndNeverThrow) {
    // Connect failures are kept in the error state with code 1 and are never thrown; a name under
    // .invalid cannot resolve.
    CSocketOut unknown(dez::CAddress(), 1, 0);
    EXPECT_EQ(unknown.GetError().GetTextString(), "Not connected");
    EXPECT_FALSE(unknown.Connect("no.such.host.invalid", 5000, 0));
    EXPECT_EQ(unknown.GetError().GetTextString(), "Host \"no.such.host.invalid\" has been not found");
    EXPECT_EQ(unknown.GetError().GetCode(), 1u);

    const uint16_t closed = rawpeer::FreePort();
    // Nothing listens on this free port, so the connect is refused. The second Connect with the
    // same host and port reuses the stored address and fails the same way.
    CSocketOut refused(dez::CAddress(closed, "127.0.0.1"), 1, 0);
    EXPECT_EQ(refused.GetError().GetTextString(), dez::Format("Cannot connect to \"127.0.0.1/%d\"", closed));
    // The same host and port again: the cached address, the same error.
    EXPECT_FALSE(refused.Connect("127.0.0.1", closed, 0));
    EXPECT_EQ(refused.GetError().GetTextString(), dez::Format("Cannot connect to \"127.0.0.1/%d\"", closed));
}

TEST_F(Connect, TheSameHostAndPortAreResolvedOnce) {
    // Once "peer" is removed from the seam, connecting to the same host and port still works from
    // the stored address. A different port needs a new lookup, which fails. The test ends by
    // installing the loopback-only lookup.
    dez::sock::CHostLookupSeam seam{"localhost", {{"localhost", {{127, 0, 0, 1}}}, {"peer", {{127, 0, 0, 1}}}}};
    dez::sock::SetHostLookupSeam(&seam);
    CSocketOut out(dez::CAddress(m_listener.Port(), "peer"), 1, 0);
    EXPECT_TRUE(out.IsOk());
    seam.table.pop_back(); // "peer" is not found any more
    dez::sock::SetHostLookupSeam(&seam);
    EXPECT_TRUE(out.Connect("peer", m_listener.Port(), 0)) << out.GetError().GetText();
    EXPECT_FALSE(out.Connect("peer", static_cast<uint32_t>(m_listener.Port()) + 1, 0));
    EXPECT_EQ(out.GetError().GetTextString(), "Host \"peer\" has been not found");
    vorn_test::InstallLoopbackOnly();
}

// Frames written by a raw peer, as one write, cut at every size byte and
// byte by byte, reach the receiver as the same packs.
TEST_F(Connect, FramesFromTheWireInAnySplit) {
    Open();
    // Packs of 1, 70 and 100000 bytes go out in one write. The 70-byte frame is then sent seven
    // times, cut at each of bytes 1..7 inside its 8-byte size, and once byte by byte: 3 + 7 + 1 =
    // 11 packs. Equal nonzero ids show that one connection delivered them all.
    const std::vector<Bytes> packs = {Filled(1), Filled(70, 3), Filled(100000, 5)};
    Bytes stream;
    for (const Bytes& pack : packs)
        stream = Join({stream, Frame(pack)});
    ASSERT_TRUE(m_peer->Write(stream));
    ASSERT_TRUE(m_recorder.WaitPacks(3));
    size_t expected = 3;
    for (size_t cut = 1; cut < 8; ++cut) {
        ASSERT_TRUE(m_peer->WriteSplit(Frame(packs[1]), {cut}, 20));
        expected += 1;
    }
    ASSERT_TRUE(m_peer->WriteBytewise(Frame(packs[1]), 1));
    ++expected;
    ASSERT_TRUE(m_recorder.WaitPacks(expected));
    const auto got = m_recorder.Packs();
    ASSERT_EQ(got.size(), expected);
    EXPECT_EQ(Bytes(got[0]), packs[0]);
    EXPECT_EQ(got[2], packs[2]);
    for (size_t i = 3; i < expected; ++i)
        EXPECT_EQ(got[i], packs[1]) << i;
    EXPECT_GE(m_app.Count("# # # #> BIG PACK: 100000"), 1u);
    EXPECT_GE(m_app.Count("# # # # COMBINED PACK SIZE"), 7u);
    for (uint32_t id : m_recorder.Ids())
        EXPECT_EQ(id, m_recorder.Ids()[0]);
    EXPECT_NE(m_recorder.Ids()[0], 0u);
}

TEST_F(Connect, APeerThatClosesEndsTheConnection) {
    Open();
    // The handle is read before the peer closes, because the exit message names it.
    const int32_t handle = m_out->GetSocket();
    m_peer->Close();
    ASSERT_TRUE(m_recorder.WaitExits(1));
    EXPECT_EQ(m_recorder.Exits()[0].GetTextString(),
              dez::Format("No more data for socket %d, connection stopped", handle));
    EXPECT_EQ(m_recorder.Exits()[0].GetCode(), 1u);
    EXPECT_TRUE(m_out->WaitForReceiveTasks(5000));
    EXPECT_EQ(m_app.Count(dez::Format(": stopped connection %d", static_cast<int>(m_recorder.ExitIds()[0]))), 1u);
}

TEST_F(Connect, ABadSizeEndsTheConnection) {
    // Each case sends one good 3-byte frame and then a bad size, so exactly one pack arrives
    // before the exit. A size of 2^63 is printed unsigned. Every case has its own socket and
    // recorder, stopped and waited for before the recorder leaves scope.
    struct {
        Bytes bytes;
        std::string error;
    } cases[] = {{U64(0), "Invalid data pack: 0 size"},
                 {U64(50000000), "Invalid pack size 50000000 cannot be processed"},
                 {U64(1ull << 63), "Invalid pack size 9223372036854775808 cannot be processed"}};
    for (const auto& c : cases) {
        CRecorder recorder;
        CSocketOut out(dez::CAddress(), 1, 0);
        out.GetConnection()->SetReceiveInterface(&recorder);
        ASSERT_TRUE(out.Connect("127.0.0.1", m_listener.Port(), 1));
        auto peer = m_listener.Accept();
        ASSERT_TRUE(peer);
        ASSERT_TRUE(peer->Write(Join({Frame(Filled(3)), c.bytes})));
        ASSERT_TRUE(recorder.WaitExits(1));
        EXPECT_EQ(recorder.Exits()[0].GetTextString(), c.error);
        EXPECT_EQ(recorder.Packs().size(), 1u);
        out.Stop();
        EXPECT_TRUE(out.WaitForReceiveTasks(5000));
    }
}

TEST_F(Connect, UnpackedEachReadIsOnePack) {
    // With packed 0 each read is passed on as one pack, so eight zero bytes are data and not an
    // empty-size error.
    Open(0);
    ASSERT_TRUE(m_peer->Write({1, 2, 3}));
    ASSERT_TRUE(m_recorder.WaitPacks(1));
    ASSERT_TRUE(m_peer->Write(U64(0))); // no framing: a size of 0 is only bytes
    ASSERT_TRUE(m_recorder.WaitPacks(2));
    EXPECT_EQ(m_recorder.Packs(), (std::vector<Bytes>{{1, 2, 3}, U64(0)}));
}

TEST_F(Connect, ADetachedReceiverGetsNothingMoreAndTheTaskEnds) {
    Open();
    ASSERT_TRUE(m_peer->Write(Frame({1})));
    ASSERT_TRUE(m_recorder.WaitPacks(1));
    // Once the receiver is detached, the next frame ends the task with "Interface has stopped",
    // and the recorder gets no pack and no exit. A receiver that reports it is stopping is passed
    // over the same way.
    m_out->GetConnection()->SetReceiveInterface(nullptr);
    ASSERT_TRUE(m_peer->Write(Frame({2})));
    EXPECT_TRUE(m_out->WaitForReceiveTasks(5000));
    EXPECT_EQ(m_app.Count("CConnectionTask: Interface has stopped"), 1u);
    EXPECT_EQ(m_recorder.Packs().size(), 1u);
    EXPECT_TRUE(m_recorder.Exits().empty());

    // A receiver that is stopping is passed over the same way.
    CRecorder stopping;
    stopping.SetStopping(true);
    CSocketOut out(dez::CAddress(), 1, 0);
    out.GetConnection()->SetReceiveInterface(&stopping);
    ASSERT_TRUE(out.Connect("127.0.0.1", m_listener.Port(), 1));
    auto peer = m_listener.Accept();
    ASSERT_TRUE(peer->Write(Frame({3})));
    EXPECT_TRUE(out.WaitForReceiveTasks(5000));
    EXPECT_TRUE(stopping.Packs().empty());
}

// A read woken by a shutdown of this side is a failed read, not a peer's end.
TEST_F(Connect, ALocalShutdownIsAFailedRead) {
    // The connection task is built by hand around the test's own socket, and Run blocks, so it
    // runs on a thread. Closing the socket from this side wakes the read, which is reported as a
    // read error, not as the peer's end, with the socket's id.
    auto socket = std::make_shared<dez::sock::CSocket>(0u);
    dez::sock::TSocketAddress record{};
    ASSERT_TRUE(dez::sock::MakeSocketAddress(record, "127.0.0.1", m_listener.Port()));
    ASSERT_TRUE(dez::sock::ConnectSocket(socket->GetHandle(), record));
    auto peer = m_listener.Accept();
    auto endpoint = std::make_shared<dez::sock::CSocketConnection>("127.0.0.1", m_listener.Port(), 1);
    endpoint->SetReceiveInterface(&m_recorder);
    auto task = std::make_shared<dez::sock::CSocketConnection::CConnectionTask>(endpoint, socket);
    EXPECT_EQ(task->GetName(), dez::Format("CSocketConnection::CConnectionTask '127.0.0.1/%d'", m_listener.Port()));
    std::thread reader([&] { task->Run(); });
    ASSERT_TRUE(peer->Write(Frame({9})));
    ASSERT_TRUE(m_recorder.WaitPacks(1));
    socket->Close();
    ASSERT_TRUE(m_recorder.WaitExits(1));
    reader.join();
    EXPECT_EQ(m_recorder.Exits()[0].GetTextString(), "Error data reading from the remote host");
    EXPECT_EQ(m_recorder.ExitIds()[0], socket->GetId());
}

TEST_F(Connect, AGoneEndpointEndsTheTask) {
    // The endpoint is reset before Run, so Run finds the connection null, logs it and returns
    // without reading.
    auto socket = std::make_shared<dez::sock::CSocket>(0u);
    dez::sock::TSocketAddress record{};
    ASSERT_TRUE(dez::sock::MakeSocketAddress(record, "127.0.0.1", m_listener.Port()));
    ASSERT_TRUE(dez::sock::ConnectSocket(socket->GetHandle(), record));
    auto peer = m_listener.Accept();
    auto endpoint = std::make_shared<dez::sock::CSocketConnection>("127.0.0.1", m_listener.Port(), 1);
    auto task = std::make_shared<dez::sock::CSocketConnection::CConnectionTask>(endpoint, socket);
    endpoint.reset();
    ASSERT_TRUE(peer->Write(Frame({9})));
    task->Run();
    EXPECT_EQ(m_app.Count("CConnectionTask: null socket connection"), 1u);
}

} // namespace
