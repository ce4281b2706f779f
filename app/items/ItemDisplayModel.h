// CItemDisplayModel: the main program's item model, the item database with the grid
// of entries that item testing displays, their selection, layout and stepping (the
// speed test), and the item a finished trace is labelled with.
//
// Contract:
//  - The display is replaced by LoadSqlItems (a search), OpenAttributeNode (a
//    folder or a leaf's search), LoadDisplayItems / LoadDisplayItemsFromIds and
//    ResetSpeedTest; each deletes the entries and records of the one before.
//  - The grid geometry is a pure function of the client size and the item font's
//    metrics (ComputeGridGeometry); the list view lays the grid out through
//    LayoutDisplayItems whenever it redraws, which the model asks for through the
//    IItemGridView it is given. Without a view the grid keeps InitGrid's values.
//  - A search remembers its text and skips a repeat of it; the text is forgotten
//    whenever the display is cleared another way, so a search run again after a
//    reset shows its items.
//  - OnOpenItemDatabase refuses at once while the probe is on the skin (said
//    before anything is asked); else it asks "Opening a new item database will
//    clear session, items and hold trays. Continue?"; on Yes it lets the user choose
//    a file and reads and checks it whole: a file that is refused is said in one
//    box that also says the database in use stays open, and nothing is cleared. A
//    good file clears the session (without the save question; nothing happens when
//    the session refuses, a contact having begun meanwhile) and opens: its path goes to the ini
//    file and the observers hear CNewItemDatabaseCmd; should it fail now, "Failed
//    to open new database." is shown. No, Cancel or no file leave everything.
//  - OnImportItems refuses an item database that is not open and valid with a
//    message; else it runs the import dialog and, when items came in, the observers
//    hear CNewItemDatabaseCmd.
//  - Whenever the observers hear CNewItemDatabaseCmd (another file, an import, an
//    import of favourites) the items, states and tree nodes of before may be gone:
//    the display is reset, the undo history cleared, and every view looks its
//    items up again by identifier. A failed open keeps the database that was open,
//    valid as it was.
//  - Every rebuild of the attribute tree (an open, an import, a failed open that
//    read the open file again) empties the grid and the search conditions and
//    tells the observers (CAttributeTreeRebuiltCmd) while the old nodes still live;
//    no entry, condition or view keeps a node of the old tree.
//  - Favourites (Favorites.cpp): folders are the states of attribute 30. Adding the
//    selected items is a recorded command; MergeItems first clears the session
//    with its save question (the clearSession link) and does nothing when that is
//    cancelled.
//  - Every selection of the speed test announces the first selected item entry's
//    item (0x2052, none when it has none) and resets the potency and dosage; with
//    no entries shown nothing is selected, so nothing is announced or reset: the
//    single-item window keeps its item. Its potency or dosage steps after a trace
//    all the same; the grid steps only with entries.
//  - ShowItemInfo shows the data sheet of the first selected item entry over
//    `parent`; its update enables it exactly when there is one.
//  - Every message box and dialog runs with the test keys off.
//  - Beeps go through MessageBeep (its handler in tests); the session's potency and
//    dosage reset, the protocol's item link and the Shift state through the links
//    the composition root sets (SetLinks); unset links do nothing.
#pragma once

#include "anatomy/NotifyCommands.h"
#include "app/items/DisplayItems.h"
#include "store/item/AttributeDelete.h"
#include "store/item/ItemModel.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CCmdUI;
class CHoldTray;
class CItemHoldListCtrl;
class IHoldTraySession;
class QWidget;
struct RowsTaken;

// The item database was opened anew or items were imported into it.
class CNewItemDatabaseCmd : public CNotifyCmd<0x2057> {};

// The attribute tree was built anew: the nodes of the tree of before are freed as
// soon as the observers have heard this, so whoever shows them takes the new tree.
class CAttributeTreeRebuiltCmd : public CNotifyCmd<0x2054> {};

