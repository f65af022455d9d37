// The property list: a named tree node holding one typed value, children
// in case-sensitive key order, aliases for children, change listeners and
// permissions. Always on the heap behind shared pointers; a child may
// belong to several lists, there is no parent pointer.
// Locking: every list carries its own recursive lock, made on first use.
// Member operations (and the ...Unlocked ones) expect the caller to hold
// the list's CPropertyListGuard; the static helpers take it themselves.
// Of two lists, the destination is locked before the source.
// Every guarded change snapshots the value first and calls the listeners
// afterwards on the changing thread when the value differs; a listener's
// exception reaches the changer and the later listeners are skipped.
// Failures: CException for an empty container, unknown type names and
// recursive class declarations; lookups return null, never throw.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/core/noncopyable.h"
#include "foundation/core/virtual_object.h"
#include "foundation/string_compare.h"
#include "runtime/sync/lock.h"
#include "values/data_container.h"

namespace dez {

class SPropertyList;
class IPropertyListValueChangeTrace;
class CRecordDataContainer;
class CPLPointerDataContainer;
struct SRecordFieldInit;

using TPropertyListPtr = std::shared_ptr<SPropertyList>;
using TValueChangeTracePtr = std::shared_ptr<IPropertyListValueChangeTrace>;
// Holds the parent handed back by the path operations.
using TPropertyListHolder = CVirtualObject<TPropertyListPtr>;
// Permission id -> argument text.
using TPermissionSet = std::map<int32_t, std::string>;

// A predicate over listeners; the base selects every listener.
template <typename T>
class CPredicate {
public:
    virtual ~CPredicate() = default;
    virtual bool operator()(const T&) const { return true; }
};
using TValueChangeTracePred = CPredicate<TValueChangeTracePtr>;

class SPropertyList : public CNonCopyable, public std::enable_shared_from_this<SPropertyList> {
public:
    using TChildren = std::map<std::string, TPropertyListPtr, CStrCmp>;
    using TAliases = std::map<std::string, std::string>;

    struct TPropPermissions;
    class CChangeGuard;
    class IUpdateHostHolder;
    class CInterfaceEqual;
    template <typename I>
    class CInterfaceTypePred;

    SPropertyList(const char* typeName, const std::string& name);
    explicit SPropertyList(const char* typeName);
    SPropertyList(const std::shared_ptr<CDataContainer>& value, const std::string& name);
    ~SPropertyList() override;

    virtual size_t GetPropertiesCount() const { return m_children.size(); }
    virtual TPropertyListPtr FindProperty(const std::string& name, const char* flag = nullptr);
    virtual void ClearValue();

    CVirtualCriticalSectionObject& GetLock() const { return m_lock; }

    // --- value container ---------------------------------------------------
    void SetDataContainer(const std::shared_ptr<CDataContainer>& value);
    std::shared_ptr<CDataContainer> GetDataContainer() const { return m_value; }
    static std::shared_ptr<CDataContainer> CloneDataContainer(const TPropertyListPtr& list);
    static TPropertyListPtr CreateFromContainer(CDataContainer* container, const std::string& name);

    // --- names -------------------------------------------------------------
    std::string GetName();
    const std::string& PeekName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    std::string GenerateUniqueName(const std::string& prefix, int64_t start, uint32_t width);

    // --- children ----------------------------------------------------------
    static TPropertyListPtr FindPropertyLocked(const TPropertyListPtr& list, const std::string& name,
                                               const char* flag = nullptr);
    TPropertyListPtr GetProperty(const std::string& name);
    TPropertyListPtr GetOrAddProperty(const std::string& name, const char* typeName);
    TPropertyListPtr AddProperty(const std::string& key, const TPropertyListPtr& list);
    TPropertyListPtr AddPropertyUnderOwnName(const TPropertyListPtr& list);
    TPropertyListPtr AddPropertyValue(const std::shared_ptr<CDataContainer>& value, const std::string& name);
    TPropertyListPtr AddPropertyOfType(const std::string& name, const char* typeName);
    TPropertyListPtr AddBranch(const std::string& name);
    void AddProperties(SPropertyList& other);
    void DeleteProperty(const std::string& name);
    void DeleteProperties(const std::set<std::string, CStrCmp>& names);
    void ClearProperties();
    const TChildren& GetChildren() const { return m_children; }
    const TAliases& GetAliases() const { return m_aliases; }

    TPropertyListPtr AddLongProperty(const std::string& name, int32_t value);
    TPropertyListPtr AddBoolProperty(const std::string& name, bool value);
    TPropertyListPtr AddStringProperty(const std::string& name, const char* text);
    TPropertyListPtr AddDateProperty(const std::string& name, int64_t time);
    CRecordDataContainer* AddRecordProperty(const std::string& name);
    CRecordDataContainer* AddRecordProperty(const SRecordFieldInit& field, const std::string& name);

