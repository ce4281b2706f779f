/*
 * Finds, opens, checks and keeps one Jet OLE DB data source, and runs SQL against it.
 * OpenDataSource takes the path from the ini file or the default file in the application folder,
 * asking through a file dialog when that file is missing. It compacts a damaged file and tries
 * once more, and reports each kind of failure in its own words. OpenDataSource and
 * OpenOutsideDataSource both hand their probe to KeepIfValid, which takes it over only when
 * IsValidDatabase accepts it. ExecuteSQL opens a fresh session per call and refuses with
 * E_INVALIDARG until a source is open. CReadGroup keeps one read transaction over a run of reads.
 */
#include "store/core/AbstractDatabase.h"

#include "platform/base/FileVersionMark.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/DatabaseFile.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Prompter.h"
#include "platform/base/AppFolder.h"
#include "store/core/DataLoadDialog.h"
#include "widgets/ErrorUI.h"
#include "store/core/OleDbErrors.h"

#include <filesystem>
#include <system_error>

TOVRIC_FILE_VERSION("4.97.00");

namespace {

constexpr const char* kDatabaseSection = "Database";
constexpr const char* kOpenErrorCaption = "The database file could not be opened.";
constexpr const char* kIniWriteErrorCaption = "Unable to save the database path in the ini file.";

// An empty path, a directory or any filesystem error counts as missing; errors go into ec rather
// than throwing.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A code without a system text would make ErrorUI show nothing; the error
// records then say what went wrong (a write-protected file, say), as they do for
// a failure worded for the user.
void ShowOpenError(HRESULT code) {
    // A full or failing disk or a damaged file: the record says so in words.
    const bool worded = code != DB_E_RESOURCELOCKED && GetWordedFailureText(code) != nullptr;
    // DB_E_RESOURCELOCKED always takes the ErrorUI path when ErrorUI has text for it.
    if (worded || ComposeErrorUIText(code, kOpenErrorCaption).empty())
        DisplayOLEDBErrorRecords(code);
    else
        ErrorUI(code, kOpenErrorCaption);
}

}  // namespace

// iniKey names this database's line in the ini file's Database section; defaultFile is both the
// file looked for in the application folder and the name shown in hints.
CAbstractDatabase::CAbstractDatabase(std::string iniKey, std::string defaultFile)
    : m_strIniKey(std::move(iniKey)), m_strDefaultFile(std::move(defaultFile)) {}

CAbstractDatabase::~CAbstractDatabase() = default;

// path is in and out: an empty path is filled from the ini file or the default, and on return it
// holds the file chosen. An empty return, with path empty, means no usable file, after the user
// has been told.
std::string CAbstractDatabase::GetConnectionString(std::string& path) {
    if (path.empty()) {
        const std::string defaultPath = GetApplicationFolder() + m_strDefaultFile;
        char buffer[260] = {};
        const DWORD read =
            GetPrivateProfileString(kDatabaseSection, m_strIniKey.c_str(), defaultPath.c_str(),
                                    buffer, sizeof buffer, GetIniFilePath().c_str());
        // A key that is present but empty reads as 0 characters and falls back to the default
        // path.
        path = read > 0 ? std::string(buffer, read) : defaultPath;
    }
    if (!FileExists(path)) {
        MessageBox(nullptr,
                   "Can't find the last database file: " + path +
                       ". \nPlease select a database in the following dialog. \nHint: name will be like '" +
                       m_strDefaultFile + "'.",
                   "Tovric", MB_OK | MB_ICONERROR);
        // The cached connection string no longer matches any file once the named one is gone.
        m_strConnectionString.clear();
        path = FileDialog();
        // A name typed into the dialog that is not an existing file is treated as cancelled.
        if (!path.empty() && !FileExists(path))
            path.clear();
    }
    if (path.empty())
        return {};
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Persist Security Info=False";
}

// Opens a session and runs sql as a check. On failure it shows exactly one message, chosen by the
// HRESULT, and returns false.
bool CAbstractDatabase::ProbeTable(CDataSource& dataSource, CSession& session, const char* sql,
                                   const std::string& readOnlyText, const std::string& noTableText) {
    CCommand command;
    HRESULT hr = session.Open(dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, sql);
    if (SUCCEEDED(hr))
        return true;
    if (hr == DB_E_ERRORSOCCURRED)
        AfxMessageBox(readOnlyText, MB_OK | MB_ICONERROR);
    else if (hr == DB_E_NOTABLE)
        AfxMessageBox(noTableText, MB_OK | MB_ICONERROR);
    else if (hr == DB_E_DATAOVERFLOW)
        AfxMessageBox(kValueTooLongText, MB_OK | MB_ICONERROR);
    else
        DisplayOLEDBErrorRecords(hr);
    return false;
}

