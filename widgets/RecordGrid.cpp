// The record grid: its model over the recordset, the cell delegate, and the row
// life cycle (begin, edit, write or discard, delete) behind the grid's events.
#include "widgets/RecordGrid.h"

#include "platform/data/Connection.h"
#include "platform/data/ErrorInfo.h"
#include "platform/ui/Prompter.h"
#include "widgets/TextLimit.h"
#include "widgets/rtf/RtfReader.h"
#include "widgets/rtf/RtfWriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

constexpr std::size_t kCachedRows = 1024;
// How soon the rows a lock kept from being read are tried again.
constexpr int kLockedRowRetryMs = 500;

// The row selectors down the left. Their width is the widest of the first and
// last hundred rows' selectors, which the header measures each time the rows are
// set up; a selector shows only a mark ("*" on the new-row line, a pencil on a
// changed row) or nothing, and its size depends on that text alone, so each text
// is measured once, not two hundred times per set-up.
class CRowSelectors : public QHeaderView {
public:
    explicit CRowSelectors(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        // As the table view sets up its own.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        // Measured again in another font or style.
        if (m_font != font() || m_style != style()) {
            m_sizes.clear();
            m_font = font();
            m_style = style();
        }
        const QString text =
            model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
        const auto known = m_sizes.constFind(text);
        if (known != m_sizes.constEnd())
            return *known;
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        m_sizes.insert(text, size);
        return size;
    }

private:
    mutable QFont m_font;
    mutable const QStyle* m_style = nullptr;
    mutable QHash<QString, QSize> m_sizes;
};

// The column headers, which also make room above them for the grid's caption:
// the view then lays its cells and works out its scrolling for the room that is
// truly left below the caption, so the last row scrolls fully into view.
class CColumnHeaders : public QHeaderView {
public:
    explicit CColumnHeaders(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        // As the table view sets up its own.
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    // The height of the caption above the headers (0: none).
    void SetCaptionHeight(int height) { m_captionHeight = height; }

    QSize sizeHint() const override {
        QSize size = QHeaderView::sizeHint();
        size.rheight() += m_captionHeight;
        return size;
    }

private:
    int m_captionHeight = 0;
};

QVariant ToQVariant(const VARIANT& v) {
    switch (v.vt) {
    case VT_I2: return QVariant(static_cast<int>(v.iVal));
    case VT_I4: return QVariant(static_cast<int>(v.lVal));
    case VT_I8: return QVariant(static_cast<qlonglong>(v.llVal));
    case VT_UI1: return QVariant(static_cast<int>(v.bVal));
    case VT_BOOL: return QVariant(v.boolVal != VARIANT_FALSE);
    case VT_R4: return QVariant(v.fltVal);
    case VT_R8:
    case VT_DATE: return QVariant(v.dblVal);
    case VT_BSTR: return QVariant(QString::fromStdString(Utf8FromBstr(v.bstrVal)));
    default: return QVariant();
    }
}

bool IsNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool: return true;
    default: return false;
    }
}

bool SameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (IsNumber(a) && IsNumber(b))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

// The text a value shows in a column: value items translated, check boxes as
// "Yes"/"No", numbers as written.
QString ValueText(const GridColumn& col, const QVariant& value) {
    if (value.isNull())
        return QString();
    for (const GridValueItem& item : col.valueItems)
        if (SameValue(item.value, value))
            return item.text;
    if (col.kind == GridColumnKind::CheckBox)
        return value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    if (value.typeId() == QMetaType::Float)
        return QString::number(value.toFloat());
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// What the user gave for a field, as the variant of the field's kind; false
// when the field cannot take it. Empty text is NULL.
bool ToFieldValue(const QVariant& given, VARTYPE kind, CComVariant& out) {
    out = CComVariant();
    if (given.isNull() || (given.typeId() == QMetaType::QString && given.toString().isEmpty())) {
        out.vt = VT_NULL;
        return true;
    }
    const QString text = given.toString().trimmed();
    bool ok = true;
    switch (kind) {
    case VT_I2:
    case VT_I4:
    case VT_UI1: {
        const qlonglong n = given.typeId() == QMetaType::Bool ? (given.toBool() ? 1 : 0) : text.toLongLong(&ok);
        const qlonglong low = kind == VT_UI1 ? 0 : kind == VT_I2 ? std::numeric_limits<std::int16_t>::min()
                                                                 : std::numeric_limits<std::int32_t>::min();
        const qlonglong high = kind == VT_UI1 ? 255 : kind == VT_I2 ? std::numeric_limits<std::int16_t>::max()
                                                                    : std::numeric_limits<std::int32_t>::max();
        if (!ok || n < low || n > high)
            return false;
        out = CComVariant(static_cast<int>(n));
        return true;
    }
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
        out = kind == VT_R4 ? CComVariant(static_cast<float>(d)) : CComVariant(d);
        return true;
    }
    case VT_BOOL: {
        if (given.typeId() == QMetaType::Bool) {
            out = CComVariant(given.toBool());
            return true;
        }
        const QString t = text.toLower();
        if (t == "true" || t == "yes" || t == "1" || t == "-1")
            out = CComVariant(true);
        else if (t == "false" || t == "no" || t == "0")
            out = CComVariant(false);
        else
            return false;
        return true;
    }
    default:
        if (IsNumber(given) && given.typeId() != QMetaType::Bool && kind == VT_EMPTY) {
            out = CComVariant(given.toDouble());
            return true;
        }
        out = CComVariant(given.toString().toStdString());
        return true;
    }
}

}  // namespace

