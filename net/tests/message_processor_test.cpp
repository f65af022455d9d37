/*
 * Tests the message-processor subsystem: dispatch of a message to every handler of its kind, the
 * tasks that run deliveries, a limit of a hundred ordinary deliveries at once with priorities
 * above 128 exempt, Stop, and deliveries whose object is gone. A shared CReceiver counts
 * deliveries and holds "Block" messages at a semaphore, so tests can fill the running slots and
 * release them step by step. The fixture registers the subsystem, reaches the processor through
 * it, and opens the gate wide on destruction. Two handler wrappers, a buffering one and one that
 * keeps each sender's latest message, are checked with a collecting handler.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tests/test_support.h"
#include "net/message_buffer.h"
#include "net/message_processor.h"
#include "runtime/tests/task_fixture.h"

namespace {

using dez::CAddress;
using dez::message::CEmptyMessage;
using dez::message::CMessage;
using dez::message::CMessageHandler;
using dez::message::CMessageProcessor;
using dez::message::CMessageProcessorSub;
using dez::message::CProcessHeader;

// Builds an empty message of the given type and category, with priority 128 unless another is
// given.
std::shared_ptr<CMessage> Make(const char* type, uint8_t priority = 128, const char* category = "C") {
    auto message = std::make_shared<CEmptyMessage>(type, category);
    message->SetPriority(priority);
    return message;
}

// Counts its deliveries; the kinds "Block*" wait at a gate first.
class CReceiver {
public:
    void Handle(CEmptyMessage& message, const CProcessHeader&) {
        const std::string type = message.GetTypeName();
        // rfind from 0 checks for the "Block" prefix only.
        if (type.rfind("Block", 0) == 0) {
            // started is raised before waiting, so a test can tell a delivery is running while it
            // is still held.
            started.fetch_add(1);
            // Each release of the gate lets one held delivery go on.
            gate.acquire();
        } else if (type == "Throw") {
            // A thrown error with code 1, which the task's trace shows as "boom".
            throw dez::CException("boom", 1);
        }
        std::lock_guard<std::mutex> guard(mutex);
        // Records type and priority, such as "T/255"; held "Block" deliveries record only after
        // release.
        seen.push_back(type + "/" + std::to_string(message.GetPriority()));
        done.fetch_add(1);
    }
    size_t Seen(const std::string& what) {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<size_t>(std::count(seen.begin(), seen.end(), what));
    }

    std::atomic<int> started{0};
    std::atomic<int> done{0};
    // Starts at zero, so every "Block" delivery waits until released.
    std::counting_semaphore<1000> gate{0};
    std::mutex mutex;
    std::vector<std::string> seen;
};

class MessageProcessor : public ::testing::Test {
protected:
    MessageProcessor() {
        // Registering adds the subsystem to the current application if it is absent; the first
        // test shows a second call returns the same one.
        CMessageProcessorSub::Register();
        m_sub = dez::message::GetMessageProcessorSub();
    }
    ~MessageProcessor() override {
        // Nothing may stay blocked when the application stops.
        m_receiver->gate.release(500);
    }

    CMessageProcessor& Processor() { return m_sub->GetProcessor(); }
    // Registers a handler that calls CReceiver::Handle on the given receiver, or on the fixture's
    // when none is given.
    void Register(const char* type, std::shared_ptr<CReceiver> receiver = nullptr) {
        CMessageProcessor::RegisterMessageHandler<CEmptyMessage>(
            Processor(), dez::message::MakeMethodHandler(receiver ? receiver : m_receiver, &CReceiver::Handle), type,
            "C");
    }
    // Processing hands the message to dispatch; deliveries run on tasks, so this returns before
    // they are done.
    void Post(const char* type, uint8_t priority = 128) {
        auto message = Make(type, priority);
        Processor().ProcessMessage(message, CProcessHeader());
    }

    vorn_test::CTaskApp m_app;
    std::shared_ptr<CMessageProcessorSub> m_sub;
    std::shared_ptr<CReceiver> m_receiver = std::make_shared<CReceiver>();
};

TEST_F(MessageProcessor, TheSubsystemIsAddedOnceAndBringsATaskManager) {
    CMessageProcessorSub::Register();
    EXPECT_EQ(dez::message::GetMessageProcessorSub(), m_sub);
    // Building a second application makes it the one the lookup below searches, and it has no
    // message subsystem yet.
    dez::application::CApplication plain;
    dez::test::ExpectThrow([] { dez::message::GetMessageProcessorSub(); },
                           "Invalid Subsystem type \"dez::message::CMessageProcessorSub\"", 1);
    // Registering now adds the subsystem, with a task manager subsystem, to the plain application.
    CMessageProcessorSub::Register();
    EXPECT_TRUE(plain.GetSubsystem<dez::tm::CTaskManagerSub>());
    EXPECT_TRUE(plain.GetSubsystem<CMessageProcessorSub>());
    // Stops the plain application before its destructor runs.
    plain.Stop();
}

// Records the order in which dispatch hands the pairs on.
class CRecordingProcessor : public dez::message::IMessageHandlerProcessor {
public:
    // Records each handler and message pair it is given instead of running it, so the test sees
    // exactly what dispatch hands on.
    void Process(std::shared_ptr<CMessageHandler>& handler, std::shared_ptr<CMessage>& message,
                 const CProcessHeader&) override {
        handlers.push_back(handler.get());
        messages.push_back(message.get());
    }
    std::vector<CMessageHandler*> handlers;
    std::vector<CMessage*> messages;
};

TEST_F(MessageProcessor, EveryHandlerOfAKindGetsTheSameMessageInRegistrationOrder) {
    auto recorder = std::make_shared<CRecordingProcessor>();
    auto first = std::make_shared<CMessageHandler>();
    auto second = std::make_shared<CMessageHandler>();
    // The "Other" handler sits between the two "T" handlers, to show that only the kind asked for
    // is dispatched.
    Processor().RegisterMessageHandler("T", "C", first, recorder);
    Processor().RegisterMessageHandler("Other", "C", std::make_shared<CMessageHandler>(), recorder);
    Processor().RegisterMessageHandler("T", "C", second, recorder);
    // An entry without handler only marks the kind as handled.
    Processor().RegisterMessageHandler("T", "C", nullptr, recorder);
    auto message = Make("T");
    Processor().ProcessMessage(message, CProcessHeader());
    EXPECT_EQ(recorder->handlers, (std::vector<CMessageHandler*>{first.get(), second.get()}));
    // The same message object goes to both handlers.
    EXPECT_EQ(recorder->messages, (std::vector<CMessage*>{message.get(), message.get()}));
    EXPECT_TRUE(Processor().HasHandler("C", "T"));
    EXPECT_FALSE(Processor().HasHandler("C", "t"));
    // Category and type are both matched case-sensitively.
    EXPECT_FALSE(Processor().HasHandler("c", "T"));
}

TEST_F(MessageProcessor, DeliveriesRunOnTasksNamedAfterTheMessage) {
    Register("T");
    Post("T");
    Post("T", 255);
    // Both deliveries of "T" arrive, at priority 128 and at 255.
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_receiver->done.load() == 2; }));
    EXPECT_EQ(m_receiver->Seen("T/128"), 1u);
    EXPECT_EQ(m_receiver->Seen("T/255"), 1u);
    Register("Throw");
    Post("Throw");
    // A throwing handler's error is traced by the task named "CMessageProcessTask for" the full
    // message name.
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_app.Count("CTask::Run 'CMessageProcessTask for \"C:Throw\"': boom"); }));
}

TEST_F(MessageProcessor, AThrowingHandlerLeavesTheOtherHandlerOfTheKindUnaffected) {
    class CThrower : public CMessageHandler {
    public:
        void Handle(CMessage&, const CProcessHeader&) override { throw std::runtime_error("handler failed"); }
    };
    // Registered first, so the thrower is the first "T" handler.
    Processor().RegisterMessageHandler("T", "C", std::make_shared<CThrower>());
    Register("T");
    for (int i = 0; i < 5; ++i)
        Post("T");
    // Each of the five messages still reaches the receiver after the thrower fails.
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_receiver->done.load() == 5; }));
    // Each failure is traced once: five posts give five traces.
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_app.Count("handler failed") == 5; }));
}

TEST_F(MessageProcessor, UrgentDeliveriesBypassTheLimitOfAHundred) {
    Register("Block");
    Register("T");
    // A hundred held "Block" deliveries fill the ordinary limit.
    for (int i = 0; i < 100; ++i)
        Post("Block");
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_receiver->started.load() == 100; }, 10000));
    // 129 and 255 run at once beside the hundred.
    Post("T", 129);
    Post("T", 255);
    // Only the two urgent "T" deliveries are done at this point.
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_receiver->done.load() == 2; }));
    // The 101st ordinary delivery waits for one of the hundred.
    Post("Block");
    Post("T", 128);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // After 300 ms the 101st "Block" still has not started.
    EXPECT_EQ(m_receiver->started.load(), 100);
    EXPECT_EQ(m_receiver->Seen("T/128"), 0u);
    // Ending one held delivery frees a slot, which the waiting "Block" takes and then holds again.
    m_receiver->gate.release(1);
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_receiver->started.load() == 101; }));
    // 100 more releases cover every "Block" still held.
    m_receiver->gate.release(100);
    // 101 "Block" deliveries, the two urgent "T"s and "T/128" make 104.
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_receiver->done.load() == 104; }, 10000));
    // The "T/128" that waited is delivered once the slots are free.
    EXPECT_EQ(m_receiver->Seen("T/128"), 1u);
}

TEST_F(MessageProcessor, StopClearsEveryHandlerButKeepsTheCreators) {
    Register("T");
    Post("T");
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_receiver->done.load() == 1; }));
    // Stop drops every handler, and with them the handled category, while creators stay
    // registered.
    Processor().Stop();
    EXPECT_FALSE(Processor().HasHandler("C", "T"));
    // After Stop, processing fails because category "C" has no handlers left.
    dez::test::ExpectThrow([&] { Post("T"); }, "Category \"C\" has been not found", 1);
    // Creation still works, since the creators are kept.
    EXPECT_TRUE(Processor().CreateMessage("C", "T"));
    EXPECT_EQ(m_app.Count("CMessageProcessor::Stop"), 1u);
    EXPECT_EQ(m_app.Count("CLEARING THE REPOSITORY..."), 1u);
}

TEST_F(MessageProcessor, ADeliveryWhoseObjectIsGoneIsDroppedWithATrace) {
    auto victim = std::make_shared<CReceiver>();
    // The hundred "Block" deliveries hold every ordinary slot, so the ten "T" deliveries wait in
    // the queue.
    Register("Block");
    Register("T", victim);
    for (int i = 0; i < 100; ++i)
        Post("Block");
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return m_receiver->started.load() == 100; }, 10000));
    for (int i = 0; i < 10; ++i)
        Post("T");
    // The last owner of victim goes while its deliveries are still queued; the handler does not
    // keep it alive.
    victim.reset();
    m_receiver->gate.release(100);
    // Each of the ten queued deliveries is dropped with its own trace.
    ASSERT_TRUE(vorn_test::WaitUntil(
        [&] { return m_app.Count("!! Handler object of message C:T has gone: delivery dropped") == 10; }, 10000));
}

// Keeps what reaches it, in order.
class CCollector : public CMessageHandler {
public:
    // Adds to the list under a mutex, since deliveries may come from other threads.
    void Process(std::shared_ptr<CMessage>& message, const CProcessHeader& header) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Keeps entries as "type@sender"; a sender built as CAddress(1, "a") prints as "a/1".
        got.push_back(std::string(message->GetTypeName()) + "@" + header.GetSender().ToString());
    }
    // Returns a copy made under the lock.
    std::vector<std::string> Got() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return got;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> got;
};

// The counts of a counted trace text, summed over the lines written.
int CountedTotal(const std::vector<std::string>& lines, const std::string& before) {
    int total = 0;
    for (const std::string& line : lines) {
        const size_t at = line.find(before);
        if (at != std::string::npos)
            total += std::atoi(line.c_str() + at + before.size());
    }
    return total;
}

TEST_F(MessageProcessor, BufferedMessagesArePassedOnEachPeriodInOrder) {
    auto target = std::make_shared<CCollector>();
    // Wraps the collector with a period of 20.
    auto buffer = std::make_shared<dez::message::CBufMessageHandler>(target, 20);
    EXPECT_EQ(buffer->GetName(), "CBufMessageHandler");
    const CProcessHeader fromA(CAddress(1, "a"), 0);
    for (const char* type : {"x", "y", "z"}) {
        auto message = Make(type);
        // Each message enters the buffer; none reaches the collector until a period runs.
        buffer->Process(message, fromA);
    }
    ASSERT_TRUE(vorn_test::WaitUntil([&] { return target->Got().size() == 3; }));
    // Messages from one sender leave in the order they arrived.
    EXPECT_EQ(target->Got(), (std::vector<std::string>{"x@a/1", "y@a/1", "z@a/1"}));
    // The buffer is empty after it has passed its messages on.
    EXPECT_EQ(buffer->GetBufferedCount(), 0u);
}

TEST_F(MessageProcessor, RecentMessageWrapperKeepsTheLastOfEachOriginator) {
    auto target = std::make_shared<CCollector>();
    // A period that never comes within the test; the test runs the period.
    dez::message::CWrapperForRecentMsgFrom wrapper(target, 3600000);
    EXPECT_EQ(wrapper.GetName(), "CWrapperForRecentMsgFrom");
    const CProcessHeader fromA(CAddress(1, "a"), 0), fromB(CAddress(2, "b"), 0);
    // a1, a2 and a3 come from sender a and b1 from sender b, so a keeps only a3.
    for (auto [type, header] : {std::pair{"a1", &fromA}, {"b1", &fromB}, {"a2", &fromA}, {"a3", &fromA}}) {
        auto message = Make(type);
        wrapper.Process(message, *header);
    }
    // Runs the period by hand, passing on what is kept.
    wrapper.Execute();
    // One message per sender: b1 and a3.
    EXPECT_EQ(target->Got(), (std::vector<std::string>{"b1@b/2", "a3@a/1"}));
    // One "SKIPPED" trace names a3 and sender a.
    EXPECT_EQ(m_app.Count("WrapperForRecentMsg: SKIPPED 'C:a3' FROM 'a/1'"), 1u);
    // Runs the task manager's trace counter, so the counted skip trace is written out.
    dez::tm::CTaskManagerObj().GetTaskManagerSub().GetTraceCounter().Execute();
    // The counts of the skip trace add up to 2, matching the two messages a1 and a2 that a3
    // replaced.
    EXPECT_EQ(CountedTotal(m_app.Lines(), "WrapperForRecentMsg: skipped "), 2);
}

} // namespace
