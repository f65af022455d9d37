// The compiler of one statement keyword: the program's keyword table maps
// each keyword to one of these (the configuration source adds its own).
// Compile gets the keyword as written, the rest of the statement, the block
// that receives the commands and the statement's line; it appends commands,
// may open or close blocks on the program's block stack and returns false
// with the error filled when the statement is wrong. Compilers keep no
// state; they run on the thread that compiles the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/core/error.h"

namespace dez::script {

class CProgram;
class CBlock;

class CCommandCompiler {
public:
    virtual bool Compile(CProgram& program, const std::string& name, std::string& args, CBlock& block,
                         CError& error, uint32_t line) = 0;
    virtual ~CCommandCompiler() = default;
};

using TCommandCompilerPtr = std::shared_ptr<CCommandCompiler>;

} // namespace dez::script
