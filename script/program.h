// The script program: a compiled script, the outermost block of its command
// tree, with what turns source text into that tree: the keyword table, the
// source lines being compiled, the stack of blocks open while compiling and
// the log object that receives the compile-error listing. Statement
// compilers reach the expression compiler, the call compiler and the
// function declaration through it.
// One thread compiles or runs a program at a time (its owner serialises
// them). Compile reports every failure in its error argument with the
// listing in the log; the expression compiler throws CException for the
// errors that Compile then reports at the statement's line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/error.h"
#include "runtime/log_object.h"
#include "script/block.h"
#include "script/command_compiler.h"
#include "values/property_list.h"

namespace dez::script {

class CFunction;

// The text traced at the start of every compilation and in listings.
inline constexpr char kScriptVersion[] = "1.11.0.12 (15.09.2008) support classes";
// The longest statement that compiles.
inline constexpr size_t kMaxStatementLength = 10000;
// Includes open in one chain at most.
inline constexpr size_t kMaxIncludeDepth = 32;

class CProgram : public CBlock, public CLogHolder {
public:
    // The default command: a statement that begins with a type name.
    class CCommandDeclare : public CCommandCompiler {
    public:
        class CCommandClear;
        bool Compile(CProgram& program, const std::string& typeName, std::string& args, CBlock& block,
                     CError& error, uint32_t line) override;
    };
    class CCommandStartBlock;
    class CCommandEndBlock;
    class CCommandReturn;
    class CCommandClass;
    class CExeOperator;
    class CCommandGetElem;
    class CExeCommandFunc;
    class CMethodCallWrapperFunc;
    class CTypeFunc;

    using TCommandTable = std::map<std::string, TCommandCompilerPtr>;

    // Without a log the application's log object is used (not owned); an
    // empty name gives "Script".
    explicit CProgram(std::shared_ptr<CLogObject> log = nullptr, const std::string& name = std::string());
    ~CProgram() override;

    // Compiles the lines into the program; true when the error holds none.
    bool Compile(const std::vector<std::string>& lines, CErrorArg error, bool reset);
    // One statement into the block (the block stack is not consulted).
    bool CompileStatement(const std::string& statement, CBlock& block, CError& error);
    // Every complete statement of text into the top block; the unfinished
    // rest stays in text.
    bool CompileText(std::string& text, CError& error);
    // Called by Compile before the first line: "throw", "__ScriptPath" and
    // the predefined variables.
    virtual void RegisterBuiltins();

    // Always false. Line 0 stands for the program's current line.
    bool ReportError(const CError& error, const std::string& title, CBaseLogObject* log, uint32_t line,
                     uint32_t context);
    void FormatErrorContext(std::vector<std::string>& out, const CError& error, const std::string& title,
                            uint32_t line, uint32_t context);

    // Registers or replaces a keyword; a refused one is only traced.
    void RegisterCommand(const std::string& name, const TCommandCompilerPtr& compiler);
    static bool CheckName(const std::string& name, CErrorArg error, bool allowBlanks);
    const TCommandTable& GetCommandTable() const { return m_commandTable; }

    // --- the expression compiler ------------------------------------------
    // The list that holds the value once the appended commands ran; null
    // when the error was set or the text is empty.
    std::shared_ptr<SPropertyList> CompileSimpleExpression(std::string& text, CBlock& block, CError& error);
    bool CompileExpressionStatement(const std::string& statement, CBlock& block, CError& error);
    std::shared_ptr<SPropertyList> CompileFunctionCall(const std::string& name, const std::string& arguments,
                                                       CBlock& block, CError& error);

    // --- functions ----------------------------------------------------------
    bool DeclareFunction(const std::string& typeName, const std::string& name, const std::string& text,
                         CBlock& block, CError& error, uint32_t line);
    CMethodCallWrapperFunc* CreateMethodCallWrapper(CBlock& block, const std::string& methodName,
                                                    const std::string& typeName, const std::string& resultType,
                                                    CErrorArg error);

    // --- state --------------------------------------------------------------
    std::vector<CBlock*>& GetBlockStack() { return m_blockStack; }
    std::vector<std::string>& GetSourceLines() { return m_sourceLines; }
    const std::string& GetScriptPath() const { return m_scriptPath; }
    void SetScriptPath(const std::string& path) { m_scriptPath = path; }
    SPropertyList& GetPredefinedVariables() { return m_predefinedVariables; }
    CCommandDeclare& GetDeclareCommand() { return m_declareCommand; }

private:
    struct SOpenInclude;

    std::shared_ptr<SPropertyList> GenerateSimpleExpression(std::string& text, CBlock& block, CError& error);
    bool ProcessInclude(const std::string& text, CError& error, std::vector<SOpenInclude>& open);

    std::string m_scriptPath;
    std::vector<CBlock*> m_blockStack;
    TCommandTable m_commandTable;
    std::vector<std::string> m_sourceLines;
    CCommandDeclare m_declareCommand;
    SPropertyList m_predefinedVariables;
};

} // namespace dez::script
