// Favourites folders on an item database of the test's own: the add dialog and its
// recorded command, the editor's folder and item operations, the export of a folder
// into a new item database and its import into another, and what an import leaves
// pointing into the reopened database.
#include "app/items/Favorites.h"
#include "app/items/windows/tests/ItemSessionFixture.h"

#include "app/items/HoldTrayCommands.h"
#include "app/items/HoldTrayList.h"
#include "app/items/windows/SingleItemWindow.h"
#include "platform/base/Strings.h"
#include "store/item/tests/ItemFixture.h"
#include "store/item/tests/MergeCases.h"
#include "store/item/tests/TreeCases.h"
#include "store/session/HoldTray.h"
#include "testing/ActingPrompter.h"
#include "testing/DatabaseFixture.h"
#include "testing/KeyInput.h"
#include "testing/MouseInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/TextBoxInput.h"
#include "testing/WhenModal.h"
#include "widgets/TreeCtrl.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <utility>

namespace apptest {
namespace {

// The fixture's folders are 40 "Often used" (items 5, 10, ...) and 41 "Acute".
constexpr long kAcute = 41;

class FavoritesTest : public ItemSessionTest {
protected:
    void SetUp() override {
        ItemSessionTest::SetUp();
        // The empty database that new item databases are copied from.
        itemfixture::ItemFixtureOptions empty;
        empty.attributes = false;
        ASSERT_EQ(itemfixture::MakeItemDatabase(ProgramFile("item_template.mdb"), empty), S_OK);
    }

    long Folder(const std::string& name) {
        const CCharState* state = items->AddAttributeState(nullptr, kFavoritesCID, name);
        EXPECT_NE(state, nullptr);
        return state ? state->m_CSID : 0;
    }
    void Link(long iid, long csid) {
        tovtest::ExecOnDatabase(AppFile("item.mdb"), StrFormat("INSERT INTO tblDESCR (IID, CID, CSID) VALUES "
                                                               "(%ld, 30, %ld);", iid, csid));
    }
    // The names of the items a folder named `folder` of the file holds, in name order.
    static std::string Members(const std::string& path, const std::string& folder) {
        return tovtest::QueryScalar(
            path, "SELECT group_concat(ItemName, ',') FROM (SELECT tblITEM.ItemName FROM tblDESCR "
                  "JOIN tblITEM ON tblITEM.IID = tblDESCR.IID JOIN tblCS ON tblCS.CID = tblDESCR.CID AND "
                  "tblCS.CSID = tblDESCR.CSID WHERE tblDESCR.CID = 30 AND tblCS.CharStateName = '" + folder +
                      "' ORDER BY tblITEM.ItemName COLLATE BINARY);");
    }
    std::string Members(const std::string& folder) { return Members(AppFile("item.mdb"), folder); }
    std::string Names(const std::vector<long>& ids) const {
        std::vector<std::string> names;
        for (long iid : ids)
            names.push_back(Name(iid));
        return Sorted(names);
    }

    // An editor as it opens, with the folder `name` selected.
    void Open(CFavoritesEditorDialog& editor, const std::string& name) {
        editor.OnInitDialog();
        const int row = RowOf(*editor.GetFolderList(), name);
        ASSERT_GE(row, 0) << name;
        Select(*editor.GetFolderList(), {row});
    }

    // The add dialog's folder named `name`; null when there is none.
    static QTreeWidgetItem* TreeItem(QWidget* dialog, const std::string& name) {
        auto* tree = GetDlgItem<QTreeWidget>(dialog, CFavoriteAddDialog::IDC_TREE);
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).toStdString() == name)
                return *it;
        return nullptr;
    }
    // Answers the next add dialog: checks `name` (none when empty) and presses OK.
    static void ChooseFolder(const std::string& name) {
        tovtest::WhenModal([name](QWidget* dialog) {
            if (QTreeWidgetItem* item = name.empty() ? nullptr : TreeItem(dialog, name))
                item->setCheckState(0, Qt::Checked);
            tovtest::ClickButton(dialog, IDOK);
        });
    }
    // Shows these items, all selected.
    void Show(const std::vector<long>& ids) {
        items->LoadDisplayItemsFromIds(&ids);
        items->SelectAllItems();
    }
    std::string UndoText() {
        RecordingCmdUI ui;
        Model().OnUpdateEditUndo(&ui);
        return ui.enabled ? ui.text : "(off)";
    }

    static std::string Sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return Join(names, ",");
    }
    static std::string Join(const std::vector<std::string>& parts, const char* separator) {
        std::string text;
        for (const std::string& part : parts)
            text += (text.empty() ? "" : separator) + part;
        return text;
    }
};

// --- the add dialog ------------------------------------------------------------------------------

TEST_F(FavoritesTest, OkWithoutAFolderOrCancelAddsNothing) {
    Show({1, 2});
    const std::string before = Members("Acute");
    ChooseFolder("");
    EXPECT_FALSE(items->AddSelectedItemsToFavorites());
    tovtest::WhenModal([](QWidget* dialog) { tovtest::ClickButton(dialog, IDCANCEL); });
    EXPECT_TRUE(items->AddSelectedItemsToFavorites());
    EXPECT_EQ(Members("Acute"), before);
    EXPECT_EQ(UndoText(), "(off)");
}

TEST_F(FavoritesTest, CheckingASecondFolderUnchecksTheFirstAndTheAddCanBeUndone) {
    Show({1, 2});
    tovtest::WhenModal([](QWidget* dialog) {
        TreeItem(dialog, "Often used")->setCheckState(0, Qt::Checked);
        TreeItem(dialog, "Acute")->setCheckState(0, Qt::Checked);
        EXPECT_EQ(TreeItem(dialog, "Often used")->checkState(0), Qt::Unchecked);
        tovtest::ClickButton(dialog, IDOK);
    });
    EXPECT_TRUE(items->AddSelectedItemsToFavorites());
    EXPECT_EQ(Members("Acute"), Names({1, 2}));
    EXPECT_EQ(Members("Often used"), Names({5, 10, 15, 20, 25, 30}));
    EXPECT_EQ(UndoText(), "&Undo Add Items To Favorites\tCtrl+Z");
    Model().Undo();
    EXPECT_EQ(Members("Acute"), "");
}

TEST_F(FavoritesTest, TheItemsSelectedWhenTheCommandIsGivenAreAddedThoughTheSelectionMovesOn) {
    // While the folder dialog is open the probe button steps the selection.
    Show({1, 2, 3});
    items->NextItem();   // stepping one item at a time from the first
    const long chosen = items->GetFirstSelectedItemId();
    ASSERT_NE(chosen, 0);
    ASSERT_EQ(items->GetSelectedCount(), 1);
    tovtest::WhenModal([this, chosen](QWidget* dialog) {
        items->NextItem();
        ASSERT_NE(items->GetFirstSelectedItemId(), chosen);
        TreeItem(dialog, "Acute")->setCheckState(0, Qt::Checked);
        tovtest::ClickButton(dialog, IDOK);
    });
    EXPECT_TRUE(items->AddSelectedItemsToFavorites());
    EXPECT_EQ(Members("Acute"), Name(chosen));
}

