// Class descriptions: the registry, registration of methods and members,
// lookup through bases, and the error of every failing call.
#include "values/tests/reflection_fixture.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/tests/test_support.h"

namespace reflection_test {
namespace {

using dez::dynclass::SParameterRecord;

class ClassDesc : public ReflectionTest {};

// An empty name is given a generated name, "class" followed by decimal digits. Later calls with ""
// return that same description from both GetOrCreateClass and FindClass, so the empty key is
// stored like any other. Keys are case-sensitive: "point" creates a second class and "POINT" finds
// none.
TEST_F(ClassDesc, RegistryKeysAndGeneratedNames) {
    CClassDesc* unnamed = CClassDesc::GetOrCreateClass("");
    // rfind starting at position 0 can only match at the start, so it returns 0 exactly when the
    // name begins with "class".
    ASSERT_EQ(unnamed->GetName().rfind("class", 0), 0u);
    // substr(5) skips the five letters of "class". The rest must be non-empty and contain only the
    // digits 0 to 9.
    const std::string digits = unnamed->GetName().substr(5);
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(CClassDesc::GetOrCreateClass(""), unnamed);
    EXPECT_EQ(CClassDesc::FindClass(""), unnamed);

    CClassDesc* point = CClassDesc::GetOrCreateClass("Point");
    EXPECT_EQ(CClassDesc::GetOrCreateClass("Point"), point);
    EXPECT_NE(CClassDesc::GetOrCreateClass("point"), point);
    EXPECT_EQ(CClassDesc::FindClass("POINT"), nullptr);
}

// Unregistering removes the name from the registry but not from objects already created from it.
TEST_F(ClassDesc, UnregisteredClassesStayWithTheirObjects) {
    CClassDesc* point = CClassDesc::GetOrCreateClass("Point");
    point->RegisterMember("x", "long", "");
    TPropertyListPtr object = dez::dynclass::CreateObject("p", "Point");
    // UnregisterClass returns true only while the name is registered, so the second call on
    // "Point" returns false.
    EXPECT_TRUE(dez::dynclass::UnregisterClass("Point"));
    EXPECT_FALSE(dez::dynclass::UnregisterClass("Point"));
    EXPECT_EQ(CClassDesc::FindClass("Point"), nullptr);
    // The object keeps its description; a new declaration starts afresh.
    ASSERT_NE(dez::dynclass::AsDynamicClass(*object), nullptr);
    // The object created earlier still reaches its old description, with its one member "x".
    // GetOrCreateClass then builds a new, empty description under the same name.
    EXPECT_EQ(dez::dynclass::AsDynamicClass(*object)->GetClass()->GetMembers().size(), 1u);
    EXPECT_TRUE(CClassDesc::GetOrCreateClass("Point")->GetMembers().empty());
}

// Each case runs with a fresh CError and must return false, set the expected text and set the
// expected code. Only the CException case carries a code other than 1.
TEST_F(ClassDesc, FailingCallsAndTheirErrors) {
    CClassDesc* string = CClassDesc::FindClass("string");
    ASSERT_NE(string, nullptr);
    CClassDesc* point = CClassDesc::GetOrCreateClass("Point");
    point->RegisterMember("x", "long", "");
    // The record fields are name, type, optional and default text, so "aPos" is a required long
    // parameter. The "required missing", "wrong type" and "undeclared" cases depend on this.
    point->RegisterMethod("Move", Noop({{"aPos", "long", false, ""}}));
    // The three bodies show how CallMethod turns a throw into an error. A CException keeps its
    // text and code 7, a std::exception gives its message with code 1, and any other throw gives a
    // message naming the object "p".
    point->RegisterMethod("Throw7", Method([](SPropertyList&, SPropertyList&, SPropertyList&, CError&) -> bool {
                              throw dez::CException("seven", 7);
                          }));
    point->RegisterMethod("ThrowStd", Method([](SPropertyList&, SPropertyList&, SPropertyList&, CError&) -> bool {
                              throw std::runtime_error("standard");
                          }));
    point->RegisterMethod("ThrowInt", Method([](SPropertyList&, SPropertyList&, SPropertyList&, CError&) -> bool {
                              throw 5;
                          }));
    auto text = Make("string", "s");
    auto object = dez::dynclass::CreateObject("p", "Point");

    struct SCase {
        const char* what;
        std::function<bool(CError&)> call;
        std::string text;
        uint32_t code;
    };
    // withInput sends either one property of the given name and type, or an empty input when name
    // is null. The inner lambda copies method, name and type because the outer lambda's parameters
    // end when it returns.
    auto withInput = [&](const char* method, const char* name, const char* type) {
        return [&, method, name, type](CError& error) {
            auto in = NewList();
            if (name)
                in->AddPropertyOfType(name, type);
            return dez::dynclass::CallMethod(*object, method, *in, *NewList(), error);
        };
    };
    const SCase cases[] = {
        {"method twice", [&](CError& e) { return string->RegisterMethod("Size2", Noop()) &&
                                                 string->RegisterMethod("Size2", Noop(), e); },
         "Method \"Size2\" has been already registered for \"string\"", 1},
        {"class unknown", [&](CError& e) { return CClassDesc::RegisterMethodOfClass("m", "Nobody", Noop(), e); },
         "Class \"Nobody\" has been not found", 1},
        {"member empty", [&](CError& e) { return point->CheckMember("", e); },
         "Cannot register a member with an empty name", 1},
        {"member empty too", [&](CError& e) { return point->RegisterMember("", "long", "", e); },
         "Cannot register a member with an empty name", 1},
        {"member twice", [&](CError& e) { return point->RegisterMember("x", "string", "", e); },
         "Member 'x(long)' already registered in the class 'Point'", 1},
        {"method missing", [&](CError& e) {
             // "GetBits" is not registered for strings, so the error names the value's type
             // "string" rather than an object.
             auto in = NewList();
             return dez::dynclass::CallMethod(*text, "GetBits", *in, *NewList(), e); },
         "Method \"GetBits\" has been not defined for type \"string\"", 1},
        {"required missing", withInput("Move", nullptr, nullptr), "Missed not optional parameter \"aPos:long\"", 1},
        {"wrong type", withInput("Move", "aPos", "string"),
         "Invalid parameter type \"string\" for \"aPos\", must be \"long\"", 1},
        {"undeclared", [&](CError& e) {
             // "aPos" satisfies Move, but "extra" matches no declared parameter. The call fails on
             // it and reports it as "extra:long".
             auto in = NewList();
             in->AddLongProperty("aPos", 1);
             in->AddLongProperty("extra", 1);
             return dez::dynclass::CallMethod(*object, "Move", *in, *NewList(), e); },
         "Parameter \"extra:long\" has been not found", 1},
        {"body throws CException", withInput("Throw7", nullptr, nullptr), "seven", 7},
        {"body throws std", withInput("ThrowStd", nullptr, nullptr), "standard", 1},
        {"body throws other", withInput("ThrowInt", nullptr, nullptr),
         "Unexpected exception during the method executing for object \"p\"", 1},
    };
    for (const auto& c : cases) {
        CError error;
        // Streaming c.what labels each failed expectation with its case name.
        EXPECT_FALSE(c.call(error)) << c.what;
        EXPECT_EQ(error.GetTextString(), c.text) << c.what;
        EXPECT_EQ(error.GetCode(), c.code) << c.what;
    }
    // The first registration stays; nothing was registered for Nobody.
    EXPECT_EQ(CClassDesc::FindClass("Nobody"), nullptr);
    // The refused "member twice" case tried to register x as a string; x keeps its first type,
    // long.
    EXPECT_EQ(point->GetMembers().at("x").type, "long");

    // Dropping the fixture's application object makes both registry entry points throw with code 1
    // instead of returning.
    m_app.reset();
    dez::test::ExpectThrow([] { CClassDesc::GetOrCreateClass("Point"); }, "Application object has been not defined", 1);
    dez::test::ExpectThrow([] { CClassDesc::FindClass("Point"); }, "Application object has been not defined", 1);
}

// A name that already carries quotes appears in the message with one pair of quotes, not wrapped
// in a second pair.
TEST_F(ClassDesc, QuotesAreNotDoubled) {
    CClassDesc* quoted = CClassDesc::GetOrCreateClass("\"q\"");
    CError error;
    quoted->RegisterMethod("\"m\"", Noop());
    EXPECT_FALSE(quoted->RegisterMethod("\"m\"", Noop(), error));
    EXPECT_EQ(error.GetTextString(), "Method \"m\" has been already registered for \"q\"");
}

// Body counts its calls and writes the called object's name into the output as "seen", so the test
// can tell which holder ran.
struct CHolder {
    bool Body(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
        ++calls;
        out.AddStringProperty("seen", object.GetName().c_str());
        return true;
    }
    int calls = 0;
};

TEST_F(ClassDesc, MemberMethodsAndTheFirstRegistrationStays) {
    CClassDesc* string = CClassDesc::FindClass("string");
    CHolder first, second;
    // Binds Body to first, with one optional long parameter n that defaults to "3" and a result
    // type of "long".
    string->RegisterMemberMethod(&first, "Twice", &CHolder::Body, {{"n", "long", true, "3"}}, "long");
    // Refused silently: the first binding stays.
    string->RegisterMemberMethod(&second, "Twice", &CHolder::Body);
    auto method = string->FindMethod("Twice");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->GetResultType(), "long");
    ASSERT_EQ(method->GetParameters().size(), 1u);
    EXPECT_EQ(method->GetParameters()[0].defaultText, "3");

