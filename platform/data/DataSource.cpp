/*
 * Opens one database file, named by a path or found in a connection string, and tells whether
 * another connection has committed to it. Open with a string reads the Mode and Data Source values
 * through GetConnectionStringValue. That scanner decides where a value ends by checking whether a
 * known key follows each ';'. OpenFromFile then opens a shared CConnection, read-only or
 * read-write, and sets its value-byte limit. CDataVersionWatch::Changed compares the connection's
 * serial and data_version with what it saw at its last look.
 */
#include "platform/data/DataSource.h"

#include "platform/base/Result.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"

#include <sqlite3.h>

#include <cctype>
#include <vector>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

constexpr const char* kKnownKeys[] = {
    "Provider", "Data Source", "Persist Security Info", "Mode", "User ID",
    "Password", "Extended Properties", "Locale Identifier",
};

bool IsKnownKey(std::string_view key) {
    key = Trim(key);
    // Any key beginning with the 10 characters "Jet OLEDB:" counts as known, whatever follows the
    // colon.
    if (key.size() >= 10 && EqualNoCase(key.substr(0, 10), "Jet OLEDB:"))
        return true;
    for (const char* known : kKnownKeys)
        if (EqualNoCase(key, known))
            return true;
    return false;
}

// Does a new pair start at text[pos] (just after a ';')?
bool PairStartsAt(std::string_view text, std::size_t pos) {
    // The key runs from just after the ';' to the next '='. If it contains another ';', no pair
    // starts here. In "Data Source=x;y;Mode=Read", the ';' before y fails because its key would be
    // "y;Mode", and the ';' before Mode succeeds, so the value is "x;y".
    const std::size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos)
        return false;
    const std::string_view key = text.substr(pos, eq - pos);
    return key.find(';') == std::string_view::npos && IsKnownKey(key);
}

}  // namespace

std::string CDataSource::GetConnectionStringValue(const std::string& connectionString, const std::string& key) {
    const std::string_view text = connectionString;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t eq = text.find('=', start);
        if (eq == std::string_view::npos)
            break;
        const std::string_view thisKey = Trim(text.substr(start, eq - start));
        std::size_t valueStart = eq + 1;
        while (valueStart < text.size() && std::isspace(static_cast<unsigned char>(text[valueStart])))
            ++valueStart;
        std::size_t end;      // end of the value
        std::size_t next;     // start of the next pair
        // A quoted value ends just past its closing quote, and anything up to the next ';' is
        // skipped. With no closing quote the value runs to the end of the text.
        if (valueStart < text.size() && text[valueStart] == '"') {
            const std::size_t close = text.find('"', valueStart + 1);
            end = close == std::string_view::npos ? text.size() : close + 1;
            const std::size_t semi = text.find(';', end);
            next = semi == std::string_view::npos ? text.size() : semi + 1;
        } else {
            end = text.size();
            for (std::size_t semi = text.find(';', valueStart); semi != std::string_view::npos;
                 semi = text.find(';', semi + 1)) {
                if (PairStartsAt(text, semi + 1)) {
                    end = semi;
                    break;
                }
            }
            // When no known key follows any ';', next equals the text's size, which ends the loop.
            next = end == text.size() ? end : end + 1;
            // One ';' closing the whole text is no part of the value.
            if (end == text.size() && end > valueStart && text[end - 1] == ';')
                --end;
        }
        std::string_view value = Trim(text.substr(valueStart, end - valueStart));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The first pair whose key matches is returned, so a repeated key keeps its first value.
        if (EqualNoCase(thisKey, key))
            return std::string(value);
        start = next;
    }
    return std::string();
}

HRESULT CDataSource::Open(const std::string& connectionString) {
    DataSourceOptions options;
    // Only "Read" in some letter case opens read-only. "ReadWrite" or a missing Mode opens
    // read-write.
    options.readOnly = EqualNoCase(Trim(GetConnectionStringValue(connectionString, "Mode")), "Read");
    return Open(connectionString, options);
}

HRESULT CDataSource::Open(const std::string& connectionString, DataSourceOptions options) {
    // Closing first means a failure leaves the data source closed rather than still on the old
    // file.
    Close();
    const std::string path = GetDataSourcePath(connectionString);
    if (path.empty())
        return ReportDataError(E_INVALIDARG, IID_IDBInitialize, "The connection string names no data source.");
    return OpenFromFile(path, options);
}

HRESULT CDataSource::OpenFromFile(const std::string& path, const DataSourceOptions& options) {
    Close();
    const ConnectionMode mode = options.readOnly ? ConnectionMode::ReadOnly : ConnectionMode::ReadWrite;
    const HRESULT hr = CConnection::Open(path, mode, options.busyTimeoutMs, IID_IDBInitialize, m_connection);
    if (SUCCEEDED(hr)) {
        m_connection->LimitValueBytes(options.maxValueBytes);
        ClearErrorInfo();
    }
    return hr;
}

void CDataSource::Close() {
    m_connection.reset();
}

void CDataSource::TakeOver(CDataSource& other) {
    // Guarded because moving from itself would close it.
    if (&other != this)
        m_connection = std::move(other.m_connection);
}

const std::string& CDataSource::GetPath() const {
    // A static empty string keeps the returned reference valid while the data source is closed.
    static const std::string empty;
    return m_connection ? m_connection->Path() : empty;
}

bool CDataVersionWatch::Changed(const CDataSource& source) {
    const CConnection* connection = source.Connection().get();
    if (!connection) {
        m_connection = 0;
        return true;
    }
    // The stored serial and version stay untouched, so the next look compares against the last
    // real one.
    if (IsWaitingForDatabaseLock() || connection->IsPolling())
        return false;
    const std::int64_t version = connection->DataVersion();
    const bool changed = version < 0 || connection->Serial() != m_connection || version != m_version;
    // Serials start at 1, so a stored 0 matches no connection. A failed read stores 0, which makes
    // the next look count as changed too.
    m_connection = version < 0 ? 0 : connection->Serial();
    m_version = version;
    return changed;
}
