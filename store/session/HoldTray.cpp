#include "store/session/HoldTray.h"

#include "platform/base/Result.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/RowChange.h"
#include "platform/data/Session.h"
#include "store/core/OleDbErrors.h"
#include "store/core/PassedOver.h"
#include "store/core/References.h"
#include "store/session/DisplayOrder.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"

#include <new>
#include <vector>

namespace {

using namespace sessionrows;

constexpr std::size_t kNameWidth = 50;   // DisplayName, and a tray item's ItemName
constexpr std::size_t kDescriptionWidth = 1023;

}  // namespace

CHoldTrayItem::CHoldTrayItem() = default;
CHoldTrayItem::~CHoldTrayItem() = default;

std::string CHoldTrayItem::GetDisplayString(CSessionDatabase* db) const {
    if (!db)
        return {};
    std::string text = m_ItemName;
    if (m_PotencyID != 0)
        if (const CPotency* potency = db->m_pPotencyList->GetItemFromId(m_PotencyID))
            text += " " + potency->m_DisplayName;
    if (m_DosageID != 0)
        if (const CDosage* dosage = db->m_pDosageList->GetItemFromId(m_DosageID))
            text += " " + dosage->m_DisplayName;
    return text;
}

CHoldTrayItemList::CHoldTrayItemList() : CRecordListBase<CHoldTrayItem>(10) {}
CHoldTrayItemList::~CHoldTrayItemList() = default;

void CHoldTrayItemList::ClearList() {
    while (!IsEmpty())
        delete RemoveHead();
}

int CHoldTrayItemList::LoadList(CSessionDatabase* db, long sessionId, long trayId) {
    if (!db)
        return 0;
    ClearList();
    if (sessionId == 0 || trayId == 0)
        return 1;
    // The columns by position, in the table's order; a row counts while its TrayID
    // (column 2) is not 0.
    const HRESULT hr = LoadRows(
        db->m_dataSource, "SELECT * FROM tblTrayItems WHERE SessionID = ? AND TrayID = ? ORDER BY TrayItemID;",
        {CDBValue::Integer(sessionId), CDBValue::Integer(trayId)},
        [this](const CCommand& row) {
            auto* item = new (std::nothrow) CHoldTrayItem;
            if (!item)
                return E_OUTOFMEMORY;
            item->m_TrayItemID = Long(row, 1);
            item->m_TrayID = Long(row, 2);
            item->m_ItemName = Text(row, 3, kNameWidth);
            item->m_ItemID = Long(row, 4);
            item->m_PotencyID = Long(row, 5);
            item->m_FilterID = Long(row, 6);
            item->m_DosageID = Long(row, 7);
            item->m_SessionID = Long(row, 8);
            AddToEnd(item);
            return S_OK;
        },
        nullptr, 2);
    return hr == S_OK ? 1 : 0;
}

int CHoldTrayItemList::DeleteHoldTrayItem(long itemId) {
    POSITION pos = GetHeadPosition();
    while (pos) {
        const POSITION at = pos;
        CHoldTrayItem* item = GetNext(pos);
        if (item && item->m_ItemID == itemId) {
            RemoveAt(at);
            delete item;
            return 1;
        }
    }
    return 0;
}

CHoldTrayItem* CHoldTrayItemList::GetTrayItemFromIID(long itemId) const {
    for (CHoldTrayItem* item : *this)
        if (item && item->m_ItemID == itemId)
            return item;
    return nullptr;
}

int CHoldTrayItemList::ContainsDisplayString(CSessionDatabase* db, const char* text) const {
    if (!db || !text || IsEmpty())
        return 0;
    for (const CHoldTrayItem* item : *this)
        if (item && item->GetDisplayString(db) == text)
            return 1;
    return 0;
}

CHoldTray::CHoldTray() = default;

CHoldTray::~CHoldTray() {
    m_Items.ClearList();
}

int CHoldTray::RenameTray(CSessionDatabase* db, const char* newName) {
    const std::string name = newName ? newName : "";
    const HRESULT hr = db->ExecuteSQL("UPDATE tblHoldTrays SET DisplayName = ? WHERE TrayID = ?;",
                                      {CDBValue::Text(name), CDBValue::Integer(m_TrayID)}, true);
    if (FAILED(hr))
        return 0;
    m_DisplayName = name;
    return 1;
}

