/*
 * Implements the undoable commands that change favourite links, hold-tray contents, filters and
 * hold trays; each tells session observers after it changes state. Favourite links are written to
 * and deleted from the item database. Tray-item commands move CHoldTrayItem pointers between a
 * tray's list and the command's own lists, and the copy and delete commands undo each other by
 * running their opposite. Filter and tray updates write the stored row first and change the
 * in-memory object only after the write succeeds. A filter or other test condition is not deleted
 * while the session in progress or stored rows name it; the user is told why.
 */
#include "app/items/HoldTrayCommands.h"

#include "anatomy/TestKeys.h"
#include "app/items/HoldTrayList.h"
#include "app/items/HoldTraySession.h"
#include "app/items/ItemDisplayModel.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ReferringRows.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

// Trims spaces only, not tabs: '  ab ' gives 'ab', and an all-space text gives an empty one.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Takes `item` out of `list` without deleting it; false when it was not there.
bool Detach(CHoldTrayItemList& list, const CHoldTrayItem* item) {
    // Removes only the first node that holds the pointer.
    POSITION pos = list.Find(item);
    if (!pos)
        return false;
    list.RemoveAt(pos);
    return true;
}

// Takes every one of `items` out of `list` in one pass, without deleting them;
// false when none was there.
bool DetachAll(CHoldTrayItemList& list, const std::vector<CHoldTrayItem*>& items) {
    // A single item is found with Find, without building a set.
    if (items.size() == 1)
        return Detach(list, items.front());
    // The set makes it one pass; each node whose pointer is in the set is removed, repeated
    // pointers included.
    const std::unordered_set<const CHoldTrayItem*> going(items.begin(), items.end());
    bool any = false;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        // The position is saved before GetNext advances, so removing the node there leaves the
        // walk's next position valid.
        const POSITION at = pos;
        if (going.count(list.GetNext(pos)) != 0) {
            list.RemoveAt(at);
            any = true;
        }
    }
    return any;
}

}  // namespace

std::string TrayItemText(CSessionDatabase& db, const CHoldTrayItem& item) { return item.GetDisplayString(&db); }

// --- favourites ------------------------------------------------------------------------------

std::vector<long> DisplayedItemIds(const CItemDisplayModel& items, bool selectedOnly) {
    // Collects the item id of each display entry that has an item, in display order; with
    // selectedOnly set, only selected entries count.
    CWaitCursor wait;
    std::vector<long> ids;
    for (const auto& entry : items.GetDisplayItemSet()) {
        const CItem* item = entry->GetItem();
        if (item && (!selectedOnly || entry->IsSelected()))
            ids.push_back(item->GetId());
    }
    return ids;
}

// The ids are captured here, at construction, so every Execute uses the same items, whatever is
// displayed by then.
CAddItemsToFavoritesCmd::CAddItemsToFavoritesCmd(CItemDisplayModel& items, IHoldTraySession& session, long cid,
                                                 long csid, bool selectedOnly)
    : CAddItemsToFavoritesCmd(items, session, cid, csid, selectedOnly, DisplayedItemIds(items, selectedOnly)) {}

CAddItemsToFavoritesCmd::CAddItemsToFavoritesCmd(CItemDisplayModel& items, IHoldTraySession& session, long cid,
                                                 long csid, bool selectedOnly, std::vector<long> itemIds)
    : m_items(items),
      m_session(session),
      m_bSelectedOnly(selectedOnly),
      m_itemIds(std::move(itemIds)),
      m_nCID(cid),
      m_nCSID(csid) {}

