// The built-in methods of the value types, called by name: their results
// and effects as one table, their failures as another, then the branch
// methods that take lists and files, and their registration.
#include <atomic>
#include <thread>

#include "foundation/tests/temp_dir.h"
#include "foundation/tests/test_support.h"
#include "values/branch_methods.h"
#include "values/buffer_methods.h"
#include "values/composite_containers.h"
#include "values/property_list_serial.h"
#include "values/tests/methods_fixture.h"
#include "values/value_methods.h"

namespace methods_test {
namespace {

using dez::dynclass::CClassDesc;

// Branch objects are built by the Branch helper from the value text. Every other type is made as
// "obj" and parsed from the text.
TPropertyListPtr Object(const char* type, const char* value) {
    if (std::string(type) == "branch")
        return Branch(value);
    auto object = Make(type, "obj");
    object->FromStringUnlocked(value);
    return object;
}

// One row of the results table. The after field holds the object's description after the call,
// which shows whether the method changed the object.
struct SMethodCase {
    const char* type;
    const char* method;
    const char* value;
    std::vector<SArg> inputs;
    const char* resultType; // null: no result child
    const char* result;
    const char* after;
};

// The expected GetBits text for -1, where all 32 bits are set.
const std::string k32Ones(32, '1');

TEST_F(MethodsTest, ResultsAndEffects) {
    // Some worked rows follow. Find of "bc" in "abcabc" gives 1, from aPos 2 it gives 4, and Type
    // 1 searches backwards, so aPos 5 still gives 4. Substr with a negative aPos gives the whole
    // text, and a negative Size reads to the end. SetSubstr overwrites in place without growing,
    // so "XYZ" at 4 gives "abcdXY". Reverse returns its result but leaves the object as it was.
    // Split keys sort as text, so 10 and 11 come before 2.
    const std::vector<SMethodCase> cases = {
        {"string", "Size", "abc", {}, "long", "3", "abc"},
        {"string", "Size", "", {}, "long", "0", ""},
        {"string", "IsEmpty", "", {}, "bool", "true", ""},
        {"string", "IsEmpty", " ", {}, "bool", "false", " "},
        {"string", "Find", "abcabc", {{"Value", "string", "bc"}}, "long", "1", "abcabc"},
        {"string", "Find", "abcabc", {{"Value", "string", "bc"}, {"aPos", "long", "2"}}, "long", "4", "abcabc"},
        {"string", "Find", "abcabc", {{"Value", "string", "bc"}, {"Type", "long", "1"}}, "long", "4", "abcabc"},
        {"string", "Find", "abcabc", {{"Value", "string", "bc"}, {"Type", "long", "1"}, {"aPos", "long", "5"}},
         "long", "4", "abcabc"},
        {"string", "Find", "abcabc", {{"Value", "string", "x"}}, "long", "-1", "abcabc"},
        {"string", "Find", "abcabc", {{"Value", "string", "abcabcx"}}, "long", "-1", "abcabc"},
        {"string", "Find", "abcabc", {{"Value", "string", ""}, {"aPos", "long", "10"}}, "long", "-1", "abcabc"},
        {"string", "Find", "abcabc", {{"Value", "string", ""}, {"aPos", "long", "6"}}, "long", "6", "abcabc"},
        {"string", "Find", "abcabc", {{"Value", "string", ""}, {"Type", "long", "1"}}, "long", "6", "abcabc"},
        // A negative position reads as a large unsigned one.
        {"string", "Find", "abcabc", {{"Value", "string", "a"}, {"aPos", "long", "-1"}}, "long", "-1", "abcabc"},
        {"string", "FindExpr", "ab12cd", {{"Value", "string", "##"}}, "long", "2", "ab12cd"},
        {"string", "FindExpr", "ab12cd", {{"Value", "string", "@#"}}, "long", "1", "ab12cd"},
        {"string", "FindExpr", "ab12cd", {{"Value", "string", "#@"}, {"aPos", "long", "2"}}, "long", "3", "ab12cd"},
        {"string", "FindExpr", "ab12cd", {{"Value", "string", "##"}, {"aPos", "long", "3"}}, "long", "-1", "ab12cd"},
        {"string", "FindExpr", "a1", {{"Value", "string", "#"}, {"Type", "long", "1"}}, "long", "1", "a1"},
        {"string", "Split", "a,,b", {{"aSeparator", "string", ","}}, "branch", "0=a;1=;2=b", "a,,b"},
        {"string", "Split", "", {{"aSeparator", "string", ","}}, "branch", "0=", ""},
        {"string", "Split", "a::b", {{"aSeparator", "string", "::"}}, "branch", "0=a;1=b", "a::b"},
        {"string", "Split", "a,b,c,d,e,f,g,h,i,j,k,l", {{"aSeparator", "string", ","}}, "branch",
         "0=a;1=b;10=k;11=l;2=c;3=d;4=e;5=f;6=g;7=h;8=i;9=j", "a,b,c,d,e,f,g,h,i,j,k,l"},
        {"string", "Substr", "abcdef", {{"aPos", "long", "2"}}, "string", "cdef", "abcdef"},
        {"string", "Substr", "abcdef", {{"aPos", "long", "2"}, {"Size", "long", "2"}}, "string", "cd", "abcdef"},
        {"string", "Substr", "abcdef", {{"aPos", "long", "-3"}}, "string", "abcdef", "abcdef"},
        {"string", "Substr", "abcdef", {{"aPos", "long", "9"}}, "string", "", "abcdef"},
        {"string", "Substr", "abcdef", {{"aPos", "long", "4"}, {"Size", "long", "-7"}}, "string", "ef", "abcdef"},
        {"string", "Substr", "abcdef", {{"aPos", "long", "1"}, {"Size", "long", "0"}}, "string", "", "abcdef"},
        {"string", "Replace", "a.b.c", {{"aStr1", "string", "."}, {"aStr2", "string", "--"}}, "string", "a--b--c",
         "a--b--c"},
        {"string", "Replace", "a.b.c", {{"aStr1", "string", "."}}, "string", "abc", "abc"},
        {"string", "Replace", "abc", {{"aStr1", "string", "x"}, {"aStr2", "string", "y"}}, "string", "abc", "abc"},
        {"string", "Replace", "abc", {{"aStr1", "string", ""}, {"aStr2", "string", "y"}}, nullptr, "", "abc"},
        {"string", "SetSubstr", "abcdef", {{"aPos", "long", "4"}, {"Value", "string", "XYZ"}}, "string", "abcdXY",
         "abcdXY"},
        {"string", "SetSubstr", "abcdef", {{"aPos", "long", "1"}, {"Value", "string", "XY"}}, "string", "aXYdef",
         "aXYdef"},
        {"string", "SetSubstr", "abcdef", {{"aPos", "long", "6"}, {"Value", "string", "XYZ"}}, "string", "abcdef",
         "abcdef"},
        {"string", "SetSubstr", "abcdef", {{"aPos", "long", "-2"}, {"Value", "string", "Z"}}, "string", "Zbcdef",
         "Zbcdef"},
        {"string", "Reverse", "abc", {}, "string", "cba", "abc"},
        {"string", "Trim", "  a  ", {}, "string", "a", "a"},
        {"string", "Trim", "  a  ", {{"Value", "long", "1"}}, "string", "a  ", "a  "},
        {"string", "Trim", "  a  ", {{"Value", "long", "2"}}, "string", "  a", "  a"},
        {"string", "Trim", "  a  ", {{"Value", "long", "5"}}, "string", "  a  ", "  a  "},
        {"string", "SetCase", "aB-c1", {{"Type", "bool", "true"}}, "string", "AB-C1", "AB-C1"},
        {"string", "SetCase", "aB-c1", {{"Type", "bool", "false"}}, "string", "ab-c1", "ab-c1"},
        {"string", "ToUpperCase", "aB\xe4z", {}, "string", "AB\xe4Z", "AB\xe4Z"},
        {"string", "ToLowerCase", "aB\xc4Z", {}, "string", "ab\xc4z", "ab\xc4z"},
        {"date", "FromString", "20200101 000000",
         {{"Value", "string", "2024-03-05 10:20:30"}, {"Type", "string", "yyyy-mm-dd hh:mi:ss"}}, "date",
         "20240305 102030", "20240305 102030"},
        {"date", "IsGood", "20240305 102030", {}, "bool", "true", "20240305 102030"},
        {"date", "IsGood", "19700101 000000", {}, "bool", "false", "19700101 000000"},
        {"long", "GetBits", "5", {}, "string", "00000000000000000000000000000101", "5"},
        {"long", "GetBits", "-1", {}, "string", k32Ones.c_str(), "-1"},
        {"long", "GetBits", "-2147483648", {}, "string", "10000000000000000000000000000000", "-2147483648"},
        {"branch", "Size", "a=x;b=y", {}, "long", "2", "a=x;b=y"},
        {"branch", "Size", "", {}, "long", "0", ""},
        {"branch", "Remove", "a=x;b=y", {{"Name", "string", "a"}}, "bool", "true", "b=y"},
        {"branch", "Remove", "a=x;b=y", {{"Name", "string", "zz"}}, "bool", "false", "a=x;b=y"},
        {"branch", "Clear", "a=x;b=y", {}, nullptr, "", ""},
    };
    // Every row builds a fresh object, so no case depends on the effects of an earlier one.
    for (const SMethodCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.method + " on \"" + c.value + "\"");
        auto object = Object(c.type, c.value);
        SCall call = Call(object, c.method, c.inputs);
        ASSERT_TRUE(call.ok) << call.error.GetText();
        EXPECT_EQ(call.error.GetCode(), 0u);
        // A null resultType means the method must leave no result child, as with Replace of an
        // empty string and with Clear.
        if (c.resultType) {
            ASSERT_TRUE(call.Result());
            EXPECT_STREQ(call.Result()->GetDataContainer()->GetTypeName(), c.resultType);
            EXPECT_EQ(Describe(call.Result()), c.result);
        } else {
            EXPECT_FALSE(call.Result());
        }
        // The object's state is checked on every row. Reading methods must leave it exactly as it
        // was.
        EXPECT_EQ(Describe(object), c.after);
    }
}

struct SErrorCase {
    const char* type;
    const char* method;
    const char* value;
    std::vector<SArg> inputs;
    const char* text;
    uint32_t code;
    const char* after;
};

TEST_F(MethodsTest, FailuresLeaveTheObject) {
    // Failures come from several checks: a wrong parameter type, a missing required parameter, an
    // unknown extra parameter, or a method not defined for the type, all with code 1. Split with
    // an empty separator uses its own code, 529.
    const std::vector<SErrorCase> cases = {
        {"string", "Split", "a,b", {{"aSeparator", "string", ""}}, "Separator cannot be empty", 529, "a,b"},
        {"string", "SetCase", "ab", {{"Type", "string", "true"}},
         "Invalid parameter type \"string\" for \"Type\", must be \"bool\"", 1, "ab"},
        {"string", "Substr", "ab", {{"aPos", "string", "1"}},
         "Invalid parameter type \"string\" for \"aPos\", must be \"long\"", 1, "ab"},
        {"string", "Find", "ab", {}, "Missed not optional parameter \"Value:string\"", 1, "ab"},
        {"string", "GetBits", "ab", {}, "Method \"GetBits\" has been not defined for type \"string\"", 1, "ab"},
        {"long", "[]", "5", {{"aPos", "long", "0"}, {"Value", "pointer", ""}},
         "Method \"[]\" has been not defined for type \"long\"", 1, "5"},
        {"long", "Size", "5", {}, "Method \"Size\" has been not defined for type \"long\"", 1, "5"},
        {"date", "FromString", "20200101 000000", {{"Value", "string", "2024"}},
         "Missed not optional parameter \"Type:string\"", 1, "20200101 000000"},
        {"branch", "Add", "a=x", {{"Value", "pointer", ""}}, "Invalid parameter: nothing to add", 1, "a=x"},
        {"branch", "Remove", "a=x", {{"Name", "string", "a"}, {"Extra", "long", "1"}},
         "Parameter \"Extra:long\" has been not found", 1, "a=x"},
    };
    for (const SErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.method);
        auto object = Object(c.type, c.value);
        SCall call = Call(object, c.method, c.inputs);
        // A failing call reports false, leaves no result child, and must not touch the object.
        EXPECT_FALSE(call.ok);
        EXPECT_EQ(call.error.GetTextString(), c.text);
        EXPECT_EQ(call.error.GetCode(), c.code);
        EXPECT_FALSE(call.Result());
        EXPECT_EQ(Describe(object), c.after);
    }
}

