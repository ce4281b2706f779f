/*
 * Turns a COM variant into display text. CrackStrVariant switches on the whole type word, so only
 * a plain base type has its value read; a type carrying VT_ARRAY or VT_BYREF falls to the default
 * case and is then described by the modifier text plus VariantTypeName of the masked base type.
 * FormatCurrency turns the scaled currency integer into a decimal text.
 */
#include "store/core/CrackStrVariant.h"

#include "platform/base/OleDateTime.h"
#include "platform/base/Strings.h"

std::string VariantTypeName(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_NULL: return "VT_NULL";
    case VT_I2: return "VT_I2";
    case VT_I4: return "VT_I4";
    case VT_R4: return "VT_R4";
    case VT_R8: return "VT_R8";
    case VT_CY: return "VT_CY";
    case VT_DATE: return "VT_DATE";
    case VT_BSTR: return "VT_BSTR";
    case VT_DISPATCH: return "VT_DISPATCH";
    case VT_ERROR: return "VT_ERROR";
    case VT_BOOL: return "VT_BOOL";
    case VT_VARIANT: return "VT_VARIANT";
    case VT_UNKNOWN: return "VT_UNKNOWN";
    case VT_I1: return "VT_I1";
    case VT_UI1: return "VT_UI1";
    case VT_UI2: return "VT_UI2";
    case VT_UI4: return "VT_UI4";
    case VT_I8: return "VT_I8";
    case VT_UI8: return "VT_UI8";
    case VT_INT: return "VT_INT";
    case VT_UINT: return "VT_UINT";
    case VT_VOID: return "VT_VOID";
    case VT_HRESULT: return "VT_HRESULT";
    case VT_PTR: return "VT_PTR";
    case VT_SAFEARRAY: return "VT_SAFEARRAY";
    case VT_CARRAY: return "VT_CARRAY";
    case VT_USERDEFINED: return "VT_USERDEFINED";
    case VT_LPSTR: return "VT_LPSTR";
    case VT_LPWSTR: return "VT_LPWSTR";
    case VT_FILETIME: return "VT_FILETIME";
    case VT_BLOB: return "VT_BLOB";
    case VT_STREAM: return "VT_STREAM";
    case VT_STORAGE: return "VT_STORAGE";
    case VT_STREAMED_OBJECT: return "VT_STREAMED_OBJECT";
    case VT_STORED_OBJECT: return "VT_STORED_OBJECT";
    case VT_BLOB_OBJECT: return "VT_BLOB_OBJECT";
    case VT_CF: return "VT_CF";
    case VT_CLSID: return "VT_CLSID";
    // An unnamed type gives an empty string, so a modifier prefix then ends with nothing after it.
    default: return {};
    }
}

std::string FormatCurrency(CY value) {
    // Work on the magnitude as unsigned so the most negative value has one too.
    const bool negative = value.int64 < 0;
    // Negating in unsigned arithmetic handles the most negative value, whose magnitude does not
    // fit in a signed 64-bit integer.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value.int64) + 1 : static_cast<std::uint64_t>(value.int64);
    const std::uint64_t scale = static_cast<std::uint64_t>(kCurrencyScale);
    std::string text = StrFormat("%s%llu", negative ? "-" : "",
                                 static_cast<unsigned long long>(magnitude / scale));
    // The remainder is below the scale, so four zero-padded digits hold it. For example, 125000
    // gives "12", then fraction 5000, "5000" trimmed to "5", and "12.5"; -1 gives "-0", then
    // fraction 1, "0001", and "-0.0001".
    const unsigned fraction = static_cast<unsigned>(magnitude % scale);
    if (fraction != 0) {
        std::string digits = StrFormat("%04u", fraction);
        // The fraction is nonzero, so a non-'0' digit exists and the erase position never wraps.
        digits.erase(digits.find_last_not_of('0') + 1);
        text += '.';
        text += digits;
    }
    return text;
}

std::string CrackStrVariant(const VARIANT& var) {
    std::string text = "Fish";

    // The switch uses the full vt, so for example VT_BOOL|VT_BYREF matches no case here.
    switch (var.vt) {
    case VT_EMPTY:
    case VT_NULL:
        text = "NULL";
        break;
    case VT_I2:
        text = StrFormat("%hd", var.iVal);
        break;
    case VT_I4:
        text = StrFormat("%d", static_cast<int>(var.lVal));
        break;
    case VT_R4:
        text = StrFormat("%e", static_cast<double>(var.fltVal));
        break;
    case VT_R8:
        text = StrFormat("%e", var.dblVal);
        break;
    case VT_CY:
        text = FormatCurrency(var.cyVal);
        break;
    case VT_DATE:
        // Format gives "Invalid DateTime" itself for a date out of range.
        text = COleDateTime(var.date).Format("%m %d %y");
        break;
    case VT_BSTR:
        text = Utf8FromBstr(var.bstrVal);
        break;
    case VT_BOOL:
        // The early return skips the modifier handling, which only a plain VT_BOOL reaches.
        return var.boolVal != VARIANT_FALSE ? "TRUE" : "FALSE";
    case VT_UI1:
        // For example, 10 gives "0x0A".
        text = StrFormat("0x%02hX", static_cast<unsigned short>(var.bVal));
        break;
    case VT_DISPATCH: case VT_ERROR: case VT_VARIANT: case VT_UNKNOWN: case VT_I1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
    case VT_VOID: case VT_HRESULT: case VT_PTR: case VT_SAFEARRAY: case VT_CARRAY:
    case VT_USERDEFINED: case VT_LPSTR: case VT_LPWSTR: case VT_FILETIME: case VT_BLOB:
    case VT_STREAM: case VT_STORAGE: case VT_STREAMED_OBJECT: case VT_STORED_OBJECT:
    case VT_BLOB_OBJECT: case VT_CF: case VT_CLSID:
        text = VariantTypeName(var.vt);
        break;
    default:
        break;
    }

    const bool isArray = (var.vt & VT_ARRAY) != 0;
    const bool isByRef = (var.vt & VT_BYREF) != 0;
    if (isArray)
        text = "Array of ";
    if (isByRef)
        text += "Pointer to ";
    if (isArray || isByRef)
        text += VariantTypeName(static_cast<VARTYPE>(var.vt & VT_TYPEMASK));
    return text;
}
