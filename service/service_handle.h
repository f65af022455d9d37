// Owners of service control manager handles: CServiceHandle closes its
// handle when destroyed; CSCM opens the local manager's active database
// with the access asked for and keeps the failure as its error ("Cannot
// access to the Service Control Manager", code 1). One thread each.
#pragma once

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"
#include "platform/service/service_manager.h"

namespace hul {

class CServiceHandle : public dez::CNonCopyable {
public:
    explicit CServiceHandle(SC_HANDLE handle = nullptr) : m_handle(handle) {}
    ~CServiceHandle() override {
        if (m_handle)
            CloseServiceHandle(m_handle);
    }

    SC_HANDLE Get() const { return m_handle; }
    void Reset(SC_HANDLE handle) {
        if (m_handle)
            CloseServiceHandle(m_handle);
        m_handle = handle;
    }

private:
    SC_HANDLE m_handle;
};

class CSCM : public CServiceHandle, public dez::CError {
public:
    explicit CSCM(DWORD desiredAccess) : CServiceHandle(OpenSCManagerW(nullptr, nullptr, desiredAccess)) {
        if (!Get())
            SetError("Cannot access to the Service Control Manager", 1);
    }
};

} // namespace hul
