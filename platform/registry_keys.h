// The predefined root keys of the Windows registry, standing in for the
// system's handles of those names, and the process-wide table from the
// root-key names to them that the service host's registry calls use. The
// handles are constants; the table is filled once, before main or on its
// first use from any thread, and then only read. Fails only by running out
// of memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct HKEY__ {
    uint32_t predefined;
};
using HKEY = HKEY__*;

namespace platform {
inline constinit HKEY__ g_predefinedKeys[5] = {{0x80000000u}, {0x80000001u}, {0x80000002u}, {0x80000003u},
                                               {0x80000005u}};
} // namespace platform

inline constexpr HKEY HKEY_CLASSES_ROOT = &platform::g_predefinedKeys[0];
inline constexpr HKEY HKEY_CURRENT_USER = &platform::g_predefinedKeys[1];
inline constexpr HKEY HKEY_LOCAL_MACHINE = &platform::g_predefinedKeys[2];
inline constexpr HKEY HKEY_USERS = &platform::g_predefinedKeys[3];
inline constexpr HKEY HKEY_CURRENT_CONFIG = &platform::g_predefinedKeys[4];

namespace hul {

using TRegistryRootKeys = std::map<std::string, HKEY>;

// Fills the table with the five root-key names; only the first call does
// anything.
void InitRegistryRootKeys();
// The filled table.
const TRegistryRootKeys& GetRegistryRootKeys();

} // namespace hul
