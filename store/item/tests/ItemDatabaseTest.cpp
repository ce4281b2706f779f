// Opening, validating, loading, creating and closing item databases.
#include "store/item/tests/ItemTestSupport.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Strings.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Recordset.h"
#include "platform/data/Session.h"
#include "platform/data/TextFold.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/ControlId.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <unistd.h>

namespace {

using itemtest::ItemStoreTest;
using itemtest::ListNames;
using itemtest::ProgressRecorder;
using tovtest::ScriptedPrompter;

constexpr const char* kReadingLine = "Reading item database. This may take several minutes. Please wait.";

class ItemDatabaseTest : public ItemStoreTest {};

TEST_F(ItemDatabaseTest, ThousandItemsLoadInNameOrderTrimmedWithALinePerHundred) {
    MakeItems(1000);
    CItemDatabase db;
    ProgressRecorder progress;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    EXPECT_EQ(db.GetItemCount(), 1000);
    EXPECT_EQ(db.m_ItemList.GetCount(), 1000);

    const std::vector<std::string> names = ListNames(db.m_ItemList);
    bool byteOrderDiffers = false;
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_LT(CompareTextNoCase(names[i - 1], names[i]), 0) << names[i - 1] << " / " << names[i];
        byteOrderDiffers |= names[i - 1] > names[i];
    }
    EXPECT_TRUE(byteOrderDiffers) << "the fixture must mix letter cases";
    for (const std::string& name : names)
        EXPECT_EQ(name, Trim(name));
    EXPECT_EQ(db.FindItem(10)->m_ItemName + " ", itemfixture::GeneratedItemName(10));

    // The list and the map hold the same objects.
    for (POSITION pos = db.m_ItemList.GetHeadPosition(); pos != nullptr;) {
        CItem* item = db.m_ItemList.GetNext(pos);
        EXPECT_EQ(db.FindItem(item->m_IID), item);
    }

    EXPECT_EQ(progress.Line(0), std::vector<std::string>{kReadingLine});
    const std::vector<std::string> lines = progress.Line(1);
    ASSERT_EQ(lines.size(), 10u);
    for (int k = 1; k <= 10; ++k) {
        // The count and the name as stored, blank and all.
        const CItem* item = db.m_ItemList.GetAt(db.m_ItemList.FindIndex(k * 100 - 1));
        EXPECT_EQ(lines[static_cast<std::size_t>(k - 1)],
                  StrFormat("%d: %s", k * 100, itemfixture::GeneratedItemName(static_cast<int>(item->m_IID)).c_str()));
    }
}

// The file keeps no order of the program's (its schema needs none of the program's
// collations); every list still loads in the order the program compares names by,
// letters before accents and letter case aside, whatever the bytes say.
TEST_F(ItemDatabaseTest, NamesBeyondAsciiLoadInTheProgramsOrder) {
    MakeItems(0, {}, false);
    const std::vector<std::string> ordered = {"arger", "Ärger", "Asche", "éclair", "Ofen", "Özil", "zimmer"};
    const std::vector<std::string> stored = {"Özil", "zimmer", "Ärger", "Ofen", "éclair", "arger", "Asche"};
    std::string rows;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        rows += "INSERT INTO tblITEM (IID, ItemName) VALUES (" + id + ", '" + stored[i] + "');" +
                "INSERT INTO tblCHAR (CID, CharName) VALUES (" + id + ", '" + stored[i] + "');" +
                "INSERT INTO tblCS (CSID, CID, CharStateName) VALUES (" + id + ", 1, '" + stored[i] + "');";
    }
    Exec(rows);
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    EXPECT_EQ(ListNames(db.m_ItemList), ordered);
    std::vector<std::string> attributes;
    for (const CChar* attribute : *db.m_pCharList)
        attributes.push_back(attribute->m_CharName);
    EXPECT_EQ(attributes, ordered);
    std::vector<std::string> states;
    for (const CCharState* state : db.m_pCharList->GetCharFromId(1)->m_States)
        states.push_back(state->m_CharStateName);
    EXPECT_EQ(states, ordered);
}

TEST_F(ItemDatabaseTest, ProgressLinesCountFromOneAndOnlyEveryHundredth) {
    struct Case {
        int items;
        std::size_t lines;
        HRESULT result;
    } const cases[] = {{0, 0, DB_S_ENDOFROWSET}, {99, 0, S_OK}, {100, 1, S_OK}, {250, 2, S_OK}};
    for (const Case& c : cases) {
        const std::string path = Root() + StrFormat("/items%d.mdb", c.items);
        MakeItems(c.items, path);
        CItemDatabase db;
        ProgressRecorder progress;
        EXPECT_EQ(OpenQuietly(db, path), c.result) << c.items;
        EXPECT_EQ(db.GetItemCount(), c.items);
        EXPECT_EQ(progress.Line(0).size(), 1u) << c.items;
        EXPECT_EQ(progress.Line(1).size(), c.lines) << c.items;
        if (c.items == 0) {
            EXPECT_EQ(db.GetFirstItemPos(), nullptr);
            EXPECT_TRUE(db.m_ItemList.IsEmpty());
        }
    }
}

