#include "store/item/ItemNameClaim.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/TextFold.h"

#include <utility>
#include <vector>

namespace {

// The range bounds name their collation: compared by the column's declared one
// (none on a file made by another tool), they would miss twins that lie outside
// the ranges of that order.
constexpr const char* kNamesBetweenSql =
    "SELECT IID, ItemName FROM tblITEM WHERE ItemName >= ? COLLATE NOCASE AND ItemName < ? COLLATE NOCASE "
    "AND ItemName = ? COLLATE NOCASEU AND IID <> ?;";
constexpr const char* kNamesFromSql =
    "SELECT IID, ItemName FROM tblITEM WHERE ItemName >= ? COLLATE NOCASE AND ItemName = ? COLLATE NOCASEU "
    "AND IID <> ?;";

}  // namespace

CItemNameClaim::~CItemNameClaim() {
    if (m_own && m_session.InTransaction())
        m_session.Abort();
}

HRESULT CItemNameClaim::Begin(const CDataSource& source, const std::string& name, long iid) {
    HRESULT hr = m_session.Open(source);
    if (FAILED(hr))
        return hr;
    // A transaction of the caller's covers the write.
    if (!m_session.TransactionRuns()) {
        hr = m_session.StartTransaction();
        m_own = SUCCEEDED(hr);
        if (FAILED(hr))
            return hr;
    }

    // The shipped name index orders by ASCII letters without case only: the names
    // that equal this one in any letter case lie in a few ranges of that order, so
    // only those are compared in full rather than every name of the table. On a
    // file whose index orders otherwise the ranges are found by reading the table.
    CCommand query;
    for (const NoCaseRange& range : NoCaseIndexRanges(name)) {
        std::vector<CDBValue> params{CDBValue::Text(range.from)};
        if (!range.to.empty())
            params.push_back(CDBValue::Text(range.to));
        params.push_back(CDBValue::Text(name));
        params.push_back(CDBValue::Integer(iid));
        hr = query.Open(m_session, range.to.empty() ? kNamesFromSql : kNamesBetweenSql, params);
        if (SUCCEEDED(hr))
            hr = query.MoveFirst();
        if (hr == S_OK || FAILED(hr))
            break;
    }
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;   // DB_S_ENDOFROWSET: the name is free
    std::int32_t holder = 0;
    std::string held;
    query.GetInt32(1, holder);
    query.GetString(2, held);
    return ReportDataError(DB_E_INTEGRITYVIOLATION, IID_ICommand,
                           StrFormat("UNIQUE constraint failed: tblITEM.ItemName (item %d is called '%s')",
                                     static_cast<int>(holder), held.c_str()));
}

HRESULT CItemNameClaim::Commit() {
    if (!m_own)
        return S_OK;
    m_own = false;
    const HRESULT hr = m_session.Commit();
    if (FAILED(hr) && m_session.InTransaction()) {
        // The commit did not happen: the writes go, the reason stays the record.
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);
        m_session.Abort();
        SetErrorRecords(std::move(records));
    }
    return hr;
}
