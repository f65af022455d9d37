/*
 * Registers the socket subsystem with the application, counts Windows Sockets start-ups per
 * process, and lists the hosts of a domain. CSocketSub and CWinSockSub are both added under
 * SocketSubName(), so whichever registers first is the one the application keeps. A
 * namespace-scope constant installs a hook at static initialisation, and the multi-task
 * application calls it to register the Windows form. Each CWinSockSub counts its own start-ups in
 * m_startups, alongside the process-wide counter. StopSubsystem hands all of them back, and the
 * library is cleaned up when the process count reaches zero.
 */
#include "net/socket_sub.h"

#include <memory>
#include <string>

#include "foundation/core/never_destroyed.h"
#include "foundation/string_edit.h"
#include "foundation/string_paths.h"
#include "net/message_processor.h"
#include "platform/net_directory.h"
#include "runtime/colour.h"
#include "runtime/log_object.h"
#include "runtime/trace.h"
#include "foundation/type_name.h"
#include "platform/winsock.h"
#include "runtime/application.h"
#include "runtime/multi_task_app.h"

namespace {

// Both the version asked of WSAStartup and the version Startup compares against the one the
// library reports.
constexpr WORD kWinSockVersion = MAKEWORD(1, 1);

// Built on first use from the class name of CSocketSub and used by both subsystem forms, so a
// lookup by this name finds either one.
const std::string& SocketSubName() {
    static const dez::TNeverDestroyed<std::string> name(dez::GetClassName<dez::sock::CSocketSub>());
    return name.Get();
}

// Gives a new T only when the application has no subsystem under the shared name; a null result
// makes the caller's Register do nothing.
template <typename T>
std::unique_ptr<T> MissingSubsystem(dez::application::CApplication& app) {
    return app.FindSubsystemByName(SocketSubName()) ? nullptr : std::make_unique<T>();
}

// Ignores the application it is given; CWinSockSub::Register looks up the current application
// itself.
void RegisterWithMultiTaskApp(dez::application::CApplication&) { CWinSockSub::Register(); }

// The comma expression installs the hook during static initialisation and leaves true;
// CWinSockSub::Register names this constant.
const bool g_hookInstalled =
    (hul::application::SetMultiTaskHook(hul::application::EMultiTaskStep::SocketSubsystem, &RegisterWithMultiTaskApp),
     true);

} // namespace

namespace hul {

// A function-local static, so the counter exists on first use whatever order static initialisation
// runs in.
CInterlock& GetWinSockStartupCounter() {
    static dez::TNeverDestroyed<CInterlock> counter;
    return counter.Get();
}

} // namespace hul

namespace dez::sock {

// Nothing is registered when there is no application object yet.
CSocketSub::CSocketSub() {
    if (application::GetApplicationPtr())
        message::CMessageProcessorSub::Register();
}

bool CSocketSub::GetHostList(THostSet&, const char*, CErrorArg error) {
    return error.SetError("GetHostList not implemented", 1);
}

// Example: with filter {"db1", "web*"} and allHosts {"web1", "web2", "mail"}, output becomes
// {"db1", "web1", "web2"} and the result is 3. "db1" is added even though allHosts lacks it.
// Output is cleared only in the empty-filter case, where it is overwritten.
size_t FilterHosts(const THostSet& allHosts, const THostSet& filter, THostSet& output) {
    if (filter.empty()) {
        output = allHosts;
        return output.size();
    }
    THostSet patterns;
    for (const std::string& entry : filter) {
        if (entry.find('*') != std::string::npos)
            patterns.insert(entry);
        else
            output.insert(entry);
    }
    if (!patterns.empty())
        for (const std::string& host : allHosts)
            if (MatchAnyMask(host, patterns, 0, '*'))
                output.insert(host);
    return output.size();
}

// Adds the plain form, which starts no library, under the same name CWinSockSub uses.
void CSocketSub::Register() {
    application::CApplication& app = application::GetApplication();
    if (auto sub = MissingSubsystem<CSocketSub>(app))
        app.AddSubsystem(sub.release(), SocketSubName());
}

} // namespace dez::sock

CWinSockSub::~CWinSockSub() { CWinSockSub::StopSubsystem(); }