// The progress window's Cancel ends the read of a file at the next line, and
// nothing of the file stays: no half of its items passes for the database.
TEST_F(ItemDatabaseTest, CancelEndsTheLoadAtTheNextLineAndKeepsNothingOfTheFile) {
    MakeItems(450);
    CItemDatabase db;
    ProgressRecorder progress;
    progress.stopAtLine1 = 2;
    EXPECT_EQ(OpenQuietly(db), DB_E_CANCELED);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.GetItemCount(), 0);
    EXPECT_TRUE(db.m_ItemList.IsEmpty());
    EXPECT_EQ(progress.Line(1).size(), 2u);
}

// A long read runs in one step before its first row (the sort of a large table):
// the window repaints there and its Cancel stops it there, and the database open
// before stays open with its items.
TEST_F(ItemDatabaseTest, CancelStopsALongReadBeforeItsFirstRowAndTheDatabaseBeforeStays) {
    MakeItems(5);
    const std::string large = Root() + "/large.mdb";
    MakeItems(20000, large);
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    ASSERT_NE(db.FindItem(3), nullptr);
    const std::string name = db.FindItem(3)->m_ItemName;

    // The user's click, as soon as the window takes one.
    bool clicked = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progressWindow = qobject_cast<CDataLoadDialog*>(window); progressWindow && window->isVisible())
                if (auto* cancel = GetDlgItem<QPushButton>(window, CDataLoadDialog::IDC_STOPLOAD);
                    cancel && cancel->isVisible() && !clicked) {
                    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
                    cancel->click();
                    clicked = true;
                }
    });
    user.start(0);
    ProgressRecorder progress;
    EXPECT_EQ(OpenQuietly(db, large), DB_E_CANCELED);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(progress.Line(1).empty()) << "stopped before the first row came";
    EXPECT_EQ(db.m_strPath, AppFile("item.mdb"));
    EXPECT_EQ(db.GetItemCount(), 5);
    EXPECT_EQ(db.m_pCharList->GetCount(), itemfixture::kAttributes);
    ASSERT_NE(db.FindItem(3), nullptr);
    EXPECT_EQ(db.FindItem(3)->m_ItemName, name);
}

TEST_F(ItemDatabaseTest, NamesWithBlanksAroundThemAreHeldTrimmed) {
    MakeItems(0);
    Exec("INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (5, '  Arnica  ', ''), (6, NULL, NULL);");
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    EXPECT_EQ(db.FindItem(5)->m_ItemName, "Arnica");
    EXPECT_EQ(db.FindItem(5)->m_Notes, "");
    EXPECT_EQ(db.FindItem(6)->m_ItemName, "") << "a NULL name leaves the field empty";
    EXPECT_EQ(db.FindItem(6)->m_Relevance, 0.0f) << "Relevance comes from the row, NULL or not";
}

TEST_F(ItemDatabaseTest, RevisionHistoryDecidesWhetherTheFileIsAnItemDatabase) {
    struct Case {
        const char* revisions;   // rows of tblRevisionHistory
        bool valid;
    } const cases[] = {
        {"('3.0'), ('4.0')", true},
        {"('4.0')", true},
        {"('3.0')", false},
        {"('4.0 ')", false},
        {"('4.00'), (NULL)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string path = Root() + "/rev" + std::to_string(&c - cases) + ".mdb";
        MakeItems(3, path);
        tovtest::ExecOnDatabase(path, std::string("DELETE FROM tblRevisionHistory;") +
                                          (*c.revisions ? std::string("INSERT INTO tblRevisionHistory (Rev_ver) VALUES ") +
                                                              c.revisions + ";"
                                                        : std::string()));
        CItemDatabase db;
        ScriptedPrompter prompts;
        if (!c.valid)
            prompts.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK).ExpectOpenFile(tovtest::kCancel);
        const HRESULT hr = db.OpenDatabase(path);
        if (c.valid) {
            EXPECT_EQ(hr, S_OK) << c.revisions;
            EXPECT_EQ(db.GetItemCount(), 3);
            EXPECT_TRUE(prompts.Shown().empty());
            continue;
        }
        EXPECT_EQ(hr, DB_E_SCHEMAVIOLATION) << c.revisions;
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(db.GetItemCount(), 0);
        const auto shown = prompts.Shown();
        ASSERT_EQ(shown.size(), 3u) << c.revisions;
        EXPECT_EQ(shown[0].text, "Wrong item database version in file: " + path + ".");
        EXPECT_EQ(shown[0].Icon(), static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(shown[1].text, "Please open a new Tovric item database file in the following dialog.");
        EXPECT_EQ(shown[1].Buttons(), static_cast<UINT>(MB_OK));
        EXPECT_EQ(shown[2].kind, tovtest::PromptKind::OpenFile);
        EXPECT_EQ(shown[2].text, "Select database file (hint: name will be like 'item.mdb'):");
    }
}

TEST_F(ItemDatabaseTest, ProtocolDatabaseIsRefusedAndTheFileChosenInsteadOpens) {
    const std::string protocol = Root() + "/protocol.mdb";
    tovtest::MakeDatabase(protocol, tovtest::DatabaseKind::Protocol);
    MakeItems(2);
    CItemDatabase db;
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK).ExpectOpenFile(AppFile("item.mdb"));
    EXPECT_EQ(db.OpenDatabase(protocol), S_OK);
    const auto shown = prompts.Shown();
    // What is wrong is said once: the version is not what is wrong.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "I was unable to open the Item table in the requested database file. "
                             "This is probably not a valid item database.");
    EXPECT_EQ(shown[0].Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(shown[1].text, "Please open a new Tovric item database file in the following dialog.");
    EXPECT_EQ(db.m_strPath, AppFile("item.mdb"));
    EXPECT_EQ(db.GetItemCount(), 2);
    EXPECT_EQ(db.m_pCharList->GetCount(), itemfixture::kAttributes);
}

