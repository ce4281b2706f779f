// The new-item wizard: the name checks of its first page, what Finish writes
// (notes, links) and refuses (over-long notes), a text file opened into the
// notes, and the outcome messages of CItemDatabase::NewItemWizard.
#include "store/itemdlg/NewItemWizard.h"

#include "platform/base/Strings.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/StringTable.h"
#include "store/item/tests/ItemTestSupport.h"
#include "store/itemdlg/ItemStateTree.h"
#include "store/itemdlg/tests/ItemDialogTestSupport.h"
#include "testing/DatabaseFixture.h"
#include "testing/TextBoxInput.h"
#include "testing/WhenModal.h"
#include "widgets/AutoRichEditCtrl.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using itemdlgtest::ClickCheckBox;
using itemdlgtest::FindNode;
using tovtest::ScriptedPrompter;

// The message expected whenever the name on page 1 is already taken.
constexpr const char* kTaken =
    "This item name is already in the database. Please enter a unique name for the item.";

// Types a few letters into the control, as the user does.
void QTest_TypeText(QWidget* edit) {
    // Sends one KeyPress per letter of "Hello" straight to the widget, with key code 0, so the
    // control goes by the event's text; no release events are sent.
    for (const char c : std::string("Hello")) {
        const QString text(QChar::fromLatin1(c));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &press);
    }
}

class NewItemWizardTest : public itemtest::ItemStoreTest {
protected:
    void SetUp() override {
        ItemStoreTest::SetUp();
        // The extra item is written before m_db opens, so the name check sees it; the doubled
        // quote writes O'Brien.
        MakeItems(3);
        Exec("INSERT INTO tblITEM (IID, ItemName) VALUES (10, 'O''Brien')");
        ASSERT_EQ(OpenQuietly(m_db), S_OK);
    }

    void Open() {
        // The sheet writes the user's entries into m_item, which the tests then read.
        m_sheet = std::make_unique<CWizardSheet>(&m_db, &m_item, AFX_IDS_APP_TITLE);
        m_sheet->show();
    }

    // Next with this name on page 1; the messages shown.
    std::vector<tovtest::ShownPrompt> NextWithName(const std::string& name, bool expectBox) {
        // The prompter is created after the name is set and ends when the helper returns, so each
        // call's expected box stays with that call.
        SetDlgItemText(m_sheet.get(), CIntroPage::IDC_NAME, name);
        ScriptedPrompter prompts;
        if (expectBox)
            prompts.ExpectMessageBox(IDOK);
        tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);
        return prompts.Shown();
    }

    // From page 1 to the last page with a fresh name.
    void ToLastPage() {
        // Index 4 is the page with Finish.
        EXPECT_TRUE(NextWithName("Fresh item", false).empty());
        while (m_sheet->GetActiveIndex() < 4)
            tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);
    }

    // The item count as text, to compare before and after.
    std::string Items() { return Query("SELECT count(*) FROM tblITEM"); }

    CItemDatabase m_db;
    CItem m_item;
    // Declared last so the sheet, which holds m_db and m_item, is destroyed before them.
    std::unique_ptr<CWizardSheet> m_sheet;
};

TEST_F(NewItemWizardTest, FirstPageRefusesAnEmptyOrTakenNameInAnyCase) {
    Open();
    struct Case {
        const char* name;
        const char* message;   // null: accepted
    } const cases[] = {
        {"", "Please enter a name for the item."},
        {"   ", "Please enter a name for the item."},
        {"o'brien", kTaken},
        {"O'BRIEN", kTaken},
        {"O'Brien's cousin", nullptr},
    };
    // The accepted name comes last because it moves the sheet to page 1; every earlier case must
    // leave it on page 0.
    for (const Case& c : cases) {
        const auto shown = NextWithName(c.name, c.message != nullptr);
        if (c.message != nullptr) {
            ASSERT_EQ(shown.size(), 1u) << c.name;
            EXPECT_EQ(shown[0].text, c.message) << c.name;
            EXPECT_EQ(m_sheet->GetActiveIndex(), 0) << c.name;
        } else {
            EXPECT_TRUE(shown.empty()) << c.name;
            EXPECT_EQ(m_sheet->GetActiveIndex(), 1) << c.name;
            // The accepted name is written into m_item as typed.
            EXPECT_EQ(m_item.m_ItemName, c.name);
        }
    }
    // After moving on, the title names the Notes page.
    EXPECT_EQ(m_sheet->windowTitle().toStdString(), "Tovric New Item Wizard -- Notes");
}

