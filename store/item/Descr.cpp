/*
 * Loads item-attribute-state link rows from tblDESCR into an owning list and inserts single link
 * rows. LoadList reads every row in IID order, skips rows without a usable nonzero CID, and gives
 * every column that is not usable a zero or empty value. Lookup and removal walk the whole list
 * and compare all three identifiers. InsertDescr passes one link to InsertItemLinks and turns its
 * outcome into the codes the header lists.
 */
#include "store/item/Descr.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/TextFold.h"
#include "platform/data/Session.h"
#include "platform/ui/Feedback.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemRecords.h"
#include "store/item/ReferringRows.h"

#include <new>

void CDescr::FromRecord(const CDescrRecord& record) {
    m_IID = record.m_IID.Usable() ? record.m_IID.value : 0;
    m_CID = record.m_CID.Usable() ? record.m_CID.value : 0;
    m_CSID = record.m_CSID.Usable() ? record.m_CSID.value : 0;
    m_SEQ = record.m_SEQ.Usable() ? record.m_SEQ.value : 0;
    m_X = record.m_X.Usable() ? record.m_X.value : 0;
    m_Notes = record.m_Notes.Usable() ? record.m_Notes.value : std::string();
    m_TXT = record.m_TXT.Usable() ? record.m_TXT.value : std::string();
}

HRESULT CDescrList::LoadList(CItemDatabase* db) {
    CWaitCursor wait;
    // The list is cleared before the database is checked, so a closed database leaves it empty.
    ClearList();
    if (db == nullptr || !db->IsOpen())
        return E_FAIL;
    CSession session;
    CCommand command;
    HRESULT hr = session.Open(db->m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, "SELECT * FROM tblDESCR ORDER BY IID;");
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    const HRESULT first = command.MoveFirst();
    CDescrRecord record;
    for (hr = first; hr == S_OK; hr = command.MoveNext()) {
        record.ClearRecord();
        record.GetRow(command);
        if (!record.m_CID.Usable() || record.m_CID.value == 0)
            continue;
        CDescr* link = new (std::nothrow) CDescr;
        if (link == nullptr)
            return E_OUTOFMEMORY;
        AddToEnd(link);
        link->FromRecord(record);
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // Returning first lets a caller tell S_OK, meaning some rows, from the end-of-rowset code,
    // meaning none.
    return first;
}

CDescr* CDescrList::GetDescrFromId(long iid, long cid, long csid) const {
    for (CDescr* link : *this)
        if (link->m_IID == iid && link->m_CID == cid && link->m_CSID == csid)
            return link;
    return nullptr;
}

void CDescrList::DeleteDescr(long iid, long cid, long csid) {
    // at keeps the current node's position, because GetNext has already moved pos on to the next
    // node.
    for (POSITION pos = GetHeadPosition(); pos != nullptr;) {
        const POSITION at = pos;
        CDescr* link = GetNext(pos);
        if (link->m_IID == iid && link->m_CID == cid && link->m_CSID == csid) {
            RemoveAt(at);
            delete link;
            return;
        }
    }
}

HRESULT InsertDescr(CItemDatabase* db, const CDescr& link) {
    if (db == nullptr || !db->IsOpen())
        return E_FAIL;
    CSession session;
    HRESULT hr = session.Open(db->m_dataSource);
    LinksWritten written;
    if (SUCCEEDED(hr)) {
        // The item set holds one IID; TXT and Notes are cut to kTextChars by Utf8Truncate.
        written = InsertItemLinks(session, {link.m_IID}, link.m_CID, link.m_CSID,
                                  {CDBValue::Real(link.m_X),
                                   CDBValue::Text(Utf8Truncate(link.m_TXT, CDescrRecord::kTextChars)),
                                   CDBValue::Text(Utf8Truncate(link.m_Notes, CDescrRecord::kTextChars)),
                                   CDBValue::Integer(link.m_SEQ)});
        hr = written.hr;
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    if (written.Refused())
        return DB_E_NOTFOUND;
    // A non-empty held list means the link row was already there, so S_FALSE is returned.
    return written.held.empty() ? S_OK : S_FALSE;
}
