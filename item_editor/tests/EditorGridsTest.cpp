// The item editor's grids as a keeper of the database uses them: each tool bar
// button runs its command once; the pages follow the grid's row through every
// grid operation; a row being added is kept however it is left, in the master
// grid and in the attribute editor; names are unique in any letter case; a
// state goes with its links; another program's change of a row being edited is
// told and kept; Help and About; and a table of edits on a copy of
// the demo items that must leave no orphan link and no twin.
#include "item_editor/tests/EditorFixture.h"

#include "item_editor/AttributeEditDialog.h"
#include "item_editor/CharListDlg.h"
#include "item_editor/ItemDetailDlg.h"
#include "item_editor/ItemListDlg.h"
#include "item_editor/NotesDialog.h"
#include "item_editor/TabsForm.h"
#include "item_editor/TreeDescrDialog.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/HtmlHelp.h"
#include "store/itemdlg/ItemStateEditDialog.h"
#include "store/itemdlg/ItemStateTree.h"
#include "store/itemdlg/NewItemWizard.h"
#include "store/itemdlg/ItemTransferDialog.h"
#include "store/itemdlg/tests/ItemDialogTestSupport.h"
#include "store/core/tests/RowsWithoutParent.h"
#include "testing/ActingPrompter.h"
#include "testing/MouseInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/WhenModal.h"
#include "widgets/AboutDlg.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/tests/ChangedBehind.h"
#include "widgets/tests/ClickAndType.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tovtest::ExecOnDatabase;
using tovtest::KeyClick;
using tovtest::KeyClicks;
using tovtest::QueryScalar;

// The rows that name what is not there: links to a missing item, attribute or
// state (or a state of another attribute), and states of a missing attribute.
std::string Orphans(const std::string& path) {
    return QueryScalar(path,
                       "SELECT (SELECT count(*) FROM tblDESCR WHERE IID NOT IN (SELECT IID FROM tblITEM)) || ' ' || "
                       "(SELECT count(*) FROM tblDESCR d WHERE NOT EXISTS (SELECT 1 FROM tblCS s "
                       "WHERE s.CSID = d.CSID AND s.CID = d.CID)) || ' ' || "
                       "(SELECT count(*) FROM tblDESCR WHERE CID NOT IN (SELECT CID FROM tblCHAR)) || ' ' || "
                       "(SELECT count(*) FROM tblCS WHERE CID IS NULL OR CID NOT IN (SELECT CID FROM tblCHAR))");
}

// Item names that equal another's in any letter case (the program's own
// comparison: Unicode case folding).
std::vector<std::string> Twins(const std::string& path) {
    const std::string all = QueryScalar(path, "SELECT group_concat(ItemName, char(1)) FROM tblITEM");
    std::set<QString> folded;
    std::vector<std::string> twins;
    for (const QString& name : QString::fromStdString(all).split(QChar(1))) {
        if (!folded.insert(name.toCaseFolded()).second)
            twins.push_back(name.toStdString());
    }
    return twins;
}

class EditorGridsTest : public ItemEditorTest {
protected:
    CItemStateTree* Tree() const { return Tabs()->TreePage()->Tree(); }
    QLineEdit* AlternateName() const { return GetDlgItem<QLineEdit>(Details(), CItemDetailDlg::IDC_ALTERNATE_NAME); }
    long RowIid() const { return static_cast<long>(List()->Recordset()->GetKeyAt(Grid()->Row())); }
    std::string Stored(const std::string& column, long iid) const {
        return QueryScalar(m_path, "SELECT " + column + " FROM tblITEM WHERE IID = " + std::to_string(iid));
    }
    int RowOf(const std::string& name) const { return RowShowing(Grid(), 1, name); }
    // Shows the frame as the user sees it, so that the focus moves as it does.
    void ShowFrame() {
        Frame()->show();
        QApplication::setActiveWindow(Frame());
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    // Runs a command's modal dialog; `action` drives it and closes it (or leaves
    // that to the dialog's Close).
    void RunDialog(int command, const std::function<void(QWidget*)>& action) {
        ItemEditorTest::RunDialog(command, action, IDOK);
    }
    // Types `text` into a cell of a grid, in the cell's editor.
    static void TypeInCell(CRecordGrid* grid, int row, int column, const QString& text) {
        grid->SetRow(row);
        const QModelIndex index = grid->Model()->index(row, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        ASSERT_NE(grid->CellEditor(), nullptr);
        // Typed after what the cell holds.
        if (auto* line = qobject_cast<QLineEdit*>(grid->CellEditor()))
            line->end(false);
        KeyClicks(grid->CellEditor(), text);
    }
    // Return in the open cell editor, then on the cells until the row is left.
    static void ReturnToTheEnd(CRecordGrid* grid) {
        const int row = grid->Row();
        if (QWidget* editor = grid->CellEditor()) {
            KeyClick(editor, Qt::Key_Return, QStringLiteral("\r"));
            ASSERT_TRUE(tovtest::PassPostedEvents());
        }
        for (int i = 0; i < 20 && grid->Row() == row; ++i)
            KeyClick(grid, Qt::Key_Return, QStringLiteral("\r"));
    }
};

// One click on each button of the tool bar runs its command once: one dialog, one
// row further, one help window.
TEST_F(EditorGridsTest, EachToolBarButtonRunsItsCommandOnce) {
    Start();
    ShowFrame();
    auto* bar = Frame()->findChild<QToolBar*>(QStringLiteral("ToolBar409"));
    ASSERT_NE(bar, nullptr);
    const auto click = [bar](int id) {
        for (QAction* action : bar->actions())
            if (action->data().toInt() == id) {
                auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(action));
                ASSERT_NE(button, nullptr) << id;
                button->click();
                return;
            }
        FAIL() << "no button " << id;
    };
    Select("Arn");
    // Data sheet, item list, multiple edit, lookup, wizard, attribute editor, print.
    for (int id : {22034, 22030, 22031, 22032, 22033, 22026, 57607})
        EXPECT_EQ(tovtest::CountModalsWhile([&] { click(id); }), 1) << id;
    {
        tovtest::ScriptedPrompter prompts;
        // New Database finds no template in this program folder and says so, once.
        prompts.ExpectMessageBox(IDOK, "Cannot create new database.").ExpectOpenFile(tovtest::kCancel);
        click(22035);
        click(22036);
        EXPECT_EQ(prompts.Shown().size(), 2u) << "one prompt each";
    }
    ASSERT_TRUE(Grid()->MoveFirst());
    click(59650);
    EXPECT_EQ(Grid()->Row(), 1) << "Next: one row on";
    click(59650);
    click(59651);
    EXPECT_EQ(Grid()->Row(), 1) << "Previous: one row back";
    click(59649);
    EXPECT_EQ(Grid()->Row(), List()->Recordset()->GetRecordCount() - 1);
    click(59648);
    EXPECT_EQ(Grid()->Row(), 0);

    EXPECT_EQ(tovtest::HelpOpenedBy([&] { click(57670); }).size(), 1u);
}

// After a delete, a requery, a new row written, a discarded edit and a search, the
// pages show the row the grid shows, and what is typed on each page - the details,
// the notes, a check mark - lands on that row; no link names a missing item. A
// requery that finds the chosen row gone chooses no other: the pages show nothing
// until the user chooses a row.
TEST_F(EditorGridsTest, AfterEveryGridOperationThePagesShowTheGridsRowAndTheirEditsLandThere) {
    Start();
    ShowFrame();
    struct Operation {
        const char* name;
        std::function<void()> run;
        bool leavesNoRow = false;
    };
    const Operation operations[] = {
        {"a delete in the middle",
         [&] {
             Select("Bella");
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "Delete Belladonna and its 2 links to attribute states?");
             ASSERT_TRUE(Grid()->DeleteRow());
         }},
        {"a delete of the last row",
         [&] {
             ASSERT_TRUE(Grid()->MoveLast());
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "Delete ");
             ASSERT_TRUE(Grid()->DeleteRow());
             ASSERT_TRUE(Grid()->MoveLast());
         }},
        {"a requery after the row went behind the grid",
         [&] {
             ASSERT_TRUE(Grid()->MoveFirst());
             const std::string iid = std::to_string(RowIid());
             ExecOnDatabase(m_path, "DELETE FROM tblDESCR WHERE IID = " + iid + "; DELETE FROM tblITEM WHERE IID = " + iid);
             Grid()->Requery();
         },
         true},
        {"a new row written in place",
         [&] {
             TypeInCell(Grid(), NewLine(), 1, QStringLiteral("Calendula"));
             ASSERT_TRUE(Grid()->Update());
         }},
        {"an edit discarded",
         [&] {
             Select("O'B");
             KeyClicks(AlternateName(), QStringLiteral("dropped"));
             List()->OnEscMsg(0, 0);
         }},
        {"a search", [&] { Select("50"); }},
    };
    int n = 0;
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        operation.run();
        if (operation.leavesNoRow) {
            EXPECT_EQ(Grid()->Row(), -1) << "no other row is chosen";
            EXPECT_EQ(Details()->NameEdit()->text().toStdString(), "");
            EXPECT_EQ(Notes()->NameEdit()->text().toStdString(), "");
            ASSERT_TRUE(Grid()->MoveFirst());
        }
        ASSERT_GE(Grid()->Row(), 0);
        ASSERT_LT(Grid()->Row(), NewLine()) << "on a row";
        const long iid = RowIid();
        const std::string name = CurrentName();
        EXPECT_EQ(Details()->NameEdit()->text().toStdString(), name) << "the details page shows the grid's row";
        EXPECT_EQ(Notes()->NameEdit()->text().toStdString(), name);
        EXPECT_EQ(Tabs()->TreePage()->NameEdit()->text().toStdString(), name);

        tovtest::ScriptedPrompter none;
        const QString typed = QStringLiteral("alt %1").arg(++n);
        AlternateName()->clear();
        KeyClicks(AlternateName(), typed);
        Notes()->Edit()->SetText("");
        KeyClicks(Notes()->Edit(), QStringLiteral("note"));
        HTREEITEM liver = itemdlgtest::FindNode(*Tree(), {"Categories", "Anatomy", "Digestion", "Liver"});
        ASSERT_NE(liver, nullptr);
        if (Tree()->GetCheck(liver))
            itemdlgtest::ClickCheckBox(*Tree(), liver);
        itemdlgtest::ClickCheckBox(*Tree(), liver);
        ASSERT_TRUE(Grid()->Update());
        EXPECT_EQ(Stored("AlternateName", iid), typed.toStdString()) << name;
        EXPECT_NE(Stored("Notes", iid).find("note"), std::string::npos) << name;
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CSID = 9 AND IID = " + std::to_string(iid)),
                  "1")
            << name;
        EXPECT_EQ(Orphans(m_path), "0 0 0 0");
    }
    // The new-row line shows nothing, so nothing typed there lands on a row.
    ASSERT_TRUE(Grid()->MoveLast());
    KeyClick(Grid(), Qt::Key_Down);
    EXPECT_EQ(Details()->NameEdit()->text().toStdString(), "");
    EXPECT_EQ(List()->CurrentItemId(), 0);
}

