// The item editor on item databases of the item store's fixture: start-up, the
// frame's placement and close, compaction at exit, the master grid's events, the
// name search, the save prompt and the program itself under SIGTERM.
#include "item_editor/tests/EditorFixture.h"
#include "item_editor/EditorMessages.h"
#include "item_editor/MainFrame.h"
#include "item_editor/MainListForm.h"
#include "item_editor/TovcatalogApp.h"

#include "platform/base/FileInUse.h"
#include "platform/data/Connection.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/profile/AppProfile.h"
#include "platform/profile/WindowPlacement.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/WindowMessages.h"
#include "store/item/ItemModel.h"
#include "store/item/tests/ItemFixture.h"
#include "testing/ActingPrompter.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"
#include "widgets/RecordGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using tovtest::ExecOnDatabase;
using tovtest::QueryScalar;
using tovtest::KeyClick;
using tovtest::KeyClicks;

// Answers the size in bytes that stat reports, or -1 when stat fails (for example on a missing
// path); the compaction tests compare one such size taken before the editor runs with one taken
// after it exits.
long long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

TEST_F(ItemEditorTest, StartsOnTheDatabaseShowsItsRowsAndKeepsPlacementAndSplitterOnClose) {
    // The profile's key and name are set before Start, so the editor reads the splitter position
    // written just below and stores its placement where this test reads it back after the close.
    AfxGetProfile().SetRegistryKey("Quillmar\\Tovric 4.0");
    AfxGetProfile().SetProfileName("Tovric Item Database Editor");
    AfxGetProfile().WriteProfileInt("Settings", "SplitterPos", 40);   // below the minimum
    // Start opens the fixture's item database, whose six items give the title, row count and first
    // name checked next.
    Start();
    EXPECT_EQ(Frame()->windowTitle().toStdString(), "Tovric Item Database Editor -- item.mdb");
    EXPECT_EQ(Grid()->Model()->rowCount(), 7) << "six items and the new-row line";
    EXPECT_EQ(Grid()->GetCaption(), "Master Item List");
    EXPECT_EQ(CurrentName(), "%Percent") << "in name order";
    // The stored 40 is raised on start, so the list pane opens at least 100 wide rather than at
    // the stored value.
    EXPECT_GE(Frame()->Splitter()->sizes().front(), 100);
    // A known width that differs from the stored one, so the value read back after the close can
    // only have come from the close itself.
    Frame()->Splitter()->setSizes({180, 500});

    // Closing writes both settings: the frame's placement as a string that must parse back into a
    // placement, and the list pane's width, which must be the 180 set above.
    Frame()->close();
    EXPECT_FALSE(Frame()->isVisible());
    WINDOWPLACEMENT placement;
    EXPECT_TRUE(ParseWindowPlacement(AfxGetProfile().GetProfileString("Settings", "MainFramePos", ""), placement));
    EXPECT_EQ(AfxGetProfile().GetProfileInt("Settings", "SplitterPos", 0), 180u);
}

