/*
 * Provides a list-view control on Qt with the interface of the Win32 list view: its LV* styles,
 * item and column structures, state bits and notification codes. One table model keeps the columns
 * and rows; in owner-data mode it keeps only a row count and gets texts and pictures from the
 * owner through a display request. A tree view shows the report style and a list view shows the
 * icon, small-icon and list styles, stacked so only one shows, and both use one shared selection
 * model. Selection and focus live only in that selection model, while the other state bits live in
 * each row. Changes of either reach listeners as item-changed notifications, except while m_quiet
 * is set during removals and bulk reselection. ApplyStyle carries each style change to the views,
 * and the event filter turns the shown view's mouse and key events into click, double-click,
 * right-click and key-down notifications.
 */
#include "widgets/ListCtrl.h"

#include "platform/base/Strings.h"
#include "widgets/ImageList.h"

#include <QAbstractTableModel>
#include <QCursor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <QMetaMethod>

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>
#include <cstring>

namespace {

// The buffer a display request offers for one text.
constexpr int kDispTextSize = 260;
// The state bits a row keeps itself. Selection and focus are not among them: they are read from
// and written to the shared selection model (GetItemState, SetItemStateOne).
constexpr UINT kStoredStates = LVIS_CUT | LVIS_DROPHILITED | LVIS_OVERLAYMASK | LVIS_STATEIMAGEMASK;
// Any one of these extended styles turns on hot tracking: the row under the mouse becomes
// m_hotItem, and the viewport takes m_hotCursor when one is set.
constexpr DWORD kHotStyles = LVS_EX_TRACKSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE;

// A null pointer gives an empty text, so a missing heading or item text needs no check by the
// caller.
QString FromUtf8(const char* text) { return text == nullptr ? QString() : QString::fromUtf8(text); }

// Copies as much of the text as fits and always terminates it; a null buffer or a size of zero or
// less writes nothing. With size 4, "hello" gives n = 3 and the buffer holds "hel" and a
// terminator.
void CopyText(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The state image index sits in the LVIS_STATEIMAGEMASK bits from bit 12 up. The check-box code
// below stores 1 for an unchecked box and 2 for a checked one, and 0 means no box.
UINT StateImageOf(UINT state) { return (state & LVIS_STATEIMAGEMASK) >> 12; }

}  // namespace

// --- the model: columns and rows, or a row count for owner data ---

class CListModel : public QAbstractTableModel {
public:
    // Column: the header text, its LVCFMT format, the sub-item number GetColumn reports back, and
    // an image number that is stored and returned but not used by headerData.
    struct Column {
        QString text;
        int fmt = LVCFMT_LEFT;
        int subItem = 0;
        int image = 0;
    };
    // Row: texts are indexed by column, texts[0] being the item text. The vector may be shorter
    // than the column count, and missing cells read as empty. param is the item data; indent is
    // only stored and returned.
    struct Row {
        std::vector<QString> texts;
        int image = 0;
        UINT state = 0;  // the kStoredStates bits
        LPARAM param = 0;
        int indent = 0;
    };

    // The owner is also the QObject parent. The model reads the owner's style fields, image lists
    // and display handler directly on each call.
    explicit CListModel(CListCtrl* owner) : QAbstractTableModel(owner), m_owner(owner) {}

    // A flat table: only the invisible root has children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : Rows(); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        // Without any column the rows still show their item text (list and icon views).
        return parent.isValid() ? 0 : std::max(1, static_cast<int>(m_columns.size()));
    }

    // The roles read the owner's styles on every call, so a style change needs only a dataChanged
    // or a repaint to show.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const int row = index.row();
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return Text(row, column);
        // Only column 0 shows a picture. It comes from the normal list in the icon style and from
        // the small list in every other style; a missing list or a null icon gives nothing.
        case Qt::DecorationRole: {
            if (column != 0)
                return {};
            const CImageList* list = (m_owner->m_style & LVS_TYPEMASK) == LVS_ICON ? m_owner->m_normalImages
                                                                                    : m_owner->m_smallImages;
            if (list == nullptr)
                return {};
            const QIcon icon = list->GetIcon(Image(row));
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        // Check boxes show only when LVS_EX_CHECKBOXES is on and the rows are kept here. A state
        // image of 0 shows no box, 2 shows a checked box, and any other value an unchecked one.
        case Qt::CheckStateRole: {
            if (column != 0 || (m_owner->m_exStyle & LVS_EX_CHECKBOXES) == 0 || OwnerData())
                return {};
            const UINT image = StateImageOf(m_rows[static_cast<size_t>(row)].state);
            if (image == 0)
                return {};
            return image == 2 ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::TextAlignmentRole: {
            // The first column is always left aligned.
            const int fmt = column == 0 || column >= static_cast<int>(m_columns.size())
                                ? LVCFMT_LEFT
                                : m_columns[static_cast<size_t>(column)].fmt & LVCFMT_JUSTIFYMASK;
            const Qt::Alignment h = fmt == LVCFMT_RIGHT ? Qt::AlignRight : fmt == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                                                : Qt::AlignLeft;
            return static_cast<int>(h | Qt::AlignVCenter);
        }
        // A drop-highlighted row is painted with the palette's highlight brush. Owner-data rows
        // have no stored state, so they never are.
        case Qt::BackgroundRole:
            if (!OwnerData() && (m_rows[static_cast<size_t>(row)].state & LVIS_DROPHILITED) != 0)
                return m_owner->palette().highlight();
            return {};
        default:
            return {};
        }
    }