// The first item of an empty database is stored whichever way its row is left.
TEST_F(EditorGridsTest, TheFirstItemOfAnEmptyDatabaseIsStoredHoweverItsRowIsLeft) {
    ExecOnDatabase(m_path, "DELETE FROM tblDESCR; DELETE FROM tblITEM;");
    Start();
    ShowFrame();
    const struct {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"Return in every cell", [&] { ReturnToTheEnd(Grid()); }},
        {"Down", [&] { KeyClick(Grid()->CellEditor(), Qt::Key_Down); }},
        {"Tab past the end",
         [&] {
             for (int i = 0; i < 8 && List()->Recordset()->GetEditMode() == CKeysetRecordset::EditMode::Add; ++i)
                 KeyClick(Grid()->CellEditor() ? Grid()->CellEditor() : static_cast<QWidget*>(Grid()), Qt::Key_Tab);
         }},
        {"a click on the details page", [&] { AlternateName()->setFocus(Qt::MouseFocusReason); }},
    };
    int items = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        tovtest::ScriptedPrompter none;
        const std::string name = std::string("First ") + std::to_string(++items);
        TypeInCell(Grid(), NewLine(), 1, QString::fromStdString(name));
        way.leave();
        ASSERT_TRUE(tovtest::PassPostedEvents());
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE ItemName = '" + name + "'"), "1");
        EXPECT_EQ(QueryScalar(m_path, "SELECT Relevance FROM tblITEM WHERE ItemName = '" + name + "'"), "5.0");
        EXPECT_FALSE(Grid()->IsDataChanged());
        EXPECT_EQ(Model()->GetItemCount(), items) << "the model knows it";
        Grid()->setFocus();
    }
    // A new row with something typed but no name is not dropped: it says why and
    // stays for correction; nothing typed at all goes without a word.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "empty 'Item Name' field");
    TypeInCell(Grid(), NewLine(), 2, QStringLiteral("no name yet"));
    KeyClick(Grid()->CellEditor(), Qt::Key_Down);
    EXPECT_TRUE(Grid()->IsDataChanged());
    EXPECT_EQ(prompts.Shown().size(), 1u);
    ASSERT_EQ(Grid()->SetCellValue("ItemName", CComVariant("Named now")), S_OK);
    KeyClick(Grid(), Qt::Key_Down);
    EXPECT_EQ(QueryScalar(m_path, "SELECT AlternateName FROM tblITEM WHERE ItemName = 'Named now'"), "no name yet");
}

// A name that another item's name equals in any letter case is refused with the
// duplicate message, in the master grid and in the item list, and the row stays
// as typed; the name is stored without surrounding blanks.
TEST_F(EditorGridsTest, ANameEqualToAnotherInTheCaseOfAnyLetterIsRefusedInBothGrids) {
    ExecOnDatabase(m_path, "INSERT INTO tblITEM (IID, ItemName) VALUES (20, 'Äpfel'), (21, 'Échinacée');");
    Start();
    const char* duplicate = "Data input error. This may be caused by a duplicate 'Item Name' field.";
    for (const char* twin : {"äPFEL", "éCHINACÉE", "ARNICA", " Äpfel "}) {
        SCOPED_TRACE(twin);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, duplicate);
        TypeInCell(Grid(), NewLine(), 1, QString::fromUtf8(twin));
        EXPECT_FALSE(Grid()->Update());
        EXPECT_TRUE(Grid()->IsDataChanged()) << "kept for correction";
        List()->OnEscMsg(0, 0);
        prompts.ExpectMessageBox(IDOK, duplicate);
        ASSERT_TRUE(Grid()->SetRow(RowOf("Belladonna")));
        ASSERT_EQ(Grid()->SetCellValue("ItemName", CComVariant(twin)), S_OK);
        EXPECT_FALSE(Grid()->Update());
        List()->OnEscMsg(0, 0);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Twins(m_path), std::vector<std::string>{});
    {
        tovtest::ScriptedPrompter none;
        TypeInCell(Grid(), NewLine(), 1, QStringLiteral("  Äpfelmus "));
        ASSERT_TRUE(Grid()->Update());
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE ItemName = 'Äpfelmus'"), "1");
    }
    RunDialog(22030, [&](QWidget* modal) {
        CRecordGrid* grid = static_cast<CItemListDlg*>(modal)->Grid();
        int row = 0;
        while (row < grid->Model()->rowCount() && grid->Model()->Text(row, 1) != QStringLiteral("Arnica"))
            ++row;
        ASSERT_TRUE(grid->SetRow(row));
        // The item list says it in the master grid's words, not the database's.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, duplicate);
        ASSERT_EQ(grid->SetCellValue("ItemName", CComVariant("échinacée")), S_OK);
        EXPECT_FALSE(grid->Update());
        EXPECT_TRUE(grid->IsDataChanged());
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text, duplicate);
        grid->DiscardChanges();
    });
    EXPECT_EQ(Twins(m_path), std::vector<std::string>{});
}

// Names that start with a letter beyond ASCII stand where the main program shows
// them (letter case and accents aside), in the master grid and in the item list,
// whose rows are what a printed list prints.
TEST_F(EditorGridsTest, ItemNamesAreInTheMainProgramsOrderInBothGrids) {
    ExecOnDatabase(m_path, "INSERT INTO tblITEM (IID, ItemName) VALUES (20, 'Äpfel'), (21, 'Échinacée'), "
                           "(22, 'Ölbaum'), (23, 'zinc'), (24, 'Ürtica');");
    std::vector<std::string> loaded;
    {
        CItemDatabase db;
        tovtest::ScriptedPrompter none;
        ASSERT_EQ(db.OpenOutsideDatabase(m_path), S_OK);
        for (POSITION pos = db.m_ItemList.GetHeadPosition(); pos != nullptr;)
            loaded.push_back(db.m_ItemList.GetNext(pos)->m_ItemName);
    }
    const auto shown = [](CRecordGrid* grid) {
        std::vector<std::string> names;
        for (int row = 0; row + 1 < grid->Model()->rowCount(); ++row)   // the last is the new line
            names.push_back(grid->Model()->Text(row, 1).toStdString());
        return names;
    };
    Start();
    EXPECT_EQ(shown(Grid()), loaded);
    RunDialog(22030, [&](QWidget* modal) { EXPECT_EQ(shown(static_cast<CItemListDlg*>(modal)->Grid()), loaded); });
    const auto at = [&loaded](const char* name) { return std::find(loaded.begin(), loaded.end(), name) - loaded.begin(); };
    EXPECT_LT(at("Äpfel"), at("Belladonna")) << "among the A's";
    EXPECT_LT(at("Ürtica"), at("zinc"));
}

// An item added in the item list gets the importance the grids show for it, as one
// added in the master grid does; an importance typed is kept.
TEST_F(EditorGridsTest, AnItemAddedInTheItemListGetsTheDefaultImportance) {
    Start();
    RunDialog(22030, [&](QWidget* modal) {
        CRecordGrid* grid = static_cast<CItemListDlg*>(modal)->Grid();
        tovtest::ScriptedPrompter none;
        TypeInCell(grid, grid->Model()->rowCount() - 1, 1, QStringLiteral("Zz Listed"));
        ASSERT_TRUE(grid->Update());
        TypeInCell(grid, grid->Model()->rowCount() - 1, 1, QStringLiteral("Zz Weighed"));
        ASSERT_EQ(grid->SetCellValue("Relevance", CComVariant(2.5f)), S_OK);
        ASSERT_TRUE(grid->Update());
    });
    EXPECT_EQ(QueryScalar(m_path, "SELECT Relevance FROM tblITEM WHERE ItemName = 'Zz Listed'"), "5.0");
    EXPECT_EQ(QueryScalar(m_path, "SELECT Relevance FROM tblITEM WHERE ItemName = 'Zz Weighed'"), "2.5");
}

// Tab past the last column of the item list goes on to the next row's name, not
// to its identifier, which is never typed.
TEST_F(EditorGridsTest, TabPastTheLastColumnOfTheItemListLandsOnTheNextRowsName) {
    Start();
    RunDialog(22030, [&](QWidget* modal) {
        CRecordGrid* grid = static_cast<CItemListDlg*>(modal)->Grid();
        const int last = grid->Model()->columnCount() - 1;
        ASSERT_TRUE(grid->SetRow(0));
        grid->setCurrentIndex(grid->Model()->index(0, last));
        KeyClick(grid, Qt::Key_Tab);
        EXPECT_EQ(grid->Row(), 1);
        EXPECT_EQ(grid->Col(), 1);
    });
}

// Escape ends the item import and export dialogs here too, wherever their focus
// is: they have no grid whose edit Escape would cancel.
TEST_F(EditorGridsTest, EscapeEndsTheItemImportAndExportDialogs) {
    Start();
    const std::string source = AppFile("source.mdb");
    std::filesystem::copy_file(m_path, source);
    for (const int command : {22048, 22049}) {
        for (const int control : {static_cast<int>(CItemTransferDialog::IDC_LIST_ITEMS), 0}) {
            SCOPED_TRACE(std::to_string(command) + " " + std::to_string(control));
            tovtest::ScriptedPrompter prompts;
            if (command == 22048)
                prompts.ExpectOpenFile(source);
            bool closed = false;
            RunDialog(command, [&](QWidget* modal) {
                QWidget* target = control == 0 ? modal : FindControl(modal, control);
                ASSERT_NE(target, nullptr);
                // The key goes where the user's focus is: into the list's view.
                if (auto* inner = target->findChild<QAbstractItemView*>(); inner && control != 0)
                    target = inner;
                KeyClick(target, Qt::Key_Escape);
                closed = !modal->isVisible();
            });
            EXPECT_TRUE(closed);
        }
    }
}

// Escape closes the About box, the data sheet and the item and attribute lists,
// wherever their focus is; in a list whose grid holds typing it takes that back
// first, and the next Escape closes it.
TEST_F(EditorGridsTest, EscapeClosesTheAboutBoxTheDataSheetAndTheLists) {
    Start();
    for (const int command : {57664, 22034, 22030, 22025}) {
        for (const bool typed : {false, true}) {
            if (typed && (command == 57664 || command == 22034))
                continue;
            SCOPED_TRACE(std::to_string(command) + (typed ? " typed" : ""));
            bool closedAtOnce = false;
            bool closed = false;
            RunDialog(command, [&](QWidget* modal) {
                QWidget* target = modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
                if (typed) {
                    CRecordGrid* grid = static_cast<CGridListDialog*>(modal)->Grid();
                    TypeInCell(grid, 0, 1, QStringLiteral("x"));
                    target = grid->CellEditor();
                    KeyClick(target, Qt::Key_Escape);
                    closedAtOnce = !modal->isVisible();
                    EXPECT_FALSE(grid->IsDataChanged());
                    target = grid;
                }
                KeyClick(target, Qt::Key_Escape);
                closed = !modal->isVisible();
            });
            EXPECT_FALSE(closedAtOnce);
            EXPECT_TRUE(closed);
        }
    }
}