// Another program writes name keys of its own over the file's while the wizard
// is open (the rule row still naming this program's rule): the name decides, and
// a taken name is refused on the first page as before.
TEST_F(NewItemWizardTest, FirstPageRefusesATakenNameWhoseKeyAnotherProgramMadeFalse) {
    Open();
    // The keys are set to the IID, and then cast to BLOB, so that neither matches the name; the
    // name itself must still be refused.
    for (const char* keys : {"UPDATE tblITEM SET NameKey = IID;", "UPDATE tblITEM SET NameKey = CAST(NameKey AS BLOB);"}) {
        SCOPED_TRACE(keys);
        Exec(keys);
        const auto shown = NextWithName("o'BRIEN", true);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, kTaken);
        EXPECT_EQ(m_sheet->GetActiveIndex(), 0);
    }
}

TEST_F(NewItemWizardTest, FinishStoresTheRtfNotesAndALinkPerChosenStateButTheRoot) {
    Open();
    EXPECT_TRUE(NextWithName("Fresh item", false).empty());
    auto* notes = dynamic_cast<CNotesPage*>(m_sheet->GetPage(1));
    ASSERT_NE(notes, nullptr);
    // Focus first so the control takes the keys as typed input.
    notes->GetEdit()->setFocus();
    QTest_TypeText(notes->GetEdit());
    // rfind at position 0 returning 0 means the notes begin with the RTF header.
    ASSERT_EQ(notes->GetNotes().rfind("{\\rtf1", 0), 0u) << notes->GetNotes();
    // The count follows the RTF while typing.
    EXPECT_EQ(GetDlgItemText(m_sheet.get(), CNotesPage::IDC_COUNT), std::to_string(notes->GetNotes().size()));
    tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);

    auto* states = dynamic_cast<CDescrTreePage*>(m_sheet->GetPage(2));
    ASSERT_NE(states, nullptr);
    CItemStateTree& tree = *states->GetTree();
    // The cascade checks the ancestors too: Substance and the root, which stands
    // for no state.
    ClickCheckBox(tree, FindNode(tree, {"Categories", "Substance", "Herbal"}));
    // Two Next clicks reach the last page, index 4.
    tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);
    tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);
    ASSERT_EQ(m_sheet->GetActiveIndex(), 4);

    ScriptedPrompter prompts;
    tovtest::ClickButton(m_sheet.get(), ID_WIZFINISH);
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_TRUE(m_sheet->m_bItemAdded);
    EXPECT_TRUE(m_sheet->m_bStatesAdded);
    ASSERT_NE(m_item.m_IID, 0);
    const std::string iid = std::to_string(m_item.m_IID);
    EXPECT_EQ(Query("SELECT Notes FROM tblITEM WHERE IID = " + iid), m_item.m_Notes);
    EXPECT_EQ(m_item.m_Notes.rfind("{\\rtf1", 0), 0u);
    // Three nodes are checked but the root stands for no state, so two links are stored.
    EXPECT_EQ(Query("SELECT group_concat(CID || '/' || CSID, ' ') FROM (SELECT CID, CSID FROM tblDESCR WHERE IID = " +
                    iid + " ORDER BY CID, CSID)"),
              "1/4 5/11");
}

