/*
 * Makes an editable list box with a title and New, Delete, Up and Down header buttons, editing
 * rows in place through the list's own item editor. Rows changed from code are changed with the
 * list's signals blocked, so itemChanged reaches OnItemChanged only for edits made in the editor.
 * A row being added is held in m_pAdding from EditNewItem until its text is committed or its
 * editor closes; an empty text drops the row. The virtual OnItem hooks tell subclasses of moves,
 * deletions, additions and renames, and OnItemDelete can refuse a deletion. UpdateButtons keeps
 * the buttons' enabled state in step with the current row.
 */
#include "widgets/ListBoxEditor.h"

#include "widgets/TextLimit.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The list box, telling whether a row is being edited in place.
class CEditorListBox : public QListWidget {
public:
    using QListWidget::QListWidget;
    // EditingState is the view's state while an in-place editor is open.
    bool IsEditing() const { return state() == EditingState; }
};

QToolButton* HeaderButton(QWidget* parent, QStyle::StandardPixmap icon, const char* tip) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(QString::fromUtf8(tip));
    button->setAutoRaise(true);
    return button;
}

}  // namespace

CListBoxEditor::CListBoxEditor(QWidget* parent)
    : QWidget(parent), m_pTitle(new QLabel(this)), m_pList(new CEditorListBox(this)) {
    m_pNew = HeaderButton(this, QStyle::SP_FileDialogNewFolder, "New");
    m_pDelete = HeaderButton(this, QStyle::SP_DialogDiscardButton, "Delete");
    m_pUp = HeaderButton(this, QStyle::SP_ArrowUp, "Move Item Up");
    m_pDown = HeaderButton(this, QStyle::SP_ArrowDown, "Move Item Down");
    // The New button shows only after SetEditable(true).
    m_pNew->hide();
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_pTitle, 1);
    for (QToolButton* button : {m_pNew, m_pDelete, m_pUp, m_pDown})
        header->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(header);
    layout->addWidget(m_pList, 1);
    m_pTitle->setBuddy(m_pList);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    // No click or key opens an editor by itself; EditItem and EditNewItem open one with editItem
    // after making the row editable.
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter sends Delete, F2, Insert and Ctrl+Up/Down typed on the focused list to
    // keyPressEvent.
    m_pList->installEventFilter(this);

    connect(m_pNew, &QToolButton::clicked, this, [this] { EditNewItem(); });
    connect(m_pDelete, &QToolButton::clicked, this, [this] { DeleteItem(); });
    connect(m_pUp, &QToolButton::clicked, this, [this] { MoveItemUp(); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { MoveItemDown(); });
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(m_pList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnItemChanged(item); });
    WatchEditors();
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (m_bEditable)
            EditItem(m_pList->row(item));
    });
    UpdateButtons();
}

CListBoxEditor::~CListBoxEditor() = default;

void CListBoxEditor::WatchEditors() {
    // A new row closed without a text (or with Escape) is no row.
    connect(m_pList->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // A commit with text reaches OnItemChanged first, which clears m_pAdding, so this runs on
        // only when the editor closed without that, as with Escape.
        if (!m_pAdding)
            return;
        // Clearing the pointer first keeps a second connected handler from deleting the same row
        // again.
        QListWidgetItem* adding = std::exchange(m_pAdding, nullptr);
        if (adding->text().trimmed().isEmpty()) {
            delete m_pList->takeItem(m_pList->row(adding));
            UpdateButtons();
        }
    });
}

void CListBoxEditor::SetTextWidth(std::size_t maxChars, const std::string& what) {
    LimitItemEditors(m_pList, maxChars, what);
    // Hooks the delegate the list uses after LimitItemEditors; a repeated hook on the same
    // delegate finds m_pAdding already cleared and does nothing.
    WatchEditors();
}

void CListBoxEditor::SetTitle(const std::string& title) { m_pTitle->setText(QString::fromStdString(title)); }
std::string CListBoxEditor::GetTitle() const { return m_pTitle->text().toStdString(); }

void CListBoxEditor::SetEditable(bool editable) {
    m_bEditable = editable;
    m_pNew->setVisible(editable);
}

