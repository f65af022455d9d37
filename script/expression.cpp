// The expression compiler: no syntax tree, the text is rewritten instead.
// Each sub-expression compiled is replaced in the text by the name of the
// temporary that will hold its value, and the rewritten text is compiled
// again (in a loop) until one name is left.

#include <algorithm>
#include <cstring>

#include "foundation/char_class.h"
#include "foundation/core/exception.h"
#include "foundation/quoted_string.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "runtime/trace.h"
#include "script/assign.h"
#include "script/operators.h"
#include "script/program.h"
#include "script/words.h"

namespace dez::script {

namespace {

// The rewrites are traced at level 3 only; below it their texts are not built.
class CRewrite {
public:
    // The trace level is read once, so Done traces only when the text before the rewrite was kept.
    explicit CRewrite(const std::string& text) : m_on(application::GetTraceLevel() >= 3) {
        if (m_on)
            m_before = text;
    }
    void Done(const std::string& text) const {
        if (!m_on)
            return;
        TTraceParams params;
        params.category = 83;
        params.level = 3;
        Trace(params, "TRANSLATE %s ---> %s", m_before.c_str(), text.c_str());
    }

private:
    bool m_on;
    std::string m_before;
};

// Replaces length bytes at pos by the list's name and traces the rewrite.
void Replace(std::string& text, size_t pos, size_t length, const TPropertyListPtr& list) {
    CRewrite rewrite(text);
    text.replace(pos, length, list->GetName());
    rewrite.Done(text);
}

// The '\0' test is needed because strchr also finds the terminating null of kSeparators.
bool IsSeparator(char c) { return c != '\0' && std::strchr(kSeparators, c) != nullptr; }

// In a text literal "" stands for one quote: both become one byte 1, which
// the literal phase turns back into a quote.
std::string MarkDoubledQuotes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '"') {
            out += c;
        } else if (!inside) {
            // A quote as the last character opens nothing. Inside a literal a quote followed by
            // another becomes one byte 1 and both are consumed; any other quote closes the
            // literal, so "a""b" becomes "a\x01b" and an empty literal "" stays as it is.
            inside = i + 1 < text.size();
            out += c;
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            out += '\x01';
            ++i;
        } else {
            inside = false;
            out += c;
        }
    }
    return out;
}

} // namespace

// Parentheses go first, innermost group first, then member accesses, each by rewriting the text
// and looping; the rest goes to GenerateSimpleExpression. For "2*(a+b)" the group "a+b" becomes a
// temporary and the text becomes "2*" followed by that temporary's name.
TPropertyListPtr CProgram::CompileSimpleExpression(std::string& text, CBlock& block, CError& error) {
    for (;;) {
        // Quoted text is masked so that parentheses and dots inside literals are skipped;
        // positions found in the masked copy are used on text.
        const std::string masked = CQuotedString::Mask(text, "\"", "\"", '\x01', false);
        if (masked.find('(') != std::string::npos) {
            CQuotedString groups;
            if (!groups.Parse(masked, "(", ")")) {
                error.SetErrorFrom(groups);
                return nullptr;
            }
            // The group closed first holds no other group.
            const CQuotedString::SPart& group = groups.GetParts().front();
            const size_t open = group.start - 1;
            const size_t close = group.start + group.text.size();
            std::string word = GetWordBefore(masked.c_str(), static_cast<int>(open), kSeparators, "[]");
            size_t nameStart = open - word.size();
            const size_t bracket = word.rfind('[');
            // In "a[f(x)]" the word before the parenthesis holds an unclosed '[', so only what
            // follows it, f, names the function.
            if (bracket != std::string::npos && word.find(']', bracket) == std::string::npos) {
                nameStart += bracket + 1;
                word.erase(0, bracket + 1);
            }
            const std::string name = Trim(text.substr(nameStart, open - nameStart));
            std::string content = text.substr(group.start, group.text.size());
            // An empty name means a plain grouping, compiled recursively; otherwise the group's
            // content is the function's argument text.
            TPropertyListPtr result = name.empty() ? CompileSimpleExpression(content, block, error)
                                                   : CompileFunctionCall(name, Trim(content), block, error);
            if (!result)
                return nullptr;
            // The rewrite covers the name, both parentheses and the content.
            Replace(text, nameStart, close + 1 - nameStart, result);
            continue;
        }
        const size_t dot = masked.find('.');
        if (dot == std::string::npos)
            break;
        const std::string before = GetWordBefore(masked.c_str(), static_cast<int>(dot), kSeparators, "[]");
        const std::string after = GetWordAfter(masked.c_str(), static_cast<int>(dot) + 1, kSeparators, nullptr);
        std::string objectText = Trim(text.substr(dot - before.size(), before.size()));
        // A dot after an integer, as in 1.5, ends this phase and leaves the number to the literal
        // phase.
        if (IsIntNumber(objectText))
            break; // a decimal point
        const std::string member = Trim(text.substr(dot + 1, after.size()));
        if (objectText.empty() || member.empty()) {
            error.SetError("Invalid name syntax", 1);
            return nullptr;
        }
        // The object part is compiled into a value, and a pointer temporary gets a command that
        // resolves the member through it at run time; "p.x" is then replaced by the pointer's
        // name.
        TPropertyListPtr object = CompileSimpleExpression(objectText, block, error);
        if (error.IsError() || !object)
            return nullptr;
        TPropertyListPtr pointer;
        block.DeclareTemporary(pointer, "pointer", &error);
        if (!pointer)
            return nullptr;
        block.AddCommand(std::make_shared<CResolveLongNameCommand>(line, pointer, object, member));
        Replace(text, dot - before.size(), before.size() + 1 + after.size(), pointer);
    }
    return GenerateSimpleExpression(text, block, error);
}

