// Whole sessions: saving the session in progress with its traces and hold-tray
// contents, the unsaved-data prompt, New Session and Clear Session, loading an
// earlier session as the archive or into a viewer, opening the session viewer, and
// the main frame's session commands.
#include "anatomy/TestKeys.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "app/session/TraceCommands.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/mvc/MvcTransactionModel.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "store/core/OleDbErrors.h"
#include "store/session/SessionRows.h"
#include "widgets/CmdUI.h"

#include <QScopeGuard>

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <vector>

using sessionrows::TextValue;

namespace {

// The guard of a write of a session's notes: the row still holds the notes as
// this program last read or wrote them, exactly - its '?' the value as read
// (CDBValue::GetStored), compared by the database in the file's encoding and
// under the column's affinity, byte for byte whatever the column's collation.
constexpr const char* kNotesAsRead = "Notes IS ? COLLATE BINARY";

}  // namespace

// --- what readings were tested with ---------------------------------------------------------

namespace {

using sessionrows::CTestedWith;

// The tables whose rows a reading can be tested with, in the order of CTestedWith,
// with what the program calls such a row.
struct TestedWithTable {
    const char* table;
    const char* noun;
    long CTestedWith::*id;
};
constexpr TestedWithTable kTestedWithTables[] = {
    {"tblMitigatingFilters", "filter", &CTestedWith::filterId},
    {"tblPotencies", "potency", &CTestedWith::potencyId},
    {"tblDosages", "dosage", &CTestedWith::dosageId},
};

CTestedWith TestedWith(const CHoldTrayItem& item) { return {item.m_FilterID, item.m_PotencyID, item.m_DosageID}; }

// "1 trace", "2 hold tray items".
std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "2 traces and 1 hold tray item", from the non-zero counts.
std::string TracesAndTrayItems(std::size_t traces, std::size_t items) {
    std::string text;
    if (traces != 0)
        text = Counted(traces, "trace", "traces");
    if (items != 0)
        text += (text.empty() ? "" : " and ") + Counted(items, "hold tray item", "hold tray items");
    return text;
}

}  // namespace

std::string CSessionModel::HeldInSessionInProgress(const std::string& table, long id) const {
    const auto named = std::find_if(std::begin(kTestedWithTables), std::end(kTestedWithTables),
                                    [&](const TestedWithTable& t) { return table == t.table; });
    if (id == 0 || named == std::end(kTestedWithTables))
        return {};
    const auto names = [&](const CTestedWith& with) { return with.*(named->id) == id; };
    std::size_t traces = 0;
    for (const CMeasurementTrace* trace : m_Traces)
        traces += names(trace->TestedWith()) ? 1 : 0;
    if (m_pProbeTrace && names(m_pProbeTrace->TestedWith()))
        ++traces;
    std::size_t items = 0;
    if (m_pHoldTrayList)
        for (const CHoldTray* tray : *m_pHoldTrayList)
            for (const CHoldTrayItem* item : tray->m_Items)
                items += names(TestedWith(*item)) ? 1 : 0;
    if (traces + items == 0)
        return {};
    return TracesAndTrayItems(traces, items) + " of the session in progress " + (traces + items == 1 ? "was" : "were") +
           " tested with it";
}

struct CSessionModel::StoredWithout {
    std::size_t traces = 0;
    std::size_t trayItems = 0;
    std::vector<CTestedWith> gone;   // what each of them was stored without

    void Add(const CTestedWith& without, bool trace) {
        if (!without.Any())
            return;
        (trace ? traces : trayItems) += 1;
        gone.push_back(without);
    }
};