HRESULT CAbstractDatabase::OpenDataSource(std::string path) {
    const std::string connectionString = GetConnectionString(path);
    // No file: the user has already been told, so it fails without another message.
    if (path.empty())
        return E_FAIL;

    const DataSourceOptions options = OptionsFor(connectionString);
    CDataSource probe;
    HRESULT hr = probe.Open(connectionString, options);
    // Only these two codes are taken as a damaged file and get one compact-and-retry; a failed
    // retry falls through to the reporting below.
    if (hr == E_FAIL || hr == STG_E_DOCFILECORRUPT) {
        // A damaged file may open again once compacted. When it does not, the
        // open's own reason says what is wrong with the file.
        std::vector<ErrorRecord> reason;
        // Taken before compacting and restored at failure, so UnreadableFileText, which reads the
        // error records, gives the open's reason rather than the compaction's.
        GetErrorInfo(reason);
        if (FAILED(CompactDatabase(path))) {
            SetErrorRecords(std::move(reason));
            AfxMessageBox(UnreadableFileText(path, E_FAIL), MB_OK | MB_ICONERROR);
            return E_FAIL;
        }
        hr = probe.Open(connectionString, options);
    }
    if (FAILED(hr)) {
        if (hr == REGDB_E_CLASSNOTREG)
            AfxMessageBox("Microsoft Data Link component not found. This is usually due to missing "
                          "database system files. You will have to reinstall Tovric to fix the problem.",
                          MB_OK | MB_ICONERROR);
        else if (hr == DB_E_ERRORSOCCURRED)
            // The open refuses a file it could only read, in the words the first read
            // of such a file would have.
            AfxMessageBox(ReadOnlyText(), MB_OK | MB_ICONERROR);
        else
            ShowOpenError(hr);
        return hr;
    }

    return KeepIfValid(probe, path, connectionString);
}

// The reason is the first error record's description, or the trimmed system text for hr when there
// is none. For default file "item.mdb" the message reads "...cannot be read as a Tovric item
// database." followed by that reason.
std::string CAbstractDatabase::UnreadableFileText(const std::string& path, HRESULT hr) const {
    std::vector<ErrorRecord> records;
    GetErrorInfo(records);
    const std::string reason = records.empty() ? TrimRight(GetSystemMessageText(hr)) : records[0].description;
    // "item.mdb" is a Tovric item database.
    const std::string kind = std::filesystem::path(m_strDefaultFile).stem().string();
    return StrFormat("The file '%s' cannot be read as a Tovric %s database.\n%s", path.c_str(), kind.c_str(),
                     reason.c_str());
}

// Opens a named file read-only, with no ini lookup, file dialog or compaction; Mode=Read makes
// OptionsFor set readOnly.
HRESULT CAbstractDatabase::OpenOutsideDataSource(const std::string& path) {
    if (path.empty())
        return ReportDataError(E_INVALIDARG, IID_IDBInitialize, "No database file was named.");
    const std::string connectionString =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Mode=Read;Persist Security Info=False";
    CDataSource probe;
    const HRESULT hr = probe.OpenFromFile(path, OptionsFor(connectionString));
    if (FAILED(hr))
        return hr;
    return KeepIfValid(probe, path, connectionString);
}

// The current source is replaced only after the new open succeeds; on failure it stays as it was.
// No IsValidDatabase check is made here.
HRESULT CAbstractDatabase::Reopen(const std::string& path, const std::string& connectionString) {
    CDataSource again;
    const HRESULT hr = again.OpenFromFile(path, OptionsFor(connectionString));
    if (FAILED(hr))
        return hr;
    m_dataSource.TakeOver(again);
    m_strPath = path;
    m_strConnectionString = connectionString;
    return S_OK;
}

// Read-only if the stored options say so or the Mode value is Read in any case and spacing, e.g.
// "Mode= read ".
DataSourceOptions CAbstractDatabase::OptionsFor(const std::string& connectionString) const {
    DataSourceOptions options = m_openOptions;
    options.readOnly = options.readOnly ||
                       EqualsNoCase(Trim(CDataSource::GetConnectionStringValue(connectionString, "Mode")), "Read");
    return options;
}

HRESULT CAbstractDatabase::KeepIfValid(CDataSource& probe, const std::string& path,
                                       const std::string& connectionString) {
    // The new connection string is in place while IsValidDatabase runs and put back on rejection,
    // so a rejected file leaves the path and string of the open database unchanged.
    const std::string previousConnectionString = m_strConnectionString;
    m_strConnectionString = connectionString;
    if (!IsValidDatabase(probe)) {
        m_strConnectionString = previousConnectionString;
        return DB_E_SCHEMAVIOLATION;
    }
    // The file just checked is the one kept open: no second open of it.
    CloseDatabase(false);
    m_dataSource.TakeOver(probe);
    m_strPath = path;
    return S_OK;
}

