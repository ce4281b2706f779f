/*
 * Puts the platform's tree-view interface (HTREEITEM handles, TVITEM and TVINSERTSTRUCT records,
 * TVGN_ navigation codes, notification signals) on a QTreeWidget. Each CTreeViewItem draws a
 * number from a process-wide counter and registers under it in its CTreeCtrl's map when built,
 * unregistering when destroyed; Lookup turns a handle back into an item only while that item is in
 * this widget. CTreeWidget caps how deep items may open and, through CRowFollower, scrolls
 * sideways to keep a row in view. Items are deleted through DeleteTreeItem, leaves first, and
 * mouse and key events go out as signals carrying a header and a result the receiver may set.
 */
#include "widgets/TreeCtrl.h"

#include "platform/base/StableSort.h"
#include "platform/base/Strings.h"
#include "widgets/ImageList.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Handles are handed out once per process, so a handle outlives its item only as a
// number that no control knows any more.
std::atomic<std::uintptr_t> g_nextHandle{1};

// Tags CTreeViewItem objects, so HandleOf can check type() before its static_cast; other items
// give a null handle.
constexpr int kItemType = QTreeWidgetItem::UserType + 0x7E1;
// State bits kept in m_state; selection and expansion are never stored here but are read from and
// set on the view's item.
constexpr UINT kStoredStates =
    TVIS_CUT | TVIS_DROPHILITED | TVIS_BOLD | TVIS_EXPANDEDONCE | TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK;

// Null gives an empty QString, so TVIF_TEXT with no text clears a label.
QString FromUtf8(const char* text) { return text == nullptr ? QString() : QString::fromUtf8(text); }

// Copies at most size - 1 bytes and always terminates: "Folder" into 4 bytes gives "Fol". A null
// buffer or a size of 0 or less writes nothing.
void CopyText(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

// One node of the tree with the framework's attributes.
class CTreeViewItem : public QTreeWidgetItem {
public:
    // Takes a handle and enters the owner's map as it is built, before it is in any tree; Lookup
    // refuses it until it is.
    explicit CTreeViewItem(CTreeCtrl* owner)
        : QTreeWidgetItem(kItemType), m_owner(owner), m_handle(g_nextHandle.fetch_add(1)) {
        owner->Register(this);
    }
    ~CTreeViewItem() override {
        // Leave the tree while this object is whole: the view reports the removal
        // (and may move the caret) and must find a complete item.
        if (QTreeWidgetItem* p = parent())
            p->removeChild(this);
        else if (QTreeWidget* tree = treeWidget())
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(this));
        if (CTreeCtrl* owner = m_owner.data())  // an item taken out of the tree may outlive its control
            owner->Unregister(this);
    }
    CTreeViewItem(const CTreeViewItem&) = delete;
    CTreeViewItem& operator=(const CTreeViewItem&) = delete;

    // Column 0 of an item whose control still exists draws its icon, check state, font and
    // drop-highlight colours from the control and the item's fields; other roles, columns, or an
    // item whose control is gone use the stored data.
    QVariant data(int column, int role) const override {
        const CTreeCtrl* owner = m_owner.data();
        if (column == 0 && owner != nullptr) {
            switch (role) {
            case Qt::DecorationRole:
                if (owner->m_normalImages != nullptr) {
                    const QIcon icon = owner->m_normalImages->GetIcon(isSelected() ? m_selectedImage : m_image);
                    if (!icon.isNull())
                        return icon;
                }
                return {};
            case Qt::CheckStateRole: {
                if (!owner->ShowsStateImages())
                    return {};
                const UINT index = StateImage();
                if (index == 0)
                    return {};
                // Index 1 is unchecked, 2 checked, and any index from 3 up partly checked.
                return index == 1 ? Qt::Unchecked : index == 2 ? Qt::Checked : Qt::PartiallyChecked;
            }
            case Qt::FontRole:
                if ((m_state & TVIS_BOLD) != 0) {
                    QFont font = owner->font();
                    font.setBold(true);
                    return font;
                }
                return {};
            case Qt::BackgroundRole:
                if ((m_state & TVIS_DROPHILITED) != 0)
                    return owner->palette().highlight();
                return {};
            case Qt::ForegroundRole:
                if ((m_state & TVIS_DROPHILITED) != 0)
                    return owner->palette().highlightedText();
                return {};
            default:
                break;
            }
        }
        return QTreeWidgetItem::data(column, role);
    }

    UINT StateImage() const { return (m_state & TVIS_STATEIMAGEMASK) >> 12; }
    // m_state and m_image are unknown to QTreeWidgetItem; this makes the view ask data() again and
    // repaint.
    void Changed() { emitDataChanged(); }

    QPointer<CTreeCtrl> m_owner;
    std::uintptr_t m_handle;
    int m_image = 0;
    int m_selectedImage = 0;
    DWORD_PTR m_data = 0;
    UINT m_state = 0;  // the kStoredStates bits
};

void DeleteTreeItem(QTreeWidgetItem* item) {
    if (item == nullptr)
        return;
    // Out of the tree at once: the view hears of one removal, not of every item.
    if (QTreeWidgetItem* parent = item->parent())
        parent->takeChild(parent->indexOfChild(item));
    else if (QTreeWidget* tree = item->treeWidget())
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    // Then leaves first: the last child of the last child..., taken out of its
    // parent (a leaf costs nothing to take) and deleted, then back up one level.
    QTreeWidgetItem* at = item;
    // For A with children B and C, and D under C: the walk goes A, C, D; D is taken and deleted,
    // then C, then B, then A, whose parent the detach above already cleared, which ends the loop.
    while (at != nullptr) {
        if (at->childCount() > 0) {
            at = at->child(at->childCount() - 1);
            continue;
        }
        QTreeWidgetItem* const parent = at->parent();
        if (parent != nullptr)
            parent->takeChild(parent->childCount() - 1);
        delete at;
        at = parent;
    }
}

