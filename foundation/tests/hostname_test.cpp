#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/hostname/hostname.h"

namespace {

using dez::sock::TIPv4Address;

TEST(HostName, IsTheSystemsName) {
    char expected[256] = {};
    ASSERT_EQ(gethostname(expected, sizeof(expected) - 1), 0);
    EXPECT_EQ(dez::sock::GetHostName(), expected);
}

TEST(HostName, DottedTextIsTheAddressItself) {
    auto entry = dez::sock::GetHostEntry("127.0.0.1");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->addresses.size(), 1u);
    EXPECT_EQ(entry->addresses[0], (TIPv4Address{127, 0, 0, 1}));
    EXPECT_EQ(entry->name, "127.0.0.1");
}

TEST(HostName, LocalhostResolvesToLoopback) {
    auto entry = dez::sock::GetHostEntry("localhost");
    ASSERT_TRUE(entry);
    ASSERT_FALSE(entry->addresses.empty());
    EXPECT_EQ(entry->addresses[0][0], 127);
}

TEST(HostName, LocalHostNameHasAnEntryOrNone) {
    // The local host's own name may or may not resolve on a given machine;
    // when it does, the entry carries at least one address.
    auto entry = dez::sock::GetHostEntry(dez::sock::GetHostName());
    if (entry) {
        EXPECT_FALSE(entry->addresses.empty());
    }
}

TEST(HostName, EmptyOrEmbeddedNulGivesNoEntry) {
    EXPECT_FALSE(dez::sock::GetHostEntry(""));
    EXPECT_FALSE(dez::sock::GetHostEntry(std::string("127.0.0.1\0x", 11)));
}

} // namespace
