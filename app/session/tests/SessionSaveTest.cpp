// Whole sessions: saving through the save dialog (one transaction, bound texts,
// character limits), failures that roll everything back, the unsaved-data prompt,
// New Session and Clear Session, the exit check's session part, archive loading
// and the frame's session commands.
#include "app/session/tests/SessionSaveFixture.h"

#include "app/session/SessionCommands.h"
#include "app/session/SessionSaveDialog.h"
#include "app/session/SessionViewerModel.h"
#include "platform/base/Result.h"
#include "platform/ui/Feedback.h"
#include "store/session/SessionRows.h"
#include "store/session/tests/SessionFixture.h"
#include "store/core/tests/RowsWithoutParent.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using apptest::SaveSessionTest;
using tovtest::ClickButton;
using tovtest::WhenModal;

constexpr const char* kNastyNotes = "O'Brien'); DROP TABLE tblTraces;--";

// Answers the next save dialog with this button.
void AnswerSaveDialog(int button) {
    WhenModal([button](QWidget* dialog) { ClickButton(dialog, button); });
}

TEST_F(SaveSessionTest, SaveWritesTheRowTheTracesAndTheTrayItemsAndASecondProcessReadsThemBack) {
    OpenModel();
    for (const char* item : {"Zinc", "Iron", "Copper"})
        AddFullTrace(item, "LI 4", 1000);
    PutInTray(1, {"Apple", "Pear", tovtest::MixedText(60)});
    PutInTray(2, {"Oak", "Elm"});
    Model().SetSessionNotes(Model().m_TestSession.m_SessionID, kNastyNotes);
    Model().SetModifiedFlag();

    WhenModal([](QWidget* dialog) {
        SetDlgItemText(dialog, CSessionSaveDialog::IDC_DESCRIPTION, "Follow-up 'two'");
        ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(Model().SaveSession(), 1);

    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "1");
    const std::string id = Scalar("SELECT SessionID FROM tblSessions");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces WHERE SessionID = " + id), "3");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTrayItems WHERE SessionID = " + id), "5");
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions"), kNastyNotes);
    EXPECT_EQ(Scalar("SELECT Description FROM tblSessions"), "Follow-up 'two'");
    EXPECT_EQ(Scalar("SELECT PatientID || '/' || TesterID FROM tblSessions"), "1/1");
    EXPECT_EQ(Scalar("SELECT ItemName FROM tblTrayItems WHERE TrayID = 1 ORDER BY TrayItemID DESC"),
              tovtest::MixedText(50));

    // The session in progress is the one just saved.
    EXPECT_FALSE(Model().IsModified());
    EXPECT_EQ(std::to_string(Model().m_TestSession.m_SessionID), id);
    EXPECT_EQ(Model().m_TestSession.m_PatientID, 1);
    EXPECT_EQ(Model().m_TestSession.m_TesterID, 1);
    EXPECT_EQ(Model().m_nClientID, 1);
    EXPECT_EQ(Model().GetTraces().GetCount(), 3) << "the traces stay in memory";

    // Another process sees exactly what is in memory.
    std::vector<CMeasurementTrace> expected;
    for (const CMeasurementTrace* trace : Model().GetTraces())
        expected.push_back(*trace);
    const std::string path = DbPath();
    const pid_t child = tovtest::ForkChild([&] {
        CSessionDatabase db;
        sessiontest::OpenDataSourceOnly(db, path);
        CTraceList traces;
        if (FAILED(traces.LoadList(&db, std::stol(id), 0, false)) || traces.GetCount() != 3)
            return 1;
        std::size_t i = 0;
        for (const CMeasurementTrace* trace : traces) {
            const CMeasurementTrace& want = expected[i++];
            if (trace->m_Samples != want.m_Samples || trace->m_Peak != want.m_Peak || trace->m_Hold != want.m_Hold ||
                trace->m_Drop != want.m_Drop || trace->m_ItemString != want.m_ItemString ||
                trace->m_PointString != want.m_PointString || trace->m_TraceID != want.m_TraceID)
                return 2;
        }
        return 0;
    });
    EXPECT_EQ(tovtest::WaitChild(child), 0);

}

TEST_F(SaveSessionTest, ItemsSavedIntoATrayAnotherProgramDeletedMeanwhileKeepTheTraysName) {
    OpenModel();
    PutInTray(1, {"Apple"});
    PutInTray(2, {"Oak"});
    Model().SetModifiedFlag();
    Exec("DELETE FROM tblHoldTrays WHERE TrayID = 2;");   // another program, while Oak is held
    AnswerSaveDialog(IDOK);
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID || ':' || DisplayName || ':' || IsVisible, ' ') FROM tblHoldTrays"),
              "1:Tray A:1 2:Tray B:1");
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID) FROM tblDeletedTrays"), "2") << "back as a deleted tray";
    CSessionViewerModel* viewer = Model().NewViewerModel();
    ASSERT_EQ(Model().SelectViewerSession(nullptr, viewer->GetViewerId(),
                                          std::stoi(Scalar("SELECT SessionID FROM tblSessions"))),
              1);
    std::vector<std::string> held;
    for (const CHoldTray* tray : viewer->m_HoldTrays)
        for (const CHoldTrayItem* item : tray->m_Items)
            held.push_back(tray->m_DisplayName + ": " + item->m_ItemName);
    EXPECT_EQ(held, (std::vector<std::string>{"Tray A: Apple", "Tray B: Oak"}));
}

