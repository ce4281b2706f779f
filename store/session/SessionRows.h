// What every record class of the session store does the same way when it reads or
// writes a row, kept in one place: opening a query on a new session of a data
// source, reading a column the record-accessor way (a text by the stores' text
// rule, store/core/RecordText.h: cut to its column's width, empty only when NULL or
// empty; a number as 0 when it is NULL or unreadable), cutting a text to its
// column's width in characters, and a write transaction that joins the caller's
// when one is already running on the database.
//
// Contract: only LoadRows and AddRow show anything (the error records of a failed
// open, fetch or insert, but for a missing parent); everything else returns the
// layer's code and leaves the layer's error record for the caller to show.
#pragma once

#include "platform/base/OleDateTime.h"
#include "platform/base/Result.h"
#include "platform/base/Types.h"
#include "platform/data/Command.h"
#include "platform/data/DBValue.h"
#include "platform/data/RowChange.h"
#include "platform/data/SchemaCheck.h"
#include "platform/data/Session.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CDataSource;
class CPassedOver;
struct RowsTaken;

namespace sessionrows {

// The tables of a session database whose rows the programs hold by their keys (the
// tables other rows name, the traces and the tray items), each with its key; the
// tray items, read with "SELECT *", with their columns in order. The open checks
// them (store/core/KeyedTables.h).
const std::vector<TableShape>& SessionTableShapes();
// The key column of one of them, or empty.
std::string SessionKey(const std::string& table);

// Opens a session on the data source and the query on it, with `params` bound to
// its '?' in order. The command is on its first row (or past the end) afterwards.
HRESULT OpenQuery(const CDataSource& source, CSession& session, CCommand& command,
                  const std::string& sql, const std::vector<CDBValue>& params = {});

// Opens a session on the data source and adds the row to the table there, the new
// row's key in `newKey`, read back from its key column (SessionKey); a failure is
// shown with the error records and returned. The session stays open for reading the row back.
HRESULT AddRow(const CDataSource& source, CSession& session, const std::string& table,
               const std::vector<CColumnValue>& values, std::int64_t& newKey);
// The same for a row that refers to others (a trace to its session, a tray item to
// its session and tray, a session to its client and tester): added only where
// every parent row exists, checked in the same statement. DB_E_NOTFOUND when one
// does not, with `missing` its index in `parents`: nothing is added and nothing
// shown (the caller says so in its window's words); other failures are shown.
HRESULT AddRow(const CDataSource& source, CSession& session, const std::string& table,
               const std::vector<CColumnValue>& values, std::int64_t& newKey, const std::vector<CParentRow>& parents,
               std::size_t* missing = nullptr);

// What a trace or a tray item was tested with: the filter, potency and dosage rows
// it names (0 = none).
struct CTestedWith {
    long filterId = 0;
    long potencyId = 0;
    long dosageId = 0;
    bool Any() const { return filterId != 0 || potencyId != 0 || dosageId != 0; }
    bool operator==(const CTestedWith&) const = default;
};

// Inserts a trace's or tray item's row (`table`: tblTraces or tblTrayItems) as
// InsertChildRow does, its FilterID, PotencyID and DosageID from `with`, each only
// where its row is and else the column's none (store/core/References.h), decided
// in the same statement: another program may delete a filter between any look and
// the write, and the reading is kept all the same. `with` becomes what the row
// holds and `gone` what it names no more (0 for what was kept). Nothing is shown.
HRESULT InsertTestedRow(const CSession& session, const char* table, const std::vector<CColumnValue>& values,
                        const std::vector<CParentRow>& parents, CTestedWith& with, CTestedWith& gone,
                        std::int64_t* newKey = nullptr, std::size_t* missing = nullptr);
// The same on a new session of the data source, shown as AddRow shows.
HRESULT AddTestedRow(const CDataSource& source, CSession& session, const char* table,
                     const std::vector<CColumnValue>& values, const std::vector<CParentRow>& parents,
                     CTestedWith& with, CTestedWith& gone, std::int64_t& newKey, std::size_t* missing = nullptr);

// A fetch result that lets a row loop go on: success, or some columns not delivered.
inline bool FetchContinues(HRESULT hr) { return hr == S_OK || hr == DB_S_ERRORSOCCURRED; }

// The loading loop of every record list: opens the query and hands each row to
// onRow until the rows end or onRow answers anything but S_OK, which is then
// returned as it is. A row whose key (column keyOrdinal; 0: none) reads 0 - 0,
// NULL, not a 32-bit number: no window can hold it by its key - is passed over,
// never the end of the list; with `passed` it is noted there, and once the rows
// end the list says what it passed over (store/core/PassedOver.h). A failure to
// open the query or to fetch any row is shown with the error records and returned;
// the rows handed over stay handed. S_OK otherwise, also for no rows at all.
HRESULT LoadRows(const CDataSource& source, const std::string& sql, const std::vector<CDBValue>& params,
                 const std::function<HRESULT(const CCommand& row)>& onRow, CPassedOver* passed = nullptr,
                 DBORDINAL keyOrdinal = 1);

// The column's text, cut to widthChars characters (its column's width); empty for
// NULL.
std::string Text(const CCommand& row, DBORDINAL ordinal, std::size_t widthChars);
// The same, read straight into a record's member (no text made and moved per column).
void Text(const CCommand& row, DBORDINAL ordinal, std::size_t widthChars, std::string& text);
// A 32-bit column; 0 when NULL or not a 32-bit number. Inline: a session's load
// reads a dozen per trace.
inline long Long(const CCommand& row, DBORDINAL ordinal) {
    std::int32_t value = 0;
    return row.GetInt32(ordinal, value) == DBSTATUS_S_OK ? value : 0;
}
// A 16-bit column, sign-extended; 0 when NULL or not a 16-bit number.
int Short(const CCommand& row, DBORDINAL ordinal);
// A date column with status valid; a NULL date is the date value 0.
COleDateTime Date(const CCommand& row, DBORDINAL ordinal);

// The text cut to at most maxChars characters (a column's width).
std::string Cut(std::string_view text, std::size_t maxChars);
// A text column's value: the text cut to the column's width; empty text stays
// empty text, never NULL.
CDBValue TextValue(std::string_view text, std::size_t maxChars);
// A date column's value: the automation date, or NULL for a date that is not valid.
CDBValue DateValue(const COleDateTime& date);

// A transaction on the data source's connection for a group of writes that belong
// together. When the caller already runs a transaction on that database the writes
// simply become part of it, and Commit and Abort leave it to the caller.
class CWriteTransaction {
public:
    CWriteTransaction() = default;
    ~CWriteTransaction();   // aborts an own transaction still running
    CWriteTransaction(const CWriteTransaction&) = delete;
    CWriteTransaction& operator=(const CWriteTransaction&) = delete;

