/*
 * Tests the listening socket process against raw peers on the local host. SetUp binds to a port
 * the system picks, attaches a recorder as the connections' receiver, runs the process on the task
 * manager and reads the port back once the process is running. Tests then open peers and check the
 * traced connection counts, the open sockets, per-connection ids, closing, stopping, a rebind
 * after a failed accept and a bind to a new port while running.
 */
#include <gtest/gtest.h>

#include <set>

#include "foundation/string_format.h"
#include "net/socket_in.h"
#include "net/tests/net_fixture.h"

namespace {

using dez::sock::CSocketIn;
using rawpeer::Frame;
using vorn_test::CRecorder;
using vorn_test::WaitUntil;

// A range of only port 0, which leaves the choice of port to the system; SetUp reads the real port
// back from the connection address.
dez::tools::CRangeSet AnyPort() {
    dez::tools::CRangeSet set;
    set.AddRange(0, 0);
    return set;
}

class Listener : public ::testing::Test {
protected:
    void SetUp() override {
        // The arguments after the port set stay fixed; IsOk must hold before the process is run.
        m_in = std::make_unique<CSocketIn>(AnyPort(), 0, 1);
        ASSERT_TRUE(m_in->IsOk());
        // One recorder receives from every accepted connection.
        m_in->GetConnection()->SetReceiveInterface(&m_recorder);
        // NonOwning hands the task manager the process without ownership, so m_in stays the owner
        // and TearDown destroys it.
        m_app.Manager().Execute(dez::NonOwning(m_in.get()));
        // The stopped event is cleared once the process runs; only then is the bound port read.
        ASSERT_TRUE(WaitUntil([&] { return !m_in->GetStoppedEvent().GetEvent().GetState(); }));
        m_port = static_cast<uint16_t>(m_in->GetConnection()->GetAddress().port);
    }
    void TearDown() override {
        // Stops the process before the object is destroyed, since the task manager is still
        // running it.
        if (m_in)
            m_in->Stop();
        m_in.reset();
    }
    // Counts the sockets the listener still holds open.
    size_t Open() { return m_in->GetSockets().GetSize(); }

    vorn_test::CTaskApp m_app;
    CRecorder m_recorder;
    std::unique_ptr<CSocketIn> m_in;
    uint16_t m_port = 0;
};

TEST_F(Listener, APeerThatComesAndGoesLeavesNoEntry) {
    for (int i = 0; i < 5; ++i) {
        // Each peer is destroyed at the end of its loop pass, so every connection closes right
        // after it is made.
        auto peer = rawpeer::Connect(m_port);
        ASSERT_TRUE(peer);
    }
    // Waits for five connection-count traces, one per accepted peer.
    EXPECT_TRUE(WaitUntil([&] { return m_app.Count("Total number of connections is") == 5; }));
    // Once all peers are gone, no socket entry is left.
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(m_app.Count("(STREAM)+ + + + localhost/"), 5u);
}

TEST_F(Listener, ConnectionsHaveTheirOwnIdsAndOneReceiver) {
    auto a = rawpeer::Connect(m_port);
    auto b = rawpeer::Connect(m_port);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->Write(Frame({1})));
    // Each write is awaited before the next, so the recorder's ids come in a, b order.
    ASSERT_TRUE(m_recorder.WaitPacks(1));
    ASSERT_TRUE(b->Write(Frame({2})));
    ASSERT_TRUE(m_recorder.WaitPacks(2));
    const auto ids = m_recorder.Ids();
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_TRUE(m_in->FindSocket(ids[0]));
    EXPECT_TRUE(m_in->FindSocket(ids[1]));
    // The sum of the two ids is checked as an id that was not handed out.
    EXPECT_FALSE(m_in->FindSocket(ids[0] + ids[1]));

    // Closing one from this side: a failed read for its receiver, EOF for its peer.
    m_in->CloseConnection(ids[0]);
    EXPECT_TRUE(a->WaitEof());
    // The recorder gets one exit, whose text is that of a failed read.
    ASSERT_TRUE(m_recorder.WaitExits(1));
    EXPECT_EQ(m_recorder.Exits()[0].GetTextString(), "Error data reading from the remote host");
    // Only b's connection stays open.
    EXPECT_TRUE(WaitUntil([&] { return Open() == 1; }));
}

TEST_F(Listener, StoppingClosesEveryConnection) {
    std::vector<std::unique_ptr<rawpeer::CConn>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(rawpeer::Connect(m_port));
        ASSERT_TRUE(peers.back());
    }
    // All three peers must be accepted before Stop, so the trace reports three connections to
    // close.
    ASSERT_TRUE(WaitUntil([&] { return Open() == 3; }));
    m_in->Stop();
    for (auto& peer : peers)
        EXPECT_TRUE(peer->WaitEof());
    EXPECT_EQ(m_app.Count(dez::Format("localhost/%d: closing 3 connections...", m_port)), 1u);
    EXPECT_GE(m_app.Count("Ok"), 1u);
    EXPECT_TRUE(WaitUntil([&] { return Open() == 0; }));
    // After stopping, the stopped event is set again, as it was before SetUp ran the process.
    EXPECT_TRUE(m_in->GetStoppedEvent().GetEvent().GetState());
    // Stopped: the port is let go.
    EXPECT_FALSE(rawpeer::Connect(m_port, 500));
}

TEST_F(Listener, SlowAFailedAcceptBindsAgainAfterTheRebindTime) {
    // Closing the listen socket under the process makes its next accept fail.
    m_in->GetListenSocket()->Close();
    ASSERT_TRUE(WaitUntil([&] { return m_app.Count("Cannot accept the listen socket on") == 1; }));
    // The bound event is cleared while the process waits to bind again.
    EXPECT_FALSE(m_in->GetBoundEvent().GetEvent().GetState());
    const auto failed = std::chrono::steady_clock::now();
    // The second "connected" trace is the rebind; the wait allows up to 15000 ms.
    ASSERT_TRUE(WaitUntil([&] { return m_app.Count(">>>>>> CSocketIn: connected to local address") == 2; }, 15000));
    const auto waited = std::chrono::steady_clock::now() - failed;
    // The rebind may not come before 8.5 s have passed since the failure was seen.
    EXPECT_GT(waited, std::chrono::milliseconds(8500));
    EXPECT_TRUE(m_in->IsOk());
    // The port is read again, because binding anew to port 0 may yield another port.
    auto peer = rawpeer::Connect(static_cast<uint16_t>(m_in->GetConnection()->GetAddress().port));
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->Write(Frame({5})));
    EXPECT_TRUE(m_recorder.WaitPacks(1));
}

// A bind of a running process closes the connections and the old socket,
// waits for the accept step to let it go and accepts on the new port.
TEST_F(Listener, ABindWhileRunningMovesTheListener) {
    auto peer = rawpeer::Connect(m_port);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(WaitUntil([&] { return Open() == 1; }));
    // A port found free, so the bind range names exactly one port.
    const uint16_t next = rawpeer::FreePort();
    dez::tools::CRangeSet ports;
    ports.AddRange(next, next);
    // On failure the process's error text is shown.
    ASSERT_TRUE(m_in->Bind(ports, 0)) << m_in->GetError().GetText();
    // The old peer's connection is closed by the bind.
    EXPECT_TRUE(peer->WaitEof());
    auto again = rawpeer::Connect(next);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->Write(Frame({6})));
    EXPECT_TRUE(m_recorder.WaitPacks(1));
}

} // namespace