void ClearTreeWidget(QTreeWidget* tree) {
    // Last top item first, so no remaining item changes row between deletions.
    while (tree->topLevelItemCount() > 0)
        DeleteTreeItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
    tree->clear();
}

namespace {

// The column grows to the widest row shown instead of stretching, so a row wider than the viewport
// brings the horizontal scroll bar.
void SizeColumnToRows(QTreeWidget* tree) {
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

}  // namespace

CRowFollower::CRowFollower(QTreeView* view) : m_view(view) {
    QScrollBar* bar = view->horizontalScrollBar();
    // The column widens to the rows, and a scroll bar showing narrows the view,
    // only after the row was scrolled to.
    m_ranged = QObject::connect(bar, &QScrollBar::rangeChanged, view, [this] { Show(); });
    // Any step the user takes on the bar drops the followed row, so a later range change does not
    // pull the view back to it.
    m_moved = QObject::connect(bar, &QScrollBar::actionTriggered, view, [this] { m_row = QPersistentModelIndex(); });
}

// The view outlives its members while it goes.
CRowFollower::~CRowFollower() {
    // Both connections have the view as context, still alive while this member is destroyed, so
    // without this a range change during teardown would reach a destroyed follower.
    QObject::disconnect(m_ranged);
    QObject::disconnect(m_moved);
}

void CRowFollower::Follow(const QModelIndex& row) {
    // Only a valid column-0 index is followed; any other clears it.
    m_row = row.isValid() && row.column() == 0 ? QPersistentModelIndex(row) : QPersistentModelIndex();
    Show();
}

void CRowFollower::Show() {
    // Nothing to do with no row, or with a row that has no rect, such as one under a collapsed
    // parent.
    if (!m_row.isValid())
        return;
    const QRect row = m_view->visualRect(m_row);   // starts after the row's indentation
    if (!row.isValid())
        return;
    // The row's extent in the viewport, from its button to its label's end.
    QScrollBar* bar = m_view->horizontalScrollBar();
    // Clamped so that no shift asks the bar to go before 0.
    const int left = std::max(row.left() - m_view->indentation(), -bar->value());
    const int right = row.left() + m_view->sizeHintForIndex(m_row).width();
    const int width = m_view->viewport()->width();
    int shift = 0;
    // Example: viewport 200 wide, bar at 0, row.left 120, indentation 20, hint 150: left 100,
    // right 270, span 170 fits and left is not negative, so shift = 270 - 200 = 70. A row starting
    // left of the view or wider than it is aligned on its left edge instead.
    if (left < 0 || right - left > width)
        shift = left;
    else if (right > width)
        shift = right - width;
    if (shift != 0)
        bar->setValue(bar->value() + shift);
}

CTreeWidget::CTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    SizeColumnToRows(this);
    // Every expansion, by the user or the program, passes OnExpanded, which closes it again when
    // it lies past the depth bound.
    connect(this, &QTreeView::expanded, this, &CTreeWidget::OnExpanded);
}

CTreeWidget::~CTreeWidget() {
    ClearTreeWidget(this);
}

void CTreeWidget::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The base scrolls vertically; the follower then scrolls sideways to show the whole row, and
    // keeps it shown as the column widens.
    QTreeWidget::scrollTo(index, hint);
    m_follower.Follow(index);
}

namespace {

// The item's level (1 for a top item), counted no further than the bound.
int OpenLevelOf(const QTreeWidgetItem* item) {
    // An item deeper than the bound counts as kMaxOpenTreeLevels; the walk up stops there.
    int level = 1;
    for (const QTreeWidgetItem* p = item->parent(); p != nullptr && level < kMaxOpenTreeLevels; p = p->parent())
        ++level;
    return level;
}

}  // namespace

bool CTreeWidget::MayOpen(const QTreeWidgetItem* item) {
    // Only an item above the bound level may open, so children reach at most level
    // kMaxOpenTreeLevels; a null item may not open.
    return item != nullptr && OpenLevelOf(item) < kMaxOpenTreeLevels;
}

void CTreeWidget::OnExpanded(const QModelIndex& index) {
    if (const QTreeWidgetItem* item = itemFromIndex(index); item != nullptr && !MayOpen(item))
        collapse(index);
}

void CTreeWidget::expandRecursively(const QModelIndex& index, int depth) {
    const QTreeWidgetItem* item = itemFromIndex(index);
    // A depth below -1 opens nothing; -1 means as deep as the bound allows.
    if (item == nullptr || depth < -1)
        return;
    // The levels below the item that may open too.
    const int room = kMaxOpenTreeLevels - 1 - OpenLevelOf(item);
    if (room < 0)
        return;
    QTreeWidget::expandRecursively(index, depth == -1 ? room : std::min(depth, room));
}

void CTreeWidget::expandAll() {
    // Through the capped expandRecursively, not the base's uncapped expandAll.
    for (int i = 0; i < topLevelItemCount(); ++i)
        expandRecursively(indexFromItem(topLevelItem(i)));
}

// Depth d opens levels 1 to d+1, so capping d at kMaxOpenTreeLevels - 2 keeps the deepest opened
// level at kMaxOpenTreeLevels - 1, the last one MayOpen allows.
void CTreeWidget::expandToDepth(int depth) {
    // Depth 0 opens the top items, on level 1.
    QTreeWidget::expandToDepth(std::min(depth, kMaxOpenTreeLevels - 2));
}

