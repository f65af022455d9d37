// Host-name services: the local host's name and the IPv4 addresses of a
// host. The identifier generator reads the first address of the local host;
// the socket layer resolves configured host names with the same calls.
// Both use the re-entrant resolver (getaddrinfo), so any thread may call
// them at once. Neither throws: a failed query gives an empty name or no
// entry. A lookup may take as long as the system's resolver does.
// A dotted text is taken as the address itself, without a reverse query,
// so its entry's name is the text (never "not found" for want of a name).
// Tests install a lookup seam: a local host name and a table of names, so
// that no query leaves the process; set it before any thread looks up.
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

// The dotted text of an address ("127.0.0.1").
std::string FormatIPv4(const TIPv4Address& address);

// What the lookups answer while a seam is installed: GetHostName gives
// `hostName`; GetHostEntry of a name gives the table's entry (matched
// ignoring case) or null, of a dotted text the address as always.
struct CHostLookupSeam {
    std::string hostName;
    std::vector<CHostEntry> table;
};
// Installs the seam (copied); null goes back to the system's resolver.
void SetHostLookupSeam(const CHostLookupSeam* seam);

} // namespace dez::sock