int GridDataErrorOf(RecordsetFailure failure) {
    switch (failure) {
    case RecordsetFailure::UniqueIndex: return kGridErrorDuplicate;
    case RecordsetFailure::RequiredField: return kGridErrorRequired;
    case RecordsetFailure::WrongType: return kGridErrorWrongType;
    case RecordsetFailure::ReadOnly: return kGridErrorReadOnly;
    case RecordsetFailure::RowChanged:
    case RecordsetFailure::RowDeleted: return kGridErrorRowChanged;
    default: return kGridErrorOther;
    }
}

GridColumn GridColumn::Bound(std::string field, std::string caption, int width) {
    GridColumn c;
    c.field = std::move(field);
    c.caption = std::move(caption);
    c.width = width;
    return c;
}

GridColumn GridColumn::Hidden(std::string field) {
    GridColumn c;
    c.field = std::move(field);
    c.visible = false;
    c.locked = true;
    c.resizable = false;
    c.takesFocus = false;
    return c;
}

GridColumn GridColumn::Button(std::string caption, std::string text) {
    GridColumn c;
    c.kind = GridColumnKind::Button;
    c.caption = std::move(caption);
    c.text = std::move(text);
    return c;
}

// --- the cells: editors, buttons ------------------------------------------------

class CRecordGridDelegate : public QStyledItemDelegate {
public:
    explicit CRecordGridDelegate(CRecordGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const GridColumn& column = m_grid->m_columns[static_cast<std::size_t>(index.column())];
        if (column.kind != GridColumnKind::Bound || column.locked)
            return nullptr;
        bool cancel = false;
        emit m_grid->BeforeColEdit(index.column(), &cancel);
        if (cancel)
            return nullptr;
        QWidget* editor = nullptr;
        if (!column.valueItems.empty()) {
            auto* combo = new QComboBox(parent);
            combo->setMaxVisibleItems(25);
            const QVariant held = m_grid->m_model->Value(index.row(), index.column());
            for (const GridValueItem& item : column.valueItems)
                if (!column.offered || column.offered(index.row(), item) || SameValue(item.value, held))
                    combo->addItem(item.text, item.value);
            QObject::connect(combo, &QComboBox::activated, m_grid, [this] { m_grid->OnCellTyped(); });
            editor = combo;
        } else {
            auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
            if (edit == nullptr)
                edit = new QLineEdit(parent);
            if (m_grid->m_widthOf != nullptr && m_grid->m_rs)
                LimitCellEditor(edit, m_grid->m_widthOf(m_grid->m_rs->GetTable(), column.field),
                             "The " + (column.caption.empty() ? column.field : column.caption));
            QObject::connect(edit, &QLineEdit::textEdited, m_grid, [this] { m_grid->OnCellTyped(); });
            editor = edit;
        }
        m_grid->m_editor = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // A change of the row (a field set by a handler) leaves what is being typed alone.
        if (editor->property("tovricTyped").toBool())
            return;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QVariant value = m_grid->m_model->Value(index.row(), index.column());
            combo->setCurrentIndex(-1);
            for (int i = 0; i < combo->count(); ++i)
                if (SameValue(combo->itemData(i), value))
                    combo->setCurrentIndex(i);
            combo->setProperty("tovricInitial", combo->currentIndex());
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(m_grid->m_model->Text(index.row(), index.column()));
            edit->setModified(false);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // Only what the user changed goes into the row: opening a cell changes nothing.
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            if (combo->currentIndex() >= 0 && combo->currentIndex() != combo->property("tovricInitial").toInt())
                model->setData(index, combo->currentData(), Qt::EditRole);
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && edit->isModified())
            model->setData(index, edit->text(), Qt::EditRole);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const GridColumn& column = m_grid->m_columns[static_cast<std::size_t>(index.column())];
        if (column.kind != GridColumnKind::Button || m_grid->OnNewLine(index.row())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(1, 1, -1, -1);
        button.text = QString::fromStdString(column.text);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        // Return ends the cell as the delegate does (from the event loop); the grid
        // then moves on from it.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                object->setProperty("tovricReturn", true);
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const GridColumn& column = m_grid->m_columns[static_cast<std::size_t>(index.column())];
        if (column.kind == GridColumnKind::Button) {
            if (event->type() == QEvent::MouseButtonRelease)
                m_grid->OnButton(index);
            return event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    CRecordGrid* m_grid;
};

// --- the model ------------------------------------------------------------------

CRecordGridModel::CRecordGridModel(CRecordGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(kLockedRowRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { m_grid->viewport()->update(); });
}

int CRecordGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid->m_shownCount;
}

int CRecordGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_grid->m_columns.size());
}

const std::vector<QVariant>& CRecordGridModel::RowValues(int row) const {
    const auto found = m_cache.find(row);
    if (found != m_cache.end())
        return found->second;
    const long fields = m_reader ? m_reader->GetFieldCount() : 0;
    if (MustNotRead())
        return LockedOut(fields);
    std::vector<QVariant> values(static_cast<std::size_t>(fields));
    if (m_reader && SUCCEEDED(m_reader->MoveTo(row))) {
        for (long f = 0; f < fields; ++f) {
            CComVariant v;
            const HRESULT hr = m_reader->GetFieldValue(f, &v);
            if (hr == DB_E_RESOURCELOCKED) {
                ClearErrorInfo();
                return LockedOut(fields);
            }
            if (SUCCEEDED(hr))
                values[static_cast<std::size_t>(f)] = ToQVariant(v);
        }
    }
    ClearErrorInfo();
    if (m_cache.size() >= kCachedRows)
        m_cache.clear();
    return m_cache[row] = std::move(values);
}

