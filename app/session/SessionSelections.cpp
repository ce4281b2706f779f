// Selections and notifications: each operation changes what it names and tells
// every observer but the sender with a notification command built on the stack.
#include "anatomy/TestKeys.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "app/session/TraceCommands.h"
#include "platform/base/Result.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "store/core/OleDbErrors.h"
#include "store/core/References.h"
#include "store/session/SessionRows.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The shared logic of the potency and dosage selections over their list.
template <class Cmd, class List>
void Select(CSessionModel& model, MvcDefObserver* sender, int& selected, const List& list, int index) {
    if (index == -1) {
        selected = -1;
        Cmd none(nullptr);
        model.NotifyObservers(sender, &none);
        return;
    }
    POSITION position = list.FindIndex(index);
    if (!position)
        return;
    selected = index;
    Cmd cmd(list.GetAt(position));
    model.NotifyObservers(sender, &cmd);
}

// One step up or down, kept within the list; nothing without a selection or with
// an empty list.
template <class Cmd, class List>
void Step(CSessionModel& model, MvcDefObserver* sender, int& selected, const List& list, int step) {
    if (selected < 0 || list.IsEmpty())
        return;
    selected = std::clamp(selected + step, 0, list.GetCount() - 1);
    Cmd cmd(list.GetAt(list.FindIndex(selected)));
    model.NotifyObservers(sender, &cmd);
}

}  // namespace

void CSessionModel::SelectPotency(MvcDefObserver* sender, int index) {
    Select<CSelectPotencyCmd>(*this, sender, m_nPotencyIndex, *m_pPotencyList, index);
}

void CSessionModel::SelectNextPotency(MvcDefObserver* sender) {
    Step<CSelectPotencyCmd>(*this, sender, m_nPotencyIndex, *m_pPotencyList, +1);
}

void CSessionModel::SelectPreviousPotency(MvcDefObserver* sender) {
    Step<CSelectPotencyCmd>(*this, sender, m_nPotencyIndex, *m_pPotencyList, -1);
}

void CSessionModel::SelectDosage(MvcDefObserver* sender, int index) {
    Select<CSelectDosageCmd>(*this, sender, m_nDosageIndex, *m_pDosageList, index);
}

void CSessionModel::SelectNextDosage(MvcDefObserver* sender) {
    Step<CSelectDosageCmd>(*this, sender, m_nDosageIndex, *m_pDosageList, +1);
}

void CSessionModel::SelectPreviousDosage(MvcDefObserver* sender) {
    Step<CSelectDosageCmd>(*this, sender, m_nDosageIndex, *m_pDosageList, -1);
}

void CSessionModel::SelectClient(MvcDefObserver* sender, int clientId, int viewerId) {
    Send<CSelectClientCmd>(sender, clientId, viewerId);
}

namespace {

}  // namespace

const CClient* CSessionModel::AddClient(MvcDefObserver* sender, const std::string& firstName,
                                        const std::string& lastName, int sex, COleDateTime birthdate) {
    const CClient* client = m_pClientList->AddClient(this, firstName.c_str(), lastName.c_str(), sex, birthdate);
    if (client)
        Send<CAddClientCmd>(sender, static_cast<int>(client->m_PatientID));
    return client;
}