void CSessionModel::TellStoredWithout(const StoredWithout& without) const {
    if (without.gone.empty())
        return;
    // Each row once, by name as this program last read it.
    std::vector<std::string> rows;
    for (const TestedWithTable& t : kTestedWithTables) {
        std::vector<long> ids;
        for (const CTestedWith& gone : without.gone)
            if (const long id = gone.*(t.id); id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        for (const long id : ids) {
            std::string name;
            if (t.id == &CTestedWith::filterId && m_pFilterList)
                if (const CTestFilter* filter = m_pFilterList->GetItemFromId(id))
                    name = filter->m_DisplayName;
            if (t.id == &CTestedWith::potencyId && m_pPotencyList)
                if (const CPotency* potency = m_pPotencyList->GetItemFromId(id))
                    name = potency->m_DisplayName;
            if (t.id == &CTestedWith::dosageId && m_pDosageList)
                if (const CDosage* dosage = m_pDosageList->GetItemFromId(id))
                    name = dosage->m_DisplayName;
            rows.push_back(std::string("the ") + t.noun + (name.empty() ? " #" + std::to_string(id) : " '" + name + "'"));
        }
    }
    std::string list;
    for (std::size_t i = 0; i < rows.size(); ++i)
        list += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + rows[i];
    const bool one = rows.size() == 1;
    CTestKeysOff keysOff;
    // The rows may have been chosen here or have come with a loaded archive: the
    // words hold for both.
    AfxMessageBox("The session was stored. Another program deleted " + list + " that the session named, so " +
                      TracesAndTrayItems(without.traces, without.trayItems) + " " +
                      (without.traces + without.trayItems == 1 ? "was" : "were") + " stored without " +
                      (one ? "it" : "them") + ".",
                  MB_OK | MB_ICONEXCLAMATION);
}

// --- saving -----------------------------------------------------------------------------

int CSessionModel::SaveIfModified() {
    if (!m_bModified)
        return 1;
    int answer = IDCANCEL;
    {
        CTestKeysOff keysOff;
        answer = AfxMessageBox("The current test session has unsaved data. Do you want to save this session?",
                               MB_YESNOCANCEL);
    }
    if (answer != IDYES)
        return answer;
    // The session is saved to make way: notes typed here that the user keeps out
    // of its row go with it.
    m_bSaveEndsSession = true;
    const int saved = SaveSession();
    m_bSaveEndsSession = false;
    // A save that failed leaves data that is nowhere else: the caller must not go
    // on to discard it.
    return saved == 0 ? IDCANCEL : saved;
}

namespace {

// A save the file refused (a rule of its own, a full disk), said once its
// transaction has been rolled back: a failure of the disk or the file in its own
// words, which say what was kept; any other in the program's.
void TellSaveRefused(const CGatheredErrors& refused) {
    const std::string reason = refused.FirstReason();
    for (const HRESULT code : {DB_E_RESOURCELOCKED, STG_E_MEDIUMFULL, STG_E_READFAULT, STG_E_WRITEFAULT,
                               STG_E_DOCFILECORRUPT, DB_E_DATAOVERFLOW})
        if (const char* worded = GetWordedFailureText(code); worded != nullptr && reason == worded) {
            refused.ShowFirst();
            return;
        }
    CTestKeysOff keysOff;
    AfxMessageBox("The database refused to store the session" +
                      (reason.empty() ? std::string(".") : ": " + reason + (reason.back() == '.' ? "" : ".")) +
                      "\n\nThe session was not stored, and the database keeps what it held before. Its readings "
                      "and notes are still here, to be saved once the database takes them.",
                  MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

int CSessionModel::SaveSession() {
    CWaitCursor wait;
    // A session saved before keeps the date it was first saved with.
    if (m_TestSession.m_SessionID == 0)
        m_TestSession.m_Date = COleDateTime::GetCurrentTime();
    if (!FindViewerModel(0))
        return IDCANCEL;
    // The dialog shows the session's notes as one more view of them.
    int result = IDCANCEL;
    {
        CTestKeysOff keysOff;
        result = RunSessionSaveDialog(*this, m_TestSession);
    }
    if (result != IDOK)
        return result;

    // The notes go into the row only when they were changed here; stored notes that
    // another program changed, or that this program cannot show whole, are
    // replaced only when the user says so - asked before anything is written, and
    // asked at every save until the user says Yes. Notes another program changes
    // between that answer and the write are asked about again, once the
    // transaction that found them has ended: no box waits while it is open.
    const bool notesTyped = m_CurrentNotes.text && m_CurrentNotes.text->IsModified();
    bool writeNotes = false;
    bool savedBefore = false;
    CTestSession session;
    std::unordered_set<long> storedTraces;
    // A save refused because another program deleted what it needs is said once
    // its transaction has ended (declared before it, so run after it goes): no box
    // waits while it is open.
    m_NotStoredFor.clear();
    const auto tellNotStored = qScopeGuard([this] {
        if (!m_NotStoredFor.empty())
            TellSessionNotStored(std::exchange(m_NotStoredFor, {}));
    });
    // So is a write the file refuses: its failure is gathered, not shown, and said
    // once the transaction has been rolled back (unless a parent gone said it).
    CGatheredErrors refused(true);
    bool kept = false;
    const auto tellRefused = qScopeGuard([this, &refused, &kept] {
        refused.Stop();
        if (!kept && !refused.Reasons().empty() && m_NotStoredFor.empty())
            TellSaveRefused(refused);
    });
    sessionrows::CWriteTransaction transaction;
    for (;;) {
        NotesAnswer notes = m_TestSession.m_SessionID == 0 ? NotesAnswer::Replace : NotesAnswer::Keep;
        if (m_TestSession.m_SessionID != 0 && notesTyped)
            notes = AskReplaceNotes(m_TestSession.m_SessionID, m_CurrentNotes,
                                    m_bSaveEndsSession ? NotesRoad::SaveEnds : NotesRoad::SaveStays);
        if (notes == NotesAnswer::Cancel)
            return IDCANCEL;   // nothing stored: the session stays as it was
        writeNotes = notes == NotesAnswer::Replace;
        // Everything is written in one transaction on a copy of the record: a
        // failure anywhere leaves neither rows in the file nor a session id in memory.
        session = m_TestSession;
        session.m_Notes = GetSessionNotes(m_TestSession.m_SessionID);
        const HRESULT hr = transaction.Begin(m_dataSource);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return 0;
        }
        // The session saved before is saved into again: its row is updated, the
        // traces not in it yet are added and those no longer in memory (tidied away,
        // deleted) leave it. When it has been deleted meanwhile (in a session
        // viewer) everything is stored afresh.
        storedTraces.clear();
        if (session.m_SessionID != 0 && !LoadStoredTraceIds(session.m_SessionID, storedTraces))
            return 0;
        savedBefore = session.m_SessionID != 0;
        const int record = SaveSessionRecord(session, writeNotes || !savedBefore);
        if (record != kNotesChangedMeanwhile) {
            if (record == 0)
                return 0;
            break;
        }
        transaction.Abort();
        CStoredNotes now;
        if (FAILED(ReadStoredNotes(m_TestSession.m_SessionID, m_CurrentNotes.asRead, now)))   // shown
            return 0;
    }
    HRESULT hr = S_OK;

    // Keeps the newest full reading of each item and point (a trace cut short only
    // when there is no other); Undo brings the others back into memory, not into
    // this session.
    DeleteSuperfluousTraces();

    struct Stored {
        CMeasurementTrace* trace;
        long sessionId;
        long traceId;
    };
    std::vector<Stored> before;
    StoredWithout without;
    // The session's row is looked for once, in this transaction, for all its traces.
    CSessionTraceWriter traces;
    hr = traces.Begin(m_dataSource, session.m_SessionID);   // shown, but for a session gone
    if (hr == DB_E_NOTFOUND)
        m_NotStoredFor = "this session";
    bool written = SUCCEEDED(hr);
    for (CMeasurementTrace* trace : m_Traces) {
        if (!written)
            break;
        if (trace->m_TraceID != 0 && storedTraces.erase(trace->m_TraceID) != 0)
            continue;   // stored in this session by an earlier save; stored traces never change
        before.push_back({trace, trace->m_SessionID, trace->m_TraceID});
        trace->m_TraceID = 0;
        CTestedWith gone;
        written = SUCCEEDED(traces.Save(*trace, &gone));   // shown
        without.Add(gone, true);
    }
    // What is left of the earlier save is no longer in the session: the stored
    // session is the one in memory, each trace once.
    for (const long stale : storedTraces) {
        if (!written)
            break;
        hr = ExecuteSQL("DELETE FROM tblTraces WHERE TraceID = ?;", {CDBValue::Integer(stale)}, true);   // shown
        written = SUCCEEDED(hr);
    }
    // The trays hold what they hold now, in place of what an earlier save wrote.
    // What the session stored in a tray deleted since (no longer offered, so not in
    // memory) stays stored.
    if (written && savedBefore) {
        for (const CHoldTray* tray : *m_pHoldTrayList) {
            hr = ExecuteSQL("DELETE FROM tblTrayItems WHERE SessionID = ? AND TrayID = ?;",
                            {CDBValue::Integer(session.m_SessionID), CDBValue::Integer(tray->m_TrayID)},
                            true);   // shown
            written = SUCCEEDED(hr);
            if (!written)
                break;
        }
    }
    written = written && SaveTrayItems(session.m_SessionID, without);
    if (written) {
        hr = transaction.Commit();
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            written = false;
        }
    }
    if (!written) {
        transaction.Abort();
        for (const Stored& stored : before) {
            stored.trace->m_SessionID = stored.sessionId;
            stored.trace->m_TraceID = stored.traceId;
        }
        return 0;
    }
    // Stored: what follows is no part of the write.
    kept = true;
    refused.Stop();

    // The session in progress stays the one just saved, so that a later save (at
    // exit, say) adds to it what is new instead of storing everything again.
    m_TestSession = session;
    m_nClientID = static_cast<int>(session.m_PatientID);
    // The session's notes are in its row now: the next typing is a step of its own.
    // Notes the user chose not to put in place of the stored ones stay on screen,
    // unsaved, and the session with them; the stored notes stay known as they were
    // last read, so that the next save finds the other ones again and asks.
    const bool notesWritten = writeNotes || !savedBefore;
    const bool notesKept = notesTyped && !notesWritten;
    if (notesWritten) {
        const CDBValue stored = TextValue(session.m_Notes, kSessionTextWidth);
        m_CurrentNotes.stored = stored.GetText();
        m_CurrentNotes.asRead = stored;
    }
    if (m_CurrentNotes.text && !notesKept) {
        m_CurrentNotes.text->SetModified(false);
        m_CurrentNotes.text->EndStep();
    }
    Send<CAddSessionCmd>(nullptr, &m_TestSession);
    m_bModified = notesKept ? 1 : 0;
    TellStoredWithout(without);
    return 1;
}

// --- the notes of sessions -----------------------------------------------------------------

namespace {

std::string Text(const CNotesText& notes) { return notes.Text().toStdString(); }

}  // namespace

CSessionModel::CSessionNotes* CSessionModel::FindNotes(long sessionId) {
    if (sessionId == m_TestSession.m_SessionID)
        return &m_CurrentNotes;
    const auto found = m_StoredNotes.find(sessionId);
    return found == m_StoredNotes.end() ? nullptr : &found->second;
}

CSessionModel::CSessionNotes& CSessionModel::CurrentNotes(long sessionId, const std::string& listed) {
    CSessionNotes& notes = sessionId == m_TestSession.m_SessionID ? m_CurrentNotes : m_StoredNotes[sessionId];
    const bool fresh = !notes.text;
    if (fresh) {
        // A change of the session in progress's notes is unsaved data of the session.
        notes.text = std::make_unique<CNotesText>([this](CNotesText& changed) {
            if (&changed == m_CurrentNotes.text.get())
                m_bModified = 1;
        });
    }
    // What was typed and not written yet is the text; else the row's is, which
    // another program may have changed since it was read.
    if (sessionId == 0 || notes.text->IsModified())
        return notes;
    CStoredNotes now;
    const HRESULT hr = ReadStoredNotes(sessionId, notes.asRead, now);   // shown
    if (!(SUCCEEDED(hr) && now.found)) {
        if (!fresh)
            return notes;   // what was shown stays
        now.value = TextValue(listed, kSessionTextWidth);
        now.text = now.value.GetText();
    }
    if (fresh || now.changed) {
        notes.text->Load(QString::fromStdString(now.text));
        notes.stored = std::move(now.text);
        notes.asRead = std::move(now.value);
    }
    return notes;
}

void CSessionModel::ForgetUnshownNotes(long sessionId) {
    // A text the user kept out of the row goes with the last window showing it.
    const auto found = m_StoredNotes.find(sessionId);
    if (found != m_StoredNotes.end() && found->second.text->Views() == 0 &&
        (!found->second.text->IsModified() || found->second.text->IsKept()))
        m_StoredNotes.erase(found);
}

void CSessionModel::ForgetRowlessNotes(long sessionId) {
    // Nothing to write them to: they go with the last window showing them.
    if (CSessionNotes* notes = FindNotes(sessionId); notes && notes->text)
        notes->text->SetModified(false);
    ForgetUnshownNotes(sessionId);
}

void CSessionModel::LeaveSessionNotes() {
    // The notes of a session saved before stay its text, for the windows still
    // showing that session, as its row holds them: what was typed since the save
    // goes with the session left unsaved, as its traces do. A session never saved
    // takes its notes with it.
    if (const long savedId = m_TestSession.m_SessionID; savedId != 0 && m_CurrentNotes.text) {
        if (m_CurrentNotes.text->IsModified())
            m_CurrentNotes.text->Load(QString::fromStdString(m_CurrentNotes.stored));
        m_StoredNotes.insert_or_assign(savedId, std::move(m_CurrentNotes));
        m_CurrentNotes = {};
        ForgetUnshownNotes(savedId);
    } else if (m_CurrentNotes.text) {
        m_CurrentNotes.text->Load({});
    }
    m_CurrentNotes.stored.clear();
    m_CurrentNotes.asRead = {};
}

CNotesText* CSessionModel::ShowSessionNotes(long sessionId, const std::string& listed) {
    return CurrentNotes(sessionId, listed).text.get();
}

void CSessionModel::ReleaseSessionNotes(CNotesText* shown) {
    if (m_CurrentNotes.text.get() == shown)
        return;
    for (auto& [sessionId, notes] : m_StoredNotes)
        if (notes.text.get() == shown) {
            ForgetUnshownNotes(sessionId);
            return;
        }
}

std::string CSessionModel::GetSessionNotes(long sessionId, const std::string& listed) {
    std::string text = Text(*CurrentNotes(sessionId, listed).text);
    ForgetUnshownNotes(sessionId);
    return text;
}

void CSessionModel::SetSessionNotes(long sessionId, const std::string& text) {
    // No window shows more than the row keeps: the text holds it to the width.
    CurrentNotes(sessionId, {}).text->Replace(QString::fromStdString(text));
}

bool CSessionModel::WriteSessionNotes(long sessionId, HRESULT* failure) {
    // The session in progress's notes are part of it: its save stores them.
    if (sessionId == 0 || sessionId == m_TestSession.m_SessionID)
        return true;
    CSessionNotes* notes = FindNotes(sessionId);
    if (!notes || !notes->text || !notes->text->IsModified())
        return true;   // the row holds the text
    const CDBValue text = TextValue(Text(*notes->text), kSessionTextWidth);
    // Written only where the row still holds the notes this program last read or
    // wrote: another program's notes are never overwritten in silence. Asked
    // again when they change between the question and the write.
    DBROWCOUNT written = 0;
    bool found = true;
    do {
        switch (AskReplaceNotes(sessionId, *notes, NotesRoad::Viewer)) {
        case NotesAnswer::Cancel:
            if (failure)
                *failure = E_ABORT;
            return false;
        case NotesAnswer::Keep:
            // Kept on screen, unsaved, while a window shows them; every later write
            // finds the stored notes again and asks.
            notes->text->Keep();
            notes->text->EndStep();
            ForgetUnshownNotes(sessionId);
            return true;
        case NotesAnswer::Replace:
            break;
        }
        CSession dbSession;
        HRESULT hr = dbSession.Open(m_dataSource);
        if (SUCCEEDED(hr))
            hr = UpdateChildRow(dbSession, "tblSessions", {{"Notes", text}}, "SessionID", sessionId, {},
                                kNotesAsRead, {notes->asRead}, &written);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            if (failure)
                *failure = hr;
            return false;
        }
        if (written == 0) {
            CStoredNotes now;
            if (FAILED(ReadStoredNotes(sessionId, notes->asRead, now)))   // shown
                return false;
            found = now.found;
        }
    } while (written == 0 && found);
    // The row holds the text now, and the next typing is a step of its own. A row
    // that is gone has no place for it, which is said rather than passed over.
    notes->text->SetModified(false);
    notes->text->EndStep();
    notes->stored = text.GetText();
    notes->asRead = text;
    if (written == 0) {
        CTestKeysOff keysOff;
        AfxMessageBox(StrFormat("Another program deleted the session of %s since it was shown here, so its notes "
                                "could not be saved.",
                                SessionDateText(sessionId).c_str()),
                      MB_OK | MB_ICONEXCLAMATION);
    }
    ForgetUnshownNotes(sessionId);
    return true;
}

HRESULT CSessionModel::ReadStoredNotes(long sessionId, const CDBValue& asRead, CStoredNotes& now) {
    now = {};
    return sessionrows::LoadRows(m_dataSource,
                                 std::string("SELECT SessionID, Notes, ") + kNotesAsRead +
                                     " FROM tblSessions WHERE SessionID = ?;",
                                 {asRead, CDBValue::Integer(sessionId)}, [&](const CCommand& row) {
                                     // As stored first: a read as text may convert it.
                                     if (row.GetStoredValue(2, now.value) != DBSTATUS_S_OK)
                                         return E_OUTOFMEMORY;
                                     now.cut = row.GetString(2, now.text, kSessionTextWidth) == DBSTATUS_S_TRUNCATED;
                                     now.changed = sessionrows::Long(row, 3) == 0;
                                     now.found = true;
                                     return S_OK;
                                 });
}

bool CSessionModel::RowHoldsNotes(long sessionId, const std::string& shown) {
    bool holds = false;
    const HRESULT hr = sessionrows::LoadRows(
        m_dataSource, std::string("SELECT SessionID, ") + kNotesAsRead + " FROM tblSessions WHERE SessionID = ?;",
        {CDBValue::Text(shown), CDBValue::Integer(sessionId)}, [&holds](const CCommand& row) {
            holds = sessionrows::Long(row, 2) != 0;
            return S_OK;
        });   // shown
    return SUCCEEDED(hr) && holds;
}

CSessionModel::NotesAnswer CSessionModel::AskReplaceNotes(long sessionId, CSessionNotes& notes, NotesRoad road) {
    CStoredNotes now;
    if (FAILED(ReadStoredNotes(sessionId, notes.asRead, now)) || !now.found)   // shown
        return NotesAnswer::Replace;
    // The stored notes as this program shows them: what a write of them unchanged
    // would store. The database says whether that is what the row holds.
    const std::string shown = QString::fromStdString(now.text).toStdString();
    const CDBValue::Kind kind = now.value.GetKind();
    const bool whole = kind == CDBValue::Kind::Null || RowHoldsNotes(sessionId, shown);
    if (!now.changed && whole)
        return NotesAnswer::Replace;
    // Why they are not shown whole, as far as this program can tell.
    std::vector<std::string> why;
    if (!whole) {
        // Data is never also called text: bytes it cannot read as text are marked
        // in what is shown.
        if (kind == CDBValue::Kind::Blob)
            why.push_back(shown != now.text ? "stored as data, not as text (\xEF\xBF\xBD below marks what this "
                                              "program cannot read as text)"
                                            : "stored as data, not as text");
        else if (kind == CDBValue::Kind::Integer || kind == CDBValue::Kind::Real)
            why.push_back("stored as a number, not as text");
        else if (shown != now.text)
            why.push_back("stored as text this program cannot read whole (\xEF\xBF\xBD below marks what it cannot "
                          "read)");
        if (now.cut)
            why.push_back("longer than the " + std::to_string(kSessionTextWidth) + " characters this program shows");
        if (why.empty())
            why.push_back("stored in a form this program cannot show exactly");
    }
    std::string reasons;
    for (std::size_t i = 0; i < why.size(); ++i)
        reasons += (i == 0 ? "" : i + 1 == why.size() ? " and " : ", ") + why[i];
    std::string text = now.changed ? "Another program changed the notes of the session of " +
                                         SessionDateText(sessionId) + " since they were shown here." +
                                         (whole ? std::string() : " They are " + reasons + ".")
                                   : "The notes of the session of " + SessionDateText(sessionId) + " are " + reasons +
                                         ".";
    text += now.cut ? " The beginning of the notes stored now is shown below." : " The notes stored now are shown below.";
    text += "\n\nReplace them with the notes typed here? ";
    // What No and Cancel do where the question is asked.
    switch (road) {
    case NotesRoad::SaveStays:
        text += "No keeps the stored notes and saves the session without the notes typed here, which stay on the "
                "screen, unsaved: every later save asks again. Cancel saves nothing.";
        break;
    case NotesRoad::SaveEnds:
        text += "No keeps the stored notes and saves the session without the notes typed here: they are not saved. "
                "Cancel saves nothing and goes back to the session.";
        break;
    case NotesRoad::Viewer:
        text += "No keeps the stored notes and leaves the notes typed here unsaved, on the screen while a window "
                "shows them: every later save asks again. Cancel saves nothing and stays on this session.";
        break;
    }
    // The stored notes as this program reads them, in the box's scrolling area, so
    // that replacing them is a choice made knowing them.
    const std::string details = shown.empty() ? std::string("(no notes)") : shown + (now.cut ? "..." : "");
    int answer = IDCANCEL;
    {
        CTestKeysOff keysOff;
        answer = AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION, 0, details);
    }
    if (answer == IDYES) {
        // Replaced knowing them: the write goes through where the row still holds them.
        notes.asRead = std::move(now.value);
        return NotesAnswer::Replace;
    }
    return answer == IDNO ? NotesAnswer::Keep : NotesAnswer::Cancel;
}

