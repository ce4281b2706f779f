// Items: the map's ownership, adding, changing and deleting items in the file and
// in memory.
#include "store/item/tests/ItemTestSupport.h"

#include "platform/base/Strings.h"
#include "platform/data/DatabaseFile.h"
#include "store/item/ItemNameClaim.h"

#include <sqlite3.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

using itemtest::ItemStoreTest;
using tovtest::ScriptedPrompter;

std::string Repeat(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

TEST(ItemMap, OwnsItsItemsAndKeepsOneObjectPerIdentifier) {
    CItemMap map;
    EXPECT_EQ(map.GetHashTableSize(), 257u);
    CItem item;
    EXPECT_EQ(item.m_Relevance, 5.0f);
    item.m_IID = 7;
    item.m_ItemName = "Arnica";
    item.m_bMarked = true;
    ASSERT_EQ(map.AddNewItem(item), S_OK);
    CItem* held = map.FindItem(7);
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, &item) << "a copy";
    EXPECT_TRUE(held->m_bMarked) << "assignment copies the flags too";

    item.m_ItemName = "Arnica montana";
    ASSERT_EQ(map.AddNewItem(item), S_OK);
    EXPECT_EQ(map.FindItem(7), held) << "the same object takes the new values";
    EXPECT_EQ(held->m_ItemName, "Arnica montana");
    EXPECT_EQ(map.GetCount(), 1);

    EXPECT_EQ(map.DeleteItem(8), E_FAIL);
    EXPECT_EQ(map.DeleteItem(7), S_OK);
    EXPECT_EQ(map.FindItem(7), nullptr);
    EXPECT_EQ(map.DeleteItem(7), E_FAIL);

    item.m_IID = 9;
    map.AddNewItem(item);   // left for the destructor to free
}

// However many items there are, a bucket holds about one: the map grows with them.
TEST(ItemMap, GrowsWithItsItemsAndFindsEveryOne) {
    CItemMap map;
    CItem item;
    for (long iid = 1; iid <= 20000; ++iid) {
        item.m_IID = iid * 3;
        ASSERT_EQ(map.AddNewItem(item), S_OK);
    }
    EXPECT_EQ(map.GetCount(), 20000);
    EXPECT_GE(map.GetHashTableSize(), 20000u);
    for (long iid = 1; iid <= 20000; ++iid)
        ASSERT_NE(map.FindItem(iid * 3), nullptr) << iid;
    EXPECT_EQ(map.FindItem(2), nullptr);
    EXPECT_EQ(map.DeleteItem(3), S_OK);
    EXPECT_EQ(map.FindItem(3), nullptr);
    EXPECT_EQ(map.GetCount(), 19999);
}

class ItemWriteTest : public ItemStoreTest {
protected:
    void SetUp() override {
        ItemStoreTest::SetUp();
        MakeItems(20);
        ASSERT_EQ(OpenQuietly(m_db), S_OK);
    }
    CItemDatabase m_db;
};

TEST_F(ItemWriteTest, NewItemWithIdentifierZeroGetsANewOne) {
    CItem item;
    item.m_ItemName = "  Calendula officinalis ";
    item.m_Notes = "{\\rtf1 wounds}";
    item.m_Relevance = 4.25f;
    ASSERT_EQ(m_db.AddNewItem(&item), 1);
    EXPECT_EQ(item.m_IID, 21);
    EXPECT_EQ(item.m_ItemName, "Calendula officinalis") << "trimmed in the caller's object too";
    CItem* kept = m_db.FindItem(21);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &item);
    EXPECT_EQ(m_db.m_ItemList.GetTail(), kept) << "added at the end of the list";
    EXPECT_EQ(Query("SELECT ItemName || '|' || Notes || '|' || Relevance FROM tblITEM WHERE IID = 21"),
              "Calendula officinalis|{\\rtf1 wounds}|4.25");

    // A given identifier is kept, as the merge needs.
    CItem merged;
    merged.m_IID = 500;
    merged.m_ItemName = "Thuja";
    ASSERT_EQ(m_db.AddNewItem(&merged), 1);
    EXPECT_EQ(merged.m_IID, 500);
    EXPECT_NE(m_db.FindItem(500), nullptr);
}

