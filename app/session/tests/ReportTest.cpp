// The session report page and its PNG pictures.
#include "app/session/tests/ReportFixture.h"

#include "app/session/PngWriter.h"
#include "app/session/ReportImages.h"
#include "app/session/SessionReport.h"
#include "app/session/SessionSaveDialog.h"
#include "app/session/SessionViewerModel.h"
#include "platform/base/Result.h"
#include "testing/FullDisk.h"
#include "testing/Regex.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QComboBox>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace apptest {
namespace {

namespace fs = std::filesystem;

std::string Golden(const std::string& name) { return std::string(TOVRIC_REPORT_GOLDEN_DIR) + "/" + name; }

// The page with the test's folder written "APP/" and each trace serial numbered in
// order of first appearance, so that the page compares across runs.
std::string Normalised(std::string page, const std::string& appFolder) {
    for (std::size_t at; (at = page.find(appFolder)) != std::string::npos;)
        page.replace(at, appFolder.size(), "APP/");
    static const std::regex serial("(trace(?:bar|xy)_\\d+)((?:_\\d+)+)");
    std::map<std::string, int> numbers;
    std::string out;
    auto last = page.cbegin();
    for (auto it = std::sregex_iterator(page.begin(), page.end(), serial); it != std::sregex_iterator(); ++it) {
        out.append(last, (*it)[0].first);
        out += (*it)[1].str();
        const std::string serials = (*it)[2].str();
        static const std::regex one("_(\\d+)");
        for (auto s = std::sregex_iterator(serials.begin(), serials.end(), one); s != std::sregex_iterator(); ++s) {
            const auto [pos, added] = numbers.emplace((*s)[1].str(), static_cast<int>(numbers.size()) + 1);
            out += "_#" + std::to_string(pos->second);
        }
        last = (*it)[0].second;
    }
    out.append(last, page.cend());
    return out;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

class SessionReportTest : public ReportTest {};

TEST_F(SessionReportTest, PageEqualsTheGoldenFileWithEveryStoredTextEscaped) {
    OpenModel();
    CClinicInfo& clinic = Model().m_ClinicInfo;
    clinic.m_strClinicName = "Bright & Well";
    clinic.m_strSlogan = "<i>care</i>";
    clinic.m_strAddress = "1 Main St";
    clinic.m_strCity = "Springfield";
    clinic.m_strState = "IL";
    clinic.m_strZip = "62701";
    clinic.m_strPhone = "555-0100";
    clinic.m_strFax = "555-0101";
    clinic.m_strEmail = "desk@example.org";
    clinic.m_strWebsite = "example.org";
    CTestSession& session = Model().m_TestSession;
    session.m_PatientID = 1;
    session.m_TesterID = 1;
    session.m_Description = "Knee & \"hip\"";
    Model().SetSessionNotes(session.m_SessionID, "<b>\"x\" & y</b>");
    session.m_Date = COleDateTime(2026, 3, 5, 14, 7, 0);
    PutInTray(1, {"Arnica", "Bryonia <30>", "Calendula", "Dulcamara", "Echinacea"});
    Trace("Vitamin <C>", "LU 11", 104, 500, 400, 25);
    Trace("", "F:LU 1 [R]", 101, 700, 0, 0);
    Trace("", "F:LU 1 [L]", 102, 650, 0, 15);
    Trace("Zinc & Co", "  LU 11", 104, 300);
    ArchiveTrace("Vitamin <C>", "LU 11", 450, 30);
    CSessionViewerModel& viewer = Viewer0();
    viewer.m_bPrintArchive = 1;
    viewer.m_bPrintLRGrouping = 1;

    const std::string page = WriteAndRead();
    EXPECT_EQ(viewer.GetReportFileName(), AppFile("session_reports/session_0.htm"));
    EXPECT_EQ(Normalised(page, AppFolder()), ReadFile(Golden("session_report.htm")));
    EXPECT_EQ(Count(page, "<td width=\"25%\">"), 5);
    EXPECT_EQ(Count(page, "color=\"#c00000\""), 2);
    // The trace keeps its leading blanks: the report trims copies.
    EXPECT_EQ(Model().GetTraces().GetTail()->m_PointString, "  LU 11");
    for (const std::string& name : ImageNames(page))
        EXPECT_TRUE(fs::exists(name)) << name;
}

// The hold tray items have a heading only where a tray holds some: trays without
// items print nothing, not an empty heading.
TEST_F(SessionReportTest, TheHoldTrayHeadingPrintsOnlyAboveItems) {
    OpenModel();
    Trace("Arnica", "LU 11", 104, 600);
    const struct {
        const char* what;
        int print;
        std::vector<std::string> items;   // in Tray A
        int headings;
    } cases[] = {
        {"trays without items", 1, {}, 0},
        {"an item in a tray", 1, {"Zinc"}, 1},
        {"trays not printed", 0, {"Zinc"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Viewer0().m_bPrintHoldTrays = c.print;
        for (CHoldTray* tray : *Model().m_pHoldTrayList)
            tray->m_Items.ClearList();
        if (!c.items.empty())
            PutInTray(1, c.items);
        const std::string page = WriteAndRead();
        EXPECT_EQ(Count(page, "Hold Tray Items:"), c.headings);
        EXPECT_EQ(Count(page, "<b>Tray: </b>"), c.headings);
    }
}

// The clinic block holds only the fields the user filled in: a field left at its
// bracketed placeholder (a new install) or emptied prints nothing, nor its label.
TEST_F(SessionReportTest, TheClinicBlockPrintsOnlyTheFieldsFilledIn) {
    const std::string name = "<b><font face=\"Arial\" size=\"6\">Bright</font></b><br>\r\n";
    const auto small = [](const std::string& line) {
        return "<font face=\"Arial\" size=\"2\">" + line + "</font><br>\r\n";
    };
    const struct {
        const char* name;
        std::vector<std::pair<std::string CClinicInfo::*, std::string>> fields;   // the others as found
        bool emptied;                                                 // the others empty, not placeholders
        std::string block;                                            // without the <p>; empty: no block
    } cases[] = {
        {"a new install", {}, false, ""},
        {"all emptied", {}, true, ""},
        {"the name and the phone",
         {{&CClinicInfo::m_strClinicName, "Bright"}, {&CClinicInfo::m_strPhone, "555-0100"}},
         false,
         name + small("Phone: 555-0100")},
        {"the slogan and the fax",
         {{&CClinicInfo::m_strSlogan, "care"}, {&CClinicInfo::m_strFax, "555-0101"}},
         true,
         "<i><b><font face=\"Arial\" size=\"3\">care</font></b></i><br>\r\n" + small("Fax: 555-0101")},
        {"city and zip",
         {{&CClinicInfo::m_strCity, "Springfield"}, {&CClinicInfo::m_strZip, "62701"}},
         false,
         small("Springfield, 62701")},
        {"address, state and zip, blanks as a city",
         {{&CClinicInfo::m_strAddress, "1 Main St"}, {&CClinicInfo::m_strCity, "  "},
          {&CClinicInfo::m_strState, "IL"}, {&CClinicInfo::m_strZip, "62701"}},
         true,
         small("1 Main St<br>\r\nIL 62701")},
        {"the website alone, the email its placeholder",
         {{&CClinicInfo::m_strWebsite, "example.org"}},
         false,
         small("Website: example.org")},
        {"a country alone: never printed", {{&CClinicInfo::m_strCountry, "Iceland"}}, false, ""},
    };
    OpenModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CClinicInfo& clinic = Model().m_ClinicInfo;
        clinic = CClinicInfo();
        if (c.emptied)
            for (const CClinicInfo::Field& field : CClinicInfo::kFields)
                clinic.*field.member = "";
        for (const auto& [member, text] : c.fields)
            clinic.*member = text;
        const std::string page = WriteAndRead();
        const std::size_t body = page.find("<BODY>\r\n\r\n");
        const std::size_t session = page.find("<p align=\"left\">");
        ASSERT_NE(body, std::string::npos);
        ASSERT_NE(session, std::string::npos);
        const std::size_t start = body + std::string("<BODY>\r\n\r\n").size();
        EXPECT_EQ(page.substr(start, session - start), c.block.empty() ? "" : "<p align=\"center\">" + c.block);
        EXPECT_EQ(page.find("[clinic name]"), std::string::npos);
        EXPECT_EQ(page.find("[phone]"), std::string::npos);
    }
}

// Which traces get a row under L/R grouping, newest first.
TEST_F(SessionReportTest, GroupingLeavesOutItemsPointsWithoutSymmetryAndUnpairedPoints) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, long>> traces;   // (item, point id), oldest first
        int rows;
        int pairs;
    };
    const Case cases[] = {
        {"a pair", {{"", 101}, {"", 102}}, 1, 1},
        {"left before right whatever the order", {{"", 102}, {"", 101}}, 1, 1},
        {"a trace with an item", {{"Arnica", 101}, {"", 102}}, 0, 0},
        {"a point without symmetry", {{"", 104}, {"", 104}}, 0, 0},
        {"an unpaired point", {{"", 101}, {"", 105}}, 0, 0},
        {"a pair and a trailing trace", {{"", 104}, {"", 101}, {"", 102}}, 1, 1},
        {"no point in the database", {{"", 999}, {"", 101}, {"", 102}}, 1, 1},
    };
    OpenModel();
    Viewer0().m_bPrintLRGrouping = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model().DeleteAllTraces();
        for (const auto& [item, pid] : c.traces)
            Trace(item, "P" + std::to_string(pid), pid, 500);
        const std::string page = WriteAndRead();
        EXPECT_EQ(Count(page, "        <tr>\r\n") - 1, c.rows);
        EXPECT_EQ(Count(page, "L<br>R"), c.pairs);
        EXPECT_EQ(Count(page, "<td width=\"500\""), c.rows + 1);
    }
}