// Every box of the wizard that feeds a column stops at the column's width as the
// file's own CHECK holds it: a key past it is refused with the beep, a longer paste
// is cut to fit with one box, and Finish stores what the boxes showed.
TEST_F(NewItemWizardTest, EveryBoxStopsAtItsColumnsWidthAndFinishStoresWhatItShowed) {
    const struct {
        const char* what;
        const char* column;
        int page;
        int id;
    } boxes[] = {
        {"The item name", "ItemName", 0, CIntroPage::IDC_NAME},
        {"The alternate name", "AlternateName", 0, CIntroPage::IDC_ALTERNATE},
        {"The literature reference", "References", 3, CLinksPage::IDC_REFERENCES},
        {"The web page or file URL", "HelpURL", 3, CLinksPage::IDC_URL},
        {"The wave file name", "AudioRef", 3, CLinksPage::IDC_AUDIO},
    };
    Open();
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.column);
        // The sheet only moves forward, so the boxes are listed in page order.
        while (m_sheet->GetActiveIndex() < box.page)
            tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);
        // The width comes from the database file's own CHECK, not from a constant.
        const std::size_t width = tovtest::StoredWidth(AppFile("item.mdb"), "tblITEM", box.column);
        ASSERT_GT(width, 1u);
        tovtest::TypeAndPastePastTheWidth(FindControl(m_sheet.get(), box.id), width, box.what);
    }
    while (m_sheet->GetActiveIndex() < 4)
        tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);
    ScriptedPrompter prompts;
    tovtest::ClickButton(m_sheet.get(), ID_WIZFINISH);
    EXPECT_TRUE(prompts.Shown().empty());
    ASSERT_NE(m_item.m_IID, 0);
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.column);
        const std::size_t width = tovtest::StoredWidth(AppFile("item.mdb"), "tblITEM", box.column);
        // The column name is double-quoted so each one reads as an identifier in the statement.
        EXPECT_EQ(Query(std::string("SELECT \"") + box.column + "\" FROM tblITEM WHERE IID = " +
                        std::to_string(m_item.m_IID)),
                  tovtest::Letters(width).toStdString());
    }
}

// A state chosen on the tree page that another program deleted before Finish: the
// item is stored without it, and the wizard says so.
TEST_F(NewItemWizardTest, AChosenStateAnotherProgramDeletedIsSaidAndNotLinked) {
    Open();
    EXPECT_TRUE(NextWithName("Fresh item", false).empty());
    tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);
    CItemStateTree& tree = *dynamic_cast<CDescrTreePage*>(m_sheet->GetPage(2))->GetTree();
    ClickCheckBox(tree, FindNode(tree, {"Categories", "Substance", "Herbal"}));
    tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);
    tovtest::ClickButton(m_sheet.get(), ID_WIZNEXT);
    // Herbal is removed after its page was passed and before Finish, as another program would.
    Exec("DELETE FROM tblDESCR WHERE CSID = 11; DELETE FROM tblCS WHERE CSID = 11;");
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Another program deleted the attribute state 'Herbal' since it was shown here, so "
                                   "the new item was stored without it.");
    tovtest::ClickButton(m_sheet.get(), ID_WIZFINISH);
    // Pending 0 means the expected message was shown.
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_TRUE(m_sheet->m_bItemAdded);
    // The item was stored but its states flag stays false because one link was dropped.
    EXPECT_FALSE(m_sheet->m_bStatesAdded);
    ASSERT_NE(m_item.m_IID, 0);
    EXPECT_EQ(Query("SELECT group_concat(CID || '/' || CSID, ' ') FROM (SELECT CID, CSID FROM tblDESCR WHERE IID = " +
                    std::to_string(m_item.m_IID) + " ORDER BY CID, CSID)"),
              "1/4");
    EXPECT_EQ(tovtest::ItemRowsWithoutParent(AppFile("item.mdb")), "");
}

