// The item data sheet: what it shows of an item, its notes as rich or plain text,
// its sound on the installed device, its web link through the opener, and its
// window placement in the host program's profile.
#include "store/itemdlg/RemedyViewDlg.h"

#include "platform/base/Strings.h"
#include "platform/media/RecordingAudioDevice.h"
#include "platform/media/SndPlaySound.h"
#include "platform/media/tests/WaveFixture.h"
#include "platform/profile/AppProfile.h"
#include "store/item/tests/ItemTestSupport.h"
#include "store/itemdlg/DialogPlacement.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/HyperLink.h"
#include "widgets/SXButton.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTextCursor>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Every test runs against a profile under this registry key and profile name, so the placement
// test reads and writes its own values, and the items made by MakeItems(5) are in the store.
class RemedyViewDlgTest : public itemtest::ItemStoreTest {
protected:
    void SetUp() override {
        ItemStoreTest::SetUp();
        AfxGetProfile().SetRegistryKey("Quillmar\\Tovric 4.0");
        AfxGetProfile().SetProfileName("Tovric");
        MakeItems(5);
    }
    void TearDown() override {
        // Stops any sound still playing so that it does not outlive the test's audio device.
        sndPlaySound(nullptr, 0);
        // Cleared so the next test starts without this test's profile.
        AfxGetProfile().SetRegistryKey("");
        AfxGetProfile().SetProfileName("");
        ItemStoreTest::TearDown();
    }

    // The ASSERT only returns from Open itself, so a failed open is reported but the calling test
    // goes on.
    void Open() { ASSERT_EQ(OpenQuietly(m_db), S_OK); }

    static std::string Text(QWidget* dialog, int id) { return GetDlgItemText(dialog, id); }

    CItemDatabase m_db;
};

// The sheet shows the item as stored: another program's change since the
// database was read, also to an item it added; an item it deleted is no item.
TEST_F(RemedyViewDlgTest, ShowsTheItemAsStoredAfterAnotherProgramChangedIt) {
    // The database is read first and the table is changed afterwards, so the sheet can only show
    // the new values by reading the store again.
    Open();
    Exec("UPDATE tblITEM SET ItemName = 'Renamed', Notes = 'New notes', AlternateName = 'Other name', "
         "\"References\" = 'New reference', HelpURL = 'https://example.org/new', AudioRef = '' WHERE IID = 2;"
         "INSERT INTO tblITEM (IID, ItemName, AlternateName) VALUES (9, 'Added', 'Added elsewhere');"
         "DELETE FROM tblITEM WHERE IID = 3;");
    // rfind(..., 0) == 0 is a starts-with test: the copy in memory still holds the old rich notes,
    // so "New notes" below must come from the table.
    ASSERT_EQ(m_db.FindItem(2)->m_Notes.rfind("{\\rtf1 Notes on item 2.", 0), 0u) << "memory read before";
    CRemedyViewDlg sheet(&m_db, 2);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle().toStdString(), "Renamed");
    EXPECT_EQ(GetDlgItem<CAutoRichEditCtrl>(&sheet, CRemedyViewDlg::IDC_NOTES)->toPlainText().toStdString(),
              "New notes");
    EXPECT_EQ(Text(&sheet, CRemedyViewDlg::IDC_ALTERNATE_NAME), "Other name");
    EXPECT_EQ(Text(&sheet, CRemedyViewDlg::IDC_REFERENCES), "New reference");
    EXPECT_EQ(GetDlgItem<CHyperLink>(&sheet, CRemedyViewDlg::IDC_LINK)->GetURL(), "https://example.org/new");
    // AudioRef was set to an empty string, and that turns the audio button off just as a missing
    // file does.
    EXPECT_FALSE(GetDlgItem<QWidget>(&sheet, CRemedyViewDlg::IDC_AUDIO)->isEnabled());
    sheet.close();

    CRemedyViewDlg added(&m_db, 9);
    added.show();
    EXPECT_EQ(Text(&added, CRemedyViewDlg::IDC_ALTERNATE_NAME), "Added elsewhere");
    added.close();
    CRemedyViewDlg deleted(&m_db, 3);
    // Item 3 was deleted, so loading it fails and there is no sheet to show.
    EXPECT_EQ(deleted.LoadItem(3), E_FAIL);
}

