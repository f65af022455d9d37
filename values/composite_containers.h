// The composite containers: "branch" (no value, a node that exists for its
// children), "array" (a sequence of containers), "record" (named typed
// fields, rows and a cursor), "buffer" (bytes), "variant" (one inner
// container of any type, which follows the setters) with its subclass the
// type container (named by a class), and "attr" (values and texts under
// numeric ids, id 1 being the value). Elements are created by type name
// through the data-type registry, so reading or creating them needs an
// application. No operation here locks anything; one thread at a time.
// A Read that fails part-way keeps what it had read; errors are CException
// with code 1 (texts in the functions below).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/string_compare.h"
#include "runtime/sync/lock.h"
#include "values/container_factory.h"
#include "values/data_container.h"

namespace dez {

class CBranchDataContainer : public CVoidDataContainer {
public:
    const char* GetTypeName() const override { return "branch"; }
};

class CArrayDataContainer : public CVoidDataContainer {
public:
    // Texts shown by ToString before the "...and N elements..." item.
    static constexpr size_t kShownElements = 102;

    // Count, then per element its type name and its own form.
    bool Write(QBuffer& buffer) const override;
    // Replaces the elements; an unregistered type name throws "Unknown data type <name>".
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override;
    void Clear() override { m_elements.clear(); }
    const char* GetTypeName() const override { return "array"; }
    std::string ToString() const override;
    // The same element objects in the same order (not equal values).
    bool operator==(const CDataContainer& other) const override;
    // A deep copy of another array; any other kind throws "Cannot assign array to <type>".
    bool Assign(const CDataContainer& other) override;

    std::vector<std::shared_ptr<CDataContainer>> m_elements;
};

// One entry of a field list for RegisterField; a null name ends the list,
// a null type means "variant".
struct SRecordFieldInit {
    const char* name;
    const char* type;
};

class CRecord;

class CRecordDataContainer : public CVoidDataContainer {
public:
    struct CFieldDesc {
        std::string m_name;
        std::string m_type;
        // The registry's creator; the field keeps it alive as well, so a
        // registration replaced later does not leave it dangling.
        TDataContainerCreator* m_creator = nullptr;
        std::shared_ptr<TDataContainerCreator> m_creatorHolder;
        uint64_t m_index = 0;
    };
    // Rows of a record without fields take no bytes in the form, yet each
    // is a row object and a line of text. Records of this system get their
    // fields before their first row, so such rows only come from outside
    // bytes: more than this many are refused, and Read keeps only their
    // number, making the row objects when a row is first used.
    static constexpr uint32_t kMaxEmptyRows = 100;

    bool Write(QBuffer& buffer) const override;
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override;
    // Removes fields and rows; the cursor keeps its value.
    void Clear() override;
    const char* GetTypeName() const override { return "record"; }
    // Moves the cursor to the end.
    std::string ToString() const override;
    bool operator==(const CDataContainer& other) const override;
    bool Assign(const CDataContainer& other) override;

    // Throws "Field <name> has been already defined" (any letter case) or
    // "Unknown data type <type>". Rows that exist get the field's fresh value.
    uint64_t AddField(const std::string& name, const std::string& type);
    // Returns the number of fields minus 1.
    int64_t RegisterField(const SRecordFieldInit* fields);
    // A negative index (or one past the rows) appends.
    std::shared_ptr<CRecord> AddRecord(int index);
    // A negative index means the row under the cursor.
    std::shared_ptr<CRecord> GetRecord(int index);
    bool Next();
    bool IsEof() const;
    bool IsBeforeFirst() const;
    void CopyRecords(CRecordDataContainer* source, int index);

    int32_t GetCursor() const { return m_cursor; }
    size_t GetRecordCount() const { return m_rows.size() + m_emptyRows; }
    size_t GetFieldCount() const { return m_fields.size(); }
    // Index of a field by name (ignoring case); throws when it is missing.
    uint64_t GetFieldIndex(const std::string& name) const;
    CLockObject& GetLock() { return m_lock; }

private:
    void AppendRow(const std::shared_ptr<CArrayDataContainer>& row) { m_rows.push_back(row); }
    std::shared_ptr<CArrayDataContainer> NewRow() const;
    // Makes the rows that Read only counted; before any use of a row.
    void MakeEmptyRows();

