#include "platform/data/Command.h"

#include "platform/base/Result.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/ResultMap.h"
#include "platform/data/Session.h"
#include "platform/data/StoredValue.h"
#include "platform/data/TextFold.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr DBORDINAL kMaxParams = 32766;  // SQLite's limit on '?' positions

HRESULT NotReady(const GUID& iid, const char* what) {
    return ReportDataError(E_UNEXPECTED, iid, what);
}

// A value a text spells, all of it (blanks around it allowed) or nothing.
bool ParseInteger(const char* text, std::int64_t& value) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    value = v;
    return true;
}

bool ParseReal(const char* text, double& value) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    value = v;
    return true;
}

// A floating value as an integer, rounded to nearest as OLE DB's conversions do.
DBSTATUS RealToInteger(double d, std::int64_t& value) {
    if (!std::isfinite(d))
        return DBSTATUS_E_DATAOVERFLOW;
    const double r = std::nearbyint(d);
    if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
        return DBSTATUS_E_DATAOVERFLOW;
    value = static_cast<std::int64_t>(r);
    return DBSTATUS_S_OK;
}

}  // namespace

CCommand::~CCommand() {
    Close();
    ReleaseStatement();
}

HRESULT CCommand::Create(const CSession& session) {
    Close();
    ReleaseStatement();
    m_connection.reset();
    if (!session.IsOpen())
        return NotReady(IID_ICommand, "The session is not open.");
    m_connection = session.Connection();
    ClearErrorInfo();
    return S_OK;
}

HRESULT CCommand::SetText(std::string sql) {
    Close();
    ReleaseStatement();
    m_text = std::move(sql);
    m_params.clear();
    ClearErrorInfo();
    return S_OK;
}

HRESULT CCommand::Open(const CSession& session, std::string sql) {
    HRESULT hr = Create(session);
    if (SUCCEEDED(hr))
        hr = SetText(std::move(sql));
    return SUCCEEDED(hr) ? Open() : hr;
}

HRESULT CCommand::Execute(const CSession& session, std::string sql, DBROWCOUNT* rowsAffected) {
    return Execute(session, std::move(sql), {}, rowsAffected);
}

HRESULT CCommand::Open(const CSession& session, std::string sql, const std::vector<CDBValue>& params) {
    HRESULT hr = Create(session);
    if (SUCCEEDED(hr))
        hr = SetText(std::move(sql));
    if (SUCCEEDED(hr))
        hr = SetParams(params);
    return SUCCEEDED(hr) ? Open() : hr;
}

HRESULT CCommand::Execute(const CSession& session, std::string sql,
                          const std::vector<CDBValue>& params, DBROWCOUNT* rowsAffected) {
    HRESULT hr = Create(session);
    if (SUCCEEDED(hr))
        hr = SetText(std::move(sql));
    if (SUCCEEDED(hr))
        hr = SetParams(params);
    return SUCCEEDED(hr) ? Execute(rowsAffected) : hr;
}

HRESULT CCommand::CheckParam(DBORDINAL ordinal, const CDBValue& value) const {
    if (ordinal == 0 || ordinal > kMaxParams)
        return ReportDataError(DB_E_BADORDINAL, IID_ICommand, "Parameter position " + std::to_string(ordinal) + " is out of range.");
    if (value.GetKind() == CDBValue::Kind::Ignore)
        return ReportDataError(E_INVALIDARG, IID_ICommand, "A parameter cannot be left out.");
    return S_OK;
}

// An open rowset runs again from its values on MoveFirst, and its statement points
// into them: move them aside (the vector's buffer, so no value moves) and go on
// with a copy. They are dropped when the rowset closes.
void CCommand::KeepBoundValues() {
    if (m_state == State::Closed || !m_boundWhileOpen.empty() || m_params.empty())
        return;
    m_boundWhileOpen = std::move(m_params);
    m_params = m_boundWhileOpen;
}

