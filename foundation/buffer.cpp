/*
 * Implements the raw block on realloc and free, and the appending buffer on top of it, which
 * resizes its block only when the free space cannot hold the next write.
 */
#include "foundation/buffer.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

QMemBuffer::ENoMemory::ENoMemory(uint64_t size)
    : dez::CException("Cannot allocate " + std::to_string(size) + " bytes", 1) {}

QMemBuffer::QMemBuffer(uint64_t size) {
    if (size != 0)
        Resize(size);
}

QMemBuffer::QMemBuffer(QMemBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_capacity(std::exchange(other.m_capacity, 0)) {}

QMemBuffer& QMemBuffer::operator=(QMemBuffer&& other) noexcept {
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

bool QMemBuffer::Resize(uint64_t n) {
    if (n == m_capacity)
        return m_data != nullptr;
    if (n == 0) {
        Free();
        return false;
    }
    // A size beyond size_t cannot be allocated and is reported like a failed realloc, which leaves
    // the old block and capacity untouched.
    void* p = n > SIZE_MAX ? nullptr : std::realloc(m_data, static_cast<size_t>(n));
    if (!p)
        throw ENoMemory(n);
    m_data = static_cast<uint8_t*>(p);
    m_capacity = n;
    return true;
}

void QMemBuffer::Free() {
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
}

QBuffer::QBuffer(uint64_t initialCapacity, uint64_t growStep) : m_block(initialCapacity), m_growStep(growStep) {}

QBuffer& QBuffer::operator=(const QBuffer& other) {
    if (this == &other)
        return *this;
    m_growStep = other.m_growStep;
    Clear();
    Add(other.GetData(), other.m_used);
    return *this;
}

bool QBuffer::operator==(const QBuffer& other) const {
    if (this == &other)
        return true;
    // Empty buffers compare equal without memcmp, whose pointers may both be null.
    return m_used == other.m_used && (m_used == 0 || std::memcmp(GetData(), other.GetData(), m_used) == 0);
}

bool QBuffer::Add(const void* data, uint64_t n) {
    if (n == 0)
        return true;
    const uint64_t capacity = m_block.GetCapacity();
    // Grows by the larger of n and the step: capacity 1000, used 990 and n 20 give capacity 2000.
    if (capacity - m_used < n) {
        const uint64_t grow = n > m_growStep ? n : m_growStep;
        // Checking before the resize keeps the block and m_used unchanged when the sum would
        // overflow.
        if (grow > UINT64_MAX - capacity)
            throw QMemBuffer::ENoMemory(UINT64_MAX);
        m_block.Resize(capacity + grow);
    }
    std::memcpy(m_block.GetData() + m_used, data, n);
    m_used += n;
    return true;
}

bool QBuffer::AddString(const char* text) {
    if (!text)
        text = "";
    return Add(text, std::strlen(text) + 1);
}

void QBuffer::Clear() {
    m_block.Free();
    m_used = 0;
}
