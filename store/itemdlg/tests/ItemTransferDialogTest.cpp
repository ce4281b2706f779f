// The item export and import dialogs: what reaches the new or the caller's
// database, the selection helpers and the marked flags, the source file choices,
// and a dialog that cannot be closed under its running merge.
#include "store/itemdlg/ItemTransferDialog.h"

#include "platform/base/Strings.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/HtmlHelp.h"
#include "store/item/tests/ItemTestSupport.h"
#include "store/item/tests/MergeCases.h"
#include "store/item/tests/TreeCases.h"
#include "store/itemdlg/ItemAttributeTreeDialog.h"
#include "store/itemdlg/tests/ItemDialogTestSupport.h"
#include "testing/KeyInput.h"
#include "testing/WhenModal.h"
#include "widgets/ListCtrlEx.h"

#include <QApplication>
#include <QCheckBox>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using itemdlgtest::ClickCheckBox;
using itemdlgtest::FindNode;
using tovtest::ScriptedPrompter;

constexpr const char* kSameFile =
    "The file name you have chosen is the same as the current database. Please use another file name.";

class ItemTransferTest : public itemtest::ItemStoreTest {
protected:
    // The caller's item.mdb with `items` and the tree; an empty template without
    // a tree, so only a merge can bring one into a new file.
    void SetUpCaller(int items, bool attributes = true) {
        MakeItems(items, {}, attributes);
        MakeItems(0, ProgramFile("item_template.mdb"), false);
        ASSERT_TRUE(InitQuietly(m_caller));
    }

    std::string Export(const std::string& name) const { return AppFile("export/" + name); }
    std::string SourcePath() const { return Root() + "/source.mdb"; }

    static std::set<long> Selected(CItemTransferDialog& dialog) {
        std::set<long> iids;
        CListCtrlEx& list = *dialog.GetItemList();
        for (int row : list.GetSelectedRows())
            iids.insert(static_cast<long>(list.GetItemData(row)));
        return iids;
    }

    static void Select(CItemTransferDialog& dialog, const std::set<long>& iids) {
        CListCtrlEx& list = *dialog.GetItemList();
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, iids.count(static_cast<long>(list.GetItemData(row))) ? LVIS_SELECTED : 0,
                              LVIS_SELECTED);
    }

    CItemModel m_caller;
};

// --- export ----------------------------------------------------------------------------

TEST_F(ItemTransferTest, ExportSelectedWritesExactlyThoseItemsTheirLinksAndTheTree) {
    SetUpCaller(6);
    CItemExportDialog dialog(&m_caller, 0);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Tovric Item Export");
    EXPECT_EQ(GetDlgItemText(&dialog, CItemTransferDialog::IDC_SOURCE_PATH), AppFile("item.mdb"));
    EXPECT_EQ(GetDlgItemText(&dialog, CItemTransferDialog::IDC_COUNT), "Total items: 6 Selected items: 0");
    // showOptions 0: the box is never seen, yet the tree goes along.
    EXPECT_FALSE(dialog.GetDlgItem(CItemTransferDialog::IDC_TREE_OPTION)->isVisible());
    Select(dialog, {2, 5});

    ScriptedPrompter prompts;
    prompts.ExpectSaveFile(Export("two.mdb")).ExpectMessageBox(IDOK, "Export of 2 items complete.");
    tovtest::ClickButton(&dialog, CItemExportDialog::IDC_EXPORT_SELECTED);
    ASSERT_EQ(prompts.Pending(), 0u);

    const std::string out = Export("two.mdb");
    EXPECT_EQ(tovtest::QueryScalar(out, "SELECT group_concat(IID) FROM (SELECT IID FROM tblITEM ORDER BY IID)"),
              "2,5");
    EXPECT_EQ(tovtest::QueryScalar(out, "SELECT group_concat(IID || '/' || CID || '/' || CSID, ' ') FROM "
                                        "(SELECT * FROM tblDESCR ORDER BY IID, CID, CSID)"),
              Query("SELECT group_concat(IID || '/' || CID || '/' || CSID, ' ') FROM "
                    "(SELECT * FROM tblDESCR WHERE IID IN (2, 5) ORDER BY IID, CID, CSID)"));
    EXPECT_EQ(tovtest::QueryScalar(out, "SELECT count(*) FROM tblCHAR"), std::to_string(itemfixture::kAttributes));
    EXPECT_EQ(tovtest::QueryScalar(out, "SELECT count(*) FROM tblCS"), Query("SELECT count(*) FROM tblCS"));
    EXPECT_EQ(dialog.GetDestinationModel()->m_strPath, out);
}

TEST_F(ItemTransferTest, ExportSelectedWithNothingSelectedAsksForNoFile) {
    SetUpCaller(3);
    CItemExportDialog dialog(&m_caller, 1);
    dialog.show();
    ScriptedPrompter prompts;
    tovtest::ClickButton(&dialog, CItemExportDialog::IDC_EXPORT_SELECTED);
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_FALSE(fs::exists(AppFile("export")) && !fs::is_empty(AppFile("export")));
}

