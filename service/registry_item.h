// A registry item: one named value of a group's key held as a VARIANT. It
// reads the value with change detection (a trace line and the listeners'
// calls when a later read finds another value), writes it with the registry
// type its VARIANT type gives (the integer types as REG_DWORD, everything
// else as REG_SZ text), and reads it again on access once its refresh
// period has passed. SetValue and GetValue run under the group's lock;
// the listener list has its own lock, released before the listeners run.
// Failures go into the item's error state (code 1) and are traced; only a
// VARIANT that cannot be copied or converted throws _com_error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "runtime/state_object.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/timer.h"
#include "service/registry_group.h"

namespace hul {

class CRegistryItemChangeEvent {
public:
    virtual ~CRegistryItemChangeEvent() = default;
    // After a read found another value; called outside every lock of the item.
    virtual void OnChange(const VARIANT& oldValue, const VARIANT& newValue) = 0;
};

class CRegistryItem : public dez::CStateBaseObject {
public:
    using TListeners = std::vector<std::shared_ptr<CRegistryItemChangeEvent>>;

    CRegistryItem(std::shared_ptr<CRegistryGroup> group, const std::string& name, const VARIANT& defaultValue,
                  uint32_t refreshPeriodMs);
    ~CRegistryItem() override;

    bool Read();
    bool Write();
    bool SetValue(const VARIANT& value);
    // A copy the caller clears; VT_EMPTY while the item has an error.
    VARIANT GetValue();
    std::string GetFullName() const;

    void AddListener(std::shared_ptr<CRegistryItemChangeEvent> listener);
    bool IsFirstRead() const { return m_firstRead; }

private:
    bool m_firstRead = true;
    VARIANT m_value;
    std::string m_name;
    dez::CTimeMeasurement m_lastRead;
    uint32_t m_refreshPeriod;
    std::shared_ptr<CRegistryGroup> m_group;
    dez::CCriticalObject<TListeners> m_listeners;
};

} // namespace hul