class AttributeEditorTest : public EditorGridsTest {
protected:
    static int RowOf(CRecordGrid* grid, const char* name) { return RowShowing(grid, 1, name); }
    static int NewLineOf(CRecordGrid* grid) { return grid->Model()->rowCount() - 1; }
    // The row of a state in the state grid (its name is in column 2).
    static int StateRowOf(CRecordGrid* states, const char* name) { return RowShowing(states, 2, name); }
    // The texts the drop-down of a cell offers (the cell opened and left with Escape).
    static std::vector<std::string> Offered(CRecordGrid* grid, int row, int column) {
        grid->SetRow(row);
        const QModelIndex index = grid->Model()->index(row, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        std::vector<std::string> texts;
        auto* combo = qobject_cast<QComboBox*>(grid->CellEditor());
        EXPECT_NE(combo, nullptr);
        if (combo == nullptr)
            return texts;
        for (int i = 0; i < combo->count(); ++i)
            texts.push_back(combo->itemText(i).toStdString());
        KeyClick(combo, Qt::Key_Escape);
        return texts;
    }
    static bool Holds(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Opens the drop-down cell and chooses `text` with Up and Down, as a user does;
    // Return then ends the cell (and, in the last column, leaves the row).
    static void ChooseInCell(CRecordGrid* grid, int row, int column, const std::string& text) {
        grid->SetRow(row);
        const QModelIndex index = grid->Model()->index(row, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        auto* combo = qobject_cast<QComboBox*>(grid->CellEditor());
        ASSERT_NE(combo, nullptr);
        const int target = combo->findText(QString::fromStdString(text));
        ASSERT_GE(target, 0) << text << " is offered";
        for (int i = 0; i < combo->count() && combo->currentIndex() < target; ++i)
            KeyClick(combo, Qt::Key_Down);
        for (int i = 0; i < combo->count() && combo->currentIndex() > target; ++i)
            KeyClick(combo, Qt::Key_Up);
        ASSERT_EQ(combo->currentText().toStdString(), text);
        KeyClick(combo, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    // A click on a row's header, as a user chooses a row.
    static void ClickRowHeader(CRecordGrid* grid, int row) {
        QHeaderView* header = grid->verticalHeader();
        tovtest::MouseClick(header->viewport(),
                            QPoint(header->width() / 2, header->sectionViewportPosition(row) + header->sectionSize(row) / 2));
    }
};

// In the attribute editor a new attribute and its first state are stored with
// Return; a state being typed is stored when another attribute is chosen and
// when the dialog closes; one that the database refuses keeps the attribute
// chosen and the dialog open.
TEST_F(AttributeEditorTest, ANewAttributeAndItsFirstStateAreStoredHoweverTheirRowsAreLeft) {
    Start();
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        CRecordGrid* attributes = dialog->AttributeGrid();
        CRecordGrid* states = dialog->StateGrid();
        tovtest::ScriptedPrompter none;

        TypeInCell(attributes, NewLineOf(attributes), 1, QStringLiteral("Pulse"));
        ReturnToTheEnd(attributes);
        const std::string cid = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Pulse'");
        ASSERT_FALSE(cid.empty()) << "stored with Return";
        ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Pulse")));
        EXPECT_EQ(states->GetCaption(), "States for Attribute: Pulse");
        ASSERT_EQ(states->Model()->rowCount(), 1) << "no states yet: the new-row line alone";
        TypeInCell(states, 0, 2, QStringLiteral("Weak"));
        ReturnToTheEnd(states);
        EXPECT_EQ(QueryScalar(m_path, "SELECT CID FROM tblCS WHERE CharStateName = 'Weak'"), cid);

        // Choosing another attribute stores the state being typed first.
        TypeInCell(states, NewLineOf(states), 2, QStringLiteral("Strong"));
        ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Miasm")));
        EXPECT_EQ(QueryScalar(m_path, "SELECT CID FROM tblCS WHERE CharStateName = 'Strong'"), cid);
        EXPECT_EQ(states->GetCaption(), "States for Attribute: Miasm");

        // A state the database refuses keeps the attribute and the dialog. (A name
        // longer than its column cannot be typed: the cell stops at the width.)
        ExecOnDatabase(m_path, "CREATE TRIGGER refuse_state BEFORE INSERT ON tblCS WHEN NEW.CharStateName = 'Refused' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        TypeInCell(states, NewLineOf(states), 2, QStringLiteral("Refused"));
        tovtest::ScriptedPrompter refusals;
        refusals.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK);
        EXPECT_FALSE(attributes->SetRow(RowOf(attributes, "Pulse")));
        EXPECT_EQ(states->GetCaption(), "States for Attribute: Miasm");
        dialog->done(IDOK);
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open while the state is refused";
        EXPECT_EQ(refusals.Pending(), 0u);
        ASSERT_EQ(states->SetCellValue("CharStateName", CComVariant("Chronic")), S_OK);
        tovtest::ClickButton(dialog, IDOK);   // Close
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CID = 7 AND CharStateName = 'Chronic'"), "1");
    EXPECT_EQ(Orphans(m_path), "0 0 0 0");
}

// A state deleted in the attribute editor takes its links to items with it.
TEST_F(AttributeEditorTest, DeletingAStateRemovesItsLinksWithIt) {
    Start();
    ASSERT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CSID = 20"), "1");
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        CRecordGrid* attributes = dialog->AttributeGrid();
        CRecordGrid* states = dialog->StateGrid();
        ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Meridian")));
        ASSERT_TRUE(states->SetRow(StateRowOf(states, "Lung")));
        states->selectRow(states->Row());
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Delete state: Lung with its 1 item link? There is no way to undo the delete.");
        KeyClick(states, Qt::Key_Delete);
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(StateRowOf(states, "Lung"), -1);
        EXPECT_TRUE(dialog->m_bChanged);
    });
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CSID = 20"), "0");
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CSID = 20"), "0");
    EXPECT_EQ(Orphans(m_path), "0 0 0 0");
    EXPECT_EQ(Model()->m_pCharList->GetCharFromId(9)->m_States.GetCharStateFromId(20), nullptr);
}

// A state's row chosen by its header and the Delete key: the question names its
// item links, and, for a state that leads to an attribute (its parent in the
// tree), that attribute with all that hangs on it; the delete takes what it named
// in one transaction or nothing (another program's change since is said); a state
// leading to Organ-Meridian is refused, and one whose attribute another state
// leads to as well leaves that attribute where the other shows it.
TEST_F(AttributeEditorTest, AStateGoesWithItsLinksAndTheAttributeItLeadsToAfterAQuestionNamingThem) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    const auto count = [&](const std::string& sql) { return QueryScalar(m_path, "SELECT count(*) FROM " + sql); };
    const std::string top = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Item Groups'");
    const std::string herbs = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Herbs'");
    const std::string foods = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Foods'");
    const std::string body = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Body Systems'");
    ExecOnDatabase(m_path, "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (950, 'Organ-Meridian', " + top +
                               ");"
                               "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (900, " + foods +
                               ", 'Organs', 950), (901, " + body + ", 'Foods Too', " + foods + ");");
    const std::string digestive = "tblDESCR WHERE CSID = (SELECT CSID FROM tblCS WHERE CharStateName = 'Digestive')";
    const std::string digestiveLinks = count(digestive);
    ASSERT_NE(digestiveLinks, "0");
    const std::string apple = QueryScalar(m_path, "SELECT IID FROM tblITEM WHERE ItemName = 'Apple'");
    ASSERT_EQ(count("tblDESCR WHERE IID = " + apple + " AND CID = " + herbs), "0");
    const std::string herbStates = count("tblCS WHERE CID = " + herbs);
    const std::string herbLinks = count("tblDESCR WHERE CID = " + herbs);
    Start();
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        CRecordGrid* attributes = dialog->AttributeGrid();
        CRecordGrid* states = dialog->StateGrid();
        // The state's row by a click on its header, then the Delete key, as a user does.
        const auto deleteState = [&](const char* attribute, const char* state) {
            ASSERT_TRUE(attributes->SetRow(RowOf(attributes, attribute)));
            const int row = StateRowOf(states, state);
            ASSERT_GE(row, 0) << state;
            ClickRowHeader(states, row);
            ASSERT_TRUE(states->selectionModel()->isRowSelected(row, QModelIndex()));
            KeyClick(states, Qt::Key_Delete);
        };
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDNO, "Delete state: Digestive with its " + digestiveLinks +
                                               " item links? There is no way to undo the delete.");
            deleteState("Body Systems", "Digestive");
            EXPECT_EQ(prompts.Pending(), 0u);
            EXPECT_EQ(count(digestive), digestiveLinks) << "No keeps it";
            prompts.ExpectMessageBox(IDYES, "Delete state: Digestive with its " + digestiveLinks + " item links?");
            deleteState("Body Systems", "Digestive");
            EXPECT_EQ(prompts.Pending(), 0u);
            EXPECT_EQ(StateRowOf(states, "Digestive"), -1);
        }
        EXPECT_EQ(count("tblCS WHERE CharStateName = 'Digestive'"), "0");
        EXPECT_EQ(count(digestive), "0");
        const std::string herbsQuestion = "Delete state: Herbs, and the attribute Herbs it leads to and all its " +
                                          herbStates + " states with their " + herbLinks +
                                          " item links? There is no way to undo the delete.";
        {
            // Another program links an item to a state of Herbs while the question waits.
            tovtest::ActingPrompter prompts("Delete state: Herbs", [&] {
                ExecOnDatabase(m_path, "INSERT INTO tblDESCR (IID, CID, CSID) SELECT " + apple +
                                           ", CID, CSID FROM tblCS WHERE CID = " + herbs + " LIMIT 1;");
            });
            prompts.ExpectMessageBox(IDYES, herbsQuestion)
                .ExpectMessageBox(IDOK, "Another program changed what goes with the state 'Herbs' since you were "
                                        "asked, so nothing was deleted.");
            deleteState("Item Groups", "Herbs");
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        EXPECT_EQ(count("tblCHAR WHERE CID = " + herbs), "1");
        EXPECT_EQ(count("tblCS WHERE CharStateName = 'Herbs' AND CID = " + top), "1");
        EXPECT_EQ(count("tblDESCR WHERE CID = " + herbs), std::to_string(std::stoi(herbLinks) + 1));
        ExecOnDatabase(m_path, "DELETE FROM tblDESCR WHERE IID = " + apple + " AND CID = " + herbs + ";");
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDYES, herbsQuestion);
            deleteState("Item Groups", "Herbs");
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        EXPECT_EQ(RowOf(attributes, "Herbs"), -1) << "the attribute left the list";
        EXPECT_EQ(StateRowOf(states, "Herbs"), -1);
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "The state 'Organs' cannot be deleted: it leads to the Organ-Meridian "
                                           "attribute, which cannot be deleted.");
            deleteState("Foods", "Organs");
            prompts.ExpectMessageBox(IDYES, "Delete state: Foods? The attribute Foods it leads to stays: the state "
                                            "'Foods Too' of Body Systems leads to it too. There is no way to undo the "
                                            "delete.");
            deleteState("Item Groups", "Foods");
            EXPECT_EQ(prompts.Pending(), 0u);
        }
    });
    EXPECT_EQ(count("tblCHAR WHERE CID = " + herbs), "0");
    EXPECT_EQ(count("tblCS WHERE CID = " + herbs), "0");
    EXPECT_EQ(count("tblDESCR WHERE CID = " + herbs), "0");
    EXPECT_EQ(count("tblCS WHERE CharStateName = 'Herbs'"), "0");
    EXPECT_EQ(count("tblCS WHERE CSID = 900"), "1");
    EXPECT_EQ(count("tblCHAR WHERE CID = " + foods), "1");
    EXPECT_EQ(count("tblCS WHERE CharStateName = 'Foods'"), "0");
    EXPECT_EQ(tovtest::ItemRowsWithoutParent(m_path), "");
    EXPECT_EQ(Model()->m_pCharList->GetCharFromId(std::stol(herbs)), nullptr);
    EXPECT_EQ(itemdlgtest::FindNode(*Tree(), {"Item Groups", "Herbs"}), nullptr);
    EXPECT_NE(itemdlgtest::FindNode(*Tree(), {"Item Groups", "Body Systems", "Foods Too"}), nullptr);
}

