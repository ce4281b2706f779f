// The main frame as the program connects it: session commands through the frame
// to the session model and its save dialog, the exit check's save question, the
// protocol and image commands with and without the image form, and the protocol
// model as clearing a session and loading an archive reach it.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/TestKeys.h"
#include "app/items/HoldTrayBar.h"
#include "app/items/HoldTrayCommands.h"
#include "app/items/HoldTrayList.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemDrag.h"
#include "app/items/ItemEntryBar.h"
#include "app/items/ItemInfoList.h"
#include "app/items/ItemShortcutBar.h"
#include "app/items/windows/ItemInfoForm.h"
#include "app/items/windows/SingleItemWindow.h"
#include "app/live/ActiveTraceView.h"
#include "app/live/TraceItemTabForm.h"
#include "app/prefs/tests/InPlaceEdit.h"
#include "app/protocol/ImageForm.h"
#include "app/protocol/ProtocolModel.h"
#include "app/review/HoldTrayForm.h"
#include "app/review/SessionViewer.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionSaveDialog.h"
#include "app/session/SessionViewerModel.h"
#include "app/session/tests/SessionSaveFixture.h"
#include "app/shell/MainFrame.h"
#include "app/shell/PreferencesSheet.h"
#include "platform/base/AppFolder.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/ControlId.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/ActingPrompter.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"
#include "widgets/PrefsOrderedListbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tovtest::ClickButton;
using tovtest::WhenModal;

constexpr const char* kSaveQuestion = "The current test session has unsaved data. Do you want to save this session?";
constexpr const char* kReminder = "You are now exiting Tovric. Remember to turn off device power.";

// The program started on the protocol store's fixture (protocol 1 "Lung": points
// 101, 103, 105) with pictures, client 1 Jane Doe and tester 1 Eva Zeller, and a
// fake encoder.
class ProgramWiringTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ResetProtocolModelProgramState();
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), tovtest::ProtocolFixtureRows());
        for (long iid : {1, 2, 3, 4})
            tovtest::StorePatternPicture(AppFile("protocol.mdb"), iid, 320, 240);
        tovtest::ExecOnDatabase(AppFile("session.mdb"),
                                "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Jane', 'Doe');"
                                "INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (1, 'Eva', 'Zeller');");
        SetEncoderDevice(&encoder);
        ASSERT_TRUE(app.InitInstance());
        SetEncoderDevice(nullptr);
        frame = app.GetMainFrame();
        session = app.m_pSessionModel;
        protocol = app.m_pProtocolModel;
        ASSERT_NE(protocol, nullptr);
        ASSERT_EQ(CurrentPoint(), 101);
    }
    void TearDown() override {
        app.ExitInstance();
        EnableTestKeys(false);
        ResetProtocolModelProgramState();
        AppTest::TearDown();
    }
    long CurrentPoint() const {
        long pid = 0;
        std::string name;
        return protocol->GetCurrentPoint(pid, name) ? pid : 0;
    }
    // A probe trace from touching the skin to leaving it: stored, unsaved.
    void StoreTrace() {
        for (const TraceReading& reading : {TraceReading{nullptr, 5000, 0, RC_TRACE_START},
                                            TraceReading{nullptr, 5200, 5, RC_TRACE_POINT},
                                            TraceReading{nullptr, 4000, 10, RC_TRACE_END}})
            session->AddReading(reading);
    }
    std::string Scalar(const std::string& sql) const { return tovtest::QueryScalar(AppFile("session.mdb"), sql); }
    // Items "Item 0", "Item 1", ... with identifiers from 100, kept by the test.
    std::vector<CItem*> MakeItems(int count) {
        std::vector<CItem*> list;
        for (int i = 0; i < count; ++i) {
            m_items.push_back(std::make_unique<CItem>());
            m_items.back()->m_IID = 100 + i;
            m_items.back()->m_ItemName = "Item " + std::to_string(i);
            list.push_back(m_items.back().get());
        }
        return list;
    }
    std::vector<std::unique_ptr<CItem>> m_items;
    // Saves the session for client 1 through the save dialog and shows it in a
    // viewer: the texts of that column of the viewer's hold-tray table.
    std::vector<std::string> SavedTrayColumn(int column) {
        WhenModal([](QWidget* dialog) {
            auto* clients = GetDlgItem<QComboBox>(dialog, CSessionSaveDialog::IDC_CLIENT);
            if (clients)
                clients->setCurrentIndex(clients->findData(QVariant::fromValue<qlonglong>(1)));
            ClickButton(dialog, IDOK);
        });
        EXPECT_TRUE(frame->OnCommand(40013));
        const std::string sid = Scalar("SELECT SessionID FROM tblSessions WHERE PatientID = 1");
        CSessionViewerModel* viewer = session->NewViewerModel();
        if (sid.empty() || !viewer) {
            ADD_FAILURE() << "no saved session or no viewer";
            return {};
        }
        EXPECT_EQ(viewer->m_Sessions.LoadList(session, 1), 0);
        CHoldTrayForm form;
        form.SetViewerModel(viewer);
        form.OnInitialUpdate();
        EXPECT_EQ(session->SelectViewerSession(nullptr, viewer->GetViewerId(), std::stoi(sid)), 1);
        std::vector<std::string> texts;
        for (int row = 0; row < form.GetTable()->GetItemCount(); ++row)
            texts.push_back(form.GetTable()->GetItemText(row, column));
        session->RemoveViewerModel(viewer);
        return texts;
    }

    apptest::FakeEncoder encoder;
    apptest::TestApp app;
    CMainFrame* frame = nullptr;
    CSessionModel* session = nullptr;
    CProtocolModel* protocol = nullptr;
};

