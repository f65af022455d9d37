#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net_directory.h"

namespace {

class NetDirectory : public ::testing::Test {
protected:
    void TearDown() override {
        platform::SetNetworkHosts({});
        platform::SetNetworkDirectoryFault(0, 0);
    }

    // Reads every batch from the index on; the result codes in order.
    std::vector<NET_API_STATUS> ReadAll(const char16_t* server, std::vector<std::string>& names, DWORD batch) {
        std::vector<NET_API_STATUS> results;
        DWORD index = 0;
        for (;;) {
            DWORD count = 0;
            void* buffer = nullptr;
            // Level 2 asks for machine entries, 64000 is the preferred buffer size in bytes, and
            // batch caps the entries per call.
            const NET_API_STATUS result = NetQueryDisplayInformation(server, 2, index, batch, 64000, &count, &buffer);
            results.push_back(result);
            auto* entries = static_cast<NET_DISPLAY_MACHINE*>(buffer);
            for (DWORD i = 0; i < count; ++i) {
                names.push_back(platform::FromWide(entries[i].usri2_name));
                // The next call resumes after the last entry returned, so the index is taken from
                // that entry rather than counted.
                index = entries[i].usri2_next_index;
            }
            NetApiBufferFree(buffer);
            if (result != ERROR_MORE_DATA)
                return results;
        }
    }
};

TEST_F(NetDirectory, EmptyByDefaultHasNoDomainController) {
    // The buffer starts non-null to show the call clears it when there is no domain controller.
    BYTE* buffer = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(NetGetDCName(nullptr, nullptr, &buffer), NERR_DCNotFound);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(NetDirectory, ServesTheHostsAsMachineAccountsInBatches) {
    platform::SetNetworkHosts({"PC1", "PC2", "LAPTOP"});
    BYTE* dc = nullptr;
    const std::u16string domain = platform::ToWide("ANY");
    ASSERT_EQ(NetGetDCName(nullptr, domain.c_str(), &dc), NERR_Success);
    const std::string dcName = platform::FromWide(reinterpret_cast<char16_t*>(dc));
    // Once hosts exist, any domain name yields the same fixed controller name.
    EXPECT_EQ(dcName, "\\\\VORN-DC");

    std::vector<std::string> names;
    // With batches of 2 over 3 hosts, the first call returns 2 entries and ERROR_MORE_DATA (234),
    // and the second returns the last entry and success (0). Each account name is a host name with
    // a trailing '$'.
    EXPECT_EQ(ReadAll(reinterpret_cast<char16_t*>(dc), names, 2), (std::vector<NET_API_STATUS>{234, 0}));
    EXPECT_EQ(names, (std::vector<std::string>{"PC1$", "PC2$", "LAPTOP$"}));
    NetApiBufferFree(dc);

    names.clear();
    // A null server is accepted too, and a batch of 3 fits all hosts in one call.
    EXPECT_EQ(ReadAll(nullptr, names, 3), (std::vector<NET_API_STATUS>{0}));
    EXPECT_EQ(names.size(), 3u);
}

TEST_F(NetDirectory, RefusesOtherLevelsServersAndInjectedFaults) {
    platform::SetNetworkHosts({"PC1", "PC2"});
    DWORD count = 9;
    void* buffer = nullptr;
    EXPECT_EQ(NetQueryDisplayInformation(nullptr, 1, 0, 10, 64000, &count, &buffer), ERROR_INVALID_LEVEL);
    const std::u16string other = platform::ToWide("\\\\ELSEWHERE");
    EXPECT_EQ(NetQueryDisplayInformation(other.c_str(), 2, 0, 10, 64000, &count, &buffer), ERROR_BAD_NETPATH);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buffer, nullptr);

    // With the fault set to (1, 59), the first batch of one entry succeeds and the next call fails
    // with 59, so paging stops after PC1$.
    platform::SetNetworkDirectoryFault(1, 59);
    std::vector<std::string> names;
    EXPECT_EQ(ReadAll(nullptr, names, 1), (std::vector<NET_API_STATUS>{234, 59}));
    EXPECT_EQ(names, (std::vector<std::string>{"PC1$"}));
}

TEST_F(NetDirectory, AnIndexPastTheEndGivesNothing) {
    platform::SetNetworkHosts({"PC1"});
    DWORD count = 9;
    void* buffer = nullptr;
    // An index past the last host gives success with no entries and no buffer, not an error.
    EXPECT_EQ(NetQueryDisplayInformation(nullptr, 2, 5, 10, 64000, &count, &buffer), NERR_Success);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buffer, nullptr);
}

} // namespace