// The six tray columns in the order ReadTray reads them, then whether the tray is
// deleted.
constexpr const char* kTraySelect =
    "SELECT TrayID, DisplayName, DisplayOrder, Description, IsVisible, IsBuiltIn, ";

const char* const CHoldTrayList::kGoneTrayName = "Deleted tray";

CHoldTrayList::CHoldTrayList() : CRecordList<CHoldTray>(10) {}
CHoldTrayList::~CHoldTrayList() = default;

namespace {

// Whether the query finds a row: S_OK and the answer, or the failure (not shown).
HRESULT HasRow(CSessionDatabase* db, const char* sql, const std::vector<CDBValue>& params, bool& found) {
    CSession session;
    CCommand query;
    HRESULT hr = OpenQuery(db->m_dataSource, session, query, sql, params);
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    found = hr == S_OK;
    return FAILED(hr) ? hr : S_OK;
}

// SQL that is true for a tray row marked deleted in the preferences and kept for
// stored sessions. A file from before that mark has no table of them, and no
// deleted tray: every tray it holds is offered, whatever its IsVisible says.
std::string DeletedTray(CSessionDatabase* db) {
    bool table = false;
    HasRow(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tblDeletedTrays' COLLATE NOCASE;", {},
           table);
    return table ? "(TrayID IN (SELECT TrayID FROM tblDeletedTrays))" : "(1 = 0)";
}

// The table of deleted trays, which a file written before it existed lacks.
constexpr const char* kDeletedTraysTableSql = "CREATE TABLE IF NOT EXISTS tblDeletedTrays (TrayID INTEGER PRIMARY KEY);";

// The table of deleted trays, made in a file from before it; in the caller's
// transaction. The failure (shown) or S_OK.
HRESULT MarkTrayDeleted(CSessionDatabase* db, long trayId) {
    HRESULT hr = db->ExecuteSQL(kDeletedTraysTableSql, true);
    if (SUCCEEDED(hr))
        hr = db->ExecuteSQL("INSERT INTO tblDeletedTrays (TrayID) SELECT ? WHERE NOT EXISTS "
                            "(SELECT 1 FROM tblDeletedTrays WHERE TrayID = ?);",
                            {CDBValue::Integer(trayId), CDBValue::Integer(trayId)}, true);
    // A rule of the file may drop the row without a failure: the mark is there, or
    // the delete did not happen.
    if (FAILED(hr))   // shown
        return hr;
    bool marked = false;
    hr = HasRow(db, "SELECT 1 FROM tblDeletedTrays WHERE TrayID = ?;", {CDBValue::Integer(trayId)}, marked);
    if (SUCCEEDED(hr) && !marked)
        hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange,
                             "The database's own rules kept the tray from being marked deleted.");
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

// A tray from a row of the six tray columns and the deleted mark, at that list
// position.
CHoldTray* ReadTray(const CCommand& row, long position) {
    auto* tray = new (std::nothrow) CHoldTray;
    if (!tray)
        return nullptr;
    tray->m_TrayID = Long(row, 1);
    tray->m_DisplayName = Text(row, 2, kNameWidth);
    tray->m_Description = Text(row, 4, kDescriptionWidth);
    // NULL is the column's default, a tray on offer.
    tray->m_IsVisible = row.GetStatus(5) == DBSTATUS_S_ISNULL ? 1 : Short(row, 5);
    tray->m_IsBuiltIn = Short(row, 6);
    tray->m_bDeleted = Long(row, 7) != 0;
    tray->m_DisplayOrder = position;
    return tray;
}

}  // namespace

