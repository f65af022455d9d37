/*
 * Holds the operator table and runs the operator commands. FindOperator scans the table in order
 * and takes the first text found anywhere in the expression text, so each two-character operator
 * is tested before the one-character operator it starts with. CExeOperator::Execute picks its
 * branch by code range. Increments change the result list. Codes 3 to 12 compute on a copy of the
 * right operand and on either a copy of the left (arithmetic) or the left itself (compound
 * assignment). Comparisons, logical operators and bit operators write a bool or long result.
 * CNegateExeCommand handles unary negation separately.
 */
#include "script/operators.h"

#include "foundation/core/exception.h"
#include "foundation/string_format.h"
#include "values/container_factory.h"
#include "values/scalar_containers.h"

namespace dez::script {

namespace {

// Entry order is the search order of FindOperator; the final entry, with code 0 and empty text,
// ends every scan.
const SOperatorDesc kOperators[] = {
    {1, "++", nullptr},     {2, "--", nullptr},     {5, "*=", nullptr},     {6, "/=", nullptr},
    {7, "%=", nullptr},     {3, "+=", nullptr},     {4, "-=", nullptr},     {10, "*", nullptr},
    {11, "/", nullptr},     {12, "%", nullptr},     {8, "+", nullptr},      {9, "-", nullptr},
    {18, ">=", "bool"},     {17, "<=", "bool"},     {13, "==", "bool"},     {14, "!=", "bool"},
    {19, "!", nullptr},     {16, ">", "bool"},      {15, "<", "bool"},      {20, "&&", "bool"},
    {21, "||", "bool"},     {23, "|", nullptr},     {22, "&", nullptr},     {0, "", nullptr},
};

// Names for the codes the command tests by name; 4, 5 and 6 ("-=", "*=", "/=") appear only as
// plain numbers below.
enum : uint32_t {
    kIncrement = 1,
    kDecrement = 2,
    kAddAssign = 3,
    kModAssign = 7,
    kAdd = 8,
    kSubtract = 9,
    kMultiply = 10,
    kDivide = 11,
    kModulo = 12,
    kEqual = 13,
    kNotEqual = 14,
    kLess = 15,
    kGreater = 16,
    kLessEqual = 17,
    kGreaterEqual = 18,
    kAnd = 20,
    kOr = 21,
    kBitAnd = 22,
    kBitOr = 23,
};

// An empty name for a missing operand lets GetText format the one-operand forms.
std::string NameOf(const TPropertyListPtr& list) { return list ? list->GetName() : std::string(); }

// Looks at the value container inside the list's container; the list must not be null.
bool IsDouble(const TPropertyListPtr& list) {
    return dynamic_cast<CDoubleDataContainer*>(list->GetDataContainer()->GetValueContainer()) != nullptr;
}

// The list operator of an arithmetic or compound code: "+=" for 3 and 8, ...
void Apply(uint32_t code, SPropertyList& working, const SPropertyList& right) {
    switch (code) {
    case 3:
    case 8:
        working += right;
        break;
    case 4:
    case 9:
        working -= right;
        break;
    case 5:
    case 10:
        working *= right;
        break;
    case 6:
    case 11:
        working /= right;
        break;
    // Codes 7 and 12, and any code not listed above, end here as "%".
    default:
        working %= right;
        break;
    }
}

} // namespace

const SOperatorDesc* GetOperatorTable() { return kOperators; }

// Example: in "a>=b" the scan reaches ">=" before ">", so pos is 1 and the ">=" entry is returned;
// in "a+b" no earlier entry occurs, so "+" at 1 is found.
const SOperatorDesc* FindOperator(const std::string& text, size_t& pos) {
    for (const SOperatorDesc* op = kOperators; op->code != 0; ++op) {
        const size_t at = text.find(op->text);
        if (at != std::string::npos) {
            pos = at;
            return op;
        }
    }
    return nullptr;
}

// Linear scan up to the end entry; code 0 or an unknown code gives null.
const SOperatorDesc* FindOperatorByCode(uint32_t code) {
    for (const SOperatorDesc* op = kOperators; op->code != 0; ++op)
        if (op->code == code)
            return op;
    return nullptr;
}

// --- operator commands ------------------------------------------------------------

bool CProgram::CExeOperator::Execute(CError&) {
    const TPropertyListPtr left = SPropertyList::ResolvePointer(m_left);
    const TPropertyListPtr right = SPropertyList::ResolvePointer(m_right);
    const uint32_t code = m_op.code;
    // Increment and decrement change m_result by +1 or -1 and read neither operand.
    if (code == kIncrement || code == kDecrement) {
        SPropertyList::Increment(m_result, code == kIncrement ? 1 : -1);
    } else if (code >= kAddAssign && code <= kModulo) {
        if (!left || !right)
            return true; // the one-operand "+": the operand is the result
        // The right operand is cloned under its own guard, and that guard is released before the
        // left is locked, so the two are never held together.
        TPropertyListPtr operand;
        {
            CPropertyListGuard guard(right);
            operand = right->Clone();
        }
        TPropertyListPtr working;
        {
            CPropertyListGuard guard(left);
            // Arithmetic codes (8 and up) work on a clone, so the left variable stays untouched;
            // compound codes (3 to 7) change the left list itself, so x += 2 adds to x before the
            // value is copied into m_result.
            working = code >= kAdd ? left->Clone() : left;
            // A long with a double computes in the double it gives, not
            // in the left operand's long (10 + 0.5 is 10.5).
            if (code >= kAdd && IsDouble(m_result) && !IsDouble(working)) {
                auto value = std::make_shared<CDoubleDataContainer>();
                AssignDataContainerValue(*value, *working->GetDataContainer());
                working->SetDataContainer(value);
            }
            // Plain and compound division and modulo refuse a right operand that reads as 0.0; the
            // throw happens before Apply, so for x /= 0 the variable x is unchanged.
            const bool division = code == kDivide || code == kModulo || code == 6 || code == kModAssign;
            if (division && operand->GetDataContainer()->GetDouble() == 0.0)
                throw CException("Divide by zero", 525);
            Apply(code, *working, *operand);
        }
        // The result is written only after the left guard is released.
        SPropertyList::CopyValue(m_result, working);
    } else if (code >= kEqual && code <= kGreaterEqual) {
        // Comparisons work on cloned containers; if either clone is null the result is false, for
        // "!=" as well.
        const auto a = SPropertyList::CloneDataContainer(left);
        const auto b = SPropertyList::CloneDataContainer(right);
        bool value = false;
        if (a && b) {
            switch (code) {
            case kEqual:
                value = *a == *b;
                break;
            case kNotEqual:
                value = *a != *b;
                break;
            case kLess:
                value = *a < *b;
                break;
            case kGreater:
                value = *a > *b;
                break;
            case kLessEqual:
                value = *a <= *b;
                break;
            default:
                value = *a >= *b;
                break;
            }
        }
        SPropertyList::SetBool(m_result, value);
    } else if (code == kAnd) {
        // Both operands are read as bools, and the result is set as a bool.
        SPropertyList::SetBool(m_result, SPropertyList::GetBool(left) && SPropertyList::GetBool(right));
    } else if (code == kOr) {
        SPropertyList::SetBool(m_result, SPropertyList::GetBool(left) || SPropertyList::GetBool(right));
    } else if (code == kBitAnd) {
        // The bitwise forms read both operands as longs: 6 & 3 gives 2, and 6 | 3 gives 7.
        SPropertyList::SetLong(m_result, SPropertyList::GetLong(left) & SPropertyList::GetLong(right));
    } else if (code == kBitOr) {
        SPropertyList::SetLong(m_result, SPropertyList::GetLong(left) | SPropertyList::GetLong(right));
    }
    // Codes without a branch, such as 19 ("!"), leave m_result as it was and still succeed.
    return true;
}

std::string CProgram::CExeOperator::GetText() const {
    std::string operation;
    // Three forms: "r = a + b" with both operands, the prefix "r = -b" with no left, and the
    // postfix "r = a++" with no right.
    if (m_left && m_right)
        operation = Format("%s %s %s", NameOf(m_left).c_str(), m_op.text, NameOf(m_right).c_str());
    else if (!m_left)
        operation = Format("%s%s", m_op.text, NameOf(m_right).c_str());
    else
        operation = Format("%s%s", NameOf(m_left).c_str(), m_op.text);
    return NameOf(m_result) + " = " + operation;
}

// Whether the negation is logical is fixed here from the type of the result's value container; the
// result list must not be null.
CNegateExeCommand::CNegateExeCommand(uint32_t line_, const TPropertyListPtr& result, const TPropertyListPtr& operand)
    : CExeCommand(line_), m_result(result), m_operand(operand),
      m_isBool(dynamic_cast<CBoolDataContainer*>(result->GetDataContainer()->GetValueContainer()) != nullptr) {}

bool CNegateExeCommand::Execute(CError&) {
    // The operand is read under its guard, and the guard is released before the result is written
    // without a lock; an operand of 2.5 gives -2.5 in a non-bool result.
    if (m_isBool) {
        bool value;
        {
            CPropertyListGuard guard(m_operand);
            value = m_operand->GetDataContainer()->GetBool();
        }
        m_result->SetBoolUnlocked(!value);
    } else {
        double value;
        {
            CPropertyListGuard guard(m_operand);
            value = m_operand->GetDataContainer()->GetDouble();
        }
        m_result->SetDoubleUnlocked(-value);
    }
    return true;
}

std::string CNegateExeCommand::GetText() const {
    // Shows "r = !x" for a bool result and "r = -x" otherwise.
    return Format("%s = %s%s", NameOf(m_result).c_str(), m_isBool ? "!" : "-", NameOf(m_operand).c_str());
}

} // namespace dez::script
