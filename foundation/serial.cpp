/*
 * Decodes and encodes counted, NUL-terminated and raw forms, bounding every read by the owner's
 * window when one is given. Counts pass through ReadSize for the 10^9 cap and ReadCount for a fit
 * check; errors are a u32 code then a text, and CopyValue round-trips a value through a scratch
 * buffer.
 */
#include "foundation/serial.h"

#include <string>

namespace dez::serial {

uint32_t ReadSize(TReadPtr& cursor, const CSerialObject* owner) {
    const uint32_t count = ReadUInt32(cursor, owner);
    if (count > kMaxSerialCount)
        throw CException("Unrealistic buffer size " + std::to_string(count), 531);
    return count;
}

uint32_t ReadCount(TReadPtr& cursor, const CSerialObject* owner, uint64_t minElementSize) {
    const uint32_t count = ReadSize(cursor, owner);
    // The element reads would fail anyway; fail before looping over them.
    if (owner && minElementSize != 0 && count > owner->Remaining(cursor) / minElementSize)
        ThrowInvalidDeserialization();
    return count;
}

bool ReadString(TReadPtr& cursor, std::string& text, const CSerialObject* owner) {
    size_t length;
    if (owner) {
        const uint64_t remaining = owner->Remaining(cursor);
        // The NUL must lie inside the window; no bytes left, or no NUL among them, throws.
        const void* nul = remaining ? std::memchr(cursor, 0, static_cast<size_t>(remaining)) : nullptr;
        if (!nul)
            ThrowInvalidDeserialization();
        length = static_cast<size_t>(static_cast<TReadPtr>(nul) - cursor);
    } else {
        length = std::strlen(reinterpret_cast<const char*>(cursor));
    }
    text.assign(reinterpret_cast<const char*>(cursor), length);
    // Skips the text and its NUL.
    cursor += length + 1;
    return true;
}

void ReadBuffer(TReadPtr& cursor, QBuffer& buffer, const CSerialObject* owner) {
    const uint32_t count = ReadSize(cursor, owner);
    // Checked before Clear, so a read that throws leaves the buffer's old content.
    CheckRead(cursor, count, owner);
    buffer.Clear();
    buffer.Add(cursor, count);
    cursor += count;
}

void ReadError(TReadPtr& cursor, CError& error, const CSerialObject* owner) {
    // Code first, then text: the order WriteError writes.
    const uint32_t code = ReadUInt32(cursor, owner);
    std::string text;
    ReadString(cursor, text, owner);
    error.SetError(text, code);
}

CError ReadErrorValue(TReadPtr& cursor, const CSerialObject* owner) {
    CError error;
    ReadError(cursor, error, owner);
    return error;
}

bool WriteBuffer(const QBuffer& source, QBuffer& buffer) {
    WriteCount(buffer, source.GetSize());
    return buffer.Add(source.GetData(), source.GetSize());
}

bool WriteError(const CError& error, QBuffer& buffer) {
    // A 4-byte code plus at least the NUL gives the 5 bytes that QErrorSerialValue::kMinSize
    // counts on.
    WriteUInt32(buffer, error.GetCode());
    return buffer.AddString(error.GetText());
}

bool WriteStringSet(QBuffer& buffer, const TStringSet& set) { return WriteCollection<CStringSerialValue>(buffer, set); }

void ReadStringSet(TReadPtr& cursor, TStringSet& set, const CSerialObject* owner) {
    ReadCollection<CStringSerialValue>(cursor, set, owner);
}

bool WriteStringValue(const CStringSerialValue& value, QBuffer& buffer) {
    return CSerialValueAdaptor<CStringSerialValue>(value).Write(buffer);
}

void CopyValue(const CSerialValue& source, CSerialValue& target) {
    QBuffer scratch(0, QBuffer::kDefaultGrowStep);
    source.Write(scratch);
    // Bounded all the same: a source that wrote nothing must not make the
    // target read past the scratch buffer.
    CSerialWindow window(scratch);
    TReadPtr cursor = scratch.GetData();
    // Bytes the target leaves unread are dropped with the scratch buffer.
    target.Read(cursor, &window);
}

} // namespace dez::serial
