// The preferences' protocol page and the protocol and meridian selection sheet on
// the fixture database (ProtocolModelFixture.h), run modally with scripted dialogs;
// the selection sheet's "Edit..." runs the protocol editor's stand-in.
#include "app/protocol/PrefsProtocolPage.h"
#include "app/protocol/ProtocolSelectSheet.h"
#include "app/protocol/tests/ProtocolModelFixture.h"

#include "anatomy/TestKeys.h"
#include "store/protocol/ProtocolDatabase.h"
#include "testing/DatabaseFixture.h"
#include "testing/KeyInput.h"
#include "testing/MouseInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"
#include "widgets/ListCtrl.h"

#include <sqlite3.h>

#include <QTreeView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using apptest::ProtocolModelTest;

// Puts the page alone in a sheet, registers the action to run once the sheet is modal, then blocks
// in DoModal and returns its result; the action has to press a closing button or DoModal never
// returns.
int RunPage(CPropertyPage& page, const std::function<void(CPropertySheet&)>& action) {
    CPropertySheet sheet("Tovric Preferences");
    sheet.AddPage(&page);
    tovtest::WhenModal([&](QWidget*) { action(sheet); });
    return sheet.DoModal();
}

// Looks the combo up by control id; the static_cast takes for granted that the control behind that
// id is a QComboBox.
QComboBox* Protocols(CPrefsProtocolPage& page) {
    return static_cast<QComboBox*>(page.GetDlgItem(CPrefsProtocolPage::IDC_PROTOCOLS));
}

using PrefsProtocolPageTest = ProtocolModelTest;

TEST_F(PrefsProtocolPageTest, AStartUpProtocolThatIsGoneShowsTheFirstButKeepsItsId) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    // Load type 2 with an id the fixture database lacks: the page checks "this protocol", lists
    // every protocol and falls back to showing the first one.
    model.m_nProtocolLoadType = 2;
    model.m_nInitialProtocolId = 77;
    CPrefsProtocolPage page(model);
    RunPage(page, [&](CPropertySheet& sheet) {
        EXPECT_TRUE(page.IsDlgButtonChecked(CPrefsProtocolPage::IDC_THIS_PROTOCOL));
        EXPECT_EQ(Protocols(page)->count(), m_database->GetProtocolCount());
        EXPECT_EQ(Protocols(page)->currentIndex(), 0);
        EXPECT_TRUE(Protocols(page)->isEnabled());
        sheet.GetButton(IDOK)->click();
    });
    // OK with the combo untouched writes nothing back, so the missing id 77 survives even though
    // index 0 was on show.
    EXPECT_EQ(model.m_nInitialProtocolId, 77);

    CPrefsProtocolPage again(model);
    RunPage(again, [&](CPropertySheet& sheet) {
        const int index = Protocols(again)->findText("Lung three");
        ASSERT_GE(index, 0);
        Protocols(again)->setCurrentIndex(index);
        // Changing the combo marks the page modified, which is what lets OK store the new choice;
        // "Lung three" is id 4 in the fixture.
        EXPECT_TRUE(again.IsModified());
        sheet.GetButton(IDOK)->click();
    });
    EXPECT_EQ(model.m_nInitialProtocolId, 4);
}

