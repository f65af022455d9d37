// Calls, script functions, control statements and script classes: tables
// of scripts run through scriptrun, and the bridges to the reflection layer
// in-process.
#include <gtest/gtest.h>

#include "script/function.h"
#include "script/methods_holder.h"
#include "script/tests/script_fixture.h"
#include "script/tests/scriptrun_fixture.h"
#include "values/class_registry.h"
#include "values/composite_containers.h"
#include "values/dynamic_class.h"
#include "values/method_call.h"
#include "values/scalar_containers.h"

namespace script_test {
namespace {

using dez::SPropertyList;
using dez::script::CFunction;
using dez::script::CFunctionCallMethod;

std::string CompileFailure(const std::string& source, uint32_t code, const std::string& text) {
    return "0000> " + source + "\r\n!!! Compilation error ------->line 0: " + text + "\r\n" + ErrorLine(code, text);
}

TEST(ScriptRunFunctions, Runs) {
    struct {
        const char* source;
        const char* output;
    } cases[] = {
        {"long f(long a, long b = 2) { return a + b; } cout << f(3) << endl;", "5\n"},
        {"long f(long a, long b = 2) { return a + b; } cout << f(3, 4) << f(3) << endl;", "75\n"},
        {"void inc(long& n) { n += 1; } long k = 1; inc(k); cout << k << endl;", "2\n"},
        {"string s = \"abc\"; cout << s.Size() << s.Size() << endl", "33\n"},
        {"long x = 5; cout << x.long::GetType() << endl", "long\n"},
        {"long a = long(); cout << a << endl", "0\n"},
        {"long f(string t = \"a,b\") { cout << t << endl; return 0; } f();", "a,b\n"},
        {"long f(long n) { long m = n * 2; return m; } cout << f(2) + f(3) << endl", "10\n"},
        // Recursion: each call keeps its own parameters and positions.
        {"long fact(long n) { if (n <= 1) { return 1; } return n * fact(n - 1); } cout << fact(5) << endl", "120\n"},
        {"void cnt(long& n, long d) { if (d > 0) { cnt(n, d - 1); } n += 1; } long k = 0; cnt(k, 3); cout << k << endl",
         "4\n"},
        {"long fib(long n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); } cout << fib(10) << endl", "55\n"},
        // Loops and conditions.
        {"long i; for (i = 0; i < 10; i++) { if (i == 5) { break; } } cout << i << endl;", "5\n"},
        {"long i; for (i = 0; i < 10; i++) { if (i == 5) { continue; } } cout << i << endl;", "10\n"},
        {"long i; long j; for (i = 0, j = 10; i < 3; i++, j--) { cout << i << j << \" \"; } cout << endl", "010 19 28 \n"},
        {"long w = 0; while (w < 3) { w++; } cout << w << endl;", "3\n"},
        {"long w = 0; for (;;) { w++; if (w > 4) { break; } } cout << w << endl;", "5\n"},
        {"bool f = true; if (f) { f = false; } else { cout << \"else ran\" << endl; }", "else ran\n"},
        {"long a = 1; if (a == 1) { cout << \"one\"; } else { cout << \"other\"; } cout << endl", "one\n"},
        {"long f() { long i; for (i = 0; i < 10; i++) { cout << i; if (i == 3) { return i; } } return 99; }\n"
         "cout << \" \" << f() << endl;",
         "0123 3\n"},
        // quit ends the program, also from a loop.
        {"cout << \"a\" << endl; { quit; } cout << \"b\" << endl;", "a\n"},
        {"long i; for (i = 0; i < 10; i++) { if (i == 2) { quit; } } cout << \"after\" << endl;", ""},
        // throw and catch.
        {"catch (string m, long c) { cout << m << \":\" << c << endl; return true; } throw(\"boom\", 7); cout << \"on\";",
         "boom:7\non"},
        {"catch (string m, long c) { cout << m << \":\" << c << endl; return true; } throw();", "Unspecified error:1\n"},
        {"throw(\"x\", 0); cout << \"after\" << endl;", ""},
        {"catch (string m, long c) { cout << m << \" \" << c << endl; return true; } void g() { g(); } g();",
         "Stack overflow: exceeded 100 527\n"},
        {"catch (string m, long c) { cout << m << \":\" << c << endl; return true; } long a = 1; cout << a / 0;",
         "Divide by zero:525\n0"},
        // Classes.
        {"class P(long v) { long x = v; } P p = P(4); cout << p.x << endl;", "4\n"},
        {"class P { long n = 7; long Twice() { return n * 2; } } P p; cout << p.n << p.Twice() << endl;", "714\n"},
        {"class C(long s) { long n = s; long Add(long d) { n += d; return n; } }\n"
         "C a = C(1); C b = C(10); a.Add(2); cout << a.Add(3) << \" \" << b.Add(1) << \" \" << a.n << endl",
         "6 11 6\n"},
        {"class Pt(long x) { long v = x; } class Box(Pt p) { Pt inner = p; }\n"
         "Pt a = Pt(3); Box bx = Box(a); cout << bx.inner.v << endl",
         "3\n"},
        {"class C { long n = 1; long Bump() { n = 5; throw(\"no\", 3); return n; } }\n"
         "catch (string m, long e) { return true; } C c = C(); c.Bump(); cout << c.n << endl",
         "1\n"},
        {"class P { long a = 1; } { class P { long b = 2; } P q; cout << q.b; } P r; cout << r.a << endl", "21\n"},
    };
    // Outputs are concatenated without separators: f(3, 4) and f(3) print "7" and "5" as "75".
    // cnt(k, 3) recurses with d = 3, 2, 1 and 0, each adding 1, so k is 4.
    const std::vector<SRunResult> runs = RunScripts(Sources(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const SRunResult& run = runs[i];
        EXPECT_EQ(run.output, c.output) << c.source;
        // Every case exits with 0. This includes throw("x", 0) with no catch, which ends the
        // program silently like quit, and the division by zero, whose cout still prints 0 after
        // the catch handled it.
        EXPECT_EQ(run.exitCode, 0) << c.source;
    }
}

TEST(ScriptRunFunctions, CompileErrors) {
    struct {
        const char* source;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"long f(long a, long b) { return a; } f(1,2,3)", 1, "Only 2 parameters are expected in the function call"},
        {"long g() { return 1; } g(1)", 1, "No parameters are expected in the function call"},
        {"long f(long a, long b) { return a; } f(1)", 526, "Parameter \"b\" is requered"},
        {"nosuch(1)", 1, "Function \"nosuch\" has been not found"},
        {"long x; x.Zap()", 1, "Method \"Zap\" has been not registered for type \"long\""},
        {"long x; x.nosuch::Zap()", 1, "Unknown type \"nosuch\""},
        {"long f(,) { }", 1, "Empty parameter declaration"},
        {"long f(long a,) { }", 1, "Empty parameter declaration"},
        {"long f(a) { }", 1, "Invalid parameter declaration"},
        {"long f(long = 3) { }", 1, "Missed parameter name in expression"},
        {"long f() { } long f() { }", 1, "Function \"f\" has been already declared"},
        {"return 5", 1, "Command \"return\" can be used only inside functions"},
        {"long f() { return; }", 1, "Function must return a value of type \"long\""},
        {"void g() { return 1; }", 1, "Function of type \"void\" cannot return a value"},
        {"void g() { } long x = g()", 1, "Cannot assign a void operand: x(long)=#"},
        {"if x", 1, "Invalid syntax: open bracket has been missed"},
        {"if (x", 1, "Invalid syntax: close bracket has been missed"},
        {"if ()", 1, "Empty conditional expression"},
        {"long a; long b; long c; if (a) if (b) c = 1", 1, "Command \"if\" cannot follow \"if\", use block: { if...}"},
        {"long format; if (format) format = 1", 1, "Command \"for\" cannot follow \"if\", use block: { for...}"},
        {"long a; while (a) if (a) a = 1", 1, "Command \"if\" cannot follow \"for\", use block: { if...}"},
        {"long a; if (a) a = 1; else if (a) a = 2", 1, "Command \"if\" cannot follow \"else\", use block: { if...}"},
        {"{ else x }", 1, "\"else\" without \"if\""},
        {"long a; if (a) a = 1; else", 1, "Empty \"else\" block"},
        {"break", 1, "Command \"break\" can be used only inside loops"},
        {"long i; for (;;) { void g() { continue; } }", 1, "Command \"continue\" can be used only inside loops"},
        {"long i; for (;;) { break x }", 1, "No arguments are expected in \"break\""},
        {"for (;;;) x", 1, "Invalid syntax"},
        {"for (;) x", 1, "Invalid syntax"},
        {"catch (string m, long c) { return true; } catch (string m, long c) { return true; }", 1,
         "Function \"___CATCH_EXCEPTION_FUNC_\" has been already declared"},
        {"class P(long v) { long x = v; } class P { }", 1, "Class 'P' has been already registered"},
        {"class long { }", 1, "Class 'long' has been already registered"},
        {"class Q", 1, "Invalid class declaration: no class block found"},
    };
    const std::vector<SRunResult> runs = RunScripts(Sources(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const SRunResult& run = runs[i];
        // Texts ending in '#' are compared only up to the '#', as a prefix of the output. Every
        // other case must match the expected output exactly.
        const std::string expected = CompileFailure(c.source, c.code, c.text);
        if (std::string(c.text).back() == '#')
            EXPECT_EQ(run.output.rfind(expected.substr(0, expected.find('#')), 0), 0u) << run.output;
        else
            EXPECT_EQ(run.output, expected) << c.source;
        EXPECT_EQ(run.exitCode, 1) << c.source;
    }
}

TEST(ScriptRunFunctions, RunTimeErrors) {
    const SRunResult run = RunScript("throw(\"custom\", 9);");
    // An uncaught throw prints its ErrorLine with the thrown code 9.
    EXPECT_EQ(run.output, ErrorLine(9, "custom"));
    const SRunResult quit = RunScript("catch (string m, long c) { quit; } throw(\"x\", 4);");
    // A failing catch function is traced and leaves the failure unhandled.
    EXPECT_EQ(quit.output, "#0:1|!!! Error in ___CATCH_EXCEPTION_FUNC_: \r\n" + ErrorLine(4, "x"));
}

// --- in-process ------------------------------------------------------------------------

class FunctionTest : public ScriptTest {
protected:
    TPropertyListPtr Variable(const std::string& name) { return m_program->GetVariables()->FindProperty(name); }
    // The true flag searches only the program's own scope. The dynamic_cast yields null if the
    // entry is not a script function.
    CFunction* Function(const std::string& name) {
        return dynamic_cast<CFunction*>(m_program->FindSubBlock(name, true));
    }
    static TPropertyListPtr Long(int32_t value, const std::string& name = std::string()) {
        auto list = std::make_shared<SPropertyList>(std::make_shared<dez::CLongDataContainer>(), name);
        list->SetLongUnlocked(value);
        return list;
    }
    // A list with no data container and an empty name. It serves as the in and out parameter lists
    // of method calls.
    static TPropertyListPtr NewList() {
        return std::make_shared<SPropertyList>(std::shared_ptr<dez::CDataContainer>(), std::string());
    }
};

TEST_F(FunctionTest, CallHandsOutTheOneResultList) {
    ASSERT_TRUE(CompileText("long f(long a, long b = 2) { return a + b; }")) << m_error.GetText();
    CFunction* f = Function("f");
    ASSERT_NE(f, nullptr);
    // The function's name carries its return type and is written with empty parentheses.
    EXPECT_EQ(f->GetName(), std::string("function long f()"));
    dez::TPropertyListHolder first, second;
    // Positions past the arguments are not touched; an empty one takes the default.
    ASSERT_TRUE(f->Call({Long(7)}, first, &m_error)) << m_error.GetText();
    // With only a passed, the result 7 shows b contributed 0: its default of 2 was not applied to
    // an untouched position.
    EXPECT_EQ(SPropertyList::GetLong(first.GetObject()), 7);
    ASSERT_TRUE(f->Call({Long(7), nullptr}, first, &m_error)) << m_error.GetText();
    // An explicit null slot takes b's default: 7 + 2 = 9.
    EXPECT_EQ(SPropertyList::GetLong(first.GetObject()), 9);
    // An empty slot without default keeps the last value.
    ASSERT_TRUE(f->Call({nullptr, Long(5)}, second, &m_error));
    // Both holders get the same result list object, so a later call overwrites the value an
    // earlier holder sees. Here a keeps 7 and b = 5 gives 12.
    EXPECT_EQ(first.GetObject(), second.GetObject());
    EXPECT_EQ(SPropertyList::GetLong(first.GetObject()), 12);
    m_error.Clear();
    // Passing more arguments than parameters fails, and the message names the function and both
    // counts.
    EXPECT_FALSE(f->Call({Long(1), Long(2), Long(3)}, first, &m_error));
    EXPECT_EQ(m_error.GetTextString(),
              "Run time error in \"function long f()\": Number of passed parameters 3 is bigger than in function "
              "defined: 2");
}

TEST_F(FunctionTest, AMethodWrapperIsMadeOnce) {
    ASSERT_TRUE(CompileText("string s = \"ab\"; long a = s.Size(); long b = s.Size()")) << m_error.GetText();
    std::set<std::string> names;
    m_program->GetSubBlockNames(names);
    // Two calls of s.Size() share one wrapper, registered as "string::Size".
    EXPECT_EQ(names.count("string::Size"), 1u);
    ASSERT_TRUE(Run());
    // b is 2, the length of "ab".
    EXPECT_EQ(SPropertyList::GetLong(Variable("b")), 2);
}

TEST_F(FunctionTest, AScriptFunctionAsAMethod) {
    ASSERT_TRUE(CompileText("long f(long a, long b = 2) { return a + b; } void g() { }")) << m_error.GetText();
    CFunctionCallMethod method(Function("f"));
    auto object = Long(0, "obj");
    auto in = NewList(), out = NewList();
    // The adapter reads arguments by parameter name from the in list. A missing "a" fails, naming
    // the object "obj" and the function.
    EXPECT_FALSE(method.Invoke(*object, *in, *out, &m_error));
    EXPECT_EQ(m_error.GetTextString(), "Unknown parameter 'a' in function call obj.f");
    m_error.Clear();
    in->AddProperty("a", Long(1));
    in->AddProperty("b", std::make_shared<SPropertyList>(std::make_shared<dez::CLongDataContainer>(), "b"));
    ASSERT_TRUE(method.Invoke(*object, *in, *out, &m_error)) << m_error.GetText();
    // With a = 1 and b passed as a new long list, the result 3 equals 1 plus b's default 2. It is
    // stored under kResultName in out.
    EXPECT_EQ(SPropertyList::GetLong(out->FindProperty(dez::dynclass::kResultName)), 3);
    CFunctionCallMethod voidMethod(Function("g"));
    auto voidOut = NewList();
    ASSERT_TRUE(voidMethod.Invoke(*object, *NewList(), *voidOut, &m_error));
    // A void script function adds nothing to the out list.
    EXPECT_EQ(voidOut->GetPropertiesCount(), 0u);
}

// A method whose result is a branch of two children.
class CBranchResult : public dez::dynclass::CDynamicClassMethod {
public:
    // The method's result type is "branch".
    CBranchResult() : CDynamicClassMethod("branch") {}
    bool Execute(SPropertyList&, SPropertyList&, SPropertyList& out, CError&) override {
        // The result is a new branch under kResultName in out, with two long children.
        TPropertyListPtr branch = out.AddBranch(dez::dynclass::kResultName);
        branch->AddPropertyOfType("one", "long");
        branch->AddPropertyOfType("two", "long");
        return true;
    }
};

TEST_F(FunctionTest, MethodWrappers) {
    // The wrapper is registered in the program under "type::method", here "long::Parts".
    auto* wrapper = m_program->CreateMethodCallWrapper(*m_program, "Parts", "long", "branch", &m_error);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(m_program->FindSubBlock("long::Parts", true), wrapper);
    wrapper->SetMethod(std::make_shared<CBranchResult>());
    // Executing before SetObject fails with "NULL function object".
    EXPECT_FALSE(wrapper->Execute(m_error));
    EXPECT_EQ(m_error.GetTextString(), "NULL function object");
    m_error.Clear();
    wrapper->SetObject(Long(1));
    ASSERT_TRUE(wrapper->Execute(m_error)) << m_error.GetText();
    // The wrapper's result is the branch built by CBranchResult, so it has the two children.
    EXPECT_EQ(wrapper->GetResult()->GetPropertiesCount(), 2u);
    EXPECT_NE(wrapper->GetResult()->FindProperty("two"), nullptr);
}

TEST_F(FunctionTest, ClassInstancesThroughTheReflectionLayer) {
    ASSERT_TRUE(CompileText("class P(long v) { long x = v; long Add(long d) { x += d; return x; } }\nP p = P(4)"))
        << m_error.GetText();
    ASSERT_TRUE(Run()) << m_error.GetText();
    // A top-level script class is registered as "Script@" plus its name, with its members and an
    // Initialize method alongside the declared ones.
    auto* desc = dez::dynclass::CClassDesc::FindClass("Script@P");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->GetMembers().count("x"), 1u);
    EXPECT_TRUE(desc->GetMethods().count("Initialize"));
    EXPECT_TRUE(desc->GetMethods().count("Add"));
    TPropertyListPtr p = Variable("p");
    auto in = NewList();
    in->AddProperty("d", Long(3));
    dez::CVirtualObject<SPropertyList> out;
    ASSERT_TRUE(dez::dynclass::CallMethod(*p, "Add", *in, out, &m_error)) << m_error.GetText();
    // CallMethod runs the script's Add on p: x goes from 4 to 7, the result is 7, and x stays 7 on
    // the instance afterwards.
    EXPECT_EQ(SPropertyList::GetLong(out.GetObject().FindProperty(dez::dynclass::kResultName)), 7);
    EXPECT_EQ(SPropertyList::GetLong(p->FindProperty("x")), 7);

    // Clearing the program removes its classes; a new compilation declares them again.
    m_program->Clear(true);
    EXPECT_EQ(dez::dynclass::CClassDesc::FindClass("Script@P"), nullptr);
    ASSERT_TRUE(CompileText("class P { long y; }")) << m_error.GetText();
    ASSERT_NE(dez::dynclass::CClassDesc::FindClass("Script@P"), nullptr);
    // An instance that outlives its program fails instead of running code that is gone.
    m_program.reset();
    EXPECT_FALSE(dez::dynclass::CallMethod(*p, "Add", *in, out, &m_error));
    // After the program is destroyed, the instance's method fails with this message instead of
    // running.
    EXPECT_EQ(m_error.GetTextString(), "The script function of this method has been removed with its program");
}

TEST_F(FunctionTest, ClearingAnInstanceRunsItsClassBlock) {
    ASSERT_TRUE(CompileText("class Q { long n = 7; } class R(long v) { long n = v; }\nQ q; R r; r.n = 5")) << m_error.GetText();
    ASSERT_TRUE(Run()) << m_error.GetText();
    // Declaring q runs Q's class block, so n gets 7.
    EXPECT_EQ(SPropertyList::GetLong(Variable("q")->FindProperty("n")), 7);
    // R takes a parameter: its Initialize cannot run, the members stay.
    ASSERT_TRUE(Run()) << m_error.GetText();
    // r's n keeps the 5 assigned by the script across the second run.
    EXPECT_EQ(SPropertyList::GetLong(Variable("r")->FindProperty("n")), 5);
}

TEST_F(FunctionTest, NestedClassesHaveTheirBlocksName) {
    ASSERT_TRUE(CompileText("{ class P { long a; } }")) << m_error.GetText();
    auto* block = dynamic_cast<CBlock*>(m_program->GetCommands().front().get());
    ASSERT_NE(block, nullptr);
    // A class declared inside a nested block is registered as "Script/", then the block's name,
    // then "@P". That block name begins with "block_".
    EXPECT_NE(dez::dynclass::CClassDesc::FindClass("Script/" + block->GetBlockName() + "@P"), nullptr);
    EXPECT_EQ(block->GetBlockName().rfind("block_", 0), 0u);
}

TEST_F(FunctionTest, EachMethodsHolderHasAClassOfItsOwn) {
    dez::script::CMethodsHolder first("script"), second("script");
    ASSERT_NE(first.GetRoot(), nullptr);
    ASSERT_NE(second.GetRoot(), nullptr);
    // Two holders with the same root name still get distinct class names, both beginning with the
    // shown prefix.
    EXPECT_NE(first.GetClassName(), second.GetClassName());
    EXPECT_EQ(first.GetClassName().rfind("dez::script::CMethodsHolder::CScriptRoot_", 0), 0u) << first.GetClassName();
    EXPECT_EQ(first.GetRoot()->PeekName(), "script");
    // The root carries the name passed in and holds exactly one business object.
    EXPECT_EQ(first.GetRoot()->GetBusinessObjects().size(), 1u);
}

} // namespace
} // namespace script_test