TEST_F(ItemDatabaseTest, RetryWithAnotherWrongFileSaysSoOnceAndGivesUp) {
    const std::string protocol = Root() + "/protocol.mdb";
    tovtest::MakeDatabase(protocol, tovtest::DatabaseKind::Protocol);
    const std::string old = Root() + "/old.mdb";
    MakeItems(1, old);
    tovtest::ExecOnDatabase(old, "UPDATE tblRevisionHistory SET Rev_ver = '3.0';");
    // The ini file names the protocol database; the path is empty.
    WritePrivateProfileString("Database", "ItemDbPath", ("\"" + protocol + "\"").c_str(), GetIniFilePath().c_str());

    CItemDatabase db;
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Item table")
        .ExpectMessageBox(IDOK, "Please open a new Tovric item database file")
        .ExpectOpenFile(old)
        .ExpectMessageBox(IDOK);
    EXPECT_EQ(db.OpenDatabase(""), DB_E_SCHEMAVIOLATION);
    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[3].text, "Wrong item database version in file '" + old + "'.");
    EXPECT_EQ(shown[3].Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(ItemDatabaseTest, FailedOpenKeepsTheOpenDatabaseAndItsItems) {
    MakeItems(5);
    const std::string other = Root() + "/other.mdb";
    MakeItems(8, other);
    tovtest::ExecOnDatabase(other, "UPDATE tblRevisionHistory SET Rev_ver = '5.0';");

    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    CItem* kept = db.FindItem(3);
    {
        ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK).ExpectOpenFile(tovtest::kCancel);
        EXPECT_EQ(db.OpenDatabase(other), DB_E_SCHEMAVIOLATION);
    }
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.m_strPath, AppFile("item.mdb"));
    EXPECT_EQ(db.FindItem(3), kept);
    EXPECT_EQ(db.GetItemCount(), 5);

    // A good file replaces everything in memory.
    tovtest::ExecOnDatabase(other, "UPDATE tblRevisionHistory SET Rev_ver = '4.0';"
                                   "DELETE FROM tblCS WHERE CID = 30; DELETE FROM tblCHAR WHERE CID = 30;");
    ASSERT_EQ(OpenQuietly(db, other), S_OK);
    EXPECT_EQ(db.GetItemCount(), 8);
    EXPECT_EQ(db.m_ItemList.GetCount(), 8);
    EXPECT_EQ(db.m_pCharList->GetCount(), itemfixture::kAttributes - 1);

    db.CloseDatabase(false);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.GetItemCount(), 0);
    EXPECT_TRUE(db.m_ItemList.IsEmpty());
    EXPECT_TRUE(db.m_pCharList->IsEmpty());
}

TEST_F(ItemDatabaseTest, ReloadingNeverLeavesTheListWithFreedItems) {
    MakeItems(30);
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    Exec("DELETE FROM tblITEM WHERE IID > 10;");
    EXPECT_EQ(db.LoadItems(), S_OK);
    EXPECT_EQ(db.m_ItemList.GetCount(), 10);

    // Straight through the map, too: the list lets go of the old items first.
    EXPECT_EQ(db.m_ItemMap.LoadItems(&db, "SELECT * FROM tblITEM WHERE IID <= 4 ORDER BY ItemName"), S_OK);
    EXPECT_EQ(db.m_ItemList.GetCount(), 4);
    for (POSITION pos = db.m_ItemList.GetHeadPosition(); pos != nullptr;)
        EXPECT_LE(db.m_ItemList.GetNext(pos)->m_IID, 4);

    // A statement that does not open returns its code without a word.
    ScriptedPrompter prompts;
    EXPECT_EQ(db.m_ItemMap.LoadItems(&db, "SELECT * FROM tblNowhere"), DB_E_NOTABLE);
    EXPECT_TRUE(db.m_ItemList.IsEmpty());

    CItemDatabase closed;
    EXPECT_EQ(closed.LoadItems(), E_FAIL);
}

