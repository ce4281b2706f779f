// Whole-file reads and atomic whole-file replacement for the settings stores.
//
// Several programs share one ini file and one registry store file. A writer takes
// an exclusive lock on a sidecar file (".<name>.lock" beside the file; the lock file
// itself is never removed, because removing it would let two writers hold locks on
// two different inodes), re-reads the current contents, writes the new contents to
// a temporary file in the same folder, flushes it to disk and renames it over the
// file. Readers take no lock: a rename is atomic, so a reader sees either the old
// or the new file, never a mix. Every function reports failure as a Win32 error
// number and never throws for file-system trouble.
#pragma once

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

    // Creates the lock file when missing and blocks until the lock is held.
    // ERROR_PATH_NOT_FOUND when the data file's folder does not exist.
    long Lock(const std::string& dataPath);
    void Unlock();

private:
    int m_fd = -1;
};

// The sidecar lock file's path for a data file: "<dir>/.<name>.lock".
std::string LockFilePath(const std::string& dataPath);

// Replaces the file's contents atomically (temporary file, fsync, rename). The new
// file keeps the old file's permission bits; a new file gets 0666 less the umask.
// The caller holds the file's CFileLock.
long ReplaceFile(const std::string& path, const std::string& content);

// The path to write when the data file is a symbolic link: its target, so that
// replacing the file keeps the link. Else the path itself.
std::string ResolveWritePath(const std::string& path);

// mkdir -p with the given mode for the folders it creates.
long CreateFolders(const std::string& folder, mode_t mode);

}  // namespace tovprofile
