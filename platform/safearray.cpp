/*
 * Implements one-dimensional SAFEARRAYs as a calloc'd header plus a calloc'd element block. The
 * element size comes from the storage type, and elements are found by a 64-bit offset from the
 * lower bound. BSTR and VARIANT elements own memory, so destroy, copy, resize, get and put release
 * or duplicate them element by element. Every other type is copied as raw bytes. cLocks is only a
 * counter that Lock and AccessData raise, and it blocks Destroy and Redim while it is above zero.
 */
#include "platform/safearray.h"

#include <cstdlib>
#include <cstring>

namespace {

// A size of 0 marks a type the array cannot store, and SafeArrayCreate refuses it.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

// The offset is computed in 64 bits, so a large index times the element size does not wrap.
char* ElementAt(SAFEARRAY* psa, uint64_t index) {
    return static_cast<char*>(psa->pvData) + index * psa->cbElements;
}

// Frees what the elements [from, to) own.
void ReleaseElements(SAFEARRAY* psa, uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i) {
        if (psa->vt == VT_BSTR) {
            BSTR* p = reinterpret_cast<BSTR*>(ElementAt(psa, i));
            SysFreeString(*p);
            *p = nullptr;
        } else if (psa->vt == VT_VARIANT) {
            VARIANT* p = reinterpret_cast<VARIANT*>(ElementAt(psa, i));
            if (FAILED(VariantClear(p))) {
                // A locked inner array: drop it rather than leave a VARIANT
                // pointing at freed memory. Cannot happen through this API.
                VariantInit(p);
            }
        }
    }
}

