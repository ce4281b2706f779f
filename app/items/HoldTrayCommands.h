// The commands that change favourites, test filters and hold trays.
//
// Recorded commands (CSessionCmd: the session model logs them for Undo and Redo,
// then executes them) change the items held in the trays of the session in progress,
// which stay in memory until the session is saved, and the favourites links of the
// item database. Preference commands (plain MvcCommand, executed once by the
// preference pages and never logged) add, rename, reorder and delete filters and
// trays in the session database.
//
// Contract:
//  - Every command that changes something tells the session model's observers by
//    passing itself to NotifySessionObservers; a command without its tray or list
//    returns false and tells nobody.
//  - A tray item moved out of a tray is owned by the command that moved it until it
//    is put back; one a command created is owned by the tray. The history is cleared
//    whenever trays or their items are replaced wholesale (clearing the session,
//    loading an archive, another item database), and deleting a tray drops the steps
//    that change only its items, so a recorded command never touches a tray or item
//    that is gone. A step on every tray finds the trays by identifier when it runs.
//  - Adding display items skips an entry whose display string (name, potency and
//    dosage) the tray already holds; Redo adds the entries displayed at that moment.
//  - Deleting selected rows removes the tray item behind each row, so an item held at
//    two potencies loses only the row's one; Redo removes the same items again. Undo
//    of a deletion appends the items at the end of the tray.
//  - Favourites: a link that already exists is not inserted again, and Undo deletes
//    only the links the command inserted, so tblDESCR is left as it was. The links
//    of one step change in one transaction; a failure is shown and changes none.
//  - A command whose Execute fails is not recorded (the session model's
//    LogAndExecuteCommand), so Edit offers no Undo of a step that did not happen.
//  - Filter and tray names go into SQL as bound values; memory changes only after
//    the statement succeeded (a failure is shown and returns false).
//  - A filter that the session in progress or stored rows name is not deleted: the
//    delete says why in words and returns false (DeleteTestCondition).
#pragma once

#include "app/items/SessionCmd.h"
#include "store/session/HoldTray.h"

#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <optional>
#include <vector>

class CItemDisplayModel;
class CItemHoldListCtrl;
class CTestFilter;
class IHoldTraySession;

// The message numbers of this file's commands.
namespace traycmd {
constexpr UINT kUpdateFilters = 0x3110;
constexpr UINT kAddFilter = 0x3111;
constexpr UINT kDeleteFilter = 0x3112;
constexpr UINT kUpdateFilter = 0x3113;
constexpr UINT kAddHoldTray = 0x4070;
constexpr UINT kDeleteHoldTray = 0x4071;
constexpr UINT kUpdateHoldTray = 0x4072;
constexpr UINT kUpdateHoldTrays = 0x4073;
constexpr UINT kCopyItemToHoldTray = 0x4075;
constexpr UINT kCopyDisplayItemsToHoldTray = 0x4076;
constexpr UINT kDeleteItemsFromHoldTray = 0x4077;
constexpr UINT kDeleteHoldTrayItem = 0x4078;
constexpr UINT kDeleteItemsFromAllHoldTrays = 0x4080;
constexpr UINT kAddItemsToFavorites = 0x7070;
}  // namespace traycmd

// --- recorded commands -------------------------------------------------------------------

// The identifiers of the displayed items that are items, in display order (only the
// selected ones when `selectedOnly`).
std::vector<long> DisplayedItemIds(const CItemDisplayModel& items, bool selectedOnly);

// Links the items to favourites folder (cid, csid) in one transaction of the item
// database, each link once and only while the folder's row and the item's are there
// (ReferringRows.h). The items linked now; nothing after a worded box: the
// failure's message, or that another program deleted the folder since it was
// chosen. Items another program deleted since they were shown are said in one box
// ("... deleted the item 'Oats' since it was shown here, so it was not added to
// 'Colleague Folder'.") and leave the grid (DropItemsDeletedMeanwhile); nothing
// when no item went in.
std::optional<std::vector<long>> AddFavoriteLinks(CItemDisplayModel& items, long cid, long csid,
                                                  const std::vector<long>& itemIds);

