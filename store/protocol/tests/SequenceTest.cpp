/*
 * Tests CTovricProtocol, its list, CMeridian and its list against the fixture database. Each test
 * opens a CProtocolDatabase and, where needed, changes the file behind it through Exec or a second
 * sqlite connection. It then checks both the sequences in memory and the rows stored in
 * tblSeqDescr. ScriptedPrompter and ActingPrompter answer the message boxes, and the expected
 * boxes are listed before the call that shows them. Opening renumbers the stored step orders, so
 * tests that read orders compare against that renumbered state.
 */
#include "store/protocol/TovricProtocol.h"

#include "platform/base/Result.h"
#include "store/protocol/Meridian.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/ActingPrompter.h"
#include "testing/ScriptedPrompter.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tovtest::Pids;

class SequenceTest : public tovtest::ProtocolStoreTest {
protected:
    // The stored steps of a protocol as "PID:order" in order.
    std::string Stored(long sid) const {
        // Ties on SeqOrder are broken by rowid, so steps with equal orders print in the order they
        // were inserted.
        return Query("SELECT group_concat(PID || ':' || SeqOrder, ' ') FROM "
                     "(SELECT PID, SeqOrder FROM tblSeqDescr WHERE SID = " + std::to_string(sid) +
                     " ORDER BY SeqOrder, rowid)");
    }
};

TEST_F(SequenceTest, StoredOrdersWithGapsLoadInOrderAndAreRenumbered) {
    // Before the open the stored orders have gaps, 0, 2, 5; the open loads them in that order and
    // writes them back as 0, 1, 2.
    ASSERT_EQ(Stored(1), "101:0 103:2 105:5");
    CProtocolDatabase db;
    Open(db);
    const CTovricProtocol* lung = db.GetProtocolFromId(1);
    EXPECT_EQ(Pids(lung->m_pointList), (std::vector<long>{101, 103, 105}));
    EXPECT_EQ(Stored(1), "101:0 103:1 105:2");
    EXPECT_EQ(lung->m_strSeqName, "Lung");
    EXPECT_EQ(lung->m_strNotes, "Lung points");
    EXPECT_DOUBLE_EQ(lung->m_dtModDate.m_dt, 45000.5);
    // Protocol 3 stores its ModDate as NULL, yet the date still reads as valid.
    EXPECT_EQ(db.GetProtocolFromId(3)->m_dtModDate.GetStatus(), COleDateTime::valid) << "null date";
    EXPECT_EQ(db.GetProtocolFromId(3)->GetPointCount(), 0);
}

TEST_F(SequenceTest, TiesAreSeparatedAndStepsWithoutAPointPassedOver) {
    // Protocol 10 holds three steps tied at order 3, one of them naming PID 999, which no point
    // has, plus a step with PID 0 and one at order 7. The row with SID 0 is refused by the open,
    // which names it in a box.
    Exec("INSERT INTO tblSeq (SID, SeqName) VALUES (10, 'Ties'), (0, 'Zero');"
         "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES"
         " (10, 104, 3), (10, 999, 3), (10, 102, 3), (10, 0, 4), (10, 106, 7), (0, 101, 0);");
    CProtocolDatabase db;
    {
        // Passed over, and said.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "1 protocol is not listed, because its SID is 0");
        Open(db);
    }
    // The tie keeps insertion order, 104 before 102; 999 and 0 name no loaded point and are left
    // out of memory.
    EXPECT_EQ(Pids(db.GetProtocolFromId(10)->m_pointList), (std::vector<long>{104, 102, 106}));
    // Valid steps numbered 0, 1, 2; the others keep their stored order.
    EXPECT_EQ(Stored(10), "104:0 102:1 106:2 999:3 0:4");
    EXPECT_EQ(db.GetProtocolFromId(0), nullptr) << "a row with SID 0 is not loaded";
    // Four protocols: the three of the fixture and protocol 10; the SID 0 row is not counted.
    EXPECT_EQ(db.GetProtocolCount(), 4);
}