// The file is first held open by a child process, so exit must leave it alone; then it is alone,
// so exit must shrink it.
TEST_F(ItemEditorTest, ExitCompactsTheFileInPlaceUnlessAnotherProgramHoldsItOpen) {
    // Room to win back: many rows written, then deleted.
    std::string rows = "INSERT INTO tblITEM (ItemName, Notes) VALUES ";
    // 400 rows with 500 bytes of notes each, about 200,000 bytes, leave free pages once deleted;
    // only a compaction gives that room back, so the file size shows whether one ran.
    for (int i = 0; i < 400; ++i)
        rows += std::string(i ? "," : "") + "('Filler " + std::to_string(i) + "', '" + std::string(500, 'x') + "')";
    ExecOnDatabase(m_path, rows + ";");
    ExecOnDatabase(m_path, "DELETE FROM tblITEM WHERE ItemName LIKE 'Filler %';");
    // Taken after the delete, so a smaller size afterwards can only come from compaction.
    const long long before = FileSize(m_path);

    // Another program holds the file open (as the main program does): nothing is
    // compacted, nothing said, and that program goes on writing afterwards.
    int ready[2];
    // Two pipes form a handshake: the child writes to ready once its connection is open, and the
    // parent writes to go only after the editor has exited, so the child's insert comes after
    // exit.
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const std::string path = m_path;
    // The child opens its own read-write connection (5000 as its wait) and answers 0 on success;
    // 2, 3 and 4 tell apart a failed open, a broken handshake and a failed insert.
    const pid_t child = tovtest::ForkChild([&]() {
        std::shared_ptr<CConnection> connection;
        if (FAILED(CConnection::Open(path, ConnectionMode::ReadWrite, 5000, GUID_NULL, connection)))
            return 2;
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1)
            return 3;
        return SUCCEEDED(connection->Exec("INSERT INTO tblITEM (ItemName) VALUES ('Written after')", GUID_NULL)) ? 0
                                                                                                               : 4;
    });
    char byte = 0;
    // Blocks until the child's connection is open, so the check that follows sees the file held
    // elsewhere.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(IsFileOpenElsewhere(m_path));
    Start();
    {
        // No answers are scripted for this prompter, matching the rule above that a held file is
        // passed over without a word.
        tovtest::ScriptedPrompter none;
        Frame()->close();
        // Exit is where compaction is decided; because the file is held, Compacted stays false and
        // the size is exactly as before.
        m_app->ExitInstance();
    }
    EXPECT_FALSE(m_app->Compacted());
    EXPECT_EQ(FileSize(m_path), before);
    // Releases the child; its insert must still succeed after the editor's exit, giving 7 rows:
    // the six fixture items and 'Written after'.
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    EXPECT_EQ(tovtest::WaitChild(child), 0);
    EXPECT_EQ(QueryScalar(m_path, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM"), "7");
    // The child has ended, so all four pipe ends are closed here.
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);

    // Alone with the file: it shrinks, every row kept.
    EXPECT_FALSE(IsFileOpenElsewhere(m_path));
    // A second run with nothing else holding the file: exit compacts, the file ends up smaller
    // than before the filler was deleted, and the same 7 rows remain.
    Start();
    Frame()->close();
    m_app->ExitInstance();
    EXPECT_TRUE(m_app->Compacted());
    EXPECT_LT(FileSize(m_path), before);
    EXPECT_EQ(QueryScalar(m_path, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM"), "7");
}

TEST_F(ItemEditorTest, TheSearchBindsTheTextAsACaseInsensitivePrefix) {
    Start();
    // One search text and the name it should land on.
    struct Case {
        const char* text;
        const char* found;   // null: nothing found
    };
    // Each text tests one way input could be misread: an apostrophe as a quote, '%' and '_' as
    // pattern characters, upper case against mixed case, text that reads like SQL, and a plain
    // miss.
    const Case cases[] = {
        {"o'b", "O'Brien"},
        {"%", "%Percent"},       // not "50% Solution": '%' is no wildcard
        {"Ob_", "Ob_served"},    // nor is '_'
        {"BELLA", "Belladonna"},
        {"') OR 1=1 --", nullptr},
        {"zzz", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from row 0, so a miss can be checked as leaving the current row exactly
        // where it was.
        ASSERT_TRUE(Grid()->SetRow(0));
        const std::string before = CurrentName();
        tovtest::ScriptedPrompter prompts;
        // A miss shows a single OK box with this text, and its icon is checked below as
        // informational.
        if (!c.found)
            prompts.ExpectMessageBox(IDOK, "No item names found.");
        List()->SearchEdit()->setText(QString::fromUtf8(c.text));
        List()->OnSearch();
        EXPECT_EQ(CurrentName(), c.found ? c.found : before);
        if (!c.found) {
            EXPECT_EQ(prompts.Shown().at(0).Icon(), static_cast<UINT>(MB_ICONINFORMATION));
        }
    }
}

TEST_F(ItemEditorTest, ANewRowGetsImportanceFiveAndJoinsTheModelAnEmptyNameCancelsItSilently) {
    Start();
    // The model's count before anything is added, so the single new item can be counted
    // afterwards.
    const int items = Model()->GetItemCount();
    {
        tovtest::ScriptedPrompter none;   // an empty name on a new row says nothing
        // Typing a space and then clearing it leaves an empty name on the new line: Update refuses
        // it, the file keeps its 6 rows, and the grid no longer counts anything as changed, so the
        // new row is dropped without a box.
        QLineEdit* editor = NameEditor(NewLine());
        ASSERT_NE(editor, nullptr);
        KeyClicks(editor, " ");
        editor->clear();
        EXPECT_FALSE(Grid()->Update());
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM"), "6");
        EXPECT_FALSE(Grid()->IsDataChanged());
    }
    tovtest::ScriptedPrompter none;
    QLineEdit* editor = NameEditor(NewLine());
    ASSERT_NE(editor, nullptr);
    KeyClicks(editor, "Calendula");
    // Moving off the new line to row 0 writes it; the file gives it a Relevance of 5.0 even though
    // none was typed.
    ASSERT_TRUE(Grid()->SetRow(0));
    EXPECT_EQ(QueryScalar(m_path, "SELECT Relevance FROM tblITEM WHERE ItemName = 'Calendula'"), "5.0");
    EXPECT_EQ(Model()->GetItemCount(), items + 1);
    // The identifier comes from the file, and the model must hold an item under that same
    // identifier with the typed name and 5.0 as its relevance.
    const long iid = std::stol(QueryScalar(m_path, "SELECT IID FROM tblITEM WHERE ItemName = 'Calendula'"));
    ASSERT_NE(Model()->FindItem(iid), nullptr);
    EXPECT_EQ(Model()->FindItem(iid)->m_ItemName, "Calendula");
    EXPECT_FLOAT_EQ(Model()->FindItem(iid)->m_Relevance, 5.0f);
}

TEST_F(ItemEditorTest, AnEmptyOrDuplicateNameOnAnExistingRowIsRefusedWithItsMessageAndStaysEditable) {
    Start();
    // In name order, row 1 is the item named "50% Solution".
    ASSERT_TRUE(Grid()->SetRow(1));
    ASSERT_EQ(CurrentName(), "50% Solution");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Data input error. This may be caused by an empty 'Item Name' field. You can "
                                       "delete an entire entry");
        // Clearing the name and pressing Backspace leaves the existing row with no name; Update
        // refuses it with the scripted box, and the row stays changed and open for editing.
        QLineEdit* editor = NameEditor(1);
        ASSERT_NE(editor, nullptr);
        editor->clear();
        KeyClick(editor, Qt::Key_Backspace);
        EXPECT_FALSE(Grid()->Update());
        EXPECT_TRUE(Grid()->IsDataChanged());
    }
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Data input error. This may be caused by a duplicate 'Item Name' field.");
        // "arnica" differs from the existing "Arnica" only in case, and it is still refused as a
        // duplicate.
        Grid()->SetCellValue("ItemName", CComVariant("arnica"));
        EXPECT_FALSE(Grid()->Update());
        EXPECT_TRUE(Grid()->IsDataChanged()) << "the row stays editable";
        // A refused write leaves the cursor on the same row, so the user can correct the name
        // there.
        EXPECT_EQ(Grid()->Row(), 1);
    }
    tovtest::ScriptedPrompter none;
    // A valid name now writes, and the model's item under identifier 5 follows the row.
    Grid()->SetCellValue("ItemName", CComVariant("Fifty"));
    ASSERT_TRUE(Grid()->Update());
    EXPECT_EQ(Model()->FindItem(5)->m_ItemName, "Fifty") << "the model's item follows the written row";
}

