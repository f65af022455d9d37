/*
 * Tests for the console side of the application: reading keys through the console adaptor, the
 * console loop that echoes keys and stops on q, the console control handler, and the application
 * classes that register the console interfaces. A pipe's read end stands in for standard input,
 * and CPipeAdaptorCreator makes the application build its adaptor on that end. Time stamps in
 * captured standard output are masked so the expected text can be compared exactly, while log
 * lines come from a capture target swapped into the application's log object.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "foundation/core/exception.h"
#include "foundation/factory.h"
#include "platform/desktop/desktop.h"
#include "runtime/console_adaptor.h"
#include "runtime/console_colour.h"
#include "runtime/console_control.h"
#include "runtime/console_loop.h"
#include "runtime/module_version.h"
#include "runtime/multi_task_app.h"
#include "runtime/task_manager.h"
#include "runtime/tests/test_env.h"
#include "runtime/tests/trace_capture.h"
#include "runtime/win_application.h"

using vorn_test::CCaptureTarget;
using vorn_test::CTargetSwap;

namespace {

const std::string kStop = "To stop, press 'q'...\n";

// A pipe whose read end stands in for standard input.
class CPipe {
public:
    // If pipe fails both ends become -1, so CloseWriter and the destructor skip them.
    CPipe() {
        if (::pipe(m_fds) != 0)
            m_fds[0] = m_fds[1] = -1;
    }
    ~CPipe() {
        CloseWriter();
        if (m_fds[0] >= 0)
            ::close(m_fds[0]);
    }
    int Reader() const { return m_fds[0]; }
    void Write(const std::string& bytes) { ASSERT_EQ(::write(m_fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // Closing the writer is how a test ends the input; setting -1 makes a later close, as from the
    // destructor, do nothing.
    void CloseWriter() {
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
        m_fds[1] = -1;
    }

private:
    int m_fds[2];
};

// Every adaptor the application creates through this creator reads from the same descriptor.
class CPipeAdaptorCreator : public dez::TInterfaceCreator<dez::application::CConsoleAdaptor> {
public:
    explicit CPipeAdaptorCreator(int fd) : m_fd(fd) {}
    dez::application::CConsoleAdaptor* Create() override { return new hul::application::CWinConsoleAdaptor(m_fd); }

private:
    int m_fd;
};

void UsePipe(dez::application::CApplication& app, const CPipe& pipe) {
    app.RegisterCreator<dez::application::CConsoleAdaptor>(std::make_shared<CPipeAdaptorCreator>(pipe.Reader()));
}

// Every time stamp as "T".
std::string MaskStamps(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        // A stamp counts only when a bar follows its 12 characters, and those 12 characters become
        // a single T.
        if (vorn_test::IsTimeStamp(text, at) && at + 12 < text.size() && text[at + 12] == '|') {
            out += "T";
            at += 12;
        } else {
            out += text[at++];
        }
    }
    return out;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Overlapping matches are counted, since each search resumes one character after the last hit.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(ConsoleAdaptor, ReadsKeysFromAPipe) {
    CPipe pipe;
    hul::application::CWinConsoleAdaptor adaptor(pipe.Reader());
    // IsKeyAvailable only peeks, bytes above 127 come back as unsigned values, and after the
    // writer closes no key is reported and ReadKey returns -1.
    EXPECT_EQ(adaptor.IsKeyAvailable(), 0);
    pipe.Write("x\xffq");
    ASSERT_NE(adaptor.IsKeyAvailable(), 0);
    EXPECT_NE(adaptor.IsKeyAvailable(), 0); // asking again keeps the key
    EXPECT_EQ(adaptor.ReadKey(), 'x');
    EXPECT_EQ(adaptor.ReadKey(), 0xff);
    EXPECT_EQ(adaptor.ReadKey(), 'q');
    pipe.CloseWriter();
    EXPECT_EQ(adaptor.IsKeyAvailable(), 0);
    EXPECT_EQ(adaptor.ReadKey(), -1);

    // Key sequences go to the key sender without message pumping.
    win::TakeDesktopRecord();
    // Each character is sent as a key down and key up pair; the tilde is sent with key code 13.
    adaptor.SendKeys("a~");
    EXPECT_EQ(win::TakeDesktopRecord(), (std::vector<std::string>{"keydown vk=65 scan=30", "keyup vk=65 scan=30",
                                                                   "keydown vk=13 scan=28", "keyup vk=13 scan=28"}));
}

TEST(ConsoleLoop, EchoesKeysAndStopsOnQ) {
    hul::application::CApplication app;
    CPipe pipe;
    UsePipe(app, pipe);
    pipe.Write("xq");
    testing::internal::CaptureStdout();
    // With false the loop runs the stop itself: the prompt, then the echoed key with its code, the
    // prompt again and a bell on q, and the stop message exactly once.
    const int result = app.RunConsole(false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(app.IsStopping());
    EXPECT_EQ(MaskStamps(out).rfind("T|i|" + kStop + "\r\nT|i|(x=120) " + kStop + "\x07\r\n", 0), 0u) << out;
    EXPECT_EQ(Count(out, "APPLICATION HAS STOPPED"), 1u) << out;
}

TEST(ConsoleLoop, RequestOnlyLeavesTheStopToTheCaller) {
    hul::application::CApplication app;
    CPipe pipe;
    UsePipe(app, pipe);
    pipe.Write("Q");
    testing::internal::CaptureStdout();
    // With true the loop only requests the stop, so just the first prompt appears; a capital Q
    // ends the loop too.
    EXPECT_EQ(app.RunConsole(true), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(app.IsStopping());
    EXPECT_EQ(MaskStamps(out), "T|i|" + kStop + "\r\n");
}

TEST(ConsoleLoop, QOfAStoppingApplicationReturnsAtOnce) {
    hul::application::CApplication app;
    CPipe pipe;
    UsePipe(app, pipe);
    pipe.Write("q");
    // A stop requested before the loop makes q return without running the stop, so no stop message
    // is written.
    app.RequestStop();
    testing::internal::CaptureStdout();
    EXPECT_EQ(app.RunConsole(false), 0);
    EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), "APPLICATION HAS STOPPED"), 0u);
}

TEST(ConsoleLoop, WithoutAdaptor) {
    dez::application::CApplication app;
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);
    testing::internal::CaptureStdout();
    // Without a registered adaptor the loop logs an error line, returns 1 and requests no stop.
    EXPECT_EQ(dez::application::RunConsole(app, false), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(HasLine(capture->Lines(), "|!!! Console adaptor is not available")) << capture->Lines().size();
    EXPECT_FALSE(app.IsStopping());
}

TEST(ConsoleControl, HandlerWritesTheSignalAndRequestsTheStop) {
    // With no application the handler still answers 1. Each case builds its own application
    // because the handler requests its stop; types without a name are logged as a question mark.
    EXPECT_EQ(hul::application::ConsoleCtrlHandler(0), 1); // no application: only answered
    struct {
        uint32_t type;
        const char* text;
    } cases[] = {{0, "Control+C"}, {1, "Control+Break"}, {2, "Application Closing"}, {5, "Logoff"},
                 {6, "Shutdown"},  {3, "?"},             {4, "?"},                   {99, "?"}};
    for (const auto& c : cases) {
        dez::application::CApplication app;
        auto capture = std::make_shared<CCaptureTarget>();
        CTargetSwap swap(app.GetLogObject(), capture);
        EXPECT_EQ(hul::application::ConsoleCtrlHandler(c.type), 1);
        EXPECT_TRUE(app.IsStopping());
        EXPECT_TRUE(HasLine(capture->Lines(), std::string("Console signal '") + c.text + "' has been catched"))
            << c.text;
    }
}

TEST(ConsoleControl, CtrlCEndsTheConsoleLoop) {
    hul::application::CApplication app;
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);
    CPipe pipe;
    UsePipe(app, pipe);
    std::atomic<bool> done{false};
    // The delay lets the loop start before SIGINT is raised; if the loop has not ended after about
    // ten more seconds, RequestStop ends it instead.
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::kill(::getpid(), SIGINT);
        // Bounded: without the signal the loop still ends.
        for (int i = 0; i < 100 && !done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done.load())
            app.RequestStop();
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(app.RunConsole(false), 0);
    done = true;
    signaller.join();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(HasLine(capture->Lines(), "Console signal 'Control+C' has been catched"));
    EXPECT_TRUE(HasLine(capture->Lines(), "APPLICATION HAS STOPPED"));
}

TEST(WinApplication, RegistersTheConsoleInterfaces) {
    hul::application::CApplication app;
    EXPECT_TRUE(app.IsConstructionComplete());
    std::unique_ptr<dez::console::IColour> colour(app.CreateObject<dez::console::IColour>());
    EXPECT_NE(dynamic_cast<hul::console::IWColour*>(colour.get()), nullptr);
    std::unique_ptr<dez::application::CConsoleAdaptor> adaptor(app.CreateObject<dez::application::CConsoleAdaptor>());
    EXPECT_NE(dynamic_cast<hul::application::CWinConsoleAdaptor*>(adaptor.get()), nullptr);
    const std::string file = app.GetModuleFileName();
    // The module file name must be the test binary and the application path its directory.
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "runtime_tests");
    EXPECT_EQ(app.GetApplicationPath(), file.substr(0, file.rfind('/')));

    dez::TVersionMap versions;
    versions["stale"] = "x";
    app.GetModuleVersionInfo(versions);
    // GetModuleVersionInfo clears the map before filling it, so the stale entry is gone.
    EXPECT_EQ(versions.count("stale"), 0u);
    EXPECT_EQ(versions["Library Version HUL"], "1.91.8.100 (22.06.2021 {}) -=***=-");
    EXPECT_EQ(versions.count("Comments"), 1u);

    // The two false arguments leave construction incomplete.
    hul::application::CApplication incomplete(false, false);
    EXPECT_FALSE(incomplete.IsConstructionComplete());
}

TEST(MultiTaskApp, EquipsTheApplicationAndIsSingle) {
    hul::application::CMultiTaskApp app;
    EXPECT_TRUE(app.IsConstructionComplete());
    EXPECT_NE(app.GetSubsystem<dez::tm::CTaskManagerSub>(), nullptr);
    std::unique_ptr<dez::console::IColour> colour(app.CreateObject<dez::console::IColour>());
    EXPECT_NE(dynamic_cast<hul::console::IWColour*>(colour.get()), nullptr);
    try {
        // A second multi-task application throws CException with code 1 while the first exists,
        // and the global application pointer stays on the first one.
        hul::application::CMultiTaskApp second;
        ADD_FAILURE() << "a second multi-task application was built";
    } catch (const dez::CException& e) {
        EXPECT_STREQ(e.what(), "Only one instance of the Application is allowed");
        EXPECT_EQ(e.GetCode(), 1u);
    }
    EXPECT_EQ(dez::application::GetApplicationPtr(), &app);
    app.Stop();
}
