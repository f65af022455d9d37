/*
 * Implements a record set: named, typed fields plus rows that hold one data container per field,
 * in field order. Field values come from the data-container creator registered for the field's
 * type. Rows can also be owed as a count in m_emptyRows, which MakeEmptyRows turns into real rows
 * before anything needs them. A cursor moves with Next and is shifted by AddRecord. GetRecord and
 * AddRecord return CRecord views onto a row. The binary form holds the field names and types, the
 * row count and then every value, row by row.
 */
#include "foundation/core/exception.h"
#include "foundation/serial.h"
#include "foundation/string_format.h"
#include "foundation/string_split.h"
#include "values/composite_containers.h"

namespace dez {

// One fresh value per field, from that field's creator, so element i of the row belongs to field
// i.
std::shared_ptr<CArrayDataContainer> CRecordDataContainer::NewRow() const {
    auto row = std::make_shared<CArrayDataContainer>();
    for (const auto& field : m_fields)
        row->m_elements.emplace_back(field->m_creator->Create());
    return row;
}

// Appends the owed rows at the end and counts m_emptyRows down to 0.
void CRecordDataContainer::MakeEmptyRows() {
    for (; m_emptyRows > 0; --m_emptyRows)
        m_rows.push_back(NewRow());
}

// Rejects a name already in use and a type with no registered creator. It returns the new index,
// which equals the number of fields before it. The shared holder keeps the creator alive as long
// as the field.
uint64_t CRecordDataContainer::AddField(const std::string& name, const std::string& type) {
    if (m_fieldMap.count(name))
        throw CException(Format("Field %s has been already defined", name.c_str()), 1);
    std::shared_ptr<TDataContainerCreator> holder = FindDataContainerCreatorShared(type);
    TDataContainerCreator* creator = holder.get();
    if (!creator)
        throw CException("Unknown data type " + type, 1);
    auto field = std::make_shared<CFieldDesc>();
    field->m_name = name;
    field->m_type = type;
    field->m_creator = creator;
    field->m_creatorHolder = holder;
    field->m_index = m_fields.size();
    // Rows that exist already get the new field's fresh value, so every row
    // keeps one value per field and the binary form stays readable.
    MakeEmptyRows();
    // The owed rows were made just above, so they also receive the new field's value here.
    for (auto& row : m_rows)
        row->m_elements.emplace_back(creator->Create());
    m_fields.push_back(field);
    m_fieldMap.emplace(name, field);
    return field->m_index;
}

// The list ends at the first entry with a null name, and a null type means "variant". Returns the
// index of the last field, or -1 when there are none. A repeated name throws partway through, and
// the fields added before it stay.
int64_t CRecordDataContainer::RegisterField(const SRecordFieldInit* fields) {
    if (!fields)
        throw CException("CRecordDataContainer::RegisterField: NULL fields description", 1);
    for (; fields->name; ++fields)
        AddField(fields->name, fields->type ? fields->type : "variant");
    return static_cast<int64_t>(m_fields.size()) - 1;
}

// With no rows the set is at its end. Otherwise only a cursor at or past the record count counts
// as the end, so a negative cursor means before the first row, not the end.
bool CRecordDataContainer::IsEof() const {
    return GetRecordCount() == 0 || (m_cursor >= 0 && static_cast<size_t>(m_cursor) >= GetRecordCount());
}

bool CRecordDataContainer::IsBeforeFirst() const { return m_cursor < 0 || GetRecordCount() == 0; }

// From before the first row the cursor goes to 0; otherwise it steps by one unless it is already
// at the end. With 2 rows and cursor -1, three calls give 0 (true), 1 (true), then 2 (false).
bool CRecordDataContainer::Next() {
    if (IsBeforeFirst())
        m_cursor = 0;
    else if (!IsEof())
        ++m_cursor;
    return !IsEof();
}

std::shared_ptr<CRecord> CRecordDataContainer::AddRecord(int index) {
    MakeEmptyRows();
    // An index past the rows appends, as a negative one does.
    if (index >= 0 && static_cast<size_t>(index) > m_rows.size())
        index = -1;
    auto row = NewRow();
    if (index < 0)
        m_rows.push_back(row);
    else
        m_rows.insert(m_rows.begin() + index, row);
    // A cursor at or after the insertion point moves up one so it stays on the same row; e.g. with
    // 3 rows, cursor 1, inserting at 0 leaves cursor 2. An appended row never shifts the cursor.
    if (!IsEof() && index >= 0 && m_cursor >= index)
        ++m_cursor;
    // A cursor pushed past the last row restarts at 0. For example, with 2 rows and cursor 2,
    // inserting at 0 gives cursor 3 of 3, which becomes 0.
    if (IsEof())
        m_cursor = 0;
    return std::make_shared<CRecord>(this, row.get());
}

// A negative index means the cursor's row. If the cursor is itself -1, its unsigned form is huge
// and the call throws as out of range. Owed rows are made only after the range check, before
// m_rows is indexed.
std::shared_ptr<CRecord> CRecordDataContainer::GetRecord(int index) {
    if (index < 0)
        index = m_cursor;
    if (static_cast<unsigned>(index) >= GetRecordCount())
        throw CException(Format("CRecordDataContainer::GetRecord: Index %d is out of range. Current number of "
                                "records is %d",
                                index, static_cast<int>(GetRecordCount())),
                         1);
    MakeEmptyRows();
    return std::make_shared<CRecord>(this, m_rows[static_cast<unsigned>(index)].get());
}

uint64_t CRecordDataContainer::GetFieldIndex(const std::string& name) const {
    auto it = m_fieldMap.find(name);
    if (it == m_fieldMap.end())
        throw CException(Format("Field %s has not been found in the record set", name.c_str()), 1);
    return it->second->m_index;
}

// Each source row is appended, and values are copied field by field using this set's field names,
// so a name the source lacks throws. A non-negative index moves on after each row to keep the
// source order: index 2 puts copies at 2, 3, 4. The source's cursor ends at its end.
void CRecordDataContainer::CopyRecords(CRecordDataContainer* source, int index) {
    if (!source)
        return;
    source->m_cursor = -1;
    while (source->Next()) {
        auto from = source->GetRecord(-1);
        auto to = AddRecord(index);
        for (const auto& field : m_fields)
            AssignDataContainerValue(*to->GetField(field->m_index), *from->GetFieldByName(field->m_name));
        if (index >= 0)
            ++index;
    }
}

// Drops fields, rows and owed rows; the cursor is not reset.
void CRecordDataContainer::Clear() {
    m_fields.clear();
    m_fieldMap.clear();
    m_rows.clear();
    m_emptyRows = 0;
}

// Output is a CRLF, then the field names joined by ";", then one line per record with its values
// joined by ";". Though const, it runs the cursor through every record and leaves it at the end.
std::string CRecordDataContainer::ToString() const {
    std::string text = "\r\n";
    std::string names;
    for (const auto& field : m_fields)
        AppendWithSeparator(names, field->m_name, ";");
    text += names + "\r\n";
    m_cursor = 0;
    while (!IsEof()) {
        std::string line;
        // Rows not made yet have no values: their lines are empty.
        if (static_cast<size_t>(m_cursor) < m_rows.size())
            for (const auto& value : m_rows[static_cast<size_t>(m_cursor)]->m_elements)
                AppendWithSeparator(line, value->ToString(), ";");
        text += line + "\r\n";
        ++m_cursor;
    }
    return text;
}

// Equal only to itself, or to a set holding the very same field-description objects in the same
// order and the same row objects. Both are compared as pointers, not by content.
bool CRecordDataContainer::operator==(const CDataContainer& other) const {
    const auto* record = dynamic_cast<const CRecordDataContainer*>(other.GetValueContainer());
    if (record == this)
        return true;
    if (!record || record->m_fields.size() != m_fields.size())
        return false;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] != record->m_fields[i] || m_fields[i]->m_name != record->m_fields[i]->m_name)
            return false;
    // Rows not made yet would be new objects, so equal to no other rows.
    return m_emptyRows == 0 && record->m_emptyRows == 0 && m_rows == record->m_rows;
}

