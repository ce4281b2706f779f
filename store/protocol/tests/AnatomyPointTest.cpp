/*
 * Tests for anatomy points and their lists, run against the fixture's protocol database: labels
 * built from image code, meridian, point code, modifier and side; the order and columns of a load,
 * including rows another program wrote with over-long texts or loose coordinates; hit rectangles;
 * saving positions; list lookups and state flags; borrowed lists that share points without owning
 * them; the archive form; and points built from a grid row through IRecordsetFields. Tests that
 * change a table before loading call Exec before Open, so the load sees the change, and they check
 * what the file holds with Query.
 */
#include "store/protocol/AnatomyPoint.h"

#include "platform/base/Result.h"
#include "store/protocol/ProtocolDatabase.h"
#include "platform/data/RecordsetFields.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/ScriptedPrompter.h"

#include <map>
#include <string>
#include <string_view>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

using tovtest::Pids;

// A borrowed list offers no way to delete a point; the owning list does.
template <class List>
concept DeletesPoints = requires(List& list) { list.RemovePoint(1L); } ||
                        requires(List& list) { list.ClearPointList(); } ||
                        requires(List& list) { list.DeleteItemFromId(1L); };
// Checked at compile time: a borrowed list offers none of the three deleting calls the concept
// tries, so code holding one cannot free a point of the database's list.
static_assert(!DeletesPoints<CBorrowedPointList>);
// The owning list must satisfy the concept, so the check above cannot pass merely because none of
// the tried calls exists anywhere.
static_assert(DeletesPoints<CAnatomyPointList>);
// Nor may the borrowed list be a CRecordList<CAnatomyPoint>, the owning list's base; this is
// checked apart from the member names the concept tries.
static_assert(!std::is_base_of_v<CRecordList<CAnatomyPoint>, CBorrowedPointList>);

// Gives the tests Open, Exec and Query on the fixture's database file.
class AnatomyPointTest : public tovtest::ProtocolStoreTest {};

TEST_F(AnatomyPointTest, LabelsCarryImageCodeMeridianPointModifierAndSide) {
    CProtocolDatabase db;
    Open(db);
    // Each label is checked three ways: the m_strAbbrev stored at load, the modifier split off
    // into m_strModifierCode, and the label GetAbbrevString builds again from the database.
    struct Case { long pid; const char* label; const char* modifier; } const cases[] = {
        {101, "F:LU 1 [R]", ""},          // image code, right side
        {102, "F:LU 1 [L]", ""},
        {103, "LU 1 CMP[R]", "CMP"},      // no blank before the side tag
        {104, "LU 11", ""},               // no side, no modifier: trailing blanks go
        {105, "B:LI 4 SMP[L]", "SMP"},
        {106, "20", ""},                  // meridian without code: the leading blank goes
        {107, "LI 11 a", "a"},            // unknown image: no prefix
    };
    for (const Case& c : cases) {
        CAnatomyPoint* point = db.GetPointFromId(c.pid);
        ASSERT_NE(point, nullptr) << c.pid;
        EXPECT_EQ(point->m_strAbbrev, c.label) << c.pid;
        EXPECT_EQ(point->m_strModifierCode, c.modifier) << c.pid;
        EXPECT_EQ(point->GetAbbrevString(&db), c.label) << c.pid;
    }
    // The CMP and SMP modifiers make a point special; the unknown modifier a of PID 107 does not.
    EXPECT_TRUE(db.GetPointFromId(103)->IsSpecialPoint());
    EXPECT_TRUE(db.GetPointFromId(105)->IsSpecialPoint());
    EXPECT_FALSE(db.GetPointFromId(107)->IsSpecialPoint());

    // A copy with no database to look up the image and meridian gets an empty label from
    // GetAbbrevString(nullptr).
    CAnatomyPoint loose = *db.GetPointFromId(103);
    EXPECT_EQ(loose.GetAbbrevString(nullptr), "");
    EXPECT_EQ(loose.m_strModifierCode, "CMP") << "untouched without a database";
}

