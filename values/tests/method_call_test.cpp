// Calling methods by name: the binding of inputs to parameter records,
// defaults, hidden inputs, and exceptions turned into errors.
#include "values/tests/reflection_fixture.h"

#include <vector>

namespace reflection_test {
namespace {

// The records given to Noop are name, type, an optional flag and default text; "Any" has none and
// so accepts any input.
class MethodCall : public ReflectionTest {
protected:
    void SetUp() override {
        ReflectionTest::SetUp();
        m_desc = CClassDesc::GetOrCreateClass("Calc");
        // The object is named "calc" and belongs to the "Calc" class registered just above.
        m_object = dez::dynclass::CreateObject("calc", "Calc");
        m_desc->RegisterMethod("Any", Noop());
        m_desc->RegisterMethod("Substr", Noop({{"aPos", "long", false, ""}, {"Size", "long", true, "-1"}}));
        m_desc->RegisterMethod("Free", Noop({{"v", "variant", false, ""}}));
        m_desc->RegisterMethod("Opt", Noop({{"o", "string", true, ""}}));
        m_desc->RegisterMethod("Two", Noop({{"first", "long", false, ""}, {"second", "long", false, ""}}));
    }
    CClassDesc* m_desc = nullptr;
    TPropertyListPtr m_object;
};

// One input of the table: its name and type, with no value.
struct SArg {
    const char* name;
    const char* type;
};

TEST_F(MethodCall, InputsAgainstRecords) {
    struct SCase {
        const char* method;
        std::vector<SArg> inputs;
        std::string error; // empty: the call succeeds
    };
    // Checks the key prefix "__sys_param_" exactly (without the last underscore it is an unknown
    // key), matches type names case-sensitively ("Long" fails), lets a variant input stand for a
    // long and lets a variant record take any type; with two unknown keys it reports "aa" ahead of
    // "zz", which was added first.
    const SCase cases[] = {
        {"Any", {{"x", "long"}, {"y", "string"}}, ""},
        {"Substr", {{"aPos", "long"}}, ""},
        {"Substr", {{"aPos", "long"}, {"extra", "long"}}, "Parameter \"extra:long\" has been not found"},
        {"Substr", {{"aPos", "long"}, {"__sys_param_x", "string"}}, ""},
        {"Substr", {{"aPos", "long"}, {"__sys_param_", "long"}}, ""},
        {"Substr", {{"aPos", "long"}, {"__sys_param", "long"}}, "Parameter \"__sys_param:long\" has been not found"},
        {"Substr", {{"aPos", "string"}}, "Invalid parameter type \"string\" for \"aPos\", must be \"long\""},
        {"Substr", {{"aPos", "variant"}}, ""},
        {"Substr", {{"aPos", "long"}, {"Size", "Long"}}, "Invalid parameter type \"Long\" for \"Size\", must be \"long\""},
        {"Free", {{"v", "buffer"}}, ""},
        {"Free", {{"v", "Point"}}, ""},
        {"Free", {}, "Missed not optional parameter \"v:variant\""},
        {"Two", {}, "Missed not optional parameter \"first:long\""},
        {"Two", {{"first", "long"}, {"second", "long"}, {"zz", "long"}, {"aa", "bool"}},
         "Parameter \"aa:bool\" has been not found"},
    };
    for (const auto& c : cases) {
        // A fresh input list for each case, since a call may add defaults to it.
        auto in = NewList();
        for (const auto& arg : c.inputs)
            in->AddPropertyOfType(arg.name, arg.type);
        SCall call = Call(*m_object, c.method, *in);
        EXPECT_EQ(call.ok, c.error.empty()) << c.method << " " << c.error;
        EXPECT_EQ(call.error.GetTextString(), c.error) << c.method;
        // Code 0 comes with success and 1 with each failure in this table.
        EXPECT_EQ(call.error.GetCode(), c.error.empty() ? 0u : 1u) << c.method;
    }
}

TEST_F(MethodCall, DefaultsAreAddedToTheCallersInputs) {
    auto in = NewList();
    in->AddLongProperty("aPos", 2);
    ASSERT_TRUE(Call(*m_object, "Substr", *in).ok);
    // The default is written into the caller's own list, typed by its record as long and parsed
    // from "-1".
    auto size = in->FindProperty("Size");
    ASSERT_NE(size, nullptr);
    EXPECT_STREQ(size->GetDataContainer()->GetTypeName(), "long");
    EXPECT_EQ(SPropertyList::GetLong(size), -1);

    auto empty = NewList();
    ASSERT_TRUE(Call(*m_object, "Opt", *empty).ok);
    // An optional record whose default text is empty adds nothing to the inputs.
    EXPECT_EQ(empty->GetPropertiesCount(), 0u);

    // A default added before a later failure stays.
    m_desc->RegisterMethod("Late", Noop({{"d", "long", true, "4"}, {"r", "long", false, ""}}));
    auto late = NewList();
    EXPECT_FALSE(Call(*m_object, "Late", *late).ok);
    // "d" is handled before "r", so its default 4 is already in the list when the missing "r"
    // fails the call.
    EXPECT_EQ(SPropertyList::GetLong(late->FindProperty("d")), 4);
}

TEST_F(MethodCall, ABadDefaultIsAnErrorNotAnException) {
    // The default text cannot be parsed as a double; the call reports it as an error instead of
    // throwing.
    m_desc->RegisterMethod("BadDefault", Noop({{"d", "double", true, "not a number"}}));
    auto in = NewList();
    SCall call = Call(*m_object, "BadDefault", *in);
    EXPECT_FALSE(call.ok);
    EXPECT_EQ(call.error.GetTextString(), "Cannot convert \"not a number\" to double");
    EXPECT_EQ(call.error.GetCode(), 1u);
}

TEST_F(MethodCall, ArgumentsFoundThroughAliases) {
    // The record finds its argument through the alias; the key itself must
    // still be declared or hidden.
    auto in = NewList();
    in->AddLongProperty("position", 1);
    in->AddAlias("position", "aPos");
    SCall call = Call(*m_object, "Substr", *in);
    EXPECT_FALSE(call.ok);
    // The message names the caller's own key and type, "position:long", not the alias the record
    // found.
    EXPECT_EQ(call.error.GetTextString(), "Parameter \"position:long\" has been not found");
    auto hidden = NewList();
    hidden->AddLongProperty("__sys_param_position", 1);
    hidden->AddAlias("__sys_param_position", "aPos");
    EXPECT_TRUE(Call(*m_object, "Substr", *hidden).ok);
}

TEST_F(MethodCall, InvokeTurnsExceptionsIntoErrors) {
    // Builds a method whose body always throws a dez::CException carrying the given code.
    auto thrower = [](uint32_t code) {
        return Method([code](SPropertyList&, SPropertyList&, SPropertyList&, CError&) -> bool {
            throw dez::CException("thrown", code);
        });
    };
    auto object = NewList();
    auto in = NewList();
    auto out = NewList();
    CError error;
    EXPECT_FALSE(thrower(7)->Invoke(*object, *in, *out, error));
    EXPECT_EQ(error.GetTextString(), "thrown");
    // Invoke copies both the text and the code of the thrown exception into the error.
    EXPECT_EQ(error.GetCode(), 7u);
    // Code 0 counts as success; the text stays.
    CError zero;
    EXPECT_TRUE(thrower(0)->Invoke(*object, *in, *out, zero));
    EXPECT_EQ(zero.GetTextString(), "thrown");
    // An unnamed object is named for the message, and keeps the name.
    auto odd = Method([](SPropertyList&, SPropertyList&, SPropertyList&, CError&) -> bool { throw 1.5; });
    CError unnamed;
    EXPECT_FALSE(odd->Invoke(*object, *in, *out, unnamed));
    // Only the length of the generated name is checked, not its characters.
    ASSERT_EQ(object->PeekName().size(), 10u);
    EXPECT_EQ(unnamed.GetTextString(),
              "Unexpected exception during the method executing for object \"" + object->PeekName() + "\"");
    // Without an error argument nothing escapes either.
    EXPECT_FALSE(odd->Invoke(*object, *in, *out));
    // A normal return gives the body's result, whatever it left in the error.
    auto falseBody = Method([](SPropertyList&, SPropertyList&, SPropertyList&, CError&) { return false; });
    EXPECT_FALSE(falseBody->Invoke(*object, *in, *out));
}

TEST_F(MethodCall, OutputListsMadeOnDemand) {
    m_desc->RegisterMethod("Result", Method([](SPropertyList&, SPropertyList&, SPropertyList& out, CError&) {
                               out.AddLongProperty(dez::dynclass::kResultName, 42);
                               return true;
                           }));
    auto in = NewList();
    // Without an object of its own, the virtual object supplies a list for the outputs, which is
    // then read through GetObject.
    dez::CVirtualObject<SPropertyList> none;
    EXPECT_TRUE(dez::dynclass::CallMethod(*m_object, "Result", *in, none));
    EXPECT_EQ(SPropertyList::GetLong(none.GetObject().FindProperty(dez::dynclass::kResultName)), 42);
    auto mine = NewList();
    // Here the virtual object wraps the test's list, so the result lands in mine.
    dez::CVirtualObject<SPropertyList> given(mine.get());
    CError error;
    EXPECT_TRUE(dez::dynclass::CallMethod(*m_object, "Result", *in, given, error));
    EXPECT_EQ(SPropertyList::GetLong(mine->FindProperty(dez::dynclass::kResultName)), 42);
    // A successful call leaves the error with code 0.
    EXPECT_EQ(error.GetCode(), 0u);
}

} // namespace
} // namespace reflection_test
