/*
 * Turns the lines of a script into the program's command tree and lists compile errors together
 * with the source around them. The constructor fixes the log and fills the keyword table. Compile
 * registers the built-ins, puts the program at the bottom of the block stack, then reads statement
 * by statement. It splices included files into the source lines in place and passes everything
 * else through CompileText, which cuts at semicolons, to CompileStatement, which picks a keyword
 * compiler, the declaration compiler or the expression compiler. The first failure stops the
 * reading and is reported through ReportError.
 */
#include "script/program.h"

#include <algorithm>
#include <exception>

#include "foundation/char_class.h"
#include "foundation/core/exception.h"
#include "foundation/quoted_string.h"
#include "foundation/statement_reader.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "foundation/string_paths.h"
#include "foundation/string_split.h"
#include "runtime/application.h"
#include "runtime/trace.h"
#include "script/block_commands.h"
#include "script/control.h"
#include "script/function.h"
#include "script/operators.h"
#include "script/script_class.h"
#include "script/trace_command.h"

namespace dez::script {

namespace {

// Level-1 or -3 lines of the program's own, on the application's log object.
TTraceParams TraceAt(uint32_t level, int32_t marker = 0) {
    TTraceParams params(marker);
    params.level = level;
    return params;
}

// A statement as the compiler sees it: control bytes become blanks, and
// so do bytes of 0x80 and above outside double quotes; inside a text
// literal they stay, so that a text in UTF-8 reads back as it was saved.
std::string CleanStatement(const std::string& statement) {
    std::string out = statement;
    bool quoted = false;
    // Each double quote flips the quoted state, so only bytes between an opening and the next
    // quote count as inside; in `x = "é";` the bytes of é stay, while a tab before x becomes a
    // blank.
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"')
            quoted = !quoted;
        else if (byte >= 0x80 ? !quoted : !IsAsciiPrint(c))
            c = ' ';
    }
    return out;
}

} // namespace

// An include being read: its name and the index of its end marker.
struct CProgram::SOpenInclude {
    std::string name;
    size_t endLine;
};

CProgram::CProgram(std::shared_ptr<CLogObject> log, const std::string& name)
    : CBlock(nullptr), m_predefinedVariables(std::shared_ptr<CDataContainer>(), std::string()) {
    // The application's log object is wrapped with NoOpDeleter, so the program's shared pointer
    // never deletes it.
    if (!log)
        log = std::shared_ptr<CLogObject>(application::GetLogObject(), NoOpDeleter);
    SetLog(log);
    SetName(name.empty() ? "Script" : name);
    // Each keyword gets its own compiler instance; the compiler receives the matched keyword as
    // its name argument, so one class can serve both "break" and "continue".
    RegisterCommand("cout", std::make_shared<CCommandTrace>());
    RegisterCommand("trace", std::make_shared<CCommandTrace>());
    // The braces are the only keywords exempted from the name check in RegisterCommand.
    RegisterCommand("{", std::make_shared<CCommandStartBlock>());
    RegisterCommand("}", std::make_shared<CCommandEndBlock>());
    RegisterCommand("for", std::make_shared<CCommandFor>());
    RegisterCommand("while", std::make_shared<CCommandWhile>());
    RegisterCommand("break", std::make_shared<CCommandBreakContinue>());
    RegisterCommand("continue", std::make_shared<CCommandBreakContinue>());
    RegisterCommand("if", std::make_shared<CCommandIf>());
    RegisterCommand("else", std::make_shared<CCommandElse>());
    RegisterCommand("return", std::make_shared<CCommandReturn>());
    RegisterCommand("quit", std::make_shared<CCommandQuit>());
    RegisterCommand("catch", std::make_shared<CCommandCatch>());
    RegisterCommand("class", std::make_shared<CCommandClass>());
}

CProgram::~CProgram() = default;

// --- keywords and names --------------------------------------------------------

bool CProgram::CheckName(const std::string& name, CErrorArg error, bool allowBlanks) {
    // Failures set code 1 and return the result of SetError.
    if (name.empty())
        return error.SetError("Name has been missed", 1);
    // Letters, digits and underscore pass, and a blank only with allowBlanks; "else if" passes
    // with blanks allowed, while "a-b" stops at '-'.
    for (const char c : name) {
        if (IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '_' || (allowBlanks && c == ' '))
            continue;
        return error.SetError(Format("Invalid name %s: charachter <%c> in not allowed", name.c_str(), c), 1);
    }
    // Checked after the character loop, so "9-" reports the '-' while "9a" reports the leading
    // digit.
    if (IsAsciiDigit(name[0]))
        return error.SetError("Name cannot start with digit", 1);
    return true;
}