// After another program deleted the attribute whose states are shown, the
// attribute list chooses none in its place and no states are shown.
TEST_F(AttributeEditorTest, AnAttributeAnotherProgramDeletedLeavesNothingChosen) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    const std::string body = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Body Systems'");
    Start();
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        CRecordGrid* attributes = dialog->AttributeGrid();
        CRecordGrid* states = dialog->StateGrid();
        ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Body Systems")));
        TypeInCell(states, NewLineOf(states), 2, QStringLiteral("Lymphatic"));
        ExecOnDatabase(m_path, "DELETE FROM tblDESCR WHERE CID = " + body + "; DELETE FROM tblCS WHERE CID = " + body +
                                   "; UPDATE tblCS SET LinkChar = 0 WHERE LinkChar = " + body +
                                   "; DELETE FROM tblCHAR WHERE CID = " + body + ";");
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Another program deleted the attribute 'Body Systems' since it was shown here");
        states->Update();
        ASSERT_TRUE(tovtest::WaitUntil([&] { return RowOf(attributes, "Body Systems") == -1; }));
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_LT(attributes->Row(), 0) << "no attribute is chosen in its place";
        EXPECT_EQ(dialog->CurrentAttribute(), 0);
        EXPECT_EQ(states->GetCaption(), "States for Attribute: ");
        EXPECT_EQ(states->Model()->rowCount(), 0);
    });
}

// After the user's own delete in the Attribute Editor (a row chosen by its header,
// the Delete key, Yes) no row is chosen in the place of the one that went: not the
// first attribute for a deleted attribute, not the first state for a deleted state
// that took the attribute it led to; the attribute whose state went stays chosen.
TEST_F(AttributeEditorTest, AfterItsOwnDeleteNoRowIsChosenInThePlaceOfTheOneThatWent) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    Start();
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        CRecordGrid* attributes = dialog->AttributeGrid();
        CRecordGrid* states = dialog->StateGrid();
        const auto deleteRow = [&](CRecordGrid* grid, int row) {
            ClickRowHeader(grid, row);
            ASSERT_TRUE(grid->selectionModel()->isRowSelected(row, QModelIndex()));
            KeyClick(grid, Qt::Key_Delete);
        };
        ASSERT_GT(RowOf(attributes, "Vitamins"), 0);
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDYES, "Delete attribute: Vitamins");
            deleteRow(attributes, RowOf(attributes, "Vitamins"));
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        EXPECT_EQ(RowOf(attributes, "Vitamins"), -1);
        EXPECT_LT(attributes->Row(), 0) << "no attribute is chosen in its place";
        EXPECT_EQ(dialog->CurrentAttribute(), 0);
        EXPECT_EQ(states->Model()->rowCount(), 0);

        const int groups = RowOf(attributes, "Item Groups");
        ClickRowHeader(attributes, groups);
        ASSERT_EQ(states->GetCaption(), "States for Attribute: Item Groups");
        const long top = dialog->CurrentAttribute();
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDYES, "Delete state: Herbs, and the attribute Herbs it leads to");
            deleteRow(states, StateRowOf(states, "Herbs"));
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        EXPECT_EQ(RowOf(attributes, "Herbs"), -1);
        EXPECT_EQ(attributes->Row(), RowOf(attributes, "Item Groups")) << "the attribute stays chosen";
        EXPECT_EQ(dialog->CurrentAttribute(), top);
        EXPECT_EQ(StateRowOf(states, "Herbs"), -1);
        EXPECT_LT(states->Row(), 0) << "no state is chosen in its place";
    });
}

// A state or an attribute another program deletes while the delete's question
// waits: Yes deletes nothing more, says so, and the list then shows what is
// stored, with no row chosen in the place of the one that went.
TEST_F(AttributeEditorTest, ARowAnotherProgramDeletesWhileTheQuestionWaitsLeavesTheList) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    const std::string body = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Body Systems'");
    const std::string vitamins = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Vitamins'");
    Start();
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        CRecordGrid* attributes = dialog->AttributeGrid();
        CRecordGrid* states = dialog->StateGrid();
        ClickRowHeader(attributes, RowOf(attributes, "Body Systems"));
        ClickRowHeader(states, StateRowOf(states, "Digestive"));
        {
            tovtest::ActingPrompter prompts("Delete state: Digestive", [&] {
                ExecOnDatabase(m_path, "DELETE FROM tblDESCR WHERE CSID IN (SELECT CSID FROM tblCS WHERE CID = " + body +
                                           " AND CharStateName = 'Digestive');"
                                           "DELETE FROM tblCS WHERE CID = " + body + " AND CharStateName = 'Digestive';");
            });
            prompts.ExpectMessageBox(IDYES, "Delete state: Digestive")
                .ExpectMessageBox(IDOK, "Another program deleted the state 'Digestive' since it was shown.");
            KeyClick(states, Qt::Key_Delete);
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        EXPECT_EQ(StateRowOf(states, "Digestive"), -1) << "the list shows what is stored";
        EXPECT_LT(states->Row(), 0) << "no state is chosen in its place";
        EXPECT_EQ(attributes->Row(), RowOf(attributes, "Body Systems"));

        ClickRowHeader(attributes, RowOf(attributes, "Vitamins"));
        {
            tovtest::ActingPrompter prompts("Delete attribute: Vitamins", [&] {
                ExecOnDatabase(m_path, "DELETE FROM tblDESCR WHERE CID = " + vitamins + "; DELETE FROM tblCS WHERE CID = " +
                                           vitamins + "; UPDATE tblCS SET LinkChar = 0 WHERE LinkChar = " + vitamins +
                                           "; DELETE FROM tblCHAR WHERE CID = " + vitamins + ";");
            });
            prompts.ExpectMessageBox(IDYES, "Delete attribute: Vitamins")
                .ExpectMessageBox(IDOK, "Another program deleted the attribute Vitamins since it was shown.");
            KeyClick(attributes, Qt::Key_Delete);
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        EXPECT_EQ(RowOf(attributes, "Vitamins"), -1) << "the list shows what is stored";
        EXPECT_LT(attributes->Row(), 0) << "no attribute is chosen in its place";
        EXPECT_EQ(dialog->CurrentAttribute(), 0);
        EXPECT_EQ(states->Model()->rowCount(), 0);
    });
    EXPECT_EQ(Model()->m_pCharList->GetCharFromId(std::stol(vitamins)), nullptr);
}

// Every grid of the item editor takes what is typed right after a click on its
// current cell, whatever the timing: the master grid (a rename, and the first
// item typed on the new-row line), the item list, the attribute editor's two
// grids and the attribute list. One test per grid: each tries every timing.
class ClickThenTypeTest : public AttributeEditorTest {
protected:
    void SetUp() override {
        AttributeEditorTest::SetUp();
        Start();
        ShowFrame();
    }
    // Whether the typed text is stored in the field, once.
    std::function<bool(const std::string&)> StoredIn(const char* table, const char* field) {
        return [this, table, field](const std::string& typed) {
            return QueryScalar(m_path, std::string("SELECT count(*) FROM ") + table + " WHERE " + field + " = '" +
                                           typed + "'") == "1";
        };
    }
};

TEST_F(ClickThenTypeTest, TheMasterGridStoresARenameAndANewItem) {
    tovtest::ScriptedPrompter none;
    tovtest::ExpectEveryClickAndTypeTimingStored(Grid(), "ItemName", "Belladonna", QStringLiteral("Birch"),
                                                 StoredIn("tblITEM", "ItemName"));
    int letter = 0;
    for (const tovtest::ClickTypeTiming& timing : tovtest::ClickAndTypeTimings()) {
        SCOPED_TRACE(timing.name);
        const QString typed = QStringLiteral("Amber") + QChar('A' + letter++);
        EXPECT_TRUE(tovtest::ClickCurrentCellAndType(Grid(), Grid()->Model()->index(NewLine(), 1), typed, timing));
        EXPECT_TRUE(StoredIn("tblITEM", "ItemName")(typed.toStdString())) << typed.toStdString();
    }
}

TEST_F(ClickThenTypeTest, TheItemListStoresARename) {
    tovtest::ScriptedPrompter none;
    RunDialog(22030, [&](QWidget* modal) {
        tovtest::ExpectEveryClickAndTypeTimingStored(static_cast<CItemListDlg*>(modal)->Grid(), "ItemName", "Arnica",
                                                     QStringLiteral("Cedar"), StoredIn("tblITEM", "ItemName"));
    });
}

TEST_F(ClickThenTypeTest, TheAttributeEditorsAttributeGridStoresARename) {
    tovtest::ScriptedPrompter none;
    RunDialog(22026, [&](QWidget* modal) {
        tovtest::ExpectEveryClickAndTypeTimingStored(static_cast<CAttributeEditDialog*>(modal)->AttributeGrid(),
                                                     "CharName", "Miasm", QStringLiteral("Pulse"),
                                                     StoredIn("tblCHAR", "CharName"));
    });
}

TEST_F(ClickThenTypeTest, TheAttributeEditorsStateGridStoresARename) {
    tovtest::ScriptedPrompter none;
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        ASSERT_TRUE(dialog->AttributeGrid()->SetRow(RowOf(dialog->AttributeGrid(), "Meridian")));
        tovtest::ExpectEveryClickAndTypeTimingStored(dialog->StateGrid(), "CharStateName", "Lung",
                                                     QStringLiteral("Heart"), StoredIn("tblCS", "CharStateName"));
    });
}

TEST_F(ClickThenTypeTest, TheAttributeListStoresARename) {
    tovtest::ScriptedPrompter none;
    RunDialog(22025, [&](QWidget* modal) {
        tovtest::ExpectEveryClickAndTypeTimingStored(static_cast<CCharListDlg*>(modal)->Grid(), "CharName", "Miasm",
                                                     QStringLiteral("Tongue"), StoredIn("tblCHAR", "CharName"));
    });
}

// Another program changes the record that a grid's row shows while the user
// types in it, as Tovric's item import changes an item's alternate name: every
// grid of the item editor says so, with what is stored now and what was typed,
// and keeps the other program's value; the master grid's pages show it too.
TEST_F(EditorGridsTest, EveryGridTellsOfAnotherProgramsChangeAndKeepsIt) {
    Start();
    ShowFrame();
    const auto otherProgram = [this](std::string sql) { return [this, sql] { ExecOnDatabase(m_path, sql); }; };
    const auto storedBy = [this](std::string sql) { return [this, sql] { return QueryScalar(m_path, sql); }; };
    {
        SCOPED_TRACE("the master grid");
        tovtest::ExpectAnotherProgramsChangeTold(
            Grid(), RowOf("Arnica"), "AlternateName", QStringLiteral("Leopard's bane"),
            otherProgram("UPDATE tblITEM SET AlternateName = 'Mountain tobacco' WHERE IID = 1"), "Mountain tobacco",
            storedBy("SELECT AlternateName FROM tblITEM WHERE IID = 1"));
        EXPECT_EQ(AlternateName()->text().toStdString(), "Mountain tobacco") << "the details page shows what is stored";
    }
    RunDialog(22030, [&](QWidget* modal) {
        SCOPED_TRACE("the item list");
        CRecordGrid* grid = static_cast<CItemListDlg*>(modal)->Grid();
        tovtest::ExpectAnotherProgramsChangeTold(
            grid, RowShowing(grid, 1, "Belladonna"), "AlternateName", QStringLiteral("Deadly nightshade"),
            otherProgram("UPDATE tblITEM SET AlternateName = 'Atropa' WHERE IID = 2"), "Atropa",
            storedBy("SELECT AlternateName FROM tblITEM WHERE IID = 2"));
    });
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        CRecordGrid* attributes = dialog->AttributeGrid();
        {
            SCOPED_TRACE("the attribute editor's attributes");
            tovtest::ExpectAnotherProgramsChangeTold(
                attributes, RowShowing(attributes, 1, "Miasm"), "Notes", QStringLiteral("Used now"),
                otherProgram("UPDATE tblCHAR SET Notes = 'After Hahnemann' WHERE CID = 7"), "After Hahnemann",
                storedBy("SELECT Notes FROM tblCHAR WHERE CID = 7"));
        }
        SCOPED_TRACE("the attribute editor's states");
        ASSERT_TRUE(attributes->SetRow(RowShowing(attributes, 1, "Meridian")));
        CRecordGrid* states = dialog->StateGrid();
        tovtest::ExpectAnotherProgramsChangeTold(
            states, RowShowing(states, 2, "Lung"), "CharStateName", QStringLiteral("Lungs"),
            otherProgram("UPDATE tblCS SET CharStateName = 'Lung meridian' WHERE CSID = 20"), "Lung meridian",
            storedBy("SELECT CharStateName FROM tblCS WHERE CSID = 20"));
    });
    RunDialog(22025, [&](QWidget* modal) {
        SCOPED_TRACE("the attribute list");
        CRecordGrid* grid = static_cast<CCharListDlg*>(modal)->Grid();
        tovtest::ExpectAnotherProgramsChangeTold(
            grid, RowShowing(grid, 1, "Meridian"), "Notes", QStringLiteral("Twelve and two"),
            otherProgram("UPDATE tblCHAR SET Notes = 'Fourteen' WHERE CID = 9"), "Fourteen",
            storedBy("SELECT Notes FROM tblCHAR WHERE CID = 9"));
    });
}

