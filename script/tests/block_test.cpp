// The interpreter loop: nesting limit, quit, the catch function, how a
// failure travels up, forced stops and runs of a block inside its own run.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "script/function.h"
#include "script/tests/script_fixture.h"
#include "values/composite_containers.h"
#include "values/scalar_containers.h"

namespace script_test {
namespace {

using dez::SPropertyList;
using dez::script::CFunction;
using dez::script::kCatchFunctionName;

// Builds a long property list with the given name and starting value; the tests use it as a block
// variable or as a function's result list, and its name may be empty.
TPropertyListPtr LongList(const std::string& name, int32_t value = 0) {
    auto list = std::make_shared<SPropertyList>(std::make_shared<dez::CLongDataContainer>(), name);
    list->SetLongUnlocked(value);
    return list;
}

// What the catch function last received. calls counts its runs, so a test can tell a catch that
// never ran (calls 0) from one that ran with empty arguments.
struct SCaught {
    std::string text;
    int32_t code = 0;
    int calls = 0;
};

// A catch function of the block: records what it gets and answers with
// handled; with failCode it fails itself.
void AddCatch(CBlock& block, SCaught& caught, bool handled, uint32_t failCode = 0) {
    // The catch function's result is an unnamed bool list. The command below writes handled into
    // it, and CatchOutcomes expects true to clear the failure and false to leave it in place.
    auto result = std::make_shared<SPropertyList>(std::make_shared<dez::CBoolDataContainer>(), std::string());
    auto function = std::make_shared<CFunction>(kCatchFunctionName, result, &block);
    function->AddParameter("string", "m");
    function->AddParameter("long", "c");
    // A raw pointer is captured because a shared_ptr to the function, held by one of the
    // function's own commands, would form an ownership cycle and the function would never be
    // freed.
    CFunction* self = function.get();
    function->AddCommand(Command([self, result, &caught, handled, failCode](CError& error) {
        // Parameters are read by position: index 0 is the string "m" and index 1 is the long "c",
        // in the order AddParameter declared them.
        caught.text = SPropertyList::GetString(self->GetParams()[0]->var);
        caught.code = SPropertyList::GetLong(self->GetParams()[1]->var);
        ++caught.calls;
        // A nonzero failCode makes the catch fail before it writes its result. CatchOutcomes then
        // expects the original failure to remain and a trace line naming the catch function to be
        // logged.
        if (failCode)
            return error.SetError("catch broke", failCode);
        SPropertyList::SetBool(result, handled);
        return true;
    }));
    // The catch function is registered under kCatchFunctionName among this block's sub-blocks.
    // ABlockLooksOnlyAtItsOwnCatchFunction shows that only this block consults it, not its
    // enclosing or nested blocks.
    block.RegisterSubBlock(kCatchFunctionName, function);
}

class BlockTest : public ScriptTest {
protected:
    // A block of the program, run in sequence.
    CBlock& Nested() {
        // The block becomes one of the program's commands, so it runs in order with them. The
        // returned reference stays valid because the program keeps the shared_ptr.
        auto block = std::make_shared<CBlock>(m_program.get());
        m_program->AddCommand(block);
        return *block;
    }
    // A command that appends word to m_said and succeeds, so a test can see which commands ran and
    // in what order.
    std::shared_ptr<CLambdaCommand> Record(const std::string& word) {
        return Command([this, word](CError&) {
            m_said.push_back(word);
            return true;
        });
    }
    // A command that fails with code and text. The tests use code 0 as quit, and the optional line
    // is what FailureTravelsUpWithItsLine expects to find on the program.
    static std::shared_ptr<CLambdaCommand> Fail(uint32_t code, const std::string& text, uint32_t line = 0) {
        return Command([code, text](CError& error) { return error.SetError(text, code); }, line);
    }
};

TEST_F(BlockTest, EmptyBlockSucceeds) {
    EXPECT_TRUE(Run());
    // A default-constructed block with no commands, run on its own, also succeeds.
    EXPECT_TRUE(CBlock().Execute(m_error));
}

TEST_F(BlockTest, QuitEndsEveryBlockAndTheProgramSucceeds) {
    CBlock& nested = Nested();
    nested.AddCommand(Record("a"));
    nested.AddCommand(Fail(0, ""));
    nested.AddCommand(Record("b"));
    m_program->AddCommand(Record("c"));
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_error.GetCode(), 0u);
    // Only "a" is recorded. Quit skips "b" in the nested block and also "c" in the program.
    EXPECT_EQ(m_said, (std::vector<std::string>{"a"}));
    m_error.Clear();
    // Run on its own, the block reports the quit as false with no error code. Only the program's
    // Run turns the quit into success.
    EXPECT_FALSE(nested.Execute(m_error));
    EXPECT_EQ(m_error.GetCode(), 0u);
}

TEST_F(BlockTest, FailureTravelsUpWithItsLine) {
    CBlock& nested = Nested();
    nested.AddCommand(Record("a"));
    nested.AddCommand(Fail(5, "five", 7));
    nested.AddCommand(Record("b"));
    m_program->AddCommand(Record("c"));
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_error.GetTextString(), "five");
    EXPECT_EQ(m_error.GetCode(), 5u);
    EXPECT_EQ(m_program->line, 7u);
    EXPECT_EQ(m_said, (std::vector<std::string>{"a"}));
}