TEST_F(MethodsTest, ChangingMethodsNotifyListenersReadingOnesDoNot) {
    struct SCase {
        const char* method;
        std::vector<SArg> inputs;
        int calls;
    };
    // Methods that change the text notify once, and reading methods never notify. SetSubstr at
    // position 9 is past the end of " abc ", so the text stays the same and no one is notified.
    const std::vector<SCase> cases = {
        {"Trim", {}, 1},
        {"ToUpperCase", {}, 1},
        {"Replace", {{"aStr1", "string", "a"}, {"aStr2", "string", "b"}}, 1},
        {"SetSubstr", {{"aPos", "long", "2"}, {"Value", "string", "Q"}}, 1},
        // Setting the same text again is no change.
        {"SetSubstr", {{"aPos", "long", "9"}, {"Value", "string", "Q"}}, 0},
        {"Substr", {{"aPos", "long", "1"}}, 0},
        {"Reverse", {}, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.method);
        // A fresh object and counter for each row keep the counts from adding up across rows.
        auto object = Object("string", " abc ");
        auto counter = std::make_shared<proplist_test::CCounter>();
        object->AttachValueChangeTrace(counter, false);
        ASSERT_TRUE(Call(object, c.method, c.inputs).ok);
        EXPECT_EQ(counter->calls, c.calls);
        if (c.calls) {
            // The listener sees the final text, so it is notified after the change is made.
            EXPECT_EQ(counter->last, object->ToString());
        }
    }
}

