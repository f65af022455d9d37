// The serial readers over outside bytes, through a serial object whose form
// is a run of tagged values: one tag byte, then the value's own form. Every
// read passes the object as owner, so each must stay inside the window or
// throw. A form that loads is saved, loaded and saved again: both saves
// must be the same bytes (reading normalises sets, so the first save may
// differ from the input).
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/address.h"
#include "foundation/serial.h"
#include "foundation/uid.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace dez::serial;

// The enumerator order is the tag byte written on save. Load takes the byte it reads modulo
// kTagCount, so every byte names a tag: 20 % 17 = 3 is kI32. Adding or reordering tags changes
// what each stored input means.
enum ETag : uint8_t {
    kU8, kU16, kU32, kI32, kU64, kI64, kDouble, kString, kBuffer, kStringSet, kError, kUID, kAddress,
    kAddressSet, kStringMap, kRawVector, kMultimap, kTagCount
};

// Holds one value read from the input. Only the fields its tag selects are used, and every
// fixed-width number shares `number`, including the double's bits.
struct SValue {
    uint8_t tag = 0;
    uint64_t number = 0;
    std::string text;
    QBuffer block;
    TStringSet strings;
    dez::CError error;
    dez::CUID uid{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    dez::CAddress address;
    std::set<dez::CAddress> addresses;
    std::map<std::string, uint32_t> map;
    std::vector<uint32_t> vector;
    std::multimap<uint32_t, std::string> multimap;
};

class CMixedObject : public CSerialObject {
public:
    // Writes each value as its tag byte followed by its form, case by case as Load reads it, so
    // the bytes of a loaded object load again to the same values.
    bool Save(QBuffer& b) const override {
        for (const SValue& v : m_values) {
            WriteUInt8(b, v.tag);
            switch (v.tag) {
            case kU8: WriteUInt8(b, static_cast<uint8_t>(v.number)); break;
            case kU16: WriteUInt16(b, static_cast<uint16_t>(v.number)); break;
            case kU32: WriteUInt32(b, static_cast<uint32_t>(v.number)); break;
            // kI32 is kept as the zero-extended bit pattern; for example, -1 is stored as
            // 0xFFFFFFFF, and this cast writes -1 again.
            case kI32: WriteInt32(b, static_cast<int32_t>(v.number)); break;
            case kU64: WriteUInt64(b, v.number); break;
            case kI64: WriteInt64(b, static_cast<int64_t>(v.number)); break;
            case kDouble: {
                // The double travels as its bit pattern in `number`, copied with memcpy so that no
                // numeric conversion changes it between load and save.
                double d;
                std::memcpy(&d, &v.number, sizeof d);
                WriteDouble(b, d);
                break;
            }
            case kString: WriteString(b, v.text); break;
            case kBuffer: WriteBuffer(v.block, b); break;
            case kStringSet: WriteStringSet(b, v.strings); break;
            case kError: WriteError(v.error, b); break;
            case kUID: v.uid.Write(b); break;
            case kAddress: SaveAddress(v.address, b); break;
            case kAddressSet: SaveAddressSet(b, v.addresses); break;
            case kStringMap: WriteMap<CStringSerialValue, CBasicSerialValue<uint32_t>>(b, v.map); break;
            case kRawVector: WriteCollection<CBasicSerialValue<uint32_t>>(b, v.vector); break;
            case kMultimap: WriteMap<CBasicSerialValue<uint32_t>, CStringSerialValue>(b, v.multimap); break;
            }
        }
        return true;
    }

    void Load(TReadPtr& p) override {
        // The values are cleared first, so loading again replaces them rather than appending to
        // them.
        m_values.clear();
        // Values follow one another to the end of the window; an empty input loads as no values.
        while (Remaining(p) > 0) {
            SValue v;
            v.tag = ReadUInt8(p, this) % kTagCount;
            switch (v.tag) {
            case kU8: v.number = ReadUInt8(p, this); break;
            case kU16: v.number = ReadUInt16(p, this); break;
            case kU32: v.number = ReadUInt32(p, this); break;
            case kI32: v.number = static_cast<uint32_t>(ReadInt32(p, this)); break;
            case kU64: v.number = ReadUInt64(p, this); break;
            case kI64: v.number = static_cast<uint64_t>(ReadInt64(p, this)); break;
            case kDouble: {
                const double d = ReadDouble(p, this);
                std::memcpy(&v.number, &d, sizeof d);
                break;
            }
            case kString: ReadString(p, v.text, this); break;
            case kBuffer: ReadBuffer(p, v.block, this); break;
            case kStringSet: ReadStringSet(p, v.strings, this); break;
            case kError: ReadError(p, v.error, this); break;
            case kUID: v.uid = dez::CUID(p, this); break;
            case kAddress: v.address = LoadAddress(p, this); break;
            case kAddressSet: LoadAddressSet(p, v.addresses, this); break;
            case kStringMap: ReadMap<CStringSerialValue, CBasicSerialValue<uint32_t>>(p, v.map, this); break;
            case kRawVector: ReadCollection<CBasicSerialValue<uint32_t>>(p, v.vector, this); break;
            case kMultimap: ReadMap<CBasicSerialValue<uint32_t>, CStringSerialValue>(p, v.multimap, this); break;
            }
            // The position is checked after each value, before that value is kept.
            CheckPosition(p);
            m_values.push_back(std::move(v));
        }
    }

private:
    std::vector<SValue> m_values;
};

// Only the first 256 bytes are printed, two lowercase digits each, so a failure message stays
// bounded: a 300-byte buffer prints 512 characters.
std::string Hex(const QBuffer& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint64_t i = 0; i < b.GetSize() && i < 256; ++i) {
        s += digits[b.GetData()[i] >> 4];
        s += digits[b.GetData()[i] & 15];
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::CAllocationScope scope(size);
    // A copy of exactly the input's size, so that ASan sees a read past it.
    std::vector<uint8_t> input(data, data + size);
    CMixedObject first;
    TReadPtr end;
    try {
        end = first.LoadFromBuffer(input.data(), input.size());
    } catch (const dez::CException& e) {
        const uint32_t code = e.GetCode();
        // A load may fail only with these two codes; any other code aborts the run, so libFuzzer
        // keeps the input.
        vorn_fuzz::Require(code == 1 || code == 531, "unexpected error code", e.what());
        return 0;
    }
    // Load stops only when nothing remains, so a success must end exactly at the window's end.
    vorn_fuzz::Require(end == input.data() + input.size(), "load did not end at the window's end");

    QBuffer save1;
    vorn_fuzz::Require(first.Save(save1), "first save failed");
    CMixedObject second;
    try {
        // The input was accepted, so its save must load; a failure here lies between Save and Load
        // themselves.
        second.LoadFromBuffer(save1.GetData(), save1.GetSize());
    } catch (const dez::CException& e) {
        vorn_fuzz::Fail("a saved form does not load", std::string(e.what()) + " in " + Hex(save1));
    }
    QBuffer save2;
    vorn_fuzz::Require(second.Save(save2), "second save failed");
    // save1 is compared with save2 rather than with the input, since reading may normalise sets.
    vorn_fuzz::Require(save1 == save2, "the saves differ", Hex(save1) + " / " + Hex(save2));
    return 0;
}
