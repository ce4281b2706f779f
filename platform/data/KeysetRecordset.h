// CKeysetRecordset: the rows of a query held by their keys, for the editors' grids.
// Open runs the query once and keeps the keys of its rows in the query's order;
// the values of a row are read from its table by key when the recordset stands on
// it, so a row changed by anyone shows its stored values, and other programs can
// write while the recordset is open (it holds no lock between calls).
//
// What it stands on: every field of the query that comes from a table column must
// come from one table, and the query must deliver that table's integer primary key
// (the "IID" of "SELECT * FROM tblITEM ORDER BY ItemName"). Fields are read by name
// (any letter case) or position, as the variant kinds of Recordset.h.
//
// Positions: BOF before the first row, EOF past the last; an empty recordset is
// both. Moving never skips a pending edit: a move with an edited row first writes
// it (Update); when that fails the move fails and the recordset stays.
//
// Editing: SetFieldValue fills the edit buffer of the current row (or of the row
// AddNew began); reads of the row see the buffer. Update writes the buffer in place
// - UPDATE of the changed columns, only when they still hold the values read, or
// INSERT of a new row, whose key then is GetKey() (the value its key column holds,
// read back from the row written; a table that gives the row none refuses the
// write) and which joins the end of the rows. CancelUpdate drops the buffer; Delete removes the current row and stands
// on the row that took its place (EOF after the last). UpdateBatch writes what is
// pending, as Update does. Requery runs the query again and stays on the current
// key where it still exists, else on the first row.
//
// Clone gives an independent position (and filter) over the same rows: rows added
// or deleted through one are seen by the other. A filter is a column, an operator
// and a value bound as a parameter; text compares without regard to letter case,
// and a prefix search matches the start of the text with '%' and '_' taken as they
// are. Bookmarks are the rows' keys.
//
// The recordset shares ownership of its connection, so it keeps working after the
// data source or session it was opened on is closed or opened on another file.
//
// Failures come back as the data layer's codes with one error record; a write that
// fails also says why in GetLastFailure, which the grids turn into their own codes:
// a unique index, a required field left empty, a value the column cannot take, a
// read-only file, the row changed or deleted behind the recordset. The edit buffer
// and the table are then as before the write. The reason stands until the next
// Update or Delete, until CancelUpdate drops it with the buffer, or until a value
// is set or a new row begun (SetFieldValue, AddNew): a caller's step of its own
// that fails before the recordset writes is never told as an earlier write's
// failure.
#pragma once

#include "platform/base/Result.h"
#include "platform/com/Variant.h"
#include "platform/data/Connection.h"
#include "platform/data/DBValue.h"
#include "platform/data/Recordset.h"  // the recordsets' codes
#include "platform/data/RecordsetFields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSession;

// A bookmark of no row of the recordset.
constexpr HRESULT DB_E_BADBOOKMARK = MakeHResult(0x80040E0Eu);

enum class RecordsetFailure {
    None,
    UniqueIndex,    // a value a unique index already holds
    RequiredField,  // an empty (NULL) value in a column that needs one
    WrongType,      // a value the column does not take (kind, width, range)
    ReadOnly,       // the file or connection does not take writes
    RowChanged,     // another writer changed the row since it was read
    RowDeleted,     // the row is no longer in its table
    Other,
};