TEST_F(ItemWriteTest, TextsAreCutToTheirWidthsInCharacters) {
    CItem item;
    item.m_ItemName = Repeat("\xC3\x84", 60);   // 60 two-byte characters
    item.m_AlternateName = Repeat("b", 51);
    item.m_AudioRef = Repeat("c", 300);
    item.m_References = Repeat("d", 256);
    item.m_HelpURL = Repeat("e", 1100);
    item.m_Notes = Repeat("f", 13000);
    ASSERT_EQ(m_db.AddNewItem(&item), 1);
    const std::string where = " FROM tblITEM WHERE IID = " + std::to_string(item.m_IID);
    EXPECT_EQ(Query("SELECT ItemName" + where), Repeat("\xC3\x84", 50));
    EXPECT_EQ(Query("SELECT length(AlternateName) || ' ' || length(AudioRef) || ' ' || length(\"References\")"
                    " || ' ' || length(HelpURL) || ' ' || length(Notes)" + where),
              "50 255 255 1023 12286");
    EXPECT_EQ(m_db.FindItem(item.m_IID)->m_ItemName, Repeat("\xC3\x84", 50)) << "memory holds what was stored";
    EXPECT_EQ(item.m_ItemName, Repeat("\xC3\x84", 60)) << "the caller's name is only trimmed";
}

TEST_F(ItemWriteTest, OverLongTextsOfAnotherToolLoadCutToTheirWidthsAndSaveSo) {
    using tovtest::MixedText;
    struct Case { const char* column; std::size_t width; std::string CItem::*field; } const cases[] = {
        {"ItemName", 50, &CItem::m_ItemName},     {"AlternateName", 50, &CItem::m_AlternateName},
        {"Notes", 12286, &CItem::m_Notes},        {"HelpURL", 1023, &CItem::m_HelpURL},
        {"AudioRef", 255, &CItem::m_AudioRef},    {"\"References\"", 255, &CItem::m_References},
    };
    std::string set;
    for (const Case& c : cases)
        set += std::string(set.empty() ? "" : ", ") + c.column + " = '" + MixedText(c.width + 10) + "'";
    tovtest::ExecAsAnotherTool(AppFile("item.mdb"), "UPDATE tblITEM SET " + set + " WHERE IID = 4;");

    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    const CItem loaded = *db.FindItem(4);
    for (const Case& c : cases)
        EXPECT_TRUE(loaded.*c.field == MixedText(c.width))
            << c.column << ": its first characters, not " << (loaded.*c.field).size() << " bytes";

    // Saved unchanged, the item keeps what it loaded.
    ASSERT_EQ(db.UpdateItem(4, loaded.m_ItemName, loaded.m_Notes, loaded.m_AlternateName, loaded.m_Relevance,
                            loaded.m_References, loaded.m_HelpURL, loaded.m_AudioRef),
              S_OK);
    for (const Case& c : cases) {
        const std::string stored = Query(std::string("SELECT ") + c.column + " FROM tblITEM WHERE IID = 4");
        EXPECT_TRUE(stored == MixedText(c.width)) << c.column << ": " << stored.size() << " bytes stored";
    }
}

TEST_F(ItemWriteTest, DuplicateNameInAnyLetterCaseIsRefusedSilently) {
    const std::string existing = Trim(itemfixture::GeneratedItemName(3));
    CItem item;
    item.m_ItemName = ToUpper(existing);
    ScriptedPrompter prompts;
    EXPECT_EQ(m_db.AddNewItem(&item), DB_E_INTEGRITYVIOLATION);
    EXPECT_EQ(item.m_IID, 0);
    EXPECT_EQ(m_db.GetItemCount(), 20);
    EXPECT_EQ(m_db.m_ItemList.GetCount(), 20);

    CItem taken;
    taken.m_IID = 3;
    taken.m_ItemName = "Another name";
    EXPECT_EQ(m_db.AddNewItem(&taken), DB_E_INTEGRITYVIOLATION) << "an identifier in use";
    EXPECT_EQ(m_db.FindItem(3)->m_ItemName, existing);
    EXPECT_TRUE(prompts.Shown().empty());

    CItemDatabase closed;
    EXPECT_EQ(closed.AddNewItem(&item), E_FAIL);
    EXPECT_EQ(m_db.AddNewItem(nullptr), E_INVALIDARG);
}