// Links the items to a favourites folder, all in one transaction of the item
// database: a failure (another program holding the database, say) shows its
// message, links nothing and returns false, so the command is not recorded; so
// does a folder another program deleted since it was chosen. Undo takes the links
// out the same way.
class CAddItemsToFavoritesCmd : public CSessionCmd {
public:
    // Takes the identifiers of the displayed items (only the selected ones when
    // `selectedOnly`) now; later display changes do not change the set.
    CAddItemsToFavoritesCmd(CItemDisplayModel& items, IHoldTraySession& session, long cid, long csid,
                            bool selectedOnly);
    // With the items taken earlier (DisplayedItemIds): before the folder dialog, while
    // which the probe button may step the selection.
    CAddItemsToFavoritesCmd(CItemDisplayModel& items, IHoldTraySession& session, long cid, long csid,
                            bool selectedOnly, std::vector<long> itemIds);
    UINT GetMessageId() const override { return traycmd::kAddItemsToFavorites; }
    std::string GetUndoText() const override { return "Add Items To Favorites"; }
    bool Execute() override;
    bool Unexecute() override;

    const std::vector<long>& GetItemIds() const { return m_itemIds; }

private:
    CItemDisplayModel& m_items;
    IHoldTraySession& m_session;
    bool m_bSelectedOnly;
    std::vector<long> m_itemIds;
    std::vector<long> m_inserted;   // the links the last Execute inserted
    long m_nCID;
    long m_nCSID;
};

// Tray items and their tray, for the two commands below; they are built only inside
// the Undo of the other tray commands. One command carries every item an Undo puts
// back or takes out of one tray, so the tray's list hears of them once: a list
// told of each item on its own would look through its rows once per item.
class CHoldTrayItemCmd : public CSessionCmd {
public:
    CHoldTrayItemCmd(IHoldTraySession& session, CHoldTray* tray, CHoldTrayItem* item)
        : m_session(session), m_items{item}, m_pTray(tray) {}
    CHoldTrayItemCmd(IHoldTraySession& session, CHoldTray* tray, std::vector<CHoldTrayItem*> items)
        : m_session(session), m_items(std::move(items)), m_pTray(tray) {}
    CHoldTray* GetTray() const { return m_pTray; }
    long GetHoldTrayId() const override { return m_pTray ? m_pTray->GetId() : 0; }
    // The items, in order.
    const std::vector<CHoldTrayItem*>& GetItems() const { return m_items; }

protected:
    IHoldTraySession& m_session;
    std::vector<CHoldTrayItem*> m_items;
    CHoldTray* m_pTray;
};

// Appends the items to the tray, in order.
class CCopyItemToHoldTrayCmd : public CHoldTrayItemCmd {
public:
    using CHoldTrayItemCmd::CHoldTrayItemCmd;
    UINT GetMessageId() const override { return traycmd::kCopyItemToHoldTray; }
    std::string GetUndoText() const override { return "Add Hold Tray Item"; }
    bool Execute() override;
    bool Unexecute() override;
};

// Takes the items out of the tray without deleting them.
class CDeleteHoldTrayItemCmd : public CHoldTrayItemCmd {
public:
    using CHoldTrayItemCmd::CHoldTrayItemCmd;
    UINT GetMessageId() const override { return traycmd::kDeleteHoldTrayItem; }
    std::string GetUndoText() const override { return "Delete Hold Tray Item"; }
    bool Execute() override;
    bool Unexecute() override;
};

// An entry of the item grid as a drag names it: its place in the display set and
// its text.
struct DisplayEntryRef {
    int index = -1;
    std::string text;
    bool operator==(const DisplayEntryRef&) const = default;
};