namespace {

// Deletes the items' links to folder (cid, csid) in one transaction of the item
// database: all go or none. The items whose link went; nothing when it failed,
// after showing why.
std::optional<std::vector<long>> DeleteLinks(CItemDisplayModel& items, const std::vector<long>& itemIds, long cid,
                                             long csid) {
    // Nothing is deleted while the item database is not open.
    if (!items.IsOpen())
        return std::nullopt;
    std::vector<long> changed;
    CSession dbSession;
    HRESULT hr = dbSession.Open(items.m_dataSource);
    if (SUCCEEDED(hr))
        hr = dbSession.StartTransaction();
    // Each DELETE runs only while every earlier step has succeeded; an id counts as changed only
    // when a row was actually removed.
    for (auto it = itemIds.begin(); SUCCEEDED(hr) && it != itemIds.end(); ++it) {
        CCommand command;
        DBROWCOUNT rows = 0;
        hr = command.Execute(dbSession, "DELETE FROM tblDESCR WHERE (IID = ? AND CID = ? AND CSID = ?);",
                             {CDBValue::Integer(*it), CDBValue::Integer(cid), CDBValue::Integer(csid)}, &rows);
        if (SUCCEEDED(hr) && rows > 0)
            changed.push_back(*it);
    }
    // Commits only when every delete succeeded; any failure falls through to the abort path.
    if (SUCCEEDED(hr))
        hr = dbSession.Commit();
    if (SUCCEEDED(hr))
        return changed;
    // The failure's record is what the user must see, not the roll-back's.
    std::vector<ErrorRecord> records;
    // The records are read before Abort and set back afterwards, so the message shows the failing
    // statement's error.
    GetErrorInfo(records);
    if (dbSession.InTransaction())
        dbSession.Abort();
    SetErrorRecords(std::move(records));
    CTestKeysOff keysOff;
    DisplayOLEDBErrorRecords(hr);
    return std::nullopt;
}

}  // namespace

// Returns the ids actually linked; nullopt when the database is closed, on failure, or when
// nothing was added, after telling the user.
std::optional<std::vector<long>> AddFavoriteLinks(CItemDisplayModel& items, long cid, long csid,
                                                  const std::vector<long>& itemIds) {
    CWaitCursor wait;
    if (!items.IsOpen())
        return std::nullopt;
    // Through the one writer of links: a link the item has already is not inserted
    // twice, so Undo can leave it; nor one into a folder, or for an item, another
    // program deleted since they were shown (ReferringRows.h).
    CSession dbSession;
    HRESULT hr = dbSession.Open(items.m_dataSource);
    LinksWritten written;
    if (SUCCEEDED(hr)) {
        written = InsertItemLinks(dbSession, itemIds, cid, csid);
        hr = written.hr;
    }
    CTestKeysOff keysOff;
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return std::nullopt;
    }
    // The folder itself is gone, so nothing was added.
    if (written.stateGone) {
        AfxMessageBox(DeletedMeanwhileText("the favourites folder", "the items were not added to it", "it was chosen"),
                      MB_OK | MB_ICONINFORMATION);
        return std::nullopt;
    }
    // Items deleted meanwhile are named by item name, or by '#id' when the model no longer has
    // them: unknown ids 7 and 9 give '#7', '#9'.
    if (!written.gone.empty()) {
        const CChar* folders = items.m_pCharList ? items.m_pCharList->GetCharFromId(cid) : nullptr;
        const std::string folder = folders != nullptr ? folders->GetCharStateName(csid) : std::string();
        std::string names;
        for (long iid : written.gone) {
            const CItem* item = items.FindItem(iid);
            names += (names.empty() ? "'" : ", '") + (item != nullptr ? item->m_ItemName : "#" + std::to_string(iid)) + "'";
        }
        const bool one = written.gone.size() == 1;
        AfxMessageBox(DeletedMeanwhileText((one ? "the item " : "the items ") + names,
                                           (one ? "it was not added to '" : "they were not added to '") + folder + "'",
                                           one ? "it was shown here" : "they were shown here"),
                      MB_OK | MB_ICONEXCLAMATION);
        // The grid shows the items the file holds.
        items.DropItemsDeletedMeanwhile(written.gone);
        // When every item had gone, nullopt is returned and Execute reports failure.
        if (written.inserted.empty())
            return std::nullopt;
    }
    return written.inserted;
}

// Keeps only the links actually inserted, so Unexecute removes those and leaves any link an item
// already had.
bool CAddItemsToFavoritesCmd::Execute() {
    const std::optional<std::vector<long>> inserted = AddFavoriteLinks(m_items, m_nCID, m_nCSID, m_itemIds);
    if (!inserted)
        return false;
    m_inserted = *inserted;
    m_session.NotifySessionObservers(this);
    return true;
}

// Deletes the inserted links in one transaction; on failure m_inserted is kept and false is
// returned.
bool CAddItemsToFavoritesCmd::Unexecute() {
    CWaitCursor wait;
    if (!DeleteLinks(m_items, m_inserted,
                     m_nCID, m_nCSID))
        return false;
    m_inserted.clear();
    return true;
}

// --- single tray items ------------------------------------------------------------------------