    // --- value -------------------------------------------------------------
    void SetBoolUnlocked(bool value);
    void SetLongUnlocked(int32_t value);
    void SetDoubleUnlocked(double value);
    void SetTimeUnlocked(int64_t value);
    void SetULongUnlocked(uint32_t value);
    void FromStringUnlocked(const std::string& text);
    void CopyValueUnlocked(const CDataContainer& value);

    static bool GetBool(const TPropertyListPtr& list);
    static int32_t GetLong(const TPropertyListPtr& list);
    static uint32_t GetULong(const TPropertyListPtr& list);
    static std::string GetString(const TPropertyListPtr& list);
    static void SetBool(const TPropertyListPtr& list, bool value);
    static void SetLong(const TPropertyListPtr& list, int32_t value);
    static void FromString(const TPropertyListPtr& list, const std::string& text);
    static int32_t Increment(const TPropertyListPtr& list, int32_t delta);

    // These two take the list's own guard.
    std::string ToString() const;
    int64_t GetTime() const;

    void CopyContainerValue(const CDataContainer* value);
    void CopyValueFrom(const SPropertyList* list);
    // Takes the source's guard; the caller holds this list's.
    void CopyValueFromLocked(const SPropertyList* list);
    static void CopyValue(const TPropertyListPtr& dst, const TPropertyListPtr& src);

    // No lock, no change guard, no listener.
    SPropertyList& operator+=(const SPropertyList& other);
    SPropertyList& operator-=(const SPropertyList& other);
    SPropertyList& operator*=(const SPropertyList& other);
    SPropertyList& operator/=(const SPropertyList& other);
    SPropertyList& operator%=(const SPropertyList& other);

    // --- whole trees -------------------------------------------------------
    static void Merge(const TPropertyListPtr& dst, const TPropertyListPtr& src, bool lockDst, bool lockSrc);
    static void CopyProperties(const TPropertyListPtr& dst, const TPropertyListPtr& src, bool lockDst, bool lockSrc);
    static void Copy(const TPropertyListPtr& dst, const TPropertyListPtr& src, bool lockDst, bool lockSrc);
    TPropertyListPtr Clone();

    // --- lists inside values -----------------------------------------------
    static TPropertyListPtr ResolvePointer(const TPropertyListPtr& list);
    static CPLPointerDataContainer* GetPointerContainer(const TPropertyListPtr& list);
    CRecordDataContainer* GetRecordContainer(const std::string& name);

    // --- change detection --------------------------------------------------
    void TakeValueSnapshot();
    bool IsValueChanged() const;
    void CallValueChangeTraces(bool force);
    void NotifyValueChangeTraces(bool onlyWhenUnchanged);

    // --- listeners and bindings (property_listeners.cpp) --------------------
    void AttachValueChangeTrace(const TValueChangeTracePtr& listener, bool callNow);
    void AttachValueChangeTracePtr(IPropertyListValueChangeTrace* listener, bool callNow);
    void DetachValueChangeTrace(const TValueChangeTracePred& predicate);
    size_t GetValueChangeTraceCount() const;
    size_t FindValueChangeTraces(int mode, bool recursive, bool stopAtFirst, const TValueChangeTracePred* predicate,
                                 std::vector<TValueChangeTracePtr>* result);
    void AttachUpdateProperty(const TPropertyListPtr& bound, bool callNow, uint8_t flag, bool twoWay);
    void DetachUpdateProperty(const std::string& name);
    void DetachUpdatePropertyOfList(const TPropertyListPtr& bound, bool twoWay);

    // --- permissions (permissions.cpp) --------------------------------------
    static TPermissionSet PermissionsEmpty();
    static TPermissionSet PermissionsReadWrite();
    static TPermissionSet PermissionsReadPersistent();
    static TPermissionSet PermissionsReadWritePersistent();
    static TPermissionSet PermissionsReadWriteAddDelete();
    static std::string PermissionsToIdText(const TPermissionSet& set, const std::string& separator);
    static bool IsAddDeleteAllowed(const TPermissionSet& set, const std::string& typeName);
    static bool IsDeleteAllowed(const TPermissionSet& set, const std::string& typeName);
    bool SetPermission(const TPermissionSet& set, const std::string& childName, bool replace);
    TPermissionSet GetPermissions(const std::string& childName, bool mustExist);
    static TPermissionSet GetPathPermissions(const TPropertyListPtr& list, const std::string& path);
    bool IsAddAllowed(const std::string& typeName, CErrorArg error = CErrorArg());
    bool IsDeleteAllowedFor(const std::string& childName);
    bool HasPermissionRecord() const { return m_permissions != nullptr; }
    const TPropPermissions* GetPermissionRecord() const { return m_permissions.get(); }

