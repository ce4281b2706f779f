// The single-instance lock: a named lock that at most one process of the user holds
// at a time, in place of a named mutex created as owned. It is an exclusive flock on
// the file "<name>.lock" in the user's runtime folder (GetRuntimeFolder).
//
// Contract:
//  - Acquire never waits. The lock lasts until Release, the object's destruction or
//    the end of the process: the kernel drops it with the last descriptor of the
//    file, so a program that was killed blocks no later start. The descriptor is not
//    inherited by programs this one starts.
//  - The file is never removed: a process that removed it while another had just
//    opened it would let two processes hold locks on two files of one name.
//  - Two objects of one name conflict also within one process.
#pragma once

#include <string>

// The user's runtime folder with a trailing "/": $XDG_RUNTIME_DIR when it is usable
// (the user's own, mode 0700), else a private folder Qt makes below the temporary
// folder. Empty when there is none.
std::string GetRuntimeFolder();

class CInstanceLock {
public:
    enum class State { Acquired, HeldElsewhere, Failed };

    explicit CInstanceLock(std::string name);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock when it is free. Failed: the file cannot be made or locked
    // (ErrorText says why); nobody can tell then whether another copy runs.
    State Acquire();
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    const std::string& ErrorText() const { return m_error; }
    // The lock file's path; empty without a runtime folder.
    std::string Path() const;

private:
    std::string m_name;
    std::string m_error;
    int m_fd = -1;
};
