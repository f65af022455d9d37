/*
 * Implements the property list node: its construction, lazily generated names, child lookup
 * through alias chains, guarded value setters, whole-tree merge, copy and clone, pointer
 * resolution and the dynclass factory. Every value setter builds a CChangeGuard, which snapshots
 * the value into a fresh variant container before the change and, when the scope ends without an
 * exception, compares the value with that snapshot and runs the listeners if they differ. Member
 * operations expect the caller to hold the list's guard; the static helpers take it themselves,
 * and with two lists they lock the destination before the source. The factory first asks the
 * data-type registry for a container and only falls back to a dynamic-class object when the type
 * name is no data type.
 */
#include "values/property_list.h"

#include <exception>

#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "runtime/next_id.h"
#include "values/class_desc.h"
#include "values/composite_containers.h"
#include "values/container_factory.h"
#include "values/dynamic_class.h"
#include "values/permissions.h"
#include "values/property_list_serial.h"
#include "values/scalar_containers.h"

namespace dez {

// --- construction ------------------------------------------------------------

SPropertyList::SPropertyList(const char* typeName, const std::string& name) {
    (void)PropertyListTypesInstalled();
    // A null or empty type name leaves m_value null, and an empty name stays empty until GetName
    // generates one.
    if (typeName && *typeName)
        m_value = CreateSharedDataContainer(typeName);
    if (!name.empty())
        m_name = name;
}

SPropertyList::SPropertyList(const char* typeName) : SPropertyList(typeName, std::string()) {}

// A null container is replaced by a fresh variant container, so lists built this way always have a
// value; CVirtualObject::Create relies on this when it passes an empty pointer.
SPropertyList::SPropertyList(const std::shared_ptr<CDataContainer>& value, const std::string& name)
    : m_name(name), m_value(value ? value : std::make_shared<CVariantDataContainer>()) {}

SPropertyList::~SPropertyList() {
    // Release order: permissions, aliases, snapshot, value, children, name,
    // listeners; the lock goes last with the member itself.
    m_permissions.reset();
    m_aliases.clear();
    m_snapshot.reset();
    m_value.reset();
    m_children.clear();
    m_name.clear();
    m_listeners.clear();
}

void SPropertyList::SetDataContainer(const std::shared_ptr<CDataContainer>& value) {
    // Only an empty container is refused. A list that never took a snapshot gets no snapshot and
    // no listener call here.
    if (!value)
        throw CException("Cannot assign an empty data container to the property list", 1);
    m_value = value;
    if (m_snapshot) {
        TakeValueSnapshot();
        CallValueChangeTraces(false);
    }
}

// The copy is made under the source's guard; a null list, or one built with an empty type name and
// so holding no value, yields null.
std::shared_ptr<CDataContainer> SPropertyList::CloneDataContainer(const TPropertyListPtr& list) {
    if (!list)
        return nullptr;
    CPropertyListGuard guard(list);
    return list->m_value ? CopyDataContainer(*list->m_value) : nullptr;
}

TPropertyListPtr SPropertyList::CreateFromContainer(CDataContainer* container, const std::string& name) {
    // The list takes ownership of the raw container, so the caller must not free it or hand it to
    // another owner; a null container becomes a variant through the constructor.
    return std::make_shared<SPropertyList>(std::shared_ptr<CDataContainer>(container), name);
}

// --- names -----------------------------------------------------------------

std::string SPropertyList::GetName() {
    // The generated name is stored, so later calls return the same name. Width 10 pads an id of 42
    // to "0000000042".
    if (m_name.empty())
        m_name = GenerateUniqueName(std::string(), 0, 10);
    return m_name;
}

std::string SPropertyList::GenerateUniqueName(const std::string& prefix, int64_t start, uint32_t width) {
    // With start 0 each attempt draws a new id; otherwise attempts count up from start. Example:
    // prefix "item", start 7, width 3 tries "item007", then "item008" if that is taken.
    // FindProperty also follows aliases, so a name that resolves through an alias counts as taken.
    int64_t n = start != 0 ? start : application::GetNextID();
    for (;;) {
        std::string digits = std::to_string(n);
        if (digits.size() < width)
            digits.insert(0, width - digits.size(), '0');
        std::string candidate = prefix + digits;
        if (!FindProperty(candidate))
            return candidate;
        n = start != 0 ? n + 1 : application::GetNextID();
    }
}

// --- children ----------------------------------------------------------------

TPropertyListPtr SPropertyList::FindProperty(const std::string& name, const char* flag) {
    // A real child with this key wins over any alias of the same name.
    auto it = m_children.find(name);
    if (it != m_children.end())
        return it->second;
    // Follow the alias chain; a chain longer than the alias map is a cycle.
    std::string key = name;
    // The bound allows aliases-plus-one steps. With a→b, b→a and neither a child, the loop makes
    // three lookups and then falls through to null.
    for (size_t steps = 0; steps <= m_aliases.size(); ++steps) {
        auto alias = m_aliases.find(key);
        if (alias == m_aliases.end())
            return nullptr;
        key = alias->second;
        it = m_children.find(key);
        if (it != m_children.end())
            return it->second;
    }
    (void)flag;
    return nullptr;
}

std::string SPropertyList::ResolveAlias(const std::string& name) const {
    // Unlike FindProperty, this returns the last key reached even when it names no child, so a
    // dangling alias yields its target key.
    std::string key = name;
    for (size_t steps = 0; steps <= m_aliases.size(); ++steps) {
        if (m_children.count(key))
            return key;
        auto alias = m_aliases.find(key);
        if (alias == m_aliases.end())
            return key;
        key = alias->second;
    }
    return key;
}

TPropertyListPtr SPropertyList::FindPropertyLocked(const TPropertyListPtr& list, const std::string& name,
                                                   const char* flag) {
    // Takes the list's own guard around the lookup; a null list gives null.
    if (!list)
        return nullptr;
    CPropertyListGuard guard(list);
    return list->FindProperty(name, flag);
}

TPropertyListPtr SPropertyList::GetProperty(const std::string& name) {
    // Never returns null: a missing name yields a new void-valued list that is not added to the
    // children, so nothing written to it is seen through this list.
    if (auto found = FindProperty(name))
        return found;
    return std::make_shared<SPropertyList>(std::make_shared<CVoidDataContainer>(), name);
}

TPropertyListPtr SPropertyList::GetOrAddProperty(const std::string& name, const char* typeName) {
    if (auto found = FindProperty(name))
        return found;
    // A missing child is created and added; an unknown type name makes the factory throw, and
    // nothing is added.
    return AddPropertyOfType(name, typeName);
}

TPropertyListPtr SPropertyList::AddProperty(const std::string& key, const TPropertyListPtr& list) {
    // Keys that come in order, as a saved list is read back, go in at the
    // end without a search from the root.
    if (m_children.empty() || m_children.key_comp()(m_children.rbegin()->first, key))
        m_children.emplace_hint(m_children.end(), key, list);
    else
        m_children[key] = list;
    return list;
}

TPropertyListPtr SPropertyList::AddPropertyUnderOwnName(const TPropertyListPtr& list) {
    // An unnamed list gets a generated name here, and that name becomes its key.
    return AddProperty(list->GetName(), list);
}

TPropertyListPtr SPropertyList::AddPropertyValue(const std::shared_ptr<CDataContainer>& value,
                                                 const std::string& name) {
    return AddPropertyUnderOwnName(std::make_shared<SPropertyList>(value, name));
}

TPropertyListPtr SPropertyList::AddPropertyOfType(const std::string& name, const char* typeName) {
    return AddPropertyUnderOwnName(dynclass::CreateObject(name, typeName));
}

TPropertyListPtr SPropertyList::AddBranch(const std::string& name) {
    if (auto found = FindProperty(name))
        return found;
    // Any existing child is returned whatever its value type.
    return AddPropertyValue(std::make_shared<CBranchDataContainer>(), name);
}

void SPropertyList::AddProperties(SPropertyList& other) {
    // Adding a list to itself is skipped. Children are shared, not copied: the same child objects
    // belong to both lists, and other's keys replace equal keys here; other's aliases and
    // permissions are not taken.
    if (&other == this)
        return;
    for (const auto& [key, child] : other.m_children)
        AddProperty(key, child);
}

void SPropertyList::DeleteProperty(const std::string& name) {
    // An alias deletes its target; the chain is followed to its end.
    std::string key = name;
    for (size_t steps = 0; steps <= m_aliases.size(); ++steps) {
        auto alias = m_aliases.find(key);
        if (alias == m_aliases.end())
            break;
        key = alias->second;
    }
    // After the loop, a key that is still an alias means the bound stopped the walk. Example: a→b,
    // b→a, DeleteProperty("a") walks a, b, a, b and ends on "b", which differs from "a" and is
    // still an alias.
    if (key != name && m_aliases.count(key))
        return; // the aliases form a cycle: nothing to delete
    // The target's permissions go before the child; erasing a key that names no child does
    // nothing.
    DropPermissionsOf(key);
    m_children.erase(key);
    // With no children left, every alias is dangling, so all are cleared at once.
    if (m_children.empty()) {
        m_aliases.clear();
        return;
    }
    // Only aliases pointing straight at the deleted key are removed; an alias pointing at one of
    // them stays and later resolves to null.
    for (auto it = m_aliases.begin(); it != m_aliases.end();)
        it = it->second == key ? m_aliases.erase(it) : std::next(it);
}

void SPropertyList::DeleteProperties(const std::set<std::string, CStrCmp>& names) {
    for (const auto& name : names)
        DeleteProperty(name);
}

void SPropertyList::ClearProperties() {
    m_children.clear();
    m_aliases.clear();
    // The record survives while it holds defaults, since those still apply to children added
    // later.
    if (m_permissions) {
        m_permissions->children.clear();
        if (m_permissions->defaults.empty())
            m_permissions.reset();
    }
}

void SPropertyList::DropPermissionsOf(const std::string& name) {
    if (!m_permissions)
        return;
    m_permissions->children.erase(name);
    // The record is freed once both parts are empty, so HasPermissionRecord reports false again.
    if (m_permissions->children.empty() && m_permissions->defaults.empty())
        m_permissions.reset();
}

TPropertyListPtr SPropertyList::AddLongProperty(const std::string& name, int32_t value) {
    auto c = std::make_shared<CLongDataContainer>();
    c->SetLong(value);
    return AddPropertyValue(c, name);
}

TPropertyListPtr SPropertyList::AddBoolProperty(const std::string& name, bool value) {
    auto c = std::make_shared<CBoolDataContainer>();
    c->SetBool(value);
    return AddPropertyValue(c, name);
}

TPropertyListPtr SPropertyList::AddStringProperty(const std::string& name, const char* text) {
    auto c = std::make_shared<CStringDataContainer>();
    // A null text is stored as an empty string.
    c->FromString(text ? text : "");
    return AddPropertyValue(c, name);
}

TPropertyListPtr SPropertyList::AddDateProperty(const std::string& name, int64_t time) {
    // The date type is made through the factory by its registered name, then set through the new
    // child's change guard.
    auto list = AddPropertyOfType(name, "date");
    list->SetTimeUnlocked(time);
    return list;
}

CRecordDataContainer* SPropertyList::AddRecordProperty(const std::string& name) {
    auto c = std::make_shared<CRecordDataContainer>();
    AddPropertyValue(c, name);
    // The pointer stays valid as long as the child list holds the container; the list owns it
    // through the shared pointer.
    return c.get();
}

CRecordDataContainer* SPropertyList::AddRecordProperty(const SRecordFieldInit& field, const std::string& name) {
    CRecordDataContainer* record = AddRecordProperty(name);
    // The all-null entry ends the field array that RegisterField reads.
    const SRecordFieldInit fields[] = {field, {nullptr, nullptr}};
    record->RegisterField(fields);
    return record;
}

// --- value -------------------------------------------------------------------

void SPropertyList::SetBoolUnlocked(bool value) {
    // Each setter snapshots the value first and calls the listeners after it when the value
    // differs; the caller holds this list's guard. If the setter throws, the guard skips the
    // listeners.
    CChangeGuard guard(this);
    m_value->SetBool(value);
}
void SPropertyList::SetLongUnlocked(int32_t value) {
    CChangeGuard guard(this);
    m_value->SetLong(value);
}
void SPropertyList::SetDoubleUnlocked(double value) {
    CChangeGuard guard(this);
    m_value->SetDouble(value);
}
void SPropertyList::SetTimeUnlocked(int64_t value) {
    CChangeGuard guard(this);
    m_value->SetTime(value);
}
void SPropertyList::SetULongUnlocked(uint32_t value) {
    CChangeGuard guard(this);
    m_value->SetULong(value);
}
void SPropertyList::FromStringUnlocked(const std::string& text) {
    CChangeGuard guard(this);
    m_value->FromString(text);
}
void SPropertyList::CopyValueUnlocked(const CDataContainer& value) {
    CChangeGuard guard(this);
    AssignDataContainerValue(*m_value, value);
}
void SPropertyList::ClearValue() {
    CChangeGuard guard(this);
    m_value->Clear();
}

bool SPropertyList::GetBool(const TPropertyListPtr& list) {
    // The static getters return false, 0 or an empty text for a null list and otherwise read under
    // the list's guard.
    if (!list)
        return false;
    CPropertyListGuard guard(list);
    return list->m_value->GetBool();
}
int32_t SPropertyList::GetLong(const TPropertyListPtr& list) {
    if (!list)
        return 0;
    CPropertyListGuard guard(list);
    return list->m_value->GetLong();
}
uint32_t SPropertyList::GetULong(const TPropertyListPtr& list) {
    if (!list)
        return 0;
    CPropertyListGuard guard(list);
    return list->m_value->GetULong();
}
std::string SPropertyList::GetString(const TPropertyListPtr& list) {
    if (!list)
        return {};
    CPropertyListGuard guard(list);
    return list->m_value->ToString();
}
void SPropertyList::SetBool(const TPropertyListPtr& list, bool value) {
    if (!list)
        return;
    CPropertyListGuard guard(list);
    list->SetBoolUnlocked(value);
}
void SPropertyList::SetLong(const TPropertyListPtr& list, int32_t value) {
    if (!list)
        return;
    CPropertyListGuard guard(list);
    list->SetLongUnlocked(value);
}
void SPropertyList::FromString(const TPropertyListPtr& list, const std::string& text) {
    if (!list)
        return;
    CPropertyListGuard guard(list);
    list->FromStringUnlocked(text);
}
int32_t SPropertyList::Increment(const TPropertyListPtr& list, int32_t delta) {
    if (!list)
        return 0;
    CPropertyListGuard guard(list);
    // Wraps like the 32-bit integer it is, without signed overflow.
    list->SetLongUnlocked(static_cast<int32_t>(static_cast<uint32_t>(list->m_value->GetLong()) +
                                               static_cast<uint32_t>(delta)));
    // The result is read back from the container after the change, so it is the value the
    // container actually holds. Example: 2147483647 with delta 1 stores and returns -2147483648.
    return list->m_value->GetLong();
}

std::string SPropertyList::ToString() const {
    CPropertyListGuard guard(this);
    return m_value->ToString();
}
int64_t SPropertyList::GetTime() const {
    CPropertyListGuard guard(this);
    return m_value->GetTime();
}

void SPropertyList::CopyContainerValue(const CDataContainer* value) {
    // A null container is ignored; a non-null one is assigned through this list's change guard.
    if (value)
        CopyValueUnlocked(*value);
}
void SPropertyList::CopyValueFrom(const SPropertyList* list) {
    // The source is read without its own guard, so the caller must hold both lists' guards.
    if (!list || list == this)
        return;
    CopyContainerValue(list->m_value.get());
}
void SPropertyList::CopyValueFromLocked(const SPropertyList* list) {
    if (!list || list == this)
        return;
    CPropertyListGuard guard(list);
    CopyContainerValue(list->m_value.get());
}
void SPropertyList::CopyValue(const TPropertyListPtr& dst, const TPropertyListPtr& src) {
    if (!dst || !src || dst == src)
        return;
    // The destination's guard is taken first, matching the locking order every two-list helper
    // keeps.
    CPropertyListGuard dstGuard(dst);
    CPropertyListGuard srcGuard(src);
    dst->CopyContainerValue(src->m_value.get());
}

SPropertyList& SPropertyList::operator+=(const SPropertyList& other) {
    *m_value += *other.m_value;
    return *this;
}
SPropertyList& SPropertyList::operator-=(const SPropertyList& other) {
    *m_value -= *other.m_value;
    return *this;
}
SPropertyList& SPropertyList::operator*=(const SPropertyList& other) {
    *m_value *= *other.m_value;
    return *this;
}
SPropertyList& SPropertyList::operator/=(const SPropertyList& other) {
    *m_value /= *other.m_value;
    return *this;
}
SPropertyList& SPropertyList::operator%=(const SPropertyList& other) {
    *m_value %= *other.m_value;
    return *this;
}

// --- whole trees ---------------------------------------------------------------

void SPropertyList::Merge(const TPropertyListPtr& dst, const TPropertyListPtr& src, bool lockDst, bool lockSrc) {
    if (!dst || !src || dst == src)
        return;
    // A false flag means the caller already holds that list's guard. Nested children of the
    // destination are never locked here, while the source's children are locked whenever lockSrc
    // is set.
    CPropertyListGuard dstGuard(lockDst ? dst.get() : nullptr);
    CPropertyListGuard srcGuard(lockSrc ? src.get() : nullptr);
    if (src->GetPropertiesCount() == 0)
        return;
    for (const auto& [key, child] : src->m_children) {
        // Lookup goes through FindProperty, so a source key that is an alias in the destination
        // fills the aliased child.
        TPropertyListPtr d = dst->FindProperty(key);
        const bool made = !d;
        if (made)
            d = dynclass::CreateObjectOfKnownType(key, child->m_value->GetTypeName());
        if (child->GetPropertiesCount() != 0)
            Merge(d, child, false, lockSrc);
        // Dynamic-class objects take no value copy; their content arrives through the child merge
        // above.
        if (!dynclass::IsDynamicClassObject(*child)) {
            try {
                d->CopyValueFrom(child.get());
            } catch (const std::exception&) {
                // One refused value does not stop the merge.
            }
        }
        if (made)
            dst->AddProperty(key, d);
    }
}

void SPropertyList::CopyProperties(const TPropertyListPtr& dst, const TPropertyListPtr& src, bool lockDst,
                                   bool lockSrc) {
    if (!dst || !src)
        return;
    // Only the children are merged; the destination's own value is left as it is.
    Merge(dst, src, lockDst, lockSrc);
}

void SPropertyList::Copy(const TPropertyListPtr& dst, const TPropertyListPtr& src, bool lockDst, bool lockSrc) {
    if (!dst || !src)
        return;
    // CopyValue always takes both guards itself whatever the flags say, and the value is copied
    // before the children are merged.
    CopyValue(dst, src);
    Merge(dst, src, lockDst, lockSrc);
}

TPropertyListPtr SPropertyList::Clone() {
    // GetName may first assign this list a generated name, which the copy then shares.
    TPropertyListPtr copy = dynclass::CreateObjectOfKnownType(GetName(), m_value->GetTypeName());
    copy->CopyContainerValue(m_value.get());
    // A non-owning handle on this list, which the caller keeps alive.
    Merge(copy, TPropertyListPtr(TPropertyListPtr(), this), false, false);
    return copy;
}

// --- lists inside values ---------------------------------------------------------

CPLPointerDataContainer* SPropertyList::GetPointerContainer(const TPropertyListPtr& list) {
    if (!list || !list->m_value)
        return nullptr;
    // The dynamic_cast gives null when the inner container is no pointer container.
    return dynamic_cast<CPLPointerDataContainer*>(list->m_value->GetValueContainer());
}

TPropertyListPtr SPropertyList::ResolvePointer(const TPropertyListPtr& list) {
    TPropertyListPtr current = list;
    // A chain of pointers may lead back to itself: stop at the first repeat.
    std::set<const SPropertyList*> seen;
    // Example: A points to B and B back to A. A and B are recorded, current returns to A, the
    // insert fails, and A is returned. A list without a pointer, or with an empty one, is returned
    // as it is.
    while (current && seen.insert(current.get()).second) {
        CPLPointerDataContainer* pointer = GetPointerContainer(current);
        if (!pointer || !pointer->GetList())
            break;
        current = pointer->GetList();
    }
    return current;
}

CRecordDataContainer* SPropertyList::GetRecordContainer(const std::string& name) {
    if (GetPropertiesCount() == 0)
        return nullptr;
    // An empty name picks the first child in key order; the count check keeps begin() off an empty
    // map.
    TPropertyListPtr child = name.empty() ? m_children.begin()->second : FindProperty(name);
    if (!child || !child->m_value)
        return nullptr;
    return dynamic_cast<CRecordDataContainer*>(child->m_value->GetValueContainer());
}

// --- change detection --------------------------------------------------------------

void SPropertyList::TakeValueSnapshot() {
    // A fresh variant each time: one kept from an earlier value would keep
    // that value's inner type and refuse texts it cannot parse.
    auto snapshot = std::make_unique<CVariantDataContainer>();
    // A list without a value leaves the snapshot an empty variant.
    if (m_value)
        AssignDataContainerValue(*snapshot, *m_value);
    m_snapshot = std::move(snapshot);
}

bool SPropertyList::IsValueChanged() const {
    // Without a snapshot nothing counts as changed. A comparison that throws counts as changed, so
    // listeners run rather than being missed.
    if (!m_snapshot)
        return false;
    try {
        return *m_value != *m_snapshot;
    } catch (const std::exception&) {
        return true;
    }
}

void SPropertyList::CallValueChangeTraces(bool force) {
    if (m_listeners.empty())
        return;
    // force skips the comparison with the snapshot entirely.
    if (!force && !IsValueChanged())
        return;
    CallListeners();
}

void SPropertyList::NotifyValueChangeTraces(bool onlyWhenUnchanged) {
    if (!onlyWhenUnchanged) {
        CallValueChangeTraces(true);
        return;
    }
    // With the flag set, listeners run only when the value equals its snapshot or no snapshot
    // exists.
    if (!IsValueChanged())
        CallValueChangeTraces(true);
}

SPropertyList::CChangeGuard::CChangeGuard(SPropertyList* list)
    : m_list(list), m_uncaught(std::uncaught_exceptions()) {
    if (m_list)
        m_list->TakeValueSnapshot();
}

SPropertyList::CChangeGuard::~CChangeGuard() noexcept(false) {
    // Equal counts mean the scope ended normally. A listener's exception then leaves this
    // destructor, which is why it is noexcept(false).
    if (m_list && std::uncaught_exceptions() == m_uncaught)
        m_list->CallValueChangeTraces(false);
}

// --- factory -------------------------------------------------------------------------

namespace dynclass {

bool IsDynamicClassObject(const SPropertyList& list) { return AsDynamicClass(list) != nullptr; }

namespace {

// The object of a class that is not a data type.
SPropertyList* CreateClassObject(const std::string& type, const std::string& name,
                                 std::set<std::string>* typesUnderConstruction) {
    // The set holds the classes being built on the current construction path, so a repeat means a
    // class that contains itself.
    if (typesUnderConstruction && typesUnderConstruction->count(type))
        throw CException("Recoursive " + Quote(name, '"', false) + " declaration for type " + type, 1);
    if (typesUnderConstruction)
        typesUnderConstruction->insert(type);
    SPropertyList* object = nullptr;
    try {
        // The set is passed on so the class's nested members are checked against it too.
        object = new CDynamicClass(type, name, typesUnderConstruction);
    } catch (...) {
        // The type leaves the set on both failure and success, so two sibling members of the same
        // class are still allowed.
        if (typesUnderConstruction)
            typesUnderConstruction->erase(type);
        throw;
    }
    if (typesUnderConstruction)
        typesUnderConstruction->erase(type);
    return object;
}

} // namespace

SPropertyList* CreateObject(const char* typeName, const std::string& name,
                            std::set<std::string>* typesUnderConstruction) {
    (void)PropertyListTypesInstalled();
    // A null type name is treated as an empty string.
    const std::string type = typeName ? typeName : "";
    // One look into the registry: the container made there decides.
    if (auto value = TryCreateSharedDataContainer(type.c_str()))
        return new SPropertyList(value, name);
    // The returned raw pointer is owned by the caller.
    return CreateClassObject(type, name, typesUnderConstruction);
}

namespace {

// A plain list of a data type, sharing one allocation with its count; null
// when the name is no data type.
TPropertyListPtr CreatePlainList(const std::string& name, const std::string& type) {
    (void)PropertyListTypesInstalled();
    if (auto value = TryCreateSharedDataContainer(type.c_str()))
        return std::make_shared<SPropertyList>(value, name);
    return nullptr;
}

} // namespace

TPropertyListPtr CreateObject(const std::string& name, const char* typeName) {
    const std::string type = typeName ? typeName : "";
    if (auto list = CreatePlainList(name, type))
        return list;
    // No set is passed, so this call checks no recursion itself.
    return TPropertyListPtr(CreateClassObject(type, name, nullptr));
}

TPropertyListPtr CreateObjectOfKnownType(const std::string& name, const char* typeName) {
    const std::string type = typeName ? typeName : "";
    if (auto list = CreatePlainList(name, type))
        return list;
    // Only registered classes are built as objects; any other name falls through to a type
    // container.
    if (CClassDesc::FindClass(type))
        return TPropertyListPtr(CreateClassObject(type, name, nullptr));
    // Outside bytes may name any number of classes: the registry does not
    // grow with them, and the name stays on the value for saving again.
    return std::make_shared<SPropertyList>(std::make_shared<CTypeDataContainer>(type), name);
}

} // namespace dynclass

} // namespace dez
