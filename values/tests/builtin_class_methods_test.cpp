// The six methods of every class, called by name on objects and plain
// lists: names, types, texts, writing values, and the lists of methods and
// members.
#include "values/tests/reflection_fixture.h"

#include <string>
#include <vector>

#include "values/permissions.h"

namespace reflection_test {
namespace {

class BuiltInMethods : public ReflectionTest {};

// The rows of a record child of the output, fields joined by "|".
std::vector<std::string> Rows(const SCall& call, const std::string& name) {
    std::vector<std::string> rows;
    auto child = call.out->FindProperty(name);
    if (!child)
        return {"<none>"};
    auto* record = call.out->GetRecordContainer(name);
    if (!record)
        return {"<no record>"};
    for (size_t i = 0; i < record->GetRecordCount(); ++i) {
        auto row = record->GetRecord(static_cast<int>(i));
        std::string text;
        for (size_t f = 0; f < record->GetFieldCount(); ++f)
            text += (f ? "|" : "") + row->GetField(f)->ToString();
        rows.push_back(text);
    }
    return rows;
}

using TRows = std::vector<std::string>;

TEST_F(BuiltInMethods, NameTypeAndText) {
    auto object = dez::dynclass::CreateObject("pt", "Point");
    // The object holds 3 and the plain long holds 42; both are read back through ToString below.
    object->SetLongUnlocked(3);
    auto number = Make("long", "");
    number->SetLongUnlocked(42);
    struct SCase {
        TPropertyListPtr list;
        const char* method;
        std::string result;
    };
    // GetType reports the class name for an object and the data type for a plain list.
    const SCase cases[] = {
        {object, "GetType", "Point"}, {number, "GetType", "long"}, {object, "GetName", "pt"},
        {object, "ToString", "3"},    {number, "ToString", "42"},
    };
    for (const auto& c : cases) {
        SCall call = Call(*c.list, c.method);
        ASSERT_TRUE(call.ok) << c.method << call.error.GetText();
        EXPECT_EQ(Result(call), c.result) << c.method;
        // The result child is of type "string" for every one of these methods, even when it holds
        // the value of a long.
        EXPECT_STREQ(call.out->FindProperty(dez::dynclass::kResultName)->GetDataContainer()->GetTypeName(), "string");
    }
    // An unnamed list is named once, for good.
    const std::string name = Result(Call(*number, "GetName"));
    // Make was given an empty name, so GetName makes a ten-character one, stores it where PeekName
    // sees it, and returns it again on the next call.
    EXPECT_EQ(name.size(), 10u);
    EXPECT_EQ(number->PeekName(), name);
    EXPECT_EQ(Result(Call(*number, "GetName")), name);
}

TEST_F(BuiltInMethods, WriteValueCopiesAndNotifies) {
    auto number = Make("long", "n");
    auto counter = std::make_shared<proplist_test::CCounter>();
    {
        // The trace is attached under the list's guard; counter counts value-change notifications.
        dez::CPropertyListGuard guard(number);
        number->AttachValueChangeTrace(counter, false);
    }
    auto in = NewList();
    in->AddStringProperty("Value", "12");
    SCall call = Call(*number, "WriteValue", *in);
    ASSERT_TRUE(call.ok) << call.error.GetText();
    // The text "12" is converted to the long 12, the listener is told once, and WriteValue puts
    // nothing into the output.
    EXPECT_EQ(SPropertyList::GetLong(number), 12);
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(call.out->GetPropertiesCount(), 0u);

    auto text = Make("string", "s");
    auto value = NewList();
    value->AddLongProperty("Value", 7);
    ASSERT_TRUE(Call(*text, "WriteValue", *value).ok);
    // A long written into a string value arrives as its text.
    EXPECT_EQ(SPropertyList::GetString(text), "7");

    SCall missing = Call(*text, "WriteValue");
    EXPECT_FALSE(missing.ok);
    // The missing parameter is rejected by name and by its declared type "variant", and the
    // earlier value stays.
    EXPECT_EQ(missing.error.GetTextString(), "Missed not optional parameter \"Value:variant\"");
    EXPECT_EQ(SPropertyList::GetString(text), "7");
}

TEST_F(BuiltInMethods, MethodsListShowsParametersOfTheOwnMethods) {
    CClassDesc* desc = CClassDesc::GetOrCreateClass("Text");
    // Cut is registered with one required and one optional parameter, so the listing of parameter
    // details can be checked.
    desc->RegisterMethod("Cut", Noop({{"aPos", "long", false, ""}, {"Size", "long", true, "-1"}}));
    CClassDesc* base = CClassDesc::GetOrCreateClass("TextBase");
    base->RegisterMethod("Inherited", Noop());
    // Inherited comes from a base class and must not appear in the list below.
    desc->AddBase(base);
    auto object = dez::dynclass::CreateObject("t", "Text");
    SCall call = Call(*object, "dynclass::Get_MethodsList");
    ASSERT_TRUE(call.ok);
    std::vector<std::string> names;
    for (const auto& [key, child] : call.out->GetChildren()) {
        names.push_back(key);
        EXPECT_STREQ(child->GetDataContainer()->GetTypeName(), "variant");
    }
    // The class's own Cut and the six built-in methods, in ascending byte order, so the upper-case
    // names come before "dynclass::".
    EXPECT_EQ(names, (std::vector<std::string>{"Cut", "GetName", "GetType", "ToString", "WriteValue",
                                               "dynclass::Get_MembersList", "dynclass::Get_MethodsList"}));
    auto cut = call.out->FindProperty("Cut");
    ASSERT_EQ(cut->GetPropertiesCount(), 2u);
    struct SParam {
        const char* name;
        const char* type;
        bool optional;
        const char* defaultText;
    };
    // Each parameter is a string child holding its type name, with a bool Optional child and a
    // DefaultValue child holding the default text.
    for (const SParam& p : {SParam{"aPos", "long", false, ""}, SParam{"Size", "long", true, "-1"}}) {
        auto entry = cut->FindProperty(p.name);
        ASSERT_NE(entry, nullptr) << p.name;
        EXPECT_STREQ(entry->GetDataContainer()->GetTypeName(), "string");
        EXPECT_EQ(SPropertyList::GetString(entry), p.type);
        EXPECT_EQ(SPropertyList::GetBool(entry->FindProperty("Optional")), p.optional);
        EXPECT_STREQ(entry->FindProperty("Optional")->GetDataContainer()->GetTypeName(), "bool");
        EXPECT_EQ(SPropertyList::GetString(entry->FindProperty("DefaultValue")), p.defaultText);
    }
    // WriteValue lists its one parameter, Value, and GetName lists none.
    EXPECT_EQ(call.out->FindProperty("WriteValue")->GetPropertiesCount(), 1u);
    EXPECT_EQ(call.out->FindProperty("GetName")->GetPropertiesCount(), 0u);
}

class MembersList : public BuiltInMethods {
protected:
    // The root holds a=4 and a branch b with x="ex" and a long under the dotted name "y.z", which
    // the flat listing must quote.
    void SetUp() override {
        BuiltInMethods::SetUp();
        m_root = Make("branch", "root");
        m_root->AddLongProperty("a", 4);
        auto b = m_root->AddBranch("b");
        b->AddStringProperty("x", "ex");
        b->AddLongProperty("y.z", 2);
    }
    SCall List(std::initializer_list<std::pair<const char*, const char*>> bools, const char* name = nullptr,
               const char* filter = nullptr) {
        auto in = NewList();
        // Each flag is a real bool property parsed from text, since the binding rejects other
        // types.
        for (const auto& [key, value] : bools)
            in->AddPropertyOfType(key, "bool")->FromStringUnlocked(value);
        if (name)
            in->AddStringProperty("Name", name);
        if (filter)
            in->AddStringProperty("Filter", filter);
        return Call(*m_root, "dynclass::Get_MembersList", *in);
    }
    TPropertyListPtr m_root;
};

TEST_F(MembersList, TheListsAsInputsAsk) {
    struct SCase {
        const char* what;
        SCall call;
        TRows data;
        TRows values;
    };
    // Data rows are name|type|Size, where Size is the child count (b has 2). Values rows are
    // name|value, and a branch's value is empty. The "*X" filter matching b.x shows that matching
    // ignores case here.
    SCase cases[] = {
        {"plain", List({}), {"a|long|0", "b|branch|2"}, {"<none>"}},
        {"flat", List({{"IsFlat", "true"}}), {"a|long|0", "b|branch|2", "b.x|string|0", "b.\"y.z\"|long|0"}, {"<none>"}},
        {"values", List({{"Value", "true"}}), {"a|long|0", "b|branch|2"}, {"a|4", "b|"}},
        {"flat values", List({{"IsFlat", "true"}, {"Value", "true"}}),
         {"a|long|0", "b|branch|2", "b.x|string|0", "b.\"y.z\"|long|0"},
         {"a|4", "b|", "b.x|ex", "b.\"y.z\"|2"}},
        {"prefix", List({{"IsFlat", "true"}}, "top"),
         {"top.a|long|0", "top.b|branch|2", "top.b.x|string|0", "top.b.\"y.z\"|long|0"}, {"<none>"}},
        // The recursion into b does not depend on the filter.
        {"filter", List({{"IsFlat", "true"}}, nullptr, "*X"), {"b.x|string|0"}, {"<none>"}},
        {"negated filter", List({}, nullptr, "!a"), {"b|branch|2"}, {"<none>"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.call.ok) << c.what;
        EXPECT_EQ(Rows(c.call, "data"), c.data) << c.what;
        EXPECT_EQ(Rows(c.call, "values"), c.values) << c.what;
        // No case sets a permission, so no permissions record is produced.
        EXPECT_EQ(Rows(c.call, "permissions"), TRows{"<none>"}) << c.what;
    }
    SCall plain = List({});
    auto* data = plain.out->GetRecordContainer("data");
    ASSERT_NE(data, nullptr);
    // Size is the third field of the data record.
    EXPECT_EQ(data->GetFieldIndex("Size"), 2u);
}

TEST_F(MembersList, PermissionsAreListedAndDecideWhatIsShown) {
    // The root gets read and write, b only write. The listing shows each entry's path and rights,
    // with an empty path for the root.
    ASSERT_TRUE(m_root->SetPermission(SPropertyList::PermissionsReadWrite(), "", false));
    ASSERT_TRUE(m_root->SetPermission({{dez::PermissionWrite, ""}}, "b", true));
    SCall plain = List({});
    EXPECT_EQ(Rows(plain, "permissions"), (TRows{"|R,W", "b|W"}));
    // b lacks Read: left out, and not walked into.
    EXPECT_EQ(Rows(plain, "data"), TRows{"a|long|0"});
    // A flat listing also leaves b out, and then reports no permissions record.
    EXPECT_EQ(Rows(List({{"IsFlat", "true"}}), "data"), TRows{"a|long|0"});
    EXPECT_EQ(Rows(List({{"IsFlat", "true"}}), "permissions"), TRows{"<none>"});
    // With Flag also set, b and its members are listed although b lacks Read.
    EXPECT_EQ(Rows(List({{"IsFlat", "true"}, {"Flag", "true"}}), "data"),
              (TRows{"a|long|0", "b|branch|2", "b.x|string|0", "b.\"y.z\"|long|0"}));
}

TEST_F(MembersList, ObjectsAreWalkedAndCyclesEnd) {
    CClassDesc::GetOrCreateClass("Holder")->RegisterMember("n", "long", "1");
    // h is an object of class Holder, whose registered member n appears as h.n with type long.
    m_root->AddProperty("h", dez::dynclass::CreateObject("h", "Holder"));
    // b holds the root itself, which forms a cycle. The listing names b.loop once with the root's
    // three children and does not walk into it.
    m_root->FindProperty("b")->AddProperty("loop", m_root);
    SCall call = List({{"IsFlat", "true"}});
    // Break the cycle before anything can end the test.
    m_root->FindProperty("b")->DeleteProperty("loop");
    ASSERT_TRUE(call.ok);
    // b's children follow b in name order; b now counts three children and h one.
    EXPECT_EQ(Rows(call, "data"), (TRows{"a|long|0", "b|branch|3", "b.loop|branch|3", "b.x|string|0",
                                         "b.\"y.z\"|long|0", "h|Holder|1", "h.n|long|0"}));
}

TEST_F(MembersList, WrongInputsFailInTheBinding) {
    auto in = NewList();
    in->AddLongProperty("IsFlat", 1);
    SCall call = Call(*m_root, "dynclass::Get_MembersList", *in);
    EXPECT_FALSE(call.ok);
    // IsFlat passed as a long fails before the method runs, and the message names the given type
    // and the required one.
    EXPECT_EQ(call.error.GetTextString(), "Invalid parameter type \"long\" for \"IsFlat\", must be \"bool\"");
    auto typed = NewList();
    typed->AddStringProperty("FilterType", "long");
    // FilterType given as a string is accepted, so the call succeeds.
    EXPECT_TRUE(Call(*m_root, "dynclass::Get_MembersList", *typed).ok);
}

} // namespace
} // namespace reflection_test
