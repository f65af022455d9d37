/*
 * Cuts a connection's byte stream into packs across Feed calls. An open pack, its size and any
 * held size bytes persist between chunks, so chunks must come in stream order. On a packed cutter
 * StartPack reads and checks each size before NewPack allocates anything. Feed then fills the pack
 * up to that size and hands it to the sink.
 */
#include "net/frame_cutter.h"

#include <cstring>
#include <string>

#include "foundation/core/exception.h"
#include "runtime/trace.h"

namespace dez::sock {

namespace {

// Little-endian: bytes[7] is shifted in first, so 0x10 followed by seven zero bytes gives 16.
uint64_t ReadU64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

TTraceParams Level3(int32_t marker = 0) {
    TTraceParams params(marker);
    params.level = 3;
    return params;
}

} // namespace

uint64_t CFrameCutter::GrowStep(uint64_t size) {
    // Example: size 50000 gives 5000 and size 500 gives 100. Size 5000000 gives 500000, which is
    // traced and cut to 100000, then capped at 32000.
    uint64_t step = size > 1000 ? size / 10 : 100;
    if (step > 100000) {
        Trace(Level3(), "Allocation size was reduced: %llu --> %d", static_cast<unsigned long long>(step), 100000);
        step = 100000;
    }
    return step > 32000 ? 32000 : step;
}

std::shared_ptr<QBuffer> CFrameCutter::NewPack(uint64_t growStep, uint64_t size) {
    if (m_budget)
        return std::make_shared<CBudgetPack>(growStep, m_budget, size);
    return std::make_shared<QBuffer>(0, growStep);
}

bool CFrameCutter::StartPack(const uint8_t*& at, uint64_t& n) {
    // These are the size bytes still missing; it is 8 when none are held.
    const uint64_t needed = 8 - m_held;
    if (n < needed) {
        // A size split across reads: keep its bytes behind those held.
        std::memcpy(m_sizeBytes + m_held, at, static_cast<size_t>(n));
        m_held += static_cast<uint32_t>(n);
        Trace(Level3(MarkerWarning), "###### DIVIDED PACK SIZE! rest of bytes = %d", static_cast<int>(m_held));
        at += n;
        n = 0;
        return false;
    }
    uint64_t size;
    uint64_t consumed;
    if (m_held) {
        // Only `needed` bytes of the chunk complete the held ones: with 3 held, the chunk gives
        // its first 5 bytes.
        std::memcpy(m_sizeBytes + m_held, at, static_cast<size_t>(needed));
        size = ReadU64(m_sizeBytes);
        Trace(Level3(MarkerWarning), "# # # # COMBINED PACK SIZE %d + %d, pack_size=%llu", static_cast<int>(m_held),
              static_cast<int>(needed), static_cast<unsigned long long>(size));
        consumed = needed;
    } else {
        size = ReadU64(at);
        consumed = 8;
    }
    // Cleared before the checks, so a thrown size leaves no held bytes behind.
    m_held = 0;
    if (size == 0)
        throw CException("Invalid data pack: 0 size", 1);
    if (size >= kBigPackSize) {
        Trace(Level3(), "# # # #> BIG PACK: %llu", static_cast<unsigned long long>(size));
        if (size >= kMaxPackSize)
            throw CException("Invalid pack size " + std::to_string(size) + " cannot be processed", 1);
    }
    m_pack = NewPack(GrowStep(size), size);
    m_packSize = size;
    at += consumed;
    n -= consumed;
    return true;
}

bool CFrameCutter::Feed(const uint8_t* data, uint64_t n, IPackSink& sink) {
    const uint8_t* at = data;
    while (n > 0) {
        if (!m_pack) {
            if (m_packed) {
                // The chunk may end inside the size or right after it; a pack started then stays
                // open for the next chunk.
                if (!StartPack(at, n) || n == 0)
                    return true;
            } else {
                // Unpacked: the whole chunk becomes one pack of exactly its length.
                m_pack = NewPack(n, n);
                m_packSize = n;
            }
        }
        // Take at most the bytes still missing from the pack; the rest of the chunk starts the
        // next size.
        const uint64_t room = m_packSize - m_pack->GetSize();
        const uint64_t take = n < room ? n : room;
        m_pack->Add(at, take);
        if (!sink.CanGoOn())
            return false;
        if (m_pack->GetSize() == m_packSize) {
            std::shared_ptr<QBuffer> pack = std::move(m_pack);
            m_pack.reset();
            // The pack is delivered before the loop moves on, so packs reach the sink in stream
            // order.
            if (!sink.Deliver(pack))
                return false;
        }
        at += take;
        n -= take;
    }
    return true;
}

} // namespace dez::sock
