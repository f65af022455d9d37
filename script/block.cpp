/*
 * A block is a list of commands with its own variables, named sub-blocks and type aliases, linked
 * to the block that encloses it. Compilers add commands, variables and sub-blocks, and name
 * lookups climb through the parents unless told to stay local. Execute runs the commands in order
 * and stops on a stop mark. It hands each failure to the same block's catch function, and it saves
 * and restores its state when entered again while running.
 */
#include "script/block.h"

#include <exception>

#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "runtime/application.h"
#include "runtime/next_id.h"
#include "runtime/trace.h"
#include "script/function.h"
#include "script/program.h"
#include "script/saved_values.h"
#include "values/class_registry.h"
#include "values/composite_containers.h"
#include "values/scalar_containers.h"

namespace dez::script {

// What a run of a block interrupted by another run of the same block needs
// when it goes on: its command position and its variables' values.
class CBlock::CRunState {
public:
    // The index is the interrupted run's position, and SaveAll records the values its variables
    // had at that point.
    explicit CRunState(CBlock& block) : m_block(block), m_index(block.m_currentIndex) {
        m_values.SaveAll(*block.m_variables);
    }
    ~CRunState() {
        // The restore happens in the destructor, so any return from the nested run gives the outer
        // run back its command position and values.
        m_values.Restore();
        m_block.m_currentIndex = m_index;
    }
    CRunState(const CRunState&) = delete;
    CRunState& operator=(const CRunState&) = delete;

private:
    CBlock& m_block;
    uint64_t m_index;
    CSavedValues m_values;
};

CBlock::CBlock(CBlock* parent)
    : m_name("block_" + std::to_string(application::GetNextID())),
      m_variables(std::make_shared<SPropertyList>(std::make_shared<CBranchDataContainer>(), std::string())),
      m_parent(parent) {}

CBlock::~CBlock() {
    // Exceptions from unregistering stop here, so none leaves the destructor.
    try {
        UnregisterTypes();
    } catch (const std::exception&) {
        // Without a registry there is nothing left to remove.
    }
}

// --- compile time --------------------------------------------------------------

CExeCommand* CBlock::AddCommand(const TExeCommandPtr& command) {
    m_commands.push_back(command);
    return command.get();
}

CBlock* CBlock::AddOwnedBlock(const std::shared_ptr<CBlock>& block) {
    m_ownedBlocks.push_back(block);
    return block.get();
}

CBlock* CBlock::CreateSubBlock() { return AddOwnedBlock(std::make_shared<CBlock>(this)); }

TExeCommandPtr CBlock::GetLastCommand() const { return m_commands.empty() ? nullptr : m_commands.back(); }

CExeCommand* CBlock::RegisterSubBlock(const std::string& name, CExeCommand* command) {
    // The shared pointer made here takes ownership of the raw command, so the caller must not
    // delete it or own it elsewhere.
    return RegisterSubBlock(name, TExeCommandPtr(command));
}

CExeCommand* CBlock::RegisterSubBlock(const std::string& name, const TExeCommandPtr& command) {
    m_namedBlocks[name] = command;
    return command.get();
}

CBlock* CBlock::FindSubBlock(const std::string& name, bool localOnly) {
    for (CBlock* block = this; block; block = localOnly ? nullptr : block->m_parent) {
        auto it = block->m_namedBlocks.find(name);
        if (it != block->m_namedBlocks.end())
            return dynamic_cast<CBlock*>(it->second.get());
    }
    return nullptr;
}

void CBlock::GetSubBlockNames(std::set<std::string>& names) const {
    for (const auto& [name, command] : m_namedBlocks)
        names.insert(name);
}

dynclass::CClassDesc* CBlock::FindType(const std::string& name, bool localOnly) {
    std::string className = name;
    // The innermost alias wins. Without one, the name itself is looked up as a class.
    for (CBlock* block = this; block; block = localOnly ? nullptr : block->m_parent) {
        auto it = block->m_typeNames.find(name);
        if (it != block->m_typeNames.end()) {
            className = it->second;
            break;
        }
    }
    return dynclass::CClassDesc::FindClass(className);
}

void CBlock::DeclareVariable(TPropertyListPtr& out, const std::string& typeName, const std::string& name,
                             CErrorArg error) {
    out.reset();
    try {
        dynclass::CClassDesc* desc = FindType(typeName, false);
        if (!desc) {
            error.SetError("Unknown type " + Quote(typeName, '\'', false), 1);
            return;
        }
        // An empty name makes the list generate a unique name from "#". CollectVariables treats
        // names starting with '#' as temporaries.
        const std::string varName = name.empty() ? m_variables->GenerateUniqueName("#", 0, 0) : name;
        TPropertyListPtr list = dynclass::CreateObject(varName, desc->GetName().c_str());
        // out is set only after registration succeeds, so a duplicate name leaves it empty.
        if (!RegisterVariable(list, error, std::string()))
            return;
        out = list;
    } catch (const CException& e) {
        error.SetError(e.what(), 1);
        out.reset();
    }
}

void CBlock::DeclareTemporary(TPropertyListPtr& out, const std::string& typeName, CErrorArg error) {
    DeclareVariable(out, typeName, std::string(), error);
}

bool CBlock::RegisterVariable(const TPropertyListPtr& var, CErrorArg error, const std::string& name) {
    if (!var)
        return error.SetError("Cannot register an empty variable", 1);
    const std::string key = name.empty() ? var->GetName() : name;
    // Only this block is checked, so a name may shadow a parent block's variable but can never be
    // registered twice in one block.
    if (m_variables->FindProperty(key))
        return error.SetError(Format("Variable %s has been already registered", key.c_str()), 1);
    m_variables->AddProperty(key, var);
    return true;
}

void CBlock::FindVariable(TPropertyListPtr& found, const std::string& name, bool localOnly) {
    found.reset();
    for (CBlock* block = this; block && !found; block = localOnly ? nullptr : block->m_parent)
        found = block->m_variables->FindProperty(name);
}

TPropertyListPtr CBlock::CreateVariable(const std::string& type, const std::string& name) {
    TPropertyListPtr var;
    CError error;
    DeclareVariable(var, type, name, &error);
    if (error.IsError())
        throw CException(error.GetTextString(), error.GetCode());
    return var;
}

TPropertyListPtr CBlock::GetVariable(const std::string& name, bool localOnly) {
    TPropertyListPtr var;
    FindVariable(var, name, localOnly);
    if (!var)
        throw CException("Cannot find a variable " + Quote(name, '"', false), 1);
    return var;
}

void CBlock::CollectVariables(std::map<std::string, std::string>& out, bool withTemporaries) {
    for (const auto& [name, var] : m_variables->GetChildren()) {
        if (!withTemporaries && !name.empty() && name[0] == '#')
            continue;
        out[name] = var->GetDataContainer()->GetTypeName();
    }
}

void CBlock::Clear(bool withVariables) {
    m_stopMark.store(0);
    m_ownedBlocks.clear();
    m_commands.clear();
    if (withVariables)
        m_variables->ClearProperties();
    m_namedBlocks.clear();
    // Clearing also detaches the block from its parent and forgets its aliases, so later lookups
    // see only this block.
    m_parent = nullptr;
    m_nestingDepth = 0;
    UnregisterTypes();
}

void CBlock::UnregisterTypes() {
    if (m_typeNames.empty())
        return;
    // The map is moved out and cleared before any class is unregistered, so the block holds no
    // aliases even if an unregistration throws.
    const TTypeNames names = std::move(m_typeNames);
    m_typeNames.clear();
    // Without an application object the aliases are only dropped, and their classes stay
    // registered.
    if (!application::GetApplicationPtr())
        return;
    for (const auto& [name, className] : names)
        dynclass::UnregisterClass(className);
}

// --- run time --------------------------------------------------------------------

void CBlock::Stop(bool force) {
    // A forced stop sets the mark that Execute checks before each command. An unforced stop moves
    // the position past the end, so a running loop ends after its current command.
    if (force)
        m_stopMark.store(1);
    else
        m_currentIndex = m_commands.size();
    ForEachSubBlock([force](CBlock& block) { block.Stop(force); });
}

void CBlock::ResetStopMarks() {
    m_stopMark.store(0);
    ForEachSubBlock([](CBlock& block) { block.ResetStopMarks(); });
}

void CBlock::ForEachSubBlock(const std::function<void(CBlock&)>& function) {
    for (const auto& block : m_ownedBlocks)
        function(*block);
    for (const auto& command : m_commands)
        if (auto* block = dynamic_cast<CBlock*>(command.get()))
            function(*block);
}

bool CBlock::CallCatchFunction(const std::string& text, uint32_t code) {
    // Only this block's own catch function is used, and parents are not searched.
    auto it = m_namedBlocks.find(kCatchFunctionName);
    if (it == m_namedBlocks.end())
        return false;
    auto* function = dynamic_cast<CFunction*>(it->second.get());
    if (!function)
        return false;
    CError callError;
    TPropertyListHolder out;
    bool called = false;
    try {
        auto message = std::make_shared<SPropertyList>(std::make_shared<CStringDataContainer>(), std::string());
        message->FromStringUnlocked(text);
        auto codeList = std::make_shared<SPropertyList>(std::make_shared<CLongDataContainer>(), std::string());
        codeList->SetLongUnlocked(static_cast<int32_t>(code));
        called = function->Call({message, codeList}, out, &callError);
    } catch (const std::exception& e) {
        callError.Set(e.what(), 1);
    }
    if (!called) {
        TTraceParams params(MarkerError);
        params.level = 1;
        Trace(params, "Error in %s: %s", kCatchFunctionName, callError.GetText());
        return false;
    }
    // The failure counts as handled only when the handler returned an object whose bool value is
    // true.
    return out.HasObject() && SPropertyList::GetBool(out.GetObject());
}

bool CBlock::Execute(CError& error) {
    struct CDepth {
        explicit CDepth(int32_t& depth) : m_depth(depth) { ++m_depth; }
        ~CDepth() { --m_depth; }
        int32_t& m_depth;
    } depth(m_nestingDepth);
    // The depth counts runs of this block in progress. Recursion therefore reaches kMaxNesting + 1
    // and fails with code 527.
    if (m_nestingDepth > kMaxNesting)
        return error.SetError(Format("Stack overflow: exceeded %d", kMaxNesting), 527);
    std::unique_ptr<CRunState> interrupted;
    if (m_nestingDepth > 1)
        interrupted = std::make_unique<CRunState>(*this);

    line = 0;
    // The outermost block clears the stop marks of the whole tree, so a stop from an earlier run
    // does not end this one.
    if (!m_parent)
        ResetStopMarks();
    m_currentIndex = 0;
    while (m_currentIndex < m_commands.size()) {
        if (IsStopMarked()) {
            TTraceParams params(MarkerWarning);
            params.level = 1;
            Trace(params, "Block execution has been forced to stop on command[%d]", static_cast<int>(m_currentIndex));
            m_currentIndex = m_commands.size();
            // A forced stop is not a failure: the block returns true with the error untouched.
            return true;
        }
        CExeCommand& command = *m_commands[m_currentIndex];
        std::string text;
        uint32_t code = 1;
        try {
            if (command.Execute(error)) {
                ++m_currentIndex;
                continue;
            }
            // A failure without a code asks every block up to the program to end.
            if (error.GetCode() == 0)
                return dynamic_cast<CProgram*>(this) != nullptr;
            text = error.GetTextString();
            code = error.GetCode();
        } catch (const CException& e) {
            // The thrown code reaches the caller as it is (0 is no failure code).
            text = e.what();
            code = e.GetCode() != 0 ? e.GetCode() : 1;
        } catch (const std::exception& e) {
            text = e.what();
            code = 1;
        }
        // If the catch handler returns true, the error is cleared and the failed command is
        // skipped. Otherwise the failure and the command's line are reported to the caller.
        if (CallCatchFunction(text, code)) {
            error.Clear();
            ++m_currentIndex;
            continue;
        }
        error.Set(text, code);
        line = command.line;
        return false;
    }
    return true;
}

} // namespace dez::script
