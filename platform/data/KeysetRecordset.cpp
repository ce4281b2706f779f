/*
 * A recordset that holds the keys of a query's rows instead of the rows themselves. Open runs the
 * query once through Rows::Load, which learns the result's columns, finds the one table they come
 * from and its integer key column, and keeps the keys in the query's order. Each field read goes
 * back to the table by key through one prepared statement, so a row shows what is stored now, and
 * a row removed since shows as deleted. Clones share one Rows object, and its generation counter
 * tells each recordset, through Sync, to find its current key again. Edits collect in a per-field
 * buffer until Update writes one INSERT or one optimistic UPDATE; a filter is a second key list
 * kept in the shared order.
 */
#include "platform/data/KeysetRecordset.h"

#include "platform/base/Strings.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/ResultMap.h"
#include "platform/data/Session.h"
#include "platform/data/SqlFunctions.h"
#include "platform/data/StoredValue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace {

// An identifier as SQL reads it whatever it is (a column named References).
std::string Quote(const std::string& name) {
    // Each '"' inside the name is doubled, so a"b becomes "a""b" and cannot end the quoted
    // identifier early.
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// A statement finalized when it goes out of scope.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement() = default;
    // Copies are deleted because two owners of one handle would finalize it twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Errors reported through Fail name IID_IRowset as their interface; the command and write paths
// report with their own interface instead.
HRESULT Fail(HRESULT hr, const std::string& what) {
    return ReportDataError(hr, IID_IRowset, what);
}

// Turns the connection's extended SQLite code into the reason a caller reads from m_lastFailure.
// Exact extended codes are matched first, and anything unmatched falls through to the checks
// below.
RecordsetFailure FailureOf(int extended) {
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return RecordsetFailure::UniqueIndex;
    case SQLITE_CONSTRAINT_NOTNULL: return RecordsetFailure::RequiredField;
    case SQLITE_CONSTRAINT_CHECK:
    case SQLITE_CONSTRAINT_DATATYPE:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH: return RecordsetFailure::WrongType;
    default: break;
    }
    // Only the low byte is compared, so every SQLITE_READONLY_* variant counts as ReadOnly.
    if ((extended & 0xFF) == SQLITE_READONLY)
        return RecordsetFailure::ReadOnly;
    return RecordsetFailure::Other;
}