TEST_F(SessionReportTest, PeakDescendingListsTheHighestFirstAndKeepsEqualPeaksInListOrder) {
    OpenModel();
    Trace("first 500", "", 0, 500);
    Trace("900", "", 0, 900);
    Trace("second 500", "", 0, 500);
    Trace("100", "", 0, 100);
    Viewer0().m_nPrintSortKey = 1;
    Viewer0().m_nPrintSortOrder = 1;
    const std::string page = WriteAndRead();
    // The list is newest first, so of the equal peaks the later trace comes first.
    std::vector<std::size_t> at;
    for (const char* item : {"900", "second 500", "first 500", "100"})
        at.push_back(page.find(std::string("<font size=\"2\">") + item + "</font>"));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << page;
    EXPECT_EQ(std::count(at.begin(), at.end(), std::string::npos), 0);
}

// The number after the client is the stored session's, whichever window prints it:
// the main window's session has none until it is saved, and keeps its page.
TEST_F(SessionReportTest, TheNumberPrintedIsTheStoredSessions) {
    OpenModel();
    Model().m_TestSession.m_PatientID = 1;
    CSessionViewerModel* viewer = &StoredSessionViewer(1, 1);
    const struct {
        const char* what;
        CSessionViewerModel* viewer;
        long savedAs;   // the main window's session
        const char* line;
        const char* page;
    } cases[] = {
        {"main window, not saved yet", &Viewer0(), 0, "Jane Doe (not saved yet) ", "session_0.htm"},
        {"main window, saved as session 2", &Viewer0(), 2, "Jane Doe (#2) ", "session_0.htm"},
        {"viewer of session 1", viewer, 2, "Jane Doe (#1) ", "session_1.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model().m_TestSession.m_SessionID = c.savedAs;
        ASSERT_EQ(c.viewer->WriteSessionReport(), 1);
        EXPECT_EQ(c.viewer->GetReportFileName(), AppFile(std::string("session_reports/") + c.page));
        EXPECT_NE(ReadFile(c.viewer->GetReportFileName()).find(c.line), std::string::npos);
    }
}

// The page holds the client's name and the notes: its owner's alone, whatever the
// umask or an earlier page allowed.
TEST_F(SessionReportTest, ThePageIsItsOwnersAlone) {
    OpenModel();
    Model().m_TestSession.m_PatientID = 1;
    const mode_t oldMask = ::umask(022);
    ASSERT_EQ(Viewer0().WriteSessionReport(), 1);
    EXPECT_EQ(fs::status(Viewer0().GetReportFileName()).permissions(), fs::perms(0600)) << "a new page";
    fs::permissions(Viewer0().GetReportFileName(), fs::perms(0644));
    ASSERT_EQ(Viewer0().WriteSessionReport(), 1);
    ::umask(oldMask);
    EXPECT_EQ(fs::status(Viewer0().GetReportFileName()).permissions(), fs::perms(0600)) << "over an earlier page";
}

// The pages hold the clients' names and notes, the pictures their readings: a
// client deleted with all their sessions leaves none of them behind, a deleted
// session leaves no page, and the program leaves none when it ends.
TEST_F(SessionReportTest, ReportFilesGoWithTheirClientOrSessionAndAllWhenTheProgramEnds) {
    OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Notes) VALUES "
              "(1, 1, 1, 46000.0, 'Jane notes'), (2, 1, 1, 46001.0, NULL), (3, 2, 1, 46002.0, 'John notes'), "
              "(4, 2, 1, 46003.0, NULL);");
    Model().m_TestSession.m_PatientID = 1;   // the session in progress is Jane Doe's too
    Trace("Apple", "p", 101, 60);
    ASSERT_EQ(Viewer0().WriteSessionReport(), 1);
    for (long session : {1, 2, 3, 4})
        ASSERT_EQ(StoredSessionViewer(session, session <= 2 ? 1 : 2).WriteSessionReport(), 1);
    const std::string reports = AppFile("session_reports/");
    tovtest::WriteFile(reports + "kept.txt", "not a report");
    const auto files = [&](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(files(reports), (std::vector<std::string>{"kept.txt", "session_0.htm", "session_1.htm",
                                                        "session_2.htm", "session_3.htm", "session_4.htm"}));
    ASSERT_FALSE(files(reports + "images").empty());

    Model().DeleteClient(nullptr, 1);
    EXPECT_EQ(files(reports), (std::vector<std::string>{"kept.txt", "session_3.htm", "session_4.htm"}));
    EXPECT_EQ(files(reports + "images"), std::vector<std::string>{});

    ASSERT_EQ(Model().DeleteStoredSession(Model().NewViewerModel()->m_Sessions, 4), S_OK);
    EXPECT_EQ(files(reports), (std::vector<std::string>{"kept.txt", "session_3.htm"}));

    // The session in progress prints again, pictures and all.
    ASSERT_EQ(Viewer0().WriteSessionReport(), 1);
    EXPECT_FALSE(files(reports + "images").empty());
    m_model.reset();
    EXPECT_EQ(files(reports), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(files(reports + "images"), std::vector<std::string>{});
}

// A user who links the report folder, or its pictures folder, to a folder of their
// own or a shared one has not given the program what is there: the reports are not
// written there (one box each), and neither deleting a client or a session nor the
// program's end removes anything in it (a colleague's page, logo and pictures, a
// holiday picture), while the program's own pages in its own folder still go.
TEST_F(SessionReportTest, ALinkedReportOrPicturesFolderKeepsEveryFileOfIts) {
    const struct Case {
        const char* linked;   // the folder of the application folder that is a link
        std::vector<std::string> files;   // what the folder it leads to holds
    } cases[] = {
        {"session_reports/images", {"holiday.png", "notes.txt", "tracebar_0_1.png", "tracexy_2_1.png"}},
        {"session_reports",
         {"session_3.htm", "images/clinic_logo.png", "images/trace_1_5.png", "images/tracebar_0_1.png"}},
    };
    const auto regularFiles = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                names.push_back(fs::relative(entry.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        m_model.reset();
        fs::remove(DbPath());
        fs::remove_all(AppFile("session_reports"));
        fs::create_directories(fs::path(AppFile(c.linked)).parent_path());
        const std::string target = Root() + "/theirs" + std::to_string(++n) + "/";
        fs::create_directories(target + "images");
        for (const std::string& name : c.files)
            tovtest::WriteFile(target + name, "theirs");
        fs::create_directory_symlink(target, AppFile(c.linked));

        OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Notes) VALUES "
                  "(1, 1, 1, 46000.0, NULL), (3, 1, 1, 46001.0, NULL), (4, 2, 1, 46002.0, NULL);");
        Model().m_TestSession.m_PatientID = 1;
        Trace("Apple", "p", 101, 60);
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "The report was not written")
                .ExpectMessageBox(IDOK, "The report was not written");
            EXPECT_EQ(Viewer0().WriteSessionReport(), 0);
            EXPECT_EQ(StoredSessionViewer(4, 2).WriteSessionReport(), 0);
        }
        // Pages of the program's own in its own report folder.
        if (!fs::is_symlink(AppFile("session_reports")))
            for (const char* page : {"session_0.htm", "session_4.htm"})
                tovtest::WriteFile(AppFile("session_reports/") + page, "ours");
        const std::vector<std::string> shown = regularFiles(target);
        ASSERT_EQ(shown, [&] {
            std::vector<std::string> files = c.files;
            std::sort(files.begin(), files.end());
            return files;
        }()) << "nothing written there";
        Model().DeleteClient(nullptr, 1);
        ASSERT_EQ(Model().DeleteStoredSession(Model().NewViewerModel()->m_Sessions, 4), S_OK);
        EXPECT_EQ(regularFiles(target), shown) << "deleting a client and a session";
        m_model.reset();
        EXPECT_EQ(regularFiles(target), shown) << "the program's end";
        for (const std::string& name : c.files)
            EXPECT_EQ(ReadFile(target + name), "theirs") << name;
        if (fs::is_symlink(AppFile("session_reports")))
            continue;
        // The pages in the program's own report folder.
        EXPECT_FALSE(fs::exists(AppFile("session_reports/session_0.htm")));
        EXPECT_FALSE(fs::exists(AppFile("session_reports/session_4.htm")));
    }
}

