/*
 * Runs the outgoing side. Connect resolves the host once per host and port, makes a new stream
 * socket for each attempt and may start a receive task on it; Attach instead takes a duplicate of
 * an accepted socket's handle. Send lets callers on any thread queue frames; the caller that finds
 * no write under way takes the whole queue and writes it with non-blocking gathered sendmsg calls,
 * so frames of different threads never interleave. m_lock serialises connecting, attaching and
 * writing, m_socketLock only the swap of the socket pointer, and Stop shuts the socket before it
 * takes m_lock.
 */
#include "net/socket_out.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "net/host_address.h"
#include "net/socket_api.h"
#include "runtime/application.h"
#include "runtime/log_object.h"
#include "runtime/task_manager.h"
#include "runtime/trace.h"
#include "runtime/trace_prefix.h"

namespace dez::sock {

namespace {

TTraceParams Params(uint32_t level, int32_t marker = 0) {
    TTraceParams params(marker);
    params.level = level;
    return params;
}

// Each frame takes at most two entries, the size prefix and the data, so a batch of more than 256
// frames goes out over several sendmsg calls.
constexpr size_t kMaxIov = 512;

} // namespace

CSocketOut::CSocketOut(const CAddress& address, uint8_t packed, uint8_t startReceiveTask)
    : CSocketBase(std::make_shared<CSocketConnection>("", 0, packed)), m_socket(std::make_shared<CSocket>(0u)) {
    // An empty address leaves the object unconnected with error code 1 and its first socket never
    // connected.
    if (address.IsEmpty())
        SetErrorText("Not connected", 1);
    else
        Connect(address.host.c_str(), static_cast<uint32_t>(address.port), startReceiveTask);
}

CSocketOut::~CSocketOut() {
    // Stop detaches the receiver and shuts the socket; then the receive tasks are awaited without
    // limit.
    Stop();
    m_receiveParent.WaitForChildTasks(4294967295LL);
}

std::shared_ptr<CSocket> CSocketOut::CurrentSocket() {
    std::lock_guard<std::mutex> guard(m_socketLock);
    return m_socket;
}

void CSocketOut::SetCurrentSocket(std::shared_ptr<CSocket> socket) {
    std::shared_ptr<CSocket> old;
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        old = std::exchange(m_socket, std::move(socket));
    }
    // The old connection ends; its receive task lets its socket go.
    if (old)
        old->Close();
}

bool CSocketOut::Connect(const char* host, uint32_t port, uint8_t startReceiveTask) {
    CLockGuard guard(m_lock);
    // Marks a connect under way for this whole scope; Send refuses with "Connecting" meanwhile.
    CEnterEventCounter connecting(&m_connecting);
    try {
        ClearError();
        // A Stop under way refuses new connects, which would reopen the connection it is closing.
        if (m_stopsUnderWay.load() > 0)
            throw CException("Stopped", 1);
        auto socket = std::make_shared<CSocket>(0u);
        // Every attempt gets a new socket; SetCurrentSocket closes the previous one, which ends
        // its receive task.
        SetCurrentSocket(socket);
        if (socket->GetLastError().IsError())
            throw CException(socket->GetLastError().GetText(), 1);
        const std::string hostText = host ? host : "";
        CAddress address = m_connection->GetAddress();
        TSocketAddress& record = m_connection->GetSocketAddress();
        // Resolution is skipped when the last one succeeded for the same host text and port; a
        // reconnect to the same port reuses the record, a new port resolves again.
        if (!(m_resolved && hostText == address.host && static_cast<int32_t>(port) == address.port)) {
            address.host = hostText;
            address.port = static_cast<int32_t>(port);
            m_connection->SetAddress(address);
            m_resolved = MakeSocketAddress(record, hostText, port);
            if (!m_resolved)
                throw CException("Host " + Quote(hostText, '"', true) + " has been not found", 1);
        }
        // A stop that began meanwhile has shut this socket down: connect fails at once.
        if (m_stopsUnderWay.load() > 0 || !ConnectSocket(socket->GetHandle(), record) || socket->IsShutDown())
            throw CException("Cannot connect to " + Quote(address.ToString(), '"', true), 1);
        // Frames go out without waiting for the previous frame's ACK.
        SetNoDelay(socket->GetHandle());
        if (startReceiveTask)
            tm::ExecuteChildTask(&m_receiveParent,
                                 std::make_shared<CSocketConnection::CConnectionTask>(m_connection, socket));
        return true;
    } catch (const std::exception& e) {
        return SetErrorText(e.what(), 1);
    }
}

