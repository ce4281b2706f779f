/*
 * Makes tree navigation and editing return cursors instead of bare handles. CTreeCtrlEx wraps each
 * handle from its base control's navigation, insert and hit-test calls in a CTreeCursor bound to
 * itself. A CTreeCursor forwards reads, writes and commands to that control together with its
 * stored handle. It keeps the control through a QPointer, so once the control is destroyed each
 * call short-circuits to false, 0, an empty string or a null cursor. Navigation from a cursor goes
 * back through CTreeCtrlEx::GetNextItem, so every cursor it returns is bound to the same control.
 */
#include "widgets/TreeCtrlEx.h"

#include "widgets/ImageList.h"

// --- CTreeCtrlEx ---

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent) : CTreeCtrl(parent) {}

CTreeCtrlEx::~CTreeCtrlEx() = default;

CTreeCursor CTreeCtrlEx::GetNextItem(HTREEITEM item, UINT code) {
    // Every named navigator below reaches the base control through this call, passing one TVGN
    // code, and gets back a cursor bound to this control.
    return CTreeCursor(CTreeCtrl::GetNextItem(item, code), this);
}
CTreeCursor CTreeCtrlEx::GetChildItem(HTREEITEM item) { return GetNextItem(item, TVGN_CHILD); }
CTreeCursor CTreeCtrlEx::GetNextSiblingItem(HTREEITEM item) { return GetNextItem(item, TVGN_NEXT); }
CTreeCursor CTreeCtrlEx::GetPrevSiblingItem(HTREEITEM item) { return GetNextItem(item, TVGN_PREVIOUS); }
CTreeCursor CTreeCtrlEx::GetParentItem(HTREEITEM item) { return GetNextItem(item, TVGN_PARENT); }
// The first-visible, caret, drop-highlight and root codes ignore the item, so these calls pass
// nullptr.
CTreeCursor CTreeCtrlEx::GetFirstVisibleItem() { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
CTreeCursor CTreeCtrlEx::GetNextVisibleItem(HTREEITEM item) { return GetNextItem(item, TVGN_NEXTVISIBLE); }
CTreeCursor CTreeCtrlEx::GetPrevVisibleItem(HTREEITEM item) { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
CTreeCursor CTreeCtrlEx::GetSelectedItem() { return GetNextItem(nullptr, TVGN_CARET); }
CTreeCursor CTreeCtrlEx::GetDropHilightItem() { return GetNextItem(nullptr, TVGN_DROPHILITE); }
CTreeCursor CTreeCtrlEx::GetRootItem() { return GetNextItem(nullptr, TVGN_ROOT); }

CTreeCursor CTreeCtrlEx::InsertItem(const TVINSERTSTRUCT* insert) {
    return CTreeCursor(CTreeCtrl::InsertItem(insert), this);
}

CTreeCursor CTreeCtrlEx::InsertItem(const char* text, HTREEITEM parent, HTREEITEM insertAfter) {
    return CTreeCursor(CTreeCtrl::InsertItem(text, parent, insertAfter), this);
}

CTreeCursor CTreeCtrlEx::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent,
                                    HTREEITEM insertAfter) {
    return CTreeCursor(CTreeCtrl::InsertItem(text, image, selectedImage, parent, insertAfter), this);
}

CTreeCursor CTreeCtrlEx::InsertItem(UINT mask, const char* text, int image, int selectedImage, UINT state,
                                    UINT stateMask, LPARAM itemData, HTREEITEM parent, HTREEITEM insertAfter) {
    return CTreeCursor(
        CTreeCtrl::InsertItem(mask, text, image, selectedImage, state, stateMask, itemData, parent, insertAfter), this);
}

// A point that hits no item still comes back as a cursor, wrapping whatever handle the base call
// gives.
CTreeCursor CTreeCtrlEx::HitTest(POINT point, UINT* flags) {
    return CTreeCursor(CTreeCtrl::HitTest(point, flags), this);
}

CTreeCursor CTreeCtrlEx::HitTest(TVHITTESTINFO* info) { return CTreeCursor(CTreeCtrl::HitTest(info), this); }

CImageList* CTreeCtrlEx::SetImageList(CImageList* list, int type) { return CTreeCtrl::SetImageList(list, type); }

// --- CTreeCursor ---

CTreeCursor& CTreeCursor::operator=(const CTreeCursor& other) {
    // Copying both fields makes this cursor share the other's QPointer guard, so it too turns null
    // when the control goes.
    if (this != &other) {
        m_hTreeItem = other.m_hTreeItem;
        m_pTree = other.m_pTree;
    }
    return *this;
}

CTreeCursor::operator HTREEITEM() const {
    // The handle is checked against the control on every conversion. A cursor whose item was
    // deleted through another copy still stores the old handle, yet converts to nullptr here.
    if (m_pTree.isNull() || !m_pTree->ItemExists(m_hTreeItem))
        return nullptr;
    return m_hTreeItem;
}

// Every request passes the stored handle on as it is: the control tells a null handle
// (the root) from one whose item is gone (nothing).

bool CTreeCursor::GetRect(RECT* rect, bool textOnly) const {
    // The && short-circuits, so once the control is gone nothing is asked and rect is left as it
    // was.
    return m_pTree && m_pTree->GetItemRect(m_hTreeItem, rect, textOnly);
}

std::string CTreeCursor::GetText() const { return m_pTree ? m_pTree->GetItemText(m_hTreeItem) : std::string(); }

bool CTreeCursor::GetImage(int& image, int& selectedImage) const {
    return m_pTree && m_pTree->GetItemImage(m_hTreeItem, image, selectedImage);
}

UINT CTreeCursor::GetState(UINT mask) const { return m_pTree ? m_pTree->GetItemState(m_hTreeItem, mask) : 0; }

DWORD_PTR CTreeCursor::GetData() const { return m_pTree ? m_pTree->GetItemData(m_hTreeItem) : 0; }

bool CTreeCursor::HasChildren() const { return m_pTree && m_pTree->ItemHasChildren(m_hTreeItem); }

CImageList* CTreeCursor::CreateDragImage() { return m_pTree ? m_pTree->CreateDragImage(m_hTreeItem) : nullptr; }

int CTreeCursor::GetImageID() const {
    if (!m_pTree)
        return 0;
    TVITEM item;
    // TVIF_HANDLE together with hItem names the item to read. Only TVIF_IMAGE is requested, so
    // only iImage is filled in.
    item.mask = TVIF_IMAGE | TVIF_HANDLE;
    item.hItem = m_hTreeItem;
    m_pTree->GetItem(&item);
    return item.iImage;
}

bool CTreeCursor::SetText(const char* text) {
    // The mask holds TVIF_TEXT alone, so the control takes only the text and the zero image, state
    // and data arguments are not applied.
    return m_pTree && m_pTree->SetItem(m_hTreeItem, TVIF_TEXT, text, 0, 0, 0, 0, 0);
}

bool CTreeCursor::SetImage(int image, int selectedImage) {
    return m_pTree && m_pTree->SetItem(m_hTreeItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, selectedImage,
                                       0, 0, 0);
}

bool CTreeCursor::SetState(UINT state, UINT mask) {
    return m_pTree && m_pTree->SetItem(m_hTreeItem, TVIF_STATE, nullptr, 0, 0, state, mask, 0);
}

bool CTreeCursor::SetData(DWORD_PTR itemData) {
    // The stored data is passed in the LPARAM slot. The mask names only TVIF_PARAM, so text,
    // images and state stay as they are.
    return m_pTree && m_pTree->SetItem(m_hTreeItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(itemData));
}

bool CTreeCursor::Delete() { return m_pTree && m_pTree->DeleteItem(m_hTreeItem); }

bool CTreeCursor::Expand(UINT code) { return m_pTree && m_pTree->Expand(m_hTreeItem, code); }

bool CTreeCursor::Select(UINT code) { return m_pTree && m_pTree->Select(m_hTreeItem, code); }

// The three selection helpers differ only in the TVGN code they pass. Caret is the ordinary
// selection.
bool CTreeCursor::Select() { return Select(TVGN_CARET); }

bool CTreeCursor::SelectDropTarget() { return Select(TVGN_DROPHILITE); }

bool CTreeCursor::SelectSetFirstVisible() { return Select(TVGN_FIRSTVISIBLE); }

QLineEdit* CTreeCursor::EditLabel() { return m_pTree ? m_pTree->EditLabel(m_hTreeItem) : nullptr; }

bool CTreeCursor::SortChildren() { return m_pTree && m_pTree->SortChildren(m_hTreeItem); }

bool CTreeCursor::EnsureVisible() { return m_pTree && m_pTree->EnsureVisible(m_hTreeItem); }

CTreeCursor CTreeCursor::GetNext(UINT code) const {
    // With no control there is nothing to ask, so the result is a default cursor: null handle and
    // no control.
    if (!m_pTree)
        return {};
    return m_pTree->GetNextItem(m_hTreeItem, code);
}

CTreeCursor CTreeCursor::GetChild() const { return GetNext(TVGN_CHILD); }
CTreeCursor CTreeCursor::GetNextSibling() const { return GetNext(TVGN_NEXT); }
CTreeCursor CTreeCursor::GetPrevSibling() const { return GetNext(TVGN_PREVIOUS); }
CTreeCursor CTreeCursor::GetParent() const { return GetNext(TVGN_PARENT); }
CTreeCursor CTreeCursor::GetNextVisible() const { return GetNext(TVGN_NEXTVISIBLE); }
CTreeCursor CTreeCursor::GetPrevVisible() const { return GetNext(TVGN_PREVIOUSVISIBLE); }

// These whole-tree queries ignore m_hTreeItem and need only a living control.
CTreeCursor CTreeCursor::GetFirstVisible() const { return m_pTree ? m_pTree->GetFirstVisibleItem() : CTreeCursor(); }
CTreeCursor CTreeCursor::GetSelected() const { return m_pTree ? m_pTree->GetSelectedItem() : CTreeCursor(); }
CTreeCursor CTreeCursor::GetDropHilight() const { return m_pTree ? m_pTree->GetDropHilightItem() : CTreeCursor(); }
CTreeCursor CTreeCursor::GetRoot() const { return m_pTree ? m_pTree->GetRootItem() : CTreeCursor(); }

CTreeCursor CTreeCursor::AddHead(const char* text, int image) { return _Insert(text, image, TVI_FIRST); }

CTreeCursor CTreeCursor::AddTail(const char* text, int image) { return _Insert(text, image, TVI_LAST); }

CTreeCursor CTreeCursor::InsertAfter(const char* text, HTREEITEM after, int image) {
    return _Insert(text, image, after);
}

// Every add places the new item under this cursor's item. Example: AddTail("x", 3) gives a mask of
// TVIF_TEXT|TVIF_IMAGE|TVIF_SELECTEDIMAGE with both image indexes set to 3. AddHead("x") sends
// TVIF_TEXT alone.
CTreeCursor CTreeCursor::_Insert(const char* text, int image, HTREEITEM insertAfter) {
    if (!m_pTree)
        return {};
    TVINSERTSTRUCT insert;
    insert.hParent = m_hTreeItem;
    insert.hInsertAfter = insertAfter;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>(text);  // only read on insert
    // -1 leaves both image fields out of the mask, so the control gives the new item no image
    // attributes of its own.
    if (image != -1) {
        insert.item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.iImage = image;
        insert.item.iSelectedImage = image;
    }
    // The insert goes through CTreeCtrlEx::InsertItem, so the new item comes back as a cursor
    // bound to the same control.
    return m_pTree->InsertItem(&insert);
}
