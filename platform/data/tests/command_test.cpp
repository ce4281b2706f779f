// Commands, parameters, rowsets, row inserts and updates, errors and transactions.
#include "DataTestUtil.h"

#include "platform/data/RowChange.h"

#include <cstring>

namespace {

using datatest::DataTest;
using datatest::TakeSingleRecord;

// Adds two helpers on top of DataTest's fresh tblTesters and tblSessions.
class CommandTest : public DataTest {
protected:
    // TesterID marked Ignore leaves the key to AUTOINCREMENT, and key receives the new rowid;
    // firstName is bound as text, "" when omitted.
    std::int64_t AddTester(const std::string& lastName, const std::string& firstName = "") {
        std::int64_t key = 0;
        EXPECT_EQ(InsertRow(m_session, "tblTesters",
                            {{"TesterID", CDBValue::Ignore()},
                             {"FirstName", CDBValue::Text(firstName)},
                             {"LastName", CDBValue::Text(lastName)}},
                            &key),
                  S_OK);
        // Stays 0 when the insert fails; that failure is already counted by the EXPECT_EQ above.
        return key;
    }

    // Runs sql with at most one text parameter, at position 1; an empty param binds nothing, so ""
    // cannot be passed as a value. Returns column 1 of each row as text, in the order the query
    // gives.
    std::vector<std::string> Column(const std::string& sql, const std::string& param = std::string()) {
        CCommand cmd;
        std::vector<std::string> values;
        EXPECT_EQ(cmd.Create(m_session), S_OK);
        cmd.SetText(sql);
        if (!param.empty())
            cmd.BindText(1, param);
        EXPECT_EQ(cmd.Open(), S_OK) << sql;
        std::string v;
        // MoveNext on a freshly opened rowset lands on the first row, so the loop reads every row.
        while (cmd.MoveNext() == S_OK) {
            cmd.GetString(1, v);
            values.push_back(v);
        }
        return values;
    }
};

// AUTOINCREMENT never hands out a used key: after keys 1 and 2 and the deletion of 2, the next key
// is 3, where a plain rowid would reuse 2 as one past the largest key left.
TEST_F(CommandTest, InsertReadsBackTheNewKeyAndKeysAreNeverReused) {
    EXPECT_EQ(AddTester("Brown"), 1);
    EXPECT_EQ(AddTester("Smith"), 2);
    ASSERT_EQ(Exec("DELETE FROM tblTesters WHERE TesterID = 2"), S_OK);
    EXPECT_EQ(AddTester("Jones"), 3);
    CCommand cmd;
    // A plain INSERT run through Execute also reports its key, here 4.
    ASSERT_EQ(cmd.Execute(m_session, "INSERT INTO tblTesters (LastName) VALUES ('Miller')"), S_OK);
    EXPECT_EQ(cmd.GetLastInsertId(), 4);
    // Columns marked "ignore" get the database's default.
    EXPECT_EQ(Scalar("SELECT Notes FROM tblTesters WHERE TesterID = 3"), "none");
}

TEST_F(CommandTest, BoundTextsRoundTripUnchanged) {
    // The texts hold quotes, an injection attempt, non-ASCII letters, an empty text, control
    // characters, LIKE wildcards and double quotes; each one is bound as a value.
    const char* texts[] = {
        "O'Brien", "x'); DROP TABLE tblTesters;--", "Ärger", "", "tab\tand\nline",
        "日本語", "%_\\?", "\"quoted\"",
    };
    for (const char* text : texts) {
        CCommand insert;
        ASSERT_EQ(insert.Create(m_session), S_OK);
        insert.SetText("INSERT INTO tblTesters (LastName, Notes) VALUES (?, ?)");
        // LastName gets an "n" prefix while Notes keeps the text as it is; the query below finds
        // the row by the same prefixed name.
        ASSERT_EQ(insert.BindText(1, std::string("n") + text), S_OK);
        ASSERT_EQ(insert.BindText(2, text), S_OK);
        DBROWCOUNT rows = 0;
        ASSERT_EQ(insert.Execute(&rows), S_OK) << text;
        EXPECT_EQ(rows, 1);

        CCommand query;
        ASSERT_EQ(query.Create(m_session), S_OK);
        query.SetText("SELECT Notes FROM tblTesters WHERE LastName = ?");
        query.BindText(1, std::string("n") + text);
        ASSERT_EQ(query.Open(), S_OK);
        ASSERT_EQ(query.MoveFirst(), S_OK) << text;
        std::string value = "?";
        EXPECT_EQ(query.GetString(1, value), DBSTATUS_S_OK);
        EXPECT_EQ(value, text);
        // GetLength counts bytes: "日本語" gives 9 and "" gives 0.
        EXPECT_EQ(query.GetLength(1), std::strlen(text));
    }
    // Eight rows, one per text: the DROP TABLE inside a bound value never ran as SQL.
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTesters"), "8");
}

TEST_F(CommandTest, ReportsStatusAndLengthPerColumn) {
    ASSERT_EQ(Exec("INSERT INTO tblTesters (FirstName, LastName, Notes) VALUES (NULL, 'Ärger', 'abcdef')"), S_OK);
    CCommand cmd;
    ASSERT_EQ(cmd.Open(m_session, "SELECT FirstName, LastName, Notes, TesterID FROM tblTesters"), S_OK);
    EXPECT_EQ(cmd.GetColumnCount(), 4u);
    EXPECT_EQ(cmd.GetColumnName(2), "LastName");
    // Before the first MoveFirst no row is current, so no column is available.
    EXPECT_EQ(cmd.GetStatus(1), DBSTATUS_E_UNAVAILABLE);  // not on a row yet
    ASSERT_EQ(cmd.MoveFirst(), S_OK);

    char buf[16];
    DBLENGTH length = 99;
    // FirstName was inserted as NULL.
    EXPECT_EQ(cmd.GetStatus(1), DBSTATUS_S_ISNULL);
    EXPECT_EQ(cmd.GetLength(1), 0u);
    std::memcpy(buf, "junk", 5);
    // A NULL still writes an empty string into the buffer, over the "junk" placed there, and sets
    // the length to 0.
    EXPECT_EQ(cmd.GetText(1, buf, sizeof buf, &length), DBSTATUS_S_ISNULL);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(length, 0u);

    // size counts the terminating zero, so 7 bytes hold "abcdef" while 6 keep only "abcde"; the
    // reported length is always the value's full 6 bytes, whether or not all of them were kept.
    const struct { DBORDINAL column; std::size_t size; DBSTATUS status; const char* kept; DBLENGTH length; } cases[] = {
        {3, 16, DBSTATUS_S_OK, "abcdef", 6},
        {3, 7, DBSTATUS_S_OK, "abcdef", 6},
        {3, 6, DBSTATUS_S_TRUNCATED, "abcde", 6},
        {3, 1, DBSTATUS_S_TRUNCATED, "", 6},
        {2, 3, DBSTATUS_S_TRUNCATED, "Ä", 6},  // "Ärger" is 6 bytes; Ä takes 2
        {2, 2, DBSTATUS_S_TRUNCATED, "", 6},   // never half a character
        {2, 7, DBSTATUS_S_OK, "Ärger", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cmd.GetText(c.column, buf, c.size, &length), c.status) << c.column << "/" << c.size;
        EXPECT_STREQ(buf, c.kept);
        EXPECT_EQ(length, c.length);
    }
    // A limit counts characters, not bytes.
    const struct { DBORDINAL column; std::size_t maxChars; DBSTATUS status; const char* kept; } limits[] = {
        {2, 0, DBSTATUS_S_TRUNCATED, ""},     {2, 2, DBSTATUS_S_TRUNCATED, "Är"},
        {2, 5, DBSTATUS_S_OK, "Ärger"},       {2, 6, DBSTATUS_S_OK, "Ärger"},
        {3, 5, DBSTATUS_S_TRUNCATED, "abcde"}, {3, 6, DBSTATUS_S_OK, "abcdef"},
    };
    std::string s;
    // maxChars 0 keeps nothing; 5 is the length of "Ärger" in characters, so it comes back whole
    // although it takes 6 bytes.
    for (const auto& c : limits) {
        EXPECT_EQ(cmd.GetString(c.column, s, c.maxChars), c.status) << c.column << "/" << c.maxChars;
        EXPECT_EQ(s, c.kept);
    }
    // Columns count from 1; 0 and 5, the one past the four selected, are both bad ordinals.
    EXPECT_EQ(cmd.GetStatus(0), DBSTATUS_E_BADACCESSOR);
    EXPECT_EQ(cmd.GetStatus(5), DBSTATUS_E_BADACCESSOR);
    // After the last row the rowset reports the end, and no column is available any more.
    EXPECT_EQ(cmd.MoveNext(), DB_S_ENDOFROWSET);
    EXPECT_EQ(cmd.GetStatus(2), DBSTATUS_E_UNAVAILABLE);
}

TEST_F(CommandTest, ConvertsNumbersAndTellsWhenTheyDoNotFit) {
    CCommand cmd;
    ASSERT_EQ(cmd.Open(m_session,
                       "SELECT 7, -32768, 40000, 3000000000, 2.6, '12', 'abc', x'01', 45000.75, NULL"),
              S_OK);
    ASSERT_EQ(cmd.MoveFirst(), S_OK);
    std::int32_t l = -1;
    std::int16_t s = -1;
    std::int64_t ll = -1;
    double d = -1;
    EXPECT_EQ(cmd.GetInt32(1, l), DBSTATUS_S_OK);  EXPECT_EQ(l, 7);
    EXPECT_EQ(cmd.GetInt16(2, s), DBSTATUS_S_OK);  EXPECT_EQ(s, -32768);
    // 40000 lies past 32767, the top of the int16 range, while -32768 at its bottom end fits.
    EXPECT_EQ(cmd.GetInt16(3, s), DBSTATUS_E_DATAOVERFLOW);
    EXPECT_EQ(cmd.GetInt32(3, l), DBSTATUS_S_OK);  EXPECT_EQ(l, 40000);
    // 3000000000 exceeds 2147483647, the largest int32; an int64 holds it.
    EXPECT_EQ(cmd.GetInt32(4, l), DBSTATUS_E_DATAOVERFLOW);
    EXPECT_EQ(cmd.GetInt64(4, ll), DBSTATUS_S_OK); EXPECT_EQ(ll, 3000000000LL);
    // 2.6 reads as 3: the conversion rounds rather than cuts.
    EXPECT_EQ(cmd.GetInt32(5, l), DBSTATUS_S_OK);  EXPECT_EQ(l, 3);
    EXPECT_EQ(cmd.GetInt32(6, l), DBSTATUS_S_OK);  EXPECT_EQ(l, 12);
    // Neither 'abc' nor a BLOB converts to a number.
    EXPECT_EQ(cmd.GetInt32(7, l), DBSTATUS_E_CANTCONVERTVALUE);
    EXPECT_EQ(cmd.GetInt32(8, l), DBSTATUS_E_CANTCONVERTVALUE);
    EXPECT_EQ(cmd.GetDouble(9, d), DBSTATUS_S_OK); EXPECT_DOUBLE_EQ(d, 45000.75);  // a date
    EXPECT_EQ(cmd.GetDouble(6, d), DBSTATUS_S_OK); EXPECT_DOUBLE_EQ(d, 12.0);
    // NULL reports ISNULL and sets the target to 0, over the -1 it held.
    EXPECT_EQ(cmd.GetInt32(10, l), DBSTATUS_S_ISNULL); EXPECT_EQ(l, 0);
    // An integer's length is 8, the size of its 64-bit value, not the count of its digits.
    EXPECT_EQ(cmd.GetLength(1), 8u);
}

// Columns declared as numbers are read in one call; what they hold (written by
// another tool too) reads exactly as the same value does through an expression,
// which takes the long way.
TEST_F(CommandTest, NumericColumnsReadAsTheirValuesDo) {
    // By SQLite's type-name rules, SMALLINT gives INTEGER affinity and BOOLEAN gives NUMERIC, so
    // the same literals can be stored as different types in each column.
    ASSERT_EQ(Exec("CREATE TABLE tNumbers (i INTEGER, s SMALLINT, b BOOLEAN)"), S_OK);
    // Every column gets values inside and outside the int16 and int32 ranges, texts, a BLOB, NULL
    // and a real too large for any integer.
    ASSERT_EQ(Exec("INSERT INTO tNumbers VALUES (7, -32768, 1), (40000, 0, 0), (3000000000, 2.6, -2.5), "
                   "('12', 'abc', x'01'), (NULL, 45000.75, 1152921504606846977), (-1, 1e300, ' 12 ')"),
              S_OK);
    CCommand direct;
    CCommand through;
    ASSERT_EQ(direct.Open(m_session, "SELECT i, s, b FROM tNumbers ORDER BY rowid"), S_OK);
    // The unary + turns each result into an expression, which drops the declared type that the
    // direct reads go by.
    ASSERT_EQ(through.Open(m_session, "SELECT +i, +s, +b FROM tNumbers ORDER BY rowid"), S_OK);
    int rows = 0;
    // Both rowsets step together, and the loop stops when either one ends; the count of six rows
    // below shows that neither stopped early.
    for (HRESULT row = direct.MoveFirst(), other = through.MoveFirst(); row == S_OK && other == S_OK;
         row = direct.MoveNext(), other = through.MoveNext(), ++rows) {
        for (DBORDINAL column = 1; column <= 3; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << rows << ", column " << column);
            std::int16_t s1 = -1, s2 = -1;
            std::int32_t l1 = -1, l2 = -1;
            std::int64_t ll1 = -1, ll2 = -1;
            // For each width, the status and the value must both match.
            EXPECT_EQ(direct.GetInt16(column, s1), through.GetInt16(column, s2));
            EXPECT_EQ(s1, s2);
            EXPECT_EQ(direct.GetInt32(column, l1), through.GetInt32(column, l2));
            EXPECT_EQ(l1, l2);
            EXPECT_EQ(direct.GetInt64(column, ll1), through.GetInt64(column, ll2));
            EXPECT_EQ(ll1, ll2);
        }
    }
    EXPECT_EQ(rows, 6);
}

