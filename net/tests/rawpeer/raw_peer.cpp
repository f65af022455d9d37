#include "net/tests/rawpeer/raw_peer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace rawpeer {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until end, clamped at zero so that poll returns at once instead of waiting
// forever on a negative timeout.
int RemainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// Waits up to ms for events on fd and restarts poll, with the full ms again, when a signal
// interrupts it; a timeout or error gives false.
bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Blanks and '|' are skipped, and "text" copies its characters without a terminator. <name>
// inserts fill[name], and <name:n> also requires it to be n bytes. x followed by decimal digits
// repeats the last byte until that many copies stand, so "00 x4" gives four zero bytes. Anything
// else must be two hex digits, and any error throws invalid_argument naming the position.
Bytes Hex(const std::string& table, const std::map<std::string, Bytes>& fill) {
    Bytes out;
    size_t i = 0;
    auto fail = [&](const std::string& why) { throw std::invalid_argument("Hex table: " + why + " at " + std::to_string(i)); };
    while (i < table.size()) {
        const char c = table[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '|') {
            ++i;
        } else if (c == '"') {
            const size_t end = table.find('"', i + 1);
            if (end == std::string::npos)
                fail("unclosed text");
            out.insert(out.end(), table.begin() + static_cast<long>(i) + 1, table.begin() + static_cast<long>(end));
            i = end + 1;
        } else if (c == '<') {
            const size_t end = table.find('>', i);
            if (end == std::string::npos)
                fail("unclosed placeholder");
            std::string name = table.substr(i + 1, end - i - 1);
            long want = -1;
            if (const size_t colon = name.find(':'); colon != std::string::npos) {
                want = std::stol(name.substr(colon + 1));
                name.resize(colon);
            }
            const auto found = fill.find(name);
            if (found == fill.end())
                fail("no bytes for <" + name + ">");
            if (want >= 0 && static_cast<long>(found->second.size()) != want)
                fail("<" + name + "> needs " + std::to_string(want) + " bytes");
            out.insert(out.end(), found->second.begin(), found->second.end());
            i = end + 1;
        } else if (c == 'x' && i + 1 < table.size() && HexDigit(table[i + 1]) >= 0 && table[i + 1] <= '9') {
            size_t end = i + 1;
            while (end < table.size() && table[end] >= '0' && table[end] <= '9')
                ++end;
            const long count = std::stol(table.substr(i + 1, end - i - 1));
            // x1 adds nothing, while x0, or an x before any byte, is an error.
            if (out.empty() || count < 1)
                fail("repeat without a byte");
            out.insert(out.end(), static_cast<size_t>(count - 1), out.back());
            i = end;
        } else {
            if (i + 1 >= table.size() || HexDigit(c) < 0 || HexDigit(table[i + 1]) < 0)
                fail("not a hex byte");
            out.push_back(static_cast<uint8_t>(HexDigit(c) * 16 + HexDigit(table[i + 1])));
            i += 2;
        }
    }
    return out;
}

// Little-endian, lowest byte first: 0x0102 gives 02 01 and six zeros.
Bytes U64(uint64_t value) {
    Bytes out(8);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    return out;
}