// The open reads every sequence in one pass over the steps; each must be what
// reading that protocol's steps alone gives, steps of protocols interleaved and
// steps of a protocol that does not exist notwithstanding.
TEST_F(SequenceTest, SequencesReadInOnePassAreThoseReadOneByOne) {
    // The steps of 20 and 21 are interleaved and out of order, SID 99 names no protocol and 999
    // names no point. In protocol 21, 105 and 101 tie at order 4, so insertion order puts 105
    // first.
    Exec("INSERT INTO tblSeq (SID, SeqName) VALUES (20, 'Twenty'), (21, 'Twenty-one');"
         "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES"
         " (21, 105, 4), (20, 103, 9), (99, 101, 0), (21, 101, 4), (20, 104, 2), (21, 999, 1), (20, 101, 9);");
    CProtocolDatabase db;
    Open(db);
    EXPECT_EQ(Pids(db.GetProtocolFromId(20)->m_pointList), (std::vector<long>{104, 103, 101}));
    EXPECT_EQ(Pids(db.GetProtocolFromId(21)->m_pointList), (std::vector<long>{105, 101}));
    EXPECT_EQ(Stored(20), "104:0 103:1 101:2");
    // 999 is not renumbered and keeps its stored order 1, which now ties with 101's new order 1;
    // rowid puts 101 first.
    EXPECT_EQ(Stored(21), "105:0 101:1 999:1");
    for (const long sid : {1L, 2L, 20L, 21L}) {
        CTovricProtocol* protocol = db.GetProtocolFromId(sid);
        ASSERT_NE(protocol, nullptr) << sid;
        const std::vector<long> once = Pids(protocol->m_pointList);
        // Reading one protocol's steps alone must give the same list that the single pass built
        // when the database was opened.
        ASSERT_EQ(protocol->LoadSeqDescr(&db), S_OK) << sid;
        EXPECT_EQ(Pids(protocol->m_pointList), once) << sid;
    }
    // The step of the nonexistent SID 99 is neither loaded nor deleted.
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE SID = 99"), "1") << "left as it was";
}

TEST_F(SequenceTest, RefusedRenumberingIsShownAndTheSequenceStillLoads) {
    // The trigger aborts every update of tblSeqDescr, so renumbering protocol 1's orders 2 and 5
    // fails, and each refusal is shown with the trigger's message.
    Exec("CREATE TRIGGER frozen BEFORE UPDATE ON tblSeqDescr BEGIN SELECT RAISE(ABORT, 'orders are frozen'); END;");
    CProtocolDatabase db;
    tovtest::ScriptedPrompter prompts;
    for (int shown = 0; shown < 4; ++shown)   // orders 2 and 5 of protocol 1, on opening and once more
        prompts.ExpectMessageBox(IDOK, "orders are frozen");
    Open(db);
    EXPECT_EQ(Pids(db.GetProtocolFromId(1)->m_pointList), (std::vector<long>{101, 103, 105}));
    // The reload tries the renumbering again, which the trigger refuses, so it reports failure,
    // yet the protocol still holds its three points.
    EXPECT_TRUE(FAILED(db.GetProtocolFromId(1)->LoadSeqDescr(&db)));
    EXPECT_EQ(db.GetProtocolFromId(1)->GetPointCount(), 3);
    // The stored orders keep their gaps.
    EXPECT_EQ(Query("SELECT group_concat(SeqOrder, ' ') FROM tblSeqDescr WHERE SID = 1"), "0 2 5") << "unchanged";
}