// A value read as stored binds back as exactly what the row holds, whatever the
// program makes of it: bytes that are not UTF-8 in a UTF-8 file, a lone surrogate
// in a UTF-16 file, a number in a column of numeric affinity, a BLOB, a real, NULL.
// The same value read as text and bound as text misses the texts that are not
// valid, and the other types where the column keeps them as they are.
TEST_F(CommandTest, AValueReadAsStoredFindsExactlyTheRowsStillHoldingIt) {
    // value is SQL spliced into the INSERT; kind is what GetStoredValue must report wherever the
    // column keeps the value as written.
    struct Case {
        const char* name;
        const char* value;   // SQL
        CDBValue::Kind kind;
        bool asText;         // whether the text read finds the row too
    };
    const Case cases[] = {
        {"plain text", "'plain'", CDBValue::Kind::Text, true},
        {"bytes that are not UTF-8", "CAST(x'4F6C6420E96E6F746573' AS TEXT)", CDBValue::Kind::Text, true},
        {"a lone surrogate", "CAST(x'00D8410000D8' AS TEXT)", CDBValue::Kind::Text, false},
        {"an integer", "3", CDBValue::Kind::Integer, false},
        {"a real", "0.1 + 0.2", CDBValue::Kind::Real, false},
        {"a BLOB", "x'426C6F62'", CDBValue::Kind::Blob, false},
        {"NULL", "NULL", CDBValue::Kind::Null, false},
    };
    for (const char* encoding : {"UTF-8", "UTF-16le"}) {
        // In SQLite, "TEXT" gives text affinity, "MEMO" (no known type word) numeric affinity and
        // an empty type none, so each column treats the inserted values differently.
        for (const char* affinity : {"TEXT", "MEMO", ""}) {
            // One file for each encoding and type, because a file's encoding is fixed when its
            // first table is made.
            const std::string path = Root() + "/" + encoding + affinity + ".db";
            ASSERT_EQ(CreateDatabaseFromSchema(path, std::string("PRAGMA encoding = '") + encoding +
                                                         "'; CREATE TABLE t (k INTEGER PRIMARY KEY, v " + affinity +
                                                         ");"),
                      S_OK);
            CDataSource source;
            CSession session;
            ASSERT_EQ(source.OpenFromFile(path), S_OK);
            ASSERT_EQ(session.Open(source), S_OK);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " in a " + encoding + " file, column " + affinity);
                CCommand write;
                // Key 1 is replaced in each case, so t always holds a single row.
                ASSERT_EQ(write.Execute(session, std::string("INSERT OR REPLACE INTO t VALUES (1, ") + c.value + ")"),
                          S_OK);
                CCommand read;
                // The same column twice: column 1 is read as stored, column 2 as text.
                ASSERT_EQ(read.Open(session, "SELECT v, v FROM t"), S_OK);
                ASSERT_EQ(read.MoveFirst(), S_OK);
                CDBValue stored;
                ASSERT_EQ(read.GetStoredValue(1, stored), DBSTATUS_S_OK);
                std::string text;
                read.GetString(2, text);
                // The read is closed before the searches run on the same session.
                read.Close();
                // Counts rows where v IS the bound value: IS makes NULL match NULL, and BINARY
                // compares the bytes exactly. It is true only when the single row matches.
                const auto finds = [&](const CDBValue& value) {
                    CCommand find;
                    std::int32_t found = -1;
                    EXPECT_EQ(find.Open(session, "SELECT count(*) FROM t WHERE v IS ? COLLATE BINARY", {value}), S_OK);
                    EXPECT_EQ(find.MoveFirst(), S_OK);
                    find.GetInt32(1, found);
                    return found == 1;
                };
                // A TEXT column turns a written integer or real into text, so only text, NULL and
                // BLOB keep their kind there; the other two columns keep every kind.
                const bool kept = std::string(affinity) != "TEXT" || c.kind == CDBValue::Kind::Text ||
                                  c.kind == CDBValue::Kind::Null || c.kind == CDBValue::Kind::Blob;
                if (kept) {
                    EXPECT_EQ(stored.GetKind(), c.kind);
                }
                // The stored value finds its row in every combination of encoding, column type and
                // case.
                EXPECT_TRUE(finds(stored));
                // For a number, BLOB or NULL kept as written, the text form finds the row only for
                // the integer in the MEMO column, where numeric affinity turns the bound "3" into
                // 3 before comparing.
                if (kept && c.kind != CDBValue::Kind::Text) {
                    EXPECT_EQ(finds(CDBValue::Text(text)), std::string(affinity) == "MEMO" &&
                                                               c.kind == CDBValue::Kind::Integer)
                        << "a text of the same digits is the number only where the column makes it one";
                } else if (c.kind == CDBValue::Kind::Text && std::string(encoding) != "UTF-8") {
                    EXPECT_EQ(finds(CDBValue::Text(text)), c.asText);
                }
            }
        }
    }
}

