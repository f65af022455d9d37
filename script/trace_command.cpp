/*
 * Compiles a print statement whose pieces are separated by "<<" outside quotes, and later runs it.
 * Each piece is either "level:N" (only when the keyword is "trace"), "endl" (stored as a null
 * item) or a simple expression compiled through the program. At run time the "trace" form collects
 * its text into one line and hands it to the program's log at each endl and at the end. It does
 * nothing when the application's trace level is below the command's level. Any other keyword
 * writes each value straight to standard output and flushes it at each endl.
 */
#include "script/trace_command.h"

#include <cstdio>

#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "foundation/string_tokener.h"
#include "runtime/trace.h"
#include "script/program.h"

namespace dez::script {

bool CCommandTrace::Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block,
                            CError& error, uint32_t line) {
    const bool isTrace = name == "trace";
    auto command = std::make_shared<CExeCommandTrace>(line, args, program, isTrace);
    // The "<<" split skips separators inside quotes, so a quoted string may itself contain "<<".
    CQuotedStringTokener pieces(args, "<<");
    do {
        std::string piece = Trim(pieces.NextToken());
        // Only the "trace" keyword reads "level:"; for any other keyword such a piece falls
        // through and is compiled as an expression.
        if (isTrace && StartsWith(piece, "level:")) {
            const std::string number = piece.substr(6);
            // The text after "level:" must be an integer, as in "level:2"; "level:x" fails with
            // code 1.
            if (!IsIntNumber(number))
                return error.SetError("Invalid trace level indicator " + Quote(piece, '\'', false), 1);
            command->level = static_cast<uint32_t>(std::stol(number));
            TTraceParams params;
            params.level = 3;
            Trace(params, "CCommandTrace::Compile: TRACE LEVEL FOR COMMAND=%d", static_cast<int>(command->level));
        } else if (piece == "endl") {
            command->items.push_back(nullptr);
        } else if (!piece.empty()) {
            TPropertyListPtr value = program.CompileSimpleExpression(piece, block, error);
            // An expression that yields no value and sets no error is skipped, and compiling
            // carries on with the next piece.
            if (value)
                command->items.push_back(value);
            else if (error.IsError())
                return false;
        }
    } while (pieces.GetPosition() != std::string::npos);
    if (error.IsError())
        return false;
    block.AddCommand(command);
    return true;
}

bool CExeCommandTrace::Execute(CError&) {
    // A "trace" command with level 3 is skipped while the application traces at level 1 or 2.
    if (m_isTrace && application::GetTraceLevel() < level)
        return true;
    std::string line;
    const auto writeLine = [this, &line]() {
        if (auto log = m_program.GetLog())
            log->Trace(line, -1, -1);
        line.clear();
    };
    for (const auto& item : items) {
        if (item) {
            // The item is resolved through ResolvePointer first, so its current value at run time
            // is printed and not the value it had when compiled.
            const std::string text = SPropertyList::GetString(SPropertyList::ResolvePointer(item));
            if (m_isTrace)
                line += text;
            else
                std::fwrite(text.data(), 1, text.size(), stdout);
        } else if (m_isTrace) {
            writeLine();
        } else {
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    }
    // Text after the last endl is still sent to the log as a line of its own.
    if (m_isTrace && !line.empty())
        writeLine();
    return true;
}

} // namespace dez::script
