/*
 * Runs the listening side. Bind creates the listening socket and walks the port range set until a
 * port both binds and, for a stream, listens; it then fills the endpoint's address from the local
 * host and this object's CUID. Step is the accept loop's body: it waits up to a second for the
 * bound event and retries Bind when the rebind timer expires; once bound it accepts a connection,
 * records it in the socket map and hands it to a receive task. Each stream connection gets a child
 * task; a datagram socket is read on the accept thread. Receive tasks remove their own map entry
 * when their loop ends.
 */
#include "net/socket_in.h"

#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "net/host_address.h"
#include "net/socket_api.h"
#include "runtime/application.h"
#include "runtime/sync/sleep.h"
#include "runtime/task_manager.h"
#include "runtime/trace.h"
#include "runtime/trace_bounder.h"

namespace dez::sock {

namespace {

TTraceParams Params(uint32_t level, int32_t marker = 0) {
    TTraceParams params(marker);
    params.level = level;
    return params;
}

std::string Quoted(const std::string& text) { return Quote(text, '"', true); }

} // namespace

CSocketIn::CSocketIn(const tools::CRangeSet& ports, uint32_t socketType, uint8_t packed)
    : CSocketBase(std::make_shared<CSocketConnection>("", 0, packed)) {
    // The error text is set before Bind, so a bind that fails early leaves the object in error; a
    // bind that gets past its setup calls ClearError.
    SetName("CSocketIn");
    m_ports.Set(ports);
    SetErrorText("Not connected", 1);
    Bind(ports, socketType);
}

CSocketIn::~CSocketIn() {
    Trace(Params(3), "Socket %s is stopping...", m_connection->GetAddressText().c_str());
    // The listener is shut down before Stop so that a blocked accept returns and Step can see the
    // stop.
    if (auto listen = GetListenSocket())
        listen->Close();
    Trace(Params(3), "...Ok");
    Stop();
    // Waits without limit for every receive task, each of which keeps a raw pointer to this
    // object.
    m_parentTask.WaitForChildTasks(4294967295LL);
}

std::shared_ptr<CSocket> CSocketIn::GetListenSocket() {
    std::lock_guard<std::mutex> guard(m_listenLock);
    return m_listenSocket;
}

void CSocketIn::SetListenSocket(std::shared_ptr<CSocket> socket) {
    std::shared_ptr<CSocket> old;
    {
        std::lock_guard<std::mutex> guard(m_listenLock);
        // The old socket is closed after the lock is released, so GetListenSocket never waits on a
        // Close.
        old = std::exchange(m_listenSocket, std::move(socket));
    }
    // A replaced listener stops listening at once, whoever still holds it.
    if (old)
        old->Close();
}

std::string CSocketIn::TypeText() {
    const auto listen = GetListenSocket();
    // Before any listening socket exists the type text comes from kNoType.
    return SocketTypeToString(listen ? listen->GetSocketType() : CSocket::kNoType);
}

bool CSocketIn::Bind(const tools::CRangeSet& ports, uint32_t socketType) {
    CLockGuard bindGuard(m_bindLock);
    try {
        // The period is set on every call, even one that returns early, so a change of type
        // changes the retry period.
        m_rebindTimer.SetPeriod(socketType == 0 ? 10000 : 60000);
        std::shared_ptr<CSocket> listen = GetListenSocket();
        // Nothing to do when the object is healthy, still on a port of the requested set and of
        // the requested type; any other case rebinds.
        if (IsOk() && ports.CheckValue(m_connection->GetAddress().port) && listen &&
            listen->GetSocketType() == socketType)
            return true;
        m_ports.Set(ports);
        // Accepted connections are closed before the listener is replaced.
        WhenStopped();
        if (listen && !GetStoppedEvent().GetEvent().GetState()) {
            // The accept step wakes from the shutdown and clears the event.
            listen->Close();
            // Waits in 100 ms steps until Step clears the bound event after its accept fails, so
            // no accept runs on the old socket while the new one is set up; a stopped process ends
            // the wait.
            while (m_bound.GetEvent().GetState() && !GetStoppedEvent().GetEvent().GetState())
                Sleep(100, true);
        } else {
            // With no accept process running, the bound event is cleared here directly.
            m_bound.Set(false);
        }
        ClearError();

        auto socket = std::make_shared<CSocket>(socketType);
        SetListenSocket(socket);
        // Creation failures are thrown to the catch below, which turns them into error code 1.
        if (socket->GetLastError().IsError())
            throw CException(socket->GetLastError().GetText(), 1);

        CAddress address = m_connection->GetAddress();
        TSocketAddress& record = m_connection->GetSocketAddress();
        tools::CRangeIterator walk(&ports);
        bool bound = false;
        // At most GetCount ports are tried, one per round; a port that fails to bind is passed
        // over on the same socket, e.g. with set 5000..5002 and 5000 taken, 5001 comes next.
        for (int64_t left = ports.GetCount(); left > 0 && !bound; --left) {
            uint32_t port = static_cast<uint32_t>(walk.Next());
            if (!BindSocket(socket->GetHandle(), record, port))
                continue;
            address.port = static_cast<int32_t>(port);
            // A datagram socket is done once bound; a stream socket must also listen, with backlog
            // 0, which means 5.
            if (socketType != 0 || ListenSocket(socket->GetHandle(), 0)) {
                bound = true;
                break;
            }
            // Bound beside a socket that holds the port without listening:
            // the port is not ours; go on with a fresh socket.
            if (!LastErrorWasAddressInUse())
                throw CException("Cannot set the socket to listen on " + Quoted(address.ToString()), 1);
            // The old socket already holds a port, so a fresh one is made; SetListenSocket closes
            // the old.
            socket = std::make_shared<CSocket>(socketType);
            SetListenSocket(socket);
            if (socket->GetLastError().IsError())
                throw CException(socket->GetLastError().GetText(), 1);
        }
        if (!bound) {
            // The published address keeps the endpoint's previous port, because the port is only
            // taken on a listen failure that throws or on success.
            m_connection->SetAddress(address);
            throw CException(Format("The socket cannot be bind to the ports from %s", ports.ToString("..").c_str()), 1);
        }
        // The address is published before the IP lookup, so the traces of a failed lookup show the
        // host and port.
        address.host = GetHostName();
        m_connection->SetAddress(address);
        if (address.host.empty())
            throw CException("Cannot detect a host name for the socket", 1);
        if (!SetSocketHostAddress(record, address.host))
            throw CException("Cannot detect an IP address for the host " + address.ToString(), 1);
        // The id text is added only after host and IP are resolved.
        address.listenerId = m_uid.ToString();
        m_connection->SetAddress(address);
        // Setting the bound event lets Step start accepting.
        m_bound.Set(true);
        Trace(Params(2), ">>>>>> CSocketIn: connected to local address '%s'", address.ToString().c_str());
        return IsOk();
    } catch (const std::exception& e) {
        return SetErrorText(e.what(), 1);
    }
}

bool CSocketIn::Step() {
    // While unbound, Step returns true so the process keeps stepping, and once per rebind period
    // it calls Bind again with the stored ports and the listener's type.
    if (!m_bound.Wait(1000)) {
        if (!m_rebindTimer.IsExpired())
            return true;
        m_rebindTimer.Restart();
        const tools::CRangeSet ports = m_ports.Get();
        // With no listening socket no rebind is tried; only the error is traced.
        if (const auto listen = GetListenSocket())
            if (Bind(ports, listen->GetSocketType()))
                return true;
        Trace(Params(1, MarkerError), "(%s): %s", TypeText().c_str(), GetError().GetText());
        return true;
    }
    // While bound the timer restarts at every step, so a rebind waits one full period after the
    // last good step.
    m_rebindTimer.Restart();
    const std::shared_ptr<CSocket> listen = GetListenSocket();
    if (!listen)
        return true;
    const std::string typeText = SocketTypeToString(listen->GetSocketType());
    const bool stream = listen->GetSocketType() == 0;
    // For a stream, accept blocks here, and a failed accept yields a socket in error; for a
    // datagram the listening socket itself is the connection.
    std::shared_ptr<CSocket> accepted =
        stream ? std::make_shared<CSocket>(AcceptSocket(listen->GetHandle())) : listen;
    // A shut-down listener means Close or Stop woke the accept; clearing the bound event ends the
    // wait in Bind and starts the rebind timing.
    if (accepted->GetLastError().IsError() || listen->IsShutDown()) {
        SetErrorText("Cannot accept the listen socket on " + Quoted(m_connection->GetAddressText()), 1);
        Trace(Params(1, MarkerError), "(%s): %s", typeText.c_str(), GetError().GetText());
        m_bound.Set(false);
        return true;
    }
    // The stop is checked after accept returns, so a connection accepted during a stop gets no
    // task and the process ends.
    if (IsStopRequested() || m_stopping.load() || application::IsStopping()) {
        Trace(Params(3), "(%s)%s: STOP SIGNAL RECOGNIZED, EXIT", typeText.c_str(),
              m_connection->GetAddressText().c_str());
        return false;
    }
    if (stream)
        SetNoDelay(accepted->GetHandle());
    {
        CLockGuard guard(m_sockets);
        // Keyed by the socket's id; the receive task erases this entry when it ends.
        m_sockets.GetData()[accepted->GetId()] = accepted;
        Trace(Params(3), "(%s)+ + + + %s: started connection %d, total number = %d", typeText.c_str(),
              m_connection->GetAddressText().c_str(), static_cast<int>(accepted->GetId()),
              static_cast<int>(m_sockets.GetData().size()));
    }
    auto task = std::make_shared<CConnectionTask>(this, m_connection, accepted);
    if (stream) {
        tm::ExecuteChildTask(&m_parentTask, task);
    } else {
        // A datagram socket is read on this thread, followed by a 3 s pause before the next step.
        task->Run();
        Sleep(3000, true);
    }
    return true;
}

// Copies the map under its lock and closes the sockets after releasing it, since the receive tasks
// take the same lock to erase their entries.
void CSocketIn::WhenStopped() {
    CTraceBounder bounder("CSocketIn::BeforeStop", 3);
    TSocketMap copy;
    {
        CLockGuard guard(m_sockets);
        if (m_sockets.GetData().empty())
            return;
        copy = m_sockets.GetData();
    }
    Trace(Params(3), "%s: closing %d connections...", m_connection->GetAddressText().c_str(),
          static_cast<int>(copy.size()));
    for (auto& [id, socket] : copy)
        socket->Close();
    Trace(Params(3), "Ok");
}

void CSocketIn::Stop() {
    // The flag goes first, so IsInterrupted and Step see the stop before the listener is shut.
    m_stopping.store(true);
    if (auto listen = GetListenSocket())
        listen->Close();
    CProcess::Stop(4294967295LL);
}

std::shared_ptr<CSocket> CSocketIn::FindSocket(uint32_t connectionId) {
    CLockGuard guard(m_sockets);
    const auto found = m_sockets.GetData().find(connectionId);
    return found == m_sockets.GetData().end() ? nullptr : found->second;
}

void CSocketIn::CloseConnection(uint32_t connectionId) {
    if (const auto socket = FindSocket(connectionId))
        socket->Close();
}

CSocketIn::CConnectionTask::CConnectionTask(CSocketIn* owner, std::weak_ptr<CSocketConnection> endpoint,
                                            std::shared_ptr<CSocket> socket)
    : CSocketConnection::CConnectionTask(std::move(endpoint), std::move(socket)), m_owner(owner) {
    SetName("CSocketIn::CConnectionTask");
}

// The entry is erased only after the receive loop returns, so CloseConnection can reach the socket
// for as long as it is being read.
bool CSocketIn::CConnectionTask::Execute() {
    ReceiveLoop();
    CLockGuard guard(m_owner->m_sockets);
    m_owner->m_sockets.GetData().erase(m_socket->GetId());
    Trace(Params(3), "(%s)- - - -%s: Total number of connections is %d", m_owner->TypeText().c_str(),
          m_owner->m_connection->GetAddressText().c_str(), static_cast<int>(m_owner->m_sockets.GetData().size()));
    return true;
}

} // namespace dez::sock
