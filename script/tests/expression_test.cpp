// Declarations, expressions and operators, names, elements and assignment,
// `cout` and `trace`: tables of scripts run through scriptrun, and what
// needs a look inside the program in-process.
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "script/assign.h"
#include "script/tests/script_fixture.h"
#include "script/tests/scriptrun_fixture.h"
#include "values/composite_containers.h"
#include "values/property_list_serial.h"
#include "values/scalar_containers.h"

namespace script_test {
namespace {

using dez::SPropertyList;

// The output of a one-line script that fails to compile.
std::string CompileFailure(const std::string& source, uint32_t code, const std::string& text) {
    return "0000> " + source + "\r\n!!! Compilation error ------->line 0: " + text + "\r\n" + ErrorLine(code, text);
}

TEST(ScriptRun, ValuesAndOperators) {
    struct {
        const char* source;
        const char* output;
    } cases[] = {
        // The table's binding order, not the usual one.
        {"long a = 10; long b = 3; long c = 2;\ncout << a-b+c << endl", "5\n"},
        {"cout << 7 % 4 * 2 << endl", "7\n"},
        {"cout << 2 + 3 * 4 << endl", "14\n"},
        {"long x = 2; cout << x *= 3 * 2 << \" \" << x << endl", "12 6\n"},
        {"long x = 1; x++; ++x; cout << x << endl; cout << x++ + 1 << endl", "3\n5\n"},
        {"long x = 4; cout << + x << endl", "4\n"},
        {"long x = 5; x += 2; x -= 1; x *= 3; x /= 2; x %= 5; cout << x << endl", "4\n"},
        // Result types: long with double is double, -long is double, comparisons bool.
        {"long a = 10; double d = 0.5; cout << a + d << \" \" << -a << \" \" << (a < d) << endl", "10.5 -10 false\n"},
        {"double d = 7; cout << d / 2 << endl", "3.5\n"},
        {"long a = 10; cout << a / 4 << \" \" << a / 4.0 << \" \" << a - 0.5 << endl", "2 2.5 9.5\n"},
        {"long a = 10; long b = 3; cout << (a > b && b > 1) << (a == 10) << (a != 10) << (b >= 4 || b <= 3) << endl",
         "truetruefalsetrue\n"},
        {"bool t = true; cout << t << !t << (!t == false) << endl", "truefalsetrue\n"},
        {"cout << (6 & 3) << (6 | 3) << endl", "27\n"},
        // Literals.
        {"cout << 5. << \" \" << \"a\"\"b\" << \"|\" << \"\" << \"|\" << \"x;(y).z\" << endl", "5 a\"b||x;(y).z\n"},
        {"string s = \"ab\" + \"cd\"; cout << s << endl", "abcd\n"},
        // Assignment.
        {"long a; long b; a = b = 5; cout << a << b << endl", "55\n"},
        {"pointer p; long x; p =&x; x = 3; cout << p << endl; p = 4; cout << x << endl", "3\n4\n"},
        {"long a = 3; a = a; cout << a << endl", "3\n"},
        // Elements.
        {"long m[2][3]; m[1][2] = 7; cout << m[1][2] << m[0][0] << endl", "70\n"},
        {"long n = 2; long a[n + 1]; a[2] = 9; cout << a[2] << endl", "9\n"},
        {"string s = \"abc\"; cout << s[1] << endl; s[0] = \"x\"; cout << s << endl", "b\nxbc\n"},
        // Output.
        {"cout << \"a\" << \"b\" << endl", "ab\n"},
        {"cout << \"no line end\"", "no line end"},
        {"trace << \"a\" << 1 << endl << \"b\"", "a1\r\nb\r\n"},
        {"trace << level:2 << \"x\"", ""},
    };
    // All scripts run in one batch, and runs[i] belongs to cases[i]. The first two outputs show
    // right-to-left grouping: 10-3+2 printing 5 is 10-(3+2), and 7 % 4 * 2 printing 7 is 7 %
    // (4*2).
    const std::vector<SRunResult> runs = RunScripts(Sources(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const SRunResult& run = runs[i];
        EXPECT_EQ(run.output, c.output) << c.source;
        EXPECT_EQ(run.exitCode, 0) << c.source;
    }
    // The level-2 trace prints nothing at the default level but prints "x" when run at level 2.
    // Trace lines end with "\r\n", while cout ends them with "\n".
    EXPECT_EQ(RunScript("trace << level:2 << \"x\"", 2).output, "x\r\n");
}

TEST(ScriptRun, RunTimeErrors) {
    struct {
        const char* source;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"long x; cout << x[0]", 1, "Operator [] has been not defined for long"},
        {"long a[2]; cout << a[5]", 1, "Index is out of range"},
        {"branch o; cout << o.missing << endl", 40, "Cannot find \"missing\" in \"o\""},
        {"long a = 1; long z; cout << a / z", 525, "Divide by zero"},
        {"long a = 1; cout << a % 0", 525, "Divide by zero"},
        {"double d = 1; cout << d / 0", 525, "Divide by zero"},
        {"double d = 1; d /= 0.0", 525, "Divide by zero"},
    };
    // A run-time failure prints only the ErrorLine of its code and text and exits with 1. Division
    // and % by zero give 525 for long and double alike, and a missing member gives 40.
    const std::vector<SRunResult> runs = RunScripts(Sources(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const SRunResult& run = runs[i];
        EXPECT_EQ(run.output, ErrorLine(c.code, c.text)) << c.source;
        EXPECT_EQ(run.exitCode, 1) << c.source;
    }
}

TEST(ScriptRun, CompileErrors) {
    struct {
        const char* source;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"long a; long b; a--b", 1, "Operator -- can have only one operand"},
        {"long a; long b; a - -b", 1, "Operand has been not found"},
        {"long a; long b; a * -b", 1, "There are no operands for operator*"},
        {"long a; bool b; a == !b", 1, "There are no operands for operator=="},
        {"long a; a!b", 1, "Operator ! can have only right operand"},
        {"long a; long b; b = ~a", 1, "Cannot find a variable \"~a\""},
        {"long a; ++", 1, "There are no operands for operator++"},
        {"cout << 1.2.3", 1, "Invalid double constant <1.2.3>"},
        {"cout << .5", 1, "Invalid name syntax"},
        {"cout << (1", 2, "Not closed ("},
        {"cout << (1))", 1, "Not opened )"},
        {"long a; cout << 3.14 + a.b", 1, "Cannot find a variable \"a.b\""},
        {"long x y", 1, "Invalid declaration syntax: x y"},
        {"long x=", 1, "Cannot assign an empty expression"},
        {"long a; a =", 1, "Cannot assign empty expression"},
        {"void v", 1, "Cannot create a variable of type \"void\""},
        {"long x; long x", 1, "Variable x has been already registered"},
        {"long x.y", 1, "Invalid name x.y: charachter <.> in not allowed"},
        {"long 1x", 1, "Name cannot start with digit"},
        {"long", 1, "Missed name in the declaration"},
        {"long a[2", 1, "Not closed bracket \"[\"in the expression"},
        {"long a[1]]", 1, "Not opened bracket \"]\"in the expression"},
        {"long a]2[", 1, "Invalid declaration syntax: a]2["},
        {"long q; long x; q =&x", 1, "q is not a pointer"},
        {"long a; long b; long c; a =&b = c", 1, "Pointer assigning cannot be used in (v1=v2=v3=...)-type expression"},
        {"pointer p; long x; p = &x", 1, "There are no operands for operator&"},
        {"long a; long b; long c; a = b =&c", 1, "There are no operands for operator&"},
        {"long a[2]; cout << a[ ]", 1, "Empty array index"},
        {"long a[2]; cout << a[1", 1, "Not closed bracket \"[\""},
        {"trace << level:x", 1, "Invalid trace level indicator 'level:x'"},
        {"cout << nothing", 1, "Cannot find a variable \"nothing\""},
    };
    // Every case must fail at compile time with the exact text and code, and exit with 1. Cases
    // with code 2 show that an unclosed group carries a code other than 1.
    const std::vector<SRunResult> runs = RunScripts(Sources(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const SRunResult& run = runs[i];
        EXPECT_EQ(run.output, CompileFailure(c.source, c.code, c.text)) << c.source;
        EXPECT_EQ(run.exitCode, 1) << c.source;
    }
    // "true" and "false" are found inside names too.
    const SRunResult run = RunScript("bool istrue; cout << istrue");
    // Only the prefix up to "is#" is checked: the reported name keeps "is", and the rest of the
    // message follows the "#".
    EXPECT_NE(run.output.find("ErrorMessage=Cannot find a variable \"is#"), std::string::npos) << run.output;
}

TEST(ScriptRun, RewritesAreTracedFromLevelThree) {
    // At the default trace level, compiling the rewrite prints nothing.
    EXPECT_EQ(RunScript("long a = 1 + 2").output, "");
    const std::string traced = RunScript("long a = 1 + 2", 3).output;
    // At level 3 each rewrite of an expression is traced with the "#83:3|TRANSLATE" prefix. Only
    // the text up to the "#" after the arrow is compared.
    EXPECT_NE(traced.find("#83:3|TRANSLATE 1 + 2 ---> #"), std::string::npos) << traced;
}

// --- in-process ---------------------------------------------------------------------

class ExpressionTest : public ScriptTest {
public:
    // Runs only if the compile succeeded. It is a public member so the small-stack thread below
    // can call it through the job pointer.
    bool CompileAndRun(const std::string& source) { return CompileText(source) && Run(); }

protected:
    // Looks the name up among the program's variables. It returns null when the name is missing.
    TPropertyListPtr Variable(const std::string& name) { return m_program->GetVariables()->FindProperty(name); }
};

TEST_F(ExpressionTest, BlanksOnlyAndEmptyExpressions) {
    std::string blanks = "   ";
    // The inner try checks the message and then rethrows, so EXPECT_THROW still sees the
    // CException. Blanks throw, while an empty string returns nullptr and sets no error.
    EXPECT_THROW(
        {
            try {
                m_program->CompileSimpleExpression(blanks, *m_program, m_error);
            } catch (const dez::CException& e) {
                EXPECT_STREQ(e.what(), "Cannot find a variable \"\"");
                throw;
            }
        },
        dez::CException);
    std::string empty;
    EXPECT_EQ(m_program->CompileSimpleExpression(empty, *m_program, m_error), nullptr);
    EXPECT_FALSE(m_error.IsError());
}

TEST_F(ExpressionTest, OnlyTheFirstFullStopIsExamined) {
    auto object = std::make_shared<SPropertyList>(std::make_shared<dez::CBranchDataContainer>(), "o");
    object->AddPropertyOfType("b", "double");
    m_program->GetPredefinedVariables().AddProperty("o", object);
    // r is 3.14 because o.b has not been assigned yet when it is read. Then o.b = 1 writes through
    // to the predefined object, and s = 1 * 2 = 2.
    ASSERT_TRUE(CompileText("double r = o.b + 3.14; o.b = 1; double s = o.b * 2")) << m_error.GetText();
    ASSERT_TRUE(Run()) << m_error.GetText();
    EXPECT_EQ(SPropertyList::GetString(Variable("r")), "3.14");
    EXPECT_EQ(SPropertyList::GetString(object->FindProperty("b")), "1");
    EXPECT_EQ(SPropertyList::GetString(Variable("s")), "2");
}

TEST_F(ExpressionTest, EveryRunClearsTheDeclaredValue) {
    ASSERT_TRUE(CompileText("long n; n += 1; long x = 5; pointer p; p =&x")) << m_error.GetText();
    ASSERT_TRUE(Run());
    // After the first run, n += 1 has made the declared n equal to 1.
    EXPECT_EQ(SPropertyList::GetLong(Variable("n")), 1);
    EXPECT_EQ(SPropertyList::GetLong(Variable("x")), 5);
    // The second run clears the list the pointer refers to: x.
    ASSERT_TRUE(Run());
    // n is 1 again rather than 2, so each run starts the declared variable from a cleared value.
    EXPECT_EQ(SPropertyList::GetLong(Variable("n")), 1);
    EXPECT_EQ(SPropertyList::GetLong(Variable("x")), 0);
}

TEST_F(ExpressionTest, ArraysOfTheDeclaredElementType) {
    // m is 2 by 3. e has size 0, and s has size n = -2. Both loop passes must show the same shape,
    // so a second run rebuilds it instead of growing it.
    ASSERT_TRUE(CompileText("long m[2][3]; long e[0]; long n = -2; string s[n]")) << m_error.GetText();
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Run());
        auto* m = dynamic_cast<dez::CArrayDataContainer*>(Variable("m")->GetDataContainer().get());
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->m_elements.size(), 2u);
        for (const auto& row : m->m_elements) {
            auto* sub = dynamic_cast<dez::CArrayDataContainer*>(row.get());
            ASSERT_NE(sub, nullptr);
            ASSERT_EQ(sub->m_elements.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                auto* element = dynamic_cast<dez::CPLDataContainer*>(sub->m_elements[i].get());
                ASSERT_NE(element, nullptr);
                // Each element wraps its own list, named by its index ("0", "1", "2") and typed
                // long, the declared element type.
                EXPECT_EQ(element->GetList()->PeekName(), std::to_string(i));
                EXPECT_STREQ(element->GetList()->GetDataContainer()->GetTypeName(), "long");
            }
        }
        // Both the zero size and the negative size leave an empty array.
        for (const char* empty : {"e", "s"}) {
            auto* array = dynamic_cast<dez::CArrayDataContainer*>(Variable(empty)->GetDataContainer().get());
            ASSERT_NE(array, nullptr);
            EXPECT_TRUE(array->m_elements.empty());
        }
    }
}

