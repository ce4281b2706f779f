// Whether a query finds a row, for the checks that a row a write names is there.
#pragma once

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/DBTypes.h"
#include "platform/data/Session.h"

#include <vector>

// S_OK yes, S_FALSE no, else the failure.
inline HRESULT FindsRow(const CSession& session, const char* sql, const std::vector<CDBValue>& params) {
    CCommand query;
    HRESULT hr = query.Open(session, sql, params);
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    if (hr == DB_S_ENDOFROWSET)
        return S_FALSE;
    return FAILED(hr) ? hr : S_OK;
}
