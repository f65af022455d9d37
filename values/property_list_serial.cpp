/*
 * Writes and reads property-list node records, and implements the list-valued containers on top of
 * them. Save and Load recurse through children, each level guarded by thread-local state: Save
 * refuses a list already on the current write path, and Load caps the nesting depth. The
 * containers pass each value operation to their held list under that list's guard. CAskEntry
 * tracks the containers this thread is already answering, so a loop through "pointer" values
 * returns a neutral answer instead of recursing. A static initializer installs the creator source,
 * so the type name "pointer" builds pointer containers and every other name builds plain ones.
 */
#include "values/property_list_serial.h"

#include <algorithm>
#include <vector>

#include "foundation/core/exception.h"
#include "values/container_factory.h"

namespace dez {

namespace {

// The lists being written on this thread's current path.
thread_local std::vector<const SPropertyList*> t_savePath;
// Lists being read on this thread, nested.
thread_local uint32_t t_loadDepth = 0;
// The list-valued containers this thread is inside of.
thread_local std::vector<const CPLDataContainer*> t_asked;

class CSavePathEntry {
public:
    // The search runs before the push. If it throws, the constructor never completes and the
    // destructor never runs, so no entry is popped that was not pushed.
    explicit CSavePathEntry(const SPropertyList* list) {
        if (std::find(t_savePath.begin(), t_savePath.end(), list) != t_savePath.end())
            throw CException("Cannot save a property list that contains itself", 1);
        t_savePath.push_back(list);
    }
    ~CSavePathEntry() { t_savePath.pop_back(); }
    CSavePathEntry(const CSavePathEntry&) = delete;
    CSavePathEntry& operator=(const CSavePathEntry&) = delete;
};

class CLoadDepth {
public:
    CLoadDepth() {
        // The limit is checked before incrementing. With kMaxListNesting at 1000, the 1001st
        // nested Load throws, and no decrement follows because the destructor does not run.
        if (t_loadDepth >= kMaxListNesting)
            throw CException("Invalid deserialization", 1);
        ++t_loadDepth;
    }
    ~CLoadDepth() { --t_loadDepth; }
    CLoadDepth(const CLoadDepth&) = delete;
    CLoadDepth& operator=(const CLoadDepth&) = delete;
};

// A container whose list holds it again through list values (a loop of
// "pointer" values) is reached a second time while it answers: that
// second time it answers as one without a list, so the loop ends.
class CAskEntry {
public:
    // The loop flag is computed before any push. Only the first entry for a container pushes, so a
    // nested repeat leaves the stack as it found it.
    explicit CAskEntry(const CPLDataContainer* container)
        : m_loop(std::find(t_asked.begin(), t_asked.end(), container) != t_asked.end()) {
        if (!m_loop)
            t_asked.push_back(container);
    }
    // Only the entry that pushed pops. Entries are scoped locals and unwind in reverse order, so
    // the back element is always this entry's container.
    ~CAskEntry() {
        if (!m_loop)
            t_asked.pop_back();
    }
    CAskEntry(const CAskEntry&) = delete;
    CAskEntry& operator=(const CAskEntry&) = delete;
    bool IsLoop() const { return m_loop; }

private:
    bool m_loop;
};

template <typename T>
class CPLCreator : public TDataContainerCreator {
public:
    CDataContainer* Create() override { return new T(); }
};

// The name is compared as an exact string. Any other name, "property" included, gets the plain
// container creator.
std::shared_ptr<TDataContainerCreator> PropertyCreators(const char* name) {
    if (std::string(name) == "pointer")
        return std::make_shared<CPLCreator<CPLPointerDataContainer>>();
    return std::make_shared<CPLCreator<CPLDataContainer>>();
}

// The lambda runs during static initialization of this file, so the creator source is set before
// main.
const bool g_installed = [] {
    SetPropertyCreatorSource(&PropertyCreators);
    return true;
}();

// The smallest child: key, name and type as bare NULs, a value of at least
// one byte is not guaranteed ("void" writes a NUL), and the count.
constexpr uint64_t kMinChildSize = 3 + 4;

} // namespace

// Another file's static initializer may call this before this file's initializer has run;
// g_installed is still zero then. In that case the source is installed here, but the call still
// returns false.
bool PropertyListTypesInstalled() {
    if (!g_installed)
        SetPropertyCreatorSource(&PropertyCreators);
    return g_installed;
}

void InstallPropertyListTypes() { SetPropertyCreatorSource(&PropertyCreators); }

// --- node records --------------------------------------------------------------

void SPropertyList::Save(SPropertyList& list, QBuffer& buffer) {
    // The list is registered before any byte is written. A list reached again through its own
    // children throws partway through, leaving the bytes already written in the buffer.
    CSavePathEntry entry(&list);
    if (list.m_name.empty())
        list.GetName();
    serial::WriteString(buffer, list.m_name);
    serial::WriteString(buffer, list.m_value->GetTypeName());
    list.m_value->Write(buffer);
    // The child count precedes the children; Load reads exactly that many key-and-record pairs.
    serial::WriteCount(buffer, list.GetPropertiesCount());
    for (const auto& [key, child] : list.m_children) {
        serial::WriteString(buffer, key);
        Save(*child, buffer);
    }
}

TPropertyListPtr SPropertyList::Load(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    CLoadDepth depth;
    std::string name, type;
    serial::ReadString(cursor, name, owner);
    serial::ReadString(cursor, type, owner);
    // The node is built from the name and the type name just read. Its value container then reads
    // its own form from the cursor.
    TPropertyListPtr node = dynclass::CreateObjectOfKnownType(name, type.c_str());
    node->m_value->Read(cursor, owner);
    // Every child needs at least kMinChildSize bytes, and that bound is passed along with the
    // count read.
    const uint32_t count = serial::ReadCount(cursor, owner, kMinChildSize);
    std::string key;
    for (uint32_t i = 0; i < count; ++i) {
        serial::ReadString(cursor, key, owner);
        // Each recursive Load takes its own CLoadDepth, so depth is counted across the whole
        // record, including lists inside "property" values.
        TPropertyListPtr child = Load(cursor, owner);
        node->AddProperty(key, child);
    }
    return node;
}

bool SPropertyList::LoadFrom(serial::TReadPtr& cursor, SPropertyList& destination,
                             const serial::CSerialObject* owner) {
    TPropertyListPtr loaded = Load(cursor, owner);
    if (!loaded)
        return false;
    destination.CopyValueFrom(loaded.get());
    // The aliasing constructor with an empty owner gives a pointer to destination that owns
    // nothing, so the caller keeps ownership. The value is copied first, then the loaded children
    // are merged.
    Merge(TPropertyListPtr(TPropertyListPtr(), &destination), loaded, false, false);
    return true;
}

// --- the containers --------------------------------------------------------------

bool CPLDataContainer::Write(QBuffer& buffer) const {
    // The form is a flag byte: 0 for no list, or 1 followed by a full node record.
    if (!m_list)
        return serial::WriteUInt8(buffer, 0);
    if (!serial::WriteUInt8(buffer, 1))
        return false;
    SPropertyList::Save(*m_list, buffer);
    return true;
}

void CPLDataContainer::Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    // A zero flag leaves any existing m_list untouched; any nonzero flag reads a record and
    // replaces it.
    if (serial::ReadUInt8(cursor, owner) == 0)
        return;
    m_list = SPropertyList::Load(cursor, owner);
}

