/*
 * Compiles the brace and return statements. "{" adds a new block as a command of the current one
 * and pushes it on the program's block stack, so the statements that follow compile into it until
 * "}" runs that block's end tasks and pops it. Text after either brace compiles into whichever
 * block is then on top. return checks its value against the function's result type, copies the
 * value into the result and adds a command that ends the function body.
 */
#include "script/block_commands.h"

#include "foundation/string_edit.h"
#include "script/assign.h"
#include "script/function.h"

namespace dez::script {

bool CProgram::CCommandStartBlock::Compile(CProgram& program, const std::string&, std::string& args, CBlock& block,
                                           CError& error, uint32_t) {
    auto inner = std::make_shared<CBlock>(&block);
    block.AddCommand(inner);
    program.GetBlockStack().push_back(inner.get());
    if (args.empty())
        return true;
    return program.CompileStatement(args, *inner, error);
}

bool CProgram::CCommandEndBlock::Compile(CProgram& program, const std::string&, std::string& args, CBlock&,
                                         CError& error, uint32_t) {
    auto& stack = program.GetBlockStack();
    // With at most one entry left, no "{" is open to close, and popping would leave later
    // statements with no block to compile into.
    if (stack.size() <= 1)
        return error.SetError("End of a block has been found without start of a block", 1);
    // Copies: a task may add end tasks of its own.
    const auto tasks = stack.back()->GetEndTasks();
    for (const auto& task : tasks)
        task->Run();
    stack.pop_back();
    if (args.empty())
        return true;
    return program.CompileStatement(args, *stack.back(), error);
}

bool CProgram::CCommandReturn::Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block,
                                       CError& error, uint32_t line) {
    CFunction* function = nullptr;
    // Walks outward through the parents, so a return inside nested braces, ifs or loops of a
    // function body still finds the nearest enclosing function.
    for (CBlock* b = &block; b && !function; b = b->GetParent())
        function = dynamic_cast<CFunction*>(b);
    if (!function)
        return error.SetError("Command " + Quote(name, '"', true) + " can be used only inside functions", 1);
    const std::string type = function->GetResult()->GetDataContainer()->GetTypeName();
    if (args.empty() && type != "void")
        return error.SetError("Function must return a value of type " + Quote(type, '"', true), 1);
    if (!args.empty() && type == "void")
        return error.SetError("Function of type " + Quote("void", '"', true) + " cannot return a value", 1);
    if (!args.empty()) {
        std::string expression = args;
        TPropertyListPtr value = program.CompileSimpleExpression(expression, block, error);
        if (error.IsError())
            return false;
        if (value) {
            if (!CheckVoidAssignment(function->GetResult(), value, error))
                return false;
            block.AddCommand(std::make_shared<CAssignExeCommand>(line, function->GetResult(), value, false));
        }
    }
    block.AddCommand(std::make_shared<CCommandExeReturn>(line, function));
    return true;
}

bool CCommandExeReturn::Execute(CError&) {
    // Stop(false) ends the body and its sub-blocks after their current commands, so nothing after
    // the return runs in this call.
    if (CBlock* body = m_function->GetBody())
        body->Stop(false);
    return true;
}

std::string CCommandExeReturn::GetText() const {
    const TPropertyListPtr& result = m_function->GetResult();
    if (!result || std::string(result->GetDataContainer()->GetTypeName()) == "void")
        return {};
    return result->GetName();
}

} // namespace dez::script