// Another program holding the item database, or a link the database refuses half
// way: nothing is linked, the user is told, and Edit offers no Undo of it.
TEST_F(FavoritesTest, AnAddThatFailsIsShownLinksNothingAndRecordsNoUndoStep) {
    struct Case {
        const char* name;
        std::function<void(sqlite3*)> hinder;
        const char* message;
    } cases[] = {
        {"locked by another program",
         [](sqlite3* other) { ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), 0); },
         "The database is in use by another program. Please try again."},
        {"the second link refused",
         [](sqlite3* other) {
             ASSERT_EQ(sqlite3_exec(other,
                                    "CREATE TRIGGER refuse BEFORE INSERT ON tblDESCR WHEN NEW.IID = 2 "
                                    "BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END;",
                                    nullptr, nullptr, nullptr),
                       0);
         },
         "refused by a trigger"},
    };
    // The lock is not waited for as long as the program does.
    sqlite3_busy_timeout(items->m_dataSource.Connection()->Handle(), 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show({1, 2, 3});
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(AppFile("item.mdb").c_str(), &other), SQLITE_OK);
        c.hinder(other);
        ChooseFolder("Acute");
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, c.message);
            EXPECT_TRUE(items->AddSelectedItemsToFavorites());
            // A lock is no fault of the statement: the user reads no SQL.
            for (const auto& shown : prompts.Shown()) {
                if (&c == &cases[0]) {
                    EXPECT_EQ(shown.text.find("INSERT"), std::string::npos) << shown.text;
                }
            }
        }
        sqlite3_exec(other, "ROLLBACK; DROP TRIGGER IF EXISTS refuse;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(Members("Acute"), "");
        EXPECT_EQ(UndoText(), "(off)");
    }
}

// A chain one folder wide below the favourites whose deepest folder lies one level
// past the deepest a tree opens ("Deep" on level 1, "Step n" on level n + 1). In
// the add dialog's tree, numpad * on "Deep" and the deepest folder checked and
// scrolled to (the view opens its parents, as for a new folder) open every level
// above the bound and none on it: Qt lays the rows out one call deeper per open level.
TEST_F(FavoritesTest, TheFolderTreeOpensNoFolderOnTheBoundOrBelow) {
    const std::string path = AppFile("deep.mdb");
    MakeItems(path, 5);
    tovtest::ExecOnDatabase(path, itemfixture::DeepChainSql(kMaxOpenTreeLevels, kFavoritesCID));
    items = OpenItems(path);
    Show({2});
    for (const bool scrolled : {false, true}) {
        SCOPED_TRACE(scrolled ? "the deepest folder scrolled to" : "numpad *");
        tovtest::WhenModal([&](QWidget* dialog) {
            auto* tree = GetDlgItem<QTreeWidget>(dialog, CFavoriteAddDialog::IDC_TREE);
            QTreeWidgetItem* deep = TreeItem(dialog, "Deep");
            ASSERT_NE(deep, nullptr);
            QTreeWidgetItem* bottom = deep;
            while (bottom->childCount() > 0)
                bottom = bottom->child(0);
            if (scrolled) {
                bottom->setCheckState(0, Qt::Checked);
                tree->scrollToItem(bottom);
            } else {
                tree->setFocus();
                tree->setCurrentItem(deep);
                tovtest::KeypadClick(tree, Qt::Key_Asterisk);
            }
            tree->doItemsLayout();
            int level = 1;
            for (QTreeWidgetItem* at = deep; at != nullptr;
                 at = at->childCount() > 0 ? at->child(0) : nullptr, ++level)
                EXPECT_EQ(at->isExpanded(), level < kMaxOpenTreeLevels) << level;
            EXPECT_EQ(level - 1, kMaxOpenTreeLevels + 1) << "the deepest folder stays in the tree";
            EXPECT_TRUE(tree->visualItemRect(bottom->parent()).isValid()) << "level 1,000 shows";
            EXPECT_FALSE(tree->visualItemRect(bottom).isValid()) << "level 1,001 does not";
            tovtest::ClickButton(dialog, IDCANCEL);
        });
        items->AddSelectedItemsToFavorites();
    }
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT COUNT(*) FROM tblDESCR WHERE IID = 2 AND CID >= 1000;"), "0");
}

TEST_F(FavoritesTest, NewFolderAddsAStateOfTheFavouritesAttributeAndChecksIt) {
    Show({7});
    tovtest::WhenModal([](QWidget* dialog) {
        tovtest::WhenModal([](QWidget* names) {
            names->findChild<QLineEdit*>()->setText(QStringLiteral("  Liver "));
            tovtest::ClickButton(names, IDOK);
        });
        static_cast<CFavoriteAddDialog*>(dialog)->OnNewFolder();
        ASSERT_NE(TreeItem(dialog, "Liver"), nullptr);
        EXPECT_EQ(TreeItem(dialog, "Liver")->checkState(0), Qt::Checked);
        tovtest::ClickButton(dialog, IDOK);
    });
    EXPECT_TRUE(items->AddSelectedItemsToFavorites());
    EXPECT_EQ(tovtest::QueryScalar(AppFile("item.mdb"), "SELECT COUNT(*) FROM tblCS WHERE CID = 30;"), "3");
    EXPECT_EQ(Members("Liver"), Name(7));
}

TEST_F(FavoritesTest, WithoutTheFavouritesAttributeThereAreNoFoldersAndNoneIsCreated) {
    const std::string path = AppFile("plain.mdb");
    MakeItems(path, 5);
    tovtest::ExecOnDatabase(path, "DELETE FROM tblDESCR WHERE CID = 30; DELETE FROM tblCS WHERE CID = 30; "
                                  "DELETE FROM tblCHAR WHERE CID = 30; UPDATE tblCS SET LinkChar = 0 WHERE LinkChar = 30;");
    items = OpenItems(path);
    CFavoritesEditorDialog editor(*items);
    editor.OnInitDialog();
    EXPECT_EQ(editor.GetFolderList()->GetItemCount(), 0);
    const std::string states = tovtest::QueryScalar(path, "SELECT COUNT(*) FROM tblCS;");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "no favourites attribute");
    editor.OnAddFolder();
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT COUNT(*) FROM tblCS;"), states);
    EXPECT_EQ(editor.GetFolderList()->GetItemCount(), 0);
}

TEST_F(FavoritesTest, TheSingleItemWindowAddsItsItemToTheChosenFolder) {
    CSingleItemView single(*items, Model());
    single.OnInitialUpdate();
    RecordingCmdUI ui;
    single.OnCmdMsg(CSingleItemTestFrame::ID_ADD_TO_FAVORITES, CN_UPDATE_COMMAND_UI, &ui);
    EXPECT_FALSE(ui.enabled) << "no item yet";
    items->SelectItem(nullptr, items->FindItem(7), false);
    single.OnCmdMsg(CSingleItemTestFrame::ID_ADD_TO_FAVORITES, CN_UPDATE_COMMAND_UI, &ui);
    EXPECT_TRUE(ui.enabled);
    ChooseFolder("Acute");
    single.OnCmdMsg(CSingleItemTestFrame::ID_ADD_TO_FAVORITES, CN_COMMAND, nullptr);
    EXPECT_EQ(Members("Acute"), Name(7));
}

TEST_F(FavoritesTest, AnItemIsNotAddedToAFolderAnotherProgramDeletedWhileTheDialogWasOpen) {
    tovtest::WhenModal([this](QWidget* dialog) {
        QTreeWidgetItem* item = TreeItem(dialog, "Acute");
        ASSERT_NE(item, nullptr);
        item->setCheckState(0, Qt::Checked);
        tovtest::ExecOnDatabase(AppFile("item.mdb"), "DELETE FROM tblCS WHERE CID = 30 AND CSID = 41;");
        tovtest::ClickButton(dialog, IDOK);
    });
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Another program deleted the favourites folder since it was chosen, so the items "
                                   "were not added to it.");
    EXPECT_FALSE(items->AddItemToFavorites(7, nullptr));
    EXPECT_EQ(tovtest::QueryScalar(AppFile("item.mdb"), "SELECT count(*) FROM tblDESCR WHERE CID = 30 AND CSID = 41"),
              "0");
}

