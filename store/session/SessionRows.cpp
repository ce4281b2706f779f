/*
 * Shared row helpers of the session database. They cover the keyed table shapes, opening queries,
 * inserting rows (optionally only where parent rows exist, and clearing tested-with references
 * whose rows are gone), loading rows through a per-row callback, and reading or preparing column
 * values. CWriteTransaction either owns a transaction or joins the caller's, and only an owned one
 * is committed or aborted. The last group finds the rows that refer to a row, deletes a row with
 * them, and turns a refusal into words.
 */
#include "store/session/SessionRows.h"

#include "platform/base/Result.h"
#include "platform/data/DataSource.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/DBTypes.h"
#include "platform/data/TextFold.h"
#include "platform/ui/Prompter.h"
#include "store/core/KeyedTables.h"
#include "store/core/OleDbErrors.h"
#include "store/core/PassedOver.h"
#include "store/core/RecordText.h"
#include "store/core/References.h"

#include <iterator>

namespace sessionrows {

const std::vector<TableShape>& SessionTableShapes() {
    // Built once on first call: the keyed shapes from the references table, plus tblTraces keyed
    // by TraceID and tblTrayItems, with its listed columns, keyed by TrayItemID.
    static const std::vector<TableShape> shapes = KeyedTableShapes(
        ReferenceDatabase::Session,
        {{"tblTraces", {}, true, "TraceID"},
         {"tblTrayItems",
          {"TrayItemID", "TrayID", "ItemName", "ItemID", "PotencyID", "FilterID", "DosageID", "SessionID"},
          true,
          "TrayItemID"}});
    return shapes;
}

// A linear search of the shapes; a table not among them gives an empty key name.
std::string SessionKey(const std::string& table) {
    for (const TableShape& shape : SessionTableShapes())
        if (shape.name == table)
            return shape.key;
    return {};
}

HRESULT OpenQuery(const CDataSource& source, CSession& session, CCommand& command,
                  const std::string& sql, const std::vector<CDBValue>& params) {
    const HRESULT hr = session.Open(source);
    // The command is opened only on an open session; otherwise the session's failure is returned.
    return SUCCEEDED(hr) ? command.Open(session, sql, params) : hr;
}

HRESULT AddRow(const CDataSource& source, CSession& session, const std::string& table,
               const std::vector<CColumnValue>& values, std::int64_t& newKey) {
    // Reset first, so any failure leaves the caller's key at 0.
    newKey = 0;
    HRESULT hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = InsertRow(session, table, values, &newKey, SessionKey(table));
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

HRESULT AddRow(const CDataSource& source, CSession& session, const std::string& table,
               const std::vector<CColumnValue>& values, std::int64_t& newKey, const std::vector<CParentRow>& parents,
               std::size_t* missing) {
    newKey = 0;
    HRESULT hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = InsertChildRow(session, table, values, parents, &newKey, missing, SessionKey(table));
    // DB_E_NOTFOUND means a parent row is missing; it is left unshown for the caller to report in
    // its own words.
    if (FAILED(hr) && hr != DB_E_NOTFOUND)
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

namespace {

// The three columns of what a reading was tested with, in the order of CTestedWith.
constexpr const char* kTestedWithColumns[] = {"FilterID", "PotencyID", "DosageID"};

long* TestedWithId(CTestedWith& with, std::size_t i) {
    // Index 0 is the filter, 1 the potency and any other the dosage, matching kTestedWithColumns.
    return i == 0 ? &with.filterId : i == 1 ? &with.potencyId : &with.dosageId;
}

}  // namespace

HRESULT InsertTestedRow(const CSession& session, const char* table, const std::vector<CColumnValue>& values,
                        const std::vector<CParentRow>& parents, CTestedWith& with, CTestedWith& gone,
                        std::int64_t* newKey, std::size_t* missing) {
    // Cleared first, so on failure gone names nothing.
    gone = CTestedWith();
    // The parent tables, their keys and what names none come from the one table of
    // references.
    std::vector<CReferenceValue> references;
    // For each of the three columns, the matching reference of this table supplies the parent
    // table, its key and the current id. Its none text "NULL" becomes a NULL value; any other none
    // text is parsed as an integer, so "0" stores 0.
    for (std::size_t i = 0; i < std::size(kTestedWithColumns); ++i) {
        const std::string column = kTestedWithColumns[i];
        for (const Reference& reference : References(ReferenceDatabase::Session))
            if (table == std::string(reference.table) && column == reference.column) {
                const std::string none = reference.none;
                references.push_back({column, {reference.parent, reference.key, *TestedWithId(with, i)},
                                      none == "NULL" ? CDBValue::Null() : CDBValue::Integer(std::stoll(none))});
            }
    }
    // Anything but exactly one reference per column refuses the insert with a data error before
    // any row is written.
    if (references.size() != std::size(kTestedWithColumns))
        return ReportDataError(E_UNEXPECTED, IID_IRowsetChange,
                               std::string("The table of references names no filter, potency and dosage of ") + table +
                                   ".");
    std::vector<std::size_t> cleared;
    const HRESULT hr =
        InsertChildRow(session, table, values, parents, references, newKey, missing, &cleared, SessionKey(table));
    if (FAILED(hr))
        return hr;
    // Only after success: each cleared column moves its id into gone and zeroes it in with. A
    // cleared filter 7 gives gone.filterId 7 and with.filterId 0.
    for (const std::size_t i : cleared) {
        *TestedWithId(gone, i) = *TestedWithId(with, i);
        *TestedWithId(with, i) = 0;
    }
    return hr;
}

HRESULT AddTestedRow(const CDataSource& source, CSession& session, const char* table,
                     const std::vector<CColumnValue>& values, const std::vector<CParentRow>& parents,
                     CTestedWith& with, CTestedWith& gone, std::int64_t& newKey, std::size_t* missing) {
    newKey = 0;
    gone = CTestedWith();
    HRESULT hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = InsertTestedRow(session, table, values, parents, with, gone, &newKey, missing);
    if (FAILED(hr) && hr != DB_E_NOTFOUND)
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

HRESULT LoadRows(const CDataSource& source, const std::string& sql, const std::vector<CDBValue>& params,
                 const std::function<HRESULT(const CCommand& row)>& onRow, CPassedOver* passed,
                 DBORDINAL keyOrdinal) {
    HRESULT hr = S_OK;
    {
        CSession session;
        CCommand command;
        hr = OpenQuery(source, session, command, sql, params);
        if (SUCCEEDED(hr))
            hr = command.MoveFirst();
        for (; FetchContinues(hr); hr = command.MoveNext()) {
            // A row keyed 0 is skipped without calling onRow. Only a keyOrdinal other than 0
            // enables the check.
            if (keyOrdinal != 0 && Long(command, keyOrdinal) == 0) {
                // No window can hold this row by its key: passed over, never the
                // end of the list.
                if (passed)
                    passed->Add(command);
                continue;
            }
            const HRESULT rowResult = onRow(command);
            // Any callback result other than S_OK ends the load at once and is returned unshown,
            // and the passed-over rows are not reported.
            if (rowResult != S_OK)
                return rowResult;
        }
    }
    // Reached when FetchContinues no longer accepts the fetch result; a failure is shown here, and
    // anything else counts as the normal end.
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // Said once the query is done with the file.
    if (passed)
        passed->Say(source);
    return S_OK;
}

std::string Text(const CCommand& row, DBORDINAL ordinal, std::size_t widthChars) {
    return RecordText(row, ordinal, widthChars);
}

void Text(const CCommand& row, DBORDINAL ordinal, std::size_t widthChars, std::string& text) {
    ReadRecordText(row, ordinal, widthChars, text);
}

int Short(const CCommand& row, DBORDINAL ordinal) {
    std::int16_t value = 0;
    // Any status but DBSTATUS_S_OK, NULL included, reads as 0.
    return row.GetInt16(ordinal, value) == DBSTATUS_S_OK ? value : 0;
}

COleDateTime Date(const CCommand& row, DBORDINAL ordinal) {
    double value = 0;
    if (row.GetDouble(ordinal, value) != DBSTATUS_S_OK)
        value = 0;
    COleDateTime date(value);
    // Marked valid even when the column was NULL, so a NULL date loads as date value 0.
    date.SetStatus(COleDateTime::valid);
    return date;
}

std::string Cut(std::string_view text, std::size_t maxChars) {
    // The count is in characters, not bytes, through Utf8Truncate.
    return Utf8Truncate(text, maxChars);
}

CDBValue TextValue(std::string_view text, std::size_t maxChars) {
    return CDBValue::Text(Cut(text, maxChars));
}

CDBValue DateValue(const COleDateTime& date) {
    // An invalid date is written as NULL.
    return date.GetStatus() == COleDateTime::valid ? CDBValue::Real(date.m_dt) : CDBValue::Null();
}

CWriteTransaction::~CWriteTransaction() {
    // A transaction that was begun but not committed is rolled back when the object goes away; a
    // joined one is left alone.
    Abort();
}

HRESULT CWriteTransaction::Begin(const CDataSource& source) {
    // Aborting first means a second Begin drops any transaction this object still owns.
    Abort();
    HRESULT hr = m_session.Open(source);
    if (FAILED(hr))
        return hr;
    hr = m_session.StartTransaction();
    if (hr == XACT_E_XTIONEXISTS) {
        // The caller's transaction covers these writes; it decides their fate.
        ClearErrorInfo();
        // The object does not own the caller's transaction, so its Commit and Abort do nothing.
        m_own = false;
        return S_OK;
    }
    m_own = SUCCEEDED(hr);
    return hr;
}

HRESULT CWriteTransaction::Commit() {
    if (!m_own)
        return S_OK;
    // Cleared before committing, so a later Abort or the destructor never acts on this transaction
    // again.
    m_own = false;
    const HRESULT hr = m_session.Commit();
    if (FAILED(hr) && m_session.InTransaction()) {
        // The file stays as it was: the commit did not happen.
        const HRESULT keep = hr;
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);
        m_session.Abort();
        // The commit's error records are saved across the abort and put back, so the caller sees
        // why the commit failed rather than the abort's records.
        SetErrorRecords(std::move(records));
        return keep;
    }
    return hr;
}

void CWriteTransaction::Abort() {
    if (m_own && m_session.InTransaction())
        m_session.Abort();
    m_own = false;
}

namespace {

// "1 stored tray item was tested with it", "2 stored sessions were held by them".
std::string RefusingRows(const RowsTaken& rows) {
    // With refusing 1 and table tblTraces this gives "1 stored trace was tested with it"; 3 tray
    // items give "3 stored tray items were tested with it".
    const std::string table = rows.refusedBy->table;
    const bool one = rows.refusing == 1;
    std::string what;
    if (table == "tblTraces")
        what = one ? "trace was tested with it" : "traces were tested with it";
    else if (table == "tblTrayItems")
        what = one ? "tray item was tested with it" : "tray items were tested with it";
    else if (table == "tblSessions")
        what = one ? "session was held by them" : "sessions were held by them";
    else
        what = one ? "row names it" : "rows name it";
    return std::to_string(rows.refusing) + " stored " + what;
}

}  // namespace

void ShowFindFailure(HRESULT hr, const RowsTaken& rows, const std::string& subject) {
    // A write that gathers its failures says them once it has ended.
    if (rows.sharedIn.empty() || GatheringErrors()) {
        DisplayOLEDBErrorRecords(hr);
        return;
    }
    // Said in words: the rows a key names cannot be told apart, which is no fault
    // of the program to show records of.
    ClearErrorInfo();
    AfxMessageBox(SharedKeyText(rows, subject), MB_OK | MB_ICONEXCLAMATION);
}

HRESULT FindReferring(const CDataSource& source, const char* table, const char* keyColumn, long id, RowsTaken& rows) {
    // Reset first, so a closed source or a failure leaves no rows from an earlier call.
    rows = RowsTaken();
    if (!source.IsOpen())
        return E_INVALIDARG;
    CSession session;
    HRESULT hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = CReferringRows(ReferenceDatabase::Session)
                 .Find(session, table, std::string(keyColumn) + " = ?", {CDBValue::Integer(id)}, rows);
    return hr;
}

HRESULT DeleteRefusal(const CDataSource& source, const char* table, const char* keyColumn, long id, std::string& why) {
    why.clear();
    RowsTaken rows;
    const HRESULT hr = FindReferring(source, table, keyColumn, id, rows);
    // why stays empty unless a referring row refuses the delete; the search result is returned
    // either way.
    if (SUCCEEDED(hr) && rows.refusedBy != nullptr)
        why = RefusingRows(rows);
    return hr;
}

HRESULT DeleteWithReferring(const CDataSource& source, const char* table, const char* keyColumn, long id,
                            const std::string& refusal, const RowsTaken* asked, bool* changed) {
    if (changed != nullptr)
        *changed = false;
    if (!source.IsOpen())
        return E_INVALIDARG;   // nothing to delete from
    CSession session;
    HRESULT hr = session.Open(source);
    CReferringRows::Outcome outcome;
    if (SUCCEEDED(hr)) {
        // asked is handed on to Delete together with the condition "<keyColumn> = ?".
        outcome = CReferringRows(ReferenceDatabase::Session)
                      .Delete(session, table, std::string(keyColumn) + " = ?", {CDBValue::Integer(id)}, asked);
        hr = outcome.hr;
    }
    if (FAILED(hr)) {
        ShowFindFailure(hr, outcome.rows, refusal);
        return hr;
    }
    if (outcome.changed) {
        if (changed != nullptr)
            *changed = true;
        // S_FALSE together with *changed true tells a changed outcome apart from a refusal, which
        // also answers S_FALSE.
        return S_FALSE;
    }
    if (outcome.rows.refusedBy == nullptr)
        return S_OK;
    // Rows the file keeps name it: nothing was deleted.
    const std::string why = RefusingRows(outcome.rows);
    // Without a subject the refusal becomes DB_E_INTEGRITYVIOLATION and is shown as an error
    // record; with one it is a message to the user instead.
    if (refusal.empty()) {
        hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange, "It cannot be deleted: " + why + ".");
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    AfxMessageBox(refusal + " cannot be deleted: " + why + ".", MB_OK | MB_ICONINFORMATION);
    return S_FALSE;
}

}  // namespace sessionrows