// Another program deletes a filter, a potency and a dosage that traces and tray
// items of the session in progress were tested with, after the last look this
// program took: the save keeps every reading, stores it without what is gone
// (0, as for none) and says so in one box after the save, naming what went. No
// row of the file names a parent it lacks; what is still there stays named, and
// the readings in memory name what their rows name.
TEST_F(SaveSessionTest, ASaveKeepsEveryReadingWithoutTheFilterPotencyOrDosageAnotherProgramDeleted) {
    OpenModel("DELETE FROM tblMitigatingFilters; DELETE FROM tblPotencies; DELETE FROM tblDosages;"
              "INSERT INTO tblMitigatingFilters (FilterID, DisplayName) VALUES (1, 'Heat'), (2, 'Cold');"
              "INSERT INTO tblPotencies (PotencyID, DisplayName) VALUES (1, 'C30'), (2, 'D6');"
              "INSERT INTO tblDosages (DosageId, DisplayName) VALUES (1, 'daily'), (2, 'weekly');");
    CMeasurementTrace* gone = AddFullTrace("Zinc", "LI 4", 100);
    gone->m_FilterID = 1;
    gone->m_PotencyID = 1;
    gone->m_DosageID = 2;
    CMeasurementTrace* kept = AddFullTrace("Iron", "LI 4", 100);
    kept->m_FilterID = 2;
    kept->m_PotencyID = 2;
    PutInTray(1, {"Apple"});
    CHoldTrayItem* held = Model().m_pHoldTrayList->GetItemFromId(1)->m_Items.GetHead();
    held->m_PotencyID = 2;
    held->m_DosageID = 1;
    Model().SetModifiedFlag();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The session was stored. Another program deleted the filter 'Heat', the potency "
                                   "'C30' and the dosage 'daily' that the session named, so 1 trace and 1 hold "
                                   "tray item were stored without them.");
    WhenModal([&](QWidget* dialog) {
        // The other program, after every look this one took before the save.
        Exec("DELETE FROM tblMitigatingFilters WHERE FilterID = 1; DELETE FROM tblPotencies WHERE PotencyID = 1;"
             "DELETE FROM tblDosages WHERE DosageId = 1;");
        ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(Scalar("SELECT group_concat(ItemString || ':' || FilterID || '/' || PotencyID || '/' || DosageID, ' ') "
                     "FROM (SELECT * FROM tblTraces ORDER BY TraceID)"),
              "Zinc:0/0/2 Iron:2/2/0");
    EXPECT_EQ(Scalar("SELECT group_concat(ItemName || ':' || FilterID || '/' || PotencyID || '/' || DosageID, ' ') "
                     "FROM tblTrayItems"),
              "Apple:0/2/0");
    EXPECT_EQ(tovtest::RowsWithoutParent(DbPath(), ReferenceDatabase::Session), "");
    EXPECT_EQ(std::vector<long>({gone->m_FilterID, gone->m_PotencyID, gone->m_DosageID}), std::vector<long>({0, 0, 2}));
    EXPECT_EQ(std::vector<long>({held->m_FilterID, held->m_PotencyID, held->m_DosageID}), std::vector<long>({0, 2, 0}));

    // The next save stores the tray again and has nothing more to say.
    Model().SetModifiedFlag();
    AnswerSaveDialog(IDOK);
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(tovtest::RowsWithoutParent(DbPath(), ReferenceDatabase::Session), "");
}

// A save looks for its session's row once, in its own transaction, for all its
// traces: no trace's insert looks for it again.
TEST_F(SaveSessionTest, ASaveLooksForItsSessionOnceForAllItsTraces) {
    OpenModel();
    for (const char* item : {"Zinc", "Iron", "Copper"})
        AddFullTrace(item, "LI 4", 100);
    Model().SetModifiedFlag();
    std::vector<std::string> statements;
    sqlite3* handle = Model().m_dataSource.Connection()->Handle();
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void* run, void* statement, void*) {
            static_cast<std::vector<std::string>*>(run)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
            return 0;
        },
        &statements);
    AnswerSaveDialog(IDOK);
    const int saved = Model().SaveSession();
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    ASSERT_EQ(saved, 1);
    // The statements that begin with `verb` and name every one of `tables`.
    const auto count = [&statements](const std::string& verb, const std::vector<std::string>& tables) {
        return std::count_if(statements.begin(), statements.end(), [&](const std::string& sql) {
            return sql.starts_with(verb) && std::all_of(tables.begin(), tables.end(), [&sql](const std::string& table) {
                       return sql.find(table) != std::string::npos;
                   });
        });
    };
    EXPECT_EQ(count("INSERT", {"tblTraces"}), 3);
    EXPECT_EQ(count("INSERT", {"tblTraces", "tblSessions"}), 0) << "no trace looks for its session";
    EXPECT_EQ(count("SELECT", {"tblSessions"}), 1) << "the save looks once";
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces WHERE SessionID = " +
                     std::to_string(Model().m_TestSession.m_SessionID)),
              "3");
}

// Every writer of the session's rows - the session row (new, or saved again) to its
// client and tester, its traces to it, its tray items to it and their tray -
// against a parent another program deleted while the save dialog showed it: no row
// is left without its parent. A client or tester gone refuses the save in words
// and the next save offers what is stored; a session or tray gone is stored again
// with everything in it (the session afresh, the tray as a deleted tray).
struct ParentCase {
    const char* name;
    bool storedBefore;   // the session was saved before: this save rewrites its row
    const char* sql;     // what the other program does while the dialog shows
    const char* said;    // null: stored, the parent brought back with it
};

class SessionParentsTest : public SaveSessionTest, public testing::WithParamInterface<ParentCase> {};

// Answers as scripted, noting each box shown while the program's connection runs a
// transaction (which keeps every other program from writing while it waits).
class BoxInTransactionPrompter : public tovtest::ScriptedPrompter {
public:
    explicit BoxInTransactionPrompter(const CDataSource& source) : m_source(source) {}
    int ShowMessageBox(const MessageBoxRequest& request) override {
        CSession session;
        if (SUCCEEDED(session.Open(m_source)) && session.TransactionRuns())
            held.push_back(request.text);
        return ScriptedPrompter::ShowMessageBox(request);
    }
    std::vector<std::string> held;

private:
    const CDataSource& m_source;
};

