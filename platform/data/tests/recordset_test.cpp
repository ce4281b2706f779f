// Recordsets: fields by name as variants of the declared kind, the cursor, failures.
#include "DataTestUtil.h"

#include "platform/data/Recordset.h"

namespace {

using datatest::DataTest;
using datatest::TakeSingleRecord;

// The table declares one column per declared type, so the tests can check which variant kind each
// read returns.
class RecordsetTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        ASSERT_EQ(Exec("CREATE TABLE tblKinds ("
                       " Id INTEGER PRIMARY KEY AUTOINCREMENT, Small SMALLINT, Tiny TINYINT,"
                       " Flag BOOLEAN, Single FLOAT, Wide DOUBLE, Plain REAL, Stamp DATETIME,"
                       " Name TEXT(50), Bytes BLOB, Odd NUMERIC)"),
                  S_OK);
    }

    // The current row's field as a variant, with the read's result.
    HRESULT Field(const C_Recordset& rs, const std::string& name, CComVariant& value) {
        return rs.GetFieldValue(name, &value);
    }
};

// Each declared type picks the variant kind. SMALLINT gives I2, TINYINT gives UI1 (200 fits
// 0..255), and BOOLEAN -1 gives VARIANT_TRUE. FLOAT gives R4, DOUBLE and REAL give R8, and
// DATETIME gives VT_DATE carrying the stored number. An unset BLOB reads as VT_NULL.
TEST_F(RecordsetTest, FieldsComeInTheKindTheColumnDeclares) {
    ASSERT_EQ(Exec("INSERT INTO tblKinds (Small, Tiny, Flag, Single, Wide, Plain, Stamp, Name, Odd)"
                   " VALUES (-300, 200, -1, 4.5, 0.1, 2, 45000.25, 'Arnica', 7)"),
              S_OK);
    C_Recordset rs;
    ASSERT_EQ(rs.Open(m_session, "SELECT * FROM tblKinds"), S_OK);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_FALSE(rs.IsBOF());
    EXPECT_EQ(rs.GetFieldCount(), 11);
    EXPECT_EQ(rs.GetFieldName(8), "Name");
    // Field indexes are zero-based: 8 is Name, and 11 is one past the last of eleven fields,
    // giving an empty name.
    EXPECT_EQ(rs.GetFieldName(11), "");

    CComVariant v;
    ASSERT_EQ(Field(rs, "Id", v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 1);
    ASSERT_EQ(Field(rs, "Small", v), S_OK);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, -300);
    ASSERT_EQ(Field(rs, "Tiny", v), S_OK);
    EXPECT_EQ(v.vt, VT_UI1);
    EXPECT_EQ(v.bVal, 200);
    ASSERT_EQ(Field(rs, "Flag", v), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    ASSERT_EQ(Field(rs, "Single", v), S_OK);
    EXPECT_EQ(v.vt, VT_R4);
    EXPECT_EQ(v.fltVal, 4.5f);
    ASSERT_EQ(Field(rs, "Wide", v), S_OK);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 0.1);
    ASSERT_EQ(Field(rs, "Plain", v), S_OK);   // an integer stored in a REAL column
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 2.0);
    ASSERT_EQ(Field(rs, "Stamp", v), S_OK);
    EXPECT_EQ(v.vt, VT_DATE);
    EXPECT_EQ(v.date, 45000.25);
    ASSERT_EQ(Field(rs, "name", v), S_OK) << "names match in any letter case";
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(v.bstrVal), "Arnica");
    ASSERT_EQ(Field(rs, "Bytes", v), S_OK);
    EXPECT_EQ(v.vt, VT_NULL);
    ASSERT_EQ(Field(rs, "Odd", v), S_OK);   // no kind of its own: as stored
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 7);
}

// Values the declared type cannot hold come as stored. Id 5000000000 exceeds 32 bits and gives I8;
// Small 40000 is over 32767 and Tiny 256 over 255, both giving I4. Flag 'yes' and Single 'x' are
// text, giving BSTR. count(*) has no declared type and gives I4.
TEST_F(RecordsetTest, ValuesTheDeclaredKindCannotHoldComeAsStored) {
    ASSERT_EQ(Exec("INSERT INTO tblKinds (Id, Small, Tiny, Flag, Single, Name)"
                   " VALUES (5000000000, 40000, 256, 'yes', 'x', 12)"),
              S_OK);
    C_Recordset rs;
    ASSERT_EQ(rs.Open(m_session, "SELECT Id, Small, Tiny, Flag, Single, Name, count(*) AS N FROM tblKinds"), S_OK);
    struct Case {
        const char* field;
        VARTYPE vt;
    } const cases[] = {
        {"Id", VT_I8}, {"Small", VT_I4}, {"Tiny", VT_I4}, {"Flag", VT_BSTR},
        {"Single", VT_BSTR}, {"Name", VT_BSTR}, {"N", VT_I4},
    };
    for (const Case& c : cases) {
        CComVariant v;
        ASSERT_EQ(Field(rs, c.field, v), S_OK) << c.field;
        EXPECT_EQ(v.vt, c.vt) << c.field;
    }
    CComVariant v;
    ASSERT_EQ(Field(rs, "Id", v), S_OK);
    EXPECT_EQ(v.llVal, 5000000000LL);
    ASSERT_EQ(Field(rs, "Name", v), S_OK);   // TEXT affinity keeps numbers as text
    EXPECT_EQ(Utf8FromBstr(v.bstrVal), "12");
}