// The shipped schema's index compares ASCII letters only; the writers refuse the
// other case twins themselves. A file made when the schema still declared the
// program's own collation (NOCASEU) on its columns, and one made by another tool
// that declares no collation at all, must work alike.
TEST_F(ItemWriteTest, NamesTakenInAnotherLetterCaseBeyondAsciiAreDuplicates) {
    const auto madeWith = [this](const std::vector<std::pair<std::string, std::string>>& changes,
                                 const std::string& itemName, const std::string& name) {
        std::string schema = tovtest::ReadFile(tovtest::SchemaPath(tovtest::DatabaseKind::Item));
        for (const auto& [from, to] : changes)
            for (std::size_t at = schema.find(from); at != std::string::npos; at = schema.find(from, at + to.size()))
                schema.replace(at, from.size(), to);
        EXPECT_NE(schema.find("ItemName      " + itemName + " CHECK"), std::string::npos) << name;
        const std::string path = Root() + "/" + name + ".mdb";
        EXPECT_EQ(CreateDatabaseFromSchema(path, schema), S_OK) << name;
        return path;
    };
    CItemDatabase olderDb;
    ASSERT_EQ(OpenQuietly(olderDb, madeWith({{"COLLATE NOCASE ", ""}, {"TEXT ", "TEXT COLLATE NOCASEU "}},
                                            "TEXT COLLATE NOCASEU", "older")),
              DB_S_ENDOFROWSET);
    CItemDatabase plainDb;
    ASSERT_EQ(OpenQuietly(plainDb, madeWith({{"COLLATE NOCASE ", ""}}, "TEXT", "plain")), DB_S_ENDOFROWSET);

    for (CItemDatabase* db : {&m_db, &olderDb, &plainDb}) {
        SCOPED_TRACE(db == &m_db ? "shipped schema" : db == &olderDb ? "older schema" : "no collation declared");
        CItem first;
        first.m_ItemName = "äpfel";
        ASSERT_EQ(db->AddNewItem(&first), 1);
        const int count = db->GetItemCount();
        struct Case {
            const char* name;
            HRESULT added;
        } const cases[] = {
            {"Äpfel", DB_E_INTEGRITYVIOLATION},
            {"ÄPFEL", DB_E_INTEGRITYVIOLATION},
            {"  äPFEL ", DB_E_INTEGRITYVIOLATION},   // trimmed first
            {"Apfel", 1},                            // another letter, not another case
            {"APFEL", DB_E_INTEGRITYVIOLATION},
            {"ΣΟΦΙΑ", 1},
            {"σοφια", DB_E_INTEGRITYVIOLATION},
            {"Zeta Probe", 1},
            {"ZETA PROBE", DB_E_INTEGRITYVIOLATION},
            {"zeta probe", DB_E_INTEGRITYVIOLATION},
            // Accents precomposed or as combining marks are one name, and so are the
            // characters that stand for another alone (the Kelvin sign for K).
            {"Caf\xC3\xA9", 1},
            {"CAFE\xCC\x81", DB_E_INTEGRITYVIOLATION},
            {"cafe", 1},
            {"\xC3\x89mile", 1},
            {"e\xCC\x81MILE", DB_E_INTEGRITYVIOLATION},
            {"Kali", 1},
            {"\xE2\x84\xAA" "ALI", DB_E_INTEGRITYVIOLATION},
        };
        for (const Case& c : cases) {
            ScriptedPrompter prompts;
            CItem item;
            item.m_ItemName = c.name;
            EXPECT_EQ(db->AddNewItem(&item), c.added) << c.name;
            EXPECT_EQ(item.m_IID != 0, c.added == 1) << c.name;
            EXPECT_TRUE(prompts.Shown().empty()) << c.name;
        }
        EXPECT_EQ(db->GetItemCount(), count + 7);

        // A rename onto another item's name is refused and shown, as the index's
        // refusal is; an item may take its own name in another case.
        const long apfel = db->m_ItemList.GetIIDFromName("Apfel");
        {
            ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "UNIQUE constraint failed: tblITEM.ItemName");
            EXPECT_EQ(db->UpdateItem(apfel, "ÄPFEL", "changed", "", 1.0f, "", "", ""), DB_E_INTEGRITYVIOLATION);
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_EQ(prompts.Shown()[0].caption, "OLE DB Error Message");
        }
        EXPECT_EQ(db->FindItem(apfel)->m_ItemName, "Apfel");
        EXPECT_NE(db->FindItem(apfel)->m_Notes, "changed");
        ScriptedPrompter quiet;
        EXPECT_EQ(db->UpdateItem(first.m_IID, "ÄPFEL", "", "", 1.0f, "", "", ""), S_OK);
        EXPECT_EQ(db->FindItem(first.m_IID)->m_ItemName, "ÄPFEL");
    }
    EXPECT_EQ(Query("SELECT group_concat(ItemName, ',') FROM tblITEM WHERE IID > 20"), "ÄPFEL,Apfel,ΣΟΦΙΑ,Zeta Probe,Café,cafe,Émile,Kali");
}

