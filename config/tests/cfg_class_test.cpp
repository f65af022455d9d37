#include <gtest/gtest.h>

#include "config/cfg_class.h"
#include "runtime/application.h"
#include "values/business_object.h"
#include "values/dynamic_class.h"

namespace {

using dez::dynclass::CClassDesc;
using dez::dynclass::CDynamicClass;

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

} // namespace