TEST_F(AnatomyPointTest, AllPointsLoadInMeridianSideAndOrderWithTheirColumns) {
    CProtocolDatabase db;
    Open(db);
    // The full list is ordered by meridian, then side, then stored order, not by PID, which is why
    // 104 comes first.
    EXPECT_EQ(Pids(*db.m_pPointList), (std::vector<long>{104, 101, 103, 102, 107, 105, 106}));
    EXPECT_EQ(db.m_nPointCount, 7);

    const CAnatomyPoint* p = db.GetPointFromId(103);
    // Each tblPoints column lands in its own member, checked on a point that has a modifier and a
    // detail image (SIID 3).
    EXPECT_EQ(p->m_nIID, 4);
    EXPECT_EQ(p->m_nSIID, 3);
    EXPECT_EQ(p->m_nMID, 1);
    EXPECT_EQ(p->m_nModifierID, 1);
    EXPECT_EQ(p->m_nSeqOrder, 2);
    EXPECT_EQ(p->m_nSymmetry, 1);
    EXPECT_EQ(p->m_strPointCode, "1");
    EXPECT_EQ(p->m_strDescription, "Yunmen");
    EXPECT_EQ(p->m_ptPosition, QPoint(50, 60));
    EXPECT_EQ(p->m_ptPosition2, QPoint(70, 80));
    EXPECT_TRUE(p->m_rectHit.isNull()) << "no hit rectangle until a position is set";
    EXPECT_EQ(db.GetPointFromId(101)->m_nSIID, 0) << "a null SIID reads as 0";
    EXPECT_EQ(db.GetPointFromId(101)->m_strNotes, "Chest");
}

TEST_F(AnatomyPointTest, LoadListByImageAndByDetailImage) {
    CProtocolDatabase db;
    Open(db);
    CAnatomyPointList list;
    // False selects the points of image 4 and true those of detail image 3; each call replaces the
    // list's contents, so 103 alone remains after the second.
    EXPECT_EQ(list.LoadList(&db, 4, false), S_OK);
    EXPECT_EQ(Pids(list), (std::vector<long>{104, 103, 106}));
    EXPECT_EQ(list.LoadList(&db, 3, true), S_OK);
    EXPECT_EQ(Pids(list), (std::vector<long>{103}));
    // An image without points is no failure: the answer is still S_OK.
    EXPECT_EQ(list.LoadList(&db, 3, false), S_OK) << "an image without points";
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(AnatomyPointTest, TextsTooLongForTheirColumnLoadCutToItsWidth) {
    // A file written by another program may hold longer texts than the columns allow.
    Exec("CREATE TABLE wide AS SELECT * FROM tblPoints;"
         "DROP TABLE tblPoints;"
         "CREATE TABLE tblPoints AS SELECT * FROM wide;"
         "UPDATE tblPoints SET Description = substr(hex(zeroblob(26)), 1, 51), PointCode = '12345678901234567890' WHERE PID = 104;");
    // The Exec above rebuilds tblPoints with CREATE TABLE AS, which keeps no constraints, so the
    // row can hold texts longer than the columns: hex of 26 zero bytes is 52 zeros, and substr
    // keeps 51 of them.
    CProtocolDatabase db;
    Open(db);
    const CAnatomyPoint* point = db.GetPointFromId(104);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->m_strDescription, std::string(50, '0')) << "its first 50 characters";
    EXPECT_EQ(point->m_strPointCode, "12345678901234567890") << "20 characters fit";
}

// Only a coordinate the row leaves without a value (NULL) is no place; 0, an empty
// text and a number that does not fit (a file another program wrote) are places
// read as 0, a number written as text is that number.
TEST_F(AnatomyPointTest, OnlyANullCoordinateLoadsAsNoPlace) {
    // The same rebuild without constraints lets each coordinate hold NULL, an empty text, a number
    // written as text, a text that is no number, or 70000, which does not fit.
    Exec("CREATE TABLE loose AS SELECT * FROM tblPoints;"
         "DROP TABLE tblPoints;"
         "CREATE TABLE tblPoints AS SELECT * FROM loose;"
         "UPDATE tblPoints SET X = NULL, Y = 0, X2 = '', Y2 = 70000 WHERE PID = 104;"
         "UPDATE tblPoints SET X = '', Y = NULL, X2 = 0, Y2 = NULL WHERE PID = 103;"
         "UPDATE tblPoints SET X = '12', Y = -3, X2 = NULL, Y2 = 'abc' WHERE PID = 102;");
    CProtocolDatabase db;
    Open(db);
    // For 102 the text 12 reads as 12 and the text abc in Y2 reads as 0 without a flag; only the
    // NULL X2 sets kNoX2.
    struct Case {
        long pid;
        std::uint8_t noPlace;
        QPoint position, position2;
    };
    // For 104 only X is NULL, so only kNoX is set, while the empty X2 and the 70000 in Y2 both
    // read as 0; for 103 the two NULLs set kNoY and kNoY2.
    for (const Case& c : {Case{104, CAnatomyPoint::kNoX, {0, 0}, {0, 0}},
                          Case{103, CAnatomyPoint::kNoY | CAnatomyPoint::kNoY2, {0, 0}, {0, 0}},
                          Case{102, CAnatomyPoint::kNoX2, {12, -3}, {0, 0}}}) {
        const CAnatomyPoint* point = db.GetPointFromId(c.pid);
        ASSERT_NE(point, nullptr) << c.pid;
        EXPECT_EQ(point->m_nNoPlace, c.noPlace) << c.pid;
        EXPECT_EQ(point->m_ptPosition, c.position) << c.pid;
        EXPECT_EQ(point->m_ptPosition2, c.position2) << c.pid;
    }
}

