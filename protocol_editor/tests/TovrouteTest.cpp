// The protocol editor: its start argument, the announcement to the main program
// when it closes, the step list's writes and the settings it leaves alone.
#include "anatomy/AnatomyView.h"
#include "anatomy/ProtocolModel.h"
#include "anatomy/RegisteredMessages.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Connection.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/ipc/tests/LinesSent.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/WindowMessages.h"
#include "protocol_editor/MainFrame.h"
#include "protocol_editor/ProtocolFormView.h"
#include "protocol_editor/TovrouteApp.h"
#include "store/anatomy/AnatomyDib2.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/core/NewNameDlg.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/ActingPrompter.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/MouseInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/TextBoxInput.h"
#include "testing/WhenModal.h"
#include "platform/ui/ControlId.h"
#include "testing/Waits.h"
#include "widgets/AboutDlg.h"
#include "widgets/CommonControls.h"
#include "widgets/ControlBars.h"
#include "widgets/ListBoxEditor.h"
#include "widgets/ListCtrlEx.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QApplication>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(TovrouteArgumentTest, TheStartArgumentReadsAsAtolReadsIt) {
    struct Case {
        const char* text;
        long id;
    };
    for (const Case& c : {Case{"12", 12}, Case{"12abc", 12}, Case{"abc", 0}, Case{"", 0}, Case{"  7", 7},
                          Case{"+5", 5}, Case{"-3x", -3}, Case{"0012", 12}, Case{"99999999999", INT_MAX},
                          Case{"-99999999999", INT_MIN}, Case{"2147483647", INT_MAX}})
        EXPECT_EQ(ReadStartProtocolId(c.text), c.id) << c.text;
    // Switches are no identifier; the first argument that is none is.
    EXPECT_EQ(ParseStartProtocolId({}), 0);
    EXPECT_EQ(ParseStartProtocolId({"-x", "/y", "12", "7"}), 12);
}

class TovrouteTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        ResetProtocolModelProgramState();
        tovtest::MakeProtocolFixture(AppFile("protocol.mdb"),
                                     "INSERT INTO tblSeq (SID, SeqName) VALUES (7, 'Seven');"
                                     "INSERT INTO tblSeq (SID, SeqName) VALUES (12, 'Twelve');"
                                     "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (12, 104, 0);");
        for (long iid : {1, 2, 3, 4})
            tovtest::StorePatternPicture(AppFile("protocol.mdb"), iid, 320, 240);
        listener = std::make_unique<CMessageServer>([this](const std::string& line) { lines.push_back(line); });
        ASSERT_TRUE(listener->Listen("TovricMainFrame")) << listener->ErrorText();
    }
    void TearDown() override {
        app.reset();
        listener.reset();
        SetProtocolModelBuild(ProtocolModelBuild::Program);
        ResetProtocolModelProgramState();
        TovricTest::TearDown();
    }
    CTovrouteApp& Start(std::vector<std::string> arguments) {
        app = std::make_unique<CTovrouteApp>(std::move(arguments));
        EXPECT_TRUE(app->InitInstance());
        return *app;
    }
    CProtocolFormView& View() { return *app->GetView(); }
    CProtocolModel& Model() { return *app->m_pProtocolModel; }
    // The lines the programs sent to the main program's socket so far.
    std::vector<std::string> LinesSent() { return tovtest::TakeLinesSent("TovricMainFrame", lines); }
    void SelectInCombo(long sid) {
        QComboBox* combo = View().GetProtocolCombo();
        combo->setCurrentIndex(combo->findData(static_cast<qlonglong>(sid)));
    }
    std::string StoredOrders(long sid) {
        CProtocolDatabase check;
        EXPECT_EQ(check.OpenDatabase(AppFile("protocol.mdb")), S_OK);
        std::string orders;
        if (CTovricProtocol* protocol = check.GetProtocolFromId(sid))
            for (const CAnatomyPoint* point : protocol->m_pointList)
                orders += std::to_string(point->m_nPID) + " ";
        check.CloseDatabase(false);
        return orders;
    }

    std::unique_ptr<CMessageServer> listener;
    std::vector<std::string> lines;
    std::unique_ptr<CTovrouteApp> app;
};

TEST_F(TovrouteTest, ClosingAfterStartingForAProtocolAnnouncesTheCurrentOneOnce) {
    Start({"12"});
    EXPECT_EQ(Model().GetCurrentProtocolId(), 12);
    EXPECT_EQ(View().GetProtocolCombo()->currentText().toStdString(), "Twelve");
    SelectInCombo(7);
    EXPECT_EQ(Model().GetCurrentProtocolId(), 7);
    app->GetMainFrame()->close();
    app->ExitInstance();
    EXPECT_EQ(LinesSent(), std::vector<std::string>{"select-protocol 7"});
}

TEST_F(TovrouteTest, AFileThatIsNoSocketTakesNothingAndHoldsNothingUp) {
    listener.reset();
    const std::string path = MessageSocketPath("TovricMainFrame");
    tovtest::WriteFile(path, "planted");
    Start({"12"});
    // Nothing there answers: an exit that waited for it would wait for good.
    const QDeadlineTimer closing(tovtest::kHangMs);
    app->ExitInstance();
    EXPECT_FALSE(closing.hasExpired());
    EXPECT_EQ(tovtest::ReadFile(path), "planted");
}

TEST_F(TovrouteTest, AClickOnAPointOfThePictureAddsItOnce) {
    Start({"3"});
    Model().LoadImage(1, true, true, 1);
    CAnatomyDib2& image = View().GetAnatomyView()->GetImage();
    ASSERT_GT(image.GetPointCount(), 0);
    CAnatomyPoint* point = image.GetPointList().GetHead();
    QRect rect;
    image.GetPointRect(point, rect);
    EXPECT_TRUE(Model().ClickPoint(&image, rect.center(), false));
    EXPECT_EQ(StoredOrders(3), std::to_string(point->m_nPID) + " ");
    // Selected now: a second click announces nothing.
    EXPECT_TRUE(Model().ClickPoint(&image, rect.center(), false));
    EXPECT_EQ(View().GetStepEditor()->GetCount(), 1);
    // Another point and back: the step is there already.
    Model().SelectPoint(nullptr, nullptr, false, false, false, false);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kAlreadyInListText);
    EXPECT_TRUE(Model().ClickPoint(&image, rect.center(), false));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(View().GetStepEditor()->GetCount(), 1);
}

