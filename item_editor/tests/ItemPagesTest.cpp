// The item editor's right column and its dialogs: the details page (importance,
// field limits, preview of the help link), the description page (tools, sizes,
// notes files, the count), the attribute editor and list, the item list with its
// printing, and a new user's round from the note to the main program's search.
#include "item_editor/tests/EditorFixture.h"

#include "item_editor/AttributeEditDialog.h"
#include "item_editor/CharListDlg.h"
#include "item_editor/GridPrinting.h"
#include "item_editor/ItemDetailDlg.h"
#include "item_editor/ItemListDlg.h"
#include "item_editor/NotesDialog.h"
#include "item_editor/TabsForm.h"
#include "item_editor/TreeDescrDialog.h"
#include "platform/base/AppFolder.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/media/RecordingAudioDevice.h"
#include "platform/media/SndPlaySound.h"
#include "platform/media/tests/WaveFixture.h"
#include "platform/ui/ControlId.h"
#include "store/itemdlg/ItemStateTree.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "store/itemdlg/tests/ItemDialogTestSupport.h"
#include "testing/ActingPrompter.h"
#include "testing/KeyInput.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/HyperLink.h"
#include "widgets/tests/PdfTools.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QRadioButton>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <functional>

namespace {

using tovtest::ExecOnDatabase;
using tovtest::KeyClick;
using tovtest::KeyClicks;
using tovtest::QueryScalar;

// Polls until the file at path exists and returns whether it appeared. The opener runs as a
// separate process, so its record file shows up some time after the click rather than when the
// click returns.
bool WaitForFile(const std::string& path) {
    return tovtest::PollUntil([&] { return QFile::exists(QString::fromStdString(path)); });
}

// Fixture for the pages of the right column. It adds only Choose, to imitate a user's pick in a
// combo box; everything else comes from ItemEditorTest.
class ItemPagesTest : public ItemEditorTest {
protected:
    // The user chooses an entry of a combo box.
    static void Choose(QComboBox* box, int index) {
        // setCurrentIndex alone does not emit activated, because Qt sends that signal only for a
        // user's choice. The dialogs react to activated, so the helper sends it itself.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

// Relevance 3.9 on IID 6 selects position 3, so the fraction is dropped and not rounded up to 4. A
// null Relevance selects position 5. After choosing position 7, the stored and modelled Relevance
// is 7.0. That entry's item data is 8, which is the weighting row's key and not the weight
// written.
TEST_F(ItemPagesTest, ImportanceListsTheWeightingTableAndWritesTheChosenWeight) {
    // Written before Start so that the model loads the fractional value with the rest of the rows.
    ExecOnDatabase(m_path, "UPDATE tblITEM SET Relevance = 3.9 WHERE IID = 6;");
    Start();
    auto* box = GetDlgItem<QComboBox>(Details(), CItemDetailDlg::IDC_IMPORTANCE);
    ASSERT_EQ(box->count(), 10);
    EXPECT_EQ(box->itemText(0).toStdString(), "0: None");
    EXPECT_EQ(box->itemData(7).toInt(), 8) << "the entry carries the row's key";

    Select("Arn");
    EXPECT_EQ(box->currentText().toStdString(), "3: Low");
    Select("Ob_");
    EXPECT_EQ(box->currentIndex(), 3) << "3.9 shows the entry at position 3";
    Select("Bella");
    EXPECT_EQ(box->currentIndex(), 5) << "a null importance shows 5";

    Choose(box, 7);
    // The pick goes into the grid row without setting the page's modified flag. The committing
    // Update below is what reaches the database.
    EXPECT_FALSE(Details()->IsModified()) << "the choice alone asks nothing on closing";
    // Update commits the edited grid rows. Both the table and the in-memory item must then agree
    // on 7.0.
    ASSERT_TRUE(Grid()->Update());
    EXPECT_EQ(QueryScalar(m_path, "SELECT Relevance FROM tblITEM WHERE IID = 2"), "7.0");
    EXPECT_FLOAT_EQ(Model()->FindItem(2)->m_Relevance, 7.0f);
}

// With tblWeighting missing, loading goes on with an empty importance box, shows no message box,
// and writes a log line that names the table.
TEST_F(ItemPagesTest, WithoutTheWeightingTableTheImportanceStaysEmptyAndTheLogSaysWhy) {
    ExecOnDatabase(m_path, "DROP TABLE tblWeighting;");
    // Capture has to start before Start, because the log line is written while the pages load.
    testing::internal::CaptureStderr();
    Start();   // no message box either
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetDlgItem<QComboBox>(Details(), CItemDetailDlg::IDC_IMPORTANCE)->count(), 0);
    EXPECT_NE(log.find("tblWeighting"), std::string::npos) << log;
}

// Every keystroke reaches the grid row at once. Each edit is capped at its column's width: 50 for
// the alternate name and 255 for the audio and references columns.
TEST_F(ItemPagesTest, EveryKeystrokeGoesIntoTheRowAndNoFieldTakesMoreThanItsColumn) {
    Start();
    Select("Arn");
    // This prompter is given no expectations, so typing into the page should raise no prompt.
    tovtest::ScriptedPrompter none;
    auto* alternate = GetDlgItem<QLineEdit>(Details(), CItemDetailDlg::IDC_ALTERNATE_NAME);
    KeyClicks(alternate, "Mon");
    EXPECT_TRUE(Details()->IsModified());
    EXPECT_EQ(Grid()->Model()->Text(Grid()->Row(), 2).toStdString(), "Mon") << "in the row at once";
    // "Mon" plus 60 more characters would make 63, and the field keeps 50 of them.
    KeyClicks(alternate, QString(60, QLatin1Char('x')));
    EXPECT_EQ(alternate->text().size(), 50);
    // The audio reference's column holds 255 characters.
    auto* audio = GetDlgItem<QLineEdit>(Details(), CItemDetailDlg::IDC_AUDIO_REFERENCE);
    KeyClicks(audio, QString(300, QLatin1Char('a')));
    EXPECT_EQ(audio->text().size(), 255);

    // A line break is stored as two characters and counts as such.
    auto* references = GetDlgItem<QPlainTextEdit>(Details(), CItemDetailDlg::IDC_REFERENCES);
    KeyClicks(references, QString(250, QLatin1Char('r')));
    // Return with text "\r" is stored as "\r\n". The two breaks therefore take four of the 255
    // places: 250 + 2 + 2 leaves room for one "z", and the other three are dropped.
    KeyClick(references, Qt::Key_Return, QStringLiteral("\r"));
    KeyClick(references, Qt::Key_Return, QStringLiteral("\r"));
    KeyClicks(references, QStringLiteral("zzzz"));
    const std::string stored = Grid()->Model()->Text(Grid()->Row(), 7).toStdString();
    EXPECT_EQ(stored, std::string(250, 'r') + "\r\n\r\nz") << "255 characters, no more";

    // The name edit appends to the existing "Arnica", and the row's name column follows it
    // immediately.
    KeyClicks(Details()->NameEdit(), QStringLiteral("X"));
    EXPECT_EQ(Grid()->Model()->Text(Grid()->Row(), 1).toStdString(), "ArnicaX");
    ASSERT_TRUE(Grid()->Update());
    // After the commit the stored References is exactly 255 characters, line breaks included.
    EXPECT_EQ(QueryScalar(m_path, "SELECT length(\"References\") FROM tblITEM WHERE IID = 1"), "255");
    EXPECT_EQ(QueryScalar(m_path, "SELECT ItemName FROM tblITEM WHERE IID = 1"), "ArnicaX");
}

// The browse dialog's chosen path goes into the row unchanged and marks the page modified. Preview
// then plays that file, and the samples recorded from the device must equal what libsndfile
// decodes from the same file.
TEST_F(ItemPagesTest, BrowseForFileTakesTheSoundThatPreviewAudioPlays) {
    const std::string sound = AppFile("arnica.wav");
    // The fixture writes a wave file into the application folder, and the decoded samples become
    // the expected recording.
    tovtest::WriteBytes(sound, tovtest::MakeWave(1, 8000, 4000));
    const std::vector<float> expected = tovtest::DecodeWithSndfile(sound);
    // Installing a recording device captures playback instead of sending it to real audio. It
    // stays installed for as long as installed lives.
    CRecordingAudioDevice device;
    ScopedAudioDevice installed(device);
    Start();
    Select("Arn");
    tovtest::ScriptedPrompter prompts;
    // Answers the open-file dialog with the sound's path. The shown dialog's title and starting
    // folder are checked just below.
    prompts.ExpectOpenFile(sound);
    tovtest::ClickButton(Details(), CItemDetailDlg::IDC_BROWSE_FILE);
    EXPECT_EQ(prompts.Shown().at(0).text, "Select Audio File");
    EXPECT_EQ(prompts.Shown().at(0).initialFolder, GetApplicationFolder());
    EXPECT_EQ(Grid()->Model()->Text(Grid()->Row(), 6).toStdString(), sound) << "into the row as typed";
    EXPECT_TRUE(Details()->IsModified());
    tovtest::ClickButton(Details(), CItemDetailDlg::IDC_PREVIEW_AUDIO);
    // Waits for recording 1 to end, bounded by the hang timeout, so a stuck player fails the test
    // instead of blocking it.
    ASSERT_TRUE(device.WaitForEnd(1, tovtest::kHangMs));
    EXPECT_EQ(device.GetRecording(1).frames, expected);
    // Stopping playback here happens while device and installed are still in scope. Both are
    // destroyed when the test body ends.
    sndPlaySound(nullptr, 0);   // the player lets the device go
}

// The help link is stored text: it reaches the desktop's opener as one argument,
// or not at all, and never passes through a shell.
TEST_F(ItemPagesTest, PreviewUrlHandsTheLinkToTheOpenerAsOneArgumentAndRunsNothing) {
    // Should anything run the text after all, it would meet a HOME of the test's own.
    const std::string home = AppFile("home");
    // A fresh private folder. The assertion fails if the folder is already there, so a leftover
    // from an earlier run is not reused.
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    tovtest::WriteFile(home + "/sentinel", "still here");
    // HOME is saved for restoring afterwards. When it is unset, the saved value is the empty
    // string.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    const std::string marker = AppFile("ran");
    const std::string record = AppFile("argv.txt");
    const std::string script = AppFile("opener.sh");
    tovtest::WriteFile(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/argv.tmp\" && "
                               "mv \"$(dirname \"$0\")/argv.tmp\" \"$(dirname \"$0\")/argv.txt\"\n");
    ::chmod(script.c_str(), 0755);
    // Replaces the desktop opener with the script, so every opened link leaves a record of its
    // argv.
    CHyperLink::SetOpenerProgram(script);
    // A real file whose name holds shell syntax. As an existing path, it must reach the opener
    // unchanged.
    const std::string document = AppFile("x; rm -rf ~.htm");
    tovtest::WriteFile(document, "<html><body>Arnica</body></html>\n");

    Start();
    Select("Arn");
    auto* help = GetDlgItem<QLineEdit>(Details(), CItemDetailDlg::IDC_HELP_REFERENCE);
    // One link to type. argument is the single argv entry the opener must receive for it.
    struct Case {
        std::string link;
        std::string argument;   // empty: refused, the opener does not run
    };
    // Two cases are accepted: a URL carrying shell-like text, and an existing file. Two are
    // refused: text that is neither a URL nor an existing file, which gets a message box instead
    // of a run. In every accepted case the record must read "1|" followed by the exact text,
    // meaning exactly one argument.
    const Case cases[] = {
        {"https://example.org/?q=x; touch " + marker, "https://example.org/?q=x; touch " + marker},
        {document, document},
        {"x; rm -rf ~", ""},
        {"x; touch " + marker, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Removing the previous record makes each case see only its own run. For refused links,
        // the absence of the file shows that the opener never started.
        std::remove(record.c_str());
        // Selecting all first makes the typed link replace the previous case's link instead of
        // appending to it.
        help->selectAll();
        KeyClicks(help, QString::fromStdString(c.link));
        tovtest::ScriptedPrompter prompts;
        if (c.argument.empty())
            prompts.ExpectMessageBox(IDOK, "Unable to open hyperlink:");
        tovtest::ClickButton(Details(), CItemDetailDlg::IDC_PREVIEW_URL);
        if (!c.argument.empty()) {
            ASSERT_TRUE(WaitForFile(record));
            EXPECT_EQ(tovtest::ReadFile(record), "1|" + c.argument);
        } else {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(record)));
        }
    }
    // Resets the opener override before the final checks.
    CHyperLink::SetOpenerProgram({});
    ::setenv("HOME", savedHome.c_str(), 1);
    // The marker would exist only if the text after "touch" had been run, and the sentinel would
    // be gone only if the "rm" text had been run.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(marker)));
    EXPECT_EQ(tovtest::ReadFile(home + "/sentinel"), "still here");
}

// The count is the notes as they are stored, the measure the column holds them to.
TEST_F(ItemPagesTest, NotesCountFollowTheTextAndBoldSurvivesATxtFileRoundTrip) {
    // 'Plain wörds' is 11 characters: five, a space and five. In UTF-8 it is 12 bytes, because ö
    // takes two bytes. A count of 11 therefore shows that characters are counted, not bytes.
    ExecOnDatabase(m_path, "UPDATE tblITEM SET Notes = 'Plain wörds' WHERE IID = 1;");
    Start();
    Select("Arn");
    CAutoRichEditCtrl* edit = Notes()->Edit();
    EXPECT_EQ(Notes()->GetCharCount(), 11) << "the plain text's characters after loading";
    EXPECT_FALSE(Notes()->IsModified());

    tovtest::ScriptedPrompter prompts;
    // The range (0, -1) selects the whole text.
    edit->SetSel(0, -1);
    Notes()->Tool(NotesTool::Bold)->trigger();
    EXPECT_TRUE(Notes()->IsModified());
    // rfind with position 0 is a starts-with test. Once formatted, the row stores RTF rather than
    // plain text.
    const std::string rtf = Grid()->Model()->Text(Grid()->Row(), 3).toStdString();
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << "the row holds the notes as RTF";
    // After formatting, the count is the RTF's length in code points, not the visible text's
    // length.
    EXPECT_EQ(Notes()->GetCharCount(), QString::fromStdString(rtf).toUcs4().size()) << "the RTF, as it is stored";
    EXPECT_TRUE(Notes()->Tool(NotesTool::Bold)->isChecked());

    // A size from the list applies; one typed into the box does not.
    auto* size = GetDlgItem<QComboBox>(Notes(), CNotesDialog::IDC_SIZE);
    // A size picked from the list goes through activated and applies to the selection. A value
    // typed and confirmed with Return leaves the size at 22.
    Choose(size, size->findText(QStringLiteral("22")));
    EXPECT_EQ(edit->GetSelectionFontSize(), 22);
    size->lineEdit()->selectAll();
    KeyClicks(size->lineEdit(), QStringLiteral("30"));
    KeyClick(size->lineEdit(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(edit->GetSelectionFontSize(), 22);

    // Saved as .txt it is RTF all the same, through a temporary file.
    const std::string file = AppFile("notes.txt");
    // The save dialog is answered with a .txt path. The file must still begin as RTF, and the
    // dialog must have started in the application folder.
    prompts.ExpectSaveFile(file, 2);
    Notes()->Tool(NotesTool::Save)->trigger();
    EXPECT_EQ(tovtest::ReadFile(file).rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(prompts.Shown().back().initialFolder, GetApplicationFolder());

    // Commits the row first. The modified flag is then cleared before switching rows, so the
    // Select calls below move between items on already-saved notes.
    ASSERT_TRUE(Grid()->Update());
    Notes()->SetModified(false);
    Select("Bella");
    Select("Arn");
    // After reloading, the count is again the stored RTF's length in code points, the same measure
    // as before the round trip.
    EXPECT_EQ(Notes()->GetCharCount(),
              QString::fromStdString(tovtest::QueryScalar(m_path, "SELECT Notes FROM tblITEM WHERE IID = 1")).toUcs4().size())
        << "the same when it is loaded again";
    // Belladonna's notes are not bold at the start, so bold after opening the file can only come
    // from the file.
    Select("Bella");
    EXPECT_FALSE(edit->SelectionIsBold());
    prompts.ExpectOpenFile(file, 2);
    Notes()->Tool(NotesTool::Open)->trigger();
    // The file's text starts bold, so the first five characters must report bold, and the
    // toolbar's Bold state follows the selection.
    edit->SetSel(0, 5);
    EXPECT_TRUE(edit->SelectionIsBold()) << "a .txt file beginning with {\\rtf1 loads as RTF";
    EXPECT_TRUE(Notes()->Tool(NotesTool::Bold)->isChecked());
    EXPECT_TRUE(Notes()->IsModified());
    // The loaded notes reach the row exactly as the file holds them, byte for byte.
    EXPECT_EQ(Grid()->Model()->Text(Grid()->Row(), 3).toStdString(), tovtest::ReadFile(file));

    // The same content again marks nothing.
    Notes()->SetModified(false);
    prompts.ExpectOpenFile(file, 2);
    // Opening the same content a second time is compared against what is already there and leaves
    // the flag clear.
    Notes()->Tool(NotesTool::Open)->trigger();
    EXPECT_FALSE(Notes()->IsModified());
}

// The target file is made read-only. The save must then show an error box with the error icon and
// leave the file's old content in place.
TEST_F(ItemPagesTest, AFailedNotesSaveSaysSoAndLeavesTheOldFile) {
    Start();
    Select("Arn");
    const std::string file = AppFile("kept.rtf");
    tovtest::WriteFile(file, "old notes");
    ::chmod(file.c_str(), 0444);
    tovtest::ScriptedPrompter prompts;
    // The first expectation answers the save dialog with the read-only path. The second confirms
    // the error box that follows.
    prompts.ExpectSaveFile(file).ExpectMessageBox(IDOK, "Couldn't open file:");
    Notes()->Tool(NotesTool::Save)->trigger();
    EXPECT_EQ(prompts.Shown().back().Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(tovtest::ReadFile(file), "old notes");
}

// The tree shows Belladonna's states checked, and clicking a box writes the link at once, without
// any Update. After the links are shown, the tree is rebuilt with the same states checked.
TEST_F(ItemPagesTest, TheTreePageChecksTheItemsStatesAndWritesNewOnes) {
    Start();
    Select("Bella");
    CItemStateTree* tree = Tabs()->TreePage()->Tree();
    HTREEITEM lung = itemdlgtest::FindNode(*tree, {"Categories", "Meridians", "Lung"});
    ASSERT_NE(lung, nullptr);
    EXPECT_TRUE(tree->GetCheck(lung)) << "Belladonna has Lung (20)";
    HTREEITEM liver = itemdlgtest::FindNode(*tree, {"Categories", "Anatomy", "Digestion", "Liver"});
    itemdlgtest::ClickCheckBox(*tree, liver);
    // The Liver box's click has already written the tblDESCR row for IID 2 and CSID 9.
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE IID = 2 AND CSID = 9"), "1");
    tovtest::ClickButton(Tabs()->TreePage(), CTreeDescrDialog::IDC_SHOW_LINKS);
    bool linksShown = false;
    // Show links rebuilds the node texts. At least one must now carry the "(linked to: " note, and
    // every node for CSID 20 must still be checked.
    for (HTREEITEM node : itemdlgtest::AllNodes(*tree)) {
        linksShown = linksShown || tree->GetItemText(node).find("(linked to: ") != std::string::npos;
        if (itemdlgtest::Record(*tree, node).CSID == 20) {
            EXPECT_TRUE(tree->GetCheck(node)) << "the item's states are checked again";
        }
    }
    EXPECT_TRUE(linksShown);
}

// Adds an attribute whose name is Organ-Meridian in a different letter case, plus a state under
// it. It also adds two item links under CID 3, so deleting that attribute has links to remove.
class AttributeDialogsTest : public ItemPagesTest {
protected:
    void SetUp() override {
        ItemPagesTest::SetUp();
        ExecOnDatabase(m_path, "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (40, 'ORGAN-meridian', 1);"
                               "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (50, 40, 'Lung', 0);"
                               "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (1, 3, 9), (3, 3, 10);");
    }
    // The row whose column 1 shows name, or -1 when no row does.
    static int RowOf(CRecordGrid* grid, const char* name) { return RowShowing(grid, 1, name); }
};

TEST_F(AttributeDialogsTest, TheAttributeEditorDeletesAWholeAttributeInOneTransactionAndKeepsOrganMeridian) {
    Start();
    // RunDialog opens the dialog with that id and runs the lambda while it is modal. The checks
    // after it see the model once the dialog has closed.
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        CRecordGrid* attributes = dialog->AttributeGrid();
        CRecordGrid* states = dialog->StateGrid();

        // The states follow the attribute; a new one belongs to it untyped.
        ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Anatomy")));
        EXPECT_EQ(states->GetCaption(), "States for Attribute: Anatomy");
        EXPECT_EQ(states->Model()->rowCount(), 4) << "three states and the new-row line";
        // The last row is the new-row line. Typing a name there and committing creates a state
        // whose CID is the selected attribute's, 2 for Anatomy.
        states->SetRow(states->Model()->rowCount() - 1);
        const QModelIndex cell = states->Model()->index(states->Model()->rowCount() - 1, 2);
        states->setCurrentIndex(cell);
        states->edit(cell);
        ASSERT_NE(states->CellEditor(), nullptr);
        KeyClicks(states->CellEditor(), QStringLiteral("Skin"));
        ASSERT_TRUE(states->Update());
        EXPECT_EQ(QueryScalar(m_path, "SELECT CID FROM tblCS WHERE CharStateName = 'Skin'"), "2");

        // A failure half-way leaves everything in place.
        ExecOnDatabase(m_path, "CREATE TRIGGER keep BEFORE DELETE ON tblCHAR BEGIN SELECT RAISE(ABORT, 'kept'); END;");
        ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Digestive organ")));
        {
            tovtest::ScriptedPrompter prompts;
            // The second expectation confirms the error message that follows the failed delete.
            prompts.ExpectMessageBox(IDYES, "Delete attribute: Digestive organ and all its 3 states with their 2 item "
                                            "links? The state "
                                            "'Digestion' of Anatomy, which leads to it, stays as a plain state. "
                                            "There is no way to undo the delete.")
                .ExpectMessageBox(IDOK);
            attributes->DeleteRow();
        }
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CID = 3"), "3");
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CID = 3"), "2");
        // State 5 ('Digestion') leads to CID 3 through LinkChar. A successful delete must set it
        // to 0 rather than leave it pointing at a removed attribute.
        EXPECT_EQ(QueryScalar(m_path, "SELECT LinkChar FROM tblCS WHERE CSID = 5"), "3");
        ExecOnDatabase(m_path, "DROP TRIGGER keep;");
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDYES, "Delete attribute: Digestive organ");
            attributes->DeleteRow();
        }
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCHAR WHERE CID = 3"), "0");
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CID = 3"), "0");
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CID = 3"), "0");
        EXPECT_EQ(QueryScalar(m_path, "SELECT LinkChar FROM tblCS WHERE CSID = 5"), "0") << "no link to nowhere";
        EXPECT_EQ(RowOf(attributes, "Digestive organ"), -1);

        // Organ-Meridian, in any letter case, is neither deleted nor renamed.
        const int organ = RowOf(attributes, "ORGAN-meridian");
        ASSERT_TRUE(attributes->SetRow(organ));
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "The Organ-Meridian attribute cannot be deleted.");
            EXPECT_FALSE(attributes->DeleteRow());
            prompts.ExpectMessageBox(IDOK, "The Organ-Meridian attribute cannot be edited.");
            attributes->edit(attributes->Model()->index(organ, 1));
            EXPECT_EQ(attributes->CellEditor(), nullptr);
        }
        EXPECT_EQ(QueryScalar(m_path, "SELECT CharName FROM tblCHAR WHERE CID = 40"), "ORGAN-meridian");

        // Escape drops the row being typed.
        const int newLine = attributes->Model()->rowCount() - 1;
        attributes->SetRow(newLine);
        const QModelIndex name = attributes->Model()->index(newLine, 1);
        attributes->setCurrentIndex(name);
        attributes->edit(name);
        ASSERT_NE(attributes->CellEditor(), nullptr);
        KeyClicks(attributes->CellEditor(), QStringLiteral("Half typed"));
        KeyClick(attributes->CellEditor(), Qt::Key_Escape);
        KeyClick(attributes, Qt::Key_Escape);
        EXPECT_FALSE(attributes->IsDataChanged());
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCHAR WHERE CharName = 'Half typed'"), "0");
        // The dialog still reports itself changed because of the earlier edits. That is what makes
        // the model re-read the attributes after the dialog closes.
        EXPECT_TRUE(dialog->m_bChanged);
    });
    // The model's attribute list no longer has CID 3 and does have CID 40, so it was reloaded from
    // the database.
    EXPECT_EQ(Model()->m_pCharList->GetCharFromId(3), nullptr) << "the model read the attributes again";
    EXPECT_NE(Model()->m_pCharList->GetCharFromId(40), nullptr);
}

