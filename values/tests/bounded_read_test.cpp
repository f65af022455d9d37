// Reading outside bytes: every reader stays inside its window and fails
// with a clear error; nothing crashes or allocates by a count it was given.
#include "values/composite_containers.h"
#include "values/tests/values_fixture.h"

namespace values_test {
namespace {

// One case: the type name given to Make, the input in the Bytes notation, and the error text and
// code the read must throw.
struct SBadInput {
    const char* type;
    const char* bytes;
    const char* error;
    uint32_t code;
};

// Every entry must make Read throw the listed text and code. Most expect "Invalid deserialization"
// with code 1; an oversized length gives code 531, and an unknown type name gives its own text
// with code 1.
const SBadInput kBadInputs[] = {
    {"long", "1B 04 00", "Invalid deserialization", 1},
    {"int64", "01 02 03 04 05 06 07", "Invalid deserialization", 1},
    {"double", "", "Invalid deserialization", 1},
    {"bool", "", "Invalid deserialization", 1},
    {"char", "", "Invalid deserialization", 1},
    {"date", "00 00 00 00", "Invalid deserialization", 1},
    {"uid", "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", "Invalid deserialization", 1},
    {"string", "'abc'", "Invalid deserialization", 1},
    {"void", "", "Invalid deserialization", 1},
    {"buffer", "05 00 00 00 'abc'", "Invalid deserialization", 1},
    {"buffer", "FF FF FF FF", "Unrealistic buffer size 4294967295", 531},
    {"array", "FF FF FF FF", "Unrealistic buffer size 4294967295", 531},
    {"array", "00 CA 9A 3B", "Invalid deserialization", 1}, // 10^9 elements in no bytes
    {"array", "01 00 00 00 'long' 00 01 00", "Invalid deserialization", 1},
    {"array", "01 00 00 00 'long'", "Invalid deserialization", 1},
    {"array", "01 00 00 00 'Long' 00 01 00 00 00", "Unknown data type <Long>", 1},
    {"record", "01 00 00 00 'N' 00 'long' 00 00 CA 9A 3B", "Invalid deserialization", 1},
    {"record", "00 00 00 00 00 CA 9A 3B", "Invalid deserialization", 1}, // 10^9 empty rows
    {"record", "00 00 00 00 65 00 00 00", "Invalid deserialization", 1}, // 101 empty rows
    {"record", "01 00 00 00 'N' 00 'nosuch' 00 00 00 00 00", "Unknown data type nosuch", 1},
    {"variant", "'long' 00 01", "Invalid deserialization", 1},
    {"variant", "'variant' 00", "Invalid deserialization", 1},
    {"attr", "01 00 00 00 01 00 00 00 'long' 00", "Invalid deserialization", 1},
    {"attr", "00 00 00 00 02 00 00 00 01 00 00 00 'a' 00", "Invalid deserialization", 1},
    {"attr", "00 00 CA 3A", "Invalid deserialization", 1},
};

class BoundedRead : public ValuesTest {};

TEST_F(BoundedRead, BadInputsFailClearly) {
    for (const SBadInput& k : kBadInputs) {
        // Names the failing entry in the test output, since every case runs inside one loop.
        SCOPED_TRACE(std::string(k.type) + ": " + k.bytes);
        auto c = Make(k.type);
        // The bytes sit in a larger block: a reader that ignored its window
        // would find more here and not fail.
        const std::string bytes = Bytes(k.bytes);
        std::string block = bytes + std::string(64, '\x01');
        // The window spans only the input's own bytes while the cursor starts at the block, so the
        // 64 filler bytes after it lie outside the window.
        dez::serial::CSerialWindow window(block.data(), bytes.size());
        dez::serial::TReadPtr cursor = reinterpret_cast<dez::serial::TReadPtr>(block.data());
        // Receives the code of the thrown error through ThrownText, to be compared with the
        // table's code.
        uint32_t code = 0;
        EXPECT_EQ(ThrownText([&] { c->Read(cursor, &window); }, &code), k.error);
        EXPECT_EQ(code, k.code);
    }
}

TEST_F(BoundedRead, EmptyRowsUpToTheLimitStillRead) {
    dez::CRecordDataContainer record;
    // ReadForm returns the bytes consumed. All eight are used, the record holds 100 rows, and
    // writing gives back the same bytes, while the table's 101-row input fails.
    EXPECT_EQ(ReadForm(record, Bytes("00 00 00 00 64 00 00 00")), 8u);
    EXPECT_EQ(record.GetRecordCount(), 100u);
    EXPECT_EQ(Form(record), Bytes("00 00 00 00 64 00 00 00"));
}

TEST_F(BoundedRead, EmptyRowsAreFewAndKeptByNumber) {
    // Eight bytes claiming 262144 rows without fields are refused; a 4 KiB
    // input of 250 records claiming 100 each reads without making 25000
    // rows, and writes back the same bytes.
    const std::string lots = Bytes("00 00 00 00 00 00 04 00");
    dez::CRecordDataContainer record;
    EXPECT_EQ(ThrownText([&] { ReadForm(record, lots); }), "Invalid deserialization");
    std::string many = Bytes("FA 00 00 00");
    for (int i = 0; i < 250; ++i)
        many += Bytes("'record' 00 00 00 00 00 64 00 00 00");
    // Kept within 4 KiB so that a small input is shown claiming 25000 rows in total.
    ASSERT_LE(many.size(), 4096u);
    auto array = Make("array");
    // Equal lengths show that every element was consumed; equal forms show that each record kept
    // its count of 100.
    EXPECT_EQ(ReadForm(*array, many), many.size());
    EXPECT_EQ(Form(*array), many);
}

TEST_F(BoundedRead, CountedEmptyRowsBehaveAsRows) {
    const std::string three = Bytes("00 00 00 00 03 00 00 00");
    dez::CRecordDataContainer record;
    ReadForm(record, three);
    EXPECT_EQ(record.ToString(), "\r\n\r\n\r\n\r\n\r\n");
    // After reading, the cursor equals the row count, 3.
    EXPECT_EQ(record.GetCursor(), 3);
    dez::CRecordDataContainer walked;
    ReadForm(walked, three);
    int visited = 0;
    // A fresh copy is walked with Next. At each step the cursor equals the zero-based step,
    // GetRecord(-1) must not throw, and exactly three steps are taken.
    while (walked.Next()) {
        EXPECT_EQ(walked.GetCursor(), visited);
        walked.GetRecord(-1);
        ++visited;
    }
    EXPECT_EQ(visited, 3);
    // Index 3 equals the count, so it is out of range, and the message reports 3 records.
    EXPECT_EQ(ThrownText([&] { record.GetRecord(3); }),
              "CRecordDataContainer::GetRecord: Index 3 is out of range. Current number of records is 3");
    // Counted rows have no fields, so even field 0 is out of range.
    EXPECT_EQ(ThrownText([&] { record.GetRecord(2)->GetField(0); }), "Index 0 is out of range, must be < 0");
    EXPECT_TRUE(record == record);
    dez::CRecordDataContainer other;
    ReadForm(other, three);
    EXPECT_FALSE(record == other); // rows of two records are never the same objects
    // A field added later gives each of them a value; a row added goes last.
    record.AddField("a", "long");
    // The new fourth row's field is set to 7. The expected form lists the field, a count of 4, and
    // a value for every row.
    record.AddRecord(-1)->GetField(0)->SetLong(7);
    EXPECT_EQ(Form(record), Bytes("01 00 00 00 'a' 00 'long' 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                  "07 00 00 00"));
    // Copies keep the number; clearing forgets it.
    dez::CRecordDataContainer copy;
    EXPECT_TRUE(copy.Assign(other));
    EXPECT_EQ(Form(copy), three);
    copy.Clear();
    EXPECT_EQ(copy.GetRecordCount(), 0u);
    EXPECT_EQ(Form(copy), Bytes("00 00 00 00 00 00 00 00"));
}

// Builds depth copies of open, then innermost, then depth copies of close: with depth 2, "A", "x"
// and "B" give "AAxBB". close may be empty for kinds that need no trailer.
std::string Nested(const std::string& open, const std::string& innermost, const std::string& close, size_t depth) {
    std::string bytes;
    for (size_t i = 0; i < depth; ++i)
        bytes += open;
    bytes += innermost;
    for (size_t i = 0; i < depth; ++i)
        bytes += close;
    return bytes;
}

TEST_F(BoundedRead, DeepNestingFailsInsteadOfExhaustingTheStack) {
    const struct {
        const char* type;
        std::string open;
        std::string innermost;
        std::string close;
    } kinds[] = {
        {"array", Bytes("01 00 00 00 'array' 00"), Bytes("00 00 00 00"), ""},
        {"record", Bytes("01 00 00 00 'f' 00 'record' 00 01 00 00 00"), Bytes("00 00 00 00 00 00 00 00"), ""},
        {"attr", Bytes("01 00 00 00 01 00 00 00 'attr' 00"), Bytes("00 00 00 00 00 00 00 00"), Bytes("00 00 00 00")},
        {"variant", Bytes("'array' 00 01 00 00 00 'variant' 00"), Bytes("'long' 00 01 00 00 00"), ""},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.type);
        auto shallow = Make(k.type);
        // Forty levels read fully and round-trip, so the depth limit lies above 40.
        const std::string ok = Nested(k.open, k.innermost, k.close, 40);
        EXPECT_EQ(ReadForm(*shallow, ok), ok.size());
        EXPECT_EQ(Form(*shallow), ok);
        auto deep = Make(k.type);
        // One hundred thousand levels must fail with the plain deserialization error rather than
        // recursing until the stack runs out.
        EXPECT_EQ(ThrownText([&] { ReadForm(*deep, Nested(k.open, k.innermost, k.close, 100000)); }),
                  "Invalid deserialization");
    }
}

TEST_F(BoundedRead, VoidReadsAndIgnoresOneText) {
    auto c = Make("void");
    // Eight bytes are the seven letters plus the 00 that ends the text. The text is dropped, so
    // ToString stays empty.
    EXPECT_EQ(ReadForm(*c, Bytes("'ignored' 00")), 8u);
    EXPECT_EQ(c->ToString(), "");
}

} // namespace
} // namespace values_test