HRESULT CCommand::SetParam(DBORDINAL ordinal, CDBValue value) {
    const HRESULT hr = CheckParam(ordinal, value);
    if (FAILED(hr))
        return hr;
    KeepBoundValues();
    if (m_params.size() < ordinal)
        m_params.resize(ordinal);
    Param& slot = m_params[ordinal - 1];
    slot.value = std::move(value);
    slot.lent = nullptr;
    slot.set = true;
    ClearErrorInfo();
    return S_OK;
}

HRESULT CCommand::SetParams(const std::vector<CDBValue>& params) {
    HRESULT hr = S_OK;
    for (std::size_t i = 0; SUCCEEDED(hr) && i < params.size(); ++i)
        hr = SetParam(i + 1, params[i]);
    return hr;
}

HRESULT CCommand::LendParams(const std::vector<const CDBValue*>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const HRESULT hr = CheckParam(i + 1, *values[i]);
        if (FAILED(hr))
            return hr;
    }
    KeepBoundValues();
    m_params.assign(values.size(), Param());
    for (std::size_t i = 0; i < values.size(); ++i) {
        m_params[i].lent = values[i];
        m_params[i].set = true;
    }
    ClearErrorInfo();
    return S_OK;
}

HRESULT CCommand::BindInt32(DBORDINAL ordinal, std::int32_t value) { return SetParam(ordinal, CDBValue::Integer(value)); }
HRESULT CCommand::BindInt64(DBORDINAL ordinal, std::int64_t value) { return SetParam(ordinal, CDBValue::Integer(value)); }
HRESULT CCommand::BindDouble(DBORDINAL ordinal, double value) { return SetParam(ordinal, CDBValue::Real(value)); }
HRESULT CCommand::BindText(DBORDINAL ordinal, std::string_view value) {
    return SetParam(ordinal, CDBValue::Text(std::string(value)));
}
HRESULT CCommand::BindBlob(DBORDINAL ordinal, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    return SetParam(ordinal, CDBValue::Blob(size ? std::vector<std::uint8_t>(p, p + size) : std::vector<std::uint8_t>()));
}
HRESULT CCommand::BindNull(DBORDINAL ordinal) { return SetParam(ordinal, CDBValue::Null()); }

HRESULT CCommand::BindStream(DBORDINAL ordinal, ISequentialStream& stream, std::optional<std::size_t> length) {
    std::vector<std::uint8_t> bytes;
    const HRESULT hr = ReadStreamFully(stream, bytes, length);
    if (FAILED(hr))
        return ReportDataError(hr, IID_ISequentialStream,
                               "The value of parameter " + std::to_string(ordinal) + " could not be read from its stream.");
    return SetParam(ordinal, CDBValue::Blob(std::move(bytes)));
}

void CCommand::ClearParams() {
    KeepBoundValues();
    m_params.clear();
}

HRESULT CCommand::Prepare() {
    if (!m_connection)
        return NotReady(IID_ICommand, "The command has no session.");
    if (const HRESULT busy = m_connection->CheckNotPolling(IID_ICommand); FAILED(busy))
        return busy;
    if (m_stmt)
        return S_OK;
    // Statements are kept per connection: one run per row compiles it once.
    m_stmt = m_connection->TakeStatement(m_text);
    if (m_stmt)
        return S_OK;
    sqlite3* db = m_connection->Handle();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, m_text.c_str(), static_cast<int>(m_text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        m_stmt = nullptr;
        return ReportSqliteError(db, rc, IID_ICommand, m_text);
    }
    if (!m_stmt)
        return ReportDataError(DB_E_NOCOMMAND, IID_ICommand, "The command has no text.");
    // Anything but blanks and comments after the statement is a second statement.
    if (tail && *tail) {
        sqlite3_stmt* next = nullptr;
        rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            return ReportDataError(DB_E_MULTIPLESTATEMENTS, IID_ICommand,
                                   "Only one statement may run at a time (" + m_text + ")");
        }
    }
    return S_OK;
}