    auto text = Make("string", "s");
    // The call passes with no input because n is optional.
    SCall call = Call(*text, "Twice");
    EXPECT_TRUE(call.ok);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(SPropertyList::GetString(call.out->FindProperty("seen")), "s");
}

// Every description, whether built-in, user-defined or empty-named, carries built-in methods.
// Get_MembersList is reachable only by its qualified name.
TEST_F(ClassDesc, BuiltInsAreFoundByTheirFullNames) {
    for (const char* type : {"long", "branch", "Point", ""}) {
        CClassDesc* desc = CClassDesc::GetOrCreateClass(type);
        EXPECT_EQ(desc->FindMethod("Get_MembersList"), nullptr) << type;
        EXPECT_NE(desc->FindMethod("dynclass::Get_MembersList"), nullptr) << type;
        for (const char* name : {"dynclass::Get_MethodsList", "ToString", "GetType", "GetName", "WriteValue"})
            EXPECT_NE(desc->FindMethod(name), nullptr) << type << " " << name;
        // The six names checked above are all that Point and the empty name have. The bool terms
        // add 1 for long and 6 for branch, giving 7 and 12.
        EXPECT_EQ(desc->GetMethods().size(), 6u + (type == std::string("long")) + 6u * (type == std::string("branch")));
    }
    auto members = CClassDesc::FindClass("long")->FindMethod("dynclass::Get_MembersList");
    std::vector<std::string> names;
    // Each record is flattened as name:type:o or r:default. All six parameters of Get_MembersList
    // are optional, and the bool ones default to "false".
    for (const auto& record : members->GetParameters())
        names.push_back(record.name + ":" + record.type + ":" + (record.optional ? "o" : "r") + ":" +
                        record.defaultText);
    EXPECT_EQ(names, (std::vector<std::string>{"IsFlat:bool:o:false", "Name:string:o:", "Filter:string:o:",
                                               "FilterType:string:o:", "Value:bool:o:false", "Flag:bool:o:false"}));
    // WriteValue takes one required variant parameter and returns "void", while ToString returns
    // "string".
    auto write = CClassDesc::FindClass("long")->FindMethod("WriteValue");
    ASSERT_EQ(write->GetParameters().size(), 1u);
    EXPECT_FALSE(write->GetParameters()[0].optional);
    EXPECT_EQ(write->GetParameters()[0].type, "variant");
    EXPECT_EQ(CClassDesc::FindClass("long")->FindMethod("ToString")->GetResultType(), "string");
    EXPECT_EQ(CClassDesc::FindClass("long")->FindMethod("WriteValue")->GetResultType(), "void");
}

// Adding a parameter whose name already exists drops the old record and appends the new one. The
// call returns a reference to the new record, so redeclaring "a" after b and c gives the order b,
// c, a.
TEST_F(ClassDesc, RedeclaredParametersMoveToTheEnd) {
    auto method = Noop();
    method->AddParameter("a", "long");
    method->AddParameter("b", "string", true, "x");
    method->AddParameter("c", "bool");
    SParameterRecord& again = method->AddParameter("a", "double", true, "1.5");
    EXPECT_EQ(again.type, "double");
    std::vector<std::string> order;
    for (const auto& record : method->GetParameters())
        order.push_back(record.name);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
    ASSERT_NE(method->FindParameter("b"), nullptr);
    EXPECT_EQ(method->FindParameter("b")->defaultText, "x");
    // Parameter lookup is case-sensitive: "B" does not find "b".
    EXPECT_EQ(method->FindParameter("B"), nullptr);
}

// Member names are case-sensitive, so "size" and "Size" both register. The duplicate check also
// looks at the prototype's properties, not only at the registered members.
TEST_F(ClassDesc, MembersAreCaseSensitiveAndCheckedAgainstThePrototype) {
    CClassDesc* desc = CClassDesc::GetOrCreateClass("Shape");
    EXPECT_TRUE(desc->RegisterMember("size", "long", "1"));
    EXPECT_TRUE(desc->RegisterMember("Size", "string", ""));
    EXPECT_TRUE(desc->CheckMember("colour"));
    {
        // The guard is held only for the scope of the direct edit to the prototype.
        dez::CPropertyListGuard guard(&desc->GetPrototype());
        desc->GetPrototype().AddPropertyOfType("colour", "double");
    }
    CError error;
    // "colour" was added to the prototype but never registered, yet registration is refused. The
    // error reports the prototype's type, double, and the member count stays at 2.
    EXPECT_FALSE(desc->RegisterMember("colour", "long", "", error));
    EXPECT_EQ(error.GetTextString(), "Member 'colour(double)' already registered in the class 'Shape'");
    EXPECT_EQ(desc->GetMembers().size(), 2u);
}

TEST_F(ClassDesc, LookupVisitsOwnMethodsThenEachBasePlainThenQualified) {
    CClassDesc* derived = CClassDesc::GetOrCreateClass("Derived");
    CClassDesc* first = CClassDesc::GetOrCreateClass("First");
    CClassDesc* second = CClassDesc::GetOrCreateClass("Second");
    // Bases are kept in the order added, first and then second; the lookup steps below rely on
    // that order.
    ASSERT_TRUE(derived->AddBase(first));
    ASSERT_TRUE(derived->AddBase(second));
    // A base that leads back is refused.
    EXPECT_FALSE(first->AddBase(derived));
    EXPECT_FALSE(derived->AddBase(derived));

    auto own = Noop(), firstPlain = Noop(), firstQualified = Noop(), secondPlain = Noop();
    // With only second's plain "m", lookup falls through to second. first's qualified "First::m"
    // then wins because first is visited earlier. first's plain "m" beats its qualified one, and
    // derived's own "m" beats them all.
    second->RegisterMethod("m", secondPlain);
    EXPECT_EQ(derived->FindMethod("m"), secondPlain);
    first->RegisterMethod("First::m", firstQualified);
    EXPECT_EQ(derived->FindMethod("m"), firstQualified);
    first->RegisterMethod("m", firstPlain);
    EXPECT_EQ(derived->FindMethod("m"), firstPlain);
    derived->RegisterMethod("m", own);
    EXPECT_EQ(derived->FindMethod("m"), own);
    // A qualified name is an ordinary key of the base.
    EXPECT_EQ(derived->FindMethod("First::m"), firstQualified);
    // first has no key "Second::m", and a qualified name does not redirect lookup to the class it
    // names.
    EXPECT_EQ(first->FindMethod("Second::m"), nullptr);
}

TEST_F(ClassDesc, ObjectMethodsComeFromTheClassOrTheValueType) {
    auto bits = Noop();
    ASSERT_TRUE(CClassDesc::RegisterMethodOfClass("Bits", "long", bits));
    auto number = Make("long", "n");
    auto text = Make("string", "s");
    // For a plain value, the class is the one named by the value's type. "Bits" is found on a long
    // but not on a string.
    EXPECT_EQ(CClassDesc::FindObjectMethod(*number, "Bits"), bits);
    EXPECT_EQ(CClassDesc::FindObjectMethod(*text, "Bits"), nullptr);

    auto move = Noop();
    CClassDesc::GetOrCreateClass("Point")->RegisterMethod("Move", move);
    auto object = dez::dynclass::CreateObject("p", "Point");
    EXPECT_EQ(CClassDesc::FindObjectMethod(*object, "Move"), move);
    // A plain list whose value names the class finds the same.
    auto named = std::make_shared<SPropertyList>(std::make_shared<dez::CTypeDataContainer>("Point"), "n");
    EXPECT_EQ(CClassDesc::FindObjectMethod(*named, "Move"), move);
    // A list without a value finds nothing and fails cleanly.
    auto bare = std::make_shared<SPropertyList>("", "bare");
    EXPECT_EQ(CClassDesc::FindObjectMethod(*bare, "Move"), nullptr);
    SCall call = Call(*bare, "Move");
    EXPECT_FALSE(call.ok);
    // The failure still goes through the normal error path, and the type shows as an empty pair of
    // quotes.
    EXPECT_EQ(call.error.GetTextString(), "Method \"Move\" has been not defined for type \"\"");
}

// Four threads look up, call and list methods while this thread registers 200 methods and 200
// members on the same class. Nothing may crash, and the final counts must be exact.
TEST_F(ClassDesc, MethodsRegisteredWhileOthersCallThem) {
    CClassDesc* desc = CClassDesc::GetOrCreateClass("Busy");
    auto object = dez::dynclass::CreateObject("b", "Busy");
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            while (!stop) {
                if (CClassDesc::FindObjectMethod(*object, "m0"))
                    ++found;
                Call(*object, "GetType");
                desc->GetMethods();
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        desc->RegisterMethod("m" + std::to_string(i), Noop());
        desc->RegisterMember("x" + std::to_string(i), "long", "");
    }
    stop = true;
    for (auto& caller : callers)
        caller.join();
    // The 206 methods are the 6 built-ins plus the 200 registered here; the members are exactly
    // the 200 added.
    EXPECT_EQ(desc->GetMethods().size(), 206u);
    EXPECT_EQ(desc->GetMembers().size(), 200u);
}

} // namespace
} // namespace reflection_test