std::string CSessionModel::SessionDateText(long sessionId) const {
    // As the viewers list it.
    if (sessionId == m_TestSession.m_SessionID)
        return m_TestSession.m_Date.Format("%x %X");
    for (const auto& viewer : m_ViewerModels)
        if (const CTestSession* listed = viewer->m_Sessions.GetItemFromId(sessionId))
            return listed->m_Date.Format("%x %X");
    return "#" + std::to_string(sessionId);
}

bool CSessionModel::LoadStoredTraceIds(long& sessionId, std::unordered_set<long>& traceIds) {
    bool found = false;
    HRESULT hr = sessionrows::LoadRows(m_dataSource, "SELECT SessionID FROM tblSessions WHERE SessionID = ?;",
                                       {CDBValue::Integer(sessionId)}, [&found](const CCommand&) {
                                           found = true;
                                           return S_OK;
                                       });   // shown
    if (FAILED(hr))
        return false;
    if (!found) {
        sessionId = 0;
        return true;
    }
    hr = sessionrows::LoadRows(m_dataSource, "SELECT TraceID FROM tblTraces WHERE SessionID = ?;",
                               {CDBValue::Integer(sessionId)}, [&traceIds](const CCommand& row) {
                                   traceIds.insert(sessionrows::Long(row, 1));
                                   return S_OK;
                               });   // shown
    return SUCCEEDED(hr);
}