// Compiles text with no parentheses left in five phases, each replacing what it handles by a
// variable's name, until one name is left. Empty text gives null. Syntax errors are thrown as
// CException with code 1 instead of being set in error.
TPropertyListPtr CProgram::GenerateSimpleExpression(std::string& text, CBlock& block, CError& error) {
    if (text.empty())
        return nullptr;

    // 1. Text literals.
    for (;;) {
        if (text.find("\"\"") != std::string::npos)
            text = MarkDoubledQuotes(text);
        CQuotedString literals;
        literals.Parse(text, "\"", "\"");
        const auto& parts = literals.GetParts();
        auto literal = std::find_if(parts.begin(), parts.end(), [](const auto& part) { return part.closed != 0; });
        if (literal == parts.end())
            break;
        std::string value = literal->text;
        std::replace(value.begin(), value.end(), '\x01', '"');
        // Literals, numbers and truth values become variables that get their value now, while
        // compiling; no command is added for them.
        TPropertyListPtr temporary = block.CreateVariable("string", std::string());
        temporary->FromStringUnlocked(value);
        // The replaced range starts at the opening quote and spans the text and both quotes.
        Replace(text, literal->start - 1, literal->text.size() + 2, temporary);
    }

    // 2. Number literals: a digit at the start or after a separator, up to
    // the next separator.
    for (;;) {
        size_t start = 0;
        // A digit counts only at the start or right after a separator, so the 1 in a name such as
        // a1 is skipped.
        while (start < text.size() && !(IsAsciiDigit(text[start]) && (start == 0 || IsSeparator(text[start - 1]))))
            ++start;
        if (start == text.size())
            break;
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        const std::string literal = text.substr(start, end - start);
        // One dot makes a double, none a long, more throws: "2" is long, "1.5" double, "1.2.3" an
        // error.
        const auto dots = std::count(literal.begin(), literal.end(), '.');
        if (dots > 1)
            throw CException("Invalid double constant <" + literal + ">", 1);
        TPropertyListPtr temporary = block.CreateVariable(dots == 1 ? "double" : "long", std::string());
        temporary->FromStringUnlocked(literal);
        Replace(text, start, literal.size(), temporary);
    }

    // 3. Truth values, also inside longer words.
    for (bool replaced = true; replaced;) {
        replaced = false;
        // Both words are searched on each pass, and passes repeat until neither is found.
        for (const char* word : {"true", "false"}) {
            const size_t at = text.find(word);
            if (at == std::string::npos)
                continue;
            TPropertyListPtr temporary = block.CreateVariable("bool", std::string());
            temporary->SetBoolUnlocked(word[0] == 't');
            Replace(text, at, std::strlen(word), temporary);
            replaced = true;
        }
    }

    // 4. Elements, outermost first from the left.
    for (size_t open = text.find('['); open != std::string::npos; open = text.find('[')) {
        size_t close = open + 1;
        // depth counts each '[' opened after the first; the ']' met at depth 0 closes it, so in
        // "a[b[0]]" the outer index text is "b[0]", handled by the recursive call.
        for (int depth = 0; close < text.size(); ++close) {
            if (text[close] == '[')
                ++depth;
            else if (text[close] == ']' && depth-- == 0)
                break;
        }
        if (close >= text.size())
            throw CException("Not closed bracket \"[\"", 1);
        std::string indexText = Trim(text.substr(open + 1, close - open - 1));
        if (indexText.empty())
            throw CException("Empty array index", 1);
        TPropertyListPtr index = GenerateSimpleExpression(indexText, block, error);
        if (!index)
            return nullptr;
        const std::string word = GetWordBefore(text.c_str(), static_cast<int>(open), kSeparators, nullptr);
        TPropertyListPtr array = block.GetVariable(Trim(word));
        // The element's variable takes the type name of the array variable's container; a command
        // fetches the element into it at run time.
        TPropertyListPtr result = block.CreateVariable(array->GetDataContainer()->GetTypeName(), std::string());
        block.AddCommand(std::make_shared<CCommandGetElem>(line, index, array, result));
        Replace(text, open - word.size(), close + 1 - (open - word.size()), result);
    }

    // 5. Operators, each search from the top of the table.
    size_t pos = 0;
    while (const SOperatorDesc* op = FindOperator(text, pos)) {
        const size_t length = std::strlen(op->text);
        const std::string leftWord = GetWordBefore(text.c_str(), static_cast<int>(pos), kSeparators, nullptr);
        const std::string rightWord =
            GetWordAfter(text.c_str(), static_cast<int>(pos + length), kSeparators, nullptr);
        const std::string leftName = Trim(leftWord);
        const std::string rightName = Trim(rightWord);
        const std::string noOperands = std::string("There are no operands for operator") + op->text;
        // Codes 1 and 2 take exactly one operand, on either side; codes 8 and 9 need a right one;
        // code 19 takes only a right one; every other code needs both.
        if (op->code == 1 || op->code == 2) {
            if (!leftName.empty() && !rightName.empty())
                throw CException(std::string("Operator ") + op->text + " can have only one operand", 1);
            if (leftName.empty() && rightName.empty())
                throw CException(noOperands, 1);
        } else if (op->code == 8 || op->code == 9) {
            if (rightName.empty())
                throw CException("Operand has been not found", 1);
        } else if (op->code == 19) {
            if (rightName.empty())
                throw CException("Operand has been not found", 1);
            if (!leftName.empty())
                throw CException("Operator ! can have only right operand", 1);
        } else if (leftName.empty() || rightName.empty()) {
            throw CException(noOperands, 1);
        }
        TPropertyListPtr left = leftName.empty() ? nullptr : block.GetVariable(leftName);
        TPropertyListPtr right = rightName.empty() ? nullptr : block.GetVariable(rightName);

        TPropertyListPtr result;
        // Code 19, and code 9 with no left operand, compile to a negation into a new bool or
        // double variable.
        if (op->code == 19 || (op->code == 9 && !left)) {
            result = block.CreateVariable(op->code == 19 ? "bool" : "double", std::string());
            block.AddCommand(std::make_shared<CNegateExeCommand>(line, result, right));
        } else if (left && right) {
            // With both operands the result type is the operator's own if it has one, else double
            // when either side is double, else the left side's type: long with double gives
            // double.
            std::string type;
            if (op->resultType)
                type = op->resultType;
            else if (std::string(left->GetDataContainer()->GetTypeName()) == "double" ||
                     std::string(right->GetDataContainer()->GetTypeName()) == "double")
                type = "double";
            else
                type = left->GetDataContainer()->GetTypeName();
            result = block.CreateVariable(type, std::string());
            block.AddCommand(std::make_shared<CExeOperator>(line, *op, left, right, result));
        } else {
            // With one operand the operand's own variable is the result, so the operator writes to
            // it.
            result = left ? left : right;
            block.AddCommand(std::make_shared<CExeOperator>(line, *op, left, right, result));
        }
        const size_t from = pos - leftWord.size();
        // The whole span of left word, operator and right word is replaced by the result's name,
        // which can then be an operand of the next operator found.
        Replace(text, from, leftWord.size() + length + rightWord.size(), result);
    }

    // When all went well one name is left; its variable is the expression's value.
    return block.GetVariable(Trim(text));
}

} // namespace dez::script