TEST_F(MethodsTest, BindingDefaultsAndCaseInputStayInTheInputList) {
    auto object = Object("string", "abc");
    // "Type" passed as "false" does not stop ToUpperCase from uppercasing. Afterwards the input
    // list holds "true" under the same name, still typed "string".
    SCall upper = Call(object, "ToUpperCase", {{"Type", "string", "false"}});
    ASSERT_TRUE(upper.ok);
    EXPECT_EQ(Describe(object), "ABC");
    EXPECT_EQ(SPropertyList::GetString(upper.in->FindProperty("Type")), "true");
    EXPECT_STREQ(upper.in->FindProperty("Type")->GetDataContainer()->GetTypeName(), "string");
    SCall lower = Call(object, "ToLowerCase");
    // ToLowerCase, called with no inputs, finds "Type" = "false" added to its input list.
    EXPECT_EQ(SPropertyList::GetString(lower.in->FindProperty("Type")), "false");
    EXPECT_EQ(Describe(object), "abc");

    SCall substr = Call(object, "Substr", {{"aPos", "long", "1"}});
    ASSERT_TRUE(substr.in->FindProperty("Size"));
    // The omitted optional Size is added to the inputs with its default, -1. Replace's optional
    // aStr2, whose default is empty, is not added.
    EXPECT_EQ(SPropertyList::GetLong(substr.in->FindProperty("Size")), -1);
    SCall replace = Call(object, "Replace", {{"aStr1", "string", "b"}});
    EXPECT_FALSE(replace.in->FindProperty("aStr2"));
}