// Each byte is derived from its index, so a byte that is dropped, doubled or shifted changes the
// result; the i >> 8 term keeps the pattern from repeating every 256 bytes: index 0 gives 0 but
// index 256 gives 1.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 8));
    return v;
}

TEST_F(CommandTest, LongBinaryColumnsTravelThroughStreams) {
    const std::int64_t id = AddTester("Brown");
    // 0 and 1 are the edge sizes, 4096 is exactly one read chunk, and 100000 spans many chunks
    // with a short last one.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4096), std::size_t(100000)}) {
        CMemoryReadStream source(Pattern(size));
        CCommand update;
        ASSERT_EQ(update.Create(m_session), S_OK);
        update.SetText("UPDATE tblTesters SET Photo = ? WHERE TesterID = ?");
        ASSERT_EQ(update.BindStream(1, source, size), S_OK);
        update.BindInt64(2, id);
        ASSERT_EQ(update.Execute(), S_OK);

        CCommand query;
        ASSERT_EQ(query.Create(m_session), S_OK);
        query.SetText("SELECT Photo FROM tblTesters WHERE TesterID = ?");
        query.BindInt64(1, id);
        ASSERT_EQ(query.Open(), S_OK);
        ASSERT_EQ(query.MoveFirst(), S_OK);
        EXPECT_EQ(query.GetStatus(1), DBSTATUS_S_OK) << "an empty value is no NULL";
        EXPECT_EQ(query.GetLength(1), size);
        std::unique_ptr<ISequentialStream> stream;
        DBLENGTH length = 0;
        ASSERT_EQ(query.GetStream(1, stream, &length), DBSTATUS_S_OK);
        ASSERT_TRUE(stream);
        EXPECT_EQ(length, size);
        // Read as the store does: 4096-byte chunks until a short read.
        std::vector<std::uint8_t> read;
        std::uint8_t chunk[4096];
        ULONG got = 0;
        do {
            ASSERT_TRUE(SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)));
            read.insert(read.end(), chunk, chunk + got);
        } while (got == sizeof chunk);
        EXPECT_EQ(read, Pattern(size));
    }
    // A stream holding one byte bound with length 0 stores an empty value.
    CMemoryReadStream oneByte({0});
    CCommand update;
    ASSERT_EQ(update.Create(m_session), S_OK);
    // There is no WHERE clause: tblTesters holds only Brown's row here.
    update.SetText("UPDATE tblTesters SET Photo = ?");
    ASSERT_EQ(update.BindStream(1, oneByte, 0), S_OK);
    ASSERT_EQ(update.Execute(), S_OK);
    // The stream's one byte is never stored, because the bound length decides how much is taken.
    EXPECT_EQ(Scalar("SELECT length(Photo) FROM tblTesters"), "0");

    ASSERT_EQ(Exec("UPDATE tblTesters SET Photo = NULL"), S_OK);
    CCommand query;
    ASSERT_EQ(query.Open(m_session, "SELECT Photo FROM tblTesters"), S_OK);
    ASSERT_EQ(query.MoveFirst(), S_OK);
    std::unique_ptr<ISequentialStream> stream;
    // A NULL gives ISNULL and leaves no stream at all.
    EXPECT_EQ(query.GetStream(1, stream), DBSTATUS_S_ISNULL);
    EXPECT_FALSE(stream);

    // A stream that cannot be read fails the bind with its own code.
    CMemoryReadStream tooShort(Pattern(3));
    // The 3-byte stream runs dry before the 10 bytes that were bound; the failure comes from the
    // bind itself, and its record names the stream's interface rather than ICommand.
    EXPECT_EQ(update.BindStream(1, tooShort, 10), E_FAIL);
    EXPECT_EQ(TakeSingleRecord().guid, IID_ISequentialStream);
}

