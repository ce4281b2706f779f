#include "store/item/ItemNameClaim.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"

#include <utility>
#include <vector>

CItemNameClaim::~CItemNameClaim() {
    if (m_own && m_session.InTransaction())
        m_session.Abort();
}

HRESULT CItemNameClaim::Begin(const CDataSource& source, const std::string& name, long iid) {
    HRESULT hr = m_session.Open(source);
    if (FAILED(hr))
        return hr;
    hr = m_session.StartTransaction();
    if (hr == XACT_E_XTIONEXISTS) {
        ClearErrorInfo();   // the caller's transaction covers the write
        hr = S_OK;
    } else {
        m_own = SUCCEEDED(hr);
    }
    if (FAILED(hr))
        return hr;

    CCommand query;
    hr = query.Open(m_session,
                    "SELECT IID, ItemName FROM tblITEM WHERE ItemName = ? COLLATE NOCASEU AND IID <> ?;",
                    {CDBValue::Text(name), CDBValue::Integer(iid)});
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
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