// The '%' and '_' of a text taken as they are in LIKE ... ESCAPE '\'.
std::string EscapeLike(const std::string& text) {
    // The backslash is escaped as well, so a text ending in '\' cannot escape the '%' a caller
    // appends. For example, 50%_x becomes 50\%\_x.
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// The state a recordset shares with its clones. names, origins and declared run in parallel by
// field index. generation starts at 1 and is bumped by each Load, add and delete, so any recordset
// whose m_seen differs knows the key list moved.
struct CKeysetRecordset::Rows {
    std::shared_ptr<CConnection> connection;
    std::string sql;
    std::vector<CDBValue> params;
    std::string table;
    std::string keyColumn;
    std::vector<std::string> names;    // as the query names them
    std::vector<std::string> origins;  // the table's column, empty for an expression
    std::vector<VARTYPE> declared;
    std::vector<std::int64_t> keys;
    std::uint64_t generation = 1;
    // Prepared on the first Load and reused for every Read after that, as long as this Rows lives.
    sqlite3_stmt* readRow = nullptr;   // the row's fields by key

    Rows() = default;
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    ~Rows() { sqlite3_finalize(readRow); }
    sqlite3* Db() const { return connection->Handle(); }

    // On failure the error record carries the statement text that failed to prepare.
    HRESULT Prepare(sqlite3_stmt** out, const std::string& text) const {
        const int rc = sqlite3_prepare_v2(Db(), text.c_str(), static_cast<int>(text.size()), out, nullptr);
        if (rc != SQLITE_OK)
            return ReportSqliteError(Db(), rc, IID_IRowset, text);
        return S_OK;
    }

    // Runs the query: shape (first run) and keys.
    HRESULT Load(bool shape) {
        Statement q;
        HRESULT hr = Prepare(&q.stmt, sql);
        if (FAILED(hr))
            return hr;
        // A text that is empty or holds only comments prepares with SQLITE_OK and gives no
        // statement.
        if (q.stmt == nullptr)
            return ReportDataError(DB_E_NOCOMMAND, IID_ICommand, "The recordset has no statement.");
        // The counts must match exactly. For a statement with two parameters, one value gives
        // DB_E_PARAMNOTOPTIONAL and three give DB_E_BADORDINAL.
        const auto wanted = static_cast<std::size_t>(sqlite3_bind_parameter_count(q.stmt));
        if (params.size() != wanted)
            return ReportDataError(params.size() < wanted ? DB_E_PARAMNOTOPTIONAL : DB_E_BADORDINAL, IID_ICommand,
                                   "The statement takes " + std::to_string(wanted) + " parameters (" + sql + ")");
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int rc = BindDBValue(q.stmt, static_cast<int>(i + 1), params[i]);
            if (rc != SQLITE_OK)
                return ReportSqliteError(Db(), rc, IID_ICommand, sql);
        }
        // Table and origin names are both non-null only for a column read straight from a table;
        // an expression has neither.
        const int columns = sqlite3_column_count(q.stmt);
        int keyField = -1;
        for (int c = 0; c < columns; ++c) {
            const char* t = sqlite3_column_table_name(q.stmt, c);
            const char* o = sqlite3_column_origin_name(q.stmt, c);
            if (shape) {
                const char* name = sqlite3_column_name(q.stmt, c);
                names.emplace_back(name ? name : "");
                origins.emplace_back(t && o ? o : "");
                declared.push_back(KindOfDeclaredType(sqlite3_column_decltype(q.stmt, c)));
                // Every table column of the result must come from one table. The first such column
                // names it, and a column from a second table refuses the query.
                if (t && o) {
                    if (table.empty())
                        table = t;
                    else if (table != t)
                        return ReportDataError(DB_E_NOTSUPPORTED, IID_IRowset,
                                               "The rows of a recordset come from one table (" + sql + ")");
                }
            }
            // On a reload, the key column learned on the first run is found again by its origin
            // name, ignoring case.
            if (t && o && !keyColumn.empty() && EqualsNoCase(o, keyColumn))
                keyField = c;
            // On the first run, the first table column that the metadata marks as part of the
            // primary key and declares INTEGER becomes the key. Once a key field is found, later
            // columns are not checked.
            if (shape && t && o && keyField < 0) {
                const char* type = nullptr;
                int primary = 0;
                if (sqlite3_table_column_metadata(Db(), sqlite3_column_database_name(q.stmt, c), t, o, &type,
                                                  nullptr, nullptr, &primary, nullptr) == SQLITE_OK &&
                    primary && type && EqualsNoCase(type, "INTEGER")) {
                    keyColumn = o;
                    keyField = c;
                }
            }
        }
        // Without an integer key no row could be read back, so the query is refused.
        if (keyField < 0)
            return ReportDataError(DB_E_NOTSUPPORTED, IID_IRowset,
                                   "The recordset needs the integer key of its table (" + sql + ")");
        // The keys alone, in the query's order: SQLite flattens the query into one
        // that reads no other column (an index on the order can serve it). When the
        // key's name is not unique in the result, the query itself runs.
        Statement narrow;
        sqlite3_stmt* run = q.stmt;
        int runField = keyField;
        const std::string& keyName = names[static_cast<std::size_t>(keyField)];
        // The key is read through the query by its result name, which works only when no other
        // field shares that name. For example, SELECT id, name FROM t ORDER BY name becomes SELECT
        // "id" FROM (SELECT id, name FROM t ORDER BY name\n).
        if (std::count_if(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, keyName); }) ==
            1) {
            std::string body = sql;
            // Trailing ';' and whitespace are cut so the wrapped text is one statement. The
            // newline before ')' keeps a trailing -- comment from swallowing the closing
            // parenthesis.
            while (!body.empty() && (body.back() == ';' || std::isspace(static_cast<unsigned char>(body.back()))))
                body.pop_back();
            const std::string text = "SELECT " + Quote(keyName) + " FROM (" + body + "\n)";
            // If the wrapped query fails to prepare or bind, the original query runs instead and
            // no error is reported.
            if (sqlite3_prepare_v2(Db(), text.c_str(), static_cast<int>(text.size()), &narrow.stmt, nullptr) ==
                    SQLITE_OK &&
                narrow.stmt != nullptr) {
                bool bound = true;
                for (std::size_t i = 0; i < params.size(); ++i)
                    bound = bound && BindDBValue(narrow.stmt, static_cast<int>(i + 1), params[i]) == SQLITE_OK;
                if (bound) {
                    run = narrow.stmt;
                    runField = 0;
                }
            }
        }
        std::vector<std::int64_t> found;
        for (;;) {
            const int rc = sqlite3_step(run);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                return ReportSqliteError(Db(), rc, IID_IRowset, sql);
            // One call for the column, not one for its kind and one for its value: a
            // grid's keys are tens of thousands.
            sqlite3_value* key = sqlite3_column_value(run, runField);
            // A key that is not an integer (NULL) is skipped, so such a row never enters the key
            // list.
            if (sqlite3_value_type(key) == SQLITE_INTEGER)
                found.push_back(sqlite3_value_int64(key));
        }
        // Fields follow the query's order, with NULL for an expression, so field i of a read row
        // matches field i of the result. For example, origins {id, "", name} give SELECT "id",
        // NULL, "name" FROM "t" WHERE "id" = ?.
        if (readRow == nullptr) {
            std::string text = "SELECT ";
            for (std::size_t c = 0; c < origins.size(); ++c)
                text += (c ? ", " : "") + (origins[c].empty() ? std::string("NULL") : Quote(origins[c]));
            text += " FROM " + Quote(table) + " WHERE " + Quote(keyColumn) + " = ?";
            hr = Prepare(&readRow, text);
            if (FAILED(hr))
                return hr;
        }
        // The key list and generation change only after the whole query has run; any failure above
        // leaves them as they were.
        keys = std::move(found);
        ++generation;
        return S_OK;
    }

    // Reads the row with `key`: false (no error) when it is gone.
    HRESULT Read(std::int64_t key, std::vector<CDBValue>& out, bool& gone) const {
        // Reset before binding, since a parameter cannot be bound while the statement is still
        // mid-step.
        sqlite3_reset(readRow);
        sqlite3_bind_int64(readRow, 1, key);
        const int rc = sqlite3_step(readRow);
        gone = rc != SQLITE_ROW;
        HRESULT hr = S_OK;
        if (rc == SQLITE_ROW) {
            out.clear();
            for (int c = 0; c < static_cast<int>(origins.size()); ++c)
                out.push_back(DBValueFromColumn(readRow, c));
        } else if (rc != SQLITE_DONE) {
            hr = ReportSqliteError(Db(), rc, IID_IRowset, "reading a row of " + table);
        }
        sqlite3_reset(readRow);  // holds no lock between calls
        return hr;
    }
};

