// CCommand: one SQL statement on a session, with parameters bound by position and,
// for a query, the rowset it opens, read column by column by 1-based ordinal.
//
// Text and parameters: SetText takes one statement in SQLite's SQL (a closing ';'
// is fine, a second statement is refused with DB_E_MULTIPLESTATEMENTS) and drops
// the parameters bound before. Every '?' of the text needs a value before Execute
// or Open (else DB_E_PARAMNOTOPTIONAL); outside text always travels as a
// parameter, never inside the SQL. A parameter keeps its value until it is bound
// again, so a command runs many times with new values.
//
// Execute runs the statement to its end and reports the rows it changed. Open
// starts the query; MoveFirst and MoveNext then step through the rows, answering
// S_OK on a row and DB_S_ENDOFROWSET past the last one (MoveFirst runs the query
// again from the start). Close ends the rowset and keeps text and parameters.
//
// Column access, on the current row only: a getter returns the column's status -
// DBSTATUS_S_OK, DBSTATUS_S_ISNULL (the value is then 0 or empty),
// DBSTATUS_S_TRUNCATED (the text did not fit), DBSTATUS_E_CANTCONVERTVALUE,
// DBSTATUS_E_DATAOVERFLOW (number out of the type's range), DBSTATUS_E_BADACCESSOR
// (no such ordinal) or DBSTATUS_E_UNAVAILABLE (no current row). Lengths are bytes
// of the stored value (UTF-8 for text). A text read into a fixed buffer keeps what
// fits, less the terminating zero, cut on a character boundary.
//
// Every call that returns an HRESULT leaves one error record when it fails and
// clears the thread's error object when it succeeds.
//
// Cost: the compiled statement comes from the connection's kept statements and goes
// back there when the command gets other text, another session or is destroyed, so
// a command made per row does not compile its SQL per row. Parameter values are
// bound in place, without a copy.
#pragma once

#include "platform/base/Types.h"
#include "platform/data/Connection.h"
#include "platform/data/DBTypes.h"
#include "platform/data/DBValue.h"
#include "platform/data/SequentialStream.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CSession;

class CCommand {
public:
    CCommand() = default;
    ~CCommand();
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    // Attaches the command to a session (E_UNEXPECTED when it is not open).
    HRESULT Create(const CSession& session);
    HRESULT SetText(std::string sql);
    const std::string& GetText() const { return m_text; }

    // Shorthands: Create + SetText + Open / Execute, for statements without parameters.
    HRESULT Open(const CSession& session, std::string sql);
    HRESULT Execute(const CSession& session, std::string sql, DBROWCOUNT* rowsAffected = nullptr);
    // The same for a statement whose '?' take `params` in order.
    HRESULT Open(const CSession& session, std::string sql, const std::vector<CDBValue>& params);
    HRESULT Execute(const CSession& session, std::string sql, const std::vector<CDBValue>& params,
                    DBROWCOUNT* rowsAffected = nullptr);

    HRESULT SetParam(DBORDINAL ordinal, CDBValue value);  // "ignore" is refused: E_INVALIDARG
    HRESULT SetParams(const std::vector<CDBValue>& params);  // parameters 1..n, in order
    HRESULT BindInt32(DBORDINAL ordinal, std::int32_t value);
    HRESULT BindInt64(DBORDINAL ordinal, std::int64_t value);
    HRESULT BindDouble(DBORDINAL ordinal, double value);
    HRESULT BindText(DBORDINAL ordinal, std::string_view value);
    HRESULT BindBlob(DBORDINAL ordinal, const void* data, std::size_t size);
    HRESULT BindNull(DBORDINAL ordinal);
    // Binds the bytes read from the stream: all of them, or exactly `length`.
    HRESULT BindStream(DBORDINAL ordinal, ISequentialStream& stream,
                       std::optional<std::size_t> length = std::nullopt);
    void ClearParams();

    HRESULT Execute(DBROWCOUNT* rowsAffected = nullptr);
    HRESULT Open();
    void Close();
    bool IsOpen() const { return m_state != State::Closed; }

    HRESULT MoveFirst();
    HRESULT MoveNext();

    DBORDINAL GetColumnCount() const;
    std::string GetColumnName(DBORDINAL ordinal) const;
    DBSTATUS GetStatus(DBORDINAL ordinal) const;   // OK or ISNULL for a good ordinal on a row
    DBLENGTH GetLength(DBORDINAL ordinal) const;   // text/blob bytes, 8 for a number, 0 for NULL

