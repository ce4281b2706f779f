/*
 * C_Recordset is a forward-only cursor over one prepared SQLite statement that it shares a
 * connection to. Open prepares the text, refuses a second statement, checks and binds the
 * parameters, records each column's declared kind and steps onto the first row. Step is the only
 * place that advances; it sets m_onRow and resets the statement at the end or on an error.
 * MoveFirst resets and steps again, MoveNext steps on from a row, and GetFieldValue converts a
 * column of the current row by its declared kind. Open, the moves and reads clear the error record
 * when they succeed.
 */
#include "platform/data/Recordset.h"

#include "platform/base/Strings.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/ResultMap.h"
#include "platform/data/Session.h"
#include "platform/data/StoredValue.h"

#include <sqlite3.h>

namespace {

HRESULT Fail(HRESULT hr, const std::string& what) {
    return ReportDataError(hr, IID_IRowset, what);
}

}  // namespace

C_Recordset::~C_Recordset() {
    Close();
}

void C_Recordset::Close() {
    // sqlite3_finalize accepts a null statement, so Close also runs on a recordset never opened.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_connection.reset();
    m_declared.clear();
    m_params.clear();
    m_onRow = false;
    // A closed recordset reads as both BOF and EOF.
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
    // The text after the first statement is prepared too: "SELECT 1; SELECT 2" yields a second
    // statement and is refused, while "SELECT 1; -- note" yields none and is kept.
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
        // With two '?' and one value given this is DB_E_PARAMNOTOPTIONAL; with three values it is
        // DB_E_BADORDINAL.
        return ReportDataError(params.size() < wanted ? DB_E_PARAMNOTOPTIONAL : DB_E_BADORDINAL, IID_ICommand,
                               "The statement takes " + std::to_string(wanted) + " parameters, " +
                                   std::to_string(params.size()) + " were given (" + sql + ")");
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] binds to position 1.
        rc = BindDBValue(stmt, static_cast<int>(i + 1), params[i]);
        if (rc != SQLITE_OK) {
            const HRESULT hr = ReportSqliteError(db, rc, IID_ICommand, sql);
            sqlite3_finalize(stmt);
            return hr;
        }
    }

    // State is taken only after every check passed, so a failed Open leaves the recordset closed.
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
    // BOF is fixed by the first step only, so it is true just when the query gave no rows.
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
    // After an error the statement is also reset, letting go of the file, and the recordset stands
    // at EOF.
    sqlite3_reset(m_stmt);
    return hr;
}

HRESULT C_Recordset::RunFromStart() {
    // sqlite3_reset keeps the bound values, so the query runs again with the same m_params.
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
    // Past the last row the statement has been reset, so stepping again would start over from the
    // first row; the move is refused instead.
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
    // The variant is cleared before the other checks, so it is left empty on each failure after
    // this point.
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
    // The stored type of this row's value decides, so a binary column holding text or NULL in a
    // row still reads.
    if (sqlite3_column_type(m_stmt, column) == SQLITE_BLOB)
        return Fail(DISP_E_TYPEMISMATCH, "Field " + GetFieldName(index) + " holds a binary value.");
    hr = VariantFromDBValue(DBValueFromColumn(m_stmt, column), m_declared[static_cast<std::size_t>(index)], value);
    if (FAILED(hr))
        return Fail(hr, "No memory for the text of field " + GetFieldName(index) + ".");
    ClearErrorInfo();
    return S_OK;
}
