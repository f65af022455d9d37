/*
 * Tests registering the socket subsystem in its plain form, CSocketSub, and its WinSock form,
 * CWinSockSub. A registration adds one subsystem that can be found by the base type and by the
 * base class name, and it brings in the message processor. The WinSock form starts the platform's
 * socket library once, and a stop or the application's end gives that startup back. A plain
 * subsystem registered first keeps the WinSock form out. The fixture requires no outstanding
 * startups and a zero process-wide startup counter before each test, and afterwards sets the
 * highest version back to 0 and checks the startups are back to zero.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/tests/test_support.h"
#include "foundation/type_name.h"
#include "net/message_processor.h"
#include "net/socket_sub.h"
#include "platform/winsock.h"
#include "runtime/application.h"
#include "runtime/multi_task_app.h"
#include "runtime/task_manager.h"

namespace {

using dez::application::CApplication;
using dez::sock::CSocketSub;

class SocketSub : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::GetWinSockStartups(), 0);
        // An increment that gives 1 proves the counter was 0; the decrement puts it back.
        ASSERT_EQ(hul::GetWinSockStartupCounter().Increment(), 1);
        hul::GetWinSockStartupCounter().Decrement();
    }
    void TearDown() override {
        platform::SetWinSockHighestVersion(0);
        EXPECT_EQ(platform::GetWinSockStartups(), 0);
    }
};

TEST_F(SocketSub, RegisterAddsAStartedWindowsSubsystemOnce) {
    CApplication app;
    CWinSockSub::Register();
    auto found = app.FindSubsystem<CSocketSub>();
    ASSERT_TRUE(found);
    EXPECT_TRUE(std::dynamic_pointer_cast<CWinSockSub>(found));
    // Either form is found under CSocketSub's class name.
    EXPECT_EQ(app.FindSubsystemByName(dez::GetClassName<CSocketSub>()), found);
    EXPECT_EQ(platform::GetWinSockStartups(), 1);

    // Later registrations of either form keep the first subsystem and start nothing more.
    CWinSockSub::Register();
    CSocketSub::Register();
    EXPECT_EQ(app.FindSubsystem<CSocketSub>(), found);
    EXPECT_EQ(platform::GetWinSockStartups(), 1);
    found.reset();

    // Stopping the application gives the startup back and removes the subsystem.
    app.Stop();
    EXPECT_EQ(platform::GetWinSockStartups(), 0);
    EXPECT_FALSE(app.FindSubsystem<CSocketSub>());
}

TEST_F(SocketSub, EitherFormMakesSureTheMessageProcessorExists) {
    for (int windows = 0; windows < 2; ++windows) {
        CApplication app;
        if (windows)
            CWinSockSub::Register();
        else
            CSocketSub::Register();
        EXPECT_TRUE(app.GetSubsystem<dez::message::CMessageProcessorSub>());
        app.Stop();
    }
}

TEST_F(SocketSub, APlainSubsystemStartsNothingAndKeepsTheWindowsFormOut) {
    CApplication app;
    CSocketSub::Register();
    CWinSockSub::Register();
    auto found = app.FindSubsystem<CSocketSub>();
    ASSERT_TRUE(found);
    EXPECT_FALSE(std::dynamic_pointer_cast<CWinSockSub>(found));
    EXPECT_EQ(platform::GetWinSockStartups(), 0);
}

TEST_F(SocketSub, RegisterWithoutApplicationThrows) {
    // Register needs an application object; without one it throws with this text and code 1.
    dez::test::ExpectThrow([] { CWinSockSub::Register(); }, "Application object has been not defined", 1);
    dez::test::ExpectThrow([] { CSocketSub::Register(); }, "Application object has been not defined", 1);
}

TEST_F(SocketSub, OnlyTheFirstStartupStartsAndTheLastStopCleansUp) {
    CWinSockSub first, second;
    dez::CError error;
    EXPECT_TRUE(first.Startup(error));
    // Only the first startup starts the library; a later one returns false without setting an
    // error, and its stop gives nothing back.
    EXPECT_FALSE(second.Startup(error));
    EXPECT_FALSE(error.IsError());
    EXPECT_EQ(platform::GetWinSockStartups(), 1);
    second.StopSubsystem();
    EXPECT_EQ(platform::GetWinSockStartups(), 1);
    first.StopSubsystem();
    EXPECT_EQ(platform::GetWinSockStartups(), 0);
    // A second stop gives nothing back twice.
    first.StopSubsystem();
    // The counter still increments to 1, so the repeated stop did not drive it below zero.
    EXPECT_EQ(hul::GetWinSockStartupCounter().Increment(), 1);
    hul::GetWinSockStartupCounter().Decrement();
}

TEST_F(SocketSub, AnotherVersionIsReported) {
    // With 1.0 as the highest version, Startup fails with code 1, yet the library counts as
    // started and needs the stop below.
    platform::SetWinSockHighestVersion(MAKEWORD(1, 0));
    CWinSockSub sub;
    dez::CError error;
    EXPECT_FALSE(sub.Startup(error));
    EXPECT_STREQ(error.GetText(), "Wrong version of WinSock, 1.1 is requered");
    EXPECT_EQ(error.GetCode(), 1u);
    // Started all the same, so cleaned up by the stop.
    EXPECT_EQ(platform::GetWinSockStartups(), 1);
    sub.StopSubsystem();
}

TEST_F(SocketSub, DestroyedWithoutStopGivesItsStartupBack) {
    {
        CApplication app;
        CWinSockSub::Register();
        EXPECT_EQ(platform::GetWinSockStartups(), 1);
    }
    // A first startup succeeding again shows the destroyed application gave its startup back; an
    // outstanding one would make this return false.
    CWinSockSub sub;
    EXPECT_TRUE(sub.Startup());
    sub.StopSubsystem();
}

TEST_F(SocketSub, TheMultiTaskApplicationAddsItAfterTheTaskManager) {
    hul::application::CMultiTaskApp app;
    EXPECT_TRUE(app.GetSubsystem<dez::tm::CTaskManagerSub>());
    // The multi-task application registers the WinSock form itself, next to its task manager.
    EXPECT_TRUE(std::dynamic_pointer_cast<CWinSockSub>(app.FindSubsystem<CSocketSub>()));
    EXPECT_EQ(platform::GetWinSockStartups(), 1);
    app.Stop();
    EXPECT_EQ(platform::GetWinSockStartups(), 0);
}

} // namespace
