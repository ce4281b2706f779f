// A new row's key is its key column's: a table another tool rebuilt so that its
// key is no longer the rowid's alias is made so at the open, every row and all
// that hangs on the table kept, or refused in words with nothing changed; and every
// insert reads the new row's key back from its key column, refusing a row the table
// gives none.
#include "platform/data/KeyRemake.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/RowChange.h"
#include "platform/data/SchemaCheck.h"
#include "platform/data/tests/DataTestUtil.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using datatest::DataTest;
using datatest::TakeSingleRecord;

class KeyRemakeTest : public DataTest {
protected:
    std::string Value(const std::string& sql) { return Scalar(sql); }
    // Statements in a row, as another tool runs them.
    HRESULT Script(const std::string& sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(m_source.Connection()->Handle(), sql.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK)
            ADD_FAILURE() << (message ? message : "?") << " in " << sql;
        sqlite3_free(message);
        return rc == SQLITE_OK ? S_OK : E_FAIL;
    }
    bool RowidKey(const std::string& table, const std::string& key) {
        bool alias = false;
        EXPECT_EQ(IsRowidKey(m_session, table, key, alias), S_OK);
        return alias;
    }
    // Every row of tblParts, all columns, in key order.
    std::string Rows() {
        return Value("SELECT group_concat(r, ' | ') FROM (SELECT quote(PartID) || ',' || quote(Name) || ',' || "
                     "quote(Size) AS r FROM tblParts ORDER BY PartID IS NULL, PartID, Name)");
    }
};

