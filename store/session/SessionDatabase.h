// CSessionDatabase: the session database session.mdb - clients, testers, test
// sessions with their traces, hold trays with their items, dosages, potencies and
// test filters, and the revision history. It owns the lists the programs keep for the
// whole run (testers, clients, potencies, dosages, test filters, hold trays), brings a
// file older than revision 6.0 up to date when it opens, and adds and deletes
// clients. Sessions and traces are loaded on demand through their own lists. The
// main program's session model derives from it.
//
// Contract:
//  - OpenDatabase opens the file (an empty path: the one the ini file names); when
//    that fails it says "Please open a new Tovric session database file in the
//    following dialog.", asks for a file once and answers the first failure when the
//    user cancels. Then it upgrades the file (UpdateFields) and loads the lists -
//    testers, clients, filters, dosages, potencies, hold trays - answering the hold
//    trays' result. Failures of the other loads are shown by the lists. A file whose
//    upgrade is due but cannot be made is closed again and the open fails (E_FAIL):
//    the program never writes into a file still in the old scale, where a later
//    upgrade would rescale what it wrote.
//  - IsValidDatabase accepts a file whose tables give every new row a key of its own
//    (a table another tool rebuilt is made so, every row kept: store/core/KeyedTables.h)
//    and whose tblSessions can be read, and tells the user why another is refused.
//  - The upgrade to revision 6.0 (UpdateFields, ConvertTraceRecords) runs when no
//    revision row says "6.0" and every revision is below 6. It holds the database's
//    write lock throughout; first it writes "<file>.backup", a verified byte-for-byte
//    copy of the file (an older backup is replaced only by a verified one); then it
//    converts every trace and records revision "6.0" in one transaction. A trace
//    whose sample block is missing or shorter than its size is left as it is and
//    reported once ("Unable to retrieve trace data from database."); the others are
//    converted all the same. Any other failure is shown and leaves the file exactly
//    as it was; the next open tries again.
//  - AddNewClient inserts the caller's record (which stays the caller's), gives it
//    its new PatientID and reloads the client list. A client is deleted with all
//    that goes with it through the table of references (store/core/References.h).
#pragma once

#include "store/core/AbstractDatabase.h"
#include "store/session/Client.h"
#include "store/session/Dosage.h"
#include "store/session/HoldTray.h"
#include "store/session/TestFilter.h"
#include "store/session/Tester.h"

#include <memory>

class C_Recordset;

class CSessionDatabase : public CAbstractDatabase {
public:
    CSessionDatabase();
    ~CSessionDatabase() override;

    HRESULT NewDatabase() override;   // nothing to do: 0
    HRESULT OpenDatabase(std::string path) override;
    bool IsValidDatabase(CDataSource& dataSource) override;
    std::string ReadOnlyText() const override {
        return "Error opening session database. Database file may be read-only.";
    }

    // FALSE when the revisions cannot be read or the upgrade failed (shown); TRUE
    // when there was nothing to do or the file is now at revision 6.0.
    bool UpdateFields();
    // Brings every trace from the old scale to the current one, in one transaction
    // (the caller's when one runs), passing over damaged traces (reported once).
    // TRUE when the conversion went through or there were no traces; FALSE on the
    // first failure (shown), nothing converted then.
    bool ConvertTraceRecords();

    HRESULT AddNewClient(CClient* client);
    HRESULT LoadClientList();
    POSITION GetFirstClientPos() const { return m_pClientList->GetHeadPosition(); }
    int GetClientCount() const { return m_pClientList->GetCount(); }
    // The client at position (advancing it) and its identifier; 0 and null for an
    // empty entry.
    void GetNextClient(POSITION& position, long& patientId, CClient*& client) const;
    // A filter from the current row of a recordset over tblMitigatingFilters (fields
    // FilterID, DisplayName, DisplayOrder, Description, BuiltIn), appended to the
    // filter list. Null when FilterID is 0 or not a 32-bit integer, and when a field
    // cannot be read (shown with the error records).
    CTestFilter* LoadNewFilterFromRecordset(C_Recordset* recordset);

    std::unique_ptr<CTesterList> m_pTesterList;
    std::unique_ptr<CClientList> m_pClientList;
    std::unique_ptr<CPotencyList> m_pPotencyList;
    std::unique_ptr<CDosageList> m_pDosageList;
    std::unique_ptr<CFilterList> m_pFilterList;
    std::unique_ptr<CHoldTrayList> m_pHoldTrayList;
};

// The file name of a database's backup copy: the path with ".backup" appended.
std::string SessionBackupPath(const std::string& databasePath);
