// The Help menu opens the program's own user guide: Contents its first page, Index
// its index page and Search its search page, through the desktop opener; every link and picture of
// every page of the guide leads to a file (and anchor) of the guide itself, every
// page and picture is used, and the build puts the whole guide in the program folder.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/TestKeys.h"
#include "app/review/SessionViewer.h"
#include "app/shell/MainFrame.h"
#include "app/shell/PreferencesSheet.h"
#include "platform/ui/HtmlHelp.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"

#include <QAction>
#include <QRegularExpression>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tovtest::ReadFile;


// Whether `path` lies inside `folder` (both canonical).
bool IsInside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// The guide's files, as paths relative to its folder.
std::set<std::string> GuideFiles(const fs::path& guide) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(guide))
        if (entry.is_regular_file())
            files.insert(entry.path().lexically_relative(guide).generic_string());
    return files;
}

TEST(HelpGuideTest, EveryLinkOfEveryPageResolvesInsideTheGuide) {
    const fs::path guide = fs::canonical(TOVRIC_HELP_FOLDER);
    // The pages the programs open: Contents, Index and Search.
    for (const char* entry : {"contents.html", "index.html", "search.html"})
        ASSERT_TRUE(fs::is_regular_file(guide / entry)) << entry;
    std::set<std::string> reached;
    int pages = 0;
    for (const std::string& file : GuideFiles(guide)) {
        const fs::path page = guide / file;
        if (page.extension() != ".html")
            continue;
        ++pages;
        const std::string html = ReadFile(page.string());
        SCOPED_TRACE(file);
        const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
        for (auto it = link.globalMatch(QString::fromStdString(html)); it.hasNext();) {
            const std::string target = it.next().captured(1).toStdString();
            SCOPED_TRACE(target);
            ASSERT_FALSE(target.empty());
            ASSERT_EQ(target.find(':'), std::string::npos) << "no scheme: the guide works offline";
            const std::string linked = target.substr(0, target.find('#'));
            const std::string anchor = target.find('#') == std::string::npos ? "" : target.substr(target.find('#') + 1);
            const fs::path resolved = fs::weakly_canonical(page.parent_path() / (linked.empty() ? page.filename() : fs::path(linked)));
            EXPECT_TRUE(fs::is_regular_file(resolved));
            EXPECT_TRUE(IsInside(resolved, guide));
            if (!anchor.empty()) {
                EXPECT_NE(ReadFile(resolved.string()).find("id=\"" + anchor + "\""), std::string::npos);
            }
            reached.insert(resolved.lexically_relative(guide).generic_string());
        }
    }
    EXPECT_GE(pages, 8);
    // Every page and every picture is reached from some page: nothing lies there unused.
    for (const std::string& file : GuideFiles(guide)) {
        if (fs::path(file).extension() == ".html" || fs::path(file).extension() == ".png") {
            EXPECT_TRUE(reached.count(file)) << file;
        }
    }
}

// The search page lists every other page, so that a word typed there can find it.
TEST(HelpGuideTest, TheSearchPageListsEveryPage) {
    const fs::path guide = fs::canonical(TOVRIC_HELP_FOLDER);
    const std::string search = ReadFile((guide / "search.html").string());
    for (const std::string& file : GuideFiles(guide)) {
        if (fs::path(file).extension() != ".html" || file == "search.html" || file == "contents.html" ||
            file == "index.html")
            continue;
        EXPECT_NE(search.find("<li><a href=\"" + file + "\">"), std::string::npos) << file;
    }
}

// Open Archive Session brings the open viewer to the front rather than opening
// another (CSessionModel::OpenSessionViewer); the guide says so and promises no
// second window.
TEST(HelpGuideTest, TheSessionViewerPageSaysThereIsOneViewerWindow) {
    const std::string page = ReadFile((fs::canonical(TOVRIC_HELP_FOLDER) / "session-viewer.html").string());
    EXPECT_NE(page.find("There is one viewer window"), std::string::npos);
    EXPECT_EQ(page.find("several viewer windows"), std::string::npos);
}