TEST_F(BlockTest, CatchFunctionOfTheEnclosingBlockHandlesAfterTheNestedOneEnded) {
    SCaught caught;
    AddCatch(*m_program, caught, true);
    CBlock& nested = Nested();
    nested.AddCommand(Fail(5, "five", 7));
    nested.AddCommand(Record("b"));
    m_program->AddCommand(Record("c"));
    // The failure ends the nested block, so "b" is never recorded. The program's catch then
    // handles it, and the program resumes with "c" and finishes with code 0.
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_error.GetCode(), 0u);
    EXPECT_EQ(caught.text, "five");
    EXPECT_EQ(caught.code, 5);
    EXPECT_EQ(m_said, (std::vector<std::string>{"c"}));
}

TEST_F(BlockTest, CatchOutcomes) {
    // Each case gives the failing body, the catch's answer and its own failure code, the text and
    // code left after Run, and the code the catch received. A CException with code 0 and a
    // std::runtime_error both arrive as code 1.
    struct {
        const char* name;
        std::function<bool(CError&)> body;
        bool handled;
        uint32_t catchFails;
        const char* text;
        uint32_t code;
        int32_t caughtCode;
    } cases[] = {
        {"error", [](CError& e) { return e.SetError("five", 5); }, false, 0, "five", 5, 5},
        {"CException", [](CError&) -> bool { throw dez::CException("Divide by zero", 525); }, false, 0,
         "Divide by zero", 525, 525},
        {"CException 0", [](CError&) -> bool { throw dez::CException("zero", 0); }, false, 0, "zero", 1, 1},
        {"std", [](CError&) -> bool { throw std::runtime_error("plain"); }, false, 0, "plain", 1, 1},
        {"catch fails", [](CError& e) { return e.SetError("five", 5); }, true, 9, "five", 5, 5},
        {"handled", [](CError& e) { return e.SetError("five", 5); }, true, 0, "", 0, 5},
    };
    for (const auto& c : cases) {
        // The program and the log are reset for each case, so every catch is freshly registered
        // and the trace check sees only this case's lines.
        m_program->Clear(true);
        m_appLog->Clear();
        SCaught caught;
        AddCatch(*m_program, caught, c.handled, c.catchFails);
        m_program->AddCommand(Command(c.body));
        // Run is expected to succeed exactly when the expected code is 0, which in this table is
        // only the "handled" case.
        EXPECT_EQ(Run(), c.code == 0) << c.name;
        EXPECT_EQ(m_error.GetTextString(), c.text) << c.name;
        EXPECT_EQ(m_error.GetCode(), c.code) << c.name;
        EXPECT_EQ(caught.code, c.caughtCode) << c.name;
        // The empty check guards back(). The trace line is expected only when the catch function
        // itself fails.
        const bool traced = !m_appLog->Lines().empty() &&
                            m_appLog->Lines().back() == "#0:1|!!! Error in ___CATCH_EXCEPTION_FUNC_: catch broke";
        EXPECT_EQ(traced, c.catchFails != 0) << c.name;
    }
}