bool CSessionModel::SaveTrayItems(long sessionId, StoredWithout& without) {
    for (CHoldTray* tray : *m_pHoldTrayList) {
        // Another program may have deleted the tray since this one read it: its row
        // comes back as a deleted tray, so that the items stored in it keep their
        // tray's name.
        if (!tray->m_Items.IsEmpty() && FAILED(KeepTrayRow(this, *tray)))   // shown
            return false;
        for (CHoldTrayItem* item : tray->m_Items) {
            // The tray items' one writer: an item is stored only where its session
            // and its tray are, checked in the same statement, and names only the
            // filter, potency and dosage whose rows are there then.
            const std::vector<CColumnValue> values = {
                {"TrayItemID", CDBValue::Ignore()},
                {"TrayID", CDBValue::Integer(item->m_TrayID)},
                {"ItemName", TextValue(item->m_ItemName, kTrayItemNameWidth)},
                {"ItemID", CDBValue::Integer(item->m_ItemID)},
                {"SessionID", CDBValue::Integer(sessionId)},
            };
            CSession dbSession;
            std::int64_t key = 0;
            std::size_t missing = 0;
            CTestedWith with = TestedWith(*item);
            CTestedWith gone;
            const HRESULT hr = sessionrows::AddTestedRow(m_dataSource, dbSession, "tblTrayItems", values,
                                                         {{"tblSessions", "SessionID", sessionId},
                                                          {"tblHoldTrays", "TrayID", item->m_TrayID}},
                                                         with, gone, key, &missing);   // shown, but for a parent gone
            if (hr == DB_E_NOTFOUND)
                m_NotStoredFor = missing == 0 ? std::string("this session")
                                              : "the hold tray '" + tray->m_DisplayName + "'";
            if (FAILED(hr))
                return false;
            // The item names what its row names.
            item->m_FilterID = with.filterId;
            item->m_PotencyID = with.potencyId;
            item->m_DosageID = with.dosageId;
            without.Add(gone, false);
        }
    }
    return true;
}