TEST_F(TovrouteTest, AnArgumentThatReadsAsZeroAnnouncesNothing) {
    for (const char* argument : {"abc", "0"}) {
        Start({argument});
        EXPECT_EQ(Model().GetCurrentProtocol(), Model().GetDatabase()->GetProtocolFromIndex(0)) << argument;
        app->ExitInstance();
        app.reset();
        ResetProtocolModelProgramState();
    }
    EXPECT_TRUE(LinesSent().empty());
}

// Delete Protocol names the steps that go with it and takes those or nothing:
// steps another program adds, or a rename, while the question waits keep the
// protocol whole, said in words; asked again, the question names what is stored.
TEST_F(TovrouteTest, DeleteProtocolTakesTheStepsItsQuestionNamedOrNothing) {
    Start({"12"});
    const std::string path = AppFile("protocol.mdb");
    const auto steps = [&] { return tovtest::QueryScalar(path, "SELECT count(*) FROM tblSeqDescr WHERE SID = 12;"); };
    {
        tovtest::ActingPrompter prompts("Delete protocol", [&] {
            tovtest::ExecOnDatabase(path, "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (12, 103, 1), (12, 106, 2);");
        });
        prompts.ExpectMessageBox(IDYES, "Delete protocol: Twelve and its 1 step? There is no way to undo the delete.")
            .ExpectMessageBox(IDOK, "Another program changed the protocol Twelve or its steps since you were asked, so "
                                    "nothing was deleted.");
        app->GetMainFrame()->RouteCommand(ID_DELETE_PROTOCOL);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT count(*) FROM tblSeq WHERE SID = 12;"), "1");
    EXPECT_EQ(steps(), "3");
    {
        tovtest::ActingPrompter prompts("Delete protocol", [&] {
            tovtest::ExecOnDatabase(path, "UPDATE tblSeq SET SeqName = 'Twelve B' WHERE SID = 12;");
        });
        prompts.ExpectMessageBox(IDYES, "Delete protocol: Twelve and its 3 steps?")
            .ExpectMessageBox(IDOK, "Another program changed the protocol Twelve");
        app->GetMainFrame()->RouteCommand(ID_DELETE_PROTOCOL);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT count(*) FROM tblSeq WHERE SID = 12;"), "1");
    EXPECT_EQ(steps(), "3");
    ASSERT_EQ(View().GetProtocolCombo()->currentText().toStdString(), "Twelve B");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Delete protocol: Twelve B and its 3 steps?");
        app->GetMainFrame()->RouteCommand(ID_DELETE_PROTOCOL);
    }
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT count(*) FROM tblSeq WHERE SID = 12;"), "0");
    EXPECT_EQ(steps(), "0");
}

// A protocol is found by its key and its name as the file holds it, never by the
// text the combo made of that name: Latin-1 bytes (shown as a replacement
// character, and alike for two names) and a name past its column's width (shown
// cut) select, are asked about by the name shown and are deleted with their steps.
TEST_F(TovrouteTest, AProtocolIsFoundByItsKeyAndStoredNameNotByTheTextItShows) {
    const std::string path = AppFile("protocol.mdb");
    const std::string longName = "A protocol name longer than the fifty characters it keeps";
    ASSERT_EQ(longName.size(), 57u);
    tovtest::ExecAsAnotherTool(path, "INSERT INTO tblSeq (SID, SeqName) VALUES (20, CAST(x'4DE972696469656E' AS "
                                     "TEXT)), (21, CAST(x'4DEA72696469656E' AS TEXT)), (22, '" + longName + "!');"
                                     "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (20, 104, 0), (21, 104, 0), "
                                     "(22, 104, 0), (22, 105, 1);");
    Start({"21"});
    QComboBox* combo = View().GetProtocolCombo();
    EXPECT_EQ(combo->currentData().toLongLong(), 21) << "its own entry, though another shows alike";
    EXPECT_EQ(combo->currentText(), QString::fromUtf8("M\uFFFDridien"));
    const auto stored = [&](long sid) {
        return tovtest::QueryScalar(path, "SELECT count(*) FROM tblSeq WHERE SID = " + std::to_string(sid)) + " " +
               tovtest::QueryScalar(path, "SELECT count(*) FROM tblSeqDescr WHERE SID = " + std::to_string(sid));
    };
    struct Case {
        long sid;
        std::string asked;
    };
    for (const Case& c : {Case{22, "Delete protocol: " + longName.substr(0, 50) + " and its 2 steps?"},
                          Case{20, "Delete protocol: M\xE9ridien and its 1 step?"}}) {
        SelectInCombo(c.sid);
        ASSERT_EQ(Model().GetCurrentProtocolId(), c.sid);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, c.asked);
        app->GetMainFrame()->RouteCommand(ID_DELETE_PROTOCOL);
        EXPECT_EQ(prompts.Pending(), 0u) << c.sid;
        EXPECT_EQ(stored(c.sid), "0 0") << c.sid;
        EXPECT_EQ(combo->findData(static_cast<qlonglong>(c.sid)), -1) << c.sid;
    }
    EXPECT_EQ(stored(21), "1 1") << "the one that shows alike stays";
}

TEST_F(TovrouteTest, WithEveryProtocolDeletedTheAnnouncementCarriesZero) {
    Start({"12"});
    tovtest::ScriptedPrompter prompts;
    const int count = Model().GetDatabase()->GetProtocolCount();
    for (int i = 0; i < count; ++i)
        prompts.ExpectMessageBox(IDYES, "Delete protocol: ");
    prompts.ExpectMessageBox(IDOK, kNoProtocolsText);
    for (int i = 0; i < count; ++i)
        app->GetMainFrame()->RouteCommand(ID_DELETE_PROTOCOL);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_FALSE(View().GetProtocolCombo()->isEnabled());
    app->ExitInstance();
    EXPECT_EQ(LinesSent(), std::vector<std::string>{"select-protocol 0"});
}

