// The single-instance lock: one holder at a time, released by Release, by the end
// of the holder and never kept alive by a program the holder started.
#include "platform/ipc/InstanceLock.h"

#include "testing/TestEnvironment.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The spawn below passes environ so the started program gets this process's environment.
extern char** environ;

namespace {

using InstanceLockTest = tovtest::TovricTest;

TEST_F(InstanceLockTest, OneHolderAtATimeUntilRelease) {
    CInstanceLock first("Tovric_Mutex");
    CInstanceLock second("Tovric_Mutex");
    CInstanceLock other("Other_Mutex");
    EXPECT_EQ(first.Acquire(), CInstanceLock::State::Acquired);
    EXPECT_EQ(first.Acquire(), CInstanceLock::State::Acquired) << "the holder may ask again";
    EXPECT_EQ(second.Acquire(), CInstanceLock::State::HeldElsewhere);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(other.Acquire(), CInstanceLock::State::Acquired) << "names are independent";
    // The lock file sits in XDG_RUNTIME_DIR and is named after the lock, so "Tovric_Mutex" gives
    // "<runtime dir>/Tovric_Mutex.lock".
    EXPECT_EQ(first.Path(), std::string(std::getenv("XDG_RUNTIME_DIR")) + "/Tovric_Mutex.lock");

    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_EQ(second.Acquire(), CInstanceLock::State::Acquired);
    struct stat st {};
    // Release leaves the file on disk; only the permissions are checked next, and they must give
    // read and write to the owner alone.
    ASSERT_EQ(::stat(second.Path().c_str(), &st), 0) << "the file stays";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InstanceLockTest, AKilledHolderBlocksNoLaterStart) {
    // The child writes one byte once it holds the lock, so the parent's attempt can only come
    // after the child has won.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = tovtest::ForkChild([&] {
        CInstanceLock lock("Tovric_Mutex");
        if (lock.Acquire() != CInstanceLock::State::Acquired)
            return 3;
        (void)!::write(ready[1], "x", 1);
        ::pause();
        return 0;
    });
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    CInstanceLock lock("Tovric_Mutex");
    EXPECT_EQ(lock.Acquire(), CInstanceLock::State::HeldElsewhere);

    ::kill(holder, SIGKILL);
    // A child ended by SIGKILL gives -1, not an exit code.
    EXPECT_EQ(tovtest::WaitChild(holder), -1);
    // The killed holder never called Release; its end alone must free the lock.
    EXPECT_EQ(lock.Acquire(), CInstanceLock::State::Acquired);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(InstanceLockTest, AProgramTheHolderStartedDoesNotKeepTheLock) {
    // The holder starts a long-running program and ends; the lock must go with it,
    // not live on in a descriptor the program inherited.
    int pidPipe[2];
    ASSERT_EQ(::pipe(pidPipe), 0);
    const pid_t holder = tovtest::ForkChild([&] {
        CInstanceLock lock("Tovric_Mutex");
        if (lock.Acquire() != CInstanceLock::State::Acquired)
            return 3;
        // The spawned sleep inherits the holder's descriptors, so the lock must not be held
        // through one of them.
        pid_t sleeper = 0;
        char sleep[] = "sleep";
        char seconds[] = "30";
        char* argv[] = {sleep, seconds, nullptr};
        if (::posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ) != 0)
            return 4;
        // The sleeper's pid goes back to the parent so it can kill the sleeper once the check is
        // done.
        return ::write(pidPipe[1], &sleeper, sizeof sleeper) == sizeof sleeper ? 0 : 5;
    });
    // The holder has exited here, while the sleeper runs on for up to 30 seconds.
    ASSERT_EQ(tovtest::WaitChild(holder), 0);
    pid_t sleeper = 0;
    ASSERT_EQ(::read(pidPipe[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    CInstanceLock lock("Tovric_Mutex");
    // Succeeds only if the running sleeper does not keep the lock.
    EXPECT_EQ(lock.Acquire(), CInstanceLock::State::Acquired);
    ::kill(sleeper, SIGKILL);
    ::close(pidPipe[0]);
    ::close(pidPipe[1]);
}

}  // namespace