// Every road of the main program that writes a favourites link or a folder, with
// the row it names deleted by another program between showing and acting: each is
// refused in words that say what another program deleted, the file keeps no row
// without its parent, and the window shows what is stored.
TEST_F(FavoritesTest, EveryRoadRefusesALinkWhoseParentAnotherProgramDeletedSinceItWasShown) {
    const std::string itemDb = AppFile("item.mdb");
    const auto otherProgram = [&](const std::string& sql) { tovtest::ExecOnDatabase(itemDb, sql); };
    const auto deleteItem = [&](long iid) {
        otherProgram(StrFormat("DELETE FROM tblDESCR WHERE IID = %ld; DELETE FROM tblITEM WHERE IID = %ld;", iid, iid));
    };
    const std::string colleague = AppFile("import/colleague.mdb");
    std::filesystem::create_directories(AppFile("import"));
    MakeItems(colleague, 0);
    // A colleague's file whose item names a folder and an attribute that neither file holds.
    tovtest::ExecOnDatabase(colleague, "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES (601, 'New One', 5);"
                                       "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (601, 30, 987654), (601, 987, 1);");
    struct Road {
        const char* name;
        std::function<void(tovtest::ScriptedPrompter&)> act;   // queues what it expects, then acts
        std::string check;                                      // a query that must answer "1" afterwards
    };
    const std::vector<Road> roads = {
        {"Item Test's Add to Favorites (F), for an item another program deleted",
         [&](tovtest::ScriptedPrompter& prompts) {
             Show({7, 8});
             deleteItem(7);
             prompts.ExpectMessageBox(IDOK, "Another program deleted the item '" + Name(7) +
                                                "' since it was shown here, so it was not added to 'Acute'.");
             ChooseFolder("Acute");
             EXPECT_TRUE(items->AddSelectedItemsToFavorites());
             EXPECT_EQ(Members("Acute"), Name(8));
             for (const auto& entry : items->GetDisplayItemSet())
                 EXPECT_FALSE(entry->GetItem() != nullptr && entry->GetItem()->GetId() == 7) << "left the grid";
         },
         "SELECT count(*) = 0 FROM tblDESCR WHERE IID = 7"},
        {"Item Test's Add to Favorites (F), into a folder another program deleted",
         [&](tovtest::ScriptedPrompter& prompts) {
             Show({8});
             prompts.ExpectMessageBox(IDOK, "Another program deleted the favourites folder since it was chosen, so "
                                            "the items were not added to it.");
             tovtest::WhenModal([&](QWidget* dialog) {
                 TreeItem(dialog, "Often used")->setCheckState(0, Qt::Checked);
                 otherProgram("DELETE FROM tblDESCR WHERE CSID = 40; DELETE FROM tblCS WHERE CSID = 40;");
                 tovtest::ClickButton(dialog, IDOK);
             });
             EXPECT_TRUE(items->AddSelectedItemsToFavorites());
             EXPECT_EQ(UndoText(), "&Undo Add Items To Favorites\tCtrl+Z") << "the step before stays the last";
         },
         "SELECT count(*) = 0 FROM tblDESCR WHERE CSID = 40"},
        {"the single item window's Add to Favorites, for an item another program deleted",
         [&](tovtest::ScriptedPrompter& prompts) {
             deleteItem(9);
             prompts.ExpectMessageBox(IDOK, "Another program deleted the item '" + Name(9) +
                                                "' since it was shown here, so it was not added to 'Acute'.");
             ChooseFolder("Acute");
             EXPECT_FALSE(items->AddItemToFavorites(9, nullptr));
         },
         "SELECT count(*) = 0 FROM tblDESCR WHERE IID = 9"},
        {"the Favorites Editor's Move, of an item another program deleted",
         [&](tovtest::ScriptedPrompter& prompts) {
             Link(11, kAcute);
             CFavoritesEditorDialog editor(*items);
             Open(editor, "Acute");
             Select(*editor.GetItemList(), {RowOf(*editor.GetItemList(), Name(11))});
             deleteItem(11);
             const long seasonal = Folder("Seasonal");
             prompts.ExpectMessageBox(IDOK, "Another program deleted the item '" + Name(11) +
                                                "' since it was shown here, so it was not moved to 'Seasonal'.");
             ChooseFolder("Seasonal");
             editor.OnMoveItems();
             EXPECT_LT(RowOf(*editor.GetItemList(), Name(11)), 0) << "the list shows what is stored";
             EXPECT_EQ(Members("Seasonal"), "");
             EXPECT_NE(seasonal, 0);
         },
         "SELECT count(*) = 0 FROM tblDESCR WHERE IID = 11"},
        {"the Favorites Editor's Move, into a folder another program deleted",
         [&](tovtest::ScriptedPrompter& prompts) {
             Link(12, kAcute);
             CFavoritesEditorDialog editor(*items);
             Open(editor, "Acute");
             Select(*editor.GetItemList(), {RowOf(*editor.GetItemList(), Name(12))});
             prompts.ExpectMessageBox(IDOK, "Another program deleted the folder 'Seasonal' since it was chosen, so "
                                            "the items were not moved to it.");
             tovtest::WhenModal([&](QWidget* dialog) {
                 TreeItem(dialog, "Seasonal")->setCheckState(0, Qt::Checked);
                 otherProgram("DELETE FROM tblDESCR WHERE CID = 30 AND CSID IN (SELECT CSID FROM tblCS WHERE "
                              "CharStateName = 'Seasonal'); DELETE FROM tblCS WHERE CharStateName = 'Seasonal';");
                 tovtest::ClickButton(dialog, IDOK);
             });
             editor.OnMoveItems();
             EXPECT_NE(Members("Acute").find(Name(12)), std::string::npos) << "the item stays where it was";
             EXPECT_LT(RowOf(*editor.GetFolderList(), "Seasonal"), 0) << "the folders as stored";
         },
         "SELECT count(*) = 1 FROM tblDESCR WHERE IID = 12 AND CSID = 41"},
        {"the Favorites Editor's Import Favorites, of links to a folder and an attribute in neither file",
         [&](tovtest::ScriptedPrompter& prompts) {
             CFavoritesEditorDialog editor(*items);
             editor.OnInitDialog();
             prompts.ExpectOpenFile(colleague).ExpectMessageBox(
                 IDOK, "Import of 1 item complete.\nItems added: 1\nUpdated: 0\nErrors: 0\nAttribute states added: "
                       "1\nMatched by name: 1 attribute state\nLinks not imported (their attribute state is not in the "
                       "database): 2");
             editor.OnImportFavorites();
             otherProgram("INSERT INTO tblCS (CSID, CID, CharStateName) VALUES (987654, 30, 'Later');");
         },
         "SELECT count(*) = 0 FROM tblDESCR WHERE CSID = 987654 OR CID = 987"},
        {"New Folder, after another program deleted the favourites attribute",
         [&](tovtest::ScriptedPrompter& prompts) {
             CFavoritesEditorDialog editor(*items);
             editor.OnInitDialog();
             prompts.ExpectMessageBox(IDOK, "Another program deleted the favourites attribute (30) since the folders "
                                            "were shown here, so the folder 'Chronic' was not stored.");
             tovtest::WhenModal([&](QWidget* names) {
                 names->findChild<QLineEdit*>()->setText(QStringLiteral("Chronic"));
                 otherProgram("DELETE FROM tblDESCR WHERE CID = 30; DELETE FROM tblCS WHERE CID = 30; "
                              "UPDATE tblCS SET LinkChar = 0 WHERE LinkChar = 30; DELETE FROM tblCHAR WHERE CID = 30;");
                 tovtest::ClickButton(names, IDOK);
             });
             editor.OnAddFolder();
             EXPECT_LT(RowOf(*editor.GetFolderList(), "Chronic"), 0);
         },
         "SELECT count(*) = 0 FROM tblCS WHERE CharStateName = 'Chronic'"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        {
            tovtest::ScriptedPrompter prompts;
            road.act(prompts);
            EXPECT_EQ(prompts.Pending(), 0u) << "the refusal in words";
        }
        EXPECT_EQ(tovtest::QueryScalar(itemDb, road.check), "1");
        EXPECT_EQ(tovtest::ItemRowsWithoutParent(itemDb), "");
    }
}

// --- the editor ------------------------------------------------------------------------------------

TEST_F(FavoritesTest, AnEmptyFolderShowsNoItemsAndCannotBeExported) {
    Folder("Empty");
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Often used");
    EXPECT_EQ(Sorted(Rows(*editor.GetItemList())), Names({5, 10, 15, 20, 25, 30}));
    EXPECT_TRUE(editor.GetDlgItem(CFavoritesEditorDialog::IDC_EXPORT)->isEnabled());
    Select(*editor.GetFolderList(), {RowOf(*editor.GetFolderList(), "Empty")});
    EXPECT_EQ(Rows(*editor.GetItemList()), std::vector<std::string>{CFavoritesEditorDialog::kNoItemsText});
    EXPECT_FALSE(editor.GetDlgItem(CFavoritesEditorDialog::IDC_EXPORT)->isEnabled());
}

TEST_F(FavoritesTest, TheEditorShowsTheFoldersAnotherProgramAddedOrDeletedWhenItOpensAndBeforeAFolderIsUsed) {
    const std::string itemDb = AppFile("item.mdb");
    // The item editor, since the folders were read: one folder more, one less.
    tovtest::ExecOnDatabase(itemDb, "INSERT INTO tblCS (CSID, CID, CharStateName) VALUES (77, 30, 'Chronic');"
                                    "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (7, 30, 77);"
                                    "DELETE FROM tblCS WHERE CID = 30 AND CSID = 41;");
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Chronic");
    EXPECT_LT(RowOf(*editor.GetFolderList(), "Acute"), 0);
    EXPECT_EQ(Rows(*editor.GetItemList()), std::vector<std::string>{Name(7)});
    EXPECT_NE(items->FindAttributeTreeNode(30, 77), nullptr) << "the add dialog offers it too";
    EXPECT_EQ(items->FindAttributeTreeNode(30, 41), nullptr);

    // While the editor is open: "Often used" goes; choosing a folder shows the list as
    // stored, with no other folder chosen in the place of the one that went.
    tovtest::ExecOnDatabase(itemDb, "DELETE FROM tblCS WHERE CID = 30 AND CSID = 40;");
    const int oftenUsed = RowOf(*editor.GetFolderList(), "Often used");
    ASSERT_GE(oftenUsed, 0);
    Select(*editor.GetFolderList(), {oftenUsed});
    EXPECT_LT(RowOf(*editor.GetFolderList(), "Often used"), 0);
    EXPECT_EQ(editor.GetFolderList()->GetItemCount(), 1);
    EXPECT_EQ(editor.GetFolderList()->GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(editor.GetCurrentFolder(), 0);
    EXPECT_EQ(editor.GetItemList()->GetItemCount(), 0);
    Select(*editor.GetFolderList(), {RowOf(*editor.GetFolderList(), "Chronic")});
    EXPECT_EQ(editor.GetCurrentFolder(), 77);
    EXPECT_EQ(Rows(*editor.GetItemList()), std::vector<std::string>{Name(7)});
}

// The item editor renames and deletes folders while the favourites editor is closed
// and while it is open: it shows the names as stored when it opens and before a
// folder is acted on, and says so of a folder that is gone.
TEST_F(FavoritesTest, TheEditorShowsAFoldersCurrentNameWhenItOpensAndBeforeAFolderIsActedOn) {
    const std::string itemDb = AppFile("item.mdb");
    {
        CFavoritesEditorDialog before(*items);
        Open(before, "Acute");   // the folders have been read once
    }
    tovtest::ExecOnDatabase(itemDb, "UPDATE tblCS SET CharStateName = 'Sudden' WHERE CID = 30 AND CSID = 41;");
    CFavoritesEditorDialog editor(*items);
    editor.show();
    Open(editor, "Often used");
    EXPECT_EQ(Rows(*editor.GetFolderList()), (std::vector<std::string>{"Sudden", "Often used"}));
    const auto click = [&](int id) {
        QWidget* button = editor.GetDlgItem(id);
        tovtest::MouseClick(button, button->rect().center());
    };
    tovtest::ScriptedPrompter prompts;

    // Renamed while open: the question names the folder as it is called now, and
    // the items chosen are the ones removed.
    tovtest::ExecOnDatabase(itemDb, "UPDATE tblCS SET CharStateName = 'Daily' WHERE CID = 30 AND CSID = 40;");
    Select(*editor.GetItemList(), {RowOf(*editor.GetItemList(), Name(5))});
    prompts.ExpectMessageBox(IDYES, "Delete selected items from folder 'Daily'?");
    click(CFavoritesEditorDialog::IDC_REMOVE_ITEMS);
    EXPECT_EQ(Members("Daily"), Names({10, 15, 20, 25, 30}));
    EXPECT_EQ(Rows(*editor.GetFolderList()), (std::vector<std::string>{"Sudden", "Daily"}));

    // Renamed again: the rename starts from the name stored.
    tovtest::ExecOnDatabase(itemDb, "UPDATE tblCS SET CharStateName = 'Every day' WHERE CID = 30 AND CSID = 40;");
    click(CFavoritesEditorDialog::IDC_RENAME_FOLDER);
    ASSERT_NE(editor.GetLabelEditor(), nullptr);
    EXPECT_EQ(editor.GetLabelEditor()->text().toStdString(), "Every day");
    tovtest::KeyClick(editor.GetLabelEditor(), Qt::Key_Escape);

    // Deleted while shown: said in words, and the list shows what is stored.
    Select(*editor.GetFolderList(), {RowOf(*editor.GetFolderList(), "Sudden")});
    tovtest::ExecOnDatabase(itemDb, "DELETE FROM tblCS WHERE CID = 30 AND CSID = 41;");
    prompts.ExpectMessageBox(IDOK, "Another program deleted the favourites folder 'Sudden' since it was shown here, "
                                   "so there is nothing to remove.");
    click(CFavoritesEditorDialog::IDC_DELETE_FOLDER);
    EXPECT_EQ(Rows(*editor.GetFolderList()), std::vector<std::string>{"Every day"});
    EXPECT_EQ(prompts.Shown().size(), 2u);
}

TEST_F(FavoritesTest, RenamingToTheSameNameDoesNothingAndAnotherNameIsStored) {
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Acute");
    editor.show();
    RecordingObserver seen;
    items->AttachObserver(&seen);
    tovtest::ScriptedPrompter none;
    editor.OnRenameFolder();
    ASSERT_NE(editor.GetLabelEditor(), nullptr);
    const std::string same = "  Acute ";
    editor.OnEndLabelEdit(&same);
    EXPECT_EQ(editor.GetLabelEditor(), nullptr);
    EXPECT_TRUE(seen.seen.empty());

    editor.OnRenameFolder();
    editor.GetLabelEditor()->setText(QStringLiteral(" Chronic"));
    // Enter ends the edit and nothing else: no button of the dialog.
    tovtest::KeyClick(editor.GetLabelEditor(), Qt::Key_Return);
    EXPECT_EQ(Rows(*editor.GetFolderList()), (std::vector<std::string>{"Chronic", "Often used"}));
    EXPECT_EQ(tovtest::QueryScalar(AppFile("item.mdb"), "SELECT CharStateName FROM tblCS WHERE CSID = 41;"),
              "Chronic");
    items->DetachObserver(&seen);
}

// A folder's name, new or renamed in place, stops at the width of the state name's
// column as the file holds it: a key past it is refused with the beep, a longer
// paste is cut to fit with one box, and the folder is stored and listed as shown.
TEST_F(FavoritesTest, ANewFoldersNameStopsAtItsColumnsWidthAndIsStoredAsShown) {
    const std::size_t width = tovtest::StoredWidth(AppFile("item.mdb"), "tblCS", "CharStateName");
    ASSERT_EQ(width, 50u);
    const std::string name = tovtest::Letters(width).toStdString();
    Show({7});
    tovtest::WhenModal([&](QWidget* dialog) {
        tovtest::WhenModal([&](QWidget* names) {
            tovtest::TypeAndPastePastTheWidth(names->findChild<QLineEdit*>(), width, "A folder name");
            tovtest::ClickButton(names, IDOK);
        });
        static_cast<CFavoriteAddDialog*>(dialog)->OnNewFolder();
        EXPECT_NE(TreeItem(dialog, name), nullptr);
        tovtest::ClickButton(dialog, IDOK);
    });
    EXPECT_TRUE(items->AddSelectedItemsToFavorites());
    EXPECT_EQ(Members(name), Name(7));
}

TEST_F(FavoritesTest, ARenamedFoldersNameStopsAtItsColumnsWidthAndIsStoredAsShown) {
    const std::size_t width = tovtest::StoredWidth(AppFile("item.mdb"), "tblCS", "CharStateName");
    ASSERT_EQ(width, 50u);
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Acute");
    editor.show();
    editor.OnRenameFolder();
    ASSERT_NE(editor.GetLabelEditor(), nullptr);
    tovtest::TypeAndPastePastTheWidth(editor.GetLabelEditor(), width, "A folder name");
    tovtest::KeyClick(editor.GetLabelEditor(), Qt::Key_Return);
    const std::string name = tovtest::Letters(width).toStdString();
    EXPECT_GE(RowOf(*editor.GetFolderList(), name), 0);
    EXPECT_EQ(tovtest::QueryScalar(AppFile("item.mdb"), "SELECT CharStateName FROM tblCS WHERE CSID = 41;"), name);
}

TEST_F(FavoritesTest, MovingToTheOwnFolderIsRefusedAndARefusedInsertKeepsTheItem) {
    Link(3, kAcute);
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Often used");
    Select(*editor.GetItemList(), {RowOf(*editor.GetItemList(), Name(5))});
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "You can't copy a folder to itself.");
        ChooseFolder("Often used");
        editor.OnMoveItems();
    }
    EXPECT_EQ(Members("Often used"), Names({5, 10, 15, 20, 25, 30}));

    // The database refuses the new link: the old one stays.
    tovtest::ExecOnDatabase(AppFile("item.mdb"), "CREATE TRIGGER refuse BEFORE INSERT ON tblDESCR "
                                                 "WHEN NEW.CSID = 41 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ChooseFolder("Acute");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "refused");
        editor.OnMoveItems();
    }
    EXPECT_EQ(Members("Often used"), Names({5, 10, 15, 20, 25, 30}));
    EXPECT_EQ(Members("Acute"), Name(3));

    tovtest::ExecOnDatabase(AppFile("item.mdb"), "DROP TRIGGER refuse;");
    Select(*editor.GetItemList(), {RowOf(*editor.GetItemList(), Name(5)), RowOf(*editor.GetItemList(), Name(10))});
    ChooseFolder("Acute");
    editor.OnMoveItems();
    EXPECT_EQ(Members("Often used"), Names({15, 20, 25, 30}));
    EXPECT_EQ(Members("Acute"), Names({3, 5, 10}));
    EXPECT_EQ(Sorted(Rows(*editor.GetItemList())), Names({15, 20, 25, 30}));
}