    // Writes that come from the views: a check-box toggle and an in-place edit. Owner-data rows
    // refuse both, and flags never makes them checkable or editable.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || OwnerData())
            return false;
        Row& r = m_rows[static_cast<size_t>(index.row())];
        if (role == Qt::CheckStateRole && index.column() == 0) {
            // The full state is read before and after the change, so the item-changed notification
            // carries the old and the new state image bits.
            const UINT before = m_owner->GetItemState(index.row(), ~0u);
            // Checked becomes image 2 and anything else image 1; the other stored bits are kept.
            const UINT image = value.toInt() == Qt::Checked ? 2 : 1;
            r.state = (r.state & ~LVIS_STATEIMAGEMASK) | (image << 12);
            emit dataChanged(index, index, {Qt::CheckStateRole});
            m_owner->NotifyStateChange(index.row(), before, m_owner->GetItemState(index.row(), ~0u));
            return true;
        }
        // An edited cell past the row's texts grows the vector first. For example, editing column
        // 2 of a row with one text resizes it to three texts, the middle one empty.
        if (role == Qt::EditRole) {
            const size_t column = static_cast<size_t>(index.column());
            if (r.texts.size() <= column)
                r.texts.resize(column + 1);
            r.texts[column] = value.toString();
            emit dataChanged(index, index);
            return true;
        }
        return false;
    }

    // Every cell is enabled and selectable. Only column 0 can be checkable or editable, and only
    // for rows the model keeps.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0 && (m_owner->m_exStyle & LVS_EX_CHECKBOXES) != 0 && !OwnerData())
            f |= Qt::ItemIsUserCheckable;
        if (index.column() == 0 && (m_owner->m_style & LVS_EDITLABELS) != 0 && !OwnerData())
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Header texts and alignment come straight from m_columns. The placeholder column that
    // columnCount reports when there are no columns has no header data.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_columns.size()))
            return {};
        const Column& c = m_columns[static_cast<size_t>(section)];
        if (role == Qt::DisplayRole)
            return c.text;
        if (role == Qt::TextAlignmentRole) {
            const int fmt = c.fmt & LVCFMT_JUSTIFYMASK;
            const Qt::Alignment h = fmt == LVCFMT_RIGHT ? Qt::AlignRight : fmt == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                                                : Qt::AlignLeft;
            return static_cast<int>(h | Qt::AlignVCenter);
        }
        return {};
    }

    // Owner data is read from the owner's style each time. That is why ModifyStyle empties the
    // rows before the bit flips: otherwise Rows would switch storage under existing rows.
    bool OwnerData() const { return (m_owner->m_style & LVS_OWNERDATA) != 0; }
    // In owner-data mode m_rows is not consulted; only the count m_virtualRows exists.
    int Rows() const { return OwnerData() ? m_virtualRows : static_cast<int>(m_rows.size()); }
    bool ValidRow(int row) const { return row >= 0 && row < Rows(); }

    // Rows kept here answer from their texts. For owner-data rows, LVN_GETDISPINFO goes to the
    // owner with a zeroed buffer of kDispTextSize bytes. The handler either fills the buffer or
    // points pszText at a text of its own.
    QString Text(int row, int column) const {
        if (!OwnerData()) {
            if (!ValidRow(row))
                return {};
            const std::vector<QString>& texts = m_rows[static_cast<size_t>(row)].texts;
            return column >= 0 && static_cast<size_t>(column) < texts.size() ? texts[static_cast<size_t>(column)]
                                                                              : QString();
        }
        char buffer[kDispTextSize] = {};
        NMLVDISPINFO info;
        info.hdr = MakeNotifyHeader(m_owner, LVN_GETDISPINFO);
        info.item.mask = LVIF_TEXT;
        info.item.iItem = row;
        info.item.iSubItem = column;
        info.item.pszText = buffer;
        info.item.cchTextMax = kDispTextSize;
        m_owner->OnGetDispInfo(&info);
        if (info.item.pszText == nullptr)
            return {};
        // A filled buffer is cut at its last byte in case the handler wrote no terminator.
        if (info.item.pszText == buffer) {
            buffer[kDispTextSize - 1] = '\0';
            return QString::fromUtf8(buffer);
        }
        // The handler pointed at a text of its own: read no further than it said.
        const size_t limit = static_cast<size_t>(std::clamp(info.item.cchTextMax, 0, 65536));
        return QString::fromUtf8(info.item.pszText, static_cast<qsizetype>(strnlen(info.item.pszText, limit)));
    }

    // The picture number of a row. It is stored for kept rows and 0 for an out-of-range one; for
    // owner data it is asked for through the same display request with only LVIF_IMAGE set.
    int Image(int row) const {
        if (!OwnerData())
            return ValidRow(row) ? m_rows[static_cast<size_t>(row)].image : 0;
        NMLVDISPINFO info;
        info.hdr = MakeNotifyHeader(m_owner, LVN_GETDISPINFO);
        info.item.mask = LVIF_IMAGE;
        info.item.iItem = row;
        m_owner->OnGetDispInfo(&info);
        return info.item.iImage;
    }

    // position must lie in 0..Rows(); the callers clamp it.
    void InsertRow(int position, Row row) {
        beginInsertRows(QModelIndex(), position, position);
        m_rows.insert(m_rows.begin() + position, std::move(row));
        endInsertRows();
    }

    // Removes count rows from first on, from whichever storage the current style uses; a count of
    // zero or less does nothing. Views and selection hear of it through the begin/end bracket.
    void RemoveRows(int first, int count) {
        if (count <= 0)
            return;
        beginRemoveRows(QModelIndex(), first, first + count - 1);
        if (OwnerData())
            m_virtualRows -= count;
        else
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
        endRemoveRows();
    }

    // Owner-data rows have no content, so inserting them only raises the count inside the model's
    // insert bracket.
    void InsertVirtualRows(int first, int count) {
        if (count <= 0)
            return;
        beginInsertRows(QModelIndex(), first, first + count - 1);
        m_virtualRows += count;
        endInsertRows();
    }

    // With no columns, columnCount already reports one placeholder column. The first real column
    // therefore takes its place without an insert: the count stays 1, only the header changes, and
    // the texts in texts[0] become that column's cells. Later inserts shift the texts of rows long
    // enough to have a cell there; shorter rows need no shift.
    void InsertColumn(int position, Column column) {
        if (m_columns.empty()) {
            m_columns.push_back(std::move(column));
            emit headerDataChanged(Qt::Horizontal, 0, 0);
            return;
        }
        beginInsertColumns(QModelIndex(), position, position);
        m_columns.insert(m_columns.begin() + position, std::move(column));
        for (Row& r : m_rows)
            if (r.texts.size() > static_cast<size_t>(position))
                r.texts.insert(r.texts.begin() + position, QString());
        endInsertColumns();
    }

    // The mirror of InsertColumn. Removing the last column leaves the placeholder, so the count
    // stays 1 and texts[0] stays as the item text. Other removals drop that cell from the rows
    // that have it. The callers check the range.
    void RemoveColumn(int position) {
        if (m_columns.size() == 1) {
            m_columns.clear();
            emit headerDataChanged(Qt::Horizontal, 0, 0);
            return;
        }
        beginRemoveColumns(QModelIndex(), position, position);
        m_columns.erase(m_columns.begin() + position);
        for (Row& r : m_rows)
            if (r.texts.size() > static_cast<size_t>(position))
                r.texts.erase(r.texts.begin() + position);
        endRemoveColumns();
    }

    void ColumnChanged(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }
    void CellChanged(int row, int column) {
        emit dataChanged(index(row, column), index(row, column));
    }
    // first > last, as from Rows() - 1 on an empty model, emits nothing.
    void RowsChanged(int first, int last) {
        if (first <= last)
            emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }

    CListCtrl* m_owner;
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    // The row count, used only in owner-data mode.
    int m_virtualRows = 0;
};

// --- the views ---

namespace {

// Draws the control's background picture under the items, either tiled over the whole viewport or
// once at a place given in percent of the free space. With a viewport 400 wide, a picture 100 wide
// and xPercent 50, x = 300 * 50 / 100 = 150, centring it. A null picture draws nothing.
void PaintBackground(QWidget* viewport, const QPixmap& picture, UINT flags, int xPercent, int yPercent) {
    if (picture.isNull())
        return;
    QPainter painter(viewport);
    if ((flags & LVBKIF_STYLE_TILE) != 0) {
        painter.fillRect(viewport->rect(), QBrush(picture));
        return;
    }
    const int x = (viewport->width() - picture.width()) * xPercent / 100;
    const int y = (viewport->height() - picture.height()) * yPercent / 100;
    painter.drawPixmap(x, y, picture);
}

}  // namespace

// The report style's view: a flat tree with no root decoration, whole-row selection, and header
// sections whose sizes the control sets itself.
class CListReportView : public QTreeView {
public:
    explicit CListReportView(CListCtrl* owner) : QTreeView(owner), m_owner(owner) {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        // Uniform row heights size every row from one; RowHeight and the gridline drawing also
        // take their height from row 0.
        setUniformRowHeights(true);
        setIndentation(0);
        setAllColumnsShowFocus(true);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        // Mouse tracking makes the view send entered signals, which drive hot tracking.
        setMouseTracking(true);
        header()->setStretchLastSection(false);
        header()->setMinimumSectionSize(0);
        // Header clicks neither sort nor select.
        header()->setSectionsClickable(false);
    }

    using QTreeView::initViewItemOption;

protected:
    // The background is drawn first, then the items, then, when LVS_EX_GRIDLINES is on, the
    // gridlines over them.
    void paintEvent(QPaintEvent* event) override {
        const CListCtrl::BackgroundImage& bk = m_owner->m_background;
        PaintBackground(viewport(), bk.picture, bk.flags, bk.xOffsetPercent, bk.yOffsetPercent);
        QTreeView::paintEvent(event);
        if ((m_owner->m_exStyle & LVS_EX_GRIDLINES) == 0)
            return;
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Mid));
        const int height = viewport()->height();
        // The right end of the last section in viewport coordinates, where the horizontal lines
        // stop.
        const int right = header()->length() - header()->offset();
        // Draws a vertical line at the right edge of each shown section, walked in visual order so
        // that moved sections are followed.
        for (int visual = 0; visual < header()->count(); ++visual) {
            const int logical = header()->logicalIndex(visual);
            if (header()->isSectionHidden(logical))
                continue;
            const int x = header()->sectionViewportPosition(logical) + header()->sectionSize(logical) - 1;
            painter.drawLine(x, 0, x, height);
        }
        // Horizontal lines follow the row height from the top row's top edge, so they stay on row
        // borders while scrolled and go on past the last row to the viewport's bottom. With rows
        // 20 high and the top row starting at -5, the lines fall at y = 14, 34, 54 and so on.
        const int rowHeight = m_owner->RowHeight();
        const QModelIndex top = indexAt(QPoint(0, 0));
        const int first = top.isValid() ? visualRect(top).top() : 0;
        for (int y = first + rowHeight - 1; y < height && rowHeight > 0; y += rowHeight)
            painter.drawLine(0, y, right, y);
    }