    HRESULT Begin(const CDataSource& source);
    HRESULT Commit();
    void Abort();
    const CSession& Session() const { return m_session; }

private:
    CSession m_session;
    bool m_own = false;
};

// Deletes the rows of `table` whose `keyColumn` is `id` with every row that refers
// to them (store/core/References.h), in one transaction (the caller's when one
// runs): all of it or nothing. A failure is shown. When stored rows the file keeps
// name the row (a tester their sessions name), nothing is deleted and the user is
// told in words, `refusal` first ("The dosage '1 drop'"): "... cannot be deleted:
// 2 stored traces were tested with it."; that answers S_FALSE (without `refusal`,
// a failure shown with the same reason).
// With `asked` (what FindReferring found for a question), only that: when the
// file holds other rows to take now, nothing is deleted, `changed` is set and
// S_FALSE answered (nothing is shown: the caller says it in its words).
HRESULT DeleteWithReferring(const CDataSource& source, const char* table, const char* keyColumn, long id,
                            const std::string& refusal = std::string(), const RowsTaken* asked = nullptr,
                            bool* changed = nullptr);
// Shows a failed find or delete of FindReferring or DeleteWithReferring: one
// refused for a key that more than one row holds in words, with `subject` as what
// was not deleted (SharedKeyText); any other with its error records.
void ShowFindFailure(HRESULT hr, const RowsTaken& rows, const std::string& subject);
// What that delete would take now, for a question to name. Nothing is shown.
HRESULT FindReferring(const CDataSource& source, const char* table, const char* keyColumn, long id, RowsTaken& rows);
// Why the file refuses that delete now, in the words above ("2 stored traces were
// tested with it"), or empty when it would go. Nothing is shown.
HRESULT DeleteRefusal(const CDataSource& source, const char* table, const char* keyColumn, long id, std::string& why);

}  // namespace sessionrows