TEST_F(PrefsProtocolPageTest, CancelPutsTheFourSettingsBackAndApplyKeepsThem) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.m_nProtocolLoadType = 1;
    model.m_nInitialProtocolId = 2;
    model.m_nAudioType = 1;
    model.m_strPointWaveFile = "/sounds/old.wav";
    CPrefsProtocolPage page(model);
    RunPage(page, [&](CPropertySheet& sheet) {
        // With load type 1 and audio type 1 the combo and the wave path start disabled; clicking
        // "no protocol" and "wave" then enables the preview button.
        EXPECT_FALSE(Protocols(page)->isEnabled());
        EXPECT_FALSE(page.GetDlgItem(CPrefsProtocolPage::IDC_WAVE_PATH)->isEnabled());
        tovtest::ClickButton(&page, CPrefsProtocolPage::IDC_NO_PROTOCOL);
        tovtest::ClickButton(&page, CPrefsProtocolPage::IDC_WAVE);
        EXPECT_TRUE(page.GetDlgItem(CPrefsProtocolPage::IDC_PREVIEW)->isEnabled());
        page.SetDlgItemText(CPrefsProtocolPage::IDC_WAVE_PATH, "/sounds/new.wav");
        sheet.GetButton(ID_APPLY_NOW)->click();
        // Apply writes at once while the sheet stays open: "no protocol" is stored as load type 0
        // and "wave" as audio type 2.
        EXPECT_EQ(model.m_nProtocolLoadType, 0);
        EXPECT_EQ(model.m_nAudioType, 2);
        EXPECT_EQ(model.m_strPointWaveFile, "/sounds/new.wav");
        // The beep choice made after Apply is never applied, so Cancel drops it.
        tovtest::ClickButton(&page, CPrefsProtocolPage::IDC_BEEP);
        sheet.GetButton(IDCANCEL)->click();
    });
    // Cancel goes back to what Apply stored.
    EXPECT_EQ(model.m_nProtocolLoadType, 0);
    EXPECT_EQ(model.m_nAudioType, 2);
    EXPECT_EQ(model.m_strPointWaveFile, "/sounds/new.wav");
    // The protocol id was not touched on the page, so its starting value 2 stays.
    EXPECT_EQ(model.m_nInitialProtocolId, 2);
}

TEST_F(PrefsProtocolPageTest, PreviewPlaysTheWaveFileAndNothingForAnEmptyPath) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.m_nAudioType = 2;
    model.m_strPointWaveFile.clear();
    CPrefsProtocolPage page(model);
    std::vector<std::string> played;
    // The hook records each path instead of playing sound, so the test can see exactly what
    // preview played.
    page.m_playWave = [&](const std::string& path) { played.push_back(path); };
    tovtest::ScriptedPrompter prompts;
    RunPage(page, [&](CPropertySheet& sheet) {
        tovtest::ClickButton(&page, CPrefsProtocolPage::IDC_PREVIEW);
        // With an empty path, preview plays nothing and shows no prompt, which the single prompt
        // counted afterwards confirms.
        EXPECT_TRUE(played.empty());
        // The answer to the open-file dialog is scripted before the click because the dialog opens
        // inside the click.
        prompts.ExpectOpenFile("/sounds/point.wav");
        tovtest::ClickButton(&page, CPrefsProtocolPage::IDC_BROWSE);
        EXPECT_EQ(page.GetDlgItemText(CPrefsProtocolPage::IDC_WAVE_PATH), "/sounds/point.wav");
        tovtest::ClickButton(&page, CPrefsProtocolPage::IDC_PREVIEW);
        sheet.GetButton(IDOK)->click();
    });
    EXPECT_EQ(played, std::vector<std::string>{"/sounds/point.wav"});
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, "Select Audio File");
    // The filter uses the '|'-separated form, description then pattern, ended by a double bar.
    EXPECT_EQ(prompts.Shown()[0].filter, "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*||");
    EXPECT_EQ(model.m_strPointWaveFile, "/sounds/point.wav");
}

// --- the selection sheet ---

std::vector<long> RowPids(const CListCtrl* list) {
    // Each row's item data is read as a pointer to a CAnatomyPoint, so every row must carry one;
    // the ids come out in display order.
    std::vector<long> pids;
    for (int row = 0; row < list->GetItemCount(); ++row)
        pids.push_back(reinterpret_cast<const CAnatomyPoint*>(list->GetItemData(row))->GetId());
    return pids;
}

void SetCheck(CListCtrl* list, int row, bool checked) {
    // State image index 2 is the checked box and 1 the unchecked one; the mask limits the change
    // to the check state, leaving selection as it is.
    list->SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
}

