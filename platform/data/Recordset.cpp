#include "platform/data/Recordset.h"

#include "platform/base/Strings.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/ResultMap.h"
#include "platform/data/Session.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct DeclaredKind {
    const char* word;
    VARTYPE vt;
};

constexpr DeclaredKind kDeclaredKinds[] = {
    {"INTEGER", VT_I4}, {"INT", VT_I4},      {"LONG", VT_I4},      {"SMALLINT", VT_I2},
    {"SHORT", VT_I2},   {"TINYINT", VT_UI1}, {"BYTE", VT_UI1},     {"BOOLEAN", VT_BOOL},
    {"BOOL", VT_BOOL},  {"BIT", VT_BOOL},    {"YESNO", VT_BOOL},   {"FLOAT", VT_R4},
    {"SINGLE", VT_R4},  {"DOUBLE", VT_R8},   {"REAL", VT_R8},      {"DATE", VT_DATE},
    {"DATETIME", VT_DATE}, {"TEXT", VT_BSTR}, {"VARCHAR", VT_BSTR}, {"CHAR", VT_BSTR},
    {"MEMO", VT_BSTR},
};

VARTYPE KindOfDeclaredType(const char* declared) {
    if (declared == nullptr)
        return VT_EMPTY;
    std::string word;
    for (const char* p = declared; *p && *p != ' ' && *p != '(' && *p != '\t'; ++p)
        word += *p;
    for (const DeclaredKind& kind : kDeclaredKinds)
        if (EqualsNoCase(word, kind.word))
            return kind.vt;
    return VT_EMPTY;
}

HRESULT Fail(HRESULT hr, const std::string& what) {
    return ReportDataError(hr, IID_IRowset, what);
}

int BindValue(sqlite3_stmt* stmt, int pos, const CDBValue& v) {
    switch (v.GetKind()) {
    case CDBValue::Kind::Integer: return sqlite3_bind_int64(stmt, pos, v.GetInteger());
    case CDBValue::Kind::Real: return sqlite3_bind_double(stmt, pos, v.GetReal());
    case CDBValue::Kind::Text:
        return sqlite3_bind_text64(stmt, pos, v.GetText().data(), v.GetText().size(),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    case CDBValue::Kind::Blob:
        if (v.GetBlob().empty())
            return sqlite3_bind_zeroblob(stmt, pos, 0);
        return sqlite3_bind_blob64(stmt, pos, v.GetBlob().data(), v.GetBlob().size(), SQLITE_TRANSIENT);
    case CDBValue::Kind::Null:
    case CDBValue::Kind::Ignore: break;
    }
    return sqlite3_bind_null(stmt, pos);
}

bool FitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// The value in its declared kind; false when that kind cannot hold it as stored.
bool ReadDeclared(sqlite3_stmt* stmt, int column, int stored, VARTYPE declared, VARIANT& out) {
    const bool isInteger = stored == SQLITE_INTEGER;
    const bool isNumber = isInteger || stored == SQLITE_FLOAT;
    const std::int64_t i = sqlite3_column_int64(stmt, column);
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
        out.boolVal = i != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case VT_R4: {
        if (!isNumber)
            return false;
        const double d = sqlite3_column_double(stmt, column);
        if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
            return false;
        out.vt = VT_R4;
        out.fltVal = static_cast<float>(d);
        return true;
    }
    case VT_R8:
    case VT_DATE:
        if (!isNumber)
            return false;
        out.vt = declared;
        out.dblVal = sqlite3_column_double(stmt, column);
        return true;
    case VT_BSTR:
        return false;  // text is read below, as stored
    default:
        return false;
    }
}

}  // namespace

C_Recordset::~C_Recordset() {
    Close();
}

void C_Recordset::Close() {
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_connection.reset();
    m_declared.clear();
    m_params.clear();
    m_onRow = false;
    m_empty = true;
}

HRESULT C_Recordset::Open(const CSession& session, std::string sql, std::vector<CDBValue> params) {
    Close();
    if (!session.IsOpen())
        return Fail(E_UNEXPECTED, "The session is not open.");
    sqlite3* db = session.Connection()->Handle();
    const char* tail = nullptr;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        return ReportSqliteError(db, rc, IID_ICommand, sql);
    if (stmt == nullptr)
        return ReportDataError(DB_E_NOCOMMAND, IID_ICommand, "The recordset has no statement.");
    if (tail && *tail) {
        sqlite3_stmt* next = nullptr;
        rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next) {
            sqlite3_finalize(stmt);
            return ReportDataError(DB_E_MULTIPLESTATEMENTS, IID_ICommand,
                                   "Only one statement may run at a time (" + sql + ")");
        }
    }
    const auto wanted = static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt));
    if (params.size() != wanted) {
        sqlite3_finalize(stmt);
        return ReportDataError(params.size() < wanted ? DB_E_PARAMNOTOPTIONAL : DB_E_BADORDINAL, IID_ICommand,
                               "The statement takes " + std::to_string(wanted) + " parameters, " +
                                   std::to_string(params.size()) + " were given (" + sql + ")");
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        rc = BindValue(stmt, static_cast<int>(i + 1), params[i]);
        if (rc != SQLITE_OK) {
            const HRESULT hr = ReportSqliteError(db, rc, IID_ICommand, sql);
            sqlite3_finalize(stmt);
            return hr;
        }
    }

    m_connection = session.Connection();
    m_stmt = stmt;
    m_text = std::move(sql);
    m_params = std::move(params);
    const int columns = sqlite3_column_count(m_stmt);
    for (int c = 0; c < columns; ++c)
        m_declared.push_back(KindOfDeclaredType(sqlite3_column_decltype(m_stmt, c)));
    const HRESULT hr = Step();
    if (FAILED(hr)) {
        Close();
        return hr;
    }
    m_empty = !m_onRow;
    ClearErrorInfo();
    return S_OK;
}

