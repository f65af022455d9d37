// Conversions of OLE Automation VARIANTs to the framework's values: text,
// double, another VARIANT type, and a value equality across types. The
// VARIANT rules themselves (type change, number texts, equality of one
// type) are those of platform/variant.h; these calls add the framework's
// own ways on top:
// - Text to VT_R4/VT_R8 goes through dez::StrToDouble, which takes '.' and
//   ',' as the decimal point, never through the platform's text reading.
// - A failed type change leaves the target type's empty value (0, 0.0, "",
//   VARIANT_FALSE), or VT_EMPTY when even that cannot be made.
// - A DATE becomes the text "dd.mm.yyyy hh:mi:ss" of its local time, rounded
//   to the nearest second with halves up (win_time.h); every other type the
//   platform's text of it, narrowed as in win_text.h. A value without a text
//   (VT_NULL, VT_ERROR, arrays) gives "".
//
// Stateless; one thread at a time per VARIANT. Only VariantToBstr throws
// (_com_error) and ChangeVariantType when clearing the VARIANT fails.
#pragma once

#include "foundation/win_text.h"
#include "platform/variant.h"

namespace hul {

// VT_I2, VT_I4, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_INT and VT_UINT.
constexpr bool IsIntegerVarType(VARTYPE vt) { return vt <= VT_UINT && ((0xCF000Cu >> vt) & 1u) != 0; }

// The value as a new BSTR: a copy of a VT_BSTR, otherwise the platform's
// change to VT_BSTR. Throws _com_error with the failure's HRESULT.
CBstr VariantToBstr(const VARIANT& value);
// The same; a null BSTR on any failure.
CBstr VariantToBstrNoThrow(const VARIANT& value);

// The value's text as described above; "" when it has none.
std::string VariantToString(const VARIANT& value);

// The value changed to VT_R8 on a copy (texts through dez::StrToDouble, a
// non-number giving 0.0); `def` when the value cannot be copied or read.
double VariantToDouble(const VARIANT& value, double def = 0.0);

// Changes `value` in place to `vt` and returns it; on a failed conversion
// the value becomes the target's empty value, or VT_EMPTY. Throws
// _com_error only when VariantClear fails (a locked array, an unknown type).
VARIANT& ChangeVariantType(VARIANT& value, VARTYPE vt);

// Equality across types: VT_EMPTY and VT_ERROR are changed to the other
// side's type first; an integer, VT_R4 or VT_R8 on either side compares both
// as doubles; two texts compare narrow under the default compare mode;
// everything else by the platform's equality of one type. Any failure on the
// way gives false; never throws.
bool VariantsEqual(const VARIANT& a, const VARIANT& b);

}  // namespace hul