void CCommand::ReleaseStatement() {
    if (!m_stmt)
        return;
    if (m_connection)
        m_connection->ReturnStatement(m_stmt);
    else
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

HRESULT CCommand::BindParams() {
    const auto count = static_cast<DBORDINAL>(sqlite3_bind_parameter_count(m_stmt));
    for (DBORDINAL i = count; i < m_params.size(); ++i)
        if (m_params[i].set)
            return ReportDataError(DB_E_BADORDINAL, IID_ICommand,
                                   "The statement has no parameter " + std::to_string(i + 1) + " (" + m_text + ")");
    for (DBORDINAL i = 0; i < count; ++i) {
        if (i >= m_params.size() || !m_params[i].set)
            return ReportDataError(DB_E_PARAMNOTOPTIONAL, IID_ICommand,
                                   "No value given for parameter " + std::to_string(i + 1) + " (" + m_text + ")");
        // Text and bytes are bound in place: the parameters stay alive and unmoved until
        // the statement is reset for good or bound again.
        const int rc = BindDBValue(m_stmt, static_cast<int>(i + 1), m_params[i].Get(), true);
        if (rc != SQLITE_OK)
            return ReportSqliteError(m_connection->Handle(), rc, IID_ICommand, m_text);
    }
    return S_OK;
}

void CCommand::ResetStatement() {
    if (m_stmt)
        sqlite3_reset(m_stmt);  // its result repeats the step's, already reported
}

HRESULT CCommand::Step(const GUID& iid) {
    if (const HRESULT busy = m_connection->CheckNotPolling(iid); FAILED(busy))
        return busy;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_state = State::OnRow;
        return S_OK;
    }
    m_state = State::End;
    if (rc == SQLITE_DONE)
        return DB_S_ENDOFROWSET;
    const HRESULT hr = ReportSqliteError(m_connection->Handle(), rc, iid, m_text);
    ResetStatement();
    return hr;
}

HRESULT CCommand::Execute(DBROWCOUNT* rowsAffected) {
    if (rowsAffected)
        *rowsAffected = 0;
    Close();
    HRESULT hr = Prepare();
    if (SUCCEEDED(hr))
        hr = BindParams();
    if (FAILED(hr))
        return hr;
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        hr = ReportSqliteError(m_connection->Handle(), rc, IID_ICommand, m_text);
        ResetStatement();
        return hr;
    }
    if (rowsAffected && !sqlite3_stmt_readonly(m_stmt))
        *rowsAffected = sqlite3_changes64(m_connection->Handle());
    ResetStatement();
    ClearErrorInfo();
    return S_OK;
}

HRESULT CCommand::Open() {
    Close();
    HRESULT hr = Prepare();
    if (SUCCEEDED(hr))
        hr = BindParams();
    if (FAILED(hr))
        return hr;
    // Step at once so that a file that cannot be read fails the open, not the fetch.
    hr = Step(IID_ICommand);
    if (FAILED(hr)) {
        m_state = State::Closed;
        return hr;
    }
    TakeColumns();
    m_rowWaiting = hr == S_OK;
    m_state = State::BeforeFirst;
    ClearErrorInfo();
    return S_OK;
}

void CCommand::Close() {
    if (m_state != State::Closed)
        ResetStatement();
    if (!m_boundWhileOpen.empty()) {
        // The statement must not point at values that are gone.
        sqlite3_clear_bindings(m_stmt);
        m_boundWhileOpen.clear();
    }
    m_state = State::Closed;
    m_rowWaiting = false;
}

