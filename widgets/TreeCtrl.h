// CTreeCtrl: the framework's tree control on a QTreeWidget. Items are addressed by
// HTREEITEM handles; a handle is a number the control hands out once and never
// again, so a handle whose item was deleted (or that belongs to another control)
// is simply unknown: every operation given one fails or answers null, and nothing
// ever reaches freed memory. A null handle or TVI_ROOT stands for the invisible root
// where the framework allows it (as parent of an insert, and for TVGN_CHILD).
//
// Items carry the framework's attributes: text, normal and selected image indices
// (0 when none was given), item data, and the state bits TVIS_BOLD, TVIS_CUT,
// TVIS_DROPHILITED, TVIS_EXPANDED, TVIS_SELECTED and the state-image index in
// TVIS_STATEIMAGEMASK (1 unchecked, 2 checked with TVS_CHECKBOXES). Images come from
// the borrowed image lists (TVSIL_NORMAL, TVSIL_STATE). The caret item is the
// selected item (single selection).
//
// An item inserted or set with TVIF_CHILDREN and cChildren 1 shows its button before
// it has children, so that its children can be inserted when it is opened: the
// control then reports TVN_ITEMEXPANDED (ItemExpanded, after the item opened, also
// when the program opens it) and shows what the handler inserted. GetItem's
// cChildren and ItemHasChildren answer 1 for such an item too.
//
// Notifications are Qt signals carrying the framework's records; a handler that sets
// *result to non-zero stops the control's own reaction (for NM_CLICK on a state icon
// and TVN_KEYDOWN of the space key: the check-box toggle, which otherwise follows the
// notification, so a handler still sees the old check state).
#pragma once

#include "platform/base/Types.h"
#include "widgets/CommonControls.h"

#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <unordered_map>

class CImageList;
class QLineEdit;
class CTreeViewItem;

struct TreeItemHandleTag;
using HTREEITEM = TreeItemHandleTag*;

inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(-0x0FFFD));

// Window styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
constexpr DWORD TVS_CHECKBOXES = 0x0100;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;

// Item masks.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

// Item states.
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_CUT = 0x0004;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;

// Navigation codes.
constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr UINT TVGN_DROPHILITE = 0x0008;
constexpr UINT TVGN_CARET = 0x0009;
constexpr UINT TVGN_LASTVISIBLE = 0x000A;

// Expand codes.
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVE_COLLAPSERESET = 0x8000;

// Hit-test flags.
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;

// Image list kinds.
constexpr int TVSIL_NORMAL = 0;
constexpr int TVSIL_STATE = 2;

struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;  // set: the text; get: a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};

struct TVINSERTSTRUCT {
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEM item;
};

struct TVHITTESTINFO {
    POINT pt;  // client coordinates
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};

struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

// Deleting a QTreeWidgetItem deletes its children from within its destructor, one
// call deeper per level, so a deep tree (a long chain of attributes) would run the
// thread off its stack. These delete deepest first, each item a leaf by then.
// DeleteTreeItem takes the item out of its tree (or parent) first, as `delete` does.
void DeleteTreeItem(QTreeWidgetItem* item);
// Deletes every item of the tree widget, as QTreeWidget::clear does.
void ClearTreeWidget(QTreeWidget* tree);

// Keeps a tree view's current row in sight sideways as well as up and down. Qt
// scrolls to a row's column, and the one column starts at the left edge however
// deep the row is, so a row deeper than the view is wide would stay out of sight.
// The row followed is brought in again while the view's width or the column's is
// still settling, until the user moves the horizontal scroll bar.
class CRowFollower {
public:
    explicit CRowFollower(QTreeView* view);
    ~CRowFollower();
    CRowFollower(const CRowFollower&) = delete;
    CRowFollower& operator=(const CRowFollower&) = delete;
    // Brings `row`'s button and label into sight, the label's start first where
    // both do not fit. Called after the view's own scrollTo.
    void Follow(const QModelIndex& row);

private:
    void Show();

    QTreeView* m_view;
    QPersistentModelIndex m_row;
    QMetaObject::Connection m_ranged;
    QMetaObject::Connection m_moved;
};

// How many levels a tree shows open at most. Qt's tree view lays out the rows below
// an open item from within the layout of the item's own row, one call deeper per
// open level, so a tree open some 25,000 levels deep (a long chain of attributes
// in an item file from outside) runs the thread off its stack. An item on this
// level or deeper (the top items are on level 1) therefore never opens, by any
// road: the keys (numpad *, +, Right, held down or not), the mouse, the program
// (setExpanded, expandRecursively, expandAll, expandToDepth) or a row scrolled to,
// whose parents the view opens. Its rows below stay in the tree, unshown.
inline constexpr int kMaxOpenTreeLevels = 1000;

// A QTreeWidget whose items go deepest first when it goes (its owner clears it
// with ClearTreeWidget too), whose one column is as wide as the rows shown need,
// as the tree control's is (a node deeper than the window is wide is still drawn,
// reached by the keys and scrolled to sideways), and that opens no item on level
// kMaxOpenTreeLevels or deeper.
class CTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit CTreeWidget(QWidget* parent = nullptr);
    ~CTreeWidget() override;
    CTreeWidget(const CTreeWidget&) = delete;
    CTreeWidget& operator=(const CTreeWidget&) = delete;
    // Also sideways: a row deeper than the view is wide comes into sight.
    void scrollTo(const QModelIndex& index, ScrollHint hint = QAbstractItemView::EnsureVisible) override;
    // Whether `item` may open: it lies above level kMaxOpenTreeLevels.
    static bool MayOpen(const QTreeWidgetItem* item);