void CProgram::RegisterCommand(const std::string& name, const TCommandCompilerPtr& compiler) {
    // Trimmed, so " if " registers as "if".
    const std::string keyword = Trim(name);
    if (keyword != "{" && keyword != "}" && !CheckName(keyword, CErrorArg(), true)) {
        Trace(TraceAt(1, MarkerError), "Invalid command name: %s", keyword.c_str());
        return;
    }
    // CompileStatement looks for a type before it looks for a keyword, so a keyword with a type's
    // name could never be reached.
    if (FindType(keyword, false)) {
        Trace(TraceAt(1, MarkerError), "Cannot use a type '%s' as a command name", keyword.c_str());
        return;
    }
    // A duplicate is not refused: the new compiler replaces the old one after a warning.
    if (m_commandTable.count(keyword))
        Trace(TraceAt(1, MarkerWarning), "There is already registered command \"%s\", will be replaced by a new one",
              keyword.c_str());
    m_commandTable[keyword] = compiler;
    Trace(TraceAt(3), "COMMAND \"%s\" HAS BEEN REGISTERED SUCCESSFULLY", keyword.c_str());
}

// --- compiling -----------------------------------------------------------------

void CProgram::RegisterBuiltins() {
    CError ignored;
    TPropertyListPtr result;
    // The "void" temporary is the result list that the "throw" function is built on; without it
    // "throw" is not registered.
    DeclareTemporary(result, "void", &ignored);
    if (result)
        RegisterSubBlock("throw", std::make_shared<CThrowExceptionFunction>(result, this));
    try {
        RegisterVariable(dynclass::CreateObject("__ScriptPath", "string"), &ignored, std::string());
        TPropertyListPtr path;
        FindVariable(path, "__ScriptPath", true);
        // __ScriptPath holds the directory of the script path, not the file itself.
        SPropertyList::FromString(path, GetFileDir(m_scriptPath));
        // Each predefined variable is registered under its key in the predefined list.
        for (const auto& [key, child] : m_predefinedVariables.GetChildren())
            RegisterVariable(child, &ignored, key);
    } catch (const std::exception&) {
        // The built-ins are best effort; the compilation reports what fails.
    }
}

bool CProgram::Compile(const std::vector<std::string>& lines, CErrorArg errorArg, bool reset) {
    CError& error = errorArg.GetObject();
    Trace(TraceAt(3), "\n\n*** COMPILE DEZ SCRIPT VERSION <%s> ***\n", kScriptVersion);
    if (reset)
        Clear(true);
    RegisterBuiltins();
    m_blockStack.clear();
    // CompileText always compiles into the block at the top of this stack, which starts as the
    // program itself.
    m_blockStack.push_back(this);
    // Compiling the program's own source lines skips the self-copy.
    if (&lines != &m_sourceLines)
        m_sourceLines = lines;

    CInputFromStringVector reader(&m_sourceLines);
    std::string text;
    // Set once an include has spliced lines in, so that the changed source is traced after the
    // run.
    bool modified = false;
    // Includes whose lines are still being read, innermost last, each with the index of its end
    // marker.
    std::vector<SOpenInclude> open;
    try {
        while (!reader.IsEof()) {
            std::string statement;
            uint32_t failedLine = 0;
            if (!reader.ReadStatement(statement, &error, &failedLine)) {
                // A reported failing line is one-based; 0 means none was given and keeps the
                // listing at the first line.
                line = failedLine > 0 ? failedLine - 1 : 0;
                break;
            }
            // Set before the length check, so that the listing marks the
            // over-long statement itself.
            line = reader.GetLineNumber() - 1;
            if (statement.size() > kMaxStatementLength) {
                error.Set(Format("Source code line (size=%d) has exceeded maximum %d charachters",
                                 static_cast<int>(statement.size()), static_cast<int>(kMaxStatementLength)),
                          528);
                break;
            }
            // Statements pile up in text, separated by blanks, until CompileText finds their
            // semicolons; at end of input a ";" is added so a final statement without one still
            // compiles.
            text += " " + CleanStatement(statement) + (reader.IsEof() ? ";" : "");
            // Drops includes whose end marker lies before the current line: an include ending at
            // index 20 leaves the stack when reading reaches index 21.
            while (!open.empty() && open.back().endLine < line)
                open.pop_back();
            // Only text that starts with "#include " is taken as an include; text is cleared
            // afterwards so that the directive is never compiled as a statement.
            if (StartsWith(Trim(text), "#include ")) {
                if (!ProcessInclude(text, error, open))
                    break;
                text.clear();
                modified = true;
            } else if (!CompileText(text, error)) {
                break;
            }
        }
    } catch (const CException& e) {
        // A zero code from the exception becomes 1, so the failure always carries a code.
        error.Set(e.what(), e.GetCode() != 0 ? e.GetCode() : 1);
    } catch (const std::exception& e) {
        error.Set(e.what(), 1);
    }

    if (modified) {
        const std::string frame = "\n" + std::string(45, '#') + "\n";
        Trace(TraceAt(3), "\n%s%s%s", frame.c_str(), "MODIFIED SOURCE CODE AFTER PREPROCESSOR:", frame.c_str());
        // Indices are zero-based and padded to four digits, as in the error listing.
        for (size_t i = 0; i < m_sourceLines.size(); ++i)
            Trace(TraceAt(3), "%s: %s", Int64ToStringPadded(static_cast<int64_t>(i), 4, '0').c_str(),
                  m_sourceLines[i].c_str());
        Trace(TraceAt(3), "%s", frame.c_str());
    }
    if (error.IsError())
        ReportError(error, "Compilation error", GetLog().get(), 0, 10);
    return !error.IsError();
}

