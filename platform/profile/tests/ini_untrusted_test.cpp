// Private-profile files as untrusted input and as files shared between users:
// texts that would not read back as written, read-only files, a second user, links
// planted at the lock file, FIFOs, devices and huge files at the ini path, the cost
// of look-ups and listings, and the leftovers of writers that were killed.
#include "platform/profile/PrivateProfile.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/Result.h"
#include "platform/profile/AtomicFile.h"
#include "testing/TestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The bytes every allocation of this test program asks for are counted, so a test
// can tell the memory a call needs for a file's text from memory per line on top.
namespace {
// Relaxed ordering is enough because the counter is only read before and after a single call on
// the test's own thread. Bytes requested from any thread add in. Delete subtracts nothing, so a
// difference between two readings is the total requested in between, not the peak in use.
std::atomic<std::size_t> g_allocatedBytes{0};
}

// Replaces the global allocation function for the whole test program, and array new reaches it
// through the default operator new[]. A zero-byte request becomes a one-byte malloc so that a
// non-null pointer still comes back. A failed malloc throws bad_alloc, as callers of new expect.
void* operator new(std::size_t size) {
    g_allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both delete forms are replaced along with new, so memory from malloc is always returned with
// free. The sized form ignores its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tovtest::ReadFile;
using tovtest::WriteFile;

// Used as both user and group id for setgid, setuid and chown below.
constexpr uid_t kNobody = 65534;
// The file's bytes before each refused edit. Tests compare the file against it byte for byte to
// show it was left alone. Its ItemDbPath reads back without the quotes, as "/data/item.mdb".
const char kBefore[] = "; locked by the practice\n[Database]\nItemDbPath=\"/data/item.mdb\"\n";

// Each test works on Ini, a file in the application folder that the base fixture provides. Write
// returns only the success flag, and the reason for a failure is read with GetLastProfileError.
class IniFileTest : public tovtest::TovricTest {
protected:
    std::string Ini() const { return AppFile("Tovric.ini"); }

    // A null value deletes the key, and a null key and value delete the section, as the edit
    // tables below use them.
    bool Write(const char* section, const char* key, const char* value) {
        return WritePrivateProfileString(section, key, value, Ini().c_str());
    }

    // The names in a folder, without "." and "..".
    static std::set<std::string> Names(const std::string& folder) {
        // An empty set comes back when the folder cannot be opened, so a missing folder compares
        // equal to an empty one.
        std::set<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.insert(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    // Runs fn in a child process as the unprivileged user "nobody", with the
    // application folder open to it; the child's result, or 90 when it could not
    // change user. Only the superuser can do this: callers skip otherwise.
    int AsAnotherUser(const std::function<int()>& fn) {
        // The child has lost the owner's rights, so the parent folder must be traversable and the
        // application folder writable by all for it to reach the ini file and create files beside
        // it.
        EXPECT_EQ(chmod(Root().c_str(), 0755), 0);
        EXPECT_EQ(chmod(AppFolder().c_str(), 0777), 0);
        return tovtest::WaitChild(tovtest::ForkChild([&] {
            // The group is dropped first: once setuid leaves root, the process could no longer
            // change its group.
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
                return 90;
            return fn();
        }));
    }
};

// Checks the effective user. Tests that need a second user or a chown skip unless it is root.
bool IsSuperuser() { return geteuid() == 0; }

// ---- texts that would not read back ------------------------------------------

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldNotReadBack) {
    // Every row must be refused with ERROR_INVALID_PARAMETER and leave kBefore untouched. A null
    // value turns the row into a deletion.
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
    } const cases[] = {
        {"a value adding lines", "Database", "ItemDbPath", "x\r\n[SerialPorts]\r\nCOM1=/dev/evil"},
        {"a path with a line feed", "Database", "ItemDbPath", "\"/home/u/a\nb/item.mdb\""},
        {"a value with a carriage return", "Database", "ItemDbPath", "a\rb"},
        {"a key with '='", "Database", "a=b", "1"},
        {"a key starting with ';'", "Database", ";k", "1"},
        {"a key starting with ';' after blanks", "Database", "  ;k", "1"},
        {"a key starting with '['", "Database", "[k", "1"},
        {"a key with a line feed", "Database", "k\nCOM1", "1"},
        {"a blank key", "Database", "  ", "1"},
        {"an empty key", "Database", "", "1"},
        {"a section with ']'", "Data]base", "k", "1"},
        {"a section with a line feed", "Database\n[SerialPorts", "k", "1"},
        {"a section with a carriage return", "Database\r", "k", "1"},
        {"deleting a key with '='", "Database", "a=b", nullptr},
        {"deleting a section with ']'", "a]b", nullptr, nullptr},
    };
    // Written once only. Each refusal must leave the file as it is, so the same bytes serve every
    // case.
    WriteFile(Ini(), kBefore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first, so an ERROR_INVALID_PARAMETER left by the previous case cannot make this
        // one pass.
        SetLastProfileError(ERROR_SUCCESS);
        EXPECT_FALSE(Write(c.section, c.key, c.value));
        EXPECT_EQ(GetLastProfileError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(ReadFile(Ini()), kBefore);
    }
    // The first case tries to add a "[SerialPorts]" section with a COM1 line through a value, and
    // this look-up confirms no such key became readable.
    EXPECT_EQ(GetPrivateProfileString("SerialPorts", "COM1", "none", Ini()), "none");
}

TEST_F(IniFileTest, NamesAndValuesWithOtherSignsReadBack) {
    // Each sign here sits where the parser does not split on it: ';' and '[' inside a key, '=' and
    // brackets in a value, and a section name that starts with '['. readBack shows surrounding
    // double quotes stripped on read with the tab inside them kept. It also shows an empty section
    // name working.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* readBack;
    } const cases[] = {
        {"Database", "a;b", "1", "1"},
        {"Database", "k[1]", "=;[]", "=;[]"},
        {"[Nested", "k", "x", "x"},
        {"a[b", "k", "\"quoted \t tab\"", "quoted \t tab"},
        {"Database", "Tab", "a\tb", "a\tb"},
        {"", "k", "in the nameless section", "in the nameless section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // ASSERT rather than EXPECT, since reading back is meaningless once the write failed.
        ASSERT_TRUE(Write(c.section, c.key, c.value));
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "missing", Ini()), c.readBack);
    }
}