TEST_F(FavoritesTest, RemovingItemsAndDeletingAFolderTakeTheirLinks) {
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Often used");
    Select(*editor.GetItemList(), {0, 1});
    std::vector<std::string> kept = Rows(*editor.GetItemList());
    kept.erase(kept.begin(), kept.begin() + 2);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Delete selected items from folder 'Often used'?");
        editor.OnRemoveItems();
    }
    EXPECT_EQ(Members("Often used"), Sorted(kept));
    EXPECT_EQ(Sorted(Rows(*editor.GetItemList())), Sorted(kept));
    const std::string db = AppFile("item.mdb");
    // A delete the file refuses keeps the folder, in the list too, and is said.
    tovtest::ExecOnDatabase(db, "CREATE TRIGGER keep BEFORE DELETE ON tblCS BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    const std::string question = "Are you sure you want to remove the folder 'Often used' with the " +
                                 std::to_string(kept.size()) + " items in it? The items themselves stay.";
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, question).ExpectMessageBox(IDOK, "kept");
        editor.OnDeleteFolder();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Rows(*editor.GetFolderList()), (std::vector<std::string>{"Acute", "Often used"}));
    EXPECT_EQ(tovtest::QueryScalar(db, "SELECT COUNT(*) FROM tblDESCR WHERE CID = 30 AND CSID = 40;"),
              std::to_string(kept.size()));
    tovtest::ExecOnDatabase(db, "DROP TRIGGER keep;");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, question);
        editor.OnDeleteFolder();
    }
    EXPECT_EQ(tovtest::QueryScalar(db, "SELECT COUNT(*) FROM tblCS WHERE CID = 30 AND CSID = 40;"), "0");
    EXPECT_EQ(tovtest::QueryScalar(db, "SELECT COUNT(*) FROM tblDESCR WHERE CID = 30 AND CSID = 40;"), "0");
    EXPECT_EQ(Rows(*editor.GetFolderList()), std::vector<std::string>{"Acute"});
}

