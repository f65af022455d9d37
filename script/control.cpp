/*
 * Compiles the control statements into commands. if, else and for put their parts into sub-blocks
 * of the current block, which run only when their command runs them. while is rewritten as a for,
 * and catch as a function declaration. break and continue find their loop at compile time through
 * the block parents; at run time they end the loop body after their command, and break also sets
 * the loop's flag. A body may not start directly with if or for; those need braces.
 */
#include "script/control.h"

#include "foundation/quoted_string.h"
#include "foundation/string_compare.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "script/function.h"
#include "script/program.h"

namespace dez::script {

namespace {

// The text with its quoted and bracketed parts masked (the marks stay).
std::string Masked(const std::string& text) {
    return CQuotedString::Mask(CQuotedString::Mask(text, "\"", "\"", '\x01', false), "(", ")", '\x01', false);
}

// Splits "( condition ) body": false with the bracket errors.
bool SplitHeader(const std::string& args, std::string& header, std::string& body, CError& error) {
    if (args.empty() || args[0] != '(')
        return error.SetError("Invalid syntax: open bracket has been missed", 1);
    // With quoted and bracketed parts masked, the first ")" is the one closing the header, so "(x
    // > 0) y = 1" gives the header "x > 0" and the body "y = 1".
    const size_t close = Masked(args).find(')');
    if (close == std::string::npos)
        return error.SetError("Invalid syntax: close bracket has been missed", 1);
    header = args.substr(1, close - 1);
    body = Trim(args.substr(close + 1));
    return true;
}

class CElseCommand : public CExeCommand {
public:
    CElseCommand(uint32_t line, CCommandIf::CCommand* condition, CBlock* block)
        : CExeCommand(line), m_if(condition), m_block(block) {}
    // The else block runs only when the preceding if command reports its condition as not true.
    bool Execute(CError& error) override { return m_if->IsTrue() ? true : m_block->Execute(error); }
    const char* GetName() const override { return "else"; }

private:
    CCommandIf::CCommand* m_if;
    CBlock* m_block;
};

class CBreakCommand : public CExeCommand {
public:
    CBreakCommand(uint32_t line, CCommandFor::CExeCommandFor* loop, bool isBreak)
        : CExeCommand(line), m_loop(loop), m_isBreak(isBreak) {}
    bool Execute(CError&) override {
        // Ending the body after this command lets continue go on to the step and condition. break
        // also sets the loop's flag, which ends the loop once the body returns.
        m_loop->GetBodyBlock()->Stop(false);
        if (m_isBreak)
            m_loop->Break();
        return true;
    }
    const char* GetName() const override { return m_isBreak ? "break" : "continue"; }

private:
    CCommandFor::CExeCommandFor* m_loop;
    bool m_isBreak;
};

class CQuitCommand : public CExeCommand {
public:
    explicit CQuitCommand(uint32_t line) : CExeCommand(line) {}
    bool Execute(CError&) override { return false; }
    const char* GetName() const override { return "quit"; }
};

} // namespace

bool CheckCannotFollow(const std::string& body, const std::string& keyword, const std::string& preceding,
                       CError& error) {
    // A body such as "if (b) x = 1" after an if is refused, with a hint to wrap it in braces.
    if (!StartsWith(body, keyword))
        return true;
    return error.SetError(Format("Command \"%s\" cannot follow \"%s\", use block: %s %s...%s", keyword.c_str(),
                                 preceding.c_str(), "{", keyword.c_str(), "}"),
                          1);
}

bool CheckBodyStart(const std::string& body, const std::string& preceding, CError& error) {
    return CheckCannotFollow(body, "if", preceding, error) && CheckCannotFollow(body, "for", preceding, error);
}

// --- if and else -------------------------------------------------------------------

bool CCommandIf::Compile(CProgram& program, const std::string&, std::string& args, CBlock& block, CError& error,
                         uint32_t line) {
    std::string condition, body;
    if (!SplitHeader(args, condition, body, error) || !CheckBodyStart(body, "if", error))
        return false;
    CBlock* conditionBlock = block.CreateSubBlock();
    std::string expression = condition;
    TPropertyListPtr value = program.CompileSimpleExpression(expression, *conditionBlock, error);
    if (error.IsError())
        return false;
    if (!value)
        return error.SetError("Empty conditional expression", 1);
    CBlock* bodyBlock = block.CreateSubBlock();
    if (!program.CompileStatement(body, *bodyBlock, error))
        return false;
    block.AddCommand(std::make_shared<CCommand>(line, condition, conditionBlock, bodyBlock, value));
    return true;
}

bool CCommandIf::CCommand::Execute(CError& error) {
    if (!m_condition->Execute(error))
        return false;
    if (!SPropertyList::GetBool(m_value))
        return true;
    return m_body->Execute(error);
}

bool CCommandElse::Compile(CProgram& program, const std::string&, std::string& args, CBlock& block, CError& error,
                           uint32_t line) {
    // Only an if command that is the last command of this same block can take an else; any other
    // command in between breaks the pairing.
    auto* condition = dynamic_cast<CCommandIf::CCommand*>(block.GetLastCommand().get());
    if (!condition)
        return error.SetError("\"else\" without \"if\"", 1);
    if (args.empty())
        return error.SetError("Empty \"else\" block", 1);
    // This rejects "else if (...)"; the if must be wrapped as "else { if (...) ... }".
    if (!CheckBodyStart(args, "else", error))
        return false;
    CBlock* elseBlock = block.CreateSubBlock();
    if (!program.CompileStatement(args, *elseBlock, error))
        return false;
    block.AddCommand(std::make_shared<CElseCommand>(line, condition, elseBlock));
    return true;
}

// --- loops ---------------------------------------------------------------------------

CCommandFor::CExeCommandFor::CExeCommandFor(uint32_t line_, CBlock& owner) : CExeCommand(line_), m_owner(owner) {
    // Condition, step and body all sit below the init block, so variables declared in the init
    // part are visible to them and scoped to the loop.
    m_init = owner.CreateSubBlock();
    m_condition = m_init->CreateSubBlock();
    m_step = m_init->CreateSubBlock();
    // The body is a CBodyBlock linked back to this loop, and break and continue find the loop
    // through it.
    auto body = std::make_shared<CBodyBlock>(m_init, this);
    m_body = body.get();
    m_init->AddOwnedBlock(body);
}

bool CCommandFor::CExeCommandFor::OwnerEnded() const {
    // True when the owner's command position is at or past its last command. It is checked after
    // each part, so the loop stops when its owner has been ended during the loop.
    return m_owner.GetCurrentIndex() >= m_owner.GetCommands().size();
}

bool CCommandFor::CExeCommandFor::Execute(CError& error) {
    if (m_init->IsStopMarked())
        return true;
    if (!m_init->Execute(error))
        return false;
    // A run of this loop inside its own run (recursion) leaves the outer
    // run's break flag as it found it.
    const uint8_t outerBroken = m_broken;
    m_broken = 0;
    bool failed = false;
    for (;;) {
        if (m_condition->IsStopMarked())
            break;
        if (!m_condition->Execute(error)) {
            failed = true;
            break;
        }
        // A null condition value, as from "for (;;)", never ends the loop by itself; only break, a
        // stop, a failure or the owner ending does.
        if (OwnerEnded() || (m_value && !SPropertyList::GetBool(m_value)))
            break;
        if (m_body->IsStopMarked())
            break;
        if (!m_body->Execute(error)) {
            failed = true;
            break;
        }
        // The break flag is read right after the body, so break ends the loop before the step
        // runs.
        if (m_broken || OwnerEnded())
            break;
        if (m_step->IsStopMarked())
            break;
        if (!m_step->Execute(error)) {
            failed = true;
            break;
        }
        if (OwnerEnded())
            break;
    }
    m_broken = outerBroken;
    // A block that failed without a code (quit) ends the enclosing blocks too.
    return !failed;
}

bool CCommandFor::CompileList(CProgram& program, const std::string& text, CBlock& block, CError& error) {
    // Splits at the first comma outside strings and brackets and recurses, so "i=0, j=1" compiles
    // "i=0" and then "j=1" into the same block.
    const size_t comma = Masked(text).find(',');
    if (comma == std::string::npos)
        return program.CompileStatement(Trim(text), block, error);
    return CompileList(program, text.substr(0, comma), block, error) &&
           CompileList(program, text.substr(comma + 1), block, error);
}

bool CCommandFor::Compile(CProgram& program, const std::string&, std::string& args, CBlock& block, CError& error,
                          uint32_t line) {
    std::string header, body;
    if (!SplitHeader(args, header, body, error))
        return false;
    const std::string masked = CQuotedString::Mask(header, "\"", "\"", '\x01', false);
    const size_t first = masked.find(';');
    // The header needs exactly two semicolons outside strings. "i=0; i<3; i++" splits into "i=0",
    // "i<3" and "i++"; one semicolon or three is an error.
    const size_t second = first == std::string::npos ? first : masked.find(';', first + 1);
    if (second == std::string::npos || masked.find(';', second + 1) != std::string::npos)
        return error.SetError("Invalid syntax", 1);
    if (!CheckBodyStart(body, "for", error))
        return false;
    auto loop = std::make_shared<CExeCommandFor>(line, block);
    block.AddCommand(loop);
    if (!CompileList(program, header.substr(0, first), *loop->GetInitBlock(), error))
        return false;
    std::string condition = Trim(header.substr(first + 1, second - first - 1));
    loop->SetConditionValue(program.CompileSimpleExpression(condition, *loop->GetConditionBlock(), error));
    if (error.IsError())
        return false;
    if (!CompileList(program, header.substr(second + 1), *loop->GetStepBlock(), error))
        return false;
    return program.CompileStatement(body, *loop->GetBodyBlock(), error);
}

bool CCommandWhile::Compile(CProgram& program, const std::string&, std::string& args, CBlock& block, CError& error,
                            uint32_t) {
    const size_t close = Masked(args).find(')');
    if (!args.empty() && args[0] == '(' && close != std::string::npos)
        return program.CompileStatement("for (;" + args.substr(1, close - 1) + ";) " + args.substr(close + 1), block,
                                        error);
    return program.CompileStatement("for " + args, block, error);
}

// --- break, continue, quit, catch ----------------------------------------------------------

bool CCommandBreakContinue::Compile(CProgram&, const std::string& name, std::string& args, CBlock& block,
                                    CError& error, uint32_t line) {
    const std::string keyword = Trim(name);
    if (!args.empty())
        return error.SetError("No arguments are expected in \"" + keyword + "\"", 1);
    CCommandFor::CExeCommandFor* loop = nullptr;
    // The walk stops at a function, so break in a function declared inside a loop cannot reach
    // that loop.
    for (CBlock* b = &block; b && !loop && !dynamic_cast<CFunction*>(b); b = b->GetParent())
        if (auto* body = dynamic_cast<CCommandFor::CExeCommandFor::CBodyBlock*>(b))
            loop = body->GetLoop();
    if (!loop)
        return error.SetError("Command \"" + keyword + "\" can be used only inside loops", 1);
    block.AddCommand(std::make_shared<CBreakCommand>(line, loop, keyword == "break"));
    return true;
}

bool CCommandQuit::Compile(CProgram&, const std::string&, std::string&, CBlock& block, CError&, uint32_t line) {
    block.AddCommand(std::make_shared<CQuitCommand>(line));
    return true;
}

bool CCommandCatch::Compile(CProgram& program, const std::string&, std::string& args, CBlock& block, CError& error,
                            uint32_t) {
    // Compiles as "bool" followed by the catch function name and the rest of the catch statement,
    // which makes a bool function under that name. The block runs it through CallCatchFunction,
    // whose result says whether the failure was handled.
    return program.CompileStatement(Format("bool %s%s", kCatchFunctionName, args.c_str()), block, error);
}

} // namespace dez::script
