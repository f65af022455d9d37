/*
 * Compiles a declaration into commands appended to the block: the commands of any dimension
 * expressions and then an array command, or else a clear command, followed by the compiled
 * assignment of an initial value, so each run of the block resets the variable before assigning
 * it. A parenthesis after the name hands the text to the function declaration instead. At run time
 * the array command swaps the variable's container for a fresh array and fills it level by level
 * from the dimension values read at that moment.
 */
#include "script/declare.h"

#include "foundation/quoted_string.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "script/words.h"
#include "values/composite_containers.h"
#include "values/property_list_serial.h"

namespace dez::script {

bool CProgram::CCommandDeclare::Compile(CProgram& program, const std::string& typeName, std::string& args,
                                        CBlock& block, CError& error, uint32_t line) {
    // The name is the first word; next then indexes the first character after it, past any spaces,
    // and that character decides the form: '=', '(', '[' or end of text.
    const std::string word = GetWordAfter(args.c_str(), 0, kSeparators, nullptr);
    const std::string name = Trim(word);
    if (name.empty())
        return error.SetError("Missed name in the declaration", 1);
    size_t next = word.size();
    while (next < args.size() && args[next] == ' ')
        ++next;
    const char mark = next < args.size() ? args[next] : '\0';
    std::string initialiser;
    std::shared_ptr<CCommandArrayClear> array;
    if (mark == '=') {
        initialiser = Trim(args.substr(next + 1));
        if (initialiser.empty())
            return error.SetError("Cannot assign an empty expression", 1);
    } else if (mark == '(') {
        return program.DeclareFunction(typeName, name, args.substr(next), block, error, line);
    } else if (mark == '[') {
        const std::string dimensions = args.substr(next);
        // Brackets inside quoted text are masked out; positions found in the masked copy are used
        // on the unmasked text.
        const std::string masked = CQuotedString::Mask(dimensions, "\"", "\"", '\x01', false);
        // The first '[' is at index 0, so its content starts at 1; each further '[' pushes the
        // start of its content, and only a ']' that empties the stack ends a dimension, so nested
        // brackets stay in one expression. For "[2][n+1]" the dimensions are "2" and "n+1".
        std::vector<size_t> open{1};
        std::vector<TPropertyListPtr> dims;
        for (size_t i = 1; i < masked.size(); ++i) {
            if (masked[i] == '[') {
                open.push_back(i + 1);
            } else if (masked[i] == ']') {
                if (open.empty())
                    return error.SetError("Not opened bracket \"]\"in the expression", 1);
                const size_t start = open.back();
                open.pop_back();
                if (!open.empty())
                    continue;
                std::string expression = dimensions.substr(start, i - start);
                TPropertyListPtr dim = program.CompileSimpleExpression(expression, block, error);
                if (error.IsError())
                    return false;
                dims.push_back(dim);
            }
        }
        if (!open.empty())
            return error.SetError("Not closed bracket \"[\"in the expression", 1);
        // The array command is added after the commands of its dimension expressions and before
        // the variable exists; it gets the variable further down.
        array = std::make_shared<CCommandArrayClear>(line, nullptr, std::move(dims));
        block.AddCommand(array);
    } else if (mark != '\0') {
        return error.SetError("Invalid declaration syntax: " + args, 1);
    }
    if (!CheckName(name, &error, false))
        return false;
    if (typeName == "void")
        return error.SetError("Cannot create a variable of type " + Quote("void", '"', true), 1);
    TPropertyListPtr var;
    block.DeclareVariable(var, typeName, name, &error);
    if (!var)
        return false;
    if (array)
        array->SetVariable(var);
    else
        block.AddCommand(std::make_shared<CCommandClear>(line, var));
    if (initialiser.empty())
        return true;
    // The initial value compiles as an ordinary assignment placed after the clear command, so at
    // run time it follows the reset.
    return program.CompileExpressionStatement(name + "=" + initialiser, block, error);
}

bool CProgram::CCommandDeclare::CCommandClear::Execute(CError&) {
    // A pointer variable is cleared through the list it points to; a null target makes the command
    // do nothing.
    const TPropertyListPtr var = SPropertyList::ResolvePointer(m_var);
    if (!var)
        return true;
    CPropertyListGuard guard(var);
    var->ClearValue();
    return true;
}

bool CCommandArrayClear::Execute(CError& error) {
    const TPropertyListPtr var = SPropertyList::ResolvePointer(m_var);
    if (!var)
        return true;
    auto array = std::make_shared<CArrayDataContainer>();
    {
        CPropertyListGuard guard(var);
        // The element type is read once, on the first run, before the array replaces the declared
        // container; a later run would otherwise see the array's own type.
        if (m_elementType.empty())
            m_elementType = var->GetDataContainer()->GetTypeName();
        var->SetDataContainer(array);
    }
    // The value is cleared on the new array container, which is then filled.
    CCommandClear::Execute(error);
    CPropertyListGuard guard(var);
    Fill(*array, 0);
    return true;
}

void CCommandArrayClear::Fill(CDataContainer& container, size_t level) {
    auto& elements = static_cast<CArrayDataContainer&>(container).m_elements;
    if (level >= m_dims.size())
        return;
    // Each level's count is read from its dimension value at run time; zero or a negative count
    // gives no elements.
    const int32_t count = SPropertyList::GetLong(SPropertyList::ResolvePointer(m_dims[level]));
    for (int32_t i = 0; i < count; ++i) {
        // Only the last level holds values, named by their index "0", "1" and so on; higher levels
        // hold sub-arrays, so dimensions 2 and 3 give two arrays of three elements each.
        if (level + 1 == m_dims.size()) {
            const std::string name = std::to_string(elements.size());
            elements.push_back(
                std::make_shared<CPLDataContainer>(dynclass::CreateObject(name, m_elementType.c_str())));
        } else {
            auto sub = std::make_shared<CArrayDataContainer>();
            Fill(*sub, level + 1);
            elements.push_back(sub);
        }
    }
}

} // namespace dez::script
