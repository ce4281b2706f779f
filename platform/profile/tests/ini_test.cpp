// Private-profile files: lookups, cutting to the buffer, defaults, listings, edits
// that keep every untouched byte, and concurrent writers in two processes.
#include "platform/profile/PrivateProfile.h"

#include "platform/base/Result.h"
#include "testing/TestEnvironment.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

using tovtest::ReadFile;
using tovtest::WriteFile;

// Each test works on Tovric.ini in the fixture's application folder; the missing-file test shows
// the file is absent until a test writes it.
class PrivateProfileTest : public tovtest::TovricTest {
protected:
    std::string Ini() const { return AppFile("Tovric.ini"); }

    // A read into a buffer of `size` characters; the text up to the first zero.
    std::string Read(const char* section, const char* key, const char* def, DWORD size, DWORD* count) {
        // Filling with '#' makes bytes the call did not write visible; the result stops at the
        // first zero the call wrote.
        std::string buf(size, '#');
        *count = GetPrivateProfileString(section, key, def, buf.data(), size, Ini().c_str());
        return std::string(buf.c_str());
    }

    // A listing read; the raw buffer up to its closing zero (both zeros of an
    // empty list).
    std::string List(const char* section, DWORD size, DWORD* count) {
        std::string buf(size, '#');
        *count = GetPrivateProfileString(section, nullptr, "", buf.data(), size, Ini().c_str());
        // The listing count leaves out the closing zero, so count + 1 bytes hold the names and
        // both zeros; an empty list has count 0 yet two zeros, hence the minimum of 2.
        return buf.substr(0, std::max<std::size_t>(*count + 1, 2));
    }
};

// One section for every quoting and blank case: matching double or single quotes around the whole
// value are removed, unmatched or inner quotes stay, blanks around names and values go, and the
// same key in another section stays separate.
const char kSample[] =
    "; settings of the main program\n"
    "[Database]\n"
    "ItemDB = \"/data/item db.mdb\"\n"
    "Empty=\n"
    "Blank =   \n"
    "Number=12abc\n"
    "Spaced =   padded value   \n"
    "Single='x y'\n"
    "Mismatched=\"abc'\n"
    "Lone=\"\n"
    "Inner=a \"b\" c\n"
    "\n"
    "[Other]\n"
    "ItemDB=other\n";

TEST_F(PrivateProfileTest, ReadsValuesLikeTheSystem) {
    WriteFile(Ini(), kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"Database", "ItemDB", "def", "/data/item db.mdb"},   // quotes removed
        {"DATABASE", "itemdb", "def", "/data/item db.mdb"},   // names ignore case
        {" Database ", " ItemDB ", "def", "/data/item db.mdb"},
        {"Database", "Empty", "def", ""},                     // present but empty: not the default
        {"Database", "Blank", "def", ""},
        {"Database", "Number", "def", "12abc"},
        {"Database", "Spaced", "def", "padded value"},
        {"Database", "Single", "def", "x y"},
        {"Database", "Mismatched", "def", "\"abc'"},
        {"Database", "Lone", "def", "\""},
        {"Database", "Inner", "def", "a \"b\" c"},
        {"Other", "ItemDB", "def", "other"},                  // same key, other section
        {"Database", "Missing", "def  ", "def"},              // default's trailing blanks go
        {"Database", "Missing", nullptr, ""},
        {"Nowhere", "ItemDB", "fallback", "fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        DWORD count = 0;
        // The returned count is the length of the copied text without its zero; the string
        // overload gives the same text, with "" standing in for a null default.
        EXPECT_EQ(Read(c.section, c.key, c.def, 260, &count), c.expected);
        EXPECT_EQ(count, std::strlen(c.expected));
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def ? c.def : "", Ini()), c.expected);
    }
}

TEST_F(PrivateProfileTest, MissingFileGivesTheDefault) {
    DWORD count = 0;
    // A missing file is not a failure to the caller: the default comes back with count 13, its
    // length, while the last profile error is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Read("Database", "ItemDB", "/app/item.mdb", 260, &count), "/app/item.mdb");
    EXPECT_EQ(count, 13u);
    EXPECT_EQ(GetLastProfileError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrivateProfileInt("Database", "Count", 42, Ini().c_str()), 42u);
    EXPECT_EQ(GetPrivateProfileString("Database", "ItemDB", "x", Ini()), "x");
}