HRESULT CCommand::MoveFirst() {
    if (m_state == State::Closed)
        return NotReady(IID_IRowset, "The rowset is not open.");
    HRESULT hr;
    if (m_state == State::BeforeFirst) {
        m_state = m_rowWaiting ? State::OnRow : State::End;
        hr = m_rowWaiting ? S_OK : DB_S_ENDOFROWSET;
    } else {
        sqlite3_reset(m_stmt);
        hr = Step(IID_IRowset);
        if (FAILED(hr))
            return hr;
        TakeColumns();
    }
    m_rowWaiting = false;
    ClearErrorInfo();
    return hr;
}

HRESULT CCommand::MoveNext() {
    if (m_state == State::BeforeFirst)
        return MoveFirst();
    if (m_state == State::Closed)
        return NotReady(IID_IRowset, "The rowset is not open.");
    if (m_state == State::End) {
        // Stepping a finished statement would start it over.
        ClearErrorInfo();
        return DB_S_ENDOFROWSET;
    }
    const HRESULT hr = Step(IID_IRowset);
    if (SUCCEEDED(hr))
        ClearErrorInfo();
    return hr;
}

DBORDINAL CCommand::GetColumnCount() const {
    if (m_state != State::Closed)
        return m_columns;
    return m_stmt ? static_cast<DBORDINAL>(sqlite3_column_count(m_stmt)) : 0;
}

std::string CCommand::GetColumnName(DBORDINAL ordinal) const {
    if (!m_stmt || ordinal == 0 || ordinal > GetColumnCount())
        return std::string();
    const char* name = sqlite3_column_name(m_stmt, static_cast<int>(ordinal - 1));
    return name ? name : "";
}

namespace {

// The value in a column of the current row (`onRow`) and its kind; false with the
// status when there is nothing to read. The value is taken once and read through
// SQLite's value functions, which ask for no lock: the connection is used by one
// thread at a time (Connection.h).
inline bool ColumnValue(sqlite3_stmt* stmt, bool onRow, DBORDINAL columns, DBORDINAL ordinal,
                        sqlite3_value*& value, int& type, DBSTATUS& status) {
    if (!onRow) {
        status = DBSTATUS_E_UNAVAILABLE;
        return false;
    }
    if (ordinal == 0 || ordinal > columns) {
        status = DBSTATUS_E_BADACCESSOR;
        return false;
    }
    value = sqlite3_column_value(stmt, static_cast<int>(ordinal - 1));
    type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        status = DBSTATUS_S_ISNULL;
        return false;
    }
    status = DBSTATUS_S_OK;
    return true;
}

// A value that is not NULL as an integer.
inline DBSTATUS IntegerValue(sqlite3_value* value, int type, std::int64_t& out) {
    switch (type) {
    case SQLITE_INTEGER:
        out = sqlite3_value_int64(value);
        return DBSTATUS_S_OK;
    case SQLITE_FLOAT:
        return RealToInteger(sqlite3_value_double(value), out);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        double d = 0;
        if (text && ParseInteger(text, out))
            return DBSTATUS_S_OK;
        if (text && ParseReal(text, d))
            return RealToInteger(d, out);
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
    default:
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
}

}  // namespace

namespace {

// Whether a column declared with this type keeps numbers only as numbers: its
// INTEGER or NUMERIC affinity turns a well-formed number written as text into a
// number, so the text it holds is never a whole number.
bool NumericDeclaredType(const char* declared) {
    if (declared == nullptr || *declared == '\0')
        return false;   // an expression, or no type: any value
    std::string upper(declared);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto has = [&upper](const char* part) { return upper.find(part) != std::string::npos; };
    if (has("INT"))
        return true;
    return !has("CHAR") && !has("CLOB") && !has("TEXT") && !has("BLOB") && !has("REAL") && !has("FLOA") &&
           !has("DOUB");
}

}  // namespace

void CCommand::TakeColumns() {
    m_columns = static_cast<DBORDINAL>(sqlite3_column_count(m_stmt));
    m_numericColumns.assign(m_columns, false);
    for (DBORDINAL i = 0; i < m_columns; ++i)
        m_numericColumns[i] = NumericDeclaredType(sqlite3_column_decltype(m_stmt, static_cast<int>(i)));
}