TEST_F(EditorGridsTest, HelpOpensTheGuideOfTheProgramFolderAndAboutShowsItsOwnVersion) {
    // The guide first: the windows take their What's This texts from it.
    tovtest::InstallUserGuide();
    Start();
    // Contents, Search and Index: three entry points of the guide.
    const std::vector<std::string> opened = tovtest::HelpOpenedBy([&] {
        for (int id : {42092, 42091, 57666})
            Frame()->FindAction(id)->trigger();
    });
    EXPECT_EQ(opened, (std::vector<std::string>{ProgramFile("help/contents.html"), ProgramFile("help/search.html"),
                                                ProgramFile("help/index.html")}));
    // Each window: F1 its place in the guide, What's This texts for its commands and
    // controls; the tool bar's Help button opens the frame's page, as F1 does.
    tovtest::ExpectContextHelp(Frame(), kTovcatalogHelpTopic, {1526, 1539, 1540, 1509, 1527, 1530, 1510, 1516});
    EXPECT_EQ(tovtest::HelpOpenedBy([&] { Frame()->FindAction(57670)->trigger(); }),
              std::vector<std::string>{ProgramFile("help/tovcatalog.html")});
    {
        CAttributeEditDialog dialog(*Model(), Frame());
        tovtest::ExpectContextHelp(&dialog, kAttributesHelpTopic,
                                   {CAttributeEditDialog::IDC_ATTRIBUTES, CAttributeEditDialog::IDC_STATES});
    }
    {
        CCharListDlg dialog(*Model(), Frame());
        tovtest::ExpectContextHelp(&dialog, kAttributesHelpTopic, {CCharListDlg::IDC_GRID});
    }
    {
        CItemListDlg dialog(*Model(), Frame());
        tovtest::ExpectContextHelp(&dialog, kItemListHelpTopic, {CItemListDlg::IDC_GRID});
    }

    std::string version;
    tovtest::WhenModal([&](QWidget* about) {
        version = GetDlgItemText(about, CAboutDlg::IDC_VERSION);
        static_cast<QDialog*>(about)->reject();
    });
    Frame()->FindAction(57664)->trigger();
    EXPECT_EQ(version, "Version 4.04.23");
}

// The table of edits a database keeper makes, applied through the program's own
// grids, pages and dialogs to a copy of the demo items: new rows, renames with
// quotes, empty names and names equal to others in any letter case, deletes of
// items and states that carry links, attributes and states added, renamed and
// deleted. After every edit no link names what is not there and no two items are
// named alike.
TEST_F(AttributeEditorTest, TheDemoItemsKeepNoOrphanLinkAndNoTwinThroughATableOfEdits) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    ASSERT_EQ(Orphans(m_path), "0 0 0 0");
    ASSERT_EQ(Twins(m_path), std::vector<std::string>{});
    Start();
    ShowFrame();
    const char* duplicate = "duplicate 'Item Name'";
    // Edits in the attribute editor: `action` gets its two grids.
    const auto inAttributeEditor = [&](const std::function<void(CRecordGrid*, CRecordGrid*)>& action) {
        RunDialog(22026, [&](QWidget* modal) {
            auto* dialog = static_cast<CAttributeEditDialog*>(modal);
            action(dialog->AttributeGrid(), dialog->StateGrid());
        });
    };
    const auto selectAttribute = [](CRecordGrid* attributes, const char* name) {
        const int row = RowOf(attributes, name);
        ASSERT_GE(row, 0) << name;
        ASSERT_TRUE(attributes->SetRow(row));
    };
    struct Edit {
        const char* name;
        std::function<void()> apply;
        std::string check;   // a query that must answer "1" afterwards
    };
    const Edit edits[] = {
        {"a new item with a quote and an umlaut",
         [&] {
             tovtest::ScriptedPrompter none;
             TypeInCell(Grid(), NewLine(), 1, QStringLiteral("Zz O'Ärnica"));
             KeyClick(Grid()->CellEditor(), Qt::Key_Down);
         },
         "SELECT count(*) = 1 FROM tblITEM WHERE ItemName = 'Zz O''Ärnica'"},
        {"its twin in other letter case, refused",
         [&] {
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDOK, duplicate);
             TypeInCell(Grid(), NewLine(), 1, QStringLiteral("ZZ o'äRNICA"));
             KeyClick(Grid()->CellEditor(), Qt::Key_Down);
             List()->OnEscMsg(0, 0);
         },
         "SELECT count(*) = 1 FROM tblITEM WHERE ItemName LIKE 'zz o''%'"},
        {"a rename with double and single quotes",
         [&] {
             tovtest::ScriptedPrompter none;
             Select("Apple");
             Details()->NameEdit()->selectAll();
             KeyClicks(Details()->NameEdit(), QStringLiteral("Apple \"Granny\" O'Smith"));
             ASSERT_TRUE(Grid()->Update());
         },
         "SELECT count(*) = 1 FROM tblITEM WHERE ItemName = 'Apple \"Granny\" O''Smith'"},
        {"a rename to another item's name in capitals, refused",
         [&] {
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDOK, duplicate);
             Select("Carrot");
             ASSERT_EQ(Grid()->SetCellValue("ItemName", CComVariant("APPLE \"GRANNY\" o'smith")), S_OK);
             EXPECT_FALSE(Grid()->Update());
             List()->OnEscMsg(0, 0);
         },
         "SELECT count(*) = 1 FROM tblITEM WHERE ItemName = 'Carrot'"},
        {"an empty name on a new row with notes typed, refused and kept",
         [&] {
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDOK, "empty 'Item Name' field");
             TypeInCell(Grid(), NewLine(), 2, QStringLiteral("nameless"));
             KeyClick(Grid()->CellEditor(), Qt::Key_Down);
             EXPECT_TRUE(Grid()->IsDataChanged());
             List()->OnEscMsg(0, 0);
         },
         "SELECT count(*) = 0 FROM tblITEM WHERE AlternateName = 'nameless'"},
        {"a blank name on an existing row, refused",
         [&] {
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDOK, "empty 'Item Name' field");
             Select("Oats");
             ASSERT_EQ(Grid()->SetCellValue("ItemName", CComVariant("   ")), S_OK);
             EXPECT_FALSE(Grid()->Update());
             List()->OnEscMsg(0, 0);
         },
         "SELECT count(*) = 1 FROM tblITEM WHERE ItemName = 'Oats'"},
        {"a delete of an item with links",
         [&] {
             Select("Sodium Chloride");
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "Delete Sodium Chloride and its 3 links to attribute states?");
             ASSERT_TRUE(Grid()->DeleteRow());
         },
         "SELECT count(*) = 0 FROM tblITEM WHERE ItemName = 'Sodium Chloride'"},
        {"a check on the row that moved under the deleted one",
         [&] {
             tovtest::ScriptedPrompter none;
             HTREEITEM node = itemdlgtest::FindNode(*Tree(), {"Item Groups", "Minerals", "Metals"});
             ASSERT_NE(node, nullptr);
             itemdlgtest::ClickCheckBox(*Tree(), node);
         },
         "SELECT count(*) >= 1 FROM tblDESCR WHERE CSID = 26"},
        {"a twin typed in the item list, refused",
         [&] {
             RunDialog(22030, [&](QWidget* modal) {
                 CRecordGrid* grid = static_cast<CItemListDlg*>(modal)->Grid();
                 tovtest::ScriptedPrompter prompts;
                 prompts.ExpectMessageBox(IDOK);
                 TypeInCell(grid, grid->Model()->rowCount() - 1, 1, QStringLiteral("zz O'ÄRNICA"));
                 EXPECT_FALSE(grid->Update());
                 grid->DiscardChanges();
             });
         },
         "SELECT count(*) = 1 FROM tblITEM WHERE ItemName LIKE 'zz o''%'"},
        {"a delete in the item list of an item with links",
         [&] {
             RunDialog(22030, [&](QWidget* modal) {
                 CRecordGrid* grid = static_cast<CItemListDlg*>(modal)->Grid();
                 int row = 0;
                 while (row < grid->Model()->rowCount() && grid->Model()->Text(row, 1) != QStringLiteral("Oats"))
                     ++row;
                 ASSERT_TRUE(grid->SetRow(row));
                 tovtest::ScriptedPrompter prompts;
                 prompts.ExpectMessageBox(IDYES, "Delete Oats and its ");
                 EXPECT_TRUE(grid->DeleteRow());
             });
         },
         "SELECT count(*) = 0 FROM tblITEM WHERE ItemName = 'Oats'"},
        {"a state added with quotes and an attribute renamed with quotes",
         [&] {
             inAttributeEditor([&](CRecordGrid* attributes, CRecordGrid* states) {
                 tovtest::ScriptedPrompter none;
                 selectAttribute(attributes, "Minerals");
                 TypeInCell(states, NewLineOf(states), 2, QStringLiteral("Rock \"n\" Roll's"));
                 ReturnToTheEnd(states);
                 selectAttribute(attributes, "Vitamins");
                 TypeInCell(attributes, attributes->Row(), 1, QStringLiteral(" 'B' \"group\""));
                 ReturnToTheEnd(attributes);
             });
         },
         "SELECT (SELECT count(*) FROM tblCS WHERE CID = 4 AND CharStateName = 'Rock \"n\" Roll''s') + "
         "(SELECT count(*) FROM tblCHAR WHERE CharName = 'Vitamins ''B'' \"group\"') = 2"},
        {"a delete of a state with links (Minerals/Salts)",
         [&] {
             ASSERT_NE(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CSID = 27"), "0");
             inAttributeEditor([&](CRecordGrid* attributes, CRecordGrid* states) {
                 selectAttribute(attributes, "Minerals");
                 ASSERT_TRUE(states->SetRow(StateRowOf(states, "Salts")));
                 tovtest::ScriptedPrompter prompts;
                 prompts.ExpectMessageBox(IDYES, "Delete state: Salts with its 7 item links?");
                 states->DeleteRow();   // the dialog deletes the state itself
             });
         },
         "SELECT count(*) = 0 FROM tblDESCR WHERE CSID = 27"},
        {"an attribute added with a state, then deleted with it",
         [&] {
             inAttributeEditor([&](CRecordGrid* attributes, CRecordGrid* states) {
                 tovtest::ScriptedPrompter prompts;
                 TypeInCell(attributes, NewLineOf(attributes), 1, QStringLiteral("Taste"));
                 ReturnToTheEnd(attributes);
                 selectAttribute(attributes, "Taste");
                 TypeInCell(states, NewLineOf(states), 2, QStringLiteral("Bitter"));
                 ReturnToTheEnd(states);
                 selectAttribute(attributes, "Taste");
                 prompts.ExpectMessageBox(IDYES, "Delete attribute: Taste and its 1 state?");
                 attributes->DeleteRow();
             });
         },
         "SELECT count(*) = 0 FROM tblCS WHERE CharStateName = 'Bitter'"},
        {"a category deleted in the Attribute List with an attribute under it",
         [&] {
             ExecOnDatabase(m_path, "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (950, 'Roots', 3);"
                                    "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (950, 950, 'Tap', 0);"
                                    "INSERT INTO tblDESCR (IID, CID, CSID) SELECT min(IID), 950, 950 FROM tblITEM;");
             RunDialog(22025, [&](QWidget* modal) {
                 CRecordGrid* grid = static_cast<CCharListDlg*>(modal)->Grid();
                 ASSERT_TRUE(grid->SetRow(RowShowing(grid, 1, "Herbs")));
                 tovtest::ScriptedPrompter prompts;
                 prompts.ExpectMessageBox(IDYES, "Delete Herbs and its 1 sub-attribute with their ");
                 grid->DeleteRow();
             });
         },
         "SELECT count(*) = 0 FROM tblCHAR WHERE CID IN (3, 950)"},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.apply();
        EXPECT_EQ(QueryScalar(m_path, edit.check), "1");
        EXPECT_EQ(Orphans(m_path), "0 0 0 0");
        EXPECT_EQ(tovtest::RowsWithoutParent(m_path, ReferenceDatabase::Item), "");
        EXPECT_EQ(Twins(m_path), std::vector<std::string>{});
    }
    // The data sheet's attributes: none left with an empty line where a deleted
    // state was.
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CharStateName = 'Salts'"), "0");
}