void CTreeWidget::keyPressEvent(QKeyEvent* event) {
    // The view would open all below the current item, at any depth; the rest of
    // what it does with the key (a keyboard search for "*") is the item view's.
    if (event->key() == Qt::Key_Asterisk && itemsExpandable() && currentIndex().isValid()) {
        expandRecursively(currentIndex());
        // The item view's handler is called directly, past QTreeView's, so the key still serves
        // keyboard search without a second, uncapped expansion.
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// The one column is as wide as the rows shown need, so that a node opened deeper
// than the window is wide is still drawn, reached by the keys and scrolled to
// sideways, as on Windows (the tree widget's).
CTreeCtrl::CTreeCtrl(QWidget* parent) : CTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    ApplyStyle();
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanded(item); });
}

CTreeCtrl::~CTreeCtrl() {
    // Items unregister themselves while they go, so they must go while the map lives.
    m_clearing = true;
    blockSignals(true);
    ClearTreeWidget(this);
}

bool CTreeCtrl::ModifyStyle(DWORD remove, DWORD add) {
    const DWORD before = m_style;
    m_style = (m_style & ~remove) | add;
    // Only turning TVS_CHECKBOXES on touches items: state image 0 becomes unchecked 1, while any
    // other index, such as a checked 2, stays; turning it off changes no item.
    if ((m_style & TVS_CHECKBOXES) != 0 && (before & TVS_CHECKBOXES) == 0) {
        // Every item gets a check box, unchecked, as new items will.
        for (auto& [handle, item] : m_items) {
            if (item->StateImage() == 0) {
                item->m_state = (item->m_state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(1);
                item->Changed();
            }
        }
    }
    ApplyStyle();
    // True only if some bit changed; adding a bit already set returns false.
    return before != m_style;
}

void CTreeCtrl::ApplyStyle() {
    // TVS_LINESATROOT gives top items expand buttons; TVS_EDITLABELS lets the edit key or a click
    // on the selected item open the label editor, and without it nothing does.
    setRootIsDecorated((m_style & TVS_LINESATROOT) != 0);
    setEditTriggers((m_style & TVS_EDITLABELS) != 0
                        ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                        : QAbstractItemView::NoEditTriggers);
    viewport()->update();
}

void CTreeCtrl::Register(CTreeViewItem* item) { m_items.emplace(item->m_handle, item); }

void CTreeCtrl::Unregister(const CTreeViewItem* item) {
    m_items.erase(item->m_handle);
    // A deleted drop-highlighted item leaves no stale highlight handle behind.
    if (HandleOf(item) == m_dropHilite)
        m_dropHilite = nullptr;
}

CTreeViewItem* CTreeCtrl::Lookup(HTREEITEM handle) const {
    if (handle == nullptr || handle == TVI_ROOT || handle == TVI_FIRST || handle == TVI_LAST || handle == TVI_SORT)
        return nullptr;
    const auto it = m_items.find(reinterpret_cast<std::uintptr_t>(handle));
    // An item in the map but not in this widget, such as one taken out of the tree, is not found.
    if (it == m_items.end() || it->second->treeWidget() != this)
        return nullptr;
    return it->second;
}

HTREEITEM CTreeCtrl::HandleOf(const QTreeWidgetItem* item) const {
    if (item == nullptr || item->type() != kItemType)
        return nullptr;
    const auto* node = static_cast<const CTreeViewItem*>(item);
    // An item of this type made by another control gives null, so handles never cross controls.
    if (node->m_owner != this)
        return nullptr;
    return reinterpret_cast<HTREEITEM>(node->m_handle);
}

// Either one makes data() report check states, so a state image list alone shows check boxes.
bool CTreeCtrl::ShowsStateImages() const { return (m_style & TVS_CHECKBOXES) != 0 || m_stateImages != nullptr; }

// --- inserting and deleting ---

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* insert) {
    if (insert == nullptr)
        return nullptr;
    CTreeViewItem* parent = nullptr;
    // Null or TVI_ROOT inserts at the top level; an unknown parent fails before any item is made.
    if (insert->hParent != nullptr && insert->hParent != TVI_ROOT) {
        parent = Lookup(insert->hParent);
        if (parent == nullptr)
            return nullptr;  // a deleted or foreign parent: nothing to insert under
    }
    const TVITEM& tv = insert->item;
    auto* item = new CTreeViewItem(this);
    if ((tv.mask & TVIF_TEXT) != 0)
        item->setText(0, FromUtf8(tv.pszText));
    if ((tv.mask & TVIF_IMAGE) != 0)
        item->m_image = tv.iImage;
    if ((tv.mask & TVIF_SELECTEDIMAGE) != 0)
        item->m_selectedImage = tv.iSelectedImage;
    if ((tv.mask & TVIF_PARAM) != 0)
        item->m_data = static_cast<DWORD_PTR>(tv.lParam);
    if ((tv.mask & TVIF_CHILDREN) != 0 && tv.cChildren != 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    const bool givesState = (tv.mask & TVIF_STATE) != 0;
    if (givesState)
        item->m_state = (tv.state & tv.stateMask) & kStoredStates;
    // With check boxes on, a new item is unchecked unless the caller's stateMask covered the state
    // image bits; then the caller's index stays, even 0.
    if ((m_style & TVS_CHECKBOXES) != 0 && !(givesState && (tv.stateMask & TVIS_STATEIMAGEMASK) != 0))
        item->m_state = (item->m_state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(1);

    const int count = parent != nullptr ? parent->childCount() : topLevelItemCount();
    int position = count;
    const HTREEITEM after = insert->hInsertAfter;
    if (after == TVI_FIRST) {
        position = 0;
    } else if (after == TVI_SORT) {
        const std::string text = item->text(0).toStdString();
        position = 0;
        for (int i = count; i > 0; --i) {
            const QTreeWidgetItem* sibling = parent != nullptr ? parent->child(i - 1) : topLevelItem(i - 1);
            if (CompareNoCase(sibling->text(0).toStdString(), text) <= 0) {
                position = i;
                break;
            }
        }
    } else if (CTreeViewItem* sibling = Lookup(after); sibling != nullptr && sibling->parent() == parent) {
        position = indexFromItem(sibling).row() + 1;
    }
    if (parent != nullptr)
        parent->insertChild(position, item);
    else
        insertTopLevelItem(position, item);
    // Applied only once the item is in the tree, and still subject to OnExpanded's depth check.
    if (givesState && (tv.stateMask & TVIS_EXPANDED) != 0 && (tv.state & TVIS_EXPANDED) != 0)
        item->setExpanded(true);
    return HandleOf(item);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM insertAfter) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, insertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM insertAfter) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent,
                      insertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, const char* text, int image, int selectedImage, UINT state,
                                UINT stateMask, LPARAM itemData, HTREEITEM parent, HTREEITEM insertAfter) {
    // Fills the record for the record form, so every overload shares its rules.
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = insertAfter;
    insert.item.mask = mask;
    insert.item.pszText = const_cast<char*>(text);  // only read on insert
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.state = state;
    insert.item.stateMask = stateMask;
    insert.item.lParam = itemData;
    return InsertItem(&insert);
}

