// Whole-file operations: compaction in place, databases made from schema text, and
// the build's database generator.
#include "DataTestUtil.h"

#include "platform/data/RowChange.h"

#include <cstdlib>
#include <filesystem>

namespace {

using datatest::DataTest;
using datatest::TakeSingleRecord;
namespace fs = std::filesystem;

// Fixture that adds AddTesters on top of DataTest's open m_source and m_session, which the tests
// close and reopen around whole-file operations.
class DatabaseFileTest : public DataTest {
protected:
    // Inserts count rows named T0, T1, … each with a Photo of photoBytes bytes of 0x5A; as with
    // any gtest ASSERT in a helper, a failure returns from this helper only, not from the calling
    // test.
    void AddTesters(int count, std::size_t photoBytes) {
        // One transaction around all inserts, so the rows commit together.
        ASSERT_EQ(m_session.StartTransaction(), S_OK);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(InsertRow(m_session, "tblTesters",
                                {{"LastName", CDBValue::Text("T" + std::to_string(i))},
                                 {"Photo", CDBValue::Blob(std::vector<std::uint8_t>(photoBytes, 0x5A))}}),
                      S_OK);
        ASSERT_EQ(m_session.Commit(), S_OK);
    }
};

// 400 rows of 2000-byte photos (about 800,000 bytes), then all but TesterID 1 to 10 deleted, so 10
// rows and 10 × 2000 = 20000 photo bytes must survive the compaction.
TEST_F(DatabaseFileTest, CompactionShrinksTheFileAndKeepsItsRows) {
    AddTesters(400, 2000);
    ASSERT_EQ(Exec("DELETE FROM tblTesters WHERE TesterID > 10"), S_OK);
    // Both connections are closed before the size is read and the file compacted, and reopened
    // afterwards for the checks.
    m_session.Close();
    m_source.Close();
    const auto before = fs::file_size(m_path);

    EXPECT_EQ(CompactDatabaseFile(m_path), S_OK);
    EXPECT_FALSE(datatest::HasErrorObject());
    // The compacted file must drop below a quarter of its size before compaction.
    EXPECT_LT(fs::file_size(m_path), before / 4);
    EXPECT_FALSE(fs::exists(m_path + "-journal"));

    ASSERT_EQ(m_source.OpenFromFile(m_path), S_OK);
    ASSERT_EQ(m_session.Open(m_source), S_OK);
    EXPECT_EQ(Scalar("SELECT count(*) || '/' || sum(length(Photo)) FROM tblTesters"), "10/20000");
    // Autonumbers go on where they were.
    std::int64_t key = 0;
    // Keys 11 to 400 were deleted, yet the next key is 401: compaction keeps the table's numbering
    // past the highest key it ever gave.
    ASSERT_EQ(InsertRow(m_session, "tblTesters", {{"LastName", CDBValue::Text("New")}}, &key), S_OK);
    EXPECT_EQ(key, 401);
}

// A file of 3000 bytes of 0x17 and a path with no file each fail with E_FAIL and one error record;
// the first keeps its bytes, the second stays absent, and neither leaves a journal file.
TEST_F(DatabaseFileTest, FilesThatCannotBeCompactedStayByteForByte) {
    const std::string garbage(3000, '\x17');
    const struct { const char* name; const std::string* content; } cases[] = {
        {"garbage.mdb", &garbage},
        {"missing.mdb", nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = Root() + "/" + c.name;
        if (c.content)
            tovtest::WriteFile(path, *c.content);
        EXPECT_EQ(CompactDatabaseFile(path), E_FAIL) << c.name;
        EXPECT_EQ(TakeSingleRecord().hr, E_FAIL);
        if (c.content)
            EXPECT_EQ(tovtest::ReadFile(path), *c.content);
        else
            EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(path + "-journal"));
    }
    // A damaged database: its header intact, its pages overwritten.
    m_session.Close();
    m_source.Close();
    // Every byte from offset 100 on is overwritten with i * 13, the first 100 kept.
    std::string bytes = tovtest::ReadFile(m_path);
    // The file must be larger than 4096 bytes so there is data past the kept start to overwrite.
    ASSERT_GT(bytes.size(), 4096u);
    for (std::size_t i = 100; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13);
    tovtest::WriteFile(m_path, bytes);
    EXPECT_EQ(CompactDatabaseFile(m_path), E_FAIL);
    EXPECT_EQ(TakeSingleRecord().hr, E_FAIL);
    // The failed compaction leaves the damaged bytes exactly as written.
    EXPECT_EQ(tovtest::ReadFile(m_path), bytes);
}

// 200 rows, all but TesterID 1 to 5 deleted, compacted in a forked child while this process keeps
// its connection open.
TEST_F(DatabaseFileTest, AnotherProgramKeepsWorkingAcrossACompaction) {
    AddTesters(200, 1000);
    ASSERT_EQ(Exec("DELETE FROM tblTesters WHERE TesterID > 5"), S_OK);
    // m_source stays open as the other program's connection, idle during the compaction.
    const pid_t child = tovtest::ForkChild([&] { return CompactDatabaseFile(m_path) == S_OK ? 0 : 1; });
    ASSERT_EQ(tovtest::WaitChild(child), 0);

    std::int64_t key = 0;
    ASSERT_EQ(InsertRow(m_session, "tblTesters", {{"LastName", CDBValue::Text("After")}}, &key), S_OK);
    // The still-open connection continues at key 201, after the 200 keys given before the
    // compaction.
    EXPECT_EQ(key, 201);
    m_session.Close();
    m_source.Close();
    ASSERT_EQ(m_source.OpenFromFile(m_path), S_OK);
    ASSERT_EQ(m_session.Open(m_source), S_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(LastName, ',') FROM (SELECT LastName FROM tblTesters ORDER BY TesterID)"),
              "T0,T1,T2,T3,T4,After");
}

TEST_F(DatabaseFileTest, CreatesDatabasesFromSchemaText) {
    const std::string path = Root() + "/item.mdb";
    // Schema text may hold inserts too; the NOCASEU collation must let 'ÄRGER' below find the row
    // stored as 'Ärger'.
    ASSERT_EQ(CreateDatabaseFromSchema(path, "CREATE TABLE tblITEM (IID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                             "ItemName TEXT(50) COLLATE NOCASEU);"
                                             "INSERT INTO tblITEM (ItemName) VALUES ('Ärger');"),
              S_OK);
    CDataSource ds;
    ASSERT_EQ(ds.OpenFromFile(path), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(ds), S_OK);
    CCommand cmd;
    ASSERT_EQ(cmd.Open(session, "SELECT IID FROM tblITEM WHERE ItemName = 'ÄRGER'"), S_OK);
    EXPECT_EQ(cmd.MoveFirst(), S_OK);