TEST_F(MethodsTest, DateThatDoesNotParseBecomesZero) {
    auto date = Object("date", "20240305 102030");
    // Text that does not match the format is not an error. The date becomes 0 and IsGood reports
    // false.
    SCall call = Call(date, "FromString", {{"Value", "string", "no date"}, {"Type", "string", "yyyy-mm-dd"}});
    ASSERT_TRUE(call.ok);
    EXPECT_EQ(call.error.GetCode(), 0u);
    EXPECT_EQ(date->GetTime(), 0);
    EXPECT_EQ(call.Result()->GetTime(), 0);
    EXPECT_EQ(Describe(Call(date, "IsGood").Result()), "false");

    // Under a zone of its own the parse is local time.
    dez::test::CZone zone(dez::test::kBerlin);
    ASSERT_TRUE(Call(date, "FromString", {{"Value", "string", "1970-01-01 01:00:01"},
                                          {"Type", "string", "yyyy-mm-dd hh:mi:ss"}})
                    .ok);
    // In January this zone is one hour ahead, so 01:00:01 local is one second after the epoch, and
    // GetTime reports that as 1000.
    EXPECT_EQ(date->GetTime(), 1000);
    EXPECT_EQ(Describe(Call(date, "IsGood").Result()), "true");
}

// --- lists ---------------------------------------------------------------------