private:
    CListCtrl* m_owner;
};

// The view for the icon, small-icon and list styles; ApplyStyle sets its mode and flow. Items stay
// where they are laid out, and the layout is redone in batches on resize.
class CListIconView : public QListView {
public:
    explicit CListIconView(CListCtrl* owner) : QListView(owner), m_owner(owner) {
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setMouseTracking(true);
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setWrapping(true);
        setLayoutMode(QListView::Batched);
    }

    using QListView::initViewItemOption;

protected:
    // Only the background is drawn under the items; gridlines belong to the report view.
    void paintEvent(QPaintEvent* event) override {
        const CListCtrl::BackgroundImage& bk = m_owner->m_background;
        PaintBackground(viewport(), bk.picture, bk.flags, bk.xOffsetPercent, bk.yOffsetPercent);
        QListView::paintEvent(event);
    }

private:
    CListCtrl* m_owner;
};

// --- CListCtrl ---

CListCtrl::CListCtrl(QWidget* parent) : QWidget(parent), m_iconSpacing(75, 75) {
    // The model and the selection model come first. Both views are children of this control and
    // are stacked, so only the one for the current style shows.
    m_model = new CListModel(this);
    m_selection = new QItemSelectionModel(m_model, this);
    m_report = new CListReportView(this);
    m_icons = new CListIconView(this);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_report);
    m_stack->addWidget(m_icons);

    // The report view takes the model at once; the icon view gets it only while its style is shown
    // (AttachIconView).
    m_report->setModel(m_model);
    // The view's own selection model is replaced by the shared one, so selection and focus are the
    // same in both views and in GetItemState. The replaced model is deleted because nothing else
    // holds it.
    QItemSelectionModel* own = m_report->selectionModel();
    m_report->setSelectionModel(m_selection);
    delete own;

    // Selection changes, from the user or from SetItemStateOne, become item-changed notifications,
    // one for each row whose selection bit changed. They are skipped while m_quiet is set, as when
    // rows go or SetSelectedRows sends its own.
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                if (m_quiet)
                    return;
                // A selection range covers several columns of the same rows, and ranges may share
                // rows, so the rows are gathered, sorted and made unique.
                auto rowsOf = [](const QItemSelection& selection) {
                    std::vector<int> rows;
                    for (const QItemSelectionRange& range : selection)
                        for (int r = range.top(); r <= range.bottom(); ++r)
                            rows.push_back(r);
                    std::sort(rows.begin(), rows.end());
                    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
                    return rows;
                };
                // Nobody listening: skip the walk over rows a large selection brings.
                if (!isSignalConnected(QMetaMethod::fromSignal(&CListCtrl::ItemChanged)))
                    return;
                // The selection bit is known from the change; asking the model for
                // it would cost a pass over the selection for every row.
                for (int row : rowsOf(deselected)) {
                    // For a deselected row, the old state is its other bits now with the selected
                    // bit added.
                    const UINT now = GetItemState(row, ~LVIS_SELECTED);
                    NotifyStateChange(row, now | LVIS_SELECTED, now);
                }
                for (int row : rowsOf(selected)) {
                    // For a selected row, the new state has the bit and the old one lacks it.
                    const UINT now = GetItemState(row, ~LVIS_SELECTED) | LVIS_SELECTED;
                    NotifyStateChange(row, now & ~LVIS_SELECTED, now);
                }
            });
    // Focus moves become notifications too. The row that lost focus reports LVIS_FOCUSED in its
    // old state, and the row that gained it reports the bit in its new state. A move to another
    // column of the same row reports nothing.
    connect(m_selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (m_quiet)
                    return;
                // The previous row may no longer exist after a removal, so it is checked before
                // its state is read.
                if (previous.isValid() && previous.row() != current.row() && m_model->ValidRow(previous.row())) {
                    const UINT now = GetItemState(previous.row(), ~0u);
                    NotifyStateChange(previous.row(), now | LVIS_FOCUSED, now);
                }
                if (current.isValid() && (!previous.isValid() || previous.row() != current.row())) {
                    const UINT now = GetItemState(current.row(), ~0u);
                    NotifyStateChange(current.row(), now & ~LVIS_FOCUSED, now);
                }
            });
    // Both views, and their viewports where the mouse events arrive, are filtered by this
    // control's eventFilter, which acts only on the shown view.
    for (QAbstractItemView* view : Views()) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        // Hot tracking: entering an item marks it hot and applies the hot cursor, unless no hot
        // style is on.
        connect(view, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
            if ((m_exStyle & kHotStyles) == 0)
                return;
            m_hotItem = index.row();
            ApplyHotCursor(true);
        });
        // Moving from items into empty viewport space clears the hot row and restores the normal
        // cursor.
        connect(view, &QAbstractItemView::viewportEntered, this, [this]() {
            if ((m_exStyle & kHotStyles) != 0)
                m_hotItem = -1;
            ApplyHotCursor(false);
        });
    }
    // The views start with the settings of the initial m_style and m_exStyle.
    ApplyStyle();
}

CListCtrl::~CListCtrl() {
    // The views, the selection and the model go while this object is whole, so no
    // notification of theirs reaches a half-destroyed control.
    m_quiet = true;
    blockSignals(true);
    disconnect(m_selection, nullptr, this, nullptr);
    for (QAbstractItemView* view : Views()) {
        view->removeEventFilter(this);
        view->viewport()->removeEventFilter(this);
        disconnect(view, nullptr, this, nullptr);
    }
    // The views go before the selection model and the model they use.
    delete m_report;
    delete m_icons;
    delete m_selection;
    delete m_model;
}

// --- styles ---

bool CListCtrl::ModifyStyle(DWORD remove, DWORD add) {
    // Removes first and then adds, so a bit named in both ends up set. The result tells whether
    // the style changed at all.
    const DWORD before = m_style;
    const DWORD after = (m_style & ~remove) | add;
    if (((before ^ after) & LVS_OWNERDATA) != 0) {
        // The rows go while the old style still says how they are kept; the columns
        // and their widths stay.
        DeleteAllItems();
    }
    m_style = after;
    ApplyStyle();
    return before != m_style;
}

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
    const DWORD before = m_exStyle;
    m_exStyle = exStyle;
    // Check boxes live in each kept row's state image bits, so turning the style on or off
    // rewrites them; owner-data rows keep no state and are left alone. The previous extended style
    // is returned.
    if (((before ^ exStyle) & LVS_EX_CHECKBOXES) != 0 && !m_model->OwnerData()) {
        // Turning check boxes on gives every row an unchecked box; turning them off removes them.
        const bool on = (exStyle & LVS_EX_CHECKBOXES) != 0;
        for (CListModel::Row& r : m_model->m_rows) {
            // A row that already has a state image keeps it, so a checked row stays checked when
            // the style is set again.
            if (on && StateImageOf(r.state) == 0)
                r.state = (r.state & ~LVIS_STATEIMAGEMASK) | (1u << 12);
            else if (!on)
                r.state &= ~LVIS_STATEIMAGEMASK;
        }
        m_model->RowsChanged(0, m_model->Rows() - 1);
    }
    ApplyStyle();
    return before;
}

