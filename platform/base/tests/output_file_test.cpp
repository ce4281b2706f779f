// Files written to a place the user chose: refused where they would destroy
// something (a file this or another program uses, a database, a FIFO or device),
// and replaced whole or not at all.
#include "platform/base/OutputFile.h"

#include "platform/base/Result.h"
#include "testing/TestEnvironment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The names in the folder, hidden ones too: a temporary file left behind shows.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class OutputFile : public tovtest::TovricTest {};

TEST_F(OutputFile, RefusesWhatWouldDestroySomethingAndWritesNothing) {
    const std::string held = AppFile("session.mdb");
    tovtest::WriteFile(held, "SQLite format 3");
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fs::create_symlink(held, AppFile("link.pdf"));
    const std::string fifo = AppFile("fifo.rtf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", AppFile("zero.rtf"));
    const std::string own = AppFile("own.ini");
    tovtest::WriteFile(own, "own");
    const std::string readOnly = AppFile("read-only.pdf");
    tovtest::WriteFile(readOnly, "old");
    ::chmod(readOnly.c_str(), 0444);
    const auto before = Names(AppFolder());

    struct Case { std::string path; long error; } const cases[] = {
        {held, ERROR_SHARING_VIOLATION},                 // open in this program
        {AppFile("link.pdf"), ERROR_SHARING_VIOLATION},  // under another name
        {own, ERROR_SHARING_VIOLATION},                  // the caller's own file
        {fifo, ERROR_BAD_FILE_TYPE},                     // no reader: must not hang
        {AppFile("zero.rtf"), ERROR_BAD_FILE_TYPE},
        {"/dev/zero", ERROR_BAD_FILE_TYPE},
        {"/dev/full", ERROR_BAD_FILE_TYPE},
        {AppFolder(), ERROR_ACCESS_DENIED},
        {readOnly, ERROR_ACCESS_DENIED},
        {AppFile("missing/report.pdf"), ERROR_PATH_NOT_FOUND},
        {"", ERROR_BAD_PATHNAME},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteOutputFile(c.path, "new", own), c.error) << c.path;
    ::close(fd);
    EXPECT_EQ(Read(held), "SQLite format 3");
    EXPECT_EQ(Read(readOnly), "old");
    EXPECT_EQ(Names(AppFolder()), before);
    EXPECT_EQ(OutputFileErrorText(ERROR_SHARING_VIOLATION),
              "The file is in use by this program. Please use another file name.");
    EXPECT_EQ(OutputFileErrorText(ERROR_PATH_NOT_FOUND), "The system cannot find the path specified.");
}

// A file the program can make again (Remakeable) is committed the same way, less
// the waits for the disk.
TEST_F(OutputFile, TheTargetChangesOnlyWhenTheWholeFileIsCommitted) {
    for (const auto durability : {COutputFile::Durability::Synced, COutputFile::Durability::Remakeable}) {
        SCOPED_TRACE(durability == COutputFile::Durability::Synced ? "synced" : "remakeable");
        const std::string target = AppFile("notes.rtf");
        tovtest::WriteFile(target, "old notes");
        ::chmod(target.c_str(), 0640);
        {
            COutputFile file;
            ASSERT_EQ(file.Create(target), ERROR_SUCCESS);
            ASSERT_EQ(file.Write("new "), ERROR_SUCCESS);
            EXPECT_EQ(Read(target), "old notes");
            EXPECT_EQ(Names(AppFolder()).size(), 2u) << "the temporary file beside the target";
        }   // never committed
        EXPECT_EQ(Read(target), "old notes");
        EXPECT_EQ(Names(AppFolder()), std::vector<std::string>{"notes.rtf"});

        COutputFile file;
        ASSERT_EQ(file.Create(target), ERROR_SUCCESS);
        ASSERT_EQ(file.Write("new "), ERROR_SUCCESS);
        ASSERT_EQ(file.Write("notes"), ERROR_SUCCESS);
        EXPECT_EQ(Read(file.TempPath()), "new notes");
        ASSERT_EQ(file.Commit(durability), ERROR_SUCCESS);
        EXPECT_EQ(Read(target), "new notes");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Names(AppFolder()), std::vector<std::string>{"notes.rtf"});
        EXPECT_EQ(file.Commit(durability), ERROR_INVALID_HANDLE) << "committed once";
    }

    // A link is written through and stays a link.
    const std::string target = AppFile("notes.rtf");
    fs::create_symlink(target, AppFile("link.rtf"));
    ASSERT_EQ(WriteOutputFile(AppFile("link.rtf"), "through the link"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_symlink(AppFile("link.rtf")));
    EXPECT_EQ(Read(target), "through the link");
    ASSERT_EQ(WriteOutputFile(AppFile("fresh.rtf"), "fresh"), ERROR_SUCCESS);
    EXPECT_EQ(Read(AppFile("fresh.rtf")), "fresh");
}

