#include "platform/com/Variant.h"

#include <cstring>

namespace {

// The kinds a variant may hold by value (without VT_BYREF).
bool IsValueType(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8:
    case VT_CY: case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR:
    case VT_BOOL: case VT_UNKNOWN: case VT_DECIMAL: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

// Whether `vt` is a type a variant can hold at all; a by-reference variant may also
// point at another variant, and an array may hold variants.
bool IsValidVariantType(VARTYPE vt) {
    if ((vt & (VT_VECTOR | VT_RESERVED)) != 0)
        return false;
    const auto base = static_cast<VARTYPE>(vt & VT_TYPEMASK);
    if ((vt & (VT_BYREF | VT_ARRAY)) != 0 && base == VT_VARIANT)
        return true;
    return IsValueType(base);
}

}  // namespace

void VariantInit(VARIANT* pvarg) {
    if (pvarg == nullptr)
        return;
    std::memset(static_cast<void*>(pvarg), 0, sizeof(VARIANT));
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (pvarg == nullptr)
        return E_INVALIDARG;
    if (!IsValidVariantType(pvarg->vt))
        return DISP_E_BADVARTYPE;
    if ((pvarg->vt & VT_BYREF) == 0) {
        if ((pvarg->vt & VT_ARRAY) != 0) {
            if (pvarg->parray != nullptr)
                return E_NOTIMPL;
        } else if (pvarg->vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) {
            // IDispatch derives from IUnknown alone, so both sit in the same slot.
            IUnknown* unknown = pvarg->vt == VT_UNKNOWN ? pvarg->punkVal : pvarg->pdispVal;
            if (unknown != nullptr)
                unknown->Release();
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    if (!IsValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    if ((src->vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY && src->parray != nullptr)
        return E_NOTIMPL;
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr))
        return hr;

    std::memcpy(static_cast<void*>(dest), src, sizeof(VARIANT));
    if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
        dest->bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (dest->bstrVal == nullptr) {
            VariantInit(dest);
            return E_OUTOFMEMORY;
        }
    } else if (src->vt == VT_UNKNOWN && src->punkVal != nullptr) {
        src->punkVal->AddRef();
    } else if (src->vt == VT_DISPATCH && src->pdispVal != nullptr) {
        src->pdispVal->AddRef();
    }
    return S_OK;
}

CComVariant::CComVariant(const VARIANT& src) : CComVariant() {
    *this = src;
}

CComVariant::CComVariant(const CComVariant& src) : CComVariant() {
    *this = static_cast<const VARIANT&>(src);
}

CComVariant::CComVariant(CComVariant&& src) noexcept : VARIANT(src) {
    VariantInit(&src);
}

CComVariant::CComVariant(bool value) : CComVariant() {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

CComVariant::CComVariant(std::int16_t value) : CComVariant() {
    vt = VT_I2;
    iVal = value;
}

CComVariant::CComVariant(int value) : CComVariant() {
    vt = VT_I4;
    lVal = value;
}

CComVariant::CComVariant(std::int64_t value) : CComVariant() {
    vt = VT_I8;
    llVal = value;
}

CComVariant::CComVariant(std::uint8_t value) : CComVariant() {
    vt = VT_UI1;
    bVal = value;
}

CComVariant::CComVariant(float value) : CComVariant() {
    vt = VT_R4;
    fltVal = value;
}

CComVariant::CComVariant(double value) : CComVariant() {
    vt = VT_R8;
    dblVal = value;
}

CComVariant::CComVariant(CY value) : CComVariant() {
    vt = VT_CY;
    cyVal = value;
}

CComVariant::CComVariant(const char* utf8) : CComVariant(std::string(utf8 != nullptr ? utf8 : "")) {}

CComVariant::CComVariant(const std::string& utf8) : CComVariant() {
    vt = VT_BSTR;
    bstrVal = BstrFromUtf8(utf8);
    if (bstrVal == nullptr) {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
}

CComVariant::CComVariant(LPCOLESTR text) : CComVariant() {
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
    if (bstrVal == nullptr && text != nullptr) {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
}

CComVariant::CComVariant(IUnknown* unknown) : CComVariant() {
    vt = VT_UNKNOWN;
    punkVal = unknown;
    if (unknown != nullptr)
        unknown->AddRef();
}

CComVariant& CComVariant::operator=(const VARIANT& src) {
    const HRESULT hr = VariantCopy(this, &src);
    if (FAILED(hr)) {
        Clear();
        vt = VT_ERROR;
        scode = hr;
    }
    return *this;
}

CComVariant& CComVariant::operator=(const CComVariant& src) {
    return *this = static_cast<const VARIANT&>(src);
}

CComVariant& CComVariant::operator=(CComVariant&& src) noexcept {
    if (this != &src) {
        Clear();
        std::memcpy(static_cast<void*>(static_cast<VARIANT*>(this)), static_cast<const VARIANT*>(&src),
                    sizeof(VARIANT));
        VariantInit(&src);
    }
    return *this;
}

HRESULT CComVariant::Attach(VARIANT* src) {
    if (src == nullptr)
        return E_INVALIDARG;
    if (src == this)
        return S_OK;
    const HRESULT hr = Clear();
    if (FAILED(hr))
        return hr;
    std::memcpy(static_cast<void*>(static_cast<VARIANT*>(this)), src, sizeof(VARIANT));
    VariantInit(src);
    return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* dest) {
    if (dest == nullptr)
        return E_INVALIDARG;
    if (dest == this)
        return S_OK;
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr))
        return hr;
    std::memcpy(static_cast<void*>(dest), static_cast<const VARIANT*>(this), sizeof(VARIANT));
    VariantInit(this);
    return S_OK;
}