TEST_P(SessionParentsTest, NoRowIsLeftWithoutTheParentAnotherProgramDeletedWhileTheDialogShowedIt) {
    const ParentCase& c = GetParam();
    const std::string strays =
        "SELECT (SELECT count(*) FROM tblSessions s WHERE NOT EXISTS (SELECT 1 FROM tblPatients p WHERE "
        "p.PatientID = s.PatientID) OR NOT EXISTS (SELECT 1 FROM tblTesters t WHERE t.TesterID = s.TesterID)) || ' ' || "
        "(SELECT count(*) FROM tblTraces r WHERE NOT EXISTS (SELECT 1 FROM tblSessions s WHERE s.SessionID = "
        "r.SessionID)) || ' ' || "
        "(SELECT count(*) FROM tblTrayItems i WHERE NOT EXISTS (SELECT 1 FROM tblSessions s WHERE s.SessionID = "
        "i.SessionID) OR NOT EXISTS (SELECT 1 FROM tblHoldTrays h WHERE h.TrayID = i.TrayID))";
    const std::string counts = "SELECT (SELECT count(*) FROM tblSessions) || ' ' || (SELECT count(*) FROM tblTraces) || "
                               "' ' || (SELECT count(*) FROM tblTrayItems)";
    OpenModel(c.storedBefore ? "INSERT INTO tblSessions (SessionID, PatientID, TesterID, Notes) VALUES (5, 1, 1, 'old');"
                             : "");
    if (c.storedBefore)
        Model().m_TestSession.m_SessionID = 5;
    AddFullTrace("Zinc", "LI 4", 10);
    PutInTray(1, {"Apple"});
    PutInTray(2, {"Oak"});
    Model().SetModifiedFlag();
    const std::string before = Scalar(counts);
    BoxInTransactionPrompter prompts(Model().m_dataSource);
    if (c.said)
        prompts.ExpectMessageBox(IDOK, c.said);
    std::string left;   // what the other program's delete leaves without its parent (a session of a client gone)
    WhenModal([&](QWidget* dialog) {
        Exec(c.sql);   // the other program, while the dialog shows client, tester and trays
        left = Scalar(strays);
        ClickButton(dialog, IDOK);
    });
    const int saved = Model().SaveSession();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(prompts.held, std::vector<std::string>()) << "no box waits in a transaction";
    EXPECT_EQ(Scalar(strays), left) << "the save writes no row without its parent";
    EXPECT_EQ(left.substr(1), " 0 0");
    if (c.said) {
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(prompts.Shown().at(0).Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_TRUE(Model().IsModified()) << "the session is kept for the next save";
        EXPECT_EQ(Scalar(counts), before) << "nothing stored";
        if (c.storedBefore) {
            EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 5"), "old");
        }
        // The next save offers what is stored.
        const std::string name = c.name;
        EXPECT_EQ(Model().m_pClientList->GetItemFromId(1) == nullptr, name.starts_with("client"));
        EXPECT_EQ(Model().m_pTesterList->GetItemFromId(1) == nullptr, name.starts_with("tester"));
    } else {
        EXPECT_EQ(saved, 1);
        EXPECT_TRUE(prompts.Shown().empty());
        const std::string id = std::to_string(Model().m_TestSession.m_SessionID);
        EXPECT_EQ(Scalar("SELECT count(*) FROM tblTraces WHERE SessionID = " + id), "1");
        EXPECT_EQ(Scalar("SELECT count(*) FROM tblTrayItems WHERE SessionID = " + id), "2");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWriter, SessionParentsTest,
    testing::Values(
        ParentCase{"clientOfANewSession", false, "DELETE FROM tblPatients WHERE PatientID = 1;",
                   "Another program deleted the client 'Doe, Jane' since it was shown here, so the session was not "
                   "stored."},
        ParentCase{"testerOfANewSession", false, "DELETE FROM tblTesters WHERE TesterID = 1;",
                   "Another program deleted the tester 'Eva Zeller' since it was shown here, so the session was not "
                   "stored."},
        ParentCase{"clientOfASessionSavedBefore", true, "DELETE FROM tblPatients WHERE PatientID = 1;",
                   "Another program deleted the client 'Doe, Jane' since it was shown here, so the session was not "
                   "stored."},
        ParentCase{"testerOfASessionSavedBefore", true, "DELETE FROM tblTesters WHERE TesterID = 1;",
                   "Another program deleted the tester 'Eva Zeller' since it was shown here, so the session was not "
                   "stored."},
        ParentCase{"theSessionSavedBefore", true,
                   "DELETE FROM tblTraces WHERE SessionID = 5; DELETE FROM tblTrayItems WHERE SessionID = 5; "
                   "DELETE FROM tblSessions WHERE SessionID = 5;",
                   nullptr},
        ParentCase{"aTray", false, "DELETE FROM tblHoldTrays WHERE TrayID = 2;", nullptr}),
    [](const testing::TestParamInfo<ParentCase>& parent) { return std::string(parent.param.name); });

TEST_F(SaveSessionTest, ASaveAtExitAfterASaveAddsOnlyWhatIsNewToTheSameSession) {
    OpenModel();
    AddFullTrace("Zinc", "LI 4", 100);
    AddFullTrace("Iron", "LI 5", 100);
    PutInTray(1, {"Apple"});
    Model().SetModifiedFlag();
    WhenModal([](QWidget* dialog) {
        SetDlgItemText(dialog, CSessionSaveDialog::IDC_DESCRIPTION, "First");
        ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(Model().SaveSession(), 1);
    const std::string id = Scalar("SELECT SessionID FROM tblSessions");
    const std::string date = Scalar("SELECT Date FROM tblSessions");

    // One trace more and one tray item more, saved through the exit check.
    AddFullTrace("Copper", "LI 6", 100);
    PutInTray(2, {"Oak"});
    Model().SetModifiedFlag();
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "unsaved data");
        WhenModal([](QWidget* dialog) {
            EXPECT_EQ(GetDlgItemText(dialog, CSessionSaveDialog::IDC_DESCRIPTION), "First");
            SetDlgItemText(dialog, CSessionSaveDialog::IDC_DESCRIPTION, "Second");
            ClickButton(dialog, IDOK);
        });
        EXPECT_TRUE(Model().CheckSessionOnExit());
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) || ' ' || SessionID || ' ' || Description || ' ' || Date FROM tblSessions"),
              "1 " + id + " Second " + date);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(ItemString, ',') FROM (SELECT ItemString FROM tblTraces WHERE SessionID = " +
                     id + " ORDER BY TraceID)"),
              "Zinc,Iron,Copper");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "3");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(ItemName, ',') FROM (SELECT ItemName FROM tblTrayItems WHERE SessionID = " +
                     id + " ORDER BY TrayID, TrayItemID)"),
              "Apple,Oak");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTrayItems"), "2");
    EXPECT_FALSE(Model().IsModified());

    // Deleted meanwhile (in a session viewer), the session is stored afresh, whole.
    Exec("DELETE FROM tblTraces; DELETE FROM tblTrayItems; DELETE FROM tblSessions;");
    Model().SetModifiedFlag();
    AnswerSaveDialog(IDOK);
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "1");
    EXPECT_NE(Scalar("SELECT SessionID FROM tblSessions"), id);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces WHERE SessionID = (SELECT SessionID FROM tblSessions)"), "3");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTrayItems WHERE SessionID = (SELECT SessionID FROM tblSessions)"), "2");
}

