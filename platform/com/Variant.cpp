/*
 * Implements VARIANT handling: validity checks on the type tag, clearing and deep copying, numeric
 * conversion, and the owning CComVariant wrapper. VariantClear and VariantCopy carry the ownership
 * rules, freeing or duplicating BSTRs, releasing or adding references to interfaces, and
 * destroying or copying SAFEARRAYs, while by-reference variants own nothing. VariantChangeType
 * reads a by-reference source through its pointer, copies when the type already matches, and
 * otherwise converts only between numeric kinds through the wide Number form, returning
 * DISP_E_OVERFLOW when the value does not fit. CComVariant's constructors, assignments, Attach and
 * Detach are built on these functions.
 */
#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"

#include <cmath>
#include <cstring>
#include <limits>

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
    // Vector and reserved flags are never accepted, whatever the base type.
    if ((vt & (VT_VECTOR | VT_RESERVED)) != 0)
        return false;
    const auto base = static_cast<VARTYPE>(vt & VT_TYPEMASK);
    // VT_VARIANT is valid only by reference or as an array element kind; a bare VT_VARIANT is
    // rejected by IsValueType.
    if ((vt & (VT_BYREF | VT_ARRAY)) != 0 && base == VT_VARIANT)
        return true;
    return IsValueType(base);
}

}  // namespace

