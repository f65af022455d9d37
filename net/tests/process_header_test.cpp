/*
 * Checks the byte layout of CProcessHeader: a sender path, a destination list and an address
 * graph. Each is written as a four-byte count followed by its entries, and each address is written
 * as a four-byte number and two zero-terminated texts. Tests compare saved bytes against
 * expectations built with Text and Join, then load them back and compare again. They also feed bad
 * counts and every truncated prefix to LoadFromBuffer, checking the error raised and that the
 * sender path stays empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tests/test_support.h"
#include "net/process_header.h"

namespace {

using dez::CAddress;
using dez::message::CProcessHeader;
using dez::test::Bytes;
using dez::test::ToBytes;

const char* const kId = "{12345678-9ABC-DEF0-1122-334455667788}";

Bytes Saved(const CProcessHeader& header) {
    QBuffer buffer;
    header.Save(buffer);
    return ToBytes(buffer);
}

// Text with its terminating zero, as addresses store their strings; Text("") is a single zero
// byte.
Bytes Text(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ProcessHeader, EmptyIsThreeZeroCountsAndOneSenderIsFiftyEightBytes) {
    // An empty header is three zero four-byte counts: senders, destinations and graph keys.
    EXPECT_EQ(Saved(CProcessHeader()), Bytes(12, 0));

    CProcessHeader one(CAddress(1051, "vm", kId), 0);
    // Count 1, the address number, "vm" and the 38-character id with their zeros, then the zero
    // destination and graph counts: 4 + 4 + 3 + 39 + 8 = 58.
    const Bytes expected = Join({{0x01, 0, 0, 0}, {0x1B, 0x04, 0, 0}, Text("vm"), Text(kId), Bytes(8, 0)});
    EXPECT_EQ(expected.size(), 58u);
    EXPECT_EQ(Saved(one), expected);
    // With one address in the path, the first and last senders are the same.
    EXPECT_EQ(one.GetSender(), one.GetLastSender());
    EXPECT_EQ(one.GetSender(), CAddress(1051, "vm", kId));

    CProcessHeader loaded;
    EXPECT_EQ(loaded.LoadFromBuffer(expected.data(), expected.size()), expected.data() + expected.size());
    EXPECT_EQ(Saved(loaded), expected);
}

TEST(ProcessHeader, PathOrderDestinationsAndContainsAddress) {
    CProcessHeader header;
    EXPECT_TRUE(header.GetSender().IsEmpty());
    EXPECT_TRUE(header.GetLastSender().IsEmpty());
    header.AddSender(CAddress(1, "a"));
    header.AddSender(CAddress(2, "b"));
    header.GetDestinations().emplace_back(CAddress(3, "c", "id"));
    EXPECT_EQ(header.GetSender(), CAddress(1, "a"));
    EXPECT_EQ(header.GetLastSender(), CAddress(2, "b"));
    // ContainsAddress matches the name regardless of case, but a different id makes addresses
    // unequal.
    EXPECT_TRUE(CProcessHeader::ContainsAddress(CAddress(2, "B"), header.GetSenderPath()));
    EXPECT_FALSE(CProcessHeader::ContainsAddress(CAddress(2, "b", "x"), header.GetSenderPath()));
    EXPECT_TRUE(CProcessHeader::ContainsAddress(CAddress(3, "C", "id"), header.GetDestinations()));

    const Bytes bytes = Saved(header);
    CProcessHeader loaded;
    loaded.LoadFromBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(loaded.GetSenderPath().size(), 2u);
    EXPECT_EQ(loaded.GetLastSender(), CAddress(2, "b"));
    ASSERT_EQ(loaded.GetDestinations().size(), 1u);
    // Destinations hold a wrapper whose Value gives back the address.
    EXPECT_EQ(loaded.GetDestinations()[0].Value(), CAddress(3, "c", "id"));
}

TEST(ProcessHeader, GraphIsOneKeyPerNodeAndReadingRebuildsTheReverseMap) {
    const CAddress a(1, "a"), b(2, "b"), c(3, "c"), lone(4, "d");
    CProcessHeader header;
    header.GetAddressGraph().AddEdge(a, b);
    header.GetAddressGraph().AddEdge(a, c);
    // Indexing the forward map adds lone as a key with no targets, so the graph has two keys to
    // save.
    header.GetAddressGraph().GetForward()[lone];
    const Bytes bytes = Saved(header);
    const Bytes address_a = Join({{1, 0, 0, 0}, Text("a"), Text("")});
    // Zero sender and destination counts, then two keys: a with its two targets b and c, and d
    // with a target count of zero.
    const Bytes expected = Join({Bytes(8, 0), {2, 0, 0, 0}, address_a, {2, 0, 0, 0}, {2, 0, 0, 0}, Text("b"),
                                 Text(""), {3, 0, 0, 0}, Text("c"), Text(""), {4, 0, 0, 0}, Text("d"), Text(""),
                                 {0, 0, 0, 0}});
    EXPECT_EQ(bytes, expected);

    CProcessHeader loaded;
    loaded.LoadFromBuffer(bytes.data(), bytes.size());
    const auto& graph = loaded.GetAddressGraph();
    // After loading only a remains, so a key without targets is not kept; the reverse map is
    // rebuilt from the edges with one entry per target.
    ASSERT_EQ(graph.GetForward().size(), 1u);
    EXPECT_EQ(graph.GetForward().at(a), (std::set<CAddress>{b, c}));
    EXPECT_EQ(graph.GetReverse().at(b), std::set<CAddress>{a});
    EXPECT_EQ(graph.GetReverse().at(c), std::set<CAddress>{a});
    EXPECT_EQ(graph.GetReverse().size(), 2u);
}

TEST(ProcessHeader, ACopyKeepsConnectionIdAndReceiveTimeWhichTheBytesLack) {
    CProcessHeader header(CAddress(1, "a"), 1234);
    header.SetConnectionId(7);
    header.GetAddressGraph().AddEdge(CAddress(1, "a"), CAddress(2, "b"));
    CProcessHeader copy(header);
    // Connection id and receive time are not in the saved bytes, yet both copy construction and
    // assignment keep them.
    EXPECT_EQ(copy.GetConnectionId(), 7u);
    EXPECT_EQ(copy.GetReceiveTime(), 1234);
    EXPECT_EQ(Saved(copy), Saved(header));
    CProcessHeader assigned;
    assigned = header;
    EXPECT_EQ(assigned.GetConnectionId(), 7u);
    EXPECT_EQ(assigned.GetReceiveTime(), 1234);

    const Bytes bytes = Saved(header);
    CProcessHeader loaded;
    loaded.SetConnectionId(9);
    loaded.SetReceiveTime(99);
    // Loading leaves both values that were set before the load untouched.
    loaded.LoadFromBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(loaded.GetConnectionId(), 9u);
    EXPECT_EQ(loaded.GetReceiveTime(), 99);
}

TEST(ProcessHeader, BadCountsAndEveryTruncationFailCleanly) {
    // The count says 3 but only two addresses follow, so reading runs out of bytes.
    const Bytes two = Join({{3, 0, 0, 0}, {1, 0, 0, 0}, Text("a"), Text(""), {2, 0, 0, 0}, Text("b"), Text(""),
                            Bytes(8, 0)});
    // No address bytes follow, so the size error 531 shows that the count is refused before any
    // address is read.
    const Bytes huge = Join({{0x01, 0xCA, 0x9A, 0x3B}, Bytes(8, 0)});
    const Bytes hugeGraph = Join({Bytes(8, 0), {0xFF, 0xFF, 0xFF, 0xFF}});
    struct Case {
        const char* what;
        Bytes bytes;
        const char* text;
        uint32_t code;
    };
    const std::vector<Case> cases = {
        {"count 3, two addresses", two, "Invalid deserialization", 1},
        {"count above the limit", huge, "Unrealistic buffer size 1000000001", 531},
        {"graph count 0xFFFFFFFF", hugeGraph, "Unrealistic buffer size 4294967295", 531},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CProcessHeader header;
        dez::test::ExpectThrow([&] { header.LoadFromBuffer(c.bytes.data(), c.bytes.size()); }, c.text, c.code);
        // After each of these failed loads the sender path is empty, with no partial result left
        // behind.
        EXPECT_TRUE(header.GetSenderPath().empty());
    }

    CProcessHeader full(CAddress(1051, "vm", kId), 0);
    full.GetDestinations().emplace_back(CAddress(2, "b"));
    full.GetAddressGraph().AddEdge(CAddress(1, "a"), CAddress(2, "b"));
    const Bytes bytes = Saved(full);
    // Every strict prefix of a full header, from zero bytes up to one byte short, must throw the
    // plain deserialization error.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(bytes.begin(), bytes.begin() + length);
        CProcessHeader header;
        dez::test::ExpectThrow([&] { header.LoadFromBuffer(cut.data(), cut.size()); }, "Invalid deserialization", 1);
    }
}

} // namespace