int CListBoxEditor::AddItem(const std::string& text, long itemData) { return InsertItem(-1, text, itemData); }

int CListBoxEditor::InsertItem(int index, const std::string& text, long itemData) {
    // Any index outside 0..count, including AddItem's -1, appends at the end and that row is
    // returned.
    if (index < 0 || index > m_pList->count())
        index = m_pList->count();
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    item->setData(Qt::UserRole, static_cast<qlonglong>(itemData));
    {
        // Blocked signals mean no currentRowChanged or itemChanged fires, so the buttons are
        // updated by hand below.
        const QSignalBlocker quiet(m_pList);
        m_pList->insertItem(index, item);
    }
    UpdateButtons();
    return index;
}

void CListBoxEditor::SetItemText(int index, const std::string& text) {
    if (QListWidgetItem* item = m_pList->item(index)) {
        const QSignalBlocker quiet(m_pList);
        item->setText(QString::fromStdString(text));
    }
}

void CListBoxEditor::SetItemData(int index, long itemData) {
    if (QListWidgetItem* item = m_pList->item(index)) {
        const QSignalBlocker quiet(m_pList);
        item->setData(Qt::UserRole, static_cast<qlonglong>(itemData));
    }
}

int CListBoxEditor::GetCount() const { return m_pList->count(); }

std::string CListBoxEditor::GetItemText(int index) const {
    const QListWidgetItem* item = m_pList->item(index);
    return item ? item->text().toStdString() : std::string();
}

long CListBoxEditor::GetItemData(int index) const {
    const QListWidgetItem* item = m_pList->item(index);
    // A missing row reads as 0, the same as a row added by EditNewItem.
    return item ? static_cast<long>(item->data(Qt::UserRole).toLongLong()) : 0;
}

int CListBoxEditor::FindItemData(long itemData) const {
    for (int i = 0; i < m_pList->count(); ++i)
        if (GetItemData(i) == itemData)
            return i;
    return -1;
}

void CListBoxEditor::RemoveAll() {
    // The pending new row is forgotten before clear deletes it, so the editor hooks never see a
    // deleted item.
    m_pAdding = nullptr;
    m_pList->clear();
    UpdateButtons();
}

int CListBoxEditor::GetCurSel() const { return m_pList->currentRow(); }

void CListBoxEditor::SetCurSel(int index) {
    m_pList->setCurrentRow(index);
    UpdateButtons();
}

bool CListBoxEditor::MoveItem(int from, int to) {
    // Both rows must exist; a move onto the same row is refused without notification.
    if (from < 0 || to < 0 || from >= m_pList->count() || to >= m_pList->count() || from == to)
        return false;
    // The text is taken before the move and passed to OnItemMoved.
    const std::string text = GetItemText(from);
    {
        const QSignalBlocker quiet(m_pList);
        QListWidgetItem* item = m_pList->takeItem(from);
        m_pList->insertItem(to, item);
        m_pList->setCurrentRow(to);
    }
    UpdateButtons();
    OnItemMoved(from, to, text);
    return true;
}

bool CListBoxEditor::MoveItemUp() {
    const int row = GetCurSel();
    return row > 0 && MoveItem(row, row - 1);
}

bool CListBoxEditor::MoveItemDown() {
    const int row = GetCurSel();
    // The last row is refused by MoveItem's bounds check.
    return row >= 0 && MoveItem(row, row + 1);
}

bool CListBoxEditor::DeleteItem() {
    const int row = GetCurSel();
    // GetItemText gives an empty text for row -1, so reading it before the check is harmless.
    const std::string text = GetItemText(row);
    if (row < 0 || !OnItemDelete(row, text))
        return false;
    // The notification may have changed the list.
    if (row >= m_pList->count())
        return false;
    RemoveItem(row);
    if (m_pList->count() > 0)
        m_pList->setCurrentRow(std::min(row, m_pList->count() - 1));
    OnItemDeleted(row, text);
    return true;
}