TPropertyListPtr PointerTo(const TPropertyListPtr& list) {
    auto in = Make("variant", "in");
    in->AddPropertyValue(std::make_shared<dez::CPLPointerDataContainer>(list), "Value");
    return in;
}

TEST_F(MethodsTest, AddSharesOrCopiesTheList) {
    auto object = Branch("a=x");
    auto unnamed = Make("long", "");
    unnamed->SetLongUnlocked(5);
    // An unnamed list gets a generated name and is stored as the same object, not as a copy.
    ASSERT_TRUE(Call(object, "Add", PointerTo(unnamed)).ok);
    ASSERT_FALSE(unnamed->PeekName().empty());
    EXPECT_EQ(object->FindProperty(unnamed->PeekName()), unnamed);

    // Through a chain of pointers to the list at its end, under the given name.
    auto target = Make("string", "t");
    auto middle = Make("pointer", "m");
    SPropertyList::GetPointerContainer(middle)->SetList(target);
    // Add follows the pointer list "m" on to the list it holds and stores that list under the
    // given "Name".
    auto in = PointerTo(middle);
    in->AddStringProperty("Name", "named");
    ASSERT_TRUE(Call(object, "Add", in).ok);
    EXPECT_EQ(object->FindProperty("named"), target);

    // With the flag a copy: later changes of the source stay out.
    auto source = Branch("k=1");
    source->SetName("src");
    auto copyIn = PointerTo(source);
    // With Flag set a copy is stored, named after the source "src", so later edits to the source
    // do not reach it.
    copyIn->AddBoolProperty("Flag", true);
    ASSERT_TRUE(Call(object, "Add", copyIn).ok);
    auto copy = object->FindProperty("src");
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, source);
    SPropertyList::FromString(source->FindProperty("k"), "2");
    source->AddStringProperty("late", "z");
    EXPECT_EQ(Describe(copy), "k=1");

    // A name in use is replaced.
    auto other = Make("string", "x");
    auto replaceIn = PointerTo(other);
    replaceIn->AddStringProperty("Name", "a");
    // The name "a" is already taken, so its child is replaced by the new list.
    ASSERT_TRUE(Call(object, "Add", replaceIn).ok);
    EXPECT_EQ(object->FindProperty("a"), other);
}

TEST_F(MethodsTest, AddRefusesToPutAListBelowItself) {
    auto root = Branch("a=x");
    auto child = root->AddBranch("child");
    auto grandchild = child->AddBranch("grandchild");
    // Adding root to itself, to its child or to its grandchild is refused, and the tree is left
    // unchanged.
    for (const TPropertyListPtr& object : {root, child, grandchild}) {
        SCOPED_TRACE(object->GetName());
        const std::string before = Describe(root);
        SCall call = Call(object, "Add", PointerTo(root));
        EXPECT_FALSE(call.ok);
        EXPECT_EQ(call.error.GetTextString(), "Cannot add a list to itself or to one of its descendants");
        EXPECT_EQ(call.error.GetCode(), 1u);
        EXPECT_EQ(Describe(root), before);
    }
    // A list whose child refers to the object through a pointer value does
    // not hold it as a descendant.
    auto holder = Branch("");
    holder->SetName("holder");
    auto pointer = holder->AddPropertyOfType("p", "pointer");
    SPropertyList::GetPointerContainer(pointer)->SetList(grandchild);
    // The holder reaches grandchild only through a pointer value, not as a child, so adding the
    // holder under grandchild is allowed.
    EXPECT_TRUE(Call(grandchild, "Add", PointerTo(holder)).ok);
    EXPECT_EQ(grandchild->FindProperty("holder"), holder);
    // The pointer now holds its own holder: let go, or neither is freed.
    SPropertyList::GetPointerContainer(pointer)->SetList(nullptr);
    // A copy of an ancestor is fine: the copy holds no one.
    auto in = PointerTo(child);
    in->AddBoolProperty("Flag", true);
    in->AddStringProperty("Name", "copy");
    // The copy of an ancestor is a new list, so it creates no cycle.
    ASSERT_TRUE(Call(grandchild, "Add", in).ok);
    EXPECT_NE(grandchild->FindProperty("copy"), child);
    // A list shared in two places of the tree is no cycle either.
    auto shared = Make("long", "shared");
    // shared already sits under root as "s1". Adding it under child as well is accepted.
    root->AddProperty("s1", shared);
    EXPECT_TRUE(Call(child, "Add", PointerTo(shared)).ok);
}

