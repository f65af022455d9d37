// The outgoing socket of one connection of a component: connects to a
// peer (or takes over a connection the peer opened, Attach) and sends
// packs, each behind its 64-bit size on a packed endpoint. Connect makes a
// new CSocket each time, so a receive task of the old connection keeps the
// old one; receive tasks run as children of a task this object waits for
// in its destructor, so the receiver (the owner) outlives them as long as
// the owner destroys this object first.
// Threads: connect, attach, send and close take the object's lock; a send
// while a connect is under way fails at once ("Connecting"); Stop shuts
// the socket down before it takes the lock, which wakes a blocked send or
// connect. The socket pointer itself has a small lock of its own.
// Failures: the error state (code 1) and the send's error argument.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "foundation/address.h"
#include "net/connection_task.h"
#include "net/socket.h"
#include "net/socket_connection.h"
#include "runtime/state_object.h"
#include "runtime/sync/event.h"
#include "runtime/task.h"

namespace dez::sock {

class CSocketOut : public CSocketBase, public CStateBaseObject {
public:
    // An empty address leaves it "Not connected"; otherwise it connects.
    CSocketOut(const CAddress& address, uint8_t packed, uint8_t startReceiveTask);
    ~CSocketOut() override;

    bool Connect(const char* host, uint32_t port, uint8_t startReceiveTask);
    // Writes into a connection the peer opened (a duplicate of its handle).
    bool Attach(const CSocket& accepted);
    int32_t GetSocket();
    bool Send(const uint8_t* data, uint64_t size, uint32_t datagramPort, CErrorArg error = CErrorArg());
    void Stop();

    // The receive tasks started by Connect; true when none is left.
    bool WaitForReceiveTasks(int64_t timeoutMs) { return m_receiveParent.WaitForChildTasks(timeoutMs); }

    static constexpr int kWriteTries = 10;
    static constexpr uint32_t kWriteWaitSeconds = 2;

private:
    // One frame waiting in the outbound queue, owned by its sender's stack.
    struct CFrame {
        uint8_t size[8];
        const uint8_t* data;
        uint64_t length;
        bool packed;
        bool done = false;
        CError result;
    };

    // Writes the frames of one batch; fills their results.
    void WriteBatch(std::deque<CFrame*>& batch);
    bool Fail(const CError& error, CErrorArg& out);
    std::shared_ptr<CSocket> CurrentSocket();
    void SetCurrentSocket(std::shared_ptr<CSocket> socket);

    CLockObject m_lock;
    std::mutex m_socketLock;
    std::shared_ptr<CSocket> m_socket;
    CEventCounter m_connecting;
    std::atomic<int> m_stopsUnderWay{0};
    // The outbound queue: senders append, the one writer takes all.
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<CFrame*> m_queue;
    bool m_writing = false;
    bool m_resolved = false; // the record holds the endpoint's host and port
    CTask m_receiveParent{"CSocketOut::ParentControlTask"};
};

} // namespace dez::sock
