// Reading a whole file that comes from outside the program (ini files, import
// files): only a regular file is read, the open never blocks (a FIFO or a device
// at the path answers at once instead of hanging the program), and nothing beyond
// a cap is held in memory, so a link to /dev/zero or a huge file cannot exhaust it.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>

// The cap for settings and import files: far above anything a user writes.
inline constexpr std::size_t kMaxTextFileSize = 16u * 1024u * 1024u;

// Reads the whole file into `content` (emptied first and on failure). Returns a
// Win32 error number: ERROR_SUCCESS; ERROR_FILE_NOT_FOUND when it does not exist,
// ERROR_PATH_NOT_FOUND when its folder does not; ERROR_ACCESS_DENIED for a folder
// or a file that may not be read; ERROR_BAD_FILE_TYPE for anything else that is
// not a regular file; ERROR_FILE_TOO_LARGE when it holds more than `cap` bytes;
// ERROR_READ_FAULT or another error when reading fails. When st is given it
// receives the stat of the file that was read (taken on the open descriptor).
long ReadRegularFile(const std::string& path, std::string& content,
                     std::size_t cap = kMaxTextFileSize, struct stat* st = nullptr);

// Opens a file from outside for streaming: `flags` are open(2) flags (O_CREAT
// with `mode` creates it). Only a regular file is opened: a path that names
// anything else is refused before it is opened, and the open itself never waits
// (a FIFO put there in between fails the check on the descriptor). The
// descriptor (close-on-exec, blocking again), or -1 with the Win32 error in
// *error: as ReadRegularFile's, and ERROR_PATH_NOT_FOUND when a file to create
// has no folder.
int OpenRegularFile(const std::string& path, int flags, mode_t mode, long* error);

// open(2) with close-on-exec added, tried again when a signal interrupts it.
int OpenCloseOnExec(const char* path, int flags, mode_t mode = 0);
// The same for `name` relative to the folder `dirFd` (openat(2)).
int OpenAtCloseOnExec(int dirFd, const char* name, int flags, mode_t mode = 0);

// The Win32 error for a failed open of `path` with errno `err`: ENOENT tells
// a missing file from a missing folder.
long Win32ErrorForMissing(const std::string& path, int err);

// The folder part of a path ("." for a bare name, "/" at the root) and its last
// part.
std::string FolderOfPath(const std::string& path);
std::string NameOfPath(const std::string& path);