// A linked pictures folder that holds files under the names of the report's
// pictures (databases, say) refuses the report: nothing there is written over or
// removed, as a failed write removes only the program's own stale picture in its
// own folder.
TEST_F(SessionReportTest, AFailedPictureWriteRemovesNothingInALinkedPicturesFolder) {
    OpenModel();
    Trace("Apple", "p", 101, 60);
    ASSERT_EQ(Viewer0().WriteSessionReport(), 1);   // in its own folders: the names it writes
    std::vector<std::string> pictures;
    for (const auto& entry : fs::directory_iterator(AppFile("session_reports/images")))
        pictures.push_back(entry.path().filename().string());
    ASSERT_FALSE(pictures.empty());
    const std::string target = Root() + "/theirs/";
    fs::create_directories(target);
    const std::string database = std::string("SQLite format 3") + '\0' + "their records";
    for (const std::string& name : pictures)
        tovtest::WriteFile(target + name, database);
    fs::remove_all(AppFile("session_reports/images"));
    fs::create_directory_symlink(target, AppFile("session_reports/images"));
    ForgetReportImages();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "session_reports/images/\n");
    EXPECT_EQ(Viewer0().WriteSessionReport(), 0);
    for (const std::string& name : pictures)
        EXPECT_EQ(ReadFile(target + name), database) << name;
}