TEST_F(TovrouteTest, StepsAreStoredInScreenOrderAfterMovesAndDeletions) {
    Start({"3"});   // "Empty"
    ASSERT_EQ(Model().GetCurrentProtocolId(), 3);
    // 101 and 102 share their code (LU 1, either side): both are steps.
    for (long pid : {101, 102, 104, 105, 106})
        SendMessage(&View(), TovricAddPointMsg, static_cast<WPARAM>(pid), 0);
    EXPECT_EQ(StoredOrders(3), "101 102 104 105 106 ");
    CListBoxEditor& steps = *View().GetStepEditor();
    steps.SetCurSel(3);   // 105
    app->GetMainFrame()->RouteCommand(ID_MOVE_POINT_UP);
    steps.SetCurSel(0);   // 101
    app->GetMainFrame()->RouteCommand(ID_DELETE_POINT);
    const std::vector<long> screen = {102, 105, 104, 106};
    ASSERT_EQ(steps.GetCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(steps.GetItemData(row), screen[static_cast<std::size_t>(row)]);
    // SeqOrder is the row, 0..3, with no gaps or ties left behind.
    const std::string sql = "SELECT group_concat(PID || ':' || SeqOrder, ' ') FROM "
                            "(SELECT PID, SeqOrder FROM tblSeqDescr WHERE SID = 3 ORDER BY SeqOrder)";
    EXPECT_EQ(tovtest::QueryScalar(AppFile("protocol.mdb"), sql), "102:0 105:1 104:2 106:3");
    // A step already there is refused by its point, not its code.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kAlreadyInListText);
    SendMessage(&View(), TovricAddPointMsg, 102, 0);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(steps.GetCount(), 4);
}

// Two windows on one protocol: what the other stored since this one read the
// steps is shown before this one decides, and a point already stored is never
// stored twice, whether added on the picture or by its check box.
TEST_F(TovrouteTest, APointAnotherWindowStoredIsNotStoredTwice) {
    Start({"3"});   // "Empty"
    Model().LoadImage(1, true, true, 1);   // Front: 101, 102
    SendMessage(&View(), TovricAddPointMsg, 105, 0);
    CListBoxEditor& steps = *View().GetStepEditor();
    CListCtrlEx* points = View().GetPointsList();
    const auto rowOf = [points](long pid) {
        for (int row = 0; row < points->GetItemCount(); ++row)
            if (reinterpret_cast<const CAnatomyPoint*>(points->GetItemData(row))->m_nPID == pid)
                return row;
        return -1;
    };
    const std::string stored = "SELECT group_concat(PID || ':' || SeqOrder, ' ') FROM "
                               "(SELECT PID, SeqOrder FROM tblSeqDescr WHERE SID = 3 ORDER BY SeqOrder, rowid)";
    struct Case {
        const char* name;
        long pid;
        bool checkBox;
        const char* after;
    } const cases[] = {
        {"on the picture", 101, false, "105:0 101:1"},
        {"by its check box", 102, true, "105:0 101:1 102:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                                StrFormat("INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (3, %ld, %d);", c.pid,
                                          steps.GetCount()));
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, kAlreadyInListText);
        if (c.checkBox) {
            const int row = rowOf(c.pid);
            ASSERT_GE(row, 0);
            ASSERT_EQ(points->GetCheck(row), 0) << "read before";
            points->SetItemState(row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
        } else {
            SendMessage(&View(), TovricAddPointMsg, static_cast<WPARAM>(c.pid), 0);
        }
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(tovtest::QueryScalar(AppFile("protocol.mdb"), stored), c.after);
        // The window shows what the file holds.
        ASSERT_EQ(steps.GetCount(), c.checkBox ? 3 : 2);
        EXPECT_EQ(steps.GetItemData(steps.GetCount() - 1), c.pid);
        EXPECT_EQ(points->GetCheck(rowOf(c.pid)), 1);
    }
}

// Another window removed a step and added one since this window read the steps: a
// move is made on the steps the file holds, from the step selected, and every step
// keeps an order of its own, whether moved by the menu or in the list itself.
TEST_F(TovrouteTest, AMoveOnStepsAnotherWindowChangedKeepsEveryStepInItsOwnPlace) {
    Start({"3"});   // "Empty"
    for (long pid : {101, 102, 104})
        SendMessage(&View(), TovricAddPointMsg, static_cast<WPARAM>(pid), 0);
    CListBoxEditor& steps = *View().GetStepEditor();
    const std::string stored = "SELECT group_concat(PID || ':' || SeqOrder, ' ') FROM "
                               "(SELECT PID, SeqOrder FROM tblSeqDescr WHERE SID = 3 ORDER BY SeqOrder, rowid)";
    const auto shown = [&steps] {
        std::string text;
        for (int row = 0; row < steps.GetCount(); ++row)
            text += std::to_string(steps.GetItemData(row)) + " ";
        return text;
    };
    struct Case {
        const char* name;
        bool menu;
        const char* after;
        const char* list;
    } const cases[] = {
        // 104 moves up among 102, 104, 105.
        {"by the menu", true, "104:0 102:1 105:2", "104 102 105 "},
        // The list's own move (a drag) was made on the old steps 101, 104, 102.
        {"in the list", false, "104:0 102:1 105:2", "104 102 105 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                                "DELETE FROM tblSeqDescr WHERE SID = 3;"
                                "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (3, 101, 0), (3, 102, 1), "
                                "(3, 104, 2);");
        SelectInCombo(12);
        SelectInCombo(3);
        ASSERT_EQ(shown(), "101 102 104 ");
        // The other window: 101 out, the rest renumbered, 105 added at the end.
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                                "DELETE FROM tblSeqDescr WHERE SID = 3 AND PID = 101;"
                                "UPDATE tblSeqDescr SET SeqOrder = SeqOrder - 1 WHERE SID = 3;"
                                "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (3, 105, 2);");
        steps.SetCurSel(2);   // 104
        if (c.menu)
            app->GetMainFrame()->RouteCommand(ID_MOVE_POINT_UP);
        else
            steps.MoveItemUp();
        EXPECT_EQ(tovtest::QueryScalar(AppFile("protocol.mdb"), stored), c.after);
        EXPECT_EQ(shown(), c.list) << "the window shows what the file holds";
    }
}

