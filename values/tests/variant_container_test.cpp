// The "VARIANT" container: conversions, byte forms, arrays, equality.
#include "platform/com_error.h"
#include "platform/safearray.h"
#include "values/scalar_containers.h"
#include "values/tests/values_fixture.h"
#include "values/variant_container.h"

namespace values_test {
namespace {

using hul::CVARIANTDataContainer;

// Registers the "VARIANT" type after the base set-up, so each test starts with an application
// whose registry knows it.
class VariantContainer : public ValuesTest {
protected:
    void SetUp() override {
        ValuesTest::SetUp();
        hul::RegisterVARIANTDataType();
    }
};

// Returns the container as its base type, so that == picks the operator taking any container and
// not an overload for the concrete type.
const dez::CDataContainer& Base(const dez::CDataContainer& c) { return c; }

// Replacing m_app builds a new application with its own registry, which lacks the type registered
// in SetUp, so creating "VARIANT" then fails.
TEST_F(VariantContainer, OnlyKnownOnceRegistered) {
    EXPECT_STREQ(Make("VARIANT")->GetTypeName(), "VARIANT");
    m_app = std::make_unique<dez::application::CApplication>();
    EXPECT_EQ(ThrownText([] { dez::CreateDataContainer("VARIANT"); }), "Unknown data type <VARIANT>");
}

// Each case sets a value, checks its VARTYPE and byte form, reads that form into a fresh
// container, and writes it again. The round trip must consume every byte and give the same bytes.
// The last case shows FromString replacing a held long with a BSTR.
TEST_F(VariantContainer, FormsOfTheScalars) {
    struct {
        std::function<void(CVARIANTDataContainer&)> set;
        const char* bytes;
        VARTYPE vt;
    } const cases[] = {
        {[](CVARIANTDataContainer&) {}, "00 00 00", VT_EMPTY},
        {[](CVARIANTDataContainer& c) { c.SetLong(7); }, "03 00 07 00 00 00", VT_I4},
        {[](CVARIANTDataContainer& c) { c.SetDouble(2.5); }, "05 00 00 00 00 00 00 00 04 40", VT_R8},
        {[](CVARIANTDataContainer& c) { c.SetBool(true); }, "0B 00 01", VT_BOOL},
        {[](CVARIANTDataContainer& c) { c.FromString("abc"); }, "08 00 'abc' 00", VT_BSTR},
        {[](CVARIANTDataContainer& c) { c.SetLong(7); c.FromString("x"); }, "08 00 'x' 00", VT_BSTR},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bytes);
        CVARIANTDataContainer c;
        k.set(c);
        EXPECT_EQ(c.GetVariant().vt, k.vt);
        EXPECT_EQ(Form(c), Bytes(k.bytes));
        CVARIANTDataContainer back;
        EXPECT_EQ(ReadForm(back, Bytes(k.bytes)), Bytes(k.bytes).size());
        EXPECT_EQ(back.GetVariant().vt, k.vt);
        EXPECT_EQ(Form(back), Bytes(k.bytes));
    }
}

// A fresh container reads as 0, 0.0, false and "". Text "abc" fails both numeric reads with
// different messages, because GetLong converts through the platform while GetDouble parses the
// text itself. That is also why "2,5" is accepted as 2.5.
TEST_F(VariantContainer, FreshAndConversions) {
    CVARIANTDataContainer c;
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(c.GetLong(), 0);
    EXPECT_EQ(c.GetDouble(), 0.0);
    EXPECT_FALSE(c.GetBool());
    EXPECT_EQ(c.ToString(), "");
    c.SetLong(7);
    EXPECT_EQ(c.GetDouble(), 7.0);
    EXPECT_TRUE(c.GetBool());
    EXPECT_EQ(c.ToString(), "7");
    c.FromString("abc");
    EXPECT_EQ(ThrownText([&] { c.GetLong(); }).rfind("Invalid data conversion to <long> from variant_t: ", 0), 0u);
    EXPECT_THROW(c.GetLong(), hul::ExInvalidConversion);
    EXPECT_EQ(ThrownText([&] { c.GetDouble(); }), "Cannot convert \"abc\" to double");
    c.FromString("2,5");
    EXPECT_EQ(c.GetDouble(), 2.5);
    dez::CLongDataContainer one;
    // Compound operators are not supported for this type and throw instead of changing c.
    EXPECT_EQ(ThrownText([&] { c += one; }), "Operator is not supported for type \"VARIANT\"");
    c.Clear();
    EXPECT_TRUE(c.IsEmpty());
}

// The value goes through a variant date and back: 1709629507123 comes back as 1709629507000, so
// the last three digits are lost.
TEST_F(VariantContainer, TimesDropTheirMilliseconds) {
    CVARIANTDataContainer c;
    c.SetTime(1709629507123);
    EXPECT_EQ(c.GetVariant().vt, VT_DATE);
    EXPECT_EQ(c.GetTime(), 1709629507000);
}

// Any nonzero bool byte, such as 05, reads as VARIANT_TRUE.
TEST_F(VariantContainer, ReadingConvertsToTheTypeRead) {
    CVARIANTDataContainer c;
    EXPECT_EQ(ReadForm(c, Bytes("0B 00 05")), 3u);
    EXPECT_EQ(c.GetVariant().vt, VT_BOOL);
    EXPECT_EQ(c.GetVariant().boolVal, VARIANT_TRUE);
    // What was held before (a bool here) does not change the value read.
    EXPECT_EQ(ReadForm(c, Bytes("02 00 2A 00 00 00")), 6u);
    // The I2 label is kept: the four bytes are read as an I4 of 42, which is then changed back to
    // VT_I2.
    EXPECT_EQ(c.GetVariant().vt, VT_I2);
    EXPECT_EQ(c.GetLong(), 42);
    // Outside bytes: short input fails clearly and changes nothing; an odd
    // VARTYPE gives some value.
    EXPECT_EQ(ThrownText([&] { ReadForm(c, Bytes("03 00 01")); }), "Invalid deserialization");
    EXPECT_EQ(c.GetLong(), 42);
    EXPECT_EQ(ThrownText([&] { ReadForm(c, Bytes("08 00 'ab'")); }), "Invalid deserialization");
    // This count is more than the remaining bytes can hold at three bytes per element, so the read
    // stops before allocating anything.
    EXPECT_EQ(ThrownText([&] { ReadForm(c, Bytes("03 20 00 CA 9A 3B")); }), "Invalid deserialization");
    EXPECT_EQ(ThrownText([&] { ReadForm(c, Bytes("03 20 FF FF FF FF")); }), "Unrealistic buffer size 4294967295");
    // An unknown VARTYPE takes the text branch: 'x' and its NUL are read, and the result is then
    // changed to that VARTYPE.
    EXPECT_EQ(ReadForm(c, Bytes("FF 0F 'x' 00")), 4u);
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += Bytes("0C 20 01 00 00 00");
    // Each group opens one more nested VARIANT array. The nesting guard rejects the depth before
    // the stack runs out.
    EXPECT_EQ(ThrownText([&] { ReadForm(c, deep); }), "Invalid deserialization");
}

// Two I4 elements, each written with its own VARTYPE. Reading builds a zero-based vector with
// bounds 0 and 1, and writing gives the same bytes back.
TEST_F(VariantContainer, ArraysOfI4) {
    const std::string bytes = Bytes("03 20 02 00 00 00 03 00 01 00 00 00 03 00 02 00 00 00");
    CVARIANTDataContainer c;
    EXPECT_EQ(ReadForm(c, bytes), bytes.size());
    const VARIANT& v = c.GetVariant();
    ASSERT_EQ(v.vt, VT_ARRAY | VT_I4);
    LONG lower = -1;
    LONG upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 1);
    LONG index = 1;
    LONG second = 0;
    SafeArrayGetElement(v.parray, &index, &second);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(Form(c), bytes);
    // Bool arrays are read as 32-bit integers and written as VT_INT elements.
    const std::string flags = Bytes("0B 20 01 00 00 00 0B 00 01");
    EXPECT_EQ(ReadForm(c, flags), flags.size());
    // The true element becomes VT_INT −1 on reading, so it is written as VT_INT with four FF
    // bytes.
    EXPECT_EQ(Form(c), Bytes("0B 20 01 00 00 00 16 00 FF FF FF FF"));
}