bool CTreeCtrl::DeleteItem(HTREEITEM item) {
    // TVI_ROOT deletes every item; null deletes nothing and fails.
    if (item == TVI_ROOT || item == nullptr)
        return item == TVI_ROOT ? DeleteAllItems() : false;
    CTreeViewItem* node = Lookup(item);
    if (node == nullptr)
        return false;
    DeleteTreeItem(node);  // takes its descendants along; each one unregisters
    return true;
}

bool CTreeCtrl::DeleteAllItems() {
    ClearTreeWidget(this);
    m_dropHilite = nullptr;
    return true;
}

// --- navigation ---

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    // Codes that need no item are answered first; the rest need an item this control knows.
    switch (code) {
    case TVGN_ROOT:
        return topLevelItemCount() > 0 ? HandleOf(topLevelItem(0)) : nullptr;
    case TVGN_CARET:
        return HandleOf(currentItem());
    case TVGN_DROPHILITE:
        // A remembered drop highlight that no longer resolves gives null.
        return Lookup(m_dropHilite) != nullptr ? m_dropHilite : nullptr;
    case TVGN_FIRSTVISIBLE: {
        if (topLevelItemCount() == 0)
            return nullptr;
        // Looks at the top row's right end rather than x 0, which may lie in the indentation;
        // nothing there falls back to the first top item.
        const int x = viewport()->width() > 0 ? viewport()->width() - 1 : 0;
        QTreeWidgetItem* top = itemAt(QPoint(x, 0));
        return HandleOf(top != nullptr ? top : topLevelItem(0));
    }
    case TVGN_LASTVISIBLE: {
        if (topLevelItemCount() == 0)
            return nullptr;
        // The last row of the tree as expanded, found through the last child of each expanded
        // item, whether or not it is scrolled into view.
        QTreeWidgetItem* last = topLevelItem(topLevelItemCount() - 1);
        while (last->isExpanded() && last->childCount() > 0)
            last = last->child(last->childCount() - 1);
        return HandleOf(last);
    }
    case TVGN_CHILD:
        if (item == nullptr || item == TVI_ROOT)  // the invisible root's first child
            return topLevelItemCount() > 0 ? HandleOf(topLevelItem(0)) : nullptr;
        break;
    default:
        break;
    }
    const CTreeViewItem* node = Lookup(item);
    if (node == nullptr)
        return nullptr;
    switch (code) {
    case TVGN_CHILD:
        return node->childCount() > 0 ? HandleOf(node->child(0)) : nullptr;
    case TVGN_PARENT:
        return HandleOf(node->parent());
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        // One row up or down among the same parent's children; past either end gives null.
        const int row = indexFromItem(node).row() + (code == TVGN_NEXT ? 1 : -1);
        const QTreeWidgetItem* parent = node->parent();
        const int count = parent != nullptr ? parent->childCount() : topLevelItemCount();
        if (row < 0 || row >= count)
            return nullptr;
        return HandleOf(parent != nullptr ? parent->child(row) : topLevelItem(row));
    }
    case TVGN_NEXTVISIBLE:
        return HandleOf(itemBelow(node));
    case TVGN_PREVIOUSVISIBLE:
        return HandleOf(itemAbove(node));
    default:
        return nullptr;
    }
}

// --- attributes ---

bool CTreeCtrl::GetItem(TVITEM* item) const {
    if (item == nullptr)
        return false;
    const CTreeViewItem* node = Lookup(item->hItem);
    if (node == nullptr)
        return false;
    // Only fields named in the mask are written; the rest of the caller's record is left alone.
    if ((item->mask & TVIF_TEXT) != 0)
        CopyText(node->text(0).toStdString(), item->pszText, item->cchTextMax);
    if ((item->mask & TVIF_IMAGE) != 0)
        item->iImage = node->m_image;
    if ((item->mask & TVIF_SELECTEDIMAGE) != 0)
        item->iSelectedImage = node->m_selectedImage;
    if ((item->mask & TVIF_PARAM) != 0)
        item->lParam = static_cast<LPARAM>(node->m_data);
    if ((item->mask & TVIF_STATE) != 0)
        item->state = GetItemState(item->hItem, item->stateMask);
    if ((item->mask & TVIF_CHILDREN) != 0)
        item->cChildren = ItemHasChildren(item->hItem) ? 1 : 0;
    return true;
}

