/*
 * Implements the service's status handling, stop sequence and start-up task, and the free
 * functions that name, install and uninstall services through the service control manager and the
 * registry. The status lives in m_status under m_statusLock. SetStatus stores the state and, in
 * service mode, sends the whole structure through the handle StartService registers, so
 * SetStatusHandle has to come before the first SetStatus in that mode. InstallService creates the
 * service, then sets its description, then rewrites Start through a registry group.
 * UninstallService touches the registry only after the manager deleted the service.
 */
#include "service/service.h"

#include "foundation/string_edit.h"
#include "foundation/string_paths.h"
#include "foundation/win_text.h"
#include "runtime/hul_module_version.h"
#include "runtime/task_manager.h"
#include "runtime/trace.h"
#include "service/console_app.h"
#include "service/registry_group.h"
#include "service/registry_wide.h"

namespace hul {

namespace {

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

// Chosen once, from the number of services the console application holds at that moment: with 0 or
// 1 already registered the service is own-process, with 2 or more it is shared. The test builds
// "One" (0 held), "Two" (1 held) and "Three" (2 held) and gets own, own and shared.
DWORD InitialServiceType() {
    return service::CConsoleApp::GetInstance().GetServicesCount() > 1 ? SERVICE_WIN32_SHARE_PROCESS
                                                                      : SERVICE_WIN32_OWN_PROCESS;
}

// A null BSTR serves as empty text: the default for a key's unnamed value. The install test reads
// that unnamed value back as an empty REG_SZ.
VARIANT EmptyText() {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = nullptr;
    return value;
}

} // namespace

// The value-initialized status keeps exit code, checkpoint and wait hint at zero. Only stop and
// shutdown are accepted.
CService::CService(const char* name) : dez::tm::CMonitorRepeatGroupObject(1000) {
    const DWORD type = InitialServiceType();
    SetName(hul::GetServiceName(name));
    m_status.dwServiceType = type;
    m_status.dwCurrentState = SERVICE_STOPPED;
    m_status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
}

CService::~CService() = default;

// The event is set first, so a thread blocked on it (StartService in service mode) is released
// even while this call still waits for the child tasks, among them the start-up task. The object's
// tasks leave the task manager and the monitor only after that wait.
void CService::Stop() {
    m_stopEvent.Set(true);
    WaitForChildTasks(4294967295LL);
    RemoveObjectTasks(this);
    dez::tm::RemoveMonitorTasks(this);
}

// The lock stays held across SetServiceStatus, so a state stored by one thread cannot be reported
// with another thread's state. Outside service mode nothing is sent; the console test finds the
// count of status reports unchanged.
void CService::SetStatus(DWORD state) {
    dez::CLockGuard guard(&m_statusLock);
    m_status.dwCurrentState = state;
    if (!service::CConsoleApp::GetInstance().IsServiceMode())
        return;
    if (!SetServiceStatus(m_statusHandle, &m_status)) {
        dez::TTraceParams params(dez::MarkerError);
        params.level = 1;
        dez::Trace(params, "Cannot set the service status");
    }
}

bool CService::SetRunning() {
    {
        dez::CLockGuard guard(&m_statusLock);
        m_status.dwWin32ExitCode = 0;
        m_status.dwCheckPoint = 0;
    }
    SetStatus(SERVICE_RUNNING);
    return true;
}

// A copy taken under the lock, so the caller never sees a half-written status.
SERVICE_STATUS CService::GetStatus() {
    dez::CLockGuard guard(&m_statusLock);
    return m_status;
}

void CService::SetWin32ExitCode(DWORD code) {
    dez::CLockGuard guard(&m_statusLock);
    m_status.dwWin32ExitCode = code;
}

void CService::SetStatusHandle(SERVICE_STATUS_HANDLE handle) {
    dez::CLockGuard guard(&m_statusLock);
    m_statusHandle = handle;
}

// Uses the service type fixed at construction, not the current number of services.
bool CService::Install() { return InstallService(GetName(), GetStatus().dwServiceType); }

bool CService::Uninstall() { return UninstallService(GetName()); }

bool CService::StartUpTask() {
    WhenStartUp();
    return true;
}

// An empty "InternalName", also when no version resource is found, falls back to the module path's
// base name.
std::string GetServiceName(const char* name) {
    if (name)
        return name;
    hul::CModuleVersion version;
    version.Load(nullptr);
    std::string internal = version.GetVersionItem("InternalName");
    if (!internal.empty())
        return internal;
    return dez::GetFileBaseName(hul::GetModuleFilePath());
}

// Returns at once on a null handle, so InstallService may call it before its own check. The text
// must live until the call returns, because the structure points into it.
void SetServiceDescription(CServiceHandle& service) {
    if (!service.Get())
        return;
    hul::CModuleVersion version;
    version.Load(nullptr);
    std::u16string text = ToWide(version.GetVersionItem("FileDescription"));
    SERVICE_DESCRIPTIONW description{text.data()};
    ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &description);
}

bool InstallService(const std::string& name, DWORD serviceType) {
    CSCM scm(SC_MANAGER_ALL_ACCESS);
    if (scm.GetCode() != 0)
        return false;
    const std::u16string wideName = ToWide(name);
    // The quotes keep a path with spaces as one program name. The test expects ImagePath to be the
    // module path in double quotes.
    const std::u16string path = ToWide(dez::Quote(hul::GetModuleFilePath(), '"', false));
    CServiceHandle service(CreateServiceW(scm.Get(), wideName.c_str(), wideName.c_str(), SERVICE_ALL_ACCESS,
                                          serviceType, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path.c_str(),
                                          nullptr, nullptr, nullptr, nullptr, nullptr));
    SetServiceDescription(service);
    if (!service.Get())
        return false;
    // The service was created with demand start. This VT_I4 goes into the existing REG_DWORD
    // "Start", so the test reads 2, SERVICE_AUTO_START.
    VARIANT start;
    VariantInit(&start);
    start.vt = VT_I4;
    start.lVal = SERVICE_AUTO_START;
    GetRegistryGroup(std::string(kServicesKey) + "\\" + name, HKEY_LOCAL_MACHINE, EmptyText())
        ->SetValue("Start", start);
    return true;
}

// An unknown name, or a second call for the same name, fails at OpenServiceW and returns false
// with the registry untouched.
bool UninstallService(const std::string& name) {
    CSCM scm(SC_MANAGER_ALL_ACCESS);
    if (scm.GetCode() != 0)
        return false;
    const std::u16string wideName = ToWide(name);
    CServiceHandle service(OpenServiceW(scm.Get(), wideName.c_str(), DELETE));
    const bool deleted = service.Get() && DeleteService(service.Get());
    // Only a service the manager deleted loses its key: a live service's or
    // an unknown key's data stays.
    if (deleted)
        GetRegistryGroup(kServicesKey, HKEY_LOCAL_MACHINE, EmptyText())->Delete(name, true);
    return deleted;
}

} // namespace hul
