// Reading a database file from outside with bounds: its schema's shape checked
// before a row is read, a cap on the texts SQLite loads, a progress poll that stops
// a long statement (and keeps statements out of itself), and text reads that copy
// no more than they keep.
#include "platform/data/Connection.h"
#include "platform/data/SchemaCheck.h"
#include "platform/data/tests/DataTestUtil.h"

#include <sqlite3.h>

#include <string>

namespace {

using datatest::DataTest;

// Adds nothing to DataTest: each test starts from a fresh file made from kSchema, with m_source
// and m_session already open on it.
class BoundsTest : public DataTest {};

// Names of tables and columns compare without regard to case ("TBLITEMS" with "id" and "NAME"
// passes), and the listed columns need only be the table's first ones, in order: ID and Name pass
// against three columns, while ID and Notes fail at column 2 because Name stands there.
TEST_F(BoundsTest, TheShapeOfTheTablesIsReadFromTheSchemaAlone) {
    ASSERT_EQ(Exec("CREATE TABLE tblItems (ID INTEGER, Name TEXT, Notes TEXT)"), S_OK);
    // The view counts up without end and sorts in descending order, so a check that stepped it
    // would never finish; its case ending with the view error shows the shape is judged from the
    // schema entry.
    ASSERT_EQ(Exec("CREATE VIEW tblEndless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                   "SELECT i AS ID FROM n ORDER BY i DESC"),
              S_OK);
    // Needs a SQLite built with FTS5; without it, this ASSERT stops the test before any case runs.
    ASSERT_EQ(Exec("CREATE VIRTUAL TABLE tblText USING fts5(ID, Body)"), S_OK);
    // Shout is a generated column between Name and Notes, so "SELECT *" yields it as column 3 and
    // Notes moves to 4.
    ASSERT_EQ(Exec("CREATE TABLE tblShifted (ID INTEGER, Name TEXT, Shout TEXT AS (Name || '!'), Notes TEXT)"), S_OK);
    // A stored generated column at the end is refused too, even though ID and Name match the
    // listed columns.
    ASSERT_EQ(Exec("CREATE TABLE tblTail (ID INTEGER, Name TEXT, Kept INTEGER AS (ID * 2) STORED)"), S_OK);
    // Each case holds one shape, the code CheckTableShapes must return and the problem text it
    // must leave; "" means the text stays empty.
    struct Case {
        TableShape table;
        HRESULT result;
        std::string problem;
    } const cases[] = {
        {{"TBLITEMS", {"id", "NAME"}}, S_OK, ""},
        {{"tblItems", {"ID", "Notes"}}, DB_E_SCHEMAVIOLATION, "tblItems does not have the column Notes as its column 2"},
        {{"tblItems", {"ID", "Name", "Notes", "More"}}, DB_E_SCHEMAVIOLATION,
         "tblItems does not have the column More as its column 4"},
        {{"tblEndless", {"ID"}}, DB_E_SCHEMAVIOLATION, "tblEndless is a view, not a table"},
        {{"tblText", {"ID"}}, DB_E_SCHEMAVIOLATION, "tblText is a virtual table, not a table"},
        {{"tblMissing", {"ID"}}, DB_E_NOTABLE, "there is no table tblMissing"},
        // "SELECT *" reads a generated column in its place: every column after it one off.
        {{"tblShifted", {"ID", "Name", "Notes"}}, DB_E_SCHEMAVIOLATION,
         "tblShifted has the generated column Shout (its column 3)"},
        {{"tblTail", {"ID", "Name"}}, DB_E_SCHEMAVIOLATION, "tblTail has the generated column Kept (its column 3)"},
        {{"tblMissing", {"ID"}, true}, S_OK, ""},
    };
    // The last case sets the shape's third member to true, and with it a table that does not exist
    // passes with no problem text.
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(CheckTableShapes(m_session, {c.table}, problem), c.result) << c.table.name;
        EXPECT_EQ(problem, c.problem);
    }
}

// The grids hold rows by their key, which must be the table's rowid; a column read
// must compare with a collation the connection has.
TEST_F(BoundsTest, TheKeyMustBeTheIntegerPrimaryKeyAndEveryCollationKnown) {
    // Only a column typed exactly INTEGER, in any letter case, and declared PRIMARY KEY on its own
    // in a rowid table is SQLite's rowid: INT, no type, a two-column key, DESC and WITHOUT ROWID
    // each leave ID an ordinary column.
    const struct {
        const char* create;
        HRESULT result;
        const char* problem;
    } cases[] = {
        {"CREATE TABLE t (ID INTEGER PRIMARY KEY, Name TEXT COLLATE NOCASE)", S_OK, ""},
        {"CREATE TABLE t (ID integer PRIMARY KEY AUTOINCREMENT, Name TEXT)", S_OK, ""},
        {"CREATE TABLE t (ID, Name TEXT)", DB_E_SCHEMAVIOLATION, "t has no INTEGER PRIMARY KEY ID"},
        {"CREATE TABLE t (ID PRIMARY KEY, Name TEXT)", DB_E_SCHEMAVIOLATION, "t has no INTEGER PRIMARY KEY ID"},
        {"CREATE TABLE t (ID INT PRIMARY KEY, Name TEXT)", DB_E_SCHEMAVIOLATION, "t has no INTEGER PRIMARY KEY ID"},
        {"CREATE TABLE t (ID INTEGER, Name TEXT)", DB_E_SCHEMAVIOLATION, "t has no INTEGER PRIMARY KEY ID"},
        {"CREATE TABLE t (ID INTEGER, Name TEXT, PRIMARY KEY (ID, Name))", DB_E_SCHEMAVIOLATION,
         "t has no INTEGER PRIMARY KEY ID"},
        {"CREATE TABLE t (ID INTEGER PRIMARY KEY DESC, Name TEXT)", DB_E_SCHEMAVIOLATION,
         "t has no INTEGER PRIMARY KEY ID"},
        {"CREATE TABLE t (ID INTEGER PRIMARY KEY, Name TEXT) WITHOUT ROWID", DB_E_SCHEMAVIOLATION,
         "t has no INTEGER PRIMARY KEY ID"},
        {"CREATE TABLE t (ID INTEGER PRIMARY KEY, Name TEXT COLLATE Latin1_General_CI_AS)", DB_E_SCHEMAVIOLATION,
         "t has the column Name with the unknown collation Latin1_General_CI_AS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        // A collation the file names and this program lacks: the file was written
        // by a program that had it.
        sqlite3* db = m_source.Connection()->Handle();
        // SQLite refuses a CREATE TABLE whose column names an unknown collation, so a comparer
        // that calls every pair equal is registered just long enough to create the table; it is
        // registered again on each pass because the deletion below removes it.
        ASSERT_EQ(sqlite3_create_collation(db, "Latin1_General_CI_AS", SQLITE_UTF8, nullptr,
                                           [](void*, int, const void*, int, const void*) { return 0; }),
                  SQLITE_OK);
        // Drops the previous case's table so that each CREATE starts from nothing.
        ASSERT_EQ(Exec("DROP TABLE IF EXISTS t"), S_OK);
        ASSERT_EQ(Exec(c.create), S_OK);
        // A null comparer deletes the collation, so the check meets a file that names a collation
        // this connection lacks.
        ASSERT_EQ(sqlite3_create_collation(db, "Latin1_General_CI_AS", SQLITE_UTF8, nullptr, nullptr), SQLITE_OK);
        std::string problem;
        // The "ID" passed last is the column that the failure message names as the missing INTEGER
        // PRIMARY KEY.
        EXPECT_EQ(CheckTableShapes(m_session, {{"t", {"ID", "Name"}, false, "ID"}}, problem), c.result);
        EXPECT_EQ(problem, c.problem);
    }
}

// The cap is set on a second data source; the long value is written through m_session, which has
// no cap.
TEST_F(BoundsTest, AValueBeyondTheCapFailsItsReadAndAnyWrite) {
    // SQLite's printf repeats a %c character as many times as the precision says, so the second
    // row's Notes holds 3,000,000 bytes of 'n', about three times the cap.
    ASSERT_EQ(Exec("INSERT INTO tblTesters (LastName, Notes) VALUES ('Short', 'fits'), ('Long', printf('%.3000000c', 'n'))"),
              S_OK);
    CDataSource capped;
    DataSourceOptions options;
    // 1 << 20 = 1,048,576 bytes.
    options.maxValueBytes = 1 << 20;
    ASSERT_EQ(capped.OpenFromFile(m_path, options), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(capped), S_OK);
    CCommand rows;
    HRESULT hr = rows.Open(session, "SELECT LastName, Notes FROM tblTesters ORDER BY TesterID");
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(rows.MoveFirst(), S_OK);
    std::string notes;
    EXPECT_EQ(rows.GetString(2, notes), DBSTATUS_S_OK);
    EXPECT_EQ(notes, "fits");
    // The step onto the long row fails by itself, before any column of that row is read.
    EXPECT_EQ(rows.MoveNext(), DB_E_DATAOVERFLOW);
    // Clears the record that the failure left, so the write below is checked with no error object
    // in place.
    ClearErrorInfo();
    CCommand write;
    // 2 << 20 = 2,097,152 bytes, twice the cap: a bound value over the cap fails the write as
    // well.
    EXPECT_EQ(write.Execute(session, "UPDATE tblTesters SET Notes = ? WHERE LastName = 'Short'",
                            {CDBValue::Text(std::string(2 << 20, 'w'))}),
              DB_E_DATAOVERFLOW);
    ClearErrorInfo();
}

TEST_F(BoundsTest, APollStopsALongStatementAndNoStatementRunsInsideIt) {
    const std::shared_ptr<CConnection>& connection = m_source.Connection();
    int polls = 0;
    HRESULT inside = S_OK;
    // The poll returns true to go on and false to stop: calls 1 and 2 return true and call 3
    // returns false, so the statement ends with DB_E_CANCELED at the third call.
    connection->SetProgressPoll([&] {
        if (++polls == 1) {
            CCommand nested;
            // On the first call, a statement on the same session is tried from inside the poll; it
            // must be refused with DB_E_CANCELED instead of running.
            inside = nested.Execute(m_session, "INSERT INTO tblTesters (LastName) VALUES ('inside')");
        }
        return polls < 3;
    });
    CCommand endless;
    EXPECT_EQ(endless.Open(m_session, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                      "SELECT i FROM n ORDER BY i"),
              DB_E_CANCELED);
    // Exactly three calls: the refused nested statement caused no poll of its own, and none came
    // after the stop.
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(inside, DB_E_CANCELED);
    // An empty function removes the poll, so the queries below run without one.
    connection->SetProgressPoll({});
    ClearErrorInfo();
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTesters WHERE LastName = 'inside'"), "0");
    // With no poll, a bounded count of 300,000 rows runs to its end, so nothing but the poll cut
    // the first statement short.
    EXPECT_EQ(Scalar("SELECT count(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                     "WHERE i < 300000) SELECT i FROM n ORDER BY i)"),
              "300000")
        << "without a poll nothing stops";
}

TEST_F(BoundsTest, ATextReadWithALimitKeepsItsCharactersWhole) {
    // The text is 'aÄ' || 'bÄ': 4 characters in 6 bytes.
    ASSERT_EQ(Exec("INSERT INTO tblTesters (LastName, Notes) VALUES ('Mixed', 'a\xC3\x84' || 'b\xC3\x84')"), S_OK);
    CCommand row;
    ASSERT_EQ(row.Open(m_session, "SELECT Notes FROM tblTesters WHERE LastName = 'Mixed'"), S_OK);
    ASSERT_EQ(row.MoveFirst(), S_OK);
    std::string text;
    // A limit of 3 characters keeps "aÄb", which is 4 bytes, and reports the truncation.
    EXPECT_EQ(row.GetString(1, text, 3), DBSTATUS_S_TRUNCATED);
    // The literal is split because a 'b' right after \x84 would be read as a further hex digit of
    // that escape.
    EXPECT_EQ(text, "a\xC3\x84" "b");
    // A limit of 4 covers the whole text, so it comes back complete with DBSTATUS_S_OK.
    EXPECT_EQ(row.GetString(1, text, 4), DBSTATUS_S_OK);
    EXPECT_EQ(text, "a\xC3\x84" "b\xC3\x84");
}

}  // namespace