CKeysetRecordset::CKeysetRecordset() = default;

CKeysetRecordset::~CKeysetRecordset() = default;

// Drops only this recordset's share of the rows; clones keep theirs.
void CKeysetRecordset::Close() {
    m_rows.reset();
    m_view.reset();
    m_pos = -1;
    m_key = 0;
    m_row.clear();
    m_rowLoaded = m_rowGone = false;
    m_editMode = EditMode::None;
    m_edit.clear();
    m_lastFailure = RecordsetFailure::None;
}

// Close runs first, so a failed Open leaves a closed recordset. m_rows is taken only after Load
// succeeds. m_seen copies the generation Load just bumped, so Sync has nothing to redo.
HRESULT CKeysetRecordset::Open(const CSession& session, std::string sql, std::vector<CDBValue> params) {
    Close();
    if (!session.IsOpen())
        return Fail(E_UNEXPECTED, "The session is not open.");
    auto rows = std::make_shared<Rows>();
    rows->connection = session.Connection();
    rows->sql = std::move(sql);
    rows->params = std::move(params);
    const HRESULT hr = rows->Load(true);
    if (FAILED(hr))
        return hr;
    m_rows = std::move(rows);
    m_seen = m_rows->generation;
    m_edit.assign(m_rows->names.size(), std::nullopt);
    // With no rows, Place(0) gives position 0 of 0 keys, which reads as both BOF and EOF.
    return Place(0);
}

// A pending edit is written before the recordset moves, requeries, filters or adds. If that write
// fails, the caller's step is not taken and the edit stays in the buffer.
HRESULT CKeysetRecordset::WritePending() {
    HRESULT hr = CheckOpen();
    if (SUCCEEDED(hr) && m_editMode != EditMode::None)
        hr = Update();
    return hr;
}

HRESULT CKeysetRecordset::FieldByName(const std::string& name, long& index) const {
    HRESULT hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    index = GetFieldIndex(name);
    if (index < 0)
        return Fail(ADO_E_ITEMNOTFOUND, "The recordset has no field named " + name + ".");
    return S_OK;
}

HRESULT CKeysetRecordset::CheckOpen() const {
    if (!m_rows)
        return Fail(ADO_E_OBJECTCLOSED, "The recordset is not open.");
    return S_OK;
}

// The filter's list when a filter is set, otherwise the shared list.
const std::vector<std::int64_t>& CKeysetRecordset::Keys() const {
    return m_view ? *m_view : m_rows->keys;
}

// After a clone added or deleted rows the position follows the current key.
void CKeysetRecordset::Sync() const {
    // m_pos and m_key change here inside a const method, so every const reader sees the position
    // as it stands now.
    if (!m_rows || m_seen == m_rows->generation)
        return;
    m_seen = m_rows->generation;
    const auto& keys = Keys();
    const auto count = static_cast<long>(keys.size());
    if (m_pos >= 0 && m_pos < count && keys[static_cast<std::size_t>(m_pos)] == m_key)
        return;
    if (m_pos < 0)
        return;
    const auto it = std::find(keys.begin(), keys.end(), m_key);
    if (it != keys.end()) {
        m_pos = static_cast<long>(it - keys.begin());
        return;
    }
    // When the current key is gone, the position keeps its index, clamped to the count, and takes
    // the key now there. For example, at index 1 of keys {5,7,9}, a clone deleting 7 leaves keys
    // {5,9}, so the recordset now stands on 9.
    m_pos = std::min(m_pos, count);
    m_key = m_pos < count ? keys[static_cast<std::size_t>(m_pos)] : 0;
    m_rowLoaded = false;
}

// -1 is BOF and the key count is EOF. With 3 keys, Place(5) gives 3 and Place(-4) gives -1. Off
// the rows, the key is 0.
HRESULT CKeysetRecordset::Place(long pos) {
    const auto count = static_cast<long>(Keys().size());
    m_pos = std::clamp(pos, -1L, count);
    m_key = m_pos >= 0 && m_pos < count ? Keys()[static_cast<std::size_t>(m_pos)] : 0;
    m_rowLoaded = false;
    m_rowGone = false;
    m_seen = m_rows->generation;
    ClearErrorInfo();
    return S_OK;
}

// Reads lazily and caches. The read stands until a move, an Update, a CancelUpdate or Sync clears
// m_rowLoaded, and a row found gone stays gone until then.
HRESULT CKeysetRecordset::EnsureRow() const {
    Sync();
    if (m_pos < 0 || m_pos >= static_cast<long>(Keys().size()))
        return Fail(ADO_E_NOCURRENTRECORD, "The recordset has no current row.");
    if (!m_rowLoaded) {
        const HRESULT hr = m_rows->Read(m_key, m_row, m_rowGone);
        if (FAILED(hr))
            return hr;
        m_rowLoaded = true;
    }
    if (m_rowGone)
        return Fail(DB_E_DELETEDROW, "The row was deleted.");
    return S_OK;
}

