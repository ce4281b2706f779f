// Editable recordsets: rows kept by key, the edit buffer, writes in place, clones,
// filters, bookmarks, and rows changed behind the recordset.
#include "DataTestUtil.h"

#include "platform/data/KeysetRecordset.h"

namespace {

using datatest::DataTest;

// Each test gets a fresh five-row table opened through m_rs. IIDs follow the insert order (Oak,
// O'Brien, Arnica, Belladonna, Obscura). The recordset order is by name instead, so key order and
// position order differ.
class EditableRecordsetTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // The UNIQUE NOCASE constraint on ItemName makes "oak" clash with "Oak" in the duplicate
        // test. NOT NULL is what backs the required-field failure when the name is emptied.
        ASSERT_EQ(Exec("CREATE TABLE tblITEM (IID INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " ItemName TEXT(50) NOT NULL UNIQUE COLLATE NOCASE, Relevance FLOAT,"
                       " \"References\" TEXT)"),
                  S_OK);
        for (const char* name : {"Oak", "O'Brien", "Arnica", "Belladonna", "Obscura"})
            ASSERT_EQ(CCommand().Execute(m_session, "INSERT INTO tblITEM (ItemName) VALUES (?)",
                                         {CDBValue::Text(name)}),
                      S_OK);
        // ORDER BY uses the column's NOCASE collation, giving positions 0 Arnica, 1 Belladonna, 2
        // O'Brien, 3 Oak, 4 Obscura. O'Brien sorts before Oak because the apostrophe sorts below
        // any letter.
        ASSERT_EQ(m_rs.Open(m_session, "SELECT * FROM tblITEM ORDER BY ItemName;"), S_OK);
    }
    void TearDown() override {
        m_rs.Close();
        DataTest::TearDown();
    }

    static std::string Text(const CKeysetRecordset& rs, const char* field) {
        CComVariant v;
        if (FAILED(rs.GetFieldValue(field, &v)) || v.vt != VT_BSTR)
            return "<none>";
        return Utf8FromBstr(v.bstrVal);
    }
    HRESULT Set(const char* field, const std::string& text) { return m_rs.SetFieldValue(field, CComVariant(text)); }
    // Reads the table directly in IID order, apart from the recordset and its edit buffer, so
    // comparing two calls shows whether any write reached the table.
    std::string Names() { return Scalar("SELECT group_concat(ItemName, ',') FROM (SELECT ItemName FROM tblITEM ORDER BY IID)"); }

    CKeysetRecordset m_rs;
};

// The table and key column are taken from the SELECT, not passed in. The edit at position 1
// (Belladonna) stays in the buffer until the move writes it.
TEST_F(EditableRecordsetTest, RowsComeInQueryOrderAndAnEditFollowedByAMoveIsStored) {
    EXPECT_EQ(m_rs.GetTable(), "tblITEM");
    EXPECT_EQ(m_rs.GetKeyColumn(), "IID");
    ASSERT_EQ(m_rs.GetRecordCount(), 5);
    EXPECT_EQ(Text(m_rs, "ItemName"), "Arnica");
    ASSERT_EQ(m_rs.MoveLast(), S_OK);
    EXPECT_EQ(Text(m_rs, "ItemName"), "Obscura");

    ASSERT_EQ(m_rs.MoveTo(1), S_OK);
    ASSERT_EQ(Set("References", "Materia medica"), S_OK);  // a keyword as column name
    EXPECT_EQ(m_rs.GetEditMode(), CKeysetRecordset::EditMode::InProgress);
    EXPECT_EQ(Text(m_rs, "References"), "Materia medica") << "reads see the edit buffer";
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblITEM WHERE \"References\" IS NOT NULL"), "0");
    // The move is what stores the pending edit: before it the table has no References value, after
    // it Belladonna has one and the cursor is at position 2.
    ASSERT_EQ(m_rs.MoveNext(), S_OK);
    EXPECT_EQ(m_rs.GetEditMode(), CKeysetRecordset::EditMode::None);
    EXPECT_EQ(Scalar("SELECT \"References\" FROM tblITEM WHERE ItemName = 'Belladonna'"), "Materia medica");
    EXPECT_EQ(m_rs.GetAbsolutePosition(), 2);
}