HRESULT C_Recordset::Step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_onRow = true;
        return S_OK;
    }
    m_onRow = false;
    if (rc == SQLITE_DONE) {
        // Past the last row the statement lets go of the file, so other programs
        // can write while the recordset stays open.
        sqlite3_reset(m_stmt);
        return S_OK;
    }
    const HRESULT hr = ReportSqliteError(m_connection->Handle(), rc, IID_IRowset, m_text);
    sqlite3_reset(m_stmt);
    return hr;
}

HRESULT C_Recordset::RunFromStart() {
    sqlite3_reset(m_stmt);
    const HRESULT hr = Step();
    if (SUCCEEDED(hr)) {
        m_empty = !m_onRow;
        ClearErrorInfo();
    }
    return hr;
}

HRESULT C_Recordset::MoveFirst() {
    if (!m_stmt)
        return Fail(ADO_E_OBJECTCLOSED, "The recordset is not open.");
    return RunFromStart();
}

HRESULT C_Recordset::MoveNext() {
    if (!m_stmt)
        return Fail(ADO_E_OBJECTCLOSED, "The recordset is not open.");
    if (!m_onRow)
        return Fail(ADO_E_NOCURRENTRECORD, "The recordset has no current row.");
    const HRESULT hr = Step();
    if (SUCCEEDED(hr))
        ClearErrorInfo();
    return hr;
}

long C_Recordset::GetFieldCount() const {
    return static_cast<long>(m_declared.size());
}

std::string C_Recordset::GetFieldName(long index) const {
    if (!m_stmt || index < 0 || index >= GetFieldCount())
        return std::string();
    const char* name = sqlite3_column_name(m_stmt, static_cast<int>(index));
    return name ? name : "";
}

HRESULT C_Recordset::GetFieldValue(const std::string& name, VARIANT* value) const {
    if (!m_stmt)
        return Fail(ADO_E_OBJECTCLOSED, "The recordset is not open.");
    for (long i = 0; i < GetFieldCount(); ++i)
        if (EqualsNoCase(GetFieldName(i), name))
            return GetFieldValue(i, value);
    return Fail(ADO_E_ITEMNOTFOUND, "The recordset has no field named " + name + ".");
}

HRESULT C_Recordset::GetFieldValue(long index, VARIANT* value) const {
    if (value == nullptr)
        return Fail(E_POINTER, "No variant to read the field into.");
    HRESULT hr = VariantClear(value);
    if (FAILED(hr))
        return Fail(hr, "The variant to read the field into cannot be cleared.");
    if (!m_stmt)
        return Fail(ADO_E_OBJECTCLOSED, "The recordset is not open.");
    if (index < 0 || index >= GetFieldCount())
        return Fail(ADO_E_ITEMNOTFOUND, "The recordset has no field " + std::to_string(index) + ".");
    if (!m_onRow)
        return Fail(ADO_E_NOCURRENTRECORD, "The recordset has no current row.");

    const int column = static_cast<int>(index);
    const int stored = sqlite3_column_type(m_stmt, column);
    if (stored == SQLITE_NULL) {
        value->vt = VT_NULL;
    } else if (!ReadDeclared(m_stmt, column, stored, m_declared[static_cast<std::size_t>(index)], *value)) {
        switch (stored) {
        case SQLITE_INTEGER: {
            const std::int64_t i = sqlite3_column_int64(m_stmt, column);
            if (FitsInt32(i)) {
                value->vt = VT_I4;
                value->lVal = static_cast<std::int32_t>(i);
            } else {
                value->vt = VT_I8;
                value->llVal = i;
            }
            break;
        }
        case SQLITE_FLOAT:
            value->vt = VT_R8;
            value->dblVal = sqlite3_column_double(m_stmt, column);
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
            const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
            BSTR bstr = BstrFromUtf8(std::string_view(text ? text : "", text ? bytes : 0));
            if (bstr == nullptr)
                return Fail(E_OUTOFMEMORY, "No memory for the text of field " + GetFieldName(index) + ".");
            value->vt = VT_BSTR;
            value->bstrVal = bstr;
            break;
        }
        default:
            return Fail(DISP_E_TYPEMISMATCH, "Field " + GetFieldName(index) + " holds a binary value.");
        }
    }
    ClearErrorInfo();
    return S_OK;
}