void CSessionModel::DeleteClient(MvcDefObserver* sender, int clientId, const RowsTaken* asked) {
    if (!m_dataSource.IsOpen())
        return;   // nothing to delete from
    // Their report pages go with them (read first: the rows are gone after).
    const auto readSessions = [this, clientId](std::vector<long>& ids) {
        return SUCCEEDED(sessionrows::LoadRows(m_dataSource, "SELECT SessionID FROM tblSessions WHERE PatientID = ?;",
                                               {CDBValue::Integer(clientId)}, [&ids](const CCommand& row) {
                                                   ids.push_back(sessionrows::Long(row, 1));
                                                   return S_OK;
                                               }));   // a failure is shown
    };
    std::vector<long> sessions;
    if (!readSessions(sessions))
        return;
    // The user was told the client goes "and all of their sessions": nothing of
    // them may stay behind in the file, nor on the disk.
    bool changed = false;
    const HRESULT hr =
        sessionrows::DeleteWithReferring(m_dataSource, "tblPatients", "PatientID", clientId, {}, asked, &changed);
    if (changed) {
        // Deleted by another program while the questions waited: said, and they
        // leave the lists as a client deleted here does (their sessions still
        // stored, if any, are not this delete's); any other change keeps them.
        const CClient* client = m_pClientList->GetItemFromId(clientId);
        const std::string named = client ? " " + client->m_FirstName + " " + client->m_LastName : std::string();
        RowsTaken now;
        const bool gone =
            SUCCEEDED(sessionrows::FindReferring(m_dataSource, "tblPatients", "PatientID", clientId, now)) &&
            now.chosen.empty();
        {
            CTestKeysOff keysOff;
            AfxMessageBox(gone ? "Another program deleted the client" + named + " since it was shown here."
                               : "Another program changed what goes with the client" + named +
                                     " since you were asked, so nothing was deleted.",
                          MB_OK | MB_ICONINFORMATION);
        }
        if (!gone)
            return;
        std::vector<long> stored;
        if (!readSessions(stored))
            return;
        std::erase_if(sessions, [&stored](long sessionId) {
            return std::find(stored.begin(), stored.end(), sessionId) != stored.end();
        });
    }
    // A client whose rows could not be deleted (shown) stays in the views.
    if (FAILED(hr))
        return;
    RemoveReportFiles(sessions, m_TestSession.m_PatientID == clientId);
    bool inProgress = false;
    for (const long sessionId : sessions)
        ForgetDeletedArchive(sessionId);
    for (const long sessionId : sessions)
        if (KeepSessionInProgressUnsaved(sessionId))
            inProgress = true;
        else
            ForgetRowlessNotes(sessionId);
    m_pClientList->DeleteClient(clientId);
    Send<CDeleteClientCmd>(sender, clientId);
    if (inProgress) {
        CTestKeysOff keysOff;
        AfxMessageBox("The session in progress was one of the client's sessions deleted. Its readings and notes "
                      "are still in the main window, as a session not saved yet: save it, with a client, to keep "
                      "it.",
                      MB_OK | MB_ICONINFORMATION);
    }
}

std::string SessionGoneText(const std::string& shown) {
    return "Another program deleted " + shown + " since it was shown here.";
}

HRESULT CSessionModel::DeleteStoredSession(CTestSessionList& sessions, long sessionId, const RowsTaken* asked,
                                           const std::string& shown) {
    bool changed = false;
    HRESULT hr =
        sessionrows::DeleteWithReferring(m_dataSource, "tblSessions", "SessionID", sessionId, {}, asked, &changed);
    if (changed) {
        // Deleted by another program while the question waited: said, and it leaves
        // the lists as one deleted here does; any other change keeps it, said too.
        RowsTaken now;
        const bool gone =
            SUCCEEDED(sessionrows::FindReferring(m_dataSource, "tblSessions", "SessionID", sessionId, now)) &&
            now.chosen.empty();
        CTestKeysOff keysOff;
        AfxMessageBox(gone ? SessionGoneText(shown.empty() ? std::string("the session") : shown)
                           : std::string("Another program changed what goes with the session since you were asked, so "
                                         "nothing was deleted."),
                      MB_OK | MB_ICONINFORMATION);
        if (!gone)
            return S_FALSE;
        hr = S_OK;
    }
    if (hr == S_OK) {
        sessions.DeleteItemFromId(sessionId);
        RemoveReportFiles({sessionId}, false);
    }
    return hr;
}

bool CSessionModel::KeepSessionInProgressUnsaved(long deletedId) {
    if (deletedId == 0 || deletedId != m_TestSession.m_SessionID)
        return false;
    // The session in progress was deleted from the file, not from the screen: what
    // is shown stays, as a session not saved yet, which the next save stores afresh
    // and the exit asks about.
    m_TestSession.m_SessionID = 0;
    for (CMeasurementTrace* trace : m_Traces) {
        trace->m_SessionID = 0;
        trace->m_TraceID = 0;
    }
    m_CurrentNotes.stored.clear();
    m_CurrentNotes.asRead = {};
    m_bModified = 1;
    return true;
}