TEST_F(RemedyViewDlgTest, ShowsEachAttributeOnceWithTheItemsStates) {
    // Item 2 has Nosode (5/13) and the meridian Stomach (9/22); add a second
    // meridian, a user state, a state that is gone and an attribute that is gone.
    Exec("INSERT INTO tblDESCR (IID, CID, CSID) VALUES (2, 9, 30), (2, 30, 40), (2, 3, 999), (2, 77, 1)");
    Open();
    CRemedyViewDlg sheet(&m_db, 2);
    sheet.show();
    EXPECT_EQ(sheet.GetAttributeStates(),
              "Digestive organ:\r\n"
              "Substance:\r\n\tNosode\r\n"
              "Meridian:\r\n\tStomach\r\n\tGall Bladder\r\n"
              "Favourites:\r\n\tOften used\r\n");
    // Same text as GetAttributeStates, with the CRLF line ends reported as LF by the control.
    EXPECT_EQ(Text(&sheet, CRemedyViewDlg::IDC_STATES),
              "Digestive organ:\nSubstance:\n\tNosode\nMeridian:\n\tStomach\n\tGall Bladder\nFavourites:\n\tOften used\n");
    EXPECT_EQ(sheet.windowTitle().toStdString(), itemfixture::GeneratedItemName(2));
    EXPECT_EQ(Text(&sheet, CRemedyViewDlg::IDC_ALTERNATE_NAME), "Alt 2");
    EXPECT_EQ(Text(&sheet, CRemedyViewDlg::IDC_REFERENCES), "Materia medica, p. 2");
    auto* link = GetDlgItem<CHyperLink>(&sheet, CRemedyViewDlg::IDC_LINK);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text().toStdString(), "https://example.org/item/2");
    EXPECT_EQ(link->GetURL(), "https://example.org/item/2");
    EXPECT_EQ(GetDlgItem<CAutoRichEditCtrl>(&sheet, CRemedyViewDlg::IDC_NOTES)->toPlainText().toStdString().rfind(
                  "Notes on item 2.", 0),
              0u);
    EXPECT_TRUE(GetDlgItem<QWidget>(&sheet, CRemedyViewDlg::IDC_AUDIO)->isEnabled());
    sheet.close();

    // An existing sheet also fails on an unknown item, and a sheet built without a database fails
    // on every load.
    EXPECT_EQ(sheet.LoadItem(999), E_FAIL);
    CRemedyViewDlg noDatabase(nullptr, 2);
    EXPECT_EQ(noDatabase.LoadItem(2), E_FAIL);
}

TEST_F(RemedyViewDlgTest, NotesBeginningWithTheRtfHeaderInAnyCaseShowAsRichText) {
    // Case 2 shows the header is matched without regard to case; case 3 shows it must stand at the
    // very first character, since a leading space makes it plain text.
    const struct {
        const char* notes;
        const char* shown;
        bool boldStart;
    } cases[] = {
        {"{\\rtf1\\ansi {\\b Bold} rest}", "Bold rest", true},
        {"{\\RTF1\\ansi {\\b Bold} rest}", "Bold rest", true},
        {" {\\rtf1 not rich}", " {\\rtf1 not rich}", false},
        {"plain words", "plain words", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notes);
        // The preview constructor takes the title and texts directly, with no database, and the
        // notes are the third text.
        CRemedyViewDlg sheet("Preview", "", c.notes, "", "", "", "");
        sheet.show();
        auto* notes = GetDlgItem<CAutoRichEditCtrl>(&sheet, CRemedyViewDlg::IDC_NOTES);
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->toPlainText().toStdString(), c.shown);
        QTextCursor cursor(notes->document());
        // A cursor reports the format of the character before it, so position 1 gives the format
        // of the first shown character ("B" in the rich cases).
        cursor.setPosition(1);
        EXPECT_EQ(cursor.charFormat().fontWeight() >= QFont::Bold, c.boldStart);
        EXPECT_EQ(sheet.windowTitle().toStdString(), "Preview");
        sheet.close();
    }
}