// A folder a keeper made lead to an attribute (its Link Attribute, in Tovcatalog)
// is that attribute's parent, as every state is: the question names the attribute
// with all that hangs on it, and Yes takes all of it in one transaction, the
// items staying; a folder leading to an attribute that may not go is refused in
// words and nothing goes.
TEST_F(FavoritesTest, AFolderLeadingToAnAttributeTakesItAsItsQuestionNamesItOrIsRefused) {
    const std::string db = AppFile("item.mdb");
    items.reset();
    tovtest::ExecOnDatabase(
        db, "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (50, 'Deep Attribute', 30), (51, 'Deeper', 50), "
            "(60, 'Organ-Meridian', 30);"
            "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (70, 30, 'Deep Folder', 50), "
            "(71, 30, 'Guarded', 60), (500, 50, 'Deep One', 51), (501, 50, 'Deep Two', 0), (510, 51, 'Deepest', 0), "
            "(600, 60, 'Lung', 0);"
            "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (5, 30, 70), (10, 50, 501), (15, 50, 501), (20, 51, 510);");
    items = OpenItems(db);
    ASSERT_NE(items->FindAttributeTreeNode(50, 501), nullptr);
    const std::string itemCount = tovtest::QueryScalar(db, "SELECT count(*) FROM tblITEM");
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Guarded");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The state 'Guarded' cannot be deleted: it leads to the Organ-Meridian "
                                       "attribute, which cannot be deleted.");
        editor.OnDeleteFolder();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(tovtest::QueryScalar(db, "SELECT count(*) FROM tblCS WHERE CSID IN (71, 600)"), "2");
    Select(*editor.GetFolderList(), {RowOf(*editor.GetFolderList(), "Deep Folder")});
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Are you sure you want to remove the folder 'Deep Folder' with the 1 item in "
                                        "it, and the attribute Deep Attribute it leads to and its 1 sub-attribute with "
                                        "their 3 states and 3 item links? The items themselves stay.");
        editor.OnDeleteFolder();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(tovtest::QueryScalar(db, "SELECT (SELECT count(*) FROM tblCHAR WHERE CID IN (50, 51)) || ' ' || "
                                       "(SELECT count(*) FROM tblCS WHERE CSID IN (70, 500, 501, 510)) || ' ' || "
                                       "(SELECT count(*) FROM tblDESCR WHERE CID IN (50, 51) OR CSID = 70)"),
              "0 0 0");
    EXPECT_EQ(tovtest::QueryScalar(db, "SELECT count(*) FROM tblITEM"), itemCount) << "the items stay";
    EXPECT_EQ(tovtest::ItemRowsWithoutParent(db), "");
    EXPECT_EQ(Rows(*editor.GetFolderList()), (std::vector<std::string>{"Acute", "Guarded", "Often used"}));
    EXPECT_EQ(items->m_pCharList->GetCharFromId(50), nullptr);
    EXPECT_EQ(items->FindAttributeTreeNode(50, 501), nullptr) << "the tree shows what is stored";
    EXPECT_EQ(items->FindAttributeTreeNode(30, 70), nullptr);
    EXPECT_NE(items->FindAttributeTreeNode(30, 71), nullptr);
}