// Carries m_style and m_exStyle over to both views: selection mode, edit triggers, header
// visibility and dragging, and which view shows. It runs after every style and image-list change.
void CListCtrl::ApplyStyle() {
    const DWORD view = m_style & LVS_TYPEMASK;
    const auto selection = (m_style & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection;
    // With LVS_EDITLABELS, editing starts on the platform's edit key or on a click on an already
    // selected item; without it, no edit starts.
    const auto triggers = (m_style & LVS_EDITLABELS) != 0
                              ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                              : QAbstractItemView::NoEditTriggers;
    m_report->setSelectionMode(selection);
    m_icons->setSelectionMode(selection);
    m_report->setEditTriggers(triggers);
    m_icons->setEditTriggers(triggers);
    m_report->header()->setVisible((m_style & LVS_NOCOLUMNHEADER) == 0);
    m_report->header()->setSectionsMovable((m_exStyle & LVS_EX_HEADERDRAGDROP) != 0);
    // With no real column, section 0 is the placeholder column and is hidden, so no empty header
    // shows.
    m_report->header()->setSectionHidden(0, m_model->m_columns.empty());
    // The report view drops the icon view's model while the report shows. Any other style gives
    // the model back to the icon view and sets its mode and flow: icons run left to right, the
    // list style runs top to bottom in columns, and both wrap.
    if (view == LVS_REPORT) {
        m_stack->setCurrentWidget(m_report);
        AttachIconView(false);
    } else {
        AttachIconView(true);
        m_icons->setViewMode(view == LVS_ICON ? QListView::IconMode : QListView::ListMode);
        m_icons->setFlow(view == LVS_LIST ? QListView::TopToBottom : QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setMovement(QListView::Static);
        // Uniform sizes take every item's size from the last row's: in the list views
        // a longer name before it would be cut short. The icon view lays its items on
        // a grid of its own.
        m_icons->setUniformItemSizes(view == LVS_ICON);
        // The icon size follows the image list of the current style once that list has been
        // created.
        const CImageList* images = view == LVS_ICON ? m_normalImages : m_smallImages;
        if (images != nullptr && images->IsCreated())
            m_icons->setIconSize(images->GetImageSize());
        ApplyIconSpacing();
        m_stack->setCurrentWidget(m_icons);
    }
    // The shown view repaints so the new style is seen at once.
    ActiveView()->viewport()->update();
}

// setModel gives the view a fresh selection model each time, so it is replaced by the shared one
// and deleted, as in the constructor. A call for the state already reached does nothing.
void CListCtrl::AttachIconView(bool attach) {
    // The icon view follows the model only while it shows, so a report of many rows
    // pays nothing for the other view's layout.
    if (attach && m_icons->model() != m_model) {
        m_icons->setModel(m_model);
        QItemSelectionModel* own = m_icons->selectionModel();
        m_icons->setSelectionModel(m_selection);
        delete own;
    } else if (!attach && m_icons->model() == m_model) {
        m_icons->setModel(nullptr);
    }
}

// Only the icon style lays its items on a grid of m_iconSpacing; an empty size turns the grid off
// for the other styles.
void CListCtrl::ApplyIconSpacing() {
    if ((m_style & LVS_TYPEMASK) == LVS_ICON)
        m_icons->setGridSize(m_iconSpacing);
    else
        m_icons->setGridSize(QSize());
}

// The hot cursor shows only over an item, with a hot style on and a cursor set; anything else
// restores the viewport's default cursor.
void CListCtrl::ApplyHotCursor(bool overItem) {
    QWidget* viewport = ActiveView()->viewport();
    if (m_hotCursor != nullptr && overItem && (m_exStyle & kHotStyles) != 0)
        viewport->setCursor(*m_hotCursor);
    else
        viewport->unsetCursor();
}

// The report view's header. It exists in every style, though it shows only in the report style.
QHeaderView* CListCtrl::GetHeaderCtrl() const { return m_report->header(); }

// Stores the list in the slot of its type and returns the one it replaces; an unknown type changes
// nothing and returns null. A created small list sets the report view's icon size, and every row
// repaints so the pictures change.
CImageList* CListCtrl::SetImageList(CImageList* list, int type) {
    CImageList** slot = type == LVSIL_NORMAL  ? &m_normalImages
                        : type == LVSIL_SMALL ? &m_smallImages
                        : type == LVSIL_STATE ? &m_stateImages
                                              : nullptr;
    if (slot == nullptr)
        return nullptr;
    CImageList* previous = *slot;
    *slot = list;
    if (type == LVSIL_SMALL && list != nullptr && list->IsCreated())
        m_report->setIconSize(list->GetImageSize());
    ApplyStyle();
    m_model->RowsChanged(0, m_model->Rows() - 1);
    return previous;
}

CImageList* CListCtrl::GetImageList(int type) const {
    return type == LVSIL_NORMAL  ? m_normalImages
           : type == LVSIL_SMALL ? m_smallImages
           : type == LVSIL_STATE ? m_stateImages
                                 : nullptr;
}

// --- columns ---

int CListCtrl::GetColumnCount() const { return static_cast<int>(m_model->m_columns.size()); }

// Inserts a column from the LVCOLUMN fields its mask names and returns its index. A null info or a
// negative index returns -1, and an index past the end appends: InsertColumn(7, …) with two
// columns gives position 2.
int CListCtrl::InsertColumn(int column, const LVCOLUMN* info) {
    if (info == nullptr || column < 0)
        return -1;
    const int position = std::min(column, GetColumnCount());
    CListModel::Column c;
    if ((info->mask & LVCF_TEXT) != 0)
        c.text = FromUtf8(info->pszText);
    if ((info->mask & LVCF_FMT) != 0)
        c.fmt = info->fmt;
    // Without LVCF_SUBITEM, the column reports its own position as its sub-item.
    c.subItem = (info->mask & LVCF_SUBITEM) != 0 ? info->iSubItem : position;
    if ((info->mask & LVCF_IMAGE) != 0)
        c.image = info->iImage;
    m_model->InsertColumn(position, std::move(c));
    QHeaderView* header = m_report->header();
    // Unhides the section, since it may be section 0, hidden while the placeholder column stood
    // there.
    header->setSectionHidden(position, false);
    const int width = (info->mask & LVCF_WIDTH) != 0 ? info->cx : header->defaultSectionSize();
    SetColumnWidth(position, width);
    // An order outside the header's sections is ignored; otherwise the new section moves to that
    // visual place.
    if ((info->mask & LVCF_ORDER) != 0 && info->iOrder >= 0 && info->iOrder < header->count())
        header->moveSection(header->visualIndex(position), info->iOrder);
    return position;
}

// Builds the LVCOLUMN from the arguments; a width or sub-item of -1 leaves that field out, so the
// other overload's defaults apply.
int CListCtrl::InsertColumn(int column, const char* heading, int format, int width, int subItem) {
    LVCOLUMN info;
    info.mask = LVCF_TEXT | LVCF_FMT;
    info.pszText = const_cast<char*>(heading);  // only read on insert
    info.fmt = format;
    if (width != -1) {
        info.mask |= LVCF_WIDTH;
        info.cx = width;
    }
    if (subItem != -1) {
        info.mask |= LVCF_SUBITEM;
        info.iSubItem = subItem;
    }
    return InsertColumn(column, &info);
}

bool CListCtrl::DeleteColumn(int column) {
    if (column < 0 || column >= GetColumnCount())
        return false;
    m_model->RemoveColumn(column);
    // After the last column goes, the placeholder section is hidden again.
    m_report->header()->setSectionHidden(0, m_model->m_columns.empty());
    return true;
}

// Fills only the fields the mask asks for. The text is cut to cchTextMax with a terminator, and
// the order is the column's visual position in the header.
bool CListCtrl::GetColumn(int column, LVCOLUMN* info) const {
    if (info == nullptr || column < 0 || column >= GetColumnCount())
        return false;
    const CListModel::Column& c = m_model->m_columns[static_cast<size_t>(column)];
    if ((info->mask & LVCF_FMT) != 0)
        info->fmt = c.fmt;
    if ((info->mask & LVCF_WIDTH) != 0)
        info->cx = GetColumnWidth(column);
    if ((info->mask & LVCF_TEXT) != 0)
        CopyText(c.text.toStdString(), info->pszText, info->cchTextMax);
    if ((info->mask & LVCF_SUBITEM) != 0)
        info->iSubItem = c.subItem;
    if ((info->mask & LVCF_IMAGE) != 0)
        info->iImage = c.image;
    if ((info->mask & LVCF_ORDER) != 0)
        info->iOrder = m_report->header()->visualIndex(column);
    return true;
}

// Changes only the masked fields and repaints the header. Every row repaints too, since a format
// change moves the cells' alignment.
bool CListCtrl::SetColumn(int column, const LVCOLUMN* info) {
    if (info == nullptr || column < 0 || column >= GetColumnCount())
        return false;
    CListModel::Column& c = m_model->m_columns[static_cast<size_t>(column)];
    if ((info->mask & LVCF_FMT) != 0)
        c.fmt = info->fmt;
    if ((info->mask & LVCF_TEXT) != 0)
        c.text = FromUtf8(info->pszText);
    if ((info->mask & LVCF_SUBITEM) != 0)
        c.subItem = info->iSubItem;
    if ((info->mask & LVCF_IMAGE) != 0)
        c.image = info->iImage;
    m_model->ColumnChanged(column);
    if ((info->mask & LVCF_WIDTH) != 0)
        SetColumnWidth(column, info->cx);
    if ((info->mask & LVCF_ORDER) != 0 && info->iOrder >= 0 && info->iOrder < m_report->header()->count())
        m_report->header()->moveSection(m_report->header()->visualIndex(column), info->iOrder);
    m_model->RowsChanged(0, m_model->Rows() - 1);
    return true;
}

// The width is the header section's size, so it holds in every style, even while the report view
// is hidden.
int CListCtrl::GetColumnWidth(int column) const {
    if (column < 0 || column >= GetColumnCount())
        return 0;
    return m_report->header()->sectionSize(column);
}

// Takes the widest size hint of the column's cells, using the report view's item options and
// delegate, and, when asked, the header's own size hint as well.
int CListCtrl::FitColumnWidth(int column, bool withHeader) const {
    QStyleOptionViewItem option;
    m_report->initViewItemOption(&option);
    QAbstractItemDelegate* delegate = m_report->itemDelegate();
    int first = 0;
    int last = m_model->Rows() - 1;
    if (m_model->OwnerData()) {
        // Rows of owner data are asked for one by one: measure the ones in view.
        first = GetTopIndex();
        // For example, a top row of 40 and 25 rows per page measures rows 40 to 65, clamped to the
        // last row.
        last = std::min(last, first + GetCountPerPage());
    }
    int width = 0;
    for (int row = first; row <= last; ++row)
        width = std::max(width, delegate->sizeHint(option, m_model->index(row, column)).width());
    if (withHeader)
        width = std::max(width, m_report->header()->sectionSizeHint(column));
    return width;
}

// Besides a width in pixels, takes LVSCW_AUTOSIZE (the widest cell) and LVSCW_AUTOSIZE_USEHEADER
// (the widest of cells and header). Negative results become 0, and an invalid column returns
// false.
bool CListCtrl::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount())
        return false;
    QHeaderView* header = m_report->header();
    if (width == LVSCW_AUTOSIZE) {
        width = FitColumnWidth(column, false);
    } else if (width == LVSCW_AUTOSIZE_USEHEADER) {
        width = FitColumnWidth(column, true);
        if (column == GetColumnCount() - 1) {
            // The last column takes whatever the others leave of the control.
            const int others = header->length() - header->sectionSize(column);
            width = std::max(width, m_report->viewport()->width() - others);
        }
    }
    header->resizeSection(column, std::max(0, width));
    return true;
}

