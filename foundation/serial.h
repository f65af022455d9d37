// Serial values: the binary forms that messages, identifiers, addresses,
// data containers and property lists are built from. Fixed-width values are
// little-endian, texts are their bytes plus one NUL, collections a u32 count
// and then the elements; no tags or padding.
//
// Every reader takes the read cursor by reference and an owner (a
// CSerialObject, or a CSerialWindow as an explicit bound). With an owner no
// read looks outside its window; a reader without owner trusts its input and
// is only for bytes this process wrote itself (CopyValue).
// Failures: CException "Invalid deserialization" (1) for a read outside the
// window, "Unrealistic buffer size <n>" (531) for a count above 10^9,
// QMemBuffer::ENoMemory for a buffer that cannot grow. Single-threaded.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/core/error.h"
#include "foundation/serial_object.h"

static_assert(std::endian::native == std::endian::little, "the serial forms are written as in memory");

namespace dez::serial {

inline constexpr uint32_t kMaxSerialCount = 1000000000u;

// --- primitive reads -------------------------------------------------------

inline void CheckRead(TReadPtr cursor, uint64_t n, const CSerialObject* owner) {
    if (owner)
        owner->CheckAvailable(cursor, n);
}

template <typename T>
T ReadRaw(TReadPtr& cursor, const CSerialObject* owner = nullptr) {
    static_assert(std::is_trivially_copyable_v<T>);
    CheckRead(cursor, sizeof(T), owner);
    T value;
    std::memcpy(&value, cursor, sizeof(T));
    cursor += sizeof(T);
    return value;
}

inline uint8_t ReadUInt8(TReadPtr& c, const CSerialObject* o = nullptr) { return ReadRaw<uint8_t>(c, o); }
inline uint16_t ReadUInt16(TReadPtr& c, const CSerialObject* o = nullptr) { return ReadRaw<uint16_t>(c, o); }
inline uint32_t ReadUInt32(TReadPtr& c, const CSerialObject* o = nullptr) { return ReadRaw<uint32_t>(c, o); }
inline int32_t ReadInt32(TReadPtr& c, const CSerialObject* o = nullptr) { return ReadRaw<int32_t>(c, o); }
inline uint64_t ReadUInt64(TReadPtr& c, const CSerialObject* o = nullptr) { return ReadRaw<uint64_t>(c, o); }
inline int64_t ReadInt64(TReadPtr& c, const CSerialObject* o = nullptr) { return ReadRaw<int64_t>(c, o); }
inline double ReadDouble(TReadPtr& c, const CSerialObject* o = nullptr) { return ReadRaw<double>(c, o); }

// A count: u32, at most 10^9.
uint32_t ReadSize(TReadPtr& cursor, const CSerialObject* owner = nullptr);
// A count of elements that each take at least minElementSize bytes: also
// fails as "Invalid deserialization" when they cannot fit in the window.
uint32_t ReadCount(TReadPtr& cursor, const CSerialObject* owner, uint64_t minElementSize);

bool ReadString(TReadPtr& cursor, std::string& text, const CSerialObject* owner = nullptr);
void ReadBuffer(TReadPtr& cursor, QBuffer& buffer, const CSerialObject* owner = nullptr);
void ReadError(TReadPtr& cursor, CError& error, const CSerialObject* owner = nullptr);
CError ReadErrorValue(TReadPtr& cursor, const CSerialObject* owner = nullptr);

// --- primitive writes ------------------------------------------------------

template <typename T>
bool WriteRaw(QBuffer& buffer, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return buffer.Add(&value, sizeof(T));
}

inline bool WriteUInt8(QBuffer& b, uint8_t v) { return WriteRaw(b, v); }
inline bool WriteUInt16(QBuffer& b, uint16_t v) { return WriteRaw(b, v); }
inline bool WriteUInt32(QBuffer& b, uint32_t v) { return WriteRaw(b, v); }
inline bool WriteInt32(QBuffer& b, int32_t v) { return WriteRaw(b, v); }
inline bool WriteUInt64(QBuffer& b, uint64_t v) { return WriteRaw(b, v); }
inline bool WriteInt64(QBuffer& b, int64_t v) { return WriteRaw(b, v); }
inline bool WriteDouble(QBuffer& b, double v) { return WriteRaw(b, v); }
// Up to the first NUL, then one NUL.
inline bool WriteString(QBuffer& b, const std::string& text) { return b.AddString(text.c_str()); }
inline bool WriteCount(QBuffer& b, uint64_t n) { return WriteUInt32(b, static_cast<uint32_t>(n)); }

bool WriteBuffer(const QBuffer& source, QBuffer& buffer);
bool WriteError(const CError& error, QBuffer& buffer);

// --- serial value classes --------------------------------------------------

class CSerialValue {
public:
    virtual ~CSerialValue() = default;
    virtual bool Write(QBuffer& buffer) const = 0;
    virtual void Read(TReadPtr& cursor, const CSerialObject* owner) = 0;
};

// One value of T; the default forms are T's raw bytes (plain types only:
// class types override both operations).
template <typename T>
class CBasicSerialValue : public CSerialValue {
public:
    static constexpr uint64_t kMinSize = std::is_trivially_copyable_v<T> ? sizeof(T) : 0;

