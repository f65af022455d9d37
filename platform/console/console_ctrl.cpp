/*
 * Relays SIGINT, SIGHUP and SIGTERM to the installed handlers through a self-pipe. The signal
 * handler writes the signal number as one byte, and a relay thread reads the bytes and calls a
 * snapshot of the handler list, newest first. The relay is a function-local static that the first
 * add starts. Its destructor restores the default dispositions and writes a zero byte, which the
 * thread takes as its stop.
 */
#include "platform/console/console_ctrl.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace win {

namespace {

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM};

// The write end is used by the signal handler, so it is a plain global.
volatile sig_atomic_t g_writeFd = -1;

extern "C" void OnConsoleSignal(int signalNumber) {
    // Saves errno because write inside the signal handler may change it under the interrupted
    // code.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (g_writeFd >= 0)
        [[maybe_unused]] ssize_t n = ::write(g_writeFd, &byte, 1);
    errno = saved;
}

class CRelay {
public:
    ~CRelay() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_thread.joinable())
            return;
        for (int sig : kSignals)
            ::signal(sig, SIG_DFL);
        const unsigned char stop = 0;
        [[maybe_unused]] ssize_t n = ::write(m_fds[1], &stop, 1);
        m_thread.join();
    }

    BOOL Change(PHANDLER_ROUTINE handler, bool add) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!add) {
            // Searches from the back, so removing a handler that was added twice erases only its
            // most recent copy.
            auto it = std::find(m_handlers.rbegin(), m_handlers.rend(), handler);
            if (it == m_handlers.rend())
                return 0;
            // std::next(it).base() is the forward iterator to the element that the reverse
            // iterator points at.
            m_handlers.erase(std::next(it).base());
            return 1;
        }
        if (!m_thread.joinable() && !Start())
            return 0;
        m_handlers.push_back(handler);
        return 1;
    }

private:
    bool Start() {
        if (::pipe2(m_fds, O_CLOEXEC) != 0)
            return false;
        // A full pipe drops a signal rather than blocking the handler.
        ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
        // The write end is published, and the reader thread started, before sigaction installs the
        // handler, so the handler never sees a closed pipe.
        g_writeFd = m_fds[1];
        m_thread = std::thread([this] { Run(); });
        struct sigaction action {};
        action.sa_handler = OnConsoleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int sig : kSignals)
            ::sigaction(sig, &action, nullptr);
        return true;
    }

    void Run() {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = ::read(m_fds[0], &byte, 1);
            if (n < 0 && errno == EINTR)
                continue;
            // A zero byte is the destructor's stop request; end of file or a read error also ends
            // the thread.
            if (n <= 0 || byte == 0)
                return;
            Deliver(byte);
        }
    }

    void Deliver(int signalNumber) {
        // Copies the list under the lock and calls the copy unlocked, so a handler that runs long
        // does not block Change.
        std::vector<PHANDLER_ROUTINE> handlers;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            handlers = m_handlers;
        }
        const uint32_t type = ConsoleCtrlTypeOfSignal(signalNumber);
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
            if ((*it)(type))
                return;
        // Nobody handled it: the default action, as Windows ends the process.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }

    std::mutex m_mutex;
    std::vector<PHANDLER_ROUTINE> m_handlers;
    int m_fds[2] = {-1, -1};
    std::thread m_thread;
};

CRelay& Relay() {
    static CRelay relay;
    return relay;
}

} // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    if (!handler)
        return 0;
    return Relay().Change(handler, add != 0);
}

uint32_t ConsoleCtrlTypeOfSignal(int signalNumber) {
    switch (signalNumber) {
    case SIGINT: return CTRL_C_EVENT;
    case SIGHUP: return CTRL_CLOSE_EVENT;
    case SIGTERM: return CTRL_SHUTDOWN_EVENT;
    default: return 0xFFFFFFFFu;
    }
}

} // namespace win
