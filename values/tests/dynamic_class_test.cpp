// Objects of dynamic classes: members from the class, recursive classes,
// the lookup and initialising methods, business objects, and classes named
// by bytes read from outside.
#include "values/tests/reflection_fixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "values/scalar_containers.h"

namespace reflection_test {
namespace {

using dez::dynclass::AsDynamicClass;
using dez::dynclass::CBusinessObject;
using dez::dynclass::CDynamicClass;
using dez::dynclass::kResultName;

// An empty subclass groups the dynamic-class tests under their own name on the reflection fixture.
class DynamicClass : public ReflectionTest {};

// Returns the child keys in the order GetChildren gives them; the tests below compare that order,
// not just the set of keys.
std::vector<std::string> Keys(const SPropertyList& list) {
    std::vector<std::string> keys;
    for (const auto& [key, child] : list.GetChildren())
        keys.push_back(key);
    return keys;
}

// The class is unknown beforehand; CreateObject must make a description for it and an object whose
// container reports the class name and has no members.
TEST_F(DynamicClass, AnUndeclaredClassGivesAnEmptyObjectAndANewDescription) {
    ASSERT_EQ(CClassDesc::FindClass("Nobody"), nullptr);
    auto object = dez::dynclass::CreateObject("n", "Nobody");
    ASSERT_NE(AsDynamicClass(*object), nullptr);
    EXPECT_TRUE(dez::dynclass::IsDynamicClassObject(*object));
    // A plain long list is not a dynamic-class object, so the test separates the dynamic kind from
    // ordinary containers.
    EXPECT_FALSE(dez::dynclass::IsDynamicClassObject(*Make("long", "l")));
    EXPECT_STREQ(object->GetDataContainer()->GetTypeName(), "Nobody");
    EXPECT_EQ(object->GetPropertiesCount(), 0u);
    EXPECT_EQ(AsDynamicClass(*object)->GetClass(), CClassDesc::FindClass("Nobody"));
    EXPECT_TRUE(AsDynamicClass(*object)->GetBusinessObjects().empty());

    // The empty class name takes the generated name of its description.
    auto unnamed = dez::dynclass::CreateObject("u", "");
    // The test expects FindClass("") to give a description whose generated name differs from the
    // empty text and is used as the type name.
    EXPECT_EQ(unnamed->GetDataContainer()->GetTypeName(), CClassDesc::FindClass("")->GetName());
}

// Members are registered in the order b, a, p, yet the children come back as a, b, p, so the
// object is keyed by member name, not by registration order.
TEST_F(DynamicClass, MembersWithDefaultsInKeyOrder) {
    CClassDesc* desc = CClassDesc::GetOrCreateClass("C");
    desc->RegisterMember("b", "string", "");
    desc->RegisterMember("a", "long", "5");
    // Inner is not registered, so the member still becomes a dynamic object of its own, and its
    // default text is not applied to it, as the empty ToString below shows.
    desc->RegisterMember("p", "Inner", "ignored");
    auto object = dez::dynclass::CreateObject("c", "C");
    EXPECT_EQ(Keys(*object), (std::vector<std::string>{"a", "b", "p"}));
    EXPECT_EQ(SPropertyList::GetLong(object->FindProperty("a")), 5);
    EXPECT_STREQ(object->FindProperty("a")->GetDataContainer()->GetTypeName(), "long");
    EXPECT_EQ(SPropertyList::GetString(object->FindProperty("b")), "");
    auto inner = object->FindProperty("p");
    ASSERT_NE(AsDynamicClass(*inner), nullptr);
    EXPECT_STREQ(inner->GetDataContainer()->GetTypeName(), "Inner");
    EXPECT_EQ(inner->ToString(), "");
    // Members registered later do not reach existing objects.
    desc->RegisterMember("z", "long", "");
    EXPECT_EQ(object->FindProperty("z"), nullptr);
    EXPECT_NE(dez::dynclass::CreateObject("d", "C")->FindProperty("z"), nullptr);
}

// The default text is converted while the object is being built, so a default that does not parse
// as the member type makes CreateObject throw instead of leaving a half-built object.
TEST_F(DynamicClass, ABadDefaultFailsTheConstruction) {
    CClassDesc::GetOrCreateClass("Bad")->RegisterMember("d", "double", "abc");
    EXPECT_EQ(ThrownText([] { dez::dynclass::CreateObject("x", "Bad"); }), "Cannot convert \"abc\" to double");
}

// Self holds itself directly, and C1 and D1 hold each other, so both cycles must be found while
// members are created instead of recursing without end.
TEST_F(DynamicClass, ClassesThatContainThemselvesThrow) {
    CClassDesc::GetOrCreateClass("Self")->RegisterMember("self", "Self", "");
    CClassDesc::GetOrCreateClass("C1")->RegisterMember("d", "D1", "");
    CClassDesc::GetOrCreateClass("D1")->RegisterMember("c", "C1", "");
    uint32_t code = 0;
    EXPECT_EQ(ThrownText([] { dez::dynclass::CreateObject("x", "Self"); }, &code),
              "Recoursive \"self\" declaration for type Self");
    EXPECT_EQ(code, 1u);
    // For the two-step cycle the error is raised inside D1, whose member c leads back to C1.
    EXPECT_EQ(ThrownText([] { dez::dynclass::CreateObject("x", "C1"); }),
              "Recoursive \"d\" declaration for type D1");
    // The factory's own set is left as it was.
    std::set<std::string> set;
    // The overload taking a set of class names throws as well, and the set is empty afterwards;
    // the test relies on the set being restored even when construction fails.
    EXPECT_FALSE(ThrownText([&] { delete dez::dynclass::CreateObject("C1", "x", &set); }).empty());
    EXPECT_TRUE(set.empty());
    // A class may hold two members of one other class.
    CClassDesc::GetOrCreateClass("Pair")->RegisterMember("l", "Leaf", "");
    CClassDesc::GetOrCreateClass("Pair")->RegisterMember("r", "Leaf", "");
    EXPECT_EQ(dez::dynclass::CreateObject("p", "Pair")->GetPropertiesCount(), 2u);
}

// Derived declares shared itself, so its own member keeps the plain name and the base's member of
// the same name is stored as Derived::shared, prefixed with the derived class; only, which clashes
// with nothing, stays plain.
TEST_F(DynamicClass, BaseMembersArePrefixedWhenTakenAndAliasedOtherwise) {
    CClassDesc* base = CClassDesc::GetOrCreateClass("Base");
    base->RegisterMember("shared", "string", "from base");
    base->RegisterMember("only", "long", "3");
    CClassDesc* derived = CClassDesc::GetOrCreateClass("Derived");
    derived->RegisterMember("shared", "long", "1");
    ASSERT_TRUE(derived->AddBase(base));
    auto object = dez::dynclass::CreateObject("d", "Derived");
    EXPECT_EQ(Keys(*object), (std::vector<std::string>{"Derived::shared", "only", "shared"}));
    EXPECT_EQ(SPropertyList::GetLong(object->FindProperty("shared")), 1);
    EXPECT_EQ(SPropertyList::GetString(object->FindProperty("Derived::shared")), "from base");
    // The qualified name of a base member that kept its plain key still finds it, and both names
    // return the same child object.
    EXPECT_EQ(object->FindProperty("Derived::only"), object->FindProperty("only"));
}

// Children added to a class's prototype are not copied into objects: each object holds the
// prototype's own child.
TEST_F(DynamicClass, PrototypeChildrenAreShared) {
    CClassDesc* desc = CClassDesc::GetOrCreateClass("Proto");
    TPropertyListPtr shared;
    {
        // The guard is held only around the change to the prototype and is released before any
        // object is created.
        dez::CPropertyListGuard guard(&desc->GetPrototype());
        shared = desc->GetPrototype().AddLongProperty("k", 8);
    }
    auto first = dez::dynclass::CreateObject("a", "Proto");
    auto second = dez::dynclass::CreateObject("b", "Proto");
    EXPECT_EQ(first->FindProperty("k"), shared);
    EXPECT_EQ(second->FindProperty("k"), shared);
}

// A registered Initialize method takes the place of ClearValue: after SetLongUnlocked(5) and
// ClearValue the value is 11, so the method ran and its own call to ClearValue did the plain
// clearing.
TEST_F(DynamicClass, InitializeReplacesClearing) {
    int runs = 0;
    size_t inputs = 99;
    CClassDesc::GetOrCreateClass("Init")->RegisterMethod(
        "Initialize", Method([&](SPropertyList& object, SPropertyList& in, SPropertyList&, CError&) {
            ++runs;
            inputs = in.GetPropertiesCount();
            // Clearing from inside is the ordinary clearing.
            object.ClearValue();
            object.SetLongUnlocked(11);
            return false;
        }));
    auto object = dez::dynclass::CreateObject("i", "Init");
    object->SetLongUnlocked(5);
    object->ClearValue();
    // One run only: creating the object did not call Initialize, the clearing inside it did not
    // call it again, and it got an empty input list.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(inputs, 0u);
    // The method returned false, yet the value it set stays; the test expects no rollback after a
    // false result.
    EXPECT_EQ(SPropertyList::GetLong(object), 11);

    // NoInit has no Initialize, so ClearValue resets the value to 0.
    auto plain = dez::dynclass::CreateObject("p", "NoInit");
    plain->SetLongUnlocked(5);
    plain->ClearValue();
    EXPECT_EQ(SPropertyList::GetLong(plain), 0);
}

// With dynclass::FindProperty registered, each child lookup on the object goes through the method,
// which receives the name as Name and the optional flag as Flag and hands the child back in out.
TEST_F(DynamicClass, ALookupMethodDecidesEveryChildLookup) {
    std::vector<std::string> asked;
    std::string flagSeen;
    CClassDesc* desc = CClassDesc::GetOrCreateClass("Lookup");
    desc->RegisterMember("m", "long", "2");
    desc->RegisterMethod(
        "dynclass::FindProperty", Method([&](SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
            const std::string name = SPropertyList::GetString(in.FindProperty("Name"));
            asked.push_back(name);
            flagSeen = SPropertyList::GetString(in.FindProperty("Flag"));
            if (name == "fail")
                return false;
            // Looking from inside is the ordinary lookup.
            const std::string key = name == "M" ? "m" : name;
            if (auto child = object.FindProperty(key))
                out.AddProperty("z", child);
            return true;
        }));
    auto object = dez::dynclass::CreateObject("o", "Lookup");
    // The name test of member instantiation asked the method first.
    EXPECT_EQ(asked, std::vector<std::string>{"m"});
    auto member = object->FindProperty("m");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(object->FindProperty("M"), member);
    EXPECT_EQ(object->FindProperty("fail"), nullptr);
    EXPECT_EQ(object->FindProperty("none"), nullptr);
    object->FindProperty("m", "f");
    EXPECT_EQ(flagSeen, "f");

    // A dotted path through the object asks the method for its segment.
    auto root = Make("branch", "root");
    root->AddProperty("o", object);
    asked.clear();
    EXPECT_EQ(SPropertyList::FindPathProperty(root, "o.M"), member);
    EXPECT_EQ(asked, std::vector<std::string>{"M"});
}

// A lookup that reports every name as existing makes member creation treat m as already taken, so
// the member is stored under the class-qualified key Greedy::m, the way a clashing base member was
// stored above.
TEST_F(DynamicClass, AnAlwaysFindingLookupQualifiesEveryMember) {
    CClassDesc* desc = CClassDesc::GetOrCreateClass("Greedy");
    desc->RegisterMember("m", "long", "");
    desc->RegisterMethod("dynclass::FindProperty",
                         Method([](SPropertyList&, SPropertyList&, SPropertyList& out, CError&) {
                             out.AddLongProperty("any", 1);
                             return true;
                         }));
    auto object = dez::dynclass::CreateObject("g", "Greedy");
    EXPECT_EQ(Keys(*object), std::vector<std::string>{"Greedy::m"});
}

// --- business objects ------------------------------------------------------------

std::atomic<int> g_made{0};
// Counters and flags are atomic because the threaded test creates and destroys counter objects on
// four threads at once; SetUp resets them before each test.
std::atomic<int> g_destroyed{0};
std::atomic<bool> g_membersSeenAtConstruction{false};
std::atomic<bool> g_membersSeenAtDestruction{false};

// The business object served by each Counter instance: it counts its own calls and reads the start
// member of the object it was called on.
class CCounterObject : public CBusinessObject {
public:
    // Registers Count on the class every time an instance is made; the test below shows each call
    // still runs on the business object of the object called, so later registrations do not hand
    // calls to an earlier instance.
    explicit CCounterObject(CDynamicClass* object) : CBusinessObject(object) {
        ++g_made;
        // Records whether the members already exist when the business object is made, so the
        // creator must run after member creation.
        g_membersSeenAtConstruction = object->FindProperty("start") != nullptr;
        object->GetClass()->RegisterMemberMethod(this, "Count", &CCounterObject::Count, {}, "long");
    }
    // Records whether members still exist while the object is torn down, so business objects must
    // be destroyed before the members.
    ~CCounterObject() override {
        ++g_destroyed;
        g_membersSeenAtDestruction = GetObject()->FindProperty("start") != nullptr;
    }
    // With start defaulting to 100, the first call on an object returns 101 and the second 102,
    // because m_calls belongs to this business object alone.
    bool Count(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
        m_calls += 1;
        out.AddLongProperty(kResultName, m_calls + SPropertyList::GetLong(object.FindProperty("start")));
        // Reports which object served the call, so the test can tell which instance's business
        // object ran.
        out.AddStringProperty("servedBy", GetObject()->GetName().c_str());
        return true;
    }

private:
    int32_t m_calls = 0;
    std::string m_payload = std::string(200, 'p');
};

class BusinessObjects : public ReflectionTest {
protected:
    // Base setup first, then the Counter class with start = 100 and its creator are registered for
    // every test of this fixture.
    void SetUp() override {
        ReflectionTest::SetUp();
        g_made = 0;
        g_destroyed = 0;
        g_membersSeenAtConstruction = false;
        g_membersSeenAtDestruction = false;
        CClassDesc::GetOrCreateClass("Counter")->RegisterMember("start", "long", "100");
        dez::dynclass::RegisterBOCreator<CCounterObject>("Counter");
    }
};

// One business object per instance, pointing back at its object; releasing the last owner of the
// object destroys it with the members still present.
TEST_F(BusinessObjects, EachInstanceGetsOneAndOwnsIt) {
    auto object = dez::dynclass::CreateObject("c", "Counter");
    ASSERT_EQ(AsDynamicClass(*object)->GetBusinessObjects().size(), 1u);
    auto* served = dynamic_cast<CCounterObject*>(AsDynamicClass(*object)->GetBusinessObjects()[0].get());
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->GetObject().get(), object.get());
    EXPECT_TRUE(g_membersSeenAtConstruction);
    // A class without a registered creator gets no business object.
    auto other = dez::dynclass::CreateObject("n", "NotCounter");
    EXPECT_TRUE(AsDynamicClass(*other)->GetBusinessObjects().empty());
    object.reset();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_TRUE(g_membersSeenAtDestruction);
}

TEST_F(BusinessObjects, AMethodRunsOnTheBusinessObjectOfTheObjectCalledOn) {
    auto first = dez::dynclass::CreateObject("first", "Counter");
    auto second = dez::dynclass::CreateObject("second", "Counter");
    // Two calls on first count 101 then 102; second has its own counter and still starts at 101.
    EXPECT_EQ(Result(Call(*first, "Count")), "101");
    EXPECT_EQ(Result(Call(*first, "Count")), "102");
    // The method was registered by the first object, which now goes.
    first.reset();
    SCall call = Call(*second, "Count");
    ASSERT_TRUE(call.ok) << call.error.GetText();
    EXPECT_EQ(Result(call), "101");
    EXPECT_EQ(SPropertyList::GetString(call.out->FindProperty("servedBy")), "second");

    // A list that only names the class has no business object to run on.
    auto named = std::make_shared<SPropertyList>(std::make_shared<dez::CTypeDataContainer>("Counter"), "named");
    SCall orphan = Call(*named, "Count");
    EXPECT_FALSE(orphan.ok);
    EXPECT_EQ(orphan.error.GetTextString(),
              "Business object of the method has been not found for object \"named\"");
    // The error code is 1 here, matching the other construction and call errors in this file.
    EXPECT_EQ(orphan.error.GetCode(), 1u);
}

// A creator that refuses: it sets an error with code 4 and returns null.
class CRefusingCreator : public CClassDesc::CBusinessObjectCreator {
public:
    CBusinessObject* Create(CDynamicClass*) override {
        SetError("Cannot serve this object", 4);
        return nullptr;
    }
};

TEST_F(BusinessObjects, ACreatorWithoutResultFailsTheConstruction) {
    dez::dynclass::RegisterBOCreator("Refused", std::make_shared<CRefusingCreator>());
    uint32_t code = 0;
    // The creator's text becomes the exception text, while the code checked is 1, not the 4 the
    // creator set.
    EXPECT_EQ(ThrownText([] { dez::dynclass::CreateObject("r", "Refused"); }, &code), "Cannot serve this object");
    EXPECT_EQ(code, 1u);
    // A later registration replaces the creator; a null one changes nothing.
    dez::dynclass::RegisterBOCreator<CCounterObject>("Refused");
    dez::dynclass::RegisterBOCreator("Refused", nullptr);
    EXPECT_NE(dez::dynclass::FindBOCreator("Refused"), nullptr);
    EXPECT_EQ(AsDynamicClass(*dez::dynclass::CreateObject("r", "Refused"))->GetBusinessObjects().size(), 1u);
    // Class names are case-sensitive for creators too: refused finds nothing.
    EXPECT_EQ(dez::dynclass::FindBOCreator("refused"), nullptr);
}

// Four threads each make and call 50 objects while registering new classes and creators; every
// call must return 101 and all 200 business objects must be made and destroyed.
TEST_F(BusinessObjects, ObjectsMadeAndCalledFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Threads reuse object names across iterations; business objects are tied to the
                // object, not its name, so reused names do not share counters.
                auto object = dez::dynclass::CreateObject("c" + std::to_string(t), "Counter");
                if (Result(Call(*object, "Count")) != "101")
                    ++failures;
                // Registrations of other classes meanwhile.
                const std::string other = "Other" + std::to_string(t) + "_" + std::to_string(i);
                dez::dynclass::RegisterBOCreator<CCounterObject>(other.c_str());
                dez::dynclass::FindBOCreator("Counter");
                CClassDesc::GetOrCreateClass(other)->RegisterMember("start", "long", "1");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(g_made, 200);
    EXPECT_EQ(g_destroyed, 200);
}

// --- classes named by bytes ------------------------------------------------------

// A node of class <type> named o with a long value 7 and the child a = 9.
std::string ObjectBytes(const std::string& type) {
    // Name and class are each ended by a NUL, then the fixed part the comment above describes
    // follows.
    return "o" + std::string(1, '\0') + type + std::string(1, '\0') +
           values_test::Bytes("'long' 00 07 00 00 00 01 00 00 00 'a' 00 'a' 00 'long' 00 09 00 00 00 00 00 00 00");
}

// Loading, saving and cloning 300 objects of unknown classes must keep each class name and
// round-trip the bytes while the class registry stays the same size, so data read from outside
// cannot grow the registry.
TEST_F(DynamicClass, UnknownClassesReadFromBytesAreNotRegistered) {
    const size_t before = dez::dynclass::GetClassRegistry()->GetSize();
    for (int i = 0; i < 300; ++i) {
        const std::string type = "Unknown" + std::to_string(i);
        const std::string bytes = ObjectBytes(type);
        auto list = proplist_test::Loaded(bytes);
        ASSERT_EQ(list->GetDataContainer()->GetTypeName(), type);
        EXPECT_EQ(list->ToString(), "7");
        EXPECT_EQ(proplist_test::Saved(list), bytes);
        // Copies keep the class name and register nothing either.
        EXPECT_EQ(proplist_test::Saved(list->Clone()), bytes);
    }
    // Through LoadFrom, whose merge makes new children.
    const std::string child = values_test::Bytes("'r' 00 'branch' 00 00 01 00 00 00 'k' 00") + ObjectBytes("Deep");
    // LoadFrom merges the bytes into target and must add k as a new child of class Deep with value
    // 7.
    auto target = Make("branch", "t");
    // The window gives the reader the bounds of the buffer; the cursor starts at the first byte of
    // the same buffer.
    dez::serial::CSerialWindow window(child.data(), child.size());
    auto cursor = reinterpret_cast<dez::serial::TReadPtr>(child.data());
    ASSERT_TRUE(SPropertyList::LoadFrom(cursor, *target, &window));
    ASSERT_NE(target->FindProperty("k"), nullptr);
    EXPECT_STREQ(target->FindProperty("k")->GetDataContainer()->GetTypeName(), "Deep");
    EXPECT_EQ(SPropertyList::GetLong(target->FindProperty("k")), 7);

    EXPECT_EQ(dez::dynclass::GetClassRegistry()->GetSize(), before);
    EXPECT_EQ(CClassDesc::FindClass("Unknown1"), nullptr);
    // Made from code, the class is registered.
    dez::dynclass::CreateObject("x", "Unknown1");
    EXPECT_NE(CClassDesc::FindClass("Unknown1"), nullptr);
    EXPECT_EQ(dez::dynclass::GetClassRegistry()->GetSize(), before + 1);
}

// For a registered class the loaded object gets its declared members: a takes the value 9 from the
// bytes, b keeps its default because the bytes do not set it, and the value is 7.
TEST_F(DynamicClass, ARegisteredClassReadFromBytesGetsItsMembers) {
    CClassDesc* desc = CClassDesc::GetOrCreateClass("Known");
    desc->RegisterMember("a", "long", "5");
    desc->RegisterMember("b", "string", "keep");
    auto list = proplist_test::Loaded(ObjectBytes("Known"));
    ASSERT_NE(AsDynamicClass(*list), nullptr);
    EXPECT_EQ(SPropertyList::GetLong(list->FindProperty("a")), 9);
    EXPECT_EQ(SPropertyList::GetString(list->FindProperty("b")), "keep");
    EXPECT_EQ(list->ToString(), "7");
}

// The value's type name inside an object node is looked up in the factory, and an unknown one
// throws with the name in the text.
TEST_F(DynamicClass, AnUnknownInnerTypeIsAClearError) {
    const std::string bytes = "o" + std::string(1, '\0') + "Odd" + std::string(1, '\0') +
                              values_test::Bytes("'nosuchtype' 00 00 00 00 00");
    EXPECT_EQ(ThrownText([&] { proplist_test::Loaded(bytes); }), "Unknown data type <nosuchtype>");
}

} // namespace
} // namespace reflection_test
