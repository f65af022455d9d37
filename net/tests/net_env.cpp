// The net tests stay on 127.0.0.1.
#include "net/tests/loopback.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_loopback =
    ::testing::AddGlobalTestEnvironment(new vorn_test::CLoopbackEnvironment);

} // namespace