bool CCopyItemToHoldTrayCmd::Execute() {
    // Refuses a missing tray, an empty list or any null item. The items are appended at the tray's
    // end in order, and observers are told.
    if (!m_pTray || m_items.empty() || std::find(m_items.begin(), m_items.end(), nullptr) != m_items.end())
        return false;
    for (CHoldTrayItem* item : m_items)
        m_pTray->m_Items.AddTail(item);
    m_session.NotifySessionObservers(this);
    return true;
}

bool CCopyItemToHoldTrayCmd::Unexecute() {
    // Undo is a delete of the same pointers.
    CDeleteHoldTrayItemCmd back(m_session, m_pTray, m_items);
    return back.Execute();
}

bool CDeleteHoldTrayItemCmd::Execute() {
    if (!m_pTray || m_items.empty() || std::find(m_items.begin(), m_items.end(), nullptr) != m_items.end())
        return false;
    // Observers hear only when at least one item was in the tray; the result is true either way.
    if (DetachAll(m_pTray->m_Items, m_items))
        m_session.NotifySessionObservers(this);
    return true;
}

bool CDeleteHoldTrayItemCmd::Unexecute() {
    // Undo appends the items again at the tray's end, not at their former places.
    CCopyItemToHoldTrayCmd back(m_session, m_pTray, m_items);
    return back.Execute();
}

// --- display items into a tray ------------------------------------------------------------------

CCopyDisplayItemsToHoldTrayCmd::~CCopyDisplayItemsToHoldTrayCmd() {
    // The items belong to the tray; the list only names them.
    m_added.RemoveAll();
}

// The tray must exist; an empty display succeeds with nothing done and no notification.
bool CCopyDisplayItemsToHoldTrayCmd::Execute() {
    if (!m_pTray)
        return false;
    if (m_items.GetItemCount() == 0)
        return true;
    CSessionDatabase& db = m_session.GetSessionDatabase();
    // Cleared so that a Redo starts from nothing.
    m_added.RemoveAll();
    // held starts with the display string of each item already in the tray. A new item whose
    // string is already there is skipped, so neither existing items nor repeats among the entries
    // are added twice.
    std::unordered_set<std::string> held;
    for (const CHoldTrayItem* item : m_pTray->m_Items)
        held.insert(item->GetDisplayString(&db));
    const CDisplayItemSet& set = m_items.GetDisplayItemSet();
    std::vector<const CTraceDisplayItem*> entries;
    // By reference, a saved index is used only while it is still in range and its entry's text
    // still matches, so an entry that moved or changed is skipped.
    if (m_bByRef) {
        for (const DisplayEntryRef& ref : m_refs)
            if (ref.index >= 0 && ref.index < set.GetCount() && set.Get(ref.index)->m_strText == ref.text)
                entries.push_back(set.Get(ref.index));
    } else {
        for (const auto& entry : set)
            if (!m_bSelectedOnly || entry->IsSelected())
                entries.push_back(entry.get());
    }
    for (const CTraceDisplayItem* entry : entries) {
        const CItemListData* record = entry->GetListData();
        const CItem* shown = entry->GetItem();
        // An entry with no item or no list data adds nothing.
        if (!shown || !record)
            continue;
        auto item = std::make_unique<CHoldTrayItem>();
        item->m_ItemID = shown->GetId();
        item->m_ItemName = shown->m_ItemName;
        item->m_TrayID = m_pTray->GetId();
        item->m_SessionID = m_session.GetCurrentSessionId();
        item->m_FilterID = record->m_nFilterId;
        item->m_PotencyID = record->m_nPotencyId;
        item->m_DosageID = record->m_nDosageId;
        if (!held.insert(item->GetDisplayString(&db)).second)
            continue;
        // The tray's list takes the pointer; m_added records it for Undo.
        m_pTray->m_Items.AddTail(item.get());
        m_added.AddTail(item.release());
    }
    // Observers are told even when every entry was skipped.
    m_session.NotifySessionObservers(this);
    return true;
}

// Takes the added items out of the tray and deletes them, returning false when nothing was added;
// a later Execute creates new items.
bool CCopyDisplayItemsToHoldTrayCmd::Unexecute() {
    std::vector<CHoldTrayItem*> added;
    while (!m_added.IsEmpty())
        added.push_back(m_added.RemoveHead());
    if (added.empty())
        return false;
    CDeleteHoldTrayItemCmd take(m_session, m_pTray, added);
    const bool result = take.Execute();
    for (CHoldTrayItem* item : added)
        delete item;
    return result;
}

