/*
 * Tests of the configuration through the fixture: the root branch and its default permission set,
 * and how GetItem chooses a new item's value from the caller's default, a default root provider
 * and a registered source. They also cover existing items, access modes and the application-level
 * forwarders, permission checks, and removing items and branches together with their bound source
 * items. The remaining cases cover descriptors and what a held item keeps after deregistration or
 * after its configuration is destroyed. Sources are in-memory and registered before items are
 * asked for, so new items get bound to source items.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/cfg_access.h"
#include "config/cfg_class.h"
#include "config/tests/config_fixture.h"
#include "values/composite_containers.h"
#include "values/dynamic_class.h"
#include "values/permissions.h"

namespace {

using dez::SPropertyList;
using dez::TPermissionSet;
using dez::TPropertyListPtr;
using vorn_test::CConfigTest;
using vorn_test::CMemorySource;

class CRootProvider : public dez::cfg::CConfig::CDefaultRootProvider {
public:
    explicit CRootProvider(int* calls) : m_calls(calls) {}
    TPropertyListPtr GetRoot() override {
        ++*m_calls;
        auto root = std::make_shared<SPropertyList>(std::make_shared<dez::CBranchDataContainer>(), "Root");
        // Intermediate path parts are created as "branch" and leaves as "string"; the tree is
        // local to this call, so the unlocked setter is used.
        SPropertyList::AddPathProperty(root, "A.common", "string", "branch", false)->FromStringUnlocked("fromCommon");
        SPropertyList::AddPathProperty(root, "A.both", "string", "branch", false)->FromStringUnlocked("fromCommon");
        return root;
    }

private:
    int* m_calls;
};

// The permission set recorded at the path in the configuration tree.
TPermissionSet OwnSet(const TPropertyListPtr& root, const std::string& path) {
    return SPropertyList::GetPathPermissions(root, path);
}

} // namespace

// A fresh configuration's root is the dynamic-class object named "Configuration"; the expected set
// is both the configuration's default and the default recorded for the root's children, and the
// same root comes back on a second call.
TEST_F(CConfigTest, RootIsAnObjectOfTheClassWithTheDefaultSet) {
    TPropertyListPtr root = config->GetBranch("");
    EXPECT_EQ(root->PeekName(), "Configuration");
    auto* object = dez::dynclass::AsDynamicClass(*root);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClass()->GetName(), dez::GetClassName<dez::cfg::CCfgClass>());
    const TPermissionSet expected{{100, ""}, {101, ""}, {103, "string,branch"}};
    EXPECT_EQ(config->GetDefaultPermissions(), expected);
    EXPECT_EQ(root->GetPermissionRecord()->defaults, expected);
    EXPECT_EQ(config->GetBranch(""), root);
    EXPECT_TRUE(root->GetChildren().empty());
}

// After provider.reset() the configuration is the only owner, so watched expiring at the end shows
// it released the provider; calls stays 0 until an item is first asked for.
TEST_F(CConfigTest, NewItemValueLowestFirst) {
    int calls = 0;
    auto provider = std::make_shared<CRootProvider>(&calls);
    std::weak_ptr<CRootProvider> watched = provider;
    config->SetDefaultRootProvider(provider);
    provider.reset();
    EXPECT_EQ(calls, 0);

    auto source = std::make_shared<CMemorySource>();
    source->Put("A.both", "fromSource");
    source->Put("A.plain", "fromSource");
    config->RegisterSource(source);

    struct Case {
        const char* path;
        const char* itemValue;
        const char* sourceValue;
    } cases[] = {
        {"A.none", "caller", "caller"},           // only the caller's default
        {"A.common", "fromCommon", "fromCommon"}, // the default root wins, the source takes it
        {"A.both", "fromSource", "fromSource"},   // a non-empty source value wins over both
        {"A.plain", "fromSource", "fromSource"},
    };
    for (const Case& c : cases) {
        // Traced: A.none exists nowhere, so "caller" is used and written to the source; A.common
        // has no source value, so the root's value is used; A.both has both, and the non-empty
        // source value is used.
        TPropertyListPtr item = config->GetItem(c.path, "caller", "d");
        EXPECT_EQ(Text(item), c.itemValue) << c.path;
        EXPECT_EQ(source->Text(c.path), c.sourceValue) << c.path;
    }
    // Asked once, then released.
    EXPECT_EQ(calls, 1);
    // One call for four items: the provider was consulted once and then dropped.
    EXPECT_TRUE(watched.expired());
}

TEST_F(CConfigTest, ExistingItems) {
    auto source = std::make_shared<CMemorySource>();
    config->RegisterSource(source);
    TPropertyListPtr item = config->GetItem("A.x", "1", "first");
    config->GetItem("A.empty", "", "e");

    // Without permissions an existing item comes back unchanged.
    EXPECT_EQ(config->GetItem("A.x", "2", "second"), item);
    EXPECT_EQ(Text(item), "1");
    EXPECT_EQ(config->GetDescriptor("A.x"), "first");
    EXPECT_EQ(Flagged(item), 1u);

    // An empty one and an empty default stay empty; a non-empty default is
    // written through the source, which keeps it.
    EXPECT_EQ(Text(config->GetItem("A.empty", "", "e")), "");
    // Counting writes beforehand shows that the non-empty default "filled" went through the
    // source's WriteItem.
    const int writes = source->writes;
    EXPECT_EQ(Text(config->GetItem("A.empty", "filled", "e")), "filled");
    EXPECT_GT(source->writes, writes);
    EXPECT_EQ(source->Text("A.empty"), "filled");

    // A permission set replaces the item's own set, also for an existing item.
    TPropertyListPtr root = config->GetBranch("");
    // The set is replaced even though the item exists, while the default "3" is ignored and the
    // value stays "1".
    EXPECT_EQ(config->GetItem("A.x", "3", "", SPropertyList::PermissionsReadPersistent()), item);
    EXPECT_EQ(OwnSet(root, "A.x"), SPropertyList::PermissionsReadPersistent());
    EXPECT_EQ(Text(item), "1");
    config->GetItem("A.x", "", "", SPropertyList::PermissionsEmpty());
    EXPECT_EQ(OwnSet(root, "A.x"), SPropertyList::PermissionsEmpty());
    // The parent got the default set when it had none.
    EXPECT_EQ(OwnSet(root, "A.new"), config->GetDefaultPermissions());
}

// Mode 0 keeps an existing value ("v" survives "w"), mode 1 overwrites it, and AccessItem's mode 2
// keeps "x" against "y"; the forwarders reach the same two registered items, Key and B.k.
TEST_F(CConfigTest, AccessModesAndForwarders) {
    TPropertyListPtr rootItem = config->AccessBranchItem("", "Key", "v", "d", {}, 0);
    EXPECT_EQ(config->FindItem("Key"), rootItem);
    EXPECT_EQ(Text(config->AccessBranchItem("", "Key", "w", "d", {}, 0)), "v");
    EXPECT_EQ(Text(config->AccessBranchItem("", "Key", "w", "d", {}, 1)), "w");
    EXPECT_EQ(Text(config->AccessItem(2, "B.k", "x", "")), "x");
    EXPECT_EQ(Text(config->AccessItem(2, "B.k", "y", "")), "x");

    EXPECT_EQ(dez::application::GetCfgItem("Key", "z", ""), rootItem);
    EXPECT_EQ(dez::application::GetCfgBranchItem("B", "k", "z", ""), config->FindItem("B.k"));
    EXPECT_EQ(Text(dez::application::AccessCfgItem(1, "B.k", "set", "")), "set");
    EXPECT_EQ(Text(dez::application::GetCfgBranchItem("B", "k", "z", "", {}, 1)), "z");
    EXPECT_EQ(config->GetItems().size(), 2u);
    EXPECT_EQ(config->GetDescriptors().size(), 2u);
}

// Without an application the forwarder throws; with an application but no config creator, it
// throws the "no configuration" message. The creator is restored afterward so that later tests in
// the process still get a configuration.
TEST(Config, ForwardersWithoutApplicationOrConfiguration) {
    EXPECT_THROW(dez::application::GetCfgItem("a", "", ""), dez::CException);
    auto saved = dez::application::GetConfigCreator();
    dez::application::SetConfigCreator(nullptr);
    {
        dez::application::CApplication app;
        try {
            dez::application::GetCfgItem("a", "", "");
            FAIL() << "no exception";
        } catch (const dez::CException& e) {
            EXPECT_STREQ(e.what(), "The application has no configuration");
        }
    }
    dez::application::SetConfigCreator(saved);
}

// Under the default set, a new "string" or "branch" path may be created but a new "long" path may
// not; P carries the read-persistent set, so deleting it fails, while deleting a missing path
// passes.
TEST_F(CConfigTest, Permissions) {
    config->GetBranch("P", SPropertyList::PermissionsReadPersistent());
    config->GetItem("A.x", "1", "");
    using dez::cfg::CConfig;
    struct Case {
        bool create;
        const char* path;
        const char* type;
        const char* error;
    } cases[] = {
        {true, "A.x", "long", ""}, // an existing path passes without a test
        {true, "A.y", "string", ""},
        {true, "N.b", "branch", ""},
        {true, "A.z", "long", "PERMISSION ERROR: Cannot create property \"A.z\" of type \"long\""},
        {true, "N.y", "long", "PERMISSION ERROR: Cannot create property \"N.y\" of type \"long\""},
        {false, "missing.path", "branch", ""},
        {false, "A.x", "string", ""},
        {false, "P", "branch", "PERMISSION ERROR: Cannot delete property \"P\" of type \"branch\""},
    };
    for (const Case& c : cases) {
        dez::CError error;
        const bool ok = c.create ? CConfig::CheckCreatePermission(c.path, c.type, error)
                                 : CConfig::CheckDeletePermission(c.path, c.type, error);
        // An empty expected text means the check passes with code 0; any text means it fails with
        // code 1.
        EXPECT_EQ(ok, *c.error == '\0') << c.path;
        EXPECT_EQ(error.GetTextString(), c.error) << c.path;
        EXPECT_EQ(error.GetCode(), *c.error ? 1u : 0u) << c.path;
    }
    // New branches carry the default set as the set for their children.
    TPropertyListPtr branch = config->GetBranch("Q.R");
    EXPECT_EQ(branch->GetPermissionRecord()->defaults, config->GetDefaultPermissions());
}

TEST_F(CConfigTest, RemovingItemsAndBranches) {
    auto source = std::make_shared<CMemorySource>();
    config->RegisterSource(source);
    config->GetItem("B.x", "1", "dx");
    config->GetItem("B.S.y", "2", "dy");
    config->GetBranch("B", {}, "branch B");
    TPropertyListPtr root = config->GetBranch("");

    // RemoveItem drops the registry entry, the tree node, the descriptor and the source item
    // together.
    config->RemoveItem("B.x");
    EXPECT_FALSE(config->FindItem("B.x"));
    EXPECT_FALSE(SPropertyList::FindPathProperty(root, "B.x"));
    EXPECT_EQ(config->GetDescriptor("B.x"), "");
    EXPECT_FALSE(source->FindItem("B.x"));

    // B.x is re-created so that the branch removal has a direct item to remove; the weak pointer
    // watches the deeper source item.
    config->GetItem("B.x", "1", "dx");
    std::weak_ptr<SPropertyList> deepSource = source->FindItem("B.S.y");
    config->RemoveBranch("B");
    // Direct items go; those of sub-branches stay registered.
    EXPECT_FALSE(config->FindItem("B.x"));
    EXPECT_TRUE(config->FindItem("B.S.y"));
    EXPECT_FALSE(SPropertyList::FindPathProperty(root, "B"));
    EXPECT_EQ(config->GetDescriptor("B"), "");
    EXPECT_FALSE(source->FindItem("B"));

    // The registered item is still bound to a source item that left the
    // source; clearing the source parts them, so both can go.
    EXPECT_FALSE(deepSource.expired());
    config->ClearSource();
    EXPECT_TRUE(deepSource.expired());
    // The registry alone holds it now (the tree lost it with the branch).
    EXPECT_EQ(config->FindItem("B.S.y").use_count(), 2);

    // Without a source the branch's contents come from the tree.
    config->GetItem("C.x", "1", "");
    config->RemoveBranch("C");
    EXPECT_FALSE(config->FindItem("C.x"));
}

// Removing only the source item leaves it alive, held by its binding to the configuration item;
// removing the configuration item frees both.
TEST_F(CConfigTest, RemovedItemBoundToAVanishedSourceItemIsFreed) {
    auto source = std::make_shared<CMemorySource>();
    config->RegisterSource(source);
    std::weak_ptr<SPropertyList> item = config->GetItem("G.x", "1", "");
    std::weak_ptr<SPropertyList> sourceItem = source->FindItem("G.x");
    source->RemoveItem("G.x");
    EXPECT_FALSE(sourceItem.expired());
    config->RemoveItem("G.x");
    EXPECT_TRUE(item.expired());
    EXPECT_TRUE(sourceItem.expired());
}

TEST_F(CConfigTest, DescriptorsAndDeregistration) {
    TPropertyListPtr item = config->GetItem("D.x", "1", "first");
    config->SetDescriptor("D.x", "second");
    // Descriptors may be set for branches as well as for items.
    config->SetDescriptor("D", "branch");
    EXPECT_EQ(config->GetDescriptor("D.x"), "second");
    EXPECT_EQ(config->GetDescriptors(), (dez::cfg::CConfig::TDescriptors{{"D", "branch"}, {"D.x", "second"}}));
    // The single listener is the configuration's own.
    EXPECT_EQ(Listeners(item), 1u);
    config->DeregisterItem("D.x");
    EXPECT_FALSE(config->FindItem("D.x"));
    EXPECT_EQ(config->GetDescriptor("D.x"), "");
    // The held item no longer reaches the configuration.
    EXPECT_EQ(Listeners(item), 0u);
    // The change after deregistration must reach nothing; the test checks this only by not
    // failing.
    SPropertyList::FromString(item, "changed");
}

// A configuration of its own, inside an application, so that its destructor runs while the held
// item is still alive.
TEST(Config, DestructorDetachesItsListenerFromHeldItems) {
    dez::application::CApplication app;
    TPropertyListPtr held;
    {
        dez::cfg::CConfig own;
        held = own.GetItem("E.x", "1", "");
        EXPECT_EQ(vorn_test::CConfigTest::Listeners(held), 1u);
    }
    EXPECT_EQ(vorn_test::CConfigTest::Listeners(held), 0u);
    // A change after the configuration has gone reaches nobody.
    SPropertyList::FromString(held, "2");
}