// A session in progress that is not saved yet has no number, and perhaps no
// client or tester: the page says what is known, and no placeholder.
TEST_F(SessionReportTest, ASessionNotSavedYetPrintsWhatIsKnown) {
    OpenModel();
    Model().m_TestSession.m_Date = COleDateTime(2026, 3, 5, 14, 7, 0);
    const struct {
        long client, tester, savedAs;
        const char* line;
    } cases[] = {
        {0, 0, 0, ">Not saved yet Thu Mar 05, 2026 02:07PM</font>"},
        {1, 0, 0, ">Jane Doe (not saved yet) Thu Mar 05, 2026 02:07PM</font>"},
        {0, 1, 0, ">Not saved yet Thu Mar 05, 2026 02:07PM&nbsp;Tested by Eva Zeller</font>"},
        {1, 1, 3, ">Jane Doe (#3) Thu Mar 05, 2026 02:07PM&nbsp;Tested by Eva Zeller</font>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Model().m_TestSession.m_PatientID = c.client;
        Model().m_TestSession.m_TesterID = c.tester;
        Model().m_TestSession.m_SessionID = c.savedAs;
        const std::string page = WriteAndRead();
        EXPECT_NE(page.find(c.line), std::string::npos);
        EXPECT_EQ(page.find("[current client]"), std::string::npos);
        EXPECT_EQ(page.find("[tester]"), std::string::npos);
        EXPECT_EQ(page.find("(#0)"), std::string::npos);
    }
}

// Choosing (even adding) another client in the save dialog and cancelling leaves
// the session saved before its client: in the report and in the next save.
TEST_F(SessionReportTest, AClientChosenInACancelledSaveDialogNeitherPrintsNorIsProposed) {
    OpenModel();
    Trace("Zinc", "LI 4", 1, 500);
    Model().SetModifiedFlag();
    tovtest::WhenModal([](QWidget* dialog) { tovtest::ClickButton(dialog, IDOK); });
    ASSERT_EQ(Model().SaveSession(), 1);   // for the first client, Jane Doe
    const long saved = Model().m_TestSession.m_SessionID;
    ASSERT_NE(saved, 0);

    tovtest::WhenModal([](QWidget* dialog) {
        tovtest::WhenModal([](QWidget* add) {
            SetDlgItemText(add, CClientNameDialog::IDC_FIRST_NAME, "Bea");
            SetDlgItemText(add, CClientNameDialog::IDC_LAST_NAME, "Brown");
            tovtest::ClickButton(add, IDOK);
        });
        tovtest::ClickButton(dialog, CSessionSaveDialog::IDC_ADD_CLIENT);
        tovtest::ClickButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(Model().SaveSession(), IDCANCEL);
    EXPECT_EQ(Model().m_nClientID, 1);
    EXPECT_NE(WriteAndRead().find(">Jane Doe (#" + std::to_string(saved) + ") "), std::string::npos);

    std::string proposed;
    tovtest::WhenModal([&](QWidget* dialog) {
        proposed = GetDlgItem<QComboBox>(dialog, CSessionSaveDialog::IDC_CLIENT)->currentText().toStdString();
        tovtest::ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(proposed, "Doe, Jane");
    EXPECT_EQ(Scalar("SELECT PatientID FROM tblSessions WHERE SessionID = " + std::to_string(saved)), "1");
}

// Without a session, or without the report's folders, nothing is written, a
// missing folder is said, and the preview is told that there is no page: nothing
// it showed before stands for this one.
TEST_F(SessionReportTest, NothingIsWrittenWithoutASessionOrAFolderAndNoPageIsAnnounced) {
    OpenModel();
    Trace("Arnica", "", 0, 800);
    // The pages announced, "" for none.
    struct Pages : MvcDefObserver {
        void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override {
            if (cmd && cmd->GetMessageId() == CShowHtmlFileCmd::kMessageId)
                shown.push_back(static_cast<const CShowHtmlFileCmd*>(cmd)->m_strPath);
        }
        std::vector<std::string> shown;
    } observer;
    CSessionViewerModel* viewer = Model().NewViewerModel();
    viewer->AttachObserver(&observer);
    viewer->m_nSelectedSessionId = 7;   // not in its (empty) list
    EXPECT_EQ(viewer->WriteSessionReport(), 0);
    EXPECT_FALSE(fs::exists(viewer->GetReportFileName()));
    EXPECT_EQ(observer.shown, std::vector<std::string>{""});
    viewer->DetachObserver(&observer);

    Viewer0().AttachObserver(&observer);
    const struct {
        const char* what;
        const char* gone;     // below the application folder
        const char* named;    // what the box names
    } cases[] = {
        {"the report folder gone", "session_reports", "the folder\n\n"},
        {"the pictures folder a file", "session_reports/images", "the folder\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(CSessionModel::CreateReportFolders(), 1);
        fs::remove_all(AppFile(c.gone));
        if (std::string(c.gone).ends_with("images"))
            tovtest::WriteFile(AppFile(c.gone), "not a folder");
        observer.shown.clear();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, std::string("The report was not written: ") + c.named +
                                           AppFile(c.gone) + "/\n\ncould not be opened.");
        EXPECT_EQ(Viewer0().WriteSessionReport(), 0);
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(observer.shown, std::vector<std::string>{""});
        EXPECT_FALSE(fs::exists(Viewer0().GetReportFileName()));
        fs::remove_all(AppFile(c.gone));
    }
    ASSERT_EQ(CSessionModel::CreateReportFolders(), 1);
    observer.shown.clear();
    EXPECT_EQ(Viewer0().WriteSessionReport(), 1);
    EXPECT_EQ(observer.shown, std::vector<std::string>{Viewer0().GetReportFileName()});
    Viewer0().DetachObserver(&observer);
}

// A picture that cannot be written in the middle of a page - the disk full, a
// folder under a picture's name - fails the page: one box names it, the preview is
// told there is no page, the page written before stays whole and no temporary file
// is left; with room again the page and every picture are written.
TEST_F(SessionReportTest, APictureThatCannotBeWrittenFailsThePageInOneBox) {
    OpenModel();
    Trace("Arnica", "LU 11", 104, 600);
    Trace("Belladonna", "LU 10", 105, 500);
    Trace("Calendula", "LU 9", 106, 400);
    struct Pages : MvcDefObserver {
        void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override {
            if (cmd && cmd->GetMessageId() == CShowHtmlFileCmd::kMessageId)
                shown.push_back(static_cast<const CShowHtmlFileCmd*>(cmd)->m_strPath);
        }
        std::vector<std::string> shown;
    } observer;
    Viewer0().AttachObserver(&observer);
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "the disk full" : "a folder under the second picture's name");
        const std::string before = WriteAndRead();
        const std::vector<std::string> names = ImageNames(before);
        ASSERT_EQ(names.size(), 3u);
        Model().m_ViewerTraceSettings.m_crHold ^= 0x010101;   // every picture drawn anew
        observer.shown.clear();
        tovtest::ScriptedPrompter prompts;
        std::optional<tovtest::ScopedFileSizeLimit> limit;
        if (full) {
            prompts.ExpectMessageBox(IDOK, "The disk is full: the report was not written");
            limit.emplace(100);   // less than a picture
        } else {
            fs::remove(names[1]);
            fs::create_directory(names[1]);
            prompts.ExpectMessageBox(IDOK, "in place of the file\n\n" + names[1] + "\n\nthere is a folder");
        }
        EXPECT_EQ(Viewer0().WriteSessionReport(), 0);
        limit.reset();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(observer.shown, std::vector<std::string>{""});
        EXPECT_EQ(ReadFile(Viewer0().GetReportFileName()), before);
        for (const char* folder : {"session_reports", "session_reports/images"})
            for (const auto& entry : fs::directory_iterator(AppFile(folder)))
                EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
        fs::remove(names[1]);
        for (const std::string& name : ImageNames(WriteAndRead()))
            EXPECT_TRUE(ReadPng(name).ok) << name;
    }
    Viewer0().DetachObserver(&observer);
}

// --- pictures ------------------------------------------------------------------------------

class ReportImageTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        OpenModel();
    }
    std::string OnlyImage() {
        const std::vector<std::string> names = ImageNames(WriteAndRead());
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::string() : names.front();
    }
};

TEST_F(ReportImageTest, PicturesHaveTheirSizesAndRgbRowsOfTheirWidth) {
    Trace("Arnica", "LU 11", 104, 600, 0, 0);
    struct Case {
        const char* name;
        int format;
        bool archive;
        int width, height;
    };
    for (const Case& c : {Case{"bar", 0, false, 151, 14}, Case{"bar with archive", 0, true, 151, 28},
                          Case{"X/Y", 1, false, 151, 101}, Case{"X/Y with archive", 1, true, 151, 101}}) {
        SCOPED_TRACE(c.name);
        Model().m_ArchiveTraces.ClearList();
        if (c.archive)
            ArchiveTrace("Arnica", "LU 11", 300, 10);
        Viewer0().m_nPrintTraceFormat = c.format;
        Viewer0().m_bPrintArchive = c.archive ? 1 : 0;
        const DecodedPng png = ReadPng(OnlyImage());
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_TRUE(png.rgb);
        EXPECT_EQ(png.rowBytes, 453);
    }
    EXPECT_EQ(PngRowStride(151), 456);
}

TEST_F(ReportImageTest, BarColoursKeepRedAndBlueApart) {
    // Unlocked, last sample below the peak: Hold up to the current value, then Peak.
    CMeasurementTrace* trace = Trace("Arnica", "", 0, 800, 0, 0);
    trace->m_Samples.back() = 400;
    DecodedPng png = ReadPng(OnlyImage());
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.Pixel(100, 7), 0xC00000u);   // Peak 0x0000C0 as COLORREF
    EXPECT_EQ(png.Pixel(30, 7), 0x0000C0u);    // Hold 0xC00000 as COLORREF
    // Locked with the hold at the peak: all of it in Drop.
    trace->m_Hold = 800;
    png = ReadPng(OnlyImage());
    for (const int x : {5, 60, 115})
        EXPECT_EQ(png.Pixel(x, 7), 0x00C000u) << x;
}