TEST_F(ItemTransferTest, TheCallersOwnFileUnderAnyNameIsRefusedAndStaysAsItWas) {
    SetUpCaller(4);
    fs::create_directories(AppFile("export"));
    fs::create_symlink(AppFile("item.mdb"), Export("link.mdb"));
    const std::string before = tovtest::ReadFile(AppFile("item.mdb"));
    CItemExportDialog dialog(&m_caller, 1);
    dialog.show();
    for (const std::string& chosen : {AppFile("item.mdb"), Export("link.mdb")}) {
        ScriptedPrompter prompts;
        prompts.ExpectSaveFile(chosen).ExpectMessageBox(IDOK, kSameFile);
        tovtest::ClickButton(&dialog, CItemExportDialog::IDC_EXPORT_ALL);
        EXPECT_EQ(prompts.Pending(), 0u) << chosen;
    }
    EXPECT_EQ(tovtest::ReadFile(AppFile("item.mdb")), before);
    EXPECT_TRUE(fs::is_symlink(Export("link.mdb")));
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM"), "4");
}

TEST_F(ItemTransferTest, TreeOptionShownWithOptionsDecidesWhetherTheTreeGoesAlong) {
    SetUpCaller(2);
    CItemExportDialog dialog(&m_caller, 1);
    dialog.show();
    auto* option = dialog.GetDlgItem<QCheckBox>(CItemTransferDialog::IDC_TREE_OPTION);
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->isVisible());
    EXPECT_FALSE(option->isChecked());
    ScriptedPrompter prompts;
    // Without the tree the new file holds no state for the items' links: they stay
    // out (a link is stored only with its state), and the export says so.
    prompts.ExpectSaveFile(Export("bare.mdb"))
        .ExpectMessageBox(IDOK, "Export of 2 items complete.\nItems added: 2\nUpdated: 0\nErrors: 0\nLinks not "
                                "exported (their attribute state is not in the new database): 4");
    tovtest::ClickButton(&dialog, CItemExportDialog::IDC_EXPORT_ALL);
    EXPECT_EQ(tovtest::QueryScalar(Export("bare.mdb"), "SELECT count(*) FROM tblCHAR"), "0");
    EXPECT_EQ(tovtest::QueryScalar(Export("bare.mdb"), "SELECT count(*) FROM tblITEM"), "2");
    EXPECT_EQ(tovtest::QueryScalar(Export("bare.mdb"), "SELECT count(*) FROM tblDESCR"), "0");
}

TEST_F(ItemTransferTest, ExportItemsIsFalseOnlyForEscape) {
    SetUpCaller(2);
    struct Case {
        int button;
        bool result;
    } const cases[] = {{IDOK, true}, {IDCANCEL, false}};
    for (const Case& c : cases) {
        tovtest::WhenModal([&](QWidget* modal) {
            if (c.button == IDOK)
                tovtest::ClickButton(modal, IDOK);
            else
                static_cast<QDialog*>(modal)->reject();   // Escape
        });
        EXPECT_EQ(m_caller.ExportItems(1), c.result) << c.button;
    }
}

// --- selection -------------------------------------------------------------------------

TEST_F(ItemTransferTest, SelectAttributesSelectsTheItemsCarryingEveryChosenStateRootIgnored) {
    SetUpCaller(45);
    CItemExportDialog dialog(&m_caller, 1);
    dialog.show();
    Select(dialog, {1, 2});
    // Item n carries meridian 20 + n % 14 and substance 11 + n % 3: Large
    // Intestine and Herbal together only item 15. The root stands for no state.
    tovtest::WhenModal([](QWidget* modal) {
        auto* chooser = dynamic_cast<CItemAttributeTreeDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        CTreeCtrl& tree = *chooser->GetTree();
        ClickCheckBox(tree, FindNode(tree, {"Categories"}));
        ClickCheckBox(tree, FindNode(tree, {"Categories", "Meridians", "Large Intestine"}));
        ClickCheckBox(tree, FindNode(tree, {"Categories", "Substance", "Herbal"}));
        tovtest::ClickButton(modal, IDOK);
    });
    tovtest::ClickButton(&dialog, CItemTransferDialog::IDC_SELECT_ATTRIBUTES);
    EXPECT_EQ(Selected(dialog), (std::set<long>{15}));
    EXPECT_EQ(GetDlgItemText(&dialog, CItemTransferDialog::IDC_COUNT), "Total items: 45 Selected items: 1");
}

TEST_F(ItemTransferTest, InvertTwiceRestoresTheSelectionWithEveryMarkedFlagEqualToItsRow) {
    SetUpCaller(7);
    CItemExportDialog dialog(&m_caller, 1);
    dialog.show();
    Select(dialog, {1, 4, 6});
    for (int pass = 0; pass < 2; ++pass)
        tovtest::ClickButton(&dialog, CItemTransferDialog::IDC_INVERT_SELECTION);
    EXPECT_EQ(Selected(dialog), (std::set<long>{1, 4, 6}));
    CListCtrlEx& list = *dialog.GetItemList();
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const CItem* item = dialog.GetSourceModel()->FindItem(static_cast<long>(list.GetItemData(row)));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_bMarked, list.GetItemState(row, LVIS_SELECTED) != 0) << item->m_ItemName;
    }
}

// --- import ----------------------------------------------------------------------------

class ItemImportTest : public ItemTransferTest {
protected:
    void SetUp() override {
        ItemTransferTest::SetUp();
        SetUpCaller(3, false);   // items 1 to 3, no tree
        MakeItems(5, SourcePath());
    }

