// Serial objects and the read window. A CSerialObject is loaded from a whole
// received buffer: LoadFromBuffer sets its input window and every value it
// reads passes the object as owner, so no read looks outside the window.
// CSerialWindow is a bare window, the explicit bound for reading outside
// bytes where there is no object to load. Used by one thread at a time.
// Reads outside the window throw CException "Invalid deserialization" (1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/buffer.h"
#include "foundation/core/noncopyable.h"

namespace dez::serial {

using TReadPtr = const uint8_t*;

[[noreturn]] void ThrowInvalidDeserialization();

class CSerialObject : public CNonCopyable {
public:
    virtual bool Save(QBuffer& buffer) const = 0;
    virtual void Load(TReadPtr& cursor) = 0;

    // Loads from (data, length) and returns the position after the object.
    TReadPtr LoadFromBuffer(const void* data, uint64_t length);
    // Deep copy into another object of the same class: saved into a scratch
    // buffer (grow step 1000), then the target loaded from it; exceptions
    // of the load reach the caller. The target keeps no window into the
    // scratch buffer afterwards.
    void CopyTo(CSerialObject& target) const;
    // Throws unless start <= position <= start + length (unsigned offsets,
    // so a position before the start fails too).
    void CheckPosition(TReadPtr position) const;
    // Throws unless n bytes from position lie inside the window.
    void CheckAvailable(TReadPtr position, uint64_t n) const;
    // Bytes left in the window from a valid position.
    uint64_t Remaining(TReadPtr position) const;

    TReadPtr GetInputStart() const { return m_inputStart; }
    uint64_t GetInputLength() const { return m_inputLength; }

protected:
    void SetInputWindow(const void* data, uint64_t length) {
        m_inputStart = static_cast<TReadPtr>(data);
        m_inputLength = length;
    }

private:
    TReadPtr m_inputStart = nullptr;
    uint64_t m_inputLength = 0;
};

class CSerialWindow : public CSerialObject {
public:
    CSerialWindow(const void* data, uint64_t length) { SetInputWindow(data, length); }
    explicit CSerialWindow(const QBuffer& buffer) { SetInputWindow(buffer.GetData(), buffer.GetSize()); }
    bool Save(QBuffer&) const override { return true; }
    void Load(TReadPtr&) override {}
};

} // namespace dez::serial
