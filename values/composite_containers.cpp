/*
 * Gives the array, buffer, variant and attr containers their binary forms, text forms, comparison
 * and assignment. A nested value is written as its type name followed by its own form;
 * ReadTypedElement reverses this by making a container through the data-type registry and letting
 * it read itself. A variant forwards calls to its one inner container and replaces that container
 * when a setter needs another type. An attr routes the same calls to attribute 1.
 */
#include "values/composite_containers.h"

#include <cstring>

#include "foundation/core/exception.h"
#include "foundation/serial.h"
#include "foundation/string_format.h"
#include "foundation/string_split.h"
#include "values/scalar_containers.h"

namespace dez {

namespace {

// Every element form takes at least a one-byte type name and one byte.
constexpr uint64_t kMinElementSize = 2;

// Reads a type name, then that type's form. An unregistered name throws before any value bytes are
// read.
std::shared_ptr<CDataContainer> ReadTypedElement(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    std::string type;
    serial::ReadString(cursor, type, owner);
    std::shared_ptr<CDataContainer> element(CreateDataContainer(type.c_str()));
    element->Read(cursor, owner);
    return element;
}

} // namespace

// --- array -----------------------------------------------------------------

bool CArrayDataContainer::Write(QBuffer& buffer) const {
    // Writing "x && ok" rather than "ok && x" runs every write even after one fails. The later
    // elements still go out, and the result is false if any step failed.
    bool ok = serial::WriteCount(buffer, m_elements.size());
    for (const auto& element : m_elements) {
        ok = serial::WriteString(buffer, element->GetTypeName()) && ok;
        ok = element->Write(buffer) && ok;
    }
    return ok;
}

void CArrayDataContainer::Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    CReadNestingGuard nesting;
    m_elements.clear();
    // ReadCount is given kMinElementSize as the least size of one element.
    const uint32_t count = serial::ReadCount(cursor, owner, kMinElementSize);
    for (uint32_t i = 0; i < count; ++i)
        m_elements.push_back(ReadTypedElement(cursor, owner));
}

std::string CArrayDataContainer::ToString() const {
    std::string text;
    // With 105 elements, the text holds the first 102 element texts, then "...and 3 elements...",
    // all joined by ";".
    const size_t shown = std::min(m_elements.size(), kShownElements);
    for (size_t i = 0; i < shown; ++i)
        AppendWithSeparator(text, m_elements[i]->ToString(), ";");
    if (m_elements.size() > kShownElements)
        AppendWithSeparator(text, "...and " + std::to_string(m_elements.size() - kShownElements) + " elements...",
                            ";");
    return text;
}

bool CArrayDataContainer::operator==(const CDataContainer& other) const {
    // Looks through the other container's value container, so a variant holding an array compares
    // with its inner array.
    const auto* array = dynamic_cast<const CArrayDataContainer*>(other.GetValueContainer());
    return array && array->m_elements == m_elements;
}

bool CArrayDataContainer::Assign(const CDataContainer& other) {
    const CDataContainer* value = other.GetValueContainer();
    if (!dynamic_cast<const CArrayDataContainer*>(value))
        throw CException(Format("Cannot assign array to %s", other.GetTypeName()), 1);
    // Copies from the unwrapped value, so assigning a variant that holds an array works like
    // assigning the array itself.
    serial::CopyValue(*value, *this);
    return true;
}

// --- buffer ----------------------------------------------------------------

bool CBufferDataContainer::Write(QBuffer& buffer) const { return serial::WriteBuffer(m_buffer, buffer); }

void CBufferDataContainer::Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    serial::ReadBuffer(cursor, m_buffer, owner);
}

template <typename T>
T CBufferDataContainer::Peek() const {
    // Value-initialised, so a buffer shorter than T yields 0. A 3-byte buffer gives 0 from
    // GetLong, while GetBool still reads its first byte.
    T value{};
    if (m_buffer.GetSize() >= sizeof(T))
        std::memcpy(&value, m_buffer.GetData(), sizeof(T));
    return value;
}

template <typename T>
void CBufferDataContainer::Replace(T value) {
    // Leaves exactly sizeof(T) bytes: 4 after SetLong, 8 after SetDouble or SetInt64, 1 after
    // SetBool.
    m_buffer.Clear();
    m_buffer.Add(&value, sizeof(T));
}

