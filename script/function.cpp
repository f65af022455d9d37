/*
 * Script functions are blocks with parameter variables and a result variable, called through
 * CExeCommandFunc, which binds arguments to parameters by position and runs the body. A call made
 * while the same function is already running is recursive: its CCallFrame saves the position of
 * each sub-block and the parameter values and puts them back when it finishes, at once or, when
 * the call asks for it, later through RestorePendingParameters, keyed by call depth. Bridges let
 * reflection-layer methods call script functions by named parameters and let script code call
 * reflection methods on an object; a built-in throw sets an error from its two parameters.
 */
#include "script/function.h"

#include "foundation/string_format.h"
#include "runtime/trace.h"
#include "values/dynamic_class.h"
#include "values/method_call.h"
#include "values/property_list_serial.h"

namespace dez::script {

namespace {

std::string TypeOf(const TPropertyListPtr& list) {
    return list ? list->GetDataContainer()->GetTypeName() : "void";
}

TPropertyListPtr NewUnnamedList() {
    return std::make_shared<SPropertyList>(std::shared_ptr<CDataContainer>(), std::string());
}

// Every block of the function's tree, the function itself excluded.
void CollectBlocks(CBlock& block, std::vector<std::pair<CBlock*, uint64_t>>& out) {
    // Depth first, each sub-block is recorded with its current index before its own sub-blocks.
    block.ForEachSubBlock([&out](CBlock& sub) {
        out.emplace_back(&sub, sub.GetCurrentIndex());
        CollectBlocks(sub, out);
    });
}

} // namespace

// --- functions -----------------------------------------------------------------

CFunction::CFunction(const std::string& name, const TPropertyListPtr& result, CBlock* parent)
    : CBlock(parent), m_functionName(name), m_result(result), m_bodyBlock(this) {
    // For a long result and name f the block is named "function long f()"; a null result shows as
    // void.
    SetName(Format("function %s %s()", TypeOf(result).c_str(), name.c_str()));
}

CFunction::~CFunction() = default;

void CFunction::AddParameter(const std::string& typeName, const std::string& name, const char* defaultText) {
    auto param = std::make_shared<TParam>();
    param->var = dynclass::CreateObject(name, typeName.c_str());
    // Only a parameter with default text gets an owned block that writes that text into it.
    if (defaultText)
        param->iniBlock = AddOwnedBlock(std::make_shared<CParamIniBlock>(this, param->var, defaultText));
    m_params.push_back(param);
}

CExeCommand* CFunction::GetBodyBlock() const {
    // The body is the first command of the body block; null when there is none.
    if (!m_bodyBlock || m_bodyBlock->GetCommands().empty())
        return nullptr;
    return m_bodyBlock->GetCommands().front().get();
}

bool CFunction::Call(std::vector<TPropertyListPtr> args, TPropertyListHolder& out, CErrorArg error) {
    // A direct call has no object; only after a successful run does out receive the result
    // variable.
    CProgram::CExeCommandFunc call(0, this, nullptr);
    call.args = std::move(args);
    if (!call.Execute(error.GetObject()))
        return false;
    out.GetObject() = m_result;
    return true;
}

void CFunction::RestorePendingParameters() {
    // Frames deeper than the calls in progress belong to runs that ended
    // with an error before their result copy.
    while (!m_pendingParameters.empty() && m_pendingParameters.back().depth > m_activeCalls)
        m_pendingParameters.pop_back();
    // Only a frame left at exactly the current call depth is restored, with its keep set, and then
    // dropped.
    if (m_pendingParameters.empty() || m_pendingParameters.back().depth != m_activeCalls)
        return;
    SPendingParameters& pending = m_pendingParameters.back();
    pending.values.Restore(pending.keep);
    m_pendingParameters.pop_back();
}

bool CFunction::CParamIniBlock::Execute(CError&) {
    // The default text is parsed into the parameter on each call that passes a null argument for
    // it.
    CPropertyListGuard guard(m_var);
    m_var->FromStringUnlocked(m_defaultText);
    return true;
}

// --- calls in progress -------------------------------------------------------

CFunction::CCallFrame::CCallFrame(CFunction& function)
    : m_function(function), m_recursive(function.m_activeCalls > 0) {
    // The first active call saves nothing; a call made while another is active records block
    // positions and parameter values, which belong to the outer call.
    if (m_recursive) {
        CollectBlocks(function, m_positions);
        for (const auto& param : function.m_params)
            m_parameters.Save(param->var);
    }
    ++m_function.m_activeCalls;
}

CFunction::CCallFrame::~CCallFrame() {
    // A frame destroyed unfinished, as on an early error return, restores at once.
    if (!m_finished)
        Finish(false, {});
}

void CFunction::CCallFrame::Finish(bool deferred, std::set<const SPropertyList*> keep) {
    if (m_finished)
        return;
    m_finished = true;
    --m_function.m_activeCalls;
    // Finish runs once; the active count drops even for a non-recursive call.
    if (!m_recursive)
        return;
    for (const auto& [block, index] : m_positions)
        block->SetCurrentIndex(index);
    if (!deferred) {
        m_parameters.Restore();
        return;
    }
    auto& pending = m_function.m_pendingParameters;
    // Frames at this depth or deeper are stale and dropped; the new one is stored at the depth
    // after the decrement. An outer call whose recursive call defers pushes a frame at depth 1,
    // restored when RestorePendingParameters runs with one call active.
    while (!pending.empty() && pending.back().depth >= m_function.m_activeCalls)
        pending.pop_back();
    pending.push_back({m_function.m_activeCalls, std::move(m_parameters), std::move(keep)});
}

// --- the call command ----------------------------------------------------------

CProgram::CExeCommandFunc::CExeCommandFunc(uint32_t line_, CFunction* function_, const TPropertyListPtr& object_)
    : CExeCommand(line_), function(function_), object(object_) {}

std::string CProgram::CExeCommandFunc::GetText() const { return function ? function->GetName() : std::string(); }

bool CProgram::CExeCommandFunc::Execute(CError& error) {
    auto& params = function->GetParams();
    const size_t n = args.size();
    const size_t m = params.size();
    // More arguments than parameters fail before any frame exists, so the active count is
    // untouched.
    if (n > m)
        return error.SetError(Format("Run time error in \"%s\": Number of passed parameters %d is bigger than in "
                                     "function defined: %d",
                                     function->GetName(), static_cast<int>(n), static_cast<int>(m)),
                              1);
    CFunction::CCallFrame frame(*function);
    std::set<const SPropertyList*> keep;
    // Arguments bind by position; parameters past the last argument are left as they are.
    for (size_t i = 0; i < n; ++i) {
        CFunction::TParam& param = *params[i];
        const TPropertyListPtr& arg = args[i];
        if (!arg) {
            // A null argument runs the parameter's ini block if it has one; otherwise the
            // parameter keeps its value.
            if (param.iniBlock && !param.iniBlock->Execute(error))
                return false;
            continue;
        }
        const TPropertyListPtr source = SPropertyList::ResolvePointer(arg);
        if (param.byRef)
            keep.insert(source.get());
        // The parameter's own list (a constructor passes its parameters
        // on) is bound already; copying it onto itself would empty it.
        if (arg == param.var || source == param.var)
            continue;
        if (CPLPointerDataContainer* pointer = SPropertyList::GetPointerContainer(param.var)) {
            CPropertyListGuard guard(param.var);
            // A pointer parameter is made to point at the argument instead of receiving a copy.
            pointer->SetList(arg);
            continue;
        }
        {
            CPropertyListGuard guard(param.var);
            // Other parameters are emptied, then get a copy of the resolved argument.
            param.var->ClearProperties();
        }
        SPropertyList::Copy(param.var, source, true, true);
    }
    function->SetObject(object);
    const bool done = function->GetBody()->Execute(error);
    // Restoring is deferred only when the body succeeded and deferRestore is set; a failure
    // restores at once.
    const bool deferred = done && deferRestore;
    frame.Finish(deferred, deferred ? std::move(keep) : std::set<const SPropertyList*>());
    return done;
}

// --- bridges to the reflection layer -------------------------------------------

CFunctionCallMethod::CFunctionCallMethod(CFunction* function, CBlock* codeBlock)
    : dynclass::CDynamicClassMethod(TypeOf(function->GetResult())), m_function(function), m_codeBlock(codeBlock),
      m_alive(function->GetLifeToken()) {}

bool CFunctionCallMethod::CheckAlive(CError& error) const {
    if (m_alive.expired())
        return error.SetError("The script function of this method has been removed with its program", 1);
    return true;
}

bool CFunctionCallMethod::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) {
    CallFunction(object, in, out, error);
    // Success is judged by the error code alone, not by what CallFunction returned.
    return error.GetCode() == 0;
}