TEST_F(AnatomyPointTest, LoadNewPointFromDatabaseAppendsOnePointOrFails) {
    CProtocolDatabase db;
    Open(db);
    // The row is added after the load, so only LoadNewPointFromDatabase brings it into the list;
    // its label is built from image 1 and meridian 2 the way a loaded label is.
    Exec("INSERT INTO tblPoints (PID, IID, MID, PointCode, Symmetry) VALUES (200, 1, 2, '5', 1);");
    EXPECT_TRUE(db.LoadNewPointFromDatabase(200));
    EXPECT_EQ(db.m_pPointList->GetTail()->m_strAbbrev, "F:LI 5 [R]");
    // PID 0 and a PID that no row holds both fail and append nothing, leaving the seven loaded
    // points plus 200.
    EXPECT_FALSE(db.LoadNewPointFromDatabase(0));
    EXPECT_FALSE(db.LoadNewPointFromDatabase(999));
    EXPECT_EQ(db.m_pPointList->GetCount(), 8);
}

// Needs no database: position, size and hit rectangle are plain members.
TEST(AnatomyPoint, HitRectangleFollowsPositionAndSize) {
    CAnatomyPoint point;
    EXPECT_TRUE(point.m_bVisible);
    EXPECT_EQ(point.m_size, QSize(10, 10));

    // With false the first position is set, and the hit rectangle is centred on it: 100 - 10/2 =
    // 95, 50 - 10/2 = 45.
    point.SetPosition(100, 50, false);
    EXPECT_EQ(point.m_rectHit, QRect(QPoint(95, 45), QSize(10, 10)));   // (95,45)-(105,55), right/bottom out
    EXPECT_TRUE(point.m_rectHit.contains(104, 54));
    EXPECT_FALSE(point.m_rectHit.contains(105, 55));

    // Setting the second position leaves the first as it was, and the stored rectangle follows the
    // second: 20 - 5 = 15, 30 - 5 = 25.
    point.SetPosition(QPoint(20, 30), true);
    QPoint at;
    point.GetPosition(at, true);
    EXPECT_EQ(at, QPoint(20, 30));
    point.GetPosition(at, false);
    EXPECT_EQ(at, QPoint(100, 50));
    EXPECT_EQ(point.m_rectHit, QRect(15, 25, 10, 10));

    // Odd sizes: the halves drop their fraction.
    point.SetSize(QSize(7, 5));
    EXPECT_EQ(point.m_rectHit, QRect(15, 25, 10, 10)) << "the stored rectangle stays";
    QRect rect;
    // GetHitRect works the rectangle out from the chosen position and the current size: 100 - 7/2
    // = 97 and 50 - 5/2 = 48, sized 7 by 5.
    point.GetHitRect(rect, false);
    EXPECT_EQ(rect, QRect(97, 48, 7, 5));
}

