// Script functions: a block with a typed result list, ordered parameters and
// a body block that a call runs. Declared functions get their parameters as
// variables of the function block and a body sub-block; built-in and bridge
// functions are their own body and override Execute. One parameter set and
// one result list serve every call (a caller keeping the result of Call
// sees it change with the next call); a call that starts while another call
// of the same function runs (recursion) keeps the interrupted call's
// parameter values and command positions and gives them back when it is
// done. CFunctionCallMethod publishes a script function as a method of the
// reflection layer; it checks that the function still exists before it
// runs it. Threads and failures as for blocks (block.h).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/block.h"
#include "script/program.h"
#include "script/saved_values.h"
#include "values/class_method.h"
#include "values/property_list.h"

namespace dez::script {

// The name of a block's catch function.
inline constexpr char kCatchFunctionName[] = "___CATCH_EXCEPTION_FUNC_";

class CFunction : public CBlock {
public:
    struct TParam {
        TPropertyListPtr var;
        // Gives the parameter its default; null without one.
        CBlock* iniBlock = nullptr;
        // After a call the argument receives the parameter's value.
        bool byRef = false;
    };
    using TParamPtr = std::shared_ptr<TParam>;
    class CParamIniBlock;

    CFunction(const std::string& name, const TPropertyListPtr& result, CBlock* parent);
    ~CFunction() override;

    // A parameter of a built-in function, with its default text when given.
    void AddParameter(const std::string& typeName, const std::string& name, const char* defaultText = nullptr);
    // The first command of the body block (for a braced body, that block).
    CExeCommand* GetBodyBlock() const;
    // Runs the function from native code; out receives the result list itself.
    bool Call(std::vector<TPropertyListPtr> args, TPropertyListHolder& out, CErrorArg error = CErrorArg());

    const std::string& GetFunctionName() const { return m_functionName; }
    const TPropertyListPtr& GetResult() const { return m_result; }
    std::vector<TParamPtr>& GetParams() { return m_params; }
    CBlock* GetBody() const { return m_bodyBlock; }
    void SetBody(CBlock* body) { m_bodyBlock = body; }
    const TPropertyListPtr& GetObject() const { return m_object; }
    void SetObject(const TPropertyListPtr& object) { m_object = object; }
    // Expires with the function.
    std::weak_ptr<void> GetLifeToken() const { return m_lifeToken; }

    // --- calls in progress (the call command) ----------------------------
    uint32_t GetActiveCalls() const { return m_activeCalls; }
    // A call has started: what the interrupted call needs back is kept
    // aside when one is in progress.
    class CCallFrame;
    // Gives back the parameters of the interrupted call whose result copy
    // runs now (kept after its inner call for its copy-back assignments).
    void RestorePendingParameters();

private:
    friend class CCallFrame;

    std::string m_functionName;
    TPropertyListPtr m_result;
    std::vector<TParamPtr> m_params;
    TPropertyListPtr m_object;
    CBlock* m_bodyBlock;
    std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
    uint32_t m_activeCalls = 0;
    struct SPendingParameters {
        uint32_t depth;
        CSavedValues values;
        std::set<const SPropertyList*> keep;
    };
    std::vector<SPendingParameters> m_pendingParameters;
};

// Sets its parameter from the default text when it runs.
class CFunction::CParamIniBlock : public CBlock {
public:
    CParamIniBlock(CBlock* parent, const TPropertyListPtr& var, const std::string& defaultText)
        : CBlock(parent), m_var(var), m_defaultText(defaultText) {}
    bool Execute(CError& error) override;

private:
    TPropertyListPtr m_var;
    std::string m_defaultText;
};

// The state of a function that a call started while another call ran:
// made before the parameters are bound, finished when the body returned.
class CFunction::CCallFrame {
public:
    explicit CCallFrame(CFunction& function);
    ~CCallFrame();
    CCallFrame(const CCallFrame&) = delete;
    CCallFrame& operator=(const CCallFrame&) = delete;

    // The body has returned: command positions back at once, the parameters
    // now or, with deferred, at the result copy (after the copy-back
    // assignments), except for the lists in keep.
    void Finish(bool deferred, std::set<const SPropertyList*> keep);

private:
    CFunction& m_function;
    bool m_recursive;
    bool m_finished = false;
    std::vector<std::pair<CBlock*, uint64_t>> m_positions;
    CSavedValues m_parameters;
};

// The call command of an expression (and of Call): binds the arguments to
// the parameters and runs the body.
class CProgram::CExeCommandFunc : public CExeCommand {
public:
    CExeCommandFunc(uint32_t line, CFunction* function, const TPropertyListPtr& object);
    bool Execute(CError& error) override;
    const char* GetName() const override { return "call"; }
    std::string GetText() const override;

    CFunction* function;
    TPropertyListPtr object;
    // One per passed argument in parameter order; null for one not given.
    std::vector<TPropertyListPtr> args;
    // The call compiler appends a result copy that gives back the
    // parameters of an interrupted call.
    bool deferRestore = false;
};

// A script function as a method of the reflection layer.
class CFunctionCallMethod : public dynclass::CDynamicClassMethod {
public:
    explicit CFunctionCallMethod(CFunction* function, CBlock* codeBlock = nullptr);
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;

    CFunction* GetFunction() const { return m_function; }
    CBlock* GetCodeBlock() const { return m_codeBlock; }
    // False with an error when the function has gone with its program.
    bool CheckAlive(CError& error) const;
    // Members of the object to the class code's variables (toCode) or back.
    void SyncMembers(SPropertyList& object, bool toCode);

protected:
    // Binds the inputs by name and runs the function: the call's own result
    // (a failure without a code is false here, true for Execute).
    bool CallFunction(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);

    CFunction* m_function;
    CBlock* m_codeBlock;
    std::weak_ptr<void> m_alive;
};

// A method of the reflection layer as a script function.
class CProgram::CMethodCallWrapperFunc : public CFunction {
public:
    CMethodCallWrapperFunc(const std::string& name, const TPropertyListPtr& result, CBlock* parent)
        : CFunction(name, result, parent) {}
    bool Execute(CError& error) override;
    void SetMethod(const dynclass::TDynamicClassMethodPtr& method);

private:
    dynclass::TDynamicClassMethodPtr m_method;
};

// A call that names a type: a new value of that type.
class CProgram::CTypeFunc : public CFunction {
public:
    using CFunction::CFunction;
    bool Execute(CError& error) override;
};

// The built-in "throw": fails with its message and code.
class CThrowExceptionFunction : public CFunction {
public:
    CThrowExceptionFunction(const TPropertyListPtr& result, CBlock* parent);
    bool Execute(CError& error) override;
};

// The type name and "::" and the method, or the method alone.
std::string MakeFullMethodName(const std::string& method, const std::string& type);

} // namespace dez::script
