#include "platform/winsock.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr WORD kHighestVersion = MAKEWORD(2, 2);

std::atomic<WORD> g_highest{kHighestVersion};
std::atomic<int> g_startups{0};
thread_local int t_lastError = 0;

// Versions in the order of their major, then minor number.
int VersionOrder(WORD version) { return LOBYTE(version) * 256 + HIBYTE(version); }

} // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (!data)
        return WSAEFAULT;
    // Loaded once, so that the version chosen and the description text agree even if a test
    // changes the highest version meanwhile.
    const WORD highest = g_highest.load();
    if (LOBYTE(versionRequested) < 1)
        return WSAVERNOTSUPPORTED;
    data->wHighVersion = highest;
    // With the highest at 2.2 (order 2*256+2 = 514), a request for 3.0 (order 768) reports 2.2,
    // while a request for 1.1 (order 257) is kept.
    data->wVersion = VersionOrder(versionRequested) > VersionOrder(highest) ? highest : versionRequested;
    std::snprintf(data->szDescription, sizeof(data->szDescription), "WinSock %d.%d", LOBYTE(highest),
                  HIBYTE(highest));
    std::snprintf(data->szSystemStatus, sizeof(data->szSystemStatus), "Running");
    g_startups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int open = g_startups.load();
    // Decrements only while the count is positive. On a lost race, compare_exchange_weak reloads
    // open, so two cleanups racing for the last start-up leave the count at zero and one of them
    // fails.
    while (open > 0 && !g_startups.compare_exchange_weak(open, open - 1)) {
    }
    if (open <= 0) {
        t_lastError = WSANOTINITIALISED;
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAGetLastError() { return t_lastError; }

namespace platform {

void SetWinSockHighestVersion(WORD version) { g_highest.store(version ? version : kHighestVersion); }

int GetWinSockStartups() { return g_startups.load(); }

} // namespace platform
