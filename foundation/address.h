// CAddress names one component (or listening socket) of the network: the
// TCP port it listens on, the host it runs on and the text form of its
// listening socket's CUID. Addresses key the connection, node and path maps,
// so equality ignores case in the host only, and operator< is a strict weak
// order consistent with it (host ignoring case, then port, then listener id).
// Values; maps keyed by address are guarded by their owners' locks.
//
// Binary form: port i32, host and listener id as NUL-terminated texts. The
// readers take an owner (CSerialObject or CSerialWindow) as their bound and
// throw CException "Invalid deserialization" (1) past it, "Unrealistic
// buffer size <n>" (531) for a set count above 10^9.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "foundation/serial.h"

namespace dez {

class CAddress {
public:
    CAddress() = default;
    CAddress(int32_t port, std::string host, std::string listenerId = "")
        : port(port), host(std::move(host)), listenerId(std::move(listenerId)) {}

    bool operator==(const CAddress& other) const;
    bool operator!=(const CAddress& other) const { return !(*this == other); }
    bool operator<(const CAddress& other) const;

    // "host/port"; the listener id is not shown.
    std::string ToString() const;
    // Port 0 and no host (the listener id is not looked at).
    bool IsEmpty() const { return port == 0 && host.empty(); }

    int32_t port = 0;       // the listening socket's TCP port; 0 when not known
    std::string host;       // as configured, resolved or received
    std::string listenerId; // braced text of the listening socket's CUID; "" when not known
};

class CAddressSerialValue : public serial::CBasicSerialValue<CAddress> {
public:
    static constexpr uint64_t kMinSize = 6;

    CAddressSerialValue() = default;
    CAddressSerialValue(const CAddress& address) : serial::CBasicSerialValue<CAddress>(address) {}

    bool Write(QBuffer& buffer) const override;
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override;
};

namespace serial {

// The element reader and writer of address collections.
template <>
class CSerialValueAdaptor<CAddressSerialValue> : public CBasicSerialValue<CAddressSerialValue> {
public:
    static constexpr uint64_t kMinSize = CAddressSerialValue::kMinSize;

    CSerialValueAdaptor() = default;
    CSerialValueAdaptor(const CAddressSerialValue& value) : CBasicSerialValue<CAddressSerialValue>(value) {}
    bool Write(QBuffer& buffer) const override { return m_value.Write(buffer); }
    void Read(TReadPtr& cursor, const CSerialObject* owner) override { m_value.Read(cursor, owner); }

    static CAddressSerialValue ReadValue(TReadPtr& cursor, const CSerialObject* owner) {
        CAddressSerialValue value;
        value.Read(cursor, owner);
        return value;
    }
    static bool WriteValue(const CAddress& address, QBuffer& buffer) { return CAddressSerialValue(address).Write(buffer); }
};

bool SaveAddress(const CAddress& address, QBuffer& buffer);
CAddress LoadAddress(TReadPtr& cursor, const CSerialObject* owner);
void ReadAddress(TReadPtr& cursor, CAddress& address, const CSerialObject* owner);
// Count, then each address in set order.
bool SaveAddressSet(QBuffer& buffer, const std::set<CAddress>& set);
// Adds the addresses read to the set (an equal address is kept once).
void LoadAddressSet(TReadPtr& cursor, std::set<CAddress>& set, const CSerialObject* owner);

} // namespace serial

} // namespace dez