long CKeysetRecordset::GetFieldCount() const {
    return m_rows ? static_cast<long>(m_rows->names.size()) : 0;
}

std::string CKeysetRecordset::GetFieldName(long index) const {
    if (index < 0 || index >= GetFieldCount())
        return std::string();
    return m_rows->names[static_cast<std::size_t>(index)];
}

// Names match ignoring case, and the first match wins when two fields share a name.
long CKeysetRecordset::GetFieldIndex(const std::string& name) const {
    for (long i = 0; i < GetFieldCount(); ++i)
        if (EqualsNoCase(m_rows->names[static_cast<std::size_t>(i)], name))
            return i;
    return -1;
}

// The kind comes from the column's declared type, not from the value a row holds.
VARTYPE CKeysetRecordset::GetFieldKind(long index) const {
    if (index < 0 || index >= GetFieldCount())
        return VT_EMPTY;
    return m_rows->declared[static_cast<std::size_t>(index)];
}

const std::string& CKeysetRecordset::GetTable() const {
    // A function-local static lets a closed recordset still return a reference.
    static const std::string none;
    return m_rows ? m_rows->table : none;
}

const std::string& CKeysetRecordset::GetKeyColumn() const {
    static const std::string none;
    return m_rows ? m_rows->keyColumn : none;
}

long CKeysetRecordset::GetRecordCount() const {
    if (!m_rows)
        return -1;
    Sync();
    return static_cast<long>(Keys().size());
}

long CKeysetRecordset::GetAbsolutePosition() const {
    // While adding, the new row has no position yet.
    if (!m_rows || m_editMode == EditMode::Add)
        return -1;
    Sync();
    return m_pos >= 0 && m_pos < static_cast<long>(Keys().size()) ? m_pos : -1;
}

bool CKeysetRecordset::IsBOF() const {
    if (!m_rows)
        return true;
    Sync();
    // During AddNew the recordset is neither BOF nor EOF.
    return m_editMode != EditMode::Add && (m_pos < 0 || Keys().empty());
}

bool CKeysetRecordset::IsEOF() const {
    if (!m_rows)
        return true;
    Sync();
    return m_editMode != EditMode::Add && m_pos >= static_cast<long>(Keys().size());
}

HRESULT CKeysetRecordset::MoveTo(long index) {
    HRESULT hr = WritePending();
    if (FAILED(hr))
        return hr;
    Sync();
    return Place(index);
}

HRESULT CKeysetRecordset::MoveFirst() { return MoveTo(0); }

HRESULT CKeysetRecordset::MoveLast() {
    if (!m_rows)
        return CheckOpen();
    // With no keys this moves to index 0, which is EOF.
    return MoveTo(static_cast<long>(Keys().size()) - 1 < 0 ? 0 : static_cast<long>(Keys().size()) - 1);
}

HRESULT CKeysetRecordset::MoveNext() {
    if (!m_rows)
        return CheckOpen();
    Sync();
    if (m_editMode != EditMode::Add && m_pos >= static_cast<long>(Keys().size()))
        return Fail(ADO_E_NOCURRENTRECORD, "The recordset is past its last row.");
    // The target is computed before MoveTo writes the pending new row. With n keys, index n is
    // where that row lands once it is appended, so MoveNext from AddNew goes to the new row.
    return MoveTo(m_editMode == EditMode::Add ? static_cast<long>(Keys().size()) : m_pos + 1);
}

HRESULT CKeysetRecordset::MovePrevious() {
    if (!m_rows)
        return CheckOpen();
    Sync();
    if (m_editMode != EditMode::Add && m_pos < 0)
        return Fail(ADO_E_NOCURRENTRECORD, "The recordset is before its first row.");
    // From AddNew this goes to the last row that was there before the new one.
    return MoveTo(m_editMode == EditMode::Add ? static_cast<long>(Keys().size()) - 1 : m_pos - 1);
}

std::int64_t CKeysetRecordset::GetKey() const {
    if (!m_rows || m_editMode == EditMode::Add)
        return 0;
    Sync();
    return m_key;
}

std::optional<std::int64_t> CKeysetRecordset::GetBookmark() const {
    const std::int64_t key = GetKey();
    // 0 is a valid rowid, so a key of 0 is a bookmark only while the recordset stands on a row.
    if (key == 0 && (IsBOF() || IsEOF() || m_editMode == EditMode::Add))
        return std::nullopt;
    return key;
}

HRESULT CKeysetRecordset::SetBookmark(std::int64_t bookmark) {
    HRESULT hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    Sync();
    const auto& keys = Keys();
    // Searches the visible keys, so a key the filter hides is a bad bookmark.
    const auto it = std::find(keys.begin(), keys.end(), bookmark);
    if (it == keys.end())
        return Fail(DB_E_BADBOOKMARK, "The recordset has no row with that bookmark.");
    return MoveTo(static_cast<long>(it - keys.begin()));
}