// An attribute leaf was opened as a search condition.
class CAddItemSearchConditionCmd : public CNotifyCmd<0x2040> {
public:
    CAddItemSearchConditionCmd(long cid, std::string text) : m_nCID(cid), m_strText(std::move(text)) {}
    long m_nCID;
    std::string m_strText;
};

// A folder was opened, or the search was reset.
class CDropItemSearchConditionCmd : public CNotifyCmd<0x2041> {
public:
    long m_nCID = 0;
    std::string m_strText;
};

// The speed-test mode or position changed.
class CUpdateSpeedtestModeCmd : public CNotifyCmd<0x2055> {};

// New items and attribute states (ManualItems.cpp).
// The text typed into an item entry bar.
class CUpdateManualItemTextCmd : public CNotifyCmd<0x2053> {
public:
    explicit CUpdateManualItemTextCmd(std::string text = {}) : m_strText(std::move(text)) {}
    std::string m_strText;
};

// An item went into the database (typed, or made with the wizard).
class CAddNewItemCmd : public CNotifyCmd<0x2056> {
public:
    explicit CAddNewItemCmd(CItem* item = nullptr) : m_pItem(item) {}
    CItem* m_pItem;
};

class CAddNewAttributeStateCmd : public CNotifyCmd<0x2100> {
public:
    explicit CAddNewAttributeStateCmd(CCharState* state = nullptr) : m_pState(state) {}
    CCharState* m_pState;
};

class CDeleteAttributeStateCmd : public CNotifyCmd<0x2101> {
public:
    CDeleteAttributeStateCmd(long cid = 0, long csid = 0) : m_nCID(cid), m_nCSID(csid) {}
    long m_nCID;
    long m_nCSID;
};

class CUpdateAttributeStateCmd : public CNotifyCmd<0x2102> {
public:
    explicit CUpdateAttributeStateCmd(CCharState* state = nullptr) : m_pState(state) {}
    CCharState* m_pState;
};

// The single-item test window as the model sees it. While one is open, finished
// traces carry its text and no item, and the step after a trace may advance its
// potency or dosage instead of the grid.
class ISingleItemWindow {
public:
    virtual ~ISingleItemWindow() = default;
    // Item name, potency and dosage as the window shows them.
    virtual std::string GetItemText() const = 0;
    // True when the window steps potencies or dosages and took a step.
    virtual bool StepPotencyOrDosage() = 0;
    // Shows the window (restored when minimised) above the others and gives it the focus.
    virtual void BringToFront() = 0;
};

// The metrics of the item font that the grid is laid out with.
struct CItemFontMetrics {
    int charHeight = 16;
    int aveCharWidth = 7;
};

struct CItemGridGeometry {
    int rowsPerColumn = 33;
    int columnsPerPage = 4;
};

// Rows: whole text lines of the client height, a multiple of 3 (1 when fewer than
// three fit); columns: one per 30 average characters of the client width, at least 1.
CItemGridGeometry ComputeGridGeometry(int clientWidth, int clientHeight, const CItemFontMetrics& metrics);

// The item-test list view as the model sees it: Redraw lays the grid out
// (LayoutDisplayItems) and repaints it at once.
class IItemGridView {
public:
    virtual ~IItemGridView() = default;
    virtual void Redraw() = 0;
};

// What the model asks of its neighbours; each may be left empty.
struct CItemDisplayLinks {
    std::function<void()> resetPotencyAndDosage;  // the session's SelectPotency/SelectDosage (-1)
    std::function<void()> clearItemLink;          // the protocol model's SetItemLink (0)
    std::function<bool()> shiftHeld;              // either Shift key down
    std::function<bool()> clearSession;           // the session's ClearSession with its save question; true when cleared
    std::function<bool()> refuseDuringContact;    // the session's RefuseDuringProbeContact; true (said so) while on the skin
};