TEST_F(TovrouteTest, ThePointListsCheckBoxesAddAndRemoveSteps) {
    Start({"3"});
    Model().LoadImage(1, true, true, 1);   // Front: 101, 102, 104
    CListCtrlEx* points = View().GetPointsList();
    ASSERT_GT(points->GetItemCount(), 0);
    const auto pidOf = [points](int row) { return reinterpret_cast<const CAnatomyPoint*>(points->GetItemData(row))->m_nPID; };
    const long first = pidOf(0);
    points->SetItemState(0, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
    EXPECT_EQ(StoredOrders(3), std::to_string(first) + " ");
    points->SetItemState(0, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
    EXPECT_EQ(StoredOrders(3), "");
    EXPECT_EQ(View().GetStepEditor()->GetCount(), 0);
}

TEST_F(TovrouteTest, TheProtocolSettingsOfTheIniFileStayAsTheyWere) {
    const std::string ini = "[Protocol]\r\nAudioEnable=1\r\nAudioType=2\r\nLastProtocolId=2\r\n"
                            "InitialProtocolId=1\r\nProtocolLoadType=1\r\nPointWaveFile=\"/x y/beep.wav\"\r\n";
    tovtest::WriteFile(AppFile("Tovric.ini"), ini);
    Start({"12"});
    // The editors' model plays no sound and starts on the named protocol.
    EXPECT_EQ(Model().m_bAudioEnable, 0);
    EXPECT_EQ(Model().m_nProtocolLoadType, 2);
    SelectInCombo(7);
    app->ExitInstance();
    const std::string after = tovtest::ReadFile(AppFile("Tovric.ini"));
    EXPECT_EQ(after.substr(0, ini.size()), ini);
}

// One click on a tool bar button runs its command once: one question, one
// dialog, one protocol less.
TEST_F(TovrouteTest, EachToolBarButtonRunsItsCommandOnce) {
    Start({"12"});
    CMainFrame* frame = app->GetMainFrame();
    auto* bar = frame->findChild<CToolBar*>();
    ASSERT_NE(bar, nullptr);
    const auto click = [bar](UINT id) {
        auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(bar->GetButtonAction(bar->CommandToIndex(id))));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    };
    CProtocolDatabase& database = *Model().GetDatabase();
    // The name dialogs and the about box, each closed as Cancel closes them.
    for (UINT id : {ID_CREATE_PROTOCOL, ID_RENAME_PROTOCOL, ID_APP_ABOUT}) {
        const int protocols = database.GetProtocolCount();
        EXPECT_EQ(tovtest::CountModalsWhile([&] { click(id); }), 1) << id;
        EXPECT_EQ(database.GetProtocolCount(), protocols) << id;
    }
    const int protocols = database.GetProtocolCount();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "Delete protocol: Twelve and its 1 step?");
    click(ID_DELETE_PROTOCOL);
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(database.GetProtocolCount(), protocols - 1);
}

// The point pane names the point under the mouse, else the selected one, by its
// code and description; "Point: " alone for neither. The pointer moving off the
// points, leaving the picture or another protocol coming (with its picture)
// each end the hover: the pane shows the selected point again.
TEST_F(TovrouteTest, ThePointPaneNamesTheHoveredElseTheSelectedPointByCodeAndDescription) {
    Start({"3"});
    Model().LoadImage(4, true, true, 1);   // Scalp: 103, 104, 106
    CMainFrame* frame = app->GetMainFrame();
    CAnatomyView* view = View().GetAnatomyView();
    CAnatomyDib2& image = view->GetImage();
    const auto pane = [frame] {
        frame->UpdateStatusPanes();
        return frame->GetStatusBar()->GetPaneText(2);
    };
    EXPECT_EQ(pane(), "Point: ");
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(1), "Image: Scalp");
    CProtocolDatabase& database = *Model().GetDatabase();
    const auto moveTo = [view](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    };
    const struct {
        const char* name;
        std::function<void()> end;
        const char* shown;
    } ends[] = {
        {"a move off the points", [&] { moveTo(QPoint(300, 230)); }, "Point: 11, Shaoshang"},
        {"the pointer leaving the picture",
         [&] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(view->viewport(), &leave);
         },
         "Point: 11, Shaoshang"},
        {"another protocol", [&] { SelectInCombo(1); }, "Point: 1, Zhongfu"},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        Model().LoadImage(4, true, true, 1);
        Model().SelectPoint(nullptr, database.GetPointFromId(104), false, false, true, false);
        EXPECT_EQ(pane(), "Point: 11, Shaoshang");
        QRect rect;
        image.GetPointRect(database.GetPointFromId(106), rect);
        moveTo(rect.center());
        ASSERT_EQ(Model().GetHoverPoint(), database.GetPointFromId(106));
        EXPECT_EQ(pane(), "Point: 20, Baihui");
        end.end();
        EXPECT_EQ(Model().GetHoverPoint(), nullptr);
        EXPECT_EQ(pane(), end.shown);
    }
}

// The protocol commands as the menu runs them, one after the other: after each the
// combo box, model 0's current protocol, the step list and the database agree.
TEST_F(TovrouteTest, CreateRenameExportAndImportLeaveComboModelStepsAndDatabaseAgreeing) {
    Start({"12"});   // "Twelve": one step, 104
    CProtocolDatabase& database = *Model().GetDatabase();
    const std::string file = Root() + "/Twelve.pro";
    const auto name = [](const char* text) {
        tovtest::WhenModal([text](QWidget* dialog) {
            GetDlgItem<QLineEdit>(dialog, CNewNameDlg::IDC_NAME)->setText(text);
            tovtest::ClickButton(dialog, IDOK);
        });
    };
    struct Step {
        const char* what;
        UINT command;
        std::function<void(tovtest::ScriptedPrompter&)> answer;
        const char* current;   // the protocol current afterwards
        int steps;
    };
    const Step steps[] = {
        {"create", ID_CREATE_PROTOCOL, [&](tovtest::ScriptedPrompter&) { name("Kidney"); }, "Kidney", 0},
        {"select", 0, [&](tovtest::ScriptedPrompter&) { SelectInCombo(12); }, "Twelve", 1},
        {"export", ID_EXPORT_PROTOCOL,
         [&](tovtest::ScriptedPrompter& prompts) {
             prompts.ExpectSaveFile(file).ExpectMessageBox(IDOK, "Protocol 'Twelve' exported successfully.");
         },
         "Twelve", 1},
        // Another window renames it while this one asks: its name is kept and shown.
        {"rename after another window's", ID_RENAME_PROTOCOL,
         [&](tovtest::ScriptedPrompter& prompts) {
             tovtest::WhenModal([this](QWidget* dialog) {
                 tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "UPDATE tblSeq SET SeqName = 'Douze' WHERE SID = 12;");
                 GetDlgItem<QLineEdit>(dialog, CNewNameDlg::IDC_NAME)->setText("Dozen");
                 tovtest::ClickButton(dialog, IDOK);
             });
             prompts.ExpectMessageBox(IDOK, "Another program renamed this protocol since it was shown here, so your "
                                            "name was not stored.\n\nStored now: Douze\nYou typed: Dozen");
         },
         "Douze", 1},
        {"rename", ID_RENAME_PROTOCOL, [&](tovtest::ScriptedPrompter&) { name("Dozen"); }, "Dozen", 1},
        // The file still says "Twelve": a protocol of its own now.
        {"import", ID_IMPORT_PROTOCOL,
         [&](tovtest::ScriptedPrompter& prompts) {
             prompts.ExpectOpenFile(file).ExpectMessageBox(IDOK, "Protocol 'Twelve' imported successfully.");
         },
         "Twelve", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        {
            tovtest::ScriptedPrompter prompts;
            step.answer(prompts);
            if (step.command != 0) {
                EXPECT_TRUE(app->GetMainFrame()->RouteCommand(step.command));
            }
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        const CTovricProtocol* current = Model().GetCurrentProtocol();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->m_strSeqName, step.current);
        QComboBox* combo = View().GetProtocolCombo();
        EXPECT_EQ(combo->currentText().toStdString(), step.current);
        EXPECT_EQ(combo->currentData().toLongLong(), current->m_nSID);
        EXPECT_EQ(combo->count(), database.GetProtocolCount());
        EXPECT_EQ(View().GetStepEditor()->GetCount(), step.steps);
        EXPECT_EQ(tovtest::QueryScalar(AppFile("protocol.mdb"),
                                       "SELECT SeqName FROM tblSeq WHERE SID = " + std::to_string(current->m_nSID)),
                  step.current);
    }
    EXPECT_EQ(tovtest::ReadFile(file).substr(0, 11), "Twelve\n104:");
    EXPECT_EQ(StoredOrders(Model().GetCurrentProtocolId()), "104 ");
    EXPECT_EQ(tovtest::QueryScalar(AppFile("protocol.mdb"), "SELECT count(*) FROM tblSeq WHERE SeqName = 'Dozen'"), "1");
}