// Whatever took traces away since the last save, a re-save leaves the stored
// session equal to the tidied session in memory, each trace once.
TEST_F(SaveSessionTest, AReSaveStoresExactlyTheTracesInMemory) {
    OpenModel();
    apptest::FakeSessionLinks links(Model());
    const auto find = [this](const std::string& item) {
        for (CMeasurementTrace* trace : Model().GetTraces())
            if (trace->m_ItemString == item)
                return trace;
        return static_cast<CMeasurementTrace*>(nullptr);
    };
    struct Case {
        const char* change;
        std::function<void()> apply;
        const char* stored;   // item texts in the order stored
    };
    const Case cases[] = {
        {"the same point measured again", [&] { AddFullTrace("Zinc", "LI 4", 50); }, "Iron,Zinc"},
        {"Delete Disabled",
         [&] {
             if (CMeasurementTrace* iron = find("Iron"))
                 iron->m_bEnabled = 0;
             Model().DeleteDisabledTraces();
         },
         "Zinc"},
        {"Delete All, then another point",
         [&] {
             Model().DeleteAllTraces();
             AddFullTrace("Copper", "LI 6", 50);
         },
         "Copper"},
        {"Delete All undone", [&] {
             Model().DeleteAllTraces();
             ASSERT_TRUE(Model().Undo());
         },
         "Zinc,Iron"},
        {"measured again, saved, and the tidy undone",
         [&] {
             AddFullTrace("Zinc", "LI 4", 50);
             AnswerSaveDialog(IDOK);
             ASSERT_EQ(Model().SaveSession(), 1);
             ASSERT_TRUE(Model().Undo());
             ASSERT_EQ(Model().GetTraces().GetCount(), 3);
         },
         "Iron,Zinc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_EQ(Model().ClearSession(0), 1);
        AddFullTrace("Zinc", "LI 4", 50);
        AddFullTrace("Iron", "LI 5", 50);
        AnswerSaveDialog(IDOK);
        ASSERT_EQ(Model().SaveSession(), 1);
        const std::string id = std::to_string(Model().m_TestSession.m_SessionID);
        c.apply();
        AnswerSaveDialog(IDOK);
        ASSERT_EQ(Model().SaveSession(), 1);
        ASSERT_EQ(std::to_string(Model().m_TestSession.m_SessionID), id);

        const std::string ofSession = " FROM tblTraces WHERE SessionID = " + id + " ORDER BY TraceID)";
        EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(ItemString, ',') FROM (SELECT ItemString" + ofSession), c.stored);
        std::vector<long> inMemory;
        for (const CMeasurementTrace* trace : Model().GetTraces())
            inMemory.push_back(trace->m_TraceID);
        std::sort(inMemory.begin(), inMemory.end());
        std::string ids;
        for (const long traceId : inMemory)
            ids += (ids.empty() ? "" : ",") + std::to_string(traceId);
        EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(TraceID, ',') FROM (SELECT TraceID" + ofSession), ids)
            << "the stored session is the one in memory";
    }
}

TEST_F(SaveSessionTest, OnlyTheNewestTracePerItemAndPointIsSavedAndUndoRestoresTheOthersInMemoryOnly) {
    OpenModel();
    AddTrace("Zinc", "LI 4", 100);
    AddTrace("Zinc", "LI 4", 200)->m_Peak = 77;
    AddTrace("Iron", "LI 4", 300);
    AddTrace("", "", 400);
    Model().SetModifiedFlag();
    AnswerSaveDialog(IDOK);
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "2");
    EXPECT_EQ(Scalar("SELECT Peak FROM tblTraces WHERE ItemString = 'Zinc'"), "77");

    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(Model().GetTraces().GetCount(), 4);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "2");
}

// Stopping the measurement during a contact ends it with what was taken so far,
// marked as cut short. Such a trace stays in the history, disabled, and never takes
// the place of a full reading of the same item and point in the save's tidy: the
// stored session (and so its report) holds the full reading. A contact cut only
// after it held is a full reading; a cut trace with nothing better is stored.
TEST_F(SaveSessionTest, ATraceCutShortNeverDisplacesAFullReadingOfItsItemAndPoint) {
    OpenModel();
    apptest::FakeSessionLinks links(Model());
    apptest::FakeItemSource item;
    item.itemId = 7;
    item.caption = "Melisse";
    apptest::FakePointSource point;
    point.pointId = 3;
    point.name = "LI 4";
    Model().SetTestItemSource(&item);
    Model().SetTestPointSource(&point);
    Model().m_nTestMode = 3;
    Model().m_bPointTesting = 1;

    struct Contact {
        int peak;
        bool held;   // long enough to hold (a second and more)
        bool cut;    // ended by stopping the measurement, not by a lift
    };
    // One contact through the readings the device hands over.
    const auto measure = [this](const Contact& c) {
        const int until = c.held ? 120 : 15;
        Model().AddReading(TraceReading{nullptr, 0, 0, RC_TRACE_START});
        // The peak, then just below it, where the trace holds after a second.
        for (int t = 5; t <= until; t += 5)
            Model().AddReading(TraceReading{nullptr, t == 5 ? c.peak * 10 : c.peak * 995 / 100, t, RC_TRACE_POINT});
        if (!c.cut)
            Model().AddReading(TraceReading{nullptr, 0, until, RC_TRACE_POINT});
        Model().AddReading(TraceReading{nullptr, 0, until, RC_TRACE_END, c.cut});
    };
    const struct {
        const char* what;
        std::vector<Contact> contacts;
        std::vector<int> enabled;   // in the history before the save, oldest first
        std::string stored;         // the peaks of the stored traces, and whether they held
    } cases[] = {
        {"held, then cut short", {{4690, true, false}, {1570, false, true}}, {1, 0}, "4690 held"},
        {"held, then five quick clicks on Trace",
         {{4690, true, false},
          {1570, false, true},
          {1200, false, true},
          {900, false, true},
          {1100, false, true},
          {1300, false, true}},
         {1, 0, 0, 0, 0, 0},
         "4690 held"},
        {"cut short, then held", {{1570, false, true}, {4690, true, false}}, {0, 1}, "4690 held"},
        {"lifted before the hold, then cut short", {{2000, false, false}, {1570, false, true}}, {1, 0}, "2000"},
        {"held, then held again and cut after the hold",
         {{4690, true, false}, {3000, true, true}},
         {1, 1},
         "3000 held"},
        {"only cut short", {{1570, false, true}}, {0}, "1570"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Model().ClearSession(0), 1);
        Exec("DELETE FROM tblTraces; DELETE FROM tblSessions;");
        for (const Contact& contact : c.contacts)
            measure(contact);
        std::vector<int> enabled;
        for (const CMeasurementTrace* trace : Model().GetTraces())
            enabled.push_back(trace->m_bEnabled);
        EXPECT_EQ(enabled, c.enabled);
        ASSERT_FALSE(Model().m_bProbeContact);

        AnswerSaveDialog(IDOK);
        ASSERT_EQ(Model().SaveSession(), 1);
        EXPECT_EQ(Scalar("SELECT group_concat(Peak || CASE WHEN Hold > 0 THEN ' held' ELSE '' END) FROM tblTraces"),
                  c.stored);
        EXPECT_EQ(Scalar("SELECT group_concat(ItemString || '/' || PointString) FROM tblTraces"), "Melisse/LI 4");
        ASSERT_EQ(Model().GetTraces().GetCount(), 1) << "memory holds what was stored";
        EXPECT_EQ(std::to_string(Model().GetTraces().GetHead()->m_Peak), c.stored.substr(0, 4));
    }
    Model().SetTestItemSource(nullptr);
    Model().SetTestPointSource(nullptr);
}

TEST_F(SaveSessionTest, ASaveWithoutTracesStillWritesTheRowAndTheTrays) {
    OpenModel();
    PutInTray(2, {"Oak"});
    Model().SetModifiedFlag();
    AnswerSaveDialog(IDOK);
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "0");
    EXPECT_EQ(Scalar("SELECT ItemName FROM tblTrayItems"), "Oak");
}

TEST_F(SaveSessionTest, AFailedTrayInsertLeavesNoRowOfTheSessionAndTheNextSaveWritesEverything) {
    OpenModel();
    AddFullTrace("Zinc", "LI 4", 10);
    AddFullTrace("Iron", "LI 5", 10);
    PutInTray(1, {"Apple", "boom"});
    Model().SetModifiedFlag();
    Exec("CREATE TRIGGER fault BEFORE INSERT ON tblTrayItems WHEN NEW.ItemName = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'tray fault'); END;");

    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "tray fault");
        AnswerSaveDialog(IDOK);
        EXPECT_EQ(Model().SaveSession(), 0);
    }
    for (const char* table : {"tblSessions", "tblTraces", "tblTrayItems"})
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    EXPECT_TRUE(Model().IsModified());
    EXPECT_EQ(Model().m_TestSession.m_SessionID, 0);
    ASSERT_EQ(Model().GetTraces().GetCount(), 2);
    for (const CMeasurementTrace* trace : Model().GetTraces()) {
        EXPECT_EQ(trace->m_SessionID, 0);
        EXPECT_EQ(trace->m_TraceID, 0);
    }

    Exec("DROP TRIGGER fault;");
    AnswerSaveDialog(IDOK);
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "2");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTrayItems"), "2");
    EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT SessionID) FROM tblTraces"), "1");
}