// The shapes another tool leaves: a copy by CREATE TABLE ... AS SELECT with its
// rows written in reverse (no row's rowid is its key, one row without a key), a key
// declared DESC, a key of a table WITHOUT ROWID, a key among others in a table's
// PRIMARY KEY. Each is made anew with its key as the rowid's alias: the rows, the
// columns in their order, the checks, collations, indexes, triggers and the views
// naming the table stay; the keyless row gets a key above all others; a new row
// gets a key of its own.
TEST_F(KeyRemakeTest, ATableWhoseKeyIsNotTheRowidIsMadeSoKeepingEveryRowAndWhatHangsOnIt) {
    const auto rows = [](const std::string& table) {
        return "INSERT INTO " + table + " (PartID, Name, Size) VALUES (7, 'Seven', 70), (2, 'Two', 20), (5, 'Five', 50);";
    };
    const struct {
        const char* name;
        std::string make;
        bool keyless;   // the copy holds a row whose key is NULL
        bool checked;   // the table's CHECK on Size stays
    } cases[] = {
        {"a copy by CREATE TABLE AS SELECT",
         std::string("CREATE TABLE tblBefore (PartID INTEGER PRIMARY KEY, Name TEXT, Size INTEGER);") +
             rows("tblBefore") +
             "INSERT INTO tblBefore (PartID, Name, Size) VALUES (NULL, 'Keyless', 1);"
             "CREATE TABLE tblParts AS SELECT * FROM tblBefore ORDER BY PartID DESC;"
             "UPDATE tblParts SET PartID = NULL WHERE Name = 'Keyless'; DROP TABLE tblBefore;",
         true, false},
        {"a key declared DESC",
         std::string("CREATE TABLE tblParts (PartID INTEGER PRIMARY KEY DESC, Name TEXT COLLATE NOCASE NOT NULL, "
                     "Size INTEGER CHECK (Size < 1000));") +
             rows("tblParts"),
         false, true},
        {"a table WITHOUT ROWID",
         std::string("CREATE TABLE tblParts (PartID INT PRIMARY KEY, Name TEXT COLLATE NOCASE, "
                     "Size INTEGER DEFAULT 3 CHECK (Size < 1000)) WITHOUT ROWID;") +
             rows("tblParts"),
         false, true},
        {"a key among others in the primary key",
         std::string("CREATE TABLE \"tblParts\" ([PartID] INTEGER, \"Name\" TEXT COLLATE NOCASE /* , x */, "
                     "Size INTEGER, CHECK (Size < 1000), CONSTRAINT pk PRIMARY KEY (PartID, Name));") +
             rows("tblParts"),
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Script("DROP VIEW IF EXISTS vParts; DROP TABLE IF EXISTS tblParts; DROP TABLE IF EXISTS tblLog;"),
                  S_OK);
        ASSERT_EQ(Script(c.make), S_OK);
        ASSERT_EQ(Script("CREATE INDEX idxPartsName ON tblParts (Name);"
                       "CREATE TABLE tblLog (Note TEXT);"
                       "CREATE TRIGGER trgParts AFTER INSERT ON tblParts BEGIN "
                       "INSERT INTO tblLog (Note) VALUES (new.Name); END;"
                       // Named in other letters: the table's all the same.
                       "CREATE TRIGGER trgPartsDeleted AFTER DELETE ON TBLPARTS BEGIN "
                       "INSERT INTO tblLog (Note) VALUES ('gone ' || old.Name); END;"
                       "CREATE VIEW vParts AS SELECT Name FROM tblParts;"),
                  S_OK);
        ASSERT_FALSE(RowidKey("tblParts", "PartID"));
        const std::string before = Rows();
        const std::string columns = Value("SELECT group_concat(name) FROM pragma_table_info('tblParts')");

        std::string problem;
        std::vector<std::string> remade;
        ASSERT_EQ(RemakeKeyTables(m_session, {{"tblParts", "PartID"}}, problem, &remade), S_OK) << problem;
        EXPECT_EQ(remade, (std::vector<std::string>{"tblParts"}));
        EXPECT_TRUE(RowidKey("tblParts", "PartID"));
        EXPECT_EQ(Value("SELECT group_concat(name) FROM pragma_table_info('tblParts')"), columns);
        if (c.keyless) {
            EXPECT_EQ(Rows(), "2,'Two',20 | 5,'Five',50 | 7,'Seven',70 | 8,'Keyless',1");
        } else {
            EXPECT_EQ(Rows(), before);
            EXPECT_EQ(Rows(), "2,'Two',20 | 5,'Five',50 | 7,'Seven',70");
        }
        EXPECT_EQ(Value("SELECT count(*) FROM tblParts WHERE rowid <> PartID"), "0");
        EXPECT_EQ(Value("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type IN ('index', "
                        "'trigger', 'view') AND sql IS NOT NULL ORDER BY name)"),
                  "idxPartsName,trgParts,trgPartsDeleted,vParts");
        EXPECT_EQ(Value("SELECT count(*) FROM vParts"), c.keyless ? "4" : "3");
        if (c.checked) {
            EXPECT_TRUE(FAILED(Exec("INSERT INTO tblParts (Name, Size) VALUES ('Huge', 5000)")));
        }
        // The next row gets a key no other row holds, and the trigger still runs.
        ASSERT_EQ(Exec("INSERT INTO tblParts (Name, Size) VALUES ('New', 1)"), S_OK);
        EXPECT_EQ(Value("SELECT PartID FROM tblParts WHERE Name = 'New'"), c.keyless ? "9" : "8");
        EXPECT_EQ(Value("SELECT Note FROM tblLog"), "New");
        ASSERT_EQ(Exec("DELETE FROM tblParts WHERE Name = 'New'"), S_OK);
        EXPECT_EQ(Value("SELECT group_concat(Note, '; ') FROM tblLog"), "New; gone New");
        // Nothing to do the second time.
        ASSERT_EQ(RemakeKeyTables(m_session, {{"tblParts", "PartID"}}, problem, &remade), S_OK);
        EXPECT_TRUE(remade.empty());
    }
}

