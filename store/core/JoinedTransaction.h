// A transaction for a group of writes that belong together, on a session's
// connection: the one running there, which the writes then join, or its own.
#pragma once

#include "platform/base/Result.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"

#include <utility>
#include <vector>

class CJoinedTransaction {
public:
    explicit CJoinedTransaction(CSession& session) : m_session(session) {
        if (!session.TransactionRuns()) {
            m_hr = session.StartTransaction();
            m_own = SUCCEEDED(m_hr);
        }
    }
    ~CJoinedTransaction() {
        if (m_own && m_session.InTransaction())
            Abort();
    }
    CJoinedTransaction(const CJoinedTransaction&) = delete;
    CJoinedTransaction& operator=(const CJoinedTransaction&) = delete;

    HRESULT Started() const { return m_hr; }
    // Commits its own (a joined one is the caller's to end), or takes it back
    // when `hr` failed or `keep` is false; `hr`, with its error records, is returned.
    HRESULT End(HRESULT hr, bool keep = true) {
        if (!m_own)
            return hr;
        m_own = false;
        if (FAILED(hr) || !keep) {
            Abort();
            return hr;
        }
        return m_session.Commit();
    }

private:
    // The failure's records are what the caller shows, not the roll-back's.
    void Abort() {
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);
        m_session.Abort();
        SetErrorRecords(std::move(records));
    }

    CSession& m_session;
    HRESULT m_hr = S_OK;
    bool m_own = false;
};
