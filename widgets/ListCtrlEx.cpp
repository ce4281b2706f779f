/*
 * Extends the list control with helpers that fill LVCOLUMN and LVITEM records from plain arguments
 * and pass them to the base class's insert and set calls. Check boxes are read and written as
 * state-image indexes, and selection positions are row numbers shifted by one, so that the end of
 * the selection is a null position. The hot item, hot cursor, hover time, selection mark, work
 * areas, icon spacing and background image are kept in members, and each setter returns the value
 * it replaced. ApproximateViewRect works out a size from the row height, the header and the
 * viewport, according to the current view style. SetBkImage builds the new background apart from
 * the current one and adopts it only once its picture has loaded.
 */
#include "widgets/ListCtrlEx.h"

#include "widgets/ImageList.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QListView>
#include <QPixmap>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The icon-view cell size that SetIconSpacing uses for an axis given as -1.
constexpr QSize kDefaultIconSpacing(75, 75);

// GetNextItem's -1 for "no more rows" becomes position 0, a null position. Row 0 becomes position
// 1, so a selected first row is still a non-null position.
POSITION PositionFromRow(int row) {
    return reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(row + 1));
}

// Reverses PositionFromRow: position 1 gives row 0, and a null position gives row -1.
int RowFromPosition(POSITION position) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(position)) - 1;
}

}  // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : CListCtrl(parent) {}

CListCtrlEx::~CListCtrlEx() = default;

int CListCtrlEx::AddColumn(const char* text, int column, int width, int subItem, int mask, int format) {
    LVCOLUMN info;
    info.mask = static_cast<UINT>(mask);
    info.fmt = format;
    info.pszText = const_cast<char*>(text);  // only read on insert
    // With no width given, the heading's text width plus 15 is used: a heading 60 pixels wide
    // gives a column 75 pixels wide.
    info.cx = width == -1 ? GetStringWidth(text) + 15 : width;
    // The sub-item is filled in only when the mask asks for it; -1 takes the column number, so
    // column 3 gets sub-item 3.
    if ((info.mask & LVCF_SUBITEM) != 0)
        info.iSubItem = subItem != -1 ? subItem : column;
    return InsertColumn(column, &info);
}

int CListCtrlEx::AddItem(int row, int subItem, const char* text, int image, UINT state, LPARAM itemData) {
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = subItem;
    item.pszText = const_cast<char*>(text);  // only read on insert and set
    if (image != -1) {
        item.mask |= LVIF_IMAGE;
        item.iImage = image;
    }
    // The state is also used as its own mask, so only the bits set in it are changed; a state of 0
    // touches nothing.
    if (state != static_cast<UINT>(-1)) {
        item.mask |= LVIF_STATE;
        item.state = state;
        item.stateMask = state;
    }
    if (itemData != -1) {
        item.mask |= LVIF_PARAM;
        item.lParam = itemData;
    }
    // Sub-item 0 creates a new row and returns InsertItem's answer. Any other sub-item sets the
    // text of an existing row and returns 1 or 0.
    if (subItem == 0)
        return InsertItem(&item);
    return SetItem(&item) ? 1 : 0;
}

bool CListCtrlEx::SetCheck(int row, bool checked) {
    // State image 2 stands for checked and 1 for unchecked. LVIS_STATEIMAGEMASK limits the change
    // to the state-image bits, so selection and focus are kept.
    return SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
}

int CListCtrlEx::GetCheck(int row) const {
    // The state-image index sits in the bits from 12 upwards. Subtracting 1 turns index 2 into 1
    // (checked), index 1 into 0 (unchecked), and index 0, where the row has no image, into -1.
    return static_cast<int>(GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) - 1;
}

POSITION CListCtrlEx::GetFirstSelectedItemPosition() const {
    return PositionFromRow(GetNextItem(-1, LVNI_SELECTED));
}

int CListCtrlEx::GetNextSelectedItem(POSITION& position) const {
    const int row = RowFromPosition(position);
    // Returns the row the position named and moves the position on to the next selected row after
    // it. After the last selected row the position becomes null.
    position = PositionFromRow(GetNextItem(row, LVNI_SELECTED));
    return row;
}

DWORD CListCtrlEx::GetViewStyle() const { return GetStyle() & LVS_TYPEMASK; }

DWORD CListCtrlEx::SetViewStyle(DWORD view) {
    const DWORD previous = GetViewStyle();
    // Only the view bits of the style change; any bits of `view` outside LVS_TYPEMASK are dropped.
    ModifyStyle(LVS_TYPEMASK, view & LVS_TYPEMASK);
    return previous;
}

bool CListCtrlEx::GetColumnOrderArray(int* array, int count) const {
    const QHeaderView* header = GetHeaderCtrl();
    if (count == -1)
        count = header != nullptr ? GetColumnCount() : 0;
    if (array == nullptr || count < 0 || count > GetColumnCount())
        return false;
    for (int visual = 0; visual < count; ++visual)
        array[visual] = header->logicalIndex(visual);
    return true;
}