// ---- read-only and shared files ------------------------------------------------

TEST_F(IniFileTest, ReadOnlyFileIsNotRewritten) {
    // No write bit for anyone locks the file for every user, the superuser too.
    for (mode_t mode : {0444, 0440, 0400, 0555}) {
        // SCOPED_TRACE prints the mode in decimal, so 0444 shows as 292.
        SCOPED_TRACE(mode);
        WriteFile(Ini(), kBefore);
        ASSERT_EQ(chmod(Ini().c_str(), mode), 0);
        // An unchanged inode after the edits shows the file was not replaced by another one. The
        // folder stays writable, so a read-only mode on the file alone would not stop such a
        // replacement.
        struct stat before {};
        ASSERT_EQ(stat(Ini().c_str(), &before), 0);
        struct Edit {
            const char* key;
            const char* value;
        } const edits[] = {{"ItemDbPath", "\"/elsewhere.mdb\""}, {"NewKey", "1"}, {"ItemDbPath", nullptr}};
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.key);
            EXPECT_FALSE(Write("Database", e.key, e.value));
            EXPECT_EQ(GetLastProfileError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
        // Deleting the whole section is the fourth kind of edit.
        EXPECT_FALSE(Write("Database", nullptr, nullptr));
        EXPECT_EQ(GetLastProfileError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

        struct stat after {};
        ASSERT_EQ(stat(Ini().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(ReadFile(Ini()), kBefore);
        // A write that changes nothing writes nothing and is no failure.
        EXPECT_TRUE(Write("Database", "ItemDbPath", "\"/data/item.mdb\""));
        // unlink needs only the folder's write bit, so the read-only mode does not stop it, and
        // the next mode starts from a fresh file.
        ASSERT_EQ(unlink(Ini().c_str()), 0);
    }
}

TEST_F(IniFileTest, FileAnotherUserMayNotWriteIsNotRewritten) {
    if (!IsSuperuser())
        GTEST_SKIP() << "needs the superuser to act as a second user";
    WriteFile(Ini(), kBefore);
    // The other user may read but not write. The child reports 0 for the expected
    // ERROR_ACCESS_DENIED, 1 if the write went through, and 2 for any other error.
    ASSERT_EQ(chmod(Ini().c_str(), 0644), 0);
    EXPECT_EQ(AsAnotherUser([&] {
                  if (Write("Database", "ItemDbPath", "\"/evil.mdb\""))
                      return 1;
                  return GetLastProfileError() == static_cast<DWORD>(ERROR_ACCESS_DENIED) ? 0 : 2;
              }),
              0);
    EXPECT_EQ(ReadFile(Ini()), kBefore);
}

TEST_F(IniFileTest, SecondUserCanWriteASharedFile) {
    if (!IsSuperuser())
        GTEST_SKIP() << "needs the superuser to act as a second user";
    // The first user writes with a private umask, then opens the file to others.
    const mode_t oldMask = umask(077);
    // With umask 077 a newly created file gets no group or other permission bits, whatever mode
    // the library asks for. The chmod below widens them.
    ASSERT_TRUE(Write("Shared", "First", "1"));
    umask(oldMask);
    ASSERT_EQ(chmod(Ini().c_str(), 0666), 0);
    ASSERT_TRUE(Write("Shared", "First", "2"));

    // The child's exit code is 0 when its Write succeeded. The two reads after it show its key was
    // added without losing the first user's value 2.
    EXPECT_EQ(AsAnotherUser([&] { return Write("Shared", "Second", "3") ? 0 : 1; }), 0);
    EXPECT_EQ(GetPrivateProfileString("Shared", "First", "", Ini()), "2");
    EXPECT_EQ(GetPrivateProfileString("Shared", "Second", "", Ini()), "3");
    // And the first user can still write after the second.
    EXPECT_TRUE(Write("Shared", "First", "4"));
}

TEST_F(IniFileTest, FileWrittenForAnotherUserStaysTheirs) {
    if (!IsSuperuser())
        GTEST_SKIP() << "needs the superuser to own a file for another user";
    WriteFile(Ini(), kBefore);
    // After the superuser rewrites the file, its owner and group must still be those set here, not
    // those of the writing process.
    ASSERT_EQ(chown(Ini().c_str(), kNobody, kNobody), 0);
    ASSERT_TRUE(Write("Database", "ItemDbPath", "\"/new.mdb\""));
    struct stat st {};
    ASSERT_EQ(stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
}

// ---- what sits at the lock file's name ---------------------------------------

TEST_F(IniFileTest, LockFileIsNeverOpenedThroughALinkOrAsAFifo) {
    // The lock's name comes from the ini path. The folder listing at the end of this file shows it
    // as ".Tovric.ini.lock" beside the ini.
    const std::string lock = tovprofile::LockFilePath(Ini());
    const std::string victim = Root() + "/victim";
    const std::string planted = Root() + "/planted";
    // Each case plants something at the lock path. The write must then fail with
    // ERROR_ACCESS_DENIED, and the ini file and the victim file must keep their bytes. Nothing may
    // appear at "planted", where the dangling link points.
    struct Case {
        const char* what;
        std::function<int()> plant;
    } const cases[] = {
        {"a link to another file", [&] { return symlink(victim.c_str(), lock.c_str()); }},
        {"a link to nothing yet", [&] { return symlink(planted.c_str(), lock.c_str()); }},
        {"a FIFO", [&] { return mkfifo(lock.c_str(), 0666); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Ini(), kBefore);
        WriteFile(victim, "precious");
        // plant returns the POSIX call's result, which is 0 on success.
        ASSERT_EQ(c.plant(), 0);
        EXPECT_FALSE(Write("Database", "ItemDbPath", "\"/new.mdb\""));
        EXPECT_EQ(GetLastProfileError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(ReadFile(Ini()), kBefore);
        EXPECT_EQ(ReadFile(victim), "precious");
        struct stat st {};
        // Following the dangling link in order to create the lock would make this file exist.
        EXPECT_NE(stat(planted.c_str(), &st), 0) << "created through the link";
        // unlink removes the link or FIFO itself, not its target, so the next case starts with no
        // lock file.
        ASSERT_EQ(unlink(lock.c_str()), 0);
    }
}

// ---- what sits at the ini file's name ----------------------------------------

TEST_F(IniFileTest, OnlyRegularFilesWithinTheCapAreReadOrWritten) {
    // A FIFO is made here, outside the application folder, so that the ini name can be only a link
    // to it.
    const std::string elsewhere = Root() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::function<int()> make;
        // Kept as long and cast to DWORD below. Each case expects this one error from every call:
        // the string and int look-ups, both listings, and the write.
        long error;
    } const cases[] = {
        {"a FIFO", [&] { return mkfifo(Ini().c_str(), 0666); }, ERROR_BAD_FILE_TYPE},
        {"a link to a FIFO elsewhere",
         [&] {
             // || short-circuits, so symlink runs only when mkfifo returned 0, and any nonzero
             // result fails the ASSERT below.
             return mkfifo((elsewhere + "/fifo").c_str(), 0666) ||
                    symlink((elsewhere + "/fifo").c_str(), Ini().c_str());
         },
         ERROR_BAD_FILE_TYPE},
        {"a link to /dev/zero", [&] { return symlink("/dev/zero", Ini().c_str()); }, ERROR_BAD_FILE_TYPE},
        {"a folder", [&] { return mkdir(Ini().c_str(), 0755); }, ERROR_ACCESS_DENIED},
        {"a file over the cap",
         [&] {
             // The two lines take 11 + 15 = 26 bytes, so the file is kMaxTextFileSize + 26 bytes
             // long, 26 over the cap.
             WriteFile(Ini(), "[Database]\nItemDbPath=big\n" + std::string(kMaxTextFileSize, ';'));
             return 0;
         },
         ERROR_FILE_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(), 0);
        const DWORD error = static_cast<DWORD>(c.error);

        char buf[64];
        // 7 is the length of "default" as copied into buf, without its terminating zero.
        EXPECT_EQ(GetPrivateProfileString("Database", "ItemDbPath", "default", buf, sizeof buf, Ini().c_str()), 7u);
        EXPECT_STREQ(buf, "default");
        EXPECT_EQ(GetLastProfileError(), error);
        EXPECT_EQ(GetPrivateProfileInt("Database", "Count", 42, Ini().c_str()), 42u);
        EXPECT_EQ(GetLastProfileError(), error);
        // A null section lists the section names and "Database" with a null key lists its keys. On
        // failure both return 0 and an empty list, which is two zero bytes.
        for (const char* section : {static_cast<const char*>(nullptr), "Database"}) {
            EXPECT_EQ(GetPrivateProfileString(section, nullptr, "", buf, sizeof buf, Ini().c_str()), 0u);
            EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
            EXPECT_EQ(GetLastProfileError(), error) << "listing";
        }
        EXPECT_FALSE(Write("Database", "ItemDbPath", "x"));
        EXPECT_EQ(GetLastProfileError(), error);
        // Nothing is planted beside what is not a regular file.
        EXPECT_EQ(Names(elsewhere).count(".fifo.lock"), 0u);

        // remove_all also handles the folder case. On a link it removes the link, not its target.
        // The lock is removed in case one was created beside the ini name.
        std::filesystem::remove_all(Ini());
        std::filesystem::remove_all(elsewhere + "/fifo");
        std::filesystem::remove(tovprofile::LockFilePath(Ini()));
    }
}

TEST_F(IniFileTest, WriteThatWouldPassTheCapIsRefused) {
    WriteFile(Ini(), kBefore);
    // The value alone is kMaxTextFileSize bytes, so the file with it could only pass the cap. The
    // write must be refused with the file unchanged and the old value still readable.
    const std::string big(kMaxTextFileSize, 'x');
    EXPECT_FALSE(Write("Database", "Notes", big.c_str()));
    EXPECT_EQ(GetLastProfileError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(ReadFile(Ini()), kBefore);
    EXPECT_EQ(GetPrivateProfileString("Database", "ItemDbPath", "", Ini()), "/data/item.mdb");
}

// ---- cost of look-ups and listings -------------------------------------------

TEST_F(IniFileTest, LookUpInAFullSizeFileNeedsNoMemoryPerLine) {
    std::string text;
    // Adds "[S0]\nkey=0\n", "[S1]\nkey=1\n" and so on until the text is within 64 bytes of the
    // cap. Each piece is at most 21 bytes and "[Last]" adds 17, so the text stays at least 26
    // bytes under the cap. "Last" is found only after every other section, and "Missing" scans
    // them all and finds nothing.
    for (int i = 0; text.size() < kMaxTextFileSize - 64; ++i)
        text += "[S" + std::to_string(i) + "]\nkey=" + std::to_string(i) + "\n";
    text += "[Last]\nkey=found\n";
    WriteFile(Ini(), text);

    for (const char* section : {"Last", "Missing"}) {
        SCOPED_TRACE(section);
        // The counter only grows, so the difference covers just this call. The 4096 bytes of slack
        // over one copy of the text allow for fixed costs such as the returned string.
        const std::size_t before = g_allocatedBytes.load();
        EXPECT_EQ(GetPrivateProfileString(section, "key", "default", Ini()),
                  section == std::string("Last") ? "found" : "default");
        // The file's text once, and nothing for each of its 1.5 million lines: a
        // record per line took many times the file's size and seconds per look-up.
        EXPECT_LT(g_allocatedBytes.load() - before, text.size() + 4096);
    }
}

// How their time grows with the names is measured in bench/ini_bench.
TEST_F(IniFileTest, ListingsOfFortyThousandNamesEndWithTheLast) {
    constexpr int kNames = 40000;
    std::string sections, keys = "[Many]\n";
    for (int i = 0; i < kNames; ++i) {
        sections += "[Section" + std::to_string(i) + "]\n";
        keys += "Key" + std::to_string(i) + "=1\n";
    }
    struct Case {
        const char* what;
        std::string text;
        const char* section;
        std::string last;
    } const cases[] = {
        {"sections", sections, nullptr, "Section39999"},
        {"keys", keys, "many", "Key39999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Ini(), c.text);
        // 640,000 bytes, filled with '#' so bytes the call did not write stay visible. Each name
        // with its zero takes at most 13 bytes ("Section39999"), so the whole list fits.
        std::string buf(kNames * 16, '#');
        const DWORD n = GetPrivateProfileString(c.section, nullptr, "", buf.data(),
                                                static_cast<DWORD>(buf.size()), Ini().c_str());
        ASSERT_GT(n, c.last.size() + 1);
        // n counts the bytes up to the list's closing zero but not that zero itself. For a list
        // "a\0\0", n is 2. The last name therefore starts at n - size - 1 and is followed by its
        // own zero and the closing zero. The key listing asks for "many" and finds "[Many]", since
        // section names match without regard to case.
        EXPECT_EQ(buf.substr(n - c.last.size() - 1, c.last.size() + 2), c.last + std::string("\0\0", 2));
    }
}

// ---- leftovers of killed writers ---------------------------------------------

TEST_F(IniFileTest, TemporaryFilesOfWritersThatNoLongerRunAreRemoved) {
    // The child exits at once and is reaped, so its pid names a process that no longer runs.
    const pid_t dead = tovtest::ForkChild([] { return 0; });
    ASSERT_EQ(tovtest::WaitChild(dead), 0);
    const std::string deadPid = std::to_string(dead);
    const std::string ownPid = std::to_string(getpid());
    WriteFile(Ini(), kBefore);
    // Only names of the form "." + ini name + "." + pid + "." + number + ".tmp" are removed, when
    // the pid is dead or is this process. A different prefix, a non-numeric counter, a suffix
    // after ".tmp" or a missing leading dot each keep the file. Pid 1 always runs.
    struct Case {
        std::string name;
        bool removed;
    } const cases[] = {
        {".Tovric.ini." + deadPid + ".0.tmp", true},      // killed before its rename
        {".Tovric.ini." + deadPid + ".17.tmp", true},
        {".Tovric.ini." + ownPid + ".3.tmp", true},       // this process's, and it holds the lock
        {".Tovric.ini.1.0.tmp", false},                   // a writer that still runs
        {".Tovric.ini.bak." + deadPid + ".0.tmp", false}, // another file's
        {".Tovric.ini." + deadPid + ".x.tmp", false},
        {".Tovric.ini." + deadPid + ".0.tmp~", false},
        {"Tovric.ini." + deadPid + ".0.tmp", false},
    };
    for (const Case& c : cases)
        WriteFile(AppFile(c.name), "half a file");

    // A successful write clears the leftovers. Afterwards the folder holds the ini, its lock and
    // the kept names, and nothing else.
    ASSERT_TRUE(Write("Database", "ItemDbPath", "\"/new.mdb\""));
    std::set<std::string> expected = {"Tovric.ini", ".Tovric.ini.lock"};
    for (const Case& c : cases)
        if (!c.removed)
            expected.insert(c.name);
    EXPECT_EQ(Names(AppFolder()), expected);
}

}  // namespace
