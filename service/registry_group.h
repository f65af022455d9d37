// A registry group: one open key of the registry (made when missing) with a
// change notification armed on it. The group's error state tells whether
// the key opened ("Cannot open/create the group ..."); a group that failed
// keeps its error for good and does nothing with the registry in Delete
// and in its destructor, while its items fail with their own errors. Items
// (registry_item.h) keep their group alive through shared pointers and do
// their value work under the group's recursive lock. Paths use '\' below
// the root key; texts become wide texts one byte per code unit.
#pragma once

#include <memory>
#include <string>

#include "foundation/core/error.h"
#include "platform/service/registry.h"
#include "platform/variant.h"
#include "runtime/state_object.h"
#include "runtime/sync/event.h"
#include "runtime/sync/lock.h"
#include "service/event_flag.h"

namespace hul {

class CRegistryGroup : public dez::CStateBaseObject {
public:
    CRegistryGroup(const std::string& path, HKEY root, bool readOnly);
    ~CRegistryGroup() override;

    // Sets a named value of the key (the empty name: the unnamed value)
    // through a temporary item, so an existing value keeps its registry
    // type; true when the item has no error afterwards. Throws _com_error
    // when the value cannot be converted to that type.
    bool SetValue(const std::string& name, const VARIANT& value);
    std::shared_ptr<CRegistryGroup> GetSubGroup(const std::string& subPath, const VARIANT& unnamedValue);
    // The named value or, with the flag, the named sub-key with its tree.
    void Delete(const std::string& name, bool subKey, dez::CErrorArg err = {});

    const std::string& GetPath() const { return m_path; }
    HKEY GetRoot() const { return m_root; }
    HKEY GetKey() const { return m_key; }
    dez::CLockObject& GetLock() { return m_lock; }
    HANDLE GetChangeEvent() const { return m_changeEvent.GetHandle(); }
    // Whether the change notification is armed.
    bool IsNotificationArmed() const { return m_notification.GetState(); }

private:
    void ArmNotification();

    std::string m_path;
    HKEY m_root;
    dez::CLockObject m_lock;
    HKEY m_key = nullptr;
    CEventFlag m_changeEvent;
    dez::CEvent m_notification{false};
};

// A new group opened read-write on path below root, with its unnamed value
// set to the given value.
std::shared_ptr<CRegistryGroup> GetRegistryGroup(const std::string& path, HKEY root, const VARIANT& unnamedValue);

} // namespace hul
