#include "platform/data/SchemaCheck.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"

namespace {

// The kind of object the file names `name`: table, view, virtual or shadow (a
// virtual table's own storage).
constexpr const char* kObjectSql =
    "SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ? COLLATE NOCASE;";
// table_xinfo, not table_info: "SELECT *" gives generated columns too, in their
// place among the others, and table_info leaves them out of its list.
constexpr const char* kColumnsSql = "SELECT name, hidden FROM pragma_table_xinfo(?);";

// The shape of one table: S_OK, DB_E_NOTABLE or DB_E_SCHEMAVIOLATION with the
// problem, or the failure to read the schema.
HRESULT CheckTable(const CSession& session, const TableShape& table, std::string& problem) {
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
    for (hr = SUCCEEDED(hr) ? columns.MoveFirst() : hr; hr == S_OK; hr = columns.MoveNext()) {
        std::string name;
        std::int32_t hidden = 0;
        columns.GetString(1, name);
        columns.GetInt32(2, hidden);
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
    return S_OK;
}

}  // namespace

HRESULT CheckTableShapes(const CSession& session, const std::vector<TableShape>& tables, std::string& problem) {
    problem.clear();
    for (const TableShape& table : tables)
        if (const HRESULT hr = CheckTable(session, table, problem); hr != S_OK)
            return hr;
    ClearErrorInfo();
    return S_OK;
}