// The question names the links that go with the item, and the delete takes
// exactly those: a link another program gives the item while the question waits
// refuses it in words, and nothing goes.
TEST_F(ItemEditorTest, DeletingAsksNamingTheItemsLinksAndTakesExactlyThose) {
    Start();
    // The search lands on Belladonna, which has identifier 2 and two links in the fixture.
    List()->SearchEdit()->setText(QStringLiteral("Bella"));
    List()->OnSearch();
    ASSERT_EQ(CurrentName(), "Belladonna");
    {
        tovtest::ScriptedPrompter prompts;
        // Answering No leaves the item in the file; the question counts its links and warns that
        // the delete cannot be undone.
        prompts.ExpectMessageBox(IDNO, "Delete Belladonna and its 2 links to attribute states? There is no way to "
                                       "undo the delete.");
        EXPECT_FALSE(Grid()->DeleteRow());
    }
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE IID = 2"), "1");
    {
        // While the question is up, the action inserts a third link in the file, just as another
        // program would.
        tovtest::ActingPrompter prompts("Delete Belladonna", [&] {
            ExecOnDatabase(m_path, "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (2, 9, 21);");
        });
        // After Yes, the link count no longer matches the one the user was asked about, so the
        // delete is refused with a second box, and both scripted boxes must have been shown.
        prompts.ExpectMessageBox(IDYES, "Delete Belladonna and its 2 links to attribute states?")
            .ExpectMessageBox(IDOK, "Another program changed what goes with the item Belladonna since you were "
                                    "asked, so nothing was deleted.");
        EXPECT_FALSE(Grid()->DeleteRow());
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE IID = 2"), "1");
    // Nothing was deleted: the item, its two old links and the new link all remain, and the model
    // still holds the item.
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE IID = 2"), "3");
    ASSERT_NE(Model()->FindItem(2), nullptr);
    EXPECT_EQ(CurrentName(), "Belladonna");

    tovtest::ScriptedPrompter prompts;
    // Asked again, the question counts the three links, and Yes now removes the item together with
    // all of them.
    prompts.ExpectMessageBox(IDYES, "Delete Belladonna and its 3 links to attribute states?");
    EXPECT_TRUE(Grid()->DeleteRow());
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE IID = 2"), "0");
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE IID = 2"), "0");
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR"), "1") << "other items keep their links";
    EXPECT_EQ(Model()->FindItem(2), nullptr);

    // An item without links is asked about by its name alone.
    ASSERT_TRUE(Grid()->MoveFirst());
    const std::string name = CurrentName();
    ASSERT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR d JOIN tblITEM i ON i.IID = d.IID "
                                  "WHERE i.ItemName = '" + name + "'"),
              "0");
    prompts.ExpectMessageBox(IDNO, "Delete " + name + "? There is no way to undo the delete.");
    EXPECT_FALSE(Grid()->DeleteRow());
}

