/*
 * Tests CNamedEvent, a manual-reset event found by name. The tests cover its Set, Reset and Wait,
 * and the sharing of one event by objects, threads and a forked process that use the same name.
 * They also cover where its file lives and which names, files and folders it refuses. Events are
 * created under fixed names in the runtime folder taken from XDG_RUNTIME_DIR.
 */
#include "platform/media/NamedEvent.h"

#include "platform/base/Result.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Whether the thread `tid` of this process sleeps in a futex: a Wait that waits.
bool SleepsInFutex(pid_t tid) {
    // On Linux this file starts with the number of the system call the thread is blocked in, or
    // with "running", which fails the read and answers false.
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return static_cast<bool>(file >> number) && number == SYS_futex;
}

class NamedEventTest : public tovtest::TovricTest {
protected:
    // The folder events are made in; the tests expect it to be the one XDG_RUNTIME_DIR names.
    std::string Runtime() const { return std::getenv("XDG_RUNTIME_DIR"); }
};

TEST_F(NamedEventTest, StartsNotSetAndFollowsSetAndReset) {
    CNamedEvent event;
    ASSERT_EQ(event.Create("Lamp"), S_OK);
    EXPECT_FALSE(event.IsSet());
    const Clock::time_point start = Clock::now();
    // A wait that times out lasts at least its timeout.
    EXPECT_FALSE(event.Wait(30));
    EXPECT_GE(MsSince(start), 30);

    const std::uint32_t sets = event.SetCount();
    event.Set();
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.Wait(0));
    // Waits do not consume a Set.
    EXPECT_TRUE(event.Wait(1000)) << "a manual-reset event stays set";
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
    // SetCount rises by one for each Set, even on an event already set, as the two Sets below
    // show.
    EXPECT_EQ(event.SetCount(), sets + 1) << "a Set is counted, a Reset is not";
    event.Set();
    event.Set();
    EXPECT_EQ(event.SetCount(), sets + 3);
}

TEST_F(NamedEventTest, ObjectsOfOneNameShareTheEventAndOtherNamesDoNot) {
    CNamedEvent a, b, other;
    ASSERT_EQ(a.Create("Shared"), S_OK);
    ASSERT_EQ(b.Create("Shared"), S_OK);
    ASSERT_EQ(other.Create("Other"), S_OK);
    a.Set();
    EXPECT_TRUE(b.IsSet());
    EXPECT_FALSE(other.IsSet());
    b.Reset();
    EXPECT_FALSE(a.IsSet());

    CNamedEvent reopened;
    a.Set();
    ASSERT_EQ(reopened.Create("Shared"), S_OK);
    // Creating a name that exists opens that event in its present state instead of resetting it.
    EXPECT_TRUE(reopened.IsSet()) << "an existing event is opened as it is";
}

TEST_F(NamedEventTest, AWaiterWakesWhenAnotherThreadSetsEvenIfItIsResetAtOnce) {
    CNamedEvent waiter, setter;
    ASSERT_EQ(waiter.Create("Wake"), S_OK);
    ASSERT_EQ(setter.Create("Wake"), S_OK);
    // With resetAtOnce the event is set for only a moment, so the waiter must wake from the Set
    // itself and not from finding the event still set.
    for (bool resetAtOnce : {false, true}) {
        setter.Reset();
        std::atomic<pid_t> tid{0};
        bool woke = false;
        std::thread thread([&] {
            waiter.Wait(0);   // once through, so that nothing but the wait is left to sleep in
            tid = ::gettid();
            woke = waiter.Wait(tovtest::kHangMs);   // a missed Set would wait all of it, and fail
        });
        // Set while the waiter sleeps in its wait.
        EXPECT_TRUE(tovtest::PollUntil([&] { return tid != 0 && SleepsInFutex(tid); }));
        setter.Set();
        if (resetAtOnce)
            setter.Reset();
        thread.join();
        EXPECT_TRUE(woke) << resetAtOnce;
    }
}

