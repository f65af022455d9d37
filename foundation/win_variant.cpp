/*
 * Converts VARIANTs to text, to doubles and to other VARIANT types, and compares them across
 * types. ChangeVariantType does the type changes. TryVariantToDouble and EqualAfterChange run it
 * on CVariantCopy scratch copies, so the caller's VARIANT stays untouched. VariantsEqual chooses
 * between the empty-or-error, number, text and platform comparisons. VariantToBstr throws, and
 * VariantToBstrNoThrow, used by VariantToString, turns its failures into a null BSTR.
 */
#include "foundation/win_variant.h"

#include "foundation/string_compare.h"
#include "foundation/string_format.h"
#include "foundation/win_time.h"
#include "platform/com_error.h"

namespace hul {
namespace {

// A VARIANT owned by this scope.
class CVariantCopy {
public:
    // VariantInit runs first, so the destructor's VariantClear is valid even when CopyFrom never
    // ran or failed. Copying is deleted because two owners would clear the same contents.
    CVariantCopy() { VariantInit(&v); }
    ~CVariantCopy() { VariantClear(&v); }
    CVariantCopy(const CVariantCopy&) = delete;
    CVariantCopy& operator=(const CVariantCopy&) = delete;

    bool CopyFrom(const VARIANT& source) { return SUCCEEDED(VariantCopy(&v, &source)); }

    VARIANT v;
};

void ClearOrThrow(VARIANT& value) {
    const HRESULT hr = VariantClear(&value);
    if (FAILED(hr))
        _com_issue_error(hr);
}

// VariantToDouble that tells a failed copy or read apart.
bool TryVariantToDouble(const VARIANT& value, double& out) {
    try {
        CVariantCopy copy;
        if (!copy.CopyFrom(value))
            return false;
        // ChangeVariantType may end in VT_EMPTY instead of VT_R8, so the type is checked before
        // dblVal is read.
        ChangeVariantType(copy.v, VT_R8);
        if (copy.v.vt != VT_R8)
            return false;
        out = copy.v.dblVal;
        return true;
    } catch (...) {
        return false;
    }
}

bool IsEmptyOrError(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_ERROR; }

// `changed` is compared after taking the type of `other`, unless `other`
// is itself VT_EMPTY or VT_ERROR.
bool EqualAfterChange(const VARIANT& changed, const VARIANT& other) {
    CVariantCopy a;
    CVariantCopy b;
    if (!a.CopyFrom(changed) || !b.CopyFrom(other))
        return false;
    // Example: VT_EMPTY against VT_I4 5 becomes VT_I4 0, so it equals only a zero.
    if (!IsEmptyOrError(other))
        ChangeVariantType(a.v, other.vt);
    return platform::VariantEqual(a.v, b.v);
}

bool IsNumberVarType(VARTYPE vt) { return IsIntegerVarType(vt) || vt == VT_R4 || vt == VT_R8; }

}  // namespace

CBstr VariantToBstr(const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        // The length-based copy keeps embedded null characters; a null result means allocation
        // failed.
        CBstr copy(SysAllocStringLen(value.bstrVal, SysStringLen(value.bstrVal)));
        if (!copy.Get())
            _com_issue_error(E_OUTOFMEMORY);
        return copy;
    }
    VARIANT text;
    VariantInit(&text);
    const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr))
        _com_issue_error(hr);
    return CBstr(text.bstrVal);
}

CBstr VariantToBstrNoThrow(const VARIANT& value) {
    try {
        return VariantToBstr(value);
    } catch (...) {
        return CBstr();
    }
}

std::string VariantToString(const VARIANT& value) {
    if (value.vt == VT_DATE)
        return FormatVariantTime(value.date, "dd.mm.yyyy hh:mi:ss");
    return BSTRToString(VariantToBstrNoThrow(value));
}

double VariantToDouble(const VARIANT& value, double def) {
    double out = def;
    return TryVariantToDouble(value, out) ? out : def;
}

VARIANT& ChangeVariantType(VARIANT& value, VARTYPE vt) {
    // Each pass returns, converts one step, or clears to VT_EMPTY and tries again from there.
    // Example: VT_BSTR "abc" to VT_I4 fails and is cleared; VT_EMPTY then becomes VT_I4 0, and the
    // next pass returns.
    for (;;) {
        if (value.vt == vt)
            return value;
        bool changed = false;
        if ((vt == VT_R4 || vt == VT_R8) && value.vt == VT_BSTR) {
            double number = 0.0;
            try {
                number = dez::StrToDouble(BSTRToString(value.bstrVal));
                changed = true;
            } catch (...) {
            }
            if (changed) {
                ClearOrThrow(value);
                value.vt = VT_R8;
                value.dblVal = number;
                continue;  // VT_R4 is reached from VT_R8 by the platform
            }
        } else {
            changed = SUCCEEDED(VariantChangeType(&value, &value, 0, vt));
        }
        if (changed)
            continue;
        // A VT_EMPTY that cannot become vt ends the loop; without this check it would clear the
        // value forever.
        if (value.vt == VT_EMPTY)
            return value;
        ClearOrThrow(value);
    }
}

bool VariantsEqual(const VARIANT& a, const VARIANT& b) {
    try {
        if (IsEmptyOrError(a))
            return EqualAfterChange(a, b);
        if (IsEmptyOrError(b))
            return EqualAfterChange(b, a);
        // Example: VT_I4 5 and VT_BSTR "5" both read as 5.0 and are equal.
        if (IsNumberVarType(a.vt) || IsNumberVarType(b.vt)) {
            double x = 0.0;
            double y = 0.0;
            return TryVariantToDouble(a, x) && TryVariantToDouble(b, y) && x == y;
        }
        if (a.vt == VT_BSTR && b.vt == VT_BSTR)
            return BstrTextEqual(a.bstrVal, b.bstrVal, dez::GetDefaultCompareMode());
        return platform::VariantEqual(a, b);
    } catch (...) {
        return false;
    }
}

}  // namespace hul