// Windows keep pointers to the items they show while a merge reads the file again
// under its progress window: an item still in the file stays the same object and
// takes the stored values, and an item the file no longer holds leaves the map and
// the list but stays readable until the next full read or the close.
TEST_F(ItemDatabaseTest, ReadingAgainBringsTheHeldItemsUpToDateInPlace) {
    MakeItems(30);
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    EXPECT_EQ(db.ReadAgainIfChanged(), S_FALSE);
    CItem* kept = db.FindItem(5);
    CItem* gone = db.FindItem(7);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);
    kept->m_bMarked = true;   // not stored: a dialog's mark stays on the item
    const std::string goneName = gone->m_ItemName;

    Exec("UPDATE tblITEM SET Notes = 'Changed elsewhere' WHERE IID = 5;"
         "DELETE FROM tblITEM WHERE IID = 7;"
         "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES (100, 'Item 0012a', 5);");
    ScriptedPrompter prompts;
    ASSERT_EQ(db.ReadAgainIfChanged(), S_OK);
    EXPECT_TRUE(prompts.Shown().empty());

    EXPECT_EQ(db.FindItem(5), kept);
    EXPECT_EQ(kept->m_Notes, "Changed elsewhere");
    EXPECT_TRUE(kept->m_bMarked);
    ASSERT_NE(db.FindItem(100), nullptr);
    EXPECT_EQ(db.FindItem(100)->m_ItemName, "Item 0012a");
    EXPECT_EQ(db.FindItem(7), nullptr);
    EXPECT_EQ(db.m_ItemList.GetItemFromId(7), nullptr);
    EXPECT_EQ(db.GetItemCount(), 30);
    EXPECT_EQ(db.ReadAgainIfChanged(), S_FALSE);
    // The list is what a full read gives, in its order, and holds the map's objects.
    CItemDatabase fresh;
    ASSERT_EQ(OpenQuietly(fresh), S_OK);
    EXPECT_EQ(ListNames(db.m_ItemList), ListNames(fresh.m_ItemList));
    for (POSITION pos = db.m_ItemList.GetHeadPosition(); pos != nullptr;) {
        CItem* item = db.m_ItemList.GetNext(pos);
        EXPECT_EQ(db.FindItem(item->m_IID), item);
    }
    // Freed only at the close (ASan sees a read of a freed item).
    EXPECT_EQ(gone->m_ItemName, goneName);
    EXPECT_EQ(gone->m_IID, 7);
}

TEST_F(ItemDatabaseTest, MapWalkVisitsEveryItemOnce) {
    MakeItems(40);
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    std::vector<bool> seen(41, false);
    POSITION pos = db.GetFirstItemPos();
    while (pos != nullptr) {
        long iid = 0;
        CItem* item = nullptr;
        db.GetNextItem(pos, iid, item);
        ASSERT_TRUE(iid >= 1 && iid <= 40);
        EXPECT_FALSE(seen[static_cast<std::size_t>(iid)]);
        seen[static_cast<std::size_t>(iid)] = true;
        EXPECT_EQ(item->m_IID, iid);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 40);
}

class NewDatabaseTest : public ItemStoreTest {};

TEST_F(NewDatabaseTest, MissingTemplateIsNamedAndNothingIsCreated) {
    MakeItems(0, AppFile("item_template.mdb"));   // the user's data folder holds no templates
    CItemDatabase db;
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    EXPECT_EQ(db.NewDatabase(), E_FAIL);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, "The template database file: " + ProgramFolder() +
                                           "item_template.mdb was not found. Cannot create new database.");
    EXPECT_EQ(prompts.Shown()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(db.IsOpen());
}

// The file dialog of a new database opens beside the database in use, else in the
// user's data folder, never in the folder the program was started from.
TEST_F(NewDatabaseTest, TheFileDialogOpensBesideTheDatabaseInUseElseInTheDataFolder) {
    MakeItems(0, ProgramFile("item_template.mdb"));
    const std::string other = Root() + "/elsewhere";
    std::filesystem::create_directories(other);
    MakeItems(1, other + "/mine.mdb");
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open);
        CItemDatabase db;
        if (open) {
            ScriptedPrompter none;
            ASSERT_EQ(db.OpenOutsideDatabase(other + "/mine.mdb"), S_OK);
        }
        ScriptedPrompter prompts;
        prompts.ExpectSaveFile(tovtest::kCancel);
        EXPECT_EQ(db.NewDatabase(), 1);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].initialFolder, open ? other : GetApplicationFolder());
    }
}