int32_t CBufferDataContainer::GetLong() const { return Peek<int32_t>(); }
void CBufferDataContainer::SetLong(int32_t v) { Replace(v); }
int64_t CBufferDataContainer::GetInt64() const { return Peek<int64_t>(); }
void CBufferDataContainer::SetInt64(int64_t v) { Replace(v); }
double CBufferDataContainer::GetDouble() const { return Peek<double>(); }
void CBufferDataContainer::SetDouble(double d) { Replace(d); }
bool CBufferDataContainer::GetBool() const { return Peek<uint8_t>() != 0; }
void CBufferDataContainer::SetBool(bool b) { Replace<uint8_t>(b ? 1 : 0); }

std::string CBufferDataContainer::ToString() const {
    if (m_buffer.GetSize() == 0)
        return {};
    const char* data = reinterpret_cast<const char*>(m_buffer.GetData());
    // Takes all the bytes when there is no NUL. The bytes 'a', 'b', 0, 'c' give "ab".
    const void* nul = std::memchr(data, 0, m_buffer.GetSize());
    return std::string(data, nul ? static_cast<const char*>(nul) - data : m_buffer.GetSize());
}

void CBufferDataContainer::FromString(const std::string& text) {
    m_buffer.Clear();
    m_buffer.AddString(text.c_str());
}

bool CBufferDataContainer::operator==(const CDataContainer& other) const {
    // Two buffers compare byte by byte. Against any other container, the ToString texts are
    // compared.
    if (const auto* buffer = dynamic_cast<const CBufferDataContainer*>(&other))
        return m_buffer == buffer->m_buffer;
    return ToString() == other.ToString();
}

bool CBufferDataContainer::Assign(const CDataContainer& other) {
    // Does not unwrap, so a variant holding a buffer gets false. Assigning a buffer to itself
    // leaves the bytes untouched.
    const auto* buffer = dynamic_cast<const CBufferDataContainer*>(&other);
    if (!buffer)
        return false;
    if (buffer != this)
        m_buffer = buffer->m_buffer;
    return true;
}

// --- variant ---------------------------------------------------------------

template <typename T>
CDataContainer& CVariantDataContainer::Ensure() {
    // An inner container whose value container is already a T is reused; any other is replaced. So
    // SetDouble on a variant holding a long drops the long and stores a fresh double.
    if (!m_inner || !dynamic_cast<T*>(m_inner->GetValueContainer()))
        m_inner = std::make_unique<T>();
    return *m_inner;
}

bool CVariantDataContainer::Write(QBuffer& buffer) const {
    // An empty variant writes its own type name and an empty text, which is the shape Read treats
    // as the text case.
    if (!m_inner)
        return serial::WriteString(buffer, GetTypeName()) && serial::WriteString(buffer, "");
    return serial::WriteString(buffer, m_inner->GetTypeName()) && m_inner->Write(buffer);
}

void CVariantDataContainer::Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    CReadNestingGuard nesting;
    std::string type;
    serial::ReadString(cursor, type, owner);
    // GetTypeName is virtual, so for a CTypeDataContainer the text case is marked by the class
    // name rather than "variant".
    if (type == GetTypeName()) {
        std::string text;
        serial::ReadString(cursor, text, owner);
        FromString(text);
        return;
    }
    // The new container is made before m_inner is replaced. An unknown type name therefore throws
    // and leaves the old inner container in place.
    std::unique_ptr<CDataContainer> inner(CreateDataContainer(type.c_str()));
    m_inner = std::move(inner);
    m_inner->Read(cursor, owner);
}

void CVariantDataContainer::Clear() {
    if (m_inner)
        m_inner->Clear();
}

bool CVariantDataContainer::ReservedQuery() const { return m_inner && m_inner->ReservedQuery(); }
int32_t CVariantDataContainer::GetLong() const { return m_inner ? m_inner->GetLong() : 0; }
double CVariantDataContainer::GetDouble() const { return m_inner ? m_inner->GetDouble() : 0.0; }
bool CVariantDataContainer::GetBool() const { return m_inner && m_inner->GetBool(); }
std::string CVariantDataContainer::ToString() const { return m_inner ? m_inner->ToString() : std::string(); }
int64_t CVariantDataContainer::GetTime() const { return m_inner ? m_inner->GetTime() : 0; }

void CVariantDataContainer::SetLong(int32_t v) { Ensure<CLongDataContainer>().SetLong(v); }
void CVariantDataContainer::SetDouble(double d) { Ensure<CDoubleDataContainer>().SetDouble(d); }
void CVariantDataContainer::SetBool(bool b) { Ensure<CBoolDataContainer>().SetBool(b); }
void CVariantDataContainer::FromString(const std::string& text) { Ensure<CStringDataContainer>().FromString(text); }
void CVariantDataContainer::SetTime(int64_t t) { Ensure<CTimeDataContainer>().SetTime(t); }

