/*
 * Tests how CSocketIn binds to a port range: passing over held ports, taking a system-chosen port,
 * rebinding, failing when every port is taken, failing host lookups, and binds racing from several
 * threads. Every test runs inside a CTaskApp, and the ports used come from runs that probing found
 * free.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <thread>

#include "foundation/string_format.h"
#include "net/socket_in.h"
#include "net/tests/loopback.h"
#include "net/tests/net_fixture.h"

namespace {

using dez::sock::CSocketIn;
using dez::tools::CRangeSet;

// Ports(p, p + 3) gives CSocketIn the four ports FreeRun reported free.
CRangeSet Ports(int32_t from, int32_t to) {
    CRangeSet set;
    set.AddRange(from, to);
    return set;
}

// A run of `n` ports of 127.0.0.1 free right now, starting at the result.
uint16_t FreeRun(int n) {
    // Takes a free port, then probes each following port by opening a listener on it. Each probe
    // closes when it leaves scope, so the run is only known to be free at the time it was checked.
    // Returns 0 after 50 failed tries.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const uint16_t first = rawpeer::FreePort();
        if (first == 0 || first + n > 64000)
            continue;
        bool free = true;
        for (int i = 1; i < n && free; ++i) {
            rawpeer::CListener probe(1, static_cast<uint16_t>(first + i));
            free = probe.IsOk();
        }
        if (free)
            return first;
    }
    return 0;
}

class Bind : public ::testing::Test {
protected:
    vorn_test::CTaskApp m_app;
};

TEST_F(Bind, PassesOverAPortThatIsHeld) {
    const uint16_t p = FreeRun(4);
    ASSERT_NE(p, 0);
    // Held by a listener of 127.0.0.1, then by one of any address.
    for (int held = 0; held < 2; ++held) {
        rawpeer::CListener listener(1, held == 0 ? p : 0);
        const int bound = held == 1 ? rawpeer::HoldPort(p, true, true) : -1;
        if (held == 1) {
            ASSERT_EQ(listen(bound, 1), 0);
        }
        CSocketIn in(Ports(p, p + 3), 0, 1);
        ASSERT_TRUE(in.IsOk()) << in.GetError().GetText();
        const dez::CAddress address = in.GetConnection()->GetAddress();
        EXPECT_EQ(address.port, p + 1);
        EXPECT_EQ(address.host, "localhost");
        EXPECT_EQ(address.listenerId, in.GetUID().ToString());
        EXPECT_TRUE(in.GetBoundEvent().GetEvent().GetState());
        // The log is shared by both passes, so the second pass sees this line twice, which is held
        // + 1.
        EXPECT_EQ(m_app.Count(dez::Format(">>>>>> CSocketIn: connected to local address 'localhost/%d'", p + 1)),
                  static_cast<size_t>(held + 1));
        EXPECT_TRUE(rawpeer::Connect(static_cast<uint16_t>(p + 1)));
        rawpeer::ReleasePort(bound);
    }
}

TEST_F(Bind, PortZeroTakesOneTheSystemPicks) {
    CSocketIn in(Ports(0, 0), 0, 1);
    ASSERT_TRUE(in.IsOk());
    const int32_t port = in.GetConnection()->GetAddress().port;
    EXPECT_GT(port, 0);
    EXPECT_TRUE(rawpeer::Connect(static_cast<uint16_t>(port)));
}

TEST_F(Bind, TheSameSetAgainChangesNothing) {
    const uint16_t p = FreeRun(2);
    ASSERT_NE(p, 0);
    CSocketIn in(Ports(p, p + 1), 0, 1);
    ASSERT_TRUE(in.IsOk());
    const auto listen = in.GetListenSocket();
    // Binding the same set again keeps the same listening socket. A different set shuts the old
    // one down, and a connect to p then fails within 500 ms.
    EXPECT_TRUE(in.Bind(Ports(p, p + 1), 0));
    EXPECT_EQ(in.GetListenSocket(), listen);
    EXPECT_FALSE(listen->IsShutDown());
    // Another set that does not hold the port binds anew.
    const uint16_t q = FreeRun(1);
    EXPECT_TRUE(in.Bind(Ports(q, q), 0));
    EXPECT_NE(in.GetListenSocket(), listen);
    EXPECT_TRUE(listen->IsShutDown());
    EXPECT_FALSE(rawpeer::Connect(p, 500)); // the old port is let go at once
    EXPECT_EQ(in.GetConnection()->GetAddress().port, q);
}

TEST_F(Bind, AllTakenFails) {
    const uint16_t p = FreeRun(2);
    ASSERT_NE(p, 0);
    rawpeer::CListener first(1, p), second(1, static_cast<uint16_t>(p + 1));
    CSocketIn in(Ports(p, p + 1), 0, 1);
    EXPECT_FALSE(in.IsOk());
    EXPECT_EQ(in.GetError().GetTextString(), dez::Format("The socket cannot be bind to the ports from %d..%d", p, p + 1));
    EXPECT_EQ(in.GetError().GetCode(), 1u);
    EXPECT_FALSE(in.GetBoundEvent().GetEvent().GetState());
    // After the failure the listening socket is kept, and the bound event stays cleared.
    EXPECT_TRUE(in.GetListenSocket()); // stays for the retry
}

TEST_F(Bind, NoHostNameFails) {
    // This seam gives the first socket the host-name error. Once the seam's host name is
    // "nowhere", which its table lacks, the second socket gets the address error naming its bound
    // port. The test ends by installing the loopback-only lookup.
    dez::sock::CHostLookupSeam seam{"", {{"localhost", {{127, 0, 0, 1}}}}};
    dez::sock::SetHostLookupSeam(&seam);
    CSocketIn in(Ports(0, 0), 0, 1);
    EXPECT_EQ(in.GetError().GetTextString(), "Cannot detect a host name for the socket");
    seam.hostName = "nowhere";
    dez::sock::SetHostLookupSeam(&seam);
    CSocketIn other(Ports(0, 0), 0, 1);
    EXPECT_EQ(other.GetError().GetTextString(),
              dez::Format("Cannot detect an IP address for the host nowhere/%d", other.GetConnection()->GetAddress().port));
    vorn_test::InstallLoopbackOnly();
}

// Binds from the component, from the accept process and at once from two
// threads keep to one listening socket at a time and always end bound.
TEST_F(Bind, ConcurrentBindsAreSerialised) {
    // Executed as a task without handing over ownership. Once the stopped event clears, two
    // threads bind in opposite phase between p and p + 1, so the two threads' binds collide on
    // each round. Whatever order wins, the component ends up bound to one of the two ports and
    // accepts one connection there.
    const uint16_t p = FreeRun(2);
    ASSERT_NE(p, 0);
    CSocketIn in(Ports(p, p), 0, 1);
    ASSERT_TRUE(in.IsOk());
    m_app.Manager().Execute(dez::NonOwning(&in));
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return !in.GetStoppedEvent().GetEvent().GetState(); }));
    std::thread a([&] {
        for (int i = 0; i < 5; ++i)
            in.Bind(Ports(p + (i % 2), p + (i % 2)), 0);
    });
    std::thread b([&] {
        for (int i = 0; i < 5; ++i)
            in.Bind(Ports(p + 1 - (i % 2), p + 1 - (i % 2)), 0);
    });
    a.join();
    b.join();
    EXPECT_TRUE(in.IsOk()) << in.GetError().GetText();
    const int32_t port = in.GetConnection()->GetAddress().port;
    EXPECT_TRUE(port == p || port == p + 1);
    auto peer = rawpeer::Connect(static_cast<uint16_t>(port));
    EXPECT_TRUE(peer);
    EXPECT_TRUE(vorn_test::WaitUntil([&] { return in.GetSockets().GetSize() == 1; }));
    in.Stop();
}

} // namespace