// A table of a file whose keys are never given again (AUTOINCREMENT): made anew,
// its key never gives a number again that the table held or the file's sequence
// of it gave, the row without a key and the next new rows included.
TEST_F(KeyRemakeTest, AKeyOnceGivenIsNeverGivenAgainInATableMadeAnewSo) {
    const struct {
        const char* name;
        const char* make;
        const char* keyless;   // the key the row without one gets
        const char* next;      // the key of a new row once the greatest was deleted
    } cases[] = {
        {"a copy, the file's sequence of the table left above its keys",
         "CREATE TABLE tblParts AS SELECT 7 AS PartID, 'Seven' AS Name UNION ALL SELECT 2, 'Two' UNION ALL "
         "SELECT NULL, 'Keyless';"
         "INSERT INTO sqlite_sequence (name, seq) VALUES ('TBLPARTS', 40);",
         "41", "42"},
        {"a key declared DESC",
         "CREATE TABLE tblParts (PartID INTEGER PRIMARY KEY DESC, Name TEXT);"
         "INSERT INTO tblParts VALUES (7, 'Seven'), (2, 'Two');",
         nullptr, "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Script("DROP TABLE IF EXISTS tblParts; DELETE FROM sqlite_sequence;"), S_OK);
        ASSERT_EQ(Script(c.make), S_OK);
        std::string problem;
        ASSERT_EQ(RemakeKeyTables(m_session, {{"tblParts", "PartID", true}}, problem), S_OK) << problem;
        EXPECT_TRUE(RowidKey("tblParts", "PartID"));
        EXPECT_NE(Value("SELECT sql FROM sqlite_master WHERE name = 'tblParts'").find("AUTOINCREMENT"),
                  std::string::npos);
        if (c.keyless) {
            EXPECT_EQ(Value("SELECT PartID FROM tblParts WHERE Name = 'Keyless'"), c.keyless);
        }
        // The greatest key freed is not given again.
        ASSERT_EQ(Exec("DELETE FROM tblParts WHERE PartID = (SELECT max(PartID) FROM tblParts)"), S_OK);
        ASSERT_EQ(Exec("INSERT INTO tblParts (Name) VALUES ('New')"), S_OK);
        EXPECT_EQ(Value("SELECT PartID FROM tblParts WHERE Name = 'New'"), c.next);
        EXPECT_EQ(Value("SELECT group_concat(name || ':' || seq) FROM sqlite_sequence WHERE name LIKE 'tblParts'"),
                  std::string("tblParts:") + c.next)
            << "one sequence of the table";
    }
}

// Keys the table cannot keep as they are: the table is refused, naming it and the
// key, and the file stays exactly as it was, the other table that needed the
// change included.
TEST_F(KeyRemakeTest, KeysThatCannotBeKeptRefuseTheFileInWordsAndChangeNothing) {
    const struct {
        const char* values;
        const char* problem;
    } cases[] = {
        {"(1, 'One'), (4, 'Four'), (4, 'Four again')", "More than one row of tblParts has the PartID 4"},
        {"(1, 'One'), ('A7', 'Text')", "tblParts has a row whose PartID is 'A7', which is not a whole number"},
        {"(1, 'One'), (2.5, 'Half')", "tblParts has a row whose PartID is 2.5, which is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        ASSERT_EQ(Script("DROP TABLE IF EXISTS tblParts; DROP TABLE IF EXISTS tblBins;"
                       "CREATE TABLE tblBins (BinID INTEGER PRIMARY KEY DESC, Name TEXT);"
                       "INSERT INTO tblBins VALUES (3, 'Bin');"
                       "CREATE TABLE tblParts (PartID NUMERIC, Name TEXT);"
                       "INSERT INTO tblParts (PartID, Name) VALUES " +
                       std::string(c.values)),
                  S_OK);
        const std::string schema = Value("SELECT group_concat(sql, ';') FROM sqlite_master");
        const std::string parts = Value("SELECT group_concat(quote(PartID) || Name) FROM tblParts");
        std::string problem;
        EXPECT_EQ(RemakeKeyTables(m_session, {{"tblBins", "BinID"}, {"tblParts", "PartID"}}, problem),
                  DB_E_SCHEMAVIOLATION);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(Value("SELECT group_concat(sql, ';') FROM sqlite_master"), schema);
        EXPECT_EQ(Value("SELECT group_concat(quote(PartID) || Name) FROM tblParts"), parts);
        EXPECT_FALSE(m_session.TransactionRuns());
        EXPECT_EQ(Value("PRAGMA foreign_keys"), "1") << "the connection's settings are put back";
    }
}