TEST_F(ExpressionTest, AssigningToABranchSharesTheChildren) {
    auto source = std::make_shared<SPropertyList>(std::make_shared<dez::CBranchDataContainer>(), "src");
    TPropertyListPtr child = source->AddPropertyOfType("k", "long");
    m_program->GetPredefinedVariables().AddProperty("src", source);
    ASSERT_TRUE(CompileText("branch d; d = src")) << m_error.GetText();
    ASSERT_TRUE(Run());
    // After d = src, d's child k is the very object held by src, not a copy.
    EXPECT_EQ(Variable("d")->FindProperty("k"), child);
}

TEST_F(ExpressionTest, VoidOperandsCannotBeAssigned) {
    auto target = std::make_shared<SPropertyList>(std::make_shared<dez::CLongDataContainer>(), "t");
    auto source = std::make_shared<SPropertyList>(std::make_shared<dez::CVoidDataContainer>(), "v");
    // The check fails when the source is void, with both sides named as name(type). Assigning a
    // long list to itself passes.
    EXPECT_FALSE(dez::script::CheckVoidAssignment(target, source, m_error));
    EXPECT_EQ(m_error.GetTextString(), "Cannot assign a void operand: t(long)=v(void)");
    EXPECT_EQ(m_error.GetCode(), 1u);
    m_error.Clear();
    EXPECT_TRUE(dez::script::CheckVoidAssignment(target, target, m_error));
}

