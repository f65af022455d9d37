// The second process of the network benchmarks: forked before anything
// else starts, it runs a communicator whose handler counts (and, for the
// echo, answers) 64-byte messages, and a raw TCP peer that counts (or
// echoes) the same frames. The parent steers it over two pipes: a target
// count ("T" messages, "R" raw frames) is answered with "D" once reached;
// "Q" ends it. Ports come back first, as two u16 values.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/serial.h"
#include "net/communicator.h"
#include "net/message_processor.h"
#include "net/socket_out.h"
#include "runtime/multi_task_app.h"

namespace vorn_bench {

using dez::message::CMessage;
using dez::message::CProcessHeader;

// Returns steady_clock time in nanoseconds. The echo subtracts stamps taken in the peer process
// from stamps taken in the parent, so both sides must read this same clock.
inline uint64_t NowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// 64 body bytes: eight u64 values (the echo keeps its time stamps there).
class CBodyMessage : public CMessage {
public:
    CBodyMessage() : CMessage("_cat_bench", 128, 0) {}
    const char* GetTypeName() const override { return "msg_Body"; }
    // Appends the 64 stamp bytes after the base fields. The && stops at the first failed step, so
    // false can leave a partly written message in the buffer.
    bool Save(QBuffer& buffer) const override { return CMessage::Save(buffer) && buffer.Add(stamps, sizeof(stamps)); }
    // Mirrors Save. The stamps' end is passed to CheckPosition before any byte is copied, and the
    // cursor then moves past the 64 bytes.
    void Load(dez::serial::TReadPtr& cursor) override {
        CMessage::Load(cursor);
        CheckPosition(cursor + sizeof(stamps));
        std::memcpy(stamps, cursor, sizeof(stamps));
        cursor += sizeof(stamps);
    }
    // In the echo, slot 0 is the send time. Slots 1 to 3 are the peer's receive, decode and
    // handler times. Slots 4 to 6 are this side's receive, decode and delivery times. Slot 7 stays
    // zero.
    uint64_t stamps[8] = {};
};

// The framed packet of one message, as a communicator writes it.
inline std::vector<uint8_t> FramedPacket(CBodyMessage& message) {
    QBuffer body;
    dez::comm::CMessageInfoHeader info;
    dez::sock::CCommunicator::PrepareMessage(message, 200, body, info);
    CProcessHeader header;
    auto packet = dez::sock::CCommunicator::BuildPacket(body.GetData(), body.GetSize(), info, header);
    // Each frame is an 8-byte size followed by the packet, so a 138-byte packet gives a 146-byte
    // frame.
    std::vector<uint8_t> frame(8 + packet->GetSize());
    const uint64_t size = packet->GetSize();
    // The size is copied in host byte order; RawServe reads it back the same way.
    std::memcpy(frame.data(), &size, 8);
    std::memcpy(frame.data() + 8, packet->GetData(), packet->GetSize());
    return frame;
}

inline bool WriteAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // send can write fewer bytes than asked, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of SIGPIPE. On false, the bytes already sent stay sent.
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

inline bool ReadAll(int fd, void* data, size_t n) {
    auto* p = static_cast<uint8_t*>(data);
    while (n > 0) {
        // read returns 0 at end of stream, which ends the loop with false. This is used on pipes
        // as well as sockets.
        const ssize_t r = read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

inline int LoopbackListener(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Value-initialisation leaves sin_port at 0, so the kernel picks a free loopback port and
    // getsockname reads it back into port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(fd, 16);
    socklen_t l = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    port = ntohs(a.sin_port);
    return fd;
}

inline int LoopbackConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Returns -1 when connect fails, after closing the socket.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    const int on = 1;
    // Turning off Nagle's algorithm sends each small frame at once, so round trips do not wait for
    // coalescing.
    setsockopt(fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &on, sizeof(on));
    return fd;
}

// The counting side of the pipes.
class CCounter {
public:
    // RunPeer gives both of its counters the same reply fd. The fd is not closed here.
    explicit CCounter(int reply) : m_reply(reply) {}
    void Arm(uint64_t target) {
        // The count is zeroed before the target is stored. Counts that arrive after Arm therefore
        // add up toward the new target.
        m_count.store(0);
        m_target.store(target);
    }
    void Count(uint64_t n = 1) {
        const uint64_t now = m_count.fetch_add(n) + n;
        uint64_t target = m_target.load();
    // The compare-exchange to 0 lets exactly one caller write 'D', even when several threads pass
    // the target together. Later counts write nothing until the next Arm. For example, with a
    // target of 320000, Count(64) moving the total from 319990 to 320054 writes one 'D'.
    if (target && now >= target && m_target.compare_exchange_strong(target, 0)) {
            const char done = 'D';
            (void)!write(m_reply, &done, 1);
        }
    }

private:
    int m_reply;
    std::atomic<uint64_t> m_count{0};
    std::atomic<uint64_t> m_target{0};
};

class CStampingCommunicator;

class CCountingHandler : public dez::message::CMessageHandler {
public:
    CCountingHandler(CCounter& counter, CStampingCommunicator* answer) : m_counter(counter), m_answer(answer) {}
    void Process(std::shared_ptr<CMessage>& message, const CProcessHeader& header) override;

private:
    CCounter& m_counter;
    CStampingCommunicator* m_answer;
    std::mutex m_mutex;
    // Holds one out socket per connection id, created on the first message from that connection
    // and reused after. m_mutex guards the map.
    std::map<uint32_t, std::shared_ptr<dez::sock::CSocketOut>> m_outs;
};

// A communicator that stamps the hand-offs of its receiving side.
class CStampingCommunicator : public dez::sock::CCommunicator {
public:
    explicit CStampingCommunicator(const dez::tools::CRangeSet& ports) : CCommunicator(ports) {}
    // Stop runs before WaitForQueue. RunPeer resets comm, running this destructor, before it stops
    // the processor and the app.
    ~CStampingCommunicator() override {
        Stop();
        WaitForQueue();
    }
    void WhenReceive(std::shared_ptr<QBuffer>& pack, uint32_t id) override {
        // Stamped before the base class handles the pack, so the value marks arrival at the
        // receive task.
        received.store(NowNs());
        CCommunicator::WhenReceive(pack, id);
    }
    void ProcessMessage(dez::comm::CMessageInfoHeader& info, uint64_t infoLength, CProcessHeader& header,
                        uint64_t headerLength, std::shared_ptr<QBuffer>& pack) override {
        // Stamped before the base class takes the decoded headers on toward delivery.
        decoded.store(NowNs());
        CCommunicator::ProcessMessage(info, infoLength, header, headerLength, pack);
    }
    // The times of the last packet (the echo runs one message at a time).
    std::atomic<uint64_t> received{0};
    // Both stamps are overwritten by every packet.
    std::atomic<uint64_t> decoded{0};
};

inline void CCountingHandler::Process(std::shared_ptr<CMessage>& message, const CProcessHeader& header) {
    if (m_answer) {
        auto* body = static_cast<CBodyMessage*>(message.get());
        // The same message object goes back to the sender carrying the peer's receive, decode and
        // handler times in slots 1 to 3.
        body->stamps[1] = m_answer->received.load();
        body->stamps[2] = m_answer->decoded.load();
        body->stamps[3] = NowNs();
        std::shared_ptr<dez::sock::CSocketOut> out;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // operator[] inserts an empty slot on first use. The null check then builds the out
            // socket only once per connection id.
            auto& slot = m_outs[header.GetConnectionId()];
            if (!slot) {
                slot = std::make_shared<dez::sock::CSocketOut>(dez::CAddress(), 1, 0);
                if (auto accepted = m_answer->FindSocket(header.GetConnectionId()))
                    slot->Attach(*accepted);
            }
            // The shared_ptr is copied out of the map so the send runs after the lock is released.
            out = slot;
        }
        CProcessHeader empty;
        dez::CError error;
        m_answer->SendMessage(*out, *body, 0, empty, error);
    }
    // Every message is counted, whether or not it was echoed.
    m_counter.Count();
}

inline dez::tools::CRangeSet AnyPort() {
    // The single range 0 to 0. RunPeer reads the bound port back from the connection.
    dez::tools::CRangeSet set;
    set.AddRange(0, 0);
    return set;
}

// The raw side: counts or echoes frames on each accepted connection.
inline void RawServe(int listenFd, CCounter& counter, bool echo, std::atomic<bool>& quit) {
    std::vector<std::thread> readers;
    while (!quit.load()) {
        pollfd p{listenFd, POLLIN, 0};
        // The 100 ms poll timeout lets the loop recheck quit without a pending connection. Each
        // accepted connection gets its own reader thread.
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, 1, &on, sizeof(on));
        readers.emplace_back([fd, &counter, echo] {
            std::vector<uint8_t> buffer(1 << 16);
            size_t have = 0;
            for (;;) {
                // recv fills the space after bytes still held from an unfinished frame.
                const ssize_t r = recv(fd, buffer.data() + have, buffer.size() - have, 0);
                if (r <= 0)
                    break;
                have += static_cast<size_t>(r);
                size_t at = 0;
                uint64_t frames = 0;
                // Cuts as many whole frames as the buffer holds. For example, with 200 bytes held
                // and 146-byte frames, one frame is taken, at becomes 146, and 54 bytes move to
                // the front.
                while (have - at >= 8) {
                    uint64_t size;
                    std::memcpy(&size, buffer.data() + at, 8);
                    if (have - at < 8 + size)
                        break;
                    if (echo)
                        WriteAll(fd, buffer.data() + at, 8 + size);
                    at += 8 + size;
                    ++frames;
                }
                std::memmove(buffer.data(), buffer.data() + at, have - at);
                have -= at;
                // The whole batch is counted in one call, which is why Count can overshoot its
                // target.
                if (frames)
                    counter.Count(frames);
            }
            close(fd);
        });
    }
    // Each reader ends when its connection closes.
    for (auto& t : readers)
        t.join();
}

