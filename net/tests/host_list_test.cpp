/*
 * Tests host-list lookup for the socket subsystems and the host filter. The WinSock-based
 * subsystem reads hosts from a platform network directory that each test fills through platform
 * setters, optionally with a fault after a given count. TearDown clears the list and the fault so
 * tests do not see each other's directory. FilterHosts is tested on its own against a fixed set.
 */
#include <gtest/gtest.h>

#include "foundation/string_format.h"
#include "net/socket_sub.h"
#include "platform/net_directory.h"
#include "runtime/tests/task_fixture.h"

namespace {

using dez::sock::THostSet;

class HostList : public ::testing::Test {
protected:
    void TearDown() override {
        // Empties the fake directory and turns its fault off, so later tests start with no hosts
        // and no error.
        platform::SetNetworkHosts({});
        platform::SetNetworkDirectoryFault(0, 0);
    }
    // Supplies the running application whose trace lines m_app.Count searches.
    vorn_test::CTaskApp m_app;
};

// The base subsystem reports, rather than throws, that it has no host lookup, and returns false
// with error code 1.
TEST_F(HostList, TheBaseSubsystemHasNone) {
    dez::sock::CSocketSub sub;
    THostSet hosts;
    dez::CError error;
    EXPECT_FALSE(sub.GetHostList(hosts, nullptr, error));
    EXPECT_STREQ(error.GetText(), "GetHostList not implemented");
    EXPECT_EQ(error.GetCode(), 1u);
}

TEST_F(HostList, NoDomainControllerFails) {
    CWinSockSub sub;
    THostSet hosts;
    dez::CError error;
    // With no hosts set, no domain controller is found. With a domain name given, the error text
    // names that domain in quotes.
    EXPECT_FALSE(sub.GetHostList(hosts, nullptr, error));
    EXPECT_STREQ(error.GetText(), "Error in ::NetGetDCName()");
    EXPECT_FALSE(sub.GetHostList(hosts, "CORP", error));
    EXPECT_STREQ(error.GetText(), "Error in ::NetGetDCName() for domain \"CORP\"");
    EXPECT_EQ(error.GetCode(), 1u);
}

TEST_F(HostList, ReadsTheDomainInBatchesOf1000) {
    std::vector<std::string> names;
    // Names run PC0000 to PC2499; the format pads each to four digits.
    for (int i = 0; i < 2500; ++i)
        names.push_back(dez::Format("PC%04d", i));
    platform::SetNetworkHosts(names);
    CWinSockSub sub;
    // The set is added to, not replaced: "KEPT" survives and is counted in the total.
    THostSet hosts = {"KEPT"};
    EXPECT_TRUE(sub.GetHostList(hosts, nullptr));
    EXPECT_EQ(hosts.size(), 2501u);
    EXPECT_TRUE(hosts.count("PC0000"));
    EXPECT_TRUE(hosts.count("PC2499"));
    EXPECT_TRUE(hosts.count("KEPT"));
    // The progress traces count the whole set, "KEPT" included. So after batches of 1000, 1000 and
    // 500, the counts are 1001, 2001 and 2501.
    for (const char* found : {"FOUND 1001 HOSTS...", "FOUND 2001 HOSTS...", "FOUND 2501 HOSTS..."})
        EXPECT_EQ(m_app.Count(found), 1u) << found;
    EXPECT_EQ(m_app.Count("GetHostList: DomainControllerName=\\\\VORN-DC"), 1u);
}

TEST_F(HostList, AnEnumerationErrorKeepsWhatWasFound) {
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i)
        names.push_back(dez::Format("H%d", i));
    platform::SetNetworkHosts(names);
    // The fake directory fails with code 59 once 1000 names have been returned.
    platform::SetNetworkDirectoryFault(1000, 59);
    CWinSockSub sub;
    THostSet hosts;
    // An error partway through still returns true, with the hosts read before it.
    EXPECT_TRUE(sub.GetHostList(hosts, nullptr));
    EXPECT_EQ(hosts.size(), 1000u);
    EXPECT_EQ(m_app.Count("NetQueryDisplayInformation returned error code=59"), 1u);
}

// Entries with '*' are matched against the known hosts regardless of case ("pc*" finds PC1 and
// PC2), while plain names such as SERVER1 are added even if unknown. An empty filter gives every
// host.
TEST(FilterHosts, NamesPatternsAndTheEmptyFilter) {
    const THostSet all = {"PC1", "PC2", "LAPTOP"};
    struct {
        THostSet filter;
        THostSet expected;
    } cases[] = {
        {{"PC*", "SERVER1"}, {"PC1", "PC2", "SERVER1"}},
        {{}, {"PC1", "PC2", "LAPTOP"}},
        {{"pc*"}, {"PC1", "PC2"}},
        {{"*TOP", "*1"}, {"LAPTOP", "PC1"}},
        {{"NONE*"}, {}},
    };
    for (const auto& c : cases) {
        THostSet out;
        // The return value is the number of hosts written to out.
        EXPECT_EQ(dez::sock::FilterHosts(all, c.filter, out), c.expected.size());
        EXPECT_EQ(out, c.expected);
    }
}

} // namespace