TEST_F(SaveSessionTest, AFailedUpdateOfAStoredSessionReturns0AndWritesNothingElse) {
    OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Notes) VALUES (5, 1, 1, 'old');");
    Exec("CREATE TRIGGER fault BEFORE UPDATE ON tblSessions BEGIN SELECT RAISE(ABORT, 'update fault'); END;");
    AddFullTrace("Zinc", "LI 4", 10);
    Model().m_TestSession.m_SessionID = 5;
    Model().SetModifiedFlag();

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The database refused to store the session: update fault.\n\nThe session was not "
                                   "stored");
    AnswerSaveDialog(IDOK);
    EXPECT_EQ(Model().SaveSession(), 0);
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions"), "old");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "0");
    EXPECT_TRUE(Model().IsModified());
    EXPECT_EQ(Model().m_TestSession.m_SessionID, 5);
}

// A save the file refuses (a rule of its own on any of the session's rows) is said
// once, in words, once its transaction has been rolled back: the reason and that
// the session was not stored. Nothing of it is stored and it stays to be saved.
TEST_F(SaveSessionTest, ASaveTheFileRefusesIsSaidOnceInWordsAfterTheRollback) {
    OpenModel();
    AddFullTrace("Zinc", "LI 4", 10);
    PutInTray(1, {"Apple"});
    Model().SetModifiedFlag();
    for (const char* table : {"tblTraces", "tblSessions", "tblTrayItems"}) {
        SCOPED_TRACE(table);
        Exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + table + " BEGIN SELECT RAISE(ABORT, 'no'); END;");
        BoxInTransactionPrompter prompts(Model().m_dataSource);
        prompts.ExpectMessageBox(IDOK, "The database refused to store the session: no.\n\nThe session was not stored, "
                                       "and the database keeps what it held before.");
        AnswerSaveDialog(IDOK);
        EXPECT_EQ(Model().SaveSession(), 0);
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown().size(), 1u);
        EXPECT_NE(prompts.Shown().at(0).caption, "OLE DB Error Message");
        EXPECT_EQ(prompts.held, std::vector<std::string>()) << "no box waits in a transaction";
        for (const char* stored : {"tblSessions", "tblTraces", "tblTrayItems"})
            EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM ") + stored), "0") << stored;
        EXPECT_TRUE(Model().IsModified());
        Exec("DROP TRIGGER refuse;");
    }
}

// A full disk is said once, in words, with what was kept: no records' box and no
// "Internal database error occurred." after it.
TEST_F(SaveSessionTest, AFullDiskOnTheUpdateOfAStoredSessionIsOneBoxThatSaysSo) {
    OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Notes) VALUES (5, 1, 1, 'old');");
    Model().m_TestSession.m_SessionID = 5;
    Model().SetSessionNotes(Model().m_TestSession.m_SessionID, std::string(20000, 'n'));   // needs pages the file may not grow by
    Model().SetModifiedFlag();
    // The connection's own bound stands for the disk: the file cannot grow.
    ASSERT_EQ(Model().ExecuteSQL("PRAGMA max_page_count = 1;", false), S_OK);

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    AnswerSaveDialog(IDOK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Model().SaveSession(), 0);
    testing::internal::GetCapturedStderr();
    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kDiskFullText);
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions"), "old");
    EXPECT_TRUE(Model().IsModified());
}

TEST_F(SaveSessionTest, DescriptionAndNotesKeep65534CharactersAndNeverSplitOne) {
    OpenModel();
    Model().SetSessionNotes(Model().m_TestSession.m_SessionID, tovtest::MixedText(65535));
    Model().SetModifiedFlag();
    WhenModal([](QWidget* dialog) {
        SetDlgItemText(dialog, CSessionSaveDialog::IDC_DESCRIPTION, tovtest::MixedText(65536));
        ClickButton(dialog, IDOK);
    });
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The session description keeps at most 65534 characters");
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(prompts.Pending(), 0u);
    // Compared as a whole; a failure would print 64K characters.
    EXPECT_TRUE(Scalar("SELECT Notes FROM tblSessions") == tovtest::MixedText(65534));
    EXPECT_TRUE(Scalar("SELECT Description FROM tblSessions") == tovtest::MixedText(65534));
}

TEST_F(SaveSessionTest, SaveSessionAnswersTheDialogsEndAndWritesNothingThen) {
    OpenModel();
    AddTrace("Zinc", "LI 4");
    Model().SetModifiedFlag();
    const struct {
        int button;
        int result;
    } cases[] = {{CSessionSaveDialog::IDC_DONT_SAVE, IDNO}, {IDCANCEL, IDCANCEL}};
    for (const auto& c : cases) {
        AnswerSaveDialog(c.button);
        EXPECT_EQ(Model().SaveSession(), c.result);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "0");
    EXPECT_TRUE(Model().IsModified());

    ASSERT_EQ(Model().RemoveViewerModel(&Viewer0()), 1);
    EXPECT_EQ(Model().SaveSession(), IDCANCEL) << "without viewer model 0 there is nothing to save from";
}

TEST_F(SaveSessionTest, SaveIfModifiedAsksOnlyWithUnsavedDataAndAbandonsAfterAFailedSave) {
    OpenModel();
    EXPECT_EQ(Model().SaveIfModified(), 1);

    Model().SetModifiedFlag();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDNO, "The current test session has unsaved data. Do you want to save this session?")
        .ExpectMessageBox(IDCANCEL);
    EXPECT_EQ(Model().SaveIfModified(), IDNO);
    EXPECT_EQ(Model().SaveIfModified(), IDCANCEL);
    EXPECT_EQ(prompts.Shown()[0].Buttons(), static_cast<UINT>(MB_YESNOCANCEL));

    // Yes, and the save fails: the caller is told to abandon, not to discard.
    Exec("CREATE TRIGGER fault BEFORE INSERT ON tblSessions BEGIN SELECT RAISE(ABORT, 'fault'); END;");
    prompts.ExpectMessageBox(IDYES).ExpectMessageBox(IDOK, "fault");
    AnswerSaveDialog(IDOK);
    EXPECT_EQ(Model().SaveIfModified(), IDCANCEL);
}

// --- the exit check --------------------------------------------------------------------

