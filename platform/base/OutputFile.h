// Writing a whole file that goes out of the program to a place the user chose
// (exports, notes, printed PDFs, backups), and the settings files: one rule for all
// of them.
//  - Never over a file a program is using (IsFileInUse, IsFileOpenElsewhere): a
//    save dialog lets the user pick the open database, or the session database the
//    main program holds while an editor prints, and writing over it would destroy it.
//  - Never a database replaced by something that is not one: a file that starts
//    with SQLite's header ("SQLite format 3") is replaced only by a writer of
//    databases (a backup, an export), whatever its name.
//  - Only a regular file is replaced, or a new one made: a FIFO would block the
//    program, and a device such as /dev/zero or /dev/full is no place for a document
//    (and renaming over it would take the device's name).
//  - The content goes to a temporary file beside the target (".<name>.<pid>.<n>.tmp"),
//    is flushed to disk and renamed over the target only when whole: a failure on the
//    way (a full disk, a missing folder) leaves the old file as it was, and a cut-off
//    file never passes for a good one. The checks run again just before the rename,
//    since a print job or an export takes its time. A file the program makes again
//    whenever it needs it (a report's pictures) may skip the flushing
//    (Durability::Remakeable): it is still renamed into place only when whole, so no
//    reader sees half of it, but it is not forced to the disk, which costs a disk
//    write and a wait per file.
// A symbolic link is written through: its target is replaced and the link stays.
// A program's own files in its own folders (COwnFolder) are the exception: they are
// written relative to the held folder, and never through a link or over a file of
// another user (ERROR_CANT_ACCESS_FILE).
// Errors are Win32 error numbers; nothing throws for file-system trouble:
// ERROR_SHARING_VIOLATION for a file this program uses, ERROR_LOCK_VIOLATION for one
// another program holds open, ERROR_FILE_EXISTS for a database that a file of
// another kind would replace.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

// The target a writer of `path` replaces: the file a symbolic link points to, else
// the path itself.
std::string ResolveWritePath(const std::string& path);

// What a writer puts in the file, and so what it may replace.
enum class OutputKind {
    Document,   // anything but a database: never over a database, nor a file in use
    Database,   // a database (a backup, an export): may replace a database nobody uses
    OwnFile,    // the programs' own files under fixed names (settings files, which
                // they share, report pages and pictures), written on purpose and
                // often: not checked for use, and never over a database
};

// Whether `path` may be written under the rule above: the checks of
// COutputFile::Create without making anything. For writers that build the new file
// themselves under a work name and rename it into place.
long CheckOutputFile(const std::string& path, const std::string& ownFile = {},
                     OutputKind kind = OutputKind::Document);

// A folder the program writes into and removes from as its own: `relative` below
// `base` (`base` taken as it is, the application folder wherever it is), each of its
// parts opened from its parent without following a symbolic link and required to
// be a folder of this user. What is done through the held handle stays in that
// folder: nothing between a check and a write or a removal can lead elsewhere. A
// user who linked such a folder elsewhere, or a folder another user made there, has
// not given the program what is there: it is neither written nor emptied.
class COwnFolder {
public:
    COwnFolder() = default;
    ~COwnFolder();
    COwnFolder(const COwnFolder&) = delete;
    COwnFolder& operator=(const COwnFolder&) = delete;

    // ERROR_SUCCESS; ERROR_CANT_ACCESS_FILE when a part is a link or not this user's
    // folder; ERROR_PATH_NOT_FOUND when a part is missing, a file or ".."; another
    // error when it cannot be opened.
    long Open(const std::string& base, const std::string& relative);
    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    // Whether the entry `name` is the program's to write or remove: ERROR_SUCCESS
    // for a regular file of this user; ERROR_FILE_NOT_FOUND when there is nothing of
    // that name; ERROR_CANT_ACCESS_FILE for a symbolic link or a file of another
    // user; ERROR_ACCESS_DENIED for a folder; ERROR_BAD_FILE_TYPE for anything else.
    // `st`, when given, receives the entry's own stat (not a link's target's).
    long CheckEntry(const std::string& name, struct stat* st = nullptr) const;
    // The names of the folder's entries, of any kind ("." and ".." left out).
    std::vector<std::string> Names() const;

private:
    int m_fd = -1;
};

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile();   // an unfinished temporary file is removed
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Checks the target and creates the temporary file. ERROR_SHARING_VIOLATION for a
    // file this program uses (`ownFile` as for IsFileInUse), ERROR_LOCK_VIOLATION for
    // one another program has open (neither for OutputKind::OwnFile);
    // ERROR_FILE_EXISTS for a database and a writer of another kind;
    // ERROR_BAD_FILE_TYPE for a FIFO, device or socket; ERROR_ACCESS_DENIED for a
    // folder or a file that may not be written (no write bit at all counts as
    // read-only, for the superuser too); ERROR_PATH_NOT_FOUND when the folder does
    // not exist; another error when the temporary file cannot be made.
    long Create(const std::string& path, const std::string& ownFile = {}, OutputKind kind = OutputKind::Document);
    // Create for one of the program's own files (OutputKind::OwnFile): the entry
    // `name` of the held folder, the temporary file made there and renamed over the
    // entry there, no path walked again. A target that is not the program's own
    // (COwnFolder::CheckEntry) is ERROR_CANT_ACCESS_FILE, at Create and at Commit.
    // The content goes through Write or Descriptor (TempPath is empty).
    long Create(const COwnFolder& folder, const std::string& name);
    // Called before Create, for a copy of a private file (client data): the
    // temporary file is made readable and writable by its owner only, and Commit
    // gives the new file exactly the permission bits `mode`, whatever an old file
    // at the target had.
    void SetMode(unsigned mode) { m_forcedMode = static_cast<int>(mode & 07777); }
    // Where the content goes until Commit; a writer that opens files by name (a
    // printer) writes here.
    const std::string& TempPath() const { return m_dirFd >= 0 ? m_noPath : m_temp; }
    // The open temporary file until Commit, for a writer that writes to a stream.
    int Descriptor() const { return m_fd; }
    // Appends to the temporary file.
    long Write(const std::string& data);
    enum class Durability {
        Synced,       // the file, and then its rename, on disk before Commit returns
        Remakeable,   // renamed into place, left to the system to write out
    };
    // Flushes the temporary file to disk (unless the file is Remakeable), checks the
    // target again right before the rename (it may have been opened, or become a
    // database, while the content was written and flushed) and renames the file
    // over the target, which keeps the old file's
    // permission bits (and owner and group as far as this user may give them); a new
    // file gets 0666 less the umask.
    long Commit(Durability durability = Durability::Synced);