// A file that needs the change and cannot take it: said, with the table named, and
// nothing changed. Another program holding the file, writing or reading: the open
// waits for it no longer than the connection waits for any lock (here not at all).
TEST_F(KeyRemakeTest, AFileThatCannotBeWrittenSaysSoAndNamesTheTable) {
    ASSERT_EQ(Script("CREATE TABLE tblParts (PartID INTEGER PRIMARY KEY DESC, Name TEXT); "
                   "INSERT INTO tblParts VALUES (1, 'One');"),
              S_OK);
    m_session.Close();
    m_source.Close();
    enum class Other { None, Writing, Reading };
    const struct {
        const char* name;
        bool readOnly;
        Other other;
        HRESULT expected;
        const char* said;
    } cases[] = {
        {"a file this program may only read", true, Other::None, DB_E_ERRORSOCCURRED, "read-only"},
        {"another program writing", false, Other::Writing, DB_E_RESOURCELOCKED, "in use"},
        {"another program reading", false, Other::Reading, DB_E_RESOURCELOCKED, "in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDataSource holder;
        ASSERT_EQ(holder.OpenFromFile(m_path), S_OK);
        CSession holding;
        ASSERT_EQ(holding.Open(holder), S_OK);
        CCommand reading;
        if (c.other == Other::Writing) {
            ASSERT_EQ(holding.StartTransaction(), S_OK);
        } else if (c.other == Other::Reading) {
            ASSERT_EQ(reading.Open(holding, "SELECT Name FROM tblParts"), S_OK);
            ASSERT_EQ(reading.MoveFirst(), S_OK);
        }
        DataSourceOptions options;
        options.readOnly = c.readOnly;
        options.busyTimeoutMs = 0;
        CDataSource source;
        ASSERT_EQ(source.OpenFromFile(m_path, options), S_OK);
        CSession session;
        ASSERT_EQ(session.Open(source), S_OK);
        std::string problem;
        EXPECT_EQ(RemakeKeyTables(session, {{"tblParts", "PartID"}}, problem), c.expected);
        EXPECT_EQ(problem, "tblParts must be made anew with PartID as its INTEGER PRIMARY KEY");
        EXPECT_NE(TakeSingleRecord().description.find(c.said), std::string::npos);
        EXPECT_FALSE(session.TransactionRuns());
        // The connection renames tables as it did before (a rename rewrites what names the table).
        CCommand legacy;
        std::int32_t renames = -1;
        ASSERT_EQ(legacy.Open(session, "PRAGMA legacy_alter_table;"), S_OK);
        ASSERT_EQ(legacy.MoveFirst(), S_OK);
        legacy.GetInt32(1, renames);
        EXPECT_EQ(renames, 0);
        reading.Close();
        if (c.other == Other::Writing) {
            ASSERT_EQ(holding.Abort(), S_OK);
        }
        bool alias = true;
        ASSERT_EQ(IsRowidKey(holding, "tblParts", "PartID", alias), S_OK);
        EXPECT_FALSE(alias) << "nothing changed";
    }
}

// The statement of the table made anew, as written from the file's own.
TEST_F(KeyRemakeTest, TheTableIsWrittenAnewFromItsOwnStatement) {
    const struct {
        const char* create;
        const char* made;
        bool autoincrement = false;
    } cases[] = {
        {"CREATE TABLE t(PID INT,Name TEXT)", "CREATE TABLE \"w\" (PID INTEGER PRIMARY KEY, Name TEXT)"},
        {"CREATE TABLE t (PID INTEGER PRIMARY KEY DESC ON CONFLICT ABORT NOT NULL, x TEXT CHECK (length(x) < 5))",
         "CREATE TABLE \"w\" (PID INTEGER PRIMARY KEY ON CONFLICT ABORT NOT NULL, x TEXT CHECK (length(x) < 5))"},
        {"CREATE TABLE t (\"PID\" INT CONSTRAINT k PRIMARY KEY, v TEXT) WITHOUT ROWID, STRICT",
         "CREATE TABLE \"w\" (\"PID\" INTEGER PRIMARY KEY, v TEXT) STRICT"},
        {"CREATE TABLE t (a TEXT PRIMARY KEY, PID INTEGER DEFAULT (1 + 2), -- the key\n b VARCHAR(10, 2))",
         "CREATE TABLE \"w\" (a TEXT UNIQUE, PID INTEGER PRIMARY KEY DEFAULT (1 + 2), b VARCHAR(10, 2))"},
        {"CREATE TABLE t ([PID] NUMERIC, Name TEXT, CONSTRAINT pk PRIMARY KEY ([pid]) ON CONFLICT FAIL, UNIQUE (Name))",
         "CREATE TABLE \"w\" ([PID] INTEGER PRIMARY KEY, Name TEXT, UNIQUE (Name))"},
        {"CREATE TABLE t (PID INTEGER, Name TEXT, PRIMARY KEY (PID, Name))",
         "CREATE TABLE \"w\" (PID INTEGER PRIMARY KEY, Name TEXT, UNIQUE (PID, Name))"},
        {"CREATE TABLE t (PID INT, Name TEXT)", "CREATE TABLE \"w\" (PID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT)",
         true},
        {"CREATE TABLE t (PID INTEGER PRIMARY KEY DESC ON CONFLICT ABORT NOT NULL) WITHOUT ROWID",
         "CREATE TABLE \"w\" (PID INTEGER PRIMARY KEY ON CONFLICT ABORT AUTOINCREMENT NOT NULL)", true},
        {"CREATE TABLE t (Name TEXT, Other INTEGER)", ""},
        {"CREATE TABLE t (PID INTEGER, Name TEXT 'unclosed", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RowidKeyTableSql(c.create, "w", "PID", c.autoincrement), c.made) << c.create;
        if (*c.made != '\0') {
            EXPECT_EQ(Exec(c.made), S_OK) << c.made;
        }
        Exec("DROP TABLE IF EXISTS w");
    }
}

// Every insert road takes the new row's key from its key column: on a copy whose
// rowids are not its keys the key given or made is the one answered; on a table
// whose key does not fill itself the insert is refused in words and leaves no row,
// inside a transaction of the caller's or without one.
TEST_F(KeyRemakeTest, AnInsertReadsItsKeyFromTheKeyColumnAndRefusesARowTheTableGivesNone) {
    ASSERT_EQ(Script("CREATE TABLE tblCopy AS SELECT 9 AS PartID, 'Nine' AS Name;"
                   "CREATE TABLE tblBins (BinID INTEGER PRIMARY KEY DESC, Name TEXT);"
                   "INSERT INTO tblBins VALUES (3, 'Bin');"
                   "CREATE TABLE tblItems (BinID INTEGER, Name TEXT);"),
              S_OK);
    // A key given: the key, not the rowid (2) of the row.
    std::int64_t key = 0;
    ASSERT_EQ(InsertRow(m_session, "tblCopy", {{"PartID", CDBValue::Integer(4)}, {"Name", CDBValue::Text("Four")}},
                        &key, "PartID"),
              S_OK);
    EXPECT_EQ(key, 4);
    ASSERT_EQ(InsertChildRow(m_session, "tblCopy", {{"PartID", CDBValue::Integer(6)}, {"Name", CDBValue::Text("Six")}},
                             {{"tblBins", "BinID", 3}}, &key, nullptr, "PartID"),
              S_OK);
    EXPECT_EQ(key, 6);

    const struct {
        const char* road;
        std::function<HRESULT()> insert;
    } roads[] = {
        {"InsertRow",
         [&] { return InsertRow(m_session, "tblBins", {{"Name", CDBValue::Text("New")}}, &key, "BinID"); }},
        {"InsertChildRow",
         [&] {
             return InsertChildRow(m_session, "tblBins", {{"Name", CDBValue::Text("New")}}, {{"tblBins", "BinID", 3}},
                                   &key, nullptr, "BinID");
         }},
        {"a grid's new row",
         [&] {
             CKeysetRecordset grid;
             HRESULT hr = grid.Open(m_session, "SELECT * FROM tblBins");
             if (SUCCEEDED(hr))
                 hr = grid.AddNew();
             if (SUCCEEDED(hr))
                 hr = grid.SetFieldValue("Name", CComVariant("New"));
             return SUCCEEDED(hr) ? grid.Update() : hr;
         }},
    };
    for (const auto& road : roads) {
        for (const bool inTransaction : {false, true}) {
            SCOPED_TRACE(std::string(road.road) + (inTransaction ? " in a transaction" : ""));
            if (inTransaction) {
                ASSERT_EQ(m_session.StartTransaction(), S_OK);
            }
            EXPECT_EQ(road.insert(), DB_E_SCHEMAVIOLATION);
            EXPECT_NE(TakeSingleRecord().description.find("the table gave it no BinID of its own"), std::string::npos);
            EXPECT_EQ(Value("SELECT count(*) FROM tblBins"), "1");
            EXPECT_EQ(m_session.TransactionRuns(), inTransaction);
            if (inTransaction) {
                ASSERT_EQ(m_session.Commit(), S_OK);
            }
            EXPECT_EQ(Value("SELECT count(*) FROM tblBins"), "1");
        }
    }
}

// A row the file's own trigger drops as it is written (RAISE(IGNORE)) is no row:
// every insert road says it was not written, answers no key, and takes nothing
// else with it (the row written before it on the same connection stays).
TEST_F(KeyRemakeTest, ARowTheFileDropsAsItIsWrittenIsSaidNotWrittenAndTakesNoOtherRow) {
    ASSERT_EQ(Script("CREATE TABLE tblBins (BinID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"
                   "CREATE TRIGGER trgNoDrafts BEFORE INSERT ON tblBins WHEN new.Name = 'Draft' BEGIN "
                   "SELECT RAISE(IGNORE); END;"),
              S_OK);
    std::int64_t key = -1;
    const struct {
        const char* road;
        std::function<HRESULT()> insert;
    } roads[] = {
        {"InsertRow",
         [&] { return InsertRow(m_session, "tblBins", {{"Name", CDBValue::Text("Draft")}}, &key, "BinID"); }},
        {"a grid's new row",
         [&] {
             CKeysetRecordset grid;
             HRESULT hr = grid.Open(m_session, "SELECT * FROM tblBins");
             if (SUCCEEDED(hr))
                 hr = grid.AddNew();
             if (SUCCEEDED(hr))
                 hr = grid.SetFieldValue("Name", CComVariant("Draft"));
             return SUCCEEDED(hr) ? grid.Update() : hr;
         }},
    };
    for (const auto& road : roads) {
        for (const bool inTransaction : {false, true}) {
            SCOPED_TRACE(std::string(road.road) + (inTransaction ? " in a transaction" : ""));
            ASSERT_EQ(Exec("DELETE FROM tblBins"), S_OK);
            if (inTransaction) {
                ASSERT_EQ(m_session.StartTransaction(), S_OK);
            }
            std::int64_t kept = 0;
            ASSERT_EQ(InsertRow(m_session, "tblBins", {{"Name", CDBValue::Text("Kept")}}, &kept, "BinID"), S_OK);
            key = -1;
            EXPECT_TRUE(FAILED(road.insert()));
            EXPECT_NE(TakeSingleRecord().description.find("The tblBins row was not written"), std::string::npos);
            EXPECT_TRUE(key == -1 || key == 0) << key;
            if (inTransaction) {
                ASSERT_EQ(m_session.Commit(), S_OK);
            }
            EXPECT_EQ(Value("SELECT group_concat(Name) FROM tblBins"), "Kept");
        }
    }
}

}  // namespace