// The one text box of the protocol editor that feeds a column, the name of Create
// Protocol and Rename Protocol, stops at the width of the protocol name's column as
// the file's own CHECK holds it, and the protocol is stored, listed and current
// under the name the box showed. Before, Rename Protocol with a name over 50
// characters gave the raw database error box with the CHECK's text and then
// "Internal database error occurred.", and Create Protocol cut the same name to 50
// without a word.
TEST_F(TovrouteTest, CreateAndRenameProtocolStopAtTheNamesWidthAndStoreWhatTheBoxShowed) {
    Start({"12"});
    const std::string path = AppFile("protocol.mdb");
    const std::size_t width = tovtest::StoredWidth(path, "tblSeq", "SeqName");
    ASSERT_EQ(width, 50u);
    const auto named = [this](UINT command) {
        return [this, command](const std::function<void(QWidget*)>& check) {
            tovtest::WhenModal([&](QWidget* dialog) {
                check(GetDlgItem<QLineEdit>(dialog, CNewNameDlg::IDC_NAME));
                tovtest::ClickButton(dialog, IDOK);
            });
            tovtest::ScriptedPrompter none;   // no refusal of the write
            EXPECT_TRUE(app->GetMainFrame()->RouteCommand(command));
            return "FROM tblSeq WHERE SID = " + std::to_string(Model().GetCurrentProtocolId());
        };
    };
    QComboBox* combo = View().GetProtocolCombo();
    tovtest::ExpectEveryBoxStopsAtItsColumnsWidth(path,
                                                  {{"A protocol name", "tblSeq", "SeqName", named(ID_RENAME_PROTOCOL)}});
    EXPECT_EQ(Model().GetCurrentProtocolId(), 12);
    EXPECT_EQ(combo->currentText(), tovtest::Letters(width));
    // The same name for a new protocol: the old one gives its name back first.
    tovtest::ExecOnDatabase(path, "UPDATE tblSeq SET SeqName = 'Twelve' WHERE SID = 12;");
    tovtest::ExpectEveryBoxStopsAtItsColumnsWidth(path,
                                                  {{"A protocol name", "tblSeq", "SeqName", named(ID_CREATE_PROTOCOL)}});
    EXPECT_NE(Model().GetCurrentProtocolId(), 12);
    EXPECT_EQ(combo->currentText(), tovtest::Letters(width));
}

