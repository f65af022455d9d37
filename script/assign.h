// Names, elements and assignment: the commands that reach a member of an
// object (object.member), an element of an array or string (name[index])
// through the "[]" method of its class, and that store a value or make a
// "pointer" refer to a list. The compilers are CProgram's expression
// statement and the member and element phases of the expression compiler.
// Commands run on the program's thread; the element command holds the
// array's guard while the method runs; the copies lock the lists involved
// (destination before source). Failures are returned in the error: code 1,
// or the path error (40) of a missing member.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/core/error.h"
#include "script/exe_command.h"
#include "script/program.h"
#include "values/property_list.h"

namespace dez::script {

// False with "Cannot assign a void operand: %s(%s)=%s(%s)" when either
// side's value is of the type "void".
bool CheckVoidAssignment(const TPropertyListPtr& target, const TPropertyListPtr& source, CError& error);

class CAssignExeCommand : public CExeCommand {
public:
    CAssignExeCommand(uint32_t line, const TPropertyListPtr& target, const TPropertyListPtr& source, bool isPointer)
        : CExeCommand(line), m_target(target), m_source(source), m_isPointer(isPointer) {}
    bool Execute(CError& error) override;
    const char* GetName() const override { return "assign"; }
    std::string GetText() const override;

protected:
    TPropertyListPtr m_target;
    TPropertyListPtr m_source;
    bool m_isPointer;
};

// Makes a "pointer" temporary refer to a member (a dotted path) of an object.
class CResolveLongNameCommand : public CExeCommand {
public:
    CResolveLongNameCommand(uint32_t line, const TPropertyListPtr& pointer, const TPropertyListPtr& object,
                            const std::string& member)
        : CExeCommand(line), m_pointer(pointer), m_object(object), m_member(member) {}
    bool Execute(CError& error) override;
    const char* GetName() const override { return "resolve"; }
    std::string GetText() const override;

private:
    TPropertyListPtr m_pointer;
    TPropertyListPtr m_object;
    std::string m_member;
};

// Makes the result stand for the element at the index.
class CProgram::CCommandGetElem : public CExeCommand {
public:
    CCommandGetElem(uint32_t line, const TPropertyListPtr& index, const TPropertyListPtr& array,
                    const TPropertyListPtr& result)
        : CExeCommand(line), m_index(index), m_array(array), m_result(result) {}
    bool Execute(CError& error) override;
    const char* GetName() const override { return "get array elem"; }
    std::string GetText() const override;

private:
    TPropertyListPtr m_index;
    TPropertyListPtr m_array;
    TPropertyListPtr m_result;
};

} // namespace dez::script
