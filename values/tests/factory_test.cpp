// The factory by type name over the application's data-type registry.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/core/clock.h"
#include "values/class_registry.h"
#include "values/composite_containers.h"
#include "values/scalar_containers.h"
#include "values/tests/values_fixture.h"

namespace values_test {
namespace {

// Factory tests run inside the ValuesTest fixture, which supplies the application and Make.
class Factory : public ValuesTest {};

// Each built-in name makes a container whose own type name is that same name.
TEST_F(Factory, EveryBuiltInNameCreatesItsType) {
    for (const char* name : {"branch", "void", "bool", "long", "int64", "double", "string", "char", "date",
                             "variant", "uid", "array", "record", "buffer", "attr", "property", "pointer"}) {
        std::unique_ptr<dez::CDataContainer> c(dez::CreateDataContainer(name));
        EXPECT_STREQ(c->GetTypeName(), name);
    }
    // "VARIANT" comes only with the multi-task application.
    std::unique_ptr<dez::CDataContainer> variant(dez::TryCreateDataContainer("VARIANT"));
    EXPECT_EQ(variant, nullptr);
}

// Names must match exactly: a different case or the empty name gives null from TryCreate and
// FindDataContainerCreator and an exception from CreateDataContainer.
TEST_F(Factory, NamesAreCaseSensitive) {
    for (const char* name : {"Variant", "VOID", ""}) {
        EXPECT_EQ(dez::TryCreateDataContainer(name), nullptr);
        EXPECT_EQ(ThrownText([&] { delete dez::CreateDataContainer(name); }),
                  std::string("Unknown data type <") + name + ">");
        EXPECT_EQ(dez::FindDataContainerCreator(name), nullptr);
    }
    EXPECT_NE(dez::FindDataContainerCreator("long"), nullptr);
}

// A creator making long containers preset to 7, so the test can see which creator served a name.
class CSevenCreator : public dez::CBasicCreator<dez::CDataContainer> {
public:
    dez::CDataContainer* Create() override {
        auto* c = new dez::CLongDataContainer();
        c->SetLong(7);
        return c;
    }
};

// Registering under an existing name replaces the creator, while a null creator leaves the
// previous one in place.
TEST_F(Factory, RegisteringReplacesAndNullKeepsTheOld) {
    dez::RegisterDataContainerCreator("long", std::make_shared<CSevenCreator>());
    EXPECT_EQ(Make("long")->GetLong(), 7);
    dez::RegisterDataContainerCreator("long", nullptr);
    EXPECT_EQ(Make("long")->GetLong(), 7);
    // The container keeps its own type name: registered as text, it still reports string.
    dez::RegisterDataContainerType<dez::CStringDataContainer>("text");
    EXPECT_STREQ(Make("text")->GetTypeName(), "string");
}

// Registrations belong to the application: with none, TryCreate throws instead of returning null;
// a new application has the built-ins but not text.
TEST_F(Factory, EachApplicationHasItsOwnRegistry) {
    dez::RegisterDataContainerType<dez::CStringDataContainer>("text");
    m_app.reset();
    EXPECT_THROW(dez::TryCreateDataContainer("long"), dez::CException);
    m_app = std::make_unique<dez::application::CApplication>();
    EXPECT_EQ(dez::TryCreateDataContainer("text"), nullptr);
    EXPECT_NE(Make("long"), nullptr);
}

// CopyDataContainer gives a separate object of the same type and value; AssignDataContainerValue
// converts between types and must leave the target unchanged when it throws.
TEST_F(Factory, CopyAndAssign) {
    auto seven = Make("long");
    seven->SetLong(7);
    auto copy = dez::CopyDataContainer(*seven);
    EXPECT_NE(copy.get(), seven.get());
    EXPECT_STREQ(copy->GetTypeName(), "long");
    EXPECT_EQ(copy->GetLong(), 7);

    dez::CTimeDataContainer date;
    date.SetTime(1234);
    EXPECT_EQ(dez::CopyDataContainer(date)->GetTime(), 1234);

    struct {
        const char* to;
        const char* from;
        const char* text;
        const char* result; // null: throws
    } const cases[] = {
        {"long", "string", "12", "12"},
        {"long", "string", "abc", "0"},
        {"double", "string", "abc", nullptr},
        {"double", "string", "", nullptr},
        {"string", "long", "-3", "-3"},
        {"char", "string", "xyz", "x"},
        {"uid", "string", "{01020304-0506-0708-090A-0B0C0D0E0F10}", "{01020304-0506-0708-090A-0B0C0D0E0F10}"},
        {"record", "string", "x", "\r\n\r\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.from) + " -> " + k.to);
        auto to = Make(k.to);
        // Saved before the assignment so that a throwing case can show the target was not changed.
        const std::string before = to->ToString();
        auto from = Make(k.from);
        from->FromString(k.text);
        if (k.result) {
            dez::AssignDataContainerValue(*to, *from);
            EXPECT_EQ(to->ToString(), k.result);
        } else {
            EXPECT_THROW(dez::AssignDataContainerValue(*to, *from), dez::CException);
            EXPECT_EQ(to->ToString(), before);
        }
    }
}

// Each registered name also has a class description in the dynamic-class registry, even when
// registered with a null creator, which still leaves no creator behind.
TEST_F(Factory, EveryRegistrationMakesAClassDescription) {
    for (const char* name : {"branch", "void", "bool", "long", "int64", "double", "string", "char", "date",
                             "variant", "uid", "array", "property", "pointer", "record", "buffer", "attr"})
        EXPECT_NE(dez::dynclass::CClassDesc::FindClass(name), nullptr) << name;
    // Also without a creator.
    EXPECT_EQ(dez::dynclass::CClassDesc::FindClass("extra"), nullptr);
    dez::RegisterDataContainerCreator("extra", nullptr);
    EXPECT_NE(dez::dynclass::CClassDesc::FindClass("extra"), nullptr);
    EXPECT_EQ(dez::TryCreateDataContainer("extra"), nullptr);
}

// Registration takes the data-type registry's lock first and the class registry's lock second;
// holding the class lock here blocks the registrar between the two.
TEST_F(Factory, RegistrationTakesTheClassRegistryLockSecond) {
    auto classes = dez::dynclass::GetClassRegistry();
    auto types = dez::GetDataTypeRegistry();
    std::atomic<bool> done{false};
    classes->Lock();
    std::thread registrar([&] {
        dez::RegisterDataContainerCreator("extra", nullptr);
        done = true;
    });
    // The registrar holds the data-type lock while it waits for the class
    // registry's: a probe of the data-type lock fails meanwhile.
    bool typesHeld = false;
    // Polls for up to 10000 tries of about 1 ms each until the data-type lock is seen held, which
    // proves the registrar took it before waiting.
    for (int i = 0; i < 10000 && !typesHeld; ++i) {
        if (types->TryLock())
            types->Unlock();
        else
            typesHeld = true;
        if (!typesHeld)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(typesHeld);
    EXPECT_FALSE(done);
    classes->Unlock();
    registrar.join();
    EXPECT_TRUE(done);
    EXPECT_NE(dez::dynclass::CClassDesc::FindClass("extra"), nullptr);
}

// Ignores the name it is given and returns a creator that makes branch containers.
std::shared_ptr<dez::TDataContainerCreator> PropertyStandIn(const char*) {
    return std::make_shared<dez::CGBaseCreator<dez::CBranchDataContainer, dez::CDataContainer>>();
}

// The application asks the creator source for property and pointer when it is constructed, so the
// source must be set before the new application exists; with no source, property is not
// registered.
TEST_F(Factory, PropertyCreatorsComeFromTheirLayer) {
    dez::SetPropertyCreatorSource(&PropertyStandIn);
    m_app = std::make_unique<dez::application::CApplication>();
    EXPECT_NE(Make("property"), nullptr);
    EXPECT_NE(Make("pointer"), nullptr);
    m_app.reset();
    dez::SetPropertyCreatorSource(nullptr);
    m_app = std::make_unique<dez::application::CApplication>();
    EXPECT_EQ(dez::TryCreateDataContainer("property"), nullptr);
}

// Without an application, creation throws with this exact text.
TEST_F(Factory, ElementsNeedAnApplication) {
    m_app.reset();
    EXPECT_EQ(ThrownText([] { dez::CreateDataContainer("long"); }), "Application object has been not defined");
}

} // namespace
} // namespace values_test

namespace values_test {
namespace {

// Four threads make 200 containers each while a fifth re-registers long 50 times; all 800
// creations must succeed during the replacements.
TEST_F(Factory, CreationAndRegistrationFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> made{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                std::unique_ptr<dez::CDataContainer> c(dez::CreateDataContainer(i % 2 ? "long" : "array"));
                if (c)
                    ++made;
            }
        });
    }
    threads.emplace_back([] {
        for (int i = 0; i < 50; ++i)
            dez::RegisterDataContainerType<dez::CLongDataContainer>("long");
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(made.load(), 800);
}

// A new date holds the current time in milliseconds yet reports itself empty; Clear sets it to the
// current time again.
TEST_F(Factory, DateIsTheCurrentTimeWhenMadeOrCleared) {
    const int64_t before = dez::GetCurrentTimeMs();
    auto date = Make("date");
    EXPECT_GE(date->GetTime(), before);
    EXPECT_LE(date->GetTime(), dez::GetCurrentTimeMs());
    EXPECT_TRUE(date->IsEmpty());
    date->SetTime(5);
    date->Clear();
    EXPECT_GE(date->GetTime(), before);
    // A text that is not a date changes nothing.
    date->SetTime(1234);
    // Text that does not parse as a date leaves the previous time in place instead of clearing it.
    date->FromString("not a date");
    EXPECT_EQ(date->GetTime(), 1234);
}

} // namespace
} // namespace values_test