// The attribute list applies the same Organ-Meridian protection, but leaves that attribute's notes
// column editable. Its delete takes states and item links together. Its print must show the title,
// the header, the whole protected name and the database path.
TEST_F(AttributeDialogsTest, TheAttributeListKeepsOrganMeridianDeletesOthersWholeAndPrints) {
    // The PDF checks need the poppler command-line tools, so the test is skipped without them.
    if (pdftools::Tool("pdftotext").empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    Start();
    const std::string pdf = AppFile("attributes.pdf");
    RunDialog(22025, [&](QWidget* modal) {
        auto* dialog = static_cast<CCharListDlg*>(modal);
        CRecordGrid* grid = dialog->Grid();
        const int organ = RowOf(grid, "ORGAN-meridian");
        ASSERT_GE(organ, 0);
        ASSERT_TRUE(grid->SetRow(organ));
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The Organ-Meridian attribute cannot be deleted.");
        EXPECT_FALSE(grid->DeleteRow());
        prompts.ExpectMessageBox(IDOK, "The Organ-Meridian attribute cannot be edited.");
        grid->edit(grid->Model()->index(organ, 1));
        EXPECT_EQ(grid->CellEditor(), nullptr);
        grid->edit(grid->Model()->index(organ, 2));
        EXPECT_NE(grid->CellEditor(), nullptr) << "its notes can still be edited";

        ASSERT_TRUE(grid->SetRow(RowOf(grid, "Digestive organ")));
        prompts.ExpectMessageBox(IDYES, "Delete Digestive organ and all its 3 states with their 2 item links? The "
                                        "state 'Digestion' of Anatomy, which leads to "
                                        "it, stays as a plain state.");
        grid->DeleteRow();
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CID = 3"), "0");
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CID = 3"), "0");
        EXPECT_EQ(RowOf(grid, "Digestive organ"), -1);

        // The print dialog is answered by sending the output to the PDF file.
        prompts.ExpectPrint("", pdf);
        dialog->OnPrint();
    });
    const std::string text = pdftools::PdfText(pdf, 1);
    EXPECT_NE(text.find("Tovric Item Database -- Attribute List"), std::string::npos) << text;
    EXPECT_NE(text.find("Attribute Name"), std::string::npos);
    // The name whole in its narrow column: on one line, or on two, broken after its hyphen.
    const std::vector<pdftools::PdfWord> words = pdftools::PdfWords(pdf, 1);
    // Finds the word that starts with "ORGAN-". If the column wrapped the name, the rest is the
    // nearest word below it with the same left edge, within one point.
    const auto organ = std::find_if(words.begin(), words.end(),
                                    [](const pdftools::PdfWord& w) { return w.text.rfind("ORGAN-", 0) == 0; });
    ASSERT_NE(organ, words.end()) << text;
    std::string name = organ->text;
    const pdftools::PdfWord* below = nullptr;
    // Keeps the candidate with the smallest yMin still below the found word, which is the next
    // line in that column.
    for (const pdftools::PdfWord& w : words)
        if (std::abs(w.xMin - organ->xMin) < 1 && w.yMin > organ->yMin && (!below || w.yMin < below->yMin))
            below = &w;
    if (name != "ORGAN-meridian" && below)
        name += below->text;
    EXPECT_EQ(name, "ORGAN-meridian");
    EXPECT_NE(text.find(m_path), std::string::npos) << "the database's path in the footer";
    EXPECT_EQ(Model()->m_pCharList->GetCharFromId(3), nullptr);
}

class ItemListTest : public ItemPagesTest {
protected:
    void SetUp() override {
        // Adds 120 items named Zinc 001 to Zinc 120, using the %03d padding, each with Relevance
        // 5.0, so the list runs past one page.
        ItemPagesTest::SetUp();
        // Enough rows for a second page.
        ExecOnDatabase(m_path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                               "INSERT INTO tblITEM (ItemName, Relevance) SELECT printf('Zinc %03d', i), 5.0 FROM n;");
    }
    // Answers "Selection Options" with the range, or Cancel.
    static void AnswerRange(int range, bool ok = true) {
        // Registers a handler for the next modal window, the print options. It must be in place
        // before OnPrint opens that window modally. Range 1 picks the selected rows; otherwise the
        // default range is kept before OK or Cancel is clicked.
        tovtest::WhenModal([range, ok](QWidget* options) {
            if (range == 1)
                tovtest::ClickButton(options, CGridPrintOptionsDlg::IDC_SELECTED_ROWS);
            tovtest::ClickButton(options, ok ? IDOK : IDCANCEL);
        });
    }
};

// Cancelling the options prints nothing. All rows fill at least two pages, each with the title,
// both column headers and its own page number. The selected row alone prints on one page.
TEST_F(ItemListTest, TheItemListPrintsAllOrTheSelectedRowsUnderItsHeadersAndCancelPrintsNothing) {
    if (pdftools::Tool("pdftotext").empty() || pdftools::Tool("pdfinfo").empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    Start();
    const std::string all = AppFile("all.pdf");
    const std::string selected = AppFile("selected.pdf");
    RunDialog(22030, [&](QWidget* modal) {
        auto* dialog = static_cast<CItemListDlg*>(modal);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Tovric Item Master List");
        {
            // A prompter with no expectations. After Cancel, no print dialog may appear.
            tovtest::ScriptedPrompter none;   // no print dialog after Cancel
            AnswerRange(0, false);
            dialog->OnPrint();
        }
        tovtest::ScriptedPrompter prompts;
        AnswerRange(0);
        prompts.ExpectPrint("", all);
        dialog->OnPrint();
        // Row 2 of the list is Arnica, as the checks on the selected PDF below show.
        dialog->Grid()->selectRow(2);
        AnswerRange(1);
        prompts.ExpectPrint("", selected);
        dialog->OnPrint();
    });
    const int pages = pdftools::PdfPages(all);
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const std::string text = pdftools::PdfText(all, page);
        EXPECT_NE(text.find("Tovric Item Database -- Item List"), std::string::npos);
        EXPECT_NE(text.find("Item Name"), std::string::npos);
        EXPECT_NE(text.find("Alternate Name"), std::string::npos);
        EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos);
    }
    EXPECT_NE(pdftools::PdfText(all, 2).find("Page 2"), std::string::npos);
    ASSERT_EQ(pdftools::PdfPages(selected), 1);
    const std::string one = pdftools::PdfText(selected, 1);
    EXPECT_NE(one.find("Arnica"), std::string::npos) << one;
    EXPECT_EQ(one.find("Belladonna"), std::string::npos);
}