TEST_F(SaveSessionTest, ExitCheckStopsMeasuringAndCancelKeepsTheProgramRunning) {
    OpenModel();
    apptest::FakeEncoder encoder;
    Model().TakeEncoderDevice(&encoder);
    AddTrace("Zinc", "LI 4");
    Model().SetModifiedFlag();

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDCANCEL, "unsaved data");
    EXPECT_FALSE(Model().CheckSessionOnExit());
    EXPECT_EQ(encoder.calls, (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(Model().IsModified());
    EXPECT_EQ(Model().GetTraces().GetCount(), 1);
    EXPECT_EQ(prompts.Shown().size(), 1u) << "nothing after the save question";

    // Yes opens the save dialog; "Don't Save" there lets the program end.
    prompts.ExpectMessageBox(IDYES, "unsaved data");
    bool dialogShown = false;
    WhenModal([&](QWidget* dialog) {
        dialogShown = dialog->windowTitle() == "Session Save Dialog";
        ClickButton(dialog, CSessionSaveDialog::IDC_DONT_SAVE);
    });
    EXPECT_TRUE(Model().CheckSessionOnExit());
    EXPECT_TRUE(dialogShown);
    Model().SetModifiedFlag(false);
    EXPECT_TRUE(Model().CheckSessionOnExit()) << "nothing unsaved: no question";
    Model().TakeEncoderDevice(nullptr);
}

// --- new and clear --------------------------------------------------------------------

// Every road to a new session refuses while the probe touches the skin, and says
// why as well as beeping (a beep alone is lost without sound). Load Session and the
// item database commands (Open Item Database, Import Favorites, Export Folder) go
// through ClearSession, with and without the save question.
TEST_F(SaveSessionTest, DuringProbeContactEveryNewSessionRoadBeepsSaysWhyAndRefuses) {
    OpenModel();
    AddTrace("Zinc", "LI 4");
    Model().SetModifiedFlag();
    Feed({{RC_TRACE_START, 1000, 0}});
    CSessionViewerModel* viewer = Model().NewViewerModel();
    ASSERT_NE(viewer, nullptr);
    const struct {
        const char* name;
        std::function<int()> run;
        int refused;
    } roads[] = {
        {"New Session", [&] { return Model().NewSession(); }, 0},
        {"Clear Session, no question", [&] { return Model().ClearSession(0); }, IDCANCEL},
        {"Clear Session with the save question", [&] { return Model().ClearSession(1); }, IDCANCEL},
        {"Load Session",
         [&] {
             POSITION first = nullptr;
             return Model().LoadArchiveSession(nullptr, viewer, 1, 0, 1, first);
         },
         IDCANCEL},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        apptest::BeepCounter beeps;
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Lift the probe from the skin first.");
        EXPECT_EQ(road.run(), road.refused);
        EXPECT_EQ(beeps.beeps, (std::vector<unsigned>{0xFFFFFFFF}));
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].Icon(), MB_ICONINFORMATION);
        EXPECT_EQ(Model().GetTraces().GetCount(), 1);
        EXPECT_NE(Model().GetProbeTrace(), nullptr);
        EXPECT_TRUE(Model().IsModified());
    }

    apptest::RecordingCmdUI clearItem;
    Model().OnUpdateClearSession(&clearItem);
    EXPECT_FALSE(clearItem.enabled);
}

TEST_F(SaveSessionTest, CancelInTheUnsavedDataPromptKeepsEverything) {
    OpenModel();
    AddTrace("Zinc", "LI 4");
    Model().m_nArchiveSessionID = 9;
    Model().SetModifiedFlag();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDCANCEL, "unsaved data");
    EXPECT_EQ(Model().ClearSession(1), IDCANCEL);
    EXPECT_EQ(Model().GetTraces().GetCount(), 1);
    EXPECT_EQ(Model().m_nArchiveSessionID, 9);
    EXPECT_TRUE(Model().IsModified());
}

TEST_F(SaveSessionTest, DontSaveLetsNewSessionDiscardAndMeasuringStartsAgain) {
    OpenModel();
    apptest::FakeEncoder encoder;
    Model().TakeEncoderDevice(&encoder);
    AddTrace("Zinc", "LI 4");
    Model().m_TestSession.m_PatientID = 1;
    Model().SetModifiedFlag();

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "unsaved data");
    AnswerSaveDialog(CSessionSaveDialog::IDC_DONT_SAVE);
    EXPECT_EQ(Model().NewSession(), 1);
    EXPECT_TRUE(Model().GetTraces().IsEmpty());
    EXPECT_FALSE(Model().IsModified());
    EXPECT_EQ(Model().m_TestSession.m_PatientID, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "0");
    EXPECT_EQ(encoder.calls, (std::vector<std::string>{"stop", "start 1"}));
    Model().TakeEncoderDevice(nullptr);
}

TEST_F(SaveSessionTest, ClearSessionEmptiesTheSessionAndTheUndoHistory) {
    OpenModel();
    apptest::FakeSessionLinks links(Model());
    AddTrace("Zinc", "LI 4", 0, 0);
    AddTrace("Iron", "LI 5");
    Model().DeleteDisabledTraces();
    Feed({{RC_TRACE_START, 1000, 0}, {RC_TRACE_END, 1000, 5}});
    Model().SetReferenceTrace();
    Model().m_ReferenceTrace.m_Peak = 5;
    PutInTray(1, {"Apple"});
    Model().m_bShowArchive = 1;
    Model().m_nArchiveSessionID = 4;
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);

    EXPECT_EQ(Model().ClearSession(0), 1);
    Model().DetachObserver(&observer);

    apptest::RecordingCmdUI undo;
    Model().OnUpdateEditUndo(&undo);
    EXPECT_FALSE(undo.enabled);
    EXPECT_EQ(undo.text, "&Undo\tCtrl+Z");
    EXPECT_TRUE(Model().GetTraces().IsEmpty());
    EXPECT_EQ(Model().GetProbeTrace(), nullptr);
    EXPECT_EQ(Model().m_ReferenceTrace.GetSize(), 0);
    EXPECT_EQ(Model().m_ReferenceTrace.m_Peak, 0);
    EXPECT_EQ(Model().m_bShowReference, 0);
    EXPECT_EQ(Model().m_bShowArchive, 1) << "the show-archive switch keeps its value";
    EXPECT_EQ(Model().m_nArchiveSessionID, 0);
    EXPECT_EQ(apptest::TrayItemCount(*Model().m_pHoldTrayList, 1), 0);
    EXPECT_EQ(links.calls, (std::vector<std::string>{"reset speed test", "reselect protocol", "item link off",
                                                     "title Tovric", "show selections"}));
    // The last three notifications: traces gone, archive list, session 0 of viewer 0.
    ASSERT_GE(observer.seen.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(observer.seen.end() - 3, observer.seen.end()),
              (std::vector<std::string>{"0x3004", "0x2085", "0x2070"}));
}

TEST_F(SaveSessionTest, TheFrameCommandsSaveAndAskBeforeClearing) {
    OpenModel();
    AddTrace("Zinc", "LI 4");
    apptest::RecordingCmdUI saveItem;
    Model().OnUpdateSaveSession(&saveItem);
    EXPECT_FALSE(saveItem.enabled);
    Model().SetModifiedFlag();
    Model().OnUpdateSaveSession(&saveItem);
    EXPECT_TRUE(saveItem.enabled);

    tovtest::ScriptedPrompter prompts;
    for (int answer : {IDNO, IDCANCEL}) {
        prompts.ExpectMessageBox(answer, "Clear all session data?");
        Model().OnClearSession();
        EXPECT_EQ(Model().GetTraces().GetCount(), 1);
    }
    prompts.ExpectMessageBox(IDYES, "Clear all session data?");
    Model().OnClearSession();
    EXPECT_TRUE(Model().GetTraces().IsEmpty()) << "Yes clears without the save question";
    EXPECT_FALSE(Model().IsModified());
}

// --- archive and viewers ------------------------------------------------------------------

