// Every text box of the item editor that feeds a column stops at the column's width
// as the file's own CHECK holds it: the fields of the pages, the cells of the
// grids, and the notes, which are stored as RTF. A key past the width is refused
// with the beep, a longer paste is cut to fit with one box, and the row stores what
// the box showed.
#include "item_editor/tests/EditorFixture.h"

#include "item_editor/AttributeEditDialog.h"
#include "item_editor/CharListDlg.h"
#include "item_editor/ItemDetailDlg.h"
#include "item_editor/ItemListDlg.h"
#include "item_editor/NotesDialog.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "testing/KeyInput.h"
#include "testing/TextBoxInput.h"
#include "widgets/AutoRichEditCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <vector>

namespace {

using tovtest::Letters;
using tovtest::QueryScalar;

class TextWidthsTest : public ItemEditorTest {
protected:
    // Opens a cell of a grid for editing; its editor.
    static QWidget* OpenCell(CRecordGrid* grid, int row, int column) {
        grid->SetRow(row);
        const QModelIndex index = grid->Model()->index(row, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        return grid->CellEditor();
    }
    // Puts the master grid on the row of item `iid`.
    void SelectItem(long iid) {
        ASSERT_TRUE(Grid()->SetRow(RowOfKey(Grid(), iid))) << "no row for item " << iid;
    }
    // The row of a grid that shows the record `key`; -1 when none.
    static int RowOfKey(CRecordGrid* grid, long key) {
        for (long row = 0; row < grid->GetRecordset()->GetRecordCount(); ++row)
            if (grid->GetRecordset()->GetKeyAt(row) == key)
                return static_cast<int>(row);
        return -1;
    }
    // Runs a command's modal dialog; `action` drives it, Close ends it.
    void InDialog(int command, const std::function<void(QWidget*)>& action) {
        RunDialog(command, action, IDOK);
    }
};

using Check = std::function<void(QWidget* box)>;

TEST_F(TextWidthsTest, EveryBoxStopsAtItsColumnsWidthAndTheRowStoresWhatItShowed) {
    const auto page = [this](int id) {
        return [this, id](const Check& check) {
            SelectItem(1);
            check(id == CItemPage::IDC_ITEM_NAME ? Details()->NameEdit() : FindControl(Details(), id));
            List()->Commit();
            return std::string("FROM tblITEM WHERE IID = 1");
        };
    };
    const auto masterCell = [this](int column) {
        return [this, column](const Check& check) {
            SelectItem(1);
            check(OpenCell(Grid(), Grid()->Row(), column));
            EXPECT_TRUE(Grid()->Update());
            return std::string("FROM tblITEM WHERE IID = 1");
        };
    };
    // A cell of a grid in a dialog of its own, on the row of the record `id`.
    const auto dialogCell = [this](int command, std::function<CRecordGrid*(QWidget*)> gridOf, long id, int column,
                                   const char* table, const char* key) {
        return [=, this](const Check& check) {
            std::string where;
            InDialog(command, [&](QWidget* modal) {
                CRecordGrid* grid = gridOf(modal);
                ASSERT_TRUE(grid->SetRow(RowOfKey(grid, id)));
                check(OpenCell(grid, grid->Row(), column));
                where = std::string("FROM ") + table + " WHERE " + key + " = " + std::to_string(id);
                EXPECT_TRUE(grid->Update());
            });
            return where;
        };
    };
    const auto listGrid = [](QWidget* modal) { return static_cast<CGridListDialog*>(modal)->Grid(); };
    const auto attributes = [](QWidget* modal) { return static_cast<CAttributeEditDialog*>(modal)->AttributeGrid(); };
    const auto states = [](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        dialog->AttributeGrid()->SetRow(RowOfKey(dialog->AttributeGrid(), 9));   // Meridian
        return dialog->StateGrid();
    };
    const long miasm = std::stol(QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Miasm'"));
    const std::vector<tovtest::TextBoxCase> cases = {
        {"The item name", "tblITEM", "ItemName", page(CItemPage::IDC_ITEM_NAME)},
        {"The alternate name", "tblITEM", "AlternateName", page(CItemDetailDlg::IDC_ALTERNATE_NAME)},
        {"The audio reference", "tblITEM", "AudioRef", page(CItemDetailDlg::IDC_AUDIO_REFERENCE)},
        {"The help reference", "tblITEM", "HelpURL", page(CItemDetailDlg::IDC_HELP_REFERENCE)},
        {"The literature reference", "tblITEM", "References", page(CItemDetailDlg::IDC_REFERENCES)},
        {"The Item Name", "tblITEM", "ItemName", masterCell(1)},
        {"The Alternate Name", "tblITEM", "AlternateName", masterCell(2)},
        {"The Help URL", "tblITEM", "HelpURL", masterCell(5)},
        {"The References", "tblITEM", "References", masterCell(7)},
        {"The Item Name", "tblITEM", "ItemName", dialogCell(22030, listGrid, 1, 1, "tblITEM", "IID")},
        {"The Notes", "tblITEM", "Notes", dialogCell(22030, listGrid, 1, 3, "tblITEM", "IID")},
        {"The Attribute Name", "tblCHAR", "CharName", dialogCell(22025, listGrid, miasm, 1, "tblCHAR", "CID")},
        {"The Attribute Name", "tblCHAR", "CharName", dialogCell(22026, attributes, miasm, 1, "tblCHAR", "CID")},
        {"The Notes", "tblCHAR", "Notes", dialogCell(22026, attributes, miasm, 2, "tblCHAR", "CID")},
        {"The State Name", "tblCS", "CharStateName", dialogCell(22026, states, 20, 2, "tblCS", "CSID")},
    };
    Start();
    tovtest::ExpectEveryBoxStopsAtItsColumnsWidth(m_path, cases);
}

// The named fault: a name longer than its column, pasted into the master grid's
// cell, was refused at the write with "This may be caused by an empty 'Item Name'
// field". The cell stops at the width and the name is stored as shown.
TEST_F(TextWidthsTest, ANamePastedIntoTheGridIsCutToItsColumnAndStored) {
    Start();
    SelectItem(1);
    QWidget* cell = OpenCell(Grid(), Grid()->Row(), 1);
    ASSERT_NE(cell, nullptr);
    const QString name = QStringLiteral("Arnica montana e radice, tinctura ex herba recenti cum floribus");   // 64
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The Item Name keeps at most 50 characters; what was pasted has been cut to fit.");
    tovtest::PasteOverAll(cell, name);
    ASSERT_TRUE(tovtest::WaitUntil([&] { return prompts.Pending() == 0; }));
    EXPECT_TRUE(Grid()->Update());
    EXPECT_EQ(prompts.Shown().size(), 1u) << "no refusal of the write";
    EXPECT_EQ(QueryScalar(m_path, "SELECT ItemName FROM tblITEM WHERE IID = 1"), name.left(50).toStdString());
    EXPECT_EQ(CurrentName(), name.left(50).toStdString());
}

// The notes are stored as RTF, their formatting included: a key whose RTF would
// pass the column is refused with the beep, a paste with a box, and the notes stay
// as stored; what fits is written.
TEST_F(TextWidthsTest, NotesWhoseRtfWouldPassTheColumnAreTakenBackWhole) {
    Start();
    SelectItem(1);
    const std::size_t width = tovtest::StoredWidth(m_path, "tblITEM", "Notes");
    Notes()->SetUp();
    CAutoRichEditCtrl* notes = Notes()->Edit();
    notes->setFocus();
    // Fill the notes to a few characters below the width, as RTF.
    tovtest::ScriptedPrompter prompts;
    QApplication::clipboard()->setText(QString(static_cast<int>(width) - 400, QLatin1Char('n')));
    tovtest::ShortcutKey(notes, Qt::Key_V);
    const auto rtfChars = [&] { return QString::fromStdString(notes->GetRTF(SF_RTF)).toUcs4().size(); };
    ASSERT_LE(static_cast<std::size_t>(rtfChars()), width);
    int beeps = 0;
    SetBeepHandler([&beeps](UINT) { ++beeps; });
    while (beeps == 0 && static_cast<std::size_t>(rtfChars()) <= width)
        tovtest::KeyClick(notes, Qt::Key_N, QStringLiteral("n"));
    SetBeepHandler({});
    EXPECT_EQ(beeps, 1);
    const std::string kept = Notes()->GetNotes();
    EXPECT_TRUE(notes->GetRTF(SF_RTF) == kept) << "the key that did not fit was taken back";
    EXPECT_LE(QString::fromStdString(kept).toUcs4().size(), static_cast<qsizetype>(width));
    prompts.ExpectMessageBox(IDOK, "The notes keep at most " + std::to_string(width) +
                                       " characters as they are stored, their formatting included; what was pasted");
    QApplication::clipboard()->setText(QStringLiteral("more notes"));
    tovtest::ShortcutKey(notes, Qt::Key_V);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_TRUE(notes->GetRTF(SF_RTF) == kept) << "the paste that did not fit was taken back";
    EXPECT_TRUE(Grid()->Update());
    EXPECT_TRUE(QueryScalar(m_path, "SELECT Notes FROM tblITEM WHERE IID = 1") == kept) << "the notes shown are stored";
}


// Notes another writer stored within the column, but in fewer characters than this
// page writes them: plain text, which the page's RTF would take past the column,
// and a compact RTF. Every key of the user's was refused with the beep, Backspace
// too. A change that does not make the notes longer as they will be stored is
// taken; the count shows them in that form. Plain notes stay plain text, with
// their own line ends; the RTF is stored once it fits, and a box says so when the
// user leaves it before.
TEST_F(TextWidthsTest, NotesStoredNearTheWidthByAnotherWriterCanBeShortened) {
    const std::size_t width = tovtest::StoredWidth(m_path, "tblITEM", "Notes");
    const auto chars = [](const std::string& text) { return QString::fromStdString(text).toUcs4().size(); };
    std::string plain;
    std::string compact = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int line = 0; line < 240; ++line) {
        const std::string number = std::to_string(1000 + line);
        plain += std::string(line ? "\n" : "") + "Zeile " + number + ": \xC3\x84pfel und \xC3\x96l aus der K\xC3\xBC" "che am Herd";
        if (line < 200)
            compact += std::string(line ? "\\par " : "") + "Zeile " + number + ": \\'c4pfel und \\'d6l aus der K\\'fcche am Herd";
    }
    compact += "}";
    struct Case {
        const char* name;
        long iid;
        std::string stored;
        bool storedAsTheyAre;   // the shortened notes fit in the page's form
    } const cases[] = {
        {"plain text", 1, plain, true},
        {"a compact RTF", 2, compact, false},
    };
    for (const Case& c : cases) {
        ASSERT_LE(static_cast<std::size_t>(chars(c.stored)), width);
        QString quoted = QString::fromStdString(c.stored);
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        tovtest::ExecOnDatabase(m_path, "UPDATE tblITEM SET Notes = '" + quoted.toStdString() + "' WHERE IID = " +
                                            std::to_string(c.iid) + ";");
    }
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string where = " FROM tblITEM WHERE IID = " + std::to_string(c.iid);
        SelectItem(3);
        SelectItem(c.iid);
        CAutoRichEditCtrl* notes = Notes()->Edit();
        ASSERT_GT(static_cast<std::size_t>(chars(notes->GetRTF(SF_RTF))), width) << "the page's RTF passes the column";
        const long length = notes->GetTextLength();
        notes->setFocus();
        tovtest::ShortcutKey(notes, Qt::Key_End);
        int beeps = 0;
        SetBeepHandler([&beeps](UINT) { ++beeps; });
        for (int i = 0; i < 5; ++i)
            tovtest::KeyClick(notes, Qt::Key_Backspace);
        SetBeepHandler({});
        EXPECT_EQ(beeps, 0);
        EXPECT_EQ(notes->GetTextLength(), length - 5);
        if (c.storedAsTheyAre) {
            const std::string kept = plain.substr(0, plain.size() - 5);
            EXPECT_TRUE(Notes()->GetNotes() == kept) << "plain notes stay plain, with their line ends";
            EXPECT_EQ(Notes()->GetCharCount(), chars(kept));
            EXPECT_TRUE(Grid()->Update());
            EXPECT_TRUE(QueryScalar(m_path, "SELECT Notes" + where) == kept);
            // A key that adds a letter is taken too, while it fits.
            tovtest::KeyClick(notes, Qt::Key_E, QStringLiteral("e"));
            EXPECT_EQ(Notes()->GetCharCount(), chars(kept) + 1);
            continue;
        }
        // The count is the page's form of the notes, which does not fit yet: nothing
        // is stored, and a key that adds to them is refused.
        EXPECT_EQ(Notes()->GetCharCount(), chars(notes->GetRTF(SF_RTF)));
        EXPECT_GT(static_cast<std::size_t>(Notes()->GetCharCount()), width);
        EXPECT_FALSE(Notes()->IsModified());
        SetBeepHandler([&beeps](UINT) { ++beeps; });
        tovtest::KeyClick(notes, Qt::Key_E, QStringLiteral("e"));
        SetBeepHandler({});
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(notes->GetTextLength(), length - 5);
        {
            // Left before they fit: asked, and the file keeps what it held.
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDYES, "The notes keep at most " + std::to_string(width) +
                                                " characters as they are stored, their formatting included; the notes "
                                                "as changed need " + std::to_string(Notes()->GetCharCount()) +
                                                " and cannot be stored until they are shortened.\n\nDrop the change "
                                                "to the notes?");
            SelectItem(3);
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        EXPECT_TRUE(QueryScalar(m_path, "SELECT Notes" + where) == c.stored);
        // Shortened until they fit, they are stored in the page's form.
        SelectItem(c.iid);
        notes->setFocus();
        tovtest::ShortcutKey(notes, Qt::Key_End);
        while (static_cast<std::size_t>(Notes()->GetCharCount()) > width && notes->GetTextLength() > 0)
            tovtest::KeyClick(notes, Qt::Key_Backspace);
        EXPECT_TRUE(Notes()->IsModified());
        EXPECT_TRUE(Notes()->GetNotes() == notes->GetRTF(SF_RTF));
        EXPECT_TRUE(Grid()->Update());
        EXPECT_TRUE(QueryScalar(m_path, "SELECT Notes" + where) == notes->GetRTF(SF_RTF));
    }
}


// Notes changed but still too long to store (a compact RTF of another writer, which
// this page's RTF takes past the column) are held on the page, not stored. No road
// leaves them in silence: another item, a search, a command that shows the file
// anew and closing the program ask first, and No stays with them as they are; Yes
// drops the change, and the page shows the notes as stored. A save says that they
// are not in what it writes, and keeps them.
TEST_F(TextWidthsTest, NotesTooLongToStoreAreNeverLeftInSilence) {
    std::string compact = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int line = 0; line < 200; ++line)
        compact += std::string(line ? "\\par " : "") + "Zeile " + std::to_string(1000 + line) +
                   ": \\'c4pfel und \\'d6l aus der K\\'fcche am Herd";
    compact += "}";
    QString quoted = QString::fromStdString(compact);
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    tovtest::ExecOnDatabase(m_path, "UPDATE tblITEM SET Notes = '" + quoted.toStdString() + "' WHERE IID = 2;");
    Start();
    CAutoRichEditCtrl* notes = Notes()->Edit();
    long shortened = 0;
    const auto shorten = [&] {
        SelectItem(2);
        const long length = notes->GetTextLength();
        notes->setFocus();
        tovtest::ShortcutKey(notes, Qt::Key_End);
        for (int i = 0; i < 5; ++i)
            tovtest::KeyClick(notes, Qt::Key_Backspace);
        shortened = length - 5;
        ASSERT_EQ(notes->GetTextLength(), shortened);
        ASSERT_FALSE(Notes()->IsModified()) << "too long to store yet";
    };
    const std::string ask = "cannot be stored until they are shortened.\n\nDrop the change to the notes?";
    const auto stillHeld = [&](const char* road) {
        SCOPED_TRACE(road);
        EXPECT_EQ(Grid()->GetRecordset()->GetKey(), 2);
        EXPECT_EQ(notes->GetTextLength(), shortened) << "the change is kept";
        EXPECT_TRUE(QueryScalar(m_path, "SELECT Notes FROM tblITEM WHERE IID = 2") == compact);
    };
    shorten();
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, ask);
        EXPECT_FALSE(Grid()->SetRow(RowOfKey(Grid(), 3))) << "another item";
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown().front().Buttons(), static_cast<UINT>(MB_YESNO));
        stillHeld("another item");
        prompts.ExpectMessageBox(IDNO, ask);
        List()->SearchEdit()->setText(QStringLiteral("O'B"));
        List()->OnSearch();
        stillHeld("the search");
        prompts.ExpectMessageBox(IDNO, ask);
        List()->OnOpenDatabase();
        stillHeld("Open Database");
        prompts.ExpectMessageBox(IDOK, "cannot be stored until they are shortened: they are not saved");
        List()->Commit();
        stillHeld("a save");
        prompts.ExpectMessageBox(IDNO, ask);
        Frame()->close();
        EXPECT_TRUE(Frame()->isVisible());
        stillHeld("closing");
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    {
        // Yes: the notes as stored again, then the other item.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, ask);
        EXPECT_TRUE(Grid()->SetRow(RowOfKey(Grid(), 3)));
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(Grid()->GetRecordset()->GetKey(), 3);
    }
    shorten();
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, ask);
        Frame()->close();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_FALSE(Frame()->isVisible());
    }
    EXPECT_TRUE(QueryScalar(m_path, "SELECT Notes FROM tblITEM WHERE IID = 2") == compact);
}

}  // namespace
