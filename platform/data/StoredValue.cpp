/*
 * Converts between SQLite values, CDBValue and VARIANT. Values read from a statement become
 * CDBValue through DBValueOf, optionally with a duplicate of the raw sqlite3_value kept beside
 * them. VariantFromDBValue tries the column's declared kind through ReadDeclared and falls back to
 * the kind as stored. DBValueFromVariant and BindDBValue carry a caller's value back into a
 * statement, and a kept duplicate takes precedence over the converted value when binding.
 */
#include "platform/data/StoredValue.h"

#include "platform/base/Strings.h"
#include "platform/com/SafeArray.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

struct DeclaredKind {
    const char* word;
    VARTYPE vt;
};

// Each entry maps the first word of a declared type to a variant kind; no word appears twice, so
// the order of the entries does not matter.
constexpr DeclaredKind kDeclaredKinds[] = {
    {"INTEGER", VT_I4}, {"INT", VT_I4},      {"LONG", VT_I4},      {"SMALLINT", VT_I2},
    {"SHORT", VT_I2},   {"TINYINT", VT_UI1}, {"BYTE", VT_UI1},     {"BOOLEAN", VT_BOOL},
    {"BOOL", VT_BOOL},  {"BIT", VT_BOOL},    {"YESNO", VT_BOOL},   {"FLOAT", VT_R4},
    {"SINGLE", VT_R4},  {"DOUBLE", VT_R8},   {"REAL", VT_R8},      {"DATE", VT_DATE},
    {"DATETIME", VT_DATE}, {"TEXT", VT_BSTR}, {"VARCHAR", VT_BSTR}, {"CHAR", VT_BSTR},
    {"MEMO", VT_BSTR},
};

bool FitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// The value in its declared kind; false when that kind cannot hold it as stored.
bool ReadDeclared(const CDBValue& v, VARTYPE declared, VARIANT& out) {
    // A real never goes into an integer or Boolean kind, and a text never goes into any numeric
    // kind: 2.5 in an INTEGER column fails here and is handed out as VT_R8.
    const bool isInteger = v.GetKind() == CDBValue::Kind::Integer;
    const bool isNumber = isInteger || v.GetKind() == CDBValue::Kind::Real;
    const std::int64_t i = v.GetInteger();
    const double d = isInteger ? static_cast<double>(i) : v.GetReal();
    switch (declared) {
    case VT_I4:
        if (!isInteger || !FitsInt32(i))
            return false;
        out.vt = VT_I4;
        out.lVal = static_cast<std::int32_t>(i);
        return true;
    case VT_I2:
        if (!isInteger || i < std::numeric_limits<std::int16_t>::min() || i > std::numeric_limits<std::int16_t>::max())
            return false;
        out.vt = VT_I2;
        out.iVal = static_cast<std::int16_t>(i);
        return true;
    case VT_UI1:
        if (!isInteger || i < 0 || i > 255)
            return false;
        out.vt = VT_UI1;
        out.bVal = static_cast<std::uint8_t>(i);
        return true;
    case VT_BOOL:
        if (!isInteger)
            return false;
        out.vt = VT_BOOL;
        // Any nonzero integer reads as true: 2 gives VARIANT_TRUE.
        out.boolVal = i != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case VT_R4:
        if (!isNumber)
            return false;
        // Only a finite value beyond the float range is refused; infinities and NaN convert to
        // their float forms.
        if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
            return false;
        out.vt = VT_R4;
        out.fltVal = static_cast<float>(d);
        return true;
    case VT_R8:
    case VT_DATE:
        if (!isNumber)
            return false;
        out.vt = declared;
        out.dblVal = d;
        return true;
    default:
        return false;  // text is read as stored
    }
}

// A value as the layer hands it out: a text as UTF-8 (which converts the value
// itself to UTF-8 in a UTF-16 file).
CDBValue DBValueOf(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return CDBValue::Integer(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return CDBValue::Real(sqlite3_value_double(value));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const auto bytes = static_cast<std::size_t>(sqlite3_value_bytes(value));
        // A null text pointer is read as an empty text rather than followed.
        return CDBValue::Text(std::string(text ? text : "", text ? bytes : 0));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
        const auto bytes = static_cast<std::size_t>(sqlite3_value_bytes(value));
        // A zero-length blob comes back as a null pointer, which gives an empty vector.
        return CDBValue::Blob(std::vector<std::uint8_t>(data, data + (data ? bytes : 0)));
    }
    default: return CDBValue::Null();
    }
}

}  // namespace

VARTYPE KindOfDeclaredType(const char* declared) {
    if (declared == nullptr)
        return VT_EMPTY;
    std::string word;
    // The word ends at the first space, tab or parenthesis: "VARCHAR(50)" gives VARCHAR and so
    // VT_BSTR, while "UNSIGNED BIG INT" gives UNSIGNED and so VT_EMPTY.
    for (const char* p = declared; *p && *p != ' ' && *p != '(' && *p != '\t'; ++p)
        word += *p;
    for (const DeclaredKind& kind : kDeclaredKinds)
        if (EqualsNoCase(word, kind.word))
            return kind.vt;
    return VT_EMPTY;
}