TEST_F(CommandTest, TextsCompareAndSortWithoutRegardToCase) {
    for (const char* name : {"smith", "Ärger", "Brown", "arger", "ÖZIL", "ofen"})
        AddTester(name);
    EXPECT_EQ(Column("SELECT LastName FROM tblTesters WHERE LastName = ?", "ÄRGER"), std::vector<std::string>{"Ärger"});
    EXPECT_EQ(Column("SELECT LastName FROM tblTesters WHERE LastName = 'SMITH'"), std::vector<std::string>{"smith"});
    // "arger" and "Ärger" share the accentless key "arger", and the tie goes to the case-folded
    // text, where 'a' (U+0061) precedes 'ä' (U+00E4); "ofen" precedes "ÖZIL" because f precedes z
    // once the accent is set aside.
    EXPECT_EQ(Column("SELECT LastName FROM tblTesters ORDER BY LastName"),
              (std::vector<std::string>{"arger", "Ärger", "Brown", "ofen", "ÖZIL", "smith"}));
    // LIKE folds case but keeps accents: 'ä%' matches "Ärger" and not "arger".
    EXPECT_EQ(Column("SELECT LastName FROM tblTesters WHERE LastName LIKE ? ORDER BY LastName", "ä%"),
              std::vector<std::string>{"Ärger"});
    EXPECT_EQ(Column("SELECT LastName FROM tblTesters WHERE LastName LIKE '%Z%' ORDER BY LastName"),
              std::vector<std::string>{"ÖZIL"});
    // 'I' also matches the lower-case i in "smith".
    EXPECT_EQ(Column("SELECT LastName FROM tblTesters WHERE LastName LIKE '%I%' ORDER BY LastName"),
              (std::vector<std::string>{"ÖZIL", "smith"}));
    // '!' escapes the '_', so only a literal underscore matches it.
    EXPECT_EQ(Column("SELECT 'a_c' LIKE 'a!_c' ESCAPE '!'"), std::vector<std::string>{"1"});
    // The unique name is unique without regard to case, as in a name list.
    std::int64_t key = 0;
    // "äRGER" folds to the same text as "Ärger", so the NOCASEU UNIQUE column refuses it and key
    // keeps its 0.
    EXPECT_EQ(InsertRow(m_session, "tblTesters", {{"LastName", CDBValue::Text("äRGER")}}, &key),
              DB_E_INTEGRITYVIOLATION);
    EXPECT_EQ(key, 0);
    // The refused insert must leave exactly one error record.
    TakeSingleRecord();
}