// On an empty variant the arithmetic operators do nothing and return the variant itself, not an
// inner container.
CDataContainer& CVariantDataContainer::operator+=(const CDataContainer& other) {
    if (m_inner)
        *m_inner += other;
    return *this;
}
CDataContainer& CVariantDataContainer::operator-=(const CDataContainer& other) {
    if (m_inner)
        *m_inner -= other;
    return *this;
}
CDataContainer& CVariantDataContainer::operator*=(const CDataContainer& other) {
    if (m_inner)
        *m_inner *= other;
    return *this;
}
CDataContainer& CVariantDataContainer::operator/=(const CDataContainer& other) {
    if (m_inner)
        *m_inner /= other;
    return *this;
}
CDataContainer& CVariantDataContainer::operator%=(const CDataContainer& other) {
    if (m_inner)
        *m_inner %= other;
    return *this;
}

bool CVariantDataContainer::operator==(const CDataContainer& other) const {
    if (const auto* variant = dynamic_cast<const CVariantDataContainer*>(&other)) {
        // The same inner pointer also covers two empty variants, which are equal. An empty side
        // against a filled one is unequal.
        if (m_inner.get() == variant->m_inner.get())
            return true;
        return m_inner && variant->m_inner && *m_inner == *variant->m_inner;
    }
    return m_inner && *m_inner == other;
}

bool CVariantDataContainer::Assign(const CDataContainer& other) {
    // A filled variant keeps its inner container and its type, and assigns the other value into
    // it.
    if (m_inner) {
        AssignDataContainerValue(*m_inner, other);
        return true;
    }
    // An empty variant adopts the source's type, unwrapping a variant source one level. Assigning
    // a "long" container makes a "long" inner, and the recursive call then takes the first branch
    // to copy the value. An empty variant source gives false.
    const CDataContainer* source = &other;
    if (const auto* variant = dynamic_cast<const CVariantDataContainer*>(&other))
        source = variant->m_inner.get();
    if (!source)
        return false;
    m_inner.reset(CreateDataContainer(source->GetTypeName()));
    return Assign(*source);
}

// An empty variant stands for itself.
CDataContainer* CVariantDataContainer::GetValueContainer() { return m_inner ? m_inner.get() : this; }

// --- attr ------------------------------------------------------------------

std::shared_ptr<CDataContainer> CAttrDataContainer::GetAttribute(uint32_t id) const {
    auto it = m_values.find(id);
    return it == m_values.end() ? nullptr : it->second;
}

std::shared_ptr<CDataContainer> CAttrDataContainer::GetOrCreateAttribute(uint32_t id, const char* type) {
    // An existing attribute is returned whatever type is asked for. So after SetLong has made
    // attribute 1 a "long", FromString writes into that long container.
    auto it = m_values.find(id);
    if (it != m_values.end())
        return it->second;
    std::shared_ptr<CDataContainer> value(CreateDataContainer(type));
    m_values.emplace(id, value);
    return value;
}

void CAttrDataContainer::SetAttribute(uint32_t id, const CDataContainer& value) {
    // The value's type name is used only when the attribute is new. An existing attribute keeps
    // its type.
    AssignDataContainerValue(*GetOrCreateAttribute(id, value.GetTypeName()), value);
}

std::shared_ptr<CDataContainer> CAttrDataContainer::CopyValue() const {
    // The getters read a deep copy of attribute 1 and yield zero, false or the empty text when it
    // is missing.
    auto value = GetAttribute(kValueId);
    return value ? CopyDataContainer(*value) : nullptr;
}

int32_t CAttrDataContainer::GetLong() const {
    auto value = CopyValue();
    return value ? value->GetLong() : 0;
}
double CAttrDataContainer::GetDouble() const {
    auto value = CopyValue();
    return value ? value->GetDouble() : 0.0;
}
bool CAttrDataContainer::GetBool() const {
    auto value = CopyValue();
    return value && value->GetBool();
}
std::string CAttrDataContainer::ToString() const {
    auto value = CopyValue();
    return value ? value->ToString() : std::string();
}
int64_t CAttrDataContainer::GetTime() const {
    auto value = CopyValue();
    return value ? value->GetTime() : 0;
}

