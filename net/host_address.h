// Host names, addresses and port ranges of the socket layer. Lookups go
// through platform/hostname (GetHostEntry, GetHostName: thread-safe, a
// dotted text taken as the address itself); nothing here keeps state.
// Unresolved hosts give false or "0.0.0.0"; nothing throws.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/error.h"
#include "foundation/range_set.h"
#include "net/socket_api.h"
#include "platform/hostname/hostname.h"

namespace dez::sock {

// The dotted text of the host's first address; for "localhost" (any case)
// that of the entry found for its official name. "0.0.0.0" unresolved.
std::string GetHostAddress(const std::string& host);
// Family 2, the host's first address and the port; false (the record
// unchanged) when the host does not resolve.
bool MakeSocketAddress(TSocketAddress& address, const std::string& host, uint32_t port);
// The host's first address into the record; false when unresolved.
bool SetSocketHostAddress(TSocketAddress& address, const std::string& host);
// A comma list of ports and ranges, each from 1 to 64000.
bool ParsePortRanges(const std::string& text, tools::CRangeSet& ports, CErrorArg error = CErrorArg());

} // namespace dez::sock
