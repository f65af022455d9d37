/*
 * Checks CAddress, which holds a port, a host and a listener id, together with the serial readers
 * and writers for single addresses, address sets and address collections. Equality and order
 * compare the host without case but the listener id with case, so std::map and std::set fold case
 * variants of a host into one key. Each binary form is compared with hand-written bytes and then
 * read back through a TReadPtr cursor bounded by a CSerialWindow. Truncated or oversized input
 * must throw rather than read past that window.
 */
#include <gtest/gtest.h>

#include "foundation/tests/test_support.h"

#include <map>
#include <set>
#include <vector>

#include "foundation/address.h"

namespace {

using dez::CAddress;
using Bytes = std::vector<uint8_t>;
using dez::serial::CSerialWindow;
using dez::serial::TReadPtr;

using dez::test::ToBytes;

using dez::test::ExpectThrow;

// Hosts that differ only in case are equal. A listener id that differs only in case, a different
// port, or a missing listener id each make two addresses unequal.
TEST(Address, EqualityIgnoresCaseInTheHostOnly) {
    EXPECT_EQ(CAddress(1051, "HostA", "{X}"), CAddress(1051, "hosta", "{X}"));
    EXPECT_NE(CAddress(1051, "hosta", "{X}"), CAddress(1051, "hosta", "{x}"));
    EXPECT_NE(CAddress(1051, "hosta"), CAddress(1052, "hosta"));
    EXPECT_NE(CAddress(1051, "hosta"), CAddress(1051, "hosta", "{X}"));
}

// The host decides first, without case, so a row with a smaller port still comes later when its
// host sorts later. Ports are signed, so -1 comes before 0. An empty listener id sorts before any
// other, and a prefix sorts before its extensions.
TEST(Address, OrderIsHostThenPortThenListenerId) {
    // each row orders strictly before the next
    const std::vector<CAddress> ordered = {
        {9, "\xE9t\xE9"}, // bytes above 0x7F compare as signed chars, before ASCII
        {-1, "alpha", ""}, {0, "alpha", ""}, {80, "Alpha", ""}, {1051, "alpha", ""},
        {1051, "ALPHA", "{A}"}, {1051, "alpha", "{A}0"}, {1051, "alpha", "{B}"},
        {1, "alpha_"}, // a longer host after its prefix
        {1, "beta", ""}, {1, "Betamax", ""},
    };
    // Every pair is checked both ways, so the order must be strict and agree with equality: i < j
    // must give <, and only the diagonal may compare equal.
    for (size_t i = 0; i < ordered.size(); ++i)
        for (size_t j = 0; j < ordered.size(); ++j) {
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << " " << j;
            EXPECT_EQ(ordered[i] == ordered[j], i == j) << i << " " << j;
        }
    // Neither case variant orders before the other, which is what lets ordered containers treat
    // the two as one key.
    EXPECT_FALSE(CAddress(1051, "HostA") < CAddress(1051, "hosta"));
    EXPECT_FALSE(CAddress(1051, "hosta") < CAddress(1051, "HostA"));
}

// The second assignment finds the key the first one inserted and overwrites its value. Three
// assignments therefore leave two entries, and any case of the host looks up the shared entry.
TEST(Address, MapsTreatCaseVariantsAsOneKey) {
    std::map<CAddress, int> map;
    map[CAddress(1051, "HostA")] = 1;
    map[CAddress(1051, "hosta")] = 2;
    map[CAddress(1051, "hostb")] = 3;
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[CAddress(1051, "HOSTA")], 2);
}

// ToString gives the host, a slash and the port, and leaves out the listener id. A host holding
// percent signs is copied as text, not used as a format. An address is empty when its port is zero
// and its host is empty, whatever its listener id.
TEST(Address, TextAndEmptiness) {
    EXPECT_EQ(CAddress(1051, "localhost", "{X}").ToString(), "localhost/1051");
    EXPECT_EQ(CAddress().ToString(), "/0");
    EXPECT_EQ(CAddress(0, "%s%n").ToString(), "%s%n/0");
    EXPECT_TRUE(CAddress().IsEmpty());
    EXPECT_TRUE(CAddress(0, "", "{X}").IsEmpty());
    EXPECT_FALSE(CAddress(1, "").IsEmpty());
    EXPECT_FALSE(CAddress(0, "h").IsEmpty());
}