// The folder goes with the items the question counted, or not at all: two items
// another program puts into it while the question waits keep the folder and every
// link, said in words; asked again, the question counts them.
TEST_F(FavoritesTest, AFolderDeleteTakesTheItemsItsQuestionCountedOrNothing) {
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Often used");
    const std::string db = AppFile("item.mdb");
    const std::string count = "SELECT COUNT(*) FROM tblDESCR WHERE CID = 30 AND CSID = 40;";
    const std::string held = tovtest::QueryScalar(db, count);
    ASSERT_EQ(held, "6");
    {
        tovtest::ActingPrompter prompts("remove the folder", [&] {
            Link(3, 40);
            Link(4, 40);
        });
        prompts.ExpectMessageBox(IDYES, "remove the folder 'Often used' with the 6 items in it?")
            .ExpectMessageBox(IDOK, "Another program changed what goes with the folder 'Often used' since you were "
                                    "asked, so nothing was deleted.");
        tovtest::ClickButton(&editor, CFavoritesEditorDialog::IDC_DELETE_FOLDER);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(tovtest::QueryScalar(db, "SELECT COUNT(*) FROM tblCS WHERE CID = 30 AND CSID = 40;"), "1");
    EXPECT_EQ(tovtest::QueryScalar(db, count), "8");
    EXPECT_EQ(Rows(*editor.GetFolderList()), (std::vector<std::string>{"Acute", "Often used"}));
    EXPECT_EQ(Sorted(Rows(*editor.GetItemList())), Names({3, 4, 5, 10, 15, 20, 25, 30}));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "remove the folder 'Often used' with the 8 items in it?");
        tovtest::ClickButton(&editor, CFavoritesEditorDialog::IDC_DELETE_FOLDER);
    }
    EXPECT_EQ(tovtest::QueryScalar(db, "SELECT COUNT(*) FROM tblCS WHERE CID = 30 AND CSID = 40;"), "0");
    EXPECT_EQ(tovtest::QueryScalar(db, count), "0");
    EXPECT_EQ(Rows(*editor.GetFolderList()), std::vector<std::string>{"Acute"});
}

// A folder another program deletes while its delete's question waits: Yes says it
// is gone, and the folder leaves the list with no other folder chosen in its place.
TEST_F(FavoritesTest, AFolderAnotherProgramDeletesWhileTheQuestionWaitsLeavesTheList) {
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Often used");
    const std::string db = AppFile("item.mdb");
    {
        tovtest::ActingPrompter prompts("remove the folder", [&] {
            tovtest::ExecOnDatabase(db, "DELETE FROM tblDESCR WHERE CID = 30 AND CSID = 40;"
                                        "DELETE FROM tblCS WHERE CID = 30 AND CSID = 40;");
        });
        prompts.ExpectMessageBox(IDYES, "remove the folder 'Often used' with the 6 items in it?")
            .ExpectMessageBox(IDOK, "Another program deleted the favourites folder 'Often used' since it was shown "
                                    "here, so nothing was deleted.");
        tovtest::ClickButton(&editor, CFavoritesEditorDialog::IDC_DELETE_FOLDER);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Rows(*editor.GetFolderList()), std::vector<std::string>{"Acute"});
    EXPECT_EQ(editor.GetFolderList()->GetNextItem(-1, LVNI_SELECTED), -1) << "no folder is chosen in its place";
    EXPECT_EQ(editor.GetItemList()->GetItemCount(), 0);
}

// --- export and import -------------------------------------------------------------------------