TEST_F(ReportImageTest, XYPictureOfGridY100HasTwentyGridIntervals) {
    Trace("Arnica", "", 0, 0, 0, 0, 0);
    Viewer0().m_nPrintTraceFormat = 1;
    const DecodedPng png = ReadPng(OnlyImage());
    ASSERT_TRUE(png.ok);
    std::vector<int> lines;
    for (int y = 0; y < png.height; ++y)
        if (png.Pixel(7, y) != 0xFFFFFFu)
            lines.push_back(y);
    ASSERT_EQ(lines.size(), 21u);   // the frame at 0 and 100, grid lines every 5
    EXPECT_EQ(lines.front(), 0);
    EXPECT_EQ(lines.back(), 100);
    EXPECT_EQ(png.Pixel(7, 50), 0xC0C0C0u);
}

TEST_F(ReportImageTest, PicturesAreReusedUntilWhatTheyShowChanges) {
    Trace("Arnica", "", 0, 800);
    const std::string name = OnlyImage();
    std::ofstream(name, std::ios::trunc) << "kept";
    EXPECT_EQ(OnlyImage(), name);
    EXPECT_EQ(ReadFile(name), "kept");   // nothing changed: reused

    Model().m_ViewerTraceSettings.m_crHold = 0x00FF00;
    EXPECT_EQ(OnlyImage(), name);
    const DecodedPng png = ReadPng(name);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.Pixel(100, 7), 0x00FF00u);

    // A new trace after a deletion gets a picture of its own.
    Model().DeleteAllTraces();
    Trace("Arnica", "", 0, 800);
    const std::string newName = OnlyImage();
    EXPECT_NE(newName, name);
    EXPECT_TRUE(ReadPng(newName).ok);
}


