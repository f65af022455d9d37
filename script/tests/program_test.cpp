// The program's compile entry: keywords and names, cutting text into
// statements, dispatch, limits, the error listing and includes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/string_edit.h"
#include "script/tests/script_fixture.h"

namespace script_test {
namespace {

using dez::script::CProgram;

// Lines of the app log containing the text.
size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
    // Each line adds at most one, because the bool from the find becomes 0 or 1, so text found
    // twice in one line still counts once.
    size_t n = 0;
    for (const auto& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

// The same name can pass or fail depending on whether blanks are allowed. For example, "a b" is
// rejected unless the blanks flag is set. Error texts are compared in full.
TEST(ScriptName, Rules) {
    struct {
        const char* name;
        bool blanks;
        const char* error;
    } cases[] = {
        {"", false, "Name has been missed"},
        {"1x", false, "Name cannot start with digit"},
        {"a-b", false, "Invalid name a-b: charachter <-> in not allowed"},
        {"1-x", false, "Invalid name 1-x: charachter <-> in not allowed"},
        {"a b", false, "Invalid name a b: charachter < > in not allowed"},
        {"a b", true, ""},
        {"_a1", false, ""},
        {"x.y", false, "Invalid name x.y: charachter <.> in not allowed"},
    };
    for (const auto& c : cases) {
        CError error;
        const bool ok = CProgram::CheckName(c.name, &error, c.blanks);
        // A case should pass exactly when no error text is expected.
        EXPECT_EQ(ok, *c.error == '\0') << c.name;
        EXPECT_EQ(error.GetTextString(), c.error) << c.name;
        // Every rejection in the table uses code 1, and a success leaves code 0.
        EXPECT_EQ(error.GetCode(), ok ? 0u : 1u) << c.name;
    }
}

class ProgramTest : public ScriptTest {};

TEST_F(ProgramTest, RegisterCommandTrimsChecksAndReplaces) {
    // Level 3 is needed so that the success line of a registration reaches the application log.
    m_app->SetTraceLevel(3);
    m_program->RegisterCommand(" for ", std::make_shared<CSayCompiler>(m_said));
    m_program->RegisterCommand("long", std::make_shared<CSayCompiler>(m_said));
    m_program->RegisterCommand("1x", std::make_shared<CSayCompiler>(m_said));
    m_program->RegisterCommand("a-b", std::make_shared<CSayCompiler>(m_said));
    m_program->RegisterCommand("say", std::make_shared<CSayCompiler>(m_said));
    // The table is keyed by the trimmed name, so " for " is found as "for".
    const auto& table = m_program->GetCommandTable();
    EXPECT_TRUE(table.count("for"));
    EXPECT_FALSE(table.count("long"));
    EXPECT_FALSE(table.count("1x"));
    EXPECT_FALSE(table.count("a-b"));
    const auto lines = m_appLog->Lines();
    EXPECT_EQ(CountLines(lines, "COMMAND \"for\" HAS BEEN REGISTERED SUCCESSFULLY"), 1u);
    EXPECT_EQ(CountLines(lines, "!!! Cannot use a type 'long' as a command name"), 1u);
    EXPECT_EQ(CountLines(lines, "!!! Invalid command name: 1x"), 1u);
    EXPECT_EQ(CountLines(lines, "!!! Invalid command name: a-b"), 1u);
    // SetUp has already registered "say", so this fifth registration is the duplicate that gets
    // replaced.
    EXPECT_EQ(CountLines(lines, "!! There is already registered command \"say\", will be replaced by a new one"), 1u);
}

// "else if (x) y" goes to "else if" with the arguments "(x) y", not to "else". Both "else" and
// "say" write into m_said, so m_said collects from both keywords in order.
TEST_F(ProgramTest, LongestLeadingWordsWin) {
    std::vector<std::string> elseIf;
    m_program->RegisterCommand("else", std::make_shared<CSayCompiler>(m_said));
    m_program->RegisterCommand("else if", std::make_shared<CSayCompiler>(elseIf));
    ASSERT_TRUE(CompileText("else if (x) y;\nelse z;\nsay(a, b) \"k l\"")) << m_error.GetText();
    ASSERT_TRUE(Run());
    EXPECT_EQ(elseIf, (std::vector<std::string>{"(x) y"}));
    // A lone word is cut at its first '('; the blank after it stays.
    EXPECT_EQ(m_said, (std::vector<std::string>{"z", "(a, b) \"k l\""}));
}

TEST_F(ProgramTest, StatementsAreCutAtSemicolonsOutsideQuotesAndParentheses) {
    // Semicolons inside quotes or parentheses do not cut a statement. A statement continued on the
    // next line has its parts joined with one blank, so "g" and "h" become "g h".
    ASSERT_TRUE(CompileText("say a; say \"b;c\"; say (d; e) f;\nsay g\nh;\nsay i")) << m_error.GetText();
    ASSERT_TRUE(Run());
    // The statement over two lines is one; the last one needs no ';'.
    EXPECT_EQ(m_said, (std::vector<std::string>{"a", "\"b;c\"", "(d; e) f", "g h", "i"}));
}

TEST_F(ProgramTest, StatementOverThreeLinesHasTheLineOfItsLast) {
    ASSERT_FALSE(CompileText("say a;\nfail\n3\nbad;"));
    EXPECT_EQ(m_error.GetTextString(), "bad");
    EXPECT_EQ(m_error.GetCode(), 3u);
    EXPECT_EQ(m_program->line, 3u);
}

// A statement whose first word is no command is read as an assignment or an update when an
// operator follows. Then the error is about the variable, not the command. Every case fails with
// code 1.
TEST_F(ProgramTest, DispatchWithoutCommand) {
    struct {
        const char* statement;
        const char* error;
    } cases[] = {
        {"foo bar", "Unknown command \"foo\""},
        {"frobnicate 3", "Unknown command \"frobnicate\""},
        {"frobnicate = 3", "Cannot find a variable \"frobnicate\""},
        {"x++", "Cannot find a variable \"x\""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CompileText(c.statement)) << c.statement;
        EXPECT_EQ(m_error.GetTextString(), c.error) << c.statement;
        EXPECT_EQ(m_error.GetCode(), 1u) << c.statement;
    }
    // Empty statements compile to nothing.
    EXPECT_TRUE(CompileText(";;")) << m_error.GetText();
    // Two empty statements add no command, and an empty line list also compiles.
    EXPECT_TRUE(m_program->GetCommands().empty());
    EXPECT_TRUE(Compile({}));
}

TEST_F(ProgramTest, StatementLengthLimit) {
    // The statement is exactly kMaxStatementLength characters long (4 for "say " plus the rest)
    // and is accepted. One more character makes it fail, and the error text shows the limit is
    // 10000.
    const std::string exact = "say " + std::string(dez::script::kMaxStatementLength - 4, 'x');
    EXPECT_TRUE(CompileText(exact)) << m_error.GetText();
    EXPECT_FALSE(CompileText("say a;\n" + exact + "y"));
    EXPECT_EQ(m_error.GetTextString(), "Source code line (size=10001) has exceeded maximum 10000 charachters");
    EXPECT_EQ(m_error.GetCode(), 528u);
    // The failing statement starts on the second line, at index 1.
    EXPECT_EQ(m_program->line, 1u);
}

TEST_F(ProgramTest, ReaderErrorsAreListedAtTheirLine) {
    // The unclosed quote is on the fifth line, which the listing numbers 0004. The listing's last
    // two lines are that source line and the error line.
    EXPECT_FALSE(CompileText("say 0;\nsay 1;\nsay 2;\nsay 3;\nsay \"open"));
    EXPECT_EQ(m_error.GetTextString(), "Read line error: Unclosed quotes");
    EXPECT_EQ(m_error.GetCode(), 524u);
    const auto lines = m_listing->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[lines.size() - 2], "0004> say \"open");
    EXPECT_EQ(lines.back(), "!!! Compilation error ------->line 4: Read line error: Unclosed quotes");

    EXPECT_FALSE(CompileText("say a; */"));
    EXPECT_EQ(m_error.GetCode(), 522u);
    EXPECT_FALSE(CompileText("say a;\n/* open\nsay b;"));
    EXPECT_EQ(m_error.GetCode(), 523u);
    EXPECT_EQ(m_program->line, 1u);
}

TEST_F(ProgramTest, ListingShowsTenLinesAroundTheFailure) {
    std::vector<std::string> lines;
    for (int i = 0; i < 25; ++i)
        lines.push_back(i == 12 ? "frobnicate 3;" : "say " + std::to_string(i) + ";");
    EXPECT_FALSE(Compile(lines));
    const auto listing = m_listing->Lines();
    ASSERT_EQ(listing.size(), 22u);
    EXPECT_EQ(listing.front(), "0002> say 2;");
    EXPECT_EQ(listing[10], "0012> frobnicate 3;");
    EXPECT_EQ(listing[11], "!!! Compilation error ------->line 12: Unknown command \"frobnicate\"");
    EXPECT_EQ(listing.back(), "0022> say 22;");
}

TEST_F(ProgramTest, ExceptionsOfStatementsAreReportedAtTheirLine) {
    struct {
        const char* statement;
        const char* text;
        // A raised code of 0 is reported as 1. "say x[1]" compiles and leaves the error empty with
        // code 0.
        uint32_t code;
    } cases[] = {
        {"raise 7 seven", "seven", 7},
        {"raise 0 zero", "zero", 1},
        {"say x[1]", "", 0},
    };
    for (const auto& c : cases) {
        const bool ok = CompileText(std::string("say a;\n") + c.statement);
        EXPECT_EQ(ok, c.code == 0) << c.statement;
        EXPECT_EQ(m_error.GetTextString(), c.text) << c.statement;
        EXPECT_EQ(m_error.GetCode(), c.code) << c.statement;
        if (c.code != 0) {
            ASSERT_FALSE(m_listing->Lines().empty());
            // Exceptions get the same listing line as ordinary errors, at the line of the raising
            // statement.
            EXPECT_EQ(m_listing->Lines().back(), std::string("!!! Compilation error ------->line 1: ") + c.text);
        }
    }
}

TEST_F(ProgramTest, TextBytesAbove127StayOnlyInsideQuotes) {
    // Inside quotes the bytes C3 B6 stay as they are. Outside quotes each of those two bytes
    // becomes a blank, and the tab and the 0x01 byte each become one blank as well.
    ASSERT_TRUE(CompileText("say \"K\xC3\xB6ln\" K\xC3\xB6ln\tx\x01y")) << m_error.GetText();
    ASSERT_TRUE(Run());
    EXPECT_EQ(m_said, (std::vector<std::string>{"\"K\xC3\xB6ln\" K  ln x y"}));
}

TEST_F(ProgramTest, Braces) {
    // Blocks still open at the end of the text do not fail; the outer block counts as one
    // top-level command.
    ASSERT_TRUE(CompileText("{ say a; { say b")) << m_error.GetText();
    ASSERT_EQ(m_program->GetCommands().size(), 1u);
    EXPECT_FALSE(CompileText("say a;\n}"));
    EXPECT_EQ(m_error.GetTextString(), "End of a block has been found without start of a block");
    EXPECT_EQ(m_error.GetCode(), 1u);
    // Two blocks and a plain statement give three top-level commands, and they run in source
    // order.
    ASSERT_TRUE(CompileText("{ say a; } say b; { say c; }")) << m_error.GetText();
    ASSERT_EQ(m_program->GetCommands().size(), 3u);
    ASSERT_TRUE(Run());
    EXPECT_EQ(m_said, (std::vector<std::string>{"a", "b", "c"}));
}

// --- includes ---------------------------------------------------------------------

TEST_F(ProgramTest, IncludeInsertsTheFileInPlace) {
    testutil::WriteFile(File("inc.txt"), "say a;\nsay b;");
    m_app->SetTraceLevel(3);
    ASSERT_TRUE(CompileText("#include \"inc.txt\"\nsay c")) << m_error.GetText();
    ASSERT_TRUE(Run());
    EXPECT_EQ(m_said, (std::vector<std::string>{"a", "b", "c"}));
    const std::string name = File("inc.txt");
    EXPECT_EQ(m_program->GetSourceLines(),
              (std::vector<std::string>{"// ### >>> START LINES INCLUDED FROM >>> \"" + name + "\"", "say a;",
                                        "say b;", "// ### <<< END LINES INCLUDED FROM <<< \"" + name + "\"", "//",
                                        "say c"}));
    const auto lines = m_appLog->Lines();
    EXPECT_EQ(CountLines(lines, "Successfully inserted 4 lines from \"" + name + "\" after position 0"), 1u);
    EXPECT_EQ(CountLines(lines, "MODIFIED SOURCE CODE AFTER PREPROCESSOR:"), 1u);
    EXPECT_EQ(CountLines(lines, "0004: //"), 1u);

    // A last line end adds an empty line.
    testutil::WriteFile(File("inc.txt"), "say x;\nsay y;\n");
    m_appLog->Clear();
    // An unquoted name with a trailing ';' is accepted. The file now has three lines, which with
    // the two markers gives five.
    ASSERT_TRUE(CompileText("#include inc.txt;")) << m_error.GetText();
    EXPECT_EQ(CountLines(m_appLog->Lines(), "Successfully inserted 5 lines from"), 1u);
}

TEST_F(ProgramTest, IncludeErrors) {
    testutil::WriteFile(File("self.txt"), "say x;\n#include self.txt\n");
    testutil::WriteFile(File("a.txt"), "#include b.txt\n");
    testutil::WriteFile(File("b.txt"), "#include a.txt\n");
    testutil::WriteFile(File("twice.txt"), "say t;\n");
    for (int i = 0; i < 40; ++i)
        testutil::WriteFile(File("d" + std::to_string(i) + ".txt"), "#include d" + std::to_string(i + 1) + ".txt\n");
    testutil::WriteFile(File("d40.txt"), "say deep;\n");
    struct {
        const char* source;
        std::string error;
    } cases[] = {
        {"#include \"\"", "File name is not specified in #include"},
        {"#include ;", "File name is not specified in #include"},
        {"#include nofile.txt", "Error loading include file \"" + File("nofile.txt") + "\""},
        {"#include self.txt", "Recursive or too deep #include of \"" + File("self.txt") + "\""},
        {"#include a.txt", "Recursive or too deep #include of \"" + File("a.txt") + "\""},
        {"#include d0.txt", "Recursive or too deep #include of \"" + File("d32.txt") + "\""},
        {"#include twice.txt\n#include twice.txt", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompileText(c.source), c.error.empty()) << c.source;
        EXPECT_EQ(m_error.GetTextString(), c.error) << c.source;
        if (!c.error.empty()) {
            // Each failure puts exactly one compile-error line in the listing.
            EXPECT_EQ(CountLines(m_listing->Lines(), "!!! Compilation error ------->line"), 1u) << c.source;
        }
    }
    // "#include" needs its blank; without it the text is a statement.
    EXPECT_FALSE(CompileText("#include\"x\""));
    EXPECT_EQ(m_error.GetTextString(), "Unknown command \"#include\"x\"");
}

} // namespace
} // namespace script_test