bool CRecordGridModel::MustNotRead() const {
    return IsWaitingForDatabaseLock() || (m_retry.isActive() && CNoLockWait::Active());
}

const std::vector<QVariant>& CRecordGridModel::LockedOut(long fields) const {
    // Not kept: the grid paints again when the timer runs out (which is after the
    // wait, as timers do not run while a statement waits) and reads the row then.
    if (!m_retry.isActive())
        m_retry.start();
    m_blank.assign(static_cast<std::size_t>(fields), QVariant());
    return m_blank;
}

QVariant CRecordGridModel::Value(int row, int column) const {
    const long field = m_grid->FieldOf(column);
    const auto& rs = m_grid->m_rs;
    if (field < 0 || !rs)
        return QVariant();
    // The row the recordset stands on shows what the recordset read of it, edited
    // or not: those values are what an edit of the row is checked against when it
    // is written, so a value another program stores after the row was shown is
    // never written over unseen.
    const bool live = m_grid->OnNewLine(row) ? rs->GetEditMode() == CKeysetRecordset::EditMode::Add
                                             : rs->GetAbsolutePosition() == row;
    if (live) {
        if (rs->GetEditMode() == CKeysetRecordset::EditMode::None && MustNotRead()) {
            LockedOut(0);
            return QVariant();
        }
        CComVariant v;
        const HRESULT hr = rs->GetFieldValue(field, &v);
        ClearErrorInfo();
        if (hr == DB_E_RESOURCELOCKED)
            LockedOut(0);
        return SUCCEEDED(hr) ? ToQVariant(v) : QVariant();
    }
    if (m_grid->OnNewLine(row))
        return QVariant();
    return RowValues(row)[static_cast<std::size_t>(field)];
}

QString CRecordGridModel::Text(int row, int column) const {
    const GridColumn& col = m_grid->m_columns[static_cast<std::size_t>(column)];
    if (col.kind == GridColumnKind::Unbound || col.kind == GridColumnKind::Button)
        return m_grid->OnNewLine(row) ? QString() : QString::fromStdString(col.text);
    return ValueText(col, Value(row, column));
}

QVariant CRecordGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    // What the view reads to paint or lay out never waits for another program.
    const CNoLockWait noWait;
    const GridColumn& col = m_grid->m_columns[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return col.kind == GridColumnKind::CheckBox ? QVariant() : QVariant(Text(index.row(), index.column()));
    case Qt::EditRole: return Value(index.row(), index.column());
    case Qt::CheckStateRole:
        if (col.kind != GridColumnKind::CheckBox || m_grid->OnNewLine(index.row()))
            return QVariant();
        return Value(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole: return col.background.isValid() ? QVariant(col.background) : QVariant();
    case Qt::TextAlignmentRole: return QVariant::fromValue(col.alignment | Qt::AlignVCenter);
    default: return QVariant();
    }
}

QVariant CRecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical) {
        if (m_grid->OnNewLine(section))
            return QStringLiteral("*");
        return m_grid->Row() == section && m_grid->IsDataChanged() ? QStringLiteral("\u270E") : QString();
    }
    if (section < 0 || section >= columnCount())
        return QVariant();
    const GridColumn& col = m_grid->m_columns[static_cast<std::size_t>(section)];
    return QString::fromStdString(col.caption.empty() ? col.field : col.caption);
}

Qt::ItemFlags CRecordGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const GridColumn& col = m_grid->m_columns[static_cast<std::size_t>(index.column())];
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (col.takesFocus)
        f |= Qt::ItemIsSelectable;
    const bool writable = !col.locked && (m_grid->OnNewLine(index.row()) || m_grid->m_allowUpdate);
    if (col.kind == GridColumnKind::Bound && writable)
        f |= Qt::ItemIsEditable;
    if (col.kind == GridColumnKind::CheckBox && writable && !m_grid->OnNewLine(index.row()))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool CRecordGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    if (role == Qt::CheckStateRole)
        return m_grid->WriteCell(index.column(), QVariant(value.toInt() == Qt::Checked));
    if (role == Qt::EditRole)
        return m_grid->WriteCell(index.column(), value);
    return false;
}

// --- the grid -------------------------------------------------------------------

CRecordGrid::CRecordGrid(QWidget* parent)
    : QTableView(parent), m_model(new CRecordGridModel(this)), m_captionLabel(new QLabel(this)) {
    m_captionLabel->setAlignment(Qt::AlignCenter);
    m_captionLabel->setFrameShape(QFrame::Panel);
    m_captionLabel->setFrameShadow(QFrame::Raised);
    m_captionLabel->setAutoFillBackground(true);
    m_captionLabel->hide();
    setVerticalHeader(new CRowSelectors(this));
    setHorizontalHeader(new CColumnHeaders(this));
    setModel(m_model);
    setItemDelegate(new CRecordGridDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // no row resizing
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setTabKeyNavigation(true);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget* old, QWidget* now) { OnFocusChanged(old, now); });
}