TEST_F(BlockTest, AThrownCodeIsNotTheCodeOfAnEarlierHandledFailure) {
    SCaught caught;
    int calls = 0;
    // Handles the first failure only.
    auto result = std::make_shared<SPropertyList>(std::make_shared<dez::CBoolDataContainer>(), std::string());
    auto function = std::make_shared<CFunction>(kCatchFunctionName, result, m_program.get());
    function->AddParameter("string", "m");
    function->AddParameter("long", "c");
    function->AddCommand(Command([result, &calls](CError&) {
        // The catch answers handled only on its first call: the Fail(7) is handled and the later
        // thrown exception is not.
        SPropertyList::SetBool(result, ++calls == 1);
        return true;
    }));
    m_program->RegisterSubBlock(kCatchFunctionName, function);
    m_program->AddCommand(Fail(7, "seven"));
    m_program->AddCommand(Command([](CError&) -> bool { throw dez::CException("Divide by zero", 525); }));
    // The reported code is 525, not 7, so the earlier handled failure leaves no code behind in the
    // error reported for the exception.
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_error.GetTextString(), "Divide by zero");
    EXPECT_EQ(m_error.GetCode(), 525u);
    // Both failures reached the catch function, one call each.
    EXPECT_EQ(calls, 2);
}

TEST_F(BlockTest, ABlockLooksOnlyAtItsOwnCatchFunction) {
    SCaught inner, outer;
    CBlock& nested = Nested();
    // A catch function of a block's own sub-block is not the block's.
    CBlock* deeper = nested.CreateSubBlock();
    AddCatch(*deeper, inner, true);
    // The deeper block's catch would handle the failure and the program's would not, so the
    // outcome shows which catch function was consulted.
    AddCatch(*m_program, outer, false);
    nested.AddCommand(Fail(3, "three"));
    // The nested block has no catch of its own. The failure passes to the program, whose catch
    // runs once and answers false, so Run fails with code 3.
    EXPECT_FALSE(Run());
    EXPECT_EQ(inner.calls, 0);
    EXPECT_EQ(outer.calls, 1);
    EXPECT_EQ(m_error.GetCode(), 3u);
}

TEST_F(BlockTest, TheHundredAndFirstRunOfABlockOverflows) {
    CBlock& nested = Nested();
    int depth = 0;
    CBlock* self = &nested;
    // The command runs its own block again. depth counts how many runs reached this command.
    nested.AddCommand(Command([self, &depth](CError& error) {
        ++depth;
        return self->Execute(error);
    }));
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_error.GetTextString(), "Stack overflow: exceeded 100");
    EXPECT_EQ(m_error.GetCode(), 527u);
    // Runs 1 through 100 each entered the command once, and the 101st Execute failed with code 527
    // before running any command, so depth stops at 100.
    EXPECT_EQ(depth, 100);
    // The nesting depth is back to 0 after the overflow unwinds, so each run gives back its level
    // even when it fails.
    EXPECT_EQ(nested.GetNestingDepth(), 0);
}

// A block that runs itself keeps each run's position and values: n! with
// the block's own n and t.
TEST_F(BlockTest, RecursiveRunsKeepTheirPositionAndVariables) {
    // The body is a sub-block, not one of the program's commands, so the test runs it directly
    // with Execute instead of Run.
    CBlock& body = *m_program->CreateSubBlock();
    TPropertyListPtr n = LongList("n", 5), t = LongList("t"), r = LongList("r");
    ASSERT_TRUE(body.RegisterVariable(n));
    ASSERT_TRUE(body.RegisterVariable(t));
    CBlock* self = &body;
    body.AddCommand(Command([=](CError&) {
        // Base case: r becomes 1, and Stop(false) ends only this run. The calling run goes on to
        // its multiply command.
        if (SPropertyList::GetLong(n) <= 1) {
            SPropertyList::SetLong(r, 1);
            self->Stop(false);
        }
        return true;
    }));
    body.AddCommand(Command([=](CError&) {
        // t saves this run's n before n is decremented. The recursive run overwrites both, so
        // reading t back shows whether each run's values were restored.
        SPropertyList::SetLong(t, SPropertyList::GetLong(n));
        SPropertyList::SetLong(n, SPropertyList::GetLong(n) - 1);
        return true;
    }));
    // For n = 5 the runs go down to n = 1, which sets r = 1. On the way back the multiplies use t
    // = 2, 3, 4 and 5, giving r = 2, 6, 24 and then 120.
    body.AddCommand(Command([=](CError& error) { return self->Execute(error); }));
    body.AddCommand(Command([=](CError&) {
        SPropertyList::SetLong(r, SPropertyList::GetLong(r) * SPropertyList::GetLong(t));
        return true;
    }));
    ASSERT_TRUE(body.Execute(m_error)) << m_error.GetText();
    EXPECT_EQ(SPropertyList::GetLong(r), 120);
    // After the outermost run, t holds 5 again, that run's own value, not the 2 written by the
    // deepest multiplying run.
    EXPECT_EQ(SPropertyList::GetLong(t), 5);
    // Every variable object stays the one the commands refer to.
    EXPECT_EQ(body.GetVariables()->FindProperty("n"), n);
}