class CItemDisplayModel : public CItemModel {
public:
    enum SpeedtestMode { kModeNone = 0, kModePage = 1, kModeColumn = 2, kModeSegment = 4, kModeSingle = 16 };

    CItemDisplayModel();
    ~CItemDisplayModel() override;

    void SetLinks(CItemDisplayLinks links) { m_links = std::move(links); }
    // What makes and shows the single-item window; it answers null when the window
    // could not be made. The window calls ClearSingleItemWindow when it closes.
    void SetSingleItemWindowMaker(std::function<ISingleItemWindow*()> maker) {
        m_makeSingleItemWindow = std::move(maker);
    }
    void SetGridView(IItemGridView* view) { m_pGridView = view; }
    IItemGridView* GetGridView() const { return m_pGridView; }

    // --- database commands of the main frame ---------------------------------------
    // `clearSession` clears the session without asking and answers 1 when it did.
    void OnOpenItemDatabase(const std::function<int()>& clearSession);
    void OnImportItems();
    void ShowItemInfo(QWidget* parent);
    void OnUpdateShowItemInfo(CCmdUI* cmdUI) const;

    // --- filling the grid ------------------------------------------------------------
    HRESULT LoadSqlItems(const std::string& sql, CAttributeTreeNode* node) override;
    void RunSearch();
    bool OpenAttributeNode(CAttributeTreeNode* node);
    bool LoadDisplayItems(const std::vector<CItem*>* items);
    bool LoadDisplayItemsFromIds(const std::vector<long>* ids);

    // --- pointing (points in the grid's logical units) ----------------------------------
    // Every entry containing the point gets the hovered bit, every other loses it;
    // true when one is under the point.
    bool UpdateHoverItem(int x, int y);
    CTraceDisplayItem* GetHoveredItem() const { return m_pHovered; }
    // A click on an entry: toggles its selection; a folder or back entry opens, an
    // item becomes the current item (0x2052 to all but `sender`).
    void OnDisplayItemClick(MvcDefObserver* sender, CTraceDisplayItem* entry);
    // The entry under the point, clicked when `click`; the speed test goes to single
    // items at the selected item's place. None when nothing is hit, and none when the
    // click opened a folder (the entry went with the display it belonged to).
    CTraceDisplayItem* SelectItemAtPoint(int x, int y, bool click);
    // The data sheet of the item entry under the point, over `parent`; true when an
    // entry was hit.
    bool OnItemDoubleClick(int x, int y, QWidget* parent);
    // Makes `item` the current item (0x2021, 0x2052 to all but `sender`) and the
    // speed test single items; with `playSound` its audio file plays as well.
    void SelectItem(MvcDefObserver* sender, CItem* item, bool playSound);

    // --- selection -------------------------------------------------------------------
    void OpenSelectedFolder();
    void SelectAllDisplayItems();
    void SelectAllItems();
    void DeselectAll();
    void ToggleHideSelections();
    bool GetHideSelections() const { return m_bHideSelections; }
    // Clears the flag without a notification (the session does when it clears).
    void ClearHideSelections() { m_bHideSelections = false; }

    int GetSelectedCount() const;
    int GetItemCount() const;
    CTraceDisplayItem* GetFirstSelectedItem() const;
    CTraceDisplayItem* GetSelectedFolder() const;
    CTraceDisplayItem* GetLastSelectedDisplayItem() const;
    CTraceDisplayItem* FindDisplayItemByText(const std::string& text) const;
    const CDisplayItemSet& GetDisplayItemSet() const { return m_entries; }
    // The item of the first selected entry that is an item; 0 for none.
    virtual long GetFirstSelectedItemId() const;

    // --- grid ------------------------------------------------------------------------
    void ResetGrid();
    void InitGrid(int count);
    // `width` and `height` are the view's drawing area, `clientWidth` and
    // `clientHeight` its window's client size, `metrics` those of the item font.
    void LayoutDisplayItems(int width, int height, int clientWidth, int clientHeight,
                            const CItemFontMetrics& metrics);

