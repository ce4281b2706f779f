// The preferences through the main frame's command 32800, with the whole program
// object against the fake encoder server: the sheet opens at the encoder page with
// the test keys off, pages never shown hear nothing, OK writes the settings to the
// ini file and every view redraws; and a new user's changes kept over a restart.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/TestKeys.h"
#include "app/items/FilterBar.h"
#include "app/items/HoldTrayList.h"
#include "app/items/ItemDisplayModel.h"
#include "app/protocol/PrefsProtocolPage.h"
#include "app/protocol/ProtocolModel.h"
#include "app/shell/MainFrame.h"
#include "app/shell/PreferencesSheet.h"
#include "platform/base/AppFolder.h"
#include "platform/profile/PrivateProfile.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <functional>

namespace {

// Each test gets the protocol fixture database plus a protocol 'Four' (SID 4). TearDown switches
// the test keys off and resets the protocol model's program state, so nothing carries over to the
// next test.
class PreferencesTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ResetProtocolModelProgramState();
        // Protocol 4 holds a single point, PID 104, at order 0. The restart test picks this
        // protocol as the start-up protocol.
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), tovtest::ProtocolFixtureRows() +
                                                             "INSERT INTO tblSeq (SID, SeqName) VALUES (4, 'Four');"
                                                             "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) "
                                                             "VALUES (4, 104, 0);");
        // Stores a 320x240 pattern picture for each of the ids 1 to 4.
        for (long iid : {1, 2, 3, 4})
            tovtest::StorePatternPicture(AppFile("protocol.mdb"), iid, 320, 240);
    }
    void TearDown() override {
        EnableTestKeys(false);
        ResetProtocolModelProgramState();
        AppTest::TearDown();
    }
    // Runs command 32800 with `action` on the open sheet; the action ends it.
    void RunPreferences(apptest::TestApp& app, const std::function<void(CPreferencesSheet&)>& action) {
        // The action is registered before OnCommand because the modal sheet runs inside OnCommand.
        // OnCommand only returns once the action has closed the sheet.
        tovtest::WhenModal([&](QWidget* modal) {
            auto* sheet = dynamic_cast<CPreferencesSheet*>(modal);
            // An ASSERT inside the lambda only leaves the lambda. A wrong modal therefore fails
            // the test, but the action never runs.
            ASSERT_NE(sheet, nullptr);
            action(*sheet);
        });
        EXPECT_TRUE(app.GetMainFrame()->OnCommand(32800));
    }
    std::string Ini(const std::string& section, const std::string& key) const {
        // The "<missing>" default makes an absent key show clearly in a failure, instead of as an
        // empty string.
        return GetPrivateProfileString(section, key, "<missing>", GetIniFilePath());
    }
};

TEST_F(PreferencesTest, OpensAtTheEncoderPageAndOkWritesTheSettingsForEveryViewToRedraw) {
    apptest::TestApp app;
    ASSERT_TRUE(app.InitInstance());
    // The encoder search has to finish first, so that the encoder page already shows the found
    // model "ZR-USB".
    apptest::WaitForEncoderSearch(app);
    CSessionModel& session = *app.m_pSessionModel;
    // The clinic name is set on the model directly, without any page. OK must still write it,
    // which shows that every setting is written from the model.
    session.m_ClinicInfo.m_strClinicName = "Kept Clinic";
    // Clearing the list means back() later shows only what the sheet caused.
    app.sessionObserver.seen.clear();
    RunPreferences(app, [&](CPreferencesSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle().toStdString(), "Tovric Preferences");
        EXPECT_EQ(sheet.GetPageCount(), 14);
        EXPECT_EQ(sheet.GetActiveIndex(), CPreferencesSheet::kOstrandPage);
        EXPECT_EQ(sheet.GetActivePage()->GetCaption(), "Ostrand");
        EXPECT_EQ(sheet.m_ostrandPage.GetDlgItemText(CPrefsOstrandPage::IDC_MODEL), "ZR-USB");
        EXPECT_FALSE(AreTestKeysEnabled());
        EXPECT_EQ(app.GetMainFrame()->m_bPrefsOpen, 1);
        ASSERT_TRUE(sheet.SetActivePage(5));
        sheet.m_traceOptions1Page.GetSlider(1)->setValue(42);
        // Moving the slider changes the session model at once, before OK is pressed.
        EXPECT_EQ(session.m_nTraceTimeActive, 42);
        sheet.GetButton(IDOK)->click();
        // Only the two pages shown were set up and heard OK.
        for (int index = 0; index < sheet.GetPageCount(); ++index)
            EXPECT_EQ(sheet.GetPage(index)->IsCreated(), index == 5 || index == 8) << index;
    });
    EXPECT_EQ(app.GetMainFrame()->m_bPrefsOpen, 0);
    EXPECT_TRUE(AreTestKeysEnabled());
    EXPECT_EQ(session.m_ClinicInfo.m_strClinicName, "Kept Clinic");
    ASSERT_FALSE(app.sessionObserver.seen.empty());
    EXPECT_EQ(app.sessionObserver.seen.back(), "refresh");
    // The file holds every setting as the model has it.
    EXPECT_EQ(Ini("Session", "TraceTimeActive"), "42");
    EXPECT_EQ(Ini("Clinic", "Clinic"), "Kept Clinic");
    // Writing the settings again from the model gives byte-identical output. That proves OK had
    // already stored every value exactly as the model holds it.
    const std::string written = tovtest::ReadFile(GetIniFilePath());
    ASSERT_EQ(session.WriteSettings(), 1);
    EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()), written);
    app.ExitInstance();
}