class CCopyDisplayItemsToHoldTrayCmd : public CSessionCmd {
public:
    CCopyDisplayItemsToHoldTrayCmd(CItemDisplayModel& items, IHoldTraySession& session, CHoldTray* tray,
                                   bool selectedOnly)
        : m_items(items), m_session(session), m_pTray(tray), m_bSelectedOnly(selectedOnly) {}
    // Copies the entries a drag carried, those still shown at their place with their
    // text: what the grid selects meanwhile (the probe's button steps the speed test
    // on) is not what the tester dragged.
    CCopyDisplayItemsToHoldTrayCmd(CItemDisplayModel& items, IHoldTraySession& session, CHoldTray* tray,
                                   std::vector<DisplayEntryRef> entries)
        : m_items(items), m_session(session), m_pTray(tray), m_bSelectedOnly(false), m_bByRef(true),
          m_refs(std::move(entries)) {}
    ~CCopyDisplayItemsToHoldTrayCmd() override;
    UINT GetMessageId() const override { return traycmd::kCopyDisplayItemsToHoldTray; }
    std::string GetUndoText() const override { return "Add Hold Tray Items"; }
    bool Execute() override;
    bool Unexecute() override;
    CHoldTray* GetTray() const { return m_pTray; }
    long GetHoldTrayId() const override { return m_pTray ? m_pTray->GetId() : 0; }
    // The items the last Execute added (they sit in the tray).
    const CHoldTrayItemList& GetAdded() const { return m_added; }

private:
    CItemDisplayModel& m_items;
    IHoldTraySession& m_session;
    CHoldTray* m_pTray;
    bool m_bSelectedOnly;
    bool m_bByRef = false;
    std::vector<DisplayEntryRef> m_refs;
    CHoldTrayItemList m_added;   // not owning while the items sit in the tray
};

class CDeleteItemsFromHoldTrayCmd : public CSessionCmd {
public:
    // `list` shows the tray; it gives the selected rows when `selectedOnly`.
    CDeleteItemsFromHoldTrayCmd(IHoldTraySession& session, CHoldTray* tray, CItemHoldListCtrl* list,
                                bool selectedOnly);
    ~CDeleteItemsFromHoldTrayCmd() override;
    UINT GetMessageId() const override { return traycmd::kDeleteItemsFromHoldTray; }
    std::string GetUndoText() const override { return "Delete Hold Tray Items"; }
    bool Execute() override;
    bool Unexecute() override;
    CHoldTray* GetTray() const { return m_pTray; }
    long GetHoldTrayId() const override { return m_pTray ? m_pTray->GetId() : 0; }

private:
    IHoldTraySession& m_session;
    CHoldTray* m_pTray;
    bool m_bSelectedOnly;
    QPointer<CItemHoldListCtrl> m_pList;
    CHoldTrayItemList m_removed;   // owned while removed
    std::vector<CHoldTrayItem*> m_chosen;   // the selected rows' items, for Redo
    bool m_bDone = false;
};

class CDeleteItemsFromAllHoldTraysCmd : public CSessionCmd {
public:
    explicit CDeleteItemsFromAllHoldTraysCmd(IHoldTraySession& session) : m_session(session) {}
    ~CDeleteItemsFromAllHoldTraysCmd() override;
    UINT GetMessageId() const override { return traycmd::kDeleteItemsFromAllHoldTrays; }
    std::string GetUndoText() const override { return "Clear All Hold Trays"; }
    bool Execute() override;
    bool Unexecute() override;

private:
    void DeleteHeldItems();

    IHoldTraySession& m_session;
    std::map<long, CHoldTrayItemList> m_removed;   // by tray; the items owned
};

// --- preference commands ---------------------------------------------------------------------

class CUpdateFiltersCmd;

class CAddFilterCmd : public MvcCommand {
public:
    CAddFilterCmd(IHoldTraySession* session, std::string name, long displayOrder)
        : m_pSession(session), m_strName(std::move(name)), m_nDisplayOrder(displayOrder) {}
    UINT GetMessageId() const override { return traycmd::kAddFilter; }
    // False without a session or for an empty name; a name of blanks only adds
    // nothing but still notifies and returns true.
    bool Execute() override;
    CTestFilter* m_pFilter = nullptr;

private:
    IHoldTraySession* m_pSession;
    std::string m_strName;
    long m_nDisplayOrder;
};

// The delete of a filter, potency or dosage (row `id` of `table`: tblMitigatingFilters,
// tblPotencies, tblDosages; `keyColumn` its key), on every road. It is refused in
// words while the session in progress holds something that names the row (its
// traces, the trace being taken, its tray items: their save would name nothing) or
// stored rows do: "<subject> cannot be deleted: 1 hold tray item of the session in
// progress was tested with it." `subject` names the row ("The filter 'Heat'").
//  - RefuseTestConditionDelete only looks (when the user deletes it in a list):
//    true when refused, said; a failure to read is shown and refuses too.
//  - DeleteTestCondition deletes the row with what refers to it in one transaction
//    or, refused, nothing: S_OK deleted, S_FALSE refused (said), or the failure
//    (shown).
bool RefuseTestConditionDelete(IHoldTraySession& session, const char* table, const char* keyColumn, long id,
                               const std::string& subject);