    // Runs ImportItems with `inside` driving the open dialog; the result.
    int RunImport(const std::function<void(QWidget*)>& inside) {
        if (inside)
            tovtest::WhenModal(inside);
        return m_caller.ImportItems(0);
    }
};

TEST_F(ItemImportTest, ImportAllMergesTheSourceAndRebuildsTheCallersTree) {
    ASSERT_EQ(m_caller.GetAttributeTree()->GetChildCount(), 0);
    ScriptedPrompter prompts;
    prompts.ExpectOpenFile(SourcePath()).ExpectMessageBox(IDOK, "Import of 5 items complete.\nItems added: 2\n"
                                                                "Updated: 3\nErrors: 0");
    const int result = RunImport([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle().toStdString(), "Tovric Item Import");
        EXPECT_EQ(GetDlgItemText(modal, CItemTransferDialog::IDC_COUNT), "Total items: 5 Selected items: 0");
        EXPECT_TRUE(IsDlgButtonChecked(modal, CItemTransferDialog::IDC_CLEAR_OPTION));
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(result, 1);
    const auto shown = prompts.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].text, "Select source database:");
    EXPECT_EQ(shown[0].initialFolder, AppFile("import"));
    EXPECT_EQ(shown[0].filter, "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||");
    EXPECT_TRUE(fs::is_directory(AppFile("import")));
    EXPECT_EQ(m_caller.m_nItemCount, 5);
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM"), "5");
    EXPECT_EQ(Query("SELECT count(*) FROM tblCHAR"), std::to_string(itemfixture::kAttributes));
    EXPECT_GT(m_caller.GetAttributeTree()->GetChildCount(), 0);
    EXPECT_NE(m_caller.FindAttributeTreeNode(itemfixture::kMeridianCID, itemfixture::kFirstMeridianCSID), nullptr);
}

