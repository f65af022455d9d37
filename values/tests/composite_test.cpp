// Arrays, records, buffers, variants and attribute containers.
#include "values/composite_containers.h"
#include "values/scalar_containers.h"
#include "values/tests/values_fixture.h"

namespace values_test {
namespace {

using dez::CArrayDataContainer;
using dez::CAttrDataContainer;
using dez::CBufferDataContainer;
using dez::CDataContainer;
using dez::CRecordDataContainer;
using dez::CVariantDataContainer;

class Composite : public ValuesTest {};

// The right-hand side as the interface: comparisons are the left side's
// virtual operator, so two concrete classes would be ambiguous in C++20.
const CDataContainer& Base(const CDataContainer& c) { return c; }

// Builds a container of the named type through Make and fills it from text.
std::shared_ptr<CDataContainer> Value(const char* type, const char* text) {
    auto c = Make(type);
    c->FromString(text);
    return c;
}

// An array's text joins its elements' text with ";". Its form stores each element's type name, so
// reading it back recreates a long and a string.
TEST_F(Composite, ArrayTextAndBytes) {
    CArrayDataContainer array;
    array.m_elements = {Value("long", "1"), Value("string", "x")};
    EXPECT_EQ(array.ToString(), "1;x");
    const std::string bytes = Bytes("02 00 00 00 6C 6F 6E 67 00 01 00 00 00 73 74 72 69 6E 67 00 78 00");
    EXPECT_EQ(Form(array), bytes);
    CArrayDataContainer back;
    back.m_elements.push_back(Value("long", "9")); // replaced by the read
    // ReadForm returns the number of bytes consumed, which must be the whole form.
    EXPECT_EQ(ReadForm(back, bytes), bytes.size());
    ASSERT_EQ(back.m_elements.size(), 2u);
    EXPECT_STREQ(back.m_elements[0]->GetTypeName(), "long");
    EXPECT_EQ(back.m_elements[0]->GetLong(), 1);
    EXPECT_STREQ(back.m_elements[1]->GetTypeName(), "string");
    EXPECT_EQ(back.ToString(), "1;x");
}

TEST_F(Composite, ArrayTextShowsAtMost102Elements) {
    struct {
        size_t count;
        std::string tail;
    } const cases[] = {{0, ""}, {102, ";1"}, {105, ";1;...and 3 elements..."}};
    for (const auto& k : cases) {
        CArrayDataContainer array;
        for (size_t i = 0; i < k.count; ++i)
            array.m_elements.push_back(Value("long", "1"));
        const std::string text = array.ToString();
        SCOPED_TRACE(k.count);
        ASSERT_GE(text.size(), k.tail.size());
        EXPECT_EQ(text.substr(text.size() - k.tail.size()), k.tail);
        // Counting '1' characters counts the shown elements: 105 elements give 102, since the
        // note's digit is 3.
        EXPECT_EQ(std::count(text.begin(), text.end(), '1'), static_cast<long>(std::min<size_t>(k.count, 102)));
    }
}

// Assign copies each element into a new container, so the copy's pointers differ. Equality
// compares element identity, so the copy is unequal while the array equals itself.
TEST_F(Composite, ArrayEqualityIsIdentityAndAssignIsDeep) {
    CArrayDataContainer array;
    array.m_elements = {Value("long", "1")};
    CArrayDataContainer copy;
    ASSERT_TRUE(copy.Assign(array));
    EXPECT_EQ(copy.ToString(), "1");
    EXPECT_NE(copy.m_elements[0], array.m_elements[0]);
    EXPECT_FALSE(copy == array);
    EXPECT_TRUE(array == array);
    CVariantDataContainer wrapper;
    wrapper.SetInner(new CArrayDataContainer());
    static_cast<CArrayDataContainer*>(wrapper.GetInner())->m_elements = array.m_elements;
    // A variant wrapping an array with the same element pointers compares equal to the original.
    EXPECT_TRUE(array == Base(wrapper));
    // Empty arrays are equal; assigning another kind throws.
    EXPECT_TRUE(CArrayDataContainer() == CArrayDataContainer());
    dez::CLongDataContainer five;
    // Assigning from a long throws, and the array keeps its element.
    EXPECT_EQ(ThrownText([&] { array.Assign(five); }), "Cannot assign array to long");
    EXPECT_EQ(array.ToString(), "1");
}

// The buffer's GetLong gives 0 even after SetBool(true), while GetBool still gives true.
TEST_F(Composite, BufferValuesAndEquality) {
    CBufferDataContainer a;
    a.SetBool(true);
    EXPECT_EQ(a.GetLong(), 0);
    EXPECT_TRUE(a.GetBool());
    a.FromString("abc");
    // Text is stored with its NUL, so "abc" takes 4 bytes.
    EXPECT_EQ(a.GetBuffer().GetSize(), 4u);
    EXPECT_EQ(a.ToString(), "abc");
    CBufferDataContainer b;
    b.FromString("ab");
    EXPECT_FALSE(a == b);
    auto text = Value("string", "abc");
    // A buffer compares equal to a string holding the same text.
    EXPECT_TRUE(a == *text);
    // A buffer takes another buffer; other values arrive as text with its NUL.
    EXPECT_TRUE(b.Assign(a));
    EXPECT_TRUE(a == b);
    dez::CLongDataContainer five;
    five.SetLong(5);
    dez::AssignDataContainerValue(b, five);
    // The long 5 arrives as the digit "5" and its NUL. After Clear, the form holds only a zero
    // size.
    EXPECT_EQ(Form(b), Bytes("02 00 00 00 '5' 00"));
    b.Clear();
    EXPECT_EQ(Form(b), Bytes("00 00 00 00"));
}

TEST_F(Composite, RecordTextCursorAndFields) {
    CRecordDataContainer record;
    const dez::SRecordFieldInit fields[] = {{"Name", "string"}, {"Size", "long"}, {nullptr, nullptr}};
    // A description of two fields ends with a null pair. For it RegisterField returns 1, and for
    // an empty description it returns -1.
    EXPECT_EQ(record.RegisterField(fields), 1);
    EXPECT_EQ(ThrownText([&] { record.GetRecord(-1); }),
              "CRecordDataContainer::GetRecord: Index -1 is out of range. Current number of records is 0");
    auto row = record.AddRecord(-1);
    row->GetField(0)->FromString("x");
    // Field lookup by name ignores case, so "SIZE" finds "Size". The duplicate check at 414 uses
    // the same rule, while type names are case-sensitive, so "Long" is unknown.
    row->GetFieldByName("SIZE")->SetLong(5);
    // The text begins with CRLF, then a header of field names joined by ";", then one line per
    // row.
    EXPECT_EQ(record.ToString(), "\r\nName;Size\r\nx;5\r\n");
    EXPECT_EQ(record.GetCursor(), 1);
    record.AddRecord(-1);
    EXPECT_EQ(record.GetCursor(), 1); // on the new row
    EXPECT_EQ(record.GetRecord(-1)->GetField(0)->ToString(), "");
    // The row has two fields, so index 2 is past the end.
    EXPECT_EQ(ThrownText([&] { row->GetField(2); }), "Index 2 is out of range, must be < 2");
    EXPECT_EQ(ThrownText([&] { row->GetFieldByName("Colour"); }), "Field Colour has not been found in the record set");
    EXPECT_EQ(ThrownText([&] { record.AddField("name", "long"); }), "Field name has been already defined");
    EXPECT_EQ(ThrownText([&] { record.AddField("Other", "Long"); }), "Unknown data type Long");
    EXPECT_EQ(ThrownText([&] { record.RegisterField(nullptr); }),
              "CRecordDataContainer::RegisterField: NULL fields description");
    const dez::SRecordFieldInit empty[] = {{nullptr, nullptr}};
    EXPECT_EQ(CRecordDataContainer().RegisterField(empty), -1);
}

TEST_F(Composite, RecordNextVisitsEveryRowOnce) {
    CRecordDataContainer record;
    record.AddField("N", "long");
    for (int i = 0; i < 3; ++i)
        record.AddRecord(-1)->GetField(0)->SetLong(i);
    EXPECT_TRUE(record.IsBeforeFirst());
    std::string seen;
    // Next moves from before the first row through each row in turn, and returns false after the
    // last.
    while (record.Next())
        seen += record.GetRecord(-1)->GetField(0)->ToString();
    EXPECT_EQ(seen, "012");
    EXPECT_TRUE(record.IsEof());
    // Inserting before the cursor keeps it on its row; an index past the rows appends.
    record.GetRecord(0);
    CRecordDataContainer other;
    other.AddField("N", "long");
    other.AddRecord(-1)->GetField(0)->SetLong(7);
    other.AddRecord(-1)->GetField(0)->SetLong(8);
    other.Next();
    other.Next(); // on 8
    // Inserting at 0 shifts the rows, but the cursor follows its row, so it still reads 8.
    other.AddRecord(0)->GetField(0)->SetLong(6);
    EXPECT_EQ(other.GetRecord(-1)->GetField(0)->GetLong(), 8);
    // Index 99 is past the three rows, so 9 is appended at the end.
    other.AddRecord(99)->GetField(0)->SetLong(9);
    EXPECT_EQ(other.ToString(), "\r\nN\r\n6\r\n7\r\n8\r\n9\r\n");
}

TEST_F(Composite, RecordFormRoundTripAndCopies) {
    CRecordDataContainer record;
    record.AddField("Name", "string");
    auto row = record.AddRecord(-1);
    row->GetField(0)->FromString("x");
    // A field added after a row gives that row its fresh value.
    record.AddField("Size", "long");
    // The existing row gets the new field's fresh value, 0.
    EXPECT_EQ(record.GetRecord(0)->GetField(1)->GetLong(), 0);
    const std::string bytes = Bytes("02 00 00 00 'Name' 00 'string' 00 'Size' 00 'long' 00 01 00 00 00 'x' 00 00 00 00 00");
    EXPECT_EQ(Form(record), bytes);
    CRecordDataContainer back;
    EXPECT_EQ(ReadForm(back, bytes), bytes.size());
    EXPECT_EQ(back.ToString(), "\r\nName;Size\r\nx;0\r\n");
    // A record read back from the same bytes is not equal to the one it came from, while a record
    // equals itself and two empty records are equal.
    EXPECT_FALSE(back == record);
    EXPECT_TRUE(record == record);
    EXPECT_TRUE(CRecordDataContainer() == CRecordDataContainer());

    CRecordDataContainer copy;
    EXPECT_TRUE(copy.Assign(record));
    EXPECT_EQ(copy.ToString(), record.ToString());
    dez::CLongDataContainer five;
    // Unlike an array, a record refuses a long by returning false instead of throwing.
    EXPECT_FALSE(copy.Assign(five));

    CRecordDataContainer target;
    target.AddField("size", "string");
    // CopyRecords matches fields by name, ignoring case. Size 0 lands in the string field "size",
    // and a null source adds nothing.
    target.CopyRecords(&record, -1);
    target.CopyRecords(nullptr, -1);
    EXPECT_EQ(target.ToString(), "\r\nsize\r\n0\r\n");
    CRecordDataContainer missing;
    missing.AddField("Colour", "string");
    // A target field with no match in the source makes the copy throw.
    EXPECT_EQ(ThrownText([&] { missing.CopyRecords(&record, -1); }),
              "Field Colour has not been found in the record set");
}

TEST_F(Composite, VariantTakesTheTypeOfTheSetter) {
    CVariantDataContainer v;
    // An empty variant reads as 0, "" and false, and reports itself as its value container.
    EXPECT_EQ(v.GetLong(), 0);
    EXPECT_EQ(v.ToString(), "");
    EXPECT_FALSE(v.GetBool());
    EXPECT_EQ(v.GetValueContainer(), &v);
    v.SetLong(5);
    EXPECT_STREQ(v.GetValueContainer()->GetTypeName(), "long");
    v.SetInt64(7);
    EXPECT_EQ(v.GetLong(), 5);
    v.FromString("5");
    // FromString replaces the inner value with a string, which then serves as the value container.
    EXPECT_STREQ(v.GetInner()->GetTypeName(), "string");
    EXPECT_EQ(v.GetValueContainer(), v.GetInner());
    v.SetInner(new dez::CInt64DataContainer());
    v.GetInner()->SetInt64((int64_t{1} << 33) + 1);
    EXPECT_EQ(v.GetInt64(), 1);
}

TEST_F(Composite, VariantOperatorsEqualityAndAssign) {
    CVariantDataContainer fresh;
    dez::CLongDataContainer five;
    five.SetLong(5);
    // += on an empty variant leaves it without an inner value. On a bool it throws, and on a long
    // 5 it adds to give 10.
    fresh += five;
    EXPECT_EQ(fresh.GetInner(), nullptr);
    CVariantDataContainer flag;
    flag.SetBool(true);
    EXPECT_EQ(ThrownText([&] { flag += five; }), "Operator is not supported for type \"bool\"");
    EXPECT_TRUE(fresh == CVariantDataContainer());
    // An empty variant equals another empty variant but not a long.
    EXPECT_FALSE(fresh == Base(five));
    CVariantDataContainer v;
    v.SetLong(5);
    EXPECT_TRUE(v == Base(five));
    v += five;
    EXPECT_EQ(v.GetLong(), 10);

    CVariantDataContainer typed;
    typed.SetLong(1);
    // A variant that already holds a long converts assigned text to long: "12" gives 12 and "abc"
    // gives 0.
    EXPECT_TRUE(typed.Assign(*Value("string", "12")));
    EXPECT_EQ(typed.GetLong(), 12);
    EXPECT_STREQ(typed.GetInner()->GetTypeName(), "long");
    typed.Assign(*Value("string", "abc"));
    EXPECT_EQ(typed.ToString(), "0");
    // An empty variant takes the source's type; an empty source gives nothing.
    CVariantDataContainer empty;
    // An empty source gives false. A double is taken with its type, and copying an empty variant
    // yields a string value.
    EXPECT_FALSE(empty.Assign(CVariantDataContainer()));
    EXPECT_TRUE(empty.Assign(*Value("double", "2.5")));
    EXPECT_STREQ(empty.GetInner()->GetTypeName(), "double");
    auto copy = dez::CopyDataContainer(CVariantDataContainer());
    EXPECT_STREQ(copy->GetValueContainer()->GetTypeName(), "string");
}

TEST_F(Composite, VariantForms) {
    CVariantDataContainer v;
    EXPECT_EQ(Form(v), Bytes("'variant' 00 00"));
    // A variant's form is a type name with its NUL, then the value. 'variant' 00 is 8 bytes and
    // 'hi' 00 is 3, so 11 bytes are read.
    EXPECT_EQ(ReadForm(v, Bytes("'variant' 00 'hi' 00")), 11u);
    EXPECT_STREQ(v.GetInner()->GetTypeName(), "string");
    EXPECT_EQ(v.ToString(), "hi");
    // 'int64' 00 is 6 bytes and the value 8 more, giving 14.
    EXPECT_EQ(ReadForm(v, Bytes("'int64' 00 05 00 00 00 00 00 00 00")), 14u);
    EXPECT_STREQ(v.GetInner()->GetTypeName(), "int64");
    // An unknown type leaves the variant as it was.
    EXPECT_EQ(ThrownText([&] { ReadForm(v, Bytes("'nosuch' 00 00")); }), "Unknown data type <nosuch>");
    EXPECT_EQ(v.GetInt64(), 5);
    dez::CTypeDataContainer object("Pump");
    // A type container reports its given name as its type, and its form is that name followed by
    // an empty value.
    EXPECT_STREQ(object.GetTypeName(), "Pump");
    EXPECT_EQ(Form(object), Bytes("'Pump' 00 00"));
}

TEST_F(Composite, AttributeContainer) {
    CAttrDataContainer attr;
    EXPECT_EQ(attr.GetLong(), 0);
    EXPECT_EQ(attr.ToString(), "");
    // Scalar setters act on attribute 1, creating it as a long. FromString then keeps that type.
    attr.SetLong(7);
    EXPECT_STREQ(attr.GetAttribute(1)->GetTypeName(), "long");
    attr.FromString("9");
    EXPECT_STREQ(attr.GetAttribute(1)->GetTypeName(), "long");
    EXPECT_EQ(attr.ToString(), "9");
    attr.Clear();
    // Clear keeps attribute 1 but resets its value to 0.
    ASSERT_TRUE(attr.GetAttribute(1));
    EXPECT_EQ(attr.GetLong(), 0);
    EXPECT_EQ(ThrownText([&] { attr.GetOrCreateAttribute(3, "nosuch"); }), "Unknown data type <nosuch>");
    // A failed creation with an unknown type leaves no attribute at id 3.
    EXPECT_FALSE(attr.GetAttribute(3));

    CAttrDataContainer a;
    CAttrDataContainer b;
    a.SetLong(1);
    b.SetLong(1);
    a.GetTexts()[2] = "good";
    // Equality ignores texts: a has text 2 and b has none, yet both hold 1 and compare equal, and
    // a also equals a plain long 1.
    EXPECT_TRUE(a == b);
    dez::CLongDataContainer one;
    one.SetLong(1);
    EXPECT_TRUE(a == Base(one));

    // Operators act on attribute 1, created as a variant when missing.
    CAttrDataContainer ops;
    CDataContainer& result = ops += one;
    EXPECT_STREQ(result.GetTypeName(), "variant");
    // The returned reference is attribute 1 itself, not a copy.
    EXPECT_EQ(&result, ops.GetAttribute(1).get());

    a.SetAttribute(5, *Value("string", "s"));
    const std::string bytes =
        Bytes("02 00 00 00 01 00 00 00 'long' 00 01 00 00 00 05 00 00 00 'string' 00 's' 00 01 00 00 00 02 00 00 00 "
              "'good' 00");
    // Reading the form back and assigning from a both reproduce the same bytes.
    EXPECT_EQ(Form(a), bytes);
    CAttrDataContainer back;
    EXPECT_EQ(ReadForm(back, bytes), bytes.size());
    EXPECT_EQ(Form(back), bytes);
    CAttrDataContainer copy;
    EXPECT_TRUE(copy.Assign(a));
    EXPECT_EQ(Form(copy), bytes);
    // A repeated text id keeps the first text.
    EXPECT_EQ(ReadForm(back, Bytes("00 00 00 00 02 00 00 00 02 00 00 00 'a' 00 02 00 00 00 'b' 00")), 20u);
    EXPECT_EQ(back.GetTexts()[2], "a");
}

} // namespace
} // namespace values_test
