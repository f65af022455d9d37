/*
 * Tests of a binary serialization layer. Writers append little-endian integers, NUL-terminated
 * strings, counted collections, maps and errors to a QBuffer, and readers move a TReadPtr through
 * the same form. Each read is bounded by a CSerialWindow. Reading past the window, starting before
 * it, or reading a count over the limit throws a CException: the text is "Invalid deserialization"
 * with code 1 for window faults, and code 531 for the count. A CSerialObject passes itself as the
 * window when it loads its fields.
 */
#include <gtest/gtest.h>

#include "foundation/tests/test_support.h"

#include <map>
#include <vector>

#include "foundation/serial.h"

namespace {

using namespace dez::serial;
using Bytes = std::vector<uint8_t>;

using dez::test::ToBytes;

using dez::test::ExpectThrow;

// The expected bytes show each form. Integers are little-endian, so 0x1234 is written as 0x34
// 0x12. A string is written as its bytes and then a NUL, so "a\0b" writes only "a" and a NUL. An
// error is a 4-byte code followed by its text and a NUL; the default error gives code 0 and empty
// text.
TEST(Serial, FormsMatchHandWrittenBytes) {
    QBuffer b;
    WriteUInt8(b, 0xAB);
    WriteUInt16(b, 0x1234);
    WriteUInt32(b, 0x01020304);
    WriteInt32(b, -2);
    WriteInt64(b, -1);
    WriteDouble(b, 1.0);
    WriteString(b, "");
    WriteString(b, std::string("a\0b", 3));
    WriteError(dez::CError(), b);
    WriteError(dez::CError("no", 7), b);
    EXPECT_EQ(ToBytes(b), (Bytes{0xAB, 0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
                                 0x00, 'a', 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x07, 0x00, 0x00, 0x00, 'n', 'o', 0x00}));
}

TEST(Serial, CollectionsMatchHandWrittenBytes) {
    QBuffer set;
    WriteStringSet(set, TStringSet{"b", "a"});
    // A set is written as a 4-byte count and then its items in set order, so {"b","a"} comes out
    // with a before b. An empty set writes only the zero count.
    EXPECT_EQ(ToBytes(set), (Bytes{2, 0, 0, 0, 'a', 0, 'b', 0}));

    QBuffer empty;
    WriteStringSet(empty, TStringSet{});
    EXPECT_EQ(ToBytes(empty), (Bytes{0, 0, 0, 0}));

    QBuffer map;
    std::map<std::string, uint32_t> m{{"y", 2}, {"x", 1}};
    WriteMap<CStringSerialValue, CBasicSerialValue<uint32_t>>(map, m);
    // Each map entry is written as its key and then its value, in the map's order.
    EXPECT_EQ(ToBytes(map), (Bytes{2, 0, 0, 0, 'x', 0, 1, 0, 0, 0, 'y', 0, 2, 0, 0, 0}));

    QBuffer ints;
    WriteCollection<CBasicSerialValue<uint32_t>>(ints, std::vector<uint32_t>{1, 0x0A0B0C0D});
    EXPECT_EQ(ToBytes(ints), (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A}));
    CSerialWindow window(ints);
    TReadPtr p = ints.GetData();
    std::vector<uint32_t> back{7};
    // ReadCollection appends to the vector, so the 7 already there stays first.
    ReadCollection<CBasicSerialValue<uint32_t>>(p, back, &window);
    EXPECT_EQ(back, (std::vector<uint32_t>{7, 1, 0x0A0B0C0D}));
    // With the window one byte short, reading the second element runs past it and throws.
    CSerialWindow cut(ints.GetData(), ints.GetSize() - 1);
    p = ints.GetData();
    ExpectThrow([&] { ReadCollection<CBasicSerialValue<uint32_t>>(p, back, &cut); }, "Invalid deserialization", 1);

    QBuffer block, inner;
    inner.Add("\x01\x02", 2);
    // WriteBuffer takes the source first and the target second, and writes a 4-byte length
    // followed by the raw bytes.
    WriteBuffer(inner, block);
    EXPECT_EQ(ToBytes(block), (Bytes{2, 0, 0, 0, 1, 2}));
}

TEST(Serial, RoundTripWithOwner) {
    QBuffer b;
    WriteString(b, "host");
    WriteError(dez::CError("bad", 9), b);
    WriteStringSet(b, TStringSet{"one", "two"});
    std::multimap<uint32_t, std::string> mm{{1, "a"}, {1, "b"}};
    WriteMap<CBasicSerialValue<uint32_t>, CStringSerialValue>(b, mm);
    QBuffer inner;
    inner.Add("xyz", 3);
    WriteBuffer(inner, b);

    CSerialWindow window(b);
    TReadPtr p = b.GetData();
    std::string text;
    EXPECT_TRUE(ReadString(p, text, &window));
    EXPECT_EQ(text, "host");
    EXPECT_EQ(ReadErrorValue(p, &window), dez::CError("bad", 9));
    TStringSet set;
    ReadStringSet(p, set, &window);
    EXPECT_EQ(set, (TStringSet{"one", "two"}));
    std::multimap<uint32_t, std::string> mm2;
    ReadMap<CBasicSerialValue<uint32_t>, CStringSerialValue>(p, mm2, &window);
    EXPECT_EQ(mm2, mm);
    QBuffer got;
    ReadBuffer(p, got, &window);
    EXPECT_TRUE(got == inner);
    // Reading each piece in the order it was written leaves the pointer exactly at the end of the
    // buffer. This shows that no form read more or less than it wrote.
    EXPECT_EQ(p, b.GetData() + b.GetSize());
}