TEST_F(MethodsTest, AddOfNothing) {
    auto object = Branch("a=x");
    dez::dynclass::CContainerMethodAdd add;
    auto in = Make("variant", "in");
    auto out = Make("variant", "out");
    CError error;
    // Invoked directly with an input list that has no "Value", Add fails with the "nothing to add"
    // error.
    EXPECT_FALSE(add.Invoke(*object, *in, *out, error));
    EXPECT_EQ(error.GetTextString(), "Invalid parameter: nothing to add");
    // A pointer whose own list holds a pointer to nothing leads nowhere.
    auto empty = Make("pointer", "empty");
    error.Clear();
    // The pointer list "empty" holds no list, so Add fails and the object keeps only "a".
    EXPECT_FALSE(Call(object, "Add", PointerTo(empty)).ok);
    EXPECT_EQ(Describe(object), "a=x");
}

TEST_F(MethodsTest, SizeFollowsAPointerValue) {
    auto list = Branch("a=1;b=2;c=3");
    auto object = Make("pointer", "p");
    SPropertyList::GetPointerContainer(object)->SetList(list);
    dez::dynclass::CContainerMethodSize size;
    auto in = Make("variant", "in");
    auto out = Make("variant", "out");
    // Size on a pointer object counts the children of the list it points to, which is 3.
    ASSERT_TRUE(size.Invoke(*object, *in, *out));
    EXPECT_EQ(SPropertyList::GetLong(out->FindProperty(dez::dynclass::kResultName)), 3);
}

TEST_F(MethodsTest, RemoveThroughAnAliasAndClearKeepsTheDefaults) {
    auto object = Branch("a=x;b=y;c=z");
    object->AddAlias("a", "first");
    // Removing through the alias deletes "a" and reports true, and the alias itself goes with it.
    SCall removed = Call(object, "Remove", {{"Name", "string", "first"}});
    ASSERT_TRUE(removed.ok);
    EXPECT_TRUE(SPropertyList::GetBool(removed.Result()));
    EXPECT_EQ(Describe(object), "b=y;c=z");
    EXPECT_FALSE(object->FindProperty("first"));

    // Read-write becomes the default under the empty name, and "b" gets its own empty set.
    ASSERT_TRUE(object->SetPermission(SPropertyList::PermissionsReadWrite(), "", true));
    ASSERT_TRUE(object->SetPermission(SPropertyList::PermissionsEmpty(), "b", true));
    object->AddAlias("c", "third");
    ASSERT_TRUE(Call(object, "Clear").ok);
    // Clear removes the children and aliases and also the entry for "b", but it keeps the
    // defaults, so a new "b" takes read-write again.
    EXPECT_EQ(Describe(object), "");
    EXPECT_TRUE(object->GetAliases().empty());
    // A new child of the old name takes the object's defaults again.
    object->AddStringProperty("b", "new");
    EXPECT_EQ(object->GetPermissions("b", true), SPropertyList::PermissionsReadWrite());
}

// --- files ---------------------------------------------------------------------

