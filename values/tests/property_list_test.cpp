// The property-list tree: names, children, values with change detection,
// merging and copying, and the lock order of two lists.
#include "values/tests/proplist_fixture.h"

#include <atomic>
#include <thread>

#include "values/composite_containers.h"
#include "values/scalar_containers.h"

namespace proplist_test {
namespace {

using values_test::ThrownText;

class PropListTree : public PropListTest {};

// An empty name is replaced by a 10-digit numeric name, and later GetName calls return that same
// name.
TEST_F(PropListTree, NamesAndGeneratedNames) {
    auto list = Make("branch", "");
    const std::string name = list->GetName();
    ASSERT_EQ(name.size(), 10u);
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(list->GetName(), name);

    list->AddLongProperty("x5", 1);
    list->AddLongProperty("x6", 1);
    // Counting starts at the given number and skips taken names: from 5, with x5 and x6 present,
    // the result is x7. The third argument sets the zero-padded width, as y0000000042 shows for 42
    // padded to 10.
    EXPECT_EQ(list->GenerateUniqueName("x", 5, 1), "x7");
    EXPECT_EQ(list->GenerateUniqueName("y", 42, 10), "y0000000042");

    // An empty key also gets a generated 10-character name, and the child is stored under it.
    auto child = list->AddPropertyOfType("", "long");
    ASSERT_EQ(child->PeekName().size(), 10u);
    EXPECT_EQ(list->FindProperty(child->PeekName()), child);
}

TEST_F(PropListTree, ChildrenAreCaseSensitiveAndShared) {
    auto list = Make("branch", "r");
    auto named = list->AddLongProperty("Name", 1);
    EXPECT_EQ(list->FindProperty("Name"), named);
    EXPECT_FALSE(list->FindProperty("name"));

    // Replacing a key keeps the old child alive for its other holders.
    auto other = Make("branch", "o");
    other->AddProperty("k", named);
    // Adding to an existing key replaces that key's child in this list only. The old object still
    // sits in "other" with its value 1.
    list->AddLongProperty("Name", 2);
    EXPECT_EQ(SPropertyList::GetLong(other->FindProperty("k")), 1);
    EXPECT_EQ(SPropertyList::GetLong(list->FindProperty("Name")), 2);

    // A placeholder for a missing name is added nowhere.
    auto placeholder = list->GetProperty("missing");
    // GetProperty on a missing key returns a void placeholder named after the key and does not add
    // it, so the count stays 1.
    EXPECT_STREQ(placeholder->GetDataContainer()->GetTypeName(), "void");
    EXPECT_EQ(placeholder->GetName(), "missing");
    EXPECT_EQ(list->GetPropertiesCount(), 1u);

    // GetOrAddProperty keeps an existing child of another type.
    EXPECT_STREQ(list->GetOrAddProperty("Name", "string")->GetDataContainer()->GetTypeName(), "long");
    // A missing key is added with the requested type.
    EXPECT_STREQ(list->GetOrAddProperty("s", "string")->GetDataContainer()->GetTypeName(), "string");
    // AddBranch on a taken key returns the existing child instead of replacing it.
    EXPECT_EQ(list->AddBranch("Name"), list->FindProperty("Name"));
}

TEST_F(PropListTree, TypedAddsAndValueHelpers) {
    auto list = Make("branch", "r");
    EXPECT_STREQ(list->AddBoolProperty("b", true)->GetDataContainer()->GetTypeName(), "bool");
    // A null text is stored as the empty string.
    EXPECT_EQ(SPropertyList::GetString(list->AddStringProperty("s", nullptr)), "");
    EXPECT_EQ(list->AddDateProperty("d", 86400000)->GetTime(), 86400000);
    EXPECT_NE(list->AddRecordProperty("rec"), nullptr);
    // AddRecordProperty on an existing key returns the same container that GetRecordContainer
    // finds. For a child that holds no record, GetRecordContainer gives nullptr.
    EXPECT_EQ(list->GetRecordContainer("rec"), list->AddRecordProperty("rec"));
    EXPECT_EQ(list->GetRecordContainer("b"), nullptr);

    auto n = list->AddLongProperty("n", 40);
    // Increment adds and returns the new value: 40 + 2 = 42.
    EXPECT_EQ(SPropertyList::Increment(n, 2), 42);
    EXPECT_EQ(SPropertyList::Increment(Make("long", "m"), INT32_MAX), INT32_MAX);

    // Null lists give the neutral values.
    TPropertyListPtr none;
    // The static helpers accept a null list. Getters give 0, empty text or nullptr, and setters do
    // nothing.
    EXPECT_EQ(SPropertyList::CloneDataContainer(none), nullptr);
    EXPECT_EQ(SPropertyList::GetLong(none), 0);
    EXPECT_EQ(SPropertyList::Increment(none, 5), 0);
    EXPECT_EQ(SPropertyList::GetString(none), "");
    EXPECT_NO_THROW(SPropertyList::SetLong(none, 1));

    // A null container is refused with an exception, as is an unknown type name at creation.
    EXPECT_EQ(ThrownText([&] { list->SetDataContainer(nullptr); }),
              "Cannot assign an empty data container to the property list");
    EXPECT_EQ(ThrownText([] { Make("nonesuch", "x"); }), "Unknown data type <nonesuch>");
}

TEST_F(PropListTree, DeleteFollowsAliasesAndClearKeepsDefaults) {
    auto list = Make("branch", "r");
    list->AddLongProperty("a", 1);
    list->AddLongProperty("b", 2);
    ASSERT_TRUE(list->AddAlias("a", "alias"));
    // Deleting through an alias removes the target child and the alias with it.
    list->DeleteProperty("alias");
    EXPECT_FALSE(list->FindProperty("a"));
    EXPECT_TRUE(list->GetAliases().empty());

    ASSERT_TRUE(list->AddAlias("b", "other"));
    // Deleting the target also drops every alias that named it. Deleting a missing name afterwards
    // is a no-op.
    list->DeleteProperty("b");
    EXPECT_EQ(list->GetPropertiesCount(), 0u);
    EXPECT_TRUE(list->GetAliases().empty());
    list->DeleteProperty("missing");

    list->AddLongProperty("c", 3);
    ASSERT_TRUE(list->SetPermission(SPropertyList::PermissionsReadWrite(), "", false));
    ASSERT_TRUE(list->SetPermission(SPropertyList::PermissionsReadPersistent(), "c", true));
    // ClearProperties removes the children and their own sets but keeps the defaults, so "c"
    // afterwards reports only R,W.
    list->ClearProperties();
    EXPECT_EQ(list->GetPropertiesCount(), 0u);
    ASSERT_TRUE(list->HasPermissionRecord());
    EXPECT_EQ(list->GetPermissions("c", false), SPropertyList::PermissionsReadWrite());
}

TEST_F(PropListTree, ChangeDetectionCallsListenersOnlyOnChange) {
    auto list = Make("long", "n");
    auto counter = std::make_shared<CCounter>();
    list->AttachValueChangeTrace(counter, false);
    // A fresh long already holds 0, so setting 0 is no change and calls nobody.
    list->SetLongUnlocked(0);
    EXPECT_EQ(counter->calls, 0);
    list->SetLongUnlocked(5);
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(counter->last, "5");
    list->SetLongUnlocked(5);
    EXPECT_EQ(counter->calls, 1);
    // The last change left the value equal: the flag calls once.
    list->NotifyValueChangeTraces(true);
    EXPECT_EQ(counter->calls, 2);
    list->SetLongUnlocked(6);
    list->NotifyValueChangeTraces(true);
    // The set to 6 and NotifyValueChangeTraces(true) together raise the count to 3.
    // NotifyValueChangeTraces(false) then adds one more, reaching 4.
    EXPECT_EQ(counter->calls, 3);
    list->NotifyValueChangeTraces(false);
    EXPECT_EQ(counter->calls, 4);

    // A new container by itself calls nobody.
    auto other = std::make_shared<dez::CLongDataContainer>();
    other->SetLong(99);
    // SetDataContainer swaps in the container without calling listeners, even though 99 differs
    // from 6.
    list->SetDataContainer(other);
    EXPECT_EQ(counter->calls, 4);
}

TEST_F(PropListTree, SnapshotFollowsTheCurrentTypeOfAVariant) {
    // A snapshot taken of a double must not refuse a later text.
    auto list = Make("variant", "v");
    auto counter = std::make_shared<CCounter>();
    list->AttachValueChangeTrace(counter, false);
    list->SetDoubleUnlocked(1.5);
    EXPECT_EQ(counter->calls, 1);
    // After the variant holds 1.5 as a double, a text must still compare and store. "abc" counts
    // as a change, and so does "abd" after it.
    EXPECT_NO_THROW(list->FromStringUnlocked("abc"));
    EXPECT_EQ(counter->calls, 2);
    EXPECT_EQ(counter->last, "abc");
    EXPECT_NO_THROW(list->FromStringUnlocked("abd"));
    EXPECT_EQ(counter->calls, 3);
}

// Throws a CException with code 1 on every call, to stop a listener pass midway.
class CThrowing : public dez::IPropertyListValueChangeTrace {
public:
    void OnValueChanged(SPropertyList&) override { throw dez::CException("listener failed", 1); }
};

TEST_F(PropListTree, ListenerExceptionReachesTheChangerAndStopsThePass) {
    auto list = Make("long", "n");
    auto before = std::make_shared<CCounter>();
    auto after = std::make_shared<CCounter>();
    list->AttachValueChangeTrace(before, false);
    list->AttachValueChangeTrace(std::make_shared<CThrowing>(), false);
    list->AttachValueChangeTrace(after, false);
    // Listeners run in attach order. The one before the thrower ran once and the one after never
    // ran, and the value 3 stays stored because the exception comes after the store.
    EXPECT_EQ(ThrownText([&] { SPropertyList::SetLong(list, 3); }), "listener failed");
    EXPECT_EQ(before->calls, 1);
    EXPECT_EQ(after->calls, 0);
    EXPECT_EQ(SPropertyList::GetLong(list), 3);
    // The lock was released on the way out.
    std::thread([&] { SPropertyList::SetLong(list, 3); }).join();
}

TEST_F(PropListTree, MergeKeepsExtrasAndSurvivesARefusedValue) {
    auto dst = Make("branch", "d");
    dst->AddLongProperty("extra", 1);
    dst->AddPropertyOfType("num", "double");
    SPropertyList::SetLong(dst->FindProperty("num"), 2);
    dst->AddLongProperty("z", 0);
    auto src = Make("branch", "s");
    src->AddStringProperty("num", "not a number");
    src->AddLongProperty("z", 9);
    src->AddBranch("sub")->AddLongProperty("leaf", 4);

    // The double child "num" refuses the text "not a number" and keeps 2, "z" takes 9, "extra"
    // stays, and "sub" is copied as a new object.
    SPropertyList::Merge(dst, src, true, true);
    EXPECT_TRUE(dst->FindProperty("extra"));
    EXPECT_EQ(SPropertyList::GetString(dst->FindProperty("num")), "2");
    EXPECT_EQ(SPropertyList::GetLong(dst->FindProperty("z")), 9);
    auto sub = dst->FindProperty("sub");
    ASSERT_TRUE(sub);
    EXPECT_NE(sub, src->FindProperty("sub"));
    EXPECT_EQ(SPropertyList::GetLong(sub->FindProperty("leaf")), 4);

    // Merging a list into itself changes nothing; the four children extra, num, z and sub remain.
    SPropertyList::Merge(dst, dst, true, true);
    EXPECT_EQ(dst->GetPropertiesCount(), 4u);

    // Clone copies deeply: same name and same saved bytes, but distinct subtrees.
    auto clone = src->Clone();
    EXPECT_EQ(clone->GetName(), "s");
    EXPECT_EQ(Saved(clone), Saved(src));
    EXPECT_NE(clone->FindProperty("sub"), src->FindProperty("sub"));
}

TEST_F(PropListTree, CopyLocksDestinationBeforeSource) {
    // Two threads copy in opposite directions while a third holds one
    // list: the documented order must not deadlock with itself.
    auto a = Make("long", "a");
    auto b = Make("long", "b");
    SPropertyList::SetLong(b, 7);
    // The first argument is the destination: a receives b's 7.
    SPropertyList::Copy(a, b, true, true);
    EXPECT_EQ(SPropertyList::GetLong(a), 7);

    // While another thread holds the source, the copy waits for it and
    // has already taken the destination.
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        dez::CPropertyListGuard guard(b);
        holding = true;
        while (!release)
            std::this_thread::yield();
    });
    // The copier starts only once the holder owns b's lock.
    while (!holding)
        std::this_thread::yield();
    std::atomic<bool> done{false};
    std::thread copier([&] {
        SPropertyList::CopyValue(a, b);
        done = true;
    });
    // The destination's lock is taken first: a try-lock on it fails soon.
    bool destinationTaken = false;
    // Polls up to 2000 times, 1 ms apart. A TryLock that succeeds means the copier has not taken a
    // yet, so the lock is released at once.
    for (int i = 0; i < 2000 && !destinationTaken; ++i) {
        if (a->GetLock().TryLock())
            a->GetLock().Unlock();
        else
            destinationTaken = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(destinationTaken);
    // The copier is still blocked on b, which the holder keeps.
    EXPECT_FALSE(done);
    release = true;
    holder.join();
    copier.join();
    EXPECT_TRUE(done);
}

// CreateObject refuses a type name already in the set under construction and leaves the set at its
// one entry. A type not in the set builds normally, and the caller owns the returned raw pointer.
TEST_F(PropListTree, RecursiveClassDeclarationThrows) {
    std::set<std::string> underConstruction{"CSelf"};
    EXPECT_EQ(ThrownText([&] { delete dez::dynclass::CreateObject("CSelf", "m", &underConstruction); }),
              "Recoursive \"m\" declaration for type CSelf");
    EXPECT_EQ(underConstruction.size(), 1u);
    std::unique_ptr<SPropertyList> plain(dez::dynclass::CreateObject("long", "p", &underConstruction));
    EXPECT_STREQ(plain->GetDataContainer()->GetTypeName(), "long");
}

TEST_F(PropListTree, PointersResolveAndStopOnLoops) {
    auto target = Make("long", "t");
    auto p1 = std::make_shared<SPropertyList>(std::make_shared<dez::CPLPointerDataContainer>(target), "p1");
    auto p2 = std::make_shared<SPropertyList>(std::make_shared<dez::CPLPointerDataContainer>(p1), "p2");
    // ResolvePointer follows the chain p2, p1, target, and a non-pointer list resolves to itself.
    EXPECT_EQ(SPropertyList::ResolvePointer(p2), target);
    EXPECT_EQ(SPropertyList::ResolvePointer(target), target);
    EXPECT_NE(SPropertyList::GetPointerContainer(p1), nullptr);
    EXPECT_EQ(SPropertyList::GetPointerContainer(target), nullptr);
    auto loop = Make("pointer", "loop");
    SPropertyList::GetPointerContainer(loop)->SetList(loop);
    // A pointer to itself resolves to itself instead of looping.
    EXPECT_EQ(SPropertyList::ResolvePointer(loop), loop);
    // Clearing the self-reference breaks the ownership cycle so the list can be freed.
    SPropertyList::GetPointerContainer(loop)->SetList(nullptr);
}

} // namespace
} // namespace proplist_test
