/*
 * Exercises the version-resource calls end to end. A module is registered and its name read back,
 * then a resource is stored, copied out as a block and queried by path, including after the
 * block's size field is shrunk. The table is process-wide, so the test clears it at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/version/version_res.h"

TEST(VersionRes, ModulesAndFileNames) {
    EXPECT_NE(win::GetModuleHandle(nullptr), nullptr);
    EXPECT_EQ(win::GetModuleHandle("plugin.dll"), nullptr);
    win::RegisterModule("plugin.dll");
    win::HMODULE plugin = win::GetModuleHandle("plugin.dll");
    ASSERT_NE(plugin, nullptr);
    char name[8];
    // The 10-character name is cut to sizeof(name) - 1 = 7 characters plus a NUL.
    EXPECT_EQ(win::GetModuleFileName(plugin, name, sizeof(name)), 7u);
    EXPECT_STREQ(name, "plugin.");
    EXPECT_EQ(win::GetModuleFileName(nullptr, name, sizeof(name)), 0u);
    char program[4096];
    EXPECT_GT(win::GetModuleFileName(win::GetModuleHandle(nullptr), program, sizeof(program)), 0u);
    EXPECT_EQ(program[0], '/');
}

TEST(VersionRes, BlockQueries) {
    EXPECT_EQ(win::GetFileVersionInfoSize("a.dll"), 0u);
    win::SVersionResource resource;
    resource.fixed.dwProductVersionLS = 77;
    resource.strings["ProductName"] = u"Node";
    // "Odd" sorts before "ProductName" in the map, so a query for ProductName must first step over
    // this item.
    resource.strings["Odd"] = u"x";
    win::SetVersionResource("a.dll", resource);
    uint32_t size = win::GetFileVersionInfoSize("a.dll");
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    EXPECT_FALSE(win::GetFileVersionInfo("a.dll", size - 1, block.data()));
    ASSERT_TRUE(win::GetFileVersionInfo("a.dll", size, block.data()));

    const void* value = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(win::VerQueryValue(block.data(), "\\", &value, &length));
    EXPECT_EQ(length, 52u);
    win::VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof(fixed));
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwProductVersionLS, 77u);

    ASSERT_TRUE(win::VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    EXPECT_EQ(length, 4u);
    uint8_t translation[4];
    std::memcpy(translation, value, 4);
    EXPECT_EQ(translation[0] | translation[1] << 8, 0x0409);
    EXPECT_EQ(translation[2] | translation[3] << 8, 1252);

    ASSERT_TRUE(win::VerQueryValue(block.data(), "\\StringFileInfo\\040904e4\\ProductName", &value, &length));
    // Length counts characters with the NUL: four for "Node" plus one.
    EXPECT_EQ(length, 5u);
    std::u16string text(4, u'\0');
    std::memcpy(text.data(), value, 8);
    EXPECT_EQ(text, u"Node");
    // The hex in the path must match the stored language 0x0409 and code page 1252 (0x04e4), so
    // "b0" does not match.
    EXPECT_FALSE(win::VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\ProductName", &value, &length));
    EXPECT_FALSE(win::VerQueryValue(block.data(), "\\StringFileInfo\\040904e4\\Missing", &value, &length));

    // A block whose stated size is cut short is read only as far as it says.
    uint32_t cut = 4 + 52 + 4 + 4 + 4;
    std::memcpy(block.data(), &cut, 4);
    // With 68 bytes stated, the item count at offsets 60..64 reads fine, but after the first name
    // length nothing is left for its 3 bytes, so the walk stops.
    EXPECT_FALSE(win::VerQueryValue(block.data(), "\\StringFileInfo\\040904e4\\ProductName", &value, &length));
    win::ClearVersionResources();
    EXPECT_EQ(win::GetFileVersionInfoSize("a.dll"), 0u);
}