// A session's notes have one Undo history whichever window shows them
// (CSessionNotesEdit); the pages of the notes windows say so and promise no history
// of each window's own.
TEST(HelpGuideTest, TheNotesPagesSayTheNotesHaveOneUndoHistory) {
    for (const char* file : {"session-viewer.html", "quick-view.html"}) {
        SCOPED_TRACE(file);
        const std::string page = ReadFile((fs::canonical(TOVRIC_HELP_FOLDER) / file).string());
        EXPECT_NE(page.find("one Undo history"), std::string::npos);
        EXPECT_NE(page.find("An Undo step is one window's change"), std::string::npos);
        EXPECT_EQ(page.find("only what you typed"), std::string::npos);
        EXPECT_EQ(page.find("stays as it is"), std::string::npos);
    }
}

TEST(HelpGuideTest, TheBuildCopiesTheWholeGuideIntoTheProgramFolder) {
    const fs::path guide = fs::canonical(TOVRIC_HELP_FOLDER);
    const fs::path installed = TOVRIC_INSTALLED_HELP_FOLDER;
    for (const std::string& file : GuideFiles(guide)) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::is_regular_file(installed / file));
        EXPECT_EQ(ReadFile((installed / file).string()), ReadFile((guide / file).string()));
    }
}

class HelpMenuTest : public apptest::AppTest {};

TEST_F(HelpMenuTest, ContentsIndexAndSearchOpenTheirOwnPages) {
    fs::copy(TOVRIC_HELP_FOLDER, ProgramFile("help"), fs::copy_options::recursive);
    std::vector<std::string> opened;
    SetHelpOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    {
        apptest::TestApp app;
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = app.GetMainFrame();
        tovtest::ScriptedPrompter prompts;   // nothing is missing: no message
        for (UINT id : {42200u, 57666u, 42120u})
            EXPECT_TRUE(frame->OnCommand(id)) << id;
        app.ExitInstance();
    }
    SetHelpOpener(nullptr);
    EnableTestKeys(false);
    EXPECT_EQ(opened, (std::vector<std::string>{ProgramFile("help/contents.html"), ProgramFile("help/index.html"),
                                                ProgramFile("help/search.html")}));
}

// F1 opens the guide's page of the window in use: the main window's, the session
// viewer's, and in the preferences the page of the page on show.
TEST_F(HelpMenuTest, F1OpensThePageOfTheWindowInUse) {
    const auto pressF1 = [](QWidget* window) {
        QAction* help = nullptr;
        for (QAction* action : window->actions())
            if (action->shortcut() == QKeySequence(Qt::Key_F1))
                help = action;
        if (help == nullptr)
            ADD_FAILURE() << "no F1 key on " << window->windowTitle().toStdString();
        else
            help->trigger();
    };
    std::vector<std::string> opened;
    {
        // A client, so that the viewer has nothing to say when it opens.
        tovtest::ExecOnDatabase(AppFile("session.mdb"),
                                "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Jane', 'Doe');");
        apptest::TestApp app;
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = app.GetMainFrame();
        opened = tovtest::HelpOpenedBy([&] {
            pressF1(frame);
            auto* viewer = new CSessionViewerFrame(*app.m_pSessionModel);
            pressF1(viewer);
            delete viewer;
            tovtest::WhenModal([&](QWidget* dialog) {
                auto* sheet = dynamic_cast<CPreferencesSheet*>(dialog);
                ASSERT_NE(sheet, nullptr);
                pressF1(sheet);   // it opens at the Ostrand page
                for (int page = 0; page < sheet->GetPageCount(); ++page) {
                    sheet->SetActivePage(page);
                    pressF1(sheet);
                }
                tovtest::ClickButton(sheet, IDCANCEL);
            });
            frame->OnCommand(32800);
        });
        app.ExitInstance();
    }
    EnableTestKeys(false);
    std::vector<std::string> expected;
    for (const char* page : {"main-window", "session-viewer", "prefs-ostrand", "prefs-clinic", "prefs-colors",
                             "prefs-dosages", "prefs-filters", "prefs-hold-trays", "prefs-trace", "prefs-graphs",
                             "prefs-potencies", "prefs-ostrand", "prefs-protocol", "prefs-sensitivity",
                             "prefs-trace-sound", "prefs-testers", "prefs-lumivane"})
        expected.push_back(ProgramFile(std::string("help/") + page + ".html"));
    EXPECT_EQ(opened, expected);
}

}  // namespace
