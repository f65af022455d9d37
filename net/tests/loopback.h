// Keeps a test program on 127.0.0.1: the host lookups answer from a table
// ("localhost" is the local host, 127.0.0.1), so no query leaves the
// machine, and every connect of the socket layer to another address fails
// the running test and is refused. Test programs that use the socket
// layer install it once, before any thread looks a host up.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "net/socket_api.h"
#include "platform/hostname/hostname.h"

namespace vorn_test {

inline bool ConnectOnLoopbackOnly(const dez::sock::TSocketAddress& address) {
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&address.sin_addr.s_addr);
    if (ip[0] == 127 && ip[1] == 0 && ip[2] == 0 && ip[3] == 1)
        return true;
    ADD_FAILURE() << "a connect left 127.0.0.1: " << int(ip[0]) << '.' << int(ip[1]) << '.' << int(ip[2]) << '.'
                  << int(ip[3]);
    return false;
}

inline void InstallLoopbackOnly() {
    dez::sock::CHostLookupSeam seam{"localhost", {{"localhost", {{127, 0, 0, 1}}}}};
    dez::sock::SetHostLookupSeam(&seam);
    dez::sock::SetConnectCheck(&ConnectOnLoopbackOnly);
}

class CLoopbackEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InstallLoopbackOnly(); }
};

} // namespace vorn_test