bool CListBoxEditor::RemoveItem(int index) {
    if (index < 0 || index >= m_pList->count())
        return false;
    QListWidgetItem* item = m_pList->item(index);
    // Deleting the row still being added must also drop m_pAdding, or the editor hooks would use a
    // deleted item.
    if (item == m_pAdding)
        m_pAdding = nullptr;
    {
        const QSignalBlocker quiet(m_pList);
        delete m_pList->takeItem(index);
    }
    UpdateButtons();
    return true;
}

bool CListBoxEditor::EditNewItem() {
    if (!m_bEditable || !isEnabled())
        return false;
    auto* item = new QListWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(Qt::UserRole, qlonglong{0});
    {
        const QSignalBlocker quiet(m_pList);
        m_pList->addItem(item);
    }
    // Set only after the blocked insertion and before editItem, so OnItemChanged and the
    // closeEditor hook recognise this row.
    m_pAdding = item;
    m_pList->setCurrentItem(item);
    m_pList->editItem(item);
    return true;
}

bool CListBoxEditor::EditItem(int index) {
    QListWidgetItem* item = m_pList->item(index);
    if (!m_bEditable || !item || !isEnabled())
        return false;
    {
        const QSignalBlocker quiet(m_pList);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // The text before editing, against which OnItemChanged decides whether a rename happened.
    m_strBeforeEdit = item->text().toStdString();
    m_pList->setCurrentItem(item);
    m_pList->editItem(item);
    return true;
}

void CListBoxEditor::OnItemChanged(QListWidgetItem* item) {
    const int row = m_pList->row(item);
    const std::string text = item->text().trimmed().toStdString();
    if (item == m_pAdding) {
        m_pAdding = nullptr;
        if (text.empty()) {
            delete m_pList->takeItem(row);
            UpdateButtons();
            return;
        }
        UpdateButtons();
        OnItemAdded(row, text);
        return;
    }
    // Unchanged text after trimming sends no rename.
    if (text != m_strBeforeEdit)
        OnItemRenamed(row, m_strBeforeEdit, text);
}

void CListBoxEditor::UpdateButtons() {
    const int row = m_pList->currentRow();
    m_pDelete->setEnabled(row >= 0);
    m_pUp->setEnabled(row > 0);
    // Down stays off on the last row and on an empty list.
    m_pDown->setEnabled(row >= 0 && row < m_pList->count() - 1);
}

void CListBoxEditor::OnItemMoved(int /*oldIndex*/, int /*newIndex*/, const std::string& /*text*/) {}
// By default every deletion is allowed and the other hooks do nothing.
bool CListBoxEditor::OnItemDelete(int /*index*/, const std::string& /*text*/) { return true; }
void CListBoxEditor::OnItemDeleted(int /*index*/, const std::string& /*text*/) {}
void CListBoxEditor::OnItemAdded(int /*index*/, const std::string& /*text*/) {}
void CListBoxEditor::OnItemRenamed(int /*index*/, const std::string& /*oldText*/, const std::string& /*newText*/) {}

void CListBoxEditor::keyPressEvent(QKeyEvent* event) {
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Delete:
        DeleteItem();
        return;
    case Qt::Key_Up:
        if (control) {
            MoveItemUp();
            return;
        }
        break;
    case Qt::Key_Down:
        if (control) {
            MoveItemDown();
            return;
        }
        break;
    case Qt::Key_F2:
        EditItem(GetCurSel());
        return;
    case Qt::Key_Insert:
        EditNewItem();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool CListBoxEditor::eventFilter(QObject* watched, QEvent* event) {
    // The list box's keys are the editor's; an open in-place editor keeps its own.
    if (watched == m_pList && event->type() == QEvent::KeyPress &&
        !static_cast<CEditorListBox*>(m_pList)->IsEditing()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool control = (key->modifiers() & Qt::ControlModifier) != 0;
        const int code = key->key();
        if (code == Qt::Key_Delete || code == Qt::Key_F2 || code == Qt::Key_Insert ||
            (control && (code == Qt::Key_Up || code == Qt::Key_Down))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CListBoxEditor::changeEvent(QEvent* event) {
    // Refreshes the buttons from the current row when the widget is enabled or disabled.
    if (event->type() == QEvent::EnabledChange)
        UpdateButtons();
    QWidget::changeEvent(event);
}
