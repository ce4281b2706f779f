// CRecordGrid: the editors' data grid, a table view over an editable recordset
// (platform/data/KeysetRecordset.h), one line per row in the recordset's order and,
// when adding is allowed, the empty new-row line below the last row.
//
// Columns are described by GridColumn: bound to a field (shown and edited as text),
// unbound (a fixed text), a check box over a Boolean field, a button, or a bound
// field with value items (the cell shows the item's text for the stored value and
// edits through a drop-down of the texts, the row's own choice of them where the
// column says so; the value is what is stored; a value no item holds shows the
// drop-down with nothing chosen, so that any item chosen is a change).
//
// Events, as signals delivered at once (cancel and response may be changed by the
// handler):
//   Change             every keystroke in a cell editor;
//   BeforeColEdit      before a cell editor opens (cancel: no editor);
//   BeforeColUpdate    before an edited cell goes into the row (cancel: it does not);
//   BeforeInsert       the first edit of the new-row line (cancel: no new row);
//   OnAddNew           the new row was begun (its fields may be set now);
//   BeforeUpdate       before a changed row is written, when the row is left or the
//                      grid is told to Update (cancel: nothing is written, the row
//                      stays changed and current);
//   AfterUpdate        after a row was written; AfterInsert after a new one;
//   BeforeDelete       before the current row is deleted (cancel: it stays);
//   AfterDelete        after it was deleted;
//   Error              a write failed: the data error code (GridDataError) and a
//                      response, 1 on entry: the grid shows its own message unless
//                      the handler sets it to 0;
//   ButtonClick        a click on a button cell, after its row became current;
//   BeforeRowColChange before the current row is left for another (cancel: it
//                      stays current);
//   RowColChange       the current cell moved: the row left (its bookmark, a null
//                      value when there was none) and the column left. It comes
//                      too when another row came under the cursor without a move
//                      (a delete, a requery, a new binding, a new row written in
//                      place) and, with a null row left, when the pending changes
//                      of the row were discarded, so that whatever shows the
//                      current row can show it again;
//   Click, DblClick    clicks in the cells.
// Escape in a cell editor discards what was typed in the cell; Escape with no
// editor open discards the pending changes of the row (a new row disappears).
//
// A cell opens for editing on a double click, on a key typed on it (the key goes
// into it), and on a click on the cell that is already current once the
// double-click interval has passed without a second click; a cell opened so
// shows its text selected. A key typed before that interval has passed opens the
// cell with the key, and the click then opens nothing more: whatever the timing
// of click and keys, the cell holds what was typed.
//
// Moving through the cells: Tab moves to the next cell and from the last column to
// the next row; Return does the same, so Return in the last column leaves the row.
// A row being added (the new-row line after the first edit) is written whenever
// the user leaves it: Return in its last column, Tab past its end, Down, a click on
// another row or below the rows, the focus going to another control of the window.
// It then moves up among the rows and an empty new-row line follows it. A row
// whose write is refused (BeforeUpdate cancels, or the database refuses it with its
// message) stays as typed, current, for correction; the key or click that would
// have left it does nothing more. Windows that close with rows of theirs being
// edited call StorePendingRow first and stay open when it answers false.
// A row that another program changed or deleted since it was read is never
// written over: the Error event comes with kGridErrorRowChanged, the grid drops
// the row's changes, so the row shows what is stored, and keeps it current; its
// message (unless the handler answers 0) says so and names, field by field, what
// is stored now and what was typed, for the user to take again.
// The row being edited or added is scrolled fully into view when a cell of it
// opens and when its write is refused; the caption, when there is one, takes
// its line above the column headers without hiding any of the rows.
//
// The rows the view reads to paint never wait for another program's lock on the
// database: a row that cannot be read then is shown blank and read again a moment
// later, until the lock is gone.
#pragma once

#include "platform/data/KeysetRecordset.h"

#include <QAbstractTableModel>
#include <QBasicTimer>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The data error codes of the Error event.
enum GridDataError : int {
    kGridErrorRowChanged = 32,      // the row changed or was deleted behind the grid
    kGridErrorRequired = -3702,     // a field that needs a value was left empty
    kGridErrorWrongType = -3701,    // a value the field cannot take
    kGridErrorReadOnly = -3035,     // the database does not take writes
    kGridErrorDuplicate = -1605,    // a value a unique index already holds
    kGridErrorOther = -1,
};
int GridDataErrorOf(RecordsetFailure failure);

// What a Delete of a record another program deleted since the grid showed it
// tells the user.
inline constexpr const char* kDeletedBehindText = "Another program deleted this record since it was shown here.";

enum class GridColumnKind { Bound, Unbound, CheckBox, Button };

struct GridValueItem {
    QVariant value;  // as stored (an integer identifier, a text)
    QString text;    // as shown
};