TEST_F(NewDatabaseTest, CopiesAWriteProtectedTemplateAndOpensTheCopy) {
    MakeItems(0, ProgramFile("item_template.mdb"));
    std::filesystem::permissions(ProgramFile("item_template.mdb"), std::filesystem::perms::owner_read);
    CItemDatabase db;
    ScriptedPrompter prompts;
    prompts.ExpectSaveFile(Root() + "/fresh");
    EXPECT_EQ(db.NewDatabase(), S_OK);
    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Create new database name:");
    EXPECT_EQ(shown[0].filter, "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||");
    EXPECT_EQ(shown[0].defaultExt, ".mdb");
    EXPECT_TRUE(shown[0].type & OFN_HIDEREADONLY);

    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.m_strPath, Root() + "/fresh.mdb");
    EXPECT_EQ(db.m_pCharList->GetCount(), itemfixture::kAttributes);
    const auto perms = std::filesystem::status(Root() + "/fresh.mdb").permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);

    CItem item;
    item.m_ItemName = "Calendula";
    EXPECT_EQ(db.AddNewItem(&item), 1) << "the copy takes writes";
}

// A new database is the user's alone, as the databases of the data folder are,
// whatever the template's mode.
TEST_F(NewDatabaseTest, TheNewFileIsTheOwnersAloneWhateverTheTemplatesMode) {
    namespace fs = std::filesystem;
    MakeItems(0, ProgramFile("item_template.mdb"));
    for (const fs::perms mode : {fs::perms::owner_read, fs::perms(0644), fs::perms(0666)}) {
        fs::permissions(ProgramFile("item_template.mdb"), mode);
        const std::string path = Root() + "/fresh" + std::to_string(static_cast<int>(mode)) + ".mdb";
        CItemDatabase db;
        ScriptedPrompter prompts;
        prompts.ExpectSaveFile(path);
        EXPECT_EQ(db.NewDatabase(), S_OK);
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write) << path;
    }
}

TEST_F(NewDatabaseTest, CancelDoesNothingAndAnExistingFileIsNeverOverwritten) {
    MakeItems(0, ProgramFile("item_template.mdb"));
    const std::string existing = Root() + "/existing.mdb";
    tovtest::WriteFile(existing, "precious");
    CItemDatabase db;
    {
        ScriptedPrompter prompts;
        prompts.ExpectSaveFile(tovtest::kCancel);
        EXPECT_EQ(db.NewDatabase(), 1);
    }
    ScriptedPrompter prompts;
    prompts.ExpectSaveFile(existing).ExpectMessageBox(IDOK);
    EXPECT_EQ(db.NewDatabase(), E_FAIL);
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(prompts.Shown()[1].text.rfind("There was an error creating the new database file.\n[", 0), 0u)
        << prompts.Shown()[1].text;
    EXPECT_EQ(tovtest::ReadFile(existing), "precious");
    EXPECT_FALSE(db.IsOpen());
}

class RecordsetLoadTest : public ItemStoreTest {};

TEST_F(RecordsetLoadTest, ItemOfTheCurrentRowJoinsMapAndList) {
    MakeItems(3);
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    Exec("INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\")"
         " VALUES (77, ' Hypericum ', 'St. John''s wort', NULL, 7.25, 'help.htm', 'h.wav', 'Boericke');");
    CSession session;
    ASSERT_EQ(session.Open(db.m_dataSource), S_OK);
    C_Recordset rs;
    ASSERT_EQ(rs.Open(session, "SELECT * FROM tblITEM WHERE IID = ?", {CDBValue::Integer(77)}), S_OK);

    CItem* item = db.LoadNewItemFromRecordset(&rs);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(db.FindItem(77), item);
    EXPECT_EQ(db.m_ItemList.GetTail(), item);
    EXPECT_EQ(item->m_ItemName, "Hypericum");
    EXPECT_EQ(item->m_AlternateName, "St. John's wort");
    EXPECT_EQ(item->m_Notes, "");
    EXPECT_EQ(item->m_Relevance, 7.25f);
    EXPECT_EQ(item->m_HelpURL, "help.htm");
    EXPECT_EQ(item->m_AudioRef, "h.wav");
    EXPECT_EQ(item->m_References, "Boericke");

    ASSERT_EQ(rs.MoveNext(), S_OK);   // past the end: no current row
    EXPECT_EQ(db.LoadNewItemFromRecordset(&rs), nullptr);

    // The same row again updates the item held, which stays where it is.
    Exec("UPDATE tblITEM SET Relevance = 1.5 WHERE IID = 77;");
    ASSERT_EQ(rs.MoveFirst(), S_OK);
    EXPECT_EQ(db.LoadNewItemFromRecordset(&rs), item);
    EXPECT_EQ(item->m_Relevance, 1.5f);
    EXPECT_EQ(db.m_ItemList.GetCount(), 4);
    EXPECT_EQ(db.LoadNewItemFromRecordset(nullptr), nullptr);
    ASSERT_EQ(rs.Open(session, "SELECT ItemName FROM tblITEM"), S_OK);
    EXPECT_EQ(db.LoadNewItemFromRecordset(&rs), nullptr) << "no IID field";
    ASSERT_EQ(rs.Open(session, "SELECT 0 AS IID, 'x' AS ItemName"), S_OK);
    EXPECT_EQ(db.LoadNewItemFromRecordset(&rs), nullptr) << "IID 0";
    EXPECT_EQ(db.GetItemCount(), 4);
}