// "oak" equals "Oak" under NOCASE, so Update fails on the unique index. The edit survives the
// failure, and MoveNext retries the same write and fails the same way instead of dropping it.
TEST_F(EditableRecordsetTest, DuplicateNameGivesTheUniqueIndexFailureAndTheTableIsUnchanged) {
    const std::string before = Names();
    ASSERT_EQ(Set("ItemName", "oak"), S_OK);
    EXPECT_EQ(m_rs.Update(), DB_E_INTEGRITYVIOLATION);
    EXPECT_EQ(m_rs.GetLastFailure(), RecordsetFailure::UniqueIndex);
    EXPECT_EQ(m_rs.GetEditMode(), CKeysetRecordset::EditMode::InProgress) << "the row stays edited";
    EXPECT_EQ(m_rs.MoveNext(), DB_E_INTEGRITYVIOLATION) << "a move does not lose the edit";
    EXPECT_EQ(Names(), before);
    // CancelUpdate drops the buffer, so the read shows the stored name of row 0 again.
    ASSERT_EQ(m_rs.CancelUpdate(), S_OK);
    EXPECT_EQ(Text(m_rs, "ItemName"), "Arnica");

    // An empty variant stands for no value; ItemName is NOT NULL, so Update fails and the reason
    // is RequiredField.
    ASSERT_EQ(m_rs.SetFieldValue("ItemName", CComVariant()), S_OK);  // emptied
    EXPECT_TRUE(FAILED(m_rs.Update()));
    EXPECT_EQ(m_rs.GetLastFailure(), RecordsetFailure::RequiredField);
    EXPECT_EQ(Names(), before);
}

TEST_F(EditableRecordsetTest, AddNewAndUpdateGiveTheNewRowsKey) {
    ASSERT_EQ(m_rs.AddNew(), S_OK);
    // A row not yet stored has key 0; after Update the key is the IID the table assigned.
    EXPECT_EQ(m_rs.GetKey(), 0);
    ASSERT_EQ(Set("ItemName", "Calendula"), S_OK);
    ASSERT_EQ(m_rs.SetFieldValue("Relevance", CComVariant(5.0f)), S_OK);
    ASSERT_EQ(m_rs.Update(), S_OK);
    const std::int64_t key = m_rs.GetKey();
    EXPECT_EQ(std::to_string(key), Scalar("SELECT IID FROM tblITEM WHERE ItemName = 'Calendula'"));
    EXPECT_EQ(m_rs.GetRecordCount(), 6);
    // Calendula would sort between Belladonna and O'Brien, yet the new row sits at position 5, the
    // last of six, because it is appended rather than sorted in.
    EXPECT_EQ(m_rs.GetAbsolutePosition(), 5) << "a new row joins the end";
    CComVariant relevance;
    ASSERT_EQ(m_rs.GetFieldValue("Relevance", &relevance), S_OK);
    // Relevance is declared FLOAT, so the value comes back as VT_R4, the same kind it was set
    // with.
    EXPECT_EQ(relevance.vt, VT_R4);
    EXPECT_EQ(relevance.fltVal, 5.0f);
}