// Every road of the item editor that writes a row referring to another (a link to
// an item and a state, a state under an attribute, an attribute under another),
// on the demo items, with the row it names deleted by another program between
// showing and acting: each is refused in words that say what another program
// deleted, the file keeps no row without its parent, and the window shows what is
// stored.
TEST_F(AttributeEditorTest, EveryRoadRefusesARowWhoseParentAnotherProgramDeletedSinceItWasShown) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    const std::string source = Root() + "colleague.mdb";
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, source);
    ExecOnDatabase(source, "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (700, 30, 'Colleague Folder', 0);"
                           "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES (601, 'New One', 5);"
                           "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (601, 30, 700);");
    Start();
    const auto otherProgram = [&](const std::string& sql) { ExecOnDatabase(m_path, sql); };
    // Another program deletes an attribute as the editor does: with its states and links.
    const auto deleteAttribute = [&](int cid) {
        const std::string c = std::to_string(cid);
        otherProgram("DELETE FROM tblDESCR WHERE CID = " + c + "; DELETE FROM tblCS WHERE CID = " + c +
                     "; UPDATE tblCS SET LinkChar = 0 WHERE LinkChar = " + c + "; DELETE FROM tblCHAR WHERE CID = " + c +
                     ";");
    };
    const auto inAttributeEditor = [&](const std::function<void(CRecordGrid*, CRecordGrid*)>& action) {
        RunDialog(22026, [&](QWidget* modal) {
            auto* dialog = static_cast<CAttributeEditDialog*>(modal);
            action(dialog->AttributeGrid(), dialog->StateGrid());
        });
    };
    struct Road {
        const char* name;
        std::vector<std::string> boxes;   // the boxes in their order, the refusal among them
        std::function<void()> act;
        std::string check;                // a query that must answer "1" afterwards
    };
    const Road roads[] = {
        {"Import Items with the attribute tree, into a file whose rule refuses a new folder",
         {"The database did not take a part of the attribute tree:\n'Colleague Folder' (attribute 30): no new states "
          "here.\nIt was not imported, and no item was linked to it.",
          "Import of 269 items complete."},
         [&] {
             otherProgram("CREATE TRIGGER nostates BEFORE INSERT ON tblCS BEGIN "
                          "SELECT RAISE(ABORT, 'no new states here'); END;");
             // The dialog Import Items runs, shown here without its modal loop: the
             // source's progress window opens modally while the file is read.
             CItemImportDialog dialog(Model(), 1);
             ASSERT_TRUE(dialog.OpenStartSource());
             dialog.show();
             GetDlgItem<QAbstractButton>(&dialog, CItemTransferDialog::IDC_TREE_OPTION)->setChecked(true);
             tovtest::ClickButton(&dialog, CItemImportDialog::IDC_IMPORT_ALL);
             otherProgram("DROP TRIGGER nostates;");
         },
         "SELECT count(*) = 1 FROM tblITEM WHERE ItemName = 'New One' AND IID NOT IN (SELECT IID FROM tblDESCR)"},
        {"the Attribute Tree page's check, for an item another program deleted",
         {"Another program deleted the item 'Apricot' since it was shown here, so the check mark for 'Seasonal' was "
          "not stored."},
         [&] {
             Select("Apricot");
             otherProgram("DELETE FROM tblDESCR WHERE IID = 2; DELETE FROM tblITEM WHERE IID = 2;");
             itemdlgtest::ClickCheckBox(*Tree(), itemdlgtest::FindNode(*Tree(), {"Item Groups", "Favourites", "Seasonal"}));
             EXPECT_EQ(RowShowing(Grid(), 1, "Apricot"), -1) << "the grid shows the items as stored";
             EXPECT_EQ(Model()->FindItem(2), nullptr);
         },
         "SELECT count(*) = 0 FROM tblDESCR WHERE IID = 2"},
        {"the Attribute Tree page's check, of a state another program deleted",
         {"Another program deleted the attribute state 'Practice Picks' since it was shown here, so the check mark "
          "for 'Almond' was not stored."},
         [&] {
             Select("Almond");
             otherProgram("DELETE FROM tblDESCR WHERE CSID = 54; DELETE FROM tblCS WHERE CSID = 54;");
             itemdlgtest::ClickCheckBox(*Tree(),
                                        itemdlgtest::FindNode(*Tree(), {"Item Groups", "Favourites", "Practice Picks"}));
             EXPECT_EQ(itemdlgtest::FindNode(*Tree(), {"Item Groups", "Favourites", "Practice Picks"}), nullptr);
             EXPECT_EQ(CurrentName(), "Almond");
         },
         "SELECT count(*) = 0 FROM tblDESCR WHERE CSID = 54"},
        {"Edit Multiple Items' Mark, of a state another program deleted",
         {"Another program deleted the attribute state 'Seasonal' since it was shown here, so it was not added to the "
          "selected items.",
          "2 items processed.\n\n  2 item links added\n  0 links were there already"},
         [&] {
             RunDialog(22031, [&](QWidget* modal) {
                 auto* dialog = static_cast<CItemStateEditDialog*>(modal);
                 CItemStateTree& tree = *dialog->GetTree();
                 itemdlgtest::ClickCheckBox(tree, itemdlgtest::FindNode(tree, {"Item Groups", "Favourites", "Seasonal"}));
                 dialog->SelectNoItems();
                 CListCtrl& list = *dialog->GetItemList();
                 for (int row = 0; row < list.GetItemCount(); ++row)
                     if (const auto iid = static_cast<long>(list.GetItemData(row)); iid == 33 || iid == 58)
                         list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                 otherProgram("DELETE FROM tblDESCR WHERE CSID = 53; DELETE FROM tblCS WHERE CSID = 53;");
                 tovtest::ClickButton(modal, CItemStateEditDialog::IDC_BTN_MARK);
                 EXPECT_EQ(itemdlgtest::FindNode(tree, {"Item Groups", "Favourites", "Seasonal"}), nullptr);
             });
         },
         "SELECT count(*) = 0 FROM tblDESCR WHERE CSID = 53"},
        {"the attribute editor's new state, under an attribute another program deleted",
         {"Another program deleted the attribute 'Vitamins' since it was shown here, so its state 'Vitamin K' was not "
          "stored."},
         [&] {
             inAttributeEditor([&](CRecordGrid* attributes, CRecordGrid* states) {
                 ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Vitamins")));
                 TypeInCell(states, NewLineOf(states), 2, QStringLiteral("Vitamin K"));
                 deleteAttribute(5);
                 states->Update();
                 // Said once; then the window shows what is stored: no pending
                 // row, the attribute and its states gone from the lists.
                 EXPECT_FALSE(states->IsDataChanged()) << "the row that cannot be stored goes";
                 ASSERT_TRUE(tovtest::WaitUntil([&] { return RowOf(attributes, "Vitamins") == -1; }));
                 EXPECT_EQ(StateRowOf(states, "Vitamin K"), -1);
                 EXPECT_TRUE(states->StorePendingRow());
                 EXPECT_NE(states->GetCaption(), "States for Attribute: Vitamins");
                 EXPECT_EQ(Model()->m_pCharList->GetCharFromId(5), nullptr);
             });
         },
         "SELECT count(*) = 0 FROM tblCS WHERE CharStateName = 'Vitamin K'"},
        {"the attribute editor's new state, leading to an attribute another program deleted",
         {"Another program deleted the attribute 'Environment' since it was shown here, so the state 'Trace' was not "
          "stored leading to it."},
         [&] {
             inAttributeEditor([&](CRecordGrid* attributes, CRecordGrid* states) {
                 ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Minerals")));
                 TypeInCell(states, NewLineOf(states), 2, QStringLiteral("Trace"));
                 ASSERT_EQ(states->SetCellValue("LinkChar", CComVariant(static_cast<std::int32_t>(7))), S_OK);
                 deleteAttribute(7);
                 EXPECT_FALSE(states->Update());
                 states->DiscardChanges();
             });
         },
         "SELECT count(*) = 0 FROM tblCS WHERE CharStateName = 'Trace'"},
        {"the Attribute List's parent, an attribute another program deleted",
         {"Another program deleted the attribute 'Body Systems' since it was shown here, so the attribute was not "
          "stored under it."},
         [&] {
             RunDialog(22025, [&](QWidget* modal) {
                 CRecordGrid* grid = static_cast<CCharListDlg*>(modal)->Grid();
                 ASSERT_TRUE(grid->SetRow(RowShowing(grid, 1, "Herbs")));
                 ASSERT_EQ(grid->SetCellValue("ParentChar", CComVariant(static_cast<std::int32_t>(8))), S_OK);
                 deleteAttribute(8);
                 EXPECT_FALSE(grid->Update());
                 grid->DiscardChanges();
             });
         },
         "SELECT ParentChar = 1 FROM tblCHAR WHERE CharName = 'Herbs'"},
        {"the New Item Wizard's state, deleted by another program before Finish",
         {"Another program deleted the attribute state 'Daily Check' since it was shown here, so the new item was "
          "stored without it."},
         [&] {
             RunDialog(22033, [&](QWidget* modal) {
                 auto* sheet = static_cast<CWizardSheet*>(modal);
                 SetDlgItemText(sheet, CIntroPage::IDC_NAME, "Zz Wizard Herb");
                 tovtest::ClickButton(sheet, ID_WIZNEXT);
                 tovtest::ClickButton(sheet, ID_WIZNEXT);
                 CItemStateTree& tree = *dynamic_cast<CDescrTreePage*>(sheet->GetPage(2))->GetTree();
                 itemdlgtest::ClickCheckBox(tree, itemdlgtest::FindNode(tree, {"Item Groups", "Favourites", "Daily Check"}));
                 tovtest::ClickButton(sheet, ID_WIZNEXT);
                 tovtest::ClickButton(sheet, ID_WIZNEXT);
                 otherProgram("DELETE FROM tblDESCR WHERE CSID = 52; DELETE FROM tblCS WHERE CSID = 52;");
                 tovtest::ClickButton(sheet, ID_WIZFINISH);
             });
             EXPECT_EQ(CurrentName(), "Zz Wizard Herb");
         },
         "SELECT count(*) = 1 FROM tblDESCR d JOIN tblITEM i ON i.IID = d.IID WHERE i.ItemName = 'Zz Wizard Herb'"},
        {"View Item Datasheet of an item another program deleted",
         {"Another program deleted this record since it was shown here."},
         [&] {
             Select("Carrot");
             otherProgram("DELETE FROM tblDESCR WHERE IID = 33; DELETE FROM tblITEM WHERE IID = 33;");
             EXPECT_EQ(tovtest::CountModalsWhile([&] { Frame()->FindAction(22034)->trigger(); }), 0)
                 << "no empty sheet";
             EXPECT_EQ(RowShowing(Grid(), 1, "Carrot"), -1);
         },
         "SELECT count(*) = 0 FROM tblITEM WHERE ItemName = 'Carrot'"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        tovtest::ScriptedPrompter prompts;
        if (&road == &roads[0])
            prompts.ExpectOpenFile(source);   // the import asks for its file first
        for (const std::string& box : road.boxes)
            prompts.ExpectMessageBox(IDOK, box);
        road.act();
        EXPECT_EQ(prompts.Pending(), 0u) << "the refusal in words";
        EXPECT_EQ(QueryScalar(m_path, road.check), "1");
        EXPECT_EQ(tovtest::ItemRowsWithoutParent(m_path), "");
    }
}