TEST_F(RecordsetLoadTest, AGridsNewRowJoinsThroughAClonedEditableRecordset) {
    MakeItems(3);
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(db.m_dataSource), S_OK);
    CKeysetRecordset rs;
    ASSERT_EQ(rs.Open(session, "SELECT * FROM tblITEM ORDER BY ItemName;"), S_OK);
    ASSERT_EQ(rs.AddNew(), S_OK);
    ASSERT_EQ(rs.SetFieldValue("ItemName", CComVariant("Zincum")), S_OK);
    ASSERT_EQ(rs.SetFieldValue("Relevance", CComVariant(5.0f)), S_OK);
    ASSERT_EQ(rs.Update(), S_OK);
    // As the grid's AfterInsert handling does: a clone on its last row.
    CKeysetRecordset clone;
    ASSERT_EQ(rs.Clone(clone), S_OK);
    ASSERT_EQ(clone.MoveLast(), S_OK);
    CItem* item = db.LoadNewItemFromRecordset(&clone);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_IID, rs.GetKey());
    EXPECT_EQ(item->m_ItemName, "Zincum");
    EXPECT_EQ(item->m_Relevance, 5.0f);
    EXPECT_EQ(db.GetItemCount(), 4);
}

TEST_F(RecordsetLoadTest, AttributeOfTheCurrentRowJoinsTheList) {
    MakeItems(0);
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), DB_S_ENDOFROWSET);
    Exec("INSERT INTO tblCHAR VALUES (44, 'Modality', 'when worse', -1, 'MM', 3, 2.5, 3.5, 'h', 0.25, 0, 9, 1);");
    CSession session;
    ASSERT_EQ(session.Open(db.m_dataSource), S_OK);
    C_Recordset rs;
    ASSERT_EQ(rs.Open(session, "SELECT * FROM tblCHAR WHERE CID = 44"), S_OK);
    CChar* attribute = db.LoadNewCharFromRecordset(&rs);
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(db.m_pCharList->GetCharFromId(44), attribute);
    EXPECT_EQ(attribute->m_CharName, "Modality");
    EXPECT_EQ(attribute->m_Notes, "when worse");
    EXPECT_TRUE(attribute->m_Required);
    EXPECT_EQ(attribute->m_DeltaType, "MM");
    EXPECT_EQ(attribute->m_MultistateType, 3);
    EXPECT_EQ(attribute->m_Availability, 2.5f);
    EXPECT_EQ(attribute->m_Reliability, 3.5f);
    EXPECT_EQ(attribute->m_Units, "h");
    EXPECT_EQ(attribute->m_Tolerance, 0.25f);
    EXPECT_FALSE(attribute->m_TolerancePercent);
    EXPECT_EQ(attribute->m_StatesUsed, 0) << "not read";
    EXPECT_EQ(attribute->m_ParentChar, 1);
    EXPECT_TRUE(attribute->m_States.IsEmpty());
    EXPECT_EQ(db.LoadNewCharFromRecordset(nullptr), nullptr);
}

// --- files from outside that are made to do harm ----------------------------------------------

// The item table of the file is a recursive view without end: every read of it
// grows until the system ends the program.
void MakeEndlessItemView(const std::string& path) {
    tovtest::ExecOnDatabase(
        path, "DROP TABLE tblITEM;"
              "CREATE VIEW tblITEM AS WITH RECURSIVE r(IID, ItemName, AlternateName, Notes, Relevance, HelpURL, "
              "AudioRef, \"References\") AS (SELECT 1, 'Endless 1', '', printf('%.1000c', 'x'), 0.0, '', '', '' "
              "UNION ALL SELECT IID + 1, 'Endless ' || (IID + 1), '', Notes, 0.0, '', '', '' FROM r) "
              "SELECT * FROM r;");
}

constexpr const char* kEndlessViewRefusal =
    "This is not a valid Tovric item database: tblITEM is a view, not a table.";

