/*
 * Tests CTimeOutHandlerProcessor, which keeps handlers by key and completes each one once. A
 * handler is completed in one of four ways: by an answer passed to Complete, by a time-out when
 * its limit passes, by a shared error from CompleteAll, or with "Stopping" when the application
 * stops. CNotedHandler counts its OnComplete calls, which shows which of these ways reach it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "runtime/time_out_handler.h"
#include "runtime/tests/task_fixture.h"

using dez::CError;
using dez::CTimeOutHandler;
using dez::CTimeOutHandlerProcessor;
using vorn_test::CTaskApp;
using vorn_test::WaitUntil;

namespace {

class CNotedHandler : public CTimeOutHandler {
public:
    explicit CNotedHandler(int64_t ms) : CTimeOutHandler(ms) {}
    void OnComplete(const CError& error) override {
        ++calls;
        last = error.GetTextString();
    }
    std::atomic<int> calls{0};
    std::string last;
};

} // namespace

// With a pass every 200 ms, a 500 ms handler should end between 500 and 900 ms after it is added:
// the expiry is seen at the first pass after the deadline, and the handler is removed in the same
// pass.
TEST(TimeOutHandler, ExpiresWithTimeOutAtTheNextPass) {
    CTaskApp app(3);
    CTimeOutHandlerProcessor processor(200);
    auto handler = std::make_shared<CNotedHandler>(500);
    const auto start = std::chrono::steady_clock::now();
    processor.AddHandler(7, handler);
    // The handler's event fires on completion, so the wait measures when the time-out result was
    // set.
    ASSERT_TRUE(handler->GetEvent()->Wait(3000));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 500);
    EXPECT_LE(waited.count(), 900);
    EXPECT_EQ(handler->GetResult().GetTextString(), "Time out");
    EXPECT_EQ(handler->GetResult().GetCode(), 1u);
    EXPECT_EQ(handler->calls.load(), 1);
    EXPECT_EQ(processor.FindHandler(7), nullptr);
    EXPECT_EQ(app.Count("CTimeOutHandlerProcessor: REMOVING 1 PROCESSED HANDLERS FROM 1"), 1u);
}

TEST(TimeOutHandler, AnsweredHandlerIsRemovedWithoutTimeOut) {
    CTaskApp app(1);
    CTimeOutHandlerProcessor processor(100);
    auto handler = std::make_shared<CNotedHandler>(300);
    processor.AddHandler(1, handler);
    // An empty CError with true calls OnComplete once and leaves code 0; the wait past the
    // handler's 300 ms limit shows that no time-out replaces this result.
    CTimeOutHandlerProcessor::Complete(processor.FindHandler(1), CError(), true);
    ASSERT_TRUE(WaitUntil([&] { return processor.GetHandlersNumber() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(handler->GetResult().GetCode(), 0u);
    EXPECT_EQ(handler->calls.load(), 1);
}

// The second Complete is ignored: the text, the code and the call count keep the first answer.
TEST(TimeOutHandler, FirstCompletionWins) {
    auto handler = std::make_shared<CNotedHandler>(10000);
    CTimeOutHandlerProcessor::Complete(handler, CError("answer", 5), true);
    CTimeOutHandlerProcessor::Complete(handler, CError("Time out", 1), true);
    EXPECT_EQ(handler->GetResult().GetTextString(), "answer");
    EXPECT_EQ(handler->GetResult().GetCode(), 5u);
    EXPECT_EQ(handler->calls.load(), 1);
    EXPECT_TRUE(handler->IsCompleted());
    // A null handler is accepted.
    CTimeOutHandlerProcessor::Complete(nullptr, CError("x", 1), true);
}

// Adding under a key that is already present replaces the handler, and the old one is no longer
// reachable through the registry.
TEST(TimeOutHandler, RegistryReplacesAndCompletesAll) {
    CTimeOutHandlerProcessor processor(1000);
    auto first = std::make_shared<CNotedHandler>(10000);
    auto second = std::make_shared<CNotedHandler>(10000);
    processor.AddHandler(3, first);
    processor.AddHandler(3, second);
    EXPECT_EQ(processor.FindHandler(3), second);
    EXPECT_EQ(processor.FindHandler(4), nullptr);
    processor.CompleteAll(CError("closed", 1));
    EXPECT_EQ(second->GetResult().GetTextString(), "closed");
    // CompleteAll sets the result without calling OnComplete, leaves the replaced handler
    // uncompleted and empties the registry.
    EXPECT_EQ(second->calls.load(), 0);
    EXPECT_FALSE(first->IsCompleted());
    EXPECT_EQ(processor.GetHandlersNumber(), 0u);
}

// RequestStop alone, with no Stop, leads the processor to complete its handlers with "Stopping",
// without OnComplete, and then to empty its registry.
TEST(TimeOutHandler, StoppingCompletesEveryHandler) {
    CTaskApp app(1);
    CTimeOutHandlerProcessor processor(100);
    auto handler = std::make_shared<CNotedHandler>(60000);
    processor.AddHandler(1, handler);
    app.App().RequestStop();
    ASSERT_TRUE(WaitUntil([&] { return handler->IsCompleted(); }));
    EXPECT_EQ(handler->GetResult().GetTextString(), "Stopping");
    EXPECT_EQ(handler->calls.load(), 0);
    ASSERT_TRUE(WaitUntil([&] { return processor.GetHandlersNumber() == 0; }));
}