    // --- hold trays --------------------------------------------------------------------
    // The session model as the trays see it; null until the program connects it.
    void SetHoldTraySession(IHoldTraySession* session) { m_pHoldTraySession = session; }
    IHoldTraySession* GetHoldTraySession() const { return m_pHoldTraySession; }
    // Shows the items of one tray (or of every tray, in bar order, each display
    // string once); false without a control.
    bool ShowHoldTrayItems(CItemHoldListCtrl* control);
    bool ShowHoldTrayItemsByIndex(int position);
    void ShowAllHoldTrayItems();
    // Adds the shown items (only the selected ones when `selectedOnly`) to the tray
    // at bar `position`, once and without an Undo entry.
    void CopyItemsToHoldTray(int position, bool selectedOnly);
    CItemHoldListCtrl* FindHoldListCtrlByIndex(int position) const;
    CItemHoldListCtrl* FindHoldListCtrlByTray(long trayId) const;
    void RefreshHoldTrayLists();
    // Deletes every tray list.
    void RemoveAllHoldListCtrls();
    void OnUpdateShowAllHoldTrayItems(CCmdUI* cmdUI) const;
    // The tray lists register themselves when made and leave when destroyed.
    void RegisterHoldListCtrl(CItemHoldListCtrl* control);
    void UnregisterHoldListCtrl(CItemHoldListCtrl* control);
    const std::vector<CItemHoldListCtrl*>& GetHoldListCtrls() const { return m_holdLists; }

    // --- trace labels ----------------------------------------------------------------
    long GetTestItemId() const;
    std::string GetTestCaption() const;

    // --- stepping and the speed test ---------------------------------------------------
    void SelectPage(int page);
    void SelectColumn(int column);
    void SelectSegment(int segment);
    bool SelectRow(int row);
    void NextPage();
    void PreviousPage();
    void NextColumn();
    void PreviousColumn();
    void NextSegment();
    void PreviousSegment();
    void NextItem();
    void PreviousItem();
    void SpeedtestAdvance();
    void SpeedtestRetreat();
    // The step after a trace: the single-item window's potency or dosage when it
    // steps them, else the grid's step (Shift held: back); false when neither took
    // a step (no entries shown).
    bool SpeedtestStep();
    void ApplySpeedtestMode();
    void CycleSpeedtestMode(bool backward);
    void ResetSpeedTest(MvcDefObserver* sender = nullptr);

    int GetSpeedtestMode() const { return m_nSpeedtestMode; }
    void SetSpeedtestMode(int mode) { m_nSpeedtestMode = mode; }
    int GetRowsPerColumn() const { return m_nRowsPerColumn; }
    int GetColumnsPerPage() const { return m_nColumnsPerPage; }
    int GetColumnCount() const { return m_nColumnCount; }
    int GetFirstVisibleColumn() const { return m_nFirstVisibleColumn; }
    int GetCurrentColumn() const { return m_nCurrentColumn; }
    int GetCurrentSegment() const { return m_nCurrentSegment; }
    int GetCurrentRow() const { return m_nCurrentRow; }

    // --- the single-item window ----------------------------------------------------------
    // Opens it and announces the grid's first selected item to it, without potency
    // and dosage; asked again while it is open, it brings the open window to the front
    // as it is.
    void ShowSingleItemWindow();
    // True when the window is open and took a potency or dosage step.
    bool StepSingleItemWindow();
    void ClearSingleItemWindow() { m_pSingleItemWindow = nullptr; }
    ISingleItemWindow* GetSingleItemWindow() const { return m_pSingleItemWindow; }
    int m_nSingleWindowPotencyIndex = 0;   // last picked in the window's potency menu
    int m_nSingleWindowDosageIndex = 0;    // and in its dosage menu