// Under a memory limit, in a process of its own: before the fix the read grows
// until the limit; now the file is refused from its schema alone.
TEST_F(ItemDatabaseTest, AnEndlessViewForTheItemTableIsRefusedBeforeARowIsRead) {
    MakeItems(3);
    const std::string path = AppFile("item.mdb");
    MakeEndlessItemView(path);
    const pid_t child = tovtest::ForkChild([&] {
        ::alarm(120);   // a read without end fails the test rather than hanging it
        tovtest::LimitChildMemory(std::size_t{64} << 20, std::size_t{512} << 20);
        {
            // As the item editor and "Open Item Database..." open a file.
            CItemDatabase db;
            ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK).ExpectOpenFile(tovtest::kCancel);
            if (db.OpenDatabase(path) != DB_E_SCHEMAVIOLATION || db.IsOpen())
                return 10;
            if (prompts.Shown().size() != 3 || prompts.Shown()[0].text != kEndlessViewRefusal)
                return 11;
        }
        {
            // As an import reads its source: said once, and nothing more.
            CItemDatabase db;
            ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK);
            if (db.OpenOutsideDatabase(path) != DB_E_SCHEMAVIOLATION || db.IsOpen())
                return 12;
            if (prompts.Shown().size() != 1 || prompts.Shown()[0].text != kEndlessViewRefusal)
                return 13;
        }
        return 0;
    });
    EXPECT_EQ(tovtest::WaitChild(child), 0);
}

// Every table the programs read is a table with its columns in their places;
// anything else is refused before a row of it is read, and says what is wrong.
TEST_F(ItemDatabaseTest, TablesOfAnotherShapeAreRefusedAndSaySo) {
    struct Case {
        std::string change;
        std::string problem;   // empty: the file is good
    };
    std::vector<Case> cases = {
        {"DROP TABLE tblCHAR; CREATE VIEW tblCHAR AS SELECT * FROM tblCS;", "tblCHAR is a view, not a table"},
        {"ALTER TABLE tblCS DROP COLUMN MaxValue;", "tblCS does not have the column MaxValue as its column 8"},
        {"ALTER TABLE tblITEM RENAME COLUMN Notes TO Remarks;",
         "tblITEM does not have the column Notes as its column 4"},
        {"DROP TABLE tblDESCR;", "there is no table tblDESCR"},
        {"DROP TABLE tblWeighting; CREATE VIEW tblWeighting AS SELECT 1 AS ID, 2 AS Weight, 'x' AS Description;",
         "tblWeighting is a view, not a table"},
        {"DROP TABLE tblWeighting;", ""},
        {"ALTER TABLE tblITEM ADD COLUMN Extra TEXT;", ""},
        {itemfixture::kGeneratedThirdColumnSql, itemfixture::kGeneratedThirdColumnProblem},
        // The grids hold attributes and states by their identifiers as they hold items.
        {"CREATE TABLE tblCS_rebuilt AS SELECT * FROM tblCS; DROP TABLE tblCS; "
         "ALTER TABLE tblCS_rebuilt RENAME TO tblCS;",
         "tblCS has no INTEGER PRIMARY KEY CSID"},
        {"CREATE TABLE tblCHAR_rebuilt (CID INTEGER, CharName TEXT, Notes TEXT, Required INTEGER, DeltaType INTEGER, "
         "MultistateType INTEGER, Availability FLOAT, Reliability FLOAT, Units TEXT, Tolerance FLOAT, "
         "TolerancePercent INTEGER, StatesUsed INTEGER, ParentChar INTEGER, PRIMARY KEY (CID, CharName)); "
         "INSERT INTO tblCHAR_rebuilt SELECT * FROM tblCHAR; DROP TABLE tblCHAR; "
         "ALTER TABLE tblCHAR_rebuilt RENAME TO tblCHAR;",
         "tblCHAR has no INTEGER PRIMARY KEY CID"},
    };
    for (const itemfixture::ItemTableBreak& change : itemfixture::ItemTableBreaks())
        cases.push_back({change.sql, change.problem});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const std::string path = Root() + "/shape.mdb";
        std::filesystem::remove(path);
        MakeItems(2, path);
        tovtest::ExecOnDatabase(path, c.change);
        CItemDatabase db;
        ScriptedPrompter prompts;
        if (c.problem.empty()) {
            EXPECT_EQ(db.OpenOutsideDatabase(path), S_OK);
            EXPECT_EQ(db.GetItemCount(), 2);
            EXPECT_TRUE(prompts.Shown().empty());
            continue;
        }
        prompts.ExpectMessageBox(IDOK);
        EXPECT_EQ(db.OpenOutsideDatabase(path), DB_E_SCHEMAVIOLATION);
        EXPECT_FALSE(db.IsOpen());
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text, "This is not a valid Tovric item database: " + c.problem + ".");
        EXPECT_EQ(prompts.Shown()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
    }
}

