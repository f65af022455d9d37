/*
 * Comparison, text form and binary reading and writing of CAddress. Equality and ordering compare
 * the host first, then the port, then the listener id. Sets are written as a count followed by
 * each address, and are read back with the count bounded by the minimum address size.
 */
#include "foundation/address.h"

#include "foundation/string_compare.h"
#include "foundation/string_format.h"

namespace dez {

bool CAddress::operator==(const CAddress& other) const {
    return port == other.port && StrEqual(host, other.host, 0) && listenerId == other.listenerId;
}

bool CAddress::operator<(const CAddress& other) const {
    // Not less and not equal means greater, so only equal hosts go on; for example "a"/9 against
    // "A"/10 gives 9 < 10.
    if (CStrCmp::Less(host, other.host, 0))
        return true;
    if (!StrEqual(host, other.host, 0))
        return false;
    if (port != other.port)
        return port < other.port;
    return listenerId < other.listenerId; // bytes unsigned, the shorter first on a tie
}

std::string CAddress::ToString() const { return Format("%s/%d", host.c_str(), port); }

bool CAddressSerialValue::Write(QBuffer& buffer) const {
    serial::WriteInt32(buffer, m_value.port);
    buffer.AddString(m_value.host.c_str());
    buffer.AddString(m_value.listenerId.c_str());
    return true;
}

void CAddressSerialValue::Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) {
    // The port is written as i32 and read as u32, and the cast restores the same bits.
    m_value.port = static_cast<int32_t>(serial::ReadUInt32(cursor, owner));
    serial::ReadString(cursor, m_value.host, owner);
    serial::ReadString(cursor, m_value.listenerId, owner);
}

namespace serial {

bool SaveAddress(const CAddress& address, QBuffer& buffer) { return CAddressSerialValue(address).Write(buffer); }

CAddress LoadAddress(TReadPtr& cursor, const CSerialObject* owner) {
    CAddressSerialValue value;
    value.Read(cursor, owner);
    return std::move(value.Value());
}

void ReadAddress(TReadPtr& cursor, CAddress& address, const CSerialObject* owner) {
    address = LoadAddress(cursor, owner);
}

bool SaveAddressSet(QBuffer& buffer, const std::set<CAddress>& set) {
    WriteCount(buffer, set.size());
    for (const CAddress& address : set)
        SaveAddress(address, buffer);
    return true;
}

void LoadAddressSet(TReadPtr& cursor, std::set<CAddress>& set, const CSerialObject* owner) {
    // The minimum element size of 6 bounds the count that is accepted.
    const uint32_t count = ReadCount(cursor, owner, CAddressSerialValue::kMinSize);
    for (uint32_t i = 0; i < count; ++i) {
        set.insert(LoadAddress(cursor, owner));
        // With an owner, the position is checked after each address.
        if (owner)
            owner->CheckPosition(cursor);
    }
}

} // namespace serial

} // namespace dez
