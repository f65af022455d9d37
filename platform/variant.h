// VARIANT, the tagged value of OLE Automation, and the calls on it, standing
// in for the Windows calls of the same names (VariantInit, VariantClear,
// VariantCopy, VariantChangeType) plus a value equality. VARTYPE numbers and
// the value layout follow Windows; VARIANT_TRUE is -1, VARIANT_FALSE 0.
//
// Supported value types: VT_EMPTY, VT_NULL, VT_I1, VT_UI1, VT_I2, VT_UI2,
// VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8, VT_R4, VT_R8, VT_CY
// (64-bit count of 1/10000), VT_DATE, VT_BSTR (owned; null is the empty
// text), VT_ERROR (an SCODE), VT_BOOL, and VT_ARRAY combined with an element
// type of safearray.h (owned array). VT_DISPATCH, VT_UNKNOWN, VT_DECIMAL,
// VT_VARIANT alone, VT_BYREF and unknown numbers are named but not held:
// every call refuses them with DISP_E_BADVARTYPE.
//
// VariantClear frees what the VARIANT owns and makes it VT_EMPTY (a locked
// array: DISP_E_ARRAYISLOCKED, the VARIANT unchanged). VariantCopy copies
// deeply (new BSTR, copied array) and then clears the destination (which
// must hold a valid VARIANT) and puts the copy there. VariantChangeType may
// work in place (same source and destination). On any failure of these two
// the destination is unchanged. Flags change no rule. No shared state: one
// thread at a time per VARIANT.
//
// Type-change rules (VariantChangeType), value -> target:
//  1. The same type: a copy.
//  2. Anything -> VT_EMPTY: VT_EMPTY.
//  3. VT_EMPTY -> the target's empty value: 0 for the integers, 0.0, the
//     DATE 0.0 (1899-12-30 00:00:00), the CY 0, "" (an allocated empty
//     BSTR), VARIANT_FALSE, VT_NULL. VT_EMPTY -> VT_ERROR: DISP_E_TYPEMISMATCH.
//  4. VT_NULL -> anything but VT_NULL/VT_EMPTY: DISP_E_TYPEMISMATCH (no
//     number, no text). VT_ERROR -> anything but VT_ERROR/VT_EMPTY, and
//     anything but VT_EMPTY/VT_NULL -> VT_NULL or VT_ERROR: the same.
//  5. Arrays convert to nothing but their own type and VT_EMPTY
//     (DISP_E_TYPEMISMATCH).
//  6. Integer -> integer: range-checked, DISP_E_OVERFLOW outside the target
//     (-1 -> VT_UI4 overflows; VT_UI8 values above the VT_I8 range too).
//  7. Floating point (VT_R4, VT_R8, VT_DATE as its day count) -> integer:
//     rounded to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4,
//     -2.5 -> -2), then range-checked; NaN and infinity overflow. VT_CY ->
//     integer: the same rounding on the exact value.
//  8. Number -> VT_R8: the nearest double. -> VT_R4: the nearest float;
//     a magnitude above 3.402823466e38 overflows. -> VT_CY: the value times
//     10000, rounded halves to even, range-checked. -> VT_DATE: the number as
//     the day count; outside [-657434, 2958466) (years 100 to 9999) or NaN
//     it overflows.
//  9. VT_BOOL -> number: VARIANT_TRUE is -1 and VARIANT_FALSE 0 (so true
//     -> an unsigned type overflows); any number (also VT_CY, VT_DATE) ->
//     VT_BOOL: VARIANT_TRUE when it is not zero (NaN included).
// 10. Text -> number: the text, after leading and trailing spaces and tabs,
//     is an optional '+' or '-', digits with at most one '.' (the C locale's
//     decimal separator; ',' and digit grouping are not accepted), at least
//     one digit, and an optional exponent 'e'/'E' with optional sign and
//     digits. Anything else, the empty text and any code unit above 0x7F
//     give DISP_E_TYPEMISMATCH. A text without '.' and exponent is read as an
//     exact integer, otherwise as the nearest double; then rules 6 to 8
//     apply ("2.5" -> VT_I4 2). A double beyond the double range overflows;
//     one below its smallest value reads as 0.
// 11. Text -> VT_BOOL: a number by rule 10 (not zero -> VARIANT_TRUE), or
//     "true"/"false" in any ASCII case; otherwise DISP_E_TYPEMISMATCH.
// 12. Text -> VT_DATE: "yyyy-mm-dd", "yyyy-mm-dd h:mm" or
//     "yyyy-mm-dd h:mm:ss" (month, day and hour of one or two digits, spaces
//     around the whole allowed), a valid calendar time in the years 100 to
//     9999; otherwise DISP_E_TYPEMISMATCH. Numbers are not dates.
// 13. Integer -> text: decimal, '-' for negatives. VT_BOOL -> text: "-1" or
//     "0" (not "True"/"False").
// 14. VT_R8 -> text: as "%.15G" in the C locale: 15 significant digits,
//     trailing zeros and a trailing '.' dropped, decimal notation when the
//     decimal exponent x of the rounded value is -5 < x < 15, otherwise
//     "d.dddE+xx" (upper-case E, sign, at least two exponent digits:
//     1E+15, 1.5E-05). VT_R4: the same with 7 digits (1E+07). -0.0 gives
//     "0"; NaN "NaN", infinities "Infinity" and "-Infinity" (rule 10 never
//     reads these back).
// 15. VT_CY -> text: the exact decimal with up to 4 fraction digits,
//     trailing zeros and '.' dropped ("1.5", "-0.0001", "3").
// 16. VT_DATE -> text: "yyyy-mm-dd hh:mm:ss", the time rounded to whole
//     seconds as VariantTimeToSystemTime does; a DATE outside the years 100
//     to 9999 overflows. The system formats its own date texts; this one
//     only has to read back by rule 12.
//
// Equality (platform::VariantEqual): false for different VARTYPEs (no
// conversion). For the same type: VT_EMPTY and VT_NULL are equal; integers,
// VT_CY, VT_ERROR and VT_BOOL compare their stored values (VT_BOOL 1 differs
// from VARIANT_TRUE); VT_R4, VT_R8 and VT_DATE compare as numbers (NaN is
// unequal to itself, 0.0 equals -0.0); VT_BSTR compares the length and
// every code unit exactly (embedded NULs count, no case folding; a null
// BSTR equals the empty text). Arrays and unsupported types have no rule:
// the same VARTYPE on both sides throws _com_error(E_INVALIDARG).
#pragma once

#include "platform/bstr.h"
#include "platform/hresult.h"
#include "platform/ole_date.h"
#include "platform/win_types.h"

using VARTYPE = uint16_t;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Currency: a count of 1/10000 units.
struct CY {
    LONGLONG int64;
};

struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* pvarg);
HRESULT VariantClear(VARIANT* pvarg);
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvargSrc, USHORT wFlags, VARTYPE vt);

namespace platform {

// Value equality as described above; throws _com_error(E_INVALIDARG) for
// two values of a type without a rule.
bool VariantEqual(const VARIANT& a, const VARIANT& b);

// True for the types a VARIANT may hold here (scalars, and VT_ARRAY over a
// SAFEARRAY element type).
bool IsSupportedVarType(VARTYPE vt);

}  // namespace platform
