/*
 * Backs up the application's databases to a folder the user chooses, with a small progress window
 * that shows each step. The free-space query, the folder lookup and the file discovery are free
 * functions so tests can reach them. A test can swap the free-space query through a hidden
 * process-wide function. The dialog's OnOK runs the whole backup in order: check space, create and
 * vet the folder, clear leftovers, copy the three open databases online and then the other ".mdb"
 * files. It sets m_nOutcome on every way out except a failed space check, which leaves the dialog
 * open.
 */
#include "app/shell/DatabaseBackup.h"

#include "platform/base/AppFolder.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/DatabaseFile.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/Prompter.h"
#include "widgets/ErrorUI.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The ini section and key that hold the backup folder, read in OnInitDialog and written in
// OnSelectFolder.
constexpr const char* kSection = "Database";
constexpr const char* kKey = "BackupDirectory";

// Holds the test override. While it is empty, CheckFreeSpace falls back to statvfs.
FreeSpaceQuery& Query() {
    static FreeSpaceQuery query;
    return query;
}

// Multiplies the blocks available to unprivileged users by the fragment size; for example, 1000
// blocks of 4096 bytes give 4,096,000 bytes.
std::optional<std::uint64_t> StatvfsFreeBytes(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

// The file's real path; the path itself when it cannot be resolved (a missing file).
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    // realpath resolves links, "." and "..", so two spellings of one file compare equal in
    // OtherDatabaseFiles.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Compares the last four characters case-insensitively, so "Old.MDB" and even ".mdb" match. It
// also serves as the file filter for RemoveAbandonedOutputFiles.
bool EndsWithMdb(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".mdb";
}

std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    // A file that cannot be stat'ed counts as 0 bytes, so it adds nothing to the space needed.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// What stands at `path` when it is there but no folder ("a file", "a pipe", ...);
// empty for a folder, a link to one, or nothing at all.
std::string NotAFolder(const std::string& path) {
    // stat follows links, so a link to a folder counts as a folder. Character devices, block
    // devices and any other kind all fall through to "a device".
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return {};
    if (S_ISREG(st.st_mode))
        return "a file";
    if (S_ISFIFO(st.st_mode))
        return "a pipe";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    return "a device";
}

// Everything after the last '/'; for example "/data/item.mdb" gives "item.mdb", and a path without
// a slash is returned whole.
std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void SetFreeSpaceQuery(FreeSpaceQuery query) { Query() = std::move(query); }

// Walks up one component at a time. For example, "/mnt/usb/Backup/" loses its trailing slash, then
// tries "/mnt/usb" and "/mnt". A relative path that runs out of slashes yields ".", and an empty
// folder starts at ".".
std::string NearestExistingFolder(const std::string& folder) {
    std::string path = folder.empty() ? std::string(".") : folder;
    for (;;) {
        // The size check keeps a lone "/" as the root instead of emptying it.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return path;
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return ".";
        // A slash at index 0 means the parent is the root itself.
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
}

// `appFolder` is joined to each entry name with no separator added, so it must end in '/'. Entries
// "." and ".." never pass the ".mdb" test.
std::vector<std::string> OtherDatabaseFiles(const std::string& appFolder, const CBackupSources& sources) {
    // A database whose path cannot be resolved is compared by its path as given.
    const std::string databases[] = {RealPath(sources.item), RealPath(sources.protocol), RealPath(sources.session)};
    std::vector<std::string> files;
    DIR* dir = ::opendir(appFolder.c_str());
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!EndsWithMdb(name))
            continue;
        const std::string path = appFolder + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::string real = RealPath(path);
        if (std::find(std::begin(databases), std::end(databases), real) == std::end(databases))
            files.push_back(path);
    }
    ::closedir(dir);
    // All paths share the folder prefix, so sorting them sorts by file name and gives a stable
    // copy order.
    std::sort(files.begin(), files.end());
    return files;
}

std::uint64_t BackupRequiredBytes(const CBackupSources& sources, const std::vector<std::string>& others) {
    std::uint64_t total = FileSize(sources.item) + FileSize(sources.protocol) + FileSize(sources.session);
    for (const std::string& file : others)
        total += FileSize(file);
    return total;
}

// --- progress window ------------------------------------------------------------------------

CDatabaseBackupProgressDialog::CDatabaseBackupProgressDialog(bool showCancel, QWidget* parent)
    : CStatusLinesDialog(IDD, "Database Operation", IDC_UPPER, IDC_LOWER, IDC_CANCEL, showCancel, parent) {
    // The animation: a bar that runs as long as the backup does.
    auto* animation = new QProgressBar(this);
    SetControlId(animation, IDC_ANIMATE);
    // A range of 0 to 0 makes the bar an endless busy indicator rather than a percentage.
    animation->setRange(0, 0);
    animation->setTextVisible(false);
    // The cast assumes the base dialog's layout is a QVBoxLayout; index 0 puts the bar above the
    // status lines.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, animation);
    m_pUpper->setText(QStringLiteral("Backing up databases..."));
}