    // --- binary form (property_list_serial.cpp) ------------------------------
    static void Save(SPropertyList& list, QBuffer& buffer);
    static TPropertyListPtr Load(serial::TReadPtr& cursor, const serial::CSerialObject* owner);
    static bool LoadFrom(serial::TReadPtr& cursor, SPropertyList& destination, const serial::CSerialObject* owner);

    // --- paths and aliases (property_path.cpp) -------------------------------
    static TPropertyListPtr FindPathProperty(const TPropertyListPtr& root, const std::string& path,
                                             CErrorArg error = CErrorArg(), TPropertyListHolder* parent = nullptr,
                                             const char* flag = nullptr);
    static TPropertyListPtr GetPathProperty(const TPropertyListPtr& root, const std::string& path,
                                            CErrorArg error = CErrorArg(), TPropertyListHolder* parent = nullptr,
                                            const char* flag = nullptr);
    static TPropertyListPtr AddPathProperty(const TPropertyListPtr& root, const std::string& path,
                                            const char* leafType, const char* branchType, bool check,
                                            TPropertyListHolder* parent = nullptr);
    static TPropertyListPtr AddPathPropertyLocked(const TPropertyListPtr& root, const std::string& path,
                                                  const char* leafType, const char* branchType, bool check,
                                                  TPropertyListHolder* parent = nullptr);
    static bool DeletePathProperty(const TPropertyListPtr& root, const std::string& path, bool check);
    static bool DeletePathPropertyLocked(const TPropertyListPtr& root, const std::string& path, bool check);
    bool AddAlias(const std::string& target, const std::string& alias);
    // The key an alias chain ends at (the name itself when it is no alias).
    std::string ResolveAlias(const std::string& name) const;

private:
    friend class CChangeGuard;

    // Runs the listeners in order; see property_listeners.cpp.
    void CallListeners();
    void DropPermissionsOf(const std::string& name);

    mutable CVirtualCriticalSectionObject m_lock;
    std::vector<TValueChangeTracePtr> m_listeners;
    std::string m_name;
    TChildren m_children;
    std::shared_ptr<CDataContainer> m_value;
    std::unique_ptr<CDataContainer> m_snapshot;
    TAliases m_aliases;
    std::unique_ptr<TPropPermissions> m_permissions;
    // Depth of listener passes running on this list; detaching meanwhile
    // only empties the slot, the outermost pass compacts the vector.
    uint32_t m_callDepth = 0;
};

// The scope lock of one list; a null list locks nothing.
class CPropertyListGuard : public CLockGuard {
public:
    explicit CPropertyListGuard(const SPropertyList* list) : CLockGuard(list ? &list->GetLock() : nullptr) {}
    explicit CPropertyListGuard(const TPropertyListPtr& list) : CPropertyListGuard(list.get()) {}
};

// Snapshot on construction, listeners on destruction when the value
// changed. While an exception unwinds the scope no listener is called, so
// the guard never throws out of unwinding.
class SPropertyList::CChangeGuard {
public:
    explicit CChangeGuard(SPropertyList* list);
    ~CChangeGuard() noexcept(false);
    CChangeGuard(const CChangeGuard&) = delete;
    CChangeGuard& operator=(const CChangeGuard&) = delete;

private:
    SPropertyList* m_list;
    int m_uncaught;
};

// An output list made on demand is an unnamed list with a variant value.
template <>
inline SPropertyList* CVirtualObject<SPropertyList>::Create() {
    return new SPropertyList(std::shared_ptr<CDataContainer>(), std::string());
}

namespace dynclass {

// A plain list for a registered data type, otherwise an object of that
// class (its class registered when new). Owned by the caller. Throws
// "Recoursive \"<name>\" declaration for type <type>" (1) when the set
// already holds the class.
SPropertyList* CreateObject(const char* typeName, const std::string& name,
                            std::set<std::string>* typesUnderConstruction);
TPropertyListPtr CreateObject(const std::string& name, const char* typeName);
// As CreateObject, but a class nobody registered is not registered: the
// node keeps the class name on a type container and nothing else. For
// nodes read from bytes and copies of such nodes.
TPropertyListPtr CreateObjectOfKnownType(const std::string& name, const char* typeName);

class CDynamicClass;
// The list as an object of a dynamic class, or null for a plain list.
CDynamicClass* AsDynamicClass(SPropertyList& list);
const CDynamicClass* AsDynamicClass(const SPropertyList& list);
bool IsDynamicClassObject(const SPropertyList& list);

} // namespace dynclass

} // namespace dez
