/*
 * Tests ReadRegularFile, which reads a path into a string only when it is a regular file no larger
 * than the given cap and otherwise returns a Windows-style error code. Each test writes its inputs
 * through the fixture's Write helper into the test's app folder. It then checks the returned code
 * and the content, and the stat result where one is asked for. Whenever a file is refused, the
 * output string must come back empty rather than keep its stale value.
 */
#include "platform/base/BoundedFile.h"

#include "platform/base/Result.h"
#include "testing/TestEnvironment.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class BoundedFile : public tovtest::TovricTest {
protected:
    // Writes the bytes in binary mode under the fixture's app folder and returns the path, so each
    // case gets a real file on disk.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = AppFile(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(BoundedFile, ReadsARegularFileWholeUpToTheCap) {
    std::string content = "stale";
    struct stat st {};
    ASSERT_EQ(ReadRegularFile(Write("a.ini", "[S]\r\nk=v\r\n"), content, kMaxTextFileSize, &st), ERROR_SUCCESS);
    EXPECT_EQ(content, "[S]\r\nk=v\r\n");
    EXPECT_EQ(st.st_size, 10);
    // The cap is inclusive: 64 bytes against a cap of 64 succeeds, while the 65-byte file below
    // fails with ERROR_FILE_TOO_LARGE.
    ASSERT_EQ(ReadRegularFile(Write("b.ini", std::string(64, 'x')), content, 64), ERROR_SUCCESS);
    EXPECT_EQ(content.size(), 64u);
}

TEST_F(BoundedFile, RefusesWhatIsNotASmallRegularFile) {
    const std::string fifo = AppFile("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zeroLink = AppFile("zero");
    ASSERT_EQ(::symlink("/dev/zero", zeroLink.c_str()), 0);
    struct Case { std::string path; std::size_t cap; long error; } const cases[] = {
        {Write("big", std::string(65, 'x')), 64, ERROR_FILE_TOO_LARGE},
        {fifo, kMaxTextFileSize, ERROR_BAD_FILE_TYPE},            // no writer: must not hang
        {zeroLink, kMaxTextFileSize, ERROR_BAD_FILE_TYPE},        // must not read forever
        {"/dev/null", kMaxTextFileSize, ERROR_BAD_FILE_TYPE},
        {AppFolder(), kMaxTextFileSize, ERROR_ACCESS_DENIED},
        {AppFile("missing"), kMaxTextFileSize, ERROR_FILE_NOT_FOUND},
        {AppFile("no/such/folder"), kMaxTextFileSize, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        std::string content = "stale";
        EXPECT_EQ(ReadRegularFile(c.path, content, c.cap), c.error) << c.path;
        // A refused file must still clear the output, so the "stale" start cannot leak through.
        EXPECT_TRUE(content.empty()) << c.path;
    }
}

}  // namespace