std::int64_t CKeysetRecordset::GetKeyAt(long index) const {
    if (!m_rows)
        return 0;
    Sync();
    const auto& keys = Keys();
    // Out of range gives 0, the same as a row whose key is 0.
    return index >= 0 && index < static_cast<long>(keys.size()) ? keys[static_cast<std::size_t>(index)] : 0;
}

HRESULT CKeysetRecordset::GetFieldValue(const std::string& name, VARIANT* value) const {
    long index = -1;
    const HRESULT hr = FieldByName(name, index);
    if (FAILED(hr))
        return hr;
    return GetFieldValue(index, value);
}

HRESULT CKeysetRecordset::GetFieldValue(long index, VARIANT* value) const {
    if (value == nullptr)
        return Fail(E_POINTER, "No variant to read the field into.");
    // Cleared first, so the caller's variant is empty on every failure below.
    HRESULT hr = VariantClear(value);
    if (FAILED(hr))
        return Fail(hr, "The variant to read the field into cannot be cleared.");
    hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    if (index < 0 || index >= GetFieldCount())
        return Fail(ADO_E_ITEMNOTFOUND, "The recordset has no field " + std::to_string(index) + ".");
    const auto i = static_cast<std::size_t>(index);
    const CDBValue* stored = nullptr;
    const CDBValue none;
    // A field set during an edit shows its buffered value. A field not set in a new row reads as
    // an empty value, and any other field is read from the stored row.
    if (m_editMode != EditMode::None && m_edit[i]) {
        stored = &*m_edit[i];
    } else if (m_editMode == EditMode::Add) {
        stored = &none;
    } else {
        hr = EnsureRow();
        if (FAILED(hr))
            return hr;
        stored = &m_row[i];
    }
    hr = VariantFromDBValue(*stored, m_rows->declared[i], value);
    if (FAILED(hr))
        return Fail(hr, "Field " + GetFieldName(index) + " cannot be read as a variant.");
    ClearErrorInfo();
    return S_OK;
}

bool CKeysetRecordset::IsFieldChanged(long index) const {
    return m_editMode != EditMode::None && index >= 0 && index < GetFieldCount() &&
           m_edit[static_cast<std::size_t>(index)].has_value();
}

HRESULT CKeysetRecordset::SetFieldValue(const std::string& name, const VARIANT& value) {
    long index = -1;
    const HRESULT hr = FieldByName(name, index);
    if (FAILED(hr))
        return hr;
    return SetFieldValue(index, value);
}

HRESULT CKeysetRecordset::SetFieldValue(long index, const VARIANT& value) {
    CDBValue stored;
    if (!DBValueFromVariant(value, stored))
        return Fail(DISP_E_TYPEMISMATCH, "A field cannot take a value of this kind.");
    return SetFieldValue(index, std::move(stored));
}

HRESULT CKeysetRecordset::SetFieldValue(long index, CDBValue value) {
    HRESULT hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    if (index < 0 || index >= GetFieldCount())
        return Fail(ADO_E_ITEMNOTFOUND, "The recordset has no field " + std::to_string(index) + ".");
    const auto i = static_cast<std::size_t>(index);
    // Only table columns can be written. An expression field has no column to write to.
    if (m_rows->origins[i].empty())
        return Fail(DB_E_ERRORSOCCURRED, "Field " + GetFieldName(index) + " is no column of " + m_rows->table + ".");
    // The first value set on a stored row starts the edit, and only while the row still exists.
    // The values read then are the ones Update's optimistic check compares against.
    if (m_editMode == EditMode::None) {
        hr = EnsureRow();
        if (FAILED(hr))
            return hr;
        m_editMode = EditMode::InProgress;
    }
    // During AddNew the key column may be given explicitly; a stored row's key is refused.
    if (m_editMode == EditMode::InProgress && EqualsNoCase(m_rows->origins[i], m_rows->keyColumn))
        return Fail(DB_E_ERRORSOCCURRED, "The key of a stored row cannot be changed.");
    m_edit[i] = std::move(value);
    // A value set is a write to come: a step of the caller's own that fails before
    // it is not told as the reason an earlier write failed.
    m_lastFailure = RecordsetFailure::None;
    ClearErrorInfo();
    return S_OK;
}

// Each call sets the field's whole value to these bytes through SetFieldValue.
HRESULT CKeysetRecordset::AppendChunk(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    long index = -1;
    const HRESULT hr = FieldByName(name, index);
    if (FAILED(hr))
        return hr;
    return SetFieldValue(index, CDBValue::Blob(bytes));
}

HRESULT CKeysetRecordset::AddNew() {
    HRESULT hr = WritePending();
    if (FAILED(hr))
        return hr;
    Sync();
    // Kept so CancelUpdate can return to where the recordset stood.
    m_posBeforeAdd = m_pos;
    m_editMode = EditMode::Add;
    m_edit.assign(m_rows->names.size(), std::nullopt);
    m_lastFailure = RecordsetFailure::None;
    ClearErrorInfo();
    return S_OK;
}

HRESULT CKeysetRecordset::CancelUpdate() {
    HRESULT hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    if (m_editMode == EditMode::Add)
        m_pos = m_posBeforeAdd;
    m_editMode = EditMode::None;
    m_edit.assign(m_rows->names.size(), std::nullopt);
    m_rowLoaded = false;
    // The write that failed goes with its buffer.
    m_lastFailure = RecordsetFailure::None;
    ClearErrorInfo();
    return S_OK;
}