bool IndexOf(SAFEARRAY* psa, const LONG* rgIndices, uint64_t& index) {
    // With lLbound -5 and 10 elements, index 2 gives offset 7, and index 5 gives 10, which is
    // outside the bounds.
    const int64_t offset = int64_t{rgIndices[0]} - psa->rgsabound[0].lLbound;
    if (offset < 0 || offset >= int64_t{psa->rgsabound[0].cElements}) return false;
    index = static_cast<uint64_t>(offset);
    return true;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) {
    if (cDims != 1 || !rgsabound) return nullptr;
    const ULONG size = ElementSize(vt);
    if (size == 0) return nullptr;
    // calloc zeroes the header, so cLocks and fFeatures start at 0.
    SAFEARRAY* psa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!psa) return nullptr;
    psa->cDims = 1;
    psa->cbElements = size;
    psa->vt = vt;
    psa->rgsabound[0] = rgsabound[0];
    if (rgsabound[0].cElements > 0) {
        // Zeroed elements are 0, null BSTRs and VT_EMPTY VARIANTs. An empty array keeps a null
        // pvData.
        psa->pvData = std::calloc(rgsabound[0].cElements, size);
        if (!psa->pvData) {
            std::free(psa);
            return nullptr;
        }
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    const SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    ReleaseElements(psa, 0, psa->rgsabound[0].cElements);
    std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    // The copy starts zeroed, so null BSTR elements need no work, and VariantCopy is given cleared
    // destinations.
    SAFEARRAY* copy = SafeArrayCreate(psa->vt, 1, psa->rgsabound);
    if (!copy) return E_OUTOFMEMORY;
    const uint64_t count = psa->rgsabound[0].cElements;
    if (psa->vt == VT_BSTR) {
        for (uint64_t i = 0; i < count; ++i) {
            BSTR src = *reinterpret_cast<BSTR*>(ElementAt(psa, i));
            if (!src) continue;
            BSTR dup = SysAllocStringLen(src, SysStringLen(src));
            if (!dup) {
                // Destroying the partial copy frees the strings duplicated so far.
                SafeArrayDestroy(copy);
                return E_OUTOFMEMORY;
            }
            *reinterpret_cast<BSTR*>(ElementAt(copy, i)) = dup;
        }
    } else if (psa->vt == VT_VARIANT) {
        for (uint64_t i = 0; i < count; ++i) {
            HRESULT hr = VariantCopy(reinterpret_cast<VARIANT*>(ElementAt(copy, i)),
                                     reinterpret_cast<const VARIANT*>(ElementAt(psa, i)));
            if (FAILED(hr)) {
                SafeArrayDestroy(copy);
                return hr;
            }
        }
    } else if (count > 0) {
        std::memcpy(copy->pvData, psa->pvData, count * psa->cbElements);
    }
    *ppsaOut = copy;
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew) {
    if (!psa || !psaboundNew) return E_INVALIDARG;
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    const uint64_t oldCount = psa->rgsabound[0].cElements;
    const uint64_t newCount = psaboundNew->cElements;
    // Shrinking to 0 frees the elements and the block, which leaves pvData null as SafeArrayCreate
    // would.
    if (newCount == 0) {
        ReleaseElements(psa, 0, oldCount);
        std::free(psa->pvData);
        psa->pvData = nullptr;
    } else if (newCount != oldCount) {
        // The new block is allocated before anything is released, so a failed allocation leaves
        // the array unchanged.
        void* data = std::calloc(newCount, psa->cbElements);
        if (!data) return E_OUTOFMEMORY;
        const uint64_t kept = newCount < oldCount ? newCount : oldCount;
        // Going from 5 elements to 3 releases elements 3 and 4. The kept prefix is then moved
        // bytewise, so the BSTRs and VARIANTs it holds change owner without being copied. When
        // growing, the added tail stays zeroed.
        ReleaseElements(psa, kept, oldCount);
        if (kept > 0) std::memcpy(data, psa->pvData, kept * psa->cbElements);
        std::free(psa->pvData);
        psa->pvData = data;
    }
    // When the count is unchanged only the bounds are replaced, which allows the lower bound to
    // change in place.
    psa->rgsabound[0] = *psaboundNew;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    *pvt = psa->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim != 1) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim != 1) return DISP_E_BADINDEX;
    // Wraps like Windows when the bound does not fit a LONG.
    *plUbound = static_cast<LONG>(int64_t{psa->rgsabound[0].lLbound} + psa->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv) return E_INVALIDARG;
    uint64_t index;
    if (!IndexOf(psa, rgIndices, index)) return DISP_E_BADINDEX;
    const char* elem = ElementAt(psa, index);
    if (psa->vt == VT_BSTR) {
        BSTR src = *reinterpret_cast<const BSTR*>(elem);
        BSTR dup = nullptr;
        // A null BSTR element is returned as null without an allocation.
        if (src && !(dup = SysAllocStringLen(src, SysStringLen(src)))) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(pv) = dup;
        return S_OK;
    }
    if (psa->vt == VT_VARIANT) {
        VARIANT* out = static_cast<VARIANT*>(pv);
        VariantInit(out);
        return VariantCopy(out, reinterpret_cast<const VARIANT*>(elem));
    }
    std::memcpy(pv, elem, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices) return E_INVALIDARG;
    if (!pv && psa->vt != VT_BSTR) return E_INVALIDARG;
    uint64_t index;
    if (!IndexOf(psa, rgIndices, index)) return DISP_E_BADINDEX;
    char* elem = ElementAt(psa, index);
    if (psa->vt == VT_BSTR) {
        BSTR src = static_cast<BSTR>(pv);
        BSTR dup = nullptr;
        // The new string is duplicated before the old one is freed, so a failed allocation leaves
        // the element untouched.
        if (src && !(dup = SysAllocStringLen(src, SysStringLen(src)))) return E_OUTOFMEMORY;
        BSTR* slot = reinterpret_cast<BSTR*>(elem);
        SysFreeString(*slot);
        *slot = dup;
        return S_OK;
    }
    if (psa->vt == VT_VARIANT) return VariantCopy(reinterpret_cast<VARIANT*>(elem), static_cast<const VARIANT*>(pv));
    std::memcpy(elem, pv, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    // Access counts as a lock, so every AccessData needs an UnaccessData before the array can be
    // destroyed or resized.
    ++psa->cLocks;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }
