// Script classes: "class Name(parameters) { statements }" declares a class
// of the reflection layer. Its members are the variables of the class code
// block, its methods the functions declared there, its constructor the
// block itself, run as the method "Initialize"; calling the class name like
// a function makes an instance. The class is registered under the full name
// ("Script@P", "Script/block_<n>@P" in a nested block) and leaves the
// registry when the declaring block is cleared or destroyed.
// Every instance runs its methods in the one class code block: a method
// runs under the instance's guard, the members copied into the code's
// variables before and back after a successful call; calls on different
// instances of one class must not run at the same time (the program's
// owner runs a program on one thread). Compile failures have code 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/command_compiler.h"
#include "script/function.h"
#include "script/program.h"
#include "values/class_desc.h"

namespace dez::script {

class CProgram::CCommandClass : public CCommandCompiler {
public:
    class CCtorFunction;
    bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block, CError& error,
                 uint32_t line) override;
    // The full name's description, the short name standing for it in block.
    static std::shared_ptr<dynclass::CClassDesc> RegisterClassType(CBlock& block, const std::string& className);
};

// The class name called like a function: a new instance initialised with
// the arguments.
class CProgram::CCommandClass::CCtorFunction : public CFunction {
public:
    using CFunction::CFunction;
    bool Execute(CError& error) override;
};

// Registers the method and describes the parameters of its function.
bool RegisterScriptMethod(dynclass::CClassDesc& desc, const std::string& name,
                          const std::shared_ptr<CFunctionCallMethod>& method, CError& error);
bool CallObjectMethod(SPropertyList& object, const std::string& name, SPropertyList& in, SPropertyList& out,
                      CError& error);

} // namespace dez::script