    mutable int32_t m_cursor = -1;
    std::vector<std::shared_ptr<CFieldDesc>> m_fields;
    std::map<std::string, std::shared_ptr<CFieldDesc>, CStrCmp> m_fieldMap{CStrCmp(0)};
    std::vector<std::shared_ptr<CArrayDataContainer>> m_rows;
    // Rows read without fields and not made yet; they follow m_rows (which
    // is empty while there are any, as there are no fields).
    size_t m_emptyRows = 0;
    CLockObject m_lock;
};

// One row of a record container; valid while the row exists.
class CRecord : public CNonCopyable {
public:
    CRecord(CRecordDataContainer* owner, CArrayDataContainer* row) : m_owner(owner), m_row(row) {}
    ~CRecord() override = default;
    // Throws "Index <i> is out of range, must be < <n>".
    CDataContainer* GetField(size_t index);
    // Throws "Field <name> has not been found in the record set".
    CDataContainer* GetFieldByName(const std::string& name);

private:
    CRecordDataContainer* m_owner;
    CArrayDataContainer* m_row;
};

class CBufferDataContainer : public CDataContainer {
public:
    bool Write(QBuffer& buffer) const override;
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override;
    void Clear() override { m_buffer.Clear(); }
    const char* GetTypeName() const override { return "buffer"; }
    // Little-endian values from the first bytes; 0 when there are too few.
    int32_t GetLong() const override;
    void SetLong(int32_t v) override;
    int64_t GetInt64() const override;
    void SetInt64(int64_t v) override;
    double GetDouble() const override;
    void SetDouble(double d) override;
    bool GetBool() const override;
    void SetBool(bool b) override;
    int64_t GetTime() const override { return GetInt64(); }
    void SetTime(int64_t t) override { SetInt64(t); }
    // The bytes up to the first NUL.
    std::string ToString() const override;
    // The text and its NUL.
    void FromString(const std::string& text) override;
    bool operator==(const CDataContainer& other) const override;
    bool Assign(const CDataContainer& other) override;
    QBuffer& GetBuffer() { return m_buffer; }
    const QBuffer& GetBuffer() const { return m_buffer; }

private:
    template <typename T>
    T Peek() const;
    template <typename T>
    void Replace(T value);

    QBuffer m_buffer;
};

class CVariantDataContainer : public CDataContainer {
public:
    CVariantDataContainer() = default;
    ~CVariantDataContainer() override = default;

    // The inner container's type name and form; without one, the own type
    // name and the empty text.
    bool Write(QBuffer& buffer) const override;
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override;
    void Clear() override;
    const char* GetTypeName() const override { return "variant"; }
    bool ReservedQuery() const override;
    int32_t GetLong() const override;
    void SetLong(int32_t v) override;
    double GetDouble() const override;
    void SetDouble(double d) override;
    bool GetBool() const override;
    void SetBool(bool b) override;
    std::string ToString() const override;
    void FromString(const std::string& text) override;
    int64_t GetTime() const override;
    void SetTime(int64_t t) override;
    CDataContainer& operator+=(const CDataContainer& other) override;
    CDataContainer& operator-=(const CDataContainer& other) override;
    CDataContainer& operator*=(const CDataContainer& other) override;
    CDataContainer& operator/=(const CDataContainer& other) override;
    CDataContainer& operator%=(const CDataContainer& other) override;
    bool operator==(const CDataContainer& other) const override;
    bool Assign(const CDataContainer& other) override;
    CDataContainer* GetValueContainer() override;

    CDataContainer* GetInner() const { return m_inner.get(); }
    // Takes ownership; replaces (destroys) the old inner container.
    void SetInner(CDataContainer* inner) { m_inner.reset(inner); }

private:
    // The inner container when its value container is a T, else a fresh T.
    template <typename T>
    CDataContainer& Ensure();

    std::unique_ptr<CDataContainer> m_inner;
};

// The value of an object of a dynamic class: a variant named by the class.
class CTypeDataContainer : public CVariantDataContainer {
public:
    explicit CTypeDataContainer(const std::string& className = {}) : m_className(className) {}
    const char* GetTypeName() const override { return m_className.c_str(); }
    const std::string& GetClassName() const { return m_className; }
    void SetClassName(const std::string& className) { m_className = className; }

private:
    std::string m_className;
};

class CAttrDataContainer : public CDataContainer {
public:
    using TValues = std::map<uint32_t, std::shared_ptr<CDataContainer>>;
    using TTexts = std::map<uint32_t, std::string>;
    // The attribute that the typed getters, setters and operators act on.
    static constexpr uint32_t kValueId = 1;

    bool Write(QBuffer& buffer) const override;
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override;
    // Clears every value; the attributes and texts stay.
    void Clear() override;
    const char* GetTypeName() const override { return "attr"; }
    int32_t GetLong() const override;
    void SetLong(int32_t v) override;
    double GetDouble() const override;
    void SetDouble(double d) override;
    bool GetBool() const override;
    void SetBool(bool b) override;
    std::string ToString() const override;
    void FromString(const std::string& text) override;
    int64_t GetTime() const override;
    void SetTime(int64_t t) override;
    // Act on attribute 1 (made a "variant" when missing) and return it.
    CDataContainer& operator+=(const CDataContainer& other) override;
    CDataContainer& operator-=(const CDataContainer& other) override;
    CDataContainer& operator*=(const CDataContainer& other) override;
    CDataContainer& operator/=(const CDataContainer& other) override;
    CDataContainer& operator%=(const CDataContainer& other) override;
    bool operator==(const CDataContainer& other) const override;
    bool Assign(const CDataContainer& other) override;

    std::shared_ptr<CDataContainer> GetAttribute(uint32_t id) const;
    // Throws "Unknown data type <type>" for a missing attribute of an unknown type.
    std::shared_ptr<CDataContainer> GetOrCreateAttribute(uint32_t id, const char* type);
    void SetAttribute(uint32_t id, const CDataContainer& value);
    TValues& GetValues() { return m_values; }
    TTexts& GetTexts() { return m_texts; }

private:
    // A copy of attribute 1, or null.
    std::shared_ptr<CDataContainer> CopyValue() const;

    TValues m_values;
    TTexts m_texts;
};

} // namespace dez