bool CListCtrlEx::SetColumnOrderArray(int count, const int* array) {
    const int columns = GetColumnCount();
    if (array == nullptr || count != columns)
        return false;
    std::vector<bool> seen(static_cast<size_t>(columns), false);
    for (int i = 0; i < count; ++i) {
        // Every entry is checked before anything moves: an out-of-range or repeated column rejects
        // the whole array and leaves the header as it was.
        if (array[i] < 0 || array[i] >= columns || seen[static_cast<size_t>(array[i])])
            return false;
        seen[static_cast<size_t>(array[i])] = true;
    }
    QHeaderView* header = GetHeaderCtrl();
    for (int visual = 0; visual < count; ++visual)
        header->moveSection(header->visualIndex(array[visual]), visual);
    return true;
}

int CListCtrlEx::SetHotItem(int row) {
    const int previous = m_hotItem;
    m_hotItem = row;
    return previous;
}

HCURSOR CListCtrlEx::SetHotCursor(HCURSOR cursor) {
    const HCURSOR previous = m_hotCursor;
    m_hotCursor = cursor;
    // The cursor is applied as for a hot item only while a hot row is set (m_hotItem not
    // negative).
    ApplyHotCursor(m_hotItem >= 0);
    return previous;
}

DWORD CListCtrlEx::SetHoverTime(DWORD milliseconds) {
    const DWORD previous = m_hoverTime;
    m_hoverTime = milliseconds;
    return previous;
}

int CListCtrlEx::SetSelectionMark(int row) {
    const int previous = m_selectionMark;
    m_selectionMark = row;
    return previous;
}

int CListCtrlEx::SubItemHitTest(LVHITTESTINFO* info) const { return HitTest(info); }

bool CListCtrlEx::GetWorkAreas(int count, RECT* rects) const {
    if (rects == nullptr || count < 0)
        return false;
    // Copies at most the number of areas stored. Any entries the caller asked for beyond that are
    // left untouched, and a count of 0 succeeds.
    const size_t n = std::min(static_cast<size_t>(count), m_workAreas.size());
    std::copy_n(m_workAreas.begin(), n, rects);
    return true;
}

bool CListCtrlEx::SetWorkAreas(int count, const RECT* rects) {
    // A count of 0 clears the areas and may come with a null array; counts above LV_MAX_WORKAREAS
    // are refused.
    if (count < 0 || static_cast<UINT>(count) > LV_MAX_WORKAREAS || (count > 0 && rects == nullptr))
        return false;
    m_workAreas.assign(rects, rects + count);
    return true;
}

bool CListCtrlEx::SetItemCountEx(int count, DWORD flags) { return ChangeItemCount(count, flags); }

QSize CListCtrlEx::SetIconSpacing(int cx, int cy) {
    const QSize previous = m_iconSpacing;
    // Each axis falls back on its own, so (-1, 40) gives 75 by 40.
    m_iconSpacing = QSize(cx == -1 ? kDefaultIconSpacing.width() : cx, cy == -1 ? kDefaultIconSpacing.height() : cy);
    ApplyIconSpacing();
    return previous;
}

QSize CListCtrlEx::ApproximateViewRect(int cx, int cy, int count) const {
    if (count == -1)
        count = GetItemCount();
    // -1 stands for all rows, and a negative count is treated as 0. The frame is the view's left
    // inset, taken once for each side.
    count = std::max(0, count);
    const QAbstractItemView* view = ActiveView();
    const int frame = 2 * (view->contentsRect().left());
    const int rowHeight = RowHeight();
    switch (GetViewStyle()) {
    case LVS_REPORT: {
        const QHeaderView* header = GetHeaderCtrl();
        // The header height counts when the header is visible, and also while the control itself
        // is not yet shown. For example, a header of 24, 10 rows of 20 and a frame of 2 give a
        // height of 226.
        const int headerHeight = header->isVisible() || !isVisible() ? header->sizeHint().height() : 0;
        return QSize(header->length() + frame, headerHeight + count * rowHeight + frame);
    }
    case LVS_LIST: {
        // Columns of rows, as many rows high as fit into the height.
        const int height = cy == -1 ? view->viewport()->height() : cy;
        const int perColumn = std::max(1, height / std::max(1, rowHeight));
        // For example, a height of 100 with rows of 20 holds 5 rows per column, so 12 rows need 3
        // columns and a height of 5 rows (100 plus the frame).
        const int columns = (count + perColumn - 1) / perColumn;
        const int columnWidth = std::max(1, static_cast<const QListView*>(view)->sizeHintForColumn(0));
        return QSize(columns * columnWidth + frame, std::min(count, perColumn) * rowHeight + frame);
    }
    default: {
        const QSize cell =
            GetViewStyle() == LVS_ICON ? m_iconSpacing : QSize(std::max(1, GetColumnWidth(0)), rowHeight);
        const int width = cx == -1 ? view->viewport()->width() : cx;
        const int perRow = std::max(1, width / std::max(1, cell.width()));
        const int rows = (count + perRow - 1) / perRow;
        // For example, a width of 300 with cells 75 wide holds 4 per row, so 10 items need 3 rows:
        // a size of 300 by 225, plus the frame.
        return QSize(std::min(count, perRow) * cell.width() + frame, rows * cell.height() + frame);
    }
    }
}

