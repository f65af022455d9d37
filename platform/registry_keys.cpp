/*
 * Keeps the root-key table in static storage built by placement new and never destroyed.
 * g_filledAtStart fills it during static initialization, and call_once lets only the first
 * InitRegistryRootKeys call fill it while any concurrent caller waits.
 */
#include "platform/registry_keys.h"

#include <mutex>
#include <new>

namespace hul {

namespace {

// Never destroyed, so that code running at exit may still look a key up.
TRegistryRootKeys& Table() {
    alignas(TRegistryRootKeys) static unsigned char storage[sizeof(TRegistryRootKeys)];
    static TRegistryRootKeys* table = ::new (static_cast<void*>(storage)) TRegistryRootKeys();
    return *table;
}

std::once_flag g_filled;

[[maybe_unused]] const bool g_filledAtStart = (InitRegistryRootKeys(), true);

} // namespace

void InitRegistryRootKeys() {
    std::call_once(g_filled, [] {
        TRegistryRootKeys& table = Table();
        table["HKEY_CLASSES_ROOT"] = HKEY_CLASSES_ROOT;
        table["HKEY_CURRENT_USER"] = HKEY_CURRENT_USER;
        table["HKEY_LOCAL_MACHINE"] = HKEY_LOCAL_MACHINE;
        table["HKEY_USERS"] = HKEY_USERS;
        table["HKEY_CURRENT_CONFIG"] = HKEY_CURRENT_CONFIG;
    });
}

const TRegistryRootKeys& GetRegistryRootKeys() {
    // Filling here as well covers callers that run during static initialization, before
    // g_filledAtStart has been set.
    InitRegistryRootKeys();
    return Table();
}

} // namespace hul
