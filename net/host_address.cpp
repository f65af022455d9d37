/*
 * Resolves host names through GetHostEntry and uses only the first address of an entry, either as
 * dotted text or stored into a socket address record. Port lists are parsed and then bounded.
 */
#include "net/host_address.h"

#include <cstring>
#include <strings.h>

namespace dez::sock {

namespace {

void StoreAddress(TSocketAddress& address, const TIPv4Address& ip) {
    // Copies the address bytes as the entry stores them, with no byte-order conversion.
    std::memcpy(&address.sin_addr.s_addr, ip.data(), ip.size());
}

} // namespace

std::string GetHostAddress(const std::string& host) {
    std::unique_ptr<CHostEntry> entry = GetHostEntry(host);
    if (entry && strcasecmp(host.c_str(), "localhost") == 0)
        entry = GetHostEntry(entry->name);
    if (!entry)
        return "0.0.0.0";
    return FormatIPv4(entry->addresses.front());
}

bool MakeSocketAddress(TSocketAddress& address, const std::string& host, uint32_t port) {
    const std::unique_ptr<CHostEntry> entry = GetHostEntry(host);
    if (!entry)
        return false;
    address.sin_family = AF_INET;
    StoreAddress(address, entry->addresses.front());
    // The port is cut to 16 bits and put in network byte order.
    address.sin_port = htons(static_cast<uint16_t>(port));
    return true;
}

bool SetSocketHostAddress(TSocketAddress& address, const std::string& host) {
    const std::unique_ptr<CHostEntry> entry = GetHostEntry(host);
    if (!entry)
        return false;
    StoreAddress(address, entry->addresses.front());
    return true;
}

bool ParsePortRanges(const std::string& text, tools::CRangeSet& ports, CErrorArg error) {
    if (!ports.Parse(text, error))
        return false;
    // A parse failure returns before the limit check; both steps report through error.
    return ports.CheckLimits(1, 64000, error);
}

} // namespace dez::sock
