// One table of conversions: a container made by type name, one setter with
// one value, then every getter, the text and the binary form.
#include <cmath>
#include <limits>

#include "values/tests/values_fixture.h"

namespace values_test {
namespace {

using namespace std::string_view_literals;

// Each enumerator names the setter that Apply calls on the freshly made container; None leaves the
// container as Make returned it.
enum class ESet { None, Long, ULong, Int64, Double, Bool, String, Time };

// One row of kConversions: the input is chosen by setter from i, d or s, and every other field is
// the value the getters, ToString and the serialized form must give afterwards.
struct SConversion {
    // Type name passed to Make; the same name makes the second container that reads the form back.
    const char* type;
    ESet setter;
    // Integer input for the Long, ULong, Int64, Bool and Time setters; Apply narrows it for Long
    // and ULong before the container sees it.
    int64_t i;
    double d;
    // Text input, used only by the String setter; other rows leave it empty or carry text that no
    // setter reads, as the array row does.
    std::string_view s;
    // Also checks GetULong, which must return the same 32 bits read as unsigned, so -1 here means
    // 4294967295 there.
    int32_t getLong;
    int64_t getInt64;
    std::optional<double> getDouble; // nullopt: GetDouble throws
    bool getBool;
    int64_t getTime;
    std::optional<std::string_view> text; // nullopt: not checked
    // Expected serialized form in the notation of the fixture's Bytes: hex byte pairs and quoted
    // text, turned into raw bytes before the comparison.
    std::string_view bytes;
};

// NaN and the infinities are inputs only; the rows expect them to end as the minimum of the target
// integer type, not as an error.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMin32 = INT32_MIN;
constexpr int64_t kMin64 = INT64_MIN;

// Rows of one type try several setters on it, so the same container is seen taking longs, doubles
// and text; for example the char row with Long 321 expects 65 ('A'), because 321 is 256 + 65 and
// only the low byte is kept.
const SConversion kConversions[] = {
    // type, setter, i, d, s -> GetLong, GetInt64, GetDouble, GetBool, GetTime, text, bytes
    {"void", ESet::Long, 5, 0, "", 0, 0, 0.0, false, 0, ""sv, "00"},
    {"branch", ESet::String, 0, 0, "x", 0, 0, 0.0, false, 0, ""sv, "00"},
    {"bool", ESet::Long, 2, 0, "", 0, 0, 0.0, false, 0, "false"sv, "00"},
    {"bool", ESet::Long, 1, 0, "", 1, 1, 1.0, true, 0, "true"sv, "01"},
    {"bool", ESet::Double, 0, 1.0, "", 1, 1, 1.0, true, 0, "true"sv, "01"},
    {"bool", ESet::Double, 0, 0.5, "", 0, 0, 0.0, false, 0, "false"sv, "00"},
    {"bool", ESet::Int64, 1, 0, "", 0, 0, 0.0, false, 0, "false"sv, "00"},
    {"bool", ESet::String, 0, 0, "TRUE", 1, 1, 1.0, true, 0, "true"sv, "01"},
    {"bool", ESet::String, 0, 0, "7", 1, 1, 1.0, true, 0, "true"sv, "01"},
    {"bool", ESet::String, 0, 0, "-00", 0, 0, 0.0, false, 0, "false"sv, "00"},
    {"bool", ESet::String, 0, 0, "yes", 0, 0, 0.0, false, 0, "false"sv, "00"},
    {"char", ESet::Long, 321, 0, "", 65, 65, 65.0, true, 65, "A"sv, "41"},
    {"char", ESet::Double, 0, -1.5, "", -1, -1, -1.0, true, -1, "\xff"sv, "FF"},
    {"char", ESet::Double, 0, 3.0e9, "", 0, 0, 0.0, false, 0, "\0"sv, "00"},
    {"char", ESet::Time, 0x1234, 0, "", 0x34, 0x34, 0x34, true, 0x34, "4"sv, "34"},
    {"char", ESet::String, 0, 0, "xyz", 'x', 'x', 'x', true, 'x', "x"sv, "78"},
    {"long", ESet::Long, 1051, 0, "", 1051, 1051, 1051.0, true, 1051, "1051"sv, "1B 04 00 00"},
    {"long", ESet::Double, 0, 3.0e9, "", INT32_MAX, INT32_MAX, 2147483647.0, true, INT32_MAX, "2147483647"sv,
     "FF FF FF 7F"},
    {"long", ESet::Double, 0, -3.0e9, "", kMin32, kMin32, -2147483648.0, true, kMin32, "-2147483648"sv,
     "00 00 00 80"},
    {"long", ESet::Double, 0, -2.7, "", -2, -2, -2.0, true, -2, "-2"sv, "FE FF FF FF"},
    {"long", ESet::Double, 0, kNaN, "", kMin32, kMin32, -2147483648.0, true, kMin32, "-2147483648"sv,
     "00 00 00 80"},
    {"long", ESet::Double, 0, -kInf, "", kMin32, kMin32, -2147483648.0, true, kMin32, "-2147483648"sv,
     "00 00 00 80"},
    {"long", ESet::Int64, 4294967297, 0, "", 1, 1, 1.0, true, 1, "1"sv, "01 00 00 00"},
    {"long", ESet::ULong, 4294967295, 0, "", -1, -1, -1.0, true, -1, "-1"sv, "FF FF FF FF"},
    {"long", ESet::Time, 4294967298, 0, "", 2, 2, 2.0, true, 2, "2"sv, "02 00 00 00"},
    {"long", ESet::String, 0, 0, "99999999999", INT32_MAX, INT32_MAX, 2147483647.0, true, INT32_MAX,
     "2147483647"sv, "FF FF FF 7F"},
    {"long", ESet::String, 0, 0, "-99999999999", kMin32, kMin32, -2147483648.0, true, kMin32, "-2147483648"sv,
     "00 00 00 80"},
    {"long", ESet::String, 0, 0, " 5", 0, 0, 0.0, false, 0, "0"sv, "00 00 00 00"},
    {"long", ESet::String, 0, 0, "5.0", 0, 0, 0.0, false, 0, "0"sv, "00 00 00 00"},
    {"long", ESet::Bool, 1, 0, "", 1, 1, 1.0, true, 1, "1"sv, "01 00 00 00"},
    {"int64", ESet::Int64, 4294967297, 0, "", 1, 4294967297, 4294967297.0, true, 4294967297, "4294967297"sv,
     "01 00 00 00 01 00 00 00"},
    {"int64", ESet::ULong, 4294967295, 0, "", -1, -1, -1.0, true, -1, "-1"sv, "FF FF FF FF FF FF FF FF"},
    {"int64", ESet::Double, 0, 1.0e19, "", 0, kMin64, -9223372036854775808.0, true, kMin64,
     "-9223372036854775808"sv, "00 00 00 00 00 00 00 80"},
    {"int64", ESet::Double, 0, kNaN, "", 0, kMin64, -9223372036854775808.0, true, kMin64,
     "-9223372036854775808"sv, "00 00 00 00 00 00 00 80"},
    {"int64", ESet::Double, 0, -2.5, "", -2, -2, -2.0, true, -2, "-2"sv, "FE FF FF FF FF FF FF FF"},
    {"int64", ESet::String, 0, 0, "-9223372036854775809", 0, kMin64, -9223372036854775808.0, true, kMin64,
     "-9223372036854775808"sv, "00 00 00 00 00 00 00 80"},
    {"double", ESet::Double, 0, 1.0e10, "", INT32_MAX, INT32_MAX, 1.0e10, true, 10000000000, "10000000000"sv,
     "00 00 00 20 5F A0 02 42"},
    {"double", ESet::Double, 0, -3.0e9, "", kMin32, kMin32, -3.0e9, true, -3000000000, "-3000000000"sv,
     "00 00 00 C0 0B 5A E6 C1"},
    {"double", ESet::Double, 0, 2.5, "", 2, 2, 2.5, true, 2, "2.5"sv, "00 00 00 00 00 00 04 40"},
    {"double", ESet::Double, 0, 1.0e300, "", INT32_MAX, INT32_MAX, 1.0e300, true, kMin64, std::nullopt,
     "9C 75 00 88 3C E4 37 7E"},
    {"double", ESet::Int64, 4294967297, 0, "", 1, 1, 1.0, true, 1, "1"sv, "00 00 00 00 00 00 F0 3F"},
    {"double", ESet::String, 0, 0, "0,5", 0, 0, 0.5, true, 0, "0.5"sv, "00 00 00 00 00 00 E0 3F"},
    {"double", ESet::Bool, 1, 0, "", 1, 1, 1.0, true, 1, "1"sv, "00 00 00 00 00 00 F0 3F"},
    {"string", ESet::String, 0, 0, "12abc", 0, 0, 12.0, false, 0, "12abc"sv, "'12abc' 00"},
    {"string", ESet::String, 0, 0, "abc", 0, 0, std::nullopt, false, 0, "abc"sv, "'abc' 00"},
    {"string", ESet::None, 0, 0, "", 0, 0, std::nullopt, false, 0, ""sv, "00"},
    {"string", ESet::String, 0, 0, "3,5", 3, 3, 3.5, false, 0, "3,5"sv, "'3,5' 00"},
    {"string", ESet::String, 0, 0, "-1e99", 0, 0, -1e99, false, 0, "-1e99"sv, "'-1e99' 00"},
    {"string", ESet::String, 0, 0, "-9e99", 0, 0, -9e99, false, 0, "-9e99"sv, "'-9e99' 00"},
    {"string", ESet::String, 0, 0, "9999999999.5", kMin32, kMin32, 9999999999.5, false, 0, "9999999999.5"sv,
     "'9999999999.5' 00"},
    {"string", ESet::String, 0, 0, "5000000000", INT32_MAX, INT32_MAX, 5.0e9, false, 0, "5000000000"sv,
     "'5000000000' 00"},
    {"string", ESet::String, 0, 0, "tRuE", 0, 0, std::nullopt, true, 0, "tRuE"sv, "'tRuE' 00"},
    {"string", ESet::String, 0, 0, "1", 1, 1, 1.0, false, 0, "1"sv, "'1' 00"},
    {"string", ESet::Long, -5, 0, "", -5, -5, -5.0, false, 0, "-5"sv, "'-5' 00"},
    {"string", ESet::Int64, 5, 0, "", 0, 0, std::nullopt, false, 0, ""sv, "00"},
    {"string", ESet::Double, 0, 1.5, "", 1, 1, 1.5, false, 0, "1.5"sv, "'1.5' 00"},
    {"string", ESet::Bool, 1, 0, "", 0, 0, std::nullopt, true, 0, "true"sv, "'true' 00"},
    {"date", ESet::Time, 1234, 0, "", 0, 1234, 1234.0, false, 1234, "19700101 000001"sv,
     "D2 04 00 00 00 00 00 00"},
    {"date", ESet::Int64, 86400000, 0, "", 0, 86400000, 86400000.0, false, 86400000, "19700102 000000"sv,
     "00 5C 26 05 00 00 00 00"},
    {"date", ESet::Double, 0, 1.0e19, "", 0, kMin64, -9223372036854775808.0, false, kMin64, std::nullopt,
     "00 00 00 00 00 00 00 80"},
    {"date", ESet::String, 0, 0, "20240305 090507", 0, 1709629507000, 1709629507000.0, false, 1709629507000,
     "20240305 090507"sv, "B8 05 DC 0D 8E 01 00 00"},
    {"uid", ESet::String, 0, 0, "{01020304-0506-0708-090A-0B0C0D0E0F10}", 0, 0, 0.0, false, 0,
     "{01020304-0506-0708-090A-0B0C0D0E0F10}"sv, "04 03 02 01 06 05 08 07 09 0A 0B 0C 0D 0E 0F 10"},
    {"uid", ESet::String, 0, 0, "nonsense", 0, 0, 0.0, false, 0, "{00000000-0000-0000-0000-000000000000}"sv,
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"uid", ESet::Long, 5, 0, "", 0, 0, 0.0, false, 0, "{00000000-0000-0000-0000-000000000000}"sv,
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"variant", ESet::None, 0, 0, "", 0, 0, 0.0, false, 0, ""sv, "'variant' 00 00"},
    {"variant", ESet::Long, 5, 0, "", 5, 5, 5.0, true, 5, "5"sv, "'long' 00 05 00 00 00"},
    {"variant", ESet::Int64, 5, 0, "", 0, 0, 0.0, false, 0, ""sv, "'variant' 00 00"},
    {"variant", ESet::String, 0, 0, "5", 5, 5, 5.0, false, 0, "5"sv, "'string' 00 '5' 00"},
    {"variant", ESet::Bool, 1, 0, "", 1, 1, 1.0, true, 0, "true"sv, "'bool' 00 01"},
    {"variant", ESet::Double, 0, 0.5, "", 0, 0, 0.5, true, 0, "0.5"sv, "'double' 00 00 00 00 00 00 00 E0 3F"},
    {"variant", ESet::Time, 1000, 0, "", 0, 0, 1000.0, false, 1000, "19700101 000001"sv,
     "'date' 00 E8 03 00 00 00 00 00 00"},
    {"attr", ESet::None, 0, 0, "", 0, 0, 0.0, false, 0, ""sv, "00 00 00 00 00 00 00 00"},
    {"attr", ESet::Long, 7, 0, "", 7, 7, 7.0, true, 7, "7"sv, "01 00 00 00 01 00 00 00 'long' 00 07 00 00 00 00 00 00 00"},
    {"attr", ESet::String, 0, 0, "x", 0, 0, std::nullopt, false, 0, "x"sv,
     "01 00 00 00 01 00 00 00 'string' 00 'x' 00 00 00 00 00"},
    {"buffer", ESet::Bool, 1, 0, "", 0, 0, 0.0, true, 0, "\x01"sv, "01 00 00 00 01"},
    {"buffer", ESet::String, 0, 0, "abc", 0x00636261, 0, 0.0, true, 0, "abc"sv, "04 00 00 00 'abc' 00"},
    {"buffer", ESet::Long, 1051, 0, "", 1051, 0, 0.0, true, 0, "\x1b\x04"sv, "04 00 00 00 1B 04 00 00"},
    {"buffer", ESet::Int64, 0x3FF0000000000000, 0, "", 0, 0x3FF0000000000000, 1.0, false, 0x3FF0000000000000, ""sv,
     "08 00 00 00 00 00 00 00 00 00 F0 3F"},
    {"buffer", ESet::None, 0, 0, "", 0, 0, 0.0, false, 0, ""sv, "00 00 00 00"},
    {"array", ESet::Long, 5, 0, "x", 0, 0, 0.0, false, 0, ""sv, "00 00 00 00"},
    {"record", ESet::String, 0, 0, "x", 0, 0, 0.0, false, 0, "\r\n\r\n"sv, "00 00 00 00 00 00 00 00"},
};

// Applies a row's single setter, so each row tests how one value converts on the way in and on
// every way out.
void Apply(dez::CDataContainer& c, const SConversion& k) {
    switch (k.setter) {
    case ESet::None: break;
    // The cast keeps the low 32 bits, so a row that wants an out-of-range long must use Int64 or
    // Time instead; the bool row with 2 expects false, so only 1 reads as true there.
    case ESet::Long: c.SetLong(static_cast<int32_t>(k.i)); break;
    // 4294967295 reaches SetULong as the largest unsigned value, which the long and int64 rows
    // expect to read back as -1.
    case ESet::ULong: c.SetULong(static_cast<uint32_t>(k.i)); break;
    case ESet::Int64: c.SetInt64(k.i); break;
    case ESet::Double: c.SetDouble(k.d); break;
    // Any non-zero i counts as true; the bool rows use Long and Int64 instead when they need a raw
    // number.
    case ESet::Bool: c.SetBool(k.i != 0); break;
    // The view is copied into a std::string before FromString sees it.
    case ESet::String: c.FromString(std::string(k.s)); break;
    case ESet::Time: c.SetTime(k.i); break;
    }
}

// An empty subclass gives the table its own test name; Make, Form, ReadForm and Bytes all come
// from ValuesTest.
class ConversionTable : public ValuesTest {};

TEST_F(ConversionTable, GettersTextsAndBytes) {
    // All rows run in one test, so one failing row does not stop the later rows from being
    // checked.
    for (const SConversion& k : kConversions) {
        // Labels every failure with the row's type and inputs; the setter shows as its enum number
        // (ESet::Long is 1) because the enum has no names at run time.
        SCOPED_TRACE(std::string(k.type) + " setter " + std::to_string(static_cast<int>(k.setter)) + " i=" +
                     std::to_string(k.i) + " d=" + std::to_string(k.d) + " s=" + std::string(k.s));
        auto c = Make(k.type);
        Apply(*c, k);
        // Rows show saturation rather than wrap-around for doubles and text: the long row with
        // 3.0e9 expects INT32_MAX, while Int64 4294967297 (2^32 + 1) expects 1, its low 32 bits.
        EXPECT_EQ(c->GetLong(), k.getLong);
        EXPECT_EQ(c->GetULong(), static_cast<uint32_t>(k.getLong));
        EXPECT_EQ(c->GetInt64(), k.getInt64);
        if (k.getDouble) {
            // Compared exactly, so rows list only values that convert without rounding, such as
            // 2.5 or 1.0e10.
            EXPECT_EQ(c->GetDouble(), *k.getDouble);
        } else {
            EXPECT_THROW(c->GetDouble(), dez::CException);
        }
        EXPECT_EQ(c->GetBool(), k.getBool);
        // For date rows the value is in milliseconds: 1234 shows as the first second of 1970 and
        // 86400000, one day, as the next day.
        EXPECT_EQ(c->GetTime(), k.getTime);
        // Rows with no text are the ones whose value has no printable date or number form, such as
        // 1.0e300 read as a time.
        if (k.text) {
            EXPECT_EQ(c->ToString(), std::string(*k.text));
        }
        const std::string bytes = Bytes(k.bytes);
        // The form is compared byte for byte, so any change of layout, padding or type tag in the
        // serializer breaks the matching rows.
        EXPECT_EQ(Form(*c), bytes);
        // The form reads back into a fresh container of the type, completely
        // (an empty variant's form reads back as a string: see the variant tests).
        auto back = Make(k.type);
        // ReadForm must report the whole form as consumed; a reader that stops short or reads past
        // the end fails here.
        EXPECT_EQ(ReadForm(*back, bytes), bytes.size());
        // An empty variant is recognised by its value container being itself; only for that case
        // is the second round trip skipped, because its form reads back as a different value.
        if (!(k.type == std::string("variant") && c->GetValueContainer() == c.get())) {
            EXPECT_EQ(Form(*back), bytes);
        }
    }
}

} // namespace
} // namespace values_test
