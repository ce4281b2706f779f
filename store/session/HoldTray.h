// Hold trays and their items. During item testing the tester collects items of
// interest in named trays. A tray (CHoldTray, a row of tblHoldTrays) is global to
// the session database and offered in every session, in the user's display order;
// the items put in a tray (CHoldTrayItem, rows of tblTrayItems) belong to one session
// and one tray. The session database owns one CHoldTrayList and loads it last when it
// opens; the program loads each tray's items for the current session and inserts
// tray items itself when it saves a session.
//
// Contract:
//  - CHoldTrayList::LoadList loads by stored order, then name (equal ones in the
//    order they were added), numbers the trays 0, 1, 2, ... and stores the numbers
//    that changed in one transaction after all rows were read; a failed write is
//    shown and the list still loads. Tray items are not loaded there.
//  - AddNewHoldTray stores the name cut to 50 characters and puts the tray (which
//    keeps the full name) at list position displayOrder, or at the end; every other
//    tray whose order is above displayOrder moves up by one, in the list only.
//  - DeleteHoldTray changes the list only: the trays above the deleted one move down.
//  - A tray deleted in the preferences while stored sessions hold items in it keeps
//    its row, so those sessions still show the items under its name, and its
//    TrayID goes into tblDeletedTrays (DeleteTrayRow). LoadList leaves such trays
//    out (they are offered nowhere); LoadSessionTrays, the list of one stored
//    session, shows them after the others, and items whose tray row is gone
//    altogether under a tray of their own. IsVisible means nothing here: files
//    written before the table of deleted trays existed may hold any value there
//    for trays in use, and a file without that table has no deleted tray.
//  - RenameTray changes the tray's name only after the database took it.
//  - A CHoldTrayItemList deletes its items in ClearList; its destructor does not, so
//    it may hold items that another list owns. A tray clears its own items when it
//    goes.
//  - Failures are shown with the error records.
#pragma once

#include "platform/base/OleDateTime.h"
#include "platform/base/RecordList.h"
#include "platform/base/Types.h"

#include <string>
#include <vector>

class CSessionDatabase;

class CHoldTrayItem {
public:
    CHoldTrayItem();
    ~CHoldTrayItem();

    long GetId() const { return m_TrayItemID; }
    // The item name, then a blank and the potency's name when the database's
    // potency list knows it, then a blank and the dosage's name likewise; empty
    // without a database. The filter is not shown.
    std::string GetDisplayString(CSessionDatabase* db) const;

    long m_TrayItemID = 0;   // 0 = not stored
    long m_ItemID = 0;       // the item database's identifier
    long m_TrayID = 0;
    long m_SessionID = 0;
    std::string m_ItemName;
    long m_FilterID = 0;     // 0 = none
    long m_PotencyID = 0;    // 0 = none
    long m_DosageID = 0;     // 0 = none
};

class CHoldTrayItemList : public CRecordListBase<CHoldTrayItem> {
public:
    CHoldTrayItemList();
    ~CHoldTrayItemList() override;

    // Removes and deletes every item.
    void ClearList();
    // 1 and the list replaced by the items of that session and tray, in the order
    // they were added (1 and empty when either identifier is 0); 0 without a database
    // (list unchanged) or on a failure (shown), keeping the items read before.
    int LoadList(CSessionDatabase* db, long sessionId, long trayId);
    // Removes and deletes the first item with that item identifier: 1, else 0.
    int DeleteHoldTrayItem(long itemId);
    CHoldTrayItem* GetTrayItemFromIID(long itemId) const;
    // 1 when an item's display string equals the text exactly (letter case too).
    int ContainsDisplayString(CSessionDatabase* db, const char* text) const;
};

class CHoldTray {
public:
    CHoldTray();
    ~CHoldTray();
    CHoldTray(const CHoldTray&) = delete;
    CHoldTray& operator=(const CHoldTray&) = delete;

    long GetId() const { return m_TrayID; }
    int DeleteItem(long itemId) { return m_Items.DeleteHoldTrayItem(itemId); }
    // 1 when the row took the new name and then the record; 0 on failure (shown).
    int RenameTray(CSessionDatabase* db, const char* newName);

    // False for a tray deleted in the preferences and kept for stored sessions.
    bool IsOffered() const { return !m_bDeleted; }

    CHoldTrayItemList m_Items;
    std::string m_Description;
    std::string m_DisplayName;
    long m_DisplayOrder = 0;   // 0-based position in the list
    long m_TrayID = 0;         // 0 = not stored
    int m_IsVisible = 1;       // from the 16-bit column
    int m_IsBuiltIn = 0;       // from the 16-bit column
    bool m_bDeleted = false;   // listed in tblDeletedTrays, or its row is gone
};

class CHoldTrayList : public CRecordList<CHoldTray> {
public:
    CHoldTrayList();
    ~CHoldTrayList() override;

    // 0, or the read failure (shown) with the trays read before it; E_OUTOFMEMORY
    // likewise.
    HRESULT LoadList(CSessionDatabase* db);
    // The trays of one session as it was stored: the trays offered now, then the
    // deleted trays the session holds items in, then, for items whose tray row is
    // gone, one tray per identifier named kGoneTrayName; each with the session's
    // items (none for session 0). Nothing is written. 0, or the failure (shown).
    HRESULT LoadSessionTrays(CSessionDatabase* db, long sessionId);
    // The new tray (owned by the list), or null without a database or on failure.
    CHoldTray* AddNewHoldTray(CSessionDatabase* db, const char* name, int displayOrder);
    // 1 when the tray was listed (it is removed and deleted with its items), else 0.
    int DeleteHoldTray(long trayId);
    // Deletes the items of every tray, keeping the trays; the database is untouched.
    void ClearAllHoldTrays();

    // The name shown for items whose tray row no longer exists.
    static const char* const kGoneTrayName;
};

// Takes a tray deleted in the preferences out of the file's offered trays, in the
// caller's transaction when one runs: where stored sessions hold items in it its
// row stays and is marked deleted, else the row goes. The list is not changed. The
// failure (shown) or S_OK.
HRESULT DeleteTrayRow(CSessionDatabase* db, long trayId);
// Where another program deleted the tray's row since it was read, brings the row
// back as a deleted tray with the tray's name, so that items stored into it keep
// their tray's name; a row still there is left as it is. In the caller's
// transaction when one runs. The failure (shown) or S_OK.
HRESULT KeepTrayRow(CSessionDatabase* db, const CHoldTray& tray);

// The items one stored session holds in a tray, for telling the user what a change
// of the tray would touch.
struct CStoredTrayItems {
    long sessionId = 0;
    COleDateTime date;
    std::string client;               // first and last name; empty without a client
    std::vector<std::string> items;   // display strings, in the order they were added
};

// The stored sessions holding items in the tray, oldest first, read now; the
// failure (shown) in `hr`.
std::vector<CStoredTrayItems> LoadStoredTrayItems(CSessionDatabase* db, long trayId, HRESULT& hr);