// In the Attribute List an attribute goes with the attributes under it (however
// deep), their states and their item links, in one transaction, after a question
// that names them; the attribute the tree hangs on ("Item Groups" of the demo
// items) is refused in words, as "Organ-Meridian" is, and the tree reads after.
TEST_F(AttributeEditorTest, AnAttributeGoesWithTheAttributesUnderItAndTheTreesTopIsRefused) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    const std::string minerals = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Minerals'");
    ASSERT_FALSE(minerals.empty());
    ExecOnDatabase(m_path, "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (900, 'Trace Elements', " +
                               minerals + "), (901, 'Rare Traces', 900);"
                               "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (900, 900, 'Zinc', 0), "
                               "(901, 901, 'Selenium', 0);"
                               "INSERT INTO tblDESCR (IID, CID, CSID) SELECT IID, 900, 900 FROM tblITEM LIMIT 3;"
                               "INSERT INTO tblDESCR (IID, CID, CSID) SELECT IID, 901, 901 FROM tblITEM LIMIT 2;");
    const std::string going = "(" + minerals + ", 900, 901)";
    const std::string states = QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CID IN " + going);
    const std::string links = QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CID IN " + going);
    const std::string before = QueryScalar(m_path, "SELECT count(*) FROM tblCHAR");
    Start();
    RunDialog(22025, [&](QWidget* modal) {
        CRecordGrid* grid = static_cast<CCharListDlg*>(modal)->Grid();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The Item Groups attribute cannot be deleted: the attribute tree hangs on it.");
        ASSERT_TRUE(grid->SetRow(RowShowing(grid, 1, "Item Groups")));
        grid->DeleteRow();
        prompts.ExpectMessageBox(IDYES, "Delete Minerals and its 2 sub-attributes with their " + states +
                                            " states and " + links +
                                            " item links? The state 'Minerals' of Item Groups, which leads to "
                                            "them, stays as a plain state.");
        ASSERT_TRUE(grid->SetRow(RowShowing(grid, 1, "Minerals")));
        grid->DeleteRow();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(RowShowing(grid, 1, "Minerals"), -1);
        EXPECT_EQ(RowShowing(grid, 1, "Rare Traces"), -1);
    });
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCHAR"), std::to_string(std::stoi(before) - 3));
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CID IN " + going), "0");
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCHAR WHERE CharName = 'Item Groups'"), "1");
    EXPECT_EQ(QueryScalar(m_path, "SELECT LinkChar FROM tblCS WHERE CharStateName = 'Minerals'"), "0");
    EXPECT_EQ(tovtest::RowsWithoutParent(m_path, ReferenceDatabase::Item), "");
    EXPECT_NE(itemdlgtest::FindNode(*Tree(), {"Item Groups", "Vitamins"}), nullptr) << "the tree reads";
    EXPECT_EQ(Model()->m_pCharList->GetCharFromId(901), nullptr);

    // The Attribute Editor names the state leading to the attribute, which stays.
    const std::string vitamins = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Vitamins'");
    const std::string vitaminStates = QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CID = " + vitamins);
    const std::string vitaminLinks = QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CID = " + vitamins);
    RunDialog(22026, [&](QWidget* modal) {
        CRecordGrid* attributes = static_cast<CAttributeEditDialog*>(modal)->AttributeGrid();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Delete attribute: Vitamins and all its " + vitaminStates + " states with their " +
                                            vitaminLinks + " item links? The state 'Vitamins' of "
                                        "Item Groups, which leads to it, stays as a plain state. There is no way "
                                        "to undo the delete.");
        ASSERT_TRUE(attributes->SetRow(RowShowing(attributes, 1, "Vitamins")));
        attributes->DeleteRow();
        EXPECT_EQ(prompts.Pending(), 0u);
    });
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCHAR WHERE CharName = 'Vitamins'"), "0");
    EXPECT_EQ(QueryScalar(m_path, "SELECT LinkChar FROM tblCS WHERE CharStateName = 'Vitamins'"), "0");
    EXPECT_EQ(tovtest::RowsWithoutParent(m_path, ReferenceDatabase::Item), "");
}

// A top attribute whose ParentChar another tool left NULL is the top the tree
// hangs on, for the tree and for the delete alike: both roads refuse it in words.
TEST_F(AttributeEditorTest, ATopWithANullParentIsTheTreesTopAndIsRefused) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    ExecOnDatabase(m_path, "UPDATE tblCHAR SET ParentChar = NULL WHERE CharName = 'Item Groups';");
    const std::string rows = "SELECT (SELECT count(*) FROM tblCHAR) || ' ' || (SELECT count(*) FROM tblCS) || ' ' || "
                             "(SELECT count(*) FROM tblDESCR)";
    const std::string before = QueryScalar(m_path, rows);
    Start();
    EXPECT_NE(itemdlgtest::FindNode(*Tree(), {"Item Groups", "Vitamins"}), nullptr);
    struct Road {
        const char* name;
        int dialog;
        std::function<CRecordGrid*(QWidget*)> grid;
    };
    const Road roads[] = {
        {"Attribute List", 22025, [](QWidget* modal) { return static_cast<CCharListDlg*>(modal)->Grid(); }},
        {"Attribute Editor", 22026,
         [](QWidget* modal) { return static_cast<CAttributeEditDialog*>(modal)->AttributeGrid(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        RunDialog(road.dialog, [&](QWidget* modal) {
            CRecordGrid* grid = road.grid(modal);
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK,
                                     "The Item Groups attribute cannot be deleted: the attribute tree hangs on it.");
            ASSERT_TRUE(grid->SetRow(RowShowing(grid, 1, "Item Groups")));
            grid->DeleteRow();
            EXPECT_EQ(prompts.Pending(), 0u);
        });
        EXPECT_EQ(QueryScalar(m_path, rows), before);
    }
}

// The Attribute List's question names the states and item links that go with an
// attribute, not only the state that stays; a link another program adds while it
// waits keeps everything, said in words.
TEST_F(AttributeEditorTest, TheAttributeListNamesTheStatesAndLinksThatGoAndHoldsToThem) {
    std::filesystem::remove(m_path);
    std::filesystem::copy_file(TOVCATALOG_DEMO_ITEMS, m_path);
    const std::string foods = QueryScalar(m_path, "SELECT CID FROM tblCHAR WHERE CharName = 'Foods'");
    const std::string states = QueryScalar(m_path, "SELECT count(*) FROM tblCS WHERE CID = " + foods);
    const std::string links = QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CID = " + foods);
    const std::string question = "Delete Foods and all its " + states + " states with their " + links +
                                 " item links? The state 'Foods' of Item Groups, which leads to it, stays as a plain "
                                 "state.";
    Start();
    RunDialog(22025, [&](QWidget* modal) {
        CRecordGrid* grid = static_cast<CCharListDlg*>(modal)->Grid();
        {
            tovtest::ActingPrompter prompts("Delete Foods", [&] {
                ExecOnDatabase(m_path, "INSERT INTO tblDESCR (IID, CID, CSID) SELECT IID, " + foods +
                                           ", (SELECT min(CSID) FROM tblCS WHERE CID = " + foods +
                                           ") FROM tblITEM WHERE IID NOT IN (SELECT IID FROM tblDESCR WHERE CID = " + foods + ") LIMIT 1;");
            });
            prompts.ExpectMessageBox(IDYES, question)
                .ExpectMessageBox(IDOK, "Another program changed what goes with the attribute Foods since you were "
                                        "asked, so nothing was deleted.");
            ASSERT_TRUE(grid->SetRow(RowShowing(grid, 1, "Foods")));
            grid->DeleteRow();
            EXPECT_EQ(prompts.Pending(), 0u);
        }
        EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE CID = " + foods),
                  std::to_string(std::stoi(links) + 1));
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Delete Foods and all its " + states + " states with their " +
                                            std::to_string(std::stoi(links) + 1) + " item links?");
        ASSERT_TRUE(grid->SetRow(RowShowing(grid, 1, "Foods")));
        grid->DeleteRow();
        EXPECT_EQ(prompts.Pending(), 0u);
    });
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCHAR WHERE CID = " + foods), "0");
    EXPECT_EQ(tovtest::ItemRowsWithoutParent(m_path), "");
}

// A new attribute typed into the Attribute Editor's last row, as the guide says,
// hangs under the tree's top unless the keeper chooses another parent in its row:
// it never becomes the top, whatever its name. A row's Parent Attribute never
// offers the attribute itself, and offers "(none)" on the top's row alone.
TEST_F(AttributeEditorTest, ANewAttributeHangsUnderTheTopUnlessChosenOtherwiseAndNeverTakesTheTree) {
    Start();
    RunDialog(22026, [&](QWidget* modal) {
        CRecordGrid* attributes = static_cast<CAttributeEditDialog*>(modal)->AttributeGrid();
        tovtest::ScriptedPrompter none;
        // The name, Return, the notes, Return to the end of the row.
        TypeInCell(attributes, NewLineOf(attributes), 1, QStringLiteral("Allergens"));
        const int typed = attributes->Row();
        KeyClick(attributes->CellEditor(), Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(tovtest::PassPostedEvents());
        EXPECT_EQ(attributes->Model()->Text(typed, 12).toStdString(), "Categories") << "shown where it goes";
        ASSERT_EQ(attributes->Col(), 2);
        KeyClick(attributes, Qt::Key_C, QStringLiteral("C"));   // opens the cell with the key
        ASSERT_NE(attributes->CellEditor(), nullptr);
        KeyClicks(attributes->CellEditor(), QStringLiteral("ommon triggers"));
        ReturnToTheEnd(attributes);
        EXPECT_EQ(QueryScalar(m_path, "SELECT ParentChar || ' ' || Notes FROM tblCHAR WHERE CharName = 'Allergens'"),
                  "1 Common triggers");

        // Its own row offers every other attribute as its parent, never itself.
        const std::vector<std::string> offered = Offered(attributes, RowOf(attributes, "Allergens"), 12);
        EXPECT_FALSE(Holds(offered, "Allergens"));
        EXPECT_FALSE(Holds(offered, "(none)")) << "only the top hangs under none";
        EXPECT_TRUE(Holds(offered, "Substance"));
        const std::vector<std::string> top = Offered(attributes, RowOf(attributes, "Categories"), 12);
        EXPECT_TRUE(Holds(top, "(none)"));
        EXPECT_FALSE(Holds(top, "Categories"));
        EXPECT_EQ(attributes->Model()->Text(RowOf(attributes, "Categories"), 12).toStdString(), "(none)");

        // Another parent, chosen in the new row before it is left.
        TypeInCell(attributes, NewLineOf(attributes), 1, QStringLiteral("Pollen"));
        ChooseInCell(attributes, attributes->Row(), 12, "Allergens");
        ReturnToTheEnd(attributes);
        EXPECT_EQ(QueryScalar(m_path, "SELECT p.CharName FROM tblCHAR c JOIN tblCHAR p ON p.CID = c.ParentChar "
                                      "WHERE c.CharName = 'Pollen'"),
                  "Allergens");
        EXPECT_EQ(none.Pending(), 0u);
    });
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblCHAR WHERE ifnull(ParentChar, 0) = 0"), "1");
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetRootItem()), "Categories") << "the tree keeps its top";
    EXPECT_NE(itemdlgtest::FindNode(*Tree(), {"Categories", "Substance", "Nosode"}), nullptr);
    // The Attribute List asks to delete the new attribute like any other.
    RunDialog(22025, [&](QWidget* modal) {
        CRecordGrid* grid = static_cast<CCharListDlg*>(modal)->Grid();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, "Delete Allergens and its 1 sub-attribute with their 0 states and 0 item links?");
        ASSERT_TRUE(grid->SetRow(RowShowing(grid, 1, "Allergens")));
        grid->DeleteRow();
        EXPECT_EQ(prompts.Pending(), 0u);
    });
}

