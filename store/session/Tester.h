// Testers: the practitioners who run test sessions. CTester is one row of
// tblTesters; CTesterList holds all testers sorted by last and then first name and
// owns them. The session database owns one list and loads it first when it opens.
//
// Contract:
//  - Only the identifier, the names, the phones, the extension and the e-mail
//    address are kept in a record; Title and BillingRate stay in the table.
//  - AddTester stores each name cut to 50 characters while the returned record keeps
//    the names as given until the list is loaded again.
//  - UpdateTester changes the record only after the database took the change;
//    DeleteTester deletes the row (listed or not) and drops the listed tester only
//    once the row is gone; a tester stored sessions name is not deleted, the user
//    is told in words and S_FALSE answered. Failures are shown with the error
//    records.
//  - GetItemFromName compares the last name exactly, letter case included.
#pragma once

#include "platform/base/RecordList.h"
#include "platform/base/Types.h"

#include <string>

class CCommand;
class CSessionDatabase;

class CTester {
public:
    CTester();
    ~CTester();

    long GetId() const { return m_TesterID; }

    std::string m_EmailAddress;
    long m_TesterID = 0;   // 0 = not stored
    std::string m_Extension;
    std::string m_FirstName;
    std::string m_HomePhone;
    std::string m_LastName;
    std::string m_WorkPhone;
};

class CTesterList : public CRecordList<CTester> {
public:
    CTesterList();
    ~CTesterList() override;

    // Replaces the list with all testers: 0, or the open's or a fetch's failure
    // (shown) with the testers read before it; E_OUTOFMEMORY likewise.
    HRESULT LoadList(CSessionDatabase* db);
    // Inserts a tester and appends the record; null on failure (shown).
    CTester* AddTester(CSessionDatabase* db, const char* firstName, const char* lastName);
    // 1 when the row and then the record took the names; 0 when the tester is not
    // listed (no database access) or the statement failed (shown).
    int UpdateTester(CSessionDatabase* db, long testerId, const char* firstName, const char* lastName);
    // Deletes the row, then drops the listed tester. The statement's result; E_FAIL
    // without a database (nothing happens then).
    HRESULT DeleteTester(CSessionDatabase* db, long testerId);
    CTester* GetItemFromName(const std::string& name) const;

    // The nine columns of tblTesters in order, sorted by name.
    static const char* const kDefaultCommand;
};