// Another program deleted the item the user is on: its row reads empty, so Delete
// does not ask about a nameless item but says at once that it is gone. What fails
// after that is told for its own reason, never as that row gone.
TEST_F(ItemEditorTest, DeletingAnItemAnotherProgramDeletedSaysSoAndWhatFailsNextIsToldForItsOwnReason) {
    Start();
    // Lands on the item, then deletes it and its links directly in the file, behind the editor's
    // back, and records how many items are left.
    const auto deleteGone = [&](const char* search, const char* name, long iid) {
        List()->SearchEdit()->setText(QString::fromUtf8(search));
        List()->OnSearch();
        ASSERT_EQ(CurrentName(), name);
        ExecOnDatabase(m_path, "DELETE FROM tblDESCR WHERE IID = " + std::to_string(iid) +
                                   "; DELETE FROM tblITEM WHERE IID = " + std::to_string(iid) + ";");
        const std::string left = QueryScalar(m_path, "SELECT count(*) FROM tblITEM");
        // The user goes off the row and back, then selects it whole and presses Delete.
        const int row = Grid()->Row();
        // Up then Down leaves the row and comes back, so the grid reads it again and finds it
        // empty.
        KeyClick(Grid(), Qt::Key_Up);
        KeyClick(Grid(), Qt::Key_Down);
        ASSERT_EQ(Grid()->Row(), row);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Another program deleted this record since it was shown here.");
        // The whole row is selected and Delete pressed, as a user would; the only box says the
        // record is already gone, and no question is asked.
        Grid()->selectRow(row);
        KeyClick(Grid(), Qt::Key_Delete);
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM"), left) << "no other item goes";
        EXPECT_EQ(Model()->FindItem(iid), nullptr);
    };
    deleteGone("Bella", "Belladonna", 2);

    // What fails next is told for its own reason, not as that row gone. A new name
    // the file cannot take while another program holds it is told as the lock, and
    // what was typed stays to be written again.
    List()->SearchEdit()->setText(QStringLiteral("Arnica"));
    List()->OnSearch();
    ASSERT_EQ(CurrentName(), "Arnica");
    // A second connection takes a write lock with BEGIN IMMEDIATE and keeps it, so the editor's
    // write cannot get the lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        CNoLockWait noWait;
        tovtest::ScriptedPrompter prompts;
        // The failure is told as the lock, not as the row missing after the earlier delete.
        prompts.ExpectMessageBox(IDOK, "The database is in use by another program. Please try again.");
        Grid()->SetCellValue("ItemName", CComVariant("Arnica montana"));
        EXPECT_FALSE(Grid()->Update());
        EXPECT_EQ(prompts.Pending(), 0u);
        // The typed value stays pending, so once the lock is released the same Update writes it
        // without any box.
        EXPECT_TRUE(Grid()->IsDataChanged()) << "what was typed stays";
    }
    EXPECT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    {
        tovtest::ScriptedPrompter none;
        ASSERT_TRUE(Grid()->Update());
    }
    EXPECT_EQ(QueryScalar(m_path, "SELECT ItemName FROM tblITEM WHERE IID = 1"), "Arnica montana");

    // A delete refused for another program's change is told in its own words: the
    // item stays in the file and the model.
    deleteGone("Ob_", "Ob_served", 6);
    List()->SearchEdit()->setText(QStringLiteral("Arnica"));
    List()->OnSearch();
    ASSERT_EQ(CurrentName(), "Arnica montana");
    // Arnica montana has one link; the action adds a second one while the question is up, so the
    // delete is refused.
    tovtest::ActingPrompter refused("Delete Arnica", [&] {
        ExecOnDatabase(m_path, "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (1, 9, 20);");
    });
    refused.ExpectMessageBox(IDYES, "Delete Arnica montana and its 1 link to an attribute state?")
        .ExpectMessageBox(IDOK, "Another program changed what goes with the item Arnica montana since you were "
                                "asked, so nothing was deleted.");
    EXPECT_FALSE(Grid()->DeleteRow());
    EXPECT_EQ(refused.Pending(), 0u);
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE IID = 1"), "1");
    // Both links remain, the item stays in the file and in the model, and the cursor stays on it.
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE IID = 1"), "2");
    EXPECT_NE(Model()->FindItem(1), nullptr);
    EXPECT_EQ(CurrentName(), "Arnica montana");
}