TEST_F(FavoritesTest, AnExportedFolderImportsIntoAnotherDatabase) {
    const long liver = Folder("Liver");
    for (long iid : {3, 8, 12})
        Link(iid, liver);
    {
        CFavoritesEditorDialog editor(*items);
        Open(editor, "Liver");
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectSaveFile(AppFile("export/Liver.mdb")).ExpectMessageBox(IDOK, "Export of 3 items complete.");
        editor.OnExportFolder();
        ASSERT_FALSE(prompts.Shown().empty());
        EXPECT_EQ(prompts.Shown()[0].fileName, "Liver.mdb");
    }
    const std::string exported = AppFile("export/Liver.mdb");
    EXPECT_EQ(Members(exported, "Liver"), Names({3, 8, 12}));
    EXPECT_EQ(tovtest::QueryScalar(exported, "SELECT COUNT(*) FROM tblITEM;"), "3");

    // A second database, with other items, takes the folder and its links.
    const std::string other = AppFile("other.mdb");
    MakeItems(other, 0);
    items = OpenItems(other);
    RecordingObserver seen;
    items->AttachObserver(&seen);
    CFavoritesEditorDialog editor(*items);
    editor.OnInitDialog();
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(exported).ExpectMessageBox(IDOK, "Import of 3 items complete.");
        editor.OnImportFavorites();
        ASSERT_FALSE(prompts.Shown().empty());
        EXPECT_EQ(prompts.Shown()[0].initialFolder, AppFile("import"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(AppFile("import")));
    EXPECT_EQ(Members(other, "Liver"), Names({3, 8, 12}));
    EXPECT_NE(std::find(seen.seen.begin(), seen.seen.end(), "0x2057"), seen.seen.end());
    EXPECT_NE(RowOf(*editor.GetFolderList(), "Liver"), -1) << "the folders are read again";
    EXPECT_EQ(items->CItemDatabase::GetItemCount(), 3);
    items->DetachObserver(&seen);
}

// A colleague's favourites on every merge case: the items the user has keep their
// fields and links and are only put into the colleague's folders; what the user
// lacks is added beside them; the user's own folder keeps its name and items
// (MergeCases.h).
TEST_F(FavoritesTest, ImportFavoritesNeverChangesAnItemTheUserHas) {
    const std::string user = AppFile("item.mdb");
    const std::string colleague = AppFile("import/colleague.mdb");
    std::filesystem::create_directories(AppFile("import"));
    for (const mergecases::MergeCase& c : mergecases::Cases()) {
        SCOPED_TRACE(c.name);
        items.reset();
        std::filesystem::remove(user);
        std::filesystem::remove(colleague);
        MakeItems(user, 30);
        tovtest::ExecOnDatabase(user, mergecases::kUserSql);
        mergecases::MakeColleagueFile(colleague, c);
        const auto before = mergecases::Rows(user);
        items = OpenItems(user);
        CFavoritesEditorDialog editor(*items);
        editor.OnInitDialog();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(colleague).ExpectMessageBox(IDOK, " complete.\nItems added: ");
        editor.OnImportFavorites();
        ASSERT_EQ(prompts.Shown().size(), 2u) << prompts.Shown().back().text;
        EXPECT_EQ(prompts.Shown()[1].text, mergecases::Expand(c.favouritesSummary) + mergecases::TreeLines(mergecases::Road::ImportFavorites));
        mergecases::CheckUserItems(user, before, c, mergecases::Road::ImportFavorites);
        EXPECT_EQ(Rows(*editor.GetFolderList()),
                  (std::vector<std::string>{"Acute", "Colleague Picks", "Often used", "Practice Picks"}));
    }
}

// A colleague's favourites on a keeper's file grown from the same file
// (TreeCases.h): Import Favorites takes the folders and who is in them and nothing
// else of the colleague's tree; a link of a colleague's item goes to a state of
// the keeper's only when it is the same by name, never to one that has its number.
TEST_F(FavoritesTest, ImportFavoritesNeverRenamesOrRelinksTheUsersAttributesAndStates) {
    const std::string user = AppFile("item.mdb");
    const std::string colleague = AppFile("import/colleague.mdb");
    std::filesystem::create_directories(AppFile("import"));
    for (const treecases::TreeCase& c : treecases::Cases()) {
        SCOPED_TRACE(c.name);
        items.reset();
        std::filesystem::remove(user);
        std::filesystem::remove(colleague);
        MakeItems(user, 12);
        MakeItems(colleague, 12);
        tovtest::ExecOnDatabase(user, c.keeper);
        tovtest::ExecOnDatabase(colleague, c.colleague);
        const auto before = treecases::KeeperRows(user);
        items = OpenItems(user);
        CFavoritesEditorDialog editor(*items);
        editor.OnInitDialog();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(colleague).ExpectMessageBox(IDOK, c.favourites.summary);
        editor.OnImportFavorites();
        EXPECT_EQ(prompts.Pending(), 0u);
        treecases::CheckKeeper(user, before, c, treecases::Road::Favourites);
    }
}

// A folder exported from the keeper's file carries the keeper's tree into the new
// file as it is, every row under its own number, and the items' links with it.
TEST_F(FavoritesTest, AnExportedFolderCarriesTheUsersTreeAsItIs) {
    const std::string user = AppFile("item.mdb");
    items.reset();
    std::filesystem::remove(user);
    MakeItems(user, 12);
    tovtest::ExecOnDatabase(user, treecases::Cases().front().keeper);
    items = OpenItems(user);
    const long picks = Folder("Keeper Picks");
    for (long iid : {950, 951, 952})
        Link(iid, picks);
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Keeper Picks");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectSaveFile(AppFile("export/Keeper Picks.mdb"))
        .ExpectMessageBox(IDOK, "Export of 3 items complete.\nItems added: 3\nUpdated: 0\nErrors: 0");
    editor.OnExportFolder();
    EXPECT_EQ(prompts.Pending(), 0u);
    const std::string out = AppFile("export/Keeper Picks.mdb");
    EXPECT_EQ(treecases::TreeRows(out), treecases::TreeRows(user));
    EXPECT_EQ(treecases::AttributeRows(out), treecases::AttributeRows(user));
    for (const char* item : {"Keeper Apple", "Keeper Banana", "Keeper Cherry"})
        EXPECT_EQ(treecases::LinkRows(out, item), treecases::LinkRows(user, item)) << item;
    EXPECT_EQ(tovtest::QueryScalar(out, "SELECT group_concat(CSID) FROM tblCS"),
              tovtest::QueryScalar(user, "SELECT group_concat(CSID) FROM tblCS"));
}

// The chosen file is read before the session is asked about; cancelling the
// question then merges nothing, and the session stays as it was.
TEST_F(FavoritesTest, CancellingTheSessionQuestionImportsNothing) {
    const std::string source = AppFile("source.mdb");
    MakeItems(source, 2);
    AddTrace("Item", "Point");
    Model().SetModifiedFlag();
    const std::string before = tovtest::ReadFile(AppFile("item.mdb"));
    CFavoritesEditorDialog editor(*items);
    editor.OnInitDialog();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(source).ExpectMessageBox(IDCANCEL, "unsaved data");
    editor.OnImportFavorites();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(prompts.Shown().size(), 2u);
    EXPECT_TRUE(Model().IsModified());
    EXPECT_EQ(Model().GetTraces().GetCount(), 1);
    EXPECT_EQ(tovtest::ReadFile(AppFile("item.mdb")), before);
}

// Export, import and File -> Open Item Database clear the session, which cannot be
// done while the probe is on the skin: that is said before a file (or the open's
// question) is asked for, so the choice is not lost, and once the probe is lifted
// the command asks again.
TEST_F(FavoritesTest, ExportImportAndOpenDuringAProbeContactSayLiftTheProbeBeforeAskingAnything) {
    Link(3, Folder("Liver"));
    CFavoritesEditorDialog editor(*items);
    Open(editor, "Liver");
    const struct {
        const char* what;
        std::function<void()> run;
        std::function<void(tovtest::ScriptedPrompter&)> fileAsked;   // answered Cancel
    } commands[] = {
        {"Export Folder", [&] { editor.OnExportFolder(); },
         [](tovtest::ScriptedPrompter& p) { p.ExpectSaveFile(tovtest::kCancel); }},
        {"Import Favorites", [&] { editor.OnImportFavorites(); },
         [](tovtest::ScriptedPrompter& p) { p.ExpectOpenFile(tovtest::kCancel); }},
        // Its question comes before the file; the probe is said before both.
        {"Open Item Database", [&] { items->OnOpenItemDatabase([this] { return Model().ClearSession(0); }); },
         [](tovtest::ScriptedPrompter& p) { p.ExpectMessageBox(IDNO, "Opening a new item database"); }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        Feed({{RC_TRACE_START, 1000, 0}});
        {
            BeepCounter beeps;
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "Lift the probe from the skin first.");
            command.run();
            ASSERT_EQ(prompts.Shown().size(), 1u) << "no file asked for: " << prompts.Shown().front().text;
            EXPECT_EQ(prompts.Shown()[0].Icon(), MB_ICONINFORMATION);
            EXPECT_EQ(beeps.beeps.size(), 1u);
        }
        EXPECT_NE(Model().GetProbeTrace(), nullptr) << "the trace goes on";
        Feed({{RC_TRACE_END, 0, 5}});
        tovtest::ScriptedPrompter prompts;
        command.fileAsked(prompts);
        command.run();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(AppFile("export/Liver.mdb")));
}

// A contact that begins while the file is chosen stops the import when the session
// is to be cleared (said once more); the file chosen is proposed by the next try.
TEST_F(FavoritesTest, AnImportStoppedByAContactBegunMeanwhileProposesItsFileAgain) {
    const std::string source = AppFile("source.mdb");
    MakeItems(source, 2);
    const std::string before = tovtest::ReadFile(AppFile("item.mdb"));
    CFavoritesEditorDialog editor(*items);
    editor.OnInitDialog();
    // The probe touches the skin while the file dialog is open.
    class ContactWhileChoosing : public tovtest::ScriptedPrompter {
    public:
        explicit ContactWhileChoosing(std::function<void()> touch) : m_touch(std::move(touch)) {}
        FileDialogResult ShowFileDialog(const FileDialogRequest& request) override {
            if (m_touch)
                std::exchange(m_touch, nullptr)();
            return ScriptedPrompter::ShowFileDialog(request);
        }

    private:
        std::function<void()> m_touch;
    };
    {
        ContactWhileChoosing prompts([this] { Feed({{RC_TRACE_START, 1000, 0}}); });
        prompts.ExpectOpenFile(source).ExpectMessageBox(IDOK, "Lift the probe from the skin first.");
        editor.OnImportFavorites();
        EXPECT_EQ(prompts.Pending(), 0u);
        ASSERT_FALSE(prompts.Shown().empty());
        EXPECT_EQ(prompts.Shown()[0].fileName, "") << "nothing to propose at first";
    }
    EXPECT_EQ(tovtest::ReadFile(AppFile("item.mdb")), before);
    Feed({{RC_TRACE_END, 0, 5}});
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(tovtest::kCancel);
    editor.OnImportFavorites();
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].fileName, source);
}