TEST_F(NewItemWizardTest, NotesOverTheLimitAreRefusedWholeAndNothingIsStored) {
    for (std::size_t length : {CWizardSheet::kMaxNotes, CWizardSheet::kMaxNotes + 1}) {
        // A fresh item each round, since the previous Finish wrote into m_item.
        m_item = CItem();
        m_item.m_Notes = std::string(length, 'n');
        Open();
        ToLastPage();
        const std::string before = Items();
        ScriptedPrompter prompts;
        // kMaxNotes itself is accepted; one more character is refused.
        const bool tooLong = length > CWizardSheet::kMaxNotes;
        if (tooLong)
            prompts.ExpectMessageBox(IDOK, CWizardSheet::kNotesTooLong);
        tovtest::ClickButton(m_sheet.get(), ID_WIZFINISH);
        EXPECT_EQ(prompts.Pending(), 0u) << length;
        EXPECT_EQ(m_sheet->m_bItemAdded, !tooLong) << length;
        if (tooLong) {
            // A refusal returns to the notes page with the sheet still open and nothing stored.
            EXPECT_EQ(m_sheet->GetActiveIndex(), 1);
            EXPECT_TRUE(m_sheet->isVisible());
            EXPECT_EQ(Items(), before);
            EXPECT_EQ(m_item.m_Notes.size(), length);   // not cut
        } else {
            EXPECT_EQ(Query("SELECT length(Notes) FROM tblITEM WHERE ItemName = 'Fresh item'"),
                      std::to_string(length));
        }
        // The sheet goes first, then the stored row, so the next round's name is free again.
        m_sheet.reset();
        Exec("DELETE FROM tblITEM WHERE ItemName = 'Fresh item'");
        m_db.DeleteItem(m_item.m_IID);
    }
}

TEST_F(NewItemWizardTest, TextFileOpensWithEveryLineEndMadeCrLf) {
    const std::string path = Root() + "/notes.txt";
    // CRLF, a bare LF, a bare CR, and a last line with no ending.
    tovtest::WriteFile(path, "one\r\ntwo\nthree\rfour");
    Open();
    EXPECT_TRUE(NextWithName("Fresh item", false).empty());
    auto* notes = dynamic_cast<CNotesPage*>(m_sheet->GetPage(1));
    ASSERT_NE(notes, nullptr);
    ScriptedPrompter prompts;
    prompts.ExpectOpenFile(path);
    notes->OnOpen();
    // Each ending becomes CRLF and none is added after the last line.
    EXPECT_EQ(notes->GetNotes(), "one\r\ntwo\r\nthree\r\nfour");
    // After Open the count is that of the plain text the control shows.
    EXPECT_EQ(GetDlgItemText(m_sheet.get(), CNotesPage::IDC_COUNT),
              std::to_string(notes->GetEdit()->GetRTF(SF_TEXT).size()));
    EXPECT_EQ(prompts.Shown()[0].text, "Select text file:");
}

// Save writes the notes whole through a temporary file, and refuses a FIFO (which
// would block the program), a device and the item database the program has open.
TEST_F(NewItemWizardTest, NotesSaveRefusesAFifoADeviceAndTheOpenDatabaseAndWritesWhole) {
    const std::string fifo = Root() + "/notes.fifo";
    // A FIFO readable and writable by its owner only.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The dialog adds ".rtf" to a name without an extension: /dev/zero under a name.
    const std::string zero = Root() + "/zero.rtf";
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string saved = Root() + "/notes.rtf";
    // Older contents that the save must replace whole.
    tovtest::WriteFile(saved, "older notes");
    Open();
    EXPECT_TRUE(NextWithName("Fresh item", false).empty());
    auto* notes = dynamic_cast<CNotesPage*>(m_sheet->GetPage(1));
    ASSERT_NE(notes, nullptr);
    struct Case { std::string path; const char* message; } const cases[] = {
        {fifo, "Couldn't open file: This is not a regular file"},
        {zero, "Couldn't open file: This is not a regular file"},
        {AppFile("item.mdb"), "Couldn't open file: The file is in use by this program."},
        {Root() + "/missing/notes.rtf", "Couldn't open file: The system cannot find the path specified."},
    };
    for (const Case& c : cases) {
        ScriptedPrompter prompts;
        // The save dialog returns the path and the message box that follows must carry the case's
        // text.
        prompts.ExpectSaveFile(c.path).ExpectMessageBox(IDOK, c.message);
        notes->OnSave();
        EXPECT_EQ(prompts.Pending(), 0u) << c.path;
    }
    // Refusing the open database must leave its file intact.
    EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");

    ScriptedPrompter prompts;
    prompts.ExpectSaveFile(saved);
    notes->OnSave();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_FALSE(notes->GetNotes().empty());
    // The whole notes string is on disk.
    EXPECT_EQ(tovtest::ReadFile(saved), notes->GetNotes());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Root()))
        names.push_back(entry.path().filename().string());
    // The temporary file used for the write must be gone afterwards.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".tmp"); }), 0);
}

