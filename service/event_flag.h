// One Windows event handle with an owner: made manual-reset and not
// signalled, closed with its owner. The handle itself may be waited on and
// set from any thread (platform/service/win_event.h).
#pragma once

#include "foundation/core/noncopyable.h"
#include "platform/service/win_event.h"

namespace hul {

class CEventFlag : public dez::CNonCopyable {
public:
    CEventFlag() : m_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CEventFlag() override {
        if (m_handle)
            CloseHandle(m_handle);
    }

    // Null when the event could not be made.
    HANDLE GetHandle() const { return m_handle; }

private:
    HANDLE m_handle;
};

} // namespace hul
