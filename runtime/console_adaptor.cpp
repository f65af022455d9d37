/*
 * Reads single bytes from a descriptor through a one-byte buffer that Fill loads. IsKeyAvailable
 * asks Fill without waiting, while ReadKey waits and then hands out the buffered byte. On a
 * terminal the constructor turns off canonical input and echo, and the destructor puts the saved
 * settings back.
 */
#include "runtime/console_adaptor.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace hul::application {

CWinConsoleAdaptor::CWinConsoleAdaptor(int fd) : m_fd(fd) {
    if (::isatty(m_fd) && ::tcgetattr(m_fd, &m_savedTerminal) == 0) {
        termios raw = m_savedTerminal;
        // ISIG stays set, so Ctrl+C still raises a signal. VMIN 1 with VTIME 0 makes read return
        // as soon as one byte arrives.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        m_restoreTerminal = ::tcsetattr(m_fd, TCSANOW, &raw) == 0;
    }
}

CWinConsoleAdaptor::~CWinConsoleAdaptor() {
    if (m_restoreTerminal)
        ::tcsetattr(m_fd, TCSANOW, &m_savedTerminal);
}

int CWinConsoleAdaptor::Fill(int timeoutMs) {
    if (m_pending >= 0)
        return 1;
    if (m_atEnd)
        return -1;
    pollfd p{m_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return 0; // nothing yet, or interrupted by a signal
    unsigned char byte = 0;
    ssize_t n;
    do
        n = ::read(m_fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n == 1) {
        m_pending = byte;
        return 1;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    m_atEnd = true; // end of the input, or an input that cannot be read
    return -1;
}

int CWinConsoleAdaptor::IsKeyAvailable() { return Fill(0) == 1 ? 1 : 0; }

int CWinConsoleAdaptor::ReadKey() {
    int state;
    // Only 0 repeats the wait: a poll interrupted by a signal, or a read that would block.
    while ((state = Fill(-1)) == 0) {
    }
    if (state < 0)
        return -1;
    const int key = m_pending;
    m_pending = -1;
    return key;
}

void CWinConsoleAdaptor::SendKeys(const std::string& text) {
    std::u16string wide;
    for (char c : text)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    m_keySender.SendKeys(wide, false);
}

} // namespace hul::application