// --- NewItemWizard's outcomes ---------------------------------------------------------

class NewItemWizardOutcomeTest : public NewItemWizardTest {
protected:
    std::string Run(bool expectError, bool& result) {
        // A fresh name so page 1 lets the scripted clicks go through.
        m_item.m_ItemName = "Fresh item";
        tovtest::WhenModal([](QWidget* sheet) {
            for (int i = 0; i < 4; ++i)
                tovtest::ClickButton(sheet, ID_WIZNEXT);
            tovtest::ClickButton(sheet, ID_WIZFINISH);
        });
        ScriptedPrompter prompts;
        // On error the database's own box comes first, then this one; the final outcome box is
        // expected in every case.
        if (expectError)
            prompts.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK, "Error entering item into database.");
        prompts.ExpectMessageBox(IDOK);
        result = m_db.NewItemWizard(&m_item);
        // The outcome is the last message shown, or nothing when none was.
        return prompts.Shown().empty() ? std::string() : prompts.Shown().back().text;
    }
};

TEST_F(NewItemWizardOutcomeTest, SuccessSaysSo) {
    bool result = false;
    EXPECT_EQ(Run(false, result), "New item successfully added to database.");
    EXPECT_TRUE(result);
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM WHERE ItemName = 'Fresh item'"), "1");
}

TEST_F(NewItemWizardOutcomeTest, ItemStoredButALinkRefusedAsksForACheck) {
    // Every insert into tblDESCR is aborted, while the item row itself can still be written.
    Exec("CREATE TRIGGER no_links BEFORE INSERT ON tblDESCR BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Page 3 empties the chosen states when it starts: check a state there.
    tovtest::WhenModal([](QWidget* sheet) {
        tovtest::ClickButton(sheet, ID_WIZNEXT);
        tovtest::ClickButton(sheet, ID_WIZNEXT);
        auto* wizard = dynamic_cast<CWizardSheet*>(sheet);
        CItemStateTree& tree = *dynamic_cast<CDescrTreePage*>(wizard->GetPage(2))->GetTree();
        ClickCheckBox(tree, FindNode(tree, {"Categories", "Substance", "Herbal"}));
        tovtest::ClickButton(sheet, ID_WIZNEXT);
        tovtest::ClickButton(sheet, ID_WIZNEXT);
        tovtest::ClickButton(sheet, ID_WIZFINISH);
    });
    m_item.m_ItemName = "Fresh item";
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK)   // the database's own error
        .ExpectMessageBox(IDOK, "Error entering item into database.")
        .ExpectMessageBox(IDOK, "The new item was added to database, but there was a problem with the operation. "
                                "Please run the item editor to verify data.");
    // The item row was stored, so the call reports success despite the refused link.
    EXPECT_TRUE(m_db.NewItemWizard(&m_item));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM WHERE ItemName = 'Fresh item'"), "1");
}

TEST_F(NewItemWizardOutcomeTest, ReadOnlyDatabaseStoresNothingAndSaysSo) {
    DataSourceOptions readOnly;
    readOnly.readOnly = true;
    // Reopened read-only so the insert fails at the database.
    ASSERT_EQ(m_db.m_dataSource.OpenFromFile(AppFile("item.mdb"), readOnly), S_OK);
    bool result = true;
    EXPECT_EQ(Run(true, result), "An database error occured when inserting this item. Data was not saved.");
    EXPECT_FALSE(result);
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM WHERE ItemName = 'Fresh item'"), "0");
}

TEST_F(NewItemWizardOutcomeTest, CancelSaysNothing) {
    // Cancel ends the wizard with no box and a false result.
    tovtest::WhenModal([](QWidget* sheet) { tovtest::ClickButton(sheet, IDCANCEL); });
    ScriptedPrompter prompts;
    EXPECT_FALSE(m_db.NewItemWizard(&m_item));
    EXPECT_TRUE(prompts.Shown().empty());
}

}  // namespace