class ArchiveTest : public SaveSessionTest {
protected:
    // Session 5 of Jane Doe on Tue 3 Feb 2026 09:05 with two traces and a tray item;
    // session 6 without traces.
    void SetUp() override {
        SaveSessionTest::SetUp();
        const double date = COleDateTime(2026, 2, 3, 9, 5, 0);
        OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date) VALUES (5, 1, 1, " +
                  std::to_string(date) + "), (6, 1, 1, " + std::to_string(date - 1) + ");" +
                  sessiontest::TraceRowSql(1, 5, 50, 40, 3, "8", sessiontest::BlockLiteral({1, 2}), "'Zinc'") +
                  sessiontest::TraceRowSql(2, 5, 60, 50, 4, "8", sessiontest::BlockLiteral({3, 4}), "'Iron'") +
                  "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, SessionID) VALUES "
                  "(1, 'Apple', 31, 5), (2, 'Oak', 32, 5), (2, 'Apple', 31, 5);");
        m_viewer = Model().NewViewerModel();
        ASSERT_EQ(m_viewer->m_Sessions.LoadList(&Model(), 1), 0);
    }
    CSessionViewerModel* m_viewer = nullptr;
};

TEST_F(ArchiveTest, LoadingAnArchiveSetsTheTitleTheArchiveProtocolAndTheTrays) {
    apptest::FakeSessionLinks links(Model());
    ASSERT_EQ(Model().SelectViewerSession(nullptr, m_viewer->GetViewerId(), 5), 1);
    apptest::RecordingObserver viewer0;
    Viewer0().AttachObserver(&viewer0);
    AddTrace("Copper", "LI 4");
    links.calls.clear();

    POSITION first = nullptr;
    ASSERT_EQ(Model().LoadArchiveSession(nullptr, m_viewer, 5, 1, 1, first), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Model().m_ArchiveTraces.GetAt(first)->m_ItemString, "Zinc");
    EXPECT_EQ(Model().m_ArchiveTraces.GetCount(), 2);
    EXPECT_TRUE(Model().GetTraces().IsEmpty()) << "the session was cleared first";
    EXPECT_EQ(Model().m_nArchiveSessionID, 5);
    EXPECT_EQ(Model().m_bShowArchive, 1);
    EXPECT_EQ(apptest::TrayItemCount(*Model().m_pHoldTrayList, 2), 2);
    EXPECT_EQ(links.archiveProtocolTraces, 2);
    EXPECT_EQ(links.itemIds, (std::vector<long>{31, 32}));
    EXPECT_EQ(links.title, "Tovric - Archive: Jane Doe (Tue Feb 03, 2026 09:05AM)");
    EXPECT_EQ(links.calls.back(), "to front");
    EXPECT_EQ(Viewer0().m_TestSession.m_SessionID, 5);
    EXPECT_EQ(Viewer0().m_bShowArchive, 1);
    EXPECT_EQ(viewer0.seen, (std::vector<std::string>{"0x2083 value=1 viewer=0"}));
    Viewer0().DetachObserver(&viewer0);
}

// The session stored items in trays deleted since: loading its tray items names
// those that stay behind, by tray, in one box.
TEST_F(ArchiveTest, TrayItemsOfATrayDeletedSinceAreNamedWhenTheSessionIsLoaded) {
    apptest::FakeSessionLinks links(Model());
    Exec("INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES (7, 'Extra', 2);"
         "INSERT INTO tblDeletedTrays (TrayID) VALUES (7);"
         "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, SessionID) VALUES "
         "(7, 'Calendula', 33, 5), (7, 'Zinc', 34, 5), (9, 'Arnica', 35, 5);");
    POSITION first = nullptr;
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "These hold tray items of the session were not loaded: their tray has been "
                                       "deleted since the session was stored, so the session in progress has no "
                                       "tray for them.\n\nExtra: Calendula, Zinc\nDeleted tray: Arnica");
        ASSERT_EQ(Model().LoadArchiveSession(nullptr, m_viewer, 5, 0, 1, first), 1);
        EXPECT_EQ(prompts.Shown().size(), 1u);
    }
    EXPECT_EQ(apptest::TrayItemCount(*Model().m_pHoldTrayList, 1), 1);
    EXPECT_EQ(apptest::TrayItemCount(*Model().m_pHoldTrayList, 2), 2);
    // Without the trays' items nothing is left out, and nothing is said (but the
    // question about the tray items loaded before, which are unsaved data).
    tovtest::ScriptedPrompter none;
    none.ExpectMessageBox(IDNO, "unsaved data");
    ASSERT_EQ(Model().LoadArchiveSession(nullptr, m_viewer, 5, 0, 0, first), 1);
}

// Loaded with its hold tray items, a session's items are the session in
// progress's, not stored with it: Save Session is enabled and Exit asks, and Yes
// stores them in a session of their own. Its traces, only shown as the archive,
// are not.
TEST_F(ArchiveTest, HoldTrayItemsLoadedWithASessionAreUnsavedDataOfTheSessionInProgress) {
    apptest::FakeSessionLinks links(Model());
    POSITION first = nullptr;
    apptest::RecordingCmdUI saveItem;
    ASSERT_EQ(Model().LoadArchiveSession(nullptr, m_viewer, 5, 0, 0, first), 1);
    Model().OnUpdateSaveSession(&saveItem);
    EXPECT_FALSE(saveItem.enabled) << "the archive alone is nothing to save";
    ASSERT_EQ(Model().LoadArchiveSession(nullptr, m_viewer, 5, 0, 1, first), 1);
    Model().OnUpdateSaveSession(&saveItem);
    EXPECT_TRUE(saveItem.enabled) << "Save Session";
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "unsaved data");
    WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
    EXPECT_TRUE(Model().CheckSessionOnExit());
    const std::string saved = std::to_string(Model().m_TestSession.m_SessionID);
    ASSERT_NE(saved, "5");
    EXPECT_EQ(Scalar("SELECT group_concat(ItemName, ',') FROM (SELECT ItemName FROM tblTrayItems WHERE SessionID = " +
                     saved + " ORDER BY TrayID, ItemName)"),
              "Apple,Apple,Oak");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces WHERE SessionID = " + saved), "0");
}

TEST_F(ArchiveTest, AnArchiveWithoutTracesLeavesTheSessionClearedAndReturns0) {
    AddTrace("Copper", "LI 4");
    POSITION first = nullptr;
    EXPECT_EQ(Model().LoadArchiveSession(nullptr, m_viewer, 6, 0, 1, first), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(Model().GetTraces().IsEmpty());
    EXPECT_EQ(Model().m_nArchiveSessionID, 0);
    EXPECT_EQ(Model().LoadArchiveSession(nullptr, nullptr, 5, 0, 1, first), 0) << "no viewer model";
    EXPECT_EQ(Model().LoadArchiveSession(nullptr, m_viewer, 0, 0, 1, first), 0) << "no session";
}

TEST_F(ArchiveTest, SelectViewerSessionLoadsTheTracesAndTrayItemsIntoTheViewer) {
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    ASSERT_EQ(Model().SelectViewerSession(nullptr, m_viewer->GetViewerId(), 5), 1);
    Model().DetachObserver(&observer);
    EXPECT_EQ(m_viewer->m_nSelectedSessionId, 5);
    EXPECT_EQ(m_viewer->m_Traces.GetCount(), 2);
    EXPECT_EQ(apptest::TrayItemCount(m_viewer->m_HoldTrays, 2), 2);
    EXPECT_EQ(apptest::TrayItemCount(*Model().m_pHoldTrayList, 2), 0) << "the session's trays are untouched";
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"0x2070"}));
    EXPECT_EQ(Model().SelectViewerSession(nullptr, 99, 5), 0);
}