// A vector with lower bound 1 is refused by the writer. Since the form is built in a separate
// buffer, Write returns false and the buffer stays empty.
TEST_F(VariantContainer, AnArrayThatCannotBeWrittenAppendsNothing) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreateVector(VT_I4, 1, 2);  // lower bound 1
    CVARIANTDataContainer c;
    c.SetVariant(v);
    VariantClear(&v);
    QBuffer buffer;
    EXPECT_FALSE(c.Write(buffer));
    EXPECT_EQ(buffer.GetSize(), 0u);
}

// Equality converts the other container to a VARIANT first: a long gives VT_I4 and a string gives
// VT_BSTR. The comparison is by type as well, so 5 and 5.0 differ, and so do the I4 5 and the text
// "5".
TEST_F(VariantContainer, EqualityAndAssign) {
    CVARIANTDataContainer five;
    five.SetLong(5);
    dez::CLongDataContainer l5;
    l5.SetLong(5);
    dez::CDoubleDataContainer d5;
    d5.SetDouble(5.0);
    auto s5 = Make("string");
    s5->FromString("5");
    EXPECT_TRUE(five == Base(l5));
    EXPECT_FALSE(five == Base(d5));
    EXPECT_FALSE(five == *s5);
    CVARIANTDataContainer text;
    text.FromString("5");
    EXPECT_TRUE(text == *s5);

    CVARIANTDataContainer copy;
    EXPECT_TRUE(copy.Assign(five));
    EXPECT_EQ(copy.GetVariant().vt, VT_I4);
    EXPECT_TRUE(copy == Base(five));
    // Assign accepts only another VARIANT container. AssignDataContainerValue then still gives
    // copy the value, here as the text "5".
    EXPECT_FALSE(copy.Assign(l5));
    dez::AssignDataContainerValue(copy, l5);
    EXPECT_EQ(copy.GetVariant().vt, VT_BSTR);
    EXPECT_EQ(copy.ToString(), "5");

    // Arrays have no equality rule on the platform.
    CVARIANTDataContainer array;
    ReadForm(array, Bytes("03 20 00 00 00 00"));
    EXPECT_THROW((void)(array == Base(array)), _com_error);
}

} // namespace
} // namespace values_test
