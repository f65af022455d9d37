// Byte buffers. QMemBuffer is a raw heap block with its capacity; QBuffer is
// the growable buffer on it that every serial write appends to. A QBuffer
// grows by capacity + max(grow step, n), so a writer of many small values
// pays one reallocation per grow step. Used by one thread at a time (packets
// are handed between threads whole, through a shared pointer). Allocation
// failures throw QMemBuffer::ENoMemory and leave the buffer as it was.
#pragma once

#include <cstdint>

#include "foundation/core/exception.h"

class QMemBuffer {
public:
    class ENoMemory : public dez::CException {
    public:
        explicit ENoMemory(uint64_t size);
    };

    explicit QMemBuffer(uint64_t size = 0);
    ~QMemBuffer() { Free(); }
    QMemBuffer(const QMemBuffer&) = delete;
    QMemBuffer& operator=(const QMemBuffer&) = delete;
    QMemBuffer(QMemBuffer&& other) noexcept;
    QMemBuffer& operator=(QMemBuffer&& other) noexcept;

    // Makes the block exactly n bytes, keeping the first min(old, n).
    bool Resize(uint64_t n);
    bool Reserve(uint64_t n) { return m_capacity < n ? Resize(n) : true; }
    void Free();

    uint8_t* GetData() { return m_data; }
    const uint8_t* GetData() const { return m_data; }
    uint64_t GetCapacity() const { return m_capacity; }

private:
    uint8_t* m_data = nullptr;
    uint64_t m_capacity = 0;
};

class QBuffer {
public:
    static constexpr uint64_t kDefaultGrowStep = 1000;

    explicit QBuffer(uint64_t initialCapacity = 0, uint64_t growStep = kDefaultGrowStep);
    QBuffer(const QBuffer&) = delete;
    QBuffer(QBuffer&& other) noexcept = default;
    QBuffer& operator=(QBuffer&& other) noexcept = default;
    // Takes the other's grow step and a copy of its used bytes.
    QBuffer& operator=(const QBuffer& other);
    bool operator==(const QBuffer& other) const;

    bool Add(const void* data, uint64_t n);
    // The text's bytes and its terminating NUL.
    bool AddString(const char* text);
    void Clear();

    uint8_t* GetData() { return m_block.GetData(); }
    const uint8_t* GetData() const { return m_block.GetData(); }
    uint64_t GetSize() const { return m_used; }
    uint64_t GetCapacity() const { return m_block.GetCapacity(); }
    uint64_t GetGrowStep() const { return m_growStep; }

private:
    QMemBuffer m_block;
    uint64_t m_used = 0;
    uint64_t m_growStep;
};