// --- backup dialog --------------------------------------------------------------------------

CDatabaseBackupDialog::CDatabaseBackupDialog(CBackupSources sources, QWidget* parent)
    : CDialog(IDD, parent), m_sources(std::move(sources)) {
    // The layout is an icon and an explanation on top, then the read-only folder field, then the
    // three buttons. Their control ids are the ones OnOK, OnSelectFolder and OnCancel are bound to
    // below.
    setWindowTitle(QStringLiteral("Tovric Database Backup"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    SetControlId(icon, 501);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("Quillmar recommends that you back up your Tovric databases frequently to "
                                           "protect against loss of important data."),
                            this);
    text->setWordWrap(true);
    top->addWidget(text, 1);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Current backup folder:"), this));
    m_pFolder = new QLineEdit(this);
    m_pFolder->setReadOnly(true);
    SetControlId(m_pFolder, IDC_FOLDER);
    layout->addWidget(m_pFolder);
    auto* buttons = new QHBoxLayout;
    auto* backup = new QPushButton(QStringLiteral("Backup Databases Now"), this);
    SetControlId(backup, IDOK);
    backup->setDefault(true);
    auto* select = new QPushButton(QStringLiteral("Select New Backup Location..."), this);
    SetControlId(select, IDC_SELECT_FOLDER);
    auto* skip = new QPushButton(QStringLiteral("Skip Backup and Exit Tovric"), this);
    SetControlId(skip, IDCANCEL);
    for (QPushButton* button : {backup, select, skip})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(backup, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(select, &QPushButton::clicked, this, [this] { OnSelectFolder(); });
    connect(skip, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Removes a progress window still open if the dialog is destroyed during a backup.
CDatabaseBackupDialog::~CDatabaseBackupDialog() { CloseProgress(); }

bool CDatabaseBackupDialog::OnInitDialog() {
    // The ini file is made when missing, never emptied.
    const std::string ini = GetIniFilePath();
    // O_NONBLOCK and O_NOCTTY keep the open from hanging on, or taking over, a pipe or terminal
    // that sits at the ini path.
    const int fd = ::open(ini.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        AfxMessageBox("Unable to create tovric.ini file.", MB_OK | MB_ICONERROR);
        // An empty folder later makes CheckFreeSpace refuse the backup, so nothing is written
        // anywhere.
        m_strBackupFolder.clear();
    } else {
        ::close(fd);
        // The stored folder wins; without one, the default is "Backup" under the application
        // folder.
        m_strBackupFolder =
            GetPrivateProfileString(kSection, kKey, GetApplicationFolder() + "Backup", ini);
    }
    m_pFolder->setText(QString::fromStdString(m_strBackupFolder));
    return CDialog::OnInitDialog();
}

// A cancelled or empty choice keeps the current folder. A chosen one is used for this dialog even
// when storing it in the ini file fails.
void CDatabaseBackupDialog::OnSelectFolder() {
    FolderRequest request;
    request.title = "Select a folder for data files:";
    request.initialFolder = QDir::homePath().toStdString();
    request.parent = this;
    const std::optional<std::string> folder = GetPrompter().ShowFolderDialog(request);
    if (!folder || folder->empty())
        return;
    m_strBackupFolder = *folder;
    if (!WritePrivateProfileString(kSection, kKey, m_strBackupFolder.c_str(), GetIniFilePath().c_str()))
        ErrorUI(HRESULT_FROM_WIN32(static_cast<long>(GetLastProfileError())),
                "The backup folder could not be stored in Tovric.ini.");
    m_pFolder->setText(QString::fromStdString(m_strBackupFolder));
}

void CDatabaseBackupDialog::OnCancel() {
    // The outcome records a skip, and the dialog closes with IDCANCEL.
    m_nOutcome = kSkipped;
    EndDialog(IDCANCEL);
}

void CDatabaseBackupDialog::Progress(const std::string& text) {
    if (!m_pProgress)
        return;
    m_pProgress->SetLine(1, text);
    // The window repaints between the copies; the user's input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Safe to call twice. Clearing the pointer is what makes GetProgressDialog report null between
// backups.
void CDatabaseBackupDialog::CloseProgress() {
    if (!m_pProgress)
        return;
    m_pProgress->hide();
    delete m_pProgress;
    m_pProgress = nullptr;
}

bool CDatabaseBackupDialog::CheckFreeSpace(const std::vector<std::string>& others) {
    const std::uint64_t required = BackupRequiredBytes(m_sources, others);
    // The space is asked of the nearest existing ancestor, because the backup folder itself may
    // not exist yet.
    const std::string drive = m_strBackupFolder.empty() ? std::string() : NearestExistingFolder(m_strBackupFolder);
    // Without a folder (the ini file could not be made) there is nothing to ask.
    const std::optional<std::uint64_t> free = m_strBackupFolder.empty() ? std::nullopt
                                              : Query()                 ? Query()(drive)
                                                                        : StatvfsFreeBytes(drive);
    if (!free) {
        AfxMessageBox(StrFormat("Could not get free space for drive \"%s\". If this drive uses removable media make "
                                "sure the media is in the drive.",
                                drive.c_str()),
                      MB_OK);
        return false;
    }
    // The free space must exceed the requirement strictly, so free bytes exactly equal to the
    // required bytes still fail. Either failure returns false without ending the dialog, so the
    // user can pick another folder or skip.
    if (*free > required)
        return true;
    AfxMessageBox(StrFormat("There is not enough free space on drive \"%s\". Space required = %llu bytes.",
                            drive.c_str(), static_cast<unsigned long long>(required)),
                  MB_OK);
    return false;
}

bool CDatabaseBackupDialog::CopyDatabase(const std::string& source, const std::string& target, bool online) {
    // Online copies go through BackupDatabaseFile. Other files are copied by CopyToOutputFile,
    // whose Win32-style error is turned into an HRESULT so that both paths report the same way.
    const HRESULT hr = online ? BackupDatabaseFile(source, target)
                              : HRESULT_FROM_WIN32(CopyToOutputFile(source, target, {}, OutputKind::Database));
    if (SUCCEEDED(hr))
        return true;
    ErrorUI(hr, "Database copy failed for \"" + source + "\".");
    return false;
}

void CDatabaseBackupDialog::FailFolder(const std::string& text) {
    // The progress window closes first so the error box is not left behind it.
    CloseProgress();
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    m_nOutcome = kFailed;
    EndDialog(IDOK);
}

void CDatabaseBackupDialog::OnOK() {
    // The progress window has no parent and is owned through m_pProgress until CloseProgress
    // deletes it.
    m_pProgress = new CDatabaseBackupProgressDialog(false);
    m_pProgress->show();
    m_pProgress->SetLine(0, "Backing up databases...\nPlease wait.");

    Progress("Checking for free space...");
    const std::string appFolder = GetApplicationFolder();
    const std::vector<std::string> others = OtherDatabaseFiles(appFolder, m_sources);
    // A failed space check has already shown its message. The dialog stays open, and m_nOutcome
    // keeps its earlier value.
    if (!CheckFreeSpace(others)) {
        CloseProgress();
        return;
    }

    Progress("Creating folder...");
    // The copies are client data: a new folder is the user's alone.
    if ((m_strBackupFolder.empty() || m_strBackupFolder.back() != '/') &&
        ::mkdir(m_strBackupFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        const long err = Win32ErrorFromErrno(errno);
        FailFolder(ComposeErrorUIText(HRESULT_FROM_WIN32(err), "Error creating backup folder."));
        return;
    }
    std::string target = m_strBackupFolder;
    // Trailing slashes are stripped for the checks. A backup folder of "/" becomes empty here, so
    // "/" is passed in its place.
    while (!target.empty() && target.back() == '/')
        target.pop_back();
    // A file of that name (or a pipe, a device) is there instead of a folder.
    if (const std::string what = NotAFolder(target.empty() ? "/" : target); !what.empty()) {
        FailFolder("Error creating backup folder.\n[\"" + target + "\" is " + what +
                   ", not a folder. Please select another backup location.]");
        return;
    }
    // Copies that a killed backup left half-written would stay for good.
    RemoveAbandonedOutputFiles(target.empty() ? "/" : target, EndsWithMdb);
    // The copy targets are the folder plus each source's file name.
    target += '/';

    bool ok = true;
    const struct {
        const char* text;
        // A reference, so each entry names the m_sources path without copying it.
        const std::string& path;
    } databases[] = {{"Backing up item database...", m_sources.item},
                     {"Backing up protocol database...", m_sources.protocol},
                     {"Backing up session database...", m_sources.session}};
    for (const auto& database : databases) {
        Progress(database.text);
        // The copy comes before `&& ok` so that an earlier failure does not short-circuit the
        // later copies.
        ok = CopyDatabase(database.path, target + NameOf(database.path), true) && ok;
    }
    for (const std::string& file : others) {
        Progress("Backing up " + NameOf(file) + "...");
        ok = CopyDatabase(file, target + NameOf(file), false) && ok;
    }
    // Any failed copy makes the whole backup count as failed, even though the others were written.
    m_nOutcome = ok ? kDone : kFailed;
    CloseProgress();
    EndDialog(IDOK);
}
