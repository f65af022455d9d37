// The start-up and clean-up of Windows Sockets, standing in for the
// system's socket library. POSIX sockets need no start-up, so the stand-in
// only keeps the count of start-ups that have not been cleaned up and
// reports the version in use the way the library does: the version asked
// for when the stack offers it (1.0 up to its highest, 2.2 unless a test
// lowers it), the stack's highest otherwise, which the caller must check;
// a request below 1.0 fails with WSAVERNOTSUPPORTED and a null record with
// WSAEFAULT. WSACleanup without an open start-up fails (SOCKET_ERROR,
// WSAGetLastError gives WSANOTINITIALISED). Any thread; the count is one
// process-wide atomic, the last error is per thread.
#pragma once

#include "platform/win_types.h"

constexpr int SOCKET_ERROR = -1;
constexpr int WSAEFAULT = 10014;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;

// A version word holds the major number in its low byte, the minor in its
// high byte.
constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }
constexpr BYTE LOBYTE(WORD w) { return static_cast<BYTE>(w & 0xFF); }
constexpr BYTE HIBYTE(WORD w) { return static_cast<BYTE>(w >> 8); }

struct WSADATA {
    WORD wVersion;     // the version in use
    WORD wHighVersion; // the highest version the stack offers
    char szDescription[257];
    char szSystemStatus[129];
};
using LPWSADATA = WSADATA*;

int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();

namespace platform {

// The stack's highest version (2.2 at start); 0 restores it.
void SetWinSockHighestVersion(WORD version);
// Start-ups not yet cleaned up.
int GetWinSockStartups();

} // namespace platform