TEST_F(ItemEditorTest, SaveCurRecWritesTheUnsavedRowAndAnswersItsNewIdentifierAtOnce) {
    Start();
    QLineEdit* editor = NameEditor(NewLine());
    ASSERT_NE(editor, nullptr);
    KeyClicks(editor, "Hypericum");
    // Something posted meanwhile must not run inside the call.
    bool ranInside = false;
    // Queued to run at the next pass of the event loop; it must still be false after the send, so
    // the save call does not process posted events while it runs.
    QMetaObject::invokeMethod(qApp, [&] { ranInside = true; }, Qt::QueuedConnection);
    // The message writes the pending new row and returns its new identifier at once as the result,
    // which must be positive.
    const LRESULT iid = SendMessage(List(), TovricSaveCurRecMsg, 1, 0);
    EXPECT_FALSE(ranInside);
    ASSERT_GT(iid, 0);
    EXPECT_EQ(QueryScalar(m_path, "SELECT ItemName FROM tblITEM WHERE IID = " + std::to_string(iid)), "Hypericum");
    ASSERT_NE(Model()->FindItem(static_cast<long>(iid)), nullptr);
    // The tree then links the checked state to that identifier.
    ASSERT_EQ(Model()->ExecuteSQL("INSERT INTO tblDESCR(IID, CID, CSID) VALUES(?, 9, 22);",
                                  {CDBValue::Integer(iid)}, false),
              S_OK);
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR d JOIN tblITEM i ON i.IID = d.IID "
                                  "WHERE i.ItemName = 'Hypericum'"),
              "1");
    // Once posted events are passed, the queued call runs, so it was only deferred, never dropped.
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(ranInside);
}

TEST_F(ItemEditorTest, ClosingWithADirtyRowAsksCancelKeepsTheEditNoDropsItYesStoresIt) {
    Start();
    ASSERT_TRUE(Grid()->SetRow(0));
    Grid()->SetCellValue("AlternateName", CComVariant("kept"));
    {
        tovtest::ScriptedPrompter prompts;
        // Cancel keeps the frame open and the edit pending.
        prompts.ExpectMessageBox(IDCANCEL, "Do you want to save your changes?");
        Frame()->close();
        EXPECT_TRUE(Frame()->isVisible());
        EXPECT_TRUE(Grid()->IsDataChanged());
    }
    {
        // Asked again: the edit is still there.
        tovtest::ScriptedPrompter prompts;
        // No closes the frame and writes nothing, so no row carries the edit.
        prompts.ExpectMessageBox(IDNO, "Do you want to save your changes?");
        Frame()->close();
        EXPECT_FALSE(Frame()->isVisible());
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE AlternateName = 'kept'"), "0");
    }
    // A fresh app instance on the same file, started from nothing, for the Yes answer.
    m_app.reset();
    Start();
    ASSERT_TRUE(Grid()->SetRow(0));
    Grid()->SetCellValue("AlternateName", CComVariant("stored"));
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "Do you want to save your changes?");
    Frame()->close();
    EXPECT_FALSE(Frame()->isVisible());
    // Yes writes the edit to row 0, which is "%Percent" in name order.
    EXPECT_EQ(QueryScalar(m_path, "SELECT ItemName FROM tblITEM WHERE AlternateName = 'stored'"), "%Percent");
}

TEST_F(ItemEditorTest, EscapeNeverReachesTheWindowAndDropsTheGridsPendingEdit) {
    Start();
    // Typing in the name editor and setting another cell leave the grid with a pending change
    // before Escape.
    QLineEdit* editor = NameEditor(0);
    ASSERT_NE(editor, nullptr);
    KeyClicks(editor, "x");
    Grid()->SetCellValue("AlternateName", CComVariant("pending"));
    ASSERT_TRUE(Grid()->IsDataChanged());
    bool reached = false;
    // Records any key press that reaches the grid's filters and returns false, so the key would
    // still be passed on normally.
    struct Spy : QObject {
        bool* reached;
        explicit Spy(bool* r) : reached(r) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress)
                *reached = true;
            return false;
        }
    } spy(&reached);
    Grid()->installEventFilter(&spy);
    // The filter never sees the key press, and the pending edit is dropped.
    KeyClick(Grid(), Qt::Key_Escape);
    EXPECT_FALSE(reached);
    EXPECT_FALSE(Grid()->IsDataChanged());
    // With nothing pending, closing asks no question.
    tovtest::ScriptedPrompter none;
    Frame()->close();   // nothing left to ask about
    EXPECT_FALSE(Frame()->isVisible());
}