bool CListCtrlEx::GetSubItemRect(int row, int subItem, int area, RECT& rect) const {
    const QRect r = SubItemRectInViewport(row, subItem, area);
    // An invalid rectangle, such as for a row or sub-item that does not exist, gives false and
    // leaves `rect` unchanged.
    if (!r.isValid())
        return false;
    rect = ViewportToClient(r);
    return true;
}

bool CListCtrlEx::GetBkImage(LVBKIMAGE* image) const {
    if (image == nullptr)
        return false;
    image->ulFlags = m_background.flags;
    image->hbm = m_background.bitmap;
    image->xOffsetPercent = m_background.xOffsetPercent;
    image->yOffsetPercent = m_background.yOffsetPercent;
    // The URL is copied only into a buffer the caller supplies. It is cut to cchImageMax - 1
    // characters and always ends in a NUL: a buffer of 5 takes 4 characters.
    if (image->pszImage != nullptr && image->cchImageMax > 0) {
        const size_t n = std::min(m_background.url.size(), static_cast<size_t>(image->cchImageMax - 1));
        std::memcpy(image->pszImage, m_background.url.data(), n);
        image->pszImage[n] = '\0';
    }
    return true;
}

bool CListCtrlEx::SetBkImage(const LVBKIMAGE* image) {
    if (image == nullptr)
        return false;
    BackgroundImage next;
    // Only the source and style bits are kept. Nothing is committed until the switch below has
    // succeeded, so any failure keeps the current background.
    next.flags = image->ulFlags & (LVBKIF_SOURCE_MASK | LVBKIF_STYLE_MASK);
    next.xOffsetPercent = image->xOffsetPercent;
    next.yOffsetPercent = image->yOffsetPercent;
    switch (image->ulFlags & LVBKIF_SOURCE_MASK) {
    case LVBKIF_SOURCE_NONE:
        // With no source, the style bits are also dropped, and the bitmap, URL and picture stay
        // empty.
        next.flags = LVBKIF_SOURCE_NONE;
        break;
    case LVBKIF_SOURCE_HBITMAP:
        if (image->hbm == nullptr || image->hbm->isNull())
            return false;
        next.bitmap = image->hbm;
        // The handle is kept for GetBkImage, and the picture that is drawn is taken from it.
        next.picture = *image->hbm;
        break;
    case LVBKIF_SOURCE_URL: {
        if (image->pszImage == nullptr)
            return false;
        next.url = image->pszImage;
        const QString text = QString::fromUtf8(image->pszImage);
        const QUrl url(text);
        // A file URL is loaded from its local path. Any other text is handed to the loader as a
        // path.
        const QString path = url.isLocalFile() ? url.toLocalFile() : text;
        if (!next.picture.load(path))
            return false;
        break;
    }
    default:
        return false;
    }
    m_background = next;
    // The new background is seen only after the viewport repaints.
    ActiveView()->viewport()->update();
    return true;
}

bool CListCtrlEx::SetBkImage(HBITMAP bitmap, bool tile, int xOffsetPercent, int yOffsetPercent) {
    LVBKIMAGE image;
    // `tile` picks the tile style, otherwise the normal style; the checking is left to SetBkImage.
    image.ulFlags = LVBKIF_SOURCE_HBITMAP | (tile ? LVBKIF_STYLE_TILE : LVBKIF_STYLE_NORMAL);
    image.hbm = bitmap;
    image.xOffsetPercent = xOffsetPercent;
    image.yOffsetPercent = yOffsetPercent;
    return SetBkImage(&image);
}

bool CListCtrlEx::SetBkImage(const char* url, bool tile, int xOffsetPercent, int yOffsetPercent) {
    LVBKIMAGE image;
    // As the bitmap overload, but with the image named by a URL or path that SetBkImage must load.
    image.ulFlags = LVBKIF_SOURCE_URL | (tile ? LVBKIF_STYLE_TILE : LVBKIF_STYLE_NORMAL);
    image.pszImage = const_cast<char*>(url);  // only read on set
    image.xOffsetPercent = xOffsetPercent;
    image.yOffsetPercent = yOffsetPercent;
    return SetBkImage(&image);
}
