// CTreeCtrlEx and CTreeCursor: a tree control whose navigation and insert operations
// answer cursors, small values that pair one item handle with the control owning it,
// so code walks and edits a tree step by step:
//
//     for (CTreeCursor c = tree.GetRootItem(); c; c = c.GetNextSibling())
//         c.AddTail("child", 3);
//
// Contract: a cursor holds no reference to its item. When the item is deleted (through
// any copy of the cursor or the control) every cursor on it answers as a null cursor:
// it converts to a null handle, reads give nothing, navigation relative to it gives
// null cursors and inserts under it are refused. A cursor also notices when its
// control is destroyed and then answers null to everything. A cursor whose item is
// null passes the null handle to the control unchanged: GetChild gives the first root
// item and an insert adds a root item. Operations that ignore the cursor's item
// (GetRoot, GetSelected, GetFirstVisible, GetDropHilight) work on any cursor with a
// living control.
#pragma once

#include "widgets/TreeCtrl.h"

#include <QPointer>

#include <string>

class CTreeCursor;
class QLineEdit;

class CTreeCtrlEx : public CTreeCtrl {
    Q_OBJECT
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);
    ~CTreeCtrlEx() override;

    CTreeCursor GetNextItem(HTREEITEM item, UINT code);
    CTreeCursor GetChildItem(HTREEITEM item);
    CTreeCursor GetNextSiblingItem(HTREEITEM item);
    CTreeCursor GetPrevSiblingItem(HTREEITEM item);
    CTreeCursor GetParentItem(HTREEITEM item);
    CTreeCursor GetFirstVisibleItem();
    CTreeCursor GetNextVisibleItem(HTREEITEM item);
    CTreeCursor GetPrevVisibleItem(HTREEITEM item);
    CTreeCursor GetSelectedItem();
    CTreeCursor GetDropHilightItem();
    CTreeCursor GetRootItem();

    CTreeCursor InsertItem(const TVINSERTSTRUCT* insert);
    CTreeCursor InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM insertAfter = TVI_LAST);
    CTreeCursor InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                           HTREEITEM insertAfter = TVI_LAST);
    CTreeCursor InsertItem(UINT mask, const char* text, int image, int selectedImage, UINT state, UINT stateMask,
                           LPARAM itemData, HTREEITEM parent, HTREEITEM insertAfter);

    CTreeCursor HitTest(POINT point, UINT* flags = nullptr);
    CTreeCursor HitTest(TVHITTESTINFO* info);

    // Returns the previous list (null when there was none); null removes the list.
    CImageList* SetImageList(CImageList* list, int type);
};

class CTreeCursor {
public:
    CTreeCursor() = default;
    CTreeCursor(HTREEITEM item, CTreeCtrlEx* control) : m_hTreeItem(item), m_pTree(control) {}
    CTreeCursor(const CTreeCursor& other) = default;
    CTreeCursor& operator=(const CTreeCursor& other);
    ~CTreeCursor() = default;

    // The item, or null when there is none or it no longer exists.
    operator HTREEITEM() const;
    CTreeCtrlEx* GetControl() const { return m_pTree.data(); }

    // Reading the item.
    bool GetRect(RECT* rect, bool textOnly) const;
    std::string GetText() const;
    bool GetImage(int& image, int& selectedImage) const;
    UINT GetState(UINT mask) const;
    DWORD_PTR GetData() const;
    bool HasChildren() const;
    CImageList* CreateDragImage();
    // The normal image index, read with TVIF_IMAGE | TVIF_HANDLE; 0 when there is no item.
    int GetImageID() const;

    // Writing the item: one item-set request each; the control's success flag.
    bool SetText(const char* text);
    bool SetImage(int image, int selectedImage);
    bool SetState(UINT state, UINT mask);
    bool SetData(DWORD_PTR itemData);

    // Commands on the item.
    bool Delete();
    bool Expand(UINT code = TVE_EXPAND);
    bool Select(UINT code);
    bool Select();
    bool SelectDropTarget();
    bool SelectSetFirstVisible();
    QLineEdit* EditLabel();
    bool SortChildren();
    bool EnsureVisible();

    // Navigation relative to the item.
    CTreeCursor GetNext(UINT code) const;
    CTreeCursor GetChild() const;
    CTreeCursor GetNextSibling() const;
    CTreeCursor GetPrevSibling() const;
    CTreeCursor GetParent() const;
    CTreeCursor GetNextVisible() const;
    CTreeCursor GetPrevVisible() const;
    // Navigation over the whole tree.
    CTreeCursor GetFirstVisible() const;
    CTreeCursor GetSelected() const;
    CTreeCursor GetDropHilight() const;
    CTreeCursor GetRoot() const;

    // Children of the item: first, last, or after the given sibling. Image -1 gives
    // the new item no image attributes.
    CTreeCursor AddHead(const char* text, int image = -1);
    CTreeCursor AddTail(const char* text, int image = -1);
    CTreeCursor InsertAfter(const char* text, HTREEITEM after, int image = -1);

protected:
    CTreeCursor _Insert(const char* text, int image, HTREEITEM insertAfter);

private:
    HTREEITEM m_hTreeItem = nullptr;
    QPointer<CTreeCtrlEx> m_pTree;
};
