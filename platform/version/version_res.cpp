/*
 * Keeps process-wide tables of registered module names and of version resources by file name, both
 * behind one mutex, and serves them through Windows-style calls. GetFileVersionInfoSize and
 * GetFileVersionInfo serialize a stored resource into a flat block on every call. VerQueryValue
 * then walks such a caller-held block without touching the tables. A module handle is the address
 * of a name inside the module set, so GetModuleFileName maps it back by comparing addresses.
 */
#include "platform/version/version_res.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace win {

namespace {

// Block layout: u32 total size, the 52-byte fixed record, u16 language,
// u16 code page, u32 item count, then per item: u32 name length, the name,
// u32 value length in characters with its NUL, padding to 2 bytes, the
// value in 16-bit units. Little-endian as the host writes it.
constexpr size_t HeaderSize = 4 + sizeof(VS_FIXEDFILEINFO) + 4 + 4;

// Guards both tables; GetModuleHandle(nullptr) and VerQueryValue read neither and take no lock.
std::mutex g_mutex;
std::map<std::string, SVersionResource>& Resources() {
    static std::map<std::string, SVersionResource> resources;
    return resources;
}
std::set<std::string>& Modules() {
    static std::set<std::string> modules;
    return modules;
}

// Returns the empty string when readlink fails, which GetModuleFileName reports as 0.
std::string ProgramFileName() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Handles are the addresses of the names in the module set, or this one
// for the running program.
const char g_programHandle = 0;

template <typename T>
void Put(std::vector<uint8_t>& out, const T& value) {
    // Copied in after a resize: g++ 12 at -O3 warns falsely on the insert of a byte range.
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

std::vector<uint8_t> BuildBlock(const SVersionResource& resource) {
    std::vector<uint8_t> out;
    // Placeholder for the total size, patched once the whole block is written.
    Put(out, uint32_t{0});
    Put(out, resource.fixed);
    Put(out, resource.language);
    Put(out, resource.codePage);
    Put(out, static_cast<uint32_t>(resource.strings.size()));
    for (const auto& [name, value] : resource.strings) {
        Put(out, static_cast<uint32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        Put(out, static_cast<uint32_t>(value.size() + 1));
        // Pads so the value starts at an even offset; VerQueryValue skips the same byte by testing
        // its own offset. For the test's resource, "Odd" leaves the offset at 75, padded to 76.
        if (out.size() % 2)
            out.push_back(0);
        for (char16_t unit : value)
            Put(out, unit);
        Put(out, char16_t{0});
    }
    auto total = static_cast<uint32_t>(out.size());
    std::memcpy(out.data(), &total, 4);
    return out;
}

bool ReadU32(const uint8_t* block, size_t size, size_t& at, uint32_t& value) {
    // Testing at > size first keeps size - at from wrapping below zero.
    if (at > size || size - at < 4)
        return false;
    std::memcpy(&value, block + at, 4);
    at += 4;
    return true;
}

} // namespace

void SetVersionResource(const std::string& moduleFileName, const SVersionResource& resource) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Resources()[moduleFileName] = resource;
}

void ClearVersionResources() {
    std::lock_guard<std::mutex> guard(g_mutex);
    Resources().clear();
}

void RegisterModule(const std::string& moduleName) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Modules().insert(moduleName);
}

HMODULE GetModuleHandle(const char* moduleName) {
    if (!moduleName)
        return &g_programHandle;
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = Modules().find(moduleName);
    // std::set nodes do not move, so the c_str pointer stays valid while the name stays in the
    // set.
    return it == Modules().end() ? nullptr : it->c_str();
}

uint32_t GetModuleFileName(HMODULE module, char* fileName, uint32_t size) {
    if (!module || !fileName || size == 0)
        return 0;
    std::string name;
    if (module == &g_programHandle) {
        name = ProgramFileName();
    } else {
        std::lock_guard<std::mutex> guard(g_mutex);
        // Linear scan by address; a pointer not handed out by GetModuleHandle matches nothing and
        // yields 0.
        for (const std::string& m : Modules())
            if (m.c_str() == module)
                name = m;
    }
    if (name.empty())
        return 0;
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(fileName, name.data(), n);
    fileName[n] = 0;
    return static_cast<uint32_t>(n);
}

uint32_t GetFileVersionInfoSize(const char* fileName) {
    if (!fileName)
        return 0;
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = Resources().find(fileName);
    // Builds the whole block only to measure it, so the size agrees with what GetFileVersionInfo
    // copies while the table is unchanged. The test's resource gives 64 header bytes, 16 for "Odd"
    // and 30 for "ProductName": 110.
    return it == Resources().end() ? 0 : static_cast<uint32_t>(BuildBlock(it->second).size());
}

bool GetFileVersionInfo(const char* fileName, uint32_t size, void* data) {
    if (!fileName || !data)
        return false;
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = Resources().find(fileName);
    if (it == Resources().end())
        return false;
    std::vector<uint8_t> block = BuildBlock(it->second);
    // A buffer even one byte short fails without writing anything.
    if (size < block.size())
        return false;
    std::memcpy(data, block.data(), block.size());
    return true;
}

bool VerQueryValue(const void* blockPtr, const char* subBlock, const void** value, uint32_t* length) {
    if (!blockPtr || !subBlock || !value || !length)
        return false;
    const auto* block = static_cast<const uint8_t*>(blockPtr);
    uint32_t size = 0;
    std::memcpy(&size, block, 4);
    // Rejects a stated size too small to hold the fixed record, translation and item count.
    if (size < HeaderSize)
        return false;
    const std::string path = subBlock;
    if (path == "\\") {
        *value = block + 4;
        *length = sizeof(VS_FIXEDFILEINFO);
        return true;
    }
    const size_t translation = 4 + sizeof(VS_FIXEDFILEINFO);
    if (path == "\\VarFileInfo\\Translation") {
        *value = block + translation;
        *length = 4;
        return true;
    }
    uint16_t language = 0, codePage = 0;
    std::memcpy(&language, block + translation, 2);
    std::memcpy(&codePage, block + translation + 2, 2);
    char head[40];
    // Only the block's own translation is accepted: 0x0409 and 1252 give
    // "\\StringFileInfo\\040904e4\\".
    std::snprintf(head, sizeof(head), "\\StringFileInfo\\%04x%04x\\", language, codePage);
    if (path.compare(0, std::strlen(head), head) != 0)
        return false;
    const std::string item = path.substr(std::strlen(head));

    size_t at = translation + 4;
    uint32_t count = 0;
    if (!ReadU32(block, size, at, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0, units = 0;
        // Each length is checked against the remaining stated size before the bytes it covers are
        // read.
        if (!ReadU32(block, size, at, nameLength) || size - at < nameLength)
            return false;
        std::string name(reinterpret_cast<const char*>(block + at), nameLength);
        at += nameLength;
        if (!ReadU32(block, size, at, units))
            return false;
        at += at % 2;
        // Dividing the remainder avoids overflowing units * 2 in the comparison.
        if (at > size || (size - at) / 2 < units)
            return false;
        if (name == item) {
            *value = block + at;
            *length = units;
            return true;
        }
        // Skips this value, NUL included, to reach the next item's name length.
        at += static_cast<size_t>(units) * 2;
    }
    return false;
}

} // namespace win
