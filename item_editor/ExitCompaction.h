// The compaction of the item database when the editor ends. The file is rebuilt in
// place (VACUUM) only when no other process has it open: the main program keeps the
// item database open for as long as it runs, and compacting under it would make it
// wait on the file or fail its next write. Then nothing is compacted and nothing is
// said; the file stays as it was, whole.
#pragma once

#include <string>

// Whether a process other than this one has `path` open, by device and inode (a
// link or another spelling of the path is the same file). Only the processes whose
// open files this user may see are looked at, which are the user's own.
bool IsFileOpenElsewhere(const std::string& path);
