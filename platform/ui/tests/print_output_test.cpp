// A print to a file replaces the chosen file only with a whole PDF, never a file a
// program holds nor a database, and says so when it cannot.
#include "platform/ui/PrintOutput.h"

#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

#include <QPainter>
#include <QPrinter>

#include <sys/stat.h>

namespace {

class PrintOutputTest : public tovtest::TovricTest {};

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A printed report holds a client's name and notes: the file is its owner's alone
// from the moment it is made, under the usual umask and over a file everyone could
// read.
TEST_F(PrintOutputTest, APrintedFileIsItsOwnersAlone) {
    const mode_t umaskBefore = ::umask(022);
    const struct {
        const char* name;
        unsigned oldMode;   // 0: no file there before
    } cases[] = {
        {"a new file", 0},
        {"over a file everyone may read", 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = AppFile(std::string("client ") + std::to_string(c.oldMode) + ".pdf");
        if (c.oldMode != 0) {
            tovtest::WriteFile(target, "the older report");
            ASSERT_EQ(::chmod(target.c_str(), c.oldMode), 0);
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(target));
        unsigned whilePrinting = 0;
        EXPECT_TRUE(PrintThrough(printer, [&](QPrinter& p) {
            QPainter painter(&p);
            painter.drawText(100, 100, "Session Notes");
            whilePrinting = ModeOf(p.outputFileName().toStdString());
            return painter.end();
        }));
        EXPECT_EQ(whilePrinting, 0600u) << "the file being written";
        EXPECT_EQ(ModeOf(target), 0600u);
        EXPECT_EQ(tovtest::ReadFile(target).substr(0, 5), "%PDF-");
    }
    ::umask(umaskBefore);
}

TEST_F(PrintOutputTest, ACutOffPdfLeavesTheOldFileAndSaysSo) {
    const std::string target = AppFile("report.pdf");
    tovtest::WriteFile(target, "the older report");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(target));

    // The engine's last writes went nowhere, as on a full disk: no end-of-file mark.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Failed to create file '" + target + "'. (There is not enough space on the disk.)");
    EXPECT_FALSE(PrintThrough(printer, [](QPrinter& p) {
        tovtest::WriteFile(p.outputFileName().toStdString(), "%PDF-1.4\n1 0 obj");
        return true;
    }));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(tovtest::ReadFile(target), "the older report");
    EXPECT_EQ(printer.outputFileName().toStdString(), target);

    // A whole job replaces it.
    EXPECT_TRUE(PrintThrough(printer, [](QPrinter& p) {
        QPainter painter(&p);
        painter.drawText(100, 100, "whole");
        return painter.end();
    }));
    EXPECT_EQ(tovtest::ReadFile(target).substr(0, 5), "%PDF-");
}

// An editor prints over the session database that the main program holds open,
// and over a database no program holds: both are refused before anything is
// printed, and keep every byte.
TEST_F(PrintOutputTest, APrintOverADatabaseIsRefusedBeforeItStarts) {
    const std::string database = std::string("SQLite format 3\0", 16) + std::string(4080, 'd');
    const std::string session = AppFile("session.mdb");
    tovtest::WriteFile(session, database);
    const std::string closed = AppFile("item.mdb");
    tovtest::WriteFile(closed, database);
    tovtest::HeldElsewhere mainProgram(session);
    ASSERT_TRUE(mainProgram.IsHolding());
    struct Case {
        std::string path;
        std::string reason;
    } const cases[] = {
        {session, "The file is in use by another program. Please use another file name."},
        {closed, "The file is a database. Please use another file name."},
    };
    for (const Case& c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(c.path));
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Failed to create file '" + c.path + "'. (" + c.reason + ")");
        bool painted = false;
        EXPECT_FALSE(PrintThrough(printer, [&](QPrinter&) {
            painted = true;
            return true;
        }));
        EXPECT_FALSE(painted) << c.path;
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(tovtest::ReadFile(c.path), database);
    }
}

}  // namespace