HRESULT CHoldTrayList::LoadList(CSessionDatabase* db) {
    ClearList();
    std::vector<displayorder::Change> changes;
    long position = 0;
    // Equal orders and names load in the order the trays were added.
    const std::string deleted = DeletedTray(db);
    const std::string sql = kTraySelect + deleted + " FROM tblHoldTrays WHERE NOT " + deleted +
                            " ORDER BY DisplayOrder, DisplayName COLLATE NOCASEU, TrayID";
    CPassedOver passed("hold tray", "hold trays", "TrayID",
                       [](const CCommand& row) { return Text(row, 2, kNameWidth); });
    const HRESULT hr = LoadRows(db->m_dataSource, sql, {}, [&](const CCommand& row) {
        CHoldTray* tray = ReadTray(row, position);
        if (!tray)
            return E_OUTOFMEMORY;
        if (displayorder::NeedsWrite(row, 3, position))
            changes.push_back({tray->m_TrayID, position});
        AddToEnd(tray);
        ++position;
        return S_OK;
    }, &passed);
    // Numbers from a partial read would clash with the rows not read.
    if (SUCCEEDED(hr))
        displayorder::WriteDisplayOrders(db->m_dataSource, "tblHoldTrays", "TrayID", changes);
    return hr;
}

HRESULT CHoldTrayList::LoadSessionTrays(CSessionDatabase* db, long sessionId) {
    ClearList();
    long position = 0;
    const std::string deleted = DeletedTray(db);
    HRESULT hr = LoadRows(
        db->m_dataSource,
        kTraySelect + deleted + " FROM tblHoldTrays WHERE NOT " + deleted +
            " OR TrayID IN (SELECT TrayID FROM tblTrayItems WHERE SessionID = ?) ORDER BY " + deleted +
            ", DisplayOrder, DisplayName COLLATE NOCASEU, TrayID",
        {CDBValue::Integer(sessionId)}, [&](const CCommand& row) {
            CHoldTray* tray = ReadTray(row, position);
            if (!tray)
                return E_OUTOFMEMORY;
            AddToEnd(tray);
            ++position;
            return S_OK;
        });
    if (SUCCEEDED(hr))
        hr = LoadRows(db->m_dataSource,
                      "SELECT DISTINCT TrayID FROM tblTrayItems i WHERE SessionID = ? AND TrayID <> 0 AND NOT EXISTS "
                      "(SELECT 1 FROM tblHoldTrays t WHERE t.TrayID = i.TrayID) ORDER BY TrayID",
                      {CDBValue::Integer(sessionId)}, [&](const CCommand& row) {
                          auto* tray = new (std::nothrow) CHoldTray;
                          if (!tray)
                              return E_OUTOFMEMORY;
                          tray->m_TrayID = Long(row, 1);
                          tray->m_DisplayName = kGoneTrayName;
                          tray->m_bDeleted = true;
                          tray->m_DisplayOrder = position++;
                          AddToEnd(tray);
                          return S_OK;
                      });
    if (FAILED(hr))
        return hr;
    for (CHoldTray* tray : *this)
        if (!tray->m_Items.LoadList(db, sessionId, tray->m_TrayID))   // shown
            return E_FAIL;
    return S_OK;
}

