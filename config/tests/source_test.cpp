/*
 * Tests of CSource's base behaviour through a bare source that implements only ReadItem, FindItem
 * and RemoveItem and logs each call, so the test can see which of them the base methods route to.
 * They also cover CheckItem's answers on the in-memory source, including a state error set by the
 * test. Last comes which Create form of a source creator records a directory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/source.h"
#include "config/tests/memory_source.h"
#include "runtime/application.h"
#include "values/property_listeners.h"

namespace {

using dez::TPropertyListPtr;

// Only the pure operations: everything else is the base class's.
class CBareSource : public dez::cfg::CSource {
public:
    // The same list is returned on every call, created on the first, so WriteItem's result can be
    // compared with item.
    TPropertyListPtr ReadItem(const std::string& path, const std::string& def, const std::string&) override {
        calls.push_back("ReadItem " + path + "=" + def);
        if (!item)
            item = std::make_shared<dez::SPropertyList>("string", path);
        return item;
    }
    TPropertyListPtr FindItem(const std::string& path) override {
        calls.push_back("FindItem " + path);
        // Only "there" exists, which gives the two HasItem answers.
        return path == "there" ? std::make_shared<dez::SPropertyList>("string", path) : nullptr;
    }
    void RemoveItem(const std::string& path) override { calls.push_back("RemoveItem " + path); }

    std::vector<std::string> calls;
    TPropertyListPtr item;
};

// Counts the value-change notifications it receives.
class CCounting : public dez::IPropertyListValueChangeTrace {
public:
    void OnValueChanged(dez::SPropertyList&) override { ++changes; }
    int changes = 0;
};

// Overrides only the one-argument Create and records the names; the two-argument form is the
// base's, brought in with using.
class CDirCreator : public dez::cfg::CSourceCreator {
public:
    using CSourceCreator::Create;
    dez::cfg::CSource* Create(const std::string& name) override {
        names.push_back(name);
        return new CBareSource();
    }
    std::vector<std::string> names;
};

} // namespace

TEST(Source, BaseBehaviours) {
    dez::application::CApplication app;
    CBareSource source;
    EXPECT_FALSE(source.IsDetached());
    EXPECT_FALSE(source.IsReadOnly());

    // The base GetBranch returns a new empty "branch" list named by the path, a different one on
    // each call.
    TPropertyListPtr branch = source.GetBranch("A.b");
    EXPECT_EQ(branch->PeekName(), "A.b");
    EXPECT_STREQ(branch->GetDataContainer()->GetTypeName(), "branch");
    EXPECT_TRUE(branch->GetChildren().empty());
    EXPECT_NE(source.GetBranch("A.b"), branch);

    EXPECT_TRUE(source.HasItem("there"));
    EXPECT_FALSE(source.HasItem("gone"));

    // WriteItem: ReadItem with the value as default, then the value set with
    // notification.
    auto counting = std::make_shared<CCounting>();
    source.ReadItem("x", "", "");
    source.item->AttachValueChangeTrace(counting, false);
    // The log is cleared so that only the calls made from WriteItem onward are compared.
    source.calls.clear();
    EXPECT_EQ(source.WriteItem("x", "7", "d"), source.item);
    EXPECT_EQ(dez::SPropertyList::GetString(source.item), "7");
    EXPECT_EQ(counting->changes, 1);

    source.RemoveBranch("A");
    source.CreateBranch("B");
    source.SetDescriptor("x", "text");
    // Traced: WriteItem called ReadItem with "7" as default, RemoveBranch("A") became RemoveItem
    // A, and CreateBranch and SetDescriptor called none of the logged operations.
    EXPECT_EQ(source.calls, (std::vector<std::string>{"ReadItem x=7", "RemoveItem A"}));
    EXPECT_TRUE(source.Save());
}

TEST(Source, CheckItem) {
    dez::application::CApplication app;
    vorn_test::CMemorySource source;
    source.Put("A.x", "1");
    struct Case {
        const char* path;
        bool mustExist;
        bool ok;
        const char* text;
    } cases[] = {
        {"A.x", true, true, ""},
        {"A.y", false, true, ""},
        {"A.y", true, false, "Item 'A.y' has been not found in the source"},
    };
    for (const Case& c : cases) {
        dez::CError error;
        EXPECT_EQ(source.CheckItem(c.path, c.mustExist, error), c.ok) << c.path;
        EXPECT_EQ(error.GetTextString(), c.text) << c.path;
        EXPECT_EQ(error.GetCode(), c.ok ? 0u : 1u) << c.path;
    }
    // A state error answers every check, existing item or not.
    source.SetError(dez::CError("Configuration script \"x.qens\" is not accessable", 1));
    for (const char* path : {"A.x", "A.y"}) {
        dez::CError error;
        EXPECT_FALSE(source.CheckItem(path, false, error));
        EXPECT_STREQ(error.GetText(), "Configuration script \"x.qens\" is not accessable");
        EXPECT_EQ(error.GetCode(), 1u);
    }
}

TEST(Source, CreatorKeepsTheDirectoryOfTheSecondForm) {
    CDirCreator creator;
    EXPECT_EQ(creator.GetDirectory(), "");
    // The one-argument form leaves the directory empty; the two-argument form records it and still
    // reaches the override, since names holds both.
    std::unique_ptr<dez::cfg::CSource> first(creator.Create("svc"));
    EXPECT_EQ(creator.GetDirectory(), "");
    std::unique_ptr<dez::cfg::CSource> second(creator.Create("svc2", "/tmp/cfg"));
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(creator.GetDirectory(), "/tmp/cfg");
    EXPECT_EQ(creator.names, (std::vector<std::string>{"svc", "svc2"}));
}
