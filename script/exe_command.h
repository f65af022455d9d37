// A compiled command of a script: the unit the interpreter runs. Blocks,
// functions and the program are commands too. A command keeps the source
// line of the statement it was compiled from and a text form for listings.
// Commands are made by the compiler, owned through shared pointers by the
// block that holds them and run by the one thread that runs the program;
// they change no structure at run time. Execute reports failure as false
// with the error filled (a code 0 asks the enclosing blocks to end, as
// `quit` does) or throws a CException.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"

namespace dez::script {

class CExeCommand : public CNonCopyable {
public:
    explicit CExeCommand(uint32_t line_ = 0, std::string text_ = {}) : line(line_), text(std::move(text_)) {}
    ~CExeCommand() override = default;

    virtual bool Execute(CError& error) = 0;
    // The kind of the command, shown in listings.
    virtual const char* GetName() const { return "cmd"; }
    virtual std::string GetText() const { return text; }

    // The statement's zero-based source line; a block stores here the line
    // of the command that failed in its last run.
    uint32_t line;
    std::string text;
};

using TExeCommandPtr = std::shared_ptr<CExeCommand>;

} // namespace dez::script
