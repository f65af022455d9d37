/*
 * Tests the low-level socket layer: CSocket's ownership and Close, the free functions that bind,
 * listen, accept, receive, send and wait, host address lookup and port range parsing. Many tests
 * start a blocking call in a std::async thread, use wait_for to show it stays blocked, and then
 * check that a shutdown wakes it while a plain close does not. CLoopbackListener provides a
 * listening stream socket on a port the system picks, and rawpeer clients connect to it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "net/host_address.h"
#include "net/socket.h"
#include "net/socket_api.h"
#include "net/tests/rawpeer/raw_peer.h"

namespace {

using dez::sock::CSocket;
using namespace std::chrono_literals;

// F_GETFD returns -1 for a number that is not open, without touching the descriptor.
bool IsOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A stream socket listening on 127.0.0.1 on a port the system picks.
struct CLoopbackListener {
    // The members are built before this body runs, so the socket exists here; BindSocket writes
    // the port it bound into any, which starts at 0.
    CLoopbackListener() {
        dez::sock::TSocketAddress record{};
        uint32_t any = 0;
        EXPECT_TRUE(dez::sock::BindSocket(socket.GetHandle(), record, any));
        port = static_cast<uint16_t>(any);
        EXPECT_TRUE(dez::sock::ListenSocket(socket.GetHandle(), 0));
    }
    CSocket socket{0u};
    uint16_t port = 0;
};

TEST(Socket, TypesAndTheirTexts) {
    // Type 0 is a stream, type 1 a datagram, and any other value maps to "UNKNOWN".
    EXPECT_EQ(dez::sock::SocketTypeToString(0), "STREAM");
    EXPECT_EQ(dez::sock::SocketTypeToString(1), "DATAGRAMM");
    EXPECT_EQ(dez::sock::SocketTypeToString(7), "UNKNOWN");

    CSocket stream(0u), datagram(1u);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSocketType(), 0u);
    int type = 0;
    socklen_t length = sizeof(type);
    ASSERT_EQ(getsockopt(datagram.GetHandle(), SOL_SOCKET, SO_TYPE, &type, &length), 0);
    EXPECT_EQ(type, SOCK_DGRAM);
    EXPECT_NE(stream.GetId(), datagram.GetId());
    // New sockets are expected to be close-on-exec.
    EXPECT_TRUE(fcntl(stream.GetHandle(), F_GETFD) & FD_CLOEXEC);
}

TEST(Socket, AttachOfNoHandleIsAnInvalidSocket) {
    // Attaching -1 gives an invalid socket with code 1 and no type.
    CSocket socket(static_cast<int32_t>(-1));
    EXPECT_STREQ(socket.GetLastError().GetText(), "Invalid socket");
    EXPECT_EQ(socket.GetLastError().GetCode(), 1u);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.GetSocketType(), CSocket::kNoType);
}

TEST(Socket, CloseShutsDownAndTheNumberStaysTakenUntilTheLastReference) {
    int handle;
    {
        auto socket = std::make_shared<CSocket>(0u);
        handle = socket->GetHandle();
        // Close shuts the socket down, but the descriptor stays open while a reference remains, so
        // a new socket cannot get the same number.
        socket->Close();
        EXPECT_STREQ(socket->GetLastError().GetText(), "Closed");
        EXPECT_TRUE(socket->IsShutDown());
        EXPECT_TRUE(IsOpenDescriptor(handle));
        CSocket next(0u);
        EXPECT_NE(next.GetHandle(), handle);
    }
    EXPECT_FALSE(IsOpenDescriptor(handle));
}

TEST(Socket, ShutdownWakesABlockedAcceptAndRecvAtOnce) {
    CLoopbackListener listener;
    auto accepting = std::async(std::launch::async, [&] { return dez::sock::AcceptSocket(listener.socket.GetHandle()); });

    auto client = rawpeer::Connect(listener.port);
    ASSERT_TRUE(client);
    const int accepted = accepting.get();
    ASSERT_GE(accepted, 0);
    CSocket server(accepted);
    // The read blocks because the client sends nothing, and the second accept blocks because no
    // second client connects.
    auto reading = std::async(std::launch::async, [&] {
        uint8_t byte;
        return dez::sock::Receive(server.GetHandle(), &byte, 1);
    });
    auto acceptingAgain =
        std::async(std::launch::async, [&] { return dez::sock::AcceptSocket(listener.socket.GetHandle()); });
    std::this_thread::sleep_for(50ms); // both threads block
    EXPECT_EQ(reading.wait_for(0ms), std::future_status::timeout);
    EXPECT_EQ(acceptingAgain.wait_for(0ms), std::future_status::timeout);

    server.Close();
    listener.socket.Close();
    ASSERT_EQ(reading.wait_for(2s), std::future_status::ready);
    // Receive returns 0 after the shutdown, and IsShutDown is what marks that as a failure rather
    // than an end of stream.
    EXPECT_EQ(reading.get(), 0); // counts as failed through IsShutDown
    EXPECT_TRUE(server.IsShutDown());
    ASSERT_EQ(acceptingAgain.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(acceptingAgain.get(), -1);
}

TEST(Socket, APlainCloseWakesNeitherAcceptNorRecv) {
#if defined(__SANITIZE_THREAD__)
    // The hazard shown here, a close of a number in use, is what the
    // thread sanitizer reports; the other builds run it.
    GTEST_SKIP() << "closes a descriptor another thread is blocked on";
#endif
    int listenFd = dez::sock::CreateSocket(0);
    dez::sock::TSocketAddress record{};
    uint32_t port = 0;
    ASSERT_TRUE(dez::sock::BindSocket(listenFd, record, port));
    ASSERT_TRUE(dez::sock::ListenSocket(listenFd, 0));
    auto accepting = std::async(std::launch::async, [&] { return dez::sock::AcceptSocket(listenFd); });
    // The pause lets the accept block before the close.
    std::this_thread::sleep_for(50ms);
    ::close(listenFd);
    // Closing the number does not wake the accept, because the blocked call keeps the socket
    // itself alive.
    EXPECT_EQ(accepting.wait_for(200ms), std::future_status::timeout);
    // The port goes on accepting: a connect ends the wait.
    auto client = rawpeer::Connect(static_cast<uint16_t>(port));
    ASSERT_TRUE(client);
    ASSERT_EQ(accepting.wait_for(2s), std::future_status::ready);
    const int accepted = accepting.get();
    ASSERT_GE(accepted, 0);

    auto reading = std::async(std::launch::async, [&] {
        uint8_t byte;
        return dez::sock::Receive(accepted, &byte, 1);
    });
    std::this_thread::sleep_for(50ms);
    // Only a shutdown could wake it; the file stays alive in the call.
    ::close(accepted);
    // Only data from the peer ends this read: the write below makes it return 1 byte.
    EXPECT_EQ(reading.wait_for(200ms), std::future_status::timeout);
    ASSERT_TRUE(client->Write({7}));
    ASSERT_EQ(reading.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(reading.get(), 1);
}

TEST(Socket, SendsToAClosedPeerRaiseNoSignal) {
    struct sigaction current{};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    // SIGPIPE is at its default here, which would end the process if a send raised it.
    ASSERT_EQ(current.sa_handler, SIG_DFL); // nothing here ignores it
    CLoopbackListener listener;
    auto client = rawpeer::Connect(listener.port);
    ASSERT_TRUE(client);
    CSocket server(dez::sock::AcceptSocket(listener.socket.GetHandle()));
    client->Close();
    const uint8_t bytes[100] = {};
    int32_t result = 0;
    // The first sends to the closed peer may still succeed until it resets the connection, so the
    // loop retries up to 50 times and stops at the first failure.
    for (int i = 0; i < 50 && result >= 0; ++i) {
        result = dez::sock::SendBytes(server.GetHandle(), bytes, sizeof(bytes));
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(result, -1);
}

// Numbers from 1024 on are beyond the usual FD_SETSIZE of select; this checks that WaitWritable
// still takes one.
TEST(Socket, WaitWritableTakesHandlesFrom1024On) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The soft limit is raised to 1200 if the hard limit allows it, the test is skipped otherwise,
    // and the old limit is set back at the end.
    if (limit.rlim_cur < 1200) {
        if (limit.rlim_max < 1200)
            GTEST_SKIP() << "the descriptor limit is below 1200";
        rlimit raised = limit;
        raised.rlim_cur = 1200;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    CLoopbackListener listener;
    auto peer = rawpeer::Connect(listener.port);
    ASSERT_TRUE(peer);
    CSocket server(dez::sock::AcceptSocket(listener.socket.GetHandle()));
    const int high = fcntl(server.GetHandle(), F_DUPFD_CLOEXEC, 1100);
    ASSERT_GE(high, 1100);
    // A fresh connected socket has room, so the wait reports 1 at once.
    EXPECT_EQ(dez::sock::WaitWritable(high, 1), 1);
    ::close(high);
    setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(Socket, WaitWritableTimesOutOnAFullBuffer) {
    CLoopbackListener listener;
    auto peer = rawpeer::Connect(listener.port);
    ASSERT_TRUE(peer);
    CSocket server(dez::sock::AcceptSocket(listener.socket.GetHandle()));
    std::vector<uint8_t> block(65536);
    // Non-blocking sends fill the buffer until one fails, since the peer never reads.
    while (send(server.GetHandle(), block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
    }
    EXPECT_EQ(dez::sock::WaitWritable(server.GetHandle(), 0), 0);
    // A zero timeout on a full buffer gives 0, and an invalid handle gives -1.
    EXPECT_EQ(dez::sock::WaitWritable(-5, 0), -1);
}

TEST(Socket, ReuseAddressKeepsTheOneListenerPerPortAndSurvivesTimeWait) {
    CLoopbackListener first;
    // Still one listener per port.
    CSocket second(0u);
    dez::sock::TSocketAddress record{};
    uint32_t port = first.port;
    // The port is passed in and out; a second bind to a listening port fails as address-in-use
    // despite address reuse.
    EXPECT_FALSE(dez::sock::BindSocket(second.GetHandle(), record, port));
    EXPECT_TRUE(dez::sock::LastErrorWasAddressInUse());

    // This side closes first, so its end of the connection waits in TIME_WAIT.
    {
        auto client = rawpeer::Connect(first.port);
        ASSERT_TRUE(client);
        CSocket accepted(dez::sock::AcceptSocket(first.socket.GetHandle()));
        // This side closes first, so its end waits in TIME_WAIT; WaitEof makes sure the peer saw
        // the close before the listener goes.
        accepted.Close();
        EXPECT_TRUE(client->WaitEof());
    }
    const uint16_t kept = first.port;
    first.socket.Close();
    CSocket restarted(0u);
    port = kept;
    // Binding and listening on the same port succeed even with that connection still in TIME_WAIT.
    EXPECT_TRUE(dez::sock::BindSocket(restarted.GetHandle(), record, port));
    EXPECT_TRUE(dez::sock::ListenSocket(restarted.GetHandle(), 0));
}

// Why the bind walk listens at each port: a port bound elsewhere and not
// yet listening lets the bind through, and only the later listen fails.
TEST(Socket, ABoundPortLetsASecondBindThroughAndTheLaterListenFails) {
    CSocket a(0u), b(0u);
    dez::sock::TSocketAddress record{};
    uint32_t port = 0;
    ASSERT_TRUE(dez::sock::BindSocket(a.GetHandle(), record, port));
    uint32_t same = port;
    // The second bind reuses the first socket's port and still succeeds, since nothing listens
    // there yet.
    ASSERT_TRUE(dez::sock::BindSocket(b.GetHandle(), record, same));
    EXPECT_TRUE(dez::sock::ListenSocket(a.GetHandle(), 0));
    EXPECT_FALSE(dez::sock::ListenSocket(b.GetHandle(), 0));
    EXPECT_TRUE(dez::sock::LastErrorWasAddressInUse());
}

TEST(Socket, ConnectAsksTheCheckFirst) {
    static std::atomic<int> asked{0};
    // SetConnectCheck returns the previous check so it can be put back; asked is static so the
    // lambda needs no capture.
    const auto previous = dez::sock::SetConnectCheck([](const dez::sock::TSocketAddress&) {
        ++asked;
        return false;
    });
    CLoopbackListener listener;
    CSocket client(0u);
    dez::sock::TSocketAddress record{};
    ASSERT_TRUE(dez::sock::MakeSocketAddress(record, "127.0.0.1", listener.port));
    // The refusing check makes the connect fail, and it is asked exactly once.
    EXPECT_FALSE(dez::sock::ConnectSocket(client.GetHandle(), record));
    EXPECT_EQ(asked.load(), 1);
    dez::sock::SetConnectCheck(previous);
    // The same socket connects once the previous check is back.
    EXPECT_TRUE(dez::sock::ConnectSocket(client.GetHandle(), record));
}

TEST(HostAddress, ResolvesThroughTheLookups) {
    EXPECT_EQ(dez::sock::GetHostAddress("localhost"), "127.0.0.1");
    EXPECT_EQ(dez::sock::GetHostAddress("LocalHost"), "127.0.0.1");
    EXPECT_EQ(dez::sock::GetHostAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(dez::sock::GetHostAddress("no.such.host.invalid"), "0.0.0.0");

    dez::sock::TSocketAddress record{};
    // 77 marks the record, so the test can see that a failed lookup leaves it untouched.
    record.sin_port = 77;
    EXPECT_FALSE(dez::sock::MakeSocketAddress(record, "no.such.host.invalid", 5000));
    EXPECT_EQ(record.sin_port, 77); // unchanged
    EXPECT_FALSE(dez::sock::SetSocketHostAddress(record, "no.such.host.invalid"));
    ASSERT_TRUE(dez::sock::MakeSocketAddress(record, "localhost", 5000));
    EXPECT_EQ(record.sin_family, AF_INET);
    // The port is stored in network byte order.
    EXPECT_EQ(ntohs(record.sin_port), 5000);
    EXPECT_EQ(ntohl(record.sin_addr.s_addr), 0x7F000001u);
}

TEST(HostAddress, PortRanges) {
    // Valid ports run from 1 to 64000, and "a-b", "a..b" and comma-separated lists are accepted. A
    // failure carries code 1; an empty or null text skips the text check.
    struct {
        const char* text;
        bool ok;
        const char* error;
    } cases[] = {
        {"64000", true, ""},
        {"1051-1150,2000", true, ""},
        {"1..5", true, ""},
        {"64001", false, "The max value 64001 exceeds the max limit 64000"},
        {"0-5", false, "The min value 0 exceeds the min limit 1"},
        {"abc", false, nullptr},
    };
    for (const auto& c : cases) {
        dez::tools::CRangeSet ports;
        dez::CError error;
        EXPECT_EQ(dez::sock::ParsePortRanges(c.text, ports, error), c.ok) << c.text;
        if (c.error && *c.error) {
            EXPECT_STREQ(error.GetText(), c.error) << c.text;
        }
        if (!c.ok) {
            EXPECT_EQ(error.GetCode(), 1u) << c.text;
        }
    }
}

} // namespace