void CAttrDataContainer::SetLong(int32_t v) { GetOrCreateAttribute(kValueId, "long")->SetLong(v); }
void CAttrDataContainer::SetDouble(double d) { GetOrCreateAttribute(kValueId, "double")->SetDouble(d); }
void CAttrDataContainer::SetBool(bool b) { GetOrCreateAttribute(kValueId, "bool")->SetBool(b); }
void CAttrDataContainer::FromString(const std::string& text) {
    GetOrCreateAttribute(kValueId, "string")->FromString(text);
}
void CAttrDataContainer::SetTime(int64_t t) { GetOrCreateAttribute(kValueId, "date")->SetTime(t); }

CDataContainer& CAttrDataContainer::operator+=(const CDataContainer& other) {
    // A missing attribute 1 becomes an empty "variant", on which the operation does nothing.
    return *GetOrCreateAttribute(kValueId, "variant") += other;
}
CDataContainer& CAttrDataContainer::operator-=(const CDataContainer& other) {
    return *GetOrCreateAttribute(kValueId, "variant") -= other;
}
CDataContainer& CAttrDataContainer::operator*=(const CDataContainer& other) {
    return *GetOrCreateAttribute(kValueId, "variant") *= other;
}
CDataContainer& CAttrDataContainer::operator/=(const CDataContainer& other) {
    return *GetOrCreateAttribute(kValueId, "variant") /= other;
}
CDataContainer& CAttrDataContainer::operator%=(const CDataContainer& other) {
    return *GetOrCreateAttribute(kValueId, "variant") %= other;
}

bool CAttrDataContainer::operator==(const CDataContainer& other) const {
    if (const auto* attr = dynamic_cast<const CAttrDataContainer*>(other.GetValueContainer())) {
        // Both maps are ordered by id, so walking them in step pairs equal ids. Any null value
        // makes the two unequal.
        if (attr->m_values.size() != m_values.size())
            return false;
        for (auto a = m_values.begin(), b = attr->m_values.begin(); a != m_values.end(); ++a, ++b) {
            if (a->first != b->first || !a->second || !b->second || !(*a->second == *b->second))
                return false;
        }
        return true;
    }
    auto value = GetAttribute(kValueId);
    return value && *value == other;
}

bool CAttrDataContainer::Assign(const CDataContainer& other) {
    // Unwraps twice, so an attr held inside a variant is copied as a whole.
    const CDataContainer* value = other.GetValueContainer()->GetValueContainer();
    if (dynamic_cast<const CAttrDataContainer*>(value)) {
        if (value != this)
            serial::CopyValue(*value, *this);
    } else {
        // Anything else goes into attribute 1, which is made with the other container's own type
        // name when missing.
        SetAttribute(kValueId, other);
    }
    return true;
}

void CAttrDataContainer::Clear() {
    for (auto& [id, value] : m_values)
        if (value)
            value->Clear();
}

bool CAttrDataContainer::Write(QBuffer& buffer) const {
    // Writes the values first (each as id, type name and form), then the texts (each as id and
    // string).
    bool ok = serial::WriteCount(buffer, m_values.size());
    for (const auto& [id, value] : m_values) {
        ok = serial::WriteUInt32(buffer, id) && ok;
        ok = serial::WriteString(buffer, value->GetTypeName()) && ok;
        ok = value->Write(buffer) && ok;
    }
    ok = serial::WriteCount(buffer, m_texts.size()) && ok;
    for (const auto& [id, text] : m_texts) {
        ok = serial::WriteUInt32(buffer, id) && ok;
        ok = serial::WriteString(buffer, text) && ok;
    }
    return ok;
}

void CAttrDataContainer::Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    CReadNestingGuard nesting;
    m_values.clear();
    // Each value takes its id, a type name and at least one byte.
    const uint32_t values = serial::ReadCount(cursor, owner, 4 + kMinElementSize);
    for (uint32_t i = 0; i < values; ++i) {
        const uint32_t id = serial::ReadUInt32(cursor, owner);
        // A repeated id keeps the last value read. A repeated text id below keeps the first, since
        // emplace does not overwrite.
        m_values[id] = ReadTypedElement(cursor, owner);
        if (owner)
            owner->CheckPosition(cursor);
    }
    // Texts are cleared only after all values are read, so a failure among the values leaves the
    // old texts in place.
    m_texts.clear();
    // Each text takes its 4-byte id and at least one byte of string.
    const uint32_t texts = serial::ReadCount(cursor, owner, 5);
    for (uint32_t i = 0; i < texts; ++i) {
        const uint32_t id = serial::ReadUInt32(cursor, owner);
        std::string text;
        serial::ReadString(cursor, text, owner);
        m_texts.emplace(id, std::move(text));
        if (owner)
            owner->CheckPosition(cursor);
    }
}

} // namespace dez