TEST_F(ExpressionTest, RewritesAreTracedWithCategory83) {
    // The trace level is raised before compiling, so the rewrites made during CompileText are
    // logged.
    m_app->SetTraceLevel(3);
    ASSERT_TRUE(CompileText("long a = (1 + 2) * 3")) << m_error.GetText();
    size_t rewrites = 0;
    for (const auto& line : m_appLog->Lines())
        rewrites += line.rfind("#83:3|TRANSLATE ", 0) == 0;
    EXPECT_EQ(rewrites, 6u);
}

// Thousands of groups in one statement take no stack frame each.
TEST_F(ExpressionTest, LongStatementsCompileOnASmallStack) {
    std::string statement = "long x = (1)";
    // Each "+(1)" adds four characters while the statement stays within kMaxStatementLength. "long
    // x = (1)" is 12 characters and one term, so the term count is (size - 8) / 4: 12 gives 1 and
    // 16 gives 2.
    while (statement.size() + 4 <= dez::script::kMaxStatementLength)
        statement += "+(1)";
    struct SJob {
        ExpressionTest* test;
        std::string source;
        bool ok = false;
    } job{this, statement};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A 256 KiB stack would be exhausted if each group used a frame of its own, so a successful
    // compile shows that it does not.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // A captureless lambda converts to the function pointer pthread_create needs. job lives on
    // this stack, and the join below happens before it goes out of scope.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* arg) -> void* {
                      auto* j = static_cast<SJob*>(arg);
                      j->ok = j->test->CompileAndRun(j->source);
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    ASSERT_TRUE(job.ok) << m_error.GetText();
    // x must equal the number of (1) terms, computed from the final length with the same (size -
    // 8) / 4 formula.
    EXPECT_EQ(SPropertyList::GetLong(Variable("x")), static_cast<int32_t>((statement.size() - 8) / 4));
}

} // namespace
} // namespace script_test