// The child's life: returns its exit code.
inline int RunPeer(int command, int reply, bool echo) {
    hul::application::CMultiTaskApp app;
    dez::message::CMessageProcessorSub::Register();
    auto& processor = dez::message::GetMessageProcessorSub()->GetProcessor();
    CCounter messages(reply), raw(reply);
    // comm is created before the handler is registered, because the echo handler keeps a raw
    // pointer to it.
    auto comm = std::make_unique<CStampingCommunicator>(AnyPort());
    dez::message::CMessageProcessor::RegisterMessageHandler<CBodyMessage>(
        processor, std::make_shared<CCountingHandler>(messages, echo ? comm.get() : nullptr));
    dez::tm::CTaskManagerObj().Execute(dez::NonOwning(static_cast<dez::sock::CSocketIn*>(comm.get())));
    uint16_t rawPort = 0;
    const int rawFd = LoopbackListener(rawPort);
    std::atomic<bool> quit{false};
    std::thread rawThread([&] { RawServe(rawFd, raw, echo, quit); });
    // The two ports go out in one 4-byte write. The CPeer constructor reads them before anything
    // else.
    const uint16_t ports[2] = {static_cast<uint16_t>(comm->GetConnection()->GetAddress().port), rawPort};
    (void)!write(reply, ports, sizeof(ports));
    for (;;) {
        char what;
        uint64_t target = 0;
        // Each command is one letter followed by an 8-byte target and is answered with 'A'. Any
        // letter other than 'T' arms the raw counter. 'Q' or a closed pipe ends the loop.
        if (!ReadAll(command, &what, 1) || what == 'Q')
            break;
        ReadAll(command, &target, 8);
        (what == 'T' ? messages : raw).Arm(target);
        const char armed = 'A';
        (void)!write(reply, &armed, 1);
    }
    // Teardown order: the quit flag, the listener shutdown, joining the raw thread, then the
    // communicator, and only then the processor and the app.
    quit.store(true);
    shutdown(rawFd, SHUT_RDWR);
    rawThread.join();
    close(rawFd);
    comm.reset();
    processor.Stop();
    app.Stop();
    return 0;
}