bool CProgram::ProcessInclude(const std::string& text, CError& error, std::vector<SOpenInclude>& open) {
    const std::string statement = Trim(text);
    // The name is everything after the first blank, with semicolons and enclosing quotes removed:
    // `#include "lib.dez";` gives lib.dez.
    std::string name = Trim(statement.substr(statement.find(' ') + 1));
    name.erase(std::remove(name.begin(), name.end(), ';'), name.end());
    name = ReplaceAll(RemoveEnclosing(name, '"', false), "%application_path",
                      application::GetApplicationPathOrEmpty());
    if (name.empty())
        return error.SetError("File name is not specified in #include", 1);
    // A bare file name is taken relative to the script's directory, or to the application path
    // when no script path is set.
    if (GetFileDir(name).empty()) {
        const std::string dir =
            m_scriptPath.empty() ? application::GetApplication().GetApplicationPath() : GetFileDir(m_scriptPath);
        name = MakePath(name, dir);
    }
    const std::string quoted = Quote(name, '"', false);
    // A file that includes itself, directly or through others, would grow
    // the source without end.
    const bool reopened =
        std::any_of(open.begin(), open.end(), [&name](const SOpenInclude& entry) { return entry.name == name; });
    // At most kMaxIncludeDepth includes may be open in one chain.
    if (reopened || open.size() >= kMaxIncludeDepth)
        return error.SetError("Recursive or too deep #include of " + quoted, 1);

    std::vector<std::string> insertion{"// ### >>> START LINES INCLUDED FROM >>> " + quoted};
    CError readError;
    // Only a generic message reaches the caller; the text of readError is not passed on.
    if (!ReadLinesFromFile(insertion, name.c_str(), false, &readError))
        return error.SetError("Error loading include file " + quoted, 1);
    insertion.push_back("// ### <<< END LINES INCLUDED FROM <<< " + quoted);
    // The count includes the two marker lines.
    Trace(TraceAt(3), "Successfully inserted %d lines from \"%s\" after position %d",
          static_cast<int>(insertion.size()), name.c_str(), static_cast<int>(line));

    const size_t at = line;
    // The directive's line becomes a comment and the insertion goes in front of it, so the start
    // marker takes the directive's index and the file's lines follow it.
    m_sourceLines[at] = "//";
    m_sourceLines.insert(m_sourceLines.begin() + static_cast<std::ptrdiff_t>(at), insertion.begin(),
                         insertion.end());
    // The insertion lies before the end markers of every enclosing include, so each of them shifts
    // by its size.
    for (SOpenInclude& entry : open)
        entry.endLine += insertion.size();
    // The end marker's index: a three-line file included at index 5 gives five lines at indices 5
    // to 9, so the end is at 9 and the old directive at 10.
    open.push_back({name, at + insertion.size() - 1});
    return true;
}

