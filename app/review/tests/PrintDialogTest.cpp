// The print options dialog, its preview and printing, and the X/Y graph component.
#include "app/session/tests/ReportFixture.h"

#include "app/review/GraphView.h"
#include "app/review/SessionPrintDialog.h"
#include "app/review/XYGraphComponent.h"
#include "app/session/ReportImages.h"
#include "app/session/GraphDisplaySettings.h"
#include "app/session/GraphDrawing.h"
#include "app/session/SessionViewerModel.h"
#include "testing/FullDisk.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace apptest {
namespace {

using Page = CPrintOptionsPage1;

// The output of a command line.
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class PrintDialogTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        OpenModel();
        Trace("Arnica", "LU 11", 104, 600, 0, 12);
        Trace("", "F:LU 1 [R]", 101, 700);
    }
    // The dialog on a viewer model, open and initialised.
    std::unique_ptr<CSessionPrintOptionsDialog> Open(CSessionViewerModel& viewer) {
        auto dialog = std::make_unique<CSessionPrintOptionsDialog>(viewer);
        dialog->show();
        return dialog;
    }
    static void Click(QWidget* root, int id) { tovtest::ClickButton(root, id); }
    // The picture the preview holds for the first image of the page.
    static QImage PreviewImage(const CSessionPrintOptionsDialog& dialog, const std::string& page) {
        const std::vector<std::string> names = ImageNames(page);
        if (names.empty())
            return {};
        QTextDocument* document = dialog.GetPreview()->Browser()->document();
        const QVariant image =
            document->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(names.front())));
        return image.value<QImage>();
    }
};

TEST_F(PrintDialogTest, HeaderOfTheSessionInProgressShowsItsClientOnceItHasOneAndNowUntilSaved) {
    const std::string before = COleDateTime::GetCurrentTime().Format("%a %b %d, %Y %I:%M%p");
    {
        auto dialog = Open(Viewer0());
        const std::string after = COleDateTime::GetCurrentTime().Format("%a %b %d, %Y %I:%M%p");
        EXPECT_EQ(dialog->GetDlgItemText(CSessionPrintOptionsDialog::IDC_NAME), "Not saved yet") << "no client chosen yet";
        const std::string shown = dialog->GetDlgItemText(CSessionPrintOptionsDialog::IDC_SESSION);
        EXPECT_TRUE(shown == before || shown == after) << shown;
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Session Print Options");
        const auto* sorting = dialog->findChild<QGroupBox*>();
        ASSERT_NE(sorting, nullptr);
        EXPECT_EQ(sorting->title().toStdString(), "Trace sorting:");
        // Opening writes the first page and the preview shows it.
        EXPECT_TRUE(dialog->GetPreview()->Browser()->toPlainText().contains("Session description:"));
    }
    // Saved for John Smith, the session in progress is his, of the day it was saved.
    Model().m_TestSession.m_SessionID = 9;
    Model().m_TestSession.m_PatientID = 2;
    Model().m_TestSession.m_Date = COleDateTime(2026, 3, 4, 9, 30, 0);
    auto dialog = Open(Viewer0());
    EXPECT_EQ(dialog->GetDlgItemText(CSessionPrintOptionsDialog::IDC_NAME), "John Smith");
    EXPECT_EQ(dialog->GetDlgItemText(CSessionPrintOptionsDialog::IDC_SESSION), "Wed Mar 04, 2026 09:30AM");
}

TEST_F(PrintDialogTest, ArchiveOptionIsHiddenInAViewerAndDisabledWithoutAnArchive) {
    QWidget* archive = nullptr;
    {
        auto dialog = Open(Viewer0());
        archive = FindControl(dialog->GetPage(), Page::IDC_PRINT_ARCHIVE);
        EXPECT_TRUE(archive->isVisible());
        EXPECT_FALSE(archive->isEnabled());
    }
    ArchiveTrace("Arnica", "LU 11", 500, 10);
    {
        auto dialog = Open(Viewer0());
        EXPECT_TRUE(FindControl(dialog->GetPage(), Page::IDC_PRINT_ARCHIVE)->isEnabled());
    }
    CSessionViewerModel* viewer = &StoredSessionViewer(5, 2);
    auto dialog = Open(*viewer);
    archive = FindControl(dialog->GetPage(), Page::IDC_PRINT_ARCHIVE);
    EXPECT_FALSE(archive->isVisible());
    EXPECT_FALSE(archive->isEnabled());
    EXPECT_EQ(dialog->GetDlgItemText(CSessionPrintOptionsDialog::IDC_NAME), "John Smith");
    EXPECT_TRUE(ReadFile(viewer->GetReportFileName()).find("John Smith (#5)") != std::string::npos);
}