// The parent's handle on the child.
class CPeer {
public:
    explicit CPeer(bool echo) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0)
            return;
        m_pid = fork();
        // The child closes the parent's pipe ends. It leaves through _exit, which skips atexit
        // handlers and static destructors of the copied parent state.
        if (m_pid == 0) {
            close(down[1]);
            close(up[0]);
            _exit(RunPeer(down[0], up[1], echo));
        }
        close(down[0]);
        close(up[1]);
        m_command = down[1];
        m_reply = up[0];
        uint16_t ports[2] = {0, 0};
        // Blocks until the child has bound both ports and reported them.
        ReadAll(m_reply, ports, sizeof(ports));
        messagePort = ports[0];
        rawPort = ports[1];
    }
    ~CPeer() {
        // 'Q' ends the child's command loop; waitpid then reaps it before the pipes are closed.
        const char quit = 'Q';
        (void)!write(m_command, &quit, 1);
        int status = 0;
        if (m_pid > 0)
            waitpid(m_pid, &status, 0);
        close(m_command);
        close(m_reply);
    }
    // Arms the counter; Wait returns once the target was reached.
    void Arm(char what, uint64_t target) {
        (void)!write(m_command, &what, 1);
        (void)!write(m_command, &target, 8);
        char armed;
        // Waiting for 'A' makes sure the child's count is reset and armed before the caller sends.
        // A message counted before the reset would be wiped by it.
        ReadAll(m_reply, &armed, 1);
    }
    bool Wait() {
        char done = 0;
        // True only for 'D'. False if the child closed the pipe.
        return ReadAll(m_reply, &done, 1) && done == 'D';
    }

    uint16_t messagePort = 0;
    uint16_t rawPort = 0;

private:
    // Stays -1 unless fork returned a child pid; the destructor only waits on a positive pid.
    pid_t m_pid = -1;
    int m_command = -1;
    int m_reply = -1;
};

} // namespace vorn_bench
