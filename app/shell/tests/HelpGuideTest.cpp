// The Help menu opens the program's own user guide: Contents its first page, Index
// and Search its index page, through the desktop opener; and every link of every
// page of the guide leads to a page (and anchor) of the guide itself.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/TestKeys.h"
#include "app/shell/MainFrame.h"
#include "platform/ui/HtmlHelp.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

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


TEST(HelpGuideTest, EveryLinkOfEveryPageResolvesInsideTheGuide) {
    const fs::path guide = fs::canonical(TOVRIC_HELP_FOLDER);
    ASSERT_TRUE(fs::is_regular_file(guide / "contents.html"));
    ASSERT_TRUE(fs::is_regular_file(guide / "index.html"));
    std::set<std::string> reached;
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(guide)) {
        if (entry.path().extension() != ".html")
            continue;
        ++pages;
        const std::string html = ReadFile(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
        for (auto it = link.globalMatch(QString::fromStdString(html)); it.hasNext();) {
            const std::string target = it.next().captured(1).toStdString();
            SCOPED_TRACE(target);
            ASSERT_FALSE(target.empty());
            ASSERT_EQ(target.find(':'), std::string::npos) << "no scheme: the guide works offline";
            const std::string file = target.substr(0, target.find('#'));
            const std::string anchor = target.find('#') == std::string::npos ? "" : target.substr(target.find('#') + 1);
            const fs::path resolved =
                fs::weakly_canonical(entry.path().parent_path() / (file.empty() ? entry.path().filename().string() : file));
            EXPECT_TRUE(fs::is_regular_file(resolved));
            EXPECT_EQ(resolved.parent_path(), guide);
            if (!anchor.empty()) {
                EXPECT_NE(ReadFile(resolved.string()).find("id=\"" + anchor + "\""), std::string::npos);
            }
            reached.insert(resolved.filename().string());
        }
    }
    EXPECT_GE(pages, 8);
    // Every page can be reached from some page.
    for (const auto& entry : fs::directory_iterator(guide))
        if (entry.path().extension() == ".html") {
            EXPECT_TRUE(reached.count(entry.path().filename().string())) << entry.path();
        }
}

class HelpMenuTest : public apptest::AppTest {};

TEST_F(HelpMenuTest, ContentsOpensTheFirstPageAndIndexAndSearchTheIndexPage) {
    fs::create_directories(ProgramFile("help"));
    for (const auto& entry : fs::directory_iterator(TOVRIC_HELP_FOLDER))
        fs::copy_file(entry.path(), ProgramFile("help/" + entry.path().filename().string()));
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
                                                ProgramFile("help/index.html")}));
}

}  // namespace