TEST_F(PrintDialogTest, NoSortingDisablesTheOrderControlsAndUncheckingRestoresTheKey) {
    Viewer0().m_nPrintSortKey = 1;   // peak
    auto dialog = Open(Viewer0());
    Page* page = dialog->GetPage();
    const auto sortingEnabled = [&] {
        return std::vector<bool>{FindControl(page, Page::IDC_ASCENDING)->isEnabled(),
                                 FindControl(page, Page::IDC_DESCENDING)->isEnabled(),
                                 FindControl(page, Page::IDC_SORT_PARAMETER)->isEnabled()};
    };
    EXPECT_FALSE(IsDlgButtonChecked(page, Page::IDC_NO_SORTING));
    EXPECT_EQ(GetDlgItem<QComboBox>(page, Page::IDC_SORT_PARAMETER)->currentText().toStdString(), "Peak");
    EXPECT_EQ(sortingEnabled(), std::vector<bool>(3, true));
    Click(page, Page::IDC_NO_SORTING);
    EXPECT_EQ(Viewer0().m_nPrintSortKey, 0);
    EXPECT_EQ(sortingEnabled(), std::vector<bool>(3, false));
    Click(page, Page::IDC_NO_SORTING);
    EXPECT_EQ(Viewer0().m_nPrintSortKey, 1);
    EXPECT_EQ(sortingEnabled(), std::vector<bool>(3, true));
}

TEST_F(PrintDialogTest, SwitchingTheTraceFormatRewritesThePageAndThePreviewShowsNewPictures) {
    auto dialog = Open(Viewer0());
    const std::string page = Viewer0().GetReportFileName();
    EXPECT_NE(ReadFile(page).find("tracebar_"), std::string::npos);
    Click(dialog->GetPage(), Page::IDC_FORMAT_XY);
    EXPECT_EQ(Viewer0().m_nPrintTraceFormat, 1);
    EXPECT_EQ(ReadFile(page).find("tracebar_"), std::string::npos);
    EXPECT_NE(ReadFile(page).find("tracexy_"), std::string::npos);
    Click(dialog->GetPage(), Page::IDC_FORMAT_BAR);
    // A picture rewritten under the same name is shown anew (a bar in Hold).
    EXPECT_EQ(PreviewImage(*dialog, ReadFile(page)).pixelColor(30, 7), QColor(0, 0, 0xC0));
    Model().m_ViewerTraceSettings.m_crHold = 0x00FF00;
    Click(dialog->GetPage(), Page::IDC_PRINT_NOTES);
    EXPECT_EQ(PreviewImage(*dialog, ReadFile(page)).pixelColor(30, 7), QColor(0, 0xFF, 0));
}

TEST_F(PrintDialogTest, CancelKeepsTheOptionsForTheNextPrint) {
    tovtest::WhenModal([](QWidget* dlg) {
        tovtest::ClickButton(dlg, Page::IDC_FORMAT_XY);
        tovtest::ClickButton(dlg, Page::IDC_PRINT_CLINIC);
        tovtest::ClickButton(dlg, IDCANCEL);
    });
    Viewer0().PrintSession(nullptr);
    EXPECT_EQ(Viewer0().m_nPrintTraceFormat, 1);
    EXPECT_EQ(Viewer0().m_bPrintClinic, 0);
    tovtest::WhenModal([](QWidget* dlg) {
        EXPECT_TRUE(IsDlgButtonChecked(dlg, Page::IDC_FORMAT_XY));
        EXPECT_FALSE(IsDlgButtonChecked(dlg, Page::IDC_PRINT_CLINIC));
        tovtest::ClickButton(dlg, IDCANCEL);
    });
    Viewer0().PrintSession(nullptr);
}