namespace {

// Whether the tray's row is in the file now: S_OK and the answer, or the failure
// (shown).
HRESULT TrayRowExists(CSessionDatabase* db, long trayId, bool& exists) {
    const HRESULT hr = HasRow(db, "SELECT 1 FROM tblHoldTrays WHERE TrayID = ?;", {CDBValue::Integer(trayId)}, exists);
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

}  // namespace

HRESULT DeleteTrayRow(CSessionDatabase* db, long trayId) {
    // Decided on the file as it is now, whichever program stored the items: the
    // tray goes with what goes with it (its deleted mark) as the table of
    // references says, unless stored tray items name it; then its row stays, marked.
    // A file written before deleted trays were marked gains their table first.
    HRESULT hr = db->ExecuteSQL(kDeletedTraysTableSql, true);
    if (FAILED(hr))   // shown
        return hr;
    CSession session;
    hr = session.Open(db->m_dataSource);
    CReferringRows::Outcome outcome;
    if (SUCCEEDED(hr)) {
        outcome = CReferringRows(ReferenceDatabase::Session)
                      .Delete(session, "tblHoldTrays", "TrayID = ?", {CDBValue::Integer(trayId)});
        hr = outcome.hr;
    }
    if (FAILED(hr)) {
        sessionrows::ShowFindFailure(hr, outcome.rows, "The hold tray");
        return hr;
    }
    return outcome.rows.refusedBy != nullptr ? MarkTrayDeleted(db, trayId) : S_OK;
}

HRESULT KeepTrayRow(CSessionDatabase* db, const CHoldTray& tray) {
    bool exists = false;
    HRESULT hr = TrayRowExists(db, tray.m_TrayID, exists);
    if (FAILED(hr) || exists)
        return hr;
    hr = db->ExecuteSQL("INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder, IsVisible, IsBuiltIn) "
                        "VALUES (?, ?, ?, ?, ?);",
                        {CDBValue::Integer(tray.m_TrayID), TextValue(tray.m_DisplayName, kNameWidth),
                         CDBValue::Integer(tray.m_DisplayOrder), CDBValue::Integer(tray.m_IsVisible),
                         CDBValue::Integer(tray.m_IsBuiltIn)},
                        true);
    return SUCCEEDED(hr) ? MarkTrayDeleted(db, tray.m_TrayID) : hr;
}

std::vector<CStoredTrayItems> LoadStoredTrayItems(CSessionDatabase* db, long trayId, HRESULT& hr) {
    std::vector<CStoredTrayItems> sessions;
    hr = LoadRows(db->m_dataSource,
                  "SELECT s.SessionID, s.Date, p.FirstName, p.LastName, i.ItemName, i.PotencyID, i.DosageID "
                  "FROM tblTrayItems i JOIN tblSessions s ON s.SessionID = i.SessionID "
                  "LEFT JOIN tblPatients p ON p.PatientID = s.PatientID "
                  "WHERE i.TrayID = ? ORDER BY s.Date, s.SessionID, i.TrayItemID",
                  {CDBValue::Integer(trayId)}, [&](const CCommand& row) {
                      const long sessionId = Long(row, 1);
                      if (sessions.empty() || sessions.back().sessionId != sessionId) {
                          CStoredTrayItems session;
                          session.sessionId = sessionId;
                          session.date = Date(row, 2);
                          const std::string first = Text(row, 3, 30);
                          const std::string last = Text(row, 4, 50);
                          session.client = first.empty() || last.empty() ? first + last : first + " " + last;
                          sessions.push_back(std::move(session));
                      }
                      CHoldTrayItem item;
                      item.m_ItemName = Text(row, 5, kNameWidth);
                      item.m_PotencyID = Long(row, 6);
                      item.m_DosageID = Long(row, 7);
                      sessions.back().items.push_back(item.GetDisplayString(db));
                      return S_OK;
                  });
    return sessions;
}

CHoldTray* CHoldTrayList::AddNewHoldTray(CSessionDatabase* db, const char* name, int displayOrder) {
    if (!db)
        return nullptr;
    const std::string fullName = name ? name : "";
    const std::vector<CColumnValue> values = {
        {"TrayID", CDBValue::Ignore()},
        {"DisplayName", TextValue(fullName, kNameWidth)},
        {"DisplayOrder", CDBValue::Integer(displayOrder)},
        {"Description", CDBValue::Ignore()},
        {"IsVisible", CDBValue::Integer(1)},
        {"IsBuiltIn", CDBValue::Integer(0)},
    };
    CSession session;
    std::int64_t key = 0;
    HRESULT hr = AddRow(db->m_dataSource, session, "tblHoldTrays", values, key);
    if (FAILED(hr))
        return nullptr;
    auto* tray = new (std::nothrow) CHoldTray;
    if (!tray)
        return nullptr;   // the row stays in the table
    tray->m_TrayID = static_cast<long>(key);
    tray->m_DisplayName = fullName;
    tray->m_DisplayOrder = displayOrder;

    if (POSITION at = FindIndex(displayOrder))
        InsertBefore(at, tray);
    else
        AddToEnd(tray);
    for (CHoldTray* other : *this)
        if (other != tray && other->m_DisplayOrder > displayOrder)
            ++other->m_DisplayOrder;
    return tray;
}

int CHoldTrayList::DeleteHoldTray(long trayId) {
    const POSITION at = FindItemFromId(trayId);
    if (!at)
        return 0;
    CHoldTray* tray = GetAt(at);
    for (CHoldTray* other : *this)
        if (other != tray && other->m_DisplayOrder > tray->m_DisplayOrder)
            --other->m_DisplayOrder;
    RemoveAt(at);
    delete tray;
    return 1;
}

void CHoldTrayList::ClearAllHoldTrays() {
    for (CHoldTray* tray : *this)
        tray->m_Items.ClearList();
}
