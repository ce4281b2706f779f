// The item editor's commands as a keeper of the database runs them from the menus:
// the record commands, import and export, printing with its page set-up, a new
// database, the data sheet, the multiple item edit, the lookup, the new-item wizard,
// and the two buttons of the pages that fill a row (Browse for URL, Check All
// Meridians). Each is judged by what reaches the file, the grid and the pages.
#include "item_editor/tests/EditorFixture.h"

#include "item_editor/GridPrinting.h"
#include "item_editor/ItemDetailDlg.h"
#include "item_editor/TreeDescrDialog.h"
#include "platform/base/Strings.h"
#include "platform/ui/ControlId.h"
#include "store/itemdlg/ItemSelectListCtrl.h"
#include "store/itemdlg/ItemStateEditDialog.h"
#include "store/itemdlg/ItemTransferDialog.h"
#include "store/itemdlg/LookupDlg.h"
#include "store/itemdlg/LookupListCtrls.h"
#include "store/itemdlg/NewItemWizard.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "store/item/tests/ItemTestSupport.h"
#include "store/itemdlg/tests/ItemDialogTestSupport.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "widgets/tests/PdfTools.h"

#include <QCheckBox>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tovtest::ExecOnDatabase;
using tovtest::QueryScalar;

constexpr int kNameEdit = 1534;

class EditorCommandsTest : public ItemEditorTest {
protected:
    std::string Query(const std::string& sql) const { return QueryScalar(m_path, sql); }
    long KeyAt(int row) const { return static_cast<long>(List()->Recordset()->GetKeyAt(row)); }
    int Rows() const { return static_cast<int>(List()->Recordset()->GetRecordCount()); }
    std::string PageName() const { return GetDlgItemText(Details(), kNameEdit); }
    // The names the grid shows, in its order.
    std::vector<std::string> GridNames() const {
        std::vector<std::string> names;
        for (int row = 0; row < Rows(); ++row)
            names.push_back(Grid()->Model()->Text(row, 1).toStdString());
        return names;
    }
    // An item database with the attribute tree and no items as the program
    // folder's template for new files.
    void MakeTemplate() { ASSERT_EQ(itemfixture::MakeItemDatabase(ProgramFile("item_template.mdb"), {}), S_OK); }
};

// Each record command moves the grid by its rule, the pages show the row it lands
// on, and an edit of the row it leaves is written.
TEST_F(EditorCommandsTest, TheRecordCommandsMoveTheGridAndThePagesFollow) {
    Start();
    const int last = Rows() - 1;
    ASSERT_GE(last, 4);
    struct Case {
        const char* name;
        int command;
        int from;
        int to;
    } const cases[] = {
        {"First", 59648, 3, 0},          {"Previous", 59651, 3, 2},
        {"Next", 59650, 3, 4},           {"Last", 59649, 1, last},
        {"Previous on the first row", 59651, 0, 0}, {"Next on the last row", 59650, last, last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Grid()->SetRow(c.from));
        Frame()->FindAction(c.command)->trigger();
        EXPECT_EQ(Grid()->Row(), c.to);
        EXPECT_EQ(List()->CurrentItemId(), KeyAt(c.to));
        EXPECT_EQ(PageName(), Grid()->Model()->Text(c.to, 1).toStdString());
    }
    // An alternate name typed on the details page goes with the row when Next leaves it.
    ASSERT_TRUE(Grid()->SetRow(2));
    const long left = KeyAt(2);
    auto* alternate = GetDlgItem<QLineEdit>(Details(), CItemDetailDlg::IDC_ALTERNATE_NAME);
    ASSERT_NE(alternate, nullptr);
    tovtest::KeyClicks(alternate, QStringLiteral("Leopard's bane"));
    Frame()->FindAction(59650)->trigger();
    EXPECT_EQ(Grid()->Row(), 3);
    EXPECT_EQ(Query("SELECT AlternateName FROM tblITEM WHERE IID = " + std::to_string(left)), "Leopard's bane");
}