// As a user would from the frame's print command: the preview tab, Print
// Preview... (closed again), then Print to a file.
TEST_F(PrintDialogTest, PrintWritesAPdfOfThePage) {
    Model().m_TestSession.m_PatientID = 1;
    const std::string pdf = AppFile("report.pdf");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectPrint("", pdf);
    bool previewShown = false;
    tovtest::WhenModal([&](QWidget* dlg) {
        auto* tabs = GetDlgItem<QTabWidget>(dlg, CSessionPrintOptionsDialog::IDC_TAB);
        tabs->setCurrentIndex(1);
        tovtest::WhenModal([&](QWidget* preview) {
            previewShown = dynamic_cast<QPrintPreviewDialog*>(preview) != nullptr;
            static_cast<QDialog*>(preview)->reject();
        });
        tovtest::ClickButton(dlg, CSessionPrintOptionsDialog::IDC_PRINT_PREVIEW);
        tovtest::ClickButton(dlg, IDOK);
    });
    Model().OnFilePrint(nullptr);
    EXPECT_TRUE(previewShown);
    EXPECT_EQ(prompts.Pending(), 0u);
    const std::string info = CommandOutput("pdfinfo '" + pdf + "' 2>&1");
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
    EXPECT_EQ(info.find("Pages:          0"), std::string::npos) << info;
    const std::string text = CommandOutput("pdftotext '" + pdf + "' - 2>&1");
    EXPECT_NE(text.find("Session description:"), std::string::npos) << text;
    EXPECT_NE(text.find("Jane Doe"), std::string::npos) << text;
}