// Answers the first open dialog with a file, every later prompt as dismissed.
class OpenThenDismiss : public CDismissingPrompter {
public:
    // Installs itself as the prompter and puts the previous one back on destruction, so each one
    // must live in a scope nested inside any prompter it replaces.
    explicit OpenThenDismiss(std::string path) : m_path(std::move(path)), m_previous(&GetPrompter()) {
        SetPrompter(this);
    }
    ~OpenThenDismiss() override { SetPrompter(m_previous); }
    // The first dialog gets the path; std::exchange empties the stored path, so every later dialog
    // gets the default-constructed result.
    FileDialogResult ShowFileDialog(const FileDialogRequest&) override {
        FileDialogResult result;
        if (!m_path.empty()) {
            result.ok = true;
            result.paths.push_back(std::exchange(m_path, std::string()));
        }
        return result;
    }
    // Records each box's text and then answers as the base class does.
    int ShowMessageBox(const MessageBoxRequest& request) override {
        shown.push_back(request.text);
        return CDismissingPrompter::ShowMessageBox(request);
    }
    std::vector<std::string> shown;

private:
    std::string m_path;
    IPrompter* m_previous;
};

TEST_F(ItemEditorTest, AFailedOpenDatabaseKeepsTheDatabaseAndItsGridUsable) {
    Start();
    const std::string notItems = AppFile("notes.mdb");
    // A database of the session kind, which is not an item database, so opening it fails.
    tovtest::MakeDatabase(notItems, tovtest::DatabaseKind::Session);
    {
        OpenThenDismiss prompts(notItems);
        List()->OnOpenDatabase();
        // At least one box must explain the failure; its wording is not checked here.
        EXPECT_FALSE(prompts.shown.empty()) << "the user is told why";
    }
    // The failed open leaves the model on its old path with its grid intact, and searching and
    // writing a row still work with no box.
    EXPECT_TRUE(Model()->IsValid());
    EXPECT_EQ(Model()->m_strPath, m_path);
    EXPECT_EQ(Grid()->Model()->rowCount(), 7);
    tovtest::ScriptedPrompter none;   // no "no valid database" from an item command
    List()->SearchEdit()->setText(QStringLiteral("Arn"));
    List()->OnSearch();
    EXPECT_EQ(CurrentName(), "Arnica");
    Grid()->SetCellValue("AlternateName", CComVariant("still here"));
    ASSERT_TRUE(Grid()->Update());
    EXPECT_EQ(QueryScalar(m_path, "SELECT AlternateName FROM tblITEM WHERE IID = 1"), "still here");
}

// The search's label is read whole in the pane's width the window opens with.
TEST_F(ItemEditorTest, TheSearchLabelIsShownWholeInTheListPane) {
    Start();
    // Posted events are passed first, so the pane's layout has settled before the label is
    // measured.
    ASSERT_TRUE(tovtest::PassPostedEvents());
    auto* label = GetDlgItem<QLabel>(List(), 1541);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "Search for item names starting with:");
    const QRect room = label->contentsRect();
    // Measured with word wrap at the label's own width; 10000 is simply ample height, so the check
    // is that the wrapped text fits in both width and height.
    const QRect needed =
        label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, label->text());
    EXPECT_LE(needed.width(), room.width());
    EXPECT_LE(needed.height(), room.height());
}