// The integer of a column the quick way. A value stored as an integer is taken as
// it is, as every way of reading it would. In a numeric column SQLite's value as a
// double holds every other whole number up to 2^53 exactly, a fraction as it is
// (rounded then, as IntegerValue rounds one), and 0 for NULL and for text that does
// not begin with a number. So only a 0 or a larger number needs the value's kind;
// false then, and the caller reads it the long way. The one difference from the
// long way: a text such a column holds because it is not a number but begins with
// one ("12abc", written by another tool) reads as that number, as SQLite reads it.
// Inline: a store reads tens of thousands of integers when it opens.
inline bool CCommand::QuickInteger(DBORDINAL ordinal, std::int64_t& out) const {
    constexpr double kExactEnd = 9007199254740992.0;   // 2^53
    if (m_state != State::OnRow || ordinal == 0 || ordinal > m_columns)
        return false;
    sqlite3_value* value = sqlite3_column_value(m_stmt, static_cast<int>(ordinal - 1));
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_INTEGER) {
        out = sqlite3_value_int64(value);
        return true;
    }
    if (type == SQLITE_NULL || !m_numericColumns[ordinal - 1])
        return false;
    const double d = sqlite3_value_double(value);
    if (d == 0.0 || !(d > -kExactEnd && d < kExactEnd))
        return false;
    out = static_cast<std::int64_t>(std::nearbyint(d));
    return true;
}

inline bool CCommand::Column(DBORDINAL ordinal, sqlite3_value*& value, int& type, DBSTATUS& status) const {
    return ColumnValue(m_stmt, m_state == State::OnRow, m_columns, ordinal, value, type, status);
}

DBSTATUS CCommand::GetStatus(DBORDINAL ordinal) const {
    sqlite3_value* value = nullptr;
    int type = 0;
    DBSTATUS status;
    Column(ordinal, value, type, status);
    return status;
}

DBLENGTH CCommand::GetLength(DBORDINAL ordinal) const {
    sqlite3_value* value = nullptr;
    int type = 0;
    DBSTATUS status;
    if (!Column(ordinal, value, type, status))
        return 0;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return 8;
    return static_cast<DBLENGTH>(sqlite3_value_bytes(value));
}

DBSTATUS CCommand::ReadInteger(DBORDINAL ordinal, std::int64_t& out) const {
    out = 0;
    if (QuickInteger(ordinal, out))
        return DBSTATUS_S_OK;
    sqlite3_value* value = nullptr;
    int type = 0;
    DBSTATUS status;
    if (!ColumnValue(m_stmt, m_state == State::OnRow, m_columns, ordinal, value, type, status))
        return status;
    return IntegerValue(value, type, out);
}

DBSTATUS CCommand::GetInt64(DBORDINAL ordinal, std::int64_t& value) const {
    return ReadInteger(ordinal, value);
}

DBSTATUS CCommand::GetDouble(DBORDINAL ordinal, double& out) const {
    out = 0;
    sqlite3_value* value = nullptr;
    int type = 0;
    DBSTATUS status;
    if (!Column(ordinal, value, type, status))
        return status;
    switch (type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        out = sqlite3_value_double(value);
        return DBSTATUS_S_OK;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return text && ParseReal(text, out) ? DBSTATUS_S_OK : DBSTATUS_E_CANTCONVERTVALUE;
    }
    default:
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
}

