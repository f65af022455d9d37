/*
 * Checks the WSAStartup and WSACleanup of platform/winsock.h: platform::SetWinSockHighestVersion
 * sets the highest version reported (0 gives 0x0202), and platform::GetWinSockStartups counts
 * startups not yet cleaned up. Each successful case cleans up again, so the count returns to where
 * it began.
 */
#include <gtest/gtest.h>

#include "platform/winsock.h"

namespace {

struct TCase {
    WORD requested;
    WORD highest;
    int result;
    WORD inUse;
};

TEST(WinSockStandIn, ReportsTheVersionInUse) {
    const TCase cases[] = {
        {0x0101, 0, 0, 0x0101},               // 1.1 on the usual stack
        {0x0202, 0, 0, 0x0202},               // 2.2
        {0x0303, 0, 0, 0x0202},               // above the highest: the highest
        {0x0101, 0x0001, 0, 0x0001},          // an old stack answers 1.0
        {0x0100, 0, WSAVERNOTSUPPORTED, 0},   // 0.1
    };
    for (const TCase& c : cases) {
        platform::SetWinSockHighestVersion(c.highest);
        const int before = platform::GetWinSockStartups();
        WSADATA data{};
        EXPECT_EQ(WSAStartup(c.requested, &data), c.result) << std::hex << c.requested;
        if (c.result == 0) {
            EXPECT_EQ(data.wVersion, c.inUse) << std::hex << c.requested;
            EXPECT_EQ(data.wHighVersion, c.highest ? c.highest : 0x0202);
            EXPECT_EQ(platform::GetWinSockStartups(), before + 1);
            EXPECT_EQ(WSACleanup(), 0);
        }
        EXPECT_EQ(platform::GetWinSockStartups(), before);
    }
    // Restores the default highest version so later tests see 0x0202.
    platform::SetWinSockHighestVersion(0);
    EXPECT_EQ(WSAStartup(0x0101, nullptr), WSAEFAULT);
}

TEST(WinSockStandIn, CleanupWithoutStartupFails) {
    // Requires every earlier startup in the run to have been cleaned up.
    ASSERT_EQ(platform::GetWinSockStartups(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(platform::GetWinSockStartups(), 0);
}

} // namespace