// Each case runs twice, once through Execute and once through Open, and each run must leave one
// record with the mapped code, the data error source, ICommand and a telling phrase, and no open
// command.
TEST_F(CommandTest, FailuresLeaveOneRecordWithTheMappedCode) {
    AddTester("Brown");
    // 'BROWN' collides with "Brown" without regard to case; tester 99 does not exist, so the
    // foreign key is enforced; eleven 'Ä' break FirstName's CHECK, which is reported as an
    // overflow; a second statement is refused even when the first is valid.
    const struct { const char* sql; HRESULT hr; const char* says; } cases[] = {
        {"SELECT * FROM tblNothing", DB_E_NOTABLE, "no such table: tblNothing"},
        {"SELEC 1", DB_E_ERRORSINCOMMAND, "syntax error"},
        {"SELECT Nobody FROM tblTesters", DB_E_BADCOLUMNID, "no such column"},
        {"INSERT INTO tblTesters VALUES (1)", DB_E_SCHEMAVIOLATION, "values were supplied"},
        {"INSERT INTO tblTesters (TesterID, LastName) VALUES (1, 'Other')", DB_E_INTEGRITYVIOLATION, "UNIQUE"},
        {"INSERT INTO tblTesters (LastName) VALUES ('BROWN')", DB_E_INTEGRITYVIOLATION, "UNIQUE"},
        {"INSERT INTO tblTesters (FirstName) VALUES ('x')", DB_E_INTEGRITYVIOLATION, "NOT NULL"},
        {"INSERT INTO tblSessions (TesterID) VALUES (99)", DB_E_INTEGRITYVIOLATION, "FOREIGN KEY"},
        {"INSERT INTO tblTesters (LastName, FirstName) VALUES ('W', 'ÄÄÄÄÄÄÄÄÄÄÄ')", DB_E_DATAOVERFLOW, "CHECK"},
        {"SELECT 1; SELECT 2", DB_E_MULTIPLESTATEMENTS, "one statement"},
        {"SELECT 1; DROP TABLE tblTesters", DB_E_MULTIPLESTATEMENTS, "one statement"},
        {"  ", DB_E_NOCOMMAND, "no text"},
        {"SELECT ?", DB_E_PARAMNOTOPTIONAL, "No value given"},
        {"SELECT 'x' LIKE 'y' ESCAPE 'ab'", DB_E_ERRORSINCOMMAND, "ESCAPE"},
        {"COMMIT", XACT_E_NOTRANSACTION, "no transaction"},
    };
    for (int open = 0; open < 2; ++open) {
        for (const auto& c : cases) {
            CCommand cmd;
            ASSERT_EQ(cmd.Create(m_session), S_OK);
            cmd.SetText(c.sql);
            const HRESULT hr = open ? cmd.Open() : cmd.Execute();
            // GetResultName shows the code by name when it differs from the expected one.
            EXPECT_EQ(hr, c.hr) << c.sql << " gave " << GetResultName(hr);
            const ErrorRecord r = TakeSingleRecord();
            EXPECT_EQ(r.hr, c.hr) << c.sql;
            EXPECT_EQ(r.source, kDataErrorSource);
            EXPECT_EQ(r.guid, IID_ICommand);
            EXPECT_NE(r.description.find(c.says), std::string::npos) << r.description;
            EXPECT_FALSE(cmd.IsOpen());
        }
    }
    // The width check takes characters, not bytes: ten 'Ä' fit a TEXT(10).
    EXPECT_EQ(Exec("INSERT INTO tblTesters (LastName, FirstName) VALUES ('W', 'ÄÄÄÄÄÄÄÄÄÄ')"), S_OK);
    // The statements above changed nothing, and a success clears the error object.
    ReportDataError(E_FAIL, IID_ICommand, "left over");
    // Two rows, Brown and the ten-Ä "W", so none of the failing inserts left a row; this query
    // succeeding after the record planted just above is what must clear that record.
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTesters"), "2");
    EXPECT_FALSE(datatest::HasErrorObject());
}

