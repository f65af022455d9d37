// The listening socket of a component and its accept process. Bind takes
// the first free port of a range set (listening inside the walk, so that
// a port bound elsewhere but not listening is passed over) and names the
// endpoint after the local host and this socket's own CUID. The accept
// process (a task-manager process) accepts connections, keeps them by
// connection id and reads each with a receive task, a child of its parent
// control task; the endpoint's receiver gets the packs of all of them.
// A failed bind or accept is retried when the rebind timer expires (10 s
// for a stream socket, 60 s otherwise).
// Threads: Bind runs from the constructor, the accept process and the
// component, serialised by a bind lock of its own, which the accept step
// never takes while it blocks (it copies the listening socket under a
// pointer lock). The accepted-socket map has its own lock; sockets are
// closed after it is released. Stop and the destructor wait for the
// accept process and every receive task without limit, so they must not
// run on one of those. Failures are the object's error state (code 1).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/range_set.h"
#include "foundation/uid.h"
#include "net/connection_task.h"
#include "net/socket.h"
#include "net/socket_connection.h"
#include "runtime/process.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/timer.h"

namespace dez::sock {

class CSocketIn : public CSocketBase, public tm::CTaskManager::CProcess {
public:
    class CConnectionTask;
    using TSocketMap = std::map<uint32_t, std::shared_ptr<CSocket>>;

    CSocketIn(const tools::CRangeSet& ports, uint32_t socketType, uint8_t packed);
    ~CSocketIn() override;

    bool Bind(const tools::CRangeSet& ports, uint32_t socketType);

    bool Step() override;
    // Closes every accepted connection (the Part's BeforeStop).
    void WhenStopped() override;
    bool IsInterrupted() override { return m_stopping.load(); }
    // Closes the listening socket and waits for the accept process.
    void Stop();

    std::shared_ptr<CSocket> FindSocket(uint32_t connectionId);
    void CloseConnection(uint32_t connectionId);

    std::shared_ptr<CSocket> GetListenSocket();
    tools::CRangeSet GetPorts() { return m_ports.Get(); }
    CEventObject& GetBoundEvent() { return m_bound; }
    CCriticalObject<TSocketMap>& GetSockets() { return m_sockets; }
    const CUID& GetUID() const { return m_uid; }

private:
    void SetListenSocket(std::shared_ptr<CSocket> socket);
    std::string TypeText();

    std::mutex m_listenLock;
    std::shared_ptr<CSocket> m_listenSocket;
    CCriticalObject<TSocketMap> m_sockets;
    application::CEventObject m_bound{false};
    CEventTimer m_rebindTimer{10000, false};
    CUID m_uid;
    CCriticalValue<tools::CRangeSet> m_ports;
    CLockObject m_bindLock;
    std::atomic<bool> m_stopping{false};
    CTask m_parentTask{"CSocketIn::ParentControlTask"};
};

class CSocketIn::CConnectionTask : public CSocketConnection::CConnectionTask {
public:
    CConnectionTask(CSocketIn* owner, std::weak_ptr<CSocketConnection> endpoint, std::shared_ptr<CSocket> socket);

    // The receive loop, then the entry leaves the owner's map.
    bool Execute() override;

private:
    CSocketIn* m_owner;
};

} // namespace dez::sock