// Opens the fixture database through Start and runs the selection sheet modally; Start must come
// before Run, since Run uses m_model.
class ProtocolSheetTest : public ProtocolModelTest {
protected:
    // Runs the sheet at the protocol or the meridian page; the action closes it.
    void Run(bool meridianPage, const std::function<void(CProtocolSelectSheet&)>& action) {
        // The handler is set up before ShowProtocolSheet because that call blocks in the sheet's
        // modal loop; it checks the test keys are off while the sheet is up, runs the action, then
        // presses OK to end the loop.
        tovtest::WhenModal([&](QWidget* modal) {
            auto* sheet = dynamic_cast<CProtocolSelectSheet*>(modal);
            ASSERT_NE(sheet, nullptr);
            EXPECT_FALSE(AreTestKeysEnabled());
            action(*sheet);
            sheet->GetButton(IDOK)->click();
        });
        ShowProtocolSheet(*m_model, meridianPage, nullptr);
    }
    // moreSql is handed to OpenDatabase, letting a test change the fixture rows before the model
    // is built from them.
    void Start(const std::string& moreSql = {}) {
        OpenDatabase(moreSql);
        m_model = &NewModel();
    }
    CProtocolModel* m_model = nullptr;
};

TEST_F(ProtocolSheetTest, CheckingASecondProtocolUnchecksTheFirstAndListsItsPointsInOrder) {
    // A step naming no point of the database is passed over.
    Start("INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (4, 999, 3);");
    // Protocol 1 is made current before opening so the sheet starts with its row checked.
    m_model->SelectProtocol(nullptr, 1);
    Run(false, [&](CProtocolSelectSheet& sheet) {
        CProtocolSelectPage& page = sheet.m_protocolPage;
        CListCtrl* list = page.GetUpperList();
        const int lung = page.FindUpperRow(1);
        const int three = page.FindUpperRow(4);
        EXPECT_TRUE(page.IsRowChecked(lung));
        EXPECT_EQ(page.GetNameText(), "Lung");
        // The current protocol's row is selected and its points show at once.
        EXPECT_EQ(list->GetItemState(lung, LVIS_SELECTED), LVIS_SELECTED);
        // Points follow the protocol's step order.
        EXPECT_EQ(RowPids(page.GetPointList()), (std::vector<long>{101, 103, 105}));
        ASSERT_NE(m_model->GetSelectedPoint(), nullptr);
        const int selected = page.GetPointList()->GetNextItem(-1, LVNI_SELECTED);
        ASSERT_GE(selected, 0);
        EXPECT_EQ(RowPids(page.GetPointList())[static_cast<std::size_t>(selected)],
                  m_model->GetSelectedPoint()->GetId());
        // Checking another row switches the current protocol at once and unchecks the old row, so
        // at most one row stays checked.
        SetCheck(list, three, true);
        EXPECT_EQ(m_model->GetCurrentProtocolId(), 4);
        EXPECT_FALSE(page.IsRowChecked(lung));
        EXPECT_TRUE(page.IsRowChecked(three));
        EXPECT_EQ(page.GetNameText(), "Lung three");
        // Protocol 4's steps run 104, 101, 102; the added step naming point 999 gets no row.
        EXPECT_EQ(RowPids(page.GetPointList()), (std::vector<long>{104, 101, 102}));
        // Selecting a point row selects the point.
        page.GetPointList()->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        ASSERT_NE(m_model->GetSelectedPoint(), nullptr);
        EXPECT_EQ(m_model->GetSelectedPoint()->GetId(), 101);
        // Unchecking does nothing.
        SetCheck(list, three, false);
        // Unchecking the checked row leaves protocol 4 current; the page never drops to no
        // protocol this way.
        EXPECT_EQ(m_model->GetCurrentProtocolId(), 4);
    });
}

TEST_F(ProtocolSheetTest, WithoutProtocolsTheListIsEmptyAndNoneIsSelected) {
    // Steps are deleted before protocols, leaving no protocol at all; the name label then shows
    // its placeholder.
    Start("DELETE FROM tblSeqDescr; DELETE FROM tblSeq;");
    Run(false, [&](CProtocolSelectSheet& sheet) {
        EXPECT_EQ(sheet.m_protocolPage.GetUpperList()->GetItemCount(), 0);
        EXPECT_EQ(sheet.m_protocolPage.GetNameText(), "-- none selected --");
    });
}

