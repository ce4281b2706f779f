/*
 * Implements one-dimensional automation arrays as a heap SAFEARRAY header plus one calloc'd block
 * of cbElements-sized slots. Creation checks the kind and the bounds, and every indexed access
 * goes through Offset and Element, so bound checks and byte arithmetic stay in one place.
 * CopyElement and ClearElement carry the ownership rules: BSTR and VARIANT elements are
 * deep-copied on the way in and out and freed on replace or destroy, and every other kind moves as
 * raw bytes. The cLocks count is shared by SafeArrayLock and SafeArrayAccessData, and only
 * SafeArrayDestroy checks it.
 */
#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Bytes of one element of `vt`; 0 for a kind an array cannot hold.
ULONG ElementSize(VARTYPE vt) {
    // These sizes set cbElements, which Element, CopyElement and the zeroing by calloc all rely
    // on; a kind added here must also be handled by CopyElement and ClearElement if it owns
    // memory.
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

void* Element(SAFEARRAY* psa, ULONG offset) {
    // The multiplication is done in size_t, so a large offset times an element size cannot wrap in
    // ULONG.
    return static_cast<char*>(psa->pvData) + static_cast<std::size_t>(offset) * psa->cbElements;
}

// The element's offset from the first, or false when the index is outside the bounds.
bool Offset(const SAFEARRAY* psa, LONG index, ULONG& offset) {
    // Widened to 64 bits so that index minus lower bound cannot overflow; for example, with
    // lLbound 1 and 3 elements, index 3 gives relative 2 (valid) and index 4 gives 3, which is
    // rejected.
    const std::int64_t relative = static_cast<std::int64_t>(index) - psa->rgsabound[0].lLbound;
    if (relative < 0 || relative >= static_cast<std::int64_t>(psa->rgsabound[0].cElements))
        return false;
    offset = static_cast<ULONG>(relative);
    return true;
}

// Frees what the element owns and zeroes it.
void ClearElement(SAFEARRAY* psa, void* element) {
    // Only BSTR and VARIANT elements own anything; numeric elements are left as they are.
    if (psa->vt == VT_BSTR) {
        BSTR* b = static_cast<BSTR*>(element);
        SysFreeString(*b);
        *b = nullptr;
    } else if (psa->vt == VT_VARIANT) {
        VariantClear(static_cast<VARIANT*>(element));
    }
}

// Copies `src` (an element of the array's kind) into `dest`, which owns nothing yet.
HRESULT CopyElement(VARTYPE vt, ULONG size, void* dest, const void* src) {
    // A null BSTR is copied as null and is not reported as an allocation failure.
    if (vt == VT_BSTR) {
        const BSTR from = *static_cast<const BSTR*>(src);
        BSTR copy = nullptr;
        if (from != nullptr) {
            copy = SysAllocStringLen(from, SysStringLen(from));
            if (copy == nullptr)
                return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(dest) = copy;
        return S_OK;
    }
    if (vt == VT_VARIANT) {
        auto* to = static_cast<VARIANT*>(dest);
        // VariantCopy clears its destination first, so the slot is initialised here; whatever
        // `dest` held before is overwritten, not freed.
        VariantInit(to);
        return VariantCopy(to, static_cast<const VARIANT*>(src));
    }
    // Numeric kinds are plain bytes of `size`, which is the array's cbElements.
    std::memcpy(dest, src, size);
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) {
    // Only the first bound is read, so any shape other than one dimension gives null.
    if (cDims != 1 || rgsabound == nullptr)
        return nullptr;
    return SafeArrayCreateVector(vt, rgsabound[0].lLbound, rgsabound[0].cElements);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    const ULONG size = ElementSize(vt);
    if (size == 0)
        return nullptr;
    // The highest index must still be a LONG.
    if (static_cast<std::int64_t>(lLbound) + cElements - 1 > std::numeric_limits<LONG>::max())
        return nullptr;
    // Keeps cElements * size within size_t, so the calloc request is representable.
    if (cElements > std::numeric_limits<std::size_t>::max() / size)
        return nullptr;
    auto* psa = new (std::nothrow) SAFEARRAY{};
    if (psa == nullptr)
        return nullptr;
    // calloc: zero numbers, null strings, and VT_EMPTY variants (VT_EMPTY is 0).
    psa->pvData = std::calloc(cElements == 0 ? 1 : cElements, size);
    // A zero-length array still gets one slot, so a null pvData only ever means the allocation
    // failed.
    if (psa->pvData == nullptr) {
        delete psa;
        return nullptr;
    }
    psa->cDims = 1;
    psa->cbElements = size;
    psa->rgsabound[0] = {cElements, lLbound};
    psa->vt = vt;
    return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (psa == nullptr)
        return S_OK;
    // A locked array is left whole, with its elements and block untouched.
    if (psa->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    // Clears every slot, including those never written, which calloc left null or VT_EMPTY.
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i)
        ClearElement(psa, Element(psa, i));
    std::free(psa->pvData);
    delete psa;
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (ppsaOut == nullptr)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (psa == nullptr)
        return S_OK;
    // The copy is created zeroed, so destroying it after a partial failure frees only the elements
    // already copied.
    SAFEARRAY* copy = SafeArrayCreateVector(psa->vt, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
        const HRESULT hr = CopyElement(psa->vt, psa->cbElements, Element(copy, i), Element(psa, i));
        // The first failing element stops the copy; *ppsaOut stays null.
        if (FAILED(hr)) {
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cbElements;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (psa == nullptr || pvt == nullptr)
        return E_INVALIDARG;
    *pvt = psa->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (psa == nullptr || plLbound == nullptr)
        return E_INVALIDARG;
    if (nDim != 1)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (psa == nullptr || plUbound == nullptr)
        return E_INVALIDARG;
    // For example, lLbound 0 with 0 elements gives -1, and lLbound 5 with 3 elements gives 7.
    if (nDim != 1)
        return DISP_E_BADINDEX;
    // An empty array's upper bound lies one below its lower bound.
    *plUbound = static_cast<LONG>(static_cast<std::int64_t>(psa->rgsabound[0].lLbound) +
                                  psa->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (psa == nullptr)
        return E_INVALIDARG;
    // Lock and AccessData add to the same count, so each needs its own matching Unlock or
    // UnaccessData.
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (psa == nullptr)
        return E_INVALIDARG;
    // Refuses to go below zero rather than wrapping the unsigned count.
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (psa == nullptr || ppvData == nullptr)
        return E_INVALIDARG;
    // The block pointer stays valid while the count is above zero, because nothing here
    // reallocates pvData.
    ++psa->cLocks;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
    if (psa == nullptr || rgIndices == nullptr || pv == nullptr)
        return E_INVALIDARG;
    ULONG offset;
    if (!Offset(psa, rgIndices[0], offset))
        return DISP_E_BADINDEX;
    // The caller receives an owned copy; `pv` must point at storage for one element of the array's
    // kind.
    return CopyElement(psa->vt, psa->cbElements, pv, Element(psa, offset));
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
    // For VT_BSTR a null `pv` is accepted and stores a null string.
    if (psa == nullptr || rgIndices == nullptr || (pv == nullptr && psa->vt != VT_BSTR))
        return E_INVALIDARG;
    ULONG offset;
    if (!Offset(psa, rgIndices[0], offset))
        return DISP_E_BADINDEX;
    // Build the copy first, so a failed copy leaves the old element in place.
    alignas(VARIANT) unsigned char fresh[sizeof(VARIANT)];
    // A BSTR arrives as the pointer itself, so it is placed in a local variable to give
    // CopyElement the same pointer-to-element form as every other kind.
    const BSTR text = psa->vt == VT_BSTR ? static_cast<BSTR>(pv) : nullptr;
    const void* src = psa->vt == VT_BSTR ? static_cast<const void*>(&text) : pv;
    // The buffer is sized and aligned for a VARIANT, which is the largest element kind.
    const HRESULT hr = CopyElement(psa->vt, psa->cbElements, fresh, src);
    if (FAILED(hr))
        return hr;
    void* element = Element(psa, offset);
    ClearElement(psa, element);
    // The new element's ownership moves bitwise into the slot, so the buffer is not cleared
    // afterwards.
    std::memcpy(element, fresh, psa->cbElements);
    return S_OK;
}