void VariantInit(VARIANT* pvarg) {
    if (pvarg == nullptr)
        return;
    // The whole union is zeroed, so any member read after init is 0 or null.
    std::memset(static_cast<void*>(pvarg), 0, sizeof(VARIANT));
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (pvarg == nullptr)
        return E_INVALIDARG;
    // An unknown tag fails before anything is freed, leaving the variant as it was.
    if (!IsValidVariantType(pvarg->vt))
        return DISP_E_BADVARTYPE;
    // A by-reference variant only points at storage it does not own, so clearing just resets it.
    if ((pvarg->vt & VT_BYREF) == 0) {
        if ((pvarg->vt & VT_ARRAY) != 0) {
            // A locked array returns DISP_E_ARRAYISLOCKED, and the variant then keeps both the
            // array and its type.
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr))
                return hr;
        } else if (pvarg->vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) {
            // IDispatch derives from IUnknown alone, so both sit in the same slot.
            IUnknown* unknown = pvarg->vt == VT_UNKNOWN ? pvarg->punkVal : pvarg->pdispVal;
            // A null interface pointer is allowed and needs no release.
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
    // Copying onto itself is a no-op; without this check, clearing `dest` would free `src`'s
    // contents before they were copied.
    if (dest == src)
        return S_OK;
    if (!IsValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    // Copy an array before touching `dest`, so a failed copy leaves it as it was.
    SAFEARRAY* array = nullptr;
    // Only arrays held by value are deep-copied; a by-reference array is copied as its pointer.
    if ((src->vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
        const HRESULT hr = SafeArrayCopy(src->parray, &array);
        if (FAILED(hr))
            return hr;
    }
    const HRESULT hr = VariantClear(dest);
    // If `dest` cannot be cleared, for example because it holds a locked array, the fresh array
    // copy is destroyed and `dest` is unchanged.
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }

    // A bitwise copy first, after which the owning members are replaced with their own copies or
    // references; all other kinds, VT_DECIMAL and by-reference included, are complete after this
    // step.
    std::memcpy(static_cast<void*>(dest), src, sizeof(VARIANT));
    if ((src->vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
        dest->parray = array;
    } else if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
        dest->bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        // If the string cannot be allocated, `dest` is left VT_EMPTY rather than sharing `src`'s
        // BSTR.
        if (dest->bstrVal == nullptr) {
            VariantInit(dest);
            return E_OUTOFMEMORY;
        }
    } else if (src->vt == VT_UNKNOWN && src->punkVal != nullptr) {
        // Interfaces are shared, not duplicated: `dest` takes its own reference.
        src->punkVal->AddRef();
    } else if (src->vt == VT_DISPATCH && src->pdispVal != nullptr) {
        src->pdispVal->AddRef();
    }
    return S_OK;
}

namespace {

bool IsNumber(VARTYPE vt) {
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8:
    case VT_UI8: case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_DATE: case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// A number held by value, read wide enough for every kind: integers exactly, the
// others as a double.
struct Number {
    // True when `integer` holds the value; otherwise `real` does.
    bool isInteger;
    std::int64_t integer;   // VT_UI8 above the int64 range is taken as a double
    double real;
};

Number ReadNumber(const VARIANT& v) {
    switch (v.vt) {
    case VT_I1: return {true, v.cVal, 0};
    case VT_UI1: return {true, v.bVal, 0};
    case VT_I2: return {true, v.iVal, 0};
    case VT_UI2: return {true, v.uiVal, 0};
    case VT_I4: return {true, v.lVal, 0};
    case VT_UI4: return {true, v.ulVal, 0};
    case VT_INT: return {true, v.intVal, 0};
    case VT_UINT: return {true, v.uintVal, 0};
    case VT_I8: return {true, v.llVal, 0};
    // A boolean is read as its stored short value.
    case VT_BOOL: return {true, v.boolVal, 0};
    case VT_UI8:
        if (v.ullVal <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return {true, static_cast<std::int64_t>(v.ullVal), 0};
        // Only values above INT64_MAX take the double path, and these may lose low bits.
        return {false, 0, static_cast<double>(v.ullVal)};
    case VT_R4: return {false, 0, v.fltVal};
    default: return {false, 0, v.dblVal};   // VT_R8, VT_DATE
    }
}

// The number as an integer in [lo, hi]; false when it does not fit.
bool ToInteger(const Number& n, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    // Integers keep full precision; only doubles are rounded.
    if (n.isInteger) {
        out = n.integer;
    } else {
        // For example, 2.5 rounds to 2, 3.5 to 4, and -0.5 to -0.
        const double r = std::nearbyint(n.real);   // half to even in the default mode
        // The comparison is done in double before the cast; a NaN fails both comparisons and is
        // rejected.
        if (!(r >= static_cast<double>(lo) && r <= static_cast<double>(hi)))
            return false;   // also NaN
        out = static_cast<std::int64_t>(r);
    }
    // This also checks the integer path, so a VT_I4 of 300 converted to VT_UI1 fails and gives
    // DISP_E_OVERFLOW.
    return out >= lo && out <= hi;
}

template <class T>
bool ToInteger(const Number& n, T& out) {
    std::int64_t value;
    // The bounds come from T itself, so each target member gets exactly its own range.
    if (!ToInteger(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value))
        return false;
    out = static_cast<T>(value);
    return true;
}

HRESULT ConvertNumber(const VARIANT& src, VARTYPE vt, VARIANT& out) {
    const Number n = ReadNumber(src);
    const double real = n.isInteger ? static_cast<double>(n.integer) : n.real;
    VariantInit(&out);
    out.vt = vt;
    bool ok = true;
    switch (vt) {
    // Goes through int8_t, so the range is -128..127 whatever the signedness of char.
    case VT_I1: { std::int8_t x; ok = ToInteger(n, x); out.cVal = static_cast<char>(x); break; }
    case VT_UI1: ok = ToInteger(n, out.bVal); break;
    case VT_I2: ok = ToInteger(n, out.iVal); break;
    case VT_UI2: ok = ToInteger(n, out.uiVal); break;
    case VT_I4: ok = ToInteger(n, out.lVal); break;
    case VT_UI4: ok = ToInteger(n, out.ulVal); break;
    case VT_INT: ok = ToInteger(n, out.intVal); break;
    case VT_UINT: ok = ToInteger(n, out.uintVal); break;
    case VT_I8: ok = ToInteger(n, out.llVal); break;
    case VT_UI8: {
        if (n.isInteger) {
            // Negative integers cannot become VT_UI8, so -1 gives DISP_E_OVERFLOW.
            ok = n.integer >= 0;
            out.ullVal = static_cast<std::uint64_t>(n.integer);
        } else {
            const double r = std::nearbyint(n.real);
            // The upper limit is 2^64 exclusive, and the cast happens only inside the range.
            ok = r >= 0 && r < 18446744073709551616.0;
            out.ullVal = ok ? static_cast<std::uint64_t>(r) : 0;
        }
        break;
    }
    // Any nonzero value, NaN included, becomes VARIANT_TRUE; this conversion never overflows.
    case VT_BOOL: out.boolVal = real != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R4:
        // A finite magnitude beyond float's maximum overflows, for example 1e39, while an infinity
        // passes and stays infinite.
        ok = !(std::fabs(real) > std::numeric_limits<float>::max()) || std::isinf(real);
        out.fltVal = static_cast<float>(real);
        break;
    // An integer of more than 53 bits may be rounded when it becomes a double.
    default: out.dblVal = real; break;   // VT_R8, VT_DATE
    }
    return ok ? S_OK : DISP_E_OVERFLOW;
}

// Bytes a by-reference variant of base kind `vt` points at; 0 for kinds that are
// not read through a pointer here.
std::size_t ValueSize(VARTYPE vt) {
    // For a by-reference array the pointed-at item is the SAFEARRAY pointer itself.
    if ((vt & VT_ARRAY) != 0)
        return sizeof(SAFEARRAY*);
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    default: return 0;
    }
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    if ((src->vt & VT_BYREF) != 0) {
        // Read through the pointer into a view that owns nothing, then convert that.
        const auto base = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
        // A by-reference variant with a null pointer cannot be read.
        if (src->byref == nullptr)
            return E_INVALIDARG;
        // A reference to a variant is followed, with the same target type.
        if (base == VT_VARIANT)
            return VariantChangeType(dest, src->pvarVal, flags, vt);
        const std::size_t size = ValueSize(base);
        if (size == 0)
            return DISP_E_TYPEMISMATCH;
        VARIANT view;
        VariantInit(&view);
        view.vt = base;
        // The pointed-at bytes are copied into the start of the union; the view is never cleared,
        // so a BSTR or interface read this way is not freed.
        std::memcpy(static_cast<void*>(&view.llVal), src->byref, size);
        return VariantChangeType(dest, &view, flags, vt);
    }
    // The same type is a plain deep copy, even for strings, arrays and interfaces.
    if (src->vt == vt)
        return VariantCopy(dest, src);
    // Strings, interfaces, arrays, VT_CY, VT_DECIMAL, VT_ERROR and VT_EMPTY cannot be converted
    // here and give DISP_E_TYPEMISMATCH.
    if (!IsNumber(src->vt) || !IsNumber(vt))
        return DISP_E_TYPEMISMATCH;
    VARIANT converted;
    // The result is built before `dest` is touched, so a failed conversion leaves `dest` unchanged
    // and `src` may be the same variant as `dest`.
    const HRESULT hr = ConvertNumber(*src, vt, converted);
    if (FAILED(hr))
        return hr;
    // `converted` holds only a number, so the plain assignment below owns nothing that needs
    // copying.
    const HRESULT cleared = VariantClear(dest);
    if (FAILED(cleared))
        return cleared;
    *dest = converted;
    return S_OK;
}

CComVariant::CComVariant(const VARIANT& src) : CComVariant() {
    *this = src;
}

CComVariant::CComVariant(const CComVariant& src) : CComVariant() {
    *this = static_cast<const VARIANT&>(src);
}

// Takes the source's contents bitwise and then empties the source, so exactly one variant owns
// them.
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

// A null pointer gives an empty string, not a null BSTR.
CComVariant::CComVariant(const char* utf8) : CComVariant(std::string(utf8 != nullptr ? utf8 : "")) {}

CComVariant::CComVariant(const std::string& utf8) : CComVariant() {
    vt = VT_BSTR;
    bstrVal = BstrFromUtf8(utf8);
    // An allocation failure is recorded in the variant as VT_ERROR carrying E_OUTOFMEMORY.
    if (bstrVal == nullptr) {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
}

CComVariant::CComVariant(LPCOLESTR text) : CComVariant() {
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
    // A null `text` leaves a VT_BSTR with a null string, which is not an error.
    if (bstrVal == nullptr && text != nullptr) {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
}

CComVariant::CComVariant(IUnknown* unknown) : CComVariant() {
    vt = VT_UNKNOWN;
    punkVal = unknown;
    // The variant holds its own reference, which is released when it is cleared.
    if (unknown != nullptr)
        unknown->AddRef();
}

CComVariant& CComVariant::operator=(const VARIANT& src) {
    const HRESULT hr = VariantCopy(this, &src);
    // A failed copy leaves this variant as VT_ERROR carrying the failure code instead of a
    // half-copied value.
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
    // A move onto itself is skipped, since clearing first would destroy the contents being moved.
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
    // If this variant cannot be cleared, nothing is taken and `src` still owns its contents.
    const HRESULT hr = Clear();
    if (FAILED(hr))
        return hr;
    std::memcpy(static_cast<void*>(static_cast<VARIANT*>(this)), src, sizeof(VARIANT));
    // `src` is left VT_EMPTY, so it must not be cleared as the owner afterwards.
    VariantInit(src);
    return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* dest) {
    if (dest == nullptr)
        return E_INVALIDARG;
    if (dest == this)
        return S_OK;
    // Whatever `dest` held is cleared first; if that fails, both variants are unchanged.
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr))
        return hr;
    std::memcpy(static_cast<void*>(dest), static_cast<const VARIANT*>(this), sizeof(VARIANT));
    // This variant is left empty, so its destructor frees nothing that now belongs to `dest`.
    VariantInit(this);
    return S_OK;
}