// --- deleting tray items ---------------------------------------------------------------------------

CDeleteItemsFromHoldTrayCmd::CDeleteItemsFromHoldTrayCmd(IHoldTraySession& session, CHoldTray* tray,
                                                         CItemHoldListCtrl* list, bool selectedOnly)
    : m_session(session), m_pTray(tray), m_bSelectedOnly(selectedOnly), m_pList(list) {}

CDeleteItemsFromHoldTrayCmd::~CDeleteItemsFromHoldTrayCmd() { m_removed.ClearList(); }

bool CDeleteItemsFromHoldTrayCmd::Execute() {
    if (!m_pTray)
        return false;
    if (m_bSelectedOnly) {
        // The tray item behind each selected row, from the last row to the first;
        // Redo takes the same items again, whatever is selected by then.
        if (!m_bDone) {
            if (!m_pList)
                return false;
            m_chosen = m_pList->GetSelectedTrayItems();
            m_bDone = true;
        }
        // Items no longer in the tray are skipped; only the ones detached go to m_removed for
        // Undo.
        for (CHoldTrayItem* item : m_chosen)
            if (Detach(m_pTray->m_Items, item))
                m_removed.AddTail(item);
    } else {
        // Without a selection, every item moves from the tray to m_removed, keeping its order.
        while (!m_pTray->m_Items.IsEmpty())
            m_removed.AddTail(m_pTray->m_Items.RemoveHead());
    }
    m_session.NotifySessionObservers(this);
    return true;
}

// Undo appends the removed items back and returns false when nothing was removed.
bool CDeleteItemsFromHoldTrayCmd::Unexecute() {
    std::vector<CHoldTrayItem*> removed;
    while (!m_removed.IsEmpty())
        removed.push_back(m_removed.RemoveHead());
    if (removed.empty())
        return false;
    CCopyItemToHoldTrayCmd back(m_session, m_pTray, std::move(removed));
    return back.Execute();
}

CDeleteItemsFromAllHoldTraysCmd::~CDeleteItemsFromAllHoldTraysCmd() { DeleteHeldItems(); }

void CDeleteItemsFromAllHoldTraysCmd::DeleteHeldItems() {
    for (auto& [trayId, items] : m_removed)
        items.ClearList();
    m_removed.clear();
}

// Moves each tray's items, in order, into m_removed under the tray's id. The tray list must exist,
// as it is dereferenced.
bool CDeleteItemsFromAllHoldTraysCmd::Execute() {
    CHoldTrayList& trays = *m_session.GetSessionDatabase().m_pHoldTrayList;
    for (CHoldTray* tray : trays) {
        CHoldTrayItemList& held = m_removed[tray->GetId()];
        while (!tray->m_Items.IsEmpty())
            held.AddTail(tray->m_Items.RemoveHead());
    }
    m_session.NotifySessionObservers(this);
    return true;
}

// Gives each tray still in the list its items back. Items of trays gone meanwhile stay in
// m_removed until DeleteHeldItems. The result is that of the last tray restored, false when no
// tray got items back.
bool CDeleteItemsFromAllHoldTraysCmd::Unexecute() {
    bool result = false;
    CHoldTrayList& trays = *m_session.GetSessionDatabase().m_pHoldTrayList;
    for (CHoldTray* tray : trays) {
        auto found = m_removed.find(tray->GetId());
        if (found == m_removed.end())
            continue;
        std::vector<CHoldTrayItem*> removed;
        while (!found->second.IsEmpty())
            removed.push_back(found->second.RemoveHead());
        if (removed.empty())
            continue;
        CCopyItemToHoldTrayCmd back(m_session, tray, std::move(removed));
        result = back.Execute();
    }
    DeleteHeldItems();
    return result;
}

// --- filters -----------------------------------------------------------------------------------------

bool CAddFilterCmd::Execute() {
    // Needs a session, a filter list and a name. A name of spaces alone adds no filter, yet still
    // notifies and succeeds.
    if (!m_pSession || !m_pSession->GetSessionDatabase().m_pFilterList || m_strName.empty())
        return false;
    CSessionDatabase& db = m_pSession->GetSessionDatabase();
    const std::string name = Trim(m_strName);
    if (!name.empty()) {
        m_pFilter = db.m_pFilterList->AddNewFilter(&db, name.c_str(), static_cast<int>(m_nDisplayOrder));
        if (!m_pFilter)
            return false;
    }
    m_pSession->NotifySessionObservers(this);
    return true;
}