// Startup runs before AddSubsystem, so the subsystem is added already started; its count comes
// back through StopSubsystem or the destructor.
void CWinSockSub::Register() {
    (void)g_hookInstalled;
    dez::application::CApplication& app = dez::application::GetApplication();
    if (auto sub = MissingSubsystem<CWinSockSub>(app)) {
        sub->Startup();
        app.AddSubsystem(sub.release(), SocketSubName());
    }
}

bool CWinSockSub::Startup(dez::CErrorArg error) {
    // m_startups counts every call, even those that return false, so StopSubsystem gives back each
    // increment. Only the call that takes the process counter to 1 reaches WSAStartup.
    m_startups.fetch_add(1);
    if (hul::GetWinSockStartupCounter().Increment() != 1)
        return false;
    WSADATA data{};
    // Only data.wVersion decides the result: WSAStartup's own return value is not read.
    WSAStartup(kWinSockVersion, &data);
    if (data.wVersion == kWinSockVersion)
        return true;
    return error.SetError("Wrong version of WinSock, 1.1 is requered", 1);
}

bool CWinSockSub::GetHostList(dez::sock::THostSet& hosts, const char* domain, dez::CErrorArg error) {
    dez::CDependentLogObject log("GetHostList", 0, 0, false, dez::application::GetLogObject());
    dez::TTraceParams params;
    params.logObject = &log;
    params.level = 3;

    // A null domain stays null for NetGetDCName instead of becoming an empty wide string.
    const std::u16string wideDomain = domain ? platform::ToWide(domain) : std::u16string();
    BYTE* controller = nullptr;
    if (NetGetDCName(nullptr, domain ? wideDomain.c_str() : nullptr, &controller) != NERR_Success) {
        std::string text = "Error in ::NetGetDCName()";
        if (domain)
            text += " for domain " + dez::Quote(domain, '"', true);
        return error.SetError(text, 1);
    }
    // The name is converted to narrow for the trace and back to wide for the queries, and only
    // these copies are used once the API buffer is freed.
    const std::string controllerName = platform::FromWide(reinterpret_cast<const char16_t*>(controller));
    const std::u16string wideController = platform::ToWide(controllerName);
    NetApiBufferFree(controller);
    const dez::TColourPair highlight{15, 0};
    dez::Trace(params, "DomainControllerName=%s%s", dez::GetColourTag(highlight).c_str(), controllerName.c_str());

    // index carries across batches: each entry's usri2_next_index is stored, so the next call
    // resumes after the last entry seen. The queries use level 2, up to 1000 entries and 64000
    // preferred bytes per call.
    DWORD index = 0;
    NET_API_STATUS result;
    do {
        DWORD count = 0;
        void* buffer = nullptr;
        result = NetQueryDisplayInformation(wideController.c_str(), 2, index, 1000, 64000, &count, &buffer);
        // Any other status ends the paging with a warning, but the function still returns true
        // with the hosts gathered so far.
        if (result != NERR_Success && result != ERROR_MORE_DATA) {
            dez::TTraceParams warning(dez::MarkerWarning);
            warning.logObject = &log;
            warning.level = 3;
            dez::Trace(warning, "NetQueryDisplayInformation returned error code=%d", static_cast<int>(result));
            break;
        }
        const auto* entries = static_cast<const NET_DISPLAY_MACHINE*>(buffer);
        for (DWORD i = 0; i < count; ++i) {
            std::string name = platform::FromWide(entries[i].usri2_name);
            if (!name.empty())
                name.pop_back(); // the '$' of a machine account
            hosts.insert(name);
            index = entries[i].usri2_next_index;
        }
        dez::Trace(params, "FOUND %s%d%s HOSTS...", dez::GetColourTag(highlight).c_str(), static_cast<int>(hosts.size()),
                   dez::GetColourTag(dez::TColourPair{}).c_str());
        NetApiBufferFree(buffer);
    } while (result == ERROR_MORE_DATA && !dez::application::IsStopping());
    return true;
}

// exchange(0) takes all of this object's start-ups at once, so a second call (the destructor after
// an explicit stop) finds zero. Example: two subsystems started once each take the counter 2→1
// with no cleanup, then 1→0 with WSACleanup.
void CWinSockSub::StopSubsystem() {
    for (int32_t n = m_startups.exchange(0); n > 0; --n)
        if (hul::GetWinSockStartupCounter().Decrement() == 0)
            WSACleanup();
}

// Named by the link option of this target so that the linker always takes
// this file, and with it the multi-task application's hook installed above.
extern "C" const int vorn_net_anchor = 0;
