// The operators of the script language: the table that fixes their texts,
// codes and result types and, by its order, their binding order (increments,
// compound assignments, "*" "/" "%", "+" "-", comparisons, "!", "&&" "||",
// "|" "&"), and their run-time commands. Operators work on the values of
// variable lists through the operations of their containers.
// The table is constant. A command runs on the program's thread; binary
// operators lock the right list to copy it, release it, then lock the left,
// never both at once. Execute throws CException "Divide by zero" (525) and
// the containers' own refusals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "script/exe_command.h"
#include "script/program.h"
#include "values/property_list.h"

namespace dez::script {

struct SOperatorDesc {
    uint32_t code;
    const char* text;
    // Null when the operands decide the result's type.
    const char* resultType;
};

// The first entry, in table order, whose text occurs in the text; pos is
// its leftmost occurrence. Null when none occurs.
const SOperatorDesc* FindOperator(const std::string& text, size_t& pos);
const SOperatorDesc* FindOperatorByCode(uint32_t code);
// The table: 23 entries and an end entry with code 0.
const SOperatorDesc* GetOperatorTable();

class CProgram::CExeOperator : public CExeCommand {
public:
    CExeOperator(uint32_t line, const SOperatorDesc& op, const TPropertyListPtr& left, const TPropertyListPtr& right,
                 const TPropertyListPtr& result)
        : CExeCommand(line), m_op(op), m_left(left), m_right(right), m_result(result) {}
    bool Execute(CError& error) override;
    const char* GetName() const override { return "exec operator"; }
    std::string GetText() const override;

private:
    SOperatorDesc m_op;
    TPropertyListPtr m_left;
    TPropertyListPtr m_right;
    TPropertyListPtr m_result;
};

// Logical not of a "bool" result, arithmetic negation otherwise.
class CNegateExeCommand : public CExeCommand {
public:
    CNegateExeCommand(uint32_t line, const TPropertyListPtr& result, const TPropertyListPtr& operand);
    bool Execute(CError& error) override;
    const char* GetName() const override { return "negate"; }
    std::string GetText() const override;

private:
    TPropertyListPtr m_result;
    TPropertyListPtr m_operand;
    bool m_isBool;
};

} // namespace dez::script