namespace {

// Refuses in words when the session in progress names the row.
bool SessionInProgressKeeps(IHoldTraySession& session, const char* table, long id, const std::string& subject) {
    // An empty text means the session in progress does not name the row.
    const std::string held = session.HeldInSessionInProgress(table, id);
    if (held.empty())
        return false;
    CTestKeysOff keysOff;
    AfxMessageBox(subject + " cannot be deleted: " + held + ".", MB_OK | MB_ICONINFORMATION);
    return true;
}

}  // namespace

bool RefuseTestConditionDelete(IHoldTraySession& session, const char* table, const char* keyColumn, long id,
                               const std::string& subject) {
    if (id == 0)
        return false;   // a row the list added, not stored
    // The session in progress is asked first, then stored rows; a database failure is shown and
    // also counts as a refusal.
    if (SessionInProgressKeeps(session, table, id, subject))
        return true;
    std::string why;
    const HRESULT hr = sessionrows::DeleteRefusal(session.GetSessionDatabase().m_dataSource, table, keyColumn, id, why);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return true;
    }
    // No reason given means the delete may go ahead.
    if (why.empty())
        return false;
    CTestKeysOff keysOff;
    AfxMessageBox(subject + " cannot be deleted: " + why + ".", MB_OK | MB_ICONINFORMATION);
    return true;
}

// Returns S_FALSE when the session in progress keeps the row, otherwise the result of deleting the
// row together with its referring rows.
HRESULT DeleteTestCondition(IHoldTraySession& session, const char* table, const char* keyColumn, long id,
                            const std::string& subject) {
    // What the session in progress and stored rows were tested with stays as it
    // was: a row they name is not deleted, and the user is told (References.h).
    if (SessionInProgressKeeps(session, table, id, subject))
        return S_FALSE;
    return sessionrows::DeleteWithReferring(session.GetSessionDatabase().m_dataSource, table, keyColumn, id, subject);
}

bool CDeleteFilterCmd::Execute() {
    if (!m_pSession || !m_pSession->GetSessionDatabase().m_pFilterList)
        return false;
    CSessionDatabase& db = m_pSession->GetSessionDatabase();
    // An id of 0 deletes nothing, from storage or from the list, but still notifies.
    if (m_nFilterID != 0) {
        const CTestFilter* filter = db.m_pFilterList->GetItemFromId(m_nFilterID);
        // Only S_OK goes on; a refusal or a failure leaves the in-memory list as it was.
        if (DeleteTestCondition(*m_pSession, "tblMitigatingFilters", "FilterID", m_nFilterID,
                                "The filter '" + (filter != nullptr ? filter->m_DisplayName : std::string()) + "'") !=
            S_OK)
            return false;
        // The list entry goes only after the stored row has gone.
        if (!db.m_pFilterList->DeleteFilter(m_nFilterID))
            return false;
    }
    m_pSession->NotifySessionObservers(this);
    return true;
}

namespace {

// Writes a list row's position and, unless `name` is null (a move), its name: a
// move leaves a rename another program stored since the list was read.
HRESULT WriteOrderAndName(CSessionDatabase& db, const char* table, const char* idColumn, long id, long order,
                          const std::string* name) {
    // Builds, for example, 'UPDATE tblHoldTrays SET DisplayOrder = ? WHERE TrayID = ?;', with the
    // values bound as parameters.
    const std::string where = std::string(" WHERE ") + idColumn + " = ?;";
    if (!name)
        return db.ExecuteSQL(std::string("UPDATE ") + table + " SET DisplayOrder = ?" + where,
                             {CDBValue::Integer(order), CDBValue::Integer(id)}, true);
    return db.ExecuteSQL(std::string("UPDATE ") + table + " SET DisplayOrder = ?, DisplayName = ?" + where,
                         {CDBValue::Integer(order), CDBValue::Text(*name), CDBValue::Integer(id)}, true);
}

}  // namespace