bool CFunctionCallMethod::CallFunction(SPropertyList& object, SPropertyList& in, SPropertyList& out,
                                       CError& error) {
    if (!CheckAlive(error))
        return false;
    CProgram::CExeCommandFunc call(0, m_function, nullptr);
    // Each parameter must be present by name in in; an empty value for a parameter with a default
    // is passed as null so its default applies.
    for (const auto& param : m_function->GetParams()) {
        const std::string name = param->var->GetName();
        TPropertyListPtr child = in.FindProperty(name);
        if (!child)
            return error.SetError(Format("Unknown parameter '%s' in function call %s.%s", name.c_str(),
                                         object.GetName().c_str(), m_function->GetFunctionName().c_str()),
                                  1);
        bool empty;
        {
            CPropertyListGuard guard(child);
            empty = child->GetDataContainer()->IsEmpty();
        }
        call.args.push_back(param->iniBlock && empty ? nullptr : child);
    }
    const bool done = call.Execute(error);
    // A non-void result is added to out under kResultName.
    if (done && TypeOf(m_function->GetResult()) != "void")
        out.AddProperty(dynclass::kResultName, m_function->GetResult());
    return done;
}

void CFunctionCallMethod::SyncMembers(SPropertyList& object, bool toCode) {
    if (!m_codeBlock)
        return;
    // A copy of the children is walked; each member is matched by name with a variable of the
    // class code, and a member with no such variable only gets a warning trace.
    const SPropertyList::TChildren members = object.GetChildren();
    for (const auto& [name, member] : members) {
        TPropertyListPtr var;
        m_codeBlock->FindVariable(var, name, false);
        if (!var) {
            TTraceParams params(MarkerWarning);
            params.category = -1;
            params.level = 2;
            Trace(params, "Cannot find member '%s' of object '%s' class '%s' in the class code", name.c_str(),
                  object.GetName().c_str(), object.GetDataContainer()->GetTypeName());
            continue;
        }
        // Towards the code the variable is emptied before the copy; back to the object the member
        // is copied onto without emptying.
        if (toCode) {
            {
                CPropertyListGuard guard(var);
                var->ClearProperties();
            }
            SPropertyList::Copy(var, member, true, true);
        } else {
            SPropertyList::Copy(member, var, true, true);
        }
    }
}