bool CSocketOut::Attach(const CSocket& accepted) {
    CLockGuard guard(m_lock);
    ClearError();
    // The handle is duplicated close-on-exec, so this object owns its own number; a negative
    // handle or a failed duplicate gives -1, which the new socket reports as "Invalid socket".
    const int32_t handle = accepted.GetHandle() < 0 ? -1 : fcntl(accepted.GetHandle(), F_DUPFD_CLOEXEC, 0);
    auto socket = std::make_shared<CSocket>(handle);
    SetCurrentSocket(socket);
    if (socket->GetLastError().IsError())
        return SetErrorText(socket->GetLastError().GetText(), 1);
    return true;
}

int32_t CSocketOut::GetSocket() {
    CLockGuard guard(m_lock);
    return CurrentSocket()->GetHandle();
}

void CSocketOut::Stop() {
    // A counter rather than a flag, so overlapping Stops keep Connect refused until the last one
    // ends.
    m_stopsUnderWay.fetch_add(1);
    CTracePrefix prefix("CSocketOut::Stop for " + m_connection->GetAddressText(), 3, application::GetLogObject());
    Trace(Params(3), "Detaching receive interface...");
    m_connection->SetReceiveInterface(nullptr);
    Trace(Params(3), "Detaching receive interface...done");
    // Shut down first: a send waiting for room or a connect under way
    // wakes at once and lets the lock go.
    if (auto socket = CurrentSocket())
        socket->Close();
    {
        CLockGuard guard(m_lock);
        Trace(Params(3), "Closing the socket...");
        if (auto socket = CurrentSocket())
            socket->Close();
        // Leaves the object in the "Stopped" error state until a later Connect clears it.
        SetErrorText("Stopped", 1);
        Trace(Params(3), "Closing the socket...done");
    }
    m_stopsUnderWay.fetch_sub(1);
}

bool CSocketOut::Fail(const CError& error, CErrorArg& out) {
    out.SetErrorFrom(error);
    return false;
}

bool CSocketOut::Send(const uint8_t* data, uint64_t size, uint32_t, CErrorArg error) {
    if (m_connecting.GetEventObject().GetEvent().GetState())
        return error.SetError("Connecting", 1);
    // The frame lives on this caller's stack; the caller waits until a writer marks it done, so
    // its pointer in the queue stays valid.
    CFrame frame;
    frame.data = data;
    frame.length = size;
    frame.packed = m_connection->IsPacked();
    // The size goes least significant byte first into the 8-byte prefix, e.g. 300 gives 2C 01 and
    // six zero bytes; the prefix is sent only for packed frames.
    for (int i = 0; i < 8; ++i)
        frame.size[i] = static_cast<uint8_t>(size >> (8 * i));

    std::unique_lock<std::mutex> queue(m_queueLock);
    m_queue.push_back(&frame);
    while (!frame.done) {
        if (m_writing) {
            // A frame queued after the writer took its batch waits for the next writer, which may
            // be this caller.
            m_queueChanged.wait(queue);
            continue;
        }
        // No write under way: this sender writes all that is queued.
        m_writing = true;
        std::deque<CFrame*> batch;
        batch.swap(m_queue);
        queue.unlock();
        WriteBatch(batch);
        queue.lock();
        // Every frame of the batch is marked done, written or failed; its result says which.
        for (CFrame* written : batch)
            written->done = true;
        m_writing = false;
        m_queueChanged.notify_all();
    }
    queue.unlock();
    if (frame.result.IsError())
        return Fail(frame.result, error);
    return true;
}

