// Objects with an error state and objects with a process-unique id. The
// error state is a guarded value, so any thread may read or set it; the id
// is fixed at construction. Tasks, configuration sources and sockets build
// on these. Setting an error never fails and returns false, so a failing
// path can end with `return SetErrorText(...)`.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"
#include "runtime/sync/critical.h"

namespace dez {

class CStateBaseObject : public CNonCopyable {
public:
    virtual CError GetError() { return m_state.Get(); }
    virtual bool SetError(const CError& error) {
        m_state.Set(error);
        return false;
    }

    bool SetErrorText(const std::string& text, int code) { return SetError(CError(text.c_str(), code)); }
    void ClearError() { SetError(CError()); }
    bool IsOk() { return GetError().GetCode() == 0; }

private:
    CCriticalValue<CError> m_state{CError()};
};

class CIDObject : public CNonCopyable {
public:
    CIDObject();

    int64_t GetID() const { return m_id; }

private:
    const int64_t m_id;
};

} // namespace dez