// A file that is no item database - notes, an empty file, an item file whose item
// table is an endless view, untyped identifiers, damaged rows - is read and checked
// before the session is asked about: one box says what is wrong with it and that
// nothing changed. No save question, no session cleared, no second try with a
// file dialog, no other file imported instead.
TEST_F(FavoritesTest, ImportingAFileThatIsNoItemDatabaseIsRefusedInOneBoxBeforeTheSessionIsAsked) {
    const std::string notes = AppFile("import-notes.mdb");
    tovtest::WriteFile(notes, "not a database");
    const std::string empty = AppFile("import-empty.mdb");
    tovtest::WriteFile(empty, "");
    const std::string endless = AppFile("import-endless.mdb");
    MakeItems(endless, 2);
    tovtest::ExecOnDatabase(endless,
                            "DROP TABLE tblITEM; CREATE VIEW tblITEM AS WITH RECURSIVE r(IID, ItemName, AlternateName, "
                            "Notes, Relevance, HelpURL, AudioRef, \"References\") AS (SELECT 1, 'Endless', '', '', "
                            "0.0, '', '', '' UNION ALL SELECT IID + 1, 'Endless ' || (IID + 1), '', '', 0.0, '', '', "
                            "'' FROM r) SELECT * FROM r;");
    // Items that share their identifiers with the user's, read one column off.
    const std::string shifted = AppFile("import-shifted.mdb");
    MakeItems(shifted, 30);
    tovtest::ExecOnDatabase(shifted, itemfixture::kGeneratedThirdColumnSql);
    // Its header and schema whole, its rows overwritten.
    const std::string damaged = AppFile("import-damaged.mdb");
    MakeItems(damaged, 30);
    tovtest::DamageDataPages(damaged);
    const std::string items30 = tovtest::QueryScalar(AppFile("item.mdb"), "SELECT COUNT(*) FROM tblITEM;");
    constexpr const char* kItemsSql = "SELECT group_concat(IID || '|' || ItemName || '|' || ifnull(AlternateName, '') || "
                                      "'|' || ifnull(Notes, '') || '|' || ifnull(Relevance, '') || '|' || "
                                      "ifnull(HelpURL, ''), ';') FROM (SELECT * FROM tblITEM ORDER BY IID);";
    const std::string itemsBefore = tovtest::QueryScalar(AppFile("item.mdb"), kItemsSql);
    struct Case {
        std::string path;
        std::string reason;   // the start of the first message
    };
    std::vector<Case> cases = {
        {notes, "The file '" + notes + "' cannot be read as a Tovric item database."},
        {empty, "The file '" + empty + "' cannot be read as a Tovric item database."},
        {endless, "This is not a valid Tovric item database: tblITEM is a view, not a table."},
        {shifted, StrFormat("This is not a valid Tovric item database: %s.", itemfixture::kGeneratedThirdColumnProblem)},
        {damaged, kFileDamagedText},
    };
    // Items that cannot be told apart by their identifiers, or compared by name.
    for (const itemfixture::ItemTableBreak& change : itemfixture::ItemTableBreaks()) {
        const std::string path = AppFile("import-break" + std::to_string(cases.size()) + ".mdb");
        MakeItems(path, 30);
        tovtest::ExecOnDatabase(path, change.sql);
        cases.push_back({path, std::string("This is not a valid Tovric item database: ") + change.problem + "."});
    }
    // After measuring: a session the save question would ask about.
    AddTrace("Item", "Point");
    Model().SetModifiedFlag();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFavoritesEditorDialog editor(*items);
        editor.OnInitDialog();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(c.path).ExpectMessageBox(IDOK);
        testing::internal::CaptureStderr();   // SQLite's words for the log
        editor.OnImportFavorites();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(prompts.Pending(), 0u);
        const auto shown = prompts.Shown();
        ASSERT_EQ(shown.size(), 2u) << shown.back().text;
        EXPECT_EQ(shown[1].Icon(), static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(shown[1].text.substr(0, c.reason.size()), c.reason);
        EXPECT_TRUE(shown[1].text.ends_with(std::string("\n") + CItemModel::kNothingImportedText)) << shown[1].text;
        EXPECT_EQ(Model().GetTraces().GetCount(), 1);
        EXPECT_TRUE(Model().IsModified());
        EXPECT_EQ(tovtest::QueryScalar(AppFile("item.mdb"), "SELECT COUNT(*) FROM tblITEM;"), items30);
        EXPECT_EQ(tovtest::QueryScalar(AppFile("item.mdb"), kItemsSql), itemsBefore);
        EXPECT_EQ(items->CItemDatabase::GetItemCount(), 30);
    }
}

// After an import the reopened database holds other objects: the tray lists and
// the single-item window find theirs again by identifier.
TEST_F(FavoritesTest, AfterAnImportTrayRowsAndTheSingleItemWindowHoldTheReopenedItems) {
    auto* held = new CHoldTrayItem;
    held->m_ItemID = 3;
    held->m_ItemName = Name(3);
    held->m_TrayID = 1;
    Model().m_pHoldTrayList->GetItemFromId(1)->m_Items.AddTail(held);
    CItemHoldListCtrl tray(*items, Model(), 0, 1);
    tray.LoadTray();
    CSingleItemView single(*items, Model());
    single.OnInitialUpdate();
    items->SelectItem(nullptr, items->FindItem(3), false);
    const CItem* before = items->FindItem(3);
    ASSERT_EQ(tray.GetRowItem(0), before);
    Show({3});
    Model().LogAndExecuteCommand(std::make_unique<CAddItemsToFavoritesCmd>(*items, Model(), 30, kAcute, true));
    ASSERT_NE(UndoText(), "(off)");

    const std::string source = AppFile("source.mdb");
    MakeItems(source, 2);
    auto other = OpenItems(source);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Import of 2 items complete.");
    items->MergeItemsIntoCleared(other.get(), items.get(), &other->m_ItemList, false, true);

    ASSERT_NE(items->FindItem(3), nullptr);
    EXPECT_EQ(tray.GetRowItem(0), items->FindItem(3));
    EXPECT_EQ(single.GetItem(), items->FindItem(3));
    EXPECT_EQ(UndoText(), "(off)") << "the recorded commands named items of before";
    EXPECT_EQ(items->GetDisplayItemSet().GetCount(), 0);
    tovtest::WhenModal([this](QWidget* sheet) {
        EXPECT_EQ(sheet->windowTitle().toStdString(), Name(3));
        tovtest::ClickButton(sheet, IDOK);
    });
    tray.SetSelectedRows({0});
    tray.OnShowItemInfo();
}

// F1 in the editor opens the guide's page on favourites; Shift+F1 asks What's This.
TEST_F(FavoritesTest, F1InTheEditorOpensTheGuidesPageOnFavourites) {
    tovtest::InstallUserGuide();
    CFavoritesEditorDialog editor(*items);
    tovtest::ExpectContextHelp(&editor, CFavoritesEditorDialog::kHelpTopic, {});
}

}  // namespace
}  // namespace apptest
