// The brace statements "{" and "}", which open and close blocks while a
// program compiles, and `return`, which ends the function it stands in.
// Compilers as every command compiler (command_compiler.h).
#pragma once

#include "script/command_compiler.h"
#include "script/exe_command.h"
#include "script/program.h"

namespace dez::script {

class CFunction;

class CProgram::CCommandStartBlock : public CCommandCompiler {
public:
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

class CProgram::CCommandEndBlock : public CCommandCompiler {
public:
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

class CProgram::CCommandReturn : public CCommandCompiler {
public:
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

// The command of `return`: ends the function's body after this command.
class CCommandExeReturn : public CExeCommand {
public:
    CCommandExeReturn(uint32_t line, CFunction* function) : CExeCommand(line), m_function(function) {}
    bool Execute(CError& error) override;
    const char* GetName() const override { return "return"; }
    std::string GetText() const override;

private:
    CFunction* m_function;
};

} // namespace dez::script
