/*
 * Serves the domain calls from one process-wide host list kept in CDirectory. The list is read
 * from an environment setting the first time it is needed, unless SetNetworkHosts has already set
 * it. Each call copies the list and the injected fault under the mutex and builds its answer after
 * the lock is released. NetQueryDisplayInformation packs the entries and their names into one
 * malloc block, and NetGetDCName returns a malloc block too, so NetApiBufferFree needs only one
 * free for either result.
 */
#include "platform/net_directory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr const char* kControllerName = "\\\\VORN-DC";

// Setting `loaded` in SetNetworkHosts stops a later first read from replacing the given hosts with
// the environment's. A faultCode of 0 means no fault is injected.
struct CDirectory {
    std::mutex mutex;
    bool loaded = false;
    std::vector<std::string> hosts;
    DWORD faultIndex = 0;
    NET_API_STATUS faultCode = 0;
};

CDirectory& Directory() {
    static auto* directory = new CDirectory; // never destroyed
    return *directory;
}

// Trims spaces and tabs from each comma-separated item and drops items left empty, so " a, ,b "
// gives {"a", "b"}.
std::vector<std::string> SplitSetting(const char* text) {
    std::vector<std::string> hosts;
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            const size_t from = item.find_first_not_of(" \t");
            if (from != std::string::npos)
                hosts.push_back(item.substr(from, item.find_last_not_of(" \t") - from + 1));
            item.clear();
            if (*p == '\0')
                break;
        } else {
            item += *p;
        }
    }
    return hosts;
}

// Under the directory's lock.
void LoadSetting(CDirectory& dir) {
    if (dir.loaded)
        return;
    dir.loaded = true;
    if (const char* setting = std::getenv("VORN_NETWORK_HOSTS"))
        dir.hosts = SplitSetting(setting);
}

// Compares the narrowed forms, so the match is case-sensitive and units above 0xFF both compare as
// '?'.
bool SameWide(LPCWSTR a, const std::u16string& b) { return platform::FromWide(a) == platform::FromWide(b.c_str()); }

} // namespace

namespace platform {

void SetNetworkHosts(const std::vector<std::string>& hosts) {
    CDirectory& dir = Directory();
    std::lock_guard<std::mutex> guard(dir.mutex);
    dir.loaded = true;
    dir.hosts = hosts;
}

std::vector<std::string> GetNetworkHosts() {
    CDirectory& dir = Directory();
    std::lock_guard<std::mutex> guard(dir.mutex);
    LoadSetting(dir);
    return dir.hosts;
}

void SetNetworkDirectoryFault(DWORD atIndex, NET_API_STATUS code) {
    CDirectory& dir = Directory();
    std::lock_guard<std::mutex> guard(dir.mutex);
    dir.faultIndex = atIndex;
    dir.faultCode = code;
}

std::u16string ToWide(const std::string& text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (unsigned char c : text)
        wide += static_cast<char16_t>(c);
    return wide;
}

std::string FromWide(const char16_t* text) {
    std::string narrow;
    for (; text && *text; ++text)
        narrow += static_cast<char>(*text < 0x100 ? *text : '?');
    return narrow;
}

} // namespace platform

// The server and domain arguments are ignored, so any domain name finds the one controller.
NET_API_STATUS NetGetDCName(LPCWSTR, LPCWSTR, LPBYTE* buffer) {
    if (!buffer)
        return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    if (platform::GetNetworkHosts().empty())
        return NERR_DCNotFound;
    const std::u16string name = platform::ToWide(kControllerName);
    // Allocated with malloc so that the plain free in NetApiBufferFree releases it.
    auto* block = static_cast<char16_t*>(std::malloc((name.size() + 1) * sizeof(char16_t)));
    if (!block)
        return ERROR_INVALID_PARAMETER;
    std::memcpy(block, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *buffer = reinterpret_cast<LPBYTE>(block);
    return NERR_Success;
}

NET_API_STATUS NetQueryDisplayInformation(LPCWSTR serverName, DWORD level, DWORD index, DWORD entriesRequested,
                                          DWORD, DWORD* returnedEntryCount, PVOID* sortedBuffer) {
    if (!returnedEntryCount || !sortedBuffer)
        return ERROR_INVALID_PARAMETER;
    *returnedEntryCount = 0;
    *sortedBuffer = nullptr;
    if (level != 2)
        return ERROR_INVALID_LEVEL;
    if (serverName && !SameWide(serverName, platform::ToWide(kControllerName)))
        return ERROR_BAD_NETPATH;

    std::vector<std::string> hosts;
    DWORD faultIndex = 0;
    NET_API_STATUS faultCode = 0;
    {
        CDirectory& dir = Directory();
        std::lock_guard<std::mutex> guard(dir.mutex);
        LoadSetting(dir);
        hosts = dir.hosts;
        faultIndex = dir.faultIndex;
        faultCode = dir.faultCode;
    }
    // The fault is checked before the range, so a fault at index 0 fails every query, including
    // one past the end.
    if (faultCode != 0 && index >= faultIndex)
        return faultCode;
    // An index at or past the end succeeds with no entries and a null buffer.
    if (index >= hosts.size())
        return NERR_Success;

    // With 5 hosts and index 3, a request for 10 gives 2 entries and NERR_Success, while a request
    // for 1 gives 1 entry and ERROR_MORE_DATA.
    DWORD count = static_cast<DWORD>(hosts.size() - index);
    if (count > entriesRequested)
        count = entriesRequested;
    // One block: the entries, then their names ("NAME$" and NUL) behind them.
    size_t bytes = count * sizeof(NET_DISPLAY_MACHINE);
    for (DWORD i = 0; i < count; ++i)
        bytes += (hosts[index + i].size() + 2) * sizeof(char16_t);
    // A request for 0 entries makes `bytes` 0, and one byte is still allocated so that the caller
    // receives a block it can free.
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block)
        return ERROR_INVALID_PARAMETER;
    auto* entries = static_cast<NET_DISPLAY_MACHINE*>(block);
    auto* text = reinterpret_cast<char16_t*>(entries + count);
    for (DWORD i = 0; i < count; ++i) {
        const std::u16string name = platform::ToWide(hosts[index + i] + "$");
        std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        // The entry for host index 2 gets user id 1002 and next index 3, which is the index to ask
        // for next.
        new (&entries[i]) NET_DISPLAY_MACHINE{text, nullptr, 0, index + i + 1000, index + i + 1};
        text += name.size() + 1;
    }
    *returnedEntryCount = count;
    *sortedBuffer = block;
    return index + count < hosts.size() ? ERROR_MORE_DATA : NERR_Success;
}

NET_API_STATUS NetApiBufferFree(LPVOID buffer) {
    std::free(buffer);
    return NERR_Success;
}