TEST_F(RemedyViewDlgTest, TheAudioButtonPlaysTheItemsSoundOnTheInstalledDevice) {
    // The reference samples come from decoding the written file separately, so the comparison does
    // not depend on the dialog's own decoding.
    const std::string sound = AppFile("arnica.wav");
    tovtest::WriteBytes(sound, tovtest::MakeWave(1, 8000, 4000));
    const std::vector<float> expected = tovtest::DecodeWithSndfile(sound);
    // FixQuotes keeps quotes in the path from ending the SQL literal; item 4 is given a NULL
    // AudioRef to test the disabled button.
    Exec("UPDATE tblITEM SET AudioRef = '" + CAbstractDatabase::FixQuotes(sound) + "' WHERE IID = 2;"
         "UPDATE tblITEM SET AudioRef = NULL WHERE IID = 4;");
    Open();
    CRecordingAudioDevice device;
    // Installs the recording device for this scope, so playback is captured instead of going to a
    // sound card.
    ScopedAudioDevice installed(device);

    {
        CRemedyViewDlg sheet(&m_db, 2);
        sheet.show();
        tovtest::ClickButton(&sheet, CRemedyViewDlg::IDC_AUDIO);
        // Waits, with the hang limit, until recording 1 has ended, then compares every frame with
        // the reference.
        ASSERT_TRUE(device.WaitForEnd(1, tovtest::kHangMs));
        EXPECT_EQ(device.GetRecording(1).frames, expected);
        sheet.close();
    }
    // The fixture's file of item 3 does not exist: nothing plays, nothing is shown
    // (an unscripted message box would fail the test).
    {
        CRemedyViewDlg sheet(&m_db, 3);
        sheet.show();
        // Item 3's file does not exist; any message box here would be an unscripted modal and fail
        // the test.
        tovtest::ClickButton(&sheet, CRemedyViewDlg::IDC_AUDIO);
        sheet.close();
    }
    // No audio file: the button is off; in preview mode it stays on.
    {
        CRemedyViewDlg sheet(&m_db, 4);
        sheet.show();
        EXPECT_FALSE(GetDlgItem<QWidget>(&sheet, CRemedyViewDlg::IDC_AUDIO)->isEnabled());
        sheet.close();
        CRemedyViewDlg preview("Preview", "", "", "", "", "", "");
        preview.show();
        EXPECT_TRUE(GetDlgItem<QWidget>(&preview, CRemedyViewDlg::IDC_AUDIO)->isEnabled());
        tovtest::ClickButton(&preview, CRemedyViewDlg::IDC_AUDIO);
        preview.close();
    }
    // Stops playback before counting, so that a sink still open is counted as well: only item 2's
    // click may have opened one.
    sndPlaySound(nullptr, 0);
    EXPECT_EQ(device.SinkCount(), 1u);
}