// The pictures are not synced one by one, but each is still written whole under a
// temporary name beside it and renamed into place: the folder never holds half a
// picture under a picture's name, and nothing else is left behind.
TEST_F(ReportImageTest, EachPictureIsWrittenUnderATemporaryNameAndRenamed) {
    Trace("Arnica", "LU 11", 104, 600, 0, 0);
    Trace("Belladonna", "LU 10", 105, 500, 300, 20);
    ASSERT_EQ(CSessionModel::CreateReportFolders(), 1);
    const std::string folder = CSessionModel::GetReportImageFolder();
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    const std::vector<std::string> pictures = ImageNames(WriteAndRead());
    std::vector<std::pair<std::uint32_t, std::string>> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            events.emplace_back(event->mask, event->len ? event->name : "");
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);

    ASSERT_EQ(pictures.size(), 2u);
    std::set<std::string> renamedInto;
    for (const auto& [mask, name] : events) {
        const bool isPicture = name.size() > 4 && name.front() != '.' && name.substr(name.size() - 4) == ".png";
        if (mask & IN_MOVED_TO) {
            EXPECT_TRUE(isPicture) << name;
            renamedInto.insert(folder + name);
        } else {
            // Created and written only under a temporary name: ".<picture>.<pid>.<n>.tmp".
            EXPECT_FALSE(isPicture) << name << " was written under its own name";
            EXPECT_EQ(name.front(), '.') << name;
        }
    }
    EXPECT_EQ(renamedInto, std::set<std::string>(pictures.begin(), pictures.end()));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
}

TEST(PngWriterTest, RefusesWhatItCannotWrite) {
    const unsigned char pixels[8] = {};
    EXPECT_EQ(WritePngFile(nullptr, pixels, 1, 1), 0);
    EXPECT_EQ(WritePngFile("", pixels, 1, 1), 0);
    EXPECT_EQ(WritePngFile("/nonexistent-folder/x.png", pixels, 1, 1), 0);
    EXPECT_EQ(WritePngFile("/tmp/never-written.png", pixels, 0, 1), 0);
}

}  // namespace
}  // namespace apptest