void CSessionModel::ForgetDeletedArchive(long deletedId) {
    if (deletedId == 0 || deletedId != m_nArchiveSessionID)
        return;
    // The archive was read from rows that are gone: the main window no longer
    // names it nor draws its traces.
    m_ArchiveTraces.ClearList();
    m_nArchiveSessionID = 0;
    if (CSessionViewerModel* current = FindViewerModel(0))
        current->m_TestSession = CTestSession();
    m_pMainWindow->SetTitle(LoadString(AFX_IDS_APP_TITLE));
    Send<CLoadViewerArchiveListCmd>(nullptr);
    NotifyObservers(nullptr, nullptr);
}

void CSessionModel::DeleteSession(MvcDefObserver* sender, int sessionId) {
    ForgetDeletedArchive(sessionId);
    if (KeepSessionInProgressUnsaved(sessionId)) {
        Send<CDeleteSessionCmd>(sender, sessionId);
        CTestKeysOff keysOff;
        AfxMessageBox("The session deleted was the session in progress. Its readings and notes are still in the "
                      "main window, as a session not saved yet: save it to keep it.",
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    ForgetRowlessNotes(sessionId);   // its row is gone
    Send<CDeleteSessionCmd>(sender, sessionId);
}

void CSessionModel::SetSensitivity(MvcDefObserver* sender, float sensitivity) {
    m_fSensitivity = sensitivity;
    m_bUseVollCal = 0;
    Send<CSetSensitivityCmd>(sender, sensitivity);
}

void CSessionModel::SetVollMode(MvcDefObserver* sender, int vollMode) {
    m_bUseVollCal = vollMode;
    Send<CUpdateVollModeCmd>(sender, vollMode);
}

void CSessionModel::TurnOnItemTest(MvcDefObserver* sender) { Send<CTurnOnItemTestCmd>(sender); }

void CSessionModel::SetItemFontName(MvcDefObserver* sender, const std::string& name) {
    m_strItemFontName = name;
    Send<CUpdateItemFontCmd>(sender);
}

void CSessionModel::SetItemFontSize(MvcDefObserver* sender, int size) {
    m_nItemFontSize = size;
    Send<CUpdateItemFontCmd>(sender);
}

void CSessionModel::SelectFilters(MvcDefObserver* sender) {
    bool chosen = false;
    {
        CTestKeysOff keysOff;
        chosen = RunFilterSelectDialog(*this);
    }
    if (chosen)
        NotifyFiltersChanged(sender);
}

void CSessionModel::NotifyFiltersChanged(MvcDefObserver* sender) { Send<CUpdateFiltersCmd>(sender); }

void CSessionModel::ReloadFilterList() {
    // The filters come back unmarked from the database; the marks the tester set stay.
    std::set<long> marked;
    for (const CTestFilter* filter : *m_pFilterList)
        if (filter->m_bActive)
            marked.insert(filter->GetId());
    // Looked at before the read, so a commit made meanwhile is read at the next look.
    m_filterListWatch.Changed(m_dataSource);
    m_pFilterList->LoadList(this);   // shown
    for (CTestFilter* filter : *m_pFilterList)
        filter->m_bActive = marked.count(filter->GetId()) ? 1 : 0;
}

bool CSessionModel::RefreshFilterList() {
    // A file not open has nothing to read: the list stays as it is.
    if (!m_dataSource.IsOpen() || !m_filterListWatch.Changed(m_dataSource))
        return false;
    ReloadFilterList();
    NotifyFiltersChanged(nullptr);
    return true;
}

void CSessionModel::ResetFilterSelection() {
    for (CTestFilter* filter : *m_pFilterList)
        filter->m_bActive = 0;
    Send<CUpdateFiltersCmd>(nullptr);
}

void CSessionModel::ResetHoldTrays() {
    m_pHoldTrayList->ClearAllHoldTrays();
    Send<CUpdateHoldTraysCmd>(nullptr);
}

void CSessionModel::UpdateMidiSettings(const MidiSettings& settings) {
    m_MidiSettings = settings;
    CUpdateMidiCmd cmd(*this, &m_MidiSettings);
    cmd.Execute();
}