TEST_F(CommandTest, ParametersArePositionalAndKeptForTheNextRun) {
    CCommand cmd;
    ASSERT_EQ(cmd.Create(m_session), S_OK);
    ASSERT_EQ(cmd.SetText("INSERT INTO tblTesters (LastName, Rate, Level, Notes) VALUES (?, ?, ?, ?)"), S_OK);
    // Parameter ordinals count from 1.
    EXPECT_EQ(cmd.BindText(0, "x"), DB_E_BADORDINAL);
    TakeSingleRecord();
    // Ignore is refused as a parameter value.
    EXPECT_EQ(cmd.SetParam(2, CDBValue::Ignore()), E_INVALIDARG);
    TakeSingleRecord();
    ASSERT_EQ(cmd.BindDouble(2, 1.5), S_OK);
    ASSERT_EQ(cmd.BindInt32(3, 4), S_OK);
    ASSERT_EQ(cmd.BindNull(4), S_OK);
    // Only parameter 1 changes; parameters 2 to 4 keep their values for every run.
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_EQ(cmd.BindText(1, name), S_OK);
        ASSERT_EQ(cmd.Execute(), S_OK);
    }
    // Each row joins the name, Rate 1.5, Level 4 and '-' for the NULL Notes: "A" + "1.5" + "4" +
    // "-" gives "A1.54-".
    EXPECT_EQ(Scalar("SELECT group_concat(LastName || Rate || Level || ifnull(Notes, '-'), ',') FROM tblTesters"),
              "A1.54-,B1.54-,C1.54-");
    // The bind is accepted although the statement has only four markers; the extra parameter fails
    // at Execute.
    ASSERT_EQ(cmd.BindText(5, "extra"), S_OK);
    EXPECT_EQ(cmd.Execute(), DB_E_BADORDINAL);
    TakeSingleRecord();
    // ClearParams drops every binding, so the markers have no values.
    cmd.ClearParams();
    EXPECT_EQ(cmd.Execute(), DB_E_PARAMNOTOPTIONAL);
    TakeSingleRecord();
    // A new text drops the old parameters.
    ASSERT_EQ(cmd.SetText("SELECT ?"), S_OK);
    EXPECT_EQ(cmd.Open(), DB_E_PARAMNOTOPTIONAL);
    TakeSingleRecord();
}

TEST_F(CommandTest, RowsetsStepForwardAndStartOver) {
    for (const char* name : {"A", "B", "C"})
        AddTester(name);
    CCommand cmd;
    // A command that was never opened has no rowset, and the record names IRowset.
    EXPECT_EQ(cmd.MoveNext(), E_UNEXPECTED);
    EXPECT_EQ(TakeSingleRecord().guid, IID_IRowset);
    ASSERT_EQ(cmd.Open(m_session, "SELECT LastName FROM tblTesters ORDER BY LastName"), S_OK);
    std::string s;
    for (const char* expected : {"A", "B", "C"}) {
        ASSERT_EQ(cmd.MoveNext(), S_OK);
        cmd.GetString(1, s);
        EXPECT_EQ(s, expected);
    }
    EXPECT_EQ(cmd.MoveNext(), DB_S_ENDOFROWSET);
    EXPECT_EQ(cmd.MoveNext(), DB_S_ENDOFROWSET);  // stays at the end
    // MoveFirst after the end starts the rows over from "A".
    ASSERT_EQ(cmd.MoveFirst(), S_OK);
    cmd.GetString(1, s);
    EXPECT_EQ(s, "A");
    cmd.Close();
    EXPECT_FALSE(cmd.IsOpen());
    // Open with no arguments reruns the text that was given before Close.
    ASSERT_EQ(cmd.Open(), S_OK);  // the same text runs again
    ASSERT_EQ(cmd.MoveFirst(), S_OK);

    CCommand empty;
    ASSERT_EQ(empty.Open(m_session, "SELECT * FROM tblTesters WHERE 0"), S_OK);
    // With no rows, MoveFirst reports the end instead of failing.
    EXPECT_EQ(empty.MoveFirst(), DB_S_ENDOFROWSET);

    DBROWCOUNT rows = -1;
    ASSERT_EQ(Exec("UPDATE tblTesters SET Notes = 'x' WHERE LastName <> 'A'", &rows), S_OK);
    // B and C are changed; A is not.
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(Exec("SELECT * FROM tblTesters", &rows), S_OK);
    // A SELECT run through Exec reports 0 rows.
    EXPECT_EQ(rows, 0);
}

TEST_F(CommandTest, UpdateRowWritesOnlyTheColumnsNotIgnored) {
    const std::int64_t id = AddTester("Brown", "Ann");
    DBROWCOUNT rows = 0;
    // FirstName marked Ignore keeps "Ann", and the apostrophe in "it's" goes through as a plain
    // value.
    ASSERT_EQ(UpdateRow(m_session, "tblTesters",
                        {{"FirstName", CDBValue::Ignore()}, {"Notes", CDBValue::Text("it's")}, {"Rate", CDBValue::Real(2.5)}},
                        "TesterID", id, &rows),
              S_OK);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(Scalar("SELECT FirstName || '|' || Notes || '|' || Rate FROM tblTesters"), "Ann|it's|2.5");
    // No row has key 99: the call succeeds and reports 0 rows.
    ASSERT_EQ(UpdateRow(m_session, "tblTesters", {{"Notes", CDBValue::Text("y")}}, "TesterID", 99, &rows), S_OK);
    EXPECT_EQ(rows, 0);
    // Eleven letters break FirstName's CHECK and come back as DB_E_DATAOVERFLOW.
    EXPECT_EQ(UpdateRow(m_session, "tblTesters", {{"FirstName", CDBValue::Text("ABCDEFGHIJK")}}, "TesterID", id),
              DB_E_DATAOVERFLOW);
    TakeSingleRecord();
    EXPECT_EQ(InsertRow(m_session, "tblNothing", {{"A", CDBValue::Integer(1)}}), DB_E_NOTABLE);
    TakeSingleRecord();
}