TEST_F(MethodsTest, BranchLoadsTheLinesOfATextFile) {
    testutil::CTempDir dir;
    std::string text;
    // Odd lines end in "\r\n" and even ones in "\n". The twelfth line is odd, so the resize leaves
    // it ending in a bare "\r", which the expected "line11" shows is dropped.
    for (int i = 0; i < 12; ++i)
        text += "line" + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    text.resize(text.size() - 1); // the last line without its end
    testutil::WriteFile(dir / "lines.txt", text);
    auto object = Branch("old=1");
    ASSERT_TRUE(Call(object, "LoadFromFile", {{"Name", "string", (dir / "lines.txt").c_str()}}).ok);
    // The old child "old" is gone, so loading replaces the children rather than adding to them.
    // The keys sort as text.
    EXPECT_EQ(Describe(object), "0=line0;1=line1;10=line10;11=line11;2=line2;3=line3;4=line4;5=line5;6=line6;"
                                "7=line7;8=line8;9=line9");
    for (const auto& [key, child] : object->GetChildren())
        EXPECT_STREQ(child->GetDataContainer()->GetTypeName(), "string");

    const std::string missing = dir / "missing.txt";
    SCall call = Call(object, "LoadFromFile", {{"Name", "string", missing.c_str()}});
    EXPECT_FALSE(call.ok);
    EXPECT_EQ(call.error.GetTextString(), "Cannot load data from file \"" + missing + "\"");
    EXPECT_EQ(call.error.GetCode(), 1u);
    // A failed load keeps the twelve children from the earlier load.
    EXPECT_EQ(object->GetChildren().size(), 12u);
}

