// Test sessions: one meeting of a client with a tester on a date, with a description
// and notes; a row of tblSessions. Traces and tray items point to a session by its
// SessionID. CTestSessionList holds the sessions of one client, newest first, for the
// program's client and session selection and its session viewer. The library only
// reads and deletes session rows; the program inserts and updates them.
//
// Contract:
//  - A session carries an intrusive, non-atomic reference count (IRefCount) that
//    starts at 0; the Release that brings it from 1 to 0 deletes the session. A
//    session in a list belongs to the list, which deletes it directly whatever its
//    count; a holder of a listed session must not keep it past the list's next
//    clear or delete. Assignment copies the row's fields, never the count.
//  - LoadList orders by date, newest first; sessions of the same date come in the
//    order they were added. NULL identifiers load as 0, NULL texts as empty text, a
//    NULL date as the date value 0.
//  - DeleteSession deletes the row (listed or not) and drops the listed session only
//    once the row is gone; the session's traces and tray items are the caller's.
//  - Failures are shown with the error records.
#pragma once

#include "platform/base/OleDateTime.h"
#include "platform/base/RecordList.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <string>

class CSessionDatabase;

class IRefCount {
public:
    IRefCount() = default;
    virtual ~IRefCount();
    // A copy starts uncounted; assignment keeps the target's count.
    IRefCount(const IRefCount&) {}
    IRefCount& operator=(const IRefCount&) { return *this; }

    // The new count.
    virtual std::int32_t AddRef();
    // The new count; the object is deleted when it was 1 before.
    virtual std::int32_t Release();

    std::int32_t m_nRefCount = 0;
};

class CTestSession : public IRefCount {
public:
    CTestSession();   // identifiers 0, empty texts, the date now (whole seconds)
    ~CTestSession() override;
    CTestSession(const CTestSession&) = default;
    CTestSession& operator=(const CTestSession&) = default;

    long GetId() const { return m_SessionID; }

    long m_SessionID = 0;   // 0 = not stored
    long m_PatientID = 0;   // the client; 0 = none
    long m_TesterID = 0;    // the tester; 0 = none
    std::string m_Description;
    std::string m_Notes;
    COleDateTime m_Date;
};

class CTestSessionList : public CRecordList<CTestSession> {
public:
    CTestSessionList();
    ~CTestSessionList() override;

    // Replaces the list with the sessions of one client: 0; E_FAIL without a
    // database; the read failure (shown) with the sessions read before it.
    HRESULT LoadList(CSessionDatabase* db, long patientId);

    // The statement the list loads with; its parameter is the client.
    static const char* const kLoadCommand;
};