TEST_F(ItemImportTest, ImportAllAfterACancelledBrowseTakesTheFileOpenedAtTheStart) {
    ScriptedPrompter prompts;
    prompts.ExpectOpenFile(SourcePath())
        .ExpectOpenFile(tovtest::kCancel)
        .ExpectMessageBox(IDOK, "Import of 5 items complete.");
    const int result = RunImport([](QWidget* modal) {
        tovtest::ClickButton(modal, CItemTransferDialog::IDC_BROWSE);
        EXPECT_EQ(GetDlgItemText(modal, CItemTransferDialog::IDC_SOURCE_PATH).empty(), false);
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM"), "5");
}

// Leaving with Escape after an import still reports it and rebuilds the tree:
// the caller's database has changed.
TEST_F(ItemImportTest, EscapeAfterAnImportStillRebuildsTheCallersTree) {
    ScriptedPrompter prompts;
    prompts.ExpectOpenFile(SourcePath()).ExpectMessageBox(IDOK, "Import of 5 items complete.");
    const int result = RunImport([](QWidget* modal) {
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(m_caller.m_nItemCount, 5);
    EXPECT_NE(m_caller.FindAttributeTreeNode(itemfixture::kMeridianCID, itemfixture::kFirstMeridianCSID), nullptr);
}

TEST_F(ItemImportTest, CancelAtTheStartEndsTheDialogWithNothingChanged) {
    const std::string before = tovtest::ReadFile(AppFile("item.mdb"));
    ScriptedPrompter prompts;
    prompts.ExpectOpenFile(tovtest::kCancel);
    EXPECT_EQ(RunImport(nullptr), 0);
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(tovtest::ReadFile(AppFile("item.mdb")), before);
    EXPECT_EQ(m_caller.m_nItemCount, 3);
}

// A source that is no item database, or cannot be read whole, is read and checked
// before anything is shown: one box says what is wrong with it and that nothing
// changed, and the import dialog is never shown on it (the test fails on any
// window it did not script). So in both programs (the main program without the
// tree option, the item editor with it). Browse in an open dialog refuses such a
// file the same way and keeps the source it lists.
TEST_F(ItemImportTest, ASourceThatIsNoItemDatabaseIsRefusedInOneBoxAndNothingIsShownOrImported) {
    const std::string notes = AppFile("import/notes.mdb");
    fs::create_directories(AppFile("import"));
    tovtest::WriteFile(notes, "not a database");
    // Every item of it shares an identifier with one of the caller's.
    const std::string shifted = AppFile("import/shifted.mdb");
    MakeItems(3, shifted);
    tovtest::ExecOnDatabase(shifted, itemfixture::kGeneratedThirdColumnSql);
    // Its header and schema whole, its rows overwritten.
    const std::string damaged = AppFile("import/damaged.mdb");
    MakeItems(3, damaged);
    tovtest::DamageDataPages(damaged);
    // A link's text of 10 MB.
    const std::string huge = AppFile("import/huge-link.mdb");
    MakeItems(3, huge);
    tovtest::ExecAsAnotherTool(huge, "UPDATE tblDESCR SET TXT = printf('%.*c', 10000000, 't') "
                                     "WHERE rowid = (SELECT min(rowid) FROM tblDESCR);");
    const std::string before = tovtest::ReadFile(AppFile("item.mdb"));
    struct Case {
        std::string path;
        std::string reason;   // the start of the message
    };
    std::vector<Case> cases = {
        {notes, "The file '" + notes + "' cannot be read as a Tovric item database."},
        {shifted, StrFormat("This is not a valid Tovric item database: %s.", itemfixture::kGeneratedThirdColumnProblem)},
        {damaged, kFileDamagedText},
        {huge, kValueTooLongText},
    };
    // Items that cannot be told apart by their identifiers, or compared by name.
    for (const itemfixture::ItemTableBreak& change : itemfixture::ItemTableBreaks()) {
        const std::string path = AppFile("import/break" + std::to_string(cases.size()) + ".mdb");
        MakeItems(3, path);
        tovtest::ExecOnDatabase(path, change.sql);
        cases.push_back({path, std::string("This is not a valid Tovric item database: ") + change.problem + "."});
    }
    const auto expectOneRefusal = [](const std::vector<tovtest::ShownPrompt>& shown, const Case& c) {
        ASSERT_EQ(shown.size(), 2u) << shown.back().text;
        EXPECT_EQ(shown[1].Icon(), static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(shown[1].text.substr(0, c.reason.size()), c.reason);
        EXPECT_TRUE(shown[1].text.ends_with(std::string("\n") + CItemModel::kNothingImportedText)) << shown[1].text;
    };
    for (const Case& c : cases) {
        for (int showOptions : {0, 1}) {
            SCOPED_TRACE(c.path + " " + std::to_string(showOptions));
            ScriptedPrompter prompts;
            prompts.ExpectOpenFile(c.path).ExpectMessageBox(IDOK);
            testing::internal::CaptureStderr();   // SQLite's words for the log
            EXPECT_EQ(m_caller.ImportItems(showOptions), 0);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(prompts.Pending(), 0u);
            expectOneRefusal(prompts.Shown(), c);
            EXPECT_EQ(tovtest::ReadFile(AppFile("item.mdb")), before);
            EXPECT_EQ(m_caller.m_nItemCount, 3);
        }
        SCOPED_TRACE(c.path + " with Browse");
        ScriptedPrompter prompts;
        prompts.ExpectOpenFile(SourcePath()).ExpectOpenFile(c.path).ExpectMessageBox(IDOK);
        RunImport([&](QWidget* modal) {
            testing::internal::CaptureStderr();
            tovtest::ClickButton(modal, CItemTransferDialog::IDC_BROWSE);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(GetDlgItemText(modal, CItemTransferDialog::IDC_SOURCE_PATH), SourcePath());
            EXPECT_EQ(GetDlgItemText(modal, CItemTransferDialog::IDC_COUNT), "Total items: 5 Selected items: 0");
            tovtest::ClickButton(modal, IDOK);
        });
        EXPECT_EQ(prompts.Pending(), 0u);
        const auto shown = prompts.Shown();
        ASSERT_EQ(shown.size(), 3u);
        expectOneRefusal({shown[1], shown[2]}, c);
        EXPECT_EQ(tovtest::ReadFile(AppFile("item.mdb")), before);
    }
}

// A row on an identifier no item can have is not listed, yet Import All asks for
// it and refuses it: the dialog's total and the summary count the same items.
TEST_F(ItemImportTest, TheTotalCountsTheRowsNoItemStandsForAsTheSummaryDoes) {
    tovtest::ExecOnDatabase(SourcePath(),
                            "INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\") VALUES (1099511627776, 'Far Herb', '', 'far', 1.0, '', '', '');");
    ScriptedPrompter prompts;
    prompts.ExpectOpenFile(SourcePath())
        .ExpectMessageBox(IDOK, "Import of 6 items complete.\nItems added: 2\nUpdated: 3\nErrors: 0\n"
                                "Refused (identifier not a whole number from 1 to 2147483647): 1");
    RunImport([](QWidget* modal) {
        EXPECT_EQ(GetDlgItemText(modal, CItemTransferDialog::IDC_COUNT), "Total items: 6 Selected items: 0");
        EXPECT_EQ(GetDlgItem<CListCtrlEx>(modal, CItemTransferDialog::IDC_LIST_ITEMS)->GetItemCount(), 5);
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(prompts.Pending(), 0u);
}

// An import matches an item by its name alone, never by its identifier, which two
// databases give each on its own: F1 and What's This say so.
TEST_F(ItemImportTest, ItsHelpSaysThatItemsAreMatchedByNameNotByIdentifier) {
    tovtest::InstallUserGuide();
    CItemImportDialog dialog(&m_caller, 0);
    tovtest::ExpectContextHelp(&dialog, CItemImportDialog::kImportHelpTopic,
                               {CItemImportDialog::IDC_IMPORT_ALL, CItemImportDialog::IDC_IMPORT_SELECTED});
    for (int id : {CItemImportDialog::IDC_IMPORT_ALL, CItemImportDialog::IDC_IMPORT_SELECTED}) {
        const std::string text = FindControl(&dialog, id)->whatsThis().toStdString();
        EXPECT_NE(text.find("by name"), std::string::npos) << text;
        EXPECT_NE(text.find("never by its identifier"), std::string::npos) << text;
    }
    const std::string page =
        tovtest::ReadFile(fs::path(ProgramHelpFile()).parent_path().string() + "/new-items.html");
    EXPECT_NE(page.find("<b>only by its name</b>"), std::string::npos);
    EXPECT_EQ(page.find("its name included"), std::string::npos);
}

// Both Import Items roads - Tovcatalog's, with its options shown and the tree
// taken along, and the main program's - on every merge case: a colleague's file
// never overwrites or unlinks the user's items (MergeCases.h).
TEST_F(ItemTransferTest, ImportItemsNeverOverwritesOrUnlinksTheUsersItems) {
    for (const int showOptions : {1, 0}) {
        for (const mergecases::MergeCase& c : mergecases::Cases()) {
            SCOPED_TRACE(StrFormat("%s, options %d", c.name, showOptions));
            fs::remove(AppFile("item.mdb"));
            fs::remove(SourcePath());
            MakeItems(12);
            Exec(mergecases::kUserSql);
            mergecases::MakeColleagueFile(SourcePath(), c);
            const auto before = mergecases::Rows(AppFile("item.mdb"));
            CItemModel user;
            ASSERT_TRUE(InitQuietly(user));
            ScriptedPrompter prompts;
            prompts.ExpectOpenFile(SourcePath()).ExpectMessageBox(IDOK, " complete.\nItems added: ");
            tovtest::WhenModal([showOptions](QWidget* modal) {
                if (showOptions != 0)
                    GetDlgItem<QCheckBox>(modal, CItemTransferDialog::IDC_TREE_OPTION)->setChecked(true);
                EXPECT_TRUE(IsDlgButtonChecked(modal, CItemTransferDialog::IDC_CLEAR_OPTION));
                tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
                tovtest::ClickButton(modal, IDOK);
            });
            EXPECT_EQ(user.ImportItems(showOptions), 1);
            ASSERT_EQ(prompts.Shown().size(), 2u) << prompts.Shown().back().text;
            EXPECT_EQ(prompts.Shown()[1].text, mergecases::Expand(c.itemsSummary) + mergecases::TreeLines(mergecases::Road::ImportItems));
            mergecases::CheckUserItems(AppFile("item.mdb"), before, c, mergecases::Road::ImportItems);
            // Memory holds what the file holds.
            EXPECT_EQ(user.m_nItemCount, std::stoi(Query("SELECT count(*) FROM tblITEM")));
            for (const auto& [iid, row] : mergecases::Rows(AppFile("item.mdb"))) {
                const CItem* held = user.FindItem(iid);
                ASSERT_NE(held, nullptr) << iid;
                EXPECT_EQ(held->m_ItemName, Trim(row.substr(0, row.find('|')))) << iid;
            }
        }
    }
}

// Both Import Items roads on a keeper's file and a colleague's grown from one file
// (TreeCases.h): Tovcatalog's with its tree option ticked and left clear, and the
// main program's, which always takes the tree. The keeper's attributes, states and
// links stay as they were; the colleague's come in beside them only with the tree,
// and their links go to no state of the keeper's that is not theirs.
TEST_F(ItemTransferTest, ImportItemsNeverRenamesOrRelinksTheUsersAttributesAndStates) {
    struct Road {
        const char* name;
        int showOptions;
        bool tree;
        treecases::Road road;
    };
    for (const Road& road : {Road{"Tovcatalog's, with the tree", 1, true, treecases::Road::Tree},
                             Road{"Tovcatalog's, without the tree", 1, false, treecases::Road::ItemsOnly},
                             Road{"the main program's", 0, true, treecases::Road::Tree}}) {
        for (const treecases::TreeCase& c : treecases::Cases()) {
            SCOPED_TRACE(StrFormat("%s, %s", c.name, road.name));
            fs::remove(AppFile("item.mdb"));
            fs::remove(SourcePath());
            MakeItems(12);
            MakeItems(12, SourcePath());
            Exec(c.keeper);
            tovtest::ExecOnDatabase(SourcePath(), c.colleague);
            const auto before = treecases::KeeperRows(AppFile("item.mdb"));
            CItemModel user;
            ASSERT_TRUE(InitQuietly(user));
            ScriptedPrompter prompts;
            prompts.ExpectOpenFile(SourcePath()).ExpectMessageBox(IDOK, c.For(road.road).summary);
            tovtest::WhenModal([&road](QWidget* modal) {
                if (road.showOptions != 0)
                    GetDlgItem<QCheckBox>(modal, CItemTransferDialog::IDC_TREE_OPTION)->setChecked(road.tree);
                tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
                tovtest::ClickButton(modal, IDOK);
            });
            EXPECT_EQ(user.ImportItems(road.showOptions), 1);
            ASSERT_EQ(prompts.Pending(), 0u);
            treecases::CheckKeeper(AppFile("item.mdb"), before, c, road.road);
            // The tree the user sees holds the keeper's branch and, with the tree,
            // the colleague's beside it.
            const CAttributeTreeNode* group = user.FindAttributeTreeNode(
                1, std::stol(Query("SELECT CSID FROM tblCS WHERE CID = 1 AND CharStateName IN ('Keeper Group', "
                                   "'Shared Group')")));
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(group->HasChildNodes());
            EXPECT_EQ(itemtest::CountTreeNodes(user.GetAttributeTree()), 1 + std::stol(Query("SELECT count(*) FROM tblCS")));
        }
    }
}

// A file from outside whose 22 attributes of two states each all lead to the next:
// 67 rows, and 2^22 paths through them. Both Import Items roads - the main
// program's, which always takes the attributes, and Tovcatalog's with its tree
// option - take it and say what came in; the trees of the source, of the user's
// file after the import, of the file opened anew and of the attribute-state tree
// on it hold no more nodes than the file has states, and every level still opens.
TEST_F(ItemTransferTest, AChainOf22AttributesImportsOnBothRoadsAndEachTreeOfItHoldsANodePerState) {
    constexpr int kLevels = 22;
    for (const int showOptions : {0, 1}) {
        SCOPED_TRACE(StrFormat("options %d", showOptions));
        fs::remove(AppFile("item.mdb"));
        fs::remove(SourcePath());
        MakeItems(3);
        MakeItems(5, SourcePath());
        tovtest::ExecOnDatabase(SourcePath(), itemfixture::AttributeChainSql(kLevels, 1));
        CItemModel user;
        ASSERT_TRUE(InitQuietly(user));
        ScriptedPrompter prompts;
        prompts.ExpectOpenFile(SourcePath())
            .ExpectMessageBox(IDOK, "Import of 5 items complete.\nItems added: 2\nUpdated: 0\nErrors: 0\n"
                                    "Left as they were: 3\nAttributes added: 22\nAttribute states added: 45");
        long sourceNodes = -1;
        tovtest::WhenModal([&](QWidget* modal) {
            sourceNodes =
                itemtest::CountTreeNodes(static_cast<CItemTransferDialog*>(modal)->GetSourceModel()->GetAttributeTree());
            if (showOptions != 0)
                GetDlgItem<QCheckBox>(modal, CItemTransferDialog::IDC_TREE_OPTION)->setChecked(true);
            tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
            tovtest::ClickButton(modal, IDOK);
        });
        EXPECT_EQ(user.ImportItems(showOptions), 1);
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(Query("SELECT count(*) FROM tblCHAR WHERE CID >= 500"), "22");

        const long budget = 1 + std::stol(Query("SELECT count(*) FROM tblCS"));
        EXPECT_EQ(budget, 1 + 29 + 45);
        EXPECT_GT(sourceNodes, 0);
        EXPECT_LE(sourceNodes, budget) << "the source's tree in the dialog";
        ASSERT_LE(itemtest::CountTreeNodes(user.GetAttributeTree()), budget) << "the user's tree after the import";
        CItemModel reopened;
        ASSERT_TRUE(InitQuietly(reopened));
        ASSERT_LE(itemtest::CountTreeNodes(reopened.GetAttributeTree()), budget) << "the file opened anew";

        // Down the "yes" states, each reached after its "no" twin: every level opens
        // to its two states, the last to two leaves.
        CAttributeTreeNode* at = reopened.FindAttributeTreeNode(1, itemfixture::kChainFirstCSID - 1);
        ASSERT_NE(at, nullptr);
        for (int level = 1; level <= kLevels; ++level) {
            ASSERT_TRUE(at->HasChildNodes()) << level;
            CAttributeTreeNode* no = reopened.ExpandAttributeNode(at);
            ASSERT_NE(no, nullptr) << level;
            CAttributeTreeNode* yes = no->GetNextSiblingNode();
            ASSERT_NE(yes, nullptr) << level;
            EXPECT_EQ(no->m_strText, StrFormat("Level %d no", level));
            EXPECT_EQ(yes->m_strText, StrFormat("Level %d yes", level));
            EXPECT_EQ(yes->GetNextSiblingNode(), nullptr);
            at = yes;
        }
        EXPECT_FALSE(at->HasChildNodes());
        EXPECT_LE(itemtest::CountTreeNodes(reopened.GetAttributeTree()), budget + 2 * kLevels);

        // The attribute-state tree of the dialogs and of Tovcatalog's attribute page.
        CItemStateTree tree;
        tree.Initialize(&reopened, nullptr, 0);
        EXPECT_LE(static_cast<long>(tree.GetCount()), budget);
        EXPECT_NE(itemdlgtest::FindNode(tree, {"Categories", "Chain", "Level 1 no", "Level 2 no", "Level 3 no"}),
                  nullptr);
    }
}

// A file from outside whose attributes lead one to the next 10,000 levels deep, its
// first item linked to the deepest state: both Import Items roads take it and say
// what came in, and every tree of the result opens on it - the user's tree after
// the import, the file opened anew, and the attribute-state tree of the dialogs
// and of Tovcatalog's attribute page with the item's deepest state checked.
TEST_F(ItemTransferTest, AChainTenThousandLevelsDeepImportsOnBothRoadsAndEveryTreeOfItOpens) {
    constexpr int kLevels = 10000;
    itemfixture::ItemFixtureOptions options;
    options.items = 5;
    options.deepLevels = kLevels;
    for (const int showOptions : {0, 1}) {
        SCOPED_TRACE(StrFormat("options %d", showOptions));
        fs::remove(AppFile("item.mdb"));
        fs::remove(SourcePath());
        MakeItems(3);
        ASSERT_EQ(itemfixture::MakeItemDatabase(SourcePath(), options), S_OK);
        CItemModel user;
        ASSERT_TRUE(InitQuietly(user));
        ScriptedPrompter prompts;
        prompts.ExpectOpenFile(SourcePath())
            .ExpectMessageBox(IDOK, StrFormat("Import of 5 items complete.\nItems added: 2\nUpdated: 1\nErrors: 0\n"
                                              "Left as they were: 2\nAttributes added: %d\nAttribute states added: %d",
                                              kLevels, kLevels + 1));
        tovtest::WhenModal([&](QWidget* modal) {
            if (showOptions != 0)
                GetDlgItem<QCheckBox>(modal, CItemTransferDialog::IDC_TREE_OPTION)->setChecked(true);
            tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
            tovtest::ClickButton(modal, IDOK);
        });
        EXPECT_EQ(user.ImportItems(showOptions), 1);
        EXPECT_EQ(prompts.Pending(), 0u);
        const long nodes = 1 + std::stol(Query("SELECT count(*) FROM tblCS"));
        EXPECT_EQ(itemtest::CountTreeNodes(user.GetAttributeTree()), nodes);
        const long deepCid = itemfixture::kDeepFirstCID + kLevels - 1;
        const long deepCsid = itemfixture::kDeepFirstCSID + kLevels - 1;
        const long iid = std::stol(Query(StrFormat("SELECT IID FROM tblDESCR WHERE CSID = %ld", deepCsid)));

        CItemModel reopened;
        ASSERT_TRUE(InitQuietly(reopened));
        EXPECT_EQ(itemtest::CountTreeNodes(reopened.GetAttributeTree()), nodes);
        ASSERT_NE(reopened.FindAttributeTreeNode(deepCid, deepCsid), nullptr);
        itemdlgtest::SaveCurRecParent parent(iid);
        CItemStateTree tree;
        tree.Initialize(&reopened, parent.Window(), 1);
        tree.LoadItem(iid);
        EXPECT_EQ(static_cast<long>(tree.GetCount()), nodes);
        HTREEITEM at = FindNode(tree, {"Categories", "Deep"});
        for (int level = 1; level <= kLevels && at != nullptr; ++level)
            at = tree.GetChildItem(at);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(tree.GetItemText(at), StrFormat("Step %d", kLevels));
        EXPECT_TRUE(tree.GetCheck(at));
    }
}

// A file whose attributes lead in a circle has an attribute tree without end, which
// no program can show: an import that would take its attributes into the user's
// file is refused in one box that says why, before anything of it is written, on
// every road that takes attributes. Without the attributes (Tovcatalog's tree
// option left clear) its items come in as any file's.
TEST_F(ItemTransferTest, AnImportWhoseAttributesLeadInACircleIsRefusedInWordsBeforeAnythingIsMerged) {
    const std::string circle =
        "INSERT INTO tblCHAR (CID, CharName, Required, DeltaType, MultistateType, Availability, Reliability, "
        "Tolerance, TolerancePercent, StatesUsed, ParentChar) VALUES "
        "(600, 'Yin', 0, 'UM', 0, 5, 5, 0, 0, 1, 1), (601, 'Yang', 0, 'UM', 0, 5, 5, 0, 0, 1, 1);"
        "INSERT INTO tblCS (CSID, CID, CharStateName, Implicit, LinkChar, MinValue, MaxValue) VALUES "
        "(6000, 1, 'Balance', 0, 600, 0, 0), (6001, 600, 'To yang', 0, 601, 0, 0), "
        "(6002, 601, 'To yin', 0, 600, 0, 0), (6003, 30, 'Round', 0, 30, 0, 0);";
    const std::string refusal = "The attributes of \"" + SourcePath() +
                                "\" cannot be imported: the state \"To yang\" of the attribute \"Yin\" leads to "
                                "the attribute \"Yang\", and \"Yang\" leads back to \"Yin\", so the "
                                "attribute-state tree would have no end.\n" +
                                CItemModel::kNothingImportedText;
    const auto everything = [this] {
        std::string rows;
        for (const char* table : {"tblITEM", "tblCHAR", "tblCS", "tblDESCR"})
            rows += Query(StrFormat("SELECT count(*) || ':' || total(rowid) FROM %s", table)) + " ";
        return rows;
    };
    struct Road {
        const char* name;
        int showOptions;
        bool tree;
    };
    for (const Road& road : {Road{"the main program's", 0, false}, Road{"Tovcatalog's, with the tree", 1, true},
                             Road{"Tovcatalog's, without the tree", 1, false}}) {
        SCOPED_TRACE(road.name);
        fs::remove(AppFile("item.mdb"));
        fs::remove(SourcePath());
        MakeItems(3);
        MakeItems(5, SourcePath());
        tovtest::ExecOnDatabase(SourcePath(), circle);
        const std::string before = everything();
        CItemModel user;
        ASSERT_TRUE(InitQuietly(user));
        const bool refused = road.showOptions == 0 || road.tree;
        ScriptedPrompter prompts;
        prompts.ExpectOpenFile(SourcePath())
            .ExpectMessageBox(IDOK, refused ? refusal : "Import of 5 items complete.\nItems added: 2\n");
        tovtest::WhenModal([&road](QWidget* modal) {
            if (road.showOptions != 0)
                GetDlgItem<QCheckBox>(modal, CItemTransferDialog::IDC_TREE_OPTION)->setChecked(road.tree);
            tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
            tovtest::ClickButton(modal, IDOK);
        });
        EXPECT_EQ(user.ImportItems(road.showOptions), refused ? 0 : 1);
        ASSERT_EQ(prompts.Shown().size(), 2u) << prompts.Shown().back().text;
        if (refused) {
            EXPECT_EQ(prompts.Shown()[1].text, refusal);
            EXPECT_EQ(everything(), before);
        } else {
            EXPECT_EQ(prompts.Shown()[1].text,
                      "Import of 5 items complete.\nItems added: 2\nUpdated: 0\nErrors: 0\nLeft as they were: 3");
            EXPECT_EQ(Query("SELECT count(*) FROM tblCHAR"), std::to_string(itemfixture::kAttributes));
        }
    }

    // In one dialog, an import that ran and then one refused: the caller still
    // hears that the file changed, and rebuilds its tree.
    {
        fs::remove(AppFile("item.mdb"));
        MakeItems(3);
        CItemModel user;
        ASSERT_TRUE(InitQuietly(user));
        ScriptedPrompter prompts;
        prompts.ExpectOpenFile(SourcePath())
            .ExpectMessageBox(IDOK, "Import of 5 items complete.")
            .ExpectMessageBox(IDOK, refusal);
        tovtest::WhenModal([](QWidget* modal) {
            tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
            GetDlgItem<QCheckBox>(modal, CItemTransferDialog::IDC_TREE_OPTION)->setChecked(true);
            tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
            tovtest::ClickButton(modal, IDOK);
        });
        EXPECT_EQ(user.ImportItems(1), 1);
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(user.m_nItemCount, 5);
    }

    // The favourites' road takes the folders alone: a folder leading to its own
    // attribute is refused the same way.
    CItemModel user;
    ASSERT_TRUE(InitQuietly(user));
    CItemModel source;
    ASSERT_TRUE(InitQuietly(source, SourcePath()));
    const std::string before = everything();
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "the state \"Round\" of the attribute \"Favourites\" leads to its own attribute, "
                                   "so the attribute-state tree would have no end.");
    EXPECT_FALSE(CItemModel::MergeDatabase(&source, &user, &source.m_ItemList, false, true, true, true, true));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(everything(), before);
}

// The file asked for at the start is asked over the window the import came from
// (the dialog is not on the screen yet); Browse asks over the dialog.
TEST_F(ItemImportTest, TheFirstFileDialogIsPlacedOverTheProgramsWindowAndBrowseOverTheDialog) {
    ScriptedPrompter prompts;
    prompts.ExpectOpenFile(SourcePath()).ExpectOpenFile(tovtest::kCancel);
    RunImport([](QWidget* modal) {
        tovtest::ClickButton(modal, CItemTransferDialog::IDC_BROWSE);
        tovtest::ClickButton(modal, IDOK);
    });
    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[0].hasParent) << "a parent not shown yet places the dialog at the screen's corner";
    EXPECT_TRUE(shown[1].hasParent);
}

// Escape closes the import dialog wherever the focus is, as it closes the export.
TEST_F(ItemImportTest, EscapeClosesTheDialogFromEachOfItsControls) {
    for (const int id : {static_cast<int>(CItemTransferDialog::IDC_LIST_ITEMS),
                         static_cast<int>(CItemTransferDialog::IDC_SOURCE_PATH), 0}) {
        SCOPED_TRACE(id);
        ScriptedPrompter prompts;
        prompts.ExpectOpenFile(SourcePath());
        bool closed = false;
        const int result = RunImport([&](QWidget* modal) {
            QWidget* target = id == 0 ? modal : FindControl(modal, id);
            ASSERT_NE(target, nullptr);
            tovtest::KeyClick(target, Qt::Key_Escape);
            closed = !modal->isVisible();
            if (!closed)
                tovtest::ClickButton(modal, IDOK);
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
}

TEST_F(ItemImportTest, ImportSelectedTakesOnlyTheSelectedRows) {
    ScriptedPrompter prompts;
    prompts.ExpectOpenFile(SourcePath()).ExpectMessageBox(IDOK, "Import of 1 item complete.\nItems added: 1\n");
    const int result = RunImport([](QWidget* modal) {
        auto* dialog = dynamic_cast<CItemTransferDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_SELECTED);   // nothing selected: nothing
        Select(*dialog, {4});
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_SELECTED);
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Query("SELECT group_concat(IID) FROM (SELECT IID FROM tblITEM ORDER BY IID)"), "1,2,3,4");
}

// The merge pumps messages with the dialog live: Escape or the close box then
// must not end the dialog, whose models the merge is using.
TEST_F(ItemImportTest, TheDialogRefusesToCloseWhileItsMergeRuns) {
    struct CloseDuringMerge : QObject {
        CItemTransferDialog* dialog = nullptr;
        bool triedWhileRunning = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == CWindowMessageEvent::EventType() && dialog != nullptr && dialog->IsRunning() &&
                !triedWhileRunning) {
                triedWhileRunning = true;
                dialog->reject();
                dialog->close();
            }
            return false;
        }
    } closer;
    QCoreApplication::instance()->installEventFilter(&closer);
    ScriptedPrompter prompts;
    prompts.ExpectOpenFile(SourcePath()).ExpectMessageBox(IDOK, "Import of 5 items complete.");
    bool openAfterMerge = false;
    const int result = RunImport([&](QWidget* modal) {
        closer.dialog = dynamic_cast<CItemTransferDialog*>(modal);
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        openAfterMerge = modal->isVisible();
        tovtest::ClickButton(modal, IDOK);
    });
    QCoreApplication::instance()->removeEventFilter(&closer);
    EXPECT_TRUE(closer.triedWhileRunning);
    EXPECT_TRUE(openAfterMerge);
    EXPECT_EQ(result, 1);
}

}  // namespace
