/*
 * Implements the type checks, the value equality, and VariantInit, VariantClear and VariantCopy
 * over the VARIANT of variant.h. IsSupportedVarType gates VariantClear and VariantCopy, so an
 * unsupported type is refused before anything is freed or copied. VariantCopy builds its deep copy
 * first and clears the destination only afterwards, so a failure leaves the destination as it was.
 */
#include "platform/variant.h"

#include "platform/com_error.h"
#include "platform/safearray.h"

namespace platform {

namespace {

bool IsScalarVarType(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_ERROR:
        case VT_BOOL:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

bool IsArrayElementType(VARTYPE vt) {
    return vt == VT_VARIANT || (IsScalarVarType(vt) && vt != VT_EMPTY && vt != VT_NULL);
}

}  // namespace

bool IsSupportedVarType(VARTYPE vt) {
    // VT_BYREF is refused first, so VT_ARRAY | VT_BYREF fails too; removing VT_ARRAY keeps any
    // other high bits, which then match no element type.
    if (vt & VT_BYREF) return false;
    if (vt & VT_ARRAY) return IsArrayElementType(static_cast<VARTYPE>(vt & ~VT_ARRAY));
    return IsScalarVarType(vt);
}

bool VariantEqual(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    switch (a.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return true;
        case VT_I1:
            return a.cVal == b.cVal;
        case VT_UI1:
            return a.bVal == b.bVal;
        case VT_I2:
            return a.iVal == b.iVal;
        case VT_UI2:
            return a.uiVal == b.uiVal;
        case VT_BOOL:
            return a.boolVal == b.boolVal;
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
            return a.lVal == b.lVal;
        case VT_UI4:
        case VT_UINT:
            return a.ulVal == b.ulVal;
        case VT_I8:
        case VT_CY:
            return a.llVal == b.llVal;
        case VT_UI8:
            return a.ullVal == b.ullVal;
        case VT_R4:
            return a.fltVal == b.fltVal;
        case VT_R8:
        case VT_DATE:
            return a.dblVal == b.dblVal;
        case VT_BSTR: {
            // SysStringLen counts code units, so embedded NULs take part; a null BSTR has length 0
            // and so equals the empty text.
            const UINT len = SysStringLen(a.bstrVal);
            if (len != SysStringLen(b.bstrVal)) return false;
            for (UINT i = 0; i < len; ++i)
                if (a.bstrVal[i] != b.bstrVal[i]) return false;
            return true;
        }
        default:
            // Reached only when both sides share a type without a rule: arrays and unsupported
            // types.
            throw _com_error(E_INVALIDARG);
    }
}

}  // namespace platform

void VariantInit(VARIANT* pvarg) {
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    // llVal is 8 bytes, the widest union member, so this zeroes the whole value.
    pvarg->llVal = 0;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!platform::IsSupportedVarType(pvarg->vt)) return DISP_E_BADVARTYPE;
    // A failed destroy, such as DISP_E_ARRAYISLOCKED for a locked array, returns before
    // VariantInit, so the VARIANT keeps its array.
    if (pvarg->vt & VT_ARRAY) {
        HRESULT hr = SafeArrayDestroy(pvarg->parray);
        if (FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
        SysFreeString(pvarg->bstrVal);
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    if (!platform::IsSupportedVarType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy = *pvargSrc;
    if (pvargSrc->vt & VT_ARRAY) {
        HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
        if (FAILED(hr)) return hr;
    } else if (pvargSrc->vt == VT_BSTR && pvargSrc->bstrVal) {
        copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    }
    // Clearing comes after the deep copy so a failed allocation leaves the destination intact; if
    // the clear itself fails, as for a locked array, the new copy is freed instead.
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}