void CSessionModel::TellSessionNotStored(const std::string& what) {
    AfxMessageBox("Another program deleted " + what + " since it was shown here, so the session was not stored.",
                  MB_OK | MB_ICONEXCLAMATION);
}

int CSessionModel::SaveSessionRecord(CTestSession& session, bool writeNotes) {
    // The session's one writer: its row is stored only where its client and its
    // tester are, checked in the same statement.
    const CDBValue description = TextValue(session.m_Description, kSessionTextWidth);
    const CDBValue notes = writeNotes ? TextValue(session.m_Notes, kSessionTextWidth) : CDBValue::Ignore();
    std::vector<CParentRow> parents;
    if (session.m_PatientID != 0)
        parents.push_back({"tblPatients", "PatientID", session.m_PatientID});
    if (session.m_TesterID != 0)
        parents.push_back({"tblTesters", "TesterID", session.m_TesterID});
    std::size_t missing = 0;
    HRESULT hr = S_OK;
    if (session.m_SessionID != 0) {
        CSession dbSession;
        DBROWCOUNT written = 0;
        hr = dbSession.Open(m_dataSource);
        if (SUCCEEDED(hr))
            hr = UpdateChildRow(dbSession, "tblSessions",
                                {{"PatientID", CDBValue::Integer(session.m_PatientID)},
                                 {"TesterID", CDBValue::Integer(session.m_TesterID)},
                                 {"Description", description},
                                 {"Notes", notes}},
                                "SessionID", session.m_SessionID, parents, writeNotes ? kNotesAsRead : std::string(),
                                {m_CurrentNotes.asRead}, &written, &missing);
        if (SUCCEEDED(hr) && written == 0) {
            // Its row is there (read in this transaction): another program changed
            // the notes, and the session is not stored over them. The caller asks
            // about them once its transaction has ended.
            return kNotesChangedMeanwhile;
        }
        if (FAILED(hr) && hr != DB_E_NOTFOUND) {
            DisplayOLEDBErrorRecords(hr);   // said once the save's transaction has ended
            return 0;
        }
    } else {
        const std::vector<CColumnValue> values = {
            {"SessionID", CDBValue::Ignore()},
            {"PatientID", CDBValue::Integer(session.m_PatientID)},
            {"TesterID", CDBValue::Integer(session.m_TesterID)},
            {"Date", sessionrows::DateValue(session.m_Date)},
            {"Description", description},
            {"Notes", notes},
        };
        CSession dbSession;
        std::int64_t key = 0;
        hr = sessionrows::AddRow(m_dataSource, dbSession, "tblSessions", values, key, parents,
                                 &missing);   // shown, but for a parent gone
        if (SUCCEEDED(hr))
            session.m_SessionID = static_cast<long>(key);
        else if (hr != DB_E_NOTFOUND)
            return 0;
    }
    if (hr == DB_E_NOTFOUND) {
        // The client or tester the dialog showed is gone: said so once the save's
        // transaction has ended, and the next save offers those the file holds.
        const bool client = parents[missing].table == "tblPatients";
        const CClient* shownClient = m_pClientList->GetItemFromId(session.m_PatientID);
        const CTester* shownTester = m_pTesterList->GetItemFromId(session.m_TesterID);
        m_NotStoredFor =
            client ? "the client '" + (shownClient ? shownClient->m_LastName + ", " + shownClient->m_FirstName
                                                   : std::string()) + "'"
                   : "the tester '" + (shownTester ? shownTester->m_FirstName + " " + shownTester->m_LastName
                                                   : std::string()) + "'";
        LoadClientList();              // shown
        m_pTesterList->LoadList(this);   // shown
        return 0;
    }
    return 1;
}