TEST_F(ItemListTest, ThePreviewShowsThePagesUnderItsCaption) {
    Start();
    QString title;
    int pages = 0;
    RunDialog(22030, [&](QWidget* modal) {
        auto* dialog = static_cast<CItemListDlg*>(modal);
        AnswerRange(0);
        // Queued after the options handler, so it handles the second modal window, the preview.
        // Closing it lets OnPrintPreview return.
        tovtest::WhenModal([&](QWidget* preview) {
            title = preview->windowTitle();
            if (auto* widget = preview->findChild<QPrintPreviewWidget*>())
                pages = widget->pageCount();
            preview->close();
        });
        dialog->OnPrintPreview();
    });
    EXPECT_EQ(title, "Tovric Master Item List");
    EXPECT_GE(pages, 2);
}

TEST_F(ItemListTest, AnItemDeletedInTheListGoesFromTheModelTheLinksAndTheMasterGrid) {
    Start();
    // Item count before the delete. After a successful delete it must be exactly one lower.
    const int items = Model()->GetItemCount();
    RunDialog(22030, [&](QWidget* modal) {
        auto* dialog = static_cast<CItemListDlg*>(modal);
        CRecordGrid* grid = dialog->Grid();
        int row = 0;
        while (row < grid->Model()->rowCount() && grid->Model()->Text(row, 1) != QStringLiteral("Belladonna"))
            ++row;
        ASSERT_TRUE(grid->SetRow(row));
        {
            // What goes is what the question named, or nothing.
            tovtest::ActingPrompter prompts("Delete Belladonna", [&] {
                ExecOnDatabase(m_path, "DELETE FROM tblDESCR WHERE IID = 2 AND CID = 5;");
            });
            prompts.ExpectMessageBox(IDYES, "Delete Belladonna and its 2 links to attribute states? There is no "
                                            "way to undo the delete.")
                .ExpectMessageBox(IDOK, "Another program changed what goes with the item Belladonna since you "
                                        "were asked, so nothing was deleted.");
            EXPECT_FALSE(grid->DeleteRow());
            // No expectation is left unused, so both the question and the report were shown.
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE IID = 2"), "1");
        ASSERT_NE(Model()->FindItem(2), nullptr);
        tovtest::ScriptedPrompter prompts;
        // Asked again, the question counts the single remaining link. Answering yes deletes the
        // item from the table and from the model.
        prompts.ExpectMessageBox(IDYES, "Delete Belladonna and its 1 link to an attribute state?");
        EXPECT_TRUE(grid->DeleteRow());
        EXPECT_EQ(Model()->FindItem(2), nullptr) << "the data sheet and the lookup no longer find it";
    });
    // After the dialog closes, the model has one item fewer, no links remain for IID 2, and no row
    // of the master grid shows Belladonna.
    EXPECT_EQ(Model()->GetItemCount(), items - 1);
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE IID = 2"), "0");
    for (int row = 0; row < Grid()->Model()->rowCount(); ++row)
        EXPECT_NE(Grid()->Model()->Text(row, 1), QStringLiteral("Belladonna"));
}

// A new user's round on a copy of the demo items: a note with bold words and a
// bullet, an importance and two attribute states for a new item, the item list
// printed; the main program's data sheet then shows the note, and its search by
// those two states finds the item.
TEST_F(ItemPagesTest, ANewUserDescribesAnItemThatTheMainProgramThenShowsAndFinds) {
    if (pdftools::Tool("pdftotext").empty() || pdftools::Tool("pdfinfo").empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    // Replaces the fixture's database with a copy of the demo items, so this round runs on the
    // demo data.
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    Start();
    tovtest::ScriptedPrompter prompts;
    QLineEdit* name = NameEditor(NewLine());
    ASSERT_NE(name, nullptr);
    KeyClicks(name, "Zz Trial Remedy");
    // Return commits the new row. MoveFirst then leaves it, and the search in lowercase must land
    // on it again.
    KeyClick(name, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(Grid()->MoveFirst());
    KeyClicks(List()->SearchEdit(), "zz trial");
    tovtest::ClickButton(List(), 1540);
    ASSERT_EQ(CurrentName(), "Zz Trial Remedy");
    // The new row's id, used below to read its stored importance and to open it in the main
    // program's data sheet.
    const long iid = List()->CurrentItemId();
    ASSERT_NE(iid, 0);

    // The note: bold words, then a bulleted line.
    Tabs()->TabControl()->setCurrentWidget(Notes());
    CAutoRichEditCtrl* edit = Notes()->Edit();
    KeyClicks(edit, "Strong remedy");
    // Selects all and turns bold on. The caret is then collapsed to the end and bold is turned off
    // again, so the bulleted line typed next is not bold.
    edit->SetSel(0, -1);
    Notes()->Tool(NotesTool::Bold)->trigger();
    edit->SetSel(-1, -1);
    Notes()->Tool(NotesTool::Bold)->trigger();
    KeyClick(edit, Qt::Key_Return, QStringLiteral("\r"));
    Notes()->Tool(NotesTool::Bullets)->trigger();
    KeyClicks(edit, "Take at night");

    // The importance and two states.
    Tabs()->TabControl()->setCurrentWidget(Details());
    // Position 8 is stored as Relevance 8.0, the same position-to-weight rule as in the first
    // test.
    Choose(GetDlgItem<QComboBox>(Details(), CItemDetailDlg::IDC_IMPORTANCE), 8);
    Tabs()->TabControl()->setCurrentWidget(Tabs()->TreePage());
    CItemStateTree* tree = Tabs()->TreePage()->Tree();
    // Each checkbox click writes its link as it happens, as in the tree page test.
    itemdlgtest::ClickCheckBox(*tree, itemdlgtest::FindNode(*tree, {"Item Groups", "Herbs", "Flowers"}));
    itemdlgtest::ClickCheckBox(*tree, itemdlgtest::FindNode(*tree, {"Item Groups", "Meridians", "Lung"}));

    // The item list, printed whole.
    const std::string pdf = AppFile("items.pdf");
    // Accepts the print options with the default range, which prints every item.
    tovtest::WhenModal([](QWidget* options) { tovtest::ClickButton(options, IDOK); });
    prompts.ExpectPrint("", pdf);
    Frame()->FindAction(57607)->trigger();
    const int pages = pdftools::PdfPages(pdf);
    ASSERT_GE(pages, 2);
    // The new item is expected on the last page of the printed list.
    EXPECT_NE(pdftools::PdfText(pdf, pages).find("Zz Trial Remedy"), std::string::npos);

    // Closing the frame asks about unsaved changes, and the yes saves them. The table is read only
    // after ExitInstance.
    prompts.ExpectMessageBox(IDYES, "Do you want to save your changes?");
    Frame()->close();
    m_app->ExitInstance();
    EXPECT_EQ(QueryScalar(m_path, "SELECT Relevance FROM tblITEM WHERE IID = " + std::to_string(iid)), "8.0");

    // The main program's side: the same file in an item model of its own.
    CItemModel main;
    ASSERT_TRUE(main.InitModel(m_path));
    CRemedyViewDlg sheet(&main, iid);
    sheet.show();
    auto* notes = GetDlgItem<CAutoRichEditCtrl>(&sheet, CRemedyViewDlg::IDC_NOTES);
    ASSERT_NE(notes, nullptr);
    EXPECT_NE(notes->GetRTF(SF_TEXT).find("Strong remedy"), std::string::npos);
    // Selecting the first six characters tests bold on the first paragraph. The position of "Take"
    // in the plain text is then used as a selection range to test the bulleted paragraph.
    notes->SetSel(0, 6);
    EXPECT_TRUE(notes->SelectionIsBold());
    EXPECT_FALSE(notes->ParagraphIsBulleted());
    const long night = static_cast<long>(notes->GetRTF(SF_TEXT).find("Take"));
    notes->SetSel(night, night + 4);
    EXPECT_TRUE(notes->ParagraphIsBulleted());
    EXPECT_FALSE(notes->SelectionIsBold());
    sheet.close();

    for (auto [cid, csid] : {std::pair{3L, 23L}, std::pair{9L, 1L}})
        ASSERT_TRUE(main.AddConditionNode(main.FindAttributeTreeNode(cid, csid)));
    CSession session;
    CCommand found;
    // Runs the SQL that the model built from its conditions on a session over its data source, and
    // gathers column 2 of each row.
    ASSERT_EQ(session.Open(main.m_dataSource), S_OK);
    ASSERT_EQ(found.Open(session, main.GetSQLStatement()), S_OK);
    std::vector<std::string> names;
    for (HRESULT hr = found.MoveFirst(); hr == S_OK; hr = found.MoveNext()) {
        std::string text;
        found.GetString(2, text);
        names.push_back(text);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Zz Trial Remedy"), names.end());
}

}  // namespace