private:
    // The temporary file beside the target `name`: in the folder `dirFd` (AT_FDCWD
    // with `folder` the path's folder and a slash, else `folder` empty).
    long MakeTemporaryFile(int dirFd, const std::string& folder, const std::string& name);
    // The checks of the target right before the rename: a path's, or a held folder's entry.
    long CheckAgain() const;

    std::string m_path;
    std::string m_ownFile;
    int m_dirFd = -1;          // the held folder (a copy of its handle), or -1 for a path
    std::string m_name;        // the entry of the held folder
    std::string m_noPath;
    OutputKind m_kind = OutputKind::Document;
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_exists = false;
    unsigned m_mode = 0;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
    int m_forcedMode = -1;   // -1: the old file's mode, or 0666 less the umask
};

// For tests: runs in Commit once the content is on disk and the temporary file
// closed, right before the last check of the target; null for none.
using OutputFileHook = void (*)();
void SetOutputFileFlushedHook(OutputFileHook hook);

// Whether the file starts with SQLite's header. Read without blocking: a FIFO or a
// device is no database.
bool IsDatabaseFile(const std::string& path);

// The whole content written through COutputFile.
long WriteOutputFile(const std::string& path, const std::string& content, const std::string& ownFile = {},
                     OutputKind kind = OutputKind::Document);

// The permission bits of a file holding a client's data (a printed or written
// report, the settings): its owner's alone, as the data folder is.
inline constexpr unsigned kPrivateFileMode = 0600;

// WriteOutputFile for such a file: it gets exactly kPrivateFileMode, whatever the
// umask or an old file at the path allowed, and is never readable by others on the way.
long WritePrivateOutputFile(const std::string& path, const std::string& content, OutputKind kind);
// The same for the program's own file `name` in its own folder (COutputFile::Create
// with a folder).
long WritePrivateOutputFile(const COwnFolder& folder, const std::string& name, const std::string& content);

// Copies the regular file `source` to `target` through COutputFile: the old target
// stays whole until the copy is complete and on disk. The copy gets the source's
// permission bits, with reading and writing for its owner (so that the next copy
// may replace it): a private file stays private. A source that is not a regular
// file gives ERROR_BAD_FILE_TYPE (ERROR_ACCESS_DENIED for a folder).
long CopyToOutputFile(const std::string& source, const std::string& target, const std::string& ownFile = {},
                      OutputKind kind = OutputKind::Document);

// The permission bits a copy of a file with mode `sourceMode` gets (above).
unsigned CopyModeOf(unsigned sourceMode);

// Copies the rest of the file `in` (from its offset to its end) to the end of
// `out`: the kernel copies between the files where it can, else the bytes pass
// through a buffer here. ERROR_SUCCESS, or the Win32 error of the failing side.
long CopyFileData(int in, int out);

// Removes the temporary files of COutputFile in `folder` that were left behind:
// those of a target name for which `isTarget` answers true, owned by this user,
// whose writing process has ended (IsWriterGone). A file another program is
// writing right now stays. The number removed.
int RemoveAbandonedOutputFiles(const std::string& folder, bool (*isTarget)(const std::string& name));

// Removes from the folder `relative` below `base` the files a program wrote there
// itself and may take away again: regular files of this user whose names `isOwn`
// accepts. The folder is entered as COwnFolder enters it: when it is not the
// program's own (a part is a link, or another user's folder), nothing is removed
// (a user who linked a report folder elsewhere keeps whatever is there). An entry
// that is a link, a folder or anything but a regular file of this user stays
// (COwnFolder::CheckEntry), and a link is never followed. A writer's temporary file
// of an own name (".<name>.<pid>.<n>.tmp") goes too once its writer has ended. The
// number removed.
int RemoveOwnFiles(const std::string& base, const std::string& relative,
                   const std::function<bool(std::string_view name)>& isOwn);

// The words for an error of the above in a message: the refusals in the program's
// own words, everything else in the system's.
std::string OutputFileErrorText(long err);