TEST_F(ProgramWiringTest, SaveSessionSavesThroughTheDialogAndTheArchiveBringsItsPointsBackAsAProtocol) {
    EXPECT_FALSE(frame->IsCommandEnabled(40013)) << "nothing unsaved";
    StoreTrace();
    ASSERT_TRUE(session->IsModified());
    EXPECT_TRUE(frame->IsCommandEnabled(40013));
    bool saveDialog = false;
    WhenModal([&](QWidget* dialog) {
        auto* clients = GetDlgItem<QComboBox>(dialog, CSessionSaveDialog::IDC_CLIENT);
        saveDialog = clients != nullptr;
        if (clients)
            clients->setCurrentIndex(clients->findData(QVariant::fromValue<qlonglong>(1)));
        ClickButton(dialog, IDOK);
    });
    EXPECT_TRUE(frame->OnCommand(40013));
    EXPECT_TRUE(saveDialog);
    EXPECT_FALSE(session->IsModified());
    EXPECT_FALSE(frame->IsCommandEnabled(40013));
    const std::string sid = Scalar("SELECT SessionID FROM tblSessions WHERE PatientID = 1");
    ASSERT_FALSE(sid.empty());
    EXPECT_EQ(Scalar("SELECT group_concat(PointID) FROM tblTraces WHERE SessionID = " + sid), "101");

    // Loading it as the archive: the session model asks the protocol model, through
    // the program's link, for a protocol of the archive's points.
    protocol->SelectProtocol(nullptr, 2);
    CSessionViewerModel* viewer = session->NewViewerModel();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->m_Sessions.LoadList(session, 1), 0);
    POSITION first = nullptr;
    ASSERT_EQ(session->LoadArchiveSession(nullptr, viewer, std::stoi(sid), 0, 0, first), 1);
    ASSERT_NE(protocol->GetArchiveProtocol(), nullptr);
    EXPECT_EQ(protocol->GetCurrentProtocol(), protocol->GetArchiveProtocol());
    EXPECT_EQ(tovtest::Pids(protocol->GetArchiveProtocol()->m_pointList), std::vector<long>{101});
    EXPECT_EQ(frame->windowTitle().toStdString().rfind("Tovric - Archive: Jane Doe (", 0), 0u)
        << frame->windowTitle().toStdString();
    session->RemoveViewerModel(viewer);
}

// A new user's way with hold trays: items dragged into a tray, the tray tested,
// the session saved, and the tray's items found again in a viewer.
TEST_F(ProgramWiringTest, ItemsDroppedInATrayAreTestedSavedAndShownInTheViewer) {
    tovtest::ExecOnDatabase(AppFile("item.mdb"),
                            "INSERT INTO tblITEM (IID, ItemName) VALUES (1, 'Arnica'), (2, 'Belladonna'), (3, 'Calendula');");
    CItemDisplayModel* items = app.m_pItemModel;
    {
        tovtest::ScriptedPrompter quiet;
        ASSERT_GE(items->OpenDatabase(AppFile("item.mdb")), 0);
    }
    CHoldTray* tray = session->m_pHoldTrayList->AddNewHoldTray(session, "Mine", 0);
    ASSERT_NE(tray, nullptr);
    CAddHoldTrayCmd added(session, tray, "Mine", 0);
    added.Execute();
    ASSERT_TRUE(frame->OnCommand(40006));   // Item Test
    auto* bar = dynamic_cast<CHoldTrayOutlookWnd*>(frame->m_pHoldTrayBar);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetPaneCaption(0).toStdString(), "1: Mine");

    const std::vector<long> ids{1, 2, 3};
    items->LoadDisplayItemsFromIds(&ids);
    items->SelectAllItems();
    // What a drag of the selection carries.
    std::unique_ptr<QMimeData> data(MakeDisplayItemsMimeData(SelectedDisplayEntries(*items)));
    QDropEvent drop(QPointF(3, 3), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(bar->GetPaneList(0)->DropDisplayItems(&drop));
    EXPECT_EQ(bar->GetPaneList(0)->GetRowTexts(), (std::vector<std::string>{"Arnica", "Belladonna", "Calendula"}));
    EXPECT_TRUE(frame->IsCommandEnabled(57643));   // Undo

    // Key 1 copies the selection to the first tray: all there already.
    QKeyEvent one(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier);
    QApplication::sendEvent(frame, &one);
    EXPECT_EQ(tray->m_Items.GetCount(), 3);

    // Testing a tray from the menu wants a selection, as its menu entry does.
    items->ResetSpeedTest();
    EXPECT_FALSE(frame->IsCommandEnabled(10200));
    const std::vector<long> belladonna{2};
    items->LoadDisplayItemsFromIds(&belladonna);
    items->SelectAllItems();
    EXPECT_TRUE(frame->OnCommand(10200));   // Test Tray: Mine
    EXPECT_EQ(items->GetItemCount(), 3);

    StoreTrace();
    EXPECT_EQ(SavedTrayColumn(1), (std::vector<std::string>{"Arnica", "Belladonna", "Calendula"}));
}

