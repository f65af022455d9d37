// SAFEARRAY, the array of OLE Automation, standing in for the Windows calls
// of the same names for arrays of one dimension (the only kind this system
// makes; SafeArrayCreate refuses any other number of dimensions).
//
// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_BOOL (VARIANT_BOOL), VT_I4,
// VT_UI4, VT_INT, VT_UINT, VT_R4, VT_ERROR, VT_I8, VT_UI8, VT_R8, VT_CY,
// VT_DATE, VT_BSTR (the array owns its BSTRs) and VT_VARIANT (the array owns
// its VARIANTs). New elements are zero (0, null BSTR, VT_EMPTY). The element
// type is kept in `vt` (SafeArrayGetVartype); `fFeatures` is 0. A VARIANT
// may label an array with another type than its storage (VT_ARRAY|VT_BOOL
// over VT_INT storage); the calls here only look at the storage type.
//
// Element access copies: SafeArrayGetElement gives a new BSTR (caller frees
// it) or a copy of the VARIANT (written over `pv` without clearing what it
// held), SafeArrayPutElement takes `pv` as the BSTR itself for VT_BSTR, and
// as a pointer to the value for every other type, copies it and frees the
// element it replaces.
//
// Failures: a null array or argument gives E_INVALIDARG, an index outside
// the bounds or a dimension other than 1 DISP_E_BADINDEX, a lack of memory
// E_OUTOFMEMORY (Create calls return null instead). AccessData/Lock count
// locks; Destroy and Redim of a locked array give DISP_E_ARRAYISLOCKED, an
// unlock without a lock E_UNEXPECTED. SafeArrayDestroy(null) is S_OK. The
// element count and the lower bound are never trusted beyond their range:
// index arithmetic is done in 64 bits. No lock of its own: one thread at a
// time per array.
#pragma once

#include "platform/hresult.h"
#include "platform/variant.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt;  // element storage type
};

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew);

UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);

HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
