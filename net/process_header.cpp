/*
 * Implements the address graph's edges and CProcessHeader's copying and wire form. Save writes the
 * sender path, the destinations, then the forward map; Load reads them in the same order into
 * locals and replaces the header's fields only after every read succeeds, rebuilding the reverse
 * map through AddEdge. Copying takes every header field, the receiver-side ones included, but
 * default-constructs the serialization base.
 */
#include "net/process_header.h"

#include "foundation/serial.h"

namespace dez::message {

// Both maps change together, so reverse[to] mirrors forward[from]; a repeated edge leaves both
// sets unchanged.
void CAddressGraph::AddEdge(const CAddress& from, const CAddress& to) {
    m_forward[from].insert(to);
    m_reverse[to].insert(from);
}

void CAddressGraph::Clear() {
    m_forward.clear();
    m_reverse.clear();
}

CProcessHeader::CProcessHeader(const CAddress& sender, int64_t receiveTime) : m_receiveTime(receiveTime) {
    m_senderPath.emplace_back(sender);
}

// The base is default-constructed, not copied from other.
CProcessHeader::CProcessHeader(const CProcessHeader& other)
    : serial::CSerialObject(),
      m_connectionId(other.m_connectionId),
      m_addressGraph(other.m_addressGraph),
      m_senderPath(other.m_senderPath),
      m_destinations(other.m_destinations),
      m_receiveTime(other.m_receiveTime) {}

CProcessHeader& CProcessHeader::operator=(const CProcessHeader& other) {
    // Guards self-assignment before copying the fields.
    if (this != &other) {
        m_connectionId = other.m_connectionId;
        m_addressGraph = other.m_addressGraph;
        m_senderPath = other.m_senderPath;
        m_destinations = other.m_destinations;
        m_receiveTime = other.m_receiveTime;
    }
    return *this;
}

namespace {

using TAddressElement = serial::CSerialValueAdaptor<CAddressSerialValue>;

bool SaveList(QBuffer& buffer, const CProcessHeader::TAddressList& list) {
    return serial::WriteCollection<TAddressElement>(buffer, list);
}

} // namespace

bool CProcessHeader::Save(QBuffer& buffer) const {
    SaveList(buffer, m_senderPath);
    SaveList(buffer, m_destinations);
    const auto& forward = m_addressGraph.GetForward();
    bool ok = serial::WriteCount(buffer, forward.size());
    // Keys go out in the map's sorted order; a key with an empty set writes a zero count and Load,
    // which adds only edges, does not recreate it.
    for (const auto& [key, set] : forward) {
        serial::SaveAddress(key, buffer);
        ok = serial::SaveAddressSet(buffer, set);
    }
    return ok;
}

void CProcessHeader::Load(serial::TReadPtr& cursor) {
    // The reads go into fresh lists first, so that a failed read leaves no
    // half of a path behind in this header.
    TAddressList path;
    TAddressList destinations;
    CAddressGraph graph;
    serial::ReadCollection<TAddressElement>(cursor, path, this);
    serial::ReadCollection<TAddressElement>(cursor, destinations, this);
    // The third argument is the smallest encoded size of one key: an address plus its u32 count.
    const uint32_t keys = serial::ReadCount(cursor, this, CAddressSerialValue::kMinSize + 4);
    for (uint32_t k = 0; k < keys; ++k) {
        const CAddress key = serial::LoadAddress(cursor, this);
        // Position checked after every address read, so a read past the window throws before the
        // next count is used.
        CheckPosition(cursor);
        const uint32_t count = serial::ReadCount(cursor, this, CAddressSerialValue::kMinSize);
        for (uint32_t i = 0; i < count; ++i) {
            graph.AddEdge(key, serial::LoadAddress(cursor, this));
            CheckPosition(cursor);
        }
    }
    // Commit point: nothing of this header changes unless every read above succeeded.
    m_senderPath = std::move(path);
    m_destinations = std::move(destinations);
    m_addressGraph = std::move(graph);
}

CAddress CProcessHeader::GetSender() const {
    // An empty path gives a default-constructed address.
    return m_senderPath.empty() ? CAddress() : m_senderPath.front().Value();
}

CAddress CProcessHeader::GetLastSender() const {
    return m_senderPath.empty() ? CAddress() : m_senderPath.back().Value();
}

bool CProcessHeader::ContainsAddress(const CAddress& address, const TAddressList& list) {
    // Linear scan comparing each entry's value.
    for (const auto& entry : list)
        if (entry.Value() == address)
            return true;
    return false;
}

} // namespace dez::message