// A file chosen with Open that is no item database for this program, or one that
// cannot be read whole (a link text of 10 MB, which no item page could show), is
// refused with one box that says what is wrong with it and that the database in
// use stays: no version box after the reason, no second file asked for. The
// database open before stays as it was, in use.
TEST_F(ItemEditorTest, OpenRefusesAFileWithOneBoxThatSaysWhatIsWrongWithIt) {
    const std::string shifted = AppFile("shifted.mdb");
    ASSERT_EQ(itemfixture::MakeItemDatabase(shifted, {}), S_OK);
    ExecOnDatabase(shifted, "INSERT INTO tblITEM (IID, ItemName, Notes, Relevance) VALUES (1, 'Arnica', 'kept', 3.0);");
    // The fixture's third-column change, whose problem text the first case below expects after the
    // fixed prefix.
    ExecOnDatabase(shifted, itemfixture::kGeneratedThirdColumnSql);
    const std::string empty = AppFile("empty.mdb");
    tovtest::WriteFile(empty, "");
    const std::string damaged = AppFile("damaged.mdb");
    // A readable header followed by a NUL and 2000 bytes of filler, so the file cannot be read as
    // a database.
    tovtest::WriteFile(damaged, std::string("SQLite format 3") + std::string(1, '\0') + std::string(2000, 'x'));
    const std::string old = AppFile("old.mdb");
    ASSERT_EQ(itemfixture::MakeItemDatabase(old, {}), S_OK);
    // The file's revision is set to an older version, so the open fails on the version check.
    ExecOnDatabase(old, "UPDATE tblRevisionHistory SET Rev_ver = '3.0';");
    const std::string rowsDamaged = AppFile("rows.mdb");
    ASSERT_EQ(itemfixture::MakeItemDatabase(rowsDamaged, {}), S_OK);
    ExecOnDatabase(rowsDamaged, "INSERT INTO tblITEM (IID, ItemName, Notes, Relevance) VALUES (1, 'Arnica', 'kept', 3.0);");
    tovtest::DamageDataPages(rowsDamaged);
    const std::string hugeLink = AppFile("huge-link.mdb");
    ASSERT_EQ(itemfixture::MakeItemDatabase(hugeLink, {.items = 3}), S_OK);
    // Written through another tool, so the editor meets the 10,000,000-character link text only
    // when it opens the file.
    tovtest::ExecAsAnotherTool(hugeLink, "UPDATE tblDESCR SET TXT = printf('%.*c', 10000000, 't') "
                                         "WHERE rowid = (SELECT min(rowid) FROM tblDESCR);");
    struct Case {
        std::string path;
        std::string message;   // its start
    };
    std::vector<Case> cases = {
        {shifted, std::string("This is not a valid Tovric item database: ") + itemfixture::kGeneratedThirdColumnProblem},
        {empty, "The file '" + empty + "' cannot be read as a Tovric item database.\n"},
        {damaged, "The file '" + damaged + "' cannot be read as a Tovric item database.\n"},
        {old, "Wrong item database version in file: " + old + "."},
        {rowsDamaged, kFileDamagedText},
        {hugeLink, kValueTooLongText},
    };
    // Items the grid cannot hold by their identifiers, or cannot sort by name: the
    // grid would stay empty without a word.
    for (const itemfixture::ItemTableBreak& change : itemfixture::ItemTableBreaks()) {
        // Each file is named after the current case count, so the names stay distinct; with six
        // fixed cases, the first break file is break6.mdb.
        const std::string path = AppFile(std::string("break") + std::to_string(cases.size()) + ".mdb");
        EXPECT_EQ(itemfixture::MakeItemDatabase(path, {.items = 3}), S_OK);
        ExecOnDatabase(path, change.sql);
        cases.push_back({path, std::string("This is not a valid Tovric item database: ") + change.problem + "."});
    }
    Start();
    const std::string before = tovtest::ReadFile(m_path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tovtest::ScriptedPrompter prompts;
        // One file dialog answered with the path and one OK box; two shown prompts in all means no
        // second box and no second file dialog.
        prompts.ExpectOpenFile(c.path).ExpectMessageBox(IDOK);
        List()->OnOpenDatabase();
        EXPECT_EQ(prompts.Pending(), 0u);
        const auto shown = prompts.Shown();
        ASSERT_EQ(shown.size(), 2u) << shown.back().text;
        EXPECT_EQ(shown[1].text.substr(0, c.message.size()), c.message);
        // Every refusal also ends by saying the database in use stays open, is shown as an error,
        // and leaves the model, its path and the grid's 7 rows as they were.
        EXPECT_TRUE(shown[1].text.ends_with("\nThe item database in use stays open; nothing was cleared."))
            << shown[1].text;
        EXPECT_EQ(shown[1].Icon(), static_cast<UINT>(MB_ICONERROR));
        EXPECT_TRUE(Model()->IsValid());
        EXPECT_EQ(Model()->m_strPath, m_path);
        EXPECT_EQ(Grid()->Model()->rowCount(), 7);
    }
    // None of the refused opens changes a single byte of the file in use.
    EXPECT_EQ(tovtest::ReadFile(m_path), before);
}

// A new user on a copy of the demo item database, with the keyboard and the mouse's
// buttons: add an item, search for it, rename it, delete it.
TEST_F(ItemEditorTest, ANewUserAddsSearchesRenamesAndDeletesAnItemOnTheDemoDatabase) {
    std::filesystem::remove(m_path);
    // The demo database replaces the fixture's file, so the test runs on real data.
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    Start();
    // The starting count, which must be back after the add and the delete.
    const std::string count = QueryScalar(m_path, "SELECT count(*) FROM tblITEM");
    tovtest::ScriptedPrompter prompts;
    QLineEdit* editor = NameEditor(NewLine());
    ASSERT_NE(editor, nullptr);
    KeyClicks(editor, "Zz Test Remedy");
    // Return, then the move to the first row, writes the new item, which gets the default
    // relevance of 5.0.
    KeyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(Grid()->MoveFirst());
    EXPECT_EQ(QueryScalar(m_path, "SELECT Relevance FROM tblITEM WHERE ItemName = 'Zz Test Remedy'"), "5.0");

    KeyClicks(List()->SearchEdit(), "zz test");
    // The search is typed in lower case and run by clicking the button, as a user would.
    GetDlgItem<QPushButton>(List(), 1540)->click();
    ASSERT_EQ(CurrentName(), "Zz Test Remedy");

    editor = NameEditor(Grid()->Row());
    ASSERT_NE(editor, nullptr);
    // Selecting all the text makes the typing replace the old name.
    editor->selectAll();
    KeyClicks(editor, "Zz Renamed");
    KeyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(Grid()->Update());
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE ItemName = 'Zz Renamed'"), "1");

    // The new item has no links, so it is asked about by name alone.
    prompts.ExpectMessageBox(IDYES, "Delete Zz Renamed?");
    Grid()->selectRow(Grid()->Row());
    KeyClick(Grid(), Qt::Key_Delete);
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM"), count);
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE ItemName LIKE 'Zz%'"), "0");
}

