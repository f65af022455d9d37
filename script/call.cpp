// Calls in expressions: the compiler of name(arguments) and
// object.method(arguments), and the declaration of script functions.

#include "foundation/core/exception.h"
#include "foundation/quoted_string.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "script/assign.h"
#include "script/function.h"
#include "script/program.h"
#include "values/class_desc.h"

namespace dez::script {

namespace {

std::string TypeOf(const TPropertyListPtr& list) { return list->GetDataContainer()->GetTypeName(); }

// The copy of a call's result into the caller's temporary; then the
// parameters of a call that the finished one interrupted come back.
class CCallResultCommand : public CAssignExeCommand {
public:
    CCallResultCommand(uint32_t line, const TPropertyListPtr& target, CFunction* function)
        : CAssignExeCommand(line, target, function->GetResult(), false), m_function(function) {}
    bool Execute(CError& error) override {
        // The result is copied before the parameters are restored, and the restore runs even when
        // the copy fails, so an interrupted outer call gets its parameters back either way.
        const bool done = CAssignExeCommand::Execute(error);
        m_function->RestorePendingParameters();
        return done;
    }

private:
    CFunction* m_function;
};

// The positions of the separators outside double quotes (and, when asked,
// outside parentheses).
std::vector<size_t> FindOutside(const std::string& text, char separator, bool skipParentheses) {
    // Quoted text is masked so a separator inside a string literal is not counted; the positions
    // come from the masked copy but are then used to cut the original text.
    std::string masked = CQuotedString::Mask(text, "\"", "\"", '\x01', false);
    if (skipParentheses)
        masked = CQuotedString::Mask(masked, "(", ")", '\x01', false);
    std::vector<size_t> positions;
    for (size_t i = 0; i < masked.size(); ++i)
        if (masked[i] == separator)
            positions.push_back(i);
    return positions;
}

// Cuts text at each position and drops the separator: "a,b," with positions {1, 3} gives "a", "b"
// and "". No positions gives the whole text as one piece.
std::vector<std::string> SplitAt(const std::string& text, const std::vector<size_t>& positions) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (const size_t at : positions) {
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

TPropertyListPtr CProgram::CompileFunctionCall(const std::string& name, const std::string& arguments, CBlock& block,
                                               CError& error) {
    TPropertyListPtr object;
    std::string methodName = name;
    // The last dot separates the object expression from the method, so "a.b.m" compiles "a.b" as
    // the object and calls "m".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string objectText = name.substr(0, dot);
        methodName = name.substr(dot + 1);
        object = CompileSimpleExpression(objectText, block, error);
        if (!object)
            return nullptr;
    }
    const size_t scope = methodName.find("::");
    // A method named without scope is looked up under the object's resolved type, so "m" on an
    // object of type T becomes "T::m"; an explicit "Base::m" is kept as written.
    const std::string fullName = object && scope == std::string::npos
                                     ? TypeOf(SPropertyList::ResolvePointer(object)) + "::" + methodName
                                     : methodName;

    CFunction* function = nullptr;
    // Each pass looks for a CFunction under fullName, first through the calling block's scope
    // chain and then in the program's own named blocks. A miss registers a method wrapper or a
    // type function in the program, and the lookup runs again.
    for (;;) {
        CBlock* found = block.FindSubBlock(fullName, false);
        if (!dynamic_cast<CFunction*>(found))
            found = FindSubBlock(fullName, false);
        if ((function = dynamic_cast<CFunction*>(found)) != nullptr)
            break;
        if (object) {
            std::string typeName = TypeOf(SPropertyList::ResolvePointer(object));
            std::string method = methodName;
            if (scope != std::string::npos) {
                typeName = methodName.substr(0, scope);
                method = methodName.substr(scope + 2);
            }
            dynclass::TDynamicClassMethodPtr found =
                dynclass::CClassDesc::FindObjectMethod(*SPropertyList::ResolvePointer(object), method);
            if (!found) {
                dynclass::CClassDesc* desc = block.FindType(typeName, false);
                if (!desc)
                    throw CException("Unknown type " + Quote(typeName, '"', false), 1);
                found = desc->FindMethod(method);
                if (!found)
                    throw CException("Method " + Quote(method, '"', false) + " has been not registered for type " +
                                         Quote(typeName, '"', false),
                                     1);
            }
            CMethodCallWrapperFunc* wrapper =
                CreateMethodCallWrapper(*this, method, typeName, found->GetResultType(), &error);
            if (!wrapper)
                return nullptr;
            wrapper->SetMethod(found);
            continue;
        }
        const std::string notFound = "Function " + Quote(fullName, '"', false) + " has been not found";
        dynclass::CClassDesc* desc = block.FindType(fullName, false);
        if (!desc)
            throw CException(notFound, 1);
        // With no object, a name that is a type rather than a function becomes a type function
        // returning a value of that class. The declaration error is not passed on; a failed
        // declaration throws the not-found message instead.
        TPropertyListPtr result;
        CError declared;
        DeclareTemporary(result, desc->GetName(), &declared);
        if (!result)
            throw CException(notFound, 1);
        RegisterSubBlock(fullName, std::make_shared<CTypeFunc>(fullName, result, this));
    }

    auto call = std::make_shared<CExeCommandFunc>(line, function, object);
    if (!arguments.empty()) {
        // Arguments split at commas outside string literals. Each piece compiles into the calling
        // block, and its value, possibly null, fills the next argument slot.
        for (std::string piece : SplitAt(arguments, FindOutside(arguments, ',', false))) {
            TPropertyListPtr value = CompileSimpleExpression(piece, block, error);
            if (error.IsError())
                return nullptr;
            call->args.push_back(value);
        }
    }
    block.AddCommand(call);
    auto& params = function->GetParams();
    if (call->args.size() > params.size()) {
        if (params.empty())
            throw CException("No parameters are expected in the function call", 1);
        throw CException(Format("Only %d parameters are expected in the function call", static_cast<int>(params.size())),
                         1);
    }
    // Missing trailing arguments become null slots. Calling f(int a, int b = 1) with one argument
    // gives {value of a, null}, which passes the check below only because b has an initialisation
    // block.
    call->args.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const CFunction::TParam& param = *params[i];
        if (!call->args[i] && !param.iniBlock)
            throw CException("Parameter " + Quote(param.var->GetName(), '"', false) + " is requered", 526);
        if (param.byRef)
            block.AddCommand(std::make_shared<CAssignExeCommand>(line, call->args[i], param.var, false));
    }
    // An empty name makes a fresh temporary in the calling block, of the function's result type;
    // that temporary is the expression's value.
    TPropertyListPtr value = block.CreateVariable(TypeOf(function->GetResult()), std::string());
    block.AddCommand(std::make_shared<CCallResultCommand>(line, value, function));
    // The restore is left to the result command, which runs after the by-reference copy-backs
    // above have read the parameters.
    call->deferRestore = true;
    return value;
}

CProgram::CMethodCallWrapperFunc* CProgram::CreateMethodCallWrapper(CBlock& block, const std::string& methodName,
                                                                     const std::string& typeName,
                                                                     const std::string& resultType, CErrorArg error) {
    // The wrapper's result is a temporary of the method's result type in block, and the wrapper is
    // registered there under the full method name. A failed declaration returns null with the
    // error reported.
    const std::string name = MakeFullMethodName(methodName, typeName);
    TPropertyListPtr result;
    block.DeclareTemporary(result, resultType, error);
    if (!result)
        return nullptr;
    auto wrapper = std::make_shared<CMethodCallWrapperFunc>(name, result, &block);
    block.RegisterSubBlock(name, wrapper);
    return wrapper.get();
}

bool CProgram::DeclareFunction(const std::string& typeName, const std::string& name, const std::string& text,
                               CBlock& block, CError& error, uint32_t line_) {
    if (block.FindSubBlock(name, true))
        return error.SetError("Function " + Quote(name, '"', false) + " has been already declared", 1);
    // The first ")" outside strings and nested brackets ends the parameter list. "(int a, int& b =
    // 2) { b = a; }" gives the parameters "int a, int& b = 2" and the body "{ b = a; }". Without
    // one, everything after the first character is parameters.
    const std::vector<size_t> closing = FindOutside(text, ')', true);
    const size_t close = closing.empty() ? std::string::npos : closing.front();
    const std::string body = close == std::string::npos ? std::string() : Trim(text.substr(close + 1));
    const std::string parameters =
        close == std::string::npos ? text.substr(1) : text.substr(1, close - 1);

    TPropertyListPtr result;
    block.DeclareTemporary(result, typeName, &error);
    if (!result)
        return false;
    auto function = std::make_shared<CFunction>(name, result, &block);
    // The function is registered before its parameters and body compile, so the body can call it
    // by name.
    block.RegisterSubBlock(name, function);

    const std::vector<size_t> commas = FindOutside(parameters, ',', false);
    for (const std::string& raw : SplitAt(parameters, commas)) {
        const std::string piece = Trim(raw);
        // An empty piece is allowed only as the whole list, as in "()". "int a,,int b" or a
        // trailing comma is an error.
        if (piece.empty()) {
            if (commas.empty())
                break;
            return error.SetError("Empty parameter declaration", 1);
        }
        const std::vector<size_t> blanks = FindOutside(piece, ' ', false);
        if (blanks.empty())
            return error.SetError("Invalid parameter declaration", 1);
        std::string type = Trim(piece.substr(0, blanks.front()));
        // A trailing & on the type marks a by-reference parameter, so "int& n" gives the type
        // "int".
        const bool byRef = !type.empty() && type.back() == '&';
        if (byRef)
            type.pop_back();
        const std::string rest = Trim(piece.substr(blanks.front() + 1));
        if (rest.empty())
            return error.SetError("Invalid parameter declaration", 1);
        const std::vector<size_t> equals = FindOutside(rest, '=', false);
        const std::string paramName = Trim(equals.empty() ? rest : rest.substr(0, equals.front()));
        const bool hasDefault = !equals.empty();
        const std::string defaultText = hasDefault ? Trim(rest.substr(equals.front() + 1)) : std::string();
        if (paramName.empty())
            return error.SetError("Missed parameter name in expression", 1);
        std::string declaration = paramName;
        // The parameter compiles as a declaration in the function's block and is then fetched back
        // from there, so it lives in the function's scope.
        if (!m_declareCommand.Compile(*this, type, declaration, *function, error, line_))
            return false;
        auto param = std::make_shared<CFunction::TParam>();
        function->FindVariable(param->var, paramName, true);
        param->byRef = byRef;
        if (hasDefault) {
            // A default compiles as the assignment "name=default" into a sub-block of the function
            // that does not run in sequence. Its presence is what lets a call omit this argument.
            param->iniBlock = function->CreateSubBlock();
            if (!CompileStatement(paramName + "=" + defaultText, *param->iniBlock, error))
                return false;
        }
        function->GetParams().push_back(param);
    }
    // The body block is a sub-block of the function, so it sees the parameters, and a return in it
    // finds the function through its parents.
    CBlock* bodyBlock = function->CreateSubBlock();
    function->SetBody(bodyBlock);
    if (body.empty())
        return true;
    return CompileStatement(body, *bodyBlock, error);
}

} // namespace dez::script