bool CProgram::CompileText(std::string& text, CError& error) {
    // Quoted and parenthesised text is masked so that only top-level semicolons split:
    // `for(i=0;i<3;i=i+1) x;` is cut at its final semicolon alone. Positions found in masked are
    // used in text, so the mask must keep the length.
    std::string masked = CQuotedString::Mask(CQuotedString::Mask(text, "\"", "\"", '\x01', false), "(", ")",
                                             '\x01', false);
    for (;;) {
        const size_t end = masked.find(';');
        // The unfinished rest stays in text and is completed by the next statements that Compile
        // reads.
        if (end == std::string::npos)
            return true;
        const std::string statement = Trim(text.substr(0, end));
        text.erase(0, end + 1);
        masked.erase(0, end + 1);
        if (!CompileStatement(statement, *m_blockStack.back(), error))
            return false;
    }
}

bool CProgram::CompileStatement(const std::string& statement, CBlock& block, CError& error) {
    // Words are dropped from the end into args until the rest names a type or a keyword, so the
    // longest such prefix wins: "int x = 5" tries "int x = 5", "int x =", "int x" and matches
    // "int" with args "x = 5".
    std::vector<std::string> words = SplitToVector(statement, " ");
    std::string candidate = statement;
    std::string args;
    CCommandCompiler* command = nullptr;
    for (;;) {
        const std::string keyword = Trim(candidate);
        // A type is looked for before a keyword, so a declaration takes precedence over any
        // command.
        if (block.FindType(keyword, false)) {
            command = &m_declareCommand;
            break;
        }
        auto it = m_commandTable.find(keyword);
        if (it != m_commandTable.end()) {
            command = it->second.get();
            break;
        }
        if (words.size() > 1) {
            const std::string last = words.back();
            words.pop_back();
            candidate = Join(words, " ");
            args = args.empty() ? last : last + " " + args;
        } else if (words.size() == 1) {
            const std::string word = words.front();
            words.clear();
            const size_t open = word.find('(');
            if (open != std::string::npos) {
                candidate = word.substr(0, open);
                // With the blank that stood there, so that a text literal
                // cut by the split reads as it was written.
                args = args.empty() ? word.substr(open) : word.substr(open) + " " + args;
            }
        } else {
            break;
        }
    }
    if (command)
        return command->Compile(*this, candidate, args, block, error, line);

    // An empty candidate, or args that begin with '(' such as "foo(1)", mean a call or a
    // parenthesised expression.
    if (candidate.empty() || (!args.empty() && args[0] == '('))
        return CompileExpressionStatement(statement, block, error);
    size_t pos = 0;
    // Any '[' or '=' in the candidate, an '=' in args or an operator found in either makes it an
    // expression; "foo bar" without any of these is rejected as the unknown command "foo".
    const bool expression = candidate.find_first_of("[=") != std::string::npos ||
                            args.find('=') != std::string::npos || FindOperator(candidate, pos) ||
                            FindOperator(args, pos);
    if (!expression)
        return error.SetError("Unknown command " + Quote(candidate, '"', false), 1);
    return CompileExpressionStatement(statement, block, error);
}

// --- error listing ---------------------------------------------------------------

void CProgram::FormatErrorContext(std::vector<std::string>& out, const CError& error, const std::string& title,
                                  uint32_t errorLine, uint32_t context) {
    const int64_t at = errorLine != 0 ? errorLine : line;
    for (int64_t i = std::max<int64_t>(0, at - context);
         i <= at + context && i < static_cast<int64_t>(m_sourceLines.size()); ++i) {
        out.push_back(Int64ToStringPadded(i, 4, '0') + "> " + m_sourceLines[static_cast<size_t>(i)]);
        if (i == at)
            out.push_back(Format("!!! %s ------->line %d: %s", title.c_str(), static_cast<int>(at), error.GetText()));
    }
}

bool CProgram::ReportError(const CError& error, const std::string& title, CBaseLogObject* log, uint32_t errorLine,
                           uint32_t context) {
    std::vector<std::string> lines;
    FormatErrorContext(lines, error, title, errorLine, context);
    if (log)
        for (const std::string& text : lines)
            log->Trace(text, -1, -1);
    // Always false, so a caller can return the result directly.
    return false;
}

} // namespace dez::script
