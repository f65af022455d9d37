// The raw test peer: what a test needs to talk to the socket layer from the
// outside over 127.0.0.1 with plain POSIX sockets, knowing nothing of it.
// Byte tables are written by hand as hex with placeholders the test fills;
// writes can be cut at chosen offsets or into single bytes with pauses; a
// connection can read in the background and stop on request (so that the
// other side's sends block); reads have a deadline. A listener can also
// hold its backlog full without accepting, so that connects to it wait.
// Each object belongs to the thread that made it, apart from the
// background reader's bytes, which are guarded. Failures come back as
// false, empty results or a port of 0; nothing throws but the table parser
// (std::invalid_argument for a table it cannot read).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rawpeer {

using Bytes = std::vector<uint8_t>;

// Whitespace-separated items: "HH" a hex byte, "xN" the byte before it N
// times in all, "\"text\"" the text's bytes (no NUL), "<name>" or
// "<name:N>" the bytes filled in under the name (N checks their count),
// "|" nothing (a visual separator).
Bytes Hex(const std::string& table, const std::map<std::string, Bytes>& fill = {});
Bytes U64(uint64_t value);       // 8 bytes little-endian
Bytes Frame(const Bytes& pack);  // U64(size) then the pack
Bytes Join(const std::vector<Bytes>& parts);
std::string ToHex(const Bytes& bytes);

class CConn {
public:
    explicit CConn(int fd);
    ~CConn();
    CConn(const CConn&) = delete;
    CConn& operator=(const CConn&) = delete;

    int Fd() const { return m_fd; }
    bool Write(const Bytes& bytes);
    // Writes the pieces between the ascending offsets, pausing between them.
    bool WriteSplit(const Bytes& bytes, const std::vector<size_t>& offsets, int pauseMs = 5);
    bool WriteBytewise(const Bytes& bytes, int pauseMs = 1);
    // Exactly n bytes, or fewer at EOF, an error or the deadline.
    Bytes Read(size_t n, int deadlineMs = 5000);
    // True when the peer closed (or reset) within the deadline; data before
    // the end is read and dropped.
    bool WaitEof(int deadlineMs = 5000);
    // Sizes the kernel's receive buffer (before data flows).
    void SetReceiveBuffer(int bytes);

    // A background thread reads everything into Received() until
    // StopReading; then nothing reads, so the peer's sends fill the buffers.
    void StartReading();
    void StopReading();
    Bytes Received();
    size_t ReceivedSize();
    bool SawEof() const { return m_eof.load(); }

    void ShutdownWrite();
    void Close();

private:
    int m_fd;
    std::thread m_reader;
    std::atomic<bool> m_reading{false};
    std::atomic<bool> m_eof{false};
    std::mutex m_mutex;
    Bytes m_received;
};

// Connects to 127.0.0.1:port; null when refused or past the deadline.
std::unique_ptr<CConn> Connect(uint16_t port, int deadlineMs = 5000);

class CListener {
public:
    // Listens on 127.0.0.1 on a port the system picks (or the one given).
    explicit CListener(int backlog = 16, uint16_t port = 0);
    ~CListener();
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;

    bool IsOk() const { return m_fd >= 0; }
    uint16_t Port() const { return m_port; }
    std::unique_ptr<CConn> Accept(int deadlineMs = 5000);
    // Connects raw clients without accepting them until one stays pending:
    // from then on a connect to this port waits. Returns the clients made.
    size_t FillBacklog();
    void Close();

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

// A port of 127.0.0.1 that nothing holds right now (bound once and let go).
uint16_t FreePort();
// A socket bound to the port (of 127.0.0.1, or of any address) and not
// listening, held until ReleasePort; -1 when the bind fails.
int HoldPort(uint16_t port, bool reuseAddress, bool anyAddress = false);
void ReleasePort(int fd);

} // namespace rawpeer
