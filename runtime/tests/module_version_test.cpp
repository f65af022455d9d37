/*
 * Checks the process-wide version record, the application's version map built from it, and reading
 * a version resource from the running module. SetNodeRecord writes the same record at the start of
 * each test, so results do not depend on test order, and each SetLibraryVersion call adds an item
 * named Library Version plus the library name. The resource test writes a fake resource under the
 * test binary's own path and clears it at the end, so the failure test finds no resource.
 */
#include <gtest/gtest.h>

#include "platform/version/version_res.h"
#include "runtime/application.h"
#include "runtime/hul_module_version.h"
#include "runtime/module_version.h"

using dez::application::CApplication;

namespace {

// The process-wide record is set once, as the node program does.
void SetNodeRecord() {
    // Per the checks below, the first argument shows up as Comments, InternalName and ProductName,
    // the fourth as OriginalFilename, the fifth as ProductVersion and the last as SpecialBuild.
    dez::CModuleVersion::SetVersionInfo("VORN Node Daemon", "* * *", "VORN Node", "vorn", "2.0.0.0",
                                        "04.06.2021 {}| -=***=-");
    dez::CModuleVersion::SetLibraryVersion("HUL", "1.91.8.100 (22.06.2021 {}) -=***=-");
}

// A Windows-style application that reads its own resource.
class CResourceApp : public CApplication {
public:
    // Replaces the base map with the items of the running module's resource, read by Load with a
    // null name.
    void GetModuleVersionInfo(dez::TVersionMap& map) override {
        hul::CModuleVersion resource;
        resource.Load(nullptr);
        map = resource.GetVersionItems();
    }
};

} // namespace

TEST(ModuleVersion, RecordItemsAndText) {
    SetNodeRecord();
    dez::CModuleVersion::SetLibraryVersion("ABCD", "4");
    dez::CModuleVersion record;
    dez::TVersionMap items = record.GetVersionItems();
    // Sixteen items, LegalCopyright among them though empty, and the ABCD library added just
    // above.
    EXPECT_EQ(items.size(), 16u);
    EXPECT_EQ(items["Comments"], "VORN Node Daemon");
    EXPECT_EQ(items["InternalName"], "VORN Node Daemon");
    EXPECT_EQ(items["OriginalFilename"], "vorn");
    EXPECT_EQ(items["ProductVersion"], "2.0.0.0");
    EXPECT_EQ(items["LegalCopyright"], "");
    EXPECT_EQ(items["Build type"], "-= RELEASE =-");
    // The DEZ library version is present without any SetLibraryVersion call.
    EXPECT_EQ(items["Library Version DEZ"], "2.448.1");
    EXPECT_EQ(record.GetVersionItem("NoSuchItem"), "");

    // Each line is the name and a colon padded to 20 columns, then the value: Build type: gets
    // nine spaces, Library Version HUL: fills exactly 20, and for Library Version ABCD the colon
    // falls past column 20 and is dropped.
    std::string text = record.GetVersionText();
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Build type:         -= RELEASE =-");
    EXPECT_NE(text.find("\r\nLibrary Version HUL:1.91.8.100 (22.06.2021 {}) -=***=-\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nLibrary Version ABCD4\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSpecialBuild:       04.06.2021 {}| -=***=-"), std::string::npos);
    // Lines are joined by CRLF, with none after the last.
    EXPECT_NE(text.back(), '\n');
}

TEST(ModuleVersion, ApplicationMapFilledOnce) {
    SetNodeRecord();
    CApplication app;
    dez::application::CModuleVersion versions;
    // The map is filled from the record when the map object is built.
    EXPECT_EQ(versions.GetVersionItem("ProductName"), "VORN Node Daemon");
    EXPECT_EQ(versions.GetVersionItem("Library Version HUL"), "1.91.8.100 (22.06.2021 {}) -=***=-");
    // The base application has only the library defaults and the record.
    EXPECT_EQ(versions.GetVersionItems().count("LegalCopyright"), 0u);
    // Added after the map was filled, so the map never shows it.
    dez::CModuleVersion::SetLibraryVersion("LATE", "1");
    EXPECT_EQ(versions.GetVersionItems().count("Library Version LATE"), 0u);
}

TEST(ModuleVersion, ResourceWinsAndEmptyItemsTakeTheRecord) {
    SetNodeRecord();
    char path[4096] = {};
    ASSERT_GT(win::GetModuleFileName(win::GetModuleHandle(nullptr), path, sizeof(path)), 0u);
    win::SVersionResource resource;
    // Language, code page, a fixed file version and three strings, one empty and one with
    // characters outside a single-byte code page.
    resource.language = 0x0407;
    resource.codePage = 0x04e4;
    resource.fixed.dwFileVersionMS = 0x00020001;
    resource.strings["FileVersion"] = u"9.8.7.6";
    resource.strings["Comments"] = u"";
    resource.strings["CompanyName"] = u"Caf\u00e9 \u4e2d";
    // Stored under the test binary's path so Load with a null name finds it.
    win::SetVersionResource(path, resource);

    hul::CModuleVersion module;
    ASSERT_TRUE(module.Load(nullptr)) << module.GetText();
    EXPECT_EQ(module.GetLanguage(), 0x0407);
    EXPECT_EQ(module.GetCodePage(), 0x04e4);
    EXPECT_EQ(module.GetFixedInfo().dwFileVersionMS, 0x00020001u);
    EXPECT_EQ(module.GetVersionItem("FileVersion"), "9.8.7.6");
    // CompanyName comes back in the single-byte code page: é becomes the byte 0xE9 and the
    // character it cannot hold becomes a dash.
    EXPECT_EQ(module.GetVersionItem("CompanyName"), "Caf\xe9 -");
    EXPECT_EQ(module.GetVersionItem("Missing"), "");
    {
        CResourceApp app;
        dez::application::CModuleVersion versions;
        // Resource values win, an empty resource item such as Comments takes the record's value,
        // and record items absent from the resource, such as PrivateBuild, are still listed.
        EXPECT_EQ(versions.GetVersionItem("FileVersion"), "9.8.7.6");
        EXPECT_EQ(versions.GetVersionItem("Comments"), "VORN Node Daemon");
        EXPECT_EQ(versions.GetVersionItem("LegalCopyright"), "");
        EXPECT_EQ(versions.GetVersionItems().count("PrivateBuild"), 1u);
    }
    win::ClearVersionResources();
    // Release resets the code to 0 and empties the items.
    module.Release();
    EXPECT_EQ(module.GetCode(), 0u);
    EXPECT_EQ(module.GetVersionItem("FileVersion"), "");
}

TEST(ModuleVersion, LoadFailures) {
    win::ClearVersionResources();
    hul::CModuleVersion module;
    // With no resource, Load fails with code 1 and the size message.
    EXPECT_FALSE(module.Load(nullptr));
    EXPECT_STREQ(module.GetText(), "Cannot retrieve the Version Info Size");
    EXPECT_EQ(module.GetCode(), 1u);
    EXPECT_EQ(module.GetVersionItem("FileVersion"), "");
    // A module that cannot be found fails earlier, with the null-handle message.
    EXPECT_FALSE(module.Load("no_such_module.dll"));
    EXPECT_STREQ(module.GetText(), "Module handle is NULL");
}