// Import Items merges another database into this one: new names become rows of the
// grid and items of the model, a name there in another letter case updates its item.
TEST_F(EditorCommandsTest, ImportItemsBringsTheOtherDatabasesItemsIntoTheGrid) {
    const std::string source = Root() + "supplier.mdb";
    ASSERT_EQ(itemfixture::MakeItemDatabase(source, {}), S_OK);
    ExecOnDatabase(source, "INSERT INTO tblITEM (IID, ItemName, AlternateName, Relevance) VALUES "
                           "(100, 'Calendula', 'Marigold', 4.0), (101, 'Zincum', NULL, 5.0), "
                           "(102, 'ARNICA', 'Mountain tobacco', 3.0);");
    Start();
    ASSERT_TRUE(Grid()->SetRow(4));
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(source).ExpectMessageBox(IDOK, "Import of 3 items complete.\nItems added: 2\nUpdated: 1\n");
    RunDialog(22048, [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle().toStdString(), "Tovric Item Import");
        // Every option is offered.
        EXPECT_TRUE(GetDlgItem<QWidget>(modal, CItemTransferDialog::IDC_CLEAR_OPTION)->isVisibleTo(modal));
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(prompts.Pending(), 0u);
    const std::vector<std::string> names = GridNames();
    EXPECT_EQ(names.size(), 8u);
    EXPECT_NE(std::find(names.begin(), names.end(), "Calendula"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Zincum"), names.end());
    EXPECT_EQ(Query("SELECT AlternateName FROM tblITEM WHERE IID = 1"), "Mountain tobacco");
    const long calendula = std::stol(Query("SELECT IID FROM tblITEM WHERE ItemName = 'Calendula'"));
    ASSERT_NE(Model()->FindItem(calendula), nullptr);
    EXPECT_EQ(Model()->FindItem(calendula)->m_AlternateName, "Marigold");
    // The grid is read anew from its first row, which the pages show.
    EXPECT_EQ(Grid()->Row(), 0);
    EXPECT_EQ(PageName(), names.front());
}

// A field emptied in the grid is stored as NULL, and the item in memory is empty
// too; an import of a backup taken before then finds the field as the file holds
// it, empty, and brings the text back.
TEST_F(EditorCommandsTest, ABackupImportedBringsBackAFieldEmptiedInTheGrid) {
    ExecOnDatabase(m_path, "UPDATE tblITEM SET AlternateName = 'Leopard''s bane' WHERE IID = 1;");
    const std::string backup = Root() + "backup.mdb";
    fs::copy_file(m_path, backup);
    Start();
    // Alternate Name of Arnica: F2, select all, Delete, Return, and on to the next row.
    const int row = RowShowing(Grid(), 1, "Arnica");
    ASSERT_GE(row, 0);
    Grid()->setCurrentIndex(Grid()->Model()->index(row, 2));
    tovtest::KeyClick(Grid(), Qt::Key_F2);
    QWidget* editor = Grid()->CellEditor();
    ASSERT_NE(editor, nullptr);
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(editor, &selectAll);
    tovtest::KeyClick(editor, Qt::Key_Delete);
    tovtest::KeyClick(editor, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(tovtest::PassPostedEvents());
    for (int i = 0; i < 20 && Grid()->Row() == row; ++i)
        tovtest::KeyClick(Grid(), Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_NE(Grid()->Row(), row);
    EXPECT_EQ(Query("SELECT AlternateName IS NULL FROM tblITEM WHERE IID = 1"), "1");
    EXPECT_EQ(Model()->FindItem(1)->m_AlternateName, "") << "memory is the row as stored";

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(backup).ExpectMessageBox(
        IDOK, "Import of 6 items complete.\nItems added: 0\nUpdated: 1\nErrors: 0\nLeft as they were: 5");
    RunDialog(22048, [](QWidget* modal) {
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Query("SELECT AlternateName FROM tblITEM WHERE IID = 1"), "Leopard's bane");
    EXPECT_EQ(Model()->FindItem(1)->m_AlternateName, "Leopard's bane");
    EXPECT_EQ(Grid()->Model()->Text(RowShowing(Grid(), 1, "Arnica"), 2).toStdString(), "Leopard's bane");
}

// Import Items with the tree option on a file from outside whose 22 attributes of
// two states each all lead to the next (2^22 paths through 67 rows): the summary
// says what came in, the attribute page shows the new tree with a node per state
// at most, and a state reached on a later path opens to its states when the user
// opens it; a check there is the current item's link like any other.
TEST_F(EditorCommandsTest, AChainOf22AttributesImportedWithTheTreeShowsANodePerStateOnTheAttributePage) {
    const std::string source = Root() + "chain.mdb";
    ASSERT_EQ(itemfixture::MakeItemDatabase(source, {}), S_OK);
    ExecOnDatabase(source, "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES (100, 'Calendula', 4.0);" +
                               itemfixture::AttributeChainSql(22, 1));
    Start();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(source).ExpectMessageBox(IDOK, "Import of 1 item complete.\nItems added: 1\nUpdated: 0\n"
                                                          "Errors: 0\nAttributes added: 22\nAttribute states added: 45");
    RunDialog(22048, [](QWidget* modal) {
        GetDlgItem<QCheckBox>(modal, CItemTransferDialog::IDC_TREE_OPTION)->setChecked(true);
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(prompts.Pending(), 0u);

    const long budget = 1 + std::stol(Query("SELECT count(*) FROM tblCS"));
    CItemStateTree* tree = Tabs()->TreePage()->Tree();
    EXPECT_GT(static_cast<long>(tree->GetCount()), 44);
    ASSERT_LE(static_cast<long>(tree->GetCount()), budget);
    ASSERT_LE(itemtest::CountTreeNodes(Model()->GetAttributeTree()), budget);

    const HTREEITEM yes = itemdlgtest::FindNode(*tree, {"Categories", "Chain", "Level 1 yes"});
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(tree->GetChildItem(yes), nullptr) << "not built before it is opened";
    EXPECT_TRUE(tree->ItemHasChildren(yes));
    tree->SelectItem(yes);
    tovtest::KeyClick(tree, Qt::Key_Right);
    const HTREEITEM two = itemdlgtest::FindNode(*tree, {"Categories", "Chain", "Level 1 yes", "Level 2 yes"});
    ASSERT_NE(two, nullptr);
    EXPECT_NE(itemdlgtest::FindNode(*tree, {"Categories", "Chain", "Level 1 yes", "Level 2 no"}), nullptr);
    const long current = List()->CurrentItemId();
    ASSERT_NE(current, 0);
    itemdlgtest::ClickCheckBox(*tree, two);
    EXPECT_EQ(Query(StrFormat("SELECT count(*) FROM tblDESCR WHERE IID = %ld AND CID = %ld AND CSID = %ld", current,
                              itemfixture::kChainFirstCID + 1, itemfixture::kChainFirstCSID + 2)),
              "1");
}

// A chain one state wide below "Categories" whose deepest state, Arnica's, lies one
// level past the deepest a tree opens ("Deep" on level 2, "Step n" on level n + 2).
// On the attribute page, numpad * on "Deep" opens every level above the bound and
// none on it (Qt lays the rows out one call deeper per open level); the deepest
// state stays checked, in the tree, unshown.
TEST_F(EditorCommandsTest, NumpadStarOnTheAttributePageOpensTheChainToTheBoundOnly) {
    constexpr int kLevels = kMaxOpenTreeLevels - 1;
    ExecOnDatabase(AppFile("item.mdb"), itemfixture::DeepChainSql(kLevels, 1));
    Start();
    CItemStateTree* tree = Tabs()->TreePage()->Tree();
    tree->resize(400, 600);
    const HTREEITEM deep = itemdlgtest::FindNode(*tree, {"Categories", "Deep"});
    ASSERT_NE(deep, nullptr);
    HTREEITEM bottom = deep;
    while (tree->GetChildItem(bottom) != nullptr)
        bottom = tree->GetChildItem(bottom);
    tree->LoadItem(1);
    tree->setFocus();
    tree->SelectItem(deep);
    tovtest::KeypadClick(tree, Qt::Key_Asterisk);
    tree->doItemsLayout();
    int level = 2;
    for (HTREEITEM at = deep; at != nullptr; at = tree->GetChildItem(at), ++level)
        ASSERT_EQ(tree->GetItemState(at, TVIS_EXPANDED) != 0, level < kMaxOpenTreeLevels) << level;
    EXPECT_EQ(level - 1, kMaxOpenTreeLevels + 1);
    EXPECT_TRUE(tree->GetCheck(bottom));
}

// Export Items writes the chosen items with their links into a new file made from
// the template; this database stays as it was.
TEST_F(EditorCommandsTest, ExportItemsWritesTheSelectedItemsAndTheirLinksToANewFile) {
    MakeTemplate();
    Start();
    const std::string before = Query("SELECT group_concat(IID || ItemName) FROM tblITEM");
    const std::string target = Root() + "out.mdb";
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectSaveFile(target).ExpectMessageBox(IDOK, "Export of 2 items complete.\nItems added: 2\n");
    RunDialog(22049, [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle().toStdString(), "Tovric Item Export");
        auto* dialog = static_cast<CItemTransferDialog*>(modal);
        CListCtrl& list = *dialog->GetItemList();
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const auto iid = static_cast<long>(list.GetItemData(row));
            list.SetItemState(row, iid == 1 || iid == 2 ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        tovtest::ClickButton(modal, CItemExportDialog::IDC_EXPORT_SELECTED);
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(prompts.Pending(), 0u);
    ASSERT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(QueryScalar(target, "SELECT group_concat(ItemName, '|') FROM (SELECT ItemName FROM tblITEM ORDER BY "
                                  "ItemName)"),
              "Arnica|Belladonna");
    // Arnica's meridian, Belladonna's meridian and substance.
    EXPECT_EQ(QueryScalar(target, "SELECT count(*) FROM tblDESCR d JOIN tblITEM i ON i.IID = d.IID"), "3");
    EXPECT_EQ(Query("SELECT group_concat(IID || ItemName) FROM tblITEM"), before);
}

// The preview shows the grid's pages under its caption after the range is chosen;
// Cancel on the range shows nothing.
TEST_F(EditorCommandsTest, PrintPreviewAsksForTheRangeThenShowsTheGridsPages) {
    Start();
    EXPECT_EQ(tovtest::CountModalsWhile([&] { Frame()->FindAction(57609)->trigger(); }), 1)
        << "Cancel on the range: no preview";
    QString title;
    int pages = 0;
    tovtest::WhenModal([&](QWidget* options) {
        EXPECT_EQ(options->windowTitle(), "Selection Options");
        EXPECT_TRUE(IsDlgButtonChecked(options, CGridPrintOptionsDlg::IDC_ALL_ROWS));
        tovtest::WhenModal([&](QWidget* preview) {
            title = preview->windowTitle();
            if (auto* widget = preview->findChild<QPrintPreviewWidget*>())
                pages = widget->pageCount();
            preview->close();
        });
        tovtest::ClickButton(options, IDOK);
    });
    Frame()->FindAction(57609)->trigger();
    EXPECT_EQ(title, "Tovric Master Item List");
    EXPECT_EQ(pages, 1);
}

// A prompter whose page set-up answer turns the page, as a user choosing landscape.
class LandscapeSetupPrompter : public tovtest::ScriptedPrompter {
public:
    PrintResult ShowPrintDialog(const PrintRequest& request) override {
        PrintResult result = ScriptedPrompter::ShowPrintDialog(request);
        if (result.ok && (request.flags & PD_PRINTSETUP) != 0 && request.printer != nullptr)
            request.printer->setPageOrientation(QPageLayout::Landscape);
        return result;
    }
};

// Width and height of the PDF's first page, in points.
QSizeF PdfPageSize(const std::string& pdf) {
    const std::string info = pdftools::RunTool("pdfinfo", {QString::fromStdString(pdf)});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                                          .match(QString::fromStdString(info));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The page chosen in Page Setup holds for the prints after it; Cancel keeps it.
TEST_F(EditorCommandsTest, PageSetupTurnsThePagesOfTheLaterPrints) {
    if (pdftools::Tool("pdfinfo").empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    Start();
    const auto print = [&](const std::string& pdf) {
        tovtest::ScriptedPrompter prompts;
        tovtest::WhenModal([](QWidget* options) { tovtest::ClickButton(options, IDOK); });
        prompts.ExpectPrint("", pdf);
        Frame()->FindAction(57607)->trigger();
        EXPECT_EQ(prompts.Pending(), 0u);
        return PdfPageSize(pdf);
    };
    const QSizeF portrait = print(AppFile("before.pdf"));
    ASSERT_LT(portrait.width(), portrait.height());
    {
        LandscapeSetupPrompter prompts;
        prompts.ExpectPrint("");
        Frame()->FindAction(57606)->trigger();
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].type & PD_PRINTSETUP, static_cast<UINT>(PD_PRINTSETUP));
    }
    EXPECT_EQ(print(AppFile("landscape.pdf")), portrait.transposed());
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectPrint(tovtest::kCancel);
        Frame()->FindAction(57606)->trigger();
    }
    EXPECT_EQ(print(AppFile("still.pdf")), portrait.transposed());
}

// New Database copies the template under the name chosen and opens it: an empty,
// usable grid, the title and the ini file on the new file, the old file untouched.
TEST_F(EditorCommandsTest, NewDatabaseOpensAnEmptyCopyOfTheTemplateInTheGrid) {
    MakeTemplate();
    Start();
    const std::string fresh = AppFile("fresh.mdb");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectSaveFile(tovtest::kCancel);
        Frame()->FindAction(22035)->trigger();
        EXPECT_EQ(prompts.Shown().at(0).text, "Create new database name:");
    }
    EXPECT_EQ(Model()->m_strPath, m_path) << "Cancel changes nothing";
    EXPECT_FALSE(fs::exists(fresh));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectSaveFile(fresh);
        Frame()->FindAction(22035)->trigger();
    }
    ASSERT_TRUE(fs::is_regular_file(fresh));
    EXPECT_EQ(Model()->m_strPath, fresh);
    EXPECT_TRUE(Model()->IsValid());
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(Grid()->isEnabled());
    EXPECT_TRUE(Frame()->windowTitle().endsWith(QStringLiteral(" -- fresh.mdb"))) << Frame()->windowTitle().toStdString();
    EXPECT_NE(tovtest::ReadFile(AppFile("Tovric.ini")).find("fresh.mdb"), std::string::npos);
    EXPECT_EQ(PageName(), "");
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM"), "6");
    // The new file takes a first item.
    QLineEdit* name = NameEditor(NewLine());
    ASSERT_NE(name, nullptr);
    tovtest::KeyClicks(name, QStringLiteral("Calendula"));
    ASSERT_TRUE(Grid()->Update());
    EXPECT_EQ(QueryScalar(fresh, "SELECT group_concat(ItemName) FROM tblITEM"), "Calendula");
}

// The data sheet shows the current item with a pending page edit written first;
// on the new-row line there is no item and nothing opens.
TEST_F(EditorCommandsTest, ViewDataSheetShowsTheCurrentItemWithItsPendingEdit) {
    Start();
    Select("Bella");
    auto* alternate = GetDlgItem<QLineEdit>(Details(), CItemDetailDlg::IDC_ALTERNATE_NAME);
    tovtest::KeyClicks(alternate, QStringLiteral("Deadly nightshade"));
    RunDialog(22034, [](QWidget* modal) {
        auto* sheet = static_cast<CRemedyViewDlg*>(modal);
        EXPECT_EQ(sheet->windowTitle().toStdString(), "Belladonna");
        EXPECT_EQ(GetDlgItemText(sheet, CRemedyViewDlg::IDC_ALTERNATE_NAME), "Deadly nightshade");
        EXPECT_EQ(sheet->GetAttributeStates(), "Substance:\r\n\tHerbal\r\nMeridian:\r\n\tLung\r\n");
    });
    EXPECT_EQ(Query("SELECT AlternateName FROM tblITEM WHERE IID = 2"), "Deadly nightshade");
    EXPECT_FALSE(Details()->IsModified());
    ASSERT_TRUE(Grid()->SetRow(NewLine()));
    EXPECT_EQ(tovtest::CountModalsWhile([&] { Frame()->FindAction(22034)->trigger(); }), 0);
}

// Edit Multiple Items links the chosen state to the selected items; the grid is
// then read again from its first row.
TEST_F(EditorCommandsTest, EditMultipleItemsLinksTheSelectedItemsAndRereadsTheGrid) {
    Start();
    Select("O'B");
    ASSERT_NE(Grid()->Row(), 0);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "2 items processed.");
    RunDialog(22031, [](QWidget* modal) {
        auto* dialog = static_cast<CItemStateEditDialog*>(modal);
        CItemStateTree& tree = *dialog->GetTree();
        itemdlgtest::ClickCheckBox(tree, itemdlgtest::FindNode(tree, {"Categories", "Favourites", "Often used"}));
        dialog->SelectNoItems();
        CListCtrl& list = *dialog->GetItemList();
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const auto iid = static_cast<long>(list.GetItemData(row));
            if (iid == 1 || iid == 3)
                list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        }
        tovtest::ClickButton(modal, CItemStateEditDialog::IDC_BTN_MARK);
        EXPECT_TRUE(dialog->m_bModified);
    });
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Query("SELECT group_concat(IID) FROM (SELECT IID FROM tblDESCR WHERE CID = 30 AND CSID = 40 "
                    "ORDER BY IID)"),
              "1,3");
    EXPECT_EQ(Grid()->Row(), 0);
    EXPECT_EQ(PageName(), Grid()->Model()->Text(0, 1).toStdString());
}

// Lookup Items finds the items carrying the states chosen step by step.
TEST_F(EditorCommandsTest, LookupItemsFindsTheItemsOfTheChosenStates) {
    ExecOnDatabase(m_path, "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (6, 9, 20), (6, 5, 12);");
    Start();
    RunDialog(22032, [&](QWidget* modal) {
        auto* dialog = static_cast<CLookupDlg*>(modal);
        EXPECT_EQ(modal->parentWidget(), List());
        const auto shown = [dialog] {
            std::set<std::string> names;
            CItemListCtrl& items = *dialog->GetItemList();
            for (int row = 0; row < items.GetItemCount(); ++row)
                names.insert(items.GetItemText(row, 1));
            return names;
        };
        CListCtrl& chars = *dialog->GetCharList();
        CListCtrl& states = *dialog->GetStateList();
        itemdlgtest::ClickRow(chars, itemdlgtest::RowOf(chars, 3, "Meridian"));
        itemdlgtest::ClickRow(states, itemdlgtest::RowOf(states, 3, "Lung"));
        EXPECT_EQ(shown(), (std::set<std::string>{"Belladonna", "Ob_served"}));
        itemdlgtest::ClickRow(chars, itemdlgtest::RowOf(chars, 3, "Substance"));
        itemdlgtest::ClickRow(states, itemdlgtest::RowOf(states, 3, "Herbal"));
        EXPECT_EQ(shown(), (std::set<std::string>{"Belladonna"}));
    });
}

// The wizard's new item becomes a row of the grid, which stands on it.
TEST_F(EditorCommandsTest, TheNewItemWizardsItemIsTheGridsCurrentRow) {
    Start();
    ASSERT_TRUE(Grid()->SetRow(0));
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "New item successfully added to database.");
    RunDialog(22033, [](QWidget* sheet) {
        SetDlgItemText(sheet, CIntroPage::IDC_NAME, "Calendula");
        for (int i = 0; i < 4; ++i)
            tovtest::ClickButton(sheet, ID_WIZNEXT);
        tovtest::ClickButton(sheet, ID_WIZFINISH);
    });
    EXPECT_EQ(prompts.Pending(), 0u);
    const std::string iid = Query("SELECT IID FROM tblITEM WHERE ItemName = 'Calendula'");
    ASSERT_FALSE(iid.empty());
    EXPECT_EQ(CurrentName(), "Calendula");
    EXPECT_EQ(List()->CurrentItemId(), std::stol(iid));
    EXPECT_EQ(PageName(), "Calendula");
    EXPECT_NE(Model()->FindItem(std::stol(iid)), nullptr);
    EXPECT_EQ(Rows(), 7);
}

// Browse for URL puts the chosen page into the row's help reference, which is
// stored when the row is left; Cancel changes nothing.
TEST_F(EditorCommandsTest, BrowseForUrlTakesTheChosenPageAsTheHelpReference) {
    const std::string page = AppFile("belladonna.htm");
    tovtest::WriteFile(page, "<html></html>");
    Start();
    Select("Bella");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(tovtest::kCancel);
        tovtest::ClickButton(Details(), CItemDetailDlg::IDC_BROWSE_URL);
        const tovtest::ShownPrompt shown = prompts.Shown().at(0);
        EXPECT_EQ(shown.text, "Select HTML File");
        EXPECT_EQ(shown.filter,
                  "Web Files (.htm;.html;.htx;.asp;.alx;.stm;.shtml)|*.htm;*.html;*.htx;*.asp;*.alx;*.stm;*.shtml|"
                  "All Files (*.*)|*.*||");
        EXPECT_NE(shown.type & OFN_HIDEREADONLY, 0u);
    }
    EXPECT_FALSE(Details()->IsModified());
    EXPECT_EQ(Grid()->Model()->Text(Grid()->Row(), 5).toStdString(), "");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(page);
        tovtest::ClickButton(Details(), CItemDetailDlg::IDC_BROWSE_URL);
    }
    EXPECT_EQ(GetDlgItemText(Details(), CItemDetailDlg::IDC_HELP_REFERENCE), page);
    EXPECT_EQ(Grid()->Model()->Text(Grid()->Row(), 5).toStdString(), page);
    EXPECT_TRUE(Details()->IsModified());
    Frame()->FindAction(59650)->trigger();
    EXPECT_EQ(Query("SELECT HelpURL FROM tblITEM WHERE IID = 2"), page);
    EXPECT_EQ(Model()->FindItem(2)->m_HelpURL, page);
}

// Check All Meridians links every meridian to the item, with the states above
// them, whether the row is stored already or only being added.
TEST_F(EditorCommandsTest, CheckAllMeridiansLinksEveryMeridianToTheRowsItem) {
    Start();
    const auto checkAll = [this] { tovtest::ClickButton(Tabs()->TreePage(), CTreeDescrDialog::IDC_ALL_MERIDIANS); };
    const auto links = [this](const std::string& iid) {
        return Query("SELECT count(*) FROM tblDESCR WHERE CID = 9 AND IID = " + iid) + " " +
               Query("SELECT group_concat(CID || '/' || CSID) FROM (SELECT CID, CSID FROM tblDESCR WHERE CID <> 9 "
                     "AND IID = " + iid + " ORDER BY CID, CSID)");
    };
    EXPECT_EQ(GetDlgItemText(Tabs()->TreePage(), CTreeDescrDialog::IDC_ALL_MERIDIANS), "Check All Meridians");
    Select("Bella");
    checkAll();
    // Lung was there; Substance's Herbal stays.
    EXPECT_EQ(links("2"), "14 1/3,5/11");
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR WHERE IID = 1"), "1") << "no other item gains a link";

    // A row being added is stored first and the links go to its new identifier.
    QLineEdit* name = NameEditor(NewLine());
    ASSERT_NE(name, nullptr);
    tovtest::KeyClicks(name, QStringLiteral("Calendula"));
    checkAll();
    const std::string iid = Query("SELECT IID FROM tblITEM WHERE ItemName = 'Calendula'");
    ASSERT_FALSE(iid.empty());
    EXPECT_EQ(links(iid), "14 1/3");
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR WHERE IID NOT IN (SELECT IID FROM tblITEM)"), "0");
}

}  // namespace
