// Whether the process that wrote a file is gone. Temporary files carry the number
// of the process writing them; one whose process has ended was left behind (the
// program was killed, or the machine went down) and may be removed. A process
// number is given again after a while, so a running process under that number
// only counts when it was already running at the file's last write.
#pragma once

#include <ctime>

// True when no process `pid` runs, or the one that does started after
// `lastWrite` (a file's modification time), so it cannot have written the file.
// False for a pid of 0 or below: nobody can be asked about it.
bool IsWriterGone(long pid, std::time_t lastWrite);

// The start time of the running process `pid` (seconds since the epoch), or -1
// when there is no such process or it cannot be read.
std::time_t ProcessStartTime(long pid);
