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
//  - Mark inserts the links the items lack and keeps those they have, one
//    statement a state through the one writer of links (ReferringRows.h): only for
//    items and states the file holds. Its summary counts the links written, the
//    links that were there already, and the states not written for a failure
//    (each shown) or because Stop ended the run. A state or an item another
//    program deleted since the dialog showed it is said in one box before the
//    summary ("Another program deleted the attribute state 'Seasonal' since
//    it was shown here, so it was not added to the selected items."), and the
//    dialog then shows what is stored: the tree without the state (its checks
//    cleared), the list without the item.
//  - Unmark first asks, naming the links that go as the file holds them (how
//    many, on how many of the selected items, each state with its number of
//    items), and asks nothing when there are none. On Yes it deletes exactly those
//    in one transaction; when another program changed the items' links to those
//    states since, nothing is deleted and the user is told. Its summary counts the
//    links removed and their items.
//  - While Mark runs, the progress window's Stop ends the run after the statement
//    under way; while Mark or Unmark runs, the dialog takes no input and cannot
//    be closed; afterwards the items found earlier by Select Used (or made so by
//    Invert Selection) are selected again in addition to the current selection.
//  - The list (CItemSelectListCtrl) holds the items of the database's item list,
//    found again by IID, so an item the database frees is never touched.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"
#include "store/itemdlg/ItemSelectListCtrl.h"

#include <memory>
#include <string>
#include <vector>

class CDataLoadDialog;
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
    void Mark(int count);
    void Unmark(int count);
    // The progress window, modeless with its Stop, its first line given.
    std::unique_ptr<CDataLoadDialog> OpenProgress(const std::string& line0);
    // A checked state (the root left out), in the attribute list's order.
    struct ChosenState {
        long cid;
        long csid;
        std::string attribute;
        std::string name;
    };
    std::vector<ChosenState> ChosenStates() const;
    // The IIDs of the selected entries (0 left out), in the file's order.
    std::vector<long> SelectedItems() const;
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