    // An existing file is never overwritten.
    const std::string before = tovtest::ReadFile(path);
    EXPECT_EQ(CreateDatabaseFromSchema(path, "CREATE TABLE x (a);"), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    // Takes the one error record the refusal leaves.
    TakeSingleRecord();
    EXPECT_EQ(tovtest::ReadFile(path), before);

    // A faulty schema leaves no file behind.
    const std::string bad = Root() + "/bad.mdb";
    // A second CREATE of table a fails with DB_E_DUPLICATETABLEID, and the half-made file is
    // removed.
    EXPECT_EQ(CreateDatabaseFromSchema(bad, "CREATE TABLE a (x); CREATE TABLE a (y);"), DB_E_DUPLICATETABLEID);
    EXPECT_NE(TakeSingleRecord().description.find("already exists"), std::string::npos);
    EXPECT_FALSE(fs::exists(bad));
    // A folder that does not exist gives E_FAIL and one error record.
    EXPECT_EQ(CreateDatabaseFromSchema(Root() + "/no/such/folder.mdb", "CREATE TABLE a (x);"), E_FAIL);
    TakeSingleRecord();
}

// The generator takes the output path, the schema file and the rows file, each single-quoted for
// the shell.
TEST_F(DatabaseFileTest, TheGeneratorBuildsADatabaseFromSqlFiles) {
    const std::string schema = Root() + "/schema.sql";
    const std::string rows = Root() + "/rows.sql";
    const std::string output = Root() + "/out/protocol.mdb";
    fs::create_directory(Root() + "/out");
    tovtest::WriteFile(schema, datatest::kSchema);
    tovtest::WriteFile(rows, "INSERT INTO tblTesters (LastName) VALUES ('Default');\n");
    // Non-database content already at the output path must be replaced by the new database.
    tovtest::WriteFile(output, "an old output is replaced");
    const std::string tool = TOVDBGEN_PATH;
    ASSERT_EQ(std::system((tool + " '" + output + "' '" + schema + "' '" + rows + "'").c_str()), 0);
    CDataSource ds;
    ASSERT_EQ(ds.OpenFromFile(output), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(ds), S_OK);
    CCommand cmd;
    ASSERT_EQ(cmd.Open(session, "SELECT LastName FROM tblTesters"), S_OK);
    ASSERT_EQ(cmd.MoveFirst(), S_OK);
    std::string name;
    cmd.GetString(1, name);
    EXPECT_EQ(name, "Default");

    // Rows naming a table the schema lacks make the tool exit non-zero (its stderr discarded) and
    // leave no output file.
    tovtest::WriteFile(rows, "INSERT INTO tblNothing VALUES (1);\n");
    const std::string failed = Root() + "/out/failed.mdb";
    EXPECT_NE(std::system((tool + " '" + failed + "' '" + schema + "' '" + rows + "' 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(fs::exists(failed));
}

}  // namespace