TEST_F(AnatomyPointTest, SavePositionWritesTheRowButNotTheRecord) {
    CProtocolDatabase db;
    Open(db);
    CAnatomyPoint* point = db.GetPointFromId(101);
    // Each call writes one pair of row 101's coordinates to the file; the record's m_ptPosition
    // keeps the loaded (100, 200).
    EXPECT_EQ(point->SaveOleDbPosition(&db, QPoint(11, 12), false), S_OK);
    EXPECT_EQ(point->SaveOleDbPosition(&db, QPoint(13, 14), true), S_OK);
    EXPECT_EQ(Query("SELECT X || ',' || Y || ',' || X2 || ',' || Y2 FROM tblPoints WHERE PID = 101"),
              "11,12,13,14");
    EXPECT_EQ(point->m_ptPosition, QPoint(100, 200));

    // The file refuses 40000, so the save answers DB_E_DATAOVERFLOW after one message box, which
    // the scripted prompter expects, matches against CHECK and answers with IDOK.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "CHECK");
    EXPECT_EQ(point->SaveOleDbPosition(&db, QPoint(40000, 0), false), DB_E_DATAOVERFLOW);
}

TEST_F(AnatomyPointTest, ListLookupsAndStates) {
    CProtocolDatabase db;
    Open(db);
    CAnatomyPointList& all = *db.m_pPointList;

    // GetNextPoint follows the full list's order and wraps to its head both after the last point
    // and for an unknown PID; an empty list gives null.
    EXPECT_EQ(all.GetNextPoint(101)->m_nPID, 103);
    EXPECT_EQ(all.GetNextPoint(106)->m_nPID, 104) << "after the last: the first";
    EXPECT_EQ(all.GetNextPoint(999)->m_nPID, 104) << "unknown: the first";
    EXPECT_EQ(CBorrowedPointList().GetNextPoint(1), nullptr);

    // Indexes count from 0 over the same order; 7 and -1 fall outside it and give null.
    EXPECT_EQ(all.GetPointFromIndex(0)->m_nPID, 104);
    EXPECT_EQ(all.GetPointFromIndex(6)->m_nPID, 106);
    EXPECT_EQ(all.GetPointFromIndex(7), nullptr);
    EXPECT_EQ(all.GetPointFromIndex(-1), nullptr);
    // The names looked up, 11 and 20, are the endings of the labels of 104 and 106.
    EXPECT_EQ(all.GetItemFromName("11")->m_nPID, 104);
    EXPECT_EQ(all.GetItemFromName("20")->m_nPID, 106);

    // SetAnimatedPoint marks a point without clearing an earlier mark, so two points stay animated
    // until ClearSelections.
    all.SetAnimatedPoint(101);
    all.SetAnimatedPoint(105);
    EXPECT_TRUE(db.GetPointFromId(101)->m_bAnimated) << "an older animated point stays marked";
    EXPECT_TRUE(db.GetPointFromId(105)->m_bAnimated);
    db.GetPointFromId(102)->m_bSelected = true;
    db.GetPointFromId(107)->m_bHighlight = true;
    EXPECT_EQ(all.GetSelectedPoint()->m_nPID, 102);
    EXPECT_EQ(all.GetHighlightedPoint()->m_nPID, 107);
    // ClearSelections clears animation and selection but leaves highlights; only ClearHighlights
    // clears those.
    all.ClearSelections();
    EXPECT_FALSE(db.GetPointFromId(101)->m_bAnimated);
    EXPECT_EQ(all.GetSelectedPoint(), nullptr);
    EXPECT_NE(all.GetHighlightedPoint(), nullptr);
    all.ClearHighlights();
    EXPECT_EQ(all.GetHighlightedPoint(), nullptr);

    // ClearProtocols clears m_bProtocol alone; ClearAllStates makes the point visible again and
    // clears its meridian, branch, disabled and animated flags.
    CAnatomyPoint* p = db.GetPointFromId(104);
    p->m_bVisible = false;
    p->m_bMeridian = p->m_bProtocol = p->m_bBranch = p->m_bDisabled = p->m_bAnimated = true;
    all.ClearProtocols();
    EXPECT_FALSE(p->m_bProtocol);
    EXPECT_TRUE(p->m_bBranch);
    all.ClearAllStates();
    EXPECT_TRUE(p->m_bVisible);
    EXPECT_FALSE(p->m_bMeridian || p->m_bBranch || p->m_bDisabled || p->m_bAnimated);
}

