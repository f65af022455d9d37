/*
 * Tests the configuration's dynamic class. Building the application registers the class and a
 * business-object creator under its class name, and RegisterCfgClass does the same under another
 * name. The six methods are checked for their parameters, then called through CallMethod on the
 * configuration root: GetItem, the descriptor pair, and branch creation and removal, including
 * permission refusals, malformed names and the traces each call writes. The fixture registers a
 * memory source and raises the trace level to 3, so the method traces are captured.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/cfg_class.h"
#include "config/tests/config_fixture.h"
#include "runtime/application.h"
#include "values/business_object.h"
#include "values/dynamic_class.h"
#include "values/method_call.h"
#include "values/permissions.h"

namespace {

using dez::SPropertyList;
using dez::TPropertyListPtr;
using dez::dynclass::CClassDesc;
using dez::dynclass::CDynamicClass;
using vorn_test::CConfigTest;
using vorn_test::CMemorySource;

TEST(CfgClass, ConstructorRegistersTheClassAndItsCreator) {
    dez::application::CApplication app;
    const std::string name = dez::GetClassName<dez::cfg::CCfgClass>();
    EXPECT_EQ(name, "dez::cfg::CCfgClass");
    EXPECT_NE(CClassDesc::FindClass(name), nullptr);
    EXPECT_NE(dez::dynclass::FindBOCreator(name), nullptr);

    // Each object of the class gets exactly one business object of its own.
    auto first = dez::dynclass::CreateObject("Configuration", name.c_str());
    auto second = dez::dynclass::CreateObject("Other", name.c_str());
    for (auto* object : {first.get(), second.get()}) {
        auto* dynamic = dynamic_cast<CDynamicClass*>(object);
        ASSERT_NE(dynamic, nullptr);
        ASSERT_EQ(dynamic->GetBusinessObjects().size(), 1u);
        auto* business = dynamic_cast<dez::cfg::CCfgClass*>(dynamic->GetBusinessObjects()[0].get());
        ASSERT_NE(business, nullptr);
        EXPECT_EQ(business->GetObject().get(), dynamic);
    }
}

// The name has no creator until registered, and each RegisterCfgClass installs a new creator, so
// the pointer differs after the second call.
TEST(CfgClass, RegisterUnderAnotherNameReplacesTheCreator) {
    dez::application::CApplication app;
    auto before = dez::dynclass::FindBOCreator("MyCfg");
    EXPECT_EQ(before, nullptr);
    dez::application::RegisterCfgClass("MyCfg");
    auto first = dez::dynclass::FindBOCreator("MyCfg");
    ASSERT_NE(first, nullptr);
    dez::application::RegisterCfgClass("MyCfg");
    EXPECT_NE(dez::dynclass::FindBOCreator("MyCfg"), first);
    EXPECT_NE(CClassDesc::FindClass("MyCfg"), nullptr);
}

TEST(CfgClass, SixMethodsWithTheirParameters) {
    dez::application::CApplication app;
    CClassDesc* desc = CClassDesc::FindClass(dez::GetClassName<dez::cfg::CCfgClass>());
    ASSERT_NE(desc, nullptr);
    using TRecords = std::vector<std::vector<std::string>>;
    auto records = [&](const char* method) {
        TRecords out;
        auto found = desc->FindMethod(method);
        if (!found)
            return out;
        EXPECT_EQ(found->GetResultType(), "void") << method;
        for (const auto& p : found->GetParameters())
            out.push_back({p.name, p.type, p.optional ? "optional" : "required", p.defaultText});
        return out;
    };
    // GetDescriptor, RemoveItem, RemoveBranch and CreateBranch take only a required string Name;
    // every method returns void.
    const TRecords nameOnly{{"Name", "string", "required", ""}};
    for (const char* method : {"GetDescriptor", "RemoveItem", "RemoveBranch", "CreateBranch"})
        EXPECT_EQ(records(method), nameOnly) << method;
    EXPECT_EQ(records("GetItem"), (TRecords{{"Name", "string", "required", ""},
                                            {"Value", "variant", "optional", ""},
                                            {"Desc", "string", "optional", ""},
                                            {"IsSet", "bool", "optional", "false"}}));
    EXPECT_EQ(records("SetDescriptor"),
              (TRecords{{"Name", "string", "required", ""}, {"Desc", "string", "required", ""}}));

    // A second object keeps the first registration.
    auto method = desc->FindMethod("GetItem");
    dez::dynclass::CreateObject("again", desc->GetName().c_str());
    EXPECT_EQ(desc->FindMethod("GetItem"), method);

    dez::dynclass::CDynamicClassMethod::TParameters parameters{{"Desc", "long", true, "1"}, {"Name", "string", false, ""}};
    // AddStringParameter drops the existing "Desc" entry and appends a new string one: {Desc,
    // Name} becomes {Name, Desc}, still 2 entries, with the new flag and default.
    dez::cfg::AddStringParameter(parameters, "Desc", false, "x");
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[1].name, "Desc");
    EXPECT_EQ(parameters[1].type, "string");
    EXPECT_FALSE(parameters[1].optional);
    EXPECT_EQ(parameters[1].defaultText, "x");
}

class CCfgClassTest : public CConfigTest {
public:
    CCfgClassTest() {
        source = std::make_shared<CMemorySource>();
        config->RegisterSource(source);
        app.SetTraceLevel(3);
    }
    // Calls the method on the configuration's root with string inputs (and
    // IsSet as a bool when given).
    bool Call(const std::string& method, const std::vector<std::pair<std::string, std::string>>& inputs,
              int isSet = -1) {
        SPropertyList in(std::shared_ptr<dez::CDataContainer>(), "in");
        for (const auto& [name, value] : inputs)
            in.AddStringProperty(name, value.c_str());
        if (isSet >= 0)
            in.AddBoolProperty("IsSet", isSet == 1);
        out = std::make_shared<SPropertyList>(std::shared_ptr<dez::CDataContainer>(), "out");
        error.Clear();
        return dez::dynclass::CallMethod(*config->GetBranch(""), method, in, *out, error);
    }

    std::shared_ptr<CMemorySource> source;
    TPropertyListPtr out;
    dez::CError error;
};

TEST_F(CCfgClassTest, GetItemRegistersReadsAndSets) {
    // GetItem registers the item, sets its text and descriptor, and puts the item itself into out
    // under its last path segment "b".
    ASSERT_TRUE(Call("GetItem", {{"Name", "A.b"}, {"Value", "v"}, {"Desc", "d"}}));
    TPropertyListPtr item = config->FindItem("A.b");
    ASSERT_TRUE(item);
    EXPECT_EQ(out->FindProperty("b"), item);
    EXPECT_EQ(Text(item), "v");
    EXPECT_EQ(config->GetDescriptor("A.b"), "d");
    EXPECT_EQ(LinesWith("Method_GetItem"),
              std::vector<std::string>{"hh:mi:ss.TTT|i|#41:3|Method_GetItem:     GET: A.b=v"});

    // Registering again leaves the value; IsSet writes it through the source.
    ASSERT_TRUE(Call("GetItem", {{"Name", "A.b"}, {"Value", "w"}}, 0));
    EXPECT_EQ(Text(item), "v");
    ASSERT_TRUE(Call("GetItem", {{"Name", "A.b"}, {"Value", "w"}}, 1));
    EXPECT_EQ(Text(item), "w");
    EXPECT_EQ(source->Text("A.b"), "w");
    EXPECT_EQ(LinesWith("SET: A.b=w").size(), 1u);
}

TEST_F(CCfgClassTest, GetItemRefusals) {
    config->GetBranch("Locked", {}, "")->SetPermission({{100, ""}, {103, "long"}}, "", true);
    config->CreateBranch("Trace", SPropertyList::PermissionsReadPersistent(), "");
    config->GetItem("Trace.TracePath", "/tmp", "", SPropertyList::PermissionsEmpty());
    const size_t sourceRootChildren = source->GetRoot()->GetChildren().size();
    struct Case {
        const char* name;
        int isSet;
        const char* error;
    } cases[] = {
        {"A.b", 1, "Cannot find item 'A.b'"},
        {"Locked.x", 0, "PERMISSION ERROR: Cannot create property \"Locked.x\" of type \"string\""},
        {"Trace.TracePath", 1, "PERMISSION ERROR: Cannot write property \"Trace.TracePath\" in \"Configuration\""},
        {"", 0, "Cannot find item ''"},
        {"A..b", 0, "Cannot find item 'A..b'"},
        {"A.", 1, "Cannot find item 'A.'"},
    };
    for (const Case& c : cases) {
        // Every refusal carries code 1. IsSet on a missing item, an item under the locked branch,
        // writing an item whose permissions are empty, and empty, doubled-dot or trailing-dot
        // names are all refused.
        EXPECT_FALSE(Call("GetItem", {{"Name", c.name}, {"Value", "v"}}, c.isSet)) << c.name;
        EXPECT_EQ(error.GetTextString(), c.error) << c.name;
        EXPECT_EQ(error.GetCode(), 1u) << c.name;
    }
    // Nothing was made, in the tree or in the source.
    EXPECT_FALSE(SPropertyList::FindPathProperty(config->GetBranch(""), "A"));
    EXPECT_FALSE(config->FindItem("Locked.x"));
    EXPECT_EQ(Text(config->FindItem("Trace.TracePath")), "/tmp");
    EXPECT_EQ(source->GetRoot()->GetChildren().size(), sourceRootChildren);
    // Without IsSet the item is only read, which its set allows.
    EXPECT_TRUE(Call("GetItem", {{"Name", "Trace.TracePath"}, {"Value", "v"}}, 0));
}

TEST_F(CCfgClassTest, Descriptors) {
    ASSERT_TRUE(Call("GetDescriptor", {{"Name", "No.such"}}));
    EXPECT_EQ(Text(out->FindProperty("Desc")), "");
    EXPECT_EQ(LinesWith("Descriptor has been not found for No.such").size(), 1u);
    // The masked time "hh:mi:ss.TTT" is 12 characters, so the substring from 12 takes the level
    // fields: a warning at level 3.
    EXPECT_EQ(LinesWith("!! Descriptor has been not found")[0].substr(12, 10), "|W|#39:3|!");
    ASSERT_TRUE(Call("SetDescriptor", {{"Name", "A.b"}, {"Desc", "text"}}));
    EXPECT_EQ(config->GetDescriptor("A.b"), "text");
    ASSERT_TRUE(Call("GetDescriptor", {{"Name", "A.b"}}));
    EXPECT_EQ(Text(out->FindProperty("Desc")), "text");
    EXPECT_EQ(LinesWith("Method_GetDescriptor: A.b <-- text").size(), 1u);
    EXPECT_EQ(LinesWith("Method_SetDescriptor: A.b --> text").size(), 1u);
    // SetDescriptor needs both inputs.
    EXPECT_FALSE(Call("SetDescriptor", {{"Name", "A.b"}}));
}

TEST_F(CCfgClassTest, BranchesAndRemoval) {
    // An existing branch passes the check and is made in the source too.
    config->GetBranch("Only.Here");
    // A branch that already exists in the configuration still passes, and the call creates it in
    // the source as well.
    ASSERT_TRUE(Call("CreateBranch", {{"Name", "Only.Here"}}));
    EXPECT_TRUE(source->FindItem("Only.Here"));
    ASSERT_TRUE(Call("CreateBranch", {{"Name", "New"}}));
    EXPECT_TRUE(SPropertyList::FindPathProperty(config->GetBranch(""), "New"));
    const size_t children = source->GetRoot()->GetChildren().size();
    // Malformed names are refused by both CreateBranch and RemoveBranch, and the source's root
    // keeps its child count.
    for (const char* name : {"", "A..b", ".A"}) {
        EXPECT_FALSE(Call("CreateBranch", {{"Name", name}})) << name;
        EXPECT_EQ(error.GetTextString(), std::string("Cannot find item '") + name + "'");
        EXPECT_FALSE(Call("RemoveBranch", {{"Name", name}})) << name;
    }
    EXPECT_EQ(source->GetRoot()->GetChildren().size(), children);

    // Removing a missing item succeeds without a trace; an existing one goes.
    capture->Clear();
    // A missing item is not an error and writes no REMOVE ITEM trace; an existing one leaves both
    // the configuration and the source.
    ASSERT_TRUE(Call("RemoveItem", {{"Name", "No.item"}}));
    EXPECT_TRUE(LinesWith("REMOVE ITEM").empty());
    config->GetItem("New.x", "1", "");
    ASSERT_TRUE(Call("RemoveItem", {{"Name", "New.x"}}));
    EXPECT_FALSE(config->FindItem("New.x"));
    EXPECT_FALSE(source->FindItem("New.x"));
    EXPECT_EQ(LinesWith("- - -REMOVE ITEM: New.x").size(), 1u);

    config->CreateBranch("Keep", SPropertyList::PermissionsReadPersistent(), "");
    // A read-persistent branch refuses deletion with a permission error; an ordinary branch is
    // removed from both sides and traced.
    EXPECT_FALSE(Call("RemoveBranch", {{"Name", "Keep"}}));
    EXPECT_EQ(error.GetTextString(), "PERMISSION ERROR: Cannot delete property \"Keep\" of type \"branch\"");
    ASSERT_TRUE(Call("RemoveBranch", {{"Name", "New"}}));
    EXPECT_FALSE(SPropertyList::FindPathProperty(config->GetBranch(""), "New"));
    EXPECT_FALSE(source->FindItem("New"));
    EXPECT_EQ(LinesWith("- - -REMOVE BRANCH: New").size(), 1u);
}

} // namespace