TEST_F(ProtocolSheetTest, UncheckingTheHighlightedMeridianTakesTheHighlightAway) {
    Start();
    // Meridian 1 is highlighted before opening, and the sheet opens on the meridian page, index 1.
    m_model->SelectMeridian(nullptr, 1, true);
    Run(true, [&](CProtocolSelectSheet& sheet) {
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        CMeridianSelectPage& page = sheet.m_meridianPage;
        const int lung = page.FindUpperRow(1);
        EXPECT_TRUE(page.IsRowChecked(lung));
        EXPECT_EQ(page.GetNameText(), "Lung");
        page.GetUpperList()->SetItemState(lung, LVIS_SELECTED, LVIS_SELECTED);
        // Selecting the meridian row fills the point list with its four points; column 1 shows
        // each point's sequence order.
        EXPECT_EQ(page.GetPointList()->GetItemCount(), 4);
        const auto* first = reinterpret_cast<const CAnatomyPoint*>(page.GetPointList()->GetItemData(0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(page.GetPointList()->GetItemText(0, 1), std::to_string(first->m_nSeqOrder));
        // Unchecking the highlighted meridian clears both the model's highlight and the name
        // label.
        SetCheck(page.GetUpperList(), lung, false);
        EXPECT_EQ(m_model->GetHighlightedMeridian(), nullptr);
        EXPECT_EQ(page.GetNameText(), "-- none selected --");
        // Another one, then "Select None".
        const int intestine = page.FindUpperRow(2);
        SetCheck(page.GetUpperList(), intestine, true);
        ASSERT_NE(m_model->GetHighlightedMeridian(), nullptr);
        EXPECT_EQ(m_model->GetHighlightedMeridian()->GetId(), 2);
        EXPECT_EQ(page.GetNameText(), "Large Intestine");
        // "Select None" clears the highlight, the check and the name label together.
        tovtest::ClickButton(&page, CMeridianSelectPage::IDC_SELECT_NONE);
        EXPECT_EQ(m_model->GetHighlightedMeridian(), nullptr);
        EXPECT_FALSE(page.IsRowChecked(intestine));
        EXPECT_EQ(page.GetNameText(), "-- none selected --");
    });
}

TEST_F(ProtocolSheetTest, OpeningTheSheetShowsTheProtocolsAnotherProgramAddedOrDeleted) {
    Start();
    m_model->SelectProtocol(nullptr, 2);
    Run(false, [](CProtocolSelectSheet&) {});   // the list has been read once
    // Tovroute, running on its own, adds one protocol and deletes the current one.
    tovtest::ExecOnDatabase(DatabasePath(), "INSERT INTO tblSeq (SID, SeqName) VALUES (9, 'Nine');"
                                            "DELETE FROM tblSeqDescr WHERE SID = 2; DELETE FROM tblSeq WHERE SID = 2;");
    // The change went through a separate connection to the file, so the model only learns of it
    // when it reads the list again on the next opening.
    tovtest::ScriptedPrompter prompts;
    // Protocol 2 is 'IT'S' in the fixture; on reopening, the model finds its current protocol
    // gone, says so once and falls back to the list's first entry, 'Lung'.
    prompts.ExpectMessageBox(IDOK, "Another program deleted the protocol 'IT'S' since it was shown here, so the "
                                   "first protocol of the list, 'Lung', is current now.");
    Run(false, [&](CProtocolSelectSheet& sheet) {
        CProtocolSelectPage& page = sheet.m_protocolPage;
        EXPECT_GE(page.FindUpperRow(9), 0);
        EXPECT_LT(page.FindUpperRow(2), 0);
        ASSERT_NE(m_model->GetCurrentProtocol(), nullptr);
        EXPECT_NE(m_model->GetCurrentProtocolId(), 2);
        EXPECT_TRUE(page.IsRowChecked(page.FindUpperRow(m_model->GetCurrentProtocolId())));
        // The current protocol is the very object the database now holds for that id, not one left
        // over from the earlier read.
        EXPECT_EQ(m_database->GetProtocolFromId(m_model->GetCurrentProtocolId()), m_model->GetCurrentProtocol());
    });
}

// A read of the list that the file refuses (another program holds it) is no
// deletion: the current protocol stays, and the next look reads the list.
TEST_F(ProtocolSheetTest, AListReadTheFileRefusedSaysNoProtocolWasDeleted) {
    Start();
    m_model->SelectProtocol(nullptr, 2);
    // This first read fixes the list that later reads are compared with.
    m_model->RefreshProtocolList();
    tovtest::ExecOnDatabase(DatabasePath(), "INSERT INTO tblSeq (SID, SeqName) VALUES (9, 'Nine');");
    // The lock is not waited for as long as the program does.
    sqlite3_busy_timeout(m_database->m_dataSource.Connection()->Handle(), 50);
    sqlite3* other = nullptr;
    // A second connection takes an exclusive lock, so the model's read of the list fails as busy.
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        tovtest::ScriptedPrompter prompts;
        // One message is expected for the refused read, and none of the shown texts may speak of a
        // deletion.
        prompts.ExpectMessageBox(IDOK);   // the read refused
        m_model->RefreshProtocolList();
        for (const tovtest::ShownPrompt& shown : prompts.Shown())
            EXPECT_EQ(shown.text.find("deleted"), std::string::npos) << shown.text;
    }
    // Ending the transaction and closing the second connection frees the file for the next read.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_NE(m_model->GetCurrentProtocol(), nullptr);
    EXPECT_EQ(m_model->GetCurrentProtocolId(), 2);
    // After the refused read, protocol 2 stays current and is the same object the database holds.
    EXPECT_EQ(m_database->GetProtocolFromId(2), m_model->GetCurrentProtocol());
    m_model->RefreshProtocolList();
    // Protocol 9, added before the lock, only appears once a read succeeds.
    EXPECT_NE(m_database->GetProtocolFromId(9), nullptr) << "read at the next look";
    EXPECT_EQ(m_model->GetCurrentProtocolId(), 2);
}

// Tovroute, running on its own, changes the protocols while the sheet is open: the
// check goes by what the file holds when it is given.
TEST_F(ProtocolSheetTest, AProtocolAnotherProgramDeletedWhileTheSheetIsOpenIsRefusedInWordsAndNothingSwitches) {
    Start();
    m_model->SelectProtocol(nullptr, 1);
    tovtest::ScriptedPrompter prompts;
    // Clicks the name cell 4 pixels inside its right edge, vertically centred, to select the row,
    // then presses space in the view to check it, going through the view's own event handling.
    const auto checkRow = [](CSelectPageBase& page, long id) {
        // A click on the row's name selects it; the space bar checks it.
        auto* view = page.GetUpperList()->findChild<QTreeView*>();   // the report view
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        const int row = page.FindUpperRow(id);
        ASSERT_GE(row, 0);
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        tovtest::MouseClick(view->viewport(), QPoint(cell.right() - 4, cell.center().y()));
        ASSERT_EQ(page.GetUpperList()->GetItemState(row, LVIS_SELECTED), LVIS_SELECTED);
        tovtest::KeyClick(view, Qt::Key_Space, QStringLiteral(" "));
    };
    Run(false, [&](CProtocolSelectSheet& sheet) {
        CProtocolSelectPage& page = sheet.m_protocolPage;
        // Protocol 4 is deleted and protocol 3 renamed from outside while the sheet is open; the
        // check on row 4 then meets the file's current contents.
        tovtest::ExecOnDatabase(DatabasePath(), "DELETE FROM tblSeqDescr WHERE SID = 4; DELETE FROM tblSeq WHERE SID = 4;"
                                                "UPDATE tblSeq SET SeqName = 'Void' WHERE SID = 3;");
        // The message is scripted before checkRow because it appears during the key press.
        prompts.ExpectMessageBox(IDOK, "Another program deleted the protocol 'Lung three' since it was shown here, "
                                       "so it was not selected.");
        checkRow(page, 4);
        EXPECT_EQ(prompts.Shown().size(), 1u);
        // The refused choice leaves the model on protocol 1 while the page re-reads the list: row
        // 4 is gone, row 3 shows its new name, and Lung's check, name and points remain.
        EXPECT_EQ(m_model->GetCurrentProtocolId(), 1) << "the main window stays on its protocol";
        EXPECT_LT(page.FindUpperRow(4), 0);
        EXPECT_EQ(page.GetUpperList()->GetItemText(page.FindUpperRow(3), 0), "Void");
        EXPECT_TRUE(page.IsRowChecked(page.FindUpperRow(1)));
        EXPECT_FALSE(page.IsRowChecked(page.FindUpperRow(3)));
        EXPECT_EQ(page.GetNameText(), "Lung");
        EXPECT_EQ(RowPids(page.GetPointList()), (std::vector<long>{101, 103, 105}));
        // A protocol renamed meanwhile is chosen under its new name.
        tovtest::ExecOnDatabase(DatabasePath(), "UPDATE tblSeq SET SeqName = 'IT IS' WHERE SID = 2;");
        // A rename made while the sheet is open is read when the row is checked, so the new name
        // shows and the protocol's points 104 and 102 are listed.
        checkRow(page, 2);
        EXPECT_EQ(m_model->GetCurrentProtocolId(), 2);
        EXPECT_EQ(page.GetNameText(), "IT IS");
        EXPECT_TRUE(page.IsRowChecked(page.FindUpperRow(2)));
        EXPECT_EQ(RowPids(page.GetPointList()), (std::vector<long>{104, 102}));
    });
    // Neither the rename nor closing the sheet added a message.
    EXPECT_EQ(prompts.Shown().size(), 1u);
    // Opened again, nothing changed meanwhile: the main window keeps its protocol.
    Run(false, [&](CProtocolSelectSheet& sheet) {
        // Reopening with nothing changed since keeps protocol 2 and shows its new name without a
        // message.
        EXPECT_EQ(sheet.m_protocolPage.GetNameText(), "IT IS");
        EXPECT_EQ(m_model->GetCurrentProtocolId(), 2);
    });
    EXPECT_EQ(m_model->GetCurrentProtocolId(), 2);
    EXPECT_EQ(prompts.Shown().size(), 1u);
}

TEST_F(ProtocolSheetTest, EditRunsTheEditorAndFillsTheListAgain) {
    Start();
    // The folder name holds a blank, so the launch has to keep the path in one piece.
    const std::string programFolder = Root() + "/program folder/";
    std::filesystem::create_directories(programFolder);
    setenv("TOVRIC_PROGRAM_FOLDER", programFolder.c_str(), 1);
    // The script execs the program whose path FAKE_TOVROUTE holds, passing its arguments through
    // unchanged; owner_all then makes it executable.
    tovtest::WriteFile(programFolder + "Tovroute", std::string("#!/bin/sh\nexec \"") + FAKE_TOVROUTE + "\" \"$@\"\n");
    std::filesystem::permissions(programFolder + "Tovroute", std::filesystem::perms::owner_all);
    m_model->SelectProtocol(nullptr, 2);
    Run(false, [&](CProtocolSelectSheet& sheet) {
        CProtocolSelectPage& page = sheet.m_protocolPage;
        const int rows = page.GetUpperList()->GetItemCount();
        // The editor adds a protocol.
        tovtest::ExecOnDatabase(DatabasePath(), "INSERT INTO tblSeq (SID, SeqName) VALUES (9, 'Nine');");
        // Edit runs the editor and fills the list again once it returns; the insert just before
        // plays the part of what the editor changed.
        tovtest::ClickButton(&page, CProtocolSelectPage::IDC_EDIT);
        // The arguments file holds the current protocol id, 2, followed by a newline.
        EXPECT_EQ(tovtest::ReadFile(AppFile("tovroute-arguments")), "2\n");
        EXPECT_EQ(page.GetUpperList()->GetItemCount(), rows + 1);
        EXPECT_GE(page.FindUpperRow(9), 0);
        // The re-read list keeps protocol 2 checked.
        EXPECT_TRUE(page.IsRowChecked(page.FindUpperRow(2)));
    });
    // Cleared so no later test launches from this folder.
    unsetenv("TOVRIC_PROGRAM_FOLDER");
}

}  // namespace