// Prefixes the pack with its length as eight little-endian bytes; a 3-byte pack becomes 03, seven
// zeros, then the pack.
Bytes Frame(const Bytes& pack) { return Join({U64(pack.size()), pack}); }

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Two uppercase digits per byte, separated by single spaces with the last space dropped, so {0x0A,
// 0xFF} prints as "0A FF"; cell holds the two digits, the space and the terminator.
std::string ToHex(const Bytes& bytes) {
    std::string out;
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof(cell), "%02X ", b);
        out += cell;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

CConn::CConn(int fd) : m_fd(fd) {}

CConn::~CConn() { Close(); }

bool CConn::Write(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that ends the test process.
        const ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte send counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Offsets must be non-decreasing and within the buffer, and a repeated offset or one at 0 is
// skipped. With 10 bytes and offsets {3, 7} it writes bytes 0-2, 3-6 and 7-9, pausing only before
// the second and third pieces.
bool CConn::WriteSplit(const Bytes& bytes, const std::vector<size_t>& offsets, int pauseMs) {
    size_t from = 0;
    std::vector<size_t> cuts = offsets;
    cuts.push_back(bytes.size());
    for (size_t cut : cuts) {
        if (cut < from || cut > bytes.size())
            return false;
        if (cut == from)
            continue;
        if (from != 0 && pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (!Write(Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(cut))))
            return false;
        from = cut;
    }
    return true;
}

// Cuts after every byte, so each byte goes out in its own send; an empty buffer writes nothing and
// returns true.
bool CConn::WriteBytewise(const Bytes& bytes, int pauseMs) {
    std::vector<size_t> cuts;
    for (size_t i = 1; i < bytes.size(); ++i)
        cuts.push_back(i);
    return WriteSplit(bytes, cuts, pauseMs);
}

// Returns up to n bytes, or fewer if the deadline passes or the peer closes; the deadline covers
// the whole call, not each wait.
Bytes CConn::Read(size_t n, int deadlineMs) {
    Bytes out;
    const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
    uint8_t chunk[65536];
    while (out.size() < n) {
        if (!WaitFor(m_fd, POLLIN, RemainingMs(end)))
            break;
        const size_t want = std::min(sizeof(chunk), n - out.size());
        const ssize_t got = recv(m_fd, chunk, want, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Records end of stream so that WaitEof can report it without another read.
            m_eof.store(true);
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    return out;
}

// Reads and discards data until end of stream. Returns true once it is seen, also when Read or the
// reader thread saw it earlier, and false if the deadline passes first.
bool CConn::WaitEof(int deadlineMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
    uint8_t chunk[65536];
    while (!m_eof.load()) {
        if (!WaitFor(m_fd, POLLIN, RemainingMs(end)))
            return false;
        const ssize_t got = recv(m_fd, chunk, sizeof(chunk), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            m_eof.store(true);
    }
    return true;
}

void CConn::SetReceiveBuffer(int bytes) { setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)); }

void CConn::StartReading() {
    // A second call while the flag is set does nothing, so only one reader thread runs.
    if (m_reading.exchange(true))
        return;
    m_reader = std::thread([this] {
        uint8_t chunk[65536];
        while (m_reading.load()) {
            // The 20 ms poll lets the thread notice StopReading soon after the flag clears.
            if (!WaitFor(m_fd, POLLIN, 20))
                continue;
            const ssize_t got = recv(m_fd, chunk, sizeof(chunk), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                m_eof.store(true);
                return;
            }
            std::lock_guard<std::mutex> guard(m_mutex);
            m_received.insert(m_received.end(), chunk, chunk + got);
        }
    });
}

void CConn::StopReading() {
    m_reading.store(false);
    if (m_reader.joinable())
        m_reader.join();
}

Bytes CConn::Received() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_received;
}

size_t CConn::ReceivedSize() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_received.size();
}

void CConn::ShutdownWrite() { shutdown(m_fd, SHUT_WR); }

// The reader thread is joined before the descriptor is closed, so it cannot poll a closed
// descriptor; setting m_fd to -1 makes a second call skip the close.
void CConn::Close() {
    StopReading();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::unique_ptr<CConn> Connect(uint16_t port, int deadlineMs) {
    // Non-blocking, so that poll can bound the connect by deadlineMs.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    const sockaddr_in address = Loopback(port);
    int r = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (r != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadlineMs)) {
        int error = 0;
        socklen_t length = sizeof(error);
        // After a pending connect, writable only means the connect finished; SO_ERROR tells
        // whether it succeeded.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        r = error == 0 ? 0 : -1;
    }
    if (r != 0) {
        ::close(fd);
        return nullptr;
    }
    // Switches back to blocking mode, so Write and recv in CConn act as blocking calls.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<CConn>(fd);
}

// Port 0 lets the system pick a free port, and m_port then holds the port actually bound. On
// failure m_fd stays -1, and Accept returns null.
CListener::CListener(int backlog, uint16_t port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    const sockaddr_in address = Loopback(port);
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(m_fd, backlog) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = LocalPort(m_fd);
}

CListener::~CListener() { Close(); }

std::unique_ptr<CConn> CListener::Accept(int deadlineMs) {
    if (m_fd < 0 || !WaitFor(m_fd, POLLIN, deadlineMs))
        return nullptr;
    const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<CConn>(fd);
}

// Opens up to 64 non-blocking connections that are never accepted and stops at the first whose
// connect does not complete within 500 ms. Returns how many sockets it opened, the stalled one
// included; all of them stay open until Close.
size_t CListener::FillBacklog() {
    for (int i = 0; i < 64; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        m_fillers.push_back(fd);
        const sockaddr_in address = Loopback(m_port);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            continue;
        if (errno != EINPROGRESS)
            break;
        if (!WaitFor(fd, POLLOUT, 500))
            break; // this one waits: the backlog is full
    }
    return m_fillers.size();
}

void CListener::Close() {
    for (int fd : m_fillers)
        ::close(fd);
    m_fillers.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Binds port 0 on loopback, reads the port chosen and closes the socket; returns 0 when socket or
// bind fails.
uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const sockaddr_in address = Loopback(0);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        port = LocalPort(fd);
    ::close(fd);
    return port;
}

// Binds without listening, so the port is occupied but nothing accepts on it; returns the
// descriptor for ReleasePort, or -1 on failure.
int HoldPort(uint16_t port, bool reuseAddress, bool anyAddress) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    if (reuseAddress)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = Loopback(port);
    if (anyAddress)
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void ReleasePort(int fd) {
    if (fd >= 0)
        ::close(fd);
}

} // namespace rawpeer