TEST_F(EditableRecordsetTest, ACloneFilteredByAPrefixMovesAloneAndItsBookmarkMovesTheFirst) {
    ASSERT_EQ(m_rs.MoveTo(1), S_OK);
    CKeysetRecordset clone;
    ASSERT_EQ(m_rs.Clone(clone), S_OK);
    // The clone begins on m_rs's row and filters alone. "o'b" matches O'Brien without regard to
    // case and with the apostrophe taken as part of the value, while m_rs stays on Belladonna.
    ASSERT_EQ(clone.SetFilter("ItemName", CKeysetRecordset::FilterOp::Prefix, CDBValue::Text("o'b")), S_OK);
    ASSERT_EQ(clone.GetRecordCount(), 1);
    EXPECT_EQ(Text(clone, "ItemName"), "O'Brien");
    EXPECT_EQ(Text(m_rs, "ItemName"), "Belladonna");

    ASSERT_TRUE(clone.GetBookmark().has_value());
    // A bookmark from the clone places m_rs on the same row.
    ASSERT_EQ(m_rs.SetBookmark(*clone.GetBookmark()), S_OK);
    EXPECT_EQ(Text(m_rs, "ItemName"), "O'Brien");

    // '%' and '_' are no wildcards, and nothing typed reaches the SQL text.
    for (const char* prefix : {"%", "_ak", "O'%", "x' OR 1=1 --"}) {
        // A filter that matches nothing leaves the clone empty with its cursor at EOF.
        ASSERT_EQ(clone.SetFilter("ItemName", CKeysetRecordset::FilterOp::Prefix, CDBValue::Text(prefix)), S_OK);
        EXPECT_EQ(clone.GetRecordCount(), 0) << prefix;
        EXPECT_TRUE(clone.IsEOF());
    }
    // The test expects Equal to match "OAK" to Oak, one row, without regard to case.
    ASSERT_EQ(clone.SetFilter("ItemName", CKeysetRecordset::FilterOp::Equal, CDBValue::Text("OAK")), S_OK);
    EXPECT_EQ(clone.GetRecordCount(), 1);
    ASSERT_EQ(clone.ClearFilter(), S_OK);
    EXPECT_EQ(clone.GetRecordCount(), 5);
}

// The clone is taken while m_rs is on row 0, so the clone's Delete removes Arnica.
TEST_F(EditableRecordsetTest, RowsAddedOrDeletedThroughACloneAreSeenByTheOther) {
    CKeysetRecordset clone;
    ASSERT_EQ(m_rs.Clone(clone), S_OK);
    ASSERT_EQ(m_rs.MoveTo(2), S_OK);  // O'Brien... in NOCASE order: Arnica, Belladonna, O'Brien
    const std::string name = Text(m_rs, "ItemName");
    ASSERT_EQ(clone.Delete(), S_OK);  // Arnica
    // Removing a row before m_rs's row shifts its position from 2 to 1 while it keeps the same
    // row.
    EXPECT_EQ(m_rs.GetRecordCount(), 4);
    EXPECT_EQ(m_rs.GetAbsolutePosition(), 1);
    EXPECT_EQ(Text(m_rs, "ItemName"), name) << "the first stays on its row";
    EXPECT_EQ(Text(clone, "ItemName"), "Belladonna") << "the clone stands on the next row";
}