bool CTreeCtrl::SetItem(const TVITEM* item) {
    if (item == nullptr)
        return false;
    CTreeViewItem* node = Lookup(item->hItem);
    if (node == nullptr)
        return false;
    if ((item->mask & TVIF_TEXT) != 0)
        node->setText(0, FromUtf8(item->pszText));
    if ((item->mask & TVIF_IMAGE) != 0)
        node->m_image = item->iImage;
    if ((item->mask & TVIF_SELECTEDIMAGE) != 0)
        node->m_selectedImage = item->iSelectedImage;
    if ((item->mask & TVIF_PARAM) != 0)
        node->m_data = static_cast<DWORD_PTR>(item->lParam);
    if ((item->mask & TVIF_STATE) != 0)
        SetItemState(item->hItem, item->state, item->stateMask);
    // A nonzero cChildren forces the expand button; 0 shows it only while real children exist.
    if ((item->mask & TVIF_CHILDREN) != 0)
        node->setChildIndicatorPolicy(item->cChildren != 0 ? QTreeWidgetItem::ShowIndicator
                                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // Always repaints, as m_image and m_state changes are otherwise invisible to the view.
    node->Changed();
    return true;
}

bool CTreeCtrl::SetItem(HTREEITEM item, UINT mask, const char* text, int image, int selectedImage, UINT state,
                        UINT stateMask, LPARAM itemData) {
    TVITEM tv;
    tv.hItem = item;
    tv.mask = mask;
    tv.pszText = const_cast<char*>(text);  // only read on set
    tv.iImage = image;
    tv.iSelectedImage = selectedImage;
    tv.state = state;
    tv.stateMask = stateMask;
    tv.lParam = itemData;
    return SetItem(&tv);
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
    // An unknown handle gives an empty string, as does an item with no text.
    const CTreeViewItem* node = Lookup(item);
    return node != nullptr ? node->text(0).toStdString() : std::string();
}

bool CTreeCtrl::SetItemText(HTREEITEM item, const char* text) {
    return SetItem(item, TVIF_TEXT, text, 0, 0, 0, 0, 0);
}

bool CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    const CTreeViewItem* node = Lookup(item);
    // On failure both outputs are left untouched.
    if (node == nullptr)
        return false;
    image = node->m_image;
    selectedImage = node->m_selectedImage;
    return true;
}

bool CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    return SetItem(item, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, selectedImage, 0, 0, 0);
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    const CTreeViewItem* node = Lookup(item);
    if (node == nullptr)
        return 0;
    // Stored bits plus live selection and expansion, then masked: a bold, selected item asked for
    // TVIS_BOLD | TVIS_SELECTED gives both bits, and asked for TVIS_EXPANDED gives 0.
    UINT state = node->m_state;
    if (node->isSelected())
        state |= TVIS_SELECTED;
    if (node->isExpanded())
        state |= TVIS_EXPANDED;
    return state & mask;
}

bool CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    CTreeViewItem* node = Lookup(item);
    if (node == nullptr)
        return false;
    // Selection and expansion go to the view's item; an expansion past the bound is undone by
    // OnExpanded.
    if ((mask & TVIS_SELECTED) != 0)
        node->setSelected((state & TVIS_SELECTED) != 0);
    if ((mask & TVIS_EXPANDED) != 0)
        node->setExpanded((state & TVIS_EXPANDED) != 0);
    const UINT stored = mask & kStoredStates;
    // Only stored bits under the mask change: state 0 with mask TVIS_BOLD clears bold, while mask
    // TVIS_SELECTED alone leaves m_state as it was.
    node->m_state = (node->m_state & ~stored) | (state & stored);
    node->Changed();
    return true;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    const CTreeViewItem* node = Lookup(item);
    return node != nullptr ? node->m_data : 0;
}

bool CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR itemData) {
    return SetItem(item, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(itemData));
}

bool CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    const CTreeViewItem* node = Lookup(item);
    // A forced expand button counts as children even when the item has none.
    return node != nullptr &&
           (node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
}

bool CTreeCtrl::GetCheck(HTREEITEM item) const {
    // Only state image 2 reads as checked; 1, a partial index and an unknown handle all give
    // false.
    return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2;
}

bool CTreeCtrl::SetCheck(HTREEITEM item, bool check) {
    // Writes index 2 or 1 whether check boxes are on or not.
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}