// A new user's own potency and hold tray: added in the preferences, chosen in the
// single-item window for an item put in the tray, saved, and found in a viewer.
TEST_F(ProgramWiringTest, APotencyAndATrayAddedInThePreferencesAreUsedSavedAndShownInTheViewer) {
    tovtest::ExecOnDatabase(AppFile("item.mdb"), "INSERT INTO tblITEM (IID, ItemName) VALUES (1, 'Arnica');");
    CItemDisplayModel* items = app.m_pItemModel;
    {
        tovtest::ScriptedPrompter quiet;
        ASSERT_GE(items->OpenDatabase(AppFile("item.mdb")), 0);
    }
    WhenModal([](QWidget* modal) {
        auto& sheet = dynamic_cast<CPreferencesSheet&>(*modal);
        ASSERT_TRUE(sheet.SetActivePage(7));
        sheet.m_potencyPage.OnInsert();
        apptest::TypeInPlace(*sheet.m_potencyPage.GetListBox(), "C30");
        ASSERT_TRUE(sheet.SetActivePage(4));
        sheet.m_holdTraysPage.GetListBox()->SetCurSel(-1);
        sheet.m_holdTraysPage.OnInsert();   // at the top
        apptest::TypeInPlace(*sheet.m_holdTraysPage.GetListBox(), "Mine");
        sheet.GetButton(IDOK)->click();
    });
    ASSERT_TRUE(frame->OnCommand(32800));
    EXPECT_EQ(Scalar("SELECT DisplayOrder FROM tblHoldTrays WHERE DisplayName = 'Mine'"), "0");
    ASSERT_FALSE(frame->GetHoldTrayMenu(0)->actions().isEmpty());
    EXPECT_NE(frame->GetHoldTrayMenu(0)->actions().front()->text().toStdString().find("Mine"), std::string::npos);

    items->ShowSingleItemWindow();
    CSingleItemTestFrame* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<CSingleItemTestFrame*>(widget))
            window = found;
    ASSERT_NE(window, nullptr);
    const std::vector<long> ids{1};
    items->LoadDisplayItemsFromIds(&ids);
    items->SetSpeedtestMode(CItemDisplayModel::kModeSingle);
    items->SelectRow(0);
    const auto command = [](const QMenu* menu, const char* text) {
        for (const QAction* action : menu->actions())
            if (action->text() == text)
                return action->data().toUInt();
        return 0u;
    };
    ASSERT_TRUE(window->OnCommand(command(window->GetPotencyMenu(), "C30")));
    ASSERT_TRUE(window->OnCommand(command(window->GetTrayMenu(), "Mine")));

    StoreTrace();
    EXPECT_EQ(SavedTrayColumn(1), std::vector<std::string>{"Arnica C30"});
    delete window;
}

// "Open Archive Session..." opens a session viewer window on the stored sessions.
TEST_F(ProgramWiringTest, TheItemDatabaseCommandsOpenAnotherDatabaseAndImportOnlyIntoAValidOne) {
    CItemDisplayModel* items = app.m_pItemModel;
    apptest::RecordingObserver heard;
    items->AttachObserver(&heard);
    const std::string other = AppFile("other-item.mdb");
    fs::copy_file(AppFile("item.mdb"), other);
    const std::string question = "Opening a new item database will clear session, items and hold trays. Continue?";
    EXPECT_FALSE(frame->IsCommandEnabled(33003)) << "Show Item Info: no item is selected";
    StoreTrace();

    // No leaves everything; Yes without a file leaves everything too: nothing is
    // cleared before a file has been chosen and read.
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, question);
        EXPECT_TRUE(frame->OnCommand(40066));
    }
    EXPECT_EQ(session->GetTraces().GetCount(), 1);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, question).ExpectOpenFile(tovtest::kCancel);
        EXPECT_TRUE(frame->OnCommand(40066));
    }
    EXPECT_EQ(items->m_strPath, AppFile("item.mdb"));
    EXPECT_EQ(session->GetTraces().GetCount(), 1);
    EXPECT_EQ(heard.seen, std::vector<std::string>{});
    // Clearing the session resets the item display (0x2041, 0x2055); the database
    // is announced only when it changed.
    const auto databaseNews = [&] {
        std::vector<std::string> news;
        for (const std::string& id : heard.seen)
            if (id == "0x2057")
                news.push_back(id);
        return news;
    };

    // Yes and a file: the session is cleared, unasked, and the other database opens.
    StoreTrace();
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, question).ExpectOpenFile(other);
        EXPECT_TRUE(frame->OnCommand(40066));
    }
    EXPECT_EQ(session->GetTraces().GetCount(), 0);
    EXPECT_EQ(items->m_strPath, other);
    EXPECT_TRUE(items->IsValid());
    EXPECT_NE(tovtest::ReadFile(GetIniFilePath()).find("ItemDbPath=\"" + other + "\""), std::string::npos);
    EXPECT_EQ(databaseNews(), std::vector<std::string>{"0x2057"});

    // Import Items refuses an item database that is not valid.
    items->CloseDatabase(false);
    items->m_bValid = false;
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "There is no open and/or valid item database.");
        EXPECT_TRUE(frame->OnCommand(32817));
    }
    items->DetachObserver(&heard);
}