struct GridColumn {
    GridColumnKind kind = GridColumnKind::Bound;
    std::string field;         // Bound and CheckBox
    std::string caption;       // empty: the field's name
    int width = 0;             // pixels; 0: the view's default
    bool visible = true;
    bool locked = false;       // shown, never edited
    bool resizable = true;
    bool takesFocus = true;
    QColor background;         // invalid: the window colour
    Qt::Alignment alignment = Qt::AlignLeft;
    std::string text;          // Unbound and Button: the text the cell shows
    std::vector<GridValueItem> valueItems;
    // When set, the drop-down of a cell of row `row` (the new-row line: the
    // recordset's record count) offers only the value items this keeps, and the
    // one the cell holds; the cells still show every item's text.
    std::function<bool(int row, const GridValueItem& item)> offered;

    static GridColumn Bound(std::string field, std::string caption = {}, int width = 0);
    static GridColumn Hidden(std::string field);
    static GridColumn Button(std::string caption, std::string text);
};

class CRecordGrid;

class CRecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CRecordGridModel(CRecordGrid* grid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The stored (or pending) value of a cell, a null QVariant for NULL.
    QVariant Value(int row, int column) const;
    // The text a cell shows (value items translated, check boxes as "Yes"/"No").
    QString Text(int row, int column) const;

private:
    friend class CRecordGrid;
    const std::vector<QVariant>& RowValues(int row) const;
    void Forget() const { m_cache.clear(); }
    // Repainting while a statement of this program waits for another program's
    // lock, the connection is in the middle of that statement; and once a row the
    // view wanted found the lock, the view's other rows would too until the retry.
    bool MustNotRead() const;
    // A row could not be read for a lock: blank rows until the grid tries again.
    const std::vector<QVariant>& LockedOut(long fields) const;

    CRecordGrid* m_grid;
    // Rows other than the current one are read through a clone, so reading never
    // moves the recordset or touches its edit buffer.
    std::unique_ptr<CKeysetRecordset> m_reader;
    mutable std::unordered_map<int, std::vector<QVariant>> m_cache;
    mutable std::vector<QVariant> m_blank;   // a row not read for a lock
    mutable QTimer m_retry;                  // runs while rows are not read for a lock
};

class CRecordGrid : public QTableView {
    Q_OBJECT
public:
    explicit CRecordGrid(QWidget* parent = nullptr);
    ~CRecordGrid() override;
    using QTableView::edit;

    // Binds the grid to a recordset (null unbinds) with these columns (none: one
    // bound column per field). The grid shares the recordset with its owner.
    void SetRecordset(std::shared_ptr<CKeysetRecordset> recordset, std::vector<GridColumn> columns = {});
    const std::shared_ptr<CKeysetRecordset>& GetRecordset() const { return m_rs; }
    const std::vector<GridColumn>& GetColumns() const { return m_columns; }
    GridColumn& Column(int column) { return m_columns[static_cast<std::size_t>(column)]; }
    // Applies changed column settings and reads the rows again.
    void ReBind();
    // Runs the query again (Requery) and shows its rows, on the same row (by its
    // key) where it exists; when another program deleted it, no row is current
    // (Row() is -1, the recordset stands before its first row) until the user
    // chooses one.
    HRESULT Requery();

    // Where the grid learns how many characters the column of a bound field keeps
    // (0: no limit); the cell editor of a field stops there (widgets/TextLimit.h).
    using ColumnWidthOf = std::size_t (*)(std::string_view table, std::string_view column);
    void SetColumnWidths(ColumnWidthOf widthOf) { m_widthOf = widthOf; }

    void SetAllowAddNew(bool allow);
    void SetAllowDelete(bool allow) { m_allowDelete = allow; }
    void SetAllowUpdate(bool allow) { m_allowUpdate = allow; }
    bool GetAllowAddNew() const { return m_allowAddNew; }
    // The caption shown above the column headers (empty: none) and printed.
    void SetCaption(std::string caption);
    const std::string& GetCaption() const { return m_caption; }

    // The current row (the new-row line is GetRecordCount()); -1 with none.
    int Row() const;
    int Col() const;
    // Moves to a row (it writes a changed row first, as leaving it does).
    bool SetRow(int row);
    bool MoveFirst() { return SetRow(0); }
    bool MovePrevious() { return SetRow(std::max(Row() - 1, 0)); }
    bool MoveNext() { return SetRow(std::min(Row() + 1, LastRow())); }
    bool MoveLast() { return SetRow(LastRow()); }
    int LastRow() const;

    // Whether the current row has changes not yet written (DataChanged).
    bool IsDataChanged() const;
    // How a changed row goes into the database: by default the recordset's Update.
    // A writer that refuses the row says why in `failure` (None: the recordset's
    // own reason) and returns the failure with its error record.
    using RowWriter = std::function<HRESULT(CKeysetRecordset& recordset, RecordsetFailure& failure)>;
    void SetRowWriter(RowWriter writer) { m_writer = std::move(writer); }
    // How the current row is deleted: by default the recordset's Delete. A deleter
    // that takes the rows naming it as well does so in the same transaction.
    using RowDeleter = std::function<HRESULT(CKeysetRecordset& recordset)>;
    void SetRowDeleter(RowDeleter deleter) { m_deleter = std::move(deleter); }

