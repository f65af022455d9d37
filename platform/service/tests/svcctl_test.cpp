// svcctl with the probe service: start, control, stop and query through
// the control manager, the dispatcher and a real service process.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "platform/service/tests/winsvc_test_util.h"

namespace {

using winsvc_test::CTempRegistry;
using winsvc_test::RunProgram;
using winsvc_test::SRun;

// Runs "svcctl <command> <name>" with this process's environment, so it uses the test's temporary
// registry and time-out.
SRun Svcctl(const std::string& command, const std::string& name = "Probe") {
    return RunProgram(SVCCTL_PATH, {command, name});
}

// Registers the probe program as the service's executable under the given name.
SRun CreateProbe(const std::string& name = "Probe") { return RunProgram(SVCCTL_PATH, {"create", name, PROBE_SERVICE_PATH}); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The padding copies svcctl's field layout, so a search matches a whole line prefix such as "STATE
// : 4  RUNNING".
std::string State(const char* text) { return std::string("STATE              : ") + text; }
std::string ExitCode(unsigned code) { return "WIN32_EXIT_CODE    : " + std::to_string(code) + " "; }

// Skips the 21-character label and parses the digits after it; no label gives 0, and std::stoul
// throws if no digits follow it.
unsigned Pid(const std::string& out) {
    size_t at = out.find("PID                : ");
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(out.substr(at + 21)));
}

// The probe's exit code is set to 42, so the stopped status after a run can be told apart from the
// never-started status checked first.
TEST(Svcctl, StartInterrogateStopQuery) {
    CTempRegistry registry;
    registry.Set("PROBE_LINGER_MS", "300");
    registry.Set("PROBE_EXIT_CODE", "42");
    ASSERT_EQ(CreateProbe().exitCode, 0);
    SRun query = Svcctl("query");
    EXPECT_TRUE(Has(query.out, State("1  STOPPED"))) << query.out;
    EXPECT_TRUE(Has(query.out, ExitCode(1077))) << query.out;

    SRun start = Svcctl("start");
    ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
    EXPECT_TRUE(Has(start.out, State("4  RUNNING"))) << start.out;
    EXPECT_NE(Pid(start.out), 0u);
    // A second start of a running service makes svcctl exit with status 1 and print the error
    // number on stderr.
    SRun again = Svcctl("start");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(Has(again.err, "error 1056:")) << again.err;

    SRun interrogate = Svcctl("interrogate");
    ASSERT_EQ(interrogate.exitCode, 0) << interrogate.err;
    EXPECT_TRUE(Has(interrogate.out, State("4  RUNNING")));
    query = Svcctl("query");
    EXPECT_TRUE(Has(query.out, State("4  RUNNING")));
    // The same PID shows the query saw the process started above, not a new one.
    EXPECT_EQ(Pid(query.out), Pid(start.out));

    SRun stop = Svcctl("stop");
    ASSERT_EQ(stop.exitCode, 0) << stop.out << stop.err;
    EXPECT_TRUE(Has(stop.out, State("1  STOPPED"))) << stop.out;
    EXPECT_TRUE(Has(stop.out, ExitCode(42))) << stop.out;
    // The stop waited for the process's own end, work after the dispatcher included.
    const std::string output = registry.Output();
    // The probe's log lists, in order, its main, each control it received, the dispatcher's return
    // and its end. It holds "end" only because stop waited for the process to exit.
    EXPECT_TRUE(Has(output, "main Probe\ncontrol 4\ncontrol 1\ndispatcher 1 0\nend\n")) << output;
    query = Svcctl("query");
    EXPECT_TRUE(Has(query.out, State("1  STOPPED")));
    EXPECT_TRUE(Has(query.out, ExitCode(42)));
    // Stopping an already stopped service is an error with its own number.
    SRun stopAgain = Svcctl("stop");
    EXPECT_TRUE(Has(stopAgain.err, "error 1062:")) << stopAgain.err;
}

// The log is checked after the second run, so it must still hold the first run's shutdown control.
TEST(Svcctl, ShutdownIsPassedOnAndAServiceCanRunAgain) {
    CTempRegistry registry;
    ASSERT_EQ(CreateProbe().exitCode, 0);
    ASSERT_EQ(Svcctl("start").exitCode, 0);
    SRun shutdown = Svcctl("shutdown");
    ASSERT_EQ(shutdown.exitCode, 0) << shutdown.err;
    EXPECT_TRUE(Has(shutdown.out, State("1  STOPPED")));
    ASSERT_EQ(Svcctl("start").exitCode, 0);
    ASSERT_EQ(Svcctl("stop").exitCode, 0);
    EXPECT_TRUE(Has(registry.Output(), "control 5\n")) << registry.Output();
}

TEST(Svcctl, AnUnansweredControlFailsWith1053) {
    // The control time-out is 300 ms while the probe's handler is set to take 1500 ms, so svcctl's
    // stop gives up before the answer comes.
    CTempRegistry registry("300");
    registry.Set("PROBE_HANDLER_MS", "1500");
    ASSERT_EQ(CreateProbe().exitCode, 0);
    ASSERT_EQ(Svcctl("start").exitCode, 0);
    SRun stop = Svcctl("stop");
    EXPECT_EQ(stop.exitCode, 1);
    EXPECT_TRUE(Has(stop.err, "error 1053: The service did not respond")) << stop.err;
    // The service was not ended: it answers late and stops by itself.
    EXPECT_TRUE(winsvc_test::WaitFor([] { return Has(Svcctl("query").out, State("1  STOPPED")); }));
}

// The probe never reports STOPPED. Once its process ends, the manager still records STOPPED, with
// the exit code checked below.
TEST(Svcctl, AServiceThatNeverReportsStoppedIsRecordedAsAborted) {
    CTempRegistry registry;
    registry.Set("PROBE_NO_STOP", "1");
    ASSERT_EQ(CreateProbe().exitCode, 0);
    ASSERT_EQ(Svcctl("start").exitCode, 0);
    SRun stop = Svcctl("stop");
    EXPECT_TRUE(Has(stop.out, State("1  STOPPED"))) << stop.out << stop.err;
    EXPECT_TRUE(Has(stop.out, ExitCode(1067))) << stop.out;
}

TEST(Svcctl, StartFailures) {
    // A 2000 ms time-out gives the start failures time to be detected.
    CTempRegistry registry("2000");
    // The program does not run the service it was started for.
    registry.Set("PROBE_NAME", "Another");
    ASSERT_EQ(CreateProbe().exitCode, 0);
    SRun start = Svcctl("start");
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_TRUE(Has(start.err, "error 1083:")) << start.err;
    // A program that is no service program ends without connecting.
    ASSERT_EQ(RunProgram(SVCCTL_PATH, {"create", "NoService", "/bin/true"}).exitCode, 0);
    start = Svcctl("start", "NoService");
    EXPECT_TRUE(Has(start.err, "error 1067:")) << start.err;
    EXPECT_TRUE(Has(Svcctl("start", "Missing").err, "error 1060:"));
    // An unknown command exits with status 2, apart from the status 1 of a failed service call.
    EXPECT_EQ(RunProgram(SVCCTL_PATH, {"bogus", "x"}).exitCode, 2);
}

// Delete while running only marks the service. A second delete and a create with the same name
// both fail until the stop removes the record, and then the create works again.
TEST(Svcctl, DeletingARunningServiceMarksItUntilItStops) {
    CTempRegistry registry;
    ASSERT_EQ(CreateProbe().exitCode, 0);
    ASSERT_EQ(Svcctl("start").exitCode, 0);
    ASSERT_EQ(Svcctl("delete").exitCode, 0);
    EXPECT_TRUE(Has(Svcctl("delete").err, "error 1072:"));
    EXPECT_TRUE(Has(CreateProbe().err, "error 1072:"));
    ASSERT_EQ(Svcctl("stop").exitCode, 0);
    EXPECT_TRUE(Has(Svcctl("query").err, "error 1060:"));
    EXPECT_EQ(CreateProbe().exitCode, 0);
}

// SIGKILL ends the probe without any stop report. The manager notices the death later, so WaitFor
// polls until the query shows the exit code and the STOPPED state.
TEST(Svcctl, TheServiceDiesWithoutStopping) {
    CTempRegistry registry;
    ASSERT_EQ(CreateProbe().exitCode, 0);
    SRun start = Svcctl("start");
    ASSERT_EQ(start.exitCode, 0);
    const unsigned pid = Pid(start.out);
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    EXPECT_TRUE(winsvc_test::WaitFor([] { return Has(Svcctl("query").out, ExitCode(1067)); }));
    EXPECT_TRUE(Has(Svcctl("query").out, State("1  STOPPED")));
}

} // namespace