    CBasicSerialValue() : m_value() {}
    CBasicSerialValue(const T& value) : m_value(value) {}

    bool Write(QBuffer& buffer) const override {
        if constexpr (std::is_trivially_copyable_v<T>)
            return WriteRaw(buffer, m_value);
        else
            throw CException("No binary form for this value", 1);
    }
    void Read(TReadPtr& cursor, const CSerialObject* owner) override {
        if constexpr (std::is_trivially_copyable_v<T>)
            m_value = ReadRaw<T>(cursor, owner);
        else
            throw CException("No binary form for this value", 1);
    }

    T& Value() { return m_value; }
    const T& Value() const { return m_value; }

protected:
    T m_value;
};

// Holds a serial value class T and forwards to it.
template <typename T>
class CSerialValueAdaptor : public CBasicSerialValue<T> {
public:
    static constexpr uint64_t kMinSize = T::kMinSize;

    CSerialValueAdaptor() = default;
    CSerialValueAdaptor(const T& value) : CBasicSerialValue<T>(value) {}
    bool Write(QBuffer& buffer) const override { return this->m_value.Write(buffer); }
    void Read(TReadPtr& cursor, const CSerialObject* owner) override { this->m_value.Read(cursor, owner); }
};

class CStringSerialValue : public CBasicSerialValue<std::string> {
public:
    static constexpr uint64_t kMinSize = 1;

    CStringSerialValue() = default;
    CStringSerialValue(const std::string& text) : CBasicSerialValue<std::string>(text) {}
    CStringSerialValue(const char* text) : CBasicSerialValue<std::string>(text ? text : "") {}
    CStringSerialValue(TReadPtr& cursor, const CSerialObject* owner) { Read(cursor, owner); }

    bool Write(QBuffer& buffer) const override { return WriteString(buffer, m_value); }
    void Read(TReadPtr& cursor, const CSerialObject* owner) override { ReadString(cursor, m_value, owner); }

    bool operator<(const CStringSerialValue& other) const { return m_value < other.m_value; }
    bool operator==(const CStringSerialValue& other) const { return m_value == other.m_value; }
};

class QErrorSerialValue : public CBasicSerialValue<CError> {
public:
    static constexpr uint64_t kMinSize = 5;

    QErrorSerialValue() = default;
    QErrorSerialValue(const CError& error) : CBasicSerialValue<CError>(error) {}
    bool Write(QBuffer& buffer) const override { return WriteError(m_value, buffer); }
    void Read(TReadPtr& cursor, const CSerialObject* owner) override { ReadError(cursor, m_value, owner); }
};

// A pair: the key's form with KS, then the value's with VS.
template <typename K, typename V, typename KS, typename VS>
class CPairSerialObject : public CBasicSerialValue<std::pair<K, V>> {
public:
    static constexpr uint64_t kMinSize = KS::kMinSize + VS::kMinSize;