    // --- new items and attribute states (ManualItems.cpp) ---------------------------------
    // The entry bar's text, trimmed; a name waits to become an item unless it is
    // empty. 0x2053 to all but `sender`.
    void SetManualItemText(MvcDefObserver* sender, const std::string& text);
    const std::string& GetManualItemText() const { return m_strTypedItemText; }
    // Adds the waiting typed name as an item (once): false when the database refused
    // it, true otherwise.
    bool AddManualItem();
    // The new-item wizard; its result, and the new item made current.
    bool OnNewItemWizard(MvcDefObserver* sender);
    CCharState* AddAttributeState(MvcDefObserver* sender, long cid, const std::string& name);
    // Makes the states of attribute `cid` what the file holds now: ones another
    // program added are appended (CAddNewAttributeStateCmd), ones it renamed take
    // the stored name (CUpdateAttributeStateCmd), ones it deleted go (as
    // DeleteAttributeState). True when any changed; false too when the file could
    // not be read (shown).
    bool ReadAttributeStatesAgain(MvcDefObserver* sender, long cid);
    // True when the state was found in the attribute tree and removed; the
    // notification goes out once the database took the deletion. With `asked`,
    // only what the question named (CChar::DeleteState): `changed` says another
    // program changed it, and nothing was deleted.
    bool DeleteAttributeState(MvcDefObserver* sender, long cid, long csid, const RowsTaken* asked = nullptr,
                              bool* changed = nullptr);
    // Deletes the state named `name` as `asked` named it (store/item/
    // AttributeDelete.h): with its links and, where it leads to an attribute that
    // no other state leads to, with that attribute and all that hangs on it, in
    // one transaction, or nothing. Once the file took it, memory follows: the
    // state and the attributes that went leave it, the states left leading nowhere
    // lead nowhere, and the state's node leaves the tree (CDeleteAttributeStateCmd),
    // which is built again when attributes went. Nothing is shown.
    StateDeleted DeleteStateAsAsked(MvcDefObserver* sender, long cid, long csid, const std::string& name,
                                    const StateDeletion& asked);
    // The name trimmed and stored as typed in place of the name shown; false for a
    // blank name, a failure (shown), or a folder another program renamed or deleted
    // since it was read: that is said, and the folder takes the stored name (or goes).
    bool RenameAttributeState(MvcDefObserver* sender, long cid, long csid, const std::string& name);

    bool m_bTypedTextPending = false;

private:
    // The state the file no longer holds leaves memory, the views and the tree.
    bool ForgetAttributeState(MvcDefObserver* sender, long cid, long csid);
    // Says why a rename was refused and makes the folder what the file holds now.
    void RefuseStaleRename(MvcDefObserver* sender, CCharState& state, const std::string& name);

public:

    // Items another program deleted since the grid showed them (a writer found them
    // gone and said so): memory takes the file as it is (ReadAgainIfChanged) and
    // their entries leave the grid.
    void DropItemsDeletedMeanwhile(const std::vector<long>& iids);

    // --- favourites (Favorites.cpp) ----------------------------------------------------------
    // Asks for a folder with the test keys off and adds the selected grid items to it
    // (recorded for Undo); false when OK was pressed without a folder.
    bool AddSelectedItemsToFavorites(QWidget* parent = nullptr);
    // Asks for a folder and links the item `iid` to it directly; false when nothing
    // was chosen or the link could not be written.
    bool AddItemToFavorites(long iid, QWidget* parent = nullptr);
    // The favourites editor, modal, with the test keys off.
    void EditFavorites(QWidget* parent = nullptr);
    // Clears the session (with its save question), then merges `items` of `source`
    // into `target`: an export into a new file, or an import into this model's
    // database, which is then reopened and announced (CNewItemDatabaseCmd). The
    // merge's result; 0 when the session was not cleared.
    int MergeItems(CItemModel* source, CItemModel* target, CItemList* items, bool isExport, bool mergeAttributes);
    // The same once the session is cleared.
    int MergeItemsIntoCleared(CItemModel* source, CItemModel* target, CItemList* items, bool isExport,
                              bool mergeAttributes);
    // The session's clearing with its save question; true when cleared (or there is
    // no session to clear).
    bool ClearSessionForMerge();
    // True, said with a beep, while the probe touches the skin: the session cannot
    // be cleared then, so a merge refuses before it asks for its file.
    bool RefuseDuringProbeContact();