TEST_F(SequenceTest, UpdateSequenceOrderMovesThePoint) {
    CProtocolDatabase db;
    Open(db);
    CTovricProtocol* lung = db.GetProtocolFromId(1);
    // Each case moves points in the list the previous case left behind, starting from 101, 103,
    // 105.
    struct Case { long pid; int order; std::vector<long> after; } const cases[] = {
        {105, 0, {105, 101, 103}},
        {105, 1, {101, 105, 103}},
        {101, 2, {105, 103, 101}},    // at the length: to the end
        {105, 40, {103, 101, 105}},   // beyond the length: to the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lung->UpdateSequenceOrder(&db, c.pid, c.order), S_OK) << c.pid;
        EXPECT_EQ(Pids(lung->m_pointList), c.after) << c.pid << " to " << c.order;
    }
    // The requested order 40 is stored as given, even though in memory the point only moved to the
    // end.
    EXPECT_EQ(Query("SELECT SeqOrder FROM tblSeqDescr WHERE SID = 1 AND PID = 105"), "40");
    EXPECT_EQ(lung->UpdateSequenceOrder(&db, 104, 0), E_FAIL) << "not in the sequence";
    // Without a database the move is refused with E_FAIL.
    EXPECT_EQ(lung->UpdateSequenceOrder(nullptr, 105, 0), E_FAIL);

    // A refused write leaves the sequence as it was.
    tovtest::ScriptedPrompter prompts;
    // The expected box only has to contain CHECK, the constraint that refuses the stored order.
    prompts.ExpectMessageBox(IDOK, "CHECK");
    // The refused write comes back as DB_E_DATAOVERFLOW, and the list stays as the last case left
    // it.
    EXPECT_EQ(lung->UpdateSequenceOrder(&db, 103, 70000), DB_E_DATAOVERFLOW);
    EXPECT_EQ(Pids(lung->m_pointList), (std::vector<long>{103, 101, 105}));
}

TEST_F(SequenceTest, AddAndDeleteChangeMemoryOnlyAfterTheDatabase) {
    CProtocolDatabase db;
    Open(db);
    CTovricProtocol* lung = db.GetProtocolFromId(1);
    CAnatomyPoint* p102 = db.GetPointFromId(102);
    EXPECT_EQ(lung->AddPointToSequence(&db, p102, 3), S_OK);
    EXPECT_EQ(Pids(lung->m_pointList), (std::vector<long>{101, 103, 105, 102}));

    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "CHECK");
        // 32768 is refused the same way, and the count stays at 4: memory changes only after the
        // database accepts the step.
        EXPECT_EQ(lung->AddPointToSequence(&db, db.GetPointFromId(104), 32768), DB_E_DATAOVERFLOW);
    }
    EXPECT_EQ(lung->GetPointCount(), 4);
    EXPECT_EQ(lung->AddPointToSequence(nullptr, p102, 0), E_FAIL);

    // A file written before a point could be in a protocol once may hold it twice.
    Exec("INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (1, 102, 4);");
    // Both stored rows for 102 and its entry in memory are removed, which leaves protocol 1 with
    // three stored steps.
    EXPECT_EQ(lung->DeletePointFromSequence(&db, 102), S_OK);
    EXPECT_EQ(Pids(lung->m_pointList), (std::vector<long>{101, 103, 105})) << "both occurrences";
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE SID = 1"), "3");

    // With every delete aborted, the delete fails and 103 stays in memory.
    Exec("CREATE TRIGGER keep BEFORE DELETE ON tblSeqDescr BEGIN SELECT RAISE(ABORT, 'step is kept'); END;");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "step is kept");
    EXPECT_TRUE(FAILED(lung->DeletePointFromSequence(&db, 103)));
    EXPECT_EQ(Pids(lung->m_pointList), (std::vector<long>{101, 103, 105}));
}