TEST_F(NamedEventTest, AnotherProcessOfTheUserSeesTheSameEvent) {
    CNamedEvent ask, answer;
    ASSERT_EQ(ask.Create("Ask"), S_OK);
    ASSERT_EQ(answer.Create("Answer"), S_OK);
    // The lambda runs in a forked child whose answer is its exit code: 2 when it cannot open the
    // events, 3 when the ask never comes, 0 after it answers.
    const pid_t child = tovtest::ForkChild([] {
        // The child opens the events by name itself.
        CNamedEvent childAsk, childAnswer;
        if (FAILED(childAsk.Create("Ask")) || FAILED(childAnswer.Create("Answer")))
            return 2;
        if (!childAsk.Wait(tovtest::kHangMs))
            return 3;
        childAnswer.Set();
        return 0;
    });
    ask.Set();   // whether the child waits already or not: the event stays set
    EXPECT_TRUE(answer.Wait(tovtest::kHangMs));
    EXPECT_EQ(tovtest::WaitChild(child), 0);
}

TEST_F(NamedEventTest, LivesInTheUsersRuntimeFolderReadableByTheUserOnly) {
    CNamedEvent event;
    ASSERT_EQ(event.Create("CancelSndEvent"), S_OK);
    // The file is the runtime folder plus tovric-<name>.event.
    EXPECT_EQ(event.GetPath(), Runtime() + "/tovric-CancelSndEvent.event");
    struct stat st {};
    ASSERT_EQ(stat(event.GetPath().c_str(), &st), 0);
    // Readable and writable by the effective user only, and owned by that user.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(NamedEventTest, RefusesNamesThatAreNoPlainWord) {
    // Empty names, dot names, slashes and whitespace are refused.
    for (const char* name : {"", ".", "..", "a/b", "../up", "with space", "new\nline"}) {
        CNamedEvent event;
        EXPECT_EQ(event.Create(name), E_INVALIDARG) << name;
        EXPECT_FALSE(event.IsOpen());
        // An event that did not open ignores Set, is never set, counts no Sets and waits out its
        // timeout.
        event.Set();
        EXPECT_FALSE(event.IsSet()) << "an event that is not open is never set";
        EXPECT_EQ(event.SetCount(), 0u);
        EXPECT_FALSE(event.Wait(10));
    }
}

TEST_F(NamedEventTest, RefusesAFileThatIsNotTheUsersOwnOrALinkInItsPlace) {
    const std::string path = Runtime() + "/tovric-Planted.event";
    tovtest::TempDir elsewhere;
    tovtest::WriteFile(elsewhere.File("target"), std::string(64, '\0'));
    // A link in the event's place that points at a file elsewhere must be refused, not followed.
    fs::create_symlink(elsewhere.File("target"), path);
    CNamedEvent event;
    EXPECT_EQ(event.Create("Planted"), E_ACCESSDENIED);
    // Removed before the second case so the file written next takes the link's place.
    fs::remove(path);

    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    tovtest::WriteFile(path, std::string(64, '\0'));
    // Giving the file to another user needs root; a file the effective user does not own is
    // refused.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(event.Create("Planted"), E_ACCESSDENIED);
}

TEST_F(NamedEventTest, ARuntimeFolderOthersMayWriteIsPassedOverForAPrivateOne) {
    tovtest::TempDir open;
    // Mode 0777, so anyone may write in it.
    fs::permissions(open.Path(), fs::perms::all, fs::perm_options::replace);
    const std::string saved = Runtime();
    setenv("XDG_RUNTIME_DIR", open.Path().c_str(), 1);
    // XDG_RUNTIME_DIR is put back at once so later tests see the real folder.
    const std::string folder = CNamedEvent::EventFolder();
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);

    // Falls back to a folder under /tmp named for the effective user.
    EXPECT_EQ(folder, "/tmp/tovric-" + std::to_string(geteuid()));
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // lstat shows a real directory, not a link, of mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
