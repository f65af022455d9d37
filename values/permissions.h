// Permissions: sets of permission id -> argument text that a list stores
// per child and as a default for all its children. The registry of known
// permissions (CPermissionCollection) belongs to the application, which
// registers the five built-in ones when it is constructed; it has its own
// lock. A list's permission record is read and changed under the list's
// guard, held by the caller. Bad input to SetPermission is traced and left
// out, never thrown; registering a duplicate or empty permission throws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/core/noncopyable.h"
#include "foundation/range_set.h"
#include "runtime/sync/lock.h"
#include "values/property_list.h"

namespace dez {

enum EPermissionId : int32_t {
    PermissionEmpty = 1,
    PermissionRead = 100,
    PermissionWrite = 101,
    PermissionPersistent = 102,
    PermissionAddDelete = 103,
};

struct SPropertyList::TPropPermissions : public CNonCopyable {
    TPermissionSet defaults;
    std::map<std::string, TPermissionSet> children;
};

// The argument stored under the id, or none.
std::optional<std::string> FindPermission(const TPermissionSet& set, int32_t id);

class CPermissionDesc {
public:
    CPermissionDesc() = default;
    CPermissionDesc(uint32_t id, const std::string& code, const std::string& name)
        : m_id(id), m_code(code), m_name(name) {}

    bool IsEmpty() const { return m_id == 0 || m_code.empty(); }
    std::string ToString() const;
    uint32_t GetId() const { return m_id; }
    const std::string& GetCode() const { return m_code; }
    const std::string& GetName() const { return m_name; }

private:
    uint32_t m_id = 0;
    std::string m_code;
    std::string m_name;
};

class CPermissionCollection : public CNonCopyable {
public:
    void RegisterPermission(uint32_t id, const std::string& code, const std::string& name);
    CPermissionDesc FindById(uint32_t id) const;
    CPermissionDesc FindByCode(const std::string& code) const;
    bool SortOut(const TPermissionSet& requested, TPermissionSet& accepted, TPermissionSet& rejected,
                 const tools::CRangeSet& ranges) const;
    std::string ToText(const TPermissionSet& set) const;

private:
    mutable CLockObject m_lock;
    std::map<uint32_t, std::shared_ptr<CPermissionDesc>> m_byId;
    std::map<std::string, std::shared_ptr<CPermissionDesc>> m_byCode;
};

// The registry of the current application; throws without an application.
std::shared_ptr<CPermissionCollection> GetPermissionCollection();

} // namespace dez
