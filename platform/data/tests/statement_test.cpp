// Kept statements and values bound in place: a statement run again and again is
// compiled once per connection, a kept statement behaves exactly like a fresh one
// (no lock held, schema changes followed, failures recovered from), and bound
// values stay valid for as long as the statement may read them.
#include "DataTestUtil.h"

#include "platform/data/RowChange.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <thread>

namespace {

using datatest::DataTest;
using datatest::TakeSingleRecord;

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

class StatementTest : public DataTest {
protected:
    CConnection& Connection() { return *m_source.Connection(); }

    HRESULT AddTester(const std::string& lastName, const std::vector<std::uint8_t>& photo = {}) {
        return InsertRow(m_session, "tblTesters",
                         {{"TesterID", CDBValue::Ignore()},
                          {"LastName", CDBValue::Text(lastName)},
                          {"Photo", CDBValue::Blob(photo)}});
    }
};

TEST_F(StatementTest, RepeatedStatementsAreCompiledOnceAndKeptWithinBounds) {
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(AddTester("Tester " + std::to_string(i)), S_OK);
    EXPECT_EQ(Connection().KeptStatementCount(), 1u) << "one text, one kept statement";
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTesters"), "50");

    // Many different texts: the oldest ones go, every answer stays right.
    for (std::size_t i = 0; i < 2 * kStatementCacheSize; ++i)
        EXPECT_EQ(Scalar("SELECT " + std::to_string(i) + " + 1"), std::to_string(i + 1));
    EXPECT_EQ(Connection().KeptStatementCount(), kStatementCacheSize);

    // Two commands running the same text at once each get a statement of their own.
    const std::string sql = "SELECT LastName FROM tblTesters WHERE TesterID <= 2 ORDER BY TesterID";
    {
        CCommand outer, inner;
        ASSERT_EQ(outer.Open(m_session, sql), S_OK);
        std::string a, b;
        ASSERT_EQ(outer.MoveFirst(), S_OK);
        ASSERT_EQ(inner.Open(m_session, sql), S_OK);
        ASSERT_EQ(inner.MoveFirst(), S_OK);
        ASSERT_EQ(inner.MoveNext(), S_OK);
        outer.GetString(1, a);
        inner.GetString(1, b);
        EXPECT_EQ(a, "Tester 0");
        EXPECT_EQ(b, "Tester 1");
    }
    CCommand again;
    ASSERT_EQ(again.Open(m_session, sql), S_OK);
    EXPECT_EQ(again.MoveFirst(), S_OK);
}

TEST_F(StatementTest, KeptStatementsHoldNoLockOnTheFile) {
    for (const char* name : {"A", "B", "C"})
        ASSERT_EQ(AddTester(name), S_OK);
    {
        CCommand reader;  // left standing on a row, then dropped
        ASSERT_EQ(reader.Open(m_session, "SELECT LastName FROM tblTesters"), S_OK);
        ASSERT_EQ(reader.MoveFirst(), S_OK);
    }
    CCommand half;  // the same for a command that gets other text
    ASSERT_EQ(half.Open(m_session, "SELECT TesterID FROM tblTesters"), S_OK);
    ASSERT_EQ(half.MoveFirst(), S_OK);
    ASSERT_EQ(half.SetText("SELECT 1"), S_OK);

    // Another program writes at once: it would find the file locked otherwise.
    CDataSource other;
    DataSourceOptions noWait;
    noWait.busyTimeoutMs = 0;
    ASSERT_EQ(other.OpenFromFile(m_path, noWait), S_OK);
    CSession otherSession;
    ASSERT_EQ(otherSession.Open(other), S_OK);
    CCommand writer;
    DBROWCOUNT rows = 0;
    EXPECT_EQ(writer.Execute(otherSession, "DELETE FROM tblTesters", &rows), S_OK);
    EXPECT_EQ(rows, 3);
    // VACUUM refuses to run while a statement of its connection is running.
    EXPECT_EQ(Exec("VACUUM"), S_OK);
}

TEST_F(StatementTest, KeptStatementsFollowSchemaChangesAndRecoverFromFailures) {
    const std::string select = "SELECT * FROM tblExtra";
    ASSERT_EQ(Exec("CREATE TABLE tblExtra (A INTEGER, B TEXT)"), S_OK);
    CCommand cmd;
    ASSERT_EQ(cmd.Open(m_session, select), S_OK);
    EXPECT_EQ(cmd.GetColumnCount(), 2u);
    cmd.Close();
    ASSERT_EQ(cmd.SetText("SELECT 1"), S_OK);  // hands the statement back

    ASSERT_EQ(Exec("ALTER TABLE tblExtra ADD COLUMN C REAL"), S_OK);
    ASSERT_EQ(cmd.Open(m_session, select), S_OK);
    EXPECT_EQ(cmd.GetColumnCount(), 3u);
    ASSERT_EQ(cmd.SetText("SELECT 1"), S_OK);

    // A dropped table fails the kept statement as it fails a fresh one.
    ASSERT_EQ(Exec("DROP TABLE tblExtra"), S_OK);
    EXPECT_EQ(cmd.Open(m_session, select), DB_E_NOTABLE);
    const ErrorRecord record = TakeSingleRecord();
    EXPECT_NE(record.description.find("no such table"), std::string::npos) << record.description;
    EXPECT_EQ(record.guid, IID_ICommand);
    ASSERT_EQ(Exec("CREATE TABLE tblExtra (Z TEXT)"), S_OK);
    ASSERT_EQ(cmd.Open(m_session, select), S_OK);
    EXPECT_EQ(cmd.GetColumnName(1), "Z");

    // A refused row leaves the kept insert statement ready for the next one.
    ASSERT_EQ(AddTester("Brown"), S_OK);
    EXPECT_EQ(AddTester("Brown"), DB_E_INTEGRITYVIOLATION);
    TakeSingleRecord();
    EXPECT_EQ(AddTester("Green"), S_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(LastName, ',') FROM tblTesters"), "Brown,Green");
}

TEST_F(StatementTest, ValuesBoundInPlaceStayValidWhileTheRowsetMayRunAgain) {
    // Texts longer than a short-string buffer and bytes on the heap, so a value
    // read after it was replaced would be caught by the address sanitizer.
    const std::string oldText(40, 'o');
    const std::vector<std::uint8_t> oldBytes = Bytes(300, 1);
    CCommand cmd;
    ASSERT_EQ(cmd.Create(m_session), S_OK);
    ASSERT_EQ(cmd.SetText("SELECT ?, ?, ?"), S_OK);
    ASSERT_EQ(cmd.BindText(1, oldText), S_OK);
    ASSERT_EQ(cmd.BindBlob(2, oldBytes.data(), oldBytes.size()), S_OK);
    ASSERT_EQ(cmd.BindText(3, "short"), S_OK);
    ASSERT_EQ(cmd.Open(), S_OK);
    ASSERT_EQ(cmd.MoveFirst(), S_OK);

    // New values while the rowset is open: MoveFirst runs it with the values it
    // was opened with; the next Open takes the new ones.
    ASSERT_EQ(cmd.BindText(1, std::string(50, 'n')), S_OK);
    ASSERT_EQ(cmd.BindText(6, "grows the list"), S_OK);
    cmd.ClearParams();
    ASSERT_EQ(cmd.BindText(1, std::string(60, 'm')), S_OK);
    ASSERT_EQ(cmd.BindBlob(2, nullptr, 0), S_OK);
    ASSERT_EQ(cmd.BindNull(3), S_OK);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(cmd.MoveFirst(), S_OK);
        std::string text;
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(cmd.GetString(1, text), DBSTATUS_S_OK);
        EXPECT_EQ(text, oldText);
        EXPECT_EQ(cmd.GetBlob(2, bytes), DBSTATUS_S_OK);
        EXPECT_EQ(bytes, oldBytes);
        EXPECT_EQ(cmd.GetString(3, text), DBSTATUS_S_OK);
        EXPECT_EQ(text, "short");
        EXPECT_EQ(cmd.MoveNext(), DB_S_ENDOFROWSET);
    }
    cmd.Close();
    ASSERT_EQ(cmd.Open(), S_OK);
    ASSERT_EQ(cmd.MoveFirst(), S_OK);
    std::string text;
    std::vector<std::uint8_t> bytes{9};
    EXPECT_EQ(cmd.GetString(1, text), DBSTATUS_S_OK);
    EXPECT_EQ(text, std::string(60, 'm'));
    EXPECT_EQ(cmd.GetBlob(2, bytes), DBSTATUS_S_OK);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(cmd.GetStatus(3), DBSTATUS_S_ISNULL);

    // Values handed over and then changed by the caller: the stored row has the
    // values as they were when the row was written.
    std::vector<CColumnValue> row = {{"LastName", CDBValue::Text(std::string(30, 'L'))},
                                     {"Photo", CDBValue::Blob(Bytes(5000, 3))}};
    ASSERT_EQ(InsertRow(m_session, "tblTesters", row), S_OK);
    row[1].value = CDBValue::Blob(Bytes(10, 4));
    ASSERT_EQ(UpdateRow(m_session, "tblTesters", {row[1]}, "TesterID", 1), S_OK);
    row.clear();
    CCommand query;
    ASSERT_EQ(query.Open(m_session, "SELECT LastName, Photo FROM tblTesters"), S_OK);
    ASSERT_EQ(query.MoveFirst(), S_OK);
    EXPECT_EQ(query.GetString(1, text), DBSTATUS_S_OK);
    EXPECT_EQ(text, std::string(30, 'L'));
    EXPECT_EQ(query.GetBlob(2, bytes), DBSTATUS_S_OK);
    EXPECT_EQ(bytes, Bytes(10, 4));
}

TEST_F(StatementTest, BlobViewsShowTheBytesInPlaceWithTheColumnStatus) {
    ASSERT_EQ(AddTester("Data", Bytes(9000, 5)), S_OK);
    ASSERT_EQ(AddTester("Empty", {}), S_OK);
    ASSERT_EQ(Exec("INSERT INTO tblTesters (LastName, Photo) VALUES ('Null', NULL)"), S_OK);
    struct Case {
        const char* name;
        DBORDINAL ordinal;
        DBSTATUS status;
        std::size_t size;
    };
    const Case cases[] = {
        {"Data", 1, DBSTATUS_S_OK, 9000},
        {"Empty", 1, DBSTATUS_S_OK, 0},
        {"Null", 1, DBSTATUS_S_ISNULL, 0},
        {"Data", 2, DBSTATUS_E_BADACCESSOR, 0},
        {"Data", 0, DBSTATUS_E_BADACCESSOR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ordinal " + std::to_string(c.ordinal));
        CCommand query;
        ASSERT_EQ(query.Create(m_session), S_OK);
        query.SetText("SELECT Photo FROM tblTesters WHERE LastName = ?");
        query.BindText(1, c.name);
        ASSERT_EQ(query.Open(), S_OK);
        std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(&c), 1);
        EXPECT_EQ(query.GetBlobView(c.ordinal, view), DBSTATUS_E_UNAVAILABLE) << "before the first row";
        EXPECT_TRUE(view.empty());
        ASSERT_EQ(query.MoveFirst(), S_OK);
        EXPECT_EQ(query.GetBlobView(c.ordinal, view), c.status);
        ASSERT_EQ(view.size(), c.size);
        if (c.size) {
            EXPECT_TRUE(std::equal(view.begin(), view.end(), Bytes(c.size, 5).begin()));
        }
    }
}

TEST_F(StatementTest, ConnectionOutlivesItsDataSourceAndMovesBetweenThreads) {
    ASSERT_EQ(AddTester("Brown"), S_OK);
    auto command = std::make_unique<CCommand>();
    ASSERT_EQ(command->Create(m_session), S_OK);
    ASSERT_EQ(command->SetText("SELECT count(*) FROM tblTesters"), S_OK);
    m_session.Close();
    m_source.Close();
    // The command still holds the connection; a worker runs it while this thread waits.
    std::int32_t count = -1;
    std::thread([&] {
        if (command->Open() == S_OK && command->MoveFirst() == S_OK)
            command->GetInt32(1, count);
        command.reset();  // the last owner: kept statements go, the file closes
    }).join();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(CompactDatabaseFile(m_path), S_OK) << "the file is free to be replaced";
    EXPECT_EQ(std::remove(m_path.c_str()), 0);
}

}  // namespace
