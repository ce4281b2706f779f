// Whether a file the user chose to write is one this program is using. A save
// dialog lets the user pick any file, the open database included; writing over
// it would destroy the data the program is working on. Files are compared by
// device and inode, so a symbolic link, a hard link or another spelling of the
// path of a file in use is still that file.
#pragma once

#include <string>

// True when `path` names `ownFile` (the caller's database, open or not; empty for
// none) or any file this program holds open at all (every database of every
// connection, logs, lock files). A path that names no existing file is in use only
// when it is `ownFile` as written.
bool IsFileInUse(const std::string& path, const std::string& ownFile = {});
