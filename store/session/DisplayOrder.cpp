/*
 * Decides which rows need a new DisplayOrder and writes those numbers in one transaction, which is
 * either committed whole or aborted.
 */
#include "store/session/DisplayOrder.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "store/core/OleDbErrors.h"
#include "store/session/SessionRows.h"

namespace displayorder {

bool NeedsWrite(const CCommand& row, std::size_t ordinal, long position) {
    std::int32_t stored = 0;
    // A NULL or unreadable value counts as needing a write; for example, at position 2 a stored 3
    // gives true and a stored 2 gives false.
    return row.GetInt32(ordinal, stored) != DBSTATUS_S_OK || stored != position;
}

HRESULT WriteDisplayOrders(const CDataSource& source, const std::string& table,
                           const std::string& keyColumn, const std::vector<Change>& changes) {
    // With no changes it returns S_OK without opening a transaction.
    if (changes.empty())
        return S_OK;
    sessionrows::CWriteTransaction transaction;
    CCommand command;
    HRESULT hr = transaction.Begin(source);
    if (SUCCEEDED(hr))
        hr = command.Create(transaction.Session());
    if (SUCCEEDED(hr))
        hr = command.SetText("UPDATE " + table + " SET DisplayOrder = ? WHERE " + keyColumn + " = ?");
    // One statement is rebound for each change; the loop stops at the first failure, and the abort
    // below then drops everything written before it.
    for (std::size_t i = 0; SUCCEEDED(hr) && i < changes.size(); ++i) {
        hr = command.BindInt64(1, changes[i].order);
        if (SUCCEEDED(hr))
            hr = command.BindInt64(2, changes[i].id);
        if (SUCCEEDED(hr))
            hr = command.Execute();
    }
    if (SUCCEEDED(hr))
        hr = transaction.Commit();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        transaction.Abort();
    }
    return hr;
}

}  // namespace displayorder