TEST_F(RecordsetTest, CursorWalksTheRowsAndStartsOverWithMoveFirst) {
    ASSERT_EQ(Exec("INSERT INTO tblKinds (Name) VALUES ('b'), ('A'), ('c')"), S_OK);
    C_Recordset rs;
    // The test expects the bound "C" to exclude 'c' without regard to case, and the rest to sort
    // as A before b.
    ASSERT_EQ(rs.Open(m_session,
                      "SELECT Name FROM tblKinds WHERE Name <> ? COLLATE NOCASEU ORDER BY Name COLLATE NOCASEU",
                      {CDBValue::Text("C")}),
              S_OK);
    auto names = [&] {
        std::vector<std::string> seen;
        while (!rs.IsEOF()) {
            CComVariant v;
            // The 0L argument picks the read by zero-based index rather than by name.
            EXPECT_EQ(rs.GetFieldValue(0L, &v), S_OK);
            seen.push_back(Utf8FromBstr(v.bstrVal));
            EXPECT_EQ(rs.MoveNext(), S_OK);
        }
        return seen;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "b"}));
    EXPECT_FALSE(rs.IsBOF());
    // Once past the last row, moves and reads fail with ADO_E_NOCURRENTRECORD, and the failed read
    // leaves exactly one error record.
    EXPECT_EQ(rs.MoveNext(), ADO_E_NOCURRENTRECORD);
    CComVariant v;
    EXPECT_EQ(rs.GetFieldValue("Name", &v), ADO_E_NOCURRENTRECORD);
    EXPECT_EQ(TakeSingleRecord().hr, ADO_E_NOCURRENTRECORD);

    // MoveFirst rewinds the cursor, so the same two names come again.
    ASSERT_EQ(rs.MoveFirst(), S_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "b"}));
}

TEST_F(RecordsetTest, EmptyResultIsBothBofAndEof) {
    C_Recordset rs;
    ASSERT_EQ(rs.Open(m_session, "SELECT * FROM tblKinds"), S_OK);
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_EQ(rs.GetFieldCount(), 11) << "the fields are known without a row";
    CComVariant v;
    // A failed read leaves the variant VT_EMPTY.
    EXPECT_EQ(rs.GetFieldValue("Id", &v), ADO_E_NOCURRENTRECORD);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST_F(RecordsetTest, FailuresGiveTheirCodesAndOneErrorRecord) {
    ASSERT_EQ(Exec("INSERT INTO tblKinds (Bytes) VALUES (x'0102')"), S_OK);
    C_Recordset rs;
    CComVariant v;
    // A recordset never opened answers reads and moves with ADO_E_OBJECTCLOSED.
    EXPECT_EQ(rs.GetFieldValue("Id", &v), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(rs.MoveNext(), ADO_E_OBJECTCLOSED);
    // Open failures have distinct codes: an unknown table (named in the description), two
    // statements, a '?' without a value, and a value without a '?'.
    EXPECT_EQ(rs.Open(m_session, "SELECT * FROM tblNowhere"), DB_E_NOTABLE);
    EXPECT_NE(TakeSingleRecord().description.find("tblNowhere"), std::string::npos);
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_EQ(rs.Open(m_session, "SELECT * FROM tblKinds; SELECT 1"), DB_E_MULTIPLESTATEMENTS);
    EXPECT_EQ(rs.Open(m_session, "SELECT * FROM tblKinds WHERE Id = ?"), DB_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(rs.Open(m_session, "SELECT * FROM tblKinds", {CDBValue::Integer(1)}), DB_E_BADORDINAL);

    ASSERT_EQ(rs.Open(m_session, "SELECT * FROM tblKinds"), S_OK);
    EXPECT_FALSE(datatest::HasErrorObject());
    // Unknown names and index 11 (of 0..10) give ADO_E_ITEMNOTFOUND.
    EXPECT_EQ(rs.GetFieldValue("Nowhere", &v), ADO_E_ITEMNOTFOUND);
    EXPECT_EQ(TakeSingleRecord().hr, ADO_E_ITEMNOTFOUND);
    EXPECT_EQ(rs.GetFieldValue(11L, &v), ADO_E_ITEMNOTFOUND);
    // The Bytes column holds blob bytes, which the read refuses with DISP_E_TYPEMISMATCH.
    EXPECT_EQ(rs.GetFieldValue("Bytes", &v), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(rs.GetFieldValue("Id", nullptr), E_POINTER);

    CSession closed;
    // Opening on a session that was never opened fails with E_UNEXPECTED and leaves the recordset
    // closed.
    EXPECT_EQ(rs.Open(closed, "SELECT 1"), E_UNEXPECTED);
    EXPECT_FALSE(rs.IsOpen());
}

TEST_F(RecordsetTest, TextsKeepEveryCharacter) {
    // Text with non-ASCII bytes must come back byte for byte after the trip through a BSTR.
    const std::string name = "Kn\xC3\xB6terich \xE6\x97\xA5\xE6\x9C\xAC";
    ASSERT_EQ(Exec("INSERT INTO tblKinds (Name) VALUES ('" + name + "'), ('')"), S_OK);
    C_Recordset rs;
    ASSERT_EQ(rs.Open(m_session, "SELECT Name FROM tblKinds ORDER BY Id"), S_OK);
    CComVariant v;
    ASSERT_EQ(rs.GetFieldValue("Name", &v), S_OK);
    EXPECT_EQ(Utf8FromBstr(v.bstrVal), name);
    ASSERT_EQ(rs.MoveNext(), S_OK);
    ASSERT_EQ(rs.GetFieldValue("Name", &v), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR) << "an empty text is a text, not NULL";
    EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
}

}  // namespace