bool CProgram::CMethodCallWrapperFunc::Execute(CError& error) {
    const TPropertyListPtr object = SPropertyList::ResolvePointer(GetObject());
    if (!object)
        return error.SetError("NULL function object", 1);
    TPropertyListPtr in = NewUnnamedList();
    // The parameter variables themselves are added to in, under their names.
    for (const auto& param : GetParams())
        in->AddProperty(param->var->GetName(), param->var);
    TPropertyListPtr out = NewUnnamedList();
    if (!m_method)
        return error.SetError("NULL function object", 1);
    if (!m_method->Invoke(*object, *in, *out, &error))
        return false;
    TPropertyListPtr value = out->FindProperty(dynclass::kResultName);
    // A method giving no result leaves the result variable as it was.
    if (!value)
        return true;
    const TPropertyListPtr& result = GetResult();
    // A branch result replaces the result's properties with the value's; any other value is copied
    // as a value.
    if (TypeOf(value) == "branch") {
        CPropertyListGuard guard(result);
        result->ClearProperties();
        CPropertyListGuard valueGuard(value);
        result->AddProperties(*value);
    } else {
        SPropertyList::CopyValue(result, value);
    }
    return true;
}

void CProgram::CMethodCallWrapperFunc::SetMethod(const dynclass::TDynamicClassMethodPtr& method) {
    m_method = method;
    if (!method)
        return;
    // Each parameter record becomes a parameter; only optional ones get their default text.
    for (const auto& record : method->GetParameters())
        AddParameter(record.type, record.name, record.optional ? record.defaultText.c_str() : nullptr);
}

bool CProgram::CTypeFunc::Execute(CError&) {
    // The result gets the value of a new object of its own type.
    TPropertyListPtr value = dynclass::CreateObject(std::string(), TypeOf(GetResult()).c_str());
    SPropertyList::CopyValue(GetResult(), value);
    return true;
}

// --- built-ins -----------------------------------------------------------------

CThrowExceptionFunction::CThrowExceptionFunction(const TPropertyListPtr& result, CBlock* parent)
    : CFunction("throw", result, parent) {
    AddParameter("string", "ErrorMessage", "Unspecified error");
    AddParameter("long", "ErrorCode", "1");
}

bool CThrowExceptionFunction::Execute(CError& error) {
    auto& params = GetParams();
    // The two parameters become the error's message and code and the call fails; a code 0 asks the
    // enclosing blocks to end, as quit does.
    error.Set(SPropertyList::GetString(params[0]->var), static_cast<uint32_t>(SPropertyList::GetLong(params[1]->var)));
    return false;
}

std::string MakeFullMethodName(const std::string& method, const std::string& type) {
    // With type "Point" and method "Move" the name is "Point::Move"; an empty type leaves the
    // method name alone.
    return type.empty() ? method : type + "::" + method;
}

} // namespace dez::script