// Finding an item by its name reads a few rows of the file however many names
// share its letters (for a Greek or Cyrillic catalogue every letter is beyond
// ASCII), and finds every twin whoever wrote it: this program, which stores the
// name's key beside it, or another program or the sqlite3 tool, which knows
// nothing of the key, writes names without it, renames items under it and keeps
// blanks around a name. A key that another program's rename left stale never
// finds the old name.
TEST_F(ItemWriteTest, ANameIsFoundInAFewRowsAndEveryTwinWhoeverWroteIt) {
    // The rows of the file one look-up reads, counted in the steps of SQLite's
    // machine; and whether it found an item, which.
    const auto lookUp = [this](const std::string& name, long& found) {
        CSession session;
        EXPECT_EQ(session.Open(m_db.m_dataSource), S_OK);
        int steps = 0;
        sqlite3* handle = m_db.m_dataSource.Connection()->Handle();
        sqlite3_progress_handler(handle, 1, [](void* count) { return ++*static_cast<int*>(count), 0; }, &steps);
        std::string held;
        found = 0;
        const HRESULT hr = FindItemNamed(session, name, 0, found, held);
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << name;
        return steps;
    };
    // `count` names that begin with the same accented word, written by another
    // program, then keyed as this program keys a file it opens.
    const auto addNames = [this](int from, int count) {
        Exec(StrFormat("WITH RECURSIVE n(i) AS (SELECT %d UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
                       "INSERT INTO tblITEM (IID, ItemName) SELECT 1000 + i, 'Ärgernis ' || i FROM n;",
                       from, from + count - 1));
        ASSERT_EQ(KeyItemNames(m_db.m_dataSource), S_OK);
    };
    addNames(1, 300);
    long found = 0;
    const int fewSharing = lookUp("ärgernis 150", found);
    EXPECT_EQ(found, 1150);
    addNames(301, 2700);
    const int manySharing = lookUp("\xC3\xA4RGERNIS 150", found);
    EXPECT_EQ(found, 1150);
    EXPECT_LT(manySharing, fewSharing + fewSharing / 2) << "ten times the names sharing the letters: " << fewSharing
                                                        << " steps, then " << manySharing;
    lookUp("Ärgernis 3001", found);
    EXPECT_EQ(found, 0);

    CItem apfel;
    apfel.m_ItemName = "\xC3\x84pfel";   // Äpfel, keyed by this program
    ASSERT_EQ(m_db.AddNewItem(&apfel), 1);
    CItem sofia;
    sofia.m_ItemName = "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91";   // ΣΟΦΙΑ
    ASSERT_EQ(m_db.AddNewItem(&sofia), 1);
    // Another program's rows, without keys: a new item with its accents as
    // combining marks, one with blanks around its name, and a rename.
    Exec("INSERT INTO tblITEM (IID, ItemName) VALUES (5001, 'E\xCC\x81" "chinace\xCC\x81" "e'), "
         "(5002, '  \xC3\x96lbaum ');"
         "UPDATE tblITEM SET ItemName = 'Birne' WHERE IID = " + std::to_string(apfel.m_IID) + ";");
    struct Case {
        const char* name;
        long found;
    } const cases[] = {
        {"\xC3\xA4PFEL", 0},                                      // renamed by another program
        {"birne", apfel.m_IID},
        {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", sofia.m_IID},    // σοφια
        {"\xC3\xA9" "chinac\xC3\xA9" "e", 5001},                 // échinacée, precomposed
        {"\xC3\x89" "CHINAC\xC3\x89" "E", 5001},
        {"\xC3\xB6LBAUM", 5002},
        {"O\xCC\x88lbaum", 5002},                               // Ö as O and a combining mark
    };
    const std::string written = "(5001, 5002, " + std::to_string(apfel.m_IID) + ")";
    for (int keyed = 0; keyed < 2; ++keyed) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keyed ? ", keyed" : ", as another program left it"));
            // Each writer's claim keys what it finds unkeyed: the rows are left
            // as another program writes them again first.
            if (keyed == 0)
                Exec("UPDATE tblITEM SET KeyedName = NULL WHERE IID IN " + written + ";");
            lookUp(c.name, found);
            EXPECT_EQ(found, c.found);
            // A new item of that name is refused.
            CItem twin;
            twin.m_ItemName = c.name;
            ScriptedPrompter quiet;
            EXPECT_EQ(m_db.AddNewItem(&twin), c.found != 0 ? DB_E_INTEGRITYVIOLATION : 1);
            if (twin.m_IID != 0)
                Exec("DELETE FROM tblITEM WHERE IID = " + std::to_string(twin.m_IID) + ";");
        }
        ASSERT_EQ(KeyItemNames(m_db.m_dataSource), S_OK);
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM WHERE KeyedName IS NOT typeof(NameKey) || hex(NameKey) || "
                    "ItemName COLLATE BINARY"),
              "0");
}

