// The statements `cout` and `trace`: items separated by "<<", "endl" for a
// line end, and for `trace` a "level:<n>" item that sets the trace level the
// line needs. `cout` writes each item at once to the standard output and
// flushes at each line end; `trace` writes whole lines through the
// program's log object. Nothing is put between two items.
// The command runs on the program's thread; a log object serialises its
// own output. Compile failures have code 1; the command cannot fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/command_compiler.h"
#include "script/exe_command.h"
#include "values/property_list.h"

namespace dez::script {

class CCommandTrace : public CCommandCompiler {
public:
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
};

class CExeCommandTrace : public CExeCommand {
public:
    CExeCommandTrace(uint32_t line, const std::string& text, CProgram& program, bool isTrace)
        : CExeCommand(line, text), m_program(program), m_isTrace(isTrace) {}
    bool Execute(CError& error) override;
    const char* GetName() const override { return m_isTrace ? "trace" : "cout"; }

    // A null item is a line end.
    std::vector<TPropertyListPtr> items;
    uint32_t level = 1;

private:
    CProgram& m_program;
    bool m_isTrace;
};

} // namespace dez::script