void CTreeCtrl::ToggleCheck(CTreeViewItem* node) {
    const UINT index = node->StateImage();
    // Only unchecked and checked swap; index 0 and partial indexes stay as they are.
    if (index != 1 && index != 2)
        return;
    node->m_state = (node->m_state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(index == 1 ? 2 : 1);
    node->Changed();
}

// --- geometry ---

QPoint CTreeCtrl::ClientToViewport(POINT p) const {
    // Client coordinates start at the contents rect's corner inside the frame, and the viewport
    // sits at its own offset; ViewportToClient undoes this exactly.
    return QPoint(p.x, p.y) + contentsRect().topLeft() - viewport()->pos();
}

POINT CTreeCtrl::ViewportToClient(const QPoint& p) const {
    const QPoint c = p + viewport()->pos() - contentsRect().topLeft();
    POINT result;
    result.x = c.x();
    result.y = c.y();
    return result;
}

bool CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, bool textOnly) const {
    const CTreeViewItem* node = Lookup(item);
    // Fails for an unknown item, a null rect, or an item with no row shown, such as one under a
    // collapsed parent.
    if (node == nullptr || rect == nullptr)
        return false;
    QRect r = visualItemRect(node);
    if (!r.isValid())
        return false;
    if (textOnly) {
        // The style gives the label's rect from an option with the same check box and icon the
        // item paints, so the rect starts where the label is drawn.
        QStyleOptionViewItem opt;
        initViewItemOption(&opt);
        opt.rect = r;
        const QModelIndex index = indexFromItem(node);
        opt.index = index;
        opt.text = node->text(0);
        opt.features = QStyleOptionViewItem::HasDisplay;
        const QVariant check = node->data(0, Qt::CheckStateRole);
        if (check.isValid())
            opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QVariant icon = node->data(0, Qt::DecorationRole);
        if (icon.isValid())
            opt.features |= QStyleOptionViewItem::HasDecoration;
        const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, this);
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        const QVariant bold = node->data(0, Qt::FontRole);
        const QFont font = bold.isValid() ? bold.value<QFont>() : this->font();
        const int width = QFontMetrics(font).horizontalAdvance(node->text(0)) + 2 * margin;
        // Text advance plus a focus margin on each side, no wider than the text rect: text 40 wide
        // with margin 3 gives 46, cut to 30 in a rect 30 wide.
        r = QRect(text.left(), r.top(), std::min(width, std::max(0, text.width())), r.height());
    } else {
        r = QRect(0, r.top(), viewport()->width(), r.height());
    }
    const POINT topLeft = ViewportToClient(r.topLeft());
    rect->left = topLeft.x;
    rect->top = topLeft.y;
    rect->right = topLeft.x + r.width();
    rect->bottom = topLeft.y + r.height();
    return true;
}

HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const {
    TVHITTESTINFO info;
    info.pt = point;
    const HTREEITEM item = HitTest(&info);
    if (flags != nullptr)
        *flags = info.flags;
    return item;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
    if (info == nullptr)
        return nullptr;
    info->hItem = nullptr;
    const QPoint p = ClientToViewport(info->pt);
    const QRect area = viewport()->rect();
    // Outside the viewport nothing is hit; the flags name the sides, and a vertical and a
    // horizontal one may both be set.
    if (!area.contains(p)) {
        info->flags = 0;
        if (p.y() < area.top())
            info->flags |= TVHT_ABOVE;
        else if (p.y() > area.bottom())
            info->flags |= TVHT_BELOW;
        if (p.x() < area.left())
            info->flags |= TVHT_TOLEFT;
        else if (p.x() > area.right())
            info->flags |= TVHT_TORIGHT;
        return nullptr;
    }
    QTreeWidgetItem* hit = itemAt(p);
    if (hit == nullptr) {
        // itemAt misses the indentation on some styles; look along the row.
        hit = itemAt(QPoint(area.right(), p.y()));
    }
    const HTREEITEM handle = HandleOf(hit);
    if (handle == nullptr) {
        info->flags = TVHT_NOWHERE;
        return nullptr;
    }
    info->hItem = handle;
    const QRect r = visualItemRect(hit);
    // Left of the row's rect: within one indentation, on an item with real children that is not a
    // top item unless roots are decorated, is the button; anywhere else is indentation.
    if (p.x() < r.left()) {
        const bool button = hit->childCount() > 0 && p.x() >= r.left() - indentation() &&
                            (hit->parent() != nullptr || rootIsDecorated());
        info->flags = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
        return handle;
    }
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = r;
    opt.index = indexFromItem(hit);
    opt.text = hit->text(0);
    opt.features = QStyleOptionViewItem::HasDisplay;
    if (hit->data(0, Qt::CheckStateRole).isValid())
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    if (hit->data(0, Qt::DecorationRole).isValid())
        opt.features |= QStyleOptionViewItem::HasDecoration;
    const QRect check = (opt.features & QStyleOptionViewItem::HasCheckIndicator)
                            ? style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this)
                            : QRect();
    const QRect icon = (opt.features & QStyleOptionViewItem::HasDecoration)
                           ? style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, this)
                           : QRect();
    const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // The label ends at its text advance plus both margins: text left 60, advance 40, margin 3
    // gives 106, so x 105 is on the label and 106 is right of it.
    const int textRight = text.left() + QFontMetrics(font()).horizontalAdvance(hit->text(0)) + 2 * margin;
    // The check box wins for any x up to its right edge; space left of the text outside the icon
    // still counts as the icon.
    if (check.isValid() && p.x() <= check.right())
        info->flags = TVHT_ONITEMSTATEICON;
    else if (icon.isValid() && p.x() >= icon.left() && p.x() <= icon.right())
        info->flags = TVHT_ONITEMICON;
    else if (p.x() >= text.left() && p.x() < textRight)
        info->flags = TVHT_ONITEMLABEL;
    else if (p.x() < text.left())
        info->flags = TVHT_ONITEMICON;
    else
        info->flags = TVHT_ONITEMRIGHT;
    return handle;
}

// --- commands ---

