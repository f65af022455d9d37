// Declarations: a type name, a variable name and optionally an initial
// value or bracketed dimensions. Variables are made while compiling and
// live as long as their block; the commands left here reset a variable's
// value each time the declaration runs ("clear var") and rebuild an array
// from its dimensions. Commands run on the program's thread under the
// variable's guard and cannot fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/exe_command.h"
#include "script/program.h"
#include "values/property_list.h"

namespace dez::script {

class CProgram::CCommandDeclare::CCommandClear : public CExeCommand {
public:
    CCommandClear(uint32_t line, const TPropertyListPtr& var) : CExeCommand(line), m_var(var) {}
    bool Execute(CError& error) override;
    const char* GetName() const override { return "clear var"; }
    std::string GetText() const override { return m_var ? m_var->GetName() : std::string(); }
    void SetVariable(const TPropertyListPtr& var) { m_var = var; }

protected:
    TPropertyListPtr m_var;
};

// An array of the declared element type, one level per dimension.
class CCommandArrayClear : public CProgram::CCommandDeclare::CCommandClear {
public:
    CCommandArrayClear(uint32_t line, const TPropertyListPtr& var, std::vector<TPropertyListPtr> dims)
        : CCommandClear(line, var), m_dims(std::move(dims)) {}
    bool Execute(CError& error) override;

private:
    void Fill(CDataContainer& array, size_t level);

    std::string m_elementType;
    std::vector<TPropertyListPtr> m_dims;
};

} // namespace dez::script