TEST_F(CommandTest, TransactionsCommitOrRollBack) {
    ASSERT_EQ(m_session.StartTransaction(), S_OK);
    EXPECT_TRUE(m_session.InTransaction());
    AddTester("Gone");
    // The refused second start leaves the running transaction in place; the Abort below still ends
    // it.
    EXPECT_EQ(m_session.StartTransaction(), XACT_E_XTIONEXISTS);
    TakeSingleRecord();
    ASSERT_EQ(m_session.Abort(), S_OK);
    // The abort undid "Gone".
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTesters"), "0");

    ASSERT_EQ(m_session.StartTransaction(), S_OK);
    AddTester("Kept");
    ASSERT_EQ(m_session.Commit(), S_OK);
    // A second Commit finds no transaction, and its record names ITransactionLocal.
    EXPECT_EQ(m_session.Commit(), XACT_E_NOTRANSACTION);
    EXPECT_EQ(TakeSingleRecord().guid, IID_ITransactionLocal);
    EXPECT_EQ(m_session.Abort(), XACT_E_NOTRANSACTION);
    TakeSingleRecord();

    // A second session of the same data source sees the running transaction.
    CSession other;
    // other shares m_source with m_session.
    ASSERT_EQ(other.Open(m_source), S_OK);
    ASSERT_EQ(other.StartTransaction(), S_OK);
    // A transaction begun by other keeps m_session from starting one.
    EXPECT_EQ(m_session.StartTransaction(), XACT_E_XTIONEXISTS);
    TakeSingleRecord();
    // Written through m_session, yet the close below undoes it along with other's transaction.
    AddTester("Dropped");
    other.Close();  // closing inside the transaction aborts it
    EXPECT_EQ(Column("SELECT LastName FROM tblTesters"), std::vector<std::string>{"Kept"});

    // A second program sees nothing of an open transaction and all of a committed one.
    ASSERT_EQ(m_session.StartTransaction(), S_OK);
    AddTester("Pending");
    CDataSource second;
    DataSourceOptions options;
    // A second data source, opened read-only, looks at the file apart from m_source.
    options.readOnly = true;
    ASSERT_EQ(second.OpenFromFile(m_path, options), S_OK);
    CSession secondSession;
    ASSERT_EQ(secondSession.Open(second), S_OK);
    CCommand count;
    ASSERT_EQ(count.Open(secondSession, "SELECT count(*) FROM tblTesters"), S_OK);
    ASSERT_EQ(count.MoveFirst(), S_OK);
    std::int32_t n = 0;
    count.GetInt32(1, n);
    // Only "Kept" is counted; "Pending" is not committed yet.
    EXPECT_EQ(n, 1);
    // Closed before the commit, so no read of the second data source is still open on the file.
    count.Close();
    ASSERT_EQ(m_session.Commit(), S_OK);
    // Rerunning the same text now counts both rows.
    ASSERT_EQ(count.Open(), S_OK);
    ASSERT_EQ(count.MoveFirst(), S_OK);
    count.GetInt32(1, n);
    EXPECT_EQ(n, 2);
}

// SQLite ends a transaction by itself after some failures. The session that began
// it follows at once: it runs none any more, a new one begins, and it never ends
// the transaction begun after it, by another session or otherwise on the
// connection (a raw BEGIN, a SAVEPOINT).
TEST_F(CommandTest, ATransactionSQLiteEndsByItselfIsOverForTheSessionThatBeganIt) {
    ASSERT_EQ(Exec("CREATE TABLE tblBulk (Data BLOB)"), S_OK);
    // Ten million rows take long enough for the progress poll to be asked and to stop the
    // statement.
    constexpr const char* kLongInsert = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                        "WHERE x < 10000000) INSERT INTO tblBulk SELECT x FROM n";
    struct Case {
        const char* name;
        const char* before;   // run before the transaction
        const char* failing;  // run inside it
        bool interrupt;       // the progress poll stops the statement
        // The first case caps the file at 16 pages, too few for a 200,000-byte blob; the second
        // sets the cap back high, because the setting stays on the connection after the previous
        // pass.
        HRESULT hr;
    } const cases[] = {
        {"the disk is full", "PRAGMA max_page_count = 16", "INSERT INTO tblBulk VALUES (zeroblob(200000))", false,
         STG_E_MEDIUMFULL},
        {"the user stopped a long write", "PRAGMA max_page_count = 1073741823", kLongInsert, true, DB_E_CANCELED},
    };
    // How the transaction after it begins and ends: "" through a session.
    struct Next {
        const char* begin;
        const char* end;
    } const nexts[] = {{"", ""}, {"BEGIN", "COMMIT"}, {"SAVEPOINT other", "RELEASE other"}};
    for (const Case& c : cases) {
        for (const Next& next : nexts) {
            SCOPED_TRACE(std::string(c.name) + ", then " + (*next.begin != 0 ? next.begin : "another session"));
            // Each pass starts from an empty table, so the final list holds only this pass's rows.
            ASSERT_EQ(Exec("DELETE FROM tblTesters"), S_OK);
            ASSERT_EQ(Exec(c.before), S_OK);
            ASSERT_EQ(m_session.StartTransaction(), S_OK);
            AddTester("Lost");
            if (c.interrupt)
                m_session.Connection()->SetProgressPoll([] { return false; });
            EXPECT_EQ(Exec(c.failing), c.hr);
            TakeSingleRecord();
            m_session.Connection()->SetProgressPoll({});
            // TransactionRuns asks the connection and InTransaction asks the session; the first
            // confirms SQLite really ended the transaction, so the second is tested where it
            // matters.
            ASSERT_FALSE(m_session.TransactionRuns()) << "SQLite kept the transaction: the case shows nothing";
            EXPECT_FALSE(m_session.InTransaction());

            // The transaction begun now is none of this session's.
            CSession other;
            ASSERT_EQ(other.Open(m_source), S_OK);
            ASSERT_EQ(*next.begin != 0 ? Exec(next.begin) : other.StartTransaction(), S_OK);
            // Written through m_session, but inside the transaction just begun, which keeps it.
            AddTester("Kept");
            EXPECT_FALSE(m_session.InTransaction());
            // Neither Abort nor Commit may end a transaction that m_session did not begin.
            EXPECT_EQ(m_session.Abort(), XACT_E_NOTRANSACTION);
            TakeSingleRecord();
            EXPECT_EQ(m_session.Commit(), XACT_E_NOTRANSACTION);
            TakeSingleRecord();
            // Closing m_session must not abort the other transaction.
            m_session.Close();
            ASSERT_TRUE(other.TransactionRuns());
            // Only a transaction begun through a session is other's to commit; raw ones are ended
            // through m_session once it is reopened.
            if (*next.begin == 0) {
                EXPECT_TRUE(other.InTransaction());
                ASSERT_EQ(other.Commit(), S_OK);
            }

            ASSERT_EQ(m_session.Open(m_source), S_OK);
            if (*next.end != 0) {
                ASSERT_EQ(Exec(next.end), S_OK);
            }
            ASSERT_EQ(m_session.StartTransaction(), S_OK);
            AddTester("Next");
            ASSERT_EQ(m_session.Commit(), S_OK);
            // "Lost" went with the transaction SQLite ended, while "Kept" survived every way of
            // ending the next one.
            EXPECT_EQ(Column("SELECT LastName FROM tblTesters ORDER BY TesterID"),
                      (std::vector<std::string>{"Kept", "Next"}));
        }
    }
}