// A note of megabytes is no item's note: the read refuses it before SQLite takes it
// into memory, and nothing more than the bound is ever copied.
TEST_F(ItemDatabaseTest, AHugeNoteIsRefusedWithoutBeingTakenIntoMemory) {
    // In the first row the check of the file meets it, in another the item load.
    for (int iid : {1, 2}) {
        SCOPED_TRACE(iid);
        const std::string path = Root() + "/huge" + std::to_string(iid) + ".mdb";
        MakeItems(3, path);
        tovtest::ExecAsAnotherTool(path, StrFormat("UPDATE tblITEM SET Notes = printf('%%.*c', 40000000, 'n') "
                                                   "WHERE IID = %d;", iid));
        const pid_t child = tovtest::ForkChild([&] {
            ::alarm(120);
            // Less than the note: before the fix, reading it alone failed the limit.
            tovtest::LimitChildMemory(std::size_t{24} << 20, std::size_t{512} << 20);
            CItemDatabase db;
            ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK);
            if (SUCCEEDED(db.OpenOutsideDatabase(path)) || db.IsOpen())
                return 10;
            if (prompts.Shown().size() != 1 || prompts.Shown()[0].text != kValueTooLongText)
                return 11;
            return 0;
        });
        EXPECT_EQ(tovtest::WaitChild(child), 0);
    }
}

// A link's text of megabytes in a file from outside refuses the file, with the
// words of a text beyond the bound, once, before anything of it can be merged.
TEST_F(ItemDatabaseTest, AHugeLinkTextInAFileFromOutsideRefusesTheFile) {
    for (const char* column : {"TXT", "Notes"}) {
        SCOPED_TRACE(column);
        const std::string path = Root() + "/link-" + column + ".mdb";
        MakeItems(3, path);
        tovtest::ExecAsAnotherTool(path, StrFormat("UPDATE tblDESCR SET %s = printf('%%.*c', 10000000, 't') "
                                                   "WHERE rowid = (SELECT max(rowid) FROM tblDESCR);",
                                                   column));
        CItemDatabase db;
        ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        EXPECT_EQ(db.OpenOutsideDatabase(path), DB_E_DATAOVERFLOW);
        EXPECT_FALSE(db.IsOpen());
        const auto shown = prompts.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, kValueTooLongText);
    }
}

// A file whose header and schema are whole but whose rows are overwritten is said
// to be damaged, in words and once, and nothing of it stays open.
TEST_F(ItemDatabaseTest, AFileWithDamagedRowsIsRefusedWithOneBoxThatSaysItIsDamaged) {
    const std::string path = Root() + "/damaged.mdb";
    MakeItems(200, path);
    tovtest::DamageDataPages(path);
    CItemDatabase db;
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FAILED(db.OpenOutsideDatabase(path)));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(db.IsOpen());
    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(kFileDamagedText), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].Icon(), static_cast<UINT>(MB_ICONERROR));
}

// An import's source that is no item database is refused at once with one message
// that says what is wrong with it; no file dialog follows, nothing stays open, and
// the file is left as it was (it is only read).
TEST_F(ItemDatabaseTest, AFileFromOutsideThatIsNoItemDatabaseIsRefusedOnceWithItsReason) {
    const std::string text = Root() + "/notes.mdb";
    tovtest::WriteFile(text, "These are notes, not a database.\n");
    const std::string empty = Root() + "/empty.mdb";
    tovtest::WriteFile(empty, "");
    const std::string protocol = Root() + "/protocol.mdb";
    tovtest::MakeDatabase(protocol, tovtest::DatabaseKind::Protocol);
    const std::string old = Root() + "/old.mdb";
    MakeItems(1, old);
    tovtest::ExecOnDatabase(old, "UPDATE tblRevisionHistory SET Rev_ver = '3.0';");
    struct Case {
        std::string path;
        std::string message;   // its start
    } const cases[] = {
        {text, "The file '" + text + "' cannot be read as a Tovric item database.\n"},
        {empty, "The file '" + empty + "' cannot be read as a Tovric item database.\n"},
        {Root() + "/missing.mdb", "The file '" + Root() + "/missing.mdb' cannot be read as a Tovric item database.\n"},
        {protocol, "I was unable to open the Item table in the requested database file."},
        {old, "Wrong item database version in file: " + old + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string before = tovtest::ReadFile(c.path);
        CItemDatabase db;
        ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        EXPECT_TRUE(FAILED(db.OpenOutsideDatabase(c.path)));
        EXPECT_FALSE(db.IsOpen());
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text.substr(0, c.message.size()), c.message);
        EXPECT_EQ(tovtest::ReadFile(c.path), before);
    }
}

}  // namespace