// A file from before the name keys, or one a tool rebuilt without them, gets them
// when this program opens it to write to it: the two columns and their indexes,
// and every name keyed. A file opened only to be read stays as it is, and its
// names are found all the same.
TEST_F(ItemWriteTest, AFileWithoutNameKeysGetsThemWhenOpenedToBeWritten) {
    const std::string path = Root() + "/older.mdb";
    itemfixture::ItemFixtureOptions options;
    options.items = 20;
    ASSERT_EQ(itemfixture::MakeItemDatabase(path, options), S_OK);
    tovtest::ExecOnDatabase(path, "DROP INDEX tblITEM_NameKey; DROP INDEX tblITEM_Unkeyed;"
                                  "ALTER TABLE tblITEM DROP COLUMN NameKey; ALTER TABLE tblITEM DROP COLUMN KeyedName;"
                                  "INSERT INTO tblITEM (IID, ItemName) VALUES (40, '\xC3\x84pfel');");
    const std::string keyParts = "SELECT (SELECT count(*) FROM pragma_table_info('tblITEM') WHERE name IN "
                                 "('NameKey', 'KeyedName')) || ' ' || (SELECT count(*) FROM sqlite_master WHERE "
                                 "name IN ('tblITEM_NameKey', 'tblITEM_Unkeyed'))";
    const auto find = [](const CItemDatabase& db, const std::string& name) {
        CSession session;
        long holder = 0;
        std::string held;
        EXPECT_EQ(session.Open(db.m_dataSource), S_OK);
        EXPECT_EQ(FindItemNamed(session, name, 0, holder, held), S_OK) << name;
        return holder;
    };
    {
        CItemDatabase reader;
        ScriptedPrompter quiet;
        ASSERT_EQ(reader.OpenOutsideDatabase(path), S_OK);
        EXPECT_EQ(find(reader, "\xC3\xA4PFEL"), 40);
        EXPECT_EQ(find(reader, ToUpper(Trim(itemfixture::GeneratedItemName(7)))), 7);
    }
    EXPECT_EQ(tovtest::QueryScalar(path, keyParts), "0 0") << "a file only read stays as it was";

    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db, path), S_OK);
    EXPECT_EQ(tovtest::QueryScalar(path, keyParts), "2 2");
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT count(*) FROM tblITEM WHERE KeyedName IS NOT typeof(NameKey) || "
                                         "hex(NameKey) || ItemName COLLATE BINARY"),
              "0");
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT NameKey FROM tblITEM WHERE IID = 40"), "\xC3\xA4pfel");
    EXPECT_EQ(tovtest::QueryScalar(path, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(find(db, "A\xCC\x88PFEL"), 40);
    CItem twin;
    twin.m_ItemName = "\xC3\xA4pfel";
    EXPECT_EQ(db.AddNewItem(&twin), DB_E_INTEGRITYVIOLATION);
}

// A file keyed before its keys were sealed to their names (KeyedName the bare
// name, the partial index of that condition) gets the seals and the index of this
// program when it is opened to be written, and every twin is found as before.
TEST_F(ItemStoreTest, AFileKeyedBeforeTheSealsGetsThemWhenOpenedToBeWritten) {
    MakeItems(20);
    Exec("INSERT INTO tblITEM (IID, ItemName) VALUES (40, '\xC3\x84pfel');");
    {
        CItemDatabase keyed;
        ASSERT_EQ(OpenQuietly(keyed), S_OK);
    }
    Exec("DROP INDEX tblITEM_Unkeyed; UPDATE tblITEM SET KeyedName = ItemName;"
         "CREATE INDEX tblITEM_Unkeyed ON tblITEM (IID) WHERE KeyedName IS NOT ItemName COLLATE BINARY;");
    const std::string broken = "SELECT count(*) FROM tblITEM WHERE KeyedName IS NOT typeof(NameKey) || "
                               "hex(NameKey) || ItemName COLLATE BINARY";
    ASSERT_EQ(Query(broken), "21");
    CItemDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);
    EXPECT_EQ(Query(broken), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM sqlite_master WHERE name = 'tblITEM_Unkeyed' AND sql LIKE "
                    "'%KeyedName IS NOT typeof(NameKey) || hex(NameKey) || ItemName COLLATE BINARY'"),
              "1");
    EXPECT_EQ(Query("SELECT KeyedName FROM tblITEM WHERE IID = 40"), "textC3A47066656C\xC3\x84pfel");
    EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
    CItem twin;
    twin.m_ItemName = "A\xCC\x88PFEL";
    ScriptedPrompter quiet;
    EXPECT_EQ(db.AddNewItem(&twin), DB_E_INTEGRITYVIOLATION);
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM"), "21");
}