    // --- item transmit (ItemTransmit.h) --------------------------------------------------
    // The session's LumivaneInterfaceType (through the hold-tray session); 2 (none)
    // without a session.
    int GetTransmitInterfaceType() const;
    // 1 when sent (or nothing to send with interface 2), 0 after a failure.
    int TransmitItems(const std::vector<const CItem*>& items);
    // The selected item entries, in display order.
    int TransmitSelectedItems();
    // The items of the list's tray found in the item database, in tray order; 0
    // when the session has no such tray.
    int TransmitHoldTray(const CItemHoldListCtrl* list);

protected:
    // The grid's folder entries and the search conditions name nodes of the tree
    // of before: both go, and the observers hear CAttributeTreeRebuiltCmd.
    void AttributeTreeRebuilt() override;

private:
    // Resets the display, clears the undo history and tells the observers that the
    // database was opened anew or items came in.
    void AnnounceNewDatabase();
    // Deletes every entry and record and empties the shown items; forgets the
    // remembered search unless `keepSearch`.
    void ClearDisplay(bool keepSearch = false);
    CTraceDisplayItem* AddEntry(int index, const std::string& text, int kind, void* data);
    CItemListData* AddRecord(CItem* item);
    void AddBackEntry(CAttributeTreeNode* node);
    void Redraw();
    void NotifyItemState();
    // The first selected item entry's item (or none) as the current item; a typed
    // name no longer waits once an item is current.
    void AnnounceFirstSelectedItem();
    void SelectionBroadcast();
    // The item `iid` announced as new (0x2056); null when the database lacks it.
    CItem* AnnounceNewItem(long iid);
    // Sets the selected bit of the entries `pick` chooses (back entries kept as they
    // are when `keepBack`), clears it on the others.
    void SelectWhere(const std::function<bool(const CTraceDisplayItem&)>& pick, bool keepBack);
    int SegmentOfRow(int row) const;
    void Beep() const;
    // The item data sheet of item `iid` over `parent`, with the test keys off.
    void ShowItemSheet(long iid, QWidget* parent);
    CHoldTray* TrayOf(const CItemHoldListCtrl* control) const;
    void AddHoldTrayItemsToDisplay(int& counter, const CHoldTray& tray);
    void ShowTrays(const std::vector<const CHoldTray*>& trays);

    std::unordered_map<long, CItem*> m_shownItems;  // not owned: the database's items
    CDisplayItemSet m_entries;
    int m_nRowsPerColumn = 33;
    int m_nColumnLimit = 1000;
    int m_nColumnsPerPage = 4;
    int m_nSegmentsPerColumn = 3;
    int m_nCurrentPage = 0;
    int m_nCurrentColumn = 0;
    int m_nCurrentSegment = 0;
    int m_nCurrentRow = 0;
    int m_nFirstVisibleColumn = 0;
    int m_nColumnCount = 0;
    CTraceDisplayItem* m_pHovered = nullptr;
    CTraceDisplayItem* m_pClicked = nullptr;
    IItemGridView* m_pGridView = nullptr;
    std::vector<std::unique_ptr<CItemListData>> m_records;
    bool m_bHideSelections = false;
    int m_nSpeedtestMode = kModeNone;
    std::string m_strLastSql;
    CItemDisplayLinks m_links;
    IHoldTraySession* m_pHoldTraySession = nullptr;
    std::vector<CItemHoldListCtrl*> m_holdLists;   // deleted with the model
    std::function<ISingleItemWindow*()> m_makeSingleItemWindow;
    ISingleItemWindow* m_pSingleItemWindow = nullptr;
    std::string m_strTypedItemText;
};