TEST_F(AnatomyPointTest, BorrowedListsShareTheRecordsAndNeverDeleteThem) {
    CProtocolDatabase db;
    Open(db);
    {
        // Borrow fills the list with the owning list's points themselves, so a flag set through
        // one list is seen through the other.
        CBorrowedPointList borrowed;
        borrowed.Borrow(*db.m_pPointList);
        borrowed.GetItemFromId(105)->m_bSelected = true;
        EXPECT_TRUE(db.GetPointFromId(105)->m_bSelected) << "one record seen through both lists";
        // ClearList empties the borrowed list without deleting anything, so the owner still holds
        // all seven points after the refill and the scope's end.
        borrowed.ClearList();
        borrowed.Borrow(*db.m_pPointList);
    }   // the borrowed list goes; the points stay (the sanitizer would see a double delete)
    EXPECT_EQ(db.m_pPointList->GetCount(), 7);
    // RemovePoint on the owning list answers false for a PID it no longer holds.
    EXPECT_TRUE(db.m_pPointList->RemovePoint(105));
    EXPECT_FALSE(db.m_pPointList->RemovePoint(105));
    EXPECT_EQ(db.m_pPointList->GetCount(), 6);
}

// The archive form of a point is its PID; of a list, the PIDs in list order with
// no count, loaded into the points the list holds already.
TEST(AnatomyPointArchive, PointsAndListsComeBackAndAStreamCutShortChangesNothing) {
    // The points have PIDs of both signs and one past 16 bits, each with a code that the archive
    // leaves out.
    CAnatomyPointList points;
    for (long pid : {101L, -7L, 70000L}) {
        auto* point = new CAnatomyPoint;
        point->m_nPID = static_cast<std::int32_t>(pid);
        point->m_strPointCode = "LU " + std::to_string(pid);
        points.AddToEnd(point);
    }
    CBorrowedPointList borrowed;
    borrowed.Borrow(points);

    // One point and then the borrowed list of all three go into the same stream, the point first.
    std::string bytes;
    {
        CArchive out = CArchive::Storing(bytes);
        points.GetHead()->Serialize(out);
        borrowed.Serialize(out);
        ASSERT_TRUE(out.Ok());
    }
    // Sixteen bytes in all: four per PID, one point followed by three list PIDs with no count
    // before them.
    EXPECT_EQ(bytes, std::string("\x65\0\0\0"
                                 "\x65\0\0\0\xF9\xFF\xFF\xFF\x70\x11\x01\0",
                                 16));

    // Loading a list fills points it already holds, so three blank points wait to take the three
    // PIDs in order.
    CAnatomyPoint point;
    CAnatomyPointList loaded;
    for (int i = 0; i < 3; ++i)
        loaded.AddToEnd(new CAnatomyPoint);
    CArchive in = CArchive::Loading(bytes);
    point.Serialize(in);
    loaded.Serialize(in);
    ASSERT_TRUE(in.Ok());
    // Reading ends exactly at the stream's end: every byte was used.
    EXPECT_EQ(in.GetPosition(), bytes.size());
    EXPECT_EQ(point.m_nPID, 101);
    EXPECT_EQ(Pids(loaded), Pids(points));
    EXPECT_EQ(loaded.GetHead()->m_strPointCode, "") << "only the PID is in the archive";

    // Cuts at 0 and 3 end the stream inside the single point's PID, the cut at 15 inside the
    // list's last PID.
    for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{15}}) {
        SCOPED_TRACE(length);
        CArchive cut = CArchive::Loading(std::string_view(bytes).substr(0, length), length < 4 ? 0 : 4);
        CAnatomyPoint kept;
        kept.m_nPID = 5;
        // A cut stream stops at endOfFile and changes nothing: the point keeps 5, and although the
        // list's first two PIDs were whole, none of the owned points took one, so a list loads all
        // or nothing.
        if (length < 4)
            kept.Serialize(cut);
        else
            borrowed.Serialize(cut);
        EXPECT_EQ(cut.GetError(), CArchive::endOfFile);
        EXPECT_EQ(kept.m_nPID, 5);
        EXPECT_EQ(Pids(points), (std::vector<long>{101, -7, 70000})) << "no point of the list took a PID";
    }
}

// A grid row: fields by name; a missing field is a read error.
class FakeRow : public IRecordsetFields {
public:
    std::map<std::string, CComVariant, std::less<>> fields;
    bool throwOnRead = false;

