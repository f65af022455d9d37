/*
 * Tests how the message processor finds categories and creates and dispatches messages, and the
 * errors and traces it gives. Handlers are registered per category and type, which also registers
 * their creators. Messages are then created or processed by name, and lookups are case-sensitive.
 * Two local classes cover edge cases: one message class that reports its own type name, and one
 * creator that returns null.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tests/test_support.h"
#include "net/message_processor.h"
#include "runtime/tests/task_fixture.h"

namespace {

using dez::message::CCategory;
using dez::message::CCategoryCreator;
using dez::message::CEmptyMessage;
using dez::message::CMessage;
using dez::message::CMessageCreatorT;
using dez::message::CMessageProcessor;
using dez::message::CProcessHeader;

// A class that fixes its own type name and category.
class CFixedMessage : public CMessage {
public:
    // Reports its type name from its own code, so it does not depend on a name passed in.
    CFixedMessage() : CMessage("C", 128, 0) {}
    const char* GetTypeName() const override { return "Fixed"; }
};

class CNullCreator : public dez::message::CMessageCreator {
public:
    // Declares type "N" in category "C".
    CNullCreator() : CMessageCreator("N", "C") {}
    using CMessageCreator::Create;
    // Returns null, which registration treats as an invalid creator.
    CMessage* Create(const char*) override { return nullptr; }
};

class MessageCategories : public ::testing::Test {
protected:
    // Dispatch goes through the default handler processor.
    MessageCategories() : m_processor(std::make_shared<dez::message::CDefaultMessageHandlerProcessor>()) {}

    vorn_test::CTaskApp m_app;
    CMessageProcessor m_processor;
};

TEST_F(MessageCategories, CreationAndDispatchErrors) {
    // Registers type "Y" in category "C" with no handler; this still makes "C:Y" creatable.
    CMessageProcessor::RegisterMessageHandler<CEmptyMessage>(m_processor, nullptr, "Y", "C");
    // "E" gets a creator but no message class.
    m_processor.RegisterCategory("E", std::make_shared<CCategoryCreator>());
    std::shared_ptr<CMessage> noHandler = std::make_shared<CEmptyMessage>("X", "C");
    std::shared_ptr<CMessage> otherCategory = std::make_shared<CEmptyMessage>("X", "nope");
    // A category built on its own, outside the processor, used to register the null creator.
    CCategory category("C");
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    // Each row names the call and the exact error text; every error must carry code 1.
    const std::vector<Case> cases = {
        {"unknown category", [&] { m_processor.CreateMessage("nope", "X"); }, "Category \"nope\" has been not found"},
        {"category in other case", [&] { m_processor.CreateMessage("c", "Y"); }, "Category \"c\" has been not found"},
        {"unknown type", [&] { m_processor.CreateMessage("C", "X"); },
         "Message of type \"X\" has been not found in category \"C\""},
        {"type in other case", [&] { m_processor.CreateMessage("C", "y"); },
         "Message of type \"y\" has been not found in category \"C\""},
        // A category with a creator but never created: created first.
        {"never created", [&] { m_processor.CreateMessage("E", "X"); },
         "Message of type \"X\" has been not found in category \"E\""},
        {"no handler", [&] { m_processor.ProcessMessage(noHandler, CProcessHeader()); },
         "Handler for message \"C:X\" has been not found"},
        {"no handler category", [&] { m_processor.ProcessMessage(otherCategory, CProcessHeader()); },
         "Category \"nope\" has been not found"},
        {"null creator", [&] { category.RegisterMessageCreator(std::make_shared<CNullCreator>()); },
         "Invalid message creator: NULL object has been returned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SCOPED_TRACE tags any failure with the row's name.
        dez::test::ExpectThrow(c.call, c.text, 1);
    }
    // The "never created" row created category "E" on first use, and it stays found even though
    // the type lookup then failed.
    EXPECT_TRUE(m_processor.Find("E"));
}

TEST_F(MessageCategories, CreatedMessagesCarryTheCreatorsTypeNameOnlyWhenTheyKeepItAsData) {
    CMessageProcessor::RegisterMessageHandler<CEmptyMessage>(m_processor, nullptr, "Raw", "C");
    // Registered without names, so the creator takes them from the class: type "Fixed", category
    // "C".
    CMessageProcessor::RegisterMessageHandler<CFixedMessage>(m_processor, nullptr);
    auto raw = m_processor.CreateMessage("C", "Raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->GetFullName(), "C:Raw");
    auto fixed = m_processor.CreateMessage("C", "Fixed");
    ASSERT_TRUE(fixed);
    // The created object has the registered class, not a plain message.
    EXPECT_TRUE(dynamic_cast<CFixedMessage*>(fixed.get()));
    // The class's own name, whatever the creator carries.
    CMessageCreatorT<CFixedMessage> renamed("Other", "D");
    // The name passed to Create is not used by this class.
    std::unique_ptr<CMessage> made(renamed.Create("ignored"));
    // The category comes from the creator ("D") and the type from the class ("Fixed"), so "Other"
    // is not seen.
    EXPECT_EQ(made->GetFullName(), "D:Fixed");
}

TEST_F(MessageCategories, AClassRegisteredAfterItsCategoryWasFirstUsedIsStillCreated) {
    CMessageProcessor::RegisterMessageHandler<CEmptyMessage>(m_processor, nullptr, "First", "C");
    // Creating a message here brings category "C" into use before "Late" is registered.
    ASSERT_TRUE(m_processor.CreateMessage("C", "First"));
    // A class added to a category already in use.
    CMessageProcessor::RegisterMessageHandler<CEmptyMessage>(m_processor, nullptr, "Late", "C");
    auto late = m_processor.CreateMessage("C", "Late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->GetFullName(), "C:Late");
    // Adding "Late" does not drop the earlier "First".
    EXPECT_TRUE(m_processor.CreateMessage("C", "First"));
}

TEST_F(MessageCategories, TwoCategoryNamesThatDifferInCaseAreTwoCategories) {
    CMessageProcessor::RegisterMessageHandler<CEmptyMessage>(m_processor, nullptr, "X", "Cat");
    CMessageProcessor::RegisterMessageHandler<CEmptyMessage>(m_processor, nullptr, "Y", "cat");
    EXPECT_TRUE(m_processor.CreateMessage("Cat", "X"));
    EXPECT_TRUE(m_processor.CreateMessage("cat", "Y"));
    dez::test::ExpectThrow([&] { m_processor.CreateMessage("cat", "X"); },
                           "Message of type \"X\" has been not found in category \"cat\"", 1);
    // Names that differ only in case lead to separate category creators.
    EXPECT_NE(m_processor.FindCategoryCreator("Cat"), m_processor.FindCategoryCreator("cat"));
}

TEST_F(MessageCategories, DuplicatesKeepTheFirstRegistrationAndAreTracedOnce) {
    auto first = std::make_shared<CCategoryCreator>();
    // Registering returns the creator in force, which is the new one when the name is free.
    EXPECT_EQ(m_processor.RegisterCategory("K", first), first);
    // A second creator for "K" is ignored and the first is returned.
    EXPECT_EQ(m_processor.RegisterCategory("K", std::make_shared<CCategoryCreator>()), first);
    EXPECT_EQ(m_app.Count("!! Category K has been redefined, ignored"), 1u);

    first->RegisterMessage(std::make_shared<CMessageCreatorT<CEmptyMessage>>("T", "K"));
    // The same "K:T" twice: the second is ignored with one trace.
    first->RegisterMessage(std::make_shared<CMessageCreatorT<CEmptyMessage>>("T", "K"));
    EXPECT_EQ(m_app.Count("!! Creator for message 'K:T' already exists, ignored"), 1u);
    // A creator that returns null is traced here, not thrown; the same creator throws when
    // registered on a CCategory.
    first->RegisterMessage(std::make_shared<CNullCreator>());
    EXPECT_EQ(m_app.Count("!!! Cannot create message in CCategoryCreator::RegisterMessage"), 1u);

    CCategory category("K");
    // A CCategory also keeps its first creator for a type and traces the redefinition once.
    category.RegisterMessageCreator(std::make_shared<CMessageCreatorT<CEmptyMessage>>("T", "K"));
    category.RegisterMessageCreator(std::make_shared<CMessageCreatorT<CEmptyMessage>>("T", "K"));
    EXPECT_EQ(m_app.Count("!! Redefinition of message 'K:T', ignored"), 1u);
    // TryCreateMessage returns null for an unknown type instead of throwing.
    EXPECT_FALSE(category.TryCreateMessage("U"));
    EXPECT_TRUE(category.TryCreateMessage("T"));
}

} // namespace