HRESULT DeleteTestCondition(IHoldTraySession& session, const char* table, const char* keyColumn, long id,
                            const std::string& subject);

class CDeleteFilterCmd : public MvcCommand {
public:
    CDeleteFilterCmd(IHoldTraySession* session, long filterId) : m_pSession(session), m_nFilterID(filterId) {}
    UINT GetMessageId() const override { return traycmd::kDeleteFilter; }
    bool Execute() override;
    long GetFilterId() const { return m_nFilterID; }

private:
    IHoldTraySession* m_pSession;
    long m_nFilterID;
};

class CUpdateFilterCmd : public MvcCommand {
public:
    CUpdateFilterCmd(IHoldTraySession* session, std::string name, long displayOrder, long filterId)
        : m_pSession(session), m_strName(std::move(name)), m_nDisplayOrder(displayOrder), m_nFilterID(filterId) {}
    // A move: only the position is written, so a rename another program stored since
    // the list was read stays.
    CUpdateFilterCmd(IHoldTraySession* session, long displayOrder, long filterId)
        : m_pSession(session), m_nDisplayOrder(displayOrder), m_nFilterID(filterId), m_bOrderOnly(true) {}
    UINT GetMessageId() const override { return traycmd::kUpdateFilter; }
    bool Execute() override;
    CTestFilter* m_pFilter = nullptr;

private:
    IHoldTraySession* m_pSession;
    std::string m_strName;
    long m_nDisplayOrder;
    long m_nFilterID;
    bool m_bOrderOnly = false;
};

// The tray was made by the tray list's AddNewHoldTray; this only announces it.
class CAddHoldTrayCmd : public MvcCommand {
public:
    CAddHoldTrayCmd(IHoldTraySession* session, CHoldTray* tray, std::string name, long displayOrder)
        : m_pTray(tray), m_pSession(session), m_strName(std::move(name)), m_nDisplayOrder(displayOrder) {}
    UINT GetMessageId() const override { return traycmd::kAddHoldTray; }
    bool Execute() override;
    CHoldTray* m_pTray;

private:
    IHoldTraySession* m_pSession;
    std::string m_strName;
    long m_nDisplayOrder;
};

// Deletes the tray's row and the tray; the recorded steps on the tray's items alone
// go first (they point into it), the rest of the history stays.
class CDeleteHoldTrayCmd : public MvcCommand {
public:
    CDeleteHoldTrayCmd(IHoldTraySession* session, long trayId) : m_pSession(session), m_nTrayID(trayId) {}
    UINT GetMessageId() const override { return traycmd::kDeleteHoldTray; }
    bool Execute() override;   // Store, then Forget
    // The file's part, in the caller's transaction when one runs: true when done
    // (a failure is shown).
    bool Store();
    // The session's part, once the file took the delete: the tray leaves the list,
    // with the steps that hold it, and the observers hear of it.
    bool Forget();
    long GetTrayId() const { return m_nTrayID; }

private:
    IHoldTraySession* m_pSession;
    long m_nTrayID;
};

// Renames the tray and moves it to `displayOrder` in the list.
class CUpdateHoldTrayCmd : public MvcCommand {
public:
    CUpdateHoldTrayCmd(IHoldTraySession* session, std::string name, long displayOrder, long trayId)
        : m_pSession(session), m_strName(std::move(name)), m_nDisplayOrder(displayOrder), m_nTrayID(trayId) {}
    // A move: only the position is written, so a rename another program stored since
    // the list was read stays.
    CUpdateHoldTrayCmd(IHoldTraySession* session, long displayOrder, long trayId)
        : m_pSession(session), m_nDisplayOrder(displayOrder), m_nTrayID(trayId), m_bOrderOnly(true) {}
    UINT GetMessageId() const override { return traycmd::kUpdateHoldTray; }
    bool Execute() override;
    CHoldTray* m_pTray = nullptr;

private:
    IHoldTraySession* m_pSession;
    std::string m_strName;
    long m_nDisplayOrder;
    long m_nTrayID;
    bool m_bOrderOnly = false;
};

// The display string of a tray item: its name, then its potency and dosage by name
// when the session's lists know them.
std::string TrayItemText(CSessionDatabase& db, const CHoldTrayItem& item);
