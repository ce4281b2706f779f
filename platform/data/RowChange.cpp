#include "platform/data/RowChange.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"

// Runs one row change with the caller's values bound where they are: they outlive
// the command, which runs once, so nothing is copied before SQLite takes the row.
class CRowWriter {
public:
    static HRESULT Run(const CSession& session, std::string sql, const std::vector<const CDBValue*>& values,
                       CCommand& command, DBROWCOUNT* rowsChanged) {
        HRESULT hr = command.Create(session);
        if (SUCCEEDED(hr))
            hr = command.SetText(std::move(sql));
        if (SUCCEEDED(hr))
            hr = command.LendParams(values);
        return SUCCEEDED(hr) ? command.Execute(rowsChanged) : hr;
    }
};

namespace {

void AppendQuotedName(std::string& out, const std::string& name) {
    out += '"';
    std::size_t from = 0;
    for (std::size_t quote; (quote = name.find('"', from)) != std::string::npos; from = quote + 1)
        out.append(name, from, quote + 1 - from) += '"';  // a quote inside a name is doubled
    out.append(name, from, std::string::npos) += '"';
}

// " WHERE EXISTS (SELECT 1 FROM parent WHERE key = ?) AND ...", the keys bound.
std::string ParentCondition(const std::vector<CParentRow>& parents, std::vector<CDBValue>& keys,
                            std::vector<const CDBValue*>& bound) {
    std::string sql;
    keys.reserve(parents.size());   // the bound keys stay where they are
    for (const CParentRow& parent : parents) {
        sql += sql.empty() ? " WHERE EXISTS (SELECT 1 FROM " : " AND EXISTS (SELECT 1 FROM ";
        AppendQuotedName(sql, parent.table);
        sql += " WHERE ";
        AppendQuotedName(sql, parent.keyColumn);
        sql += " = ?)";
        keys.push_back(CDBValue::Integer(parent.key));
        bound.push_back(&keys.back());
    }
    return sql;
}

// After a write that took no row: the first parent missing, named in an error
// record (DB_E_NOTFOUND), or S_OK when every one is there.
HRESULT ReportMissingParent(const CSession& session, const std::string& table,
                            const std::vector<CParentRow>& parents, std::size_t* missing) {
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const HRESULT hr = FindParentRow(session, parents[i]);
        if (FAILED(hr))
            return hr;
        if (hr == S_FALSE) {
            if (missing)
                *missing = i;
            return ReportDataError(DB_E_NOTFOUND, IID_IRowsetChange,
                                   "The " + table + " row was not written: " + parents[i].table + " holds no row whose " +
                                       parents[i].keyColumn + " is " + std::to_string(parents[i].key) + ".");
        }
    }
    return S_OK;
}

}  // namespace

