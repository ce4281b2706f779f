// Files the program, or another program, is using, under any name.
#include "platform/base/FileInUse.h"

#include "testing/TestEnvironment.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Derives from the shared test fixture, so each test names its files through AppFile and its
// folder through AppFolder.
class FileInUse : public tovtest::TovricTest {};

TEST_F(FileInUse, AFileIsInUseUnderEveryNameWhileItIsOpen) {
    const std::string held = AppFile("held.mdb");
    tovtest::WriteFile(held, "data");
    tovtest::WriteFile(AppFile("free.txt"), "free");
    fs::create_directories(AppFile("sub"));
    fs::create_symlink(held, AppFile("link.mdb"));
    fs::create_hard_link(held, AppFile("hard.mdb"));
    // The read-only descriptor is what puts the file in use; it stays open through the whole case
    // loop and is closed only before the last two checks.
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    // Every name that reaches the held file counts as in use: a dot-dot path, a symbolic link and
    // a hard link. A separate file, a missing path and the folder itself do not.
    struct Case { std::string path; bool inUse; } const cases[] = {
        {held, true},
        {AppFile("sub/../held.mdb"), true},
        {AppFile("link.mdb"), true},
        {AppFile("hard.mdb"), true},
        {AppFile("free.txt"), false},
        {AppFile("missing.txt"), false},
        {AppFolder(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFileInUse(c.path), c.inUse) << c.path;
    ::close(fd);
    // With the only descriptor closed, neither the file nor its link is reported any more.
    EXPECT_FALSE(IsFileInUse(held));
    EXPECT_FALSE(IsFileInUse(AppFile("link.mdb")));
}

TEST_F(FileInUse, TheCallersOwnFileIsInUseEvenWhenClosed) {
    const std::string own = AppFile("own.mdb");
    tovtest::WriteFile(own, "data");
    fs::create_symlink(own, AppFile("link.mdb"));
    // The second argument names the caller's own file, which counts as in use with nothing open.
    // It matches through a link, and even when the path does not exist, while a different file or
    // an empty own name does not match.
    EXPECT_TRUE(IsFileInUse(own, own));
    EXPECT_TRUE(IsFileInUse(AppFile("link.mdb"), own));
    EXPECT_TRUE(IsFileInUse(AppFile("gone.mdb"), AppFile("gone.mdb")));
    EXPECT_FALSE(IsFileInUse(AppFile("other.mdb"), own));
    EXPECT_FALSE(IsFileInUse(own, ""));
}

}  // namespace

namespace {

TEST_F(FileInUse, AFileAnotherProgramHoldsIsOpenElsewhereUnderEveryName) {
    const std::string held = AppFile("session.mdb");
    tovtest::WriteFile(held, "data");
    fs::create_symlink(held, AppFile("link.pdf"));
    tovtest::WriteFile(AppFile("free.txt"), "free");
    {
        // HeldElsewhere keeps the file open in another program until it goes out of scope at the
        // closing brace.
        tovtest::HeldElsewhere other(held);
        ASSERT_TRUE(other.IsHolding());
        EXPECT_TRUE(IsFileOpenElsewhere(held));
        EXPECT_TRUE(IsFileOpenElsewhere(AppFile("link.pdf")));
        EXPECT_FALSE(IsFileOpenElsewhere(AppFile("free.txt")));
        EXPECT_FALSE(IsFileOpenElsewhere(AppFile("missing.txt")));
        // IsFileInUse looks only at this program, so another program's hold does not show in it.
        EXPECT_FALSE(IsFileInUse(held)) << "this program does not hold it";
    }
    EXPECT_FALSE(IsFileOpenElsewhere(held)) << "the other program ended";

    // This program's own descriptors do not count as elsewhere.
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // This is the reverse case: a descriptor opened by this program is not counted by
    // IsFileOpenElsewhere.
    EXPECT_FALSE(IsFileOpenElsewhere(held));
    ::close(fd);
}

}  // namespace