// A point is in a protocol once. The file decides, not the sequence read from it:
// another window may have stored the point since (a second connection here), and
// then nothing is written, nor shown, and the caller hears that it is there.
TEST_F(SequenceTest, APointTheFileHoldsInTheProtocolAlreadyIsNotStoredTwice) {
    CProtocolDatabase db;
    Open(db);
    CTovricProtocol* lung = db.GetProtocolFromId(1);
    // The row is written through another connection, so the sequence already loaded does not hold
    // 104.
    Exec("INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (1, 104, 3);");
    ASSERT_EQ(Pids(lung->m_pointList), (std::vector<long>{101, 103, 105})) << "read before the other window wrote";
    tovtest::ScriptedPrompter prompts;   // no box
    for (const long pid : {104L, 103L}) {
        SCOPED_TRACE(pid);
        // 104 is only in the file, while 103 is in both the file and memory; each add is refused
        // with DB_E_INTEGRITYVIOLATION, no box is shown, and one stored row is left.
        EXPECT_EQ(lung->AddPointToSequence(&db, db.GetPointFromId(pid), 3), DB_E_INTEGRITYVIOLATION);
        EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE SID = 1 AND PID = " + std::to_string(pid)), "1");
    }
    EXPECT_EQ(Pids(lung->m_pointList), (std::vector<long>{101, 103, 105}));
    EXPECT_TRUE(prompts.Shown().empty());
    // The same point in another protocol is another step.
    EXPECT_EQ(db.GetProtocolFromId(3)->AddPointToSequence(&db, db.GetPointFromId(104), 0), S_OK);
}

TEST_F(SequenceTest, HighlightMarksTheSequencesPoints) {
    CProtocolDatabase db;
    Open(db);
    const CAnatomyPoint* p101 = db.GetPointFromId(101);
    const CAnatomyPoint* p102 = db.GetPointFromId(102);
    const CAnatomyPoint* p104 = db.GetPointFromId(104);
    ASSERT_TRUE(p101 && p102 && p104);
    // Protocol 2 holds 104 and 102, and only those two get m_bProtocol; ClearProtocols on the
    // point list resets the flag.
    db.GetProtocolFromId(2)->HighlightPoints(true);
    EXPECT_TRUE(p104->m_bProtocol);
    EXPECT_TRUE(p102->m_bProtocol);
    EXPECT_FALSE(p101->m_bProtocol);
    db.m_pPointList->ClearProtocols();
    EXPECT_FALSE(p104->m_bProtocol);
}

TEST_F(SequenceTest, ProtocolListLookups) {
    CProtocolDatabase db;
    Open(db);
    EXPECT_EQ(db.GetNextProtocol(1)->m_nSID, 2);
    // Asking for the protocol after the last wraps around to the first, and an SID that is not in
    // the list also gives the first.
    EXPECT_EQ(db.GetNextProtocol(3)->m_nSID, 1) << "after the last: the first";
    EXPECT_EQ(db.GetNextProtocol(42)->m_nSID, 1);
    // The index is zero-based: index 2 is the third protocol, and index 3 is past the end.
    EXPECT_EQ(db.GetProtocolFromIndex(2)->m_nSID, 3);
    EXPECT_EQ(db.GetProtocolFromIndex(3), nullptr);
    // Lookup by name ignores case, so "it's" finds IT'S, and it matches only the name, never the
    // notes.
    EXPECT_EQ(db.m_pProtocolList->GetItemFromName("it's")->m_nSID, 2);
    EXPECT_EQ(db.m_pProtocolList->GetItemFromName("Lung points"), nullptr);

    // A list built on the database but never loaded is empty, so its lookups return null.
    CTovricProtocolList empty(&db);
    EXPECT_EQ(empty.GetNextProtocol(1), nullptr);
    EXPECT_EQ(empty.GetItemFromId(1), nullptr);

    // Loading again gives the same three protocols.
    EXPECT_TRUE(db.LoadProtocolList());
    EXPECT_EQ(db.GetProtocolCount(), 3);
}