class CKeysetRecordset : public IRecordsetFields {
public:
    enum class EditMode { None, InProgress, Add };
    enum class FilterOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Prefix };

    CKeysetRecordset();
    ~CKeysetRecordset() override;
    CKeysetRecordset(const CKeysetRecordset&) = delete;
    CKeysetRecordset& operator=(const CKeysetRecordset&) = delete;

    // Runs `sql` (its '?' take `params`) and stands on the first row.
    HRESULT Open(const CSession& session, std::string sql, std::vector<CDBValue> params = {});
    void Close();
    bool IsOpen() const { return m_rows != nullptr; }

    // The shape: fields in query order, the table written and its key column.
    long GetFieldCount() const;
    std::string GetFieldName(long index) const;
    long GetFieldIndex(const std::string& name) const;  // -1 when none
    // The kind the field's declared type gives its values (VT_EMPTY: as stored).
    VARTYPE GetFieldKind(long index) const;
    const std::string& GetTable() const;
    const std::string& GetKeyColumn() const;

    // Rows and position (0-based; -1 at BOF or EOF, or on a row being added).
    long GetRecordCount() const;
    long GetAbsolutePosition() const;
    bool IsBOF() const;
    bool IsEOF() const;
    HRESULT MoveFirst();
    HRESULT MoveLast();
    HRESULT MoveNext();
    HRESULT MovePrevious();
    // To row `index`; index == GetRecordCount() goes to EOF, -1 to BOF.
    HRESULT MoveTo(long index);

    // The current row's key; 0 without one (EOF, BOF, a row being added).
    std::int64_t GetKey() const;
    std::optional<std::int64_t> GetBookmark() const;
    HRESULT SetBookmark(std::int64_t bookmark);
    // The key of row `index` without moving; 0 when there is none.
    std::int64_t GetKeyAt(long index) const;

    HRESULT GetFieldValue(const std::string& name, VARIANT* value) const override;
    HRESULT GetFieldValue(long index, VARIANT* value) const;

    EditMode GetEditMode() const { return m_editMode; }
    // Whether the field has a value in the edit buffer.
    bool IsFieldChanged(long index) const;
    HRESULT SetFieldValue(const std::string& name, const VARIANT& value);
    HRESULT SetFieldValue(long index, const VARIANT& value);
    HRESULT SetFieldValue(long index, CDBValue value);
    // Replaces the field's bytes (a binary column) in the edit buffer.
    HRESULT AppendChunk(const std::string& name, const std::vector<std::uint8_t>& bytes);
    HRESULT AddNew();
    HRESULT Update();
    HRESULT CancelUpdate();
    HRESULT UpdateBatch();
    HRESULT Delete();
    HRESULT Requery();
    RecordsetFailure GetLastFailure() const { return m_lastFailure; }

    // `out` becomes an independent recordset over the same rows, on its first row.
    HRESULT Clone(CKeysetRecordset& out) const;

    // Keeps the rows whose `column` compares with `value` by `op`, in their order,
    // and stands on the first of them.
    HRESULT SetFilter(const std::string& column, FilterOp op, const CDBValue& value);
    HRESULT ClearFilter();
    bool IsFiltered() const { return m_view != nullptr; }

private:
    struct Rows;

    const std::vector<std::int64_t>& Keys() const;
    void Sync() const;
    HRESULT Place(long pos);
    HRESULT EnsureRow() const;
    HRESULT CheckOpen() const;
    // CheckOpen, then Update when the row is being edited.
    HRESULT WritePending();
    HRESULT FieldByName(const std::string& name, long& index) const;
    HRESULT WriteRow();
    // Runs the INSERT or UPDATE of WriteRow; an INSERT's RETURNING key in `returned`
    // (none: NULL, the row then taken back and the write failed).
    HRESULT InsertOrUpdate(const std::string& sql, const std::vector<const CDBValue*>& params,
                           const std::vector<std::size_t>& changed, std::optional<std::int64_t>& returned);
    HRESULT FailWrite(int rc, const std::string& sql);
    HRESULT FailRow(RecordsetFailure failure, HRESULT hr, const std::string& why);
    std::shared_ptr<Rows> m_rows;
    std::unique_ptr<std::vector<std::int64_t>> m_view;  // the filtered keys; null: all
    // The position; mutable because a read may find the rows changed by a clone.
    mutable long m_pos = -1;
    mutable std::int64_t m_key = 0;
    mutable std::uint64_t m_seen = 0;
    mutable std::vector<CDBValue> m_row;
    mutable bool m_rowLoaded = false;
    mutable bool m_rowGone = false;
    EditMode m_editMode = EditMode::None;
    std::vector<std::optional<CDBValue>> m_edit;
    long m_posBeforeAdd = -1;
    RecordsetFailure m_lastFailure = RecordsetFailure::None;
};