int BindDBValue(sqlite3_stmt* stmt, int pos, const CDBValue& v, bool inPlace) {
    // A value read as stored is bound as SQLite held it: its type and its bytes,
    // a text in the encoding it was read in.
    if (const sqlite3_value* stored = v.GetStored())
        return sqlite3_bind_value(stmt, pos, stored);
    // With SQLITE_TRANSIENT, SQLite copies the bytes during the bind; with SQLITE_STATIC, it reads
    // them from the caller's buffer whenever the statement runs.
    const sqlite3_destructor_type keep = inPlace ? SQLITE_STATIC : SQLITE_TRANSIENT;
    switch (v.GetKind()) {
    case CDBValue::Kind::Integer: return sqlite3_bind_int64(stmt, pos, v.GetInteger());
    case CDBValue::Kind::Real: return sqlite3_bind_double(stmt, pos, v.GetReal());
    case CDBValue::Kind::Text:
        return sqlite3_bind_text64(stmt, pos, v.GetText().data(), v.GetText().size(),
                                   keep, SQLITE_UTF8);
    // An empty vector may hold a null data pointer, and sqlite3_bind_blob64 binds a null pointer
    // as NULL, so the empty case binds a zero-length blob instead.
    case CDBValue::Kind::Blob:
        // An empty value stays an empty value, not NULL.
        if (v.GetBlob().empty())
            return sqlite3_bind_zeroblob(stmt, pos, 0);
        return sqlite3_bind_blob64(stmt, pos, v.GetBlob().data(), v.GetBlob().size(), keep);
    case CDBValue::Kind::Null:
    case CDBValue::Kind::Ignore: break;
    }
    return sqlite3_bind_null(stmt, pos);
}

CDBValue DBValueFromColumn(sqlite3_stmt* stmt, int column) {
    return DBValueOf(sqlite3_column_value(stmt, column));
}

bool StoredDBValue(sqlite3_value* column, CDBValue& out) {
    // The copy first: reading a text converts the column's value to UTF-8 in place.
    sqlite3_value* copy = sqlite3_value_dup(column);
    if (copy == nullptr)
        return false;
    // The duplicate is freed with sqlite3_value_free when the last owner of this shared pointer
    // releases it.
    std::shared_ptr<const sqlite3_value> stored(copy, [](const sqlite3_value* value) {
        sqlite3_value_free(const_cast<sqlite3_value*>(value));
    });
    out = CDBValue::AsStored(DBValueOf(column), std::move(stored));
    return true;
}

HRESULT VariantFromDBValue(const CDBValue& value, VARTYPE declared, VARIANT* out) {
    switch (value.GetKind()) {
    case CDBValue::Kind::Null:
    case CDBValue::Kind::Ignore:
        out->vt = VT_NULL;
        return S_OK;
    // Bytes have no variant form here; they are refused before ReadDeclared, so no declared kind
    // ever sees them.
    case CDBValue::Kind::Blob: return DISP_E_TYPEMISMATCH;
    default: break;
    }
    if (ReadDeclared(value, declared, *out))
        return S_OK;
    // This is the fallback to the kind as stored. An integer beyond 32 bits, such as 3000000000 in
    // an INTEGER column, becomes VT_I8, and a number in a TEXT column keeps its numeric kind.
    switch (value.GetKind()) {
    case CDBValue::Kind::Integer:
        if (FitsInt32(value.GetInteger())) {
            out->vt = VT_I4;
            out->lVal = static_cast<std::int32_t>(value.GetInteger());
        } else {
            out->vt = VT_I8;
            out->llVal = value.GetInteger();
        }
        return S_OK;
    case CDBValue::Kind::Real:
        out->vt = VT_R8;
        out->dblVal = value.GetReal();
        return S_OK;
    default: {
        BSTR bstr = BstrFromUtf8(value.GetText());
        if (bstr == nullptr)
            return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        out->bstrVal = bstr;
        return S_OK;
    }
    }
}

bool DBValueFromVariant(const VARIANT& value, CDBValue& out) {
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: out = CDBValue::Null(); return true;
    case VT_I2: out = CDBValue::Integer(value.iVal); return true;
    case VT_I4: out = CDBValue::Integer(value.lVal); return true;
    case VT_I8: out = CDBValue::Integer(value.llVal); return true;
    case VT_UI1: out = CDBValue::Integer(value.bVal); return true;
    // VARIANT_TRUE is -1, so any non-false Boolean is written as 1.
    case VT_BOOL: out = CDBValue::Integer(value.boolVal != VARIANT_FALSE ? 1 : 0); return true;
    case VT_R4: out = CDBValue::Real(value.fltVal); return true;
    case VT_R8:
    // A date is stored as the double the variant carries.
    case VT_DATE: out = CDBValue::Real(value.dblVal); return true;
    case VT_BSTR: out = CDBValue::Text(Utf8FromBstr(value.bstrVal)); return true;
    case VT_ARRAY | VT_UI1: {
        LONG lower = 0;
        LONG upper = -1;
        if (FAILED(SafeArrayGetLBound(value.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(value.parray, 1, &upper)))
            return false;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(value.parray, &data)))
            return false;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // Only the first dimension is read. Bounds 0 and 9 give 10 bytes, and an upper bound below
        // the lower one gives none.
        std::vector<std::uint8_t> copy(bytes, bytes + (upper >= lower ? upper - lower + 1 : 0));
        SafeArrayUnaccessData(value.parray);
        out = CDBValue::Blob(std::move(copy));
        return true;
    }
    default: return false;
    }
}