// Does nothing when no source is open; otherwise it saves the path first if asked, then closes.
void CAbstractDatabase::CloseDatabase(bool writeIni) {
    if (!m_dataSource.IsOpen())
        return;
    if (writeIni)
        WriteIniFile();
    m_dataSource.Close();
}

bool CAbstractDatabase::WriteIniFile() {
    // The path is written quoted; the return says whether it was stored, any failure having been
    // shown already.
    const std::string quoted = "\"" + m_strPath + "\"";
    if (WritePrivateProfileString(kDatabaseSection, m_strIniKey.c_str(), quoted.c_str(),
                                  GetIniFilePath().c_str()))
        return true;
    // The path came from a file dialog; the ini file refuses a line break in it
    // rather than store a path that would read back cut (or as lines of their own).
    const long error = static_cast<long>(GetLastProfileError());
    if (error == ERROR_INVALID_PARAMETER)
        AfxMessageBox("The path of this database holds a line break, so it cannot be kept in the ini file:\n" +
                          m_strPath +
                          "\nNext time the database will not be opened by itself. Rename the file or "
                          "folder so that its path has no line break.",
                      MB_OK | MB_ICONERROR);
    else
        ErrorUI(HRESULT_FROM_WIN32(error), kIniWriteErrorCaption);
    return false;
}

std::string CAbstractDatabase::FileDialog() {
    CFileDialog dialog(true, "mdb", "", OFN_HIDEREADONLY,
                       "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||");
    dialog.m_ofn.title = StrFormat("Select database file (hint: name will be like '%s'):",
                                   m_strDefaultFile.c_str());
    // Cancelling gives an empty string, which GetConnectionString treats as no file.
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : std::string();
}

HRESULT CAbstractDatabase::ExecuteSQL(const std::string& sql, bool showErrors) {
    return ExecuteSQL(sql, {}, showErrors);
}

// Each call opens its own session; rowsAffected is passed through to Execute. Errors are shown
// only when showErrors is set, but are always returned.
HRESULT CAbstractDatabase::ExecuteSQL(const std::string& sql, const std::vector<CDBValue>& params,
                                      bool showErrors, DBROWCOUNT* rowsAffected) {
    if (!m_dataSource.IsOpen())
        return E_INVALIDARG;
    CSession session;
    HRESULT hr = session.Open(m_dataSource);
    if (SUCCEEDED(hr)) {
        CCommand command;
        hr = command.Execute(session, sql, params, rowsAffected);
    }
    if (FAILED(hr) && showErrors)
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

// Doubles each single quote for use inside an SQL string literal, e.g. O'Neil becomes O''Neil; it
// adds no surrounding quotes.
std::string CAbstractDatabase::FixQuotes(std::string text) {
    std::string fixed;
    fixed.reserve(text.size());
    for (char c : text) {
        fixed += c;
        if (c == '\'')
            fixed += '\'';
    }
    return fixed;
}

// A progress window stays up while compacting. Any failure code is reduced to E_FAIL, which
// OpenDataSource relies on.
HRESULT CAbstractDatabase::CompactDatabase(const std::string& path) {
    CDataLoadDialog progress(0, nullptr);
    progress.SetText(0, "Compacting database...\nPlease wait.");
    const HRESULT hr = JetCompactDatabase(path, GetApplicationFolder() + "db1.tmp");
    progress.DestroyWindow();
    return FAILED(hr) ? E_FAIL : S_OK;
}

// destination is only deleted here; the compaction itself works on source.
HRESULT JetCompactDatabase(const std::string& source, const std::string& destination) {
    std::error_code ec;
    std::filesystem::remove(destination, ec);   // a leftover of the work-file method
    return CompactDatabaseFile(source);
}

// Ends any earlier group first. m_own is set only when this group started the read transaction, so
// End never commits one begun elsewhere on the session.
void CReadGroup::Begin(CAbstractDatabase* database) {
    End();
    if (SUCCEEDED(m_session.Open(database->m_dataSource)) && !m_session.TransactionRuns())
        m_own = SUCCEEDED(m_session.StartReadTransaction());
    ClearErrorInfo();   // without the group the reads still run, and say what fails
}

// Commits only a transaction this group owns and still running, then always closes the session and
// clears ownership.
void CReadGroup::End() {
    if (m_own && m_session.InTransaction())
        m_session.Commit();   // nothing written: ending it only lets the lock go
    m_own = false;
    m_session.Close();
}