    // Inline: a store reads tens of thousands of them when it opens.
    DBSTATUS GetInt32(DBORDINAL ordinal, std::int32_t& value) const { return ReadNarrow(ordinal, value); }  // "long"
    DBSTATUS GetInt16(DBORDINAL ordinal, std::int16_t& value) const { return ReadNarrow(ordinal, value); }  // "short"
    DBSTATUS GetInt64(DBORDINAL ordinal, std::int64_t& value) const;
    DBSTATUS GetDouble(DBORDINAL ordinal, double& value) const;      // also dates
    // Fixed buffer of bufferSize bytes, zero-terminated; *length = the full length.
    DBSTATUS GetText(DBORDINAL ordinal, char* buffer, std::size_t bufferSize,
                     DBLENGTH* length = nullptr) const;
    // The whole text, or its first maxChars characters (then TRUNCATED when cut).
    DBSTATUS GetString(DBORDINAL ordinal, std::string& value,
                       std::size_t maxChars = static_cast<std::size_t>(-1)) const;
    DBSTATUS GetBlob(DBORDINAL ordinal, std::vector<std::uint8_t>& value) const;
    // The value as the row holds it, of any type, NULL included (DBSTATUS_S_OK):
    // bound again, exactly that stored value (DBValue.h). Read it before any getter
    // reads the column of this row as text. DBSTATUS_E_CANTCONVERTVALUE when out
    // of memory.
    DBSTATUS GetStoredValue(DBORDINAL ordinal, CDBValue& value) const;
    // The same bytes where SQLite holds them, without a copy: valid until the command
    // moves, closes or reads that column of the row as text.
    DBSTATUS GetBlobView(DBORDINAL ordinal, std::span<const std::uint8_t>& value) const;
    // The value as stored, of its own kind and uncut (a text as its bytes, whatever
    // they are): what a write or a delete binds back to find the row as it was read.
    DBSTATUS GetValue(DBORDINAL ordinal, CDBValue& value) const;
    // A stream over a copy of the value (null for NULL); *length = its bytes.
    DBSTATUS GetStream(DBORDINAL ordinal, std::unique_ptr<ISequentialStream>& stream,
                       DBLENGTH* length = nullptr) const;

    // Key of the row the last INSERT on this connection added (its autonumber).
    std::int64_t GetLastInsertId() const;

    // Parameters 1..n become the values pointed at (none may be "ignore"), bound in
    // place, without a copy, at every run until parameters are set again: the
    // values must outlive those runs. A writer that runs one statement for many
    // rows lends its own values once and changes them between the runs.
    HRESULT LendParams(const std::vector<const CDBValue*>& values);

private:
    enum class State { Closed, BeforeFirst, OnRow, End };

    // A parameter: the command's own value, or one a row writer lends for the run.
    struct Param {
        CDBValue value;
        const CDBValue* lent = nullptr;
        bool set = false;
        const CDBValue& Get() const { return lent ? *lent : value; }
    };

    HRESULT CheckParam(DBORDINAL ordinal, const CDBValue& value) const;

    HRESULT Prepare();
    void ReleaseStatement();
    HRESULT BindParams();
    void KeepBoundValues();
    HRESULT Step(const GUID& iid);  // moves to the next row: S_OK / DB_S_ENDOFROWSET / failure
    void ResetStatement();
    // The value the current row holds in that column and its kind (SQLITE_INTEGER,
    // ...); false with the status when there is nothing to read.
    bool Column(DBORDINAL ordinal, sqlite3_value*& value, int& type, DBSTATUS& status) const;
    static std::string_view TextOf(sqlite3_value* value);
    void TakeColumns();
    bool QuickInteger(DBORDINAL ordinal, std::int64_t& out) const;
    DBSTATUS ReadInteger(DBORDINAL ordinal, std::int64_t& value) const;
    template <class Narrow>
    DBSTATUS ReadNarrow(DBORDINAL ordinal, Narrow& value) const;

    std::shared_ptr<CConnection> m_connection;
    std::string m_text;
    sqlite3_stmt* m_stmt = nullptr;
    // Values are bound without a copy, so the statement points into them: while a
    // rowset is open (MoveFirst runs it again) they must stay where they are.
    std::vector<Param> m_params;
    std::vector<Param> m_boundWhileOpen;  // the open rowset's values, once m_params changed under it
    State m_state = State::Closed;
    // The statement's columns, taken once per run: SQLite fixes them when the
    // statement starts (a changed schema makes it compile again then).
    DBORDINAL m_columns = 0;
    // Per column: declared with a type whose affinity keeps numbers as numbers.
    std::vector<bool> m_numericColumns;
    bool m_rowWaiting = false;  // BeforeFirst: Open has already stepped onto the first row
};

// The narrow reads take a value stored as an integer with nothing on the way but
// SQLite's three calls; everything else goes the whole way (ReadInteger).
template <class Narrow>
inline DBSTATUS CCommand::ReadNarrow(DBORDINAL ordinal, Narrow& value) const {
    std::int64_t v = 0;
    DBSTATUS status = DBSTATUS_S_OK;
    if (m_state == State::OnRow && ordinal != 0 && ordinal <= m_columns) {
        sqlite3_value* column = sqlite3_column_value(m_stmt, static_cast<int>(ordinal - 1));
        const int type = sqlite3_value_type(column);
        if (type == SQLITE_INTEGER)
            v = sqlite3_value_int64(column);
        else if (type == SQLITE_NULL)
            status = DBSTATUS_S_ISNULL;
        else
            status = ReadInteger(ordinal, v);
    } else {
        status = ReadInteger(ordinal, v);
    }
    value = 0;
    if (status != DBSTATUS_S_OK)
        return status;
    if (v < std::numeric_limits<Narrow>::min() || v > std::numeric_limits<Narrow>::max())
        return DBSTATUS_E_DATAOVERFLOW;
    value = static_cast<Narrow>(v);
    return status;
}
