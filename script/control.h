// Control statements: if, else, for, while (compiled as a for), break,
// continue, quit and catch (the block's catch function). Their bodies are
// one statement each, a "{" opening a block on the program's block stack.
// Run-time commands run on the program's thread; a loop stops at the stop
// marks of its blocks and when a `return` ended the block it stands in.
// Compile failures have code 1; at run time the commands fail only when a
// block they run fails, and pass that failure on (a `quit` in a loop ends
// the program as it does from any other block).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/block.h"
#include "script/command_compiler.h"
#include "script/exe_command.h"
#include "values/property_list.h"

namespace dez::script {

// False with "Command "<keyword>" cannot follow "<preceding>", use block:
// { <keyword>...}" when the body begins with the keyword's letters.
bool CheckCannotFollow(const std::string& body, const std::string& keyword, const std::string& preceding,
                       CError& error);
// A body may not begin with "if" or "for".
bool CheckBodyStart(const std::string& body, const std::string& preceding, CError& error);

class CCommandIf : public CCommandCompiler {
public:
    class CCommand;
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

class CCommandIf::CCommand : public CExeCommand {
public:
    CCommand(uint32_t line, const std::string& condition, CBlock* conditionBlock, CBlock* body,
             const TPropertyListPtr& value)
        : CExeCommand(line, condition), m_condition(conditionBlock), m_body(body), m_value(value) {}
    bool Execute(CError& error) override;
    const char* GetName() const override { return "if"; }
    // The condition's value as it is now.
    bool IsTrue() const { return SPropertyList::GetBool(m_value); }

private:
    CBlock* m_condition;
    CBlock* m_body;
    TPropertyListPtr m_value;
};

class CCommandElse : public CCommandCompiler {
public:
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

class CCommandFor : public CCommandCompiler {
public:
    class CExeCommandFor;
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
    // Comma-separated statements, left first, each into the block.
    static bool CompileList(CProgram& program, const std::string& text, CBlock& block, CError& error);
};

class CCommandFor::CExeCommandFor : public CExeCommand {
public:
    // The body block knows its loop, so that break and continue find it.
    class CBodyBlock : public CBlock {
    public:
        CBodyBlock(CBlock* parent, CExeCommandFor* loop) : CBlock(parent), m_loop(loop) {}
        CExeCommandFor* GetLoop() const { return m_loop; }

    private:
        CExeCommandFor* m_loop;
    };

    // The init block becomes a sub-block of owner, the block the loop stands in.
    CExeCommandFor(uint32_t line, CBlock& owner);
    bool Execute(CError& error) override;
    const char* GetName() const override { return "loop"; }

    CBlock* GetInitBlock() const { return m_init; }
    CBlock* GetConditionBlock() const { return m_condition; }
    CBlock* GetStepBlock() const { return m_step; }
    CBodyBlock* GetBodyBlock() const { return m_body; }
    void SetConditionValue(const TPropertyListPtr& value) { m_value = value; }
    void Break() { m_broken = 1; }

private:
    // A `return` stopped the block the loop stands in.
    bool OwnerEnded() const;

    CBlock& m_owner;
    uint8_t m_broken = 0;
    TPropertyListPtr m_value;
    CBlock* m_init;
    CBlock* m_condition;
    CBlock* m_step;
    CBodyBlock* m_body;
};

class CCommandWhile : public CCommandCompiler {
public:
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

class CCommandBreakContinue : public CCommandCompiler {
public:
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

class CCommandQuit : public CCommandCompiler {
public:
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

class CCommandCatch : public CCommandCompiler {
public:
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

} // namespace dez::script
