/*
 * Checks that InitRegistryRootKeys fills the name-to-key list with the five predefined root keys,
 * each a distinct handle, and that calling it from eight threads at once lets every thread see all
 * five.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/registry_keys.h"

namespace {

TEST(RegistryRootKeys, TheFiveNamesGiveTheirPredefinedKeys) {
    hul::InitRegistryRootKeys();
    const hul::TRegistryRootKeys expected = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},   {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", HKEY_USERS}};
    EXPECT_EQ(hul::GetRegistryRootKeys(), expected);
    const std::set<HKEY> distinct = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                                     HKEY_CURRENT_CONFIG};
    EXPECT_EQ(distinct.size(), 5u);
    // 0x80000002 is the value HKEY_LOCAL_MACHINE has on Windows.
    EXPECT_EQ(HKEY_LOCAL_MACHINE->predefined, 0x80000002u);
}

TEST(RegistryRootKeys, ReadyForEveryThread) {
    std::vector<std::thread> threads;
    std::vector<size_t> sizes(8, 0);
    // Each thread writes only its own slot, so the vector needs no lock.
    for (size_t i = 0; i < sizes.size(); ++i)
        threads.emplace_back([&sizes, i] {
            hul::InitRegistryRootKeys();
            sizes[i] = hul::GetRegistryRootKeys().size();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sizes, std::vector<size_t>(8, 5));
}

} // namespace