bool CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    CTreeViewItem* node = Lookup(item);
    if (node == nullptr)
        return false;
    // The low two bits pick the action, so TVE_COLLAPSERESET can join a collapse.
    switch (code & 0x3) {
    case TVE_COLLAPSE:
        node->setExpanded(false);
        if ((code & TVE_COLLAPSERESET) != 0)
            for (QTreeWidgetItem* child : node->takeChildren())
                DeleteTreeItem(child);
        break;
    case TVE_EXPAND:
        // Opening past the bound fails instead of opening and closing again; each successful
        // expand marks TVIS_EXPANDEDONCE.
        if (!MayOpen(node))
            return false;
        node->setExpanded(true);
        node->m_state |= TVIS_EXPANDEDONCE;
        break;
    case TVE_TOGGLE:
        // Closing always works; only the opening half of a toggle checks the bound.
        if (!node->isExpanded() && !MayOpen(node))
            return false;
        node->setExpanded(!node->isExpanded());
        if (node->isExpanded())
            node->m_state |= TVIS_EXPANDEDONCE;
        break;
    default:
        return false;
    }
    return true;
}

namespace {

void ExpandAncestors(QTreeWidgetItem* item) {
    for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent())
        p->setExpanded(true);
}

}  // namespace

bool CTreeCtrl::Select(HTREEITEM item, UINT code) {
    CTreeViewItem* node = Lookup(item);
    // An unknown non-null handle fails; null is allowed and means none for the caret and the drop
    // highlight.
    if (node == nullptr && item != nullptr)
        return false;
    switch (code) {
    case TVGN_CARET:
        if (node == nullptr) {
            setCurrentItem(nullptr);
            clearSelection();
        } else {
            // Ancestors open first, since a collapsed item has no row to make current or scroll
            // to.
            ExpandAncestors(node);
            setCurrentItem(node);
            node->setSelected(true);
            scrollToItem(node);
        }
        return true;
    case TVGN_DROPHILITE:
        if (CTreeViewItem* old = Lookup(m_dropHilite)) {
            old->m_state &= ~TVIS_DROPHILITED;
            old->Changed();
        }
        m_dropHilite = item;
        if (node != nullptr) {
            node->m_state |= TVIS_DROPHILITED;
            node->Changed();
        }
        return true;
    case TVGN_FIRSTVISIBLE:
        // A null item with TVGN_FIRSTVISIBLE does nothing yet reports success.
        if (node != nullptr) {
            ExpandAncestors(node);
            scrollToItem(node, QAbstractItemView::PositionAtTop);
        }
        return true;
    default:
        return false;
    }
}

bool CTreeCtrl::EnsureVisible(HTREEITEM item) {
    CTreeViewItem* node = Lookup(item);
    if (node == nullptr)
        return false;
    ExpandAncestors(node);
    scrollToItem(node);
    return true;
}

bool CTreeCtrl::SortChildren(HTREEITEM item) {
    CTreeViewItem* node = nullptr;
    // Null or TVI_ROOT sorts the top items; only this one level is sorted, each subtree keeping
    // its own order.
    if (item != nullptr && item != TVI_ROOT) {
        node = Lookup(item);
        if (node == nullptr)
            return false;
    }
    // Taking the children out forgets which of their descendants were expanded and
    // where the caret was; both come back after the sort.
    std::vector<QTreeWidgetItem*> expanded;
    const int count = node != nullptr ? node->childCount() : topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        std::vector<QTreeWidgetItem*> stack{node != nullptr ? node->child(i) : topLevelItem(i)};
        while (!stack.empty()) {
            QTreeWidgetItem* x = stack.back();
            stack.pop_back();
            if (x->isExpanded())
                expanded.push_back(x);
            for (int c = 0; c < x->childCount(); ++c)
                stack.push_back(x->child(c));
        }
    }
    const HTREEITEM caret = GetSelectedItem();
    // Blocked signals keep this control's own emissions, SelChanged and ItemExpanded among them,
    // from receivers while items move; the earlier blocking state comes back at the end.
    const bool wasBlocked = blockSignals(true);
    QList<QTreeWidgetItem*> children;
    if (node != nullptr) {
        children = node->takeChildren();
    } else {
        while (topLevelItemCount() > 0)
            children.append(takeTopLevelItem(0));
    }
    // Stable and case-insensitive, so siblings with equal texts keep their order.
    StableSort(children.begin(), children.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return CompareNoCase(a->text(0).toStdString(), b->text(0).toStdString()) < 0;
    });
    if (node != nullptr)
        node->addChildren(children);
    else
        addTopLevelItems(children);
    for (QTreeWidgetItem* x : expanded)
        x->setExpanded(true);
    // The caret's handle survives the move, so the same item becomes current again once it is back
    // in the tree.
    if (CTreeViewItem* c = Lookup(caret))
        setCurrentItem(c);
    blockSignals(wasBlocked);
    return true;
}