TEST_F(PrivateProfileTest, CutsValuesToTheBuffer) {
    WriteFile(Ini(), "[S]\nLong=abcdefghijklmnopqrstuvwxyz\nShort=abc\n");
    struct Case {
        const char* key;
        DWORD size;
        const char* expected;
    } cases[] = {
        {"Long", 16, "abcdefghijklmno"},   // 15 characters and the zero
        {"Long", 1, ""},
        {"Long", 27, "abcdefghijklmnopqrstuvwxyz"},
        {"Short", 4, "abc"},
        {"Short", 3, "ab"},
    };
    // With size n at most n - 1 characters are copied before the zero: 16 gives 15 letters, 3 cuts
    // "abc" to "ab", 1 leaves only the zero, and 27 fits all 26.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + std::to_string(c.size));
        DWORD count = 0;
        EXPECT_EQ(Read("S", c.key, "", c.size, &count), c.expected);
        EXPECT_EQ(count, std::strlen(c.expected));
    }
    // The default is cut the same way.
    DWORD count = 0;
    // Size 5 keeps four characters of the default, and the count reports 4, not the default's full
    // length.
    EXPECT_EQ(Read("S", "Missing", "defaultvalue", 5, &count), "defa");
    EXPECT_EQ(count, 4u);
}

TEST_F(PrivateProfileTest, ReadsLeadingIntegers) {
    // Only a leading number counts: 12abc gives 12, a sign alone or letters give 0, an empty value
    // gives the default 9, and 4294967295 comes back whole as an unsigned value.
    WriteFile(Ini(), "[N]\na=12abc\nb=-5\nc=+7\nd=abc\ne=\nf= 33 \ng=-\nh=4294967295\n");
    struct Case {
        const char* key;
        int def;
        UINT expected;
    } cases[] = {
        {"a", 9, 12u},  {"b", 9, static_cast<UINT>(-5)}, {"c", 9, 7u},
        {"d", 9, 0u},   {"e", 9, 9u},                    {"f", 9, 33u},
        {"g", 9, 0u},   {"h", 9, 4294967295u},           {"missing", -1, static_cast<UINT>(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetPrivateProfileInt("N", c.key, c.def, Ini().c_str()), c.expected);
    }
}

TEST_F(PrivateProfileTest, WrittenNumbersReadBack) {
    char text[16];
    // A new file gets plain LF line endings and no blanks around the equals sign.
    std::snprintf(text, sizeof text, "%d", -5);
    ASSERT_TRUE(WritePrivateProfileString("Encoder", "Offset", text, Ini().c_str()));
    EXPECT_EQ(GetPrivateProfileString("Encoder", "Offset", "", Ini()), "-5");
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("Encoder", "Offset", 0, Ini().c_str())), -5);
    EXPECT_EQ(ReadFile(Ini()), "[Encoder]\nOffset=-5\n");
}

