// The network-management calls of a Windows domain, standing in for the
// directory that lists a domain's machine accounts. Here the directory is
// a process-wide list of host names that a setting gives: the environment
// variable VORN_NETWORK_HOSTS (names separated by commas, read on first
// use) or SetNetworkHosts; empty by default. Each name is served as the
// machine account "NAME$" in the list's order.
// - NetGetDCName: with no hosts there is no domain controller
//   (NERR_DCNotFound); otherwise the controller "\\VORN-DC" of the one
//   domain, named by any domain (null or not).
// - NetQueryDisplayInformation: information level 2 only (machine
//   accounts, ERROR_INVALID_LEVEL otherwise), server null or the
//   controller's name (ERROR_BAD_NETPATH otherwise), up to the entries
//   requested from the index on; ERROR_MORE_DATA (234) while accounts
//   remain, NERR_Success (0) with the last. Each entry's next index is the
//   index to ask for next. The result is one block, freed by
//   NetApiBufferFree.
// Any thread: the list is copied under a lock for each call. Wide texts
// are 16-bit code units (char16_t).
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

using NET_API_STATUS = DWORD;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPBYTE = BYTE*;
using PVOID = void*;
using LPVOID = void*;

constexpr NET_API_STATUS NERR_Success = 0;
constexpr NET_API_STATUS ERROR_BAD_NETPATH = 53;
constexpr NET_API_STATUS ERROR_INVALID_PARAMETER = 87;
constexpr NET_API_STATUS ERROR_INVALID_LEVEL = 124;
constexpr NET_API_STATUS ERROR_MORE_DATA = 234;
constexpr NET_API_STATUS NERR_DCNotFound = 2453;

struct NET_DISPLAY_MACHINE {
    LPWSTR usri2_name;
    LPWSTR usri2_comment;
    DWORD usri2_flags;
    DWORD usri2_user_id;
    DWORD usri2_next_index;
};

NET_API_STATUS NetGetDCName(LPCWSTR serverName, LPCWSTR domainName, LPBYTE* buffer);
NET_API_STATUS NetQueryDisplayInformation(LPCWSTR serverName, DWORD level, DWORD index, DWORD entriesRequested,
                                          DWORD preferredMaximumLength, DWORD* returnedEntryCount,
                                          PVOID* sortedBuffer);
NET_API_STATUS NetApiBufferFree(LPVOID buffer);

namespace platform {

// Replaces the directory's host names (the setting's value).
void SetNetworkHosts(const std::vector<std::string>& hosts);
std::vector<std::string> GetNetworkHosts();
// Makes the query from the index `atIndex` on answer `code` (0 clears).
void SetNetworkDirectoryFault(DWORD atIndex, NET_API_STATUS code);

// Wide text of a byte text (each byte one code unit) and back.
std::u16string ToWide(const std::string& text);
std::string FromWide(const char16_t* text);

} // namespace platform