TEST_F(SaveSessionTest, OpenSessionViewerBringsAnOpenViewerBackAndOtherwiseOpensOne) {
    OpenModel();
    Model().m_nClientID = 2;
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    {
        QWidget viewer;
        viewer.setWindowTitle("Tovric Session Viewer");
        viewer.showMinimized();
        Model().OpenSessionViewer();
        EXPECT_FALSE(viewer.isMinimized());
        EXPECT_TRUE(viewer.isVisible());
        EXPECT_TRUE(observer.seen.empty()) << "no viewer window was opened, so no client is announced";
        EXPECT_EQ(Model().FindViewerModel(1), nullptr);
    }

    Model().OpenSessionViewer();
    // The viewer selects its first client, then the session's client is announced to it.
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"0x2060 client=1 viewer=1", "0x2060 client=2 viewer=1"}));
    Model().DetachObserver(&observer);
    ASSERT_NE(Model().FindViewerModel(1), nullptr);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == "Tovric Session Viewer" && window->isVisible()) {
            window->close();
            break;
        }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Model().FindViewerModel(1), nullptr) << "the model goes with its window";
}

// --- a file whose tables another tool rebuilt -------------------------------------------

// The clients' or the sessions' table of the file rebuilt by another tool (a copy
// with its rows reversed, a key declared DESC), so that the rowid of the next row
// is the key of a stored one.
class RebuiltFileSaveTest : public SaveSessionTest, public ::testing::WithParamInterface<tovtest::RebuiltKey> {
protected:
    void OpenRebuilt(const std::string& table, const std::string& key, const std::string& afterSql = {}) {
        sessiontest::MakeSessionDatabase(
            DbPath(), "INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES (1, 'Tray A', 0);"
                      "INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (1, 'Eva', 'Zeller');"
                      "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Saver', 'Saver'), "
                      "(2, 'Jane', 'Doe'), (3, 'John', 'Smith'), (4, 'Ann', 'Four');"
                      "INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Notes) VALUES "
                      "(1, 3, 1, 45000, 'John notes'), (3, 2, 1, 45001, 'Jane notes');"
                      "INSERT INTO tblTraces (SessionID, ItemString) VALUES (3, 'Jane A'), (3, 'Jane B'), "
                      "(1, 'John A');");
        tovtest::RebuildTable(DbPath(), table, key, GetParam());
        if (!afterSql.empty())
            Exec(afterSql);
        ASSERT_EQ(Model().InitDatabase(), 1);
        ASSERT_NE(Model().NewViewerModel(), nullptr);
    }
    // Every session with its client, notes and readings, by key.
    std::string Sessions() {
        return Scalar("SELECT group_concat(s, ' | ') FROM (SELECT s.SessionID || ':' || s.PatientID || ':' || "
                      "ifnull(s.Notes, '') || ':' || ifnull((SELECT group_concat(ItemString) FROM (SELECT ItemString "
                      "FROM tblTraces t WHERE t.SessionID = s.SessionID ORDER BY TraceID)), '') AS s "
                      "FROM tblSessions s ORDER BY s.SessionID)");
    }
    void Save() {
        Model().SetModifiedFlag();
        AnswerSaveDialog(IDOK);
        ASSERT_EQ(Model().SaveSession(), 1);
    }
};

// A session saved twice for a stored client keeps to its own row: Jane's session,
// whose key the next rowid is, keeps its notes and readings.
TEST_P(RebuiltFileSaveTest, ASessionSavedTwiceIsStoredUnderAKeyOfItsOwn) {
    OpenRebuilt("tblSessions", "SessionID");
    EXPECT_EQ(Sessions(), "1:3:John notes:John A | 3:2:Jane notes:Jane A,Jane B") << "every row kept";
    Model().m_nClientID = 3;
    AddFullTrace("Zinc", "LI 4", 10);
    AddFullTrace("Iron", "LI 5", 10);
    Save();
    EXPECT_EQ(Model().m_TestSession.m_SessionID, 4);
    AddFullTrace("Copper", "LI 6", 10);
    Save();
    EXPECT_EQ(Model().m_TestSession.m_SessionID, 4);
    EXPECT_EQ(Sessions(), "1:3:John notes:John A | 3:2:Jane notes:Jane A,Jane B | 4:3::Zinc,Iron,Copper");
    EXPECT_EQ(sessionrows::DeleteWithReferring(Model().m_dataSource, "tblSessions", "SessionID", 4), S_OK);
    EXPECT_EQ(Sessions(), "1:3:John notes:John A | 3:2:Jane notes:Jane A,Jane B");
}

// A client added in the save dialog after another tool deleted the client Saver:
// the new client's key is their own, not Ann Four's, whose key the next rowid is;
// their session is theirs, saved twice, and deleting them takes it alone.
TEST_P(RebuiltFileSaveTest, AClientAddedInTheSaveDialogIsStoredUnderAKeyOfTheirOwn) {
    OpenRebuilt("tblPatients", "PatientID", "DELETE FROM tblPatients WHERE PatientID = 1;");
    AddFullTrace("Zinc", "LI 4", 10);
    Model().SetModifiedFlag();
    WhenModal([](QWidget* dialog) {
        WhenModal([](QWidget* add) {
            SetDlgItemText(add, CClientNameDialog::IDC_FIRST_NAME, "New");
            SetDlgItemText(add, CClientNameDialog::IDC_LAST_NAME, "Person");
            ClickButton(add, IDOK);
        });
        ClickButton(dialog, CSessionSaveDialog::IDC_ADD_CLIENT);
        ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(Scalar("SELECT group_concat(PatientID || ':' || LastName) FROM (SELECT * FROM tblPatients ORDER BY "
                     "PatientID)"),
              "2:Doe,3:Smith,4:Four,5:Person");
    EXPECT_EQ(Model().m_TestSession.m_PatientID, 5);
    AddFullTrace("Iron", "LI 5", 10);
    Save();
    EXPECT_EQ(Sessions(), "1:3:John notes:John A | 3:2:Jane notes:Jane A,Jane B | 4:5::Zinc,Iron");
    EXPECT_EQ(sessionrows::DeleteWithReferring(Model().m_dataSource, "tblPatients", "PatientID", 5), S_OK);
    EXPECT_EQ(Sessions(), "1:3:John notes:John A | 3:2:Jane notes:Jane A,Jane B");
    EXPECT_EQ(Scalar("SELECT group_concat(LastName) FROM (SELECT * FROM tblPatients ORDER BY PatientID)"),
              "Doe,Smith,Four");
}

INSTANTIATE_TEST_SUITE_P(Shapes, RebuiltFileSaveTest,
                         ::testing::Values(tovtest::RebuiltKey::AsSelect, tovtest::RebuiltKey::Desc),
                         [](const ::testing::TestParamInfo<tovtest::RebuiltKey>& shape) {
                             return shape.param == tovtest::RebuiltKey::AsSelect ? std::string("RowsCopied")
                                                                               : std::string("KeyDesc");
                         });

}  // namespace
