// Item-attribute-state links in memory. An item carries a state of an attribute when
// tblDESCR holds the row (IID, CID, CSID); a link exists at most once. CDescr is one
// link row and CDescrList an owning list of them. InsertDescr is the one writer of a
// single link row (through ReferringRows.h, which writes a link only where its item
// and state are in the file): a link the table holds already is passed over as the
// existing row, without a message.
#pragma once

#include "platform/base/RecordList.h"
#include "platform/base/Types.h"

#include <string>

class CItemDatabase;
class CDescrRecord;

class CDescr {
public:
    CDescr() = default;
    virtual ~CDescr() = default;
    CDescr(const CDescr&) = default;
    CDescr& operator=(const CDescr&) = default;   // all seven fields

    void FromRecord(const CDescrRecord& record);

    long m_IID = 0;
    long m_CID = 0;
    long m_CSID = 0;
    long m_SEQ = 0;   // sequence number: 0, or copied along
    std::string m_Notes;
    std::string m_TXT;
    double m_X = 0;
};

// Links are found by their three identifiers, never by one.
class CDescrList : public CRecordList<CDescr> {
public:
    CDescrList() : CRecordList<CDescr>(10) {}

    // Replaces the list with every link row, by IID: 0, DB_S_ENDOFROWSET for none,
    // or a failure (shown).
    HRESULT LoadList(CItemDatabase* db);
    CDescr* GetDescrFromId(long iid, long cid, long csid) const;
    // Removes and frees the first link with that triple (memory only).
    void DeleteDescr(long iid, long cid, long csid);
};

// Inserts the link row (IID, CID, CSID, X, TXT, Notes, SEQ; texts cut to their
// widths): S_OK; S_FALSE when the link exists already (passed over silently);
// DB_E_NOTFOUND, silently, when the file lacks the item or the state; a failure
// code after showing the error records. E_FAIL when the database is closed.
HRESULT InsertDescr(CItemDatabase* db, const CDescr& link);