// Choosing a picture in the views list shows it and lists its points, checked as
// far as they are steps of the current protocol.
TEST_F(TovrouteTest, ChoosingAViewShowsItsPictureAndListsItsPoints) {
    Start({"2"});   // "IT'S": 104, 102
    CListCtrlEx* views = View().GetViewsList();
    CListCtrlEx* points = View().GetPointsList();
    const auto rowOf = [views](const std::string& name) {
        for (int row = 0; row < views->GetItemCount(); ++row)
            if (views->GetItemText(row, 0) == name)
                return row;
        return -1;
    };
    struct Case {
        const char* view;
        long iid;
        std::map<long, bool> checkedByPoint;
    };
    for (const Case& c : {Case{"Scalp", 4, {{103, false}, {104, true}, {106, false}}},
                          Case{"Front", 1, {{101, false}, {102, true}}}, Case{"Back", 2, {{105, false}}}}) {
        SCOPED_TRACE(c.view);
        const int row = rowOf(c.view);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(views->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_EQ(Model().GetCurrentImageId(), c.iid);
        EXPECT_EQ(View().GetAnatomyView()->GetImage().m_nIID, c.iid);
        std::map<long, bool> listed;
        for (int i = 0; i < points->GetItemCount(); ++i) {
            const auto* point = reinterpret_cast<const CAnatomyPoint*>(points->GetItemData(i));
            ASSERT_NE(point, nullptr);
            listed[point->m_nPID] =
                (points->GetItemState(i, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        }
        EXPECT_EQ(listed, c.checkedByPoint);
    }
}

// The View list highlights the picture shown, whichever way it came: chosen in the
// list, with the next protocol after Delete Protocol, with a protocol chosen, with
// a step on another picture.
TEST_F(TovrouteTest, TheViewListHighlightsThePictureShownWhicheverWayItCame) {
    Start({"12"});   // "Twelve": 104 on Scalp
    CListCtrlEx* views = View().GetViewsList();
    const auto highlighted = [views] {
        std::string names;
        for (int row : views->GetSelectedRows())
            names += views->GetItemText(row, 0) + " ";
        return names;
    };
    const auto rowOf = [views](const std::string& name) {
        for (int row = 0; row < views->GetItemCount(); ++row)
            if (views->GetItemText(row, 0) == name)
                return row;
        return -1;
    };
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "Delete protocol: Twelve and its 1 step?");
    const struct {
        const char* how;
        std::function<void()> run;
        long iid;
        const char* row;
    } ways[] = {
        {"start", [] {}, 4, "Scalp "},
        {"the list", [&] { views->SetItemState(rowOf("Back"), LVIS_SELECTED, LVIS_SELECTED); }, 2, "Back "},
        // "Empty" comes first and has no step: the first picture.
        {"Delete Protocol", [&] { app->GetMainFrame()->RouteCommand(ID_DELETE_PROTOCOL); }, 1, "Front "},
        {"a protocol chosen", [&] { SelectInCombo(2); }, 4, "Scalp "},   // "IT'S": 104, 102
        {"a step on another picture", [&] { View().GetStepEditor()->SetCurSel(1); }, 1, "Front "},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.run();
        ASSERT_EQ(Model().GetCurrentImageId(), way.iid);
        EXPECT_EQ(highlighted(), way.row);
    }
    EXPECT_EQ(prompts.Pending(), 0u);
}

// A point without a description is named by its code alone, in the point pane and
// in its tool tip: no comma is left hanging.
TEST_F(TovrouteTest, APointWithoutADescriptionIsNamedByItsCodeAlone) {
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "UPDATE tblPoints SET Description = NULL WHERE PID = 104;"
                                                     "UPDATE tblPoints SET Description = '  ' WHERE PID = 106;");
    Start({"3"});
    Model().LoadImage(4, true, true, 1);   // Scalp: 103, 104, 106
    CMainFrame* frame = app->GetMainFrame();
    CAnatomyView* view = View().GetAnatomyView();
    CProtocolDatabase& database = *Model().GetDatabase();
    struct Case {
        long pid;
        const char* name;
    };
    for (const Case& c : {Case{103, "1, Yunmen"}, Case{104, "11"}, Case{106, "20"}}) {
        SCOPED_TRACE(c.pid);
        CAnatomyPoint* point = database.GetPointFromId(c.pid);
        Model().SelectPoint(nullptr, point, false, false, true, false);
        frame->UpdateStatusPanes();
        EXPECT_EQ(frame->GetStatusBar()->GetPaneText(2), std::string("Point: ") + c.name);
        QRect rect;
        view->GetImage().GetPointRect(point, rect);
        EXPECT_EQ(view->PointToolTipAt(rect.center()), c.name);
    }
}

// The message pane shows each command's prompt whole, also in a frame of its
// smallest width: the bar draws a message from 6 pixels in up to 2 pixels before
// the first indicator pane. The indicator panes keep room for their names.
TEST_F(TovrouteTest, TheMessagePaneShowsEveryPromptWholeAtTheSmallestFrame) {
    Start({"3"});
    CMainFrame* frame = app->GetMainFrame();
    frame->resize(kMinFrameWidth, kMinFrameHeight);
    frame->show();
    CStatusBar* bar = frame->GetStatusBar();
    const QList<QLabel*> panes = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panes.size(), 6);
    // The image and point panes show texts as long as the demo's (a prompt hides
    // the message pane, and their texts must not take its room).
    bar->SetPaneText(1, "Image: Body Front");
    bar->SetPaneText(2, "Point: 9, Wrist crease, thumb side");
    ASSERT_TRUE(tovtest::PassPostedEvents());
    int prompts = 0;
    for (const QAction* action : frame->findChildren<QAction*>()) {
        const QString prompt = action->statusTip();
        if (prompt.isEmpty())
            continue;
        ++prompts;
        bar->showMessage(prompt);
        ASSERT_TRUE(tovtest::PassPostedEvents());
        bar->layout()->activate();
        ASSERT_EQ(frame->width(), kMinFrameWidth);
        // The whole bar within the frame, the prompt whole before the first indicator.
        EXPECT_LE(bar->mapTo(frame, panes[5]->geometry().bottomRight()).x(), frame->width()) << prompt.toStdString();
        EXPECT_LE(bar->fontMetrics().horizontalAdvance(prompt), panes[1]->x() - 8) << prompt.toStdString();
        bar->clearMessage();
    }
    EXPECT_GE(prompts, 5);
    frame->UpdateStatusPanes();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    for (int pane : {1, 2})
        EXPECT_LE(panes[pane]->fontMetrics().horizontalAdvance(panes[pane]->text()), panes[pane]->width())
            << panes[pane]->text().toStdString();
}

// A point's long description shows whole in the point pane at the frame's
// default (and least) width: the image pane, whose picture name is short, gives
// it the room its width string kept; the bar still fits the frame.
TEST_F(TovrouteTest, ALongPointDescriptionShowsWholeAtTheDefaultWidth) {
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                            "UPDATE tblPoints SET Description = 'Upper chest, below the outer collarbone' "
                            "WHERE PID = 101;");
    Start({"3"});
    CMainFrame* frame = app->GetMainFrame();
    frame->resize(kMinFrameWidth, kMinFrameHeight);
    frame->show();
    Model().LoadImage(1, true, true, 1);
    Model().SelectPoint(nullptr, Model().GetDatabase()->GetPointFromId(101), true, false, true, false);
    frame->UpdateStatusPanes();
    CStatusBar* bar = frame->GetStatusBar();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    bar->layout()->activate();
    const QList<QLabel*> panes = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panes.size(), 6);
    ASSERT_EQ(panes[2]->text().toStdString(), "Point: 1, Upper chest, below the outer collarbone");
    ASSERT_EQ(frame->width(), kMinFrameWidth);
    for (int pane : {1, 2})
        EXPECT_LE(panes[pane]->fontMetrics().horizontalAdvance(panes[pane]->text()), panes[pane]->contentsRect().width())
            << panes[pane]->text().toStdString();
    EXPECT_LE(bar->mapTo(frame, panes[5]->geometry().bottomRight()).x(), frame->width());
}

TEST_F(TovrouteTest, TheFrameKeepsItsMinimumSize) {
    Start({});
    CMainFrame* frame = app->GetMainFrame();
    frame->resize(300, 200);
    EXPECT_GE(frame->width(), kMinFrameWidth);
    EXPECT_GE(frame->height(), kMinFrameHeight);
}

}  // namespace

