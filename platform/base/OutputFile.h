// Writing a whole file that goes out of the program to a place the user chose
// (exports, notes, printed PDFs), and the settings files: one rule for all of them.
//  - Never over a file this program is using (IsFileInUse): a save dialog lets the
//    user pick the open database, and writing over it would destroy it.
//  - Only a regular file is replaced, or a new one made: a FIFO would block the
//    program, and a device such as /dev/zero or /dev/full is no place for a document
//    (and renaming over it would take the device's name).
//  - The content goes to a temporary file beside the target (".<name>.<pid>.<n>.tmp"),
//    is flushed to disk and renamed over the target only when whole: a failure on the
//    way (a full disk, a missing folder) leaves the old file as it was, and a cut-off
//    file never passes for a good one. A file the program makes again whenever it
//    needs it (a report's pictures) may skip the flushing (Durability::Remakeable):
//    it is still renamed into place only when whole, so no reader sees half of it,
//    but it is not forced to the disk, which costs a disk write and a wait per file.
// A symbolic link is written through: its target is replaced and the link stays.
// Errors are Win32 error numbers; nothing throws for file-system trouble.
#pragma once

#include <string>

// The target a writer of `path` replaces: the file a symbolic link points to, else
// the path itself.
std::string ResolveWritePath(const std::string& path);

// Whether `path` may be written under the rule above: the checks of
// COutputFile::Create without making anything. For writers that build the new file
// themselves under a work name and rename it into place.
long CheckOutputFile(const std::string& path, const std::string& ownFile = {}, bool checkInUse = true);

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile();   // an unfinished temporary file is removed
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Checks the target and creates the temporary file. ERROR_SHARING_VIOLATION for a
    // file in use (`ownFile` as for IsFileInUse; `checkInUse` false for the program's
    // own settings files, which it writes on purpose); ERROR_BAD_FILE_TYPE for a FIFO,
    // device or socket; ERROR_ACCESS_DENIED for a folder or a file that may not be
    // written (no write bit at all counts as read-only, for the superuser too);
    // ERROR_PATH_NOT_FOUND when the folder does not exist; another error when the
    // temporary file cannot be made.
    long Create(const std::string& path, const std::string& ownFile = {}, bool checkInUse = true);
    // Where the content goes until Commit; a writer that opens files by name (a
    // printer) writes here.
    const std::string& TempPath() const { return m_temp; }
    // Appends to the temporary file.
    long Write(const std::string& data);
    enum class Durability {
        Synced,       // the file, and then its rename, on disk before Commit returns
        Remakeable,   // renamed into place, left to the system to write out
    };
    // Flushes the temporary file to disk (unless the file is Remakeable) and renames
    // it over the target, which keeps the old file's permission bits (and owner and
    // group as far as this user may give them); a new file gets 0666 less the umask.
    long Commit(Durability durability = Durability::Synced);

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_exists = false;
    unsigned m_mode = 0;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
};

// The whole content written through COutputFile.
long WriteOutputFile(const std::string& path, const std::string& content, const std::string& ownFile = {},
                     bool checkInUse = true);

// Copies the regular file `source` to `target` through COutputFile: the old target
// stays whole until the copy is complete and on disk. A source that is not a
// regular file gives ERROR_BAD_FILE_TYPE (ERROR_ACCESS_DENIED for a folder).
long CopyToOutputFile(const std::string& source, const std::string& target, const std::string& ownFile = {});

// The words for an error of the above in a message: the refusals in the program's
// own words, everything else in the system's.
std::string OutputFileErrorText(long err);
