// Dotted paths with quoted segments, path creation and deletion, aliases.
#include "values/tests/proplist_fixture.h"

#include "values/property_path.h"

namespace proplist_test {
namespace {

using values_test::ThrownText;

class PropListPaths : public PropListTest {
protected:
    // The root branch holds a branch "a" with the long "b" = 2 under it, and also a long whose own
    // name is "x.y". That dotted name can be reached only through a quoted path segment.
    void SetUp() override {
        PropListTest::SetUp();
        root = Make("branch", "root");
        a = root->AddBranch("a");
        b = a->AddLongProperty("b", 2);
        dotted = root->AddLongProperty("x.y", 3);
    }
    TPropertyListPtr root, a, b, dotted;
};

TEST_F(PropListPaths, SegmentsAndQuotes) {
    // Paths are split at dots that lie outside quotes, and the quotes stay in the segment. The
    // empty path yields one empty segment, not an empty vector.
    EXPECT_EQ(dez::SplitPropertyPath("a.b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dez::SplitPropertyPath("a.\"x.y\""), (std::vector<std::string>{"a", "\"x.y\""}));
    EXPECT_EQ(dez::SplitPropertyPath(""), (std::vector<std::string>{""}));
    EXPECT_EQ(dez::UnquotePathSegment("\"x.y\""), "x.y");
    // With no closing quote, only the leading quote is dropped.
    EXPECT_EQ(dez::UnquotePathSegment("\"half"), "half");

    EXPECT_EQ(SPropertyList::FindPathProperty(root, "a.b"), b);
    EXPECT_EQ(SPropertyList::FindPathProperty(root, "a.\"b\""), b);
    EXPECT_EQ(SPropertyList::GetPathProperty(root, "\"x.y\""), dotted);
    dez::CError error;
    // Unquoted, "x.y" splits into "x" and "y". Root has no "x", so the lookup stops at the first
    // segment, and the error names that segment and the list searched.
    EXPECT_EQ(SPropertyList::FindPathProperty(root, "x.y", error), nullptr);
    EXPECT_STREQ(error.GetText(), "Cannot find \"x\" in \"root\"");
}

TEST_F(PropListPaths, MissingSegmentsReportCode40) {
    struct Case {
        const char* path;
        const char* text;
    };
    // Each row fails at a different depth. "a.c" finds "a" but not "c". The empty path is one
    // empty segment, looked up directly in root.
    const Case cases[] = {{"a.c", "Cannot find \"c\" in \"a\""}, {"", "Cannot find \"\" in \"root\""}};
    for (const auto& c : cases) {
        dez::CError error;
        dez::TPropertyListHolder parent;
        EXPECT_EQ(SPropertyList::FindPathProperty(root, c.path, error, &parent), nullptr);
        EXPECT_STREQ(error.GetText(), c.text);
        EXPECT_EQ(error.GetCode(), 40u);
    }
    dez::TPropertyListHolder parent;
    // A failed lookup still hands back the last list it reached. For "a.c" that is "a", the list
    // that lacked "c".
    SPropertyList::FindPathProperty(root, "a.c", dez::CErrorArg(), &parent);
    EXPECT_EQ(parent.GetObject(), a);
}

TEST_F(PropListPaths, AddPathCreatesTheWayWithPermissions) {
    auto empty = Make("branch", "e");
    // The last argument false skips the permission check. The missing levels "a" and "b" are
    // created with the fourth argument's type, "branch", and only the final segment "c" takes the
    // third argument's type, "long".
    auto c = SPropertyList::AddPathProperty(empty, "a.b.c", "long", "branch", false);
    ASSERT_TRUE(c);
    auto na = empty->FindProperty("a");
    auto nb = na->FindProperty("b");
    EXPECT_STREQ(na->GetDataContainer()->GetTypeName(), "branch");
    EXPECT_STREQ(nb->GetDataContainer()->GetTypeName(), "branch");
    EXPECT_STREQ(c->GetDataContainer()->GetTypeName(), "long");
    const dez::TPermissionSet rwa = SPropertyList::PermissionsReadWriteAddDelete();
    EXPECT_EQ(empty->GetPermissions("a", true), rwa);
    EXPECT_EQ(na->GetPermissions("b", true), rwa);
    EXPECT_EQ(nb->GetPermissions("c", true), rwa);
    // When the path already exists, the existing property is returned and the requested type
    // "string" is ignored.
    EXPECT_EQ(SPropertyList::AddPathPropertyLocked(empty, "a.b.c", "string", "branch", false), c);

    // The empty path adds under a generated name, with its permissions.
    auto generated = SPropertyList::AddPathProperty(empty, "", "long", "branch", false);
    // The empty path makes a single child under a generated name of ten characters.
    ASSERT_EQ(generated->PeekName().size(), 10u);
    EXPECT_EQ(empty->GetPermissions(generated->PeekName(), true), rwa);
    // "zz" was never added, and asked for without the second flag it reports a set that differs
    // from the one given to created children.
    EXPECT_EQ(empty->GetPermissions("zz", false), (dez::TPermissionSet{{100, ""}}));
}

TEST_F(PropListPaths, AddPathWithTheCheckRefuses) {
    // With the check on, root refuses the first level, which is a branch. The thrown error carries
    // code 1, and nothing is left behind.
    uint32_t code = 0;
    EXPECT_EQ(ThrownText([&] { SPropertyList::AddPathProperty(root, "n.m", "long", "branch", true); }, &code),
              "PERMISSION ERROR: Cannot add property of type \"branch\" to \"root\"");
    EXPECT_EQ(code, 1u);
    EXPECT_FALSE(root->FindProperty("n"));
    {
        // While the guard holds root, the entry {103, "branch"} is set under the empty name, and
        // the branch level "n" can then be added.
        dez::CPropertyListGuard guard(root);
        ASSERT_TRUE(root->SetPermission({{103, "branch"}}, "", false));
    }
    // One level below a list that allows it; the new level has no defaults.
    EXPECT_EQ(ThrownText([&] { SPropertyList::AddPathProperty(root, "n.m", "long", "branch", true); }),
              "PERMISSION ERROR: Cannot add property of type \"long\" to \"n\"");
    // The first level stays in place even though the second step threw. Creation is not rolled
    // back.
    EXPECT_TRUE(root->FindProperty("n"));
}

TEST_F(PropListPaths, DeleteAndAliases) {
    // AddAlias fails for a target that does not exist and for an alias name already in use.
    EXPECT_FALSE(a->AddAlias("missing", "m"));
    ASSERT_TRUE(a->AddAlias("b", "bee"));
    EXPECT_FALSE(a->AddAlias("b", "bee"));
    EXPECT_EQ(SPropertyList::FindPathProperty(root, "a.bee"), b);
    EXPECT_FALSE(SPropertyList::DeletePathProperty(root, "a.nothing", false));
    // With the check flag set, deletion through the alias returns false under the fixture's
    // permissions. The locked call without the check then deletes "b" through "bee".
    EXPECT_FALSE(SPropertyList::DeletePathProperty(root, "a.bee", true));
    EXPECT_TRUE(SPropertyList::DeletePathPropertyLocked(root, "a.bee", false));
    EXPECT_FALSE(a->FindProperty("b"));
    // Removing the target child also removes the alias that pointed at it.
    EXPECT_TRUE(a->GetAliases().empty());

    // A child and an alias of the same text: lookups find the child,
    // deletion follows the alias.
    auto same = a->AddLongProperty("same", 1);
    auto target = a->AddLongProperty("target", 2);
    ASSERT_TRUE(a->AddAlias("target", "same"));
    EXPECT_EQ(a->FindProperty("same"), same);
    // The deletion follows the alias "same" to "target" and removes the target, while the child
    // that is really named "same" stays.
    a->DeleteProperty("same");
    EXPECT_FALSE(a->FindProperty("target"));
    EXPECT_TRUE(a->FindProperty("same"));
}

TEST_F(PropListPaths, AliasChainsResolveStepByStep) {
    a->AddLongProperty("t", 1);
    ASSERT_TRUE(a->AddAlias("t", "one"));
    ASSERT_TRUE(a->AddAlias("one", "two"));
    // "two" resolves to "one" and then to "t", one alias step at a time.
    EXPECT_TRUE(a->FindProperty("two"));
    // Remove the target's child but keep a dangling chain, then close a
    // loop by hand through a second list of aliases.
    a->DeleteProperty("t");
    // With "t" gone, the chain still exists but leads nowhere, so the lookup gives null.
    EXPECT_FALSE(a->FindProperty("two"));
    auto loop = Make("branch", "loop");
    loop->AddLongProperty("x", 1);
    ASSERT_TRUE(loop->AddAlias("x", "p"));
    ASSERT_TRUE(loop->AddAlias("p", "q"));
    loop->DeleteProperty("x"); // clears every alias with the last child
    // Since the aliases were cleared along with "x", "p" and "q" can be added again for the new
    // child.
    loop->AddLongProperty("y", 1);
    ASSERT_TRUE(loop->AddAlias("y", "p"));
    ASSERT_TRUE(loop->AddAlias("p", "q"));
    loop->DeleteProperty("y");
    loop->AddLongProperty("z", 1);
    ASSERT_TRUE(loop->AddAlias("z", "p"));
    ASSERT_TRUE(loop->AddAlias("p", "q"));
    ASSERT_TRUE(loop->AddAlias("q", "r"));
    // "r" resolves through q and p to z, while a name that is neither a child nor an alias gives
    // null.
    EXPECT_TRUE(loop->FindProperty("r"));
    EXPECT_FALSE(loop->FindProperty("none"));
    // The deletion follows the whole chain r, q, p and removes the child "z".
    loop->DeleteProperty("r");
    EXPECT_FALSE(loop->FindProperty("z"));
}

} // namespace
} // namespace proplist_test