CRecordGrid::~CRecordGrid() { disconnect(m_focusWatch); }

long CRecordGrid::FieldOf(int column) const {
    if (column < 0 || column >= static_cast<int>(m_fields.size()))
        return -1;
    return m_fields[static_cast<std::size_t>(column)];
}

bool CRecordGrid::OnNewLine(int row) const {
    return m_allowAddNew && m_rs && row == static_cast<int>(m_rs->GetRecordCount());
}

int CRecordGrid::LastRow() const {
    return m_rs ? std::max(static_cast<int>(m_rs->GetRecordCount()) - 1, 0) : -1;
}

void CRecordGrid::SetRecordset(std::shared_ptr<CKeysetRecordset> recordset, std::vector<GridColumn> columns) {
    if (m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
    m_rs = std::move(recordset);
    m_addingRow = false;
    if (columns.empty() && m_rs)
        for (long f = 0; f < m_rs->GetFieldCount(); ++f)
            columns.push_back(GridColumn::Bound(m_rs->GetFieldName(f)));
    m_columns = std::move(columns);
    // Other rows altogether: whatever shows the current row shows it afresh.
    m_shownKey = 0;
    BindRows(true);
}

void CRecordGrid::SetAllowAddNew(bool allow) {
    m_allowAddNew = allow;
    ReBind();
}

void CRecordGrid::ReBind() { BindRows(false); }

void CRecordGrid::BindRows(bool announceAlways, bool noCurrentRow) {
    m_model->beginResetModel();
    m_fields.clear();
    for (const GridColumn& c : m_columns)
        m_fields.push_back(m_rs && (c.kind == GridColumnKind::Bound || c.kind == GridColumnKind::CheckBox)
                               ? m_rs->GetFieldIndex(c.field)
                               : -1);
    m_model->m_reader.reset();
    if (m_rs && m_rs->IsOpen()) {
        m_model->m_reader = std::make_unique<CKeysetRecordset>();
        if (FAILED(m_rs->Clone(*m_model->m_reader)))
            m_model->m_reader.reset();
    }
    m_model->Forget();
    m_shownCount = m_rs && m_rs->IsOpen() ? static_cast<int>(m_rs->GetRecordCount()) + (m_allowAddNew ? 1 : 0) : 0;
    m_model->endResetModel();
    ClearErrorInfo();
    ApplyColumns();
    if (noCurrentRow) {
        m_moving = true;
        setCurrentIndex(QModelIndex());
        m_moving = false;
    } else if (m_rs && m_shownCount > 0) {
        // The cursor goes where the recordset stands: a row, or the new-row line for
        // a row being added or past the last row; the recordset follows a cursor
        // put on the first row.
        const long pos = m_rs->GetAbsolutePosition();
        const auto records = static_cast<int>(m_rs->GetRecordCount());
        const bool adding = m_rs->GetEditMode() == CKeysetRecordset::EditMode::Add;
        int row = pos >= 0 ? static_cast<int>(pos) : (adding || (m_rs->IsEOF() && records > 0)) ? records : 0;
        row = std::min(row, m_shownCount - 1);
        if (pos < 0 && !adding && row < records)
            m_rs->MoveTo(row);
        m_moving = true;
        setCurrentIndex(m_model->index(row, FirstStopColumn()));
        m_moving = false;
    }
    if (m_rs && m_rs->IsOpen())
        AnnounceRow(announceAlways);
}

void CRecordGrid::SetCaption(std::string caption) {
    m_caption = std::move(caption);
    m_captionLabel->setText(QString::fromStdString(m_caption));
    m_captionLabel->setVisible(!m_caption.empty());
    updateGeometries();
}

void CRecordGrid::updateGeometries() {
    auto* top = static_cast<CColumnHeaders*>(horizontalHeader());
    const int caption = m_caption.empty() ? 0 : m_captionLabel->sizeHint().height();
    top->SetCaptionHeight(caption);
    QTableView::updateGeometries();
    if (caption == 0)
        return;
    // The view gave the headers the caption's room as well: the caption takes
    // the top of it across the grid, the headers and the corner the rest.
    const QRect cells = viewport()->geometry();
    const int headers = std::max(viewportMargins().top() - caption, 0);
    if (top->isVisible())
        top->setGeometry(cells.left(), cells.top() - headers, cells.width(), headers);
    if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        corner->setGeometry(cells.left() - viewportMargins().left(), cells.top() - headers,
                            viewportMargins().left(), headers);
    m_captionLabel->setGeometry(frameWidth(), frameWidth(), width() - 2 * frameWidth(), caption);
}

void CRecordGrid::ApplyColumns() {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const auto c = static_cast<int>(i);
        const GridColumn& col = m_columns[i];
        setColumnHidden(c, !col.visible);
        if (col.width > 0)
            setColumnWidth(c, col.width);
        horizontalHeader()->setSectionResizeMode(c, col.resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
}

HRESULT CRecordGrid::Requery() {
    if (!m_rs)
        return E_UNEXPECTED;
    CommitEditor();
    // The row chosen is found again by its key, not by its place: rows another
    // program added or deleted move the others, and whatever row took the place
    // of one that is gone is not what the user chose. Then no row is current.
    // It is the grid's row, wherever the code around moved the recordset meanwhile.
    const std::int64_t chosen = CurrentKey();
    const HRESULT hr = m_rs->Requery();
    m_addingRow = false;
    const bool gone = SUCCEEDED(hr) && chosen != 0 && FAILED(m_rs->SetBookmark(chosen));
    if (gone)
        m_rs->MoveTo(-1);
    BindRows(false, gone);
    return hr;
}

void CRecordGrid::RowsChanged() {
    const int now = m_rs ? static_cast<int>(m_rs->GetRecordCount()) + (m_allowAddNew ? 1 : 0) : 0;
    m_model->Forget();
    if (now > m_shownCount) {
        m_model->beginInsertRows(QModelIndex(), m_shownCount, now - 1);
        m_shownCount = now;
        m_model->endInsertRows();
    } else if (now < m_shownCount) {
        m_model->beginRemoveRows(QModelIndex(), now, m_shownCount - 1);
        m_shownCount = now;
        m_model->endRemoveRows();
    }
    if (m_shownCount > 0)
        emit m_model->dataChanged(m_model->index(0, 0),
                                  m_model->index(m_shownCount - 1, std::max(m_model->columnCount() - 1, 0)));
    emit m_model->headerDataChanged(Qt::Vertical, 0, std::max(m_shownCount - 1, 0));
}

int CRecordGrid::Row() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int CRecordGrid::Col() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

bool CRecordGrid::SetRow(int row) {
    if (!m_rs || row < 0 || row >= m_shownCount)
        return false;
    const int column = std::max(Col(), 0);
    setCurrentIndex(m_model->index(row, column));
    return Row() == row;
}

bool CRecordGrid::IsDataChanged() const {
    return m_rs && (m_addingRow || m_rs->GetEditMode() != CKeysetRecordset::EditMode::None ||
                    (m_editor && m_editor->property("tovricTyped").toBool()));
}

void CRecordGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool open = editor != nullptr && editor == m_editor;
    if (open)
        m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
    // Return in the cell editor: the delegate ends the cell so, from the event loop.
    if (open && hint == QAbstractItemDelegate::SubmitModelCache && editor->property("tovricReturn").toBool())
        OnReturn();
}

QModelIndex CRecordGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if (!m_rs || !current.isValid())
        return QTableView::moveCursor(action, modifiers);
    const int row = current.row();
    const bool pastRowEnd = action == QAbstractItemView::MoveNext && current.column() >= LastStopColumn();
    const bool down = action == QAbstractItemView::MoveDown || action == QAbstractItemView::MovePageDown;
    if (OnNewLine(row) && (down || pastRowEnd)) {
        // Past the new row: a begun row is written and joins the rows, an empty
        // new-row line follows it; a refused one stays for correction.
        if (!m_addingRow)
            return current;
        if (!CommitRow()) {
            m_leaveRefused = true;
            return current;
        }
        const int next = std::min(row + 1, m_shownCount - 1);
        return m_model->index(next, action == QAbstractItemView::MoveNext ? FirstStopColumn() : current.column());
    }
    if (pastRowEnd)   // on to the next row; past the last, out of the grid
        return row + 1 < m_shownCount ? m_model->index(row + 1, FirstStopColumn()) : current;
    return QTableView::moveCursor(action, modifiers);
}

