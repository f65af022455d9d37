// Shared set-up of the script tests: an application whose module sits in a
// temporary directory (relative includes are found there), its log object
// writing to a capture target, a program with its own captured log, and
// keywords of the tests' own: "say" runs a command that records its
// argument text, "fail <code> <text>" fails to compile with that code and
// text, "raise <code> <text>" throws a CException while compiling.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/core/exception.h"
#include "foundation/string_split.h"
#include "foundation/tests/temp_dir.h"
#include "runtime/application.h"
#include "runtime/tests/trace_capture.h"
#include "script/block.h"
#include "script/command_compiler.h"
#include "script/program.h"

namespace script_test {

using dez::CError;
using dez::TPropertyListPtr;
using dez::script::CBlock;
using dez::script::CExeCommand;
using dez::script::CProgram;

class CTestApp : public dez::application::CApplication {
public:
    std::string GetModuleFileName() override { return moduleFile; }
    std::string moduleFile;
};

// A run-time command made of a function.
class CLambdaCommand : public CExeCommand {
public:
    using TBody = std::function<bool(CError&)>;
    explicit CLambdaCommand(TBody body, uint32_t line = 0) : CExeCommand(line), m_body(std::move(body)) {}
    bool Execute(CError& error) override { return m_body(error); }

private:
    TBody m_body;
};

inline std::shared_ptr<CLambdaCommand> Command(CLambdaCommand::TBody body, uint32_t line = 0) {
    return std::make_shared<CLambdaCommand>(std::move(body), line);
}

// "say": records its argument text when it runs.
class CSayCompiler : public dez::script::CCommandCompiler {
public:
    explicit CSayCompiler(std::vector<std::string>& said) : m_said(said) {}
    bool Compile(CProgram&, const std::string&, std::string& args, CBlock& block, CError&, uint32_t line) override {
        std::vector<std::string>* said = &m_said;
        const std::string text = args;
        block.AddCommand(Command(
            [said, text](CError&) {
                said->push_back(text);
                return true;
            },
            line));
        return true;
    }

private:
    std::vector<std::string>& m_said;
};

// "fail <code> <text>" and "raise <code> <text>".
class CFailCompiler : public dez::script::CCommandCompiler {
public:
    bool Compile(CProgram&, const std::string& name, std::string& args, CBlock&, CError& error,
                 uint32_t) override {
        std::string code, text;
        dez::SplitPair(args, code, text, " ");
        if (name == "raise")
            throw dez::CException(text, static_cast<uint32_t>(std::stoul(code)));
        return error.SetError(text, static_cast<uint32_t>(std::stoul(code)));
    }
};

// Lines as a bare console shows them: no time, no letter.
class CBareCapture : public vorn_test::CCaptureTarget {
public:
    std::string FormatLine(const std::string& line, int32_t) override { return line; }
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz)
            m_oldTz = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        m_dir = std::make_unique<testutil::CTempDir>();
        m_app = std::make_unique<CTestApp>();
        m_app->moduleFile = m_dir->Path() + "/scripttest";
        m_appLog = std::make_shared<CBareCapture>();
        m_swap = std::make_unique<vorn_test::CTargetSwap>(m_app->GetLogObject(), m_appLog);
        m_log = std::make_shared<dez::CLogObject>();
        m_listing = std::make_shared<CBareCapture>();
        m_log->AddTarget(m_listing);
        m_program = std::make_unique<CProgram>(m_log);
        m_program->RegisterCommand("say", std::make_shared<CSayCompiler>(m_said));
        m_program->RegisterCommand("fail", std::make_shared<CFailCompiler>());
        m_program->RegisterCommand("raise", std::make_shared<CFailCompiler>());
    }
    void TearDown() override {
        m_program.reset();
        m_swap.reset();
        m_app.reset();
        m_dir.reset();
        if (m_oldTz)
            setenv("TZ", m_oldTz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Compiles the lines into a reset program; the error is kept in m_error.
    bool Compile(const std::vector<std::string>& lines) {
        m_error.Clear();
        m_listing->Clear();
        m_program->Clear(true);
        return m_program->Compile(lines, &m_error, false);
    }
    bool CompileText(const std::string& text) { return Compile(dez::SplitToVector(text, "\n")); }
    bool Run() {
        m_error.Clear();
        return m_program->Execute(m_error);
    }

    std::string File(const std::string& name) const { return m_dir->Path() + "/" + name; }

    std::unique_ptr<testutil::CTempDir> m_dir;
    std::unique_ptr<CTestApp> m_app;
    std::shared_ptr<vorn_test::CCaptureTarget> m_appLog;
    std::unique_ptr<vorn_test::CTargetSwap> m_swap;
    std::shared_ptr<dez::CLogObject> m_log;
    std::shared_ptr<vorn_test::CCaptureTarget> m_listing;
    std::unique_ptr<CProgram> m_program;
    std::vector<std::string> m_said;
    CError m_error;
    std::optional<std::string> m_oldTz;
};

} // namespace script_test
