// The console adaptor: how the console loop reads keys and sends key
// sequences. The application creates it by the registry name of
// CConsoleAdaptor through its creator map (the Windows application
// registers CWinConsoleAdaptor). The Windows adaptor reads standard input
// with poll and read, so keys arrive from a terminal and from a pipe alike
// (`printf 'xq' | program`); on a terminal it switches off line buffering
// and echo while it exists, keeping Ctrl+C as a signal. Keys are bytes.
// An adaptor belongs to the thread that created it. At the end of the input
// no key is available any more; ReadKey then gives -1.
#pragma once

#include <termios.h>

#include <string>

#include "foundation/core/noncopyable.h"
#include "runtime/keyboard.h"

namespace dez::application {

class CConsoleAdaptor : public CNonCopyable {
public:
    // Not 0 when a key is waiting.
    virtual int IsKeyAvailable() = 0;
    // The next key, without echo; waits for one.
    virtual int ReadKey() = 0;
    virtual void SendKeys(const std::string&) {}
};

} // namespace dez::application

namespace hul::application {

class CWinConsoleAdaptor : public dez::application::CConsoleAdaptor {
public:
    // Reads the descriptor (standard input by default); not owned.
    explicit CWinConsoleAdaptor(int fd = 0);
    ~CWinConsoleAdaptor() override;

    int IsKeyAvailable() override;
    int ReadKey() override;
    // Each byte becomes one wide unit (bytes above 127 have no key here).
    void SendKeys(const std::string& text) override;

private:
    // 1 when a byte is buffered, 0 when none is waiting, -1 at the end.
    int Fill(int timeoutMs);

    int m_fd;
    int m_pending = -1;
    bool m_atEnd = false;
    bool m_restoreTerminal = false;
    termios m_savedTerminal{};
    hul::console::CKeySender m_keySender{0, 0};
};

} // namespace hul::application
