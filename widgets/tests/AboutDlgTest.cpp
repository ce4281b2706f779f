// The about box offscreen: the system's files with their compiled-in versions,
// sizes and dates or their error texts, the loaded libraries with their versions,
// the font for a 640-pixel desktop, and the version list printed to a PDF.
#include "widgets/AboutDlg.h"

#include "platform/ui/FileVersion.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"
#include "widgets/ListCtrlEx.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

class NarrowDesktopAbout : public CAboutDlg {
public:
    using CAboutDlg::CAboutDlg;
    int width = 640;

protected:
    int GetDesktopWidth() const override { return width; }
};

// Row texts by file name: version, size, date.
std::map<std::string, std::vector<std::string>> Rows(const CListCtrlEx& list) {
    std::map<std::string, std::vector<std::string>> rows;
    for (int row = 0; row < list.GetItemCount(); ++row)
        rows[list.GetItemText(row, 0)] = {list.GetItemText(row, 1), list.GetItemText(row, 2), list.GetItemText(row, 3)};
    return rows;
}

std::string LoadedLibrary(const std::string& prefix) {
    for (const std::string& path : LoadedSharedLibraries())
        if (fs::path(path).filename().string().rfind(prefix, 0) == 0)
            return path;
    return {};
}

class AboutDlgTest : public tovtest::TovricTest {};

TEST_F(AboutDlgTest, ListsTheSystemsFilesWithTheirVersionsAndTheLoadedLibraries) {
    // This test's program folder holds the library of the about box itself and a
    // stand-in without a version; the programs are missing.
    const std::string kit = LoadedLibrary("libTovkit.so");
    ASSERT_FALSE(kit.empty());
    fs::copy_file(kit, ProgramFile("libTovkit.so"));
    std::ofstream(ProgramFile("libOstlink.so")) << "no version in here";

    NarrowDesktopAbout dialog("4.97.00");
    dialog.width = 1280;
    dialog.show();
    const auto rows = Rows(*dialog.GetFileList());
    // A table, one file a row, not icons.
    EXPECT_EQ(dialog.GetFileList()->GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
    dialog.hide();

    ASSERT_TRUE(rows.count("Tovric"));
    EXPECT_EQ(rows.at("Tovric"), (std::vector<std::string>{"File not found", "", ""}));
    const auto& own = rows.at("libTovkit.so");
    EXPECT_EQ(own[0], "4.97.00");
    EXPECT_EQ(own[1], std::to_string(fs::file_size(kit)));
    EXPECT_FALSE(own[2].empty());
    EXPECT_EQ(rows.at("libOstlink.so")[0], "Cannot read");
    EXPECT_FALSE(rows.at("libOstlink.so")[1].empty());
    // A platform library, with the version of its file name.
    const std::string core = LoadedLibrary("libQt6Core.so");
    ASSERT_FALSE(core.empty());
    const std::string coreName = fs::path(core).filename().string();
    ASSERT_TRUE(rows.count(coreName));
    EXPECT_EQ(rows.at(coreName)[0], SharedLibraryVersion(core));
    EXPECT_NE(rows.at(coreName)[0].find('.'), std::string::npos);
    EXPECT_EQ(GetDlgItemText(&dialog, CAboutDlg::IDC_VERSION), "Version 4.97.00");
    EXPECT_FALSE(GetDlgItem<QWidget>(&dialog, CAboutDlg::IDC_SYSTEM_INFO)->isVisibleTo(&dialog));
}

TEST_F(AboutDlgTest, ADesktopSixHundredFortyPixelsWideGivesTheSmallerFonts) {
    for (int width : {640, 800}) {
        NarrowDesktopAbout dialog("4.97.00");
        dialog.width = width;
        dialog.show();
        const int expected = width == 640 ? 14 : 16;
        EXPECT_EQ(dialog.GetFontHeight(), expected) << width;
        const QFont name = GetDlgItem<QLabel>(&dialog, CAboutDlg::IDC_PROGRAM_NAME)->font();
        EXPECT_EQ(name.pixelSize(), expected);
        EXPECT_TRUE(name.bold());
        EXPECT_FALSE(GetDlgItem<QLabel>(&dialog, CAboutDlg::IDC_VERSION)->font().bold());
        dialog.hide();
    }
}

TEST_F(AboutDlgTest, TheVersionListPrintsToAPdf) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    NarrowDesktopAbout dialog("4.97.00");
    dialog.show();
    const std::string pdf = AppFile("versions.pdf");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectPrint("", pdf);
    tovtest::WhenModal([](QWidget* setup) { tovtest::ClickButton(setup, IDOK); });
    tovtest::ClickButton(&dialog, CAboutDlg::IDC_PRINT);
    dialog.hide();

    QProcess process;
    process.start(pdftotext, {QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(tovtest::kHangMs));
    const std::string text = process.readAllStandardOutput().toStdString();
    EXPECT_NE(text.find("Quillmar Tovric: File Version Information"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 1 of"), std::string::npos) << text;
    EXPECT_NE(text.find("libTovkit.so"), std::string::npos);
}

}  // namespace