int CListCtrl::GetStringWidth(const char* text) const {
    // The width in pixels of the text in the control's font.
    return fontMetrics().horizontalAdvance(FromUtf8(text));
}

// --- rows ---

QModelIndex CListCtrl::IndexOf(int row, int column) const { return m_model->index(row, column); }

int CListCtrl::GetItemCount() const { return m_model->Rows(); }

// Adds one row and returns where it went. A null item, a sub-item other than 0 or a negative index
// returns -1, and an index past the end appends. Owner-data rows only get a place in the count;
// the item's fields are not kept.
int CListCtrl::InsertItem(const LVITEM* item) {
    if (item == nullptr || item->iSubItem != 0 || item->iItem < 0)
        return -1;
    int position = std::min(item->iItem, m_model->Rows());
    if (m_model->OwnerData()) {
        m_model->InsertVirtualRows(position, 1);
        return position;
    }
    CListModel::Row row;
    row.texts.push_back((item->mask & LVIF_TEXT) != 0 ? FromUtf8(item->pszText) : QString());
    if ((item->mask & LVIF_IMAGE) != 0)
        row.image = item->iImage;
    if ((item->mask & LVIF_PARAM) != 0)
        row.param = item->lParam;
    if ((item->mask & LVIF_INDENT) != 0)
        row.indent = item->iIndent;
    const bool givesState = (item->mask & LVIF_STATE) != 0;
    // Only the stored bits that the mask names are kept; selection and focus are applied once the
    // row exists.
    if (givesState)
        row.state = item->state & item->stateMask & kStoredStates;
    // With check boxes on, a new row without a state image gets an unchecked box.
    if ((m_exStyle & LVS_EX_CHECKBOXES) != 0 && StateImageOf(row.state) == 0)
        row.state |= 1u << 12;
    // A sorting style ignores the index asked for. The row goes after every row whose text
    // compares equal, ignoring case, so rows with the same text keep the order they were added in.
    // With "b" and "d" present, inserting "c" in ascending order gives position 1.
    if ((m_style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) != 0) {
        const std::string text = row.texts[0].toStdString();
        const bool descending = (m_style & LVS_SORTDESCENDING) != 0;
        const auto& rows = m_model->m_rows;
        const auto before = [descending](const std::string& t, const CListModel::Row& r) {
            const int c = CompareNoCase(t, r.texts.empty() ? std::string() : r.texts[0].toStdString());
            return descending ? c > 0 : c < 0;
        };
        const auto at = std::upper_bound(rows.begin(), rows.end(), text, before);
        position = static_cast<int>(at - rows.begin());
    }
    m_model->InsertRow(position, std::move(row));
    // Selection and focus go through the selection model, which also sends their notifications.
    if (givesState && (item->stateMask & (LVIS_SELECTED | LVIS_FOCUSED)) != 0)
        SetItemStateOne(position, item->state, item->stateMask & (LVIS_SELECTED | LVIS_FOCUSED));
    return position;
}

int CListCtrl::InsertItem(int row, const char* text) {
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char*>(text);  // only read on insert
    return InsertItem(&item);
}

int CListCtrl::InsertItem(int row, const char* text, int image) {
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    item.pszText = const_cast<char*>(text);  // only read on insert
    item.iImage = image;
    return InsertItem(&item);
}

// Changes the masked fields of a row or of one of its cells; the sub-item must be 0 or below the
// column count. Image, item data and indent belong to sub-item 0 only. Owner-data rows keep
// nothing but selection and focus.
bool CListCtrl::SetItem(const LVITEM* item) {
    if (item == nullptr || !m_model->ValidRow(item->iItem) || item->iSubItem < 0)
        return false;
    if (item->iSubItem > 0 && item->iSubItem >= GetColumnCount())
        return false;
    const int rowIndex = item->iItem;
    if (!m_model->OwnerData()) {
        CListModel::Row& row = m_model->m_rows[static_cast<size_t>(rowIndex)];
        if ((item->mask & LVIF_TEXT) != 0) {
            const size_t column = static_cast<size_t>(item->iSubItem);
            if (row.texts.size() <= column)
                row.texts.resize(column + 1);
            row.texts[column] = FromUtf8(item->pszText);
        }
        if (item->iSubItem == 0) {
            if ((item->mask & LVIF_IMAGE) != 0)
                row.image = item->iImage;
            if ((item->mask & LVIF_PARAM) != 0)
                row.param = item->lParam;
            if ((item->mask & LVIF_INDENT) != 0)
                row.indent = item->iIndent;
        }
        m_model->CellChanged(rowIndex, item->iSubItem);
        if (item->iSubItem != 0)
            m_model->CellChanged(rowIndex, 0);
    }
    if ((item->mask & LVIF_STATE) != 0)
        SetItemStateOne(rowIndex, item->state, item->stateMask);
    return true;
}

