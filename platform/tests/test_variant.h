// Owning VARIANT values for the tests, built by type.
#pragma once

#include <string>

#include "platform/oleauto.h"

namespace test {

// Owns its VARIANT: the destructor clears it, so a TV holding a text or an array releases it when
// it goes out of scope. Assignment is deleted, so values are only built or copied.
class TV {
public:
    // VariantInit leaves v as VT_EMPTY, so an unused TV has nothing to free.
    TV() { VariantInit(&v); }
    // Types the stand-in refuses own nothing and are copied as they are.
    TV(const TV& o) {
        VariantInit(&v);
        if (FAILED(VariantCopy(&v, &o.v))) v = o.v;
    }
    TV& operator=(const TV& o) = delete;
    ~TV() { VariantClear(&v); }

    // Public, so tests hand &v straight to the API under test.
    VARIANT v;
};

inline TV Empty() { return TV(); }
inline TV Null() {
    TV t;
    t.v.vt = VT_NULL;
    return t;
}
inline TV Err(SCODE s) {
    TV t;
    t.v.vt = VT_ERROR;
    t.v.scode = s;
    return t;
}
inline TV I1(int x) {
    TV t;
    t.v.vt = VT_I1;
    t.v.cVal = static_cast<CHAR>(x);
    return t;
}
inline TV UI1(unsigned x) {
    TV t;
    t.v.vt = VT_UI1;
    t.v.bVal = static_cast<BYTE>(x);
    return t;
}
inline TV I2(int x) {
    TV t;
    t.v.vt = VT_I2;
    t.v.iVal = static_cast<SHORT>(x);
    return t;
}
inline TV UI2(unsigned x) {
    TV t;
    t.v.vt = VT_UI2;
    t.v.uiVal = static_cast<USHORT>(x);
    return t;
}
inline TV I4(int32_t x) {
    TV t;
    t.v.vt = VT_I4;
    t.v.lVal = x;
    return t;
}
inline TV Int(int32_t x) {
    TV t;
    t.v.vt = VT_INT;
    t.v.intVal = x;
    return t;
}
inline TV UI4(uint32_t x) {
    TV t;
    t.v.vt = VT_UI4;
    t.v.ulVal = x;
    return t;
}
inline TV Uint(uint32_t x) {
    TV t;
    t.v.vt = VT_UINT;
    t.v.uintVal = x;
    return t;
}
inline TV I8(int64_t x) {
    TV t;
    t.v.vt = VT_I8;
    t.v.llVal = x;
    return t;
}
inline TV UI8(uint64_t x) {
    TV t;
    t.v.vt = VT_UI8;
    t.v.ullVal = x;
    return t;
}
inline TV R4(float x) {
    TV t;
    t.v.vt = VT_R4;
    t.v.fltVal = x;
    return t;
}
inline TV R8(double x) {
    TV t;
    t.v.vt = VT_R8;
    t.v.dblVal = x;
    return t;
}
inline TV Date(double x) {
    TV t;
    t.v.vt = VT_DATE;
    t.v.date = x;
    return t;
}
// Currency counts ten-thousandths, so Cy(15000) is 1.5.
inline TV Cy(int64_t units) {
    TV t;
    t.v.vt = VT_CY;
    t.v.cyVal.int64 = units;
    return t;
}
// True is stored as VARIANT_TRUE, which the conversion tests read as -1.
inline TV Bool(bool b) {
    TV t;
    t.v.vt = VT_BOOL;
    t.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return t;
}
inline TV Str(const std::u16string& s) {
    TV t;
    t.v.vt = VT_BSTR;
    // Built from the data and length, so embedded zeros in s are kept.
    t.v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return t;
}
// A VARIANT type number the stand-in does not hold.
inline TV Raw(VARTYPE vt) {
    TV t;
    t.v.vt = vt;
    return t;
}

// The length comes from the BSTR, so embedded zeros stay. A null BSTR gives an empty string, since
// its length is 0.
inline std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

inline std::string Narrow(const std::u16string& s) {
    std::string out;
    // Non-ASCII units become '?', so only ASCII expectations compare exactly through it.
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace test
