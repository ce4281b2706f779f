// Clients: the people being tested. CClient is one row of tblPatients; CClientList
// holds all clients sorted by last and then first name, letter case ignored (the
// database's order), and owns them. The session database owns one list and loads
// it when it opens.
//
// Contract:
//  - A new client has empty texts, zero numbers and a valid birth date of value 0.
//  - Texts are stored cut to their column's width in characters (FirstName 30,
//    LastName 50, ...); records read back hold what the database stored.
//  - The birth date is stored as a date value, never as text, so it reads back
//    exactly whatever the process locale.
//  - AddClient appends the client it read back; UpdateClient changes the record only
//    after the database took the change. Failures are shown with the error records.
//  - GetItemFromName compares the last name exactly, letter case included.
#pragma once

#include "platform/base/OleDateTime.h"
#include "platform/base/RecordList.h"
#include "platform/base/Types.h"
#include "store/core/TextWidths.h"

#include <memory>
#include <string>
#include <vector>

class CCommand;
class CSessionDatabase;

class CClient {
public:
    CClient();
    ~CClient();

    long GetId() const { return m_PatientID; }

    std::string m_Address;
    std::string m_City;
    std::string m_Country;
    std::string m_EmailAddress;
    std::string m_FaxNumber;
    std::string m_FirstName;
    std::string m_LastName;
    std::string m_PhoneNumber;
    std::string m_PostalCode;
    std::string m_StateOrProvince;
    long m_PatientID = 0;       // 0 = not stored
    int m_Sex = 0;              // the code the client dialog chooses
    COleDateTime m_Birthdate;   // value 0, valid
    long m_Weight = 0;
    long m_Height = 0;
};

// Column widths of tblPatients, in characters (store/core/TextWidths.h).
using ClientColumnWidth = widths::tblPatients;

class CClientList : public CRecordList<CClient> {
public:
    CClientList();
    ~CClientList() override;

    // Replaces the list with all clients: 0, or the open's or first fetch's failure
    // (shown) with the list empty; E_OUTOFMEMORY keeps the clients read so far.
    // A client still stored keeps its record, which takes the stored values; the
    // record of one no longer read leaves the list but lives on with the list, since
    // a window may still hold it while the list is read again.
    HRESULT LoadList(CSessionDatabase* db);
    // Inserts a client with these names, sex and birth date (other texts empty) and
    // appends the record read back; null on failure (shown), nothing appended.
    CClient* AddClient(CSessionDatabase* db, const char* firstName, const char* lastName, int sex,
                       COleDateTime birthdate);
    // 1 when the row and then the record took the new values; 0 when the client is
    // unknown (no database access) or the statement failed (shown).
    int UpdateClient(CSessionDatabase* db, long patientId, const char* firstName,
                     const char* lastName, int sex, COleDateTime birthdate);
    // Removes and deletes the listed client; 1 when there was one. The row is the
    // session database's business.
    int DeleteClient(long patientId);
    CClient* GetItemFromName(const std::string& name) const;

    // The fifteen columns of tblPatients in order, sorted by name.
    static const char* const kDefaultCommand;
    // Fills a client from a row of the default command's layout.
    static void FillFromRow(CClient& client, const CCommand& row);

private:
    std::vector<std::unique_ptr<CClient>> m_retired;   // left the list at a read (LoadList)
};