TEST_F(MethodsTest, BufferAppendsTheBytesOfAFile) {
    testutil::CTempDir dir;
    testutil::WriteFile(dir / "data.bin", std::string("xy\0z", 4));
    testutil::WriteFile(dir / "empty.bin", "");
    auto object = Make("buffer", "buf");
    object->GetDataContainer()->FromString("AB"); // "AB" and its NUL
    ASSERT_TRUE(Call(object, "LoadFromFile", {{"Name", "string", (dir / "data.bin").c_str()}}).ok);
    auto* buffer = dynamic_cast<dez::CBufferDataContainer*>(object->GetDataContainer().get());
    ASSERT_TRUE(buffer);
    // The file's four bytes, including its NUL, are appended after the three bytes already in the
    // buffer.
    EXPECT_EQ(dez::test::ToBytes(buffer->GetBuffer()), (dez::test::Bytes{'A', 'B', 0, 'x', 'y', 0, 'z'}));

    struct SCase {
        std::string file;
        TPropertyListPtr object;
        std::string text;
        uint32_t code;
    };
    auto text = Make("string", "txt");
    // An empty file fails to read with code 1. A missing file or a directory fails to open with
    // code 61. A string object is refused by type, with its name prefixed to the message.
    const std::vector<SCase> cases = {
        {dir / "empty.bin", object, "Cannot read data from \"" + (dir / "empty.bin") + "\"", 1},
        {dir / "missing.bin", object, "Cannot open a file \"" + (dir / "missing.bin") + "\"", 61},
        {dir.Path(), object, "Cannot open a file \"" + dir.Path() + "\"", 61},
        {dir / "data.bin", text, "txt: Invalid object type \"string\", must be \"buffer\"", 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        dez::dynclass::CBufferMethodLoadFromFile load;
        auto in = Inputs({{"Name", "string", c.file.c_str()}});
        auto out = Make("variant", "out");
        CError error;
        EXPECT_FALSE(load.Invoke(*c.object, *in, *out, error));
        EXPECT_EQ(error.GetTextString(), c.text);
        EXPECT_EQ(error.GetCode(), c.code);
    }
    // None of the failures changed the buffer, which still holds seven bytes.
    EXPECT_EQ(buffer->GetBuffer().GetSize(), 7u);
}

// --- registration --------------------------------------------------------------

std::string Records(const dez::dynclass::CDynamicClassMethod& method) {
    std::string text = method.GetResultType() + "(";
    for (const auto& p : method.GetParameters())
        text += p.name + ":" + p.type + (p.optional ? "=" + p.defaultText : "") + ";";
    return text + ")";
}

TEST_F(MethodsTest, EveryMethodIsRegisteredWithItsRecords) {
    struct SCase {
        const char* type;
        const char* method;
        const char* records;
    };
    // Find and FindExpr declare Type as long with the default text "false".
    const std::vector<SCase> cases = {
        {"string", "Size", "long()"},
        {"string", "IsEmpty", "bool()"},
        {"string", "Find", "long(Value:string;aPos:long=0;Type:long=false;)"},
        {"string", "FindExpr", "long(Value:string;aPos:long=0;Type:long=false;)"},
        {"string", "Split", "string(aSeparator:string;)"},
        {"string", "Substr", "string(aPos:long;Size:long=-1;)"},
        {"string", "Replace", "string(aStr1:string;aStr2:string=;)"},
        {"string", "SetSubstr", "string(aPos:long;Value:string;)"},
        {"string", "[]", "void(aPos:long;Value:pointer;)"},
        {"string", "Reverse", "string()"},
        {"string", "Trim", "string(Value:long=0;)"},
        {"string", "SetCase", "string(Type:bool;)"},
        {"string", "ToUpperCase", "string()"},
        {"string", "ToLowerCase", "string()"},
        {"date", "FromString", "void(Value:string;Type:string;)"},
        {"date", "IsGood", "bool()"},
        {"array", "[]", "void(aPos:long;Value:pointer;)"},
        {"long", "GetBits", "string()"},
        {"buffer", "LoadFromFile", "void(Name:string;)"},
        {"branch", "Size", "long()"},
        {"branch", "Add", "void(Value:pointer;Name:string=;Flag:bool=false;)"},
        {"branch", "Remove", "bool(Name:string;)"},
        {"branch", "LoadFromFile", "void(Name:string;)"},
        {"branch", "Clear", "void()"},
        {"branch", "[]", "void(aPos:string;Value:pointer;)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.method);
        CClassDesc* desc = CClassDesc::FindClass(c.type);
        ASSERT_TRUE(desc);
        auto method = desc->FindMethod(c.method);
        ASSERT_TRUE(method);
        EXPECT_EQ(Records(*method), c.records);
    }
    // Six built-ins on every class, and the methods above on their own class only.
    EXPECT_EQ(CClassDesc::FindClass("string")->GetMethods().size(), 6u + 14u);
    EXPECT_EQ(CClassDesc::FindClass("branch")->GetMethods().size(), 6u + 6u);
    EXPECT_EQ(CClassDesc::FindClass("variant")->GetMethods().size(), 6u);
    EXPECT_EQ(CClassDesc::FindClass("int64")->GetMethods().size(), 6u);
}

TEST_F(MethodsTest, RegisteringAgainKeepsTheFirstMethods) {
    auto before = CClassDesc::FindClass("string")->FindMethod("Size");
    // Registering again keeps the method objects that already exist, and an unknown class name is
    // not created.
    dez::dynclass::RegisterValueTypeMethods();
    dez::dynclass::RegisterContainerMethodsFor("branch");
    dez::dynclass::RegisterContainerMethodsFor("no such class");
    EXPECT_EQ(CClassDesc::FindClass("string")->FindMethod("Size"), before);
    EXPECT_FALSE(CClassDesc::FindClass("no such class"));
    // The container methods go on any description asked for.
    CClassDesc* own = CClassDesc::GetOrCreateClass("OwnCollection");
    dez::dynclass::RegisterContainerMethods(*own);
    EXPECT_EQ(own->GetMethods().size(), 6u + 6u);
}

// --- threads -------------------------------------------------------------------

TEST_F(MethodsTest, ChangesOfOneStringFromTwoThreads) {
    // Sixteen dots. The first thread writes positions 0 to 7 and the second writes 8 to 15, one
    // character at a time, so the size must stay 16 and every position ends as "x".
    auto object = Object("string", "................");
    std::atomic<bool> failed{false};
    auto worker = [&](int first) {
        for (int i = 0; i < 200; ++i) {
            const std::string pos = std::to_string(first + (i % 8));
            SCall call = Call(object, "SetSubstr", {{"aPos", "long", pos.c_str()}, {"Value", "string", "x"}});
            SCall size = Call(object, "Size");
            // A failure in either thread is recorded in an atomic flag and checked after both
            // threads are joined.
            if (!call.ok || !size.ok || SPropertyList::GetLong(size.Result()) != 16)
                failed = true;
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 8);
    a.join();
    b.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(object->ToString(), "xxxxxxxxxxxxxxxx");
}

} // namespace
} // namespace methods_test