// --- new and clear ----------------------------------------------------------------------

int CSessionModel::NewSession() {
    if (RefuseDuringProbeContact())
        return 0;
    if (m_pEncoderDevice)
        m_pEncoderDevice->StopMeasuring();
    const int cleared = ClearSession(1);
    if (m_pEncoderDevice && m_pEncoderDevice->IsOpen())
        StartTrace();
    return cleared == 1 ? 1 : 0;
}

int CSessionModel::ClearSession(int ask) {
    CWaitCursor wait;
    if (RefuseDuringProbeContact())
        return IDCANCEL;
    if (ask && SaveIfModified() == IDCANCEL)
        return IDCANCEL;
    // Notes typed since the last save go with the session, as its traces do: only
    // its save stores them.

    // The commands of the history point into the traces and hold trays that go now.
    GetOwnTransactionModel().Clear();

    m_pProbeTrace.reset();
    m_bTraceInProgress = false;
    m_bProbeLocked = false;
    m_ArchiveTraces.ClearList();
    m_nArchiveSessionID = 0;
    m_ReferenceTrace.ClearTrace();
    m_ReferenceTrace.m_Peak = m_ReferenceTrace.m_Hold = m_ReferenceTrace.m_Drop = 0;
    m_bShowReference = 0;

    m_pItemDisplay->ResetSpeedTest();
    ResetHoldTrays();
    ResetFilterSelection();
    m_pProtocolModel->ReselectProtocol();
    m_pProtocolModel->SwitchItemLinkOff();

    {
        CDeleteAllTracesCmd deleteAll(*this);   // not logged: gone for good
        deleteAll.Execute();
    }

    // The new session in progress starts before the windows are told, so that
    // they show its notes.
    InitTestSession(0, 0);

    Send<CLoadViewerArchiveListCmd>(nullptr);
    Send<CSelectSessionCmd>(nullptr, 0, 0);

    m_pMainWindow->SetTitle(LoadString(AFX_IDS_APP_TITLE));
    m_pItemDisplay->ClearHideSelections();
    m_bModified = 0;
    return 1;
}

