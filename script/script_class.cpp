/*
 * Compiles "class" declarations into script classes of the reflection layer.
 * CCommandClass::Compile registers the class under its full name and compiles the class code as a
 * void constructor function named "__ctor_<name>_". It hangs a completion task on the code block,
 * which registers the members and methods when the closing brace runs. The constructor is
 * registered as the method "Initialize", and a CCtorFunction under the class name creates an
 * instance and calls "Initialize" on it. Methods copy an instance's members into the code's
 * variables before a call and back after a successful one.
 */
#include "script/script_class.h"

#include <map>
#include <set>

#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "script/words.h"
#include "values/class_registry.h"
#include "values/dynamic_class.h"
#include "values/method_call.h"

namespace dez::script {

namespace {

// A list with no value and no name, used for argument lists.
TPropertyListPtr NewUnnamedList() {
    return std::make_shared<SPropertyList>(std::shared_ptr<CDataContainer>(), std::string());
}

// "Initialize": the constructor function runs the class code; on success
// the members take the values the code left.
class CMethodInitialize : public CFunctionCallMethod {
public:
    using CFunctionCallMethod::CFunctionCallMethod;
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override {
        // After a failed call the result still depends only on the error code, and the members are
        // not taken over.
        if (!CallFunction(object, in, out, error))
            return error.GetCode() == 0;
        CPropertyListGuard guard(&object);
        // With false, the values left in the code's variables go into the instance's members.
        SyncMembers(object, false);
        return error.GetCode() == 0;
    }
};

// A method of the class: runs on the instance's members.
class CFuncCallMethod : public CFunctionCallMethod {
public:
    using CFunctionCallMethod::CFunctionCallMethod;
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override {
        if (!CheckAlive(error))
            return false;
        CPropertyListGuard guard(&object);
        // Members go into the code's variables first and come back only on success, so a failed
        // call leaves the instance's members as they were.
        SyncMembers(object, true);
        const bool done = CallFunction(object, in, out, error);
        if (done)
            SyncMembers(object, false);
        return done;
    }
};

// Run by the "}" that closes the class code: members and methods, each in
// name order.
class CClsCompletionTask : public CTask {
public:
    CClsCompletionTask(const std::shared_ptr<dynclass::CClassDesc>& desc, CBlock* code)
        : CTask("CClsCompletionTask for '" + desc->GetName() + "'"), m_desc(desc), m_code(code) {}
    bool Execute() override {
        std::map<std::string, std::string> members;
        // Every variable of the class code becomes a member with its type.
        m_code->CollectVariables(members, false);
        for (const auto& [name, type] : members)
            m_desc->RegisterMember(name, type, std::string());
        std::set<std::string> names;
        m_code->GetSubBlockNames(names);
        for (const auto& name : names) {
            // Sub-blocks that are not functions are skipped.
            auto* function = dynamic_cast<CFunction*>(m_code->FindSubBlock(name, true));
            if (!function)
                continue;
            CError error;
            // A failed registration ends the task with a CException carrying the error's text and
            // code.
            if (!RegisterScriptMethod(*m_desc, name, std::make_shared<CFuncCallMethod>(function, m_code), error))
                throw CException(error.GetTextString(), error.GetCode());
        }
        return true;
    }

private:
    std::shared_ptr<dynclass::CClassDesc> m_desc;
    CBlock* m_code;
};

} // namespace

bool RegisterScriptMethod(dynclass::CClassDesc& desc, const std::string& name,
                          const std::shared_ptr<CFunctionCallMethod>& method, CError& error) {
    // The records are complete before other threads can find the method.
    for (const auto& param : method->GetFunction()->GetParams())
        method->AddParameter(param->var->GetName(), param->var->GetDataContainer()->GetTypeName(),
                             param->iniBlock != nullptr, std::string());
    return desc.RegisterMethod(name, method, &error);
}

bool CallObjectMethod(SPropertyList& object, const std::string& name, SPropertyList& in, SPropertyList& out,
                      CError& error) {
    return dynclass::CallMethod(object, name, in, out, &error);
}

std::shared_ptr<dynclass::CClassDesc> CProgram::CCommandClass::RegisterClassType(CBlock& block,
                                                                                 const std::string& className) {
    std::string fullName;
    // Ancestor block names, outermost first, joined by "/": class P in block "block_1" under
    // "Script" becomes "Script/block_1@P".
    for (CBlock* b = block.GetParent(); b; b = b->GetParent())
        fullName.insert(0, b->GetBlockName() + "/");
    fullName += block.GetBlockName() + "@" + className;
    block.AddTypeName(className, fullName);
    // An existing description under the same full name is reused.
    return dynclass::GetOrCreateClassShared(fullName);
}

bool CProgram::CCommandClass::Compile(CProgram& program, const std::string&, std::string& args, CBlock& block,
                                      CError& error, uint32_t) {
    const size_t brace = args.find('{');
    if (brace == std::string::npos)
        return error.SetError("Invalid class declaration: no class block found", 1);
    std::string rest = args;
    size_t open = rest.find('(');
    // Without a parameter list before the brace "() " is inserted: args "P { ... }" become "P () {
    // ... }".
    if (open == std::string::npos || open > brace) {
        rest.insert(brace, "() ");
        open = brace;
    }
    const std::string className = Trim(GetWordBefore(rest.c_str(), static_cast<int>(open), kSeparators, nullptr));
    if (block.FindType(className, true))
        return error.SetError("Class " + Quote(className, '\'', false) + " has been already registered", 1);
    const auto desc = RegisterClassType(block, className);
    const std::string ctorName = "__ctor_" + className + "_";
    // The class code compiles as "void __ctor_P_() { ... }" in the declaring block.
    if (!program.CompileStatement("void " + ctorName + rest.substr(open), block, error))
        return false;
    auto* ctor = dynamic_cast<CFunction*>(block.FindSubBlock(ctorName, false));
    if (!ctor)
        return true;
    auto* code = dynamic_cast<CBlock*>(ctor->GetBodyBlock());
    if (!code)
        return error.SetError("Invalid class declaration: no class block found", 1);
    code->GetEndTasks().push_back(std::make_shared<CClsCompletionTask>(desc, code));
    if (!RegisterScriptMethod(*desc, "Initialize", std::make_shared<CMethodInitialize>(ctor, code), error))
        return false;
    TPropertyListPtr instance;
    // A temporary of the class type serves as the result list of the constructing function.
    block.DeclareTemporary(instance, desc->GetName(), &error);
    if (!instance)
        return false;
    auto function = std::make_shared<CCtorFunction>(className, instance, &block);
    // The constructing function shares the constructor's parameter entries.
    function->GetParams() = ctor->GetParams();
    block.RegisterSubBlock(className, function);
    return true;
}

bool CProgram::CCommandClass::CCtorFunction::Execute(CError& error) {
    const std::string type = GetResult()->GetDataContainer()->GetTypeName();
    TPropertyListPtr object;
    try {
        // A type that cannot be created counts the same as one that is not a dynamic class:
        // "Unknown type".
        object = dynclass::CreateObject(std::string(), type.c_str());
    } catch (const CException&) {
        object.reset();
    }
    if (!object || !dynclass::AsDynamicClass(*object))
        return error.SetError("Unknown type " + Quote(type, '\'', false), 1);
    TPropertyListPtr in = NewUnnamedList();
    // Each parameter variable goes into the input list under its own name.
    for (const auto& param : GetParams())
        in->AddProperty(param->var->GetName(), param->var);
    TPropertyListPtr out = NewUnnamedList();
    if (!CallObjectMethod(*object, "Initialize", *in, *out, error))
        return false;
    // The initialised instance is copied into the result list.
    SPropertyList::CopyProperties(GetResult(), object, true, true);
    return true;
}

} // namespace dez::script