// Another item database shows at once on the "Item Viewer" page; a file that is no
// item database keeps the one open before, usable.
TEST_F(ProgramWiringTest, AnotherItemDatabaseShowsOnTheItemViewerAndAFailedOpenKeepsTheOld) {
    CItemDisplayModel* items = app.m_pItemModel;
    CItemInfoForm* info = static_cast<CTraceItemTabForm*>(frame->centralWidget())->GetItemInfoForm();
    ASSERT_NE(info, nullptr);
    const int before = info->GetList()->GetItemCount();
    const std::string other = AppFile("other-item.mdb");
    fs::copy_file(AppFile("item.mdb"), other);
    tovtest::ExecOnDatabase(other, "INSERT INTO tblITEM (IID, ItemName) VALUES (901, 'Zincum');");
    const std::string question = "Opening a new item database will clear session, items and hold trays. Continue?";
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, question).ExpectOpenFile(other);
        EXPECT_TRUE(frame->OnCommand(40066));
    }
    ASSERT_EQ(info->GetList()->GetItemCount(), before + 1);
    EXPECT_EQ(info->GetList()->GetItemText(before, 0), "Zincum");
    EXPECT_EQ(GetDlgItem<QLabel>(info, CItemInfoForm::IDC_ITEM_COUNT)->text().toStdString(),
              "Item count: " + std::to_string(before + 1));

    // A refused file is read and checked before anything goes: one box says what
    // is wrong and that the database in use stays; the session keeps its traces.
    const std::string notes = AppFile("notes.mdb");
    tovtest::WriteFile(notes, "not a database at all");
    const std::string damaged = AppFile("damaged-item.mdb");
    fs::copy_file(AppFile("item.mdb"), damaged);
    tovtest::DamageDataPages(damaged);
    StoreTrace();
    for (const std::string& refused : {notes, damaged}) {
        SCOPED_TRACE(refused);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, question).ExpectOpenFile(refused).ExpectMessageBox(IDOK);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(frame->OnCommand(40066));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(prompts.Pending(), 0u);
        const auto shown = prompts.Shown();
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[2].Icon(), static_cast<UINT>(MB_ICONERROR));
        const std::string& text = shown[2].text;
        EXPECT_NE(text.find(refused == notes ? "cannot be read as a Tovric item database" : kFileDamagedText),
                  std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 57), "The item database in use stays open; nothing was cleared.");
        EXPECT_EQ(session->GetTraces().GetCount(), 1);
    }
    EXPECT_EQ(items->m_strPath, other);
    EXPECT_TRUE(items->IsValid());
    EXPECT_NE(items->FindItem(901), nullptr);
    EXPECT_EQ(info->GetList()->GetItemCount(), before + 1);
}

// The item data sheet of the first selected item, over the main window.
TEST_F(ProgramWiringTest, ShowItemInfoShowsTheSheetOfTheFirstSelectedItem) {
    tovtest::ExecOnDatabase(AppFile("item.mdb"), "INSERT INTO tblITEM (IID, ItemName) VALUES (7, 'Arnica');");
    struct OneSelected : CItemDisplayModel {
        long selected = 0;
        long GetFirstSelectedItemId() const override { return selected; }
    } items;
    ASSERT_TRUE(items.InitModel(AppFile("item.mdb")));
    for (long selected : {0L, 7L}) {
        items.selected = selected;
        apptest::RecordingCmdUI ui;
        items.OnUpdateShowItemInfo(&ui);
        EXPECT_EQ(ui.enabled, selected != 0);
    }
    std::string title;
    WhenModal([&](QWidget* sheet) {
        title = sheet->windowTitle().toStdString();
        EXPECT_EQ(sheet->parentWidget(), frame);
        EXPECT_FALSE(AreTestKeysEnabled());
        ClickButton(sheet, IDOK);
    });
    items.ShowItemInfo(frame);
    EXPECT_EQ(title, "Arnica");
    items.CloseDatabase(false);
}