// The layout is four port bytes, low byte first, then the host bytes and a NUL, then the listener
// id and a NUL. The default address therefore writes six zero bytes, and port -2 writes as FE FF
// FF FF.
TEST(Address, BinaryFormMatchesHandWrittenBytes) {
    QBuffer b;
    dez::serial::SaveAddress(CAddress(), b);
    EXPECT_EQ(ToBytes(b), (Bytes{0, 0, 0, 0, 0, 0}));

    b.Clear();
    dez::serial::SaveAddress(CAddress(1051, "localhost", ""), b);
    const Bytes local{0x1B, 0x04, 0x00, 0x00, 0x6C, 0x6F, 0x63, 0x61, 0x6C, 0x68, 0x6F, 0x73, 0x74, 0x00, 0x00};
    EXPECT_EQ(ToBytes(b), local);

    b.Clear();
    dez::serial::SaveAddress(CAddress(-2, "h", "{I}"), b);
    EXPECT_EQ(ToBytes(b), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 'h', 0, '{', 'I', '}', 0}));

    CSerialWindow window(local.data(), local.size());
    TReadPtr cursor = local.data();
    // Starting from a filled address proves that ReadAddress overwrites every field, including
    // setting the listener id to empty.
    CAddress read(7, "x", "y");
    dez::serial::ReadAddress(cursor, read, &window);
    EXPECT_EQ(read, CAddress(1051, "localhost", ""));
    // The cursor must stop exactly after the last NUL so that the next reader starts at the right
    // byte.
    EXPECT_EQ(cursor, local.data() + local.size());
}

// A set is written as a four-byte count followed by each address in ascending order, which is why
// a is written before b although b was listed first.
TEST(Address, SetFormAndDuplicates) {
    QBuffer b;
    dez::serial::SaveAddressSet(b, {});
    EXPECT_EQ(ToBytes(b), (Bytes{0, 0, 0, 0}));

    b.Clear();
    dez::serial::SaveAddressSet(b, {CAddress(2, "b"), CAddress(1, "a")});
    EXPECT_EQ(ToBytes(b), (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 2, 0, 0, 0, 'b', 0, 0}));

    // a count of 2 with the same address (hosts differing in case) twice
    const Bytes twice{2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 1, 0, 0, 0, 'A', 0, 0};
    CSerialWindow window(twice.data(), twice.size());
    TReadPtr cursor = twice.data();
    // std::set keeps the first of two equivalent keys, so one element remains, holding the
    // lowercase a that was read first. The cursor still passes over both encoded addresses.
    std::set<CAddress> set;
    dez::serial::LoadAddressSet(cursor, set, &window);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->host, "a");
    EXPECT_EQ(cursor, twice.data() + twice.size());
}

// Each truncated buffer must make LoadAddress throw the invalid-deserialization error instead of
// reading a field beyond the window's end.
TEST(Address, ReadersStayInsideTheWindow) {
    const Bytes cases[] = {
        {0x1B, 0x04, 0x00},                      // port cut short
        {0x1B, 0x04, 0x00, 0x00, 'l', 'o'},      // host without its NUL
        {0x1B, 0x04, 0x00, 0x00, 'l', 0x00},     // no listener id
    };
    for (const Bytes& bytes : cases) {
        CSerialWindow window(bytes.data(), bytes.size());
        TReadPtr cursor = bytes.data();
        ExpectThrow([&] { dez::serial::LoadAddress(cursor, &window); }, "Invalid deserialization", 1);
    }
    // The count claims far more addresses than the six bytes that follow can hold, so reading must
    // fail inside the window.
    const Bytes manyClaimed{0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0};
    CSerialWindow window(manyClaimed.data(), manyClaimed.size());
    TReadPtr cursor = manyClaimed.data();
    std::set<CAddress> set;
    ExpectThrow([&] { dez::serial::LoadAddressSet(cursor, set, &window); }, "Invalid deserialization", 1);
    // This count is refused before any address is read, and the error text names the count.
    const Bytes tooMany{0x01, 0xCA, 0x9A, 0x3B}; // 1000000001
    CSerialWindow window2(tooMany.data(), tooMany.size());
    cursor = tooMany.data();
    ExpectThrow([&] { dez::serial::LoadAddressSet(cursor, set, &window2); }, "Unrealistic buffer size 1000000001",
                531);
}

// WriteCollection writes a count and then each element in the same byte form SaveAddress uses, but
// it keeps the vector's order (b before a) rather than sorting.
TEST(Address, CollectionAdaptorReadsAndWritesAddresses) {
    using Adaptor = dez::serial::CSerialValueAdaptor<dez::CAddressSerialValue>;
    QBuffer b;
    EXPECT_TRUE(Adaptor::WriteValue(CAddress(1051, "localhost", ""), b));
    CSerialWindow window(b);
    TReadPtr cursor = b.GetData();
    EXPECT_EQ(Adaptor::ReadValue(cursor, &window).Value(), CAddress(1051, "localhost", ""));

    std::vector<CAddress> list{CAddress(2, "b"), CAddress(1, "a")};
    b.Clear();
    dez::serial::WriteCollection<dez::CAddressSerialValue>(b, list);
    EXPECT_EQ(ToBytes(b), (Bytes{2, 0, 0, 0, 2, 0, 0, 0, 'b', 0, 0, 1, 0, 0, 0, 'a', 0, 0}));
    std::vector<CAddress> back;
    CSerialWindow window2(b);
    cursor = b.GetData();
    // Reading back into an empty vector and comparing it with the source checks that order and
    // every field survive the round trip.
    dez::serial::ReadCollection<dez::CAddressSerialValue>(cursor, back, &window2);
    EXPECT_EQ(back, list);
}

} // namespace