// A read of the list that the file refuses (another program holds it) keeps the
// protocols as they were read: none of them reads as deleted.
TEST_F(SequenceTest, AProtocolListReadTheFileRefusedKeepsTheListAsItWas) {
    CProtocolDatabase db;
    Open(db);
    const CTovricProtocol* lung = db.GetProtocolFromId(1);
    ASSERT_NE(lung, nullptr);
    // The lock is not waited for as long as the program does.
    sqlite3_busy_timeout(db.m_dataSource.Connection()->Handle(), 50);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &other), SQLITE_OK);
    // The second connection holds an exclusive lock, so the read of the list on db's connection is
    // refused.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    bool loaded = true;
    {
        tovtest::ScriptedPrompter prompts;
        // The refusal is shown in a box whose text is not checked.
        prompts.ExpectMessageBox(IDOK);
        loaded = db.LoadProtocolList();
    }
    // The lock is released before any assertion can end the test early.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(db.GetProtocolCount(), 3);
    // The pointer is the same one: the refused read kept the records it already had instead of
    // rebuilding them.
    ASSERT_EQ(db.GetProtocolFromId(1), lung) << "the records read before are kept";
    EXPECT_EQ(Pids(lung->m_pointList), (std::vector<long>{101, 103, 105}));
}

// A protocol a program builds for itself: it owns it, the points stay the database's.
TEST_F(SequenceTest, CallerBuiltProtocolBorrowsPoints) {
    CProtocolDatabase db;
    Open(db);
    {
        // SID 0 keeps this protocol out of the database's list. Its point list only holds the
        // database's points, so when it is destroyed they stay readable, as the check after the
        // block shows.
        CTovricProtocol mine;
        mine.m_nSID = 0;
        mine.m_strSeqName = "Scratch";
        mine.m_pointList.AddToEnd(db.GetPointFromId(101));
        mine.m_pointList.AddToEnd(db.GetPointFromId(106));
        EXPECT_EQ(mine.GetPointCount(), 2);
    }
    EXPECT_EQ(db.GetPointFromId(101)->m_nPID, 101);
}