HRESULT FindParentRow(const CSession& session, const CParentRow& parent) {
    std::string sql = "SELECT 1 FROM ";
    AppendQuotedName(sql, parent.table);
    sql += " WHERE ";
    AppendQuotedName(sql, parent.keyColumn);
    sql += " = ? LIMIT 1";
    CCommand command;
    HRESULT hr = command.Open(session, std::move(sql), {CDBValue::Integer(parent.key)});
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (FAILED(hr))
        return hr;
    return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT InsertChildRow(const CSession& session, const std::string& table, const std::vector<CColumnValue>& values,
                       const std::vector<CParentRow>& parents, std::int64_t* newKey, std::size_t* missing) {
    return InsertChildRow(session, table, values, parents, {}, newKey, missing, nullptr);
}

HRESULT InsertChildRow(const CSession& session, const std::string& table, const std::vector<CColumnValue>& values,
                       const std::vector<CParentRow>& parents, const std::vector<CReferenceValue>& references,
                       std::int64_t* newKey, std::size_t* missing, std::vector<std::size_t>* cleared) {
    if (newKey)
        *newKey = 0;
    if (cleared)
        cleared->clear();
    std::vector<const CDBValue*> bound;
    bound.reserve(values.size() + 3 * references.size() + parents.size());
    std::string sql = "INSERT INTO ";
    AppendQuotedName(sql, table);
    std::string marks;
    for (const CColumnValue& v : values) {
        if (v.value.GetKind() == CDBValue::Kind::Ignore)
            continue;
        sql += bound.empty() ? " (" : ", ";
        AppendQuotedName(sql, v.column);
        marks += bound.empty() ? "?" : ", ?";
        bound.push_back(&v.value);
    }
    // Each reference: its key where its row is, else its none, in this statement.
    std::vector<CDBValue> referenceKeys;
    referenceKeys.reserve(references.size());
    for (const CReferenceValue& reference : references) {
        sql += bound.empty() ? " (" : ", ";
        AppendQuotedName(sql, reference.column);
        marks += bound.empty() ? "CASE WHEN EXISTS (SELECT 1 FROM " : ", CASE WHEN EXISTS (SELECT 1 FROM ";
        AppendQuotedName(marks, reference.parent.table);
        marks += " WHERE ";
        AppendQuotedName(marks, reference.parent.keyColumn);
        marks += " = ?) THEN ? ELSE ? END";
        referenceKeys.push_back(CDBValue::Integer(reference.parent.key));
        bound.push_back(&referenceKeys.back());
        bound.push_back(&referenceKeys.back());
        bound.push_back(&reference.none);
    }
    if (bound.empty())
        return ReportDataError(E_INVALIDARG, IID_IRowsetChange, "A row that refers to others needs its columns.");
    std::vector<CDBValue> keys;
    sql += ") SELECT " + marks + ParentCondition(parents, keys, bound);

    CCommand command;
    DBROWCOUNT written = 0;
    HRESULT hr = CRowWriter::Run(session, std::move(sql), bound, command, &written);
    if (FAILED(hr))
        return hr;
    if (written == 0) {
        hr = ReportMissingParent(session, table, parents, missing);
        // Every parent there after all: another program added it since the write.
        return FAILED(hr) ? hr : ReportDataError(DB_E_NOTFOUND, IID_IRowsetChange,
                                                 "The " + table + " row was not written: its parent was missing.");
    }
    const std::int64_t rowid = command.GetLastInsertId();
    if (newKey)
        *newKey = rowid;
    if (cleared && !references.empty()) {
        // What the statement decided, as the row holds it (this connection's own
        // row, found by the rowid SQLite just gave it).
        std::string check = "SELECT ";
        std::vector<CDBValue> params;
        for (std::size_t i = 0; i < references.size(); ++i) {
            check += i == 0 ? "" : ", ";
            AppendQuotedName(check, references[i].column);
            check += " IS ?";
            params.push_back(CDBValue::Integer(references[i].parent.key));
        }
        check += " FROM ";
        AppendQuotedName(check, table);
        check += " WHERE rowid = ?";
        params.push_back(CDBValue::Integer(rowid));
        CCommand read;
        hr = read.Open(session, std::move(check), params);
        if (SUCCEEDED(hr))
            hr = read.MoveFirst();
        if (FAILED(hr))
            return hr;
        for (std::size_t i = 0; hr == S_OK && i < references.size(); ++i) {
            std::int32_t kept = 1;
            if (read.GetInt32(static_cast<DBORDINAL>(i + 1), kept) == DBSTATUS_S_OK && kept == 0)
                cleared->push_back(i);
        }
    }
    ClearErrorInfo();
    return S_OK;
}

HRESULT UpdateChildRow(const CSession& session, const std::string& table, const std::vector<CColumnValue>& values,
                       const std::string& keyColumn, std::int64_t key, const std::vector<CParentRow>& parents,
                       const std::string& guard, const std::vector<CDBValue>& guardValues, DBROWCOUNT* rowsChanged,
                       std::size_t* missing) {
    if (rowsChanged)
        *rowsChanged = 0;
    if (!session.IsOpen())
        return ReportDataError(E_UNEXPECTED, IID_IRowsetChange, "The session is not open.");
    std::vector<const CDBValue*> bound;
    bound.reserve(values.size() + parents.size() + guardValues.size() + 1);
    std::string sql = "UPDATE ";
    AppendQuotedName(sql, table);
    for (const CColumnValue& v : values) {
        if (v.value.GetKind() == CDBValue::Kind::Ignore)
            continue;
        sql += bound.empty() ? " SET " : ", ";
        AppendQuotedName(sql, v.column);
        sql += " = ?";
        bound.push_back(&v.value);
    }
    if (bound.empty()) {
        ClearErrorInfo();  // nothing to write
        return S_OK;
    }
    const CDBValue keyValue = CDBValue::Integer(key);
    std::vector<CDBValue> keys;
    const std::string condition = ParentCondition(parents, keys, bound);
    sql += condition.empty() ? " WHERE " : condition + " AND ";
    AppendQuotedName(sql, keyColumn);
    sql += " = ?";
    bound.push_back(&keyValue);
    if (!guard.empty()) {
        sql += " AND (" + guard + ")";
        for (const CDBValue& value : guardValues)
            bound.push_back(&value);
    }
    CCommand command;
    DBROWCOUNT written = 0;
    HRESULT hr = CRowWriter::Run(session, std::move(sql), bound, command, &written);
    if (FAILED(hr))
        return hr;
    if (rowsChanged)
        *rowsChanged = written;
    if (written == 0 && !parents.empty()) {
        hr = ReportMissingParent(session, table, parents, missing);
        if (hr != S_OK)
            return hr;
    }
    ClearErrorInfo();
    return S_OK;
}

HRESULT InsertRow(const CSession& session, const std::string& table,
                  const std::vector<CColumnValue>& values, std::int64_t* newKey) {
    if (newKey)
        *newKey = 0;
    std::vector<const CDBValue*> bound;
    bound.reserve(values.size());
    std::string sql = "INSERT INTO ";
    sql.reserve(64 + values.size() * 24);
    AppendQuotedName(sql, table);
    for (const CColumnValue& v : values) {
        if (v.value.GetKind() == CDBValue::Kind::Ignore)
            continue;
        sql += bound.empty() ? " (" : ", ";
        AppendQuotedName(sql, v.column);
        bound.push_back(&v.value);
    }
    if (bound.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        sql += ") VALUES (?";
        for (std::size_t i = 1; i < bound.size(); ++i)
            sql += ", ?";
        sql += ')';
    }

    CCommand command;
    const HRESULT hr = CRowWriter::Run(session, std::move(sql), bound, command, nullptr);
    if (FAILED(hr))
        return hr;
    if (newKey)
        *newKey = command.GetLastInsertId();
    return S_OK;
}

HRESULT UpdateRow(const CSession& session, const std::string& table,
                  const std::vector<CColumnValue>& values, const std::string& keyColumn,
                  std::int64_t key, DBROWCOUNT* rowsChanged) {
    return UpdateChildRow(session, table, values, keyColumn, key, {}, {}, {}, rowsChanged);
}