void CSessionModel::OnUpdateSaveSession(CCmdUI* cmdUI) const { cmdUI->Enable(IsModified()); }

void CSessionModel::OnClearSession() {
    int answer = IDCANCEL;
    {
        CTestKeysOff keysOff;
        answer = AfxMessageBox("Clear all session data?", MB_YESNOCANCEL);
    }
    if (answer == IDYES)
        ClearSession(0);
}

void CSessionModel::OnUpdateClearSession(CCmdUI* cmdUI) const { cmdUI->Enable(m_bProbeContact == 0); }

bool CSessionModel::CheckSessionOnExit() {
    if (m_pEncoderDevice)
        m_pEncoderDevice->StopMeasuring();
    return !IsModified() || SaveIfModified() != IDCANCEL;
}

// --- archive and viewers ------------------------------------------------------------------

int CSessionModel::LoadArchiveSession(MvcDefObserver* sender, CSessionViewerModel* viewer, int sessionId,
                                      int restoreItems, int restoreHoldTrays, POSITION& firstTrace) {
    firstTrace = nullptr;
    if (!viewer || sessionId == 0)
        return 0;
    // Not cleared (a probe trace in progress beeps, or the save question was
    // cancelled) or not read (shown): the user has had the answer already.
    if (ClearSession(1) == IDCANCEL)
        return IDCANCEL;
    if (FAILED(m_ArchiveTraces.LoadList(this, sessionId, 0, false)))   // shown
        return IDCANCEL;
    firstTrace = m_ArchiveTraces.GetHeadPosition();
    if (!firstTrace)
        return 0;

    m_bRestoreItems = restoreItems;
    m_bRestoreHoldTrays = restoreHoldTrays;
    m_nArchiveSessionID = sessionId;
    m_pItemDisplay->ClearHideSelections();

    if (restoreItems) {
        std::vector<long> itemIds;
        std::unordered_set<long> seen;
        for (const CHoldTray* tray : viewer->m_HoldTrays)
            for (const CHoldTrayItem* item : tray->m_Items)
                if (seen.insert(item->m_ItemID).second)
                    itemIds.push_back(item->m_ItemID);
        m_pItemDisplay->LoadDisplayItemsFromIds(itemIds);
    }
    std::string notLoaded;
    if (restoreHoldTrays) {
        for (CHoldTray* tray : *m_pHoldTrayList)
            tray->m_Items.LoadList(this, sessionId, tray->m_TrayID);
        Send<CUpdateHoldTraysCmd>(nullptr);
        notLoaded = TrayItemsWithoutATray(sessionId);
        // The items are the session in progress's now, not stored with it yet:
        // Save Session stores them, and Exit asks about them.
        for (const CHoldTray* tray : *m_pHoldTrayList)
            if (!tray->m_Items.IsEmpty())
                m_bModified = 1;
    }

    m_pProtocolModel->LoadArchiveProtocol(m_ArchiveTraces);
    m_pItemDisplay->RefreshHoldTrayLists();
    m_bShowArchive = 1;

    const CTestSession* archive = viewer->m_Sessions.GetItemFromId(sessionId);
    const CClient* client = archive ? m_pClientList->GetItemFromId(archive->m_PatientID) : nullptr;
    if (archive && client) {
        m_pMainWindow->SetTitle(StrFormat("%s - Archive: %s (%s)", LoadString(AFX_IDS_APP_TITLE).c_str(),
                                          (client->m_FirstName + " " + client->m_LastName).c_str(),
                                          archive->m_Date.Format("%a %b %d, %Y %I:%M%p").c_str()));
        m_pMainWindow->BringToForeground();
    }

    Send<CLoadViewerArchiveListCmd>(sender);
    if (CSessionViewerModel* current = FindViewerModel(0)) {
        current->m_TestSession = (archive && client) ? *archive : CTestSession();
        current->SetShowArchive(nullptr, 1);
    }
    if (!notLoaded.empty()) {
        CTestKeysOff keysOff;
        AfxMessageBox("These hold tray items of the session were not loaded: their tray has been deleted since the "
                      "session was stored, so the session in progress has no tray for them.\n" +
                          notLoaded,
                      MB_OK | MB_ICONINFORMATION);
    }
    return 1;
}

std::string CSessionModel::TrayItemsWithoutATray(long sessionId) {
    CHoldTrayList stored;
    if (FAILED(stored.LoadSessionTrays(this, sessionId)))   // shown
        return {};
    std::string lines;
    for (const CHoldTray* tray : stored) {
        if (tray->m_Items.IsEmpty() || m_pHoldTrayList->GetItemFromId(tray->m_TrayID))
            continue;
        std::string items;
        for (const CHoldTrayItem* item : tray->m_Items)
            items += (items.empty() ? "" : ", ") + item->GetDisplayString(this);
        lines += "\n" + tray->m_DisplayName + ": " + items;
    }
    return lines;
}

int CSessionModel::SelectViewerSession(MvcDefObserver* sender, int viewerId, int sessionId) {
    CSessionViewerModel* viewer = FindViewerModel(viewerId);
    if (!viewer)
        return 0;
    viewer->m_nSelectedSessionId = sessionId;
    if (FAILED(viewer->m_Traces.LoadList(this, sessionId, 0, false)))   // shown
        return 0;
    viewer->m_HoldTrays.LoadSessionTrays(this, sessionId);   // shown
    Send<CSelectSessionCmd>(sender, viewerId, sessionId);
    return 1;
}
