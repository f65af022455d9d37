/*
 * Checks QMemBuffer, a raw block whose capacity is set explicitly, and QBuffer, an appendable byte
 * buffer that grows by a step. The tests pin down how capacity changes on resize, reserve, add and
 * clear. They also check that a failed allocation leaves the old block intact, that copying
 * carries the grow step, and that equality looks only at the stored bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/buffer.h"

namespace {

// Resize keeps the leading bytes that still fit and Reserve never shrinks. Resize(0) frees the
// block and returns false.
TEST(MemBuffer, SizeZeroHoldsNothingAndResizeKeepsBytes) {
    QMemBuffer empty;
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetCapacity(), 0u);

    QMemBuffer block(4);
    std::memcpy(block.GetData(), "abcd", 4);
    EXPECT_TRUE(block.Resize(8));
    EXPECT_EQ(std::memcmp(block.GetData(), "abcd", 4), 0);
    EXPECT_TRUE(block.Resize(2));
    EXPECT_EQ(block.GetCapacity(), 2u);
    EXPECT_EQ(std::memcmp(block.GetData(), "ab", 2), 0);
    EXPECT_TRUE(block.Reserve(1));
    EXPECT_EQ(block.GetCapacity(), 2u);
    EXPECT_FALSE(block.Resize(0));
    EXPECT_EQ(block.GetData(), nullptr);
}

// Half of the 64-bit range can never be allocated, so Resize must throw ENoMemory naming the size.
// The block's capacity and bytes must be left as they were.
TEST(MemBuffer, FailedAllocationThrowsAndKeepsBlock) {
    QMemBuffer block(16);
    std::memcpy(block.GetData(), "keep", 4);
    try {
        block.Resize(UINT64_MAX / 2);
        FAIL() << "expected ENoMemory";
    } catch (const QMemBuffer::ENoMemory& e) {
        EXPECT_STREQ(e.what(), ("Cannot allocate " + std::to_string(UINT64_MAX / 2) + " bytes").c_str());
        EXPECT_EQ(e.GetCode(), 1u);
    }
    EXPECT_EQ(block.GetCapacity(), 16u);
    EXPECT_EQ(std::memcmp(block.GetData(), "keep", 4), 0);
}

// When an add does not fit, the new capacity is the old capacity plus the larger of the grow step
// and the added length. Example: 900 bytes sit in a capacity of 1000, and adding 1500 gives 1000 +
// max(1000, 1500) = 2500, while adding 101 gives 1000 + 1000 = 2000.
TEST(Buffer, GrowsByCapacityPlusMaxOfStepAndN) {
    struct Case {
        uint64_t step, initial, prefill, add, capacity;
    } cases[] = {
        {1000, 0, 0, 10, 1000},       // first add of a small block
        {1000, 0, 900, 1500, 2500},   // 1000 + max(1000, 1500)
        {1000, 0, 900, 100, 1000},    // fits exactly
        {1000, 0, 900, 101, 2000},    // one byte too many
        {16, 0, 0, 40, 40},           // exactly n when n exceeds the step
        {1000, 50, 0, 50, 50},        // the initial capacity counts
    };
    std::vector<uint8_t> bytes(4000, 0x5A);
    for (const Case& c : cases) {
        QBuffer buffer(c.initial, c.step);
        if (c.prefill)
            buffer.Add(bytes.data(), c.prefill);
        buffer.Add(bytes.data(), c.add);
        EXPECT_EQ(buffer.GetCapacity(), c.capacity) << c.step << " " << c.prefill << " " << c.add;
        EXPECT_EQ(buffer.GetSize(), c.prefill + c.add);
    }
}

// Adding zero bytes succeeds without allocating. AddString appends a terminating NUL even for an
// empty text. Clear frees the storage but keeps the default step of 1000, which the next add uses
// again.
TEST(Buffer, ZeroAddEmptyStringAndClear) {
    QBuffer buffer;
    EXPECT_TRUE(buffer.Add("x", 0));
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    buffer.AddString("");
    ASSERT_EQ(buffer.GetSize(), 1u);
    EXPECT_EQ(buffer.GetData()[0], 0);
    buffer.Clear();
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_EQ(buffer.GetGrowStep(), 1000u);
    buffer.Add("abc", 3);
    EXPECT_EQ(buffer.GetCapacity(), 1000u);
}

// Assignment copies the source's grow step as well as its bytes, and self-assignment must keep the
// content. Buffers with different capacities and steps still compare equal when their bytes match.
TEST(Buffer, AssignmentTakesGrowStepAndEqualityUsesBytesOnly) {
    QBuffer source(0, 4096);
    source.Add("hello", 5);
    QBuffer target(0, 1000);
    target.Add("zz", 2);
    target = source;
    EXPECT_EQ(target.GetGrowStep(), 4096u);
    EXPECT_EQ(target.GetSize(), 5u);
    EXPECT_TRUE(target == source);
    QBuffer& self = target;
    target = self;
    EXPECT_EQ(target.GetSize(), 5u);

    QBuffer other(100, 7);
    other.Add("hello", 5);
    EXPECT_TRUE(other == source);
    other.Add("!", 1);
    EXPECT_FALSE(other == source);
}

} // namespace