// Item testing through the keys and the frame's commands: the stepped item labels
// the stored trace, hidden selections leave the caption empty, and the reset empties
// the grid and disables the steps.
TEST_F(ProgramWiringTest, ItemTestingStepsWithTheKeysAndLabelsTheTrace) {
    CItemDisplayModel* items = app.m_pItemModel;
    std::vector<CItem*> list = MakeItems(3);
    session->m_nTestMode = kItemTestMode;
    ASSERT_TRUE(items->LoadDisplayItems(&list));
    EXPECT_TRUE(frame->IsCommandEnabled(34011));
    EXPECT_TRUE(frame->IsCommandEnabled(40015));
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(frame->GetPaneText(37004), "Item count: 3");
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(frame, &event);
    };
    press(Qt::Key_Up);     // page -> single item, the first row
    press(Qt::Key_Space);  // the next item
    StoreTrace();
    const CMeasurementTrace* trace = session->GetTraces().GetTail();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->m_ItemID, 101);
    EXPECT_EQ(trace->m_ItemString, "Item 1");

    EXPECT_TRUE(frame->OnCommand(40085));  // Hide Selections
    StoreTrace();
    EXPECT_EQ(session->GetTraces().GetTail()->m_ItemString, "");

    EXPECT_TRUE(frame->OnCommand(34012));  // Move Page Right: the whole page again
    EXPECT_EQ(items->GetSelectedCount(), 3);
    EXPECT_FALSE(items->GetHideSelections());
    StoreTrace();
    EXPECT_EQ(session->GetTraces().GetTail()->m_ItemString, "Speed Test");
    EXPECT_EQ(session->GetTraces().GetTail()->m_ItemID, 0);

    EXPECT_TRUE(frame->OnCommand(40005));  // Reset Item Tree
    EXPECT_EQ(items->GetDisplayItemSet().GetCount(), 0);
    EXPECT_FALSE(frame->IsCommandEnabled(34011));
    EXPECT_FALSE(frame->IsCommandEnabled(40005));
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(frame->GetPaneText(37004), "Item count: 0");
}