QLineEdit* CTreeCtrl::EditLabel(HTREEITEM item) {
    CTreeViewItem* node = Lookup(item);
    if (node == nullptr)
        return nullptr;
    // The editable flag stays set after this edit ends.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    editItem(node, 0);
    QLineEdit* editor = nullptr;
    // The editor is taken as the last visible line edit among the viewport's descendants; null if
    // editing opened none.
    for (QLineEdit* e : viewport()->findChildren<QLineEdit*>())
        if (!e->isHidden())
            editor = e;
    return editor;
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM item) {
    CTreeViewItem* node = Lookup(item);
    if (node == nullptr)
        return nullptr;
    const QFontMetrics metrics(font());
    const QPixmap icon = m_normalImages != nullptr ? m_normalImages->GetImage(node->m_image) : QPixmap();
    const int textWidth = metrics.horizontalAdvance(node->text(0)) + 4;
    const int width = icon.width() + textWidth;
    const int height = std::max(icon.height(), metrics.height());
    // At least 1 by 1, so an item with no icon and no text still gets a picture.
    QPixmap picture(std::max(width, 1), std::max(height, 1));
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        if (!icon.isNull())
            painter.drawPixmap(0, (height - icon.height()) / 2, icon);
        painter.setFont(font());
        painter.setPen(palette().text().color());
        painter.drawText(QRect(icon.width() + 2, 0, textWidth, height), Qt::AlignVCenter | Qt::AlignLeft,
                         node->text(0));
    }
    // A new list holding one picture; the control keeps no pointer to it.
    auto* list = new CImageList;
    list->Create(picture.width(), picture.height(), ILC_COLOR32 | ILC_MASK, 1, 0);
    list->Add(picture);
    return list;
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int type) {
    CImageList** slot = type == TVSIL_STATE ? &m_stateImages : type == TVSIL_NORMAL ? &m_normalImages : nullptr;
    if (slot == nullptr)
        return nullptr;
    CImageList* previous = *slot;
    *slot = list;
    // The normal list's image size becomes the view's icon size, so rows are laid out for it.
    if (type == TVSIL_NORMAL && list != nullptr && list->IsCreated())
        setIconSize(list->GetImageSize());
    viewport()->update();
    return previous;
}

CImageList* CTreeCtrl::GetImageList(int type) const {
    return type == TVSIL_STATE ? m_stateImages : type == TVSIL_NORMAL ? m_normalImages : nullptr;
}

UINT CTreeCtrl::GetIndent() const { return static_cast<UINT>(indentation()); }

void CTreeCtrl::SetIndent(UINT indent) { setIndentation(static_cast<int>(indent)); }

// --- notifications ---

void CTreeCtrl::mousePressEvent(QMouseEvent* event) {
    m_messagePoint = ViewportToClient(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
}

void CTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    m_messagePoint = ViewportToClient(event->position().toPoint());
    QTreeWidget::mouseReleaseEvent(event);
    const bool left = event->button() == Qt::LeftButton;
    const bool right = event->button() == Qt::RightButton;
    if (!left && !right)
        return;
    NMHDR header = MakeNotifyHeader(this, left ? NM_CLICK : NM_RCLICK);
    LRESULT result = 0;
    if (left)
        emit Click(&header, &result);
    else
        emit RClick(&header, &result);
    // A nonzero result from the receiver keeps the check box from toggling; right clicks and
    // controls without check boxes never toggle.
    if (!left || result != 0 || (m_style & TVS_CHECKBOXES) == 0)
        return;
    // The check box toggles after the click was reported, as the framework does it.
    UINT flags = 0;
    // The release point is hit-tested again; only a hit on the state icon toggles.
    if (CTreeViewItem* node = Lookup(HitTest(m_messagePoint, &flags)); node != nullptr && flags == TVHT_ONITEMSTATEICON)
        ToggleCheck(node);
}

void CTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    m_messagePoint = ViewportToClient(event->position().toPoint());
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    NMHDR header = MakeNotifyHeader(this, NM_DBLCLK);
    LRESULT result = 0;
    // The result is not read; the view's own double-click handling, such as expanding, has already
    // run.
    emit DblClk(&header, &result);
}

void CTreeCtrl::keyPressEvent(QKeyEvent* event) {
    NMTVKEYDOWN info;
    info.hdr = MakeNotifyHeader(this, TVN_KEYDOWN);
    // KeyDown goes out before the view sees the key, with the key translated to a virtual-key
    // code.
    info.wVKey = VirtualKeyFromQtKey(event->key());
    LRESULT result = 0;
    emit KeyDown(&info, &result);
    // Space toggles the selected item's check box and is consumed unless a receiver returned
    // nonzero or check boxes are off; every other key, and space with no selected item, goes on to
    // CTreeWidget.
    if (result == 0 && info.wVKey == VK_SPACE && (m_style & TVS_CHECKBOXES) != 0) {
        if (CTreeViewItem* node = Lookup(GetSelectedItem())) {
            ToggleCheck(node);
            event->accept();
            return;
        }
    }
    CTreeWidget::keyPressEvent(event);
}

void CTreeCtrl::OnItemExpanded(QTreeWidgetItem* item) {
    const HTREEITEM handle = HandleOf(item);
    // An item past the bound is closed again at once: nothing opened.
    if (m_clearing || handle == nullptr || !MayOpen(item))
        return;
    NMTREEVIEW info;
    info.hdr = MakeNotifyHeader(this, TVN_ITEMEXPANDED);
    info.action = TVE_EXPAND;
    info.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    info.itemNew.hItem = handle;
    info.itemNew.lParam = static_cast<LPARAM>(GetItemData(handle));
    // All state bits are asked for, so the record carries the stored bits along with selection and
    // expansion.
    info.itemNew.stateMask = static_cast<UINT>(-1);
    info.itemNew.state = GetItemState(handle, info.itemNew.stateMask);
    LRESULT result = 0;
    emit ItemExpanded(&info, &result);
}

void CTreeCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeWidget::currentChanged(current, previous);
    if (m_clearing)
        return;
    NMTREEVIEW info;
    info.hdr = MakeNotifyHeader(this, TVN_SELCHANGED);
    info.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    // No previous or no current item gives a null handle and data 0.
    info.itemOld.hItem = HandleOf(itemFromIndex(previous));
    info.itemOld.lParam = static_cast<LPARAM>(GetItemData(info.itemOld.hItem));
    info.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
    info.itemNew.hItem = HandleOf(itemFromIndex(current));
    info.itemNew.lParam = static_cast<LPARAM>(GetItemData(info.itemNew.hItem));
    LRESULT result = 0;
    emit SelChanged(&info, &result);
}
