// A saved session's rows written with the SQLite API directly - the session row,
// the traces (their sample blocks as the program stores them) and the tray items,
// in one transaction - to set beside the program's SaveSession.
#pragma once

#include "store/session/MeasurementTrace.h"
#include "store/session/TraceData.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {

// Holds one read-write connection and three insert statements prepared once, which each Write
// reuses through bind, step and reset. Copying is deleted because the destructor finalizes the
// statements and closes the connection, and two owners would do that twice.
class SqliteSessionRows {
public:
    explicit SqliteSessionRows(const std::string& databasePath) {
        // Without SQLITE_OPEN_CREATE the file must already exist with its tables; NOMUTEX means
        // the connection is used from one thread at a time.
        sqlite3_open_v2(databasePath.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_prepare_v2(m_db,
                           "INSERT INTO tblSessions (PatientID, TesterID, Date, Description, Notes) VALUES (?,?,?,?,?)",
                           -1, &m_session, nullptr);
        sqlite3_prepare_v2(m_db,
                           "INSERT INTO tblTraces (SessionID, ItemString, PointString, ItemID, PointID, PotencyID, "
                           "DosageID, FilterID, Peak, Hold, \"Drop\", GridX, GridY, UncompressedSize, TraceData) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &m_trace, nullptr);
        sqlite3_prepare_v2(m_db,
                           "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, PotencyID, FilterID, DosageID, "
                           "SessionID) VALUES (?,?,?,?,?,?,?)",
                           -1, &m_item, nullptr);
    }
    ~SqliteSessionRows() {
        sqlite3_finalize(m_session);
        sqlite3_finalize(m_trace);
        sqlite3_finalize(m_item);
        sqlite3_close(m_db);
    }
    SqliteSessionRows(const SqliteSessionRows&) = delete;
    SqliteSessionRows& operator=(const SqliteSessionRows&) = delete;

    void Exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // Clears all three tables, so the next Write starts from a database with no sessions.
    void EmptySessions() { Exec("DELETE FROM tblSessions; DELETE FROM tblTraces; DELETE FROM tblTrayItems;"); }

    // One session of client 1 and tester 1 with these traces and `trayItems` items
    // of tray 1; false when a row was not written.
    bool Write(const std::vector<std::unique_ptr<CMeasurementTrace>>& traces, int trayItems) {
        // BEGIN IMMEDIATE takes the write lock at once, so every row of the session goes in under
        // one transaction and one commit.
        bool ok = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_bind_int(m_session, 1, 1);
        sqlite3_bind_int(m_session, 2, 1);
        sqlite3_bind_double(m_session, 3, 46000.5);
        // A length of 0 binds empty text, not NULL.
        sqlite3_bind_text(m_session, 4, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(m_session, 5, "", 0, SQLITE_STATIC);
        ok = ok && sqlite3_step(m_session) == SQLITE_DONE;
        sqlite3_reset(m_session);
        // Read after the session row's step; this id ties each trace and tray item to that
        // session.
        const sqlite3_int64 sessionId = sqlite3_last_insert_rowid(m_db);
        for (const auto& t : traces) {
            sqlite3_bind_int64(m_trace, 1, sessionId);
            sqlite3_bind_text(m_trace, 2, t->m_ItemString.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(m_trace, 3, t->m_PointString.c_str(), -1, SQLITE_STATIC);
            // Bound in this order to columns 4 to 13: m_ItemID goes to column 4 and m_GridY to
            // column 13, which leaves 14 and 15 for the block. Each long is cast to int.
            const long values[] = {t->m_ItemID, t->m_PointID, t->m_PotencyID, t->m_DosageID, t->m_FilterID,
                                   t->m_Peak,   t->m_Hold,    t->m_Drop,      t->m_GridX,    t->m_GridY};
            int column = 4;
            for (long value : values)
                sqlite3_bind_int(m_trace, column++, static_cast<int>(value));
            // SQLITE_STATIC tells SQLite not to copy, so `block` and the trace's strings must
            // outlive the step; `block` stays in scope until after the reset.
            const std::vector<std::uint8_t> block = EncodeTraceData(t->m_Samples.data(), t->m_Samples.size());
            // Column 14 gets the encoded block's size in bytes.
            sqlite3_bind_int(m_trace, 14, static_cast<int>(block.size()));
            sqlite3_bind_blob(m_trace, 15, block.data(), static_cast<int>(block.size()), SQLITE_STATIC);
            ok = ok && sqlite3_step(m_trace) == SQLITE_DONE;
            sqlite3_reset(m_trace);
        }
        for (int i = 0; i < trayItems; ++i) {
            sqlite3_bind_int(m_item, 1, 1);
            sqlite3_bind_text(m_item, 2, "Tray item", -1, SQLITE_STATIC);
            // Columns 3 to 6 all get the item's index, so the third item has 2 in each.
            for (int column = 3; column <= 6; ++column)
                sqlite3_bind_int(m_item, column, i);
            sqlite3_bind_int64(m_item, 7, sessionId);
            ok = ok && sqlite3_step(m_item) == SQLITE_DONE;
            sqlite3_reset(m_item);
        }
        // The && stops at the first false, so COMMIT is tried only when every step succeeded.
        return ok && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_session = nullptr;
    sqlite3_stmt* m_trace = nullptr;
    sqlite3_stmt* m_item = nullptr;
};

}  // namespace bench
