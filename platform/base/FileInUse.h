// Whether a file the user chose to write is one a program is using. A save dialog
// lets the user pick any file: the open database of this program, or the session
// database the main program holds while an editor prints. Writing over it would
// destroy the data a program is working on (a rename over an open file leaves the
// program writing into a file nobody can reach any more). Files are compared by
// device and inode, so a symbolic link, a hard link or another spelling of the
// path of a file in use is still that file.
#pragma once

#include <string>

// True when `path` names `ownFile` (the caller's database, open or not; empty for
// none) or any file this program holds open at all (every database of every
// connection, logs, lock files). A path that names no existing file is in use only
// when it is `ownFile` as written.
bool IsFileInUse(const std::string& path, const std::string& ownFile = {});

// Whether a process other than this one has `path` open. Only the processes whose
// open files this user may see are looked at, which are the user's own: the
// system's programs all run as the user who works with them.
bool IsFileOpenElsewhere(const std::string& path);