TEST_F(BlockTest, ForcedStopFromAnotherThreadEndsTheRunAtTheNextCommand) {
    std::promise<void> started, stopped;
    std::future<void> stoppedFuture = stopped.get_future();
    CBlock& nested = Nested();
    bool first = true;
    // started is set only on the first run of this command, because a second set_value on a
    // promise throws std::future_error. The wait keeps command[0] blocked until the main thread
    // has called Stop.
    nested.AddCommand(Command([&](CError&) {
        if (first)
            started.set_value();
        first = false;
        stoppedFuture.wait_for(std::chrono::seconds(10));
        return true;
    }));
    nested.AddCommand(Record("after"));
    m_program->AddCommand(Record("outer"));
    bool result = false;
    // The program runs on another thread. The main thread waits for started, so Stop(true) arrives
    // while command[0] is blocked.
    std::thread runner([&] { result = Run(); });
    started.get_future().wait();
    m_program->Stop(true);
    stopped.set_value();
    runner.join();
    // The forced stop ends the run with success and skips both "after" and "outer". The first log
    // line names command[1], the next command of the nested block.
    EXPECT_TRUE(result);
    EXPECT_TRUE(m_said.empty());
    const auto lines = m_appLog->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "#0:1|!! Block execution has been forced to stop on command[1]");
    // The next run of the program starts with clear marks.
    EXPECT_TRUE(Run());
    // On this second run first is false and stoppedFuture is already ready, so command[0] returns
    // at once and every later command runs.
    EXPECT_EQ(m_said, (std::vector<std::string>{"after", "outer"}));
}

TEST_F(BlockTest, ScriptTypesAndNamedBlocksByScope) {
    CBlock& outer = Nested();
    CBlock* inner = outer.CreateSubBlock();
    // The class is created in the global registry before AddTypeName maps the block-local name "P"
    // to it.
    dez::dynclass::CClassDesc::GetOrCreateClass("Script/x@P");
    outer.AddTypeName("P", "Script/x@P");
    // With false the lookup climbs from inner to outer and finds P. With true only inner's own
    // scope is searched, yet the built-in "long" is still found.
    EXPECT_EQ(inner->FindType("P", false)->GetName(), "Script/x@P");
    EXPECT_EQ(inner->FindType("P", true), nullptr);
    EXPECT_NE(inner->FindType("long", true), nullptr);
    auto function = std::make_shared<CFunction>("f", LongList(""), &outer);
    outer.RegisterSubBlock("f", function);
    // A plain command is registered under a name too. The test expects FindSubBlock not to return
    // it even from outer's own scope.
    outer.RegisterSubBlock("cmd", Record("x"));
    EXPECT_EQ(inner->FindSubBlock("f", false), function.get());
    EXPECT_EQ(inner->FindSubBlock("f", true), nullptr);
    EXPECT_EQ(outer.FindSubBlock("cmd", true), nullptr);
    // Clearing the program drops its blocks, which remove their classes.
    m_program->Clear(true);
    EXPECT_EQ(dez::dynclass::CClassDesc::FindClass("Script/x@P"), nullptr);
}

} // namespace
} // namespace script_test