void CRecordGrid::OnReturn() {
    const QModelIndex current = currentIndex();
    if (!m_rs || !current.isValid())
        return;
    if (current.column() < LastStopColumn()) {
        setCurrentIndex(m_model->index(current.row(), NextStopColumn(current.column())));
        return;
    }
    // The last column: on to the next row, which leaves this one.
    const QModelIndex next = moveCursor(QAbstractItemView::MoveNext, Qt::NoModifier);
    if (next.isValid() && next != currentIndex())
        setCurrentIndex(next);
}

bool CRecordGrid::Holds(const QWidget* widget) const {
    return widget != nullptr && (widget == this || isAncestorOf(widget));
}

void CRecordGrid::OnFocusChanged(QWidget* old, QWidget* now) {
    // Another control of the same window took the focus: the user left the row
    // being added. A dialog or drop-down opening over the window leaves nothing.
    if (!m_addingRow || !m_rs || !Holds(old) || now == nullptr || Holds(now) || now->window() != window())
        return;
    CommitRow(true);
}

void CRecordGrid::OnCellTyped() {
    if (m_editor)
        m_editor->setProperty("tovricTyped", true);
    if (OnNewLine(Row()) && !m_addingRow && !BeginInsert()) {
        if (m_editor)
            closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
        return;
    }
    emit Change();
}

bool CRecordGrid::BeginInsert() {
    bool cancel = false;
    emit BeforeInsert(&cancel);
    if (cancel)
        return false;
    const HRESULT hr = m_rs->AddNew();
    if (FAILED(hr)) {
        ReportFailure(hr);
        return false;
    }
    m_addingRow = true;
    emit OnAddNew();
    emit m_model->headerDataChanged(Qt::Vertical, Row(), Row());
    return true;
}