TEST_F(ItemEditorTest, TheProgramEndsOnSigtermWithItsPlacementStoredAndTheFileCompacted) {
    // 300 rows with 500 characters of notes, then deleted, leave room that only compaction gets
    // back.
    ExecOnDatabase(m_path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                           "INSERT INTO tblITEM (ItemName, Notes) SELECT 'Filler ' || i, printf('%.500c', 'x') FROM n;");
    ExecOnDatabase(m_path, "DELETE FROM tblITEM WHERE ItemName LIKE 'Filler %';");
    const long long before = FileSize(m_path);
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The real program, started on the file as its argument.
    program.start(QStringLiteral(TOVCATALOG_PROGRAM), {QString::fromStdString(m_path)});
    ASSERT_TRUE(program.waitForStarted(tovtest::kHangMs));
    // Up once its window is up: the database is open in it.
    tovtest::PollUntil([&] {
        program.waitForReadyRead(50);   // returns as soon as the program writes
        return IsFileOpenElsewhere(m_path);
    });
    // The program's merged output is attached to the failure message if the file never appears
    // open.
    ASSERT_TRUE(IsFileOpenElsewhere(m_path)) << program.readAll().toStdString();
    program.terminate();   // SIGTERM
    ASSERT_TRUE(program.waitForFinished(tovtest::kHangMs));
    // A normal exit with code 0 means the program shut down in response to SIGTERM, storing its
    // placement and compacting the file, rather than being killed.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_LT(FileSize(m_path), before);
    EXPECT_EQ(QueryScalar(m_path, "PRAGMA integrity_check"), "ok");
    // This process uses the same profile key and name, so it reads the placement the program
    // stored.
    AfxGetProfile().SetRegistryKey("Quillmar\\Tovric 4.0");
    AfxGetProfile().SetProfileName("Tovric Item Database Editor");
    WINDOWPLACEMENT placement;
    EXPECT_TRUE(ParseWindowPlacement(AfxGetProfile().GetProfileString("Settings", "MainFramePos", ""), placement));
}

}  // namespace

TEST_F(ItemEditorTest, AboutShowsTheProgramsAboutBox) {
    Start();
    // The About action is found by its command id.
    QAction* about = Frame()->FindAction(57664);
    ASSERT_NE(about, nullptr);
    std::string title;
    // Runs when a modal window opens, reads its title and rejects it, so the modal loop started by
    // trigger returns.
    tovtest::WhenModal([&](QWidget* box) {
        title = box->windowTitle().toStdString();
        static_cast<QDialog*>(box)->reject();
    });
    about->trigger();
    EXPECT_EQ(title, "Tovric Item Database Editor");
}

// F6 and Shift+F6 move the focus between the item list and the tabs, both ways round.
TEST_F(ItemEditorTest, F6AndShiftF6MoveTheFocusBetweenTheSplittersPanes) {
    Start();
    // The frame is activated and posted events passed, so focus changes take effect before the
    // keys are sent.
    Frame()->activateWindow();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    ASSERT_EQ(QApplication::activeWindow(), Frame());
    QSplitter* splitter = Frame()->Splitter();
    QWidget* list = splitter->widget(0);
    QWidget* tabs = splitter->widget(1);
    Grid()->setFocus();
    ASSERT_TRUE(list->isAncestorOf(QApplication::focusWidget()));
    // Each F6 press, with or without Shift, moves focus to the other pane; with two panes the four
    // steps alternate between tabs and list.
    const struct {
        Qt::KeyboardModifiers modifiers;
        QWidget* pane;
    } steps[] = {{Qt::NoModifier, tabs}, {Qt::NoModifier, list}, {Qt::ShiftModifier, tabs}, {Qt::ShiftModifier, list}};
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(n++);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F6, step.modifiers);
        // Each press goes to the widget that has focus at that moment, as a real key press would.
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(step.pane->isAncestorOf(QApplication::focusWidget()));
    }
}