    // Clears the output first, then answers DISP_E_UNKNOWNNAME for a field the row lacks or copies
    // the stored variant; with throwOnRead set it throws instead, like a grid that fails while
    // reading.
    HRESULT GetFieldValue(const std::string& name, VARIANT* value) const override {
        if (throwOnRead)
            throw std::runtime_error("The grid lost its connection.");
        VariantClear(value);
        const auto it = fields.find(name);
        if (it == fields.end())
            return DISP_E_UNKNOWNNAME;
        return VariantCopy(value, &it->second);
    }
};

// A valid row for PID 300 on image 1 with meridian 1 and modifier 1; Notes and X2 hold kinds the
// reader does not take, and PointFromAGridRow checks what they become.
FakeRow PointRow() {
    FakeRow row;
    row.fields["PID"] = CComVariant(300);
    row.fields["IID"] = CComVariant(1);
    // An empty variant, which reads as SIID 0.
    row.fields["SIID"] = CComVariant();
    row.fields["MID"] = CComVariant(1);
    row.fields["ModifierID"] = CComVariant(1);
    row.fields["PointCode"] = CComVariant("7");
    // Padded with blanks, which the load trims.
    row.fields["Description"] = CComVariant("  Lieque ");
    row.fields["Notes"] = CComVariant(std::int16_t{5});   // not a string: stays empty
    row.fields["SeqOrder"] = CComVariant(std::int16_t{7});
    row.fields["Symmetry"] = CComVariant(std::int16_t{2});
    row.fields["X"] = CComVariant(std::int16_t{1});
    row.fields["Y"] = CComVariant(std::int16_t{2});
    row.fields["X2"] = CComVariant(3);                     // a 32-bit value where 16 bits belong: 0
    row.fields["Y2"] = CComVariant(std::int16_t{4});
    return row;
}

TEST_F(AnatomyPointTest, PointFromAGridRow) {
    CProtocolDatabase db;
    Open(db);
    FakeRow row = PointRow();
    // The point is appended to the owning list and returned; its label comes from image 1,
    // meridian 1, code 7, modifier 1 and symmetry 2, which gives the side tag [L].
    CAnatomyPoint* point = db.m_pPointList->LoadNewPointFromRecordset(&db, &row);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(db.m_pPointList->GetTail(), point);
    EXPECT_EQ(point->m_nPID, 300);
    EXPECT_EQ(point->m_nSIID, 0);
    EXPECT_EQ(point->m_strDescription, "Lieque");
    EXPECT_EQ(point->m_strNotes, "");
    EXPECT_EQ(point->m_nSeqOrder, 7);
    EXPECT_EQ(point->m_ptPosition, QPoint(1, 2));
    EXPECT_EQ(point->m_ptPosition2, QPoint(0, 4));
    EXPECT_EQ(point->m_strAbbrev, "F:LU 7 CMP[L]");
}

TEST_F(AnatomyPointTest, GridRowsThatMakeNoPoint) {
    CProtocolDatabase db;
    Open(db);
    // A PID of 0, a PID of the wrong width, or any missing field makes the load give null.
    struct Case { const char* what; void (*change)(FakeRow&); } const cases[] = {
        {"PID 0", [](FakeRow& r) { r.fields["PID"] = CComVariant(0); }},
        {"PID of 16 bits", [](FakeRow& r) { r.fields["PID"] = CComVariant(std::int16_t{300}); }},
        {"IID missing", [](FakeRow& r) { r.fields.erase("IID"); }},
        {"a field unreadable", [](FakeRow& r) { r.fields.erase("Y2"); }},
    };
    for (const Case& c : cases) {
        FakeRow row = PointRow();
        c.change(row);
        EXPECT_EQ(db.m_pPointList->LoadNewPointFromRecordset(&db, &row), nullptr) << c.what;
    }
    FakeRow row = PointRow();
    // A null database or a null row also gives null.
    EXPECT_EQ(db.m_pPointList->LoadNewPointFromRecordset(nullptr, &row), nullptr);
    EXPECT_EQ(db.m_pPointList->LoadNewPointFromRecordset(&db, nullptr), nullptr);
    // Still the seven loaded points: none of the failing cases appended anything.
    EXPECT_EQ(db.m_pPointList->GetCount(), 7);

    // An exception from the row is caught and its message shown once, answered with IDOK, and the
    // load gives null.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The grid lost its connection.");
    row.throwOnRead = true;
    EXPECT_EQ(db.m_pPointList->LoadNewPointFromRecordset(&db, &row), nullptr);
}

}  // namespace