// Accepts only another record set, reached through two GetValueContainer steps, and copies it
// through its serial form. Assigning a set to itself does nothing and returns true.
bool CRecordDataContainer::Assign(const CDataContainer& other) {
    const CDataContainer* value = other.GetValueContainer()->GetValueContainer();
    if (!dynamic_cast<const CRecordDataContainer*>(value))
        return false;
    if (value != this)
        serial::CopyValue(*value, *this);
    return true;
}

// Every write is attempted even after one fails; the result is false if any write failed.
bool CRecordDataContainer::Write(QBuffer& buffer) const {
    bool ok = serial::WriteCount(buffer, m_fields.size());
    for (const auto& field : m_fields) {
        ok = serial::WriteString(buffer, field->m_name) && ok;
        ok = serial::WriteString(buffer, field->m_type) && ok;
    }
    ok = serial::WriteCount(buffer, GetRecordCount()) && ok;
    for (const auto& row : m_rows)
        for (const auto& value : row->m_elements)
            ok = value->Write(buffer) && ok;
    return ok;
}

void CRecordDataContainer::Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    CReadNestingGuard nesting;
    // Clearing first and then rebuilding through AddField means an unknown type or a repeated name
    // in the data throws.
    Clear();
    const uint32_t fields = serial::ReadCount(cursor, owner, 2);
    for (uint32_t i = 0; i < fields; ++i) {
        std::string name;
        std::string type;
        serial::ReadString(cursor, name, owner);
        serial::ReadString(cursor, type, owner);
        AddField(name, type);
    }
    // Every value of a row takes at least one byte; rows without fields
    // take none, so their number is capped instead.
    const uint32_t rows = serial::ReadCount(cursor, owner, m_fields.size());
    // With no fields the rows are kept only as an owed count, capped at kMaxEmptyRows.
    if (m_fields.empty()) {
        if (rows > kMaxEmptyRows)
            serial::ThrowInvalidDeserialization();
        m_emptyRows = rows;
        return;
    }
    for (uint32_t i = 0; i < rows; ++i) {
        auto row = NewRow();
        for (auto& value : row->m_elements)
            value->Read(cursor, owner);
        // Each row is read into fresh containers from NewRow, so its values arrive in field order.
        AppendRow(row);
    }
}

// Throws for an index at or past the row's number of values.
CDataContainer* CRecord::GetField(size_t index) {
    if (index >= m_row->m_elements.size())
        throw CException(Format("Index %d is out of range, must be < %d", static_cast<int>(index),
                                static_cast<int>(m_row->m_elements.size())),
                         1);
    return m_row->m_elements[index].get();
}

// The lookup happens in the owning set, so an unknown name throws there.
CDataContainer* CRecord::GetFieldByName(const std::string& name) {
    return GetField(static_cast<size_t>(m_owner->GetFieldIndex(name)));
}

} // namespace dez
