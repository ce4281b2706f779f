#include "platform/data/SchemaCheck.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Connection.h"
#include "platform/data/DBTypes.h"
#include "platform/data/KeyRemake.h"
#include "platform/data/Session.h"

#include <sqlite3.h>

namespace {

// The kind of object the file names `name`: table, view, virtual or shadow (a
// virtual table's own storage).
constexpr const char* kObjectSql = "SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ? COLLATE NOCASE;";
// table_xinfo, not table_info: "SELECT *" gives generated columns too, in their
// place among the others, and table_info leaves them out of its list.
constexpr const char* kColumnsSql = "SELECT name, hidden FROM pragma_table_xinfo(?);";

std::string Quoted(const std::string& name) {
    std::string text = "\"";
    for (const char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

// Whether the columns read can be compared and sorted: a collation the file names
// and nobody registered fails the statement as it is prepared, before any row.
HRESULT CheckCollations(const CSession& session, const TableShape& table, std::string& problem) {
    sqlite3* db = session.Connection() ? session.Connection()->Handle() : nullptr;
    if (!db)
        return S_OK;
    for (const std::string& column : table.columns) {
        const std::string sql = "SELECT 1 FROM " + Quoted(table.name) + " WHERE 0 ORDER BY " + Quoted(column) + ";";
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
        sqlite3_finalize(statement);
        if (rc == SQLITE_OK)
            continue;
        if (sqlite3_extended_errcode(db) != SQLITE_ERROR_MISSING_COLLSEQ)
            return ReportDataError(E_FAIL, IID_ICommand, sqlite3_errmsg(db));
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(db, "main", table.name.c_str(), column.c_str(), nullptr, &collation, nullptr,
                                          nullptr, nullptr) != SQLITE_OK ||
            !collation)
            collation = "?";
        problem = table.name + " has the column " + column + " with the unknown collation " + collation;
        return DB_E_SCHEMAVIOLATION;
    }
    return S_OK;
}

// The shape of one table: S_OK, DB_E_NOTABLE or DB_E_SCHEMAVIOLATION with the
// problem, or the failure to read the schema.
// With `remake`, a key column that is there but not the INTEGER PRIMARY KEY is
// added to it rather than refused.
HRESULT CheckTable(const CSession& session, const TableShape& table, std::string& problem,
                   std::vector<KeyedTable>* remake) {
    CCommand object;
    HRESULT hr = object.Open(session, kObjectSql, {CDBValue::Text(table.name)});
    if (SUCCEEDED(hr))
        hr = object.MoveFirst();
    if (FAILED(hr))
        return hr;
    if (hr != S_OK) {
        if (table.optional)
            return S_OK;
        problem = "there is no table " + table.name;
        return DB_E_NOTABLE;
    }
    std::string type;
    object.GetString(1, type);
    object.Close();
    if (!EqualsNoCase(type, "table")) {
        problem = table.name + " is " + (EqualsNoCase(type, "view") ? "a view" : "a virtual table") + ", not a table";
        return DB_E_SCHEMAVIOLATION;
    }

    CCommand columns;
    hr = columns.Open(session, kColumnsSql, {CDBValue::Text(table.name)});
    std::vector<std::string> present;
    bool keyThere = false;
    for (hr = SUCCEEDED(hr) ? columns.MoveFirst() : hr; hr == S_OK; hr = columns.MoveNext()) {
        std::string name;
        std::int32_t hidden = 0;
        columns.GetString(1, name);
        columns.GetInt32(2, hidden);
        keyThere = keyThere || (!table.key.empty() && EqualsNoCase(name, table.key));
        // A generated column's value is the file's own expression, and no row can
        // be written into it: no table the programs read or write has one.
        if (hidden != 0) {
            problem = table.name + " has the " + (hidden == 1 ? "hidden" : "generated") + " column " + name +
                      " (its column " + std::to_string(present.size() + 1) + ")";
            return DB_E_SCHEMAVIOLATION;
        }
        present.push_back(std::move(name));
    }
    if (FAILED(hr))
        return hr;
    // Rows are read with "SELECT *" by position: the columns stand in their order.
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i < present.size() && EqualsNoCase(present[i], table.columns[i]))
            continue;
        problem = table.name + " does not have the column " + table.columns[i] + " as its column " +
                  std::to_string(i + 1);
        return DB_E_SCHEMAVIOLATION;
    }
    if (!table.key.empty()) {
        // Where the key column is not the table's rowid, its new rows get no key of
        // their own.
        bool alias = false;
        if (FAILED(hr = IsRowidKey(session, table.name, table.key, alias)))
            return hr;
        if (!alias && remake != nullptr && keyThere) {
            remake->push_back({table.name, table.key, table.autoincrement});
        } else if (!alias) {
            problem = table.name + " has no INTEGER PRIMARY KEY " + table.key;
            return DB_E_SCHEMAVIOLATION;
        }
    }
    return CheckCollations(session, table, problem);
}

}  // namespace

HRESULT CheckTableShapes(const CSession& session, const std::vector<TableShape>& tables, std::string& problem) {
    problem.clear();
    for (const TableShape& table : tables)
        if (const HRESULT hr = CheckTable(session, table, problem, nullptr); hr != S_OK)
            return hr;
    ClearErrorInfo();
    return S_OK;
}

HRESULT CheckAndKeyTableShapes(CSession& session, const std::vector<TableShape>& tables, std::string& problem,
                               std::vector<std::string>* remade) {
    problem.clear();
    if (remade)
        remade->clear();
    std::vector<KeyedTable> remake;
    for (const TableShape& table : tables)
        if (const HRESULT hr = CheckTable(session, table, problem, &remake); hr != S_OK)
            return hr;
    if (remake.empty()) {
        ClearErrorInfo();
        return S_OK;
    }
    return RemakeKeyTables(session, remake, problem, remade);
}
