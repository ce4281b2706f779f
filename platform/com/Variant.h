// VARIANT: the tagged value of the COM layer. `vt` names the kind of value held in
// the union; the modifier bits VT_BYREF (the union holds a pointer to a value of the
// base kind) and VT_ARRAY (the union holds a SAFEARRAY*) combine with a base kind.
// The numbers are the platform's own, so stored and exchanged values keep meaning.
//
// Ownership: a variant owns its BSTR, its array (SafeArray.h) and one reference to
// its interface pointer; a by-reference variant owns nothing. VariantClear frees what
// the variant owns and leaves it VT_EMPTY; VariantCopy gives the destination its own
// copy (a new BSTR, a copied array, another reference).
//
// VariantChangeType converts between the number kinds (the integers, VT_R4, VT_R8,
// VT_DATE, VT_BOOL): a fraction is rounded half to even, as automation does, and a
// value outside the target's range gives DISP_E_OVERFLOW. Any kind converts to
// itself; a by-reference source is read through its pointer; every other pair gives
// DISP_E_TYPEMISMATCH. The destination is changed only on success.
//
// Results: S_OK; E_INVALIDARG for a null variant pointer; DISP_E_BADVARTYPE for a
// type a variant cannot hold by value (VT_VARIANT alone, VT_VOID, unknown numbers),
// with the variant left as it was; E_OUTOFMEMORY when a string or array copy fails;
// DISP_E_ARRAYISLOCKED when clearing an array that is locked.
#pragma once

#include "platform/base/OleDateTime.h"
#include "platform/base/Result.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>
#include <string_view>

using VARTYPE = std::uint16_t;
using USHORT = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using SCODE = std::int32_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000Au);

enum VARENUM : VARTYPE {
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
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_TYPEMASK = 0x0FFF,
};

// Currency: a 64-bit integer counting ten-thousandths.
struct CY {
    std::int64_t int64;
};
constexpr std::int64_t kCurrencyScale = 10000;

struct SAFEARRAY;   // SafeArray.h

struct VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int64_t llVal;
        std::int32_t lVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        char cVal;
        std::uint16_t uiVal;
        std::uint32_t ulVal;
        std::uint64_t ullVal;
        int intVal;
        unsigned int uintVal;

        std::uint8_t* pbVal;
        std::int16_t* piVal;
        std::int32_t* plVal;
        std::int64_t* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        char* pcVal;
        std::uint16_t* puiVal;
        std::uint32_t* pulVal;
        std::uint64_t* pullVal;
        int* pintVal;
        unsigned int* puintVal;
    };
};
using VARIANTARG = VARIANT;

// Sets VT_EMPTY and a zero value; frees nothing (for a variant holding garbage).
void VariantInit(VARIANT* pvarg);
HRESULT VariantClear(VARIANT* pvarg);
// Clears `dest` first, then copies `src` into it.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// `src` converted to `vt` in `dest` (which may be `src`); `flags` is accepted and
// ignored.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

// CComVariant: a variant that clears itself. Copies are deep (VariantCopy); a
// failed copy leaves the variant VT_ERROR holding the failure code.
class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const VARIANT& src);   // NOLINT: implicit as the framework's
    CComVariant(const CComVariant& src);
    CComVariant(CComVariant&& src) noexcept;
    explicit CComVariant(bool value);
    explicit CComVariant(std::int16_t value);
    explicit CComVariant(int value);
    explicit CComVariant(std::int64_t value);
    explicit CComVariant(std::uint8_t value);
    explicit CComVariant(float value);
    explicit CComVariant(double value);
    explicit CComVariant(CY value);
    explicit CComVariant(const char* utf8);
    explicit CComVariant(const std::string& utf8);
    explicit CComVariant(LPCOLESTR text);
    explicit CComVariant(IUnknown* unknown);   // adds a reference
    ~CComVariant() { Clear(); }

    CComVariant& operator=(const VARIANT& src);
    CComVariant& operator=(const CComVariant& src);
    CComVariant& operator=(CComVariant&& src) noexcept;

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
    // Takes over `src` (which is left VT_EMPTY) without copying.
    HRESULT Attach(VARIANT* src);
    // Hands the value over to `dest` (cleared first); this variant is left VT_EMPTY.
    HRESULT Detach(VARIANT* dest);
};
