// SAFEARRAY: the automation array, as a variant carries it (VT_ARRAY | kind). Only
// one-dimensional arrays exist here: every array the servers hand out is a vector
// of samples or values, and refusing the other shapes keeps the bookkeeping small.
//
// Contract:
//  - An array holds elements of one kind: the integer kinds, VT_R4, VT_R8, VT_CY,
//    VT_DATE, VT_BOOL, VT_ERROR, VT_BSTR or VT_VARIANT. Creation with another kind,
//    with more or fewer than one dimension, or with a size that does not fit in
//    memory gives null. New elements are zero (numbers 0, null BSTRs, VT_EMPTY).
//  - The array owns its elements: destroying it frees its strings and clears its
//    variants. SafeArrayGetElement hands out a copy (a new BSTR, a copied variant)
//    that the caller owns; SafeArrayPutElement stores a copy of what it is given
//    (for VT_BSTR `pv` is the BSTR itself, for every other kind a pointer to the
//    value) and frees the element it replaces.
//  - SafeArrayAccessData locks the array and gives its element block;
//    SafeArrayUnaccessData unlocks it. A locked array cannot be destroyed
//    (DISP_E_ARRAYISLOCKED) and its element block does not move.
//  - Results: S_OK; E_INVALIDARG for a null array or out pointer; DISP_E_BADINDEX for
//    a dimension other than 1 or an index outside the bounds; E_UNEXPECTED for an
//    unlock without a lock; E_OUTOFMEMORY when a copy cannot be made.
//  - An array is not thread-safe by itself; one owner at a time.
#pragma once

#include "platform/base/Result.h"
#include "platform/com/Variant.h"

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
    VARTYPE vt;   // the kind of the elements
};

constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000Du);

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
// A deep copy in *ppsaOut (null when `psa` is null).
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);

HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