TEST_F(PreferencesTest, CancelWritesNothingAndPutsTheTraceTimeBack) {
    apptest::TestApp app;
    ASSERT_TRUE(app.InitInstance());
    apptest::WaitForEncoderSearch(app);
    CSessionModel& session = *app.m_pSessionModel;
    // The trace time and the file bytes are saved so Cancel can be checked against them.
    const int traceTime = session.m_nTraceTimeActive;
    const std::string before = tovtest::ReadFile(GetIniFilePath());
    app.sessionObserver.seen.clear();
    RunPreferences(app, [&](CPreferencesSheet& sheet) {
        ASSERT_TRUE(sheet.SetActivePage(5));
        // The slider changes the model live, so Cancel has to put the old value back.
        sheet.m_traceOptions1Page.GetSlider(1)->setValue(traceTime + 5);
        sheet.GetButton(IDCANCEL)->click();
    });
    EXPECT_EQ(session.m_nTraceTimeActive, traceTime);
    EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()), before);
    ASSERT_FALSE(app.sessionObserver.seen.empty());
    // Cancel also ends with a "refresh" notification to the session observers.
    EXPECT_EQ(app.sessionObserver.seen.back(), "refresh");
    app.ExitInstance();
}

TEST_F(PreferencesTest, ANewUsersColoursTraceTimeAndStartUpProtocolAreKeptOverARestart) {
    constexpr COLORREF kTrace = 0x123456;
    {
        apptest::TestApp app;
        ASSERT_TRUE(app.InitInstance());
        apptest::WaitForEncoderSearch(app);
        tovtest::ScriptedPrompter prompts;
        RunPreferences(app, [&](CPreferencesSheet& sheet) {
            ASSERT_TRUE(sheet.SetActivePage(1));
            // The prompter is primed before clicking well 3020, because the click opens the colour
            // prompt and the prompter answers it with kTrace.
            prompts.ExpectColor(kTrace);
            sheet.m_colorsPage.GetWell(3020)->click();
            ASSERT_TRUE(sheet.SetActivePage(5));
            sheet.m_traceOptions1Page.GetSlider(1)->setValue(33);
            ASSERT_TRUE(sheet.SetActivePage(9));
            auto* page = dynamic_cast<CPrefsProtocolPage*>(sheet.GetActivePage());
            ASSERT_NE(page, nullptr);
            // Choosing "this protocol" and then "Four" sets protocol 4 as the start-up protocol.
            tovtest::ClickButton(page, CPrefsProtocolPage::IDC_THIS_PROTOCOL);
            auto* protocols = static_cast<QComboBox*>(page->GetDlgItem(CPrefsProtocolPage::IDC_PROTOCOLS));
            protocols->setCurrentIndex(protocols->findText("Four"));
            sheet.GetButton(IDOK)->click();
        });
        EXPECT_EQ(app.m_pSessionModel->m_MainTraceSettings.m_crTrace, kTrace);
        // ExitInstance returns 0 on a normal exit.
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    // The reset makes the second program object read the protocol settings from the ini file, not
    // from state the first one left behind.
    ResetProtocolModelProgramState();
    apptest::TestApp again;
    ASSERT_TRUE(again.InitInstance());
    EXPECT_EQ(again.m_pSessionModel->m_MainTraceSettings.m_crTrace, kTrace);
    EXPECT_EQ(again.m_pSessionModel->m_nTraceTimeActive, 33);
    ASSERT_NE(again.m_pProtocolModel, nullptr);
    // The current protocol being 4 shows that start-up actually loaded the chosen protocol, not
    // just stored its id.
    EXPECT_EQ(again.m_pProtocolModel->m_nProtocolLoadType, 2);
    EXPECT_EQ(again.m_pProtocolModel->m_nInitialProtocolId, 4);
    EXPECT_EQ(again.m_pProtocolModel->GetCurrentProtocolId(), 4);
    again.ExitInstance();
}

// Item testing on, with its panes (filters, hold trays), the single-item window and
// a session viewer open: each way out of the preferences ends in a notification
// without a command, which every one of them takes as "refresh all".
class ItemTestPreferencesTest : public PreferencesTest {
protected:
    void SetUp() override {
        PreferencesTest::SetUp();
        tovtest::ExecOnDatabase(AppFile("session.mdb"),
                                "INSERT INTO tblHoldTrays (DisplayName, DisplayOrder, IsBuiltIn) "
                                "VALUES ('Tray A', 0, 1), ('Tray B', 1, 0);"
                                "INSERT INTO tblMitigatingFilters (DisplayName, DisplayOrder) "
                                "VALUES ('Filter One', 0), ('Filter Two', 1);"
                                "INSERT INTO tblPatients (FirstName, LastName) VALUES ('Anna', 'Berg');");
        ASSERT_TRUE(app.InitInstance());
        apptest::WaitForEncoderSearch(app);
        CMainFrame* frame = app.GetMainFrame();
        // Command 40006 turns item-test mode on, which creates the filter bar and the hold-tray
        // panes.
        ASSERT_TRUE(frame->OnCommand(40006));   // View / Item Test
        ASSERT_TRUE(app.m_pSessionModel->m_nTestMode & kItemTestMode);
        ASSERT_NE(frame->findChild<CFilterOutlookWnd*>(), nullptr) << "the item-test panes are made";
        ASSERT_EQ(frame->findChildren<CItemHoldListCtrl*>().size(), 2);
        app.m_pItemModel->ShowSingleItemWindow();
        ASSERT_NE(app.m_pItemModel->GetSingleItemWindow(), nullptr);
        app.m_pSessionModel->OpenSessionViewer();
        // Running the posted events lets the panes, the single-item window and the session viewer
        // finish opening before each test starts.
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    void TearDown() override {
        // The app has to exit before the base TearDown switches the test keys off and resets the
        // protocol state.
        app.ExitInstance();
        PreferencesTest::TearDown();
    }
    apptest::TestApp app;
};

// Three sheets run in a row: OK, Cancel, then OK after picking a colour. All of them go through
// the same open panes.
TEST_F(ItemTestPreferencesTest, OkCancelAndAPickedColourRefreshEveryViewWithoutACrash) {
    constexpr COLORREF kPicked = 0x00AA33;
    tovtest::ScriptedPrompter prompts;
    RunPreferences(app, [](CPreferencesSheet& sheet) { sheet.GetButton(IDOK)->click(); });
    RunPreferences(app, [](CPreferencesSheet& sheet) { sheet.GetButton(IDCANCEL)->click(); });
    RunPreferences(app, [&](CPreferencesSheet& sheet) {
        ASSERT_TRUE(sheet.SetActivePage(1));
        prompts.ExpectColor(kPicked);
        sheet.m_colorsPage.GetWell(3020)->click();   // the views take the colour at once
        EXPECT_EQ(app.m_pSessionModel->m_MainTraceSettings.m_crTrace, kPicked);
        sheet.GetButton(IDOK)->click();
    });
    // After the posted events have run, the picked colour is still set and the last notification
    // is "refresh".
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(app.m_pSessionModel->m_MainTraceSettings.m_crTrace, kPicked);
    EXPECT_EQ(app.sessionObserver.seen.back(), "refresh");
}

TEST_F(ItemTestPreferencesTest, EveryObserverOfTheModelsTakesANotificationWithoutACommand) {
    CSessionModel& session = *app.m_pSessionModel;
    // The filter selection too, with its check list open.
    bool listed = false;
    // The notification is sent while the filter dialog's check list is open. This shows that a
    // notification with no command is handled during that modal.
    tovtest::WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CFilterSelectDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        listed = true;
        session.NotifyObservers(nullptr, nullptr);
        tovtest::ClickButton(dialog, IDCANCEL);
    });
    // SelectFilters(nullptr) opens the dialog and returns once the action has cancelled it.
    session.SelectFilters(nullptr);
    EXPECT_TRUE(listed);
    // Each model must have at least one observer, and each must get through a notification with no
    // command plus its posted events.
    for (MvcModel* model : std::initializer_list<MvcModel*>{&session, app.m_pItemModel, app.m_pProtocolModel}) {
        ASSERT_NE(model, nullptr);
        ASSERT_GT(model->GetObserverCount(), 0u);
        model->NotifyObservers(nullptr, nullptr);
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    // A filter marked behind the bar's back shows after "refresh all".
    CTestFilter* filter = session.m_pFilterList->GetHead();
    ASSERT_NE(filter, nullptr);
    filter->m_bActive = 1;
    session.NotifyObservers(nullptr, nullptr);
    CFilterOutlookWnd* bar = app.GetMainFrame()->findChild<CFilterOutlookWnd*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetList()->GetItemCount(), 1);
    EXPECT_EQ(bar->GetList()->GetItemText(0, 0), filter->m_DisplayName);
}

}  // namespace
