/*
 * Loads a small probe library through CDynLink and looks up its one symbol. Also checks the
 * reference counting of repeated loads and the error reported for paths that cannot be loaded.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "foundation/dynlink.h"
#include "foundation/tests/temp_dir.h"

namespace {

// Whether the library is loaded now, without loading it.
bool IsLoaded(const char* path) {
    // RTLD_NOLOAD returns a handle only if the library is already mapped, and that handle adds a
    // reference. Closing it at once leaves the count unchanged.
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

TEST(CDynLink, LoadsTheLibraryAndItsSymbols) {
    dez::CDynLink link(VORN_DYNLINK_PROBE);
    ASSERT_EQ(link.GetCode(), 0u) << link.GetText();
    ASSERT_NE(link.GetHandle(), nullptr);
    using Probe = int (*)();
    auto probe = reinterpret_cast<Probe>(::dlsym(link.GetHandle(), "vorn_probe_value"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(), 4711);
}

// Each CDynLink holds its own reference. Releasing the first keeps the library mapped for the
// second, and only releasing both unloads it.
TEST(CDynLink, StaysLoadedUntilTheLastHolderIsGone) {
    ASSERT_FALSE(IsLoaded(VORN_DYNLINK_PROBE));
    auto first = std::make_unique<dez::CDynLink>(VORN_DYNLINK_PROBE);
    auto second = std::make_unique<dez::CDynLink>(VORN_DYNLINK_PROBE);
    ASSERT_EQ(second->GetCode(), 0u);
    first.reset();
    EXPECT_TRUE(IsLoaded(VORN_DYNLINK_PROBE));
    second.reset();
    EXPECT_FALSE(IsLoaded(VORN_DYNLINK_PROBE));
}

TEST(CDynLink, FailuresNameThePath) {
    testutil::CTempDir dir;
    const std::string notALibrary = dir / "plain.so";
    testutil::WriteFile(notALibrary, "not an ELF file");
    // A missing file, a file that is not a library, an empty path and a directory each give a null
    // handle, code 1 and a text naming the path in angle brackets.
    for (const std::string& path : {dir / "missing.so", notALibrary, std::string(), dir.Path()}) {
        dez::CDynLink link(path);
        EXPECT_EQ(link.GetHandle(), nullptr);
        EXPECT_EQ(link.GetCode(), 1u);
        EXPECT_EQ(link.GetTextString(), "Couldn't open a library <" + path + ">");
    }
}

} // namespace