// The three tray menus as they open: copying the selection and testing a tray
// want selected entries, copying all wants shown entries, item testing or not.
TEST_F(ProgramWiringTest, TheTrayMenusFollowTheShownAndSelectedEntries) {
    CItemDisplayModel* items = app.m_pItemModel;
    CHoldTray* tray = session->m_pHoldTrayList->AddNewHoldTray(session, "Mine", 0);
    ASSERT_NE(tray, nullptr);
    CAddHoldTrayCmd added(session, tray, "Mine", 0);
    added.Execute();
    std::vector<CItem*> list = MakeItems(2);
    const struct {
        const char* name;
        int testMode;
        int shown;        // entries loaded
        bool selectAll;   // else none selected
        bool copySelected, copyAll, testTray;
    } cases[] = {
        {"nothing shown", kItemTestMode, 0, false, false, false, false},
        {"shown, none selected", kItemTestMode, 2, false, false, true, false},
        {"shown and selected", kItemTestMode, 2, true, true, true, true},
        {"selected with item testing off", 0, 2, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->m_nTestMode = c.testMode;
        items->ResetSpeedTest();
        if (c.shown > 0) {
            ASSERT_TRUE(items->LoadDisplayItems(&list));
        }
        if (c.selectAll)
            items->SelectAllItems();
        else
            items->DeselectAll();
        const bool expected[] = {c.copySelected, c.copyAll, c.testTray};
        for (int which = 0; which < 3; ++which) {
            QMenu* menu = frame->GetHoldTrayMenu(which);
            ASSERT_EQ(menu->actions().size(), 1);
            Q_EMIT menu->aboutToShow();
            EXPECT_EQ(menu->actions().front()->isEnabled(), expected[which]) << "menu " << which;
        }
    }
}

// The single-item window through the frame's command and the test key S: a typed
// name becomes an item when the trace is stored, the trace carries the window's
// text, and Ctrl+Z in the window's field undoes the typing, not the session.
TEST_F(ProgramWiringTest, TheSingleItemWindowTurnsATypedNameIntoAnItem) {
    CItemDisplayModel* items = app.m_pItemModel;
    apptest::RecordingObserver heard;
    items->AttachObserver(&heard);
    EXPECT_FALSE(frame->IsCommandEnabled(34014)) << "item testing is off";
    session->m_nTestMode = kItemTestMode;
    EnableTestKeys(true);
    QKeyEvent s(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QApplication::sendEvent(frame, &s);
    auto* window = dynamic_cast<CSingleItemTestFrame*>(items->GetSingleItemWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), frame);
    EXPECT_FALSE(AreTestKeysEnabled());
    EXPECT_TRUE(frame->IsCommandEnabled(34014));
    EXPECT_TRUE(frame->OnCommand(34014));
    EXPECT_EQ(items->GetSingleItemWindow(), window) << "one window";

    QLineEdit* edit = window->GetEntryBar()->GetEdit();
    edit->setFocus();
    const auto type = [edit](std::initializer_list<const char*> keys) {
        for (const char* typed : keys) {
            QKeyEvent key(QEvent::KeyPress, QKeySequence(typed)[0].key(), Qt::NoModifier, typed);
            QApplication::sendEvent(edit, &key);
        }
    };
    // A trace that ends while the name is half typed takes none of it.
    type({"N", "e"});
    StoreTrace();
    ASSERT_EQ(session->GetTraces().GetCount(), 1);
    EXPECT_EQ(session->GetTraces().GetTail()->m_ItemString, "");
    EXPECT_EQ(tovtest::QueryScalar(AppFile("item.mdb"), "SELECT COUNT(*) FROM tblITEM WHERE ItemName = 'Ne';"),
              "0");
    type({"w", "r", "o", "o", "t"});
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    ASSERT_EQ(edit->text(), "Newroot");
    StoreTrace();
    ASSERT_EQ(session->GetTraces().GetCount(), 2);
    EXPECT_EQ(session->GetTraces().GetTail()->m_ItemString, "Newroot");
    EXPECT_EQ(session->GetTraces().GetTail()->m_ItemID, 0);
    EXPECT_EQ(tovtest::QueryScalar(AppFile("item.mdb"), "SELECT COUNT(*) FROM tblITEM WHERE ItemName = 'Newroot';"),
              "1");
    EXPECT_EQ(std::count(heard.seen.begin(), heard.seen.end(), "0x2056"), 1);
    StoreTrace();
    EXPECT_EQ(tovtest::QueryScalar(AppFile("item.mdb"), "SELECT COUNT(*) FROM tblITEM WHERE ItemName = 'Newroot';"),
              "1") << "one item for the name";

    // Ctrl+Z: the field claims it before any shortcut, and takes the typing back.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(edit, &override);
    EXPECT_TRUE(override.isAccepted());
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(edit, &undo);
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(session->GetTraces().GetCount(), 3);

    window->close();
    EXPECT_EQ(items->GetSingleItemWindow(), nullptr);
    EXPECT_TRUE(AreTestKeysEnabled());
    items->DetachObserver(&heard);
}

// The single-item window first opens inside the live chart's top right corner, clear
// of the main window's menus, tool bars and tabs; moved, it opens where it was left.
TEST_F(ProgramWiringTest, TheSingleItemWindowFirstOpensOverTheChartClearOfTheMenusBarsAndTabs) {
    frame->resize(1600, 900);
    frame->show();
    session->TurnOnItemTest(nullptr);
    if (session->m_nTestMode & kPointTestMode) {
        ASSERT_TRUE(frame->OnCommand(CActiveTraceView::ID_POINT_TEST));   // the chart at its widest
    }
    ASSERT_TRUE(tovtest::PassPostedEvents());
    ASSERT_TRUE(frame->OnCommand(34014));
    auto* window = dynamic_cast<CSingleItemTestFrame*>(app.m_pItemModel->GetSingleItemWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    const QRect placed = window->frameGeometry();
    const auto global = [](const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); };
    std::vector<const QWidget*> kept{frame->menuBar()};
    for (const QWidget* bar : frame->findChildren<QToolBar*>())
        kept.push_back(bar);
    for (const QWidget* tabs : frame->findChildren<QTabBar*>())
        kept.push_back(tabs);
    for (const QWidget* widget : kept) {
        if (widget->isVisible() && widget->window() == frame) {
            EXPECT_FALSE(placed.intersects(global(widget))) << widget->metaObject()->className();
        }
    }
    const auto* view = frame->findChild<CActiveTraceView*>();
    ASSERT_NE(view, nullptr);
    const QRect chart = global(view->GetPane(CActiveTraceView::kTraceItemList));
    EXPECT_TRUE(chart.contains(placed.topRight())) << "at the chart's top right";

    window->move(placed.topLeft() + QPoint(-40, 30));
    const QPoint moved = window->pos();
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(frame->OnCommand(34014));
    window = dynamic_cast<CSingleItemTestFrame*>(app.m_pItemModel->GetSingleItemWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->pos(), moved) << "it keeps its place";
    window->close();
}

// The item tree pane's menu: Properties shows the item database's page; Collapse
// reaches the tree through the frame.
TEST_F(ProgramWiringTest, TheItemTreePropertiesShowThePathAndTheItemCount) {
    tovtest::ExecOnDatabase(AppFile("item.mdb"), "INSERT INTO tblITEM (IID, ItemName) VALUES (7, 'Arnica');");
    CItemDisplayModel* items = app.m_pItemModel;
    ASSERT_TRUE(items->InitModel(AppFile("item.mdb")));
    session->TurnOnItemTest(nullptr);
    auto* pane = dynamic_cast<CItemTreePane*>(
        static_cast<CTraceItemTabForm*>(frame->centralWidget())->GetActiveTraceView()->GetPane(
            CActiveTraceView::kItemShortcutBar));
    ASSERT_NE(pane, nullptr);
    std::string title, path, count;
    WhenModal([&](QWidget* sheet) {
        title = sheet->windowTitle().toStdString();
        path = GetDlgItemText(sheet, 3204);
        count = GetDlgItemText(sheet, 3207);
        ClickButton(sheet, IDOK);
    });
    std::unique_ptr<QMenu> menu(pane->GetTreeBar()->CreateContextMenu(nullptr));
    menu->actions().back()->trigger();
    EXPECT_EQ(title, "Item Database Properties");
    EXPECT_EQ(path, AppFile("item.mdb"));
    EXPECT_EQ(count, "1");

    QTreeWidget* tree = pane->GetTreeBar()->GetTree();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    tree->expandAll();
    EXPECT_TRUE(frame->OnCommand(40078));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        EXPECT_FALSE(tree->topLevelItem(0)->child(i)->isExpanded());
}

TEST_F(ProgramWiringTest, OpenArchiveSessionOpensAViewerWindow) {
    EXPECT_TRUE(frame->IsCommandEnabled(40042));
    const int before = CSessionViewerFrame::GetFrameCount();
    EXPECT_TRUE(frame->OnCommand(40042));
    EXPECT_EQ(CSessionViewerFrame::GetFrameCount(), before + 1);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<CSessionViewerFrame*>(window))
            viewer->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CSessionViewerFrame::GetFrameCount(), before);
}

