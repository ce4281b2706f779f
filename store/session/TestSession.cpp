/*
 * Implements the counted base that deletes its object on the last release, a test session that
 * starts dated now, and the loading of one client's sessions. LoadList clears the list and runs
 * kLoadCommand with the client as its one parameter. Each row becomes a new session appended in
 * row order, so the list keeps the statement's newest-first date order.
 */
#include "store/session/TestSession.h"

#include "platform/base/Result.h"
#include "store/core/PassedOver.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"

#include <new>

namespace {

using namespace sessionrows;

constexpr std::size_t kTextWidth = 65534;   // Description and Notes

}  // namespace

IRefCount::~IRefCount() = default;

std::int32_t IRefCount::AddRef() {
    return ++m_nRefCount;
}

std::int32_t IRefCount::Release() {
    // The new count is kept in a local before the possible delete, so the return never reads the
    // freed object; only a count going from 1 to 0 deletes.
    const std::int32_t count = --m_nRefCount;
    if (count == 0)
        delete this;
    return count;
}

CTestSession::CTestSession() : m_Date(COleDateTime::GetCurrentTime()) {}

CTestSession::~CTestSession() = default;

// Sessions of one date come in the order they were added.
const char* const CTestSessionList::kLoadCommand =
    "SELECT SessionID, PatientID, TesterID, Date, Description, Notes FROM tblSessions "
    "WHERE PatientID = ? ORDER BY Date DESC, SessionID ASC";

CTestSessionList::CTestSessionList() : CRecordList<CTestSession>(10) {}
CTestSessionList::~CTestSessionList() = default;

HRESULT CTestSessionList::LoadList(CSessionDatabase* db, long patientId) {
    // The list is cleared before the database check, so a null database still leaves it empty.
    ClearList();
    if (!db)
        return E_FAIL;
    // The lambda builds a row's label from its date and its description cut to 50. A description
    // "Exam" gives "<date> (Exam)"; an empty one gives the date alone.
    CPassedOver passed("session", "sessions", "SessionID", [](const CCommand& row) {
        const std::string description = Text(row, 5, 50);
        const std::string date = Date(row, 4).Format("%x %X");
        return description.empty() ? date : date + " (" + description + ")";
    });
    return LoadRows(
        db->m_dataSource, kLoadCommand, {CDBValue::Integer(patientId)},
        [this](const CCommand& row) {
            // A failed allocation ends this row's callback with E_OUTOFMEMORY instead of throwing.
            auto* session = new (std::nothrow) CTestSession;
            if (!session)
                return E_OUTOFMEMORY;
            session->m_SessionID = Long(row, 1);
            session->m_PatientID = Long(row, 2);
            session->m_TesterID = Long(row, 3);
            session->m_Date = Date(row, 4);
            session->m_Description = Text(row, 5, kTextWidth);
            session->m_Notes = Text(row, 6, kTextWidth);
            AddToEnd(session);
            return S_OK;
        },
        &passed);
}