    CPairSerialObject() = default;
    CPairSerialObject(const std::pair<K, V>& value) : CBasicSerialValue<std::pair<K, V>>(value) {}
    CPairSerialObject(const K& key, const V& value) : CBasicSerialValue<std::pair<K, V>>({key, value}) {}

    bool Write(QBuffer& buffer) const override {
        return KS(this->m_value.first).Write(buffer) && VS(this->m_value.second).Write(buffer);
    }
    void Read(TReadPtr& cursor, const CSerialObject* owner) override {
        KS key;
        key.Read(cursor, owner);
        VS value;
        value.Read(cursor, owner);
        this->m_value.first = std::move(key.Value());
        this->m_value.second = std::move(value.Value());
    }
};

// One element of a map or multimap.
template <typename K, typename V, typename KS, typename VS>
class CMapValueSerialObject : public CPairSerialObject<K, V, KS, VS> {
public:
    using CPairSerialObject<K, V, KS, VS>::CPairSerialObject;
};

// The same, for keys and values that are serial value classes themselves.
template <typename K, typename V>
class CMapValueSerialObjectAdaptor : public CPairSerialObject<K, V, CSerialValueAdaptor<K>, CSerialValueAdaptor<V>> {
public:
    using CPairSerialObject<K, V, CSerialValueAdaptor<K>, CSerialValueAdaptor<V>>::CPairSerialObject;
};

// --- collections -----------------------------------------------------------

// A vector of plain values written with their raw form is one block of bytes.
template <typename ES, typename C>
inline constexpr bool kIsRawVector =
    std::is_same_v<C, std::vector<typename C::value_type>> &&
    std::is_same_v<ES, CBasicSerialValue<typename C::value_type>> &&
    std::is_arithmetic_v<typename C::value_type>;

// Count, then each element through the serial class ES (built from the element).
template <typename ES, typename C>
bool WriteCollection(QBuffer& buffer, const C& collection) {
    WriteCount(buffer, collection.size());
    if constexpr (kIsRawVector<ES, C>) {
        return buffer.Add(collection.data(), collection.size() * sizeof(typename C::value_type));
    } else {
        for (const auto& element : collection)
            ES(element).Write(buffer);
        return true;
    }
}

// Reads a count and then the elements through ES, inserting them at the end
// (sets and maps keep the first of equal keys, multimaps keep all). Memory is
// never reserved by the count read.
template <typename ES, typename C>
void ReadCollection(TReadPtr& cursor, C& collection, const CSerialObject* owner) {
    const uint32_t count = ReadCount(cursor, owner, ES::kMinSize);
    if constexpr (kIsRawVector<ES, C>) {
        // The count was checked against the window, so the block is bounded.
        const size_t bytes = size_t{count} * sizeof(typename C::value_type);
        CheckRead(cursor, bytes, owner);
        const size_t at = collection.size();
        collection.resize(at + count);
        if (bytes)
            std::memcpy(collection.data() + at, cursor, bytes);
        cursor += bytes;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ES element;
        element.Read(cursor, owner);
        collection.insert(collection.end(), std::move(element.Value()));
        if (owner)
            owner->CheckPosition(cursor);
    }
}

template <typename KS, typename VS, typename M>
bool WriteMap(QBuffer& buffer, const M& map) {
    return WriteCollection<CMapValueSerialObject<typename M::key_type, typename M::mapped_type, KS, VS>>(buffer, map);
}

template <typename KS, typename VS, typename M>
void ReadMap(TReadPtr& cursor, M& map, const CSerialObject* owner) {
    ReadCollection<CMapValueSerialObject<typename M::key_type, typename M::mapped_type, KS, VS>>(cursor, map, owner);
}

using TStringSet = std::set<CStringSerialValue>;

bool WriteStringSet(QBuffer& buffer, const TStringSet& set);
void ReadStringSet(TReadPtr& cursor, TStringSet& set, const CSerialObject* owner = nullptr);
bool WriteStringValue(const CStringSerialValue& value, QBuffer& buffer);

// Copies by form: writes the source into a scratch buffer and reads the target from it.
void CopyValue(const CSerialValue& source, CSerialValue& target);

} // namespace dez::serial