// The main program's session database, open in the main program while an editor
// prints: nothing replaces it, under any name, and the file keeps every byte.
TEST_F(OutputFile, RefusesAFileAnotherProgramHolds) {
    const std::string session = AppFile("session.mdb");
    const std::string database = std::string("SQLite format 3\0", 16) + std::string(4080, 'd');
    tovtest::WriteFile(session, database);
    fs::create_symlink(session, AppFile("print.pdf"));
    const std::string ini = AppFile("Tovric.ini");
    tovtest::WriteFile(ini, "[Database]\n");
    tovtest::HeldElsewhere mainProgram(session);
    tovtest::HeldElsewhere editor(ini);
    ASSERT_TRUE(mainProgram.IsHolding());
    ASSERT_TRUE(editor.IsHolding());
    const auto before = Names(AppFolder());

    EXPECT_EQ(WriteOutputFile(session, "%PDF-1.4"), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(WriteOutputFile(AppFile("print.pdf"), "%PDF-1.4"), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(CheckOutputFile(session, {}, OutputKind::Database), ERROR_LOCK_VIOLATION) << "nor a backup";
    EXPECT_EQ(WriteOutputFile(ini, "notes"), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(Read(session), database);
    EXPECT_EQ(Names(AppFolder()), before);
    EXPECT_EQ(OutputFileErrorText(ERROR_LOCK_VIOLATION),
              "The file is in use by another program. Please use another file name.");
    // The programs share their settings files and write them on purpose.
    EXPECT_EQ(WriteOutputFile(ini, "[Database]\nA=1\n", {}, OutputKind::OwnFile), ERROR_SUCCESS);
}

// A database that no program holds is still no place for a PDF, notes or a
// report; only a database (a backup, an export) replaces it.
TEST_F(OutputFile, NeverReplacesADatabaseWithSomethingElse) {
    const std::string database = std::string("SQLite format 3\0", 16) + std::string(4080, 'd');
    const std::string closed = AppFile("item.mdb");
    tovtest::WriteFile(closed, database);
    fs::create_symlink(closed, AppFile("list.pdf"));
    const std::string text = AppFile("notes.txt");
    tovtest::WriteFile(text, "SQLite format 3 is the file format of the databases");

    for (const std::string& path : {closed, AppFile("list.pdf")}) {
        EXPECT_EQ(WriteOutputFile(path, "%PDF-1.4"), ERROR_FILE_EXISTS) << path;
        EXPECT_EQ(WriteOutputFile(path, "[Settings]", {}, OutputKind::OwnFile), ERROR_FILE_EXISTS) << path;
    }
    EXPECT_EQ(Read(closed), database);
    EXPECT_EQ(OutputFileErrorText(ERROR_FILE_EXISTS), "The file is a database. Please use another file name.");
    EXPECT_EQ(WriteOutputFile(text, "replaced"), ERROR_SUCCESS) << "only the header counts";
    EXPECT_EQ(Read(text), "replaced");
    const std::string newer = std::string("SQLite format 3\0", 16) + std::string(4080, 'n');
    EXPECT_EQ(WriteOutputFile(closed, newer, {}, OutputKind::Database), ERROR_SUCCESS);
    EXPECT_EQ(Read(closed), newer);
    EXPECT_FALSE(IsDatabaseFile(text));
    EXPECT_TRUE(IsDatabaseFile(closed));
}

// A print job takes its time: the file is checked again before it is replaced.
TEST_F(OutputFile, TheCommitChecksTheTargetAgain) {
    const std::string target = AppFile("list.pdf");
    tovtest::WriteFile(target, "old list");
    {
        COutputFile file;
        ASSERT_EQ(file.Create(target), ERROR_SUCCESS);
        ASSERT_EQ(file.Write("%PDF-1.4 new list"), ERROR_SUCCESS);
        tovtest::HeldElsewhere opened(target);
        ASSERT_TRUE(opened.IsHolding());
        EXPECT_EQ(file.Commit(), ERROR_LOCK_VIOLATION);
    }
    EXPECT_EQ(Read(target), "old list");
    {
        COutputFile file;
        ASSERT_EQ(file.Create(target), ERROR_SUCCESS);
        ASSERT_EQ(file.Write("%PDF-1.4 new list"), ERROR_SUCCESS);
        tovtest::WriteFile(target, std::string("SQLite format 3\0", 16));   // a database now
        EXPECT_EQ(file.Commit(), ERROR_FILE_EXISTS);
    }
    EXPECT_EQ(Read(target), std::string("SQLite format 3\0", 16));
    EXPECT_EQ(Names(AppFolder()), std::vector<std::string>{"list.pdf"});
}

// The sync of a large file takes its time too: the last look at the target comes
// after it, right before the rename.
std::string g_turnsDatabase;
void TurnTargetIntoADatabase() { tovtest::WriteFile(g_turnsDatabase, std::string("SQLite format 3\0", 16)); }

TEST_F(OutputFile, TheLastCheckOfTheTargetComesAfterTheContentIsOnDisk) {
    const std::string target = AppFile("list.pdf");
    tovtest::WriteFile(target, "old list");
    g_turnsDatabase = target;
    SetOutputFileFlushedHook(&TurnTargetIntoADatabase);
    long err = ERROR_SUCCESS;
    {
        COutputFile file;
        ASSERT_EQ(file.Create(target), ERROR_SUCCESS);
        ASSERT_EQ(file.Write("%PDF-1.4 new list"), ERROR_SUCCESS);
        err = file.Commit();
    }
    SetOutputFileFlushedHook(nullptr);
    EXPECT_EQ(err, ERROR_FILE_EXISTS);
    EXPECT_EQ(Read(target), std::string("SQLite format 3\0", 16));
    EXPECT_EQ(Names(AppFolder()), std::vector<std::string>{"list.pdf"});
}

// A program's own file in its own folder: the folder is held as entered, never
// through a link and only when it is this user's, and the file is written there
// only over a regular file of this user, at Create and again at Commit; a link at
// the file's name (to a file of someone else's) and what it leads to stay as they
// were. The removal enters the folder the same way.
TEST_F(OutputFile, AnOwnFileIsWrittenOnlyInAnOwnFolderAndNeverThroughALink) {
    const std::string theirs = Root() + "/theirs/";
    fs::create_directories(theirs + "images");
    tovtest::WriteFile(theirs + "page.htm", "their page");
    fs::create_directories(AppFile("reports/images"));
    fs::create_directory_symlink(theirs, AppFile("linked"));
    fs::create_directories(AppFile("half"));
    fs::create_directory_symlink(theirs + "images", AppFile("half/images"));
    tovtest::WriteFile(AppFile("a file"), "in the way");
    const struct {
        const char* relative;
        long error;
    } folders[] = {
        {"reports", ERROR_SUCCESS},          {"reports/images", ERROR_SUCCESS},
        {"linked", ERROR_CANT_ACCESS_FILE},  {"linked/images", ERROR_CANT_ACCESS_FILE},
        {"half/images", ERROR_CANT_ACCESS_FILE}, {"missing", ERROR_PATH_NOT_FOUND},
        {"a file", ERROR_PATH_NOT_FOUND},    {"reports/../linked", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.relative);
        COwnFolder folder;
        EXPECT_EQ(folder.Open(AppFolder(), f.relative), f.error);
        EXPECT_EQ(folder.IsOpen(), f.error == ERROR_SUCCESS);
        EXPECT_EQ(WritePrivateOutputFile(folder, "page.htm", "ours"),
                  f.error == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
        EXPECT_EQ(RemoveOwnFiles(AppFolder(), f.relative, [](std::string_view) { return true; }),
                  f.error == ERROR_SUCCESS ? 1 : 0);
    }
    EXPECT_EQ(Names(theirs), (std::vector<std::string>{"images", "page.htm"}));
    EXPECT_EQ(Names(theirs + "images"), std::vector<std::string>{});

    COwnFolder reports;
    ASSERT_EQ(reports.Open(AppFolder(), "reports"), ERROR_SUCCESS);
    fs::create_symlink(theirs + "page.htm", AppFile("reports/page.htm"));
    EXPECT_EQ(reports.CheckEntry("page.htm"), ERROR_CANT_ACCESS_FILE);
    EXPECT_EQ(reports.CheckEntry("images"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reports.CheckEntry("new.htm"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WritePrivateOutputFile(reports, "page.htm", "ours"), ERROR_CANT_ACCESS_FILE);
    EXPECT_TRUE(fs::is_symlink(AppFile("reports/page.htm")));
    // A link put at the name after the file was begun: the commit refuses it.
    fs::remove(AppFile("reports/page.htm"));
    tovtest::WriteFile(AppFile("reports/page.htm"), "our old page");
    {
        COutputFile file;
        ASSERT_EQ(file.Create(reports, "page.htm"), ERROR_SUCCESS);
        EXPECT_EQ(file.TempPath(), "") << "written through the descriptor";
        ASSERT_EQ(file.Write("ours"), ERROR_SUCCESS);
        fs::remove(AppFile("reports/page.htm"));
        fs::create_symlink(theirs + "page.htm", AppFile("reports/page.htm"));
        EXPECT_EQ(file.Commit(), ERROR_CANT_ACCESS_FILE);
    }
    EXPECT_TRUE(fs::is_symlink(AppFile("reports/page.htm")));
    EXPECT_EQ(Read(theirs + "page.htm"), "their page");
    EXPECT_EQ(Names(AppFile("reports")), (std::vector<std::string>{"images", "page.htm"})) << "no file left over";
    EXPECT_EQ(RemoveOwnFiles(AppFolder(), "reports", [](std::string_view) { return true; }), 0);
    EXPECT_EQ(Read(theirs + "page.htm"), "their page");

    // The folder as held: renamed away and a link put in its place, the file still
    // goes into the folder that was entered.
    fs::remove(AppFile("reports/page.htm"));
    {
        COutputFile file;
        ASSERT_EQ(file.Create(reports, "page.htm"), ERROR_SUCCESS);
        ASSERT_EQ(file.Write("ours"), ERROR_SUCCESS);
        fs::rename(AppFile("reports"), AppFile("moved"));
        fs::create_directory_symlink(theirs, AppFile("reports"));
        EXPECT_EQ(file.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(Read(AppFile("moved/page.htm")), "ours");
    EXPECT_EQ(Read(theirs + "page.htm"), "their page");
    EXPECT_EQ(OutputFileErrorText(ERROR_CANT_ACCESS_FILE),
              "This is not the program's own: a link, or a folder or file of another user, is not written to.");

    // A folder or file of another user, where this user may give one away.
    fs::remove(AppFile("reports"));
    fs::create_directories(AppFile("reports"));
    tovtest::WriteFile(AppFile("reports/page.htm"), "another user's page");
    if (::chown(AppFile("reports/page.htm").c_str(), 65534, 65534) == 0) {
        ASSERT_EQ(reports.Open(AppFolder(), "reports"), ERROR_SUCCESS);
        EXPECT_EQ(WritePrivateOutputFile(reports, "page.htm", "ours"), ERROR_CANT_ACCESS_FILE);
        EXPECT_EQ(RemoveOwnFiles(AppFolder(), "reports", [](std::string_view) { return true; }), 0);
        EXPECT_EQ(Read(AppFile("reports/page.htm")), "another user's page");
        ASSERT_EQ(::chown(AppFile("reports").c_str(), 65534, 65534), 0);
        EXPECT_EQ(reports.Open(AppFolder(), "reports"), ERROR_CANT_ACCESS_FILE);
    }
}

}  // namespace