// The value as text (SQLite's conversion for numbers); its bytes stay valid until
// the command moves or reads the column in another form.
inline std::string_view CCommand::TextOf(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

DBSTATUS CCommand::GetText(DBORDINAL ordinal, char* buffer, std::size_t bufferSize, DBLENGTH* length) const {
    if (length)
        *length = 0;
    if (buffer && bufferSize)
        buffer[0] = '\0';
    sqlite3_value* column = nullptr;
    int type = 0;
    DBSTATUS status;
    if (!Column(ordinal, column, type, status))
        return status;
    const std::string_view value = TextOf(column);
    if (length)
        *length = value.size();
    if (!buffer || bufferSize == 0)
        return value.empty() ? DBSTATUS_S_OK : DBSTATUS_S_TRUNCATED;
    const std::size_t keep = Utf8PrefixBytes(value, bufferSize - 1);
    std::memcpy(buffer, value.data(), keep);
    buffer[keep] = '\0';
    return keep == value.size() ? DBSTATUS_S_OK : DBSTATUS_S_TRUNCATED;
}

DBSTATUS CCommand::GetString(DBORDINAL ordinal, std::string& value, std::size_t maxChars) const {
    sqlite3_value* column = nullptr;
    int type = 0;
    DBSTATUS status;
    if (!Column(ordinal, column, type, status)) {
        value.clear();
        return status;
    }
    const std::string_view text = TextOf(column);
    // A character is at least one byte: a limit no smaller than the bytes cuts nothing.
    if (maxChars < text.size()) {
        std::string cut = Utf8Truncate(text, maxChars);
        if (cut.size() != text.size()) {
            value = std::move(cut);
            return DBSTATUS_S_TRUNCATED;
        }
    }
    // A text longer than the string holds is made at its size in one step rather
    // than grown into (a store reads thousands into fresh members).
    if (text.size() > value.capacity())
        value = std::string(text);
    else
        value.assign(text);
    return DBSTATUS_S_OK;
}

DBSTATUS CCommand::GetValue(DBORDINAL ordinal, CDBValue& value) const {
    sqlite3_value* column = nullptr;
    int type = 0;
    DBSTATUS status;
    Column(ordinal, column, type, status);
    value = status == DBSTATUS_S_OK ? DBValueFromColumn(m_stmt, static_cast<int>(ordinal - 1)) : CDBValue::Null();
    return status;
}

DBSTATUS CCommand::GetBlob(DBORDINAL ordinal, std::vector<std::uint8_t>& value) const {
    std::span<const std::uint8_t> view;
    const DBSTATUS status = GetBlobView(ordinal, view);
    value.assign(view.begin(), view.end());
    return status;
}

DBSTATUS CCommand::GetStoredValue(DBORDINAL ordinal, CDBValue& value) const {
    value = CDBValue();
    sqlite3_value* column = nullptr;
    int type = 0;
    DBSTATUS status;
    if (!Column(ordinal, column, type, status) && status != DBSTATUS_S_ISNULL)
        return status;
    return StoredDBValue(column, value) ? DBSTATUS_S_OK : DBSTATUS_E_CANTCONVERTVALUE;
}

DBSTATUS CCommand::GetBlobView(DBORDINAL ordinal, std::span<const std::uint8_t>& out) const {
    out = {};
    sqlite3_value* value = nullptr;
    int type = 0;
    DBSTATUS status;
    if (!Column(ordinal, value, type, status))
        return status;
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    if (p && size)
        out = std::span<const std::uint8_t>(p, size);
    return DBSTATUS_S_OK;
}

DBSTATUS CCommand::GetStream(DBORDINAL ordinal, std::unique_ptr<ISequentialStream>& stream, DBLENGTH* length) const {
    stream.reset();
    if (length)
        *length = 0;
    std::vector<std::uint8_t> bytes;
    const DBSTATUS status = GetBlob(ordinal, bytes);
    if (status != DBSTATUS_S_OK)
        return status;
    if (length)
        *length = bytes.size();
    stream = std::make_unique<CMemoryReadStream>(std::move(bytes));
    return status;
}

std::int64_t CCommand::GetLastInsertId() const {
    return m_connection ? sqlite3_last_insert_rowid(m_connection->Handle()) : 0;
}