// Name keys another program wrote over this program's while the file is open,
// the rule row still naming this program's rule: a new item of a name the file
// holds is refused as that item's twin, and not stored, whatever the false key
// (a number, a BLOB, a text of another folding, the key of another item); the
// twin's key is made again from its name. Names of ASCII letters, of other
// letters (in either form of their accents), and one stored with a blank after it.
TEST_F(ItemWriteTest, ANewItemIsRefusedAsTheTwinOfANameWhoseKeyAnotherProgramMadeFalse) {
    const std::string blank = itemfixture::GeneratedItemName(10);
    ASSERT_EQ(blank.back(), ' ');
    Exec("INSERT INTO tblITEM (IID, ItemName) VALUES (40, 'Apple'), (41, '\xC3\x84pfel');");
    ASSERT_EQ(KeyItemNames(m_db.m_dataSource), S_OK);
    struct Case {
        const char* name;
        const char* sql;
    } const cases[] = {
        {"integer keys", "UPDATE tblITEM SET NameKey = IID;"},
        {"BLOB keys", "UPDATE tblITEM SET NameKey = CAST(NameKey AS BLOB);"},
        {"keys of other text", "UPDATE tblITEM SET NameKey = upper(ItemName) || '#';"},
        {"each item keyed as the other", "UPDATE tblITEM SET NameKey = CASE IID WHEN 40 THEN '\xC3\xA4pfel' "
                                         "WHEN 41 THEN 'apple' ELSE NameKey END;"},
        // A C program that binds its text with the terminator counted.
        {"keys with their terminator", "UPDATE tblITEM SET NameKey = CAST(CAST(NameKey AS BLOB) || x'00' AS TEXT);"},
    };
    const std::string twins[] = {"APPLE", "\xC3\xA4PFEL", "A\xCC\x88pfel", Trim(blank)};
    for (const Case& c : cases) {
        for (const std::string& twin : twins) {
            SCOPED_TRACE(std::string(c.name) + ": " + twin);
            Exec(c.sql);
            const std::string count = Query("SELECT count(*) FROM tblITEM");
            CItem item;
            item.m_ItemName = twin;
            ScriptedPrompter quiet;
            EXPECT_EQ(m_db.AddNewItem(&item), DB_E_INTEGRITYVIOLATION);
            EXPECT_EQ(Query("SELECT count(*) FROM tblITEM"), count) << "nothing stored";
            EXPECT_EQ(Query("SELECT count(*) FROM tblITEM WHERE typeof(NameKey) <> 'text' OR NameKey LIKE '%#' "
                            "OR hex(NameKey) LIKE '%00'"),
                      "0")
                << "every false key made again";
            EXPECT_EQ(Query("SELECT NameKey FROM tblITEM WHERE IID = 41"), "\xC3\xA4pfel");
            EXPECT_EQ(Query("SELECT NameKey FROM tblITEM WHERE IID = 40"), "apple");
        }
    }
}