// The printed page holds every column of the table: the report is laid out in
// screen pixels far wider than a page, and is fitted to the page width.
TEST_F(PrintDialogTest, ThePrintedPageShowsEveryTracesPointPeakAndDrop) {
    Trace("Bryonia", "ST 36", 0, 853, 0, 47);
    Trace("Calendula", "SP 6", 0, 912, 0, 38);
    for (const int format : {0, 1}) {
        SCOPED_TRACE(format);
        Viewer0().m_nPrintTraceFormat = format;
        const std::string pdf = AppFile("report" + std::to_string(format) + ".pdf");
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectPrint("", pdf);
        tovtest::WhenModal([](QWidget* dlg) { tovtest::ClickButton(dlg, IDOK); });
        Model().OnFilePrint(nullptr);
        EXPECT_EQ(prompts.Pending(), 0u);
        const std::string text = CommandOutput("pdftotext -layout '" + pdf + "' - 2>&1");
        for (const char* expected : {"Point", "Item", "Graph", "Peak", "Drop", "LU 11", "Arnica", "ST 36", "Bryonia",
                                     "SP 6", "Calendula", "60.0", "1.2", "70.0", "85.3", "4.7", "91.2", "3.8"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

// Print to a file goes through the rule for files the program writes: never over
// the open database, never into a device, and a print that fails says so.
TEST_F(PrintDialogTest, APrintThatMayNotOrCannotWriteItsFileSaysSoAndHarmsNothing) {
    std::filesystem::create_symlink(DbPath(), AppFile("report.pdf"));
    struct Case { std::string path; const char* message; } const cases[] = {
        {DbPath(), "The file is in use by this program. Please use another file name."},
        {AppFile("report.pdf"), "The file is in use by this program. Please use another file name."},
        {"/dev/full", "This is not a regular file"},
        {AppFile("missing/report.pdf"), "The system cannot find the path specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectPrint("", c.path).ExpectMessageBox(IDOK, "Failed to create file '" + c.path + "'. (");
        tovtest::WhenModal([](QWidget* dlg) { tovtest::ClickButton(dlg, IDOK); });
        Model().OnFilePrint(nullptr);
        EXPECT_EQ(prompts.Pending(), 0u);
        const auto shown = prompts.Shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_NE(shown.back().text.find(c.message), std::string::npos) << shown.back().text;
    }
    EXPECT_EQ(ReadFile(DbPath()).substr(0, 15), "SQLite format 3");
    EXPECT_EQ(Scalar("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblPatients"), "2");
    EXPECT_FALSE(std::filesystem::exists(AppFile("missing")));
}

// The report is written by the rule its removal keeps: only into report and
// pictures folders that are real folders of this user, and only over the
// program's own files. A colleague's shared folder linked in as the report folder
// or as the pictures folder, or a link under the page's or a picture's name,
// refuses the report in one box on every road that writes it (the writer itself,
// Ctrl+P before the print options open, Quick View's Print button, a session
// viewer's print), and nothing is written: the colleague's page and pictures stay
// as they were, nothing new appears there or in the program's own folders, and the
// program's end leaves the shared folder as it was.
TEST_F(PrintDialogTest, AReportIntoALinkedFolderOrOverAFileNotItsOwnIsRefusedInOneBoxAndWritesNothing) {
    namespace fs = std::filesystem;
    const std::string shared = Root() + "/shared/";
    // Every entry below `folder` (links not followed) with its content or target.
    const auto snapshot = [](const std::string& folder) {
        std::map<std::string, std::string> entries;
        if (!fs::is_directory(fs::symlink_status(folder)))
            return entries;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = fs::relative(entry.path(), folder).string();
            if (entry.is_symlink())
                entries[name] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                entries[name] = tovtest::ReadFile(entry.path().string());
            else
                entries[name] = "folder";
        }
        return entries;
    };
    const struct Case {
        const char* what;
        const char* linkedFolder;   // the folder of the application folder that is a link to `shared`
        bool linkedPage;            // session_0.htm a link to the colleague's session_0.htm
        bool linkedPicture;         // the first picture a link to the colleague's tracebar_0_0.png
        const char* named;          // what the box names
    } cases[] = {
        {"the report folder a link", "session_reports", false, false, "session_reports/\n"},
        {"the pictures folder a link", "session_reports/images", false, false, "session_reports/images/\n"},
        {"the page a link", nullptr, true, false, "session_reports/session_0.htm\n"},
        {"a picture a link", nullptr, false, true, "session_reports/images/tracebar_0_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_model.reset();
        fs::remove(DbPath());
        fs::remove_all(AppFile("session_reports"));
        fs::remove_all(shared);
        fs::create_directories(shared + "images");
        tovtest::WriteFile(shared + "session_0.htm", "the colleague's page");
        tovtest::WriteFile(shared + "session_3.htm", "the colleague's session 3");
        for (int serial = 0; serial <= 12; ++serial)
            tovtest::WriteFile(shared + "images/tracebar_0_" + std::to_string(serial) + ".png",
                               "the colleague's picture " + std::to_string(serial));
        if (c.linkedFolder) {
            fs::create_directories(fs::path(AppFile(c.linkedFolder)).parent_path());
            fs::create_directory_symlink(shared, AppFile(c.linkedFolder));
        }
        OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Notes) VALUES "
                  "(3, 1, 1, 46000.0, 'notes of session 3');");
        Model().m_TestSession.m_PatientID = 1;
        Trace("Arnica", "LU 11", 104, 600, 0, 12);
        Trace("", "F:LU 1 [R]", 101, 700);
        if (c.linkedPage || c.linkedPicture) {
            // The report once in the program's own folders, for the names it writes.
            ASSERT_EQ(Viewer0().WriteSessionReport(), 1);
            const std::string page = Viewer0().GetReportFileName();
            const std::string picture = ImageNames(ReadFile(page)).at(0);
            const std::string linked = c.linkedPage ? page : picture;
            fs::remove(linked);
            fs::create_symlink(shared + (c.linkedPage ? "session_0.htm" : "images/tracebar_0_0.png"), linked);
            ForgetReportImages();
        }
        const auto sharedBefore = snapshot(shared);
        const auto ownBefore = snapshot(AppFile("session_reports"));

        tovtest::ScriptedPrompter prompts;
        CGraphForm quickView(0);
        quickView.SetModel(&Viewer0());
        const std::vector<std::pair<const char*, std::function<void()>>> roads = {
            {"the report writer", [&] { EXPECT_EQ(Viewer0().WriteSessionReport(), 0); }},
            {"Ctrl+P", [&] { Model().OnFilePrint(nullptr); }},
            {"Quick View's Print", [&] { tovtest::ClickButton(&quickView, CGraphForm::IDC_PRINT); }},
            {"a session viewer's print", [&] { StoredSessionViewer(3, 1).PrintSession(nullptr); }},
        };
        for (const auto& [road, run] : roads) {
            SCOPED_TRACE(road);
            // The page case leaves the stored session's own page free to be written.
            if (c.linkedPage && std::string(road) == "a session viewer's print")
                continue;
            const std::size_t shownBefore = prompts.Shown().size();
            prompts.ExpectMessageBox(IDOK, "The report was not written");
            run();   // a print options dialog would fail the test: none is expected
            EXPECT_EQ(prompts.Pending(), 0u);
            const auto shown = prompts.Shown();
            EXPECT_EQ(shown.size(), shownBefore + 1) << "one box";
            if (shown.size() == shownBefore + 1) {
                EXPECT_NE(shown.back().text.find(c.named), std::string::npos) << shown.back().text;
                EXPECT_EQ(shown.back().Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
            }
            EXPECT_EQ(snapshot(shared), sharedBefore) << "the colleague's files";
            EXPECT_EQ(snapshot(AppFile("session_reports")), ownBefore) << "nothing written";
        }
        quickView.SetModel(nullptr);
        m_model.reset();
        EXPECT_EQ(snapshot(shared), sharedBefore) << "the program's end";
        EXPECT_EQ(tovtest::ReadFile(shared + "images/tracebar_0_0.png"), "the colleague's picture 0");
        EXPECT_EQ(tovtest::ReadFile(shared + "session_0.htm"), "the colleague's page");
    }
}

// A page that cannot be written - the disk full, a folder under the page's name -
// is said in one box on every road that writes it (the writer itself, Ctrl+P and
// File -> Print or Print Preview, Quick View's Print, a session viewer's print),
// and nothing is shown or printed that is not the page just written: no print
// options open on no page, and in print options already open a rewrite that fails
// (an option unchecked after the disk filled) leaves the preview empty and Print
// and Print Preview doing nothing, so the earlier page, which holds what the user
// just turned off, is never printed, and the PDF printed before keeps what it held.
// Once the page can be written again the next option shows it.
TEST_F(PrintDialogTest, APageThatCannotBeWrittenIsSaidInOneBoxAndNothingElseIsShownOrPrinted) {
    namespace fs = std::filesystem;
    Model().m_TestSession.m_PatientID = 1;
    Model().SetSessionNotes(0, "Notes of the session");
    PutInTray(1, {"Zinc"});
    CSessionViewerModel& viewer = StoredSessionViewer(5, 2);
    const std::vector<std::string> pages = {Viewer0().GetReportFileName(), viewer.GetReportFileName()};
    const std::string pdf = AppFile("report.pdf");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectPrint("", pdf);
        tovtest::WhenModal([](QWidget* dlg) { tovtest::ClickButton(dlg, IDOK); });
        Model().OnFilePrint(nullptr);
        ASSERT_EQ(prompts.Pending(), 0u);
    }
    const std::string printed = ReadFile(pdf);
    ASSERT_NE(CommandOutput("pdftotext '" + pdf + "' - 2>&1").find("Session Notes:"), std::string::npos);

    const struct Case {
        const char* what;
        bool full;              // else a folder under each page's name
        const char* words;
    } cases[] = {
        {"the disk full", true, "The disk is full: the report was not written, and nothing of it is shown or printed."},
        {"a folder named like the page", false, "The report was not written: in place of the file\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = Open(Viewer0());
        CSessionPreviewDialog& preview = *dialog->GetPreview();
        const auto buttonsOn = [&] {
            return std::vector<bool>{FindControl(dialog.get(), IDOK)->isEnabled(),
                                     FindControl(dialog.get(), CSessionPrintOptionsDialog::IDC_PRINT_PREVIEW)->isEnabled()};
        };
        ASSERT_TRUE(preview.Browser()->toPlainText().contains("Session Notes:"));
        ASSERT_EQ(buttonsOn(), std::vector<bool>(2, true));

        std::optional<tovtest::ScopedFileSizeLimit> full;
        if (c.full) {
            full.emplace(64);
        } else {
            for (const std::string& page : pages) {
                fs::remove(page);
                fs::create_directory(page);
            }
        }
        tovtest::ScriptedPrompter prompts;
        const auto oneBox = [&](const char* road, const std::function<void()>& run) {
            SCOPED_TRACE(road);
            const std::size_t before = prompts.Shown().size();
            prompts.ExpectMessageBox(IDOK, c.words);
            run();   // a print options dialog or a print dialog would fail the test: none is expected
            EXPECT_EQ(prompts.Pending(), 0u);
            const auto shown = prompts.Shown();
            ASSERT_EQ(shown.size(), before + 1) << "one box";
            EXPECT_EQ(shown.back().Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
        };
        oneBox("an option unchecked in the open dialog", [&] { Click(dialog->GetPage(), Page::IDC_PRINT_NOTES); });
        EXPECT_EQ(Viewer0().m_bPrintNotes, 0);
        EXPECT_FALSE(preview.ShowsPage());
        EXPECT_EQ(preview.Browser()->toPlainText().trimmed().toStdString(), "") << "no earlier page";
        EXPECT_EQ(buttonsOn(), std::vector<bool>(2, false));
        dialog->OnOK();   // as Enter would
        dialog->OnPrintPreview();
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays for another try";

        CGraphForm quickView(0);
        quickView.SetModel(&Viewer0());
        oneBox("the report writer", [&] { EXPECT_EQ(Viewer0().WriteSessionReport(), 0); });
        oneBox("Ctrl+P, File -> Print or Print Preview", [&] { Model().OnFilePrint(nullptr); });
        oneBox("Quick View's Print", [&] { tovtest::ClickButton(&quickView, CGraphForm::IDC_PRINT); });
        oneBox("a session viewer's print", [&] { viewer.PrintSession(nullptr); });
        quickView.SetModel(nullptr);
        EXPECT_EQ(ReadFile(pdf), printed);

        // Room again: the next option writes the page, and it is shown.
        full.reset();
        for (const std::string& page : pages)
            if (fs::is_directory(page))
                fs::remove(page);
        Click(dialog->GetPage(), Page::IDC_PRINT_NOTES);
        EXPECT_TRUE(preview.ShowsPage());
        EXPECT_TRUE(preview.Browser()->toPlainText().contains("Session Notes:"));
        EXPECT_EQ(buttonsOn(), std::vector<bool>(2, true));
        EXPECT_EQ(prompts.Pending(), 0u);
    }
}

// --- X/Y graph component ----------------------------------------------------------------------

class XYGraphTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        OpenModel();
    }
    // The component drawn on a white 300 by 160 picture at (40, 20), 180 by 100.
    QImage Draw(CXYGraphComponent& component) {
        QImage image(300, 160, QImage::Format_RGB32);
        image.fill(Qt::white);
        component.SetOrigin(QPoint(40, 20));
        component.SetSize(QSize(180, 100));
        QPainter dc(&image);
        component.Draw(dc);
        return image;
    }
    const CGraphDisplaySettings& Settings() { return Model().m_ViewerTraceSettings; }
};

TEST_F(XYGraphTest, ScaleOf1000DrawsTenHorizontalGridLines) {
    CMeasurementTrace* trace = Trace("", "", 0, 0, 0, 0, 0);
    CXYGraphComponent component(&Viewer0(), &Settings(), trace);
    const QImage image = Draw(component);
    std::vector<int> lines;
    for (int y = 21; y <= 120; ++y)
        if (image.pixelColor(47, y) != QColor(Qt::white))
            lines.push_back(y);
    // The bottom edge (under the frame) and every 10 pixels up to below the top.
    EXPECT_EQ(lines, (std::vector<int>{30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));
}

TEST_F(XYGraphTest, LeftRightPairDrawsBothLevelBarsAndThePartnerDotted) {
    CMeasurementTrace* left = Trace("", "F:LU 1 [L]", 102, 1000);
    CMeasurementTrace* right = Trace("", "F:LU 1 [R]", 101, 500, 0, 0, 200);
    for (auto& v : right->m_Samples)
        v = 500;   // a flat line at half the scale
    CXYGraphComponent component(&Viewer0(), &Settings(), left);
    component.SetPartnerTrace(right);
    const QImage image = Draw(component);
    // "L" bar at X - 20 full height (its peak is the scale), "R" bar at X - 10 half.
    EXPECT_NE(image.pixelColor(40 - 20 + 4, 25), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(40 - 10 + 4, 25), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(40 - 10 + 4, 115), QColor(Qt::white));
    // The partner's flat line at y = 70 has gaps: it is dotted.
    int black = 0;
    for (int x = 42; x < 218; ++x)
        black += image.pixelColor(x, 70) == QColor(Qt::black) ? 1 : 0;
    EXPECT_GT(black, 20);
    EXPECT_LT(black, 150);
}

TEST_F(XYGraphTest, WithoutAnArchiveMatchOnlyTheTraceIsDrawn) {
    CMeasurementTrace* trace = Trace("Arnica", "LU 11", 104, 800);
    ArchiveTrace("Bryonia", "LU 11", 900, 0);
    Viewer0().m_bShowArchive = 1;
    CXYGraphComponent component(&Viewer0(), &Settings(), trace);
    const QImage image = Draw(component);
    const QColor archive = graphdraw::Color(Settings().m_crTraceArch);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixelColor(x, y), archive) << x << "," << y;
}

TEST_F(XYGraphTest, TimeOrScaleOfZeroDrawsNothing) {
    CMeasurementTrace* trace = Trace("", "", 0, 500);
    trace->m_GridY = 0;
    CXYGraphComponent component(&Viewer0(), &Settings(), trace);
    const QImage image = Draw(component);
    QImage white(image.size(), image.format());
    white.fill(Qt::white);
    EXPECT_EQ(image, white);
}

TEST_F(XYGraphTest, WidgetShowsItsGraphBesideRoomForTheLevelBars) {
    CMeasurementTrace* trace = Trace("", "F:LU 1 [R]", 101, 1000);
    CXYGraphWidget widget(&Viewer0(), &Settings(), trace);
    widget.resize(widget.sizeHint());
    const QImage image = widget.grab().toImage();
    const QPoint origin(CXYGraphWidget::kLeftMargin, CXYGraphWidget::kTopMargin);
    EXPECT_EQ(widget.Component().GetSize(), QSize(180, 100));
    EXPECT_EQ(image.pixelColor(origin + QPoint(95, 55)).rgb() & 0xFFFFFF, 0xFFFFFFu);   // Bkgnd
    EXPECT_EQ(image.pixelColor(origin + QPoint(90, 0)), QColor(Qt::black));          // the frame
    EXPECT_NE(image.pixelColor(origin + QPoint(-10 + 4, 50)), image.pixelColor(QPoint(2, 2)));   // "R" bar
}


// The viewer's "XY Graphs" tab: the graph view of type 1 draws X/Y components.
TEST_F(XYGraphTest, TheViewDrawsALeftRightPairAsOneGraphWithBothLevelBars) {
    Trace("", "F:LU 1 [R]", 101, 500, 0, 0, 200);
    Trace("", "F:LU 1 [L]", 102, 1000);
    CGraphView view;
    view.SetGraphType(1);
    view.SetPointLookup([this](long id) -> const CAnatomyPoint* { return m_protocol.GetPointFromId(id); });
    view.SetModel(&Viewer0());
    view.m_nSortIndex = 4;   // by point text: "[L]" before "[R]" either way
    const QColor hold = graphdraw::Color(Settings().m_crHold);
    // Pixels of the hold colour in the level bar columns left of the graphs (X = 40):
    // the "L" place at X - 20 and the "R" place at X - 10.
    const auto render = [&](int grouping) {
        view.m_bGroupRLSymmetry = grouping;
        EXPECT_EQ(view.BuildComponents(), 1);
        view.SortComponents();
        view.LayoutComponents();
        QImage image(700, 500, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter dc(&image);
        view.OnDraw(&dc, QPoint(0, 0));
        std::pair<int, int> counts{0, 0};
        for (int y = 0; y < image.height(); ++y) {
            counts.first += image.pixelColor(40 - 20 + 4, y) == hold ? 1 : 0;
            counts.second += image.pixelColor(40 - 10 + 4, y) == hold ? 1 : 0;
        }
        return counts;
    };

    const auto grouped = render(1);
    ASSERT_EQ(view.GetComponents().GetCount(), 2);
    auto* left = dynamic_cast<CXYGraphComponent*>(view.GetComponents().GetHead());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GetTrace()->m_PointID, 102);
    EXPECT_EQ(left->GetSize(), QSize(180, 100));
    EXPECT_EQ(left->GetOrigin(), QPoint(40, 10));
    EXPECT_EQ(view.GetLayout().rows, 1) << "a pair shares one graph";
    EXPECT_EQ(left->GetPartnerTrace(), nullptr) << "the partner is cleared after drawing";
    EXPECT_EQ(grouped, std::make_pair(100, 50)) << "the left bar at full scale, the partner's right bar at half";

    const auto apart = render(0);
    EXPECT_EQ(view.GetLayout().rows, 2);
    EXPECT_EQ(view.GetComponents().GetTail()->GetOrigin(), QPoint(40, 10 + 120));
    EXPECT_EQ(apart, std::make_pair(0, 150)) << "without a partner each bar stands at X - 10";
}

}  // namespace
}  // namespace apptest