TEST_F(PrivateProfileTest, WritesKeepEveryOtherLineByteForByte) {
    // A byte-order mark, CRLF endings, a comment and blank line closing a section, a line without
    // '=', a key with no name, an LF-only line and a last line with no ending must all survive the
    // edits below.
    const std::string before =
        "\xEF\xBB\xBF; head comment\r\n"
        "[Database]\r\n"
        "  ItemDB = \"/old/item.mdb\"  \r\n"
        "ProtocolDB=/p.mdb\r\n"
        "; trailing comment of the section\r\n"
        "\r\n"
        "[Graph]\r\n"
        "this line has no equals sign\r\n"
        "Colour=255\n"            // a stray LF-only line
        "   \t\r\n"
        "[Empty]\r\n"
        "=no name\r\n"
        "Last=1";                 // no line ending at the end
    WriteFile(Ini(), before);

    // Matching ignores case: the existing ItemDB line is replaced whole, losing its blanks but
    // keeping the file's spelling of the name, and the value's quotes are stored as given.
    ASSERT_TRUE(WritePrivateProfileString("database", "itemdb", "\"/new/item.mdb\"", Ini().c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Database", "SessionDB", "/s.mdb", Ini().c_str()));
    // Adding to the last section first gives the unterminated Last=1 a CRLF; a section not in the
    // file is appended at the end.
    ASSERT_TRUE(WritePrivateProfileString("Empty", "Next", "2", Ini().c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Clinic", "Name", "Quillmar", Ini().c_str()));

    const std::string after =
        "\xEF\xBB\xBF; head comment\r\n"
        "[Database]\r\n"
        "ItemDB=\"/new/item.mdb\"\r\n"   // the name keeps the file's spelling
        "ProtocolDB=/p.mdb\r\n"
        "SessionDB=/s.mdb\r\n"           // after the last key, before the comment
        "; trailing comment of the section\r\n"
        "\r\n"
        "[Graph]\r\n"
        "this line has no equals sign\r\n"
        "Colour=255\n"
        "   \t\r\n"
        "[Empty]\r\n"
        "=no name\r\n"
        "Last=1\r\n"
        "Next=2\r\n"
        "[Clinic]\r\n"
        "Name=Quillmar\r\n";
    EXPECT_EQ(ReadFile(Ini()), after);
    EXPECT_EQ(GetPrivateProfileString("Database", "ItemDB", "", Ini()), "/new/item.mdb");
}

// New lines take the ending the file already uses, LF here and CRLF below, and a last line without
// an ending gets one before anything is added.
TEST_F(PrivateProfileTest, NewLinesFollowTheFilesLineEnding) {
    WriteFile(Ini(), "; lf file\n[A]\nx=1");
    ASSERT_TRUE(WritePrivateProfileString("B", "y", "2", Ini().c_str()));
    EXPECT_EQ(ReadFile(Ini()), "; lf file\n[A]\nx=1\n[B]\ny=2\n");
    // A section that is the last line, without keys and without a line ending.
    WriteFile(Ini(), "[A]\r\nx=1\r\n[B]");
    ASSERT_TRUE(WritePrivateProfileString("B", "y", "2", Ini().c_str()));
    EXPECT_EQ(ReadFile(Ini()), "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
}

TEST_F(PrivateProfileTest, DeletesKeysAndSections) {
    // [a] repeats [A] in another case, so the key delete below drops x from both, while the
    // comment above y stays.
    WriteFile(Ini(),
              "[A]\nx=1\n; about y\ny=2\n\n[B]\nz=3\n; comment in B\n[a]\nx=dup\nw=4\n[C]\nv=5\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "X", nullptr, Ini().c_str()));
    EXPECT_EQ(ReadFile(Ini()), "[A]\n; about y\ny=2\n\n[B]\nz=3\n; comment in B\n[a]\nw=4\n[C]\nv=5\n");
    // A section delete removes its header and every line up to the next header, comments included;
    // deleting A also takes [a] and the blank line.
    ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, Ini().c_str()));
    EXPECT_EQ(ReadFile(Ini()), "[A]\n; about y\ny=2\n\n[a]\nw=4\n[C]\nv=5\n");
    ASSERT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, Ini().c_str()));
    EXPECT_EQ(ReadFile(Ini()), "[C]\nv=5\n");
    // Deleting what is not there changes nothing and is not an error.
    ASSERT_TRUE(WritePrivateProfileString("C", "gone", nullptr, Ini().c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Gone", nullptr, nullptr, Ini().c_str()));
    EXPECT_EQ(ReadFile(Ini()), "[C]\nv=5\n");
}

TEST_F(PrivateProfileTest, DeletingFromAMissingFileDoesNotCreateIt) {
    // Both deletes report success on a missing file, and the stat below shows no file was made.
    ASSERT_TRUE(WritePrivateProfileString("A", "x", nullptr, Ini().c_str()));
    ASSERT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, Ini().c_str()));
    struct stat st {};
    EXPECT_NE(stat(Ini().c_str(), &st), 0);
}

TEST_F(PrivateProfileTest, ListsSectionAndKeyNames) {
    // A key before any section is not a section, and ';c=3' is a comment; names come out trimmed,
    // in file order, once each in their first spelling, with [one]'s keys joining those of [One].
    WriteFile(Ini(), "top=1\n[One]\na=1\n;c=3\nB = 2\n[Two]\n[one]\nA=dup\nc=3\n");
    DWORD count = 0;
    EXPECT_EQ(List(nullptr, 100, &count), std::string("One\0Two\0\0", 9));
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(List("ONE", 100, &count), std::string("a\0B\0c\0\0", 7));
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(List("Two", 100, &count), std::string("\0\0", 2));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(List("Missing", 100, &count), std::string("\0\0", 2));

    struct Cut {
        DWORD size;
        std::string expected;
        DWORD count;
    } cuts[] = {
        {9, std::string("One\0Two\0\0", 9), 8},    // fits exactly
        {8, std::string("One\0Tw\0\0", 8), 6},     // last name cut, two zeros
        {5, std::string("One\0\0", 5), 3},
        {2, std::string("\0\0", 2), 0},
    };
    // When names do not fit, the buffer still ends in two zeros and the count is size - 2: at size
    // 8 "Two" is cut to "Tw" (count 6), and at size 5 it is dropped (count 3).
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.size);
        std::string buf(c.size, '#');
        EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buf.data(), c.size, Ini().c_str()), c.count);
        EXPECT_EQ(buf, c.expected);
    }
}

