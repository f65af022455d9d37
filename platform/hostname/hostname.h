// Host-name services: the local host's name and the IPv4 addresses of a
// host. The identifier generator reads the first address of the local host;
// the socket layer resolves configured host names with the same calls.
// Both use the re-entrant resolver (getaddrinfo), so any thread may call
// them at once. Neither throws: a failed query gives an empty name or no
// entry. A lookup may take as long as the system's resolver does.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dez::sock {

// One IPv4 address as its 4 bytes in network order (a.b.c.d is {a, b, c, d}).
using TIPv4Address = std::array<uint8_t, 4>;

// What a host lookup gives: the host's (canonical) name and its IPv4
// addresses in the resolver's order, without duplicates. Owned by the caller.
struct CHostEntry {
    std::string name;
    std::vector<TIPv4Address> addresses;
};

// The local host's name (at most 255 bytes); "" when the query fails.
std::string GetHostName();

// The host entry of a dotted IPv4 text (taken as the address itself, no
// name query) or of a host name; null when the text is empty or the host
// cannot be resolved to an IPv4 address.
std::unique_ptr<CHostEntry> GetHostEntry(const std::string& host);

} // namespace dez::sock