TEST_F(RemedyViewDlgTest, TheWebLinkOpensThroughTheDesktopsOpener) {
    const std::string record = AppFile("argv.txt");
    const std::string script = AppFile("opener.sh");
    // The script writes its first argument to argv.tmp and then renames it, so argv.txt only
    // appears complete and the poll never reads half a file.
    tovtest::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/argv.tmp\" && mv \"$(dirname "
                               "\"$0\")/argv.tmp\" \"$(dirname \"$0\")/argv.txt\"\n");
    ::chmod(script.c_str(), 0755);
    CHyperLink::SetOpenerProgram(script);
    Open();
    CRemedyViewDlg sheet(&m_db, 3);
    sheet.show();
    auto* link = GetDlgItem<CHyperLink>(&sheet, CRemedyViewDlg::IDC_LINK);
    ASSERT_NE(link, nullptr);
    const QPointF at(2, 2);
    // Only a release is sent: the link opens on the release of the left button, here at (2,2)
    // inside it.
    QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(link, &release);
    tovtest::PollUntil([&] { return QFile::exists(QString::fromStdString(record)); });
    // Reset before the checks, which do not stop the test, so later tests never use this script.
    CHyperLink::SetOpenerProgram({});
    EXPECT_EQ(tovtest::ReadFile(record), "https://example.org/item/3");
    sheet.close();
}

// "ItemWindow" keeps where the sheet was and whether it was maximised, and the
// next sheet opens there.
TEST_F(RemedyViewDlgTest, ThePlacementRoundTripsThroughTheProfileMaximisedIncluded) {
    Open();
    const QRect normal(110, 120, 500, 400);
    // WhenModal runs the action once the sheet is modal and then clicks OK, so DoModal returns
    // IDOK and the sheet stores its placement as it closes.
    auto run = [&](const std::function<void(QWidget*)>& action) {
        CRemedyViewDlg sheet(&m_db, 2);
        tovtest::WhenModal([&](QWidget* modal) {
            action(modal);
            tovtest::ClickButton(modal, IDOK);
        });
        EXPECT_EQ(sheet.DoModal(), IDOK);
    };
    auto stored = [] {
        WINDOWPLACEMENT placement;
        EXPECT_TRUE(ParseWindowPlacement(AfxGetProfile().GetProfileString("ItemWindow", "WindowPos"), placement));
        return placement;
    };

    // 110,120 with size 500x400 gives right 110+500 = 610 and bottom 120+400 = 520.
    run([&](QWidget* sheet) { sheet->setGeometry(normal); });
    WINDOWPLACEMENT placement = stored();
    EXPECT_EQ(placement.showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(placement.flags, 0u);
    EXPECT_EQ(placement.rcNormalPosition.left, 110);
    EXPECT_EQ(placement.rcNormalPosition.top, 120);
    EXPECT_EQ(placement.rcNormalPosition.right, 610);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 520);
    // A default of -1 would show a missing value; the sheet writes 0 when it is not on top.
    EXPECT_EQ(AfxGetProfile().GetProfileInt("ItemWindow", "AlwaysOnTop", -1), 0);

    run([&](QWidget* sheet) {
        EXPECT_EQ(sheet->geometry(), normal);
        EXPECT_FALSE(sheet->isMaximized());
        sheet->showMaximized();
    });
    placement = stored();
    EXPECT_EQ(placement.showCmd, SW_SHOWMAXIMIZED);
    // The maximised placement still keeps the normal rectangle, 110 to 520, for restoring.
    EXPECT_EQ(placement.flags, WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(placement.rcNormalPosition.left, 110);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 520);

    // Written before the sheet opens: the sheet must read it, set the stays-on-top hint and write
    // it back unchanged.
    AfxGetProfile().WriteProfileInt("ItemWindow", "AlwaysOnTop", 1);
    run([&](QWidget* sheet) {
        EXPECT_TRUE(sheet->isMaximized());
        EXPECT_EQ(sheet->normalGeometry(), normal);
        EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        sheet->showNormal();
    });
    EXPECT_EQ(stored().showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(AfxGetProfile().GetProfileInt("ItemWindow", "AlwaysOnTop", 0), 1);

    // A damaged value leaves the sheet where the dialog puts it.
    AfxGetProfile().WriteProfileString("ItemWindow", "WindowPos", "1:2:3");
    // "1:2:3" does not parse, so the stored normal position is not used.
    run([&](QWidget* sheet) { EXPECT_NE(sheet->geometry().topLeft(), normal.topLeft()); });
}

}  // namespace