TEST_F(PrivateProfileTest, CreatesTheFileButNotItsFolder) {
    // The write fails with ERROR_PATH_NOT_FOUND, and the stat below shows no part of the folder
    // chain was made.
    std::string inFolder = AppFolder() + "no/such/folder/Tovric.ini";
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", inFolder.c_str()));
    EXPECT_EQ(GetLastProfileError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    struct stat st {};
    EXPECT_NE(stat((AppFolder() + "no").c_str(), &st), 0);

    ASSERT_TRUE(WritePrivateProfileString("A", "x", "1", Ini().c_str()));
    EXPECT_EQ(ReadFile(Ini()), "[A]\nx=1\n");
}

// The settings name the client's databases and folders: a file the first write
// makes is its owner's alone, whatever the umask.
TEST_F(PrivateProfileTest, ANewFileIsItsOwnersAlone) {
    // Under umask 022 a file made with mode 0666 would be 0644; the mask is restored before the
    // assertion so a failure cannot leave it changed for later tests.
    const mode_t oldMask = umask(022);
    const bool written = WritePrivateProfileString("A", "x", "1", Ini().c_str());
    umask(oldMask);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(PrivateProfileTest, KeepsPermissionsAndSymbolicLinks) {
    WriteFile(Ini(), "[A]\nx=1\n");
    ASSERT_EQ(chmod(Ini().c_str(), 0640), 0);
    std::string link = AppFile("link.ini");
    ASSERT_EQ(symlink(Ini().c_str(), link.c_str()), 0);
    // Writing through the link must change the target: the link stays a link and the target keeps
    // its 0640 mode.
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "2", link.c_str()));
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(Ini()), "[A]\nx=2\n");
}

TEST_F(PrivateProfileTest, TwoProcessesWritingTheirOwnKeysLoseNothing) {
    // Each child writes its own key 1000 times into the shared section and reads it back after
    // every write; it exits 3 when a write fails and 4 when the read-back differs.
    constexpr int kWrites = 1000;
    WriteFile(Ini(), "; shared by every program\n[Shared]\nkeep=me\n");
    const std::string ini = Ini();
    auto writer = [ini](const char* key) {
        return [ini, key]() {
            char value[16];
            for (int i = 1; i <= kWrites; ++i) {
                std::snprintf(value, sizeof value, "%d", i);
                if (!WritePrivateProfileString("Shared", key, value, ini.c_str()))
                    return 3;
                // Each writer also sees its own last write at once.
                if (static_cast<int>(GetPrivateProfileInt("Shared", key, -1, ini.c_str())) != i)
                    return 4;
            }
            return 0;
        };
    };
    pid_t first = tovtest::ForkChild(writer("First"));
    pid_t second = tovtest::ForkChild(writer("Second"));
    EXPECT_EQ(tovtest::WaitChild(first), 0);
    EXPECT_EQ(tovtest::WaitChild(second), 0);

    // Neither child lost its last write to the other's rewrites, and the line both left alone is
    // intact.
    EXPECT_EQ(GetPrivateProfileInt("Shared", "First", -1, Ini().c_str()), static_cast<UINT>(kWrites));
    EXPECT_EQ(GetPrivateProfileInt("Shared", "Second", -1, Ini().c_str()), static_cast<UINT>(kWrites));
    EXPECT_EQ(GetPrivateProfileString("Shared", "keep", "", Ini()), "me");

    std::set<std::string> names;
    DIR* dir = opendir(AppFolder().c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir))
        names.insert(entry->d_name);
    closedir(dir);
    // Only the ini and its lock file remain, so no temporary file is left behind.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "Tovric.ini", ".Tovric.ini.lock"}));
}

}  // namespace
