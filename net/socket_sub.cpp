#include "net/socket_sub.h"

#include <memory>
#include <string>

#include "foundation/core/never_destroyed.h"
#include "foundation/type_name.h"
#include "platform/winsock.h"
#include "runtime/application.h"
#include "runtime/multi_task_app.h"

namespace {

constexpr WORD kWinSockVersion = MAKEWORD(1, 1);

const std::string& SocketSubName() {
    static const dez::TNeverDestroyed<std::string> name(dez::GetClassName<dez::sock::CSocketSub>());
    return name.Get();
}

template <typename T>
std::unique_ptr<T> MissingSubsystem(dez::application::CApplication& app) {
    return app.FindSubsystemByName(SocketSubName()) ? nullptr : std::make_unique<T>();
}

void RegisterWithMultiTaskApp(dez::application::CApplication&) { CWinSockSub::Register(); }

const bool g_hookInstalled =
    (hul::application::SetMultiTaskHook(hul::application::EMultiTaskStep::SocketSubsystem, &RegisterWithMultiTaskApp),
     true);

} // namespace

namespace hul {

CInterlock& GetWinSockStartupCounter() {
    static dez::TNeverDestroyed<CInterlock> counter;
    return counter.Get();
}

} // namespace hul

namespace dez::sock {

void CSocketSub::Register() {
    application::CApplication& app = application::GetApplication();
    if (auto sub = MissingSubsystem<CSocketSub>(app))
        app.AddSubsystem(sub.release(), SocketSubName());
}

} // namespace dez::sock

CWinSockSub::~CWinSockSub() { CWinSockSub::StopSubsystem(); }

void CWinSockSub::Register() {
    (void)g_hookInstalled;
    dez::application::CApplication& app = dez::application::GetApplication();
    if (auto sub = MissingSubsystem<CWinSockSub>(app)) {
        sub->Startup();
        app.AddSubsystem(sub.release(), SocketSubName());
    }
}

bool CWinSockSub::Startup(dez::CErrorArg error) {
    m_startups.fetch_add(1);
    if (hul::GetWinSockStartupCounter().Increment() != 1)
        return false;
    WSADATA data{};
    WSAStartup(kWinSockVersion, &data);
    if (data.wVersion == kWinSockVersion)
        return true;
    return error.SetError("Wrong version of WinSock, 1.1 is requered", 1);
}

void CWinSockSub::StopSubsystem() {
    for (int32_t n = m_startups.exchange(0); n > 0; --n)
        if (hul::GetWinSockStartupCounter().Decrement() == 0)
            WSACleanup();
}

// Named by the link option of this target so that the linker always takes
// this file, and with it the multi-task application's hook installed above.
extern "C" const int vorn_net_anchor = 0;