// A Parent Attribute or Link Attribute that would close a circle is refused in
// words where it is typed, and the row stays as typed until it is changed or
// dropped: the check is the file's, in the write's transaction, so a circle that
// another program's change made of the keeper's choice is refused too.
TEST_F(AttributeEditorTest, AParentOrLinkThatWouldCloseACircleIsRefusedInWordsWhereItIsTyped) {
    Start();
    const std::string rows = "SELECT group_concat(CID || ':' || ifnull(ParentChar, '-'), ' ') FROM tblCHAR";
    const std::string links = "SELECT group_concat(CSID || ':' || ifnull(LinkChar, '-'), ' ') FROM tblCS";
    const std::string rowsBefore = QueryScalar(m_path, rows);
    const std::string linksBefore = QueryScalar(m_path, links);
    RunDialog(22026, [&](QWidget* modal) {
        auto* dialog = static_cast<CAttributeEditDialog*>(modal);
        CRecordGrid* attributes = dialog->AttributeGrid();
        CRecordGrid* states = dialog->StateGrid();
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "'Categories' cannot hang under 'Digestive organ': 'Digestive organ' hangs "
                                           "under 'Anatomy', which hangs under 'Categories', so the attribute tree "
                                           "would have no top.");
            ChooseInCell(attributes, RowOf(attributes, "Categories"), 12, "Digestive organ");
            EXPECT_EQ(prompts.Pending(), 0u);
            EXPECT_TRUE(attributes->IsDataChanged()) << "the row stays as typed";
            EXPECT_EQ(attributes->Row(), RowOf(attributes, "Categories"));
            KeyClick(attributes, Qt::Key_Escape);
        }
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "'Anatomy' cannot hang under no attribute: 'Categories' is the top of the "
                                           "attribute tree");
            // "(none)" is not offered to Anatomy; a value set as a form would set it.
            ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Anatomy")));
            ASSERT_EQ(attributes->SetCellValue("ParentChar", CComVariant(static_cast<std::int32_t>(0))), S_OK);
            EXPECT_FALSE(attributes->Update());
            EXPECT_EQ(prompts.Pending(), 0u);
            attributes->DiscardChanges();
        }
        {
            // Another program puts Substance under Miasm: Miasm under Substance closes a circle.
            ExecOnDatabase(m_path, "UPDATE tblCHAR SET ParentChar = 7 WHERE CID = 5;");
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "'Miasm' cannot hang under 'Substance': 'Substance' hangs under 'Miasm', "
                                           "so the attribute tree would have no top.");
            ChooseInCell(attributes, RowOf(attributes, "Miasm"), 12, "Substance");
            EXPECT_EQ(prompts.Pending(), 0u);
            KeyClick(attributes, Qt::Key_Escape);
            ExecOnDatabase(m_path, "UPDATE tblCHAR SET ParentChar = 1 WHERE CID = 5;");
        }
        ASSERT_TRUE(attributes->SetRow(RowOf(attributes, "Anatomy")));
        ASSERT_EQ(states->GetCaption(), "States for Attribute: Anatomy");
        const int circulation = StateRowOf(states, "Circulation");
        const std::vector<std::string> offered = Offered(states, circulation, 5);
        EXPECT_TRUE(Holds(offered, "(none)"));
        EXPECT_FALSE(Holds(offered, "Anatomy")) << "a state never leads to its own attribute";
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "The state 'Circulation' of 'Anatomy' cannot lead to 'Categories': "
                                           "'Categories' leads back to 'Anatomy', so the attribute tree would have no "
                                           "end.");
            ChooseInCell(states, circulation, 5, "Categories");
            EXPECT_EQ(prompts.Pending(), 0u);
            EXPECT_TRUE(states->IsDataChanged());
            KeyClick(states, Qt::Key_Escape);
        }
        // A link chosen and taken back with "(none)".
        tovtest::ScriptedPrompter none;
        ChooseInCell(states, StateRowOf(states, "Circulation"), 5, "Miasm");
        EXPECT_EQ(QueryScalar(m_path, "SELECT LinkChar FROM tblCS WHERE CSID = 6"), "7");
        ChooseInCell(states, StateRowOf(states, "Circulation"), 5, "(none)");
        EXPECT_EQ(QueryScalar(m_path, "SELECT LinkChar FROM tblCS WHERE CSID = 6"), "0");
    });
    EXPECT_EQ(QueryScalar(m_path, rows), rowsBefore);
    EXPECT_EQ(QueryScalar(m_path, links), linksBefore);
    // The Attribute List refuses the same circle through the same writer.
    RunDialog(22025, [&](QWidget* modal) {
        CRecordGrid* grid = static_cast<CCharListDlg*>(modal)->Grid();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "'Anatomy' cannot hang under 'Digestive organ': 'Digestive organ' hangs under "
                                       "'Anatomy', so the attribute tree would have no top.");
        ChooseInCell(grid, RowShowing(grid, 1, "Anatomy"), 12, "Digestive organ");
        EXPECT_EQ(prompts.Pending(), 0u);
        grid->DiscardChanges();
    });
    EXPECT_EQ(QueryScalar(m_path, rows), rowsBefore);
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetRootItem()), "Categories");
}

// A file another program broke is shown as it is, hung on its top, and one box
// names what is wrong: in Tovcatalog's tree as the file opens, and in the
// Attribute List; never an empty tree, a tree hung on another attribute, or an
// attribute that is there called missing.
TEST_F(AttributeEditorTest, AFileAnotherProgramBrokeIsShownAsItIsWithOneBoxNamingWhatIsWrong) {
    const std::string pristine = Root() + "pristine.mdb";
    std::filesystem::copy_file(m_path, pristine);
    struct Case {
        const char* what;
        const char* otherProgram;
        const char* fault;
        std::function<HTREEITEM(CTreeCtrl&)> shown;   // a node the tree shows
    };
    const Case cases[] = {
        {"a second attribute under none, before the top by name",
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (40, 'Allergens', NULL);",
         "- 'Allergens' hangs under no attribute, beside 'Categories', the top of the tree.",
         [](CTreeCtrl& tree) { return itemdlgtest::FindNode(tree, {"Categories", "Substance", "Nosode"}); }},
        {"a circle of parents", "UPDATE tblCHAR SET ParentChar = 2 WHERE CID = 1;",
         "- 'Categories' hangs under 'Anatomy', which hangs under 'Categories'.",
         [](CTreeCtrl& tree) { return itemdlgtest::FindNode(tree, {"Categories", "Anatomy", "Digestion", "Liver"}); }},
        {"a state leading into a circle of links",
         "UPDATE tblCS SET LinkChar = 7 WHERE CSID = 11; INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) "
         "VALUES (60, 7, 'Psora', 5);",
         "- The state 'Psora' of 'Miasm' leads to 'Substance', which leads back to 'Miasm'.",
         [](CTreeCtrl& tree) { return itemdlgtest::FindNode(tree, {"Categories", "Substance", "Herbal", "Psora"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_app.reset();
        std::filesystem::copy_file(pristine, m_path, std::filesystem::copy_options::overwrite_existing);
        ExecOnDatabase(m_path, c.otherProgram);
        const std::string box = std::string("Attribute data structure is damaged:\n") + c.fault +
                                "\nThe attribute tree hangs on 'Categories'";
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, box);
            m_app = std::make_unique<CTovcatalogApp>();
            ASSERT_TRUE(m_app->InitInstance(m_path));
            EXPECT_EQ(prompts.Pending(), 0u) << "one box";
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_EQ(prompts.Shown()[0].text.find("missing"), std::string::npos);
        }
        EXPECT_EQ(Tree()->GetItemText(Tree()->GetRootItem()), "Categories");
        EXPECT_EQ(Tree()->GetNextSiblingItem(Tree()->GetRootItem()), nullptr);
        EXPECT_NE(c.shown(*Tree()), nullptr);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, box);
        RunDialog(22025, [&](QWidget* modal) {
            CRecordGrid* grid = static_cast<CCharListDlg*>(modal)->Grid();
            EXPECT_EQ(grid->Model()->rowCount() - 1, std::stoi(QueryScalar(m_path, "SELECT count(*) FROM tblCHAR")))
                << "every row";
        });
        EXPECT_EQ(prompts.Pending(), 0u) << "the Attribute List names it too";
    }
}

// An item goes with its links in one transaction: when the file refuses to delete
// the links, the item stays with them and the failure is said, in both grids.
TEST_F(EditorGridsTest, AnItemGoesWithItsLinksOrNotAtAllAndAFailureIsSaid) {
    Start();
    const auto deleteIn = [&](CRecordGrid* grid, const char* name, bool refused) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(grid->SetRow(RowShowing(grid, 1, name)));
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, std::string("Delete ") + name + " and its ");
        if (refused)
            prompts.ExpectMessageBox(IDOK, "links are kept here");
        EXPECT_EQ(grid->DeleteRow(), !refused);
        EXPECT_EQ(prompts.Pending(), 0u);
    };
    ExecOnDatabase(m_path, "CREATE TRIGGER keep_links BEFORE DELETE ON tblDESCR "
                           "BEGIN SELECT RAISE(ABORT, 'links are kept here'); END;");
    deleteIn(Grid(), "Belladonna", true);
    RunDialog(22030, [&](QWidget* modal) { deleteIn(static_cast<CItemListDlg*>(modal)->Grid(), "Arnica", true); });
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE IID IN (1, 2)"), "2");
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE IID IN (1, 2)"), "3");
    EXPECT_NE(RowOf("Belladonna"), -1);
    ExecOnDatabase(m_path, "DROP TRIGGER keep_links;");
    deleteIn(Grid(), "Belladonna", false);
    RunDialog(22030, [&](QWidget* modal) { deleteIn(static_cast<CItemListDlg*>(modal)->Grid(), "Arnica", false); });
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblITEM WHERE IID IN (1, 2)"), "0");
    EXPECT_EQ(QueryScalar(m_path, "SELECT count(*) FROM tblDESCR WHERE IID IN (1, 2)"), "0");
    EXPECT_EQ(tovtest::RowsWithoutParent(m_path, ReferenceDatabase::Item), "");
}

}  // namespace
