/*
 * Answers host-name queries from an installed seam or from the system. GetHostName and
 * GetHostEntry check the seam under one mutex and fall back to gethostname or getaddrinfo only
 * when no seam is set. A dotted IPv4 text bypasses the seam and is parsed numerically. The mutex
 * and the seam live on the heap and are never freed, so lookups made during static destruction
 * still find them.
 */
#include "platform/hostname/hostname.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <strings.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dez::sock {

namespace {

std::mutex& SeamMutex() {
    static auto* mutex = new std::mutex; // never destroyed: lookups may run at exit
    return *mutex;
}

std::optional<CHostLookupSeam>& Seam() {
    static auto* seam = new std::optional<CHostLookupSeam>;
    return *seam;
}

} // namespace

void SetHostLookupSeam(const CHostLookupSeam* seam) {
    std::lock_guard<std::mutex> guard(SeamMutex());
    if (seam)
        Seam() = *seam;
    else
        Seam().reset();
}

std::string FormatIPv4(const TIPv4Address& address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr raw{};
    std::memcpy(&raw.s_addr, address.data(), address.size());
    // If inet_ntop fails, the result is an empty string.
    return inet_ntop(AF_INET, &raw, text, sizeof(text)) ? text : "";
}

std::string GetHostName() {
    {
        std::lock_guard<std::mutex> guard(SeamMutex());
        if (Seam())
            return Seam()->hostName;
    }
    char name[256];
    if (gethostname(name, sizeof(name)) != 0)
        return "";
    name[sizeof(name) - 1] = '\0'; // truncation need not terminate
    return name;
}

std::unique_ptr<CHostEntry> GetHostEntry(const std::string& host) {
    // An embedded NUL would cut the text that the C calls receive, so such text is refused.
    if (host.empty() || host.find('\0') != std::string::npos)
        return nullptr;

    in_addr numeric{};
    const bool dotted = inet_pton(AF_INET, host.c_str(), &numeric) == 1;
    if (!dotted) {
        std::lock_guard<std::mutex> guard(SeamMutex());
        if (Seam()) {
            for (const CHostEntry& entry : Seam()->table)
                if (strcasecmp(entry.name.c_str(), host.c_str()) == 0 && !entry.addresses.empty())
                    return std::make_unique<CHostEntry>(entry);
            // With a seam installed, a name missing from the table is not found, and the system
            // resolver is never asked.
            return nullptr;
        }
    }

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one result per address, not per socket type
    hints.ai_flags = dotted ? AI_NUMERICHOST : AI_CANONNAME;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return nullptr;

    auto entry = std::make_unique<CHostEntry>();
    // Only a name lookup asks for the canonical name; a dotted text keeps its own text as the
    // name.
    entry->name = (!dotted && list->ai_canonname) ? list->ai_canonname : host;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr || ai->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        TIPv4Address bytes;
        std::memcpy(bytes.data(), &sin->sin_addr.s_addr, bytes.size());
        // getaddrinfo may list an address more than once, so duplicates are dropped while the
        // resolver's order is kept.
        if (std::find(entry->addresses.begin(), entry->addresses.end(), bytes) == entry->addresses.end())
            entry->addresses.push_back(bytes);
    }
    freeaddrinfo(list);
    if (entry->addresses.empty())
        return nullptr;
    return entry;
}

} // namespace dez::sock
