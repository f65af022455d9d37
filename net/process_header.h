// The process header: what travels beside each message between the packet's
// information header and the body: the sender path (first entry the
// originator, last the latest forwarder), the destination list (empty for
// the subscribers of the message's kind) and an address graph. The receiver
// adds the connection id and the receive time, which never travel.
// Wire form: u32 count and the addresses of the path, the same for the
// destinations, then the graph's forward map: u32 key count, each key's
// address, a u32 count and the addresses of its set. Reading rebuilds the
// reverse map; a key with an empty set is not read back.
// A header is a value owned by one thread (deliveries get copies).
// Failures: Load throws "Invalid deserialization" (1) for a read past the
// window, "Unrealistic buffer size <n>" (531) for a count above 10^9.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "foundation/address.h"
#include "foundation/serial_object.h"

namespace dez::message {

class CAddressGraph {
public:
    using TMap = std::map<CAddress, std::set<CAddress>>;

    // Adds "to" to the forward set of "from" and "from" to the reverse set of "to".
    void AddEdge(const CAddress& from, const CAddress& to);
    void Clear();
    bool IsEmpty() const { return m_forward.empty(); }

    TMap& GetForward() { return m_forward; }
    const TMap& GetForward() const { return m_forward; }
    TMap& GetReverse() { return m_reverse; }
    const TMap& GetReverse() const { return m_reverse; }

private:
    TMap m_forward;
    TMap m_reverse;
};

class CProcessHeader : public serial::CSerialObject {
public:
    using TAddressList = std::vector<CAddressSerialValue>;

    CProcessHeader() = default;
    // The address is the only entry of the sender path.
    CProcessHeader(const CAddress& sender, int64_t receiveTime);
    // Copies every field, the receiver's included.
    CProcessHeader(const CProcessHeader& other);
    CProcessHeader& operator=(const CProcessHeader& other);

    bool Save(QBuffer& buffer) const override;
    void Load(serial::TReadPtr& cursor) override;

    void AddSender(const CAddress& address) { m_senderPath.emplace_back(address); }
    // The originator and the latest forwarder; empty addresses without a path.
    CAddress GetSender() const;
    CAddress GetLastSender() const;
    static bool ContainsAddress(const CAddress& address, const TAddressList& list);

    TAddressList& GetSenderPath() { return m_senderPath; }
    const TAddressList& GetSenderPath() const { return m_senderPath; }
    TAddressList& GetDestinations() { return m_destinations; }
    const TAddressList& GetDestinations() const { return m_destinations; }
    CAddressGraph& GetAddressGraph() { return m_addressGraph; }
    const CAddressGraph& GetAddressGraph() const { return m_addressGraph; }

    uint32_t GetConnectionId() const { return m_connectionId; }
    void SetConnectionId(uint32_t id) { m_connectionId = id; }
    // Whole seconds since 1970 (UTC); 0 for a header built locally.
    int64_t GetReceiveTime() const { return m_receiveTime; }
    void SetReceiveTime(int64_t seconds) { m_receiveTime = seconds; }

private:
    uint32_t m_connectionId = 0;
    CAddressGraph m_addressGraph;
    TAddressList m_senderPath;
    TAddressList m_destinations;
    int64_t m_receiveTime = 0;
};

} // namespace dez::message
