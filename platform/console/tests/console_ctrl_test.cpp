/*
 * Tests the relay end to end by raising real signals. The handlers log their calls into g_calls
 * under a mutex, and WaitForCalls blocks until enough calls arrive, because delivery happens on
 * the relay thread. The death test runs in a child process and checks that a signal no handler
 * takes kills the child with that same signal.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console/console_ctrl.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_cond;
std::vector<std::string> g_calls;

void Note(const std::string& call) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_calls.push_back(call);
    g_cond.notify_all();
}

win::BOOL Declining(uint32_t type) {
    Note("declining " + std::to_string(type));
    return 0;
}

win::BOOL Taking(uint32_t type) {
    Note("taking " + std::to_string(type));
    return 1;
}

std::vector<std::string> WaitForCalls(size_t count) {
    std::unique_lock<std::mutex> lock(g_mutex);
    // Waits at most five seconds and then returns whatever has arrived, so a missing call shows as
    // an unequal vector rather than a hang.
    g_cond.wait_for(lock, std::chrono::seconds(5), [&] { return g_calls.size() >= count; });
    std::vector<std::string> calls;
    calls.swap(g_calls);
    return calls;
}

} // namespace

TEST(ConsoleCtrl, SignalsReachTheHandlersLastInstalledFirst) {
    ASSERT_EQ(win::SetConsoleCtrlHandler(Taking, 1), 1);
    ASSERT_EQ(win::SetConsoleCtrlHandler(Declining, 1), 1);
    struct {
        int sig;
        uint32_t type;
    } cases[] = {{SIGINT, win::CTRL_C_EVENT}, {SIGHUP, win::CTRL_CLOSE_EVENT}, {SIGTERM, win::CTRL_SHUTDOWN_EVENT}};
    for (const auto& c : cases) {
        ASSERT_EQ(::raise(c.sig), 0);
        const std::string type = std::to_string(c.type);
        // Declining, added last, is called first and returns 0, so the call reaches Taking, which
        // returns 1 and ends the chain.
        EXPECT_EQ(WaitForCalls(2), (std::vector<std::string>{"declining " + type, "taking " + type}));
    }
    EXPECT_EQ(win::SetConsoleCtrlHandler(Declining, 0), 1);
    EXPECT_EQ(win::SetConsoleCtrlHandler(Declining, 0), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{"taking 0"});
    EXPECT_EQ(win::SetConsoleCtrlHandler(Taking, 0), 1);
    EXPECT_EQ(win::SetConsoleCtrlHandler(nullptr, 1), 0);
    EXPECT_EQ(win::ConsoleCtrlTypeOfSignal(SIGUSR1), 0xFFFFFFFFu);
}

TEST(ConsoleCtrlDeathTest, UnhandledSignalTakesItsDefaultAction) {
    // The threadsafe style re-executes the test binary for the child, so the relay thread in the
    // child is started fresh there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            win::SetConsoleCtrlHandler(Declining, 1);
            ::raise(SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}