// An order-only update needs no name. The stored row is written before the in-memory filter
// changes, so a failed write leaves both as they were.
bool CUpdateFilterCmd::Execute() {
    if (m_nFilterID == 0 || (!m_bOrderOnly && m_strName.empty()) || !m_pSession ||
        !m_pSession->GetSessionDatabase().m_pFilterList)
        return false;
    CSessionDatabase& db = m_pSession->GetSessionDatabase();
    m_pFilter = db.m_pFilterList->GetItemFromId(m_nFilterID);
    if (!m_pFilter)
        return false;
    const std::string name = Trim(m_strName);
    if (FAILED(WriteOrderAndName(db, "tblMitigatingFilters", "FilterID", m_nFilterID, m_nDisplayOrder,
                                 m_bOrderOnly ? nullptr : &name)))
        return false;
    if (!m_bOrderOnly)
        m_pFilter->m_DisplayName = name;
    m_pFilter->m_DisplayOrder = m_nDisplayOrder;
    m_pSession->NotifySessionObservers(this);
    return true;
}

// --- trays -------------------------------------------------------------------------------------------

bool CAddHoldTrayCmd::Execute() {
    // Changes nothing itself; it only tells observers, and the hold-tray bar reads m_pTray from
    // it.
    if (!m_pSession)
        return false;
    m_pSession->NotifySessionObservers(this);
    return true;
}

bool CDeleteHoldTrayCmd::Execute() {
    // Forget runs only after Store has succeeded, so the in-memory tray stays when the stored
    // delete fails.
    return Store() && Forget();
}

bool CDeleteHoldTrayCmd::Store() {
    if (!m_pSession || !m_pSession->GetSessionDatabase().m_pHoldTrayList)
        return false;
    // A tray with id 0 has no stored row, so there is nothing to delete.
    if (m_nTrayID == 0)
        return true;
    CSessionDatabase& db = m_pSession->GetSessionDatabase();
    // Stored sessions keep showing what they hold in the tray, under its name: the
    // row of a tray they hold items in stays, marked deleted; only a tray no
    // session holds anything in goes.
    sessionrows::CWriteTransaction transaction;
    HRESULT hr = transaction.Begin(db.m_dataSource);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    // DeleteTrayRow shows its own errors, so here the transaction is only aborted.
    hr = DeleteTrayRow(&db, m_nTrayID);
    if (FAILED(hr)) {   // shown
        transaction.Abort();
        return false;
    }
    hr = transaction.Commit();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    return true;
}

bool CDeleteHoldTrayCmd::Forget() {
    if (!m_pSession || !m_pSession->GetSessionDatabase().m_pHoldTrayList)
        return false;
    if (m_nTrayID == 0)
        return true;
    CSessionDatabase& db = m_pSession->GetSessionDatabase();
    // Steps on this tray alone hold it and its items.
    m_pSession->ForgetHoldTraySteps(m_nTrayID);
    // The tray leaves the list only after its stored row is gone and its steps are forgotten.
    if (!db.m_pHoldTrayList->DeleteHoldTray(m_nTrayID))
        return false;
    m_pSession->NotifySessionObservers(this);
    return true;
}

// Writes the stored row first, then renames the tray and moves it in the list.
bool CUpdateHoldTrayCmd::Execute() {
    if (m_nTrayID == 0 || (!m_bOrderOnly && m_strName.empty()) || !m_pSession ||
        !m_pSession->GetSessionDatabase().m_pHoldTrayList)
        return false;
    CSessionDatabase& db = m_pSession->GetSessionDatabase();
    CHoldTrayList& trays = *db.m_pHoldTrayList;
    POSITION at = trays.FindItemFromId(m_nTrayID);
    if (!at)
        return false;
    m_pTray = trays.GetAt(at);
    const std::string name = Trim(m_strName);
    if (FAILED(WriteOrderAndName(db, "tblHoldTrays", "TrayID", m_nTrayID, m_nDisplayOrder,
                                 m_bOrderOnly ? nullptr : &name)))
        return false;
    if (!m_bOrderOnly)
        m_pTray->m_DisplayName = name;
    // A changed order moves the tray: it is removed, then inserted before the node now at that
    // index, or appended when the index is negative or past the end. Trays A, B, C with B moved to
    // 2: after removal A, C has no index 2, so B is appended, giving A, C, B.
    if (m_pTray->m_DisplayOrder != m_nDisplayOrder) {
        trays.RemoveAt(at);
        POSITION before = m_nDisplayOrder >= 0 ? trays.FindIndex(static_cast<int>(m_nDisplayOrder)) : nullptr;
        if (before)
            trays.InsertBefore(before, m_pTray);
        else
            trays.AddTail(m_pTray);
        m_pTray->m_DisplayOrder = m_nDisplayOrder;
    }
    // Observers, such as the hold-tray bar, lay their panes out again from the updated list.
    m_pSession->NotifySessionObservers(this);
    return true;
}
