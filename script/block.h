// The block: the unit of scope and execution of the script language. It
// holds commands run in order, its variables (children of an unnamed
// "branch" list), the blocks created inside it that do not run in sequence
// (function bodies, loop and condition parts), its named blocks (functions,
// the catch function), its script-local type names and a non-owning link to
// the enclosing block. The program, functions, braced blocks and the parts
// of control statements are blocks.
// Compile-time operations run on the compiling thread. A run changes only
// the stop mark, the command index, the nesting depth, `line` and the
// variables' values; the program's owner runs it on one thread at a time.
// The stop mark is atomic, so Stop(true) may come from any thread and takes
// effect at the next command. A block that runs again while it is running
// (recursion through a function) keeps its own command position and its
// variables' values for the run it interrupted.
// Failures: Execute as any command (exe_command.h); the declaring
// operations report into their error argument, CreateVariable and
// GetVariable throw CException (code 1).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/core/error.h"
#include "foundation/string_compare.h"
#include "runtime/task.h"
#include "script/exe_command.h"
#include "values/class_desc.h"
#include "values/property_list.h"

namespace dez::script {

class CBlock : public CExeCommand {
public:
    // Runs of one block in progress at once; the next one fails with 527.
    static constexpr int32_t kMaxNesting = 100;

    using TNamedBlocks = std::map<std::string, TExeCommandPtr>;
    using TTypeNames = std::map<std::string, std::string, CStrCmp>;

    explicit CBlock(CBlock* parent = nullptr);
    ~CBlock() override;

    // The interpreter loop.
    bool Execute(CError& error) override;
    const char* GetName() const override { return m_name.c_str(); }
    const std::string& GetBlockName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    // --- compile time ----------------------------------------------------
    CExeCommand* AddCommand(const TExeCommandPtr& command);
    CBlock* AddOwnedBlock(const std::shared_ptr<CBlock>& block);
    // A new block inside this one that runs only when its creator runs it.
    CBlock* CreateSubBlock();
    TExeCommandPtr GetLastCommand() const;
    // Takes ownership; replaces (and releases) an entry of that name.
    CExeCommand* RegisterSubBlock(const std::string& name, CExeCommand* command);
    CExeCommand* RegisterSubBlock(const std::string& name, const TExeCommandPtr& command);
    // The named block of this block or, unless localOnly, of the nearest
    // enclosing block that has that name; null when that entry is no block.
    CBlock* FindSubBlock(const std::string& name, bool localOnly);
    void GetSubBlockNames(std::set<std::string>& names) const;
    // The class of a type name, the script-local names (innermost first)
    // standing for their registered class names.
    dynclass::CClassDesc* FindType(const std::string& name, bool localOnly);
    void AddTypeName(const std::string& name, const std::string& className) { m_typeNames[name] = className; }
    const TTypeNames& GetTypeNames() const { return m_typeNames; }

    // Variables. An empty name makes a temporary ("#" and a number).
    void DeclareVariable(TPropertyListPtr& out, const std::string& typeName, const std::string& name,
                         CErrorArg error = CErrorArg());
    void DeclareTemporary(TPropertyListPtr& out, const std::string& typeName, CErrorArg error = CErrorArg());
    // Under name, or the list's own name when name is empty.
    bool RegisterVariable(const TPropertyListPtr& var, CErrorArg error = CErrorArg(), const std::string& name = {});
    void FindVariable(TPropertyListPtr& found, const std::string& name, bool localOnly);
    // The throwing forms used by the expression compiler.
    TPropertyListPtr CreateVariable(const std::string& type, const std::string& name);
    TPropertyListPtr GetVariable(const std::string& name, bool localOnly = false);
    // Name -> type name of this block's variables, temporaries only when asked.
    void CollectVariables(std::map<std::string, std::string>& out, bool withTemporaries);

    // Resets the block for a new compilation.
    void Clear(bool withVariables);
    // Removes this block's script classes from the application's registry.
    void UnregisterTypes();

    // --- run time --------------------------------------------------------
    // force: mark this block and every sub-block stopped (any thread);
    // otherwise end each of them after its current command (own thread).
    void Stop(bool force);
    void ResetStopMarks();
    bool IsStopMarked() const { return m_stopMark.load() != 0; }
    // Owned blocks in order, then the commands that are blocks, in order.
    void ForEachSubBlock(const std::function<void(CBlock&)>& function);

    // --- structure -------------------------------------------------------
    CBlock* GetParent() const { return m_parent; }
    void SetParent(CBlock* parent) { m_parent = parent; }
    const std::vector<TExeCommandPtr>& GetCommands() const { return m_commands; }
    const std::vector<std::shared_ptr<CBlock>>& GetOwnedBlocks() const { return m_ownedBlocks; }
    const TNamedBlocks& GetNamedBlocks() const { return m_namedBlocks; }
    const TPropertyListPtr& GetVariables() const { return m_variables; }
    // Tasks run when the "}" closing this block is compiled.
    std::vector<std::shared_ptr<CTask>>& GetEndTasks() { return m_endTasks; }
    uint64_t GetCurrentIndex() const { return m_currentIndex; }
    void SetCurrentIndex(uint64_t index) { m_currentIndex = index; }
    int32_t GetNestingDepth() const { return m_nestingDepth; }

private:
    class CRunState;

    // Runs the catch function of this block for a failure; true when it
    // handled the failure.
    bool CallCatchFunction(const std::string& text, uint32_t code);

    std::vector<std::shared_ptr<CTask>> m_endTasks;
    std::string m_name;
    std::atomic<uint8_t> m_stopMark{0};
    std::vector<std::shared_ptr<CBlock>> m_ownedBlocks;
    std::vector<TExeCommandPtr> m_commands;
    TPropertyListPtr m_variables;
    TNamedBlocks m_namedBlocks;
    TTypeNames m_typeNames;
    uint64_t m_currentIndex = 0;
    CBlock* m_parent;
    int32_t m_nestingDepth = 0;
};

} // namespace dez::script