// A claim after another program committed reads a few rows of the file however
// many items it holds: the rows of its name's key, and those whose seal another
// program broke; never every key or name of the file again.
TEST_F(ItemWriteTest, AClaimAfterAnotherProgramCommittedReadsAFewRowsHoweverManyItemsTheFileHolds) {
    // The steps of SQLite's machine a new item takes, after another program's commit.
    int round = 0;
    const auto claim = [&] {
        Exec(StrFormat("UPDATE tblITEM SET Notes = 'edited %d' WHERE IID = 1;", ++round));
        int steps = 0;
        sqlite3* handle = m_db.m_dataSource.Connection()->Handle();
        sqlite3_progress_handler(handle, 1, [](void* count) { return ++*static_cast<int*>(count), 0; }, &steps);
        CItem item;
        item.m_ItemName = StrFormat("Claimed %d", round);
        EXPECT_EQ(m_db.AddNewItem(&item), 1);
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        return steps;
    };
    claim();   // the first claim of the connection reads the file's schema
    const int few = claim();
    Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
         "INSERT INTO tblITEM (IID, ItemName) SELECT 1000 + i, '\xC3\x84rgernis ' || i FROM n;");
    ASSERT_EQ(KeyItemNames(m_db.m_dataSource), S_OK);
    const int many = claim();
    EXPECT_LT(many, few + few / 2) << "a hundred and fifty times the items: " << few << " steps, then " << many;
}