TEST_F(TovrouteTest, HelpOpensTheUserGuideAndAboutShowsTheProgramsVersion) {
    // The guide first: the window takes its What's This texts from it.
    tovtest::InstallUserGuide();
    Start({});
    // The guide ships in the program folder, as the main program finds it; the
    // user's data folder holds none. Contents, Search and Index: three entry points.
    EXPECT_EQ(tovtest::HelpOpenedBy([&] {
                  for (UINT id : {ID_HELP_CONTENTS, ID_HELP_SEARCH, ID_HELP_INDEX})
                      app->GetMainFrame()->RouteCommand(id);
              }),
              (std::vector<std::string>{ProgramFile("help/contents.html"), ProgramFile("help/search.html"),
                                        ProgramFile("help/index.html")}));
    // F1 the program's page; What's This texts for the commands, the buttons and the lists.
    tovtest::ExpectContextHelp(app->GetMainFrame(), kTovrouteHelpTopic,
                               {IDC_PROTOCOL_COMBO, IDC_VIEWS_LIST, IDC_POINTS_LIST, IDC_STEP_LIST, IDC_ANATOMY_VIEW});
    EXPECT_FALSE(app->GetMainFrame()->findChild<CToolBar*>()->GetButtonAction(0)->whatsThis().isEmpty());

    std::string title;
    std::string version;
    tovtest::WhenModal([&](QWidget* about) {
        title = about->windowTitle().toStdString();
        version = GetDlgItemText(about, CAboutDlg::IDC_VERSION);
        static_cast<QDialog*>(about)->reject();
    });
    app->GetMainFrame()->RouteCommand(ID_APP_ABOUT);
    EXPECT_EQ(title, "Tovric Protocol Editor");
    EXPECT_EQ(version, "Version 4.00.27") << "its own version, not the main program's";
}

namespace {

// --- steps whose protocol or point another program deleted ---------------------------

class TovrouteParentsTest : public TovrouteTest {
protected:
    // Steps that no stored protocol or point owns.
    std::string Orphans() {
        return tovtest::QueryScalar(AppFile("protocol.mdb"),
                                    "SELECT count(*) FROM tblSeqDescr d WHERE "
                                    "NOT EXISTS (SELECT 1 FROM tblSeq s WHERE s.SID = d.SID) OR "
                                    "NOT EXISTS (SELECT 1 FROM tblPoints p WHERE p.PID = d.PID)");
    }
    // What the other window (a second connection) deletes, as the editors delete it.
    void OtherWindowDeletesProtocol(long sid) {
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), StrFormat("DELETE FROM tblSeqDescr WHERE SID = %ld;"
                                                                   "DELETE FROM tblSeq WHERE SID = %ld;",
                                                                   sid, sid));
    }
    void OtherProgramDeletesPoint(long pid) {
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), StrFormat("DELETE FROM tblSeqDescr WHERE PID = %ld;"
                                                                   "DELETE FROM tblPoints WHERE PID = %ld;",
                                                                   pid, pid));
    }
    int RowOf(long pid) {
        CListCtrlEx* points = View().GetPointsList();
        for (int row = 0; row < points->GetItemCount(); ++row)
            if (reinterpret_cast<const CAnatomyPoint*>(points->GetItemData(row))->m_nPID == pid)
                return row;
        return -1;
    }
    // Checks or unchecks the point's row as a user does: a click on its text, then
    // the space bar.
    void ToggleCheck(long pid) {
        CListCtrlEx* points = View().GetPointsList();
        const int row = RowOf(pid);
        ASSERT_GE(row, 0) << pid;
        RECT label{};
        ASSERT_TRUE(points->GetItemRect(row, &label, LVIR_LABEL));
        const QPoint at((label.left + label.right) / 2, (label.top + label.bottom) / 2);
        tovtest::MouseClick(points, at);
        QWidget* under = points->childAt(at);
        auto* view = under ? qobject_cast<QAbstractItemView*>(under->parentWidget()) : nullptr;
        ASSERT_NE(view, nullptr);
        tovtest::KeyClick(view, Qt::Key_Space, " ");
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    // A click on the point where the picture shows it.
    void ClickOnPicture(long pid) {
        CAnatomyView* view = View().GetAnatomyView();
        QRect rect;
        view->GetImage().GetPointRect(Model().GetDatabase()->GetPointFromId(pid), rect);
        ASSERT_TRUE(rect.isValid());
        ASSERT_TRUE(view->viewport()->rect().contains(rect.center()));
        tovtest::MouseClick(view->viewport(), rect.center());
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    std::vector<std::string> Offered() {
        std::vector<std::string> names;
        for (int i = 0; i < View().GetProtocolCombo()->count(); ++i)
            names.push_back(View().GetProtocolCombo()->itemText(i).toStdString());
        return names;
    }
    // The window shows a stored protocol, with the steps the file holds for it.
    void ExpectShownAsStored() {
        const CTovricProtocol* current = Model().GetCurrentProtocol();
        QComboBox* combo = View().GetProtocolCombo();
        std::string steps;
        for (int row = 0; row < View().GetStepEditor()->GetCount(); ++row)
            steps += std::to_string(View().GetStepEditor()->GetItemData(row)) + " ";
        if (!current) {
            EXPECT_EQ(combo->count(), 0);
            EXPECT_EQ(steps, "");
            return;
        }
        EXPECT_EQ(combo->currentData().toLongLong(), current->m_nSID);
        EXPECT_EQ(StoredOrders(current->m_nSID), steps);
        EXPECT_EQ(static_cast<int>(Offered().size()),
                  std::stoi(tovtest::QueryScalar(AppFile("protocol.mdb"), "SELECT count(*) FROM tblSeq")));
    }
};

// Two windows on "Lung"; the other deletes it. A check in this window stores no
// step for it: the window says why, offers the protocols the file holds and shows
// one of them as stored.
TEST_F(TovrouteParentsTest, AProtocolAnotherWindowDeletedTakesNoStepAndTheWindowSaysSo) {
    Start({"1"});   // "Lung"
    Model().LoadImage(1, true, true, 1);   // Front: 101 (a step), 102
    ASSERT_EQ(View().GetProtocolCombo()->currentText().toStdString(), "Lung");
    ASSERT_EQ(View().GetPointsList()->GetCheck(RowOf(102)), 0);
    OtherWindowDeletesProtocol(1);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Another program deleted the protocol 'Lung' since it was shown here, so your "
                                   "step was not stored.");
    ToggleCheck(102);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(prompts.Shown().at(0).Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(tovtest::QueryScalar(AppFile("protocol.mdb"), "SELECT count(*) FROM tblSeqDescr WHERE SID = 1"), "0");
    EXPECT_EQ(Orphans(), "0");
    const std::vector<std::string> offered = Offered();
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "Lung"), offered.end());
    ExpectShownAsStored();
}

// The protocol list is read again before the user chooses from it: one another
// window created is offered.
TEST_F(TovrouteParentsTest, AProtocolAnotherWindowCreatedIsOfferedWhenTheListOpens) {
    Start({"1"});
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "INSERT INTO tblSeq (SID, SeqName) VALUES (30, 'Kidney');");
    QComboBox* combo = View().GetProtocolCombo();
    ASSERT_EQ(combo->findText("Kidney"), -1);
    tovtest::MouseClick(combo, combo->rect().center());
    EXPECT_GE(combo->findText("Kidney"), 0);
    EXPECT_EQ(combo->currentText().toStdString(), "Lung") << "the protocol shown stays";
    combo->hidePopup();
    EXPECT_EQ(Model().GetCurrentProtocolId(), 1);
}

