/*
 * Tests lookups with a seam installed in SetUp and removed in TearDown, so no query leaves the
 * process. Also tests formatting, which needs no seam.
 */
#include <gtest/gtest.h>

#include "platform/hostname/hostname.h"

namespace {

using dez::sock::CHostLookupSeam;

class HostLookupSeam : public ::testing::Test {
protected:
    void SetUp() override {
        CHostLookupSeam seam{"localhost", {{"localhost", {{127, 0, 0, 1}}}, {"peer", {{127, 0, 0, 2}, {127, 0, 0, 3}}}}};
        dez::sock::SetHostLookupSeam(&seam);
    }
    void TearDown() override { dez::sock::SetHostLookupSeam(nullptr); }
};

TEST_F(HostLookupSeam, AnswersFromItsTableOnly) {
    EXPECT_EQ(dez::sock::GetHostName(), "localhost");
    // "PEER" in upper case matches the entry named "peer", and the returned entry keeps the
    // table's spelling.
    auto entry = dez::sock::GetHostEntry("PEER");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "peer");
    ASSERT_EQ(entry->addresses.size(), 2u);
    EXPECT_EQ(dez::sock::FormatIPv4(entry->addresses[1]), "127.0.0.3");
    // With the seam set, a name absent from the table gives null without the system being asked.
    EXPECT_FALSE(dez::sock::GetHostEntry("no.such.host.invalid"));
    EXPECT_FALSE(dez::sock::GetHostEntry(""));
}

TEST_F(HostLookupSeam, ADottedTextIsTheAddressItself) {
    // A dotted text skips the table and resolves through numeric parsing, even while the seam is
    // set.
    auto entry = dez::sock::GetHostEntry("10.1.2.3");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "10.1.2.3");
    ASSERT_EQ(entry->addresses.size(), 1u);
    EXPECT_EQ(entry->addresses[0], (dez::sock::TIPv4Address{10, 1, 2, 3}));
}

TEST(HostName, FormatsDottedTexts) {
    EXPECT_EQ(dez::sock::FormatIPv4({0, 0, 0, 0}), "0.0.0.0");
    EXPECT_EQ(dez::sock::FormatIPv4({255, 1, 0, 10}), "255.1.0.10");
}

} // namespace