// Fills the masked fields. In owner-data mode, text and image come through the display request,
// and item data and indent are filled only for kept rows. The state holds only the bits of
// stateMask.
bool CListCtrl::GetItem(LVITEM* item) const {
    if (item == nullptr || !m_model->ValidRow(item->iItem) || item->iSubItem < 0)
        return false;
    if ((item->mask & LVIF_TEXT) != 0)
        CopyText(m_model->Text(item->iItem, item->iSubItem).toStdString(), item->pszText, item->cchTextMax);
    if ((item->mask & LVIF_IMAGE) != 0)
        item->iImage = m_model->Image(item->iItem);
    if ((item->mask & LVIF_STATE) != 0)
        item->state = GetItemState(item->iItem, item->stateMask);
    if (!m_model->OwnerData()) {
        const CListModel::Row& row = m_model->m_rows[static_cast<size_t>(item->iItem)];
        if ((item->mask & LVIF_PARAM) != 0)
            item->lParam = row.param;
        if ((item->mask & LVIF_INDENT) != 0)
            item->iIndent = row.indent;
    }
    return true;
}

bool CListCtrl::SetItemText(int row, int subItem, const char* text) {
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = subItem;
    item.pszText = const_cast<char*>(text);  // only read on set
    return SetItem(&item);
}

// Gives an empty text for an invalid row or a negative sub-item; a sub-item past the row's texts
// is empty too.
std::string CListCtrl::GetItemText(int row, int subItem) const {
    if (!m_model->ValidRow(row) || subItem < 0)
        return {};
    return m_model->Text(row, subItem).toStdString();
}

// Returns the length copied, which is at most size - 1.
int CListCtrl::GetItemText(int row, int subItem, char* buffer, int size) const {
    if (buffer == nullptr || size <= 0)
        return 0;
    CopyText(GetItemText(row, subItem), buffer, size);
    return static_cast<int>(std::strlen(buffer));
}

bool CListCtrl::SetItemData(int row, DWORD_PTR itemData) {
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = static_cast<LPARAM>(itemData);
    return SetItem(&item);
}

// Owner-data rows keep no item data, so they and invalid rows give 0.
DWORD_PTR CListCtrl::GetItemData(int row) const {
    if (m_model->OwnerData() || !m_model->ValidRow(row))
        return 0;
    return static_cast<DWORD_PTR>(m_model->m_rows[static_cast<size_t>(row)].param);
}

// Stored bits come from the row, selection from whether the row's first cell is selected, and
// focus from the selection model's current row; only the mask's bits are returned. Invalid rows
// give 0, and owner-data rows can have only selection and focus.
UINT CListCtrl::GetItemState(int row, UINT mask) const {
    if (!m_model->ValidRow(row))
        return 0;
    UINT state = m_model->OwnerData() ? 0 : m_model->m_rows[static_cast<size_t>(row)].state;
    if ((mask & LVIS_SELECTED) != 0 && m_selection->isSelected(IndexOf(row, 0)))
        state |= LVIS_SELECTED;
    if ((mask & LVIS_FOCUSED) != 0 && m_selection->currentIndex().isValid() && m_selection->currentIndex().row() == row)
        state |= LVIS_FOCUSED;
    return state & mask;
}

