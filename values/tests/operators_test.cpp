// Arithmetic and comparison operators of the containers, as tables.
#include <cmath>
#include <limits>

#include "values/scalar_containers.h"
#include "values/tests/values_fixture.h"

namespace values_test {
namespace {

// The five compound operators that ApplyOp dispatches to.
enum class EOp { Add, Sub, Mul, Div, Mod };

// One arithmetic case; result is checked even after a throw, and code is 0 when nothing is thrown.
struct SArithmetic {
    const char* type;
    const char* value;
    EOp op;
    const char* rhsType;
    const char* rhs;
    const char* result;   // text of the left-hand container afterwards
    const char* error;    // thrown text, or null
    uint32_t code;
};

// Long is 32-bit and wraps (2147483647 + 1 gives -2147483648; 65536 * 65536 = 2^32 gives 0); -7 /
// 2 truncates to -3 with -7 % 2 = -1; minimum / -1 keeps the minimum and % gives 0; the right side
// is read as the left's type, so "12abc" adds 0 and 2.9 adds 2; dividing by zero throws 525 and
// leaves the left value as it was.
const SArithmetic kArithmetic[] = {
    {"long", "2147483647", EOp::Add, "long", "1", "-2147483648", nullptr, 0},
    {"long", "-2147483648", EOp::Sub, "long", "1", "2147483647", nullptr, 0},
    {"long", "65536", EOp::Mul, "long", "65536", "0", nullptr, 0},
    {"long", "-7", EOp::Div, "long", "2", "-3", nullptr, 0},
    {"long", "-7", EOp::Mod, "long", "2", "-1", nullptr, 0},
    {"long", "7", EOp::Add, "string", "12abc", "7", nullptr, 0},
    {"long", "7", EOp::Add, "double", "2.9", "9", nullptr, 0},
    {"long", "7", EOp::Div, "long", "0", "7", "Divide by zero", 525},
    {"long", "7", EOp::Mod, "long", "0", "7", "Divide by zero", 525},
    {"long", "-2147483648", EOp::Div, "long", "-1", "-2147483648", nullptr, 0},
    {"long", "-2147483648", EOp::Mod, "long", "-1", "0", nullptr, 0},
    {"int64", "9223372036854775807", EOp::Add, "long", "1", "-9223372036854775808", nullptr, 0},
    {"int64", "4294967296", EOp::Mul, "int64", "4294967296", "0", nullptr, 0},
    {"int64", "-9", EOp::Mod, "int64", "4", "-1", nullptr, 0},
    {"int64", "5", EOp::Div, "int64", "0", "5", "Divide by zero", 525},
    {"int64", "5", EOp::Mod, "string", "0", "5", "Divide by zero", 525},
    {"int64", "-9223372036854775808", EOp::Div, "int64", "-1", "-9223372036854775808", nullptr, 0},
    {"int64", "-9223372036854775808", EOp::Mod, "int64", "-1", "0", nullptr, 0},
    {"double", "1.5", EOp::Add, "long", "2", "3.5", nullptr, 0},
    {"double", "1", EOp::Div, "double", "4", "0.25", nullptr, 0},
    {"double", "1.5", EOp::Mod, "double", "1", "1.5", "Operator is not supported for type \"double\"", 1},
    {"string", "abc", EOp::Add, "long", "5", "abc5", nullptr, 0},
    {"string", "abc", EOp::Sub, "long", "5", "abc", "Operator is not supported for type \"string\"", 1},
    {"bool", "true", EOp::Add, "bool", "true", "true", "Operator is not supported for type \"bool\"", 1},
    {"char", "a", EOp::Add, "long", "1", "a", "Operator is not supported for type \"char\"", 1},
    {"uid", "", EOp::Add, "long", "1", "{00000000-0000-0000-0000-000000000000}",
     "Operator is not supported for type \"uid\"", 1},
    {"void", "", EOp::Mul, "long", "1", "", "Operator is not supported for type \"void\"", 1},
    {"branch", "", EOp::Add, "long", "1", "", "Operator is not supported for type \"branch\"", 1},
    {"array", "", EOp::Add, "long", "1", "", "Operator is not supported for type \"array\"", 1},
    {"record", "", EOp::Add, "long", "1", "\r\n\r\n", "Operator is not supported for type \"record\"", 1},
    {"buffer", "ab", EOp::Add, "long", "1", "ab", "Operator is not supported for type \"buffer\"", 1},
};

// The compound operators act on the base container type, so the left container's type decides what
// each case does.
void ApplyOp(dez::CDataContainer& c, EOp op, const dez::CDataContainer& rhs) {
    switch (op) {
    case EOp::Add: c += rhs; break;
    case EOp::Sub: c -= rhs; break;
    case EOp::Mul: c *= rhs; break;
    case EOp::Div: c /= rhs; break;
    case EOp::Mod: c %= rhs; break;
    }
}

class Operators : public ValuesTest {};

TEST_F(Operators, ArithmeticTable) {
    for (const SArithmetic& k : kArithmetic) {
        // The operator appears in the trace as its enum number, Add 0 through Mod 4.
        SCOPED_TRACE(std::string(k.type) + " " + k.value + " op " + std::to_string(static_cast<int>(k.op)) + " " +
                     k.rhs);
        auto c = Make(k.type);
        c->FromString(k.value);
        auto rhs = Make(k.rhsType);
        rhs->FromString(k.rhs);
        uint32_t code = 0;
        // ThrownText yields the thrown text and fills in its code, or "" and 0 when nothing was
        // thrown.
        const std::string thrown = ThrownText([&] { ApplyOp(*c, k.op, *rhs); }, &code);
        EXPECT_EQ(thrown, k.error ? k.error : "");
        EXPECT_EQ(code, k.code);
        // Checked after a throw as well, so a failed operation must leave the left value
        // unchanged.
        EXPECT_EQ(c->ToString(), k.result);
    }
}

TEST_F(Operators, DateAndVoidAddThrowWithTheirTypeName) {
    // Adding a long to each of these types throws a message naming that type.
    for (const char* type : {"date", "void", "uid"}) {
        auto c = Make(type);
        dez::CLongDataContainer one;
        EXPECT_EQ(ThrownText([&] { *c += one; }), std::string("Operator is not supported for type \"") + type + "\"");
    }
}

// One comparison case and the expected results of the five operators.
struct SCompare {
    const char* type;
    const char* left;
    const char* rhsType;
    const char* right;
    // <, >, <=, >=, ==
    bool lt, gt, le, ge, eq;
};

// Int64 4294967297 (2^32 + 1) stays above long 1, so the comparison is not cut to 32 bits; a date
// one second after the start of 1970 equals long 1000, so the long's time counts in thousandths of
// a second.
const SCompare kCompare[] = {
    {"string", "abc", "string", "abd", true, false, true, false, false},
    {"string", "abc", "string", "ab", false, true, false, true, false},
    {"string", "5", "long", "5", false, false, true, true, true},
    {"string", "\xe9", "string", "z", false, true, false, true, false}, // bytes compare unsigned
    {"long", "-1", "long", "1", true, false, true, false, false},
    {"long", "10", "string", "9", false, true, false, true, false},
    {"long", "5", "double", "5.9", false, false, true, true, true}, // the other's GetLong
    {"int64", "4294967297", "long", "1", false, true, false, true, false},
    {"double", "0.5", "double", "0.25", false, true, false, true, false},
    {"bool", "true", "string", "true", false, false, true, true, true},
    {"bool", "false", "long", "1", true, false, true, false, false},
    {"char", "a", "string", "b", true, false, true, false, false},
    {"void", "", "string", "", false, false, true, true, true},
    {"uid", "", "uid", "", false, false, true, true, true},
    {"date", "19700101 000001", "long", "1000", false, false, true, true, true}, // the long's GetTime
    {"date", "19700101 000002", "date", "19700101 000001", false, true, false, true, false},
};

TEST_F(Operators, ComparisonTable) {
    for (const SCompare& k : kCompare) {
        SCOPED_TRACE(std::string(k.type) + " " + k.left + " vs " + k.rhsType + " " + k.right);
        auto a = Make(k.type);
        a->FromString(k.left);
        auto b = Make(k.rhsType);
        b->FromString(k.right);
        // All six operators are checked, with != expected as the exact negation of ==.
        EXPECT_EQ(*a < *b, k.lt);
        EXPECT_EQ(*a > *b, k.gt);
        EXPECT_EQ(*a <= *b, k.le);
        EXPECT_EQ(*a >= *b, k.ge);
        EXPECT_EQ(*a == *b, k.eq);
        EXPECT_EQ(*a != *b, !k.eq);
    }
}

// NaN reads as the lowest value of each integer type, as true, and as not empty.
TEST_F(Operators, NaNIsUnequalToItselfAndNotEmpty) {
    dez::CDoubleDataContainer nan;
    nan.SetDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_FALSE(nan < nan);
    EXPECT_FALSE(nan >= nan);
    EXPECT_FALSE(nan.IsEmpty());
    EXPECT_TRUE(nan.GetBool());
    EXPECT_EQ(nan.GetLong(), INT32_MIN);
    EXPECT_EQ(nan.GetTime(), INT64_MIN);
}

TEST_F(Operators, BoolKeepsTheByteItRead) {
    dez::CBoolDataContainer two;
    // Reading the one-byte form "02" consumes one byte and keeps the 2 as read, so it is written
    // back unchanged.
    EXPECT_EQ(ReadForm(two, Bytes("02")), 1u);
    EXPECT_EQ(two.ToString(), "true");
    EXPECT_TRUE(two.GetBool());
    EXPECT_EQ(Form(two), Bytes("02"));
    dez::CBoolDataContainer yes;
    yes.SetBool(true);
    // Comparison uses the stored byte, not its truth: the 2 differs from, and sorts above, a true
    // set through SetBool.
    EXPECT_FALSE(two == yes);
    EXPECT_TRUE(two > yes);
}

} // namespace
} // namespace values_test