public slots:
    // The view's own, opening no item past the bound. (The view's expandAll lays
    // the whole tree out at once, one call deeper per level, before any item can
    // be closed again: these hide it.)
    void expandAll();
    void expandRecursively(const QModelIndex& index, int depth = -1);
    void expandToDepth(int depth);

protected:
    // numpad * opens everything below the current item, down to the bound.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Any other road (the view's expand, which every key, click and scroll takes)
    // reports the item it opened: one past the bound is closed again at once.
    void OnExpanded(const QModelIndex& index);

    CRowFollower m_follower{this};
};

class CTreeCtrl : public CTreeWidget {
    Q_OBJECT
public:
    explicit CTreeCtrl(QWidget* parent = nullptr);
    ~CTreeCtrl() override;
    CTreeCtrl(const CTreeCtrl&) = delete;
    CTreeCtrl& operator=(const CTreeCtrl&) = delete;

    // Window style (TVS_*).
    DWORD GetStyle() const { return m_style; }
    bool ModifyStyle(DWORD remove, DWORD add);

    // Inserting. The parent is null or TVI_ROOT for a root item; the position is
    // TVI_FIRST, TVI_LAST, TVI_SORT (by text, ignoring case) or a sibling to insert
    // after (an item that is no child of the parent appends). An unknown parent
    // handle inserts nothing and answers null.
    HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM insertAfter = TVI_LAST);
    HTREEITEM InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM insertAfter = TVI_LAST);
    HTREEITEM InsertItem(UINT mask, const char* text, int image, int selectedImage, UINT state,
                         UINT stateMask, LPARAM itemData, HTREEITEM parent, HTREEITEM insertAfter);
    // Deletes the item with all its descendants; TVI_ROOT deletes everything.
    bool DeleteItem(HTREEITEM item);
    bool DeleteAllItems();

    // Navigation by TVGN_* code; null when there is no such item.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    bool ItemExists(HTREEITEM item) const { return Lookup(item) != nullptr; }
    UINT GetCount() const { return static_cast<UINT>(m_items.size()); }

    // Item attributes. GetItem fills what the mask asks for (TVIF_TEXT copies at
    // most cchTextMax - 1 bytes and a terminating zero).
    bool GetItem(TVITEM* item) const;
    bool SetItem(const TVITEM* item);
    bool SetItem(HTREEITEM item, UINT mask, const char* text, int image, int selectedImage, UINT state,
                 UINT stateMask, LPARAM itemData);
    std::string GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, const char* text);
    bool GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    bool SetItemImage(HTREEITEM item, int image, int selectedImage);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    bool SetItemState(HTREEITEM item, UINT state, UINT mask);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    bool SetItemData(HTREEITEM item, DWORD_PTR itemData);
    bool ItemHasChildren(HTREEITEM item) const;
    // The check box: state image 2 is checked.
    bool GetCheck(HTREEITEM item) const;
    bool SetCheck(HTREEITEM item, bool check = true);
    // The item's rectangle in client coordinates (only the text with textOnly);
    // false when the item is unknown or hidden inside a collapsed parent.
    bool GetItemRect(HTREEITEM item, RECT* rect, bool textOnly) const;

    // Commands.
    // An item on level kMaxOpenTreeLevels or deeper does not open: false.
    bool Expand(HTREEITEM item, UINT code);
    // TVGN_CARET selects (null clears), TVGN_DROPHILITE marks the drop target,
    // TVGN_FIRSTVISIBLE scrolls the item to the top.
    bool Select(HTREEITEM item, UINT code);
    bool SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    bool SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
    bool SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
    bool EnsureVisible(HTREEITEM item);
    // Sorts the direct children by text, ignoring case (null: the root items).
    bool SortChildren(HTREEITEM item);
    // Starts editing the label; the edit field, or null.
    QLineEdit* EditLabel(HTREEITEM item);
    // A new image list with the item's picture; the caller owns it. Null when unknown.
    CImageList* CreateDragImage(HTREEITEM item);

    HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* info) const;

    // Borrows the list (TVSIL_NORMAL or TVSIL_STATE); null removes it. Returns the previous one.
    CImageList* SetImageList(CImageList* list, int type);
    CImageList* GetImageList(int type) const;
    UINT GetIndent() const;
    void SetIndent(UINT indent);

    // Where the mouse message being handled happened, in client coordinates (what
    // a click handler hit-tests).
    POINT GetMessagePoint() const { return m_messagePoint; }

signals:
    void Click(NMHDR* header, LRESULT* result);
    void RClick(NMHDR* header, LRESULT* result);
    void DblClk(NMHDR* header, LRESULT* result);
    void KeyDown(NMTVKEYDOWN* info, LRESULT* result);
    void SelChanged(NMTREEVIEW* info, LRESULT* result);
    // itemNew holds the opened item's handle, data and state; action TVE_EXPAND.
    void ItemExpanded(NMTREEVIEW* info, LRESULT* result);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class CTreeViewItem;

    CTreeViewItem* Lookup(HTREEITEM handle) const;
    HTREEITEM HandleOf(const QTreeWidgetItem* item) const;
    void Register(CTreeViewItem* item);
    void Unregister(const CTreeViewItem* item);
    bool ShowsStateImages() const;
    void OnItemExpanded(QTreeWidgetItem* item);
    void ToggleCheck(CTreeViewItem* item);
    void ApplyStyle();
    QPoint ClientToViewport(POINT p) const;
    POINT ViewportToClient(const QPoint& p) const;

    DWORD m_style = 0;
    CImageList* m_normalImages = nullptr;
    CImageList* m_stateImages = nullptr;
    std::unordered_map<std::uintptr_t, CTreeViewItem*> m_items;
    HTREEITEM m_dropHilite = nullptr;
    POINT m_messagePoint;
    bool m_clearing = false;
};