bool CRecordGrid::WriteCell(int column, const QVariant& value) {
    const int row = Row();
    const long field = FieldOf(column);
    if (!m_rs || field < 0 || row < 0)
        return false;
    if (OnNewLine(row) && !m_addingRow && !BeginInsert())
        return false;
    bool cancel = false;
    emit BeforeColUpdate(column, m_model->Value(row, column), &cancel);
    if (cancel)
        return false;
    CComVariant v;
    if (!ToFieldValue(value, m_rs->GetFieldKind(field), v)) {
        int response = 1;
        emit Error(kGridErrorWrongType, &response);
        if (response != 0)
            AfxMessageBox("The value is not valid for the field " + m_rs->GetFieldName(field) + ".",
                          MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const HRESULT hr = m_rs->SetFieldValue(field, v);
    if (FAILED(hr)) {
        ReportFailure(hr);
        return false;
    }
    m_model->m_cache.erase(row);
    emit m_model->dataChanged(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    emit m_model->headerDataChanged(Qt::Vertical, row, row);
    return true;
}

HRESULT CRecordGrid::SetCellValue(const std::string& field, const VARIANT& value) {
    const int row = Row();
    if (!m_rs || row < 0)
        return E_UNEXPECTED;
    if (OnNewLine(row) && !m_addingRow && !BeginInsert())
        return E_ABORT;
    const HRESULT hr = m_rs->SetFieldValue(field, value);
    m_model->m_cache.erase(row);
    emit m_model->dataChanged(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    emit m_model->headerDataChanged(Qt::Vertical, row, row);
    return hr;
}

void CRecordGrid::CommitEditor() {
    if (!m_editor)
        return;
    QWidget* editor = m_editor;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool CRecordGrid::ReportFailure(HRESULT hr, RecordsetFailure failure) {
    std::vector<ErrorRecord> records;
    GetErrorInfo(records);
    if (failure == RecordsetFailure::None)
        failure = m_rs ? m_rs->GetLastFailure() : RecordsetFailure::Other;
    const int dataError = GridDataErrorOf(failure);
    // Changes made to a row that another program changed or deleted since it was
    // read: writing them again would overwrite that program's values unseen, so
    // they are dropped, and the message keeps what was typed.
    const bool behind = dataError == kGridErrorRowChanged && IsDataChanged();
    const bool deleted = failure == RecordsetFailure::RowDeleted;
    const std::string text = behind            ? ChangedBehindText(failure)
                             : deleted         ? std::string(kDeletedBehindText)
                             : records.empty() ? GetResultName(hr)
                                               : records.front().description;
    int response = 1;
    emit Error(dataError, &response);
    const bool drop = behind && m_rs->GetEditMode() != CKeysetRecordset::EditMode::None;
    if (drop) {
        // The row shows what is stored, behind the message already; a row another
        // program deleted is no row any more.
        m_rs->CancelUpdate();
        ClearErrorInfo();
        m_addingRow = false;
        if (deleted)
            ShowStoredRows();
        else
            RowsChanged();
    }
    if (response != 0)
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return drop;
}

std::string CRecordGrid::ChangedBehindText(RecordsetFailure failure) const {
    const bool deleted = failure == RecordsetFailure::RowDeleted;
    // What the table holds now, read apart from the edit buffer.
    CKeysetRecordset stored;
    const bool storedRead = !deleted && SUCCEEDED(m_rs->Clone(stored)) && SUCCEEDED(stored.SetBookmark(m_rs->GetKey()));
    const auto textOf = [](const GridColumn& column, const CKeysetRecordset& rs, long field) {
        CComVariant value;
        if (FAILED(rs.GetFieldValue(field, &value)))
            return QString();
        if ((value.vt & VT_ARRAY) != 0)
            return QStringLiteral("(binary data)");
        const QString text = ValueText(column, ToQVariant(value));
        // Notes kept as rich text are told by their words, as the user wrote them.
        const std::string bytes = text.toStdString();
        if (rtf::LooksLikeRtf(bytes))
            return QString::fromStdString(rtf::WritePlainText(rtf::ReadRtf(bytes), "\n"));
        return text;
    };
    QString fields;
    for (long field = 0; field < m_rs->GetFieldCount(); ++field) {
        if (!m_rs->IsFieldChanged(field))
            continue;
        GridColumn column = GridColumn::Bound(m_rs->GetFieldName(field));
        for (std::size_t c = 0; c < m_columns.size(); ++c)
            if (m_fields[c] == field) {
                column = m_columns[c];
                break;
            }
        const QString typed = textOf(column, *m_rs, field);
        const QString now = storedRead ? textOf(column, stored, field) : QString();
        if (storedRead && now == typed)
            continue;   // set as it stands (a key, a default): nothing of the user's is lost there
        const std::string& caption = column.caption.empty() ? column.field : column.caption;
        fields += QStringLiteral("\n\n") + QString::fromStdString(caption);
        if (storedRead)
            fields += QStringLiteral("\nStored now: ") + now;
        fields += QStringLiteral("\nYou typed: ") + typed;
    }
    ClearErrorInfo();
    const QString head = deleted ? QStringLiteral("Another program deleted this record since it was shown here, so "
                                                  "your change was not stored.")
                                 : QStringLiteral("Another program changed this record since it was shown here, so "
                                                  "your change was not stored. The record now shows what is stored.");
    return (head + fields).toStdString();
}

bool CRecordGrid::CommitRow(bool inPlace) {
    if (!m_rs)
        return true;
    CommitEditor();
    const CKeysetRecordset::EditMode mode = m_rs->GetEditMode();
    if (mode == CKeysetRecordset::EditMode::None) {
        m_addingRow = false;
        return true;
    }
    bool cancel = false;
    emit BeforeUpdate(&cancel);
    if (cancel) {
        ShowPendingRow();
        return false;
    }
    RecordsetFailure failure = RecordsetFailure::None;
    const HRESULT hr = m_writer ? m_writer(*m_rs, failure) : m_rs->Update();
    if (FAILED(hr)) {
        // Dropped for another program's change: nothing was written, and the user
        // stays on the row, which now shows what is stored; whatever shows the
        // current row hears of it once the cursor is back on the row.
        if (ReportFailure(hr, failure)) {
            if (inPlace)
                AnnounceRow(true);
            else
                m_droppedBehind = true;
            return false;
        }
        // The handler may have dropped the row's changes (DataChanged = False).
        if (m_rs->GetEditMode() == CKeysetRecordset::EditMode::None)
            return true;
        ShowPendingRow();
        return false;
    }
    m_addingRow = false;
    RowsChanged();
    emit AfterUpdate();
    if (mode == CKeysetRecordset::EditMode::Add) {
        emit AfterInsert();
        // The new row is a row now, under the cursor.
        if (inPlace)
            AnnounceRow();
    }
    return true;
}

void CRecordGrid::ShowPendingRow() {
    const CKeysetRecordset::EditMode mode = m_rs ? m_rs->GetEditMode() : CKeysetRecordset::EditMode::None;
    if (mode == CKeysetRecordset::EditMode::None)
        return;
    const long row = mode == CKeysetRecordset::EditMode::Add ? m_rs->GetRecordCount() : m_rs->GetAbsolutePosition();
    if (row >= 0 && row < m_shownCount)
        scrollTo(m_model->index(static_cast<int>(row), std::max(Col(), FirstStopColumn())));
}

bool CRecordGrid::Update() {
    return CommitRow(true);
}

bool CRecordGrid::StorePendingRow() {
    if (!m_rs || !IsDataChanged())
        return true;
    CommitRow(true);
    return !IsDataChanged();
}

std::int64_t CRecordGrid::CurrentKey() const {
    const int row = Row();
    return m_rs && row >= 0 && row < static_cast<int>(m_rs->GetRecordCount()) ? m_rs->GetKeyAt(row) : 0;
}

void CRecordGrid::AnnounceRow(bool always) {
    if (always)
        m_droppedBehind = false;
    const std::int64_t key = CurrentKey();
    if (!always && key == m_shownKey)
        return;
    const QVariant lastRow = always || m_shownKey == 0 ? QVariant() : QVariant(static_cast<qlonglong>(m_shownKey));
    m_shownKey = key;
    emit RowColChange(lastRow, Col());
}

int CRecordGrid::FirstStopColumn() const {
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].visible && m_columns[c].takesFocus)
            return static_cast<int>(c);
    return 0;
}

int CRecordGrid::LastStopColumn() const {
    for (std::size_t c = m_columns.size(); c > 0; --c)
        if (m_columns[c - 1].visible && m_columns[c - 1].takesFocus)
            return static_cast<int>(c - 1);
    return 0;
}

int CRecordGrid::NextStopColumn(int column) const {
    for (auto c = static_cast<std::size_t>(std::max(column + 1, 0)); c < m_columns.size(); ++c)
        if (m_columns[c].visible && m_columns[c].takesFocus)
            return static_cast<int>(c);
    return column;
}

void CRecordGrid::DiscardChanges() {
    const bool changed = IsDataChanged();
    if (m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
    if (!m_rs)
        return;
    m_rs->CancelUpdate();
    ClearErrorInfo();
    m_addingRow = false;
    if (Row() >= 0 && Row() < static_cast<int>(m_rs->GetRecordCount()))
        m_rs->MoveTo(Row());
    RowsChanged();
    // The row is as stored again: what shows it shows that.
    if (changed)
        AnnounceRow(true);
}

bool CRecordGrid::DeleteRow() {
    const int row = Row();
    if (!m_rs || row < 0)
        return false;
    if (OnNewLine(row)) {
        DiscardChanges();
        return false;
    }
    if (!m_allowDelete)
        return false;
    if (m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
    bool cancel = false;
    emit BeforeDelete(&cancel);
    if (cancel)
        return false;
    m_rs->CancelUpdate();
    m_rs->MoveTo(row);
    const HRESULT hr = m_deleter ? m_deleter(*m_rs) : m_rs->Delete();
    // Another program deleted the record first: it is gone as the user wanted, and
    // the user is told so once the grid shows the rows that are left.
    const bool goneBefore = FAILED(hr) && m_rs->GetLastFailure() == RecordsetFailure::RowDeleted;
    m_addingRow = false;
    RowsChanged();
    if (FAILED(hr) && !goneBefore) {
        ReportFailure(hr);
        return false;
    }
    // The cursor stays on the row number, where the next row now stands (or the
    // new-row line, or the last row); the recordset stands there too.
    if (m_shownCount > 0) {
        const int at = std::min(row, m_shownCount - 1);
        m_moving = true;
        setCurrentIndex(m_model->index(at, std::max(Col(), 0)));
        m_moving = false;
        m_rs->MoveTo(at);
        ClearErrorInfo();
    }
    emit AfterDelete();
    AnnounceRow();
    if (goneBefore)
        ReportFailure(hr, RecordsetFailure::RowDeleted);
    return true;
}

void CRecordGrid::ShowStoredRows() {
    // The row the recordset stands on: the one written, also while the cursor is
    // on its way to another.
    const int row = static_cast<int>(m_rs->GetAbsolutePosition());
    const int column = Col();
    m_rs->Requery();
    // The view reads through a clone, which keeps the rows it had.
    if (m_model->m_reader && FAILED(m_rs->Clone(*m_model->m_reader)))
        m_model->m_reader.reset();
    RowsChanged();
    const int records = static_cast<int>(m_rs->GetRecordCount());
    const int at = std::min(std::max(row, 0), std::max(records - 1, 0));
    if (at < m_shownCount) {
        m_moving = true;
        setCurrentIndex(m_model->index(at, std::max(column, 0)));
        m_moving = false;
    }
    if (records > 0)
        m_rs->MoveTo(at);
    ClearErrorInfo();
}

std::vector<int> CRecordGrid::SelectedRows() const {
    std::set<int> rows;
    const int records = m_rs ? static_cast<int>(m_rs->GetRecordCount()) : 0;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (index.row() < records)
            rows.insert(index.row());
    return std::vector<int>(rows.begin(), rows.end());
}

void CRecordGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (m_moving || !m_rs) {
        QTableView::currentChanged(current, previous);
        return;
    }
    const bool rowLeft = previous.isValid() && current.row() != previous.row();
    bool stay = false;
    if (rowLeft)
        emit BeforeRowColChange(&stay);
    if (rowLeft && (stay || !CommitRow())) {
        // The row stays current and changed; the cell moves back to it. A mouse
        // press selects the row it was on after this: once it has, the row that
        // stays current is the one selected again, so no other row looks current.
        m_moving = true;
        selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
        m_moving = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (currentIndex().isValid())
                    selectionModel()->select(currentIndex(),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            },
            Qt::QueuedConnection);
        if (m_droppedBehind)
            AnnounceRow(true);
        return;
    }
    QTableView::currentChanged(current, previous);
    QVariant lastRow;
    if (previous.isValid()) {
        const std::int64_t key = m_rs->GetKeyAt(previous.row());
        if (key != 0)
            lastRow = QVariant(static_cast<qlonglong>(key));
    }
    if (!previous.isValid() || rowLeft) {
        if (current.isValid())
            m_rs->MoveTo(current.row());
        ClearErrorInfo();
    }
    m_shownKey = CurrentKey();
    emit RowColChange(lastRow, previous.isValid() ? previous.column() : -1);
}

void CRecordGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState && m_rs) {
        OnReturn();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState) {
        // Escape drops what was typed into the row; with nothing typed it is the
        // window's, which a dialog closes on.
        if (IsDataChanged()) {
            DiscardChanges();
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState && m_rs && Row() >= 0 &&
        selectionModel()->isRowSelected(Row(), QModelIndex())) {
        DeleteRow();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste) && state() != QAbstractItemView::EditingState && m_rs &&
        currentIndex().isValid()) {
        // As Ctrl+C copies the current cell, Ctrl+V pastes into it: the cell opens
        // as for typing and the clipboard's text takes the place of its content.
        event->accept();
        const QModelIndex cell = currentIndex();
        if (QGuiApplication::clipboard()->text().isEmpty() || !edit(cell, QAbstractItemView::AllEditTriggers, event))
            return;
        if (auto* line = qobject_cast<QLineEdit*>(m_editor.data())) {
            line->selectAll();
            line->paste();
        }
        return;
    }
    m_leaveRefused = false;
    QTableView::keyPressEvent(event);
    // A key that would have left a refused row leaves nothing: not even the grid.
    if (m_leaveRefused)
        event->accept();
    m_leaveRefused = false;
}

void CRecordGrid::mousePressEvent(QMouseEvent* event) {
    // A click below the rows leaves the row being added, as a click on a row does.
    if (m_addingRow && m_rs && !indexAt(event->position().toPoint()).isValid())
        CommitRow(true);
    QTableView::mousePressEvent(event);
    emit Click();
}

void CRecordGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    emit DblClick();
}