void CPLDataContainer::Clear() {
    if (!m_list)
        return;
    // A container reached again inside a loop clears nothing, which ends the recursion.
    CAskEntry entry(this);
    if (entry.IsLoop())
        return;
    CPropertyListGuard guard(m_list);
    m_list->ClearValue();
}

bool CPLDataContainer::IsEmpty() const {
    if (!m_list)
        return true;
    CAskEntry entry(this);
    if (entry.IsLoop())
        return true;
    CPropertyListGuard guard(m_list);
    return m_list->GetDataContainer()->IsEmpty();
}

// Each generated getter returns Neutral when there is no list or when it is reached again inside a
// loop. Otherwise it reads from the held list's own container under that list's guard.
#define VORN_PL_GETTER(Type, Name, Neutral)                                                                           \
    Type CPLDataContainer::Name() const {                                                                              \
        if (!m_list)                                                                                                   \
            return Neutral;                                                                                            \
        CAskEntry entry(this);                                                                                         \
        if (entry.IsLoop())                                                                                            \
            return Neutral;                                                                                            \
        CPropertyListGuard guard(m_list);                                                                              \
        return m_list->GetDataContainer()->Name();                                                                     \
    }
VORN_PL_GETTER(int32_t, GetLong, 0)
VORN_PL_GETTER(uint32_t, GetULong, 0)
VORN_PL_GETTER(double, GetDouble, 0.0)
VORN_PL_GETTER(bool, GetBool, false)
VORN_PL_GETTER(int64_t, GetTime, 0)
VORN_PL_GETTER(std::string, ToString, std::string())
#undef VORN_PL_GETTER

#define VORN_PL_SETTER(Type, Name, Unlocked)                                                                          \
    void CPLDataContainer::Name(Type value) {                                                                          \
        if (!m_list)                                                                                                   \
            return;                                                                                                    \
        CAskEntry entry(this);                                                                                         \
        if (entry.IsLoop())                                                                                            \
            return;                                                                                                    \
        CPropertyListGuard guard(m_list);                                                                              \
        m_list->Unlocked(value);                                                                                       \
    }
VORN_PL_SETTER(int32_t, SetLong, SetLongUnlocked)
VORN_PL_SETTER(uint32_t, SetULong, SetULongUnlocked)
VORN_PL_SETTER(double, SetDouble, SetDoubleUnlocked)
VORN_PL_SETTER(bool, SetBool, SetBoolUnlocked)
VORN_PL_SETTER(int64_t, SetTime, SetTimeUnlocked)
VORN_PL_SETTER(const std::string&, FromString, FromStringUnlocked)
#undef VORN_PL_SETTER

bool CPLDataContainer::Assign(const CDataContainer& other) {
    // Self-assignment is reported as success without touching the list.
    if (&other == this)
        return true;
    if (m_list) {
        // Inside a loop there is no value to take it.
        CAskEntry entry(this);
        if (entry.IsLoop())
            return true;
        CPropertyListGuard guard(m_list);
        m_list->CopyValueUnlocked(other);
        return true;
    }
    // No list yet: a new one takes the value as text, for "property" as
    // for "pointer", so that the value reported as taken is not lost.
    TPropertyListPtr list = dynclass::CreateObject(std::string(), "variant");
    list->FromStringUnlocked(other.ToString());
    m_list = list;
    return true;
}

} // namespace dez
