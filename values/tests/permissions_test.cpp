// Permissions: the registry, sets per child and as defaults, the checks.
#include "values/tests/proplist_fixture.h"

namespace proplist_test {
namespace {

using values_test::ThrownText;

class PropListPermissions : public PropListTest {};

// The registry comes from GetPermissionCollection and is read here, not rebuilt. Each registration
// tried below is expected to be refused, so the registry keeps its contents.
TEST_F(PropListPermissions, RegistryHoldsTheFiveAndRefusesDuplicates) {
    auto registry = dez::GetPermissionCollection();
    EXPECT_EQ(registry->FindById(100).ToString(), "id=100,code=R(Read)");
    EXPECT_EQ(registry->FindByCode("A").GetName(), "Add/Delete");
    // An id that is not registered gives the empty permission (id 0, empty code) instead of
    // throwing.
    EXPECT_EQ(registry->FindById(7).ToString(), "id=0,code=(empty)");
    // A duplicate is found by id or by code alone. Id 100 with a new code, and a new id with code
    // R, both report the existing permission 100.
    EXPECT_EQ(ThrownText([&] { registry->RegisterPermission(100, "X", "Again"); }),
              "Permission \"id=100,code=R(Read)\" has been already registered");
    EXPECT_EQ(ThrownText([&] { registry->RegisterPermission(200, "R", "Other"); }),
              "Permission \"id=100,code=R(Read)\" has been already registered");
    // Id 0 belongs to the empty permission, so registering it is refused with its own message.
    EXPECT_EQ(ThrownText([&] { registry->RegisterPermission(0, "Z", "Zero"); }),
              "Cannot register an empty permission");
    // ToText joins codes with commas, adds a non-empty argument in brackets, and drops ids the
    // registry lacks. Here 555 vanishes, giving "R,A[long]".
    EXPECT_EQ(registry->ToText({{100, ""}, {103, "long"}, {555, ""}}), "R,A[long]");
    // PermissionsToIdText writes the ids themselves, with the given separator and the same
    // bracketed argument, so it needs no registry lookup.
    EXPECT_EQ(SPropertyList::PermissionsToIdText({{100, ""}, {103, "long"}}, ";"), "100;103[long]");
}

TEST_F(PropListPermissions, SetPermissionStoresTracesAndReports) {
    // Capturing must start before SetPermission, or its trace messages never reach m_capture.
    CaptureTraces();
    auto list = Make("branch", "cfg");
    list->AddLongProperty("port", 1);
    EXPECT_TRUE(list->SetPermission(SPropertyList::PermissionsReadWrite(), "port", false));
    EXPECT_NE(m_capture->All().find("Set 2 permissions (R,W) for port"), std::string::npos) << m_capture->All();
    EXPECT_EQ(list->GetPermissions("port", true), SPropertyList::PermissionsReadWrite());

    // With the unknown id 105 in the set, SetPermission returns false and logs an error. It still
    // stores the known part, so the stored set becomes {100} in place of the earlier R,W.
    EXPECT_FALSE(list->SetPermission({{100, ""}, {105, ""}}, "port", true));
    EXPECT_NE(m_capture->All().find("Error: Sorted out 2 permissions (105)"), std::string::npos);
    EXPECT_EQ(list->GetPermissions("port", true), (dez::TPermissionSet{{100, ""}}));

    auto bare = Make("branch", "bare");
    // A name that is no child fails and logs "Cannot find". It also creates no permission record
    // at all.
    EXPECT_FALSE(bare->SetPermission({{100, ""}}, "nothing", false));
    EXPECT_NE(m_capture->All().find("Cannot find nothing"), std::string::npos);
    EXPECT_FALSE(bare->HasPermissionRecord());
}

TEST_F(PropListPermissions, DefaultsAndEffectiveSets) {
    auto list = Make("branch", "cfg");
    list->AddLongProperty("a", 1);
    // A fresh child reports {100} before any SetPermission call, while a name that is not a child
    // reports an empty set.
    EXPECT_EQ(list->GetPermissions("a", true), (dez::TPermissionSet{{100, ""}}));
    EXPECT_TRUE(list->GetPermissions("missing", true).empty());
    // An empty name sets the list's defaults rather than a child's set.
    ASSERT_TRUE(list->SetPermission({{100, ""}}, "", false));
    ASSERT_TRUE(list->SetPermission({{101, ""}}, "a", false));
    // The child's effective set is the union of the defaults {100} and its own {101}.
    EXPECT_EQ(list->GetPermissions("a", true), (dez::TPermissionSet{{100, ""}, {101, ""}}));
    // Deleting the child drops its set; the defaults stay.
    list->DeleteProperty("a");
    ASSERT_TRUE(list->HasPermissionRecord());
    // The record survives the delete because the defaults remain, and GetPermissions with false
    // still answers with them for the deleted name.
    EXPECT_EQ(list->GetPermissions("a", false), (dez::TPermissionSet{{100, ""}}));
}

TEST_F(PropListPermissions, PermissionThroughAnAliasBelongsToItsTarget) {
    auto list = Make("branch", "cfg");
    list->AddLongProperty("real", 1);
    ASSERT_TRUE(list->AddAlias("real", "nick"));
    // Setting through the alias "nick" stores the set on "real", so both names then read the same
    // set.
    ASSERT_TRUE(list->SetPermission(SPropertyList::PermissionsReadPersistent(), "nick", true));
    EXPECT_EQ(list->GetPermissions("real", true), SPropertyList::PermissionsReadPersistent());
    EXPECT_EQ(list->GetPermissions("nick", true), SPropertyList::PermissionsReadPersistent());
}

TEST_F(PropListPermissions, AddDeleteMasks) {
    struct Case {
        const char* argument;
        const char* type;
        bool allowed;
    };
    // The argument of permission 103 is a type mask. It is a comma list of type names; an empty
    // mask allows every type, a leading ! excludes the named type, and * matches a prefix. Each
    // row is checked against IsAddDeleteAllowed.
    const Case cases[] = {
        {"string, long", "long", true}, {"string, long", "double", false}, {"", "branch", true},
        {"!branch", "branch", false},    {"!branch", "long", true},         {"lo*", "long", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SPropertyList::IsAddDeleteAllowed({{103, c.argument}}, c.type), c.allowed)
            << c.argument << " / " << c.type;
    // A set without 103 refuses add and delete for every type.
    EXPECT_FALSE(SPropertyList::IsAddDeleteAllowed({{100, ""}}, "long"));
    // Putting 102 beside 103 refuses delete, while 103 alone allows it.
    EXPECT_FALSE(SPropertyList::IsDeleteAllowed({{102, ""}, {103, ""}}, "long"));
    EXPECT_TRUE(SPropertyList::IsDeleteAllowed({{103, ""}}, "long"));

    auto list = Make("branch", "cfg");
    dez::CError error;
    // A list without any permission record refuses adds, filling the error with the text and code
    // 1.
    EXPECT_FALSE(list->IsAddAllowed("long", error));
    EXPECT_STREQ(error.GetText(), "PERMISSION ERROR: Cannot add property of type \"long\" to \"cfg\"");
    EXPECT_EQ(error.GetCode(), 1u);
    // Defaults of {103,"long"} let long children be added and refuse strings.
    ASSERT_TRUE(list->SetPermission({{103, "long"}}, "", false));
    EXPECT_TRUE(list->IsAddAllowed("long"));
    EXPECT_FALSE(list->IsAddAllowed("string"));
    list->AddLongProperty("x", 1);
    EXPECT_TRUE(list->IsDeleteAllowedFor("x"));
    // IsDeleteAllowedFor looks the child up by name; a name that is not a child gives false.
    EXPECT_FALSE(list->IsDeleteAllowedFor("missing"));
}

TEST_F(PropListPermissions, PathPermissions) {
    auto root = Make("branch", "root");
    auto a = root->AddBranch("a");
    a->AddLongProperty("b", 1);
    ASSERT_TRUE(a->SetPermission(SPropertyList::PermissionsReadWrite(), "b", true));
    // GetPathPermissions walks the dot-separated path from the root, so "a.b" reads the set stored
    // on b inside branch a.
    EXPECT_EQ(SPropertyList::GetPathPermissions(root, "a.b"), SPropertyList::PermissionsReadWrite());
    // An unknown last segment answers like an unset child, {100}, and a null root gives an empty
    // set.
    EXPECT_EQ(SPropertyList::GetPathPermissions(root, "a.zz"), (dez::TPermissionSet{{100, ""}}));
    EXPECT_TRUE(SPropertyList::GetPathPermissions(nullptr, "a").empty());
}

} // namespace
} // namespace proplist_test