HRESULT CKeysetRecordset::FailRow(RecordsetFailure failure, HRESULT hr, const std::string& why) {
    m_lastFailure = failure;
    return Fail(hr, why);
}

HRESULT CKeysetRecordset::FailWrite(int rc, const std::string& sql) {
    // The reason comes from the connection's last extended error code.
    m_lastFailure = FailureOf(sqlite3_extended_errcode(m_rows->Db()));
    return ReportSqliteError(m_rows->Db(), rc, IID_IRowsetChange, sql);
}

HRESULT CKeysetRecordset::Update() {
    HRESULT hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    // Cleared first, so m_lastFailure tells only of this write. On failure the buffer and edit
    // mode stay, and the caller can change values and retry or call CancelUpdate.
    m_lastFailure = RecordsetFailure::None;
    if (m_editMode == EditMode::None) {
        ClearErrorInfo();
        return S_OK;
    }
    hr = WriteRow();
    if (FAILED(hr))
        return hr;
    m_editMode = EditMode::None;
    m_edit.assign(m_rows->names.size(), std::nullopt);
    m_rowLoaded = false;
    ClearErrorInfo();
    return S_OK;
}

// Builds one statement from the changed fields. For a new row only the fields set are listed, so
// the others take their defaults. For example, setting name and qty gives INSERT INTO "t" ("name",
// "qty") VALUES (?, ?) RETURNING "id".
HRESULT CKeysetRecordset::WriteRow() {
    const Rows& rows = *m_rows;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < m_edit.size(); ++i)
        if (m_edit[i])
            changed.push_back(i);
    std::string sql;
    std::vector<const CDBValue*> params;
    if (m_editMode == EditMode::Add) {
        if (changed.empty()) {
            sql = "INSERT INTO " + Quote(rows.table) + " DEFAULT VALUES";
        } else {
            std::string names;
            std::string marks;
            for (std::size_t i : changed) {
                names += (names.empty() ? "" : ", ") + Quote(rows.origins[i]);
                marks += marks.empty() ? "?" : ", ?";
                params.push_back(&*m_edit[i]);
            }
            sql = "INSERT INTO " + Quote(rows.table) + " (" + names + ") VALUES (" + marks + ")";
        }
    } else {
        // A stored row with nothing changed needs no statement.
        if (changed.empty())
            return S_OK;
        HRESULT hr = EnsureRow();
        if (FAILED(hr))
            return FailRow(RecordsetFailure::RowDeleted, hr, "The row was deleted by another user.");
        std::string set;
        std::string same;
        for (std::size_t i : changed) {
            set += (set.empty() ? "" : ", ") + Quote(rows.origins[i]) + " = ?";
            params.push_back(&*m_edit[i]);
        }
        // With qty changed on a row, this gives UPDATE "t" SET "qty" = ? WHERE "id" = ? AND "qty"
        // IS ?. IS lets a read NULL match a stored NULL.
        sql = "UPDATE " + Quote(rows.table) + " SET " + set + " WHERE " + Quote(rows.keyColumn) + " = ?";
        // Optimistic: the row is written only while the changed columns still hold
        // what was read, so nobody's change is overwritten unseen.
        for (std::size_t i : changed)
            sql += " AND " + Quote(rows.origins[i]) + " IS ?";
    }

    const bool adding = m_editMode == EditMode::Add;
    // A new row's key is what its key column holds, read back in the statement that
    // writes the row; the insert and its taking back (below) are one transaction.
    if (adding)
        sql += " RETURNING " + Quote(rows.keyColumn);
    // A nonzero autocommit means no transaction is open. The savepoint then serves as one, so the
    // insert and any taking back in InsertOrUpdate stay or vanish together. Inside the caller's
    // transaction, that transaction covers them.
    const bool own = adding && sqlite3_get_autocommit(rows.Db()) != 0;
    if (own) {
        const int rc = sqlite3_exec(rows.Db(), "SAVEPOINT tovric_add", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return FailWrite(rc, "SAVEPOINT tovric_add");
    }
    std::optional<std::int64_t> returned;
    HRESULT hr = InsertOrUpdate(sql, params, changed, returned);
    if (own) {
        // On failure, the savepoint is rolled back before its release, so nothing of the insert
        // remains.
        const int rc = sqlite3_exec(rows.Db(), SUCCEEDED(hr) ? "RELEASE tovric_add"
                                                            : "ROLLBACK TO tovric_add; RELEASE tovric_add",
                                    nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            if (SUCCEEDED(hr))
                hr = FailWrite(rc, "RELEASE tovric_add");
            // Not committed: nothing of it stays.
            if (!sqlite3_get_autocommit(rows.Db()))
                sqlite3_exec(rows.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    if (FAILED(hr))
        return hr;

    if (m_editMode == EditMode::InProgress) {
        // A write that changed no row met a WHERE that matched nothing. Reading by key tells a
        // deleted row from one whose compared columns differ, and clearing m_rowLoaded makes the
        // next read show the current values.
        if (sqlite3_changes(rows.Db()) == 0) {
            std::vector<CDBValue> now;
            bool gone = false;
            hr = rows.Read(m_key, now, gone);
            if (FAILED(hr))
                return hr;
            m_rowLoaded = false;
            if (gone)
                return FailRow(RecordsetFailure::RowDeleted, DB_E_DELETEDROW, "The row was deleted by another user.");
            return FailRow(RecordsetFailure::RowChanged, DB_E_CONCURRENCYVIOLATION,
                           "The row was changed by another user since it was read.");
        }
        return S_OK;
    }

    // returned is set here, because InsertOrUpdate fails whenever a new row gives no integer key.
    // The key goes at the end of both lists whatever the query's order, and the bumped generation
    // tells clones to Sync.
    const std::int64_t newKey = *returned;
    m_rows->keys.push_back(newKey);
    ++m_rows->generation;
    if (m_view)
        m_view->push_back(newKey);
    m_editMode = EditMode::None;
    Place(static_cast<long>(Keys().size()) - 1);
    return S_OK;
}

// Parameters are bound in order: the changed values, then for an update the key, then the values
// read for each IS ?. With one changed field, 1 is the new value, 2 the key and 3 the old value.
HRESULT CKeysetRecordset::InsertOrUpdate(const std::string& sql, const std::vector<const CDBValue*>& params,
                                         const std::vector<std::size_t>& changed,
                                         std::optional<std::int64_t>& returned) {
    const Rows& rows = *m_rows;
    Statement w;
    HRESULT hr = rows.Prepare(&w.stmt, sql);
    if (FAILED(hr)) {
        m_lastFailure = RecordsetFailure::Other;
        return hr;
    }
    int pos = 1;
    for (const CDBValue* v : params)
        BindDBValue(w.stmt, pos++, *v);
    const CDBValue key = CDBValue::Integer(m_key);
    if (m_editMode == EditMode::InProgress) {
        BindDBValue(w.stmt, pos++, key);
        for (std::size_t i : changed)
            BindDBValue(w.stmt, pos++, m_row[i]);
    }
    int rc = sqlite3_step(w.stmt);
    // RETURNING gives one row. The statement is then stepped to its end so it is finished before
    // the transaction around it ends.
    const bool written = rc == SQLITE_ROW;
    if (written) {
        if (sqlite3_column_type(w.stmt, 0) == SQLITE_INTEGER)
            returned = sqlite3_column_int64(w.stmt, 0);
        rc = sqlite3_step(w.stmt);
    }
    if (rc != SQLITE_DONE)
        return FailWrite(rc, sql);
    if (m_editMode == EditMode::Add && !written) {
        // The file's own trigger dropped the row as it was written: there is no row,
        // and nothing to take back.
        return FailRow(RecordsetFailure::Other, DB_E_ERRORSOCCURRED,
                       "The " + rows.table + " row was not written: the file dropped it as it was written.");
    }
    if (m_editMode == EditMode::Add && !returned) {
        // Another program rebuilt the table so that its key column no longer fills
        // itself: the row has no key to be held by, and is taken back (the caller's
        // transaction, or the one around this insert, ends without it).
        Statement undo;
        hr = rows.Prepare(&undo.stmt, "DELETE FROM " + Quote(rows.table) + " WHERE rowid = ?");
        if (FAILED(hr))
            return hr;
        // The new row's key column is NULL, so it is found by the rowid just inserted.
        sqlite3_bind_int64(undo.stmt, 1, sqlite3_last_insert_rowid(rows.Db()));
        if (const int undone = sqlite3_step(undo.stmt); undone != SQLITE_DONE)
            return FailWrite(undone, "taking back a row without its key");
        return FailRow(RecordsetFailure::Other, DB_E_SCHEMAVIOLATION,
                       "The " + rows.table + " row was not written: the table gave it no " + rows.keyColumn +
                           " of its own. Another program may have rebuilt the table since this program opened the "
                           "file; open the file again.");
    }
    return S_OK;
}

// There is no batch buffer; one pending row is written as Update writes it.
HRESULT CKeysetRecordset::UpdateBatch() {
    return Update();
}

HRESULT CKeysetRecordset::Delete() {
    HRESULT hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    m_lastFailure = RecordsetFailure::None;
    // During AddNew, Delete drops the unwritten row instead.
    if (m_editMode == EditMode::Add)
        return CancelUpdate();
    Sync();
    if (m_pos < 0 || m_pos >= static_cast<long>(Keys().size()))
        return Fail(ADO_E_NOCURRENTRECORD, "The recordset has no current row.");
    // A pending edit of a stored row is dropped by the delete.
    const std::string sql = "DELETE FROM " + Quote(m_rows->table) + " WHERE " + Quote(m_rows->keyColumn) + " = ?";
    Statement d;
    hr = m_rows->Prepare(&d.stmt, sql);
    if (FAILED(hr))
        return hr;
    sqlite3_bind_int64(d.stmt, 1, m_key);
    const int rc = sqlite3_step(d.stmt);
    if (rc != SQLITE_DONE)
        return FailWrite(rc, sql);
    const bool wasThere = sqlite3_changes(m_rows->Db()) > 0;
    const std::int64_t key = m_key;
    auto drop = [key](std::vector<std::int64_t>& keys) {
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    };
    // The key leaves both lists even when the row was already gone. Place keeps the index, so the
    // next row becomes current: deleting index 1 of {5,7,9} lands on 9, and deleting the last row
    // gives EOF.
    drop(m_rows->keys);
    if (m_view)
        drop(*m_view);
    ++m_rows->generation;
    m_editMode = EditMode::None;
    m_edit.assign(m_rows->names.size(), std::nullopt);
    Place(m_pos);
    if (!wasThere)
        return FailRow(RecordsetFailure::RowDeleted, DB_E_DELETEDROW, "The row was deleted by another user.");
    return S_OK;
}

HRESULT CKeysetRecordset::Requery() {
    HRESULT hr = WritePending();
    if (FAILED(hr))
        return hr;
    Sync();
    const std::int64_t key = m_key;
    // Clones keep the rows they had; this recordset takes the query's rows of now.
    auto rows = std::make_shared<Rows>();
    rows->connection = m_rows->connection;
    rows->sql = m_rows->sql;
    rows->params = m_rows->params;
    rows->table = m_rows->table;
    rows->keyColumn = m_rows->keyColumn;
    rows->names = m_rows->names;
    rows->origins = m_rows->origins;
    rows->declared = m_rows->declared;
    // Load(false) reuses the copied shape and prepares its own readRow, because the old Rows may
    // still be read by clones.
    hr = rows->Load(false);
    if (FAILED(hr))
        return hr;
    m_rows = std::move(rows);
    // A requery drops the filter. The recordset returns to the same key if the query still gives
    // it, else to the first row.
    m_view.reset();
    const auto& keys = Keys();
    const auto it = std::find(keys.begin(), keys.end(), key);
    return Place(it != keys.end() ? static_cast<long>(it - keys.begin()) : 0);
}

HRESULT CKeysetRecordset::Clone(CKeysetRecordset& out) const {
    HRESULT hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    // out.Close() would close this recordset before its rows were shared.
    if (&out == this)
        return Fail(E_INVALIDARG, "A recordset cannot be its own clone.");
    out.Close();
    // A clone shares the key list but not this recordset's filter, edit or position, and it starts
    // at the first row.
    out.m_rows = m_rows;
    out.m_edit.assign(m_rows->names.size(), std::nullopt);
    return out.Place(0);
}

// Runs a second query on the table and keeps, in the shared order, only the keys of the full list
// that match. A new filter therefore replaces the old one rather than narrowing it. A text value
// compares with kNoCaseCollation.
HRESULT CKeysetRecordset::SetFilter(const std::string& column, FilterOp op, const CDBValue& value) {
    HRESULT hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    const long index = GetFieldIndex(column);
    if (index < 0 || m_rows->origins[static_cast<std::size_t>(index)].empty())
        return Fail(ADO_E_ITEMNOTFOUND, "The recordset has no column named " + column + ".");
    hr = WritePending();
    if (FAILED(hr))
        return hr;
    const std::string name = Quote(m_rows->origins[static_cast<std::size_t>(index)]);
    const bool text = value.GetKind() == CDBValue::Kind::Text;
    const std::string collate = text ? std::string(" COLLATE ") + kNoCaseCollation : std::string();
    std::string condition;
    CDBValue bound = value;
    switch (op) {
    case FilterOp::Equal: condition = name + " = ?" + collate; break;
    case FilterOp::NotEqual: condition = name + " <> ?" + collate; break;
    case FilterOp::Less: condition = name + " < ?" + collate; break;
    case FilterOp::LessEqual: condition = name + " <= ?" + collate; break;
    case FilterOp::Greater: condition = name + " > ?" + collate; break;
    case FilterOp::GreaterEqual: condition = name + " >= ?" + collate; break;
    case FilterOp::Prefix:
        condition = name + " LIKE ? ESCAPE '\\'";
        // Prefix a_b binds a\_b%. A value that is not text binds only %, which matches every
        // non-NULL value.
        bound = CDBValue::Text(EscapeLike(text ? value.GetText() : std::string()) + "%");
        break;
    }
    const std::string sql = "SELECT " + Quote(m_rows->keyColumn) + " FROM " + Quote(m_rows->table) + " WHERE " + condition;
    Statement q;
    hr = m_rows->Prepare(&q.stmt, sql);
    if (FAILED(hr))
        return hr;
    BindDBValue(q.stmt, 1, bound);
    // A hash set lets each key of the full list be checked in constant time, so the list's order
    // is kept.
    std::unordered_set<std::int64_t> matching;
    for (;;) {
        const int rc = sqlite3_step(q.stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return ReportSqliteError(m_rows->Db(), rc, IID_IRowset, sql);
        matching.insert(sqlite3_column_int64(q.stmt, 0));
    }
    auto view = std::make_unique<std::vector<std::int64_t>>();
    for (std::int64_t key : m_rows->keys)
        if (matching.count(key))
            view->push_back(key);
    m_view = std::move(view);
    return Place(0);
}

// Returns to the full list and stays on the current key; a key not in the list gives the first
// row.
HRESULT CKeysetRecordset::ClearFilter() {
    HRESULT hr = CheckOpen();
    if (FAILED(hr))
        return hr;
    Sync();
    const std::int64_t key = m_key;
    m_view.reset();
    const auto& keys = Keys();
    const auto it = std::find(keys.begin(), keys.end(), key);
    return Place(it != keys.end() ? static_cast<long>(it - keys.begin()) : 0);
}
