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

}  // namespace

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
    if (rowsChanged)
        *rowsChanged = 0;
    std::vector<const CDBValue*> bound;
    bound.reserve(values.size() + 1);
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
    if (!session.IsOpen())
        return ReportDataError(E_UNEXPECTED, IID_IRowsetChange, "The session is not open.");
    if (bound.empty()) {
        ClearErrorInfo();  // nothing to write
        return S_OK;
    }
    sql += " WHERE ";
    AppendQuotedName(sql, keyColumn);
    sql += " = ?";
    const CDBValue keyValue = CDBValue::Integer(key);
    bound.push_back(&keyValue);
    CCommand command;
    return CRowWriter::Run(session, std::move(sql), bound, command, rowsChanged);
}
