// CAbstractDatabase: what the session, protocol and item databases share. Each is one
// database file named by a key of section [Database] in Tovric.ini and a default file
// name in the application folder. The base finds the file (ini key, default, or a
// file dialog), opens and validates it through the derived class, keeps the open
// data source for all record classes, closes it, writes the chosen path back to the
// ini file, compacts a file that will not open, and runs statements without rows.
//
// A later OpenDataSource with another file replaces the open database only once the
// new one opened and validated, so a failed attempt leaves the previous database
// open. Messages are shown from inside the operations; every operation also returns
// its result code (negative = failure) so the caller can give up.
#pragma once

#include "platform/base/Types.h"
#include "platform/data/DBTypes.h"
#include "platform/data/DBValue.h"
#include "platform/data/DataSource.h"
#include "platform/data/Session.h"

#include <string>
#include <vector>

// What a read says of a value beyond the bound its database kind is read with
// (DataSourceOptions::maxValueBytes): the file holds more than any record takes.
inline constexpr const char* kValueTooLongText =
    "The database file holds a text longer than any record takes: the file is not read.";

class CAbstractDatabase {
public:
    CAbstractDatabase(std::string iniKey, std::string defaultFile);
    virtual ~CAbstractDatabase();
    CAbstractDatabase(const CAbstractDatabase&) = delete;
    CAbstractDatabase& operator=(const CAbstractDatabase&) = delete;

    virtual HRESULT NewDatabase() = 0;
    // Opens the database, asking for another file when needed, and loads the lists.
    virtual HRESULT OpenDatabase(std::string path) = 0;
    // Whether an opened candidate is a database of the right kind; tells the user why not.
    virtual bool IsValidDatabase(CDataSource& dataSource) = 0;
    // What the user is told of a file of this kind that this program may only read
    // (a write-protected file, or one on a read-only medium), whether the open or
    // the first read of it found that out.
    virtual std::string ReadOnlyText() const { return "Error opening database. Database file may be read-only."; }
    virtual void CloseDatabase(bool writeIni);
    // path may be empty: then the ini file decides. >= 0 when open.
    virtual HRESULT OpenDataSource(std::string path);
    // Opens a file from outside that is only to be read (the source of an import):
    // once, for reading only, without a file dialog and without the repair of a file
    // that will not open (it is not this program's to change). DB_E_SCHEMAVIOLATION
    // when IsValidDatabase refused it (and said why); another failure, not shown,
    // when it did not open; the previous database stays open then.
    HRESULT OpenOutsideDataSource(const std::string& path);
    // What the user is told of a file that did not open at all (no database, an
    // empty or a damaged one): its path and the open's reason, taken from the
    // thread's error records (else the system's text for `hr`).
    std::string UnreadableFileText(const std::string& path, HRESULT hr) const;

    bool IsOpen() const { return m_dataSource.IsOpen(); }
    // Fills in an empty path from the ini file, lets the user pick another file
    // when it does not exist; the connection string, or empty when there is no file.
    std::string GetConnectionString(std::string& path);
    // The chosen path, or empty on Cancel.
    std::string FileDialog();
    // Writes m_strPath to the ini file; a refusal is shown to the user (a path with
    // a line break cannot be kept there, a read-only ini file is not changed).
    bool WriteIniFile();
    // Runs a statement that returns no rows. Before any open: E_INVALIDARG, silently.
    HRESULT ExecuteSQL(const std::string& sql, bool showErrors);
    // The same with values bound to the statement's '?' in order; outside text
    // always goes this way. `rowsAffected` takes the number of rows the statement
    // changed.
    HRESULT ExecuteSQL(const std::string& sql, const std::vector<CDBValue>& params, bool showErrors,
                       DBROWCOUNT* rowsAffected = nullptr);
    static std::string FixQuotes(std::string text);
    // The first check of IsValidDatabase: opens `session` on the candidate and runs
    // `sql` there. On failure tells the user why (`readOnlyText` for a
    // write-protected file, `noTableText` when the table is missing,
    // kValueTooLongText for a value beyond the bound, else the error records) and
    // returns false.
    static bool ProbeTable(CDataSource& dataSource, CSession& session, const char* sql,
                           const std::string& readOnlyText, const std::string& noTableText);
    // Compacts a database file that is not open: S_OK, or E_FAIL for any failure.
    HRESULT CompactDatabase(const std::string& path);

    std::string m_strPath;
    std::string m_strConnectionString;
    std::string m_strIniKey;
    std::string m_strDefaultFile;
    CDataSource m_dataSource;
    // How every file of this kind is opened (a database kind with short texts reads
    // with a bound on them).
    DataSourceOptions m_openOptions;

protected:
    // Opens again, without a message or a check, a file that was open a moment ago
    // under this connection string (after a later file failed to load).
    HRESULT Reopen(const std::string& path, const std::string& connectionString);

private:
    // The options for a connection string: m_openOptions, read-only for "Mode=Read".
    DataSourceOptions OptionsFor(const std::string& connectionString) const;
    // Keeps `probe` as the open database when IsValidDatabase accepts it.
    HRESULT KeepIfValid(CDataSource& probe, const std::string& path, const std::string& connectionString);
};

// Compacts the file in place. The destination names the work file of the Windows
// work-file method; any such file left over from an earlier run is removed, since
// the file itself is never replaced (another program may hold it open, and swapping
// the file under it would silently cut it off). S_OK, or E_FAIL with the file
// unchanged.
HRESULT JetCompactDatabase(const std::string& source, const std::string& destination);

// Reads that belong together, in one read transaction: one state of the file for
// all of them and one lock for all of them, rather than one per statement. Joins a
// transaction that runs already. When none can be begun, the reads go on each in
// its own. Ended by End or when dropped; it is for reading only (see
// CSession::StartReadTransaction).
class CReadGroup {
public:
    CReadGroup() = default;
    ~CReadGroup() { End(); }
    CReadGroup(const CReadGroup&) = delete;
    CReadGroup& operator=(const CReadGroup&) = delete;

    void Begin(CAbstractDatabase* database);
    void End();

private:
    CSession m_session;
    bool m_own = false;
};