// The same inside a transaction the caller runs, which the claim joins: the false
// keys are made true in that transaction, and when the caller takes it back they
// are false again, and found so by the next claim.
TEST_F(ItemWriteTest, FalseKeysMadeTrueInATransactionTakenBackAreFoundFalseAgain) {
    Exec("INSERT INTO tblITEM (IID, ItemName) VALUES (40, 'Apple');");
    ASSERT_EQ(KeyItemNames(m_db.m_dataSource), S_OK);
    Exec("UPDATE tblITEM SET NameKey = IID;");
    for (const bool callersTransaction : {true, false}) {
        SCOPED_TRACE(callersTransaction ? "in the caller's transaction, taken back" : "on its own");
        CSession session;
        ASSERT_EQ(session.Open(m_db.m_dataSource), S_OK);
        if (callersTransaction) {
            ASSERT_EQ(session.StartTransaction(), S_OK);
        }
        CItem twin;
        twin.m_ItemName = "apple";
        ScriptedPrompter quiet;
        EXPECT_EQ(m_db.AddNewItem(&twin), DB_E_INTEGRITYVIOLATION);
        if (callersTransaction) {
            ASSERT_EQ(session.Abort(), S_OK);
        }
        EXPECT_EQ(Query("SELECT NameKey FROM tblITEM WHERE IID = 40"), callersTransaction ? "40" : "apple");
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM"), "21");
}

// A file whose rule table is a view, or refuses the rule's row, cannot record
// which rule made its keys: it is said in words when the file opens, and its keys
// are made all the same (not taken back with the refused record), so that a twin
// of a name whose key another program made false is refused.
TEST_F(ItemStoreTest, AFileThatCannotRecordItsKeyRuleIsSaidInWordsAndKeyedAllTheSame) {
    struct Case {
        const char* name;
        const char* sql;
    } const cases[] = {
        {"the rule table a view", "DROP TABLE tblNameKeyRule; CREATE VIEW tblNameKeyRule AS SELECT 'none' AS Rule;"},
        {"the rule's row refused",
         "UPDATE tblNameKeyRule SET Rule = 'another rule';"
         "CREATE TRIGGER no_rule BEFORE INSERT ON tblNameKeyRule BEGIN SELECT RAISE(ABORT, 'no rule here'); END;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(AppFile("item.mdb"));
        MakeItems(20);
        Exec("INSERT INTO tblITEM (IID, ItemName) VALUES (40, 'Apple');");
        {
            CItemDatabase keyed;
            ASSERT_EQ(OpenQuietly(keyed), S_OK);
        }
        Exec(std::string(c.sql) + "UPDATE tblITEM SET NameKey = IID;");
        for (int open = 0; open < 2; ++open) {
            CItemDatabase db;
            {
                ScriptedPrompter prompts;
                prompts.ExpectMessageBox(IDOK, "tblNameKeyRule");
                ASSERT_EQ(db.OpenDatabase(AppFile("item.mdb")), S_OK);
                ASSERT_EQ(prompts.Shown().size(), 1u);
                EXPECT_EQ(prompts.Shown().front().Icon(), MB_ICONWARNING) << prompts.Shown().front().text;
            }
            EXPECT_EQ(Query("SELECT NameKey FROM tblITEM WHERE IID = 40"), "apple") << "the keys stay made";
            CItem twin;
            twin.m_ItemName = "apple";
            ScriptedPrompter quiet;
            EXPECT_EQ(db.AddNewItem(&twin), DB_E_INTEGRITYVIOLATION);
            EXPECT_EQ(Query("SELECT count(*) FROM tblITEM"), "21");
        }
    }
}

TEST_F(ItemWriteTest, UpdateStoresOutsideTextUnchangedAndThenMemory) {
    CItem* item = m_db.FindItem(4);
    const char* names[] = {"O'Brien's \"drops\"", "x'); DROP TABLE tblITEM;--", "It''s"};
    for (const char* name : names) {
        ASSERT_EQ(m_db.UpdateItem(4, name, "notes 'n'", "alt", 3.75f, "refs", "help", "audio"), S_OK) << name;
        EXPECT_EQ(Query("SELECT ItemName FROM tblITEM WHERE IID = 4"), name);
        EXPECT_EQ(item->m_ItemName, name);
    }
    EXPECT_EQ(Query("SELECT Notes || '|' || AlternateName || '|' || Relevance || '|' || \"References\" || '|' ||"
                    " HelpURL || '|' || AudioRef FROM tblITEM WHERE IID = 4"),
              "notes 'n'|alt|3.75|refs|help|audio");
    EXPECT_EQ(item->m_Relevance, 3.75f);
    EXPECT_EQ(item->m_References, "refs");
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM"), "20");
}

TEST_F(ItemWriteTest, RefusedUpdateShowsWhyAndLeavesMemoryAsTheFile) {
    CItem* item = m_db.FindItem(4);
    const std::string before = item->m_ItemName;
    struct Case {
        std::string name;
        HRESULT expected;
    } const cases[] = {
        {Repeat("n", 51), DB_E_DATAOVERFLOW},
        {ToLower(Trim(itemfixture::GeneratedItemName(5))), DB_E_INTEGRITYVIOLATION},
    };
    for (const Case& c : cases) {
        ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        EXPECT_EQ(m_db.UpdateItem(4, c.name, "changed", "", 1.0f, "", "", ""), c.expected);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].caption, "OLE DB Error Message");
        EXPECT_EQ(item->m_ItemName, before);
        EXPECT_NE(item->m_Notes, "changed");
    }

    // A row that is nowhere changes nothing and is no failure.
    ScriptedPrompter quiet;
    EXPECT_EQ(m_db.UpdateItem(999, "Ghost", "", "", 1.0f, "", "", ""), S_OK);
    EXPECT_EQ(m_db.FindItem(999), nullptr);
    CItemDatabase closed;
    EXPECT_EQ(closed.UpdateItem(4, "x", "", "", 1.0f, "", "", ""), E_FAIL);
}

TEST_F(ItemWriteTest, DeleteTakesTheItemOutOfMemoryOnly) {
    CItem* doomed = m_db.FindItem(6);
    m_db.DeleteItem(6);
    EXPECT_EQ(m_db.FindItem(6), nullptr);
    EXPECT_EQ(m_db.m_ItemList.GetCount(), 19);
    EXPECT_EQ(m_db.m_ItemList.Find(doomed), nullptr);
    EXPECT_EQ(m_db.m_ItemList.GetItemFromId(6), nullptr);
    EXPECT_EQ(Query("SELECT count(*) FROM tblITEM WHERE IID = 6"), "1");

    m_db.DeleteItem(6);
    m_db.DeleteItem(4711);
    EXPECT_EQ(m_db.GetItemCount(), 19);
}

}  // namespace