    // Writes the pending cell and row now; false when it was cancelled or failed.
    bool Update();
    // Writes the pending cell and row, as leaving the row does; true when nothing is
    // left pending (written, or dropped by an event handler), false when the row
    // stays changed for correction.
    bool StorePendingRow();
    // Drops the pending cell and row changes (DataChanged = False).
    void DiscardChanges();
    // Deletes the current row after BeforeDelete; false when cancelled or failed.
    bool DeleteRow();
    // Sets a field of the current row as the pages of a form do; the row is then
    // changed until it is written.
    HRESULT SetCellValue(const std::string& field, const VARIANT& value);

    // The rows selected as whole rows (for printing the selection), ascending.
    std::vector<int> SelectedRows() const;
    CRecordGridModel* Model() const { return m_model; }
    // The open cell editor (a line edit or a drop-down), null when none is open.
    QWidget* CellEditor() const { return m_editor; }

signals:
    void Change();
    void BeforeColEdit(int column, bool* cancel);
    void BeforeColUpdate(int column, const QVariant& oldValue, bool* cancel);
    void BeforeInsert(bool* cancel);
    void OnAddNew();
    void BeforeUpdate(bool* cancel);
    void AfterUpdate();
    void AfterInsert();
    void BeforeDelete(bool* cancel);
    void AfterDelete();
    void Error(int dataError, int* response);
    void ButtonClick(int column);
    void BeforeRowColChange(bool* cancel);
    void RowColChange(const QVariant& lastRow, int lastColumn);
    void Click();
    void DblClick();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    friend class CRecordGridModel;
    friend class CRecordGridDelegate;

    long FieldOf(int column) const;
    bool OnNewLine(int row) const;
    // Begins the new row on the first edit of the new-row line; false when refused.
    bool BeginInsert();
    // Puts what the open cell editor holds into the row and closes it.
    void CommitEditor();
    // Writes the changed row: BeforeUpdate, Update, AfterUpdate (and AfterInsert).
    // `inPlace`: the cursor stays, so a new row written comes under it as a row.
    bool CommitRow(bool inPlace = false);
    // Scrolls the row being edited or added (kept after a refused write) into view.
    void ShowPendingRow();
    // The first and last columns the cursor stops in, and the next after `column`.
    int FirstStopColumn() const;
    int LastStopColumn() const;
    int NextStopColumn(int column) const;
    // Return: the next cell of the row, or from the last column the next row.
    void OnReturn();
    // The focus went from `old` to `now`: a row being added is left.
    void OnFocusChanged(QWidget* old, QWidget* now);
    bool Holds(const QWidget* widget) const;
    // Tells of another row under the cursor (always when `always`); see RowColChange.
    void AnnounceRow(bool always = false);
    std::int64_t CurrentKey() const;
    // Says why a write failed (Error, then the message); true when the row's
    // changes were dropped because another program changed or deleted the row.
    bool ReportFailure(HRESULT hr, RecordsetFailure failure = RecordsetFailure::None);
    // The message for changes another program's change or delete of the row made
    // void: what is stored now and what was typed, field by field.
    std::string ChangedBehindText(RecordsetFailure failure) const;
    // Reads which rows the table holds now (another program deleted the current
    // one) and keeps the cursor on the row number, or the last row.
    void ShowStoredRows();
    void ApplyColumns();
    // Reads the rows again and places the cursor (none with `noCurrentRow`, the
    // recordset then before its first row); see RowColChange.
    void BindRows(bool announceAlways, bool noCurrentRow = false);
    void RowsChanged();
    void OnCellTyped();
    void OnButton(const QModelIndex& index);
    bool WriteCell(int column, const QVariant& value);

    std::shared_ptr<CKeysetRecordset> m_rs;
    RowWriter m_writer;
    RowDeleter m_deleter;
    ColumnWidthOf m_widthOf = nullptr;
    std::vector<GridColumn> m_columns;
    std::vector<long> m_fields;
    CRecordGridModel* m_model;
    QPointer<QWidget> m_editor;     // the open cell editor
    bool m_allowAddNew = true;
    bool m_allowDelete = true;
    bool m_allowUpdate = true;
    bool m_moving = false;          // the grid moves the current cell itself
    bool m_addingRow = false;       // the new-row line holds a begun row
    std::string m_caption;
    QLabel* m_captionLabel;
    // The watch on the application's focus changes: cut first in the destructor,
    // since the base classes' destructors move the focus while this grid is half gone.
    QMetaObject::Connection m_focusWatch;
    int m_shownCount = 0;           // rows the model reported last
    std::int64_t m_shownKey = 0;    // the row last announced as current (0: none, or a new row)
    bool m_leaveRefused = false;    // a key meant to leave the row found it refused
    bool m_droppedBehind = false;   // the row's changes were dropped for another program's; not yet announced
    QBasicTimer m_clickEdit;        // a click on the current cell opens it when this runs out
};
