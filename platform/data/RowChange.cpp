#include "platform/data/RowChange.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"

#include <sqlite3.h>

#include <optional>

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
    // The same for a statement with RETURNING: opened on its first row, if any.
    static HRESULT Open(const CSession& session, std::string sql, const std::vector<const CDBValue*>& values,
                        CCommand& command) {
        HRESULT hr = command.Create(session);
        if (SUCCEEDED(hr))
            hr = command.SetText(std::move(sql));
        if (SUCCEEDED(hr))
            hr = command.LendParams(values);
        return SUCCEEDED(hr) ? command.Open() : hr;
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

// What an insert reads back from the row it wrote, in the statement that writes
// it (RETURNING): the key column's value, and the values of `columns`.
struct ReadBack {
    std::string keyColumn;               // empty: the key is not read
    std::vector<std::string> columns;
    DBROWCOUNT written = 0;              // 0 or 1
    std::int64_t key = 0;
    std::vector<std::optional<std::int64_t>> values;   // of `columns`; none for NULL or not a number
};

// The savepoint that keeps an insert outside any transaction whole with its check.
constexpr const char* kSavepoint = "SAVEPOINT tovric_insert";
constexpr const char* kRelease = "RELEASE tovric_insert";
constexpr const char* kRollbackTo = "ROLLBACK TO tovric_insert";

// Runs the INSERT `sql` with RETURNING what `back` names and reads it. A row the
// table gave no key (another program rebuilt the table so that its key column no
// longer fills itself) is taken back, and the insert fails in words: nothing of it
// stays, whether a transaction of the caller's runs (which the caller then rolls
// back) or not (the insert and its taking back are one transaction of their own).
HRESULT InsertAndReadBack(const CSession& session, const std::string& table, std::string sql,
                          const std::vector<const CDBValue*>& bound, ReadBack& back) {
    std::string returning;
    if (!back.keyColumn.empty())
        AppendQuotedName(returning, back.keyColumn);
    for (const std::string& column : back.columns) {
        returning += returning.empty() ? "" : ", ";
        AppendQuotedName(returning, column);
    }
    sql += " RETURNING " + returning;
    const bool own = !session.TransactionRuns();
    CCommand savepoint;
    HRESULT hr = own ? savepoint.Execute(session, kSavepoint) : S_OK;
    if (FAILED(hr))
        return hr;
    CCommand command;
    hr = CRowWriter::Open(session, std::move(sql), bound, command);
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    bool keyless = false;
    if (hr == S_OK) {
        back.written = 1;
        DBORDINAL ordinal = 1;
        if (!back.keyColumn.empty())
            keyless = command.GetInt64(ordinal++, back.key) != DBSTATUS_S_OK;
        back.values.clear();
        for (std::size_t i = 0; i < back.columns.size(); ++i) {
            std::int64_t value = 0;
            if (command.GetInt64(ordinal++, value) == DBSTATUS_S_OK)
                back.values.emplace_back(value);
            else
                back.values.emplace_back();
        }
    }
    command.Close();
    if (SUCCEEDED(hr) && keyless) {
        back.written = 0;
        back.key = 0;
        if (!own) {
            // The row just written, the only one with its rowid: a key that can be
            // NULL is no primary key of a table WITHOUT ROWID, so the table has them.
            std::string undo = "DELETE FROM ";
            AppendQuotedName(undo, table);
            undo += " WHERE rowid = ?";
            CCommand taken;
            hr = taken.Execute(session, std::move(undo),
                               {CDBValue::Integer(sqlite3_last_insert_rowid(session.Connection()->Handle()))});
        }
        if (SUCCEEDED(hr))
            hr = ReportDataError(DB_E_SCHEMAVIOLATION, IID_IRowsetChange,
                                 "The " + table + " row was not written: the table gave it no " + back.keyColumn +
                                     " of its own. Another program may have rebuilt the table since this program "
                                     "opened the file; open the file again.");
    }
    if (own) {
        std::vector<ErrorRecord> records;
        if (FAILED(hr))
            GetErrorInfo(records);
        CCommand end;
        HRESULT ended = FAILED(hr) ? end.Execute(session, kRollbackTo) : S_OK;
        if (SUCCEEDED(ended))
            ended = end.Execute(session, kRelease);
        if (FAILED(ended) && session.TransactionRuns()) {
            // Not committed: nothing of it stays.
            std::vector<ErrorRecord> kept;
            GetErrorInfo(kept);
            sqlite3_exec(session.Connection()->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            SetErrorRecords(std::move(kept));
        }
        if (FAILED(hr))
            SetErrorRecords(std::move(records));
        else if (FAILED(ended))
            return ended;
    }
    if (FAILED(hr))
        return hr;
    ClearErrorInfo();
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
                       const std::vector<CParentRow>& parents, std::int64_t* newKey, std::size_t* missing,
                       const std::string& keyColumn) {
    return InsertChildRow(session, table, values, parents, {}, newKey, missing, nullptr, keyColumn);
}

HRESULT InsertChildRow(const CSession& session, const std::string& table, const std::vector<CColumnValue>& values,
                       const std::vector<CParentRow>& parents, const std::vector<CReferenceValue>& references,
                       std::int64_t* newKey, std::size_t* missing, std::vector<std::size_t>* cleared,
                       const std::string& keyColumn) {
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

    // What the statement decided, read from the row it wrote: its key, and whether
    // each reference names its row or none.
    ReadBack back;
    if (newKey)
        back.keyColumn = keyColumn;
    if (cleared)
        for (const CReferenceValue& reference : references)
            back.columns.push_back(reference.column);
    HRESULT hr = S_OK;
    CCommand command;
    if (back.keyColumn.empty() && back.columns.empty())
        hr = CRowWriter::Run(session, std::move(sql), bound, command, &back.written);
    else
        hr = InsertAndReadBack(session, table, std::move(sql), bound, back);
    if (FAILED(hr))
        return hr;
    if (back.written == 0) {
        hr = ReportMissingParent(session, table, parents, missing);
        // Every parent there after all: another program added it since the write.
        return FAILED(hr) ? hr : ReportDataError(DB_E_NOTFOUND, IID_IRowsetChange,
                                                 "The " + table + " row was not written: its parent was missing.");
    }
    if (newKey)
        *newKey = back.keyColumn.empty() ? sqlite3_last_insert_rowid(session.Connection()->Handle()) : back.key;
    for (std::size_t i = 0; cleared && i < back.values.size(); ++i)
        if (back.values[i] != references[i].parent.key)
            cleared->push_back(i);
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

HRESULT InsertRow(const CSession& session, const std::string& table, const std::vector<CColumnValue>& values,
                  std::int64_t* newKey, const std::string& keyColumn) {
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

    if (newKey && !keyColumn.empty()) {
        ReadBack back;
        back.keyColumn = keyColumn;
        const HRESULT hr = InsertAndReadBack(session, table, std::move(sql), bound, back);
        if (FAILED(hr))
            return hr;
        // The file's own trigger dropped the row as it was written.
        if (back.written == 0)
            return ReportDataError(DB_E_ERRORSOCCURRED, IID_IRowsetChange,
                                   "The " + table + " row was not written: the file dropped it as it was written.");
        *newKey = back.key;
        return S_OK;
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
