// The size framing of a connection's byte stream: fed the chunks one read
// gives, in order, it cuts them into packs and hands each complete pack to
// its sink. On a packed endpoint every pack comes behind its size, 8 bytes
// little-endian, 1 to 49999999; the size bytes may be split anywhere, and
// the bytes of a split size are held until the rest arrive. Without
// packing each chunk is one pack. The size comes from the peer: it is
// checked before anything is allocated, and a pack's buffer grows as its
// bytes arrive (in steps of a tenth of its size, 100 to 32000 bytes),
// never to the size claimed. One cutter per connection, used by its
// receive task alone. A bad size throws CException (code 1); the rest of
// that stream cannot be cut any more.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/buffer.h"
#include "net/read_budget.h"

namespace dez::sock {

class IPackSink {
public:
    virtual ~IPackSink() = default;
    // Asked after each append; false stops the cutting (the pack is dropped).
    virtual bool CanGoOn() { return true; }
    // A complete pack; false stops the cutting.
    virtual bool Deliver(std::shared_ptr<QBuffer>& pack) = 0;
};

class CFrameCutter {
public:
    static constexpr uint64_t kMaxPackSize = 50000000; // the first size refused
    static constexpr uint64_t kBigPackSize = 100000;   // traced from here on

    // With a budget each pack counts its size there until it is released.
    explicit CFrameCutter(bool packed, std::shared_ptr<CReadBudget> budget = nullptr)
        : m_packed(packed), m_budget(std::move(budget)) {}

    // False when the sink stopped it.
    bool Feed(const uint8_t* data, uint64_t n, IPackSink& sink);
    // The grow step of a pack of that size (traces a reduction).
    static uint64_t GrowStep(uint64_t size);

    bool HasPartialPack() const { return m_pack != nullptr || m_held != 0; }

private:
    // Reads the size from the chunk (or the held bytes and the chunk) and
    // starts the pack; false when the chunk ended inside the size.
    bool StartPack(const uint8_t*& at, uint64_t& n);
    std::shared_ptr<QBuffer> NewPack(uint64_t growStep, uint64_t size);

    bool m_packed;
    std::shared_ptr<CReadBudget> m_budget;
    std::shared_ptr<QBuffer> m_pack;
    uint64_t m_packSize = 0;
    uint8_t m_sizeBytes[8] = {};
    uint32_t m_held = 0;
};

} // namespace dez::sock
