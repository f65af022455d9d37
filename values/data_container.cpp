/*
 * Supplies the defaults shared by all data containers. Serialisation goes through the text form:
 * Write stores ToString() and Read passes the text read back to FromString. A per-thread counter
 * caps how deeply nested container reads may go. Arithmetic operators throw a not-supported
 * exception naming the type, and comparisons use the text forms.
 */
#include "values/data_container.h"

#include "foundation/core/exception.h"
#include "foundation/string_format.h"

namespace dez {

bool CDataContainer::Write(QBuffer& buffer) const { return serial::WriteString(buffer, ToString()); }

void CDataContainer::Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    std::string text;
    // When ReadString fails, FromString is not called and the value stays as it was.
    if (serial::ReadString(cursor, text, owner))
        FromString(text);
}

namespace {
// thread_local, so readers on different threads each have their own depth.
thread_local uint32_t t_readNesting = 0;
} // namespace

CReadNestingGuard::CReadNestingGuard() {
    // The check comes before the increment. At depth 100 the next guard throws and does not count
    // itself; its destructor never runs, so the counter stays balanced.
    if (t_readNesting >= kMaxReadNesting)
        serial::ThrowInvalidDeserialization();
    ++t_readNesting;
}

CReadNestingGuard::~CReadNestingGuard() { --t_readNesting; }

void CDataContainer::ThrowNotSupported() const {
    throw CException(Format("Operator is not supported for type \"%s\"", GetTypeName()), 1);
}

// ThrowNotSupported is [[noreturn]], so these bodies need no return statement.
CDataContainer& CDataContainer::operator+=(const CDataContainer&) { ThrowNotSupported(); }
CDataContainer& CDataContainer::operator-=(const CDataContainer&) { ThrowNotSupported(); }
CDataContainer& CDataContainer::operator*=(const CDataContainer&) { ThrowNotSupported(); }
CDataContainer& CDataContainer::operator/=(const CDataContainer&) { ThrowNotSupported(); }
CDataContainer& CDataContainer::operator%=(const CDataContainer&) { ThrowNotSupported(); }

bool CDataContainer::operator<(const CDataContainer& other) const { return ToString() < other.ToString(); }
bool CDataContainer::operator>(const CDataContainer& other) const { return ToString() > other.ToString(); }
bool CDataContainer::operator<=(const CDataContainer& other) const { return ToString() <= other.ToString(); }
bool CDataContainer::operator>=(const CDataContainer& other) const { return ToString() >= other.ToString(); }
bool CDataContainer::operator==(const CDataContainer& other) const { return ToString() == other.ToString(); }

} // namespace dez