TEST(Serial, DuplicateSetKeysAreInsertedOnce) {
    // The count is 2 and both items are "a". The set keeps one copy, but the pointer still moves
    // past both items.
    const Bytes bytes{2, 0, 0, 0, 'a', 0, 'a', 0};
    CSerialWindow window(bytes.data(), bytes.size());
    TReadPtr p = bytes.data();
    TStringSet set;
    ReadStringSet(p, set, &window);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(p, bytes.data() + bytes.size());
}

TEST(Serial, WindowBoundsEveryRead) {
    struct Case {
        const char* name;
        Bytes bytes;
        int what;  // 0 u32, 1 string, 2 buffer, 3 string set, 4 error
    } cases[] = {
        {"u32 with 3 bytes", {1, 2, 3}, 0},
        {"string without NUL", {'a', 'b'}, 1},
        {"empty window string", {}, 1},
        {"buffer longer than window", {5, 0, 0, 0, 1, 2}, 2},
        {"set count larger than rest", {3, 0, 0, 0, 'a', 0}, 3},
        {"huge set count on few bytes", {0x00, 0xCA, 0x9A, 0x3B, 'a', 0}, 3},
        {"error text cut", {1, 0, 0, 0, 'x'}, 4},
    };
    // Each case makes one read overrun its window. The "huge set count" bytes are the same
    // 1,000,000,000 that ReadSize accepts in CountLimit, so here the window check, not the count
    // limit, has to stop the read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSerialWindow window(c.bytes.data(), c.bytes.size());
        TReadPtr p = c.bytes.data();
        ExpectThrow(
            [&] {
                std::string s;
                QBuffer q;
                TStringSet set;
                dez::CError e;
                switch (c.what) {
                case 0: ReadUInt32(p, &window); break;
                case 1: ReadString(p, s, &window); break;
                case 2: ReadBuffer(p, q, &window); break;
                case 3: ReadStringSet(p, set, &window); break;
                case 4: ReadError(p, e, &window); break;
                }
            },
            "Invalid deserialization", 1);
    }
}

TEST(Serial, PositionBeforeWindowFails) {
    const Bytes bytes{0, 0, 0, 0, 0};
    // The window starts one byte after p, so even a one-byte read is refused.
    CSerialWindow window(bytes.data() + 1, 4);
    TReadPtr p = bytes.data();
    ExpectThrow([&] { ReadUInt8(p, &window); }, "Invalid deserialization", 1);
}

TEST(Serial, StringEndingAtLastByteOfWindowIsAccepted) {
    const Bytes bytes{'a', 'b', 0, 'x'};
    // The window ends right after the NUL. The read neither needs nor touches the 'x' beyond it.
    CSerialWindow window(bytes.data(), 3);
    TReadPtr p = bytes.data();
    std::string s;
    ReadString(p, s, &window);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(p, bytes.data() + 3);
}

TEST(Serial, CountLimit) {
    const Bytes exact{0x00, 0xCA, 0x9A, 0x3B};  // 1,000,000,000
    TReadPtr p = exact.data();
    // Without a window, ReadSize accepts exactly 1,000,000,000. One more throws code 531 with the
    // value in the text, and it throws before any item reaches the set.
    EXPECT_EQ(ReadSize(p), 1000000000u);
    const Bytes over{0x01, 0xCA, 0x9A, 0x3B, 0, 0};
    CSerialWindow window(over.data(), over.size());
    p = over.data();
    TStringSet set;
    ExpectThrow([&] { ReadStringSet(p, set, &window); }, "Unrealistic buffer size 1000000001", 531);
    EXPECT_TRUE(set.empty());
}

class CTwoInts : public CSerialObject {
public:
    // Save joins the writes with &&, so it returns false if either write fails. Load must read in
    // the same order, a then c.
    bool Save(QBuffer& b) const override { return WriteUInt32(b, a) && WriteUInt32(b, c); }
    void Load(TReadPtr& p) override {
        a = ReadUInt32(p, this);
        c = ReadUInt32(p, this);
    }
    uint32_t a = 0, c = 0;
};

TEST(SerialObject, LoadFromBufferChecksItsWindow) {
    const Bytes bytes{1, 0, 0, 0, 2, 0, 0, 0};
    CTwoInts obj;
    // LoadFromBuffer returns the pointer just past the bytes it used. With only 7 bytes, the read
    // of c runs past the object's window.
    EXPECT_EQ(obj.LoadFromBuffer(bytes.data(), 8), bytes.data() + 8);
    EXPECT_EQ(obj.c, 2u);
    CTwoInts shorter;
    ExpectThrow([&] { shorter.LoadFromBuffer(bytes.data(), 7); }, "Invalid deserialization", 1);
}

TEST(Serial, CopyValueGoesThroughTheForm) {
    QErrorSerialValue source(dez::CError("copied", 4));
    QErrorSerialValue target;
    // CopyValue writes the source in its serial form and reads that form back into the target, so
    // the code and the text both carry over.
    CopyValue(source, target);
    EXPECT_EQ(target.Value(), dez::CError("copied", 4));
    // A shorter form than the target needs must not make it read out of bounds.
    CStringSerialValue text("x");
    CBasicSerialValue<uint32_t> number;
    // "x" is written as 2 bytes, fewer than the 4 a uint32_t read needs, so the bounded read
    // throws.
    EXPECT_THROW(CopyValue(text, number), dez::CException);
}

} // namespace
