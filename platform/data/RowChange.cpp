#include "platform/data/RowChange.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"

namespace {

std::string QuoteName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

HRESULT InsertRow(const CSession& session, const std::string& table,
                  const std::vector<CColumnValue>& values, std::int64_t* newKey) {
    if (newKey)
        *newKey = 0;
    std::string columns, marks;
    std::vector<CDBValue> bound;
    for (const CColumnValue& v : values) {
        if (v.value.GetKind() == CDBValue::Kind::Ignore)
            continue;
        if (!bound.empty()) {
            columns += ", ";
            marks += ", ";
        }
        columns += QuoteName(v.column);
        marks += "?";
        bound.push_back(v.value);
    }
    std::string sql = "INSERT INTO " + QuoteName(table);
    sql += bound.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + marks + ")";

    CCommand command;
    const HRESULT hr = command.Execute(session, sql, bound);
    if (FAILED(hr))
        return hr;
    if (newKey)
        *newKey = command.GetLastInsertId();
    return S_OK;
}

HRESULT UpdateRow(const CSession& session, const std::string& table,
                  const std::vector<CColumnValue>& values, const std::string& keyColumn,
                  std::int64_t key, DBROWCOUNT* rowsChanged) {
    if (rowsChanged)
        *rowsChanged = 0;
    std::string assignments;
    std::vector<CDBValue> bound;
    for (const CColumnValue& v : values) {
        if (v.value.GetKind() == CDBValue::Kind::Ignore)
            continue;
        if (!bound.empty())
            assignments += ", ";
        assignments += QuoteName(v.column) + " = ?";
        bound.push_back(v.value);
    }
    if (!session.IsOpen())
        return ReportDataError(E_UNEXPECTED, IID_IRowsetChange, "The session is not open.");
    if (bound.empty()) {
        ClearErrorInfo();  // nothing to write
        return S_OK;
    }
    const std::string sql = "UPDATE " + QuoteName(table) + " SET " + assignments + " WHERE " +
                            QuoteName(keyColumn) + " = ?";
    bound.push_back(CDBValue::Integer(key));
    CCommand command;
    return command.Execute(session, sql, bound, rowsChanged);
}
