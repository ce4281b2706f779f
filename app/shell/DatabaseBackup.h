// The database backup that the main frame's exit check offers.
//
// CDatabaseBackupDialog ("Tovric Database Backup") shows the backup folder
// ([Database] BackupDirectory of Tovric.ini, by default "Backup" in the application
// folder) and offers "Backup Databases Now", "Select New Backup Location..." (the
// folder is written to the ini file at once, even when the backup is then skipped)
// and "Skip Backup and Exit Tovric". Its outcome: 0 done, 1 skipped, 2 failed.
//
// A backup, with its steps in CDatabaseBackupProgressDialog's lower line:
//  - The free-space check: the sizes of the three databases and of every other
//    ".mdb" file of the application folder, summed in 64 bits, must stay below the
//    free bytes (available to this user) of the backup folder's file system, asked
//    of the folder's nearest existing ancestor. A failure says so and the dialog
//    stays open for another folder, another try or skipping.
//  - The folder is created (one level, mode 0700: the copies are client data; a
//    folder ending in "/" is taken as it is). Any failure but "already exists"
//    shows "Error creating backup folder." with the system's reason, and so does a
//    file, pipe or device of that name, saying what it is; the dialog then ends
//    with outcome 2. Temporary copies that a killed backup left in the folder are
//    removed (those whose program has ended).
//  - The item, protocol and session databases are copied as consistent databases
//    (BackupDatabaseFile), even while the program or another one writes; then
//    every other ".mdb" file of the application folder (the name's
//    case does not matter; folders are skipped) byte for byte. Files are told apart
//    from the three databases by their real paths, so a link or another spelling
//    of a database is not copied twice.
//  - Each copy goes to a temporary file in the backup folder that replaces the
//    earlier copy only when complete: a failed copy keeps the last good backup.
//    Each copy has its original's permission bits (readable and writable by its
//    owner at least), whatever an earlier copy had. A
//    failure shows "Database copy failed for "<path>"." with the reason and the
//    backup goes on with the next file; the outcome is then 2.
#pragma once

#include "app/core/StatusLinesDialog.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

// The paths the three open databases use.
struct CBackupSources {
    std::string item;
    std::string protocol;
    std::string session;
};

// The free bytes available to this user on the file system of an existing folder;
// nothing when they cannot be read. Tests replace it; null restores statvfs.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
void SetFreeSpaceQuery(FreeSpaceQuery query);

// The nearest existing folder at or above `folder` ("/" at worst).
std::string NearestExistingFolder(const std::string& folder);

// The ".mdb" files of `appFolder` that a backup copies besides the three databases,
// in name order: regular files (after links) whose real path is none of theirs.
std::vector<std::string> OtherDatabaseFiles(const std::string& appFolder, const CBackupSources& sources);

// The bytes a backup needs: the three databases (a size that cannot be read counts
// 0) and the other files.
std::uint64_t BackupRequiredBytes(const CBackupSources& sources, const std::vector<std::string>& others);

class CDatabaseBackupProgressDialog : public CStatusLinesDialog {
    Q_OBJECT
public:
    enum { IDD = 1480 };
    static constexpr int IDC_ANIMATE = 3288;
    static constexpr int IDC_UPPER = 3287;
    static constexpr int IDC_LOWER = 3286;
    static constexpr int IDC_CANCEL = 4044;

    explicit CDatabaseBackupProgressDialog(bool showCancel = false, QWidget* parent = nullptr);
};

class CDatabaseBackupDialog : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 116 };
    static constexpr int IDC_FOLDER = 3283;
    static constexpr int IDC_SELECT_FOLDER = 3284;

    enum Outcome { kDone = 0, kSkipped = 1, kFailed = 2 };

    explicit CDatabaseBackupDialog(CBackupSources sources, QWidget* parent = nullptr);
    ~CDatabaseBackupDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;       // "Backup Databases Now"
    void OnCancel() override;   // "Skip Backup and Exit Tovric"
    void OnSelectFolder();

    int m_nOutcome = kSkipped;
    std::string m_strBackupFolder;

    // The progress window of the running backup (null between backups).
    CDatabaseBackupProgressDialog* GetProgressDialog() const { return m_pProgress; }

private:
    bool CheckFreeSpace(const std::vector<std::string>& others);
    // False after a failure (its message shown).
    bool CopyDatabase(const std::string& source, const std::string& target, bool online);
    void Progress(const std::string& text);
    void CloseProgress();
    // The folder could not be made or is no folder: `text` shown, outcome 2.
    void FailFolder(const std::string& text);

    CBackupSources m_sources;
    QLineEdit* m_pFolder = nullptr;
    CDatabaseBackupProgressDialog* m_pProgress = nullptr;
};