// Applies a state to one row. Stored bits are written and reported here; selection and focus are
// handed to the selection model, whose signals report them. Returns 1 in every case.
int CListCtrl::SetItemStateOne(int row, UINT state, UINT mask) {
    const QModelIndex index = IndexOf(row, 0);
    const UINT stored = mask & kStoredStates;
    if (stored != 0 && !m_model->OwnerData()) {
        const UINT before = GetItemState(row, ~0u);
        CListModel::Row& r = m_model->m_rows[static_cast<size_t>(row)];
        r.state = (r.state & ~stored) | (state & stored);
        m_model->RowsChanged(row, row);
        NotifyStateChange(row, before, GetItemState(row, ~0u));
    }
    if ((mask & LVIS_SELECTED) != 0) {
        // In single selection, selecting a row clears the others first, while deselecting touches
        // only that row. Both cover the whole row.
        const bool single = (m_style & LVS_SINGLESEL) != 0;
        if ((state & LVIS_SELECTED) != 0)
            m_selection->select(index, (single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                                           QItemSelectionModel::Rows);
        else
            m_selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    // Unfocusing clears the current index only when this row holds it.
    if ((mask & LVIS_FOCUSED) != 0) {
        if ((state & LVIS_FOCUSED) != 0)
            m_selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        else if (m_selection->currentIndex().row() == row)
            m_selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    return 1;
}

// Row -1 applies the state to every row, any other row must be valid; -1 on an empty list returns
// true.
bool CListCtrl::SetItemState(int row, UINT state, UINT mask) {
    if (row == -1) {
        const int rows = m_model->Rows();
        if (rows == 0)
            return true;
        if ((mask & LVIS_SELECTED) != 0) {
            // As a whole: one range laid over many separate ones costs the
            // selection model a comparison of every pair of them.
            std::vector<int> all;
            if ((state & LVIS_SELECTED) != 0) {
                all.resize(static_cast<std::size_t>(rows));
                std::iota(all.begin(), all.end(), 0);
            }
            SetSelectedRows(all);
        }
        // The other bits, focus and the stored ones, are applied row by row.
        const UINT rest = mask & ~LVIS_SELECTED;
        if (rest != 0)
            for (int r = 0; r < rows; ++r)
                SetItemStateOne(r, state, rest);
        return true;
    }
    if (!m_model->ValidRow(row))
        return false;
    SetItemStateOne(row, state, mask);
    return true;
}

// Builds the LVN_ITEMCHANGED data with the row's item data and emits ItemChanged; the handler's
// result is not read. Nothing is sent while m_quiet is set or when the state did not change.
void CListCtrl::NotifyStateChange(int row, UINT oldState, UINT newState) {
    if (m_quiet || oldState == newState)
        return;
    NMLISTVIEW info;
    info.hdr = MakeNotifyHeader(this, LVN_ITEMCHANGED);
    info.iItem = row;
    info.uOldState = oldState;
    info.uNewState = newState;
    info.uChanged = LVIF_STATE;
    info.lParam = static_cast<LPARAM>(GetItemData(row));
    LRESULT result = 0;
    emit ItemChanged(&info, &result);
}

// Removes one row; the selection changes its removal causes send no notifications. The hot row and
// the selection mark follow: a mark on the row is cleared, and a later one moves up by one.
bool CListCtrl::DeleteItem(int row) {
    if (!m_model->ValidRow(row))
        return false;
    m_quiet = true;
    m_model->RemoveRows(row, 1);
    m_quiet = false;
    for (int* mark : {&m_hotItem, &m_selectionMark}) {
        if (*mark == row)
            *mark = -1;
        else if (*mark > row)
            --*mark;
    }
    return true;
}

// Removes the given rows, ignoring invalid ones and duplicates, and returns how many went.
int CListCtrl::DeleteItems(std::vector<int> rows) {
    const int count = m_model->Rows();
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The runs from the last to the first, so that the rows before each run keep
    // their numbers.
    m_quiet = true;
    // Each run of neighbouring rows is one removal. For rows {2, 3, 7}, [7] goes first, then [2,
    // 3].
    for (std::size_t end = rows.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        m_model->RemoveRows(rows[begin], static_cast<int>(end - begin));
        end = begin;
    }
    m_quiet = false;
    // Each mark is cleared if its row was removed, else lowered by the number of removed rows
    // before it. With {2, 3, 7} removed, a mark on 5 becomes 3 and one on 3 becomes -1.
    for (int* mark : {&m_hotItem, &m_selectionMark}) {
        if (*mark < 0)
            continue;
        const auto below = std::lower_bound(rows.begin(), rows.end(), *mark);
        if (below != rows.end() && *below == *mark)
            *mark = -1;
        else
            *mark -= static_cast<int>(below - rows.begin());
    }
    return static_cast<int>(rows.size());
}

// Empties the list in either mode, quietly, and clears both marks; the columns stay.
bool CListCtrl::DeleteAllItems() {
    m_quiet = true;
    m_model->RemoveRows(0, m_model->Rows());
    m_quiet = false;
    m_hotItem = -1;
    m_selectionMark = -1;
    return true;
}

void CListCtrl::SetItemCount(int count) { ChangeItemCount(count, 0); }

// Sets the row count of an owner-data list, adding rows at the end or removing them from it. A
// negative count returns false, and a list of kept rows is left as it is. The view repaints unless
// LVSICF_NOINVALIDATEALL is given.
bool CListCtrl::ChangeItemCount(int count, DWORD flags) {
    if (count < 0)
        return false;
    if (!m_model->OwnerData())
        return true;  // only a hint for rows the control keeps itself
    const int rows = m_model->Rows();
    if (count > rows) {
        m_model->InsertVirtualRows(rows, count - rows);
    } else if (count < rows) {
        m_quiet = true;
        m_model->RemoveRows(count, rows - count);
        m_quiet = false;
    }
    if ((flags & LVSICF_NOINVALIDATEALL) == 0)
        ActiveView()->viewport()->update();
    return true;
}

// Returns the first row after start (from row 0 when start is negative) whose state has every
// wanted bit, or -1; with no state bits in flags, it is simply the next row. Start -1 searches
// from 0, start 4 from 5.
int CListCtrl::GetNextItem(int start, int flags) const {
    const int rows = m_model->Rows();
    const int from = start < 0 ? 0 : start + 1;
    if (from >= rows)
        return -1;
    const UINT wanted = static_cast<UINT>(flags) & (LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED);
    if (wanted == 0)
        return from;
    // Only ranges that begin at column 0 count, as in GetSelectedRows. Ranges [2..4] and [8..9]
    // searched from 3 give candidates 3 and 8, so the result is 3.
    if (wanted == LVIS_SELECTED) {
        // Look through the selection's ranges rather than every row.
        int best = -1;
        for (const QItemSelectionRange& range : m_selection->selection()) {
            if (range.left() > 0 || range.bottom() < from)
                continue;
            const int candidate = std::max(range.top(), from);
            if (best < 0 || candidate < best)
                best = candidate;
        }
        return best;
    }
    // Only the current row can have focus, so it is the answer if it lies at or after from.
    if (wanted == LVIS_FOCUSED) {
        const QModelIndex current = m_selection->currentIndex();
        return current.isValid() && current.row() >= from ? current.row() : -1;
    }
    for (int row = from; row < rows; ++row)
        if (GetItemState(row, wanted) == wanted)
            return row;
    return -1;
}

UINT CListCtrl::GetSelectedCount() const { return static_cast<UINT>(GetSelectedRows().size()); }

// The selected rows, sorted and without duplicates.
std::vector<int> CListCtrl::GetSelectedRows() const {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : m_selection->selection()) {
        if (range.left() > 0)
            continue;   // a row counts by its first column, as GetItemState has it
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Selects exactly the given valid rows in one pass, then reports each row whose selection changed;
// an unchanged set does nothing and focus is not touched. {1, 2, 3, 6} becomes two ranges, [1..3]
// and [6].
void CListCtrl::SetSelectedRows(const std::vector<int>& wanted) {
    std::vector<int> rows;
    rows.reserve(wanted.size());
    for (int row : wanted)
        if (m_model->ValidRow(row))
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const std::vector<int> before = GetSelectedRows();
    if (rows == before)
        return;

    // Runs of neighbouring rows become one range each. Clearing first and then
    // selecting into the empty selection keeps the selection model from comparing
    // the old ranges with the new ones, pair by pair.
    // The ranges span whole rows already: the selection model's own widening to
    // rows merges range by range, again pair by pair.
    const int lastColumn = m_model->columnCount() - 1;
    QItemSelection selection;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.append(QItemSelectionRange(IndexOf(rows[i], 0), IndexOf(rows[j], lastColumn)));
        i = j + 1;
    }
    // The selection model's own signals are muted while it is rebuilt; the loops below send the
    // notifications, and only for rows whose bit changed.
    m_quiet = true;
    m_selection->clearSelection();
    if (!selection.isEmpty())
        m_selection->select(selection, QItemSelectionModel::Select);
    m_quiet = false;

    // before and rows are both sorted, so set_difference gives the rows that left and the rows
    // that joined.
    std::vector<int> deselected;
    std::vector<int> selected;
    std::set_difference(before.begin(), before.end(), rows.begin(), rows.end(), std::back_inserter(deselected));
    std::set_difference(rows.begin(), rows.end(), before.begin(), before.end(), std::back_inserter(selected));
    for (int row : deselected) {
        const UINT now = GetItemState(row, ~LVIS_SELECTED);
        NotifyStateChange(row, now | LVIS_SELECTED, now);
    }
    for (int row : selected) {
        const UINT now = GetItemState(row, ~LVIS_SELECTED) | LVIS_SELECTED;
        NotifyStateChange(row, now & ~LVIS_SELECTED, now);
    }
}

// --- viewing ---

std::array<QAbstractItemView*, 2> CListCtrl::Views() const { return {m_report, m_icons}; }

// The report view for the report style; the icon view for the icon, small-icon and list styles.
QAbstractItemView* CListCtrl::ActiveView() const {
    if ((m_style & LVS_TYPEMASK) == LVS_REPORT)
        return m_report;
    return m_icons;
}

// Scrolls the shown view only as far as needed to bring the row's first cell into view; an invalid
// row returns false.
bool CListCtrl::EnsureVisible(int row, bool /*partialOK*/) {
    if (!m_model->ValidRow(row))
        return false;
    ActiveView()->scrollTo(IndexOf(row, 0), QAbstractItemView::EnsureVisible);
    return true;
}

// The row at the top-left of the viewport, or 0 for an empty list or for empty space there.
int CListCtrl::GetTopIndex() const {
    if (m_model->Rows() == 0)
        return 0;
    const QModelIndex top = ActiveView()->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

// The report view's height for row 0, or, when there is no row, a height from the font.
int CListCtrl::RowHeight() const {
    if (m_model->Rows() > 0) {
        const int h = m_report->sizeHintForRow(0);
        if (h > 0)
            return h;
    }
    return fontMetrics().height() + 4;
}

// The rows that fit a page. The report style counts whole rows in the viewport's height; the other
// styles count cells per column times columns, a cell being the icon spacing or the widest list
// item by the row height. An icon view 300 by 200 with 75 by 75 spacing gives 2 * 4 = 8.
int CListCtrl::GetCountPerPage() const {
    const QWidget* viewport = ActiveView()->viewport();
    const int rowHeight = RowHeight();
    if ((m_style & LVS_TYPEMASK) == LVS_REPORT)
        return std::max(0, viewport->height() / rowHeight);
    const QSize cell = (m_style & LVS_TYPEMASK) == LVS_ICON
                           ? m_iconSpacing
                           : QSize(std::max(1, m_icons->sizeHintForColumn(0)), rowHeight);
    return std::max(0, viewport->height() / std::max(1, cell.height())) *
           std::max(1, viewport->width() / std::max(1, cell.width()));
}

// Client coordinates start inside the shown view's frame, and the view fills the control. Viewport
// coordinates start at the viewport, which in the report style lies below the header.
QPoint CListCtrl::ClientToViewport(POINT p) const {
    const QAbstractItemView* view = ActiveView();
    return QPoint(p.x, p.y) + view->contentsRect().topLeft() - view->viewport()->pos();
}

POINT CListCtrl::ViewportToClient(const QPoint& p) const {
    const QAbstractItemView* view = ActiveView();
    const QPoint c = p + view->viewport()->pos() - view->contentsRect().topLeft();
    POINT result;
    result.x = c.x();
    result.y = c.y();
    return result;
}

// Moves the rectangle and keeps its size; right and bottom end one past the last pixel, as in
// RECT.
RECT CListCtrl::ViewportToClient(const QRect& r) const {
    const POINT topLeft = ViewportToClient(r.topLeft());
    RECT result;
    result.left = topLeft.x;
    result.top = topLeft.y;
    result.right = topLeft.x + r.width();
    result.bottom = topLeft.y + r.height();
    return result;
}

// A cell's rectangle in viewport coordinates. It is empty for an invalid row, for a sub-item past
// the columns, or for any sub-item but 0 outside the report style. area is an LVIR code and
// divides only sub-item 0 into parts.
QRect CListCtrl::SubItemRectInViewport(int row, int subItem, int area) const {
    if (!m_model->ValidRow(row) || subItem < 0)
        return {};
    const bool report = (m_style & LVS_TYPEMASK) == LVS_REPORT;
    if (!report && subItem != 0)
        return {};
    if (report && subItem > 0 && subItem >= GetColumnCount())
        return {};
    QRect cell = ActiveView()->visualRect(IndexOf(row, subItem));
    if (!cell.isValid())
        return {};
    if (report && subItem == 0 && area == LVIR_BOUNDS) {
        // The bounds of sub-item 0 are the whole row.
        const QHeaderView* header = m_report->header();
        return QRect(-header->offset(), cell.top(), header->length(), cell.height());
    }
    if (subItem != 0 || area == LVIR_BOUNDS)
        return cell;
    // Sub-item 0: check box, then picture, then label.
    int x = cell.left();
    // For example, a cell from x 0 with check boxes and an indicator 13 wide puts the picture at
    // 17; small images 16 wide make the picture 20 wide, so the label starts at 37.
    if ((m_exStyle & LVS_EX_CHECKBOXES) != 0 && !m_model->OwnerData())
        x += style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 4;
    const CImageList* images = report || (m_style & LVS_TYPEMASK) != LVS_ICON ? m_smallImages : m_normalImages;
    const int iconWidth = images != nullptr && images->IsCreated() ? images->GetImageSize().width() + 4 : 0;
    const QRect icon(x, cell.top(), iconWidth, cell.height());
    const QRect label(x + iconWidth, cell.top(), std::max(0, cell.right() + 1 - (x + iconWidth)), cell.height());
    switch (area) {
    case LVIR_ICON: return icon;
    case LVIR_LABEL: return label;
    case LVIR_SELECTBOUNDS: return icon.united(label);
    default: return cell;
    }
}

// The client-coordinate rectangle of a row's part; false for a null rect or when the view gives
// the row no rectangle.
bool CListCtrl::GetItemRect(int row, RECT* rect, int code) const {
    if (rect == nullptr)
        return false;
    const QRect r = SubItemRectInViewport(row, 0, code);
    if (!r.isValid())
        return false;
    *rect = ViewportToClient(r);
    return true;
}

// The short form: only the point goes in, and the row and the flags come out.
int CListCtrl::HitTest(POINT point, UINT* flags) const {
    LVHITTESTINFO info;
    info.pt = point;
    const int row = HitTest(&info);
    if (flags != nullptr)
        *flags = info.flags;
    return row;
}

// Outside the viewport, the flags give the direction, one vertical and one horizontal at most.
// Empty space inside gives LVHT_NOWHERE, and a cell gives the label, unless in column 0 the point
// lies left of the picture (the state icon when check boxes are on) or on the picture itself.
int CListCtrl::HitTest(LVHITTESTINFO* info) const {
    if (info == nullptr)
        return -1;
    info->iItem = -1;
    info->iSubItem = 0;
    const QAbstractItemView* view = ActiveView();
    const QPoint p = ClientToViewport(info->pt);
    const QRect area = view->viewport()->rect();
    if (!area.contains(p)) {
        info->flags = 0;
        if (p.y() < area.top())
            info->flags |= LVHT_ABOVE;
        else if (p.y() > area.bottom())
            info->flags |= LVHT_BELOW;
        if (p.x() < area.left())
            info->flags |= LVHT_TOLEFT;
        else if (p.x() > area.right())
            info->flags |= LVHT_TORIGHT;
        return -1;
    }
    const QModelIndex index = view->indexAt(p);
    if (!index.isValid()) {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    info->iItem = index.row();
    info->iSubItem = index.column();
    info->flags = LVHT_ONITEMLABEL;
    if (index.column() == 0) {
        const QRect icon = SubItemRectInViewport(index.row(), 0, LVIR_ICON);
        if (p.x() < icon.left())
            info->flags = (m_exStyle & LVS_EX_CHECKBOXES) != 0 ? LVHT_ONITEMSTATEICON : LVHT_ONITEMICON;
        else if (p.x() <= icon.right() && icon.width() > 0)
            info->flags = LVHT_ONITEMICON;
    }
    return info->iItem;
}

// The range is clamped to the rows there are; an empty range repaints nothing.
bool CListCtrl::RedrawItems(int first, int last) {
    m_model->RowsChanged(std::max(0, first), std::min(last, m_model->Rows() - 1));
    return true;
}

// Turning redraw back on repaints the shown view.
void CListCtrl::SetRedraw(bool redraw) {
    m_report->setUpdatesEnabled(redraw);
    m_icons->setUpdatesEnabled(redraw);
    if (redraw)
        ActiveView()->viewport()->update();
}

// --- notifications ---

void CListCtrl::OnGetDispInfo(NMLVDISPINFO* info) {
    // The request is answered while the signal is emitted; the result is not read.
    LRESULT result = 0;
    emit GetDispInfo(info, &result);
}

// Builds the NMITEMACTIVATE for a mouse notification at a viewport point. It holds the row and
// column there (row -1 on empty space), the point in client coordinates, the row's current state
// as both old and new state, its item data, and the held modifier keys.
NMITEMACTIVATE CListCtrl::MakeActivate(UINT code, const QPoint& viewportPoint, Qt::KeyboardModifiers modifiers) const {
    NMITEMACTIVATE info;
    info.hdr = MakeNotifyHeader(const_cast<CListCtrl*>(this), code);
    const QModelIndex index = ActiveView()->indexAt(viewportPoint);
    info.iItem = index.isValid() ? index.row() : -1;
    info.iSubItem = index.isValid() ? index.column() : 0;
    info.ptAction = ViewportToClient(viewportPoint);
    if (info.iItem >= 0) {
        info.uNewState = GetItemState(info.iItem, ~0u);
        info.uOldState = info.uNewState;
        info.lParam = static_cast<LPARAM>(GetItemData(info.iItem));
    }
    if (modifiers & Qt::AltModifier)
        info.uKeyFlags |= LVKF_ALT;
    if (modifiers & Qt::ControlModifier)
        info.uKeyFlags |= LVKF_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        info.uKeyFlags |= LVKF_SHIFT;
    return info;
}

// Acts only on the shown view: its key presses and its viewport's mouse events. Every event is
// passed on, so the views still handle keys and clicks themselves.
bool CListCtrl::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* view = ActiveView();
    if (watched == view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        NMLVKEYDOWN info;
        info.hdr = MakeNotifyHeader(this, LVN_KEYDOWN);
        // Each key press emits KeyDown with the Qt key turned into a virtual key code; the
        // handler's result does not stop the key.
        info.wVKey = VirtualKeyFromQtKey(key->key());
        LRESULT result = 0;
        emit KeyDown(&info, &result);
        return false;
    }
    if (watched != view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view->indexAt(mouse->position().toPoint());
        // A left press on an item sets the selection mark to that row.
        if (index.isValid() && mouse->button() == Qt::LeftButton)
            m_selectionMark = index.row();
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool left = mouse->button() == Qt::LeftButton;
        if (!left && mouse->button() != Qt::RightButton)
            break;
        const bool dbl = event->type() == QEvent::MouseButtonDblClick;
        if (dbl && !left)
            break;
        // A left release is a click, a right release a right click, and a left double click a
        // double click. Other buttons and right double clicks send nothing.
        const UINT code = dbl ? NM_DBLCLK : left ? NM_CLICK : NM_RCLICK;
        NMITEMACTIVATE info = MakeActivate(code, mouse->position().toPoint(), mouse->modifiers());
        LRESULT result = 0;
        if (dbl)
            emit DblClk(&info, &result);
        else if (left)
            emit Click(&info, &result);
        else
            emit RClick(&info, &result);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