void CSocketOut::WriteBatch(std::deque<CFrame*>& batch) {
    // The lock is held for the whole batch, so Connect and Attach cannot swap the socket in the
    // middle; the batch goes to the socket current at the start.
    CLockGuard guard(m_lock);
    const std::shared_ptr<CSocket> socket = CurrentSocket();
    const int32_t handle = socket->GetHandle();
    const std::string address = m_connection->GetAddressText();

    // Where the write stands: the frame and the byte within it.
    size_t frameAt = 0;
    uint64_t byteAt = 0;
    // A packed frame is its data plus 8 prefix bytes; an unpacked frame of length 0 has nothing to
    // send and is passed over.
    auto frameBytes = [](const CFrame* f) { return f->length + (f->packed ? 8 : 0); };
    auto finish = [&](const CError& failure) {
        // A frame cut in the middle leaves the stream unreadable: end it.
        if (failure.IsError() && byteAt > 0)
            socket->Close();
        for (size_t i = frameAt; i < batch.size(); ++i)
            batch[i]->result = failure;
        if (failure.IsError())
            SetError(failure);
    };

    int tries = 0;
    for (;;) {
        while (frameAt < batch.size() && frameBytes(batch[frameAt]) == 0)
            ++frameAt;
        if (frameAt == batch.size())
            break;
        iovec iov[kMaxIov];
        size_t count = 0;
        // The entries are rebuilt from the current position every round, skip dropping what was
        // sent of the first frame: with a packed frame and byteAt 5 the first entry is the last 3
        // prefix bytes; with byteAt 10 the prefix is dropped and the data starts at its third
        // byte.
        uint64_t skip = byteAt;
        // count + 2 keeps room for both entries of the frame being added.
        for (size_t i = frameAt; i < batch.size() && count + 2 <= kMaxIov; ++i) {
            const CFrame* f = batch[i];
            if (f->packed) {
                if (skip < 8)
                    iov[count++] = {const_cast<uint8_t*>(f->size + skip), static_cast<size_t>(8 - skip)};
                skip = skip > 8 ? skip - 8 : 0;
            }
            if (f->length > skip)
                iov[count++] = {const_cast<uint8_t*>(f->data + skip), static_cast<size_t>(f->length - skip)};
            skip = 0;
        }
        msghdr message{};
        message.msg_iov = iov;
        message.msg_iovlen = count;
        // MSG_DONTWAIT keeps the call from blocking while m_lock is held; waiting for room goes
        // through WaitWritable instead.
        const ssize_t sent = socket->IsShutDown() ? -1 : sendmsg(handle, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && !socket->IsShutDown()) {
            if (errno == EINTR)
                continue;
            const int32_t ready = WaitWritable(handle, kWriteWaitSeconds);
            if (ready < 0) {
                const CError failure(Format("Error in select for '%s', socket=%d", address.c_str(), handle).c_str(), 1);
                Trace(Params(1, MarkerError), "%s", failure.GetText());
                return finish(failure);
            }
            if (ready == 0) {
                // The batch fails on the time-out after kWriteTries earlier ones; each time-out is
                // followed by up to a second of 50 ms sleeps, cut short by a shutdown or an
                // application stop.
                if (tries == kWriteTries)
                    return finish(CError("Connection error", 1));
                ++tries;
                Trace(Params(3, MarkerWarning), "Waiting for writing on \"%s\", try %d/%d...", address.c_str(), tries,
                      kWriteTries);
                for (int slice = 0; slice < 20 && !socket->IsShutDown() && !application::IsStopping(); ++slice)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            continue;
        }
        if (sent < 0)
            return finish(CError(Format("Cannot send data to '%s', socket=%d", address.c_str(), handle).c_str(), 1));
        // Advances the position by the bytes sent, e.g. two packed frames of 10 data bytes (18
        // each) with 25 sent finish the first and leave byteAt 7 in the second.
        uint64_t left = static_cast<uint64_t>(sent);
        while (left > 0 && frameAt < batch.size()) {
            const uint64_t rest = frameBytes(batch[frameAt]) - byteAt;
            if (left < rest) {
                byteAt += left;
                left = 0;
            } else {
                left -= rest;
                ++frameAt;
                byteAt = 0;
            }
        }
    }
    // On success every frame has been passed, so no result is written and no error is set.
    finish(CError());
}

} // namespace dez::sock
