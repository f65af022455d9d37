// The index operator "[]": a caller's list bound to a character of a
// string, an element of an array or a child of a branch, read and written
// in place; its failures; and the lifetime of a character element.
#include <atomic>
#include <stdexcept>
#include <thread>

#include "values/composite_containers.h"
#include "values/index_operators.h"
#include "values/property_list_serial.h"
#include "values/scalar_containers.h"
#include "values/tests/methods_fixture.h"

namespace methods_test {
namespace {

using dez::CPLPointerDataContainer;

// Fixture with nothing of its own; the application, calls by name and Describe come from
// MethodsTest.
class IndexOperatorTest : public MethodsTest {};

// The inputs of a call: "aPos" of the given type and a "Value" list.
TPropertyListPtr IndexInputs(const char* posType, const std::string& pos, const TPropertyListPtr& value) {
    auto in = Make("variant", "in");
    in->AddPropertyOfType("aPos", posType)->FromStringUnlocked(pos);
    // A null value leaves "Value" out entirely; the direct-invoke test uses that to get "Invalid
    // parameter".
    if (value)
        in->AddProperty("Value", value);
    return in;
}

// Elements are pushed straight into m_elements as long containers 10, 11, 12, ..., so
// ArrayOfLongs(3) holds 10, 11 and 12, and index 2 reads 12.
TPropertyListPtr ArrayOfLongs(int n) {
    auto array = Make("array", "arr");
    auto* elements = dynamic_cast<dez::CArrayDataContainer*>(array->GetDataContainer().get());
    for (int i = 0; i < n; ++i) {
        auto element = std::make_shared<dez::CLongDataContainer>();
        element->SetLong(10 + i);
        elements->m_elements.push_back(element);
    }
    return array;
}

// A string list named "s" whose text is set without taking the list's lock.
TPropertyListPtr StringOf(const char* text) {
    auto s = Make("string", "s");
    s->FromStringUnlocked(text);
    return s;
}

TEST_F(IndexOperatorTest, StringCharacterIsReadAndWrittenInPlace) {
    auto s = StringOf("abc");
    auto value = Make("variant", "v");
    ASSERT_TRUE(Call(s, "[]", IndexInputs("long", "1", value)).ok);
    // Binding turns the caller's variant into a "property" container, which reads as the one
    // character at index 1 of "abc".
    EXPECT_STREQ(value->GetDataContainer()->GetTypeName(), "property");
    EXPECT_EQ(value->ToString(), "b");

    // One write through the bound element: the text the whole string must show afterwards and the
    // number the element must read back as.
    struct SCase {
        const char* what;
        void (*write)(const TPropertyListPtr&);
        const char* string;
        int32_t digit;
    };
    // Only the first character of each written text lands at index 1: "xy" stores 'x', 12 stores
    // '1', -5 and -9.75 store '-', 3.9 stores '3', and a copy of "5th" stores '5'; the expected
    // digit is that character's value, or 0 for a non-digit such as 'x' or '-'.
    const std::vector<SCase> cases = {
        {"text", [](const TPropertyListPtr& v) { SPropertyList::FromString(v, "xy"); }, "axc", 0},
        {"long", [](const TPropertyListPtr& v) { SPropertyList::SetLong(v, 7); }, "a7c", 7},
        {"long 12", [](const TPropertyListPtr& v) { SPropertyList::SetLong(v, 12); }, "a1c", 1},
        {"long -5", [](const TPropertyListPtr& v) { SPropertyList::SetLong(v, -5); }, "a-c", 0},
        {"bool", [](const TPropertyListPtr& v) { SPropertyList::SetBool(v, true); }, "a1c", 1},
        {"double", [](const TPropertyListPtr& v) { v->SetDoubleUnlocked(-9.75); }, "a-c", 0},
        {"double 3.9", [](const TPropertyListPtr& v) { v->SetDoubleUnlocked(3.9); }, "a3c", 3},
        {"ulong", [](const TPropertyListPtr& v) { v->SetULongUnlocked(4); }, "a4c", 4},
        {"copy", [](const TPropertyListPtr& v) { SPropertyList::CopyValue(v, StringOf("5th")); }, "a5c", 5},
    };
    // All rows share one element and one string, and each write replaces only position 1, so every
    // expected text keeps 'a' and 'c'.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.write(value);
        EXPECT_EQ(s->ToString(), c.string);
        EXPECT_EQ(SPropertyList::GetLong(value), c.digit);
        EXPECT_EQ(SPropertyList::GetULong(value), static_cast<uint32_t>(c.digit));
        // GetBool is expected true exactly when the character reads as a nonzero digit.
        EXPECT_EQ(SPropertyList::GetBool(value), c.digit != 0);
    }
    // An empty text stores a NUL.
    SPropertyList::FromString(value, "");
    // The length 3 is given explicitly because a literal containing "\0" would otherwise end at
    // the NUL.
    EXPECT_EQ(s->ToString(), std::string("a\0c", 3));
}

TEST_F(IndexOperatorTest, StringElementFollowsTheTextAndTellsTheListeners) {
    auto s = StringOf("abcd");
    auto counter = std::make_shared<proplist_test::CCounter>();
    s->AttachValueChangeTrace(counter, false);
    // "Value" a pointer: the list it leads to is bound.
    auto target = Make("string", "t");
    auto pointer = Make("pointer", "p");
    SPropertyList::GetPointerContainer(pointer)->SetList(target);
    // Unlike a variant, a pointer keeps its own "pointer" type; the list it leads to is what gets
    // bound to index 2.
    ASSERT_TRUE(Call(s, "[]", IndexInputs("long", "2", pointer)).ok);
    EXPECT_STREQ(pointer->GetDataContainer()->GetTypeName(), "pointer");
    EXPECT_EQ(target->ToString(), "c");

    // Writing through target changes s itself, and the listener on s sees exactly one change
    // carrying the whole new text "abZd".
    SPropertyList::FromString(target, "Z");
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(counter->last, "abZd");

    // Shortened to the index the element reads as "" and a write is
    // refused; below it reading throws, and so does writing (the change
    // guard reads first). The text stays as it was.
    s->FromStringUnlocked("ab");
    // Index 2 equals the new length 2, the one position that reads as empty instead of throwing.
    EXPECT_EQ(target->ToString(), "");
    EXPECT_EQ(values_test::ThrownText([&] { SPropertyList::FromString(target, "q"); }), "Index is out of range");
    EXPECT_EQ(s->ToString(), "ab");
    // Now index 2 lies past the length 1, so both the read and the write throw std::out_of_range.
    s->FromStringUnlocked("a");
    EXPECT_THROW(target->ToString(), std::out_of_range);
    EXPECT_THROW(SPropertyList::FromString(target, "q"), std::out_of_range);
    EXPECT_EQ(s->ToString(), "a");
    // Called by name, the read fails with the exception's text.
    SCall call = Call(target, "ToString");
    EXPECT_FALSE(call.ok);
    // The failed call reports code 1 with some text; only that the text is not empty is checked.
    EXPECT_EQ(call.error.GetCode(), 1u);
    EXPECT_NE(call.error.GetTextString(), "");
}

TEST_F(IndexOperatorTest, StringElementKeepsItsStringAlive) {
    auto s = StringOf("xyz");
    // The weak pointer watches the string without adding a hold of its own.
    std::weak_ptr<SPropertyList> watch = s;
    auto value = Make("variant", "v");
    ASSERT_TRUE(Call(s, "[]", IndexInputs("long", "2", value)).ok);
    // After the test drops its reference, the bound element is the only holder left, which is what
    // keeps the string alive.
    s.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(value->ToString(), "z");
    SPropertyList::FromString(value, "Q");
    // Writing "Q" through the element lands at index 2 of the surviving string.
    EXPECT_EQ(watch.lock()->ToString(), "xyQ");
    // The string goes with the last element that holds it.
    value.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(IndexOperatorTest, ArrayElementIsTheArraysOwnContainer) {
    auto array = ArrayOfLongs(3);
    auto* elements = dynamic_cast<dez::CArrayDataContainer*>(array->GetDataContainer().get());
    ASSERT_TRUE(elements);
    auto value = Make("variant", "v");
    ASSERT_TRUE(Call(array, "[]", IndexInputs("long", "2", value)).ok);
    // For an array nothing is copied: value's data container becomes the very shared object stored
    // at m_elements[2].
    EXPECT_EQ(value->GetDataContainer(), elements->m_elements[2]);
    SPropertyList::SetLong(value, 99);
    // Setting 99 through value is therefore seen directly in the array's element.
    EXPECT_EQ(elements->m_elements[2]->GetLong(), 99);
    // The element outlives the array's value while the target holds it.
    array->SetDataContainer(std::make_shared<dez::CStringDataContainer>());
    EXPECT_EQ(SPropertyList::GetLong(value), 99);
}

TEST_F(IndexOperatorTest, BranchChildByPositionOrKey) {
    auto branch = Branch("a=1;b=2");
    auto value = Make("variant", "v");
    // Position "1" among the keys a and b is "b"; value becomes a pointer to that child rather
    // than a copy.
    ASSERT_TRUE(Call(branch, "[]", IndexInputs("string", "1", value)).ok);
    ASSERT_TRUE(SPropertyList::GetPointerContainer(value));
    EXPECT_EQ(SPropertyList::GetPointerContainer(value)->GetList(), branch->FindProperty("b"));

    // An unknown key does not fail: a new child "c" of type variant is added to the branch and
    // value points to it.
    ASSERT_TRUE(Call(branch, "[]", IndexInputs("string", "c", value)).ok);
    auto c = branch->FindProperty("c");
    ASSERT_TRUE(c);
    EXPECT_STREQ(c->GetDataContainer()->GetTypeName(), "variant");
    EXPECT_EQ(SPropertyList::GetPointerContainer(value)->GetList(), c);

    // A key through an alias.
    branch->AddAlias("a", "first");
    ASSERT_TRUE(Call(branch, "[]", IndexInputs("string", "first", value)).ok);
    EXPECT_EQ(SPropertyList::GetPointerContainer(value)->GetList(), branch->FindProperty("a"));

    // Digits are a position in key order, never a key.
    auto numbered = Make("branch", "n");
    for (int i = 0; i < 12; ++i)
        numbered->AddLongProperty(std::to_string(i), i);
    // Keys sort as text, "0", "1", "10", "11", "2", ..., "9", so position 2 is key "10" and
    // position 11 ("+11", the sign still read as a number) is key "9".
    ASSERT_TRUE(Call(numbered, "[]", IndexInputs("string", "2", value)).ok);
    EXPECT_EQ(SPropertyList::GetPointerContainer(value)->GetList(), numbered->FindProperty("10"));
    ASSERT_TRUE(Call(numbered, "[]", IndexInputs("string", "+11", value)).ok);
    EXPECT_EQ(SPropertyList::GetPointerContainer(value)->GetList(), numbered->FindProperty("9"));

    // "Value" itself becomes the pointer, not the list it pointed to.
    auto target = Make("long", "t");
    auto pointer = Make("pointer", "p");
    SPropertyList::GetPointerContainer(pointer)->SetList(target);
    // For a branch a pointer "Value" is redirected to child "a", while the list it led to keeps
    // its own long container, unlike the string case where that list was bound.
    ASSERT_TRUE(Call(branch, "[]", IndexInputs("string", "0", pointer)).ok);
    EXPECT_EQ(SPropertyList::GetPointerContainer(pointer)->GetList(), branch->FindProperty("a"));
    EXPECT_STREQ(target->GetDataContainer()->GetTypeName(), "long");
}

// One failing call: the list operated on, the type and text of "aPos", and the error text
// expected.
struct SFailCase {
    const char* what;
    TPropertyListPtr object;
    const char* posType;
    std::string pos;
    const char* text;
};

// Each failure must return code 1 with its text and leave both the caller's variant container and
// the object's content untouched.
TEST_F(IndexOperatorTest, FailuresChangeNothing) {
    auto numbered = Make("branch", "n");
    for (int i = 0; i < 12; ++i)
        numbered->AddLongProperty(std::to_string(i), i);
    auto array = Make("array", "arr");
    // A string refuses a bind at its own length (3 for "abc") even though an element already bound
    // there reads as ""; branch errors repeat the index exactly as given, including one wider than
    // 32 bits.
    const std::vector<SFailCase> cases = {
        {"string at its length", StringOf("abc"), "long", "3", "Index is out of range"},
        {"string negative", StringOf("abc"), "long", "-1", "Index is out of range"},
        {"empty string", StringOf(""), "long", "0", "Index is out of range"},
        {"empty array", array, "long", "0", "Index is out of range"},
        {"branch empty key", Branch("a=1;b=2"), "string", "", "Empty index"},
        {"branch past the end", Branch("a=1;b=2"), "string", "2", "Out of range: index=2, size=2"},
        {"branch negative", Branch("a=1;b=2"), "string", "-1", "Out of range: index=-1, size=2"},
        {"branch huge", numbered, "string", "99999999999", "Out of range: index=99999999999, size=12"},
    };
    for (const SFailCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Describe is taken before the call so that any change, such as a child added for a key,
        // would show afterwards.
        const std::string before = Describe(c.object);
        auto value = Make("variant", "v");
        // Kept to check by identity that the failed call did not replace value's container.
        const auto container = value->GetDataContainer();
        SCall call = Call(c.object, "[]", IndexInputs(c.posType, c.pos, value));
        EXPECT_FALSE(call.ok);
        EXPECT_EQ(call.error.GetTextString(), c.text);
        EXPECT_EQ(call.error.GetCode(), 1u);
        EXPECT_EQ(value->GetDataContainer(), container);
        EXPECT_EQ(Describe(c.object), before);
    }
}

// The operator objects are invoked directly, skipping the call binding that CallMethod performs on
// inputs.
TEST_F(IndexOperatorTest, FailuresOutsideTheBinding) {
    dez::dynclass::CStringOperatorSquareBrackets stringOp;
    dez::dynclass::CArrayOperatorSquareBrackets arrayOp;
    dez::dynclass::CContainerOperatorSquareBrackets branchOp;
    dez::dynclass::COperatorSquareBrackets baseOp;
    auto s = StringOf("abc");
    // A string that no shared pointer holds cannot be kept alive.
    SPropertyList unowned(std::make_shared<dez::CStringDataContainer>(), "u");
    unowned.FromStringUnlocked("abc");
    auto notArray = StringOf("abc");
    auto array = ArrayOfLongs(1);
    auto branch = Branch("a=1");
    struct SCase {
        const char* what;
        dez::dynclass::CDynamicClassMethod* method;
        SPropertyList* object;
        TPropertyListPtr in;
        const char* text;
    };
    // pointerToS leads back to s, so binding through it would bind s into itself.
    auto pointerToS = Make("pointer", "p");
    SPropertyList::GetPointerContainer(pointerToS)->SetList(s);
    // A missing "Value", or one that is or leads to the string itself, gives "Invalid parameter";
    // the array operator on a string finds no element; the base operator and the unowned string
    // give "Invalid result".
    const std::vector<SCase> cases = {
        {"string without Value", &stringOp, s.get(), IndexInputs("long", "0", nullptr), "Invalid parameter"},
        {"array without Value", &arrayOp, array.get(), IndexInputs("long", "0", nullptr), "Invalid parameter"},
        {"branch without Value", &branchOp, branch.get(), IndexInputs("string", "a", nullptr), "Invalid parameter"},
        {"string into itself", &stringOp, s.get(), IndexInputs("long", "0", s), "Invalid parameter"},
        {"string into itself by pointer", &stringOp, s.get(), IndexInputs("long", "0", pointerToS),
         "Invalid parameter"},
        {"unowned string", &stringOp, &unowned, IndexInputs("long", "0", Make("variant", "v")), "Invalid result"},
        {"array op on a string", &arrayOp, notArray.get(), IndexInputs("long", "0", Make("variant", "v")),
         "Index is out of range"},
        {"base operator", &baseOp, branch.get(), IndexInputs("long", "0", Make("variant", "v")), "Invalid result"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = Make("variant", "out");
        CError error;
        EXPECT_FALSE(c.method->Invoke(*c.object, *c.in, *out, error));
        EXPECT_EQ(error.GetTextString(), c.text);
        EXPECT_EQ(error.GetCode(), 1u);
    }
    // After every refused call s still has its text and its "string" container, so the
    // self-binding cases changed nothing.
    EXPECT_EQ(s->ToString(), "abc");
    EXPECT_STREQ(s->GetDataContainer()->GetTypeName(), "string");
}

TEST_F(IndexOperatorTest, ElementsOfOneStringFromTwoThreads) {
    // Sixteen characters, one bound element per position.
    auto s = StringOf("................");
    std::vector<TPropertyListPtr> values;
    for (int i = 0; i < 16; ++i) {
        values.push_back(Make("variant", "v"));
        ASSERT_TRUE(Call(s, "[]", IndexInputs("long", std::to_string(i), values.back())).ok);
    }
    std::atomic<bool> failed{false};
    // Each worker writes its own character into eight elements for 100 rounds, reading each one
    // back at once.
    auto worker = [&](int first, char c) {
        for (int round = 0; round < 100; ++round)
            for (int i = first; i < first + 8; ++i) {
                SPropertyList::FromString(values[i], std::string(1, c));
                if (values[i]->ToString() != std::string(1, c))
                    failed = true;
            }
    };
    // Binding again while the others write through the same lists (by the
    // method itself: the call binding reads its inputs unlocked, as they
    // belong to the caller, and a bound list no longer passes as a pointer).
    auto binder = [&] {
        dez::dynclass::CStringOperatorSquareBrackets op;
        for (int round = 0; round < 20; ++round)
            for (int i = 0; i < 16; ++i) {
                auto in = IndexInputs("long", std::to_string(i), values[i]);
                auto out = Make("variant", "out");
                // The binder rebinds each element to its own position, so the writers keep hitting
                // the same characters.
                if (!op.Invoke(*s, *in, *out))
                    failed = true;
            }
    };
    std::thread a(worker, 0, 'a');
    std::thread b(worker, 8, 'b');
    std::thread c(binder);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(failed);
    // Rebinding never moved an element, so the first eight positions end as 'a' and the last eight
    // as 'b'.
    EXPECT_EQ(s->ToString(), "aaaaaaaabbbbbbbb");
}

} // namespace
} // namespace methods_test
