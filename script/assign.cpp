/*
 * Compiles "a = b" statements into assignment commands and runs them, along with the commands that
 * bind a pointer temporary to an object member or an array element. Operands are property lists,
 * and each command resolves pointers when it runs, not when it is compiled, so it sees the current
 * target. A normal assignment rebuilds the target's value and children from the source, while a
 * pointer assignment only rebinds the pointer.
 */
#include "script/assign.h"

#include "foundation/quoted_string.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "foundation/string_tokener.h"
#include "runtime/trace.h"
#include "script/operators.h"
#include "values/class_desc.h"
#include "values/property_list_serial.h"

namespace dez::script {

namespace {

std::string NameOf(const TPropertyListPtr& list) { return list ? list->GetName() : std::string(); }
std::string TypeOf(const TPropertyListPtr& list) { return list ? list->GetDataContainer()->GetTypeName() : ""; }

TPropertyListPtr NewUnnamedList() {
    return std::make_shared<SPropertyList>(std::shared_ptr<CDataContainer>(), std::string());
}

} // namespace

bool CheckVoidAssignment(const TPropertyListPtr& target, const TPropertyListPtr& source, CError& error) {
    // A null list has an empty name and type, so it never counts as void.
    if (TypeOf(target) != "void" && TypeOf(source) != "void")
        return true;
    return error.SetError(Format("Cannot assign a void operand: %s(%s)=%s(%s)", NameOf(target).c_str(),
                                 TypeOf(target).c_str(), NameOf(source).c_str(), TypeOf(source).c_str()),
                          1);
}

// --- assignment ------------------------------------------------------------------

bool CAssignExeCommand::Execute(CError& error) {
    if (m_isPointer) {
        // The pointer is rebound to the resolved source under the target's guard. The list it
        // referred to before is left unchanged.
        CPLPointerDataContainer* pointer = SPropertyList::GetPointerContainer(m_target);
        if (!pointer)
            return error.SetError("Invalid pointer", 1);
        const TPropertyListPtr referred = SPropertyList::ResolvePointer(m_source);
        CPropertyListGuard guard(m_target);
        pointer->SetList(referred);
        return true;
    }
    const TPropertyListPtr target = SPropertyList::ResolvePointer(m_target);
    // If the target or source resolves to null, the command succeeds without doing anything.
    if (!target)
        return true;
    const TPropertyListPtr source = SPropertyList::ResolvePointer(m_source);
    // A list assigned to itself keeps its value and its children.
    if (!source || source == target)
        return true;
    {
        CPropertyListGuard guard(target);
        // The old children are cleared first, under the target's guard alone, so the copy starts
        // from an empty list.
        target->ClearProperties();
    }
    SPropertyList::Copy(target, source, true, true);
    // Only branch-typed targets also take over the source's child properties.
    if (TypeOf(target) == "branch") {
        CPropertyListGuard targetGuard(target);
        CPropertyListGuard sourceGuard(source);
        target->AddProperties(*source);
    }
    return true;
}

std::string CAssignExeCommand::GetText() const {
    return Format("%s = %s", NameOf(m_target).c_str(), NameOf(m_source).c_str());
}

bool CProgram::CompileExpressionStatement(const std::string& statement, CBlock& block, CError& error) {
    // Quoted text and the listed operators are masked with \x01, so an "=" inside a string or
    // inside those operators does not split the statement.
    std::string search = CQuotedString::Mask(statement, "\"", "\"", '\x01', false);
    for (const uint32_t code : {13u, 14u, 17u, 18u, 3u, 4u, 5u, 6u, 7u})
        search = MaskOccurrences(search, FindOperatorByCode(code)->text, '\x01');

    std::vector<std::string> parts;
    CStringTokener tokener(search, "=", statement);
    // The do loop always takes at least one part. With one part, the assignment loop below adds no
    // command.
    do {
        parts.push_back(tokener.NextToken());
    } while (tokener.GetPosition() != std::string::npos);

    bool pointer = false;
    std::vector<TPropertyListPtr> results;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        // Only a right-hand part (odd index) may start with &, and only the first such part marks
        // the statement as a pointer assignment.
        if (!pointer && i % 2 == 1 && !part.empty() && part[0] == '&') {
            pointer = true;
            part.erase(0, 1);
            TTraceParams params;
            params.level = 3;
            Trace(params, "FOUND pointer assigning: expr=%s", part.c_str());
        }
        results.push_back(CompileSimpleExpression(part, block, error));
        if (error.IsError())
            return false;
    }
    if (pointer && parts.size() > 2)
        return error.SetError("Pointer assigning cannot be used in (v1=v2=v3=...)-type expression", 1);
    // Commands are emitted from right to left. For a=b=c the results are 0..2, so b = c is added
    // before a = b, and a receives the new b.
    for (size_t k = results.size(); k-- > 1;) {
        const TPropertyListPtr& target = results[k - 1];
        const TPropertyListPtr& source = results[k];
        if (!target || !source)
            return error.SetError("Cannot assign empty expression", 1);
        if (pointer && !SPropertyList::GetPointerContainer(target))
            return error.SetError(Format("%s is not a pointer", target->GetName().c_str()), 1);
        if (!CheckVoidAssignment(target, source, error))
            return false;
        block.AddCommand(std::make_shared<CAssignExeCommand>(line, target, source, pointer));
    }
    return true;
}

// --- members and elements ----------------------------------------------------------

bool CResolveLongNameCommand::Execute(CError& error) {
    const TPropertyListPtr object = SPropertyList::ResolvePointer(m_object);
    const TPropertyListPtr member = SPropertyList::GetPathProperty(object, m_member, &error);
    if (error.GetCode() != 0)
        return false;
    CPLPointerDataContainer* pointer = SPropertyList::GetPointerContainer(m_pointer);
    if (!pointer)
        return error.SetError("Invalid pointer", 1);
    CPropertyListGuard guard(m_pointer);
    pointer->SetList(member);
    return true;
}

std::string CResolveLongNameCommand::GetText() const {
    return Format("%s.[%s]", NameOf(m_object).c_str(), m_member.c_str());
}

bool CProgram::CCommandGetElem::Execute(CError& error) {
    const TPropertyListPtr array = SPropertyList::ResolvePointer(m_array);
    CPropertyListGuard guard(array);
    dynclass::TDynamicClassMethodPtr method = dynclass::CClassDesc::FindObjectMethod(*array, "[]");
    if (!method)
        return error.SetError(Format("Operator %s has been not defined for %s", "[]", TypeOf(array).c_str()), 1);
    TPropertyListPtr in = NewUnnamedList();
    // The method receives the resolved index as aPos and the result list itself as Value. Its out
    // list is not read afterwards.
    in->AddProperty("aPos", SPropertyList::ResolvePointer(m_index));
    in->AddProperty("Value", m_result);
    TPropertyListPtr out = NewUnnamedList();
    return method->Invoke(*array, *in, *out, &error);
}

std::string CProgram::CCommandGetElem::GetText() const {
    return Format("%s = %s[%s]", NameOf(m_result).c_str(), NameOf(m_array).c_str(), NameOf(m_index).c_str());
}

} // namespace dez::script