// Print and Print Preview both open the print options of the session in progress
// (viewer 0), whose page shows the session's notes. One test each: each builds the
// report's page.
class PrintOptionsWiringTest : public ProgramWiringTest {
protected:
    void ExpectThePrintOptionsOfTheSessionInProgress(UINT id) {
        CSessionViewerModel* viewer0 = session->FindViewerModel(0);
        ASSERT_NE(viewer0, nullptr);
        session->SetSessionNotes(session->m_TestSession.m_SessionID, "printed notes");
        EXPECT_TRUE(frame->IsCommandEnabled(id));
        const std::string page =
            apptest::PrintOptionsPage(*viewer0, [this, id] { EXPECT_TRUE(frame->OnCommand(id)); });
        EXPECT_NE(page.find("printed notes"), std::string::npos) << page;
    }
};

TEST_F(PrintOptionsWiringTest, PrintOpensThePrintOptionsOfTheSessionInProgress) {
    ExpectThePrintOptionsOfTheSessionInProgress(57607);
}

TEST_F(PrintOptionsWiringTest, PrintPreviewOpensThePrintOptionsOfTheSessionInProgress) {
    ExpectThePrintOptionsOfTheSessionInProgress(57609);
}

TEST_F(ProgramWiringTest, ClearAndNewSessionGoToTheSessionModelWhichReselectsTheProtocolAndUnlinksTheItems) {
    // Clear Session is refused while the probe touches the skin.
    session->AddReading({nullptr, 5000, 0, RC_TRACE_START});
    EXPECT_FALSE(frame->IsCommandEnabled(40029));
    session->AddReading({nullptr, 4000, 5, RC_TRACE_END});
    EXPECT_TRUE(frame->IsCommandEnabled(40029));
    EXPECT_TRUE(frame->IsCommandEnabled(40011));
    ASSERT_EQ(session->GetTraces().GetCount(), 1);

    struct Case {
        UINT id;
        int answer;
        const char* question;
        bool clears;
    };
    const Case cases[] = {
        {40029, IDNO, "Clear all session data?", false},
        {40011, IDCANCEL, kSaveQuestion, false},
        {40029, IDYES, "Clear all session data?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 10 + static_cast<UINT>(c.answer));
        protocol->StepPoint(false);
        protocol->SetItemLink(nullptr, true);
        const long stepped = CurrentPoint();
        ASSERT_NE(stepped, 101);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(c.answer, c.question);
        EXPECT_TRUE(frame->OnCommand(c.id));
        EXPECT_EQ(session->GetTraces().IsEmpty(), c.clears);
        // Clearing selects the protocol again from its first point and switches the
        // item link off.
        EXPECT_EQ(CurrentPoint(), c.clears ? 101 : stepped);
        EXPECT_EQ(protocol->IsItemLinkOn(), !c.clears);
        protocol->SelectProtocol(nullptr, 1);
    }
}

TEST_F(ProgramWiringTest, TheExitCheckAsksTheSessionsSaveQuestionAndCancelSkipsTheBackup) {
    struct Case {
        const char* name;
        int answer;          // to the save question
        bool dialog;         // the save dialog opens (and is cancelled)
        bool reminder;       // the final reminder shows (and is answered OK)
        bool ends;
    };
    const Case cases[] = {
        {"cancel", IDCANCEL, false, false, false},
        {"yes, then cancel in the save dialog", IDYES, true, false, false},
        {"don't save", IDNO, false, true, true},
    };
    StoreTrace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session->IsModified());
        int backups = 0;
        frame->m_runBackup = [&] {
            ++backups;
            return BackupOutcome::Skipped;
        };
        session->StartTrace();
        encoder.calls.clear();
        bool dialogShown = false;
        if (c.dialog)
            WhenModal([&](QWidget* dialog) {
                dialogShown = FindControl(dialog, CSessionSaveDialog::IDC_CLIENT) != nullptr;
                ClickButton(dialog, IDCANCEL);
            });
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(c.answer, kSaveQuestion);
            if (c.reminder)
                prompts.ExpectMessageBox(IDOK, kReminder);
            EXPECT_EQ(frame->close(), c.ends);
        }
        EXPECT_EQ(dialogShown, c.dialog);
        EXPECT_EQ(backups, c.ends ? 1 : 0);
        EXPECT_EQ(frame->isVisible(), !c.ends);
        ASSERT_FALSE(encoder.calls.empty());
        for (const std::string& call : encoder.calls)
            EXPECT_EQ(call, "stop") << "measuring stopped and stays stopped";
    }
    frame->m_runBackup = nullptr;
}