// The archive form of a protocol: SID, date (status, value), name, notes, then the
// PIDs of its sequence, loaded into the points its sequence holds already.
TEST(ProtocolArchive, ProtocolsComeBackAndAStreamCutShortChangesNothing) {
    // These points belong to this list; the protocols below only borrow them through Borrow.
    CAnatomyPointList points;
    for (long pid : {101L, 103L}) {
        auto* point = new CAnatomyPoint;
        point->m_nPID = static_cast<std::int32_t>(pid);
        points.AddToEnd(point);
    }
    CTovricProtocol stored;
    stored.m_nSID = 12;
    stored.m_dtModDate.m_dt = 46000.5;
    // The name has a non-ASCII dash, and the notes are 300 bytes long, so the written form is
    // checked beyond plain short text.
    stored.m_strSeqName = "Lung – Lunge";
    stored.m_strNotes = std::string(300, 'n');
    stored.m_pointList.Borrow(points);
    std::string bytes;
    {
        CArchive out = CArchive::Storing(bytes);
        stored.Serialize(out);
        ASSERT_TRUE(out.Ok());
    }
    const std::string name = stored.m_strSeqName;
    EXPECT_EQ(bytes.substr(0, 16), std::string("\x0C\0\0\0\0\0\0\0\0\0\0\0\x10\x76\xE6\x40", 16));
    // The name is written as one byte giving its length in bytes, followed by those bytes.
    EXPECT_EQ(bytes.substr(16, 1 + name.size()), static_cast<char>(name.size()) + name);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\x65\0\0\0\x67\0\0\0", 8));

    // Loading reads the PIDs into points the list already holds, so two placeholder points are
    // made ready first.
    CAnatomyPointList others;
    for (int i = 0; i < 2; ++i)
        others.AddToEnd(new CAnatomyPoint);
    CTovricProtocol loaded;
    loaded.m_pointList.Borrow(others);
    CArchive in = CArchive::Loading(bytes);
    loaded.Serialize(in);
    ASSERT_TRUE(in.Ok());
    // The load read the whole stream, no more and no less.
    EXPECT_EQ(in.GetPosition(), bytes.size());
    EXPECT_EQ(loaded.m_nSID, 12);
    EXPECT_EQ(loaded.m_dtModDate, stored.m_dtModDate);
    EXPECT_EQ(loaded.m_dtModDate.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(loaded.m_strSeqName, stored.m_strSeqName);
    EXPECT_EQ(loaded.m_strNotes, stored.m_strNotes);
    EXPECT_EQ(Pids(loaded.m_pointList), (std::vector<long>{101, 103}));

    // The stream is cut at 0, 10 and 20 bytes and at one byte short of the end. Each load ends
    // with endOfFile and leaves the SID, the name and the placeholders' PIDs of 0 as they were.
    for (std::size_t length : {std::size_t{0}, std::size_t{10}, std::size_t{20}, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        CAnatomyPointList mine;
        mine.AddToEnd(new CAnatomyPoint);
        mine.AddToEnd(new CAnatomyPoint);
        CTovricProtocol kept;
        kept.m_nSID = 3;
        kept.m_strSeqName = "kept";
        kept.m_pointList.Borrow(mine);
        CArchive cut = CArchive::Loading(std::string_view(bytes).substr(0, length));
        kept.Serialize(cut);
        EXPECT_EQ(cut.GetError(), CArchive::endOfFile);
        EXPECT_EQ(kept.m_nSID, 3);
        EXPECT_EQ(kept.m_strSeqName, "kept");
        EXPECT_EQ(Pids(kept.m_pointList), (std::vector<long>{0, 0}));
    }
}

class MeridianTest : public tovtest::ProtocolStoreTest {};

TEST_F(MeridianTest, MeridiansHoldTheirPointsInListOrder) {
    CProtocolDatabase db;
    Open(db);
    // Each meridian's points follow the order of the database's point list, so 104 comes before
    // 101 on Lung.
    EXPECT_EQ(Pids(db.GetMeridianFromId(1)->m_pointList), (std::vector<long>{104, 101, 103, 102}));
    EXPECT_EQ(Pids(db.GetMeridianFromId(2)->m_pointList), (std::vector<long>{107, 105}));
    const CMeridian* governing = db.GetMeridianFromId(3);
    ASSERT_NE(governing, nullptr);
    // A NULL code reads as an empty string.
    EXPECT_EQ(governing->m_strMeridianCode, "") << "null code";
    EXPECT_EQ(governing->m_strMeridianName, "Governing Vessel");

    CMeridian* stomach = db.GetMeridianFromId(4);
    ASSERT_NE(stomach, nullptr);
    EXPECT_TRUE(stomach->m_pointList.IsEmpty());
    // Stomach has no points, so highlighting it marks no point at all.
    stomach->HighlightPoints(true);
    for (const CAnatomyPoint* point : *db.m_pPointList)
        EXPECT_FALSE(point->m_bMeridian);

    CMeridian* lung = db.GetMeridianFromId(1);
    lung->HighlightPoints(true);
    lung->HighlightBranch(true);
    // 103 is on Lung and gets both marks; 105 is on Large Intestine and stays unmarked.
    EXPECT_TRUE(db.GetPointFromId(103)->m_bMeridian && db.GetPointFromId(103)->m_bBranch);
    EXPECT_FALSE(db.GetPointFromId(105)->m_bMeridian);
    lung->HighlightBranch(false);
    EXPECT_FALSE(db.GetPointFromId(103)->m_bBranch);
    // Loading with no database fails with E_FAIL.
    EXPECT_EQ(lung->LoadPointList(nullptr), E_FAIL);
}

TEST_F(MeridianTest, LookupsByNameCodeIndexAndNext) {
    CProtocolDatabase db;
    Open(db);
    // Names match whatever their case, and a meridian's code, LU, does not match as a name.
    struct Case { const char* name; long mid; } const names[] = {
        {"lung", 1}, {"LARGE INTESTINE", 2}, {"Governing vessel", 3}, {"LU", 0},
    };
    for (const Case& c : names) {
        const CMeridian* meridian = db.m_pMeridianList->GetItemFromName(c.name);
        EXPECT_EQ(meridian ? meridian->m_nMID : 0, c.mid) << c.name;
    }
    // Modifier codes also match whatever their case, and a prefix such as CM finds nothing.
    EXPECT_EQ(db.m_pModifierList->GetItemFromCode("cmp")->m_nMID, 1);
    EXPECT_EQ(db.m_pModifierList->GetItemFromCode("A")->m_nMID, 3);
    EXPECT_EQ(db.m_pModifierList->GetItemFromCode("CM"), nullptr);
    EXPECT_EQ(db.m_pModifierList->GetItemFromId(2)->m_strDescription, "Summation measurement point");

    EXPECT_EQ(db.GetNextMeridian(1)->m_nMID, 2);
    EXPECT_EQ(db.GetNextMeridian(4)->m_nMID, 1) << "after the last: the first";
    EXPECT_EQ(db.GetNextMeridian(9)->m_nMID, 1);
    EXPECT_EQ(db.GetMeridianFromIndex(3)->m_nMID, 4);
    EXPECT_EQ(db.GetMeridianFromIndex(4), nullptr);
    // A list that was never loaded has no next meridian.
    EXPECT_EQ(CMeridianList(&db).GetNextMeridian(1), nullptr);
}

TEST_F(MeridianTest, MissingTableIsShownAndLeavesTheListEmpty) {
    CProtocolDatabase db;
    Open(db);
    // The table is dropped after the open, so only the later reload finds it missing.
    Exec("DROP TABLE tblMeridians;");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "tblMeridians");
    // The reload returns DB_E_NOTABLE, shows a box naming the table and leaves the list empty.
    EXPECT_EQ(db.m_pMeridianList->LoadList(), DB_E_NOTABLE);
    EXPECT_TRUE(db.m_pMeridianList->IsEmpty());
}

}  // namespace

