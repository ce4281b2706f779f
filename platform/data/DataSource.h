// CDataSource: one open database file, opened from an OLE DB connection string
// ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a/session.mdb;Persist Security
// Info=False") or from a path. The provider named in the string is not looked at;
// every database is an SQLite file. Open closes what was open before, then opens
// and really reads the new file (see Connection.h for what fails and how); on
// failure the data source stays closed and one error record is left. Sessions and
// commands opened on it keep the connection alive until they are done with it.
//
// Reading a connection string: it is a list of Key=Value pairs joined by ';'. A
// value runs to the first ';' that is followed by a known key and '=' (Provider,
// Data Source, Persist Security Info, Mode, User ID, Password, Extended Properties,
// Locale Identifier, or any "Jet OLEDB:" key), or to the end of the text, less one
// ';' that ends the text; blanks around keys and values are dropped and a value in
// double quotes runs to its closing quote. So a path may contain ';' unless what
// follows the ';' reads like one of those keys. Keys match in any letter case.
// "Mode=Read" opens the file for reading only.
#pragma once

#include "platform/base/Types.h"
#include "platform/data/Connection.h"

#include <cstdint>
#include <memory>
#include <string>

struct DataSourceOptions {
    bool readOnly = false;  // open for reading; writes fail with DB_E_ERRORSOCCURRED
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
    int maxValueBytes = 0;  // the longest text or blob read or written; 0: SQLite's own limit
};

class CDataSource {
public:
    CDataSource() = default;
    CDataSource(const CDataSource&) = delete;
    CDataSource& operator=(const CDataSource&) = delete;

    HRESULT Open(const std::string& connectionString);
    HRESULT Open(const std::string& connectionString, DataSourceOptions options);
    HRESULT OpenFromFile(const std::string& path, const DataSourceOptions& options = {});
    void Close();
    // Closes this data source and takes over what `other` has open; `other` is
    // closed after.
    void TakeOver(CDataSource& other);

    bool IsOpen() const { return m_connection != nullptr; }
    bool IsReadOnly() const { return m_connection && m_connection->IsReadOnly(); }
    // The file's path; empty while closed.
    const std::string& GetPath() const;

    // The value of one key of a connection string (rule above); empty when absent.
    static std::string GetConnectionStringValue(const std::string& connectionString, const std::string& key);
    static std::string GetDataSourcePath(const std::string& connectionString) {
        return GetConnectionStringValue(connectionString, "Data Source");
    }

    // See CConnection::DataVersion; -1 while closed.
    std::int64_t DataVersion() const { return m_connection ? m_connection->DataVersion() : -1; }
    // For the layer's sessions; null while closed.
    const std::shared_ptr<CConnection>& Connection() const { return m_connection; }

private:
    std::shared_ptr<CConnection> m_connection;
};

// Whether another connection - another program, or another data source on the
// file - committed since the watch last looked (SQLite's data_version: commits
// made through the watched data source itself do not count). The first look, a
// data source opened anew (also on the same file, also where a closed connection
// was: the numbers count on one connection only), and a failed look all count as
// changed, so a copy made current on "changed" is never left stale. The look is
// taken before the copy is read, so that a commit during the read is read at the
// next look; a read that then fails calls Forget, so that it does not count as
// current. While a statement of the connection is half-way (the wait hook or the
// progress poll runs, a window repainting) no look is made: not changed, and the
// next look tells.
class CDataVersionWatch {
public:
    bool Changed(const CDataSource& source);
    // The next look counts as changed.
    void Forget() { m_connection = 0; }

private:
    std::uint64_t m_connection = 0;   // the serial of the connection looked at; 0: none
    std::int64_t m_version = 0;
};
