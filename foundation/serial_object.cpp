/*
 * Loads a serial object from a byte window and checks read positions against that window.
 * LoadFromBuffer points the window at the caller's bytes, lets the subclass's Load advance a
 * cursor from the start, then checks that the cursor stopped inside. CopyTo goes from Save into a
 * scratch buffer and then through LoadFromBuffer on the target.
 */
#include "foundation/serial_object.h"

#include "foundation/core/exception.h"

namespace dez::serial {

void ThrowInvalidDeserialization() { throw CException("Invalid deserialization", 1); }

TReadPtr CSerialObject::LoadFromBuffer(const void* data, uint64_t length) {
    SetInputWindow(data, length);
    TReadPtr cursor = m_inputStart;
    Load(cursor);
    CheckPosition(cursor);
    return cursor;
}

void CSerialObject::CopyTo(CSerialObject& target) const {
    QBuffer scratch(0, 1000);
    Save(scratch);
    try {
        target.LoadFromBuffer(scratch.GetData(), scratch.GetSize());
    } catch (...) {
        // The target's window points into the scratch buffer, which goes away on return, so the
        // window is cleared on both the failing and the normal path.
        target.SetInputWindow(nullptr, 0);
        throw;
    }
    target.SetInputWindow(nullptr, 0);
}

void CSerialObject::CheckPosition(TReadPtr position) const {
    const uint64_t offset = reinterpret_cast<uintptr_t>(position) - reinterpret_cast<uintptr_t>(m_inputStart);
    if (offset > m_inputLength)
        ThrowInvalidDeserialization();
}

void CSerialObject::CheckAvailable(TReadPtr position, uint64_t n) const {
    if (n > Remaining(position))
        ThrowInvalidDeserialization();
}

uint64_t CSerialObject::Remaining(TReadPtr position) const {
    CheckPosition(position);
    return m_inputLength - (reinterpret_cast<uintptr_t>(position) - reinterpret_cast<uintptr_t>(m_inputStart));
}

} // namespace dez::serial