// A point another program (Tovsketch) deleted since the window listed it: its
// check stores no step, the window says so and lists the points stored.
TEST_F(TovrouteParentsTest, APointAnotherProgramDeletedTakesNoStepAndLeavesTheWindow) {
    Start({"3"});   // "Empty"
    Model().LoadImage(1, true, true, 1);   // Front: 101, 102
    OtherProgramDeletesPoint(102);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Another program deleted the point 'F:LU 1 [L]' since it was shown here, so your "
                                   "step was not stored.");
    ToggleCheck(102);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(StoredOrders(3), "");
    EXPECT_EQ(Orphans(), "0");
    EXPECT_EQ(RowOf(102), -1) << "the point is no longer listed";
    EXPECT_EQ(Model().GetDatabase()->GetPointFromId(102), nullptr);
    EXPECT_FALSE(View().GetAnatomyView()->GetImage().ContainsPoint(102));
    ExpectShownAsStored();
}

// The file's data version counts on one connection, and a read that failed does
// not count as current: the other window added a step and then held the file (a
// long write) when this one looked; once it let go without writing more, this
// window's next look reads the steps again, and a check is judged on them.
TEST_F(TovrouteParentsTest, StepsThatCouldNotBeReadAreReadAgainAtTheNextLook) {
    Start({"1"});   // "Lung": 101, 103, 105
    Model().LoadImage(1, true, true, 1);   // Front: 101 (a step), 102
    ASSERT_EQ(StoredOrders(1), "101 103 105 ");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(AppFile("protocol.mdb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (1, 104, 3); BEGIN EXCLUSIVE;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        const CNoLockWait atOnce;   // the file is found held at once, not after the time-out
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "in use by another program");   // the read's failure, said once
        ToggleCheck(102);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(StoredOrders(1), "101 103 105 104 ") << "nothing written while the file could not be read";
    tovtest::ScriptedPrompter none;
    ToggleCheck(102);
    EXPECT_TRUE(none.Shown().empty());
    EXPECT_EQ(StoredOrders(1), "101 103 105 104 102 ");
    ExpectShownAsStored();
}

// Every way this window writes a step - a check, a click on the picture, the main
// program's message, an uncheck, a move, a delete, an import - against a protocol or
// a point another program deleted between showing and acting: no step is left
// without its protocol and its point, the refusal is said in words once, and the
// window shows what is stored.
TEST_F(TovrouteParentsTest, EveryStepWriterOfTheWindowRefusesWhatAnotherProgramDeleted) {
    const std::string file = Root() + "/Lung.pro";
    tovtest::WriteFile(file, "Lung\n102\n101\n");
    const std::string protocolGone =
        "Another program deleted the protocol 'Lung' since it was shown here, so your step was not stored.";
    const std::string changeGone =
        "Another program deleted the protocol 'Lung' since it was shown here, so your change was not stored.";
    const std::string pointGone =
        "Another program deleted the point 'F:LU 1 [L]' since it was shown here, so your step was not stored.";
    struct Case {
        const char* road;
        bool point;   // the point 102 is deleted, else the protocol "Lung"
        std::function<void()> act;
        std::string said;
        bool whileAsked = false;   // the other program acts while the import asks
    };
    const Case cases[] = {
        {"check box", false, [this] { ToggleCheck(102); }, protocolGone},
        {"check box", true, [this] { ToggleCheck(102); }, pointGone},
        {"click on the picture", false, [this] { ClickOnPicture(102); }, protocolGone},
        {"click on the picture", true, [this] { ClickOnPicture(102); }, pointGone},
        {"the main program's message", false,
         [this] { SendMessage(&View(), TovricAddPointMsg, 102, 0); }, protocolGone},
        {"the main program's message", true,
         [this] { SendMessage(&View(), TovricAddPointMsg, 102, 0); }, pointGone},
        {"uncheck", false, [this] { ToggleCheck(101); }, changeGone},
        {"Move Point Up", false,
         [this] {
             View().GetStepEditor()->SetCurSel(1);
             app->GetMainFrame()->RouteCommand(ID_MOVE_POINT_UP);
         },
         changeGone},
        {"Delete Point", false,
         [this] {
             View().GetStepEditor()->SetCurSel(0);
             app->GetMainFrame()->RouteCommand(ID_DELETE_POINT);
         },
         changeGone},
        {"import over it", false, [this] { app->GetMainFrame()->RouteCommand(ID_IMPORT_PROTOCOL); },
         "Another program deleted the protocol 'Lung' since it was shown here, so the import was not stored.", true},
        {"import naming the point", true,
         [this] { app->GetMainFrame()->RouteCommand(ID_IMPORT_PROTOCOL); },
         "Protocol 'Lung' imported. 1 of its steps name no point of this protocol database; it was not stored.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.road) + (c.point ? ", point gone" : ", protocol gone"));
        tovtest::MakeProtocolFixture(AppFile("protocol.mdb") + ".fresh");
        std::filesystem::rename(AppFile("protocol.mdb") + ".fresh", AppFile("protocol.mdb"));
        for (long iid : {1, 2, 3, 4})
            tovtest::StorePatternPicture(AppFile("protocol.mdb"), iid, 320, 240);
        Start({"1"});   // "Lung": 101, 103, 105
        Model().LoadImage(1, true, true, 1);   // Front: 101, 102
        const auto otherProgram = [&] {
            if (c.point)
                OtherProgramDeletesPoint(102);
            else
                OtherWindowDeletesProtocol(1);
        };
        tovtest::ActingPrompter prompts("overwrite", otherProgram);
        if (c.whileAsked)
            prompts.ExpectOpenFile(file).ExpectMessageBox(IDYES, "overwrite");
        else
            otherProgram();
        prompts.ExpectMessageBox(IDOK, c.said);
        c.act();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(Orphans(), "0") << "no step without its protocol and its point";
        EXPECT_EQ(tovtest::QueryScalar(AppFile("protocol.mdb"), c.point ? "SELECT count(*) FROM tblSeqDescr WHERE PID = 102"
                                                                         : "SELECT count(*) FROM tblSeqDescr WHERE SID = 1"),
                  "0");
        if (c.point && !c.whileAsked) {
            EXPECT_EQ(RowOf(102), -1) << "the point is no longer listed";
        }
        ExpectShownAsStored();
        app.reset();
        ResetProtocolModelProgramState();
    }
}

}  // namespace