// A second data source and session on the same file act as another program changing rows behind
// m_rs.
TEST_F(EditableRecordsetTest, RowsChangedOrDeletedBehindTheRecordsetFailWithoutHarm) {
    CDataSource other;
    CSession otherSession;
    ASSERT_EQ(other.OpenFromFile(m_path), S_OK);
    ASSERT_EQ(otherSession.Open(other), S_OK);
    const std::string key = std::to_string(m_rs.GetKey());

    ASSERT_EQ(Set("ItemName", "Arnica montana"), S_OK);
    ASSERT_EQ(CCommand().Execute(otherSession, "UPDATE tblITEM SET ItemName = 'Arnica D6' WHERE IID = " + key), S_OK);
    // The row was changed since m_rs read it, so the write is refused and the other session's
    // value stays.
    EXPECT_EQ(m_rs.Update(), DB_E_CONCURRENCYVIOLATION);
    EXPECT_EQ(m_rs.GetLastFailure(), RecordsetFailure::RowChanged);
    EXPECT_EQ(Scalar("SELECT ItemName FROM tblITEM WHERE IID = " + key), "Arnica D6");
    ASSERT_EQ(m_rs.CancelUpdate(), S_OK);
    // After the cancel, the read shows the other session's name, "Arnica D6".
    EXPECT_EQ(Text(m_rs, "ItemName"), "Arnica D6") << "the row is read again";

    ASSERT_EQ(Set("ItemName", "Arnica montana"), S_OK);
    ASSERT_EQ(CCommand().Execute(otherSession, "DELETE FROM tblITEM WHERE IID = " + key), S_OK);
    // The row is gone, so the write fails as a deleted row; the count of 4 shows it was not
    // inserted again.
    EXPECT_EQ(m_rs.Update(), DB_E_DELETEDROW);
    EXPECT_EQ(m_rs.GetLastFailure(), RecordsetFailure::RowDeleted);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblITEM"), "4");
    // The reason is that write's alone: a caller's own step that fails after it is
    // never told as the row gone.
    ASSERT_EQ(Set("ItemName", "Arnica D12"), S_OK);
    EXPECT_EQ(m_rs.GetLastFailure(), RecordsetFailure::None) << "a value set begins the next write";
    EXPECT_EQ(m_rs.Update(), DB_E_DELETEDROW);
    ASSERT_EQ(m_rs.CancelUpdate(), S_OK);
    EXPECT_EQ(m_rs.GetLastFailure(), RecordsetFailure::None) << "the reason goes with the buffer";
    CComVariant v;
    // Reads of the current row fail with the same deleted-row code.
    EXPECT_EQ(m_rs.GetFieldValue("ItemName", &v), DB_E_DELETEDROW);
}

TEST_F(EditableRecordsetTest, RequeryStaysOnTheCurrentKeyWhereItStillExists) {
    ASSERT_EQ(m_rs.MoveTo(3), S_OK);
    const std::int64_t key = m_rs.GetKey();
    // Aconite sorts first (Ac before Ar), so after Requery the row at position 3 (Oak) keeps its
    // key but moves to position 4 of 6.
    ASSERT_EQ(Exec("INSERT INTO tblITEM (ItemName) VALUES ('Aconite')"), S_OK);
    ASSERT_EQ(m_rs.Requery(), S_OK);
    EXPECT_EQ(m_rs.GetRecordCount(), 6);
    EXPECT_EQ(m_rs.GetKey(), key);
    EXPECT_EQ(m_rs.GetAbsolutePosition(), 4);

    ASSERT_EQ(Exec("DELETE FROM tblITEM WHERE IID = " + std::to_string(key)), S_OK);
    ASSERT_EQ(m_rs.Requery(), S_OK);
    // With the current key deleted, Requery falls back to position 0, which is Aconite.
    EXPECT_EQ(m_rs.GetAbsolutePosition(), 0);
    EXPECT_EQ(Text(m_rs, "ItemName"), "Aconite");
}

TEST_F(EditableRecordsetTest, TheRecordsetKeepsItsConnectionWhenTheDataSourceCloses) {
    // With the fixture's session and data source closed, m_rs still moves, updates and deletes.
    // Deleting the last row leaves it at EOF.
    m_session.Close();
    m_source.Close();
    ASSERT_EQ(m_rs.MoveLast(), S_OK);
    EXPECT_EQ(Text(m_rs, "ItemName"), "Obscura");
    ASSERT_EQ(Set("ItemName", "Obscura rara"), S_OK);
    EXPECT_EQ(m_rs.Update(), S_OK);
    ASSERT_EQ(m_rs.Delete(), S_OK);
    EXPECT_TRUE(m_rs.IsEOF());
    // The data source and session are opened again before the count; 4 rows shows the delete
    // reached the file.
    ASSERT_EQ(m_source.OpenFromFile(m_path), S_OK);
    ASSERT_EQ(m_session.Open(m_source), S_OK);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblITEM"), "4");
}

}  // namespace