namespace {

// Every writer of a protocol's steps, against a protocol or a point that a second
// connection deleted (with their steps, as the editors delete them) between the
// window reading them and writing: nothing is stored for the parent gone, so no
// step is left without its protocol and its point, and the refusal reaches the
// caller as DB_E_NOTFOUND naming the parent (the windows word it), or, for the
// import, as its own worded box.
TEST_F(SequenceTest, EveryStepWriterRefusesAStepWhoseProtocolOrPointAnotherProgramDeleted) {
    // Counts the steps whose protocol row or point row is gone; every case expects none.
    const std::string orphans =
        "SELECT count(*) FROM tblSeqDescr d WHERE NOT EXISTS (SELECT 1 FROM tblSeq s WHERE s.SID = d.SID) "
        "OR NOT EXISTS (SELECT 1 FROM tblPoints p WHERE p.PID = d.PID)";
    // Each deletion removes the steps before their parent, so the file holds no orphan before the
    // write under test.
    const std::string deleteLung = "DELETE FROM tblSeqDescr WHERE SID = 1; DELETE FROM tblSeq WHERE SID = 1;";
    const std::string deletePoint104 = "DELETE FROM tblSeqDescr WHERE PID = 104; DELETE FROM tblPoints WHERE PID = 104;";
    // The import cases read this file: the protocol name Lung, then the points 104 and 101.
    tovtest::WriteFile(AppFile("lung.pro"), "Lung\n104\n101\n");
    struct Case {
        const char* writer;
        const std::string* deleted;
        std::function<HRESULT(CProtocolDatabase&, CTovricProtocol&)> write;
        HRESULT result;
        StepParent missing;   // None: not asked (the import words it itself)
        const char* box;      // the import's own box
    } const cases[] = {
        {"a new step, protocol gone", &deleteLung,
         [](CProtocolDatabase& db, CTovricProtocol& lung) {
             return lung.AddPointToSequence(&db, db.GetPointFromId(104), 3);
         },
         DB_E_NOTFOUND, StepParent::Protocol, nullptr},
        {"a new step, point gone", &deletePoint104,
         [](CProtocolDatabase& db, CTovricProtocol& lung) {
             return lung.AddPointToSequence(&db, db.GetPointFromId(104), 3);
         },
         DB_E_NOTFOUND, StepParent::Point, nullptr},
        {"a step's order, protocol gone", &deleteLung,
         [](CProtocolDatabase& db, CTovricProtocol& lung) { return lung.UpdateSequenceOrder(&db, 105, 0); },
         DB_E_NOTFOUND, StepParent::None, nullptr},
        {"the orders of all steps, protocol gone", &deleteLung,
         [](CProtocolDatabase& db, CTovricProtocol& lung) { return lung.RenumberSequence(&db, {105, 103, 101}); },
         DB_E_NOTFOUND, StepParent::None, nullptr},
        {"an import over it, protocol gone while asked", &deleteLung,
         [](CProtocolDatabase& db, CTovricProtocol&) { return db.ImportProtocol() == 0 ? S_FALSE : S_OK; }, S_FALSE,
         StepParent::None,
         "Another program deleted the protocol 'Lung' since it was shown here, so the import was not stored."},
        {"an import naming its point, point gone while asked", &deletePoint104,
         [](CProtocolDatabase& db, CTovricProtocol&) { return db.ImportProtocol() == 1 ? S_OK : S_FALSE; }, S_OK,
         StepParent::None,
         "Protocol 'Lung' imported. 1 of its steps name no point of this protocol database; it was not stored."},
    };
    const std::string steps = "SELECT group_concat(SID || ':' || PID || ':' || SeqOrder, ' ') FROM "
                              "(SELECT * FROM tblSeqDescr ORDER BY rowid)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        // Each case starts from a new fixture file, so one case's deletions do not carry into the
        // next.
        std::filesystem::remove(DatabasePath());
        tovtest::MakeProtocolFixture(DatabasePath());
        CProtocolDatabase db;
        Open(db);
        CTovricProtocol* lung = db.GetProtocolFromId(1);
        ASSERT_NE(lung, nullptr);
        // The other program acts while the question is open, or before the write.
        tovtest::ActingPrompter prompts("overwrite", [&] { Exec(*c.deleted); });
        if (c.box)
            prompts.ExpectOpenFile(AppFile("lung.pro")).ExpectMessageBox(IDYES, "overwrite").ExpectMessageBox(IDOK, c.box);
        else
            Exec(*c.deleted);
        const std::string before = Query(steps);
        EXPECT_EQ(c.write(db, *lung), c.result);
        if (c.missing != StepParent::None) {
            StepParent missing = StepParent::None;
            // A second add that asks which parent is missing confirms the refusal and reports
            // whether the protocol or the point is gone.
            EXPECT_EQ(lung->AddPointToSequence(&db, db.GetPointFromId(104), 3, &missing), DB_E_NOTFOUND);
            EXPECT_EQ(missing, c.missing) << "told which parent is gone";
        }
        EXPECT_EQ(Query(orphans), "0") << "no step without its protocol and its point";
        if (c.box) {
            // A stored import keeps only the step for 101, because 104 was deleted; a refused
            // import stores no step at all.
            EXPECT_EQ(Query("SELECT group_concat(PID, ' ') FROM tblSeqDescr WHERE SID = 1"),
                      c.result == S_OK ? "101" : "")
                << "only the steps of points stored";
        } else {
            EXPECT_EQ(Query(steps), before) << "nothing written";
            EXPECT_TRUE(prompts.Shown().empty()) << "the caller words it";
        }
        // Every expected box was shown.
        EXPECT_EQ(prompts.Pending(), 0u);
    }
}

}  // namespace