// Notes typed into the main window's Notes tab after the session's save are part of
// the session in progress: File -> Exit stores nothing while its question waits,
// nothing after Cancel, and No drops them with the session.
TEST_F(ProgramWiringTest, ExitStoresTheNotesOfTheSessionInProgressOnlyByItsSave) {
    StoreTrace();
    WhenModal([](QWidget* dialog) {
        SetDlgItemText(dialog, CSessionSaveDialog::IDC_NOTES, "Saved part");
        ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(session->SaveSession(), 1);
    const std::string stored =
        "SELECT Notes FROM tblSessions WHERE SessionID = " + std::to_string(session->m_TestSession.m_SessionID);
    const QList<CNotesEditView*> views = frame->findChildren<CNotesEditView*>();
    ASSERT_EQ(views.size(), 1) << "the main window's Notes tab";
    CNotesEditView* notes = views.front();
    ASSERT_EQ(notes->toPlainText().toStdString(), "Saved part");
    notes->moveCursor(QTextCursor::End);
    tovtest::KeyClicks(notes, " typed after the save");
    ASSERT_TRUE(session->IsModified());
    frame->m_runBackup = [] { return BackupOutcome::Skipped; };
    for (const int answer : {IDCANCEL, IDNO}) {
        SCOPED_TRACE(answer == IDNO ? "No" : "Cancel");
        std::string atTheQuestion = "<not asked>";
        tovtest::ActingPrompter prompts(kSaveQuestion, [&] { atTheQuestion = Scalar(stored); });
        prompts.ExpectMessageBox(answer, kSaveQuestion);
        if (answer == IDNO)
            prompts.ExpectMessageBox(IDOK, kReminder);
        EXPECT_EQ(frame->close(), answer == IDNO);
        EXPECT_EQ(atTheQuestion, "Saved part");
        EXPECT_EQ(Scalar(stored), "Saved part");
    }
    frame->m_runBackup = nullptr;
}

TEST_F(ProgramWiringTest, ProtocolAndImageCommandsReachTheModelWithAndWithoutTheImageForm) {
    CProtocolDatabase& db = *app.m_pProtocolDatabase;
    int backIndex = -1;
    for (int index = 0; index < db.GetImageCount(); ++index)
        if (db.GetImageFromIndex(index)->m_nIID == 2)
            backIndex = index;
    ASSERT_GE(backIndex, 0);
    int lungIndex = -1;
    for (int index = 0; db.GetProtocolFromIndex(index); ++index)
        if (db.GetProtocolFromIndex(index)->m_nSID == 1)
            lungIndex = index;
    ASSERT_GE(lungIndex, 0);
    const UINT lungCommand = 7000 + static_cast<UINT>(lungIndex);

    for (const bool withForm : {true, false}) {
        SCOPED_TRACE(withForm ? "with the image form" : "without the image form");
        if (!withForm) {
            ASSERT_NE(frame->m_pImageForm, nullptr);
            delete frame->centralWidget();
            ASSERT_EQ(frame->m_pImageForm, nullptr);
        }
        protocol->SelectProtocol(nullptr, 2);
        // The protocol menu's entries are the image form's own.
        EXPECT_EQ(frame->OnCommand(lungCommand), withForm);
        if (!withForm)
            protocol->SelectProtocol(nullptr, 1);
        EXPECT_EQ(protocol->GetCurrentProtocolId(), 1);
        EXPECT_EQ(CurrentPoint(), 101);

        EXPECT_TRUE(frame->OnCommand(36013));
        EXPECT_EQ(CurrentPoint(), 103);
        EXPECT_TRUE(frame->OnCommand(36015));
        EXPECT_EQ(CurrentPoint(), 101);
        EXPECT_TRUE(frame->OnCommand(36012));
        EXPECT_TRUE(protocol->IsMeridianWalkActive());
        EXPECT_TRUE(frame->OnCommand(36012));
        EXPECT_FALSE(protocol->IsMeridianWalkActive());
        EXPECT_TRUE(frame->OnCommand(6000 + static_cast<UINT>(backIndex)));
        EXPECT_EQ(protocol->GetCurrentImageId(), 2);

        for (UINT id : {36016u, 36017u, 40061u, 40063u, 40064u})
            EXPECT_TRUE(frame->IsCommandEnabled(id)) << id;
        // Item Link comes with item testing; the protocol and meridian sheet is there.
        EXPECT_FALSE(frame->IsCommandEnabled(36014));
        for (UINT id : {36003u, 36004u, 36006u})
            EXPECT_TRUE(frame->IsCommandEnabled(id)) << id;
        session->m_nTestMode |= kItemTestMode;
        EXPECT_TRUE(frame->IsCommandEnabled(36014));
        session->m_nTestMode &= ~kItemTestMode;
    }
}

}  // namespace