bool CRecordGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger != SelectedClicked) {
        // A double click, a key or a move of the cursor: the click's delayed edit
        // has nothing left to do. (The view's own delay would instead swallow the
        // keys typed before it runs out, and then open the cell over them.)
        if (trigger != NoEditTriggers)
            m_clickEdit.stop();
        if (!QTableView::edit(index, trigger, event))
            return false;
        // The cell being edited is in sight, whatever was scrolled since.
        if (m_editor && state() == EditingState)
            scrollTo(index);
        return true;
    }
    // The cell's own part of the click first (a check box), as the view does.
    if (QTableView::edit(index, NoEditTriggers, event))
        return true;
    if (!(editTriggers() & SelectedClicked) || !index.isValid() || state() == EditingState ||
        !(model()->flags(index) & Qt::ItemIsEditable))
        return false;
    // A double click may follow: the cell opens once the interval has passed.
    m_clickEdit.start(QApplication::doubleClickInterval(), this);
    return true;
}

void CRecordGrid::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_clickEdit.timerId()) {
        QTableView::timerEvent(event);
        return;
    }
    m_clickEdit.stop();
    if (state() != EditingState && currentIndex().isValid())
        edit(currentIndex());
}

void CRecordGrid::OnButton(const QModelIndex& index) {
    if (OnNewLine(index.row()))
        return;
    if (Row() != index.row() && !SetRow(index.row()))
        return;
    emit ButtonClick(index.column());
}
