// CItemStateEditDialog: "Multiple Item Edit" - adds attribute states to, or removes
// them from, many items at once. The user checks states in an attribute-state tree
// (a chooser with cascade on, so a checked state brings its ancestors), selects
// items in a list, and presses Mark or Unmark: each chosen state becomes one
// statement over all selected items. The dialog can also select the items that
// carry all checked states (Select Used), or those that do not (Select Unused).
// After it closes, m_bModified tells the caller whether links were changed.
//
// Contract:
//  - The root node stands for no state (CSID 0): it is chosen with its branch but
//    never written, unwritten or searched for; the states below it are.
//  - Mark and Unmark work on at most kMaxMarkItems selected items with an IID;
//    more, or none, or no checked node, stop with a message before any statement.
//  - Mark inserts the links the items lack and keeps those they have ("insert or
//    ignore"), through the one writer of links (ReferringRows.h): only for items
//    and states the file holds. Its summary counts the states whose links went in
//    as added, the links that existed already as possible duplicates, and the
//    states whose write failed as other errors (each shown). A state or an item
//    another program deleted since the dialog showed it is said in one box before
//    the summary ("Another program deleted the attribute state 'Seasonal' since
//    it was shown here, so it was not added to the selected items."), and the
//    dialog then shows what is stored: the tree without the state (its checks
//    cleared), the list without the item. Unmark deletes; its summary counts the
//    states whose statement succeeded and those that failed.
//  - While Mark or Unmark runs, the progress window's Stop ends the whole run
//    after the statement under way, and the dialog takes no input and cannot be
//    closed; afterwards the items found earlier by Select Used (or made so by
//    Invert Selection) are selected again in addition to the current selection.
//  - The list (CItemSelectListCtrl) holds the items of the database's item list,
//    found again by IID, so an item the database frees is never touched.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"
#include "store/itemdlg/ItemSelectListCtrl.h"

#include <string>
#include <vector>

class CItemDatabase;
class CItemStateTree;
class QLabel;
class QMenu;
struct NMITEMACTIVATE;

class CItemStateEditDialog : public CMessageTarget<CDialog> {
    Q_OBJECT
public:
    enum {
        IDD = 1414,
        IDC_LIST_ITEMS = 4007,
        IDC_BTN_MARK = 4022,
        IDC_BTN_UNMARK = 4023,
        IDC_BTN_CLEAR = 4024,
        IDC_INFO = 4037,
        IDC_TREE = 4042,
        IDC_STATUS = 4043,
        IDC_BTN_INVERTSELECTION = 4060,
        IDC_ICON = 4063,
        IDC_CHECK_LABEL = 4064,
        IDC_BTN_SELECTUNUSED = 4065,
        IDC_BTN_SELECTNONE = 4066,
        IDC_BTN_SELECTALL = 4067,
        IDC_BTN_SELECTUSED = 4068,
        IDR_ITEM_MENU = 453,
        ID_ITEM_PROPERTIES = 20010,
    };
    static constexpr int kMaxMarkItems = 10000;

    explicit CItemStateEditDialog(CItemDatabase* db, QWidget* parent = nullptr);
    ~CItemStateEditDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSaveCurRecMsg(WPARAM wParam, LPARAM lParam);

    void OnBtnMark();
    void OnBtnUnmark();
    void OnBtnClear();
    void OnBtnSelectall() { SelectAllItems(); }
    void OnBtnSelectnone() { SelectNoItems(); }
    void OnBtnInvertselection() { InvertSelectItems(); }
    void OnBtnSelectused();
    void OnBtnSelectunused();
    void OnItemProperties();

    void LoadItemsList();
    void SelectAllItems();
    void SelectNoItems();
    void InvertSelectItems();
    void SelectUsedItems();
    void SelectUnusedItems();
    // Marks the items that carry every chosen state (their m_bMarked), after
    // selecting none; the search conditions stay in the database.
    void SelectItemsUsingAttributeTree();
    // The IIDs of the selected entries in list order, "12,7,40", leaving out IID
    // 0; their number.
    int BuildIIDString(std::string& list);

    CItemStateTree* GetTree() const { return m_tree; }
    CItemSelectListCtrl* GetItemList() const { return m_items; }
    // The popup "Item" of menu 453.
    QMenu* GetItemMenu() const { return m_itemMenu; }
    bool IsRunning() const { return m_bRunning; }

    // Set when a Mark or Unmark statement succeeded.
    bool m_bModified = false;
    // The list index of the last right click or double click.
    int m_nClickedItem = 0;

protected:
    void UpdateStatus();
    void OnRclickListItems(NMITEMACTIVATE* info);
    void OnDblclkListItems(NMITEMACTIVATE* info);

private:
    enum class Bulk { Mark, Unmark };
    void RunBulk(Bulk bulk);
    // The one box of the states and items Mark found deleted by another program.
    void ShowMarkRefusals(const std::vector<std::string>& statesGone, const std::vector<long>& itemsGone);
    // The entry under a click when it is on an entry's label, else -1; the
    // entry hit (or -1) is remembered either way.
    int LabelHit(const NMITEMACTIVATE* info);

    CItemStateTree* m_tree;
    CItemSelectListCtrl* m_items;
    QLabel* m_status;
    QMenu* m_menu;
    QMenu* m_itemMenu;
    CItemDatabase* m_pDatabase;
    bool m_bRunning = false;
};