// The write lock is held from the first write of a transaction (at once for the
// session's own, which takes it as it begins) until it ends, by itself too; a
// transaction that has only read holds none.
TEST_F(CommandTest, TheWriteLockIsHeldFromATransactionsFirstWriteToItsEnd) {
    ASSERT_EQ(Exec("CREATE TABLE tblBulk (Data BLOB)"), S_OK);
    EXPECT_FALSE(m_session.HoldsWriteLock()) << "no transaction";
    struct Case {
        const char* begin;   // "": the session's own
        const char* end;
    } const cases[] = {{"", ""}, {"BEGIN", "COMMIT"}, {"SAVEPOINT s", "RELEASE s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.begin != 0 ? c.begin : "the session's own");
        // SQLite's raw BEGIN and a SAVEPOINT are deferred and take no lock until the first write.
        ASSERT_EQ(*c.begin != 0 ? Exec(c.begin) : m_session.StartTransaction(), S_OK);
        ASSERT_EQ(Exec("SELECT count(*) FROM tblTesters"), S_OK);
        EXPECT_EQ(m_session.HoldsWriteLock(), *c.begin == 0) << "after a read only";
        // The name differs in each case because LastName is UNIQUE: "Written in ", "Written in
        // BEGIN", "Written in SAVEPOINT s".
        AddTester(std::string("Written in ") + c.begin);
        EXPECT_TRUE(m_session.HoldsWriteLock());
        ASSERT_EQ(*c.end != 0 ? Exec(c.end) : m_session.Commit(), S_OK);
        EXPECT_FALSE(m_session.HoldsWriteLock());
    }
    // A read transaction holds no write lock, even after a read.
    ASSERT_EQ(m_session.StartReadTransaction(), S_OK);
    ASSERT_EQ(Exec("SELECT count(*) FROM tblTesters"), S_OK);
    EXPECT_FALSE(m_session.HoldsWriteLock()) << "a read transaction";
    ASSERT_EQ(m_session.Commit(), S_OK);
    // SQLite rolls the transaction back by itself on a full disk.
    ASSERT_EQ(Exec("PRAGMA max_page_count = 16"), S_OK);
    ASSERT_EQ(m_session.StartTransaction(), S_OK);
    AddTester("Lost");
    EXPECT_EQ(Exec("INSERT INTO tblBulk VALUES (zeroblob(200000))"), STG_E_MEDIUMFULL);
    TakeSingleRecord();
    ASSERT_FALSE(m_session.TransactionRuns()) << "SQLite kept the transaction: the case shows nothing";
    // The lock went with the transaction SQLite rolled back, and the session reports that without
    // ending anything itself.
    EXPECT_FALSE(m_session.HoldsWriteLock());
}

// A COMMIT refused while another program reads leaves the transaction running:
// it is still the session's, which commits it once the reader is done.
TEST_F(CommandTest, ACommitRefusedWhileTheFileIsReadKeepsTheTransactionTheSessions) {
    AddTester("Reader");
    AddTester("Reader 2");   // keeps the reader's scan open after its first row
    DataSourceOptions impatient;
    // A zero busy timeout makes a locked commit fail at once instead of waiting.
    impatient.busyTimeoutMs = 0;
    CDataSource writer;
    // writer is a second data source on the same file, apart from m_source.
    ASSERT_EQ(writer.OpenFromFile(m_path, impatient), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(writer), S_OK);
    ASSERT_EQ(session.StartTransaction(), S_OK);
    CCommand insert;
    ASSERT_EQ(insert.Execute(session, "INSERT INTO tblTesters (LastName) VALUES ('Waited')"), S_OK);
    {
        CCommand reading;
        ASSERT_EQ(reading.Open(m_session, "SELECT LastName FROM tblTesters"), S_OK);
        // Stepping onto the first of two rows leaves m_session's read open on the file.
        ASSERT_EQ(reading.MoveFirst(), S_OK);
        // The commit cannot finish while that read is open, and with no wait it fails at once.
        EXPECT_EQ(session.Commit(), DB_E_RESOURCELOCKED);
        TakeSingleRecord();
        // The refusal leaves the transaction running and still the session's.
        ASSERT_TRUE(session.TransactionRuns());
        EXPECT_TRUE(session.InTransaction());
    }
    // The reading command went out of scope, so the same commit now succeeds.
    EXPECT_EQ(session.Commit(), S_OK);
    EXPECT_FALSE(session.TransactionRuns());
    EXPECT_EQ(Column("SELECT LastName FROM tblTesters ORDER BY LastName"),
              (std::vector<std::string>{"Reader", "Reader 2", "Waited"}));
}

TEST_F(CommandTest, CommandsNeedAnOpenSession) {
    CSession closed;
    CCommand cmd;
    // Create on a session that was never opened fails.
    EXPECT_EQ(cmd.Create(closed), E_UNEXPECTED);
    TakeSingleRecord();
    // Execute on a command with no successful Create fails as well.
    EXPECT_EQ(cmd.Execute(), E_UNEXPECTED);
    TakeSingleRecord();
    // A session that is not open cannot begin a transaction.
    EXPECT_EQ(closed.StartTransaction(), E_UNEXPECTED);
    TakeSingleRecord();
}

}  // namespace
