// Whole-file reads and atomic whole-file replacement for the settings stores.
//
// Several programs share one ini file and one registry store file. A writer takes
// an exclusive lock on a sidecar file (".<name>.lock" beside the file; the lock file
// itself is never removed, because removing it would let two writers hold locks on
// two different inodes), re-reads the current contents, writes the new contents to
// a temporary file in the same folder (".<name>.<pid>.<n>.tmp"), flushes it to disk
// and renames it over the file. Readers take no lock: a rename is atomic, so a
// reader sees either the old or the new file, never a mix. Every function reports
// failure as a Win32 error number and never throws for file-system trouble.
#pragma once

#include "platform/base/OutputFile.h"
#include "platform/base/Types.h"

#include <string>
#include <sys/stat.h>

namespace tovprofile {

// Reads the whole settings file: ReadRegularFile with the text-file cap, so a
// FIFO, a device or a huge file at the path gives an error instead of a hang.
long ReadWholeFile(const std::string& path, std::string& content, struct stat* st = nullptr);

// The stat of the file; a Win32 error as for ReadWholeFile.
long StatFile(const std::string& path, struct stat& st);

// An exclusive advisory lock on the sidecar lock file of one data file, held
// until the object goes. Different processes and different objects of one process
// exclude each other.
class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Creates the lock file when missing and blocks until the lock is held. The
    // lock file is opened read-only (any user who may read it can lock, whoever
    // created it), never through a symbolic link and never truncated; its owner
    // keeps it readable by everyone the data file's mode lets write. Errors:
    // ERROR_PATH_NOT_FOUND when the data file's folder does not exist;
    // ERROR_BAD_FILE_TYPE when the data file is there but not a regular file (no
    // lock file is made beside a device); ERROR_ACCESS_DENIED for a folder at the
    // data file's path, or a link or anything but a regular file at the lock's.
    long Lock(const std::string& dataPath);
    void Unlock();

private:
    int m_fd = -1;
};

// The sidecar lock file's path for a data file: "<dir>/.<name>.lock".
std::string LockFilePath(const std::string& dataPath);

// Replaces the file's contents atomically (temporary file, fsync, rename). The new
// file keeps the old file's permission bits, and its owner and group as far as this
// user may give them; a new file is its owner's alone (kPrivateFileMode): the
// settings name a client's databases and folders. An existing file that
// may not be written (no write bit at all, even for the superuser, or not writable
// by this user) gives ERROR_ACCESS_DENIED and is left as it is; contents longer
// than ReadWholeFile reads give ERROR_FILE_TOO_LARGE. Temporary files of this file
// whose writers no longer run are removed first. The caller holds the file's
// CFileLock.
long ReplaceFile(const std::string& path, const std::string& content);

// The path to write when the data file is a symbolic link: its target, so that
// replacing the file keeps the link. Else the path itself.
using ::ResolveWritePath;

// mkdir -p with the given mode for the folders it creates.
long CreateFolders(const std::string& folder, mode_t mode);

}  // namespace tovprofile
