/*
 * Checks the measurement trace and its storage. The trace tests cover defaults, points spaced five
 * x units apart, assignment and drawing into a QImage through a QPainter. The storage tests cover
 * saving and loading through the session database, list sorting, refusal of rows whose sample
 * block is unusable, and the trace writer that stores a save's traces inside a write transaction.
 * The storage tests run on TraceStoreTest, which adds sessions 1, 5, 7 and 42 so traces have a
 * parent row. Rows are written by the code under test or directly with TraceRowSql, and read back
 * through Scalar or a forked process. ScriptedPrompter objects fix which boxes may appear.
 */
#include "platform/base/Result.h"
#include "store/session/MeasurementTrace.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"
#include "store/session/TraceData.h"
#include "store/core/tests/RowsWithoutParent.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPen>

#include <climits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The text of the box shown when a trace's samples cannot be read. The prompters match it against
// that box.
constexpr const char* kNoData = "Unable to retrieve trace data from database.";

// Builds a trace from y values only. AddPoint gets a throwaway x because GetPoint derives x from
// the index.
CMeasurementTrace MakeTrace(long sessionId, const std::vector<std::int32_t>& samples) {
    CMeasurementTrace trace;
    trace.m_SessionID = sessionId;
    for (std::int32_t s : samples)
        trace.AddPoint(QPoint(12345, s));   // x is ignored
    return trace;
}

TEST(MeasurementTrace, NewTraceDefaults) {
    const CMeasurementTrace t;
    EXPECT_EQ(t.m_bEnabled, 1);
    EXPECT_EQ(t.m_bSamplesLoaded, 0);
    EXPECT_EQ(t.m_dwCreationTick, 0u);
    EXPECT_EQ(t.m_TraceID, 0);
    EXPECT_EQ(t.m_fSensitivity, 1.0f);
    EXPECT_EQ(t.m_GridX, 10);
    EXPECT_EQ(t.m_GridY, 1000);
    EXPECT_EQ(t.m_Peak + t.m_Hold + t.m_Drop + t.m_nPeakTime + t.m_nBandValue + t.m_nBandStart, 0);
    EXPECT_EQ(t.GetSize(), 0);
    // CreateObject is expected to return a new heap trace with the same defaults; the unique_ptr
    // deletes it.
    std::unique_ptr<CMeasurementTrace> created(CMeasurementTrace::CreateObject());
    EXPECT_EQ(created->m_GridY, 1000);
}

// GetPoint(i) returns x = 5 * i, so index 3 gives x 15. SetPoint takes only the y of its argument.
TEST(MeasurementTrace, PointsStandFiveApartAndBadIndexesThrow) {
    CMeasurementTrace t = MakeTrace(1, {7, -8, 9, 10});
    EXPECT_EQ(t.GetPoint(0), QPoint(0, 7));
    EXPECT_EQ(t.GetPoint(3), QPoint(15, 10));
    t.SetPoint(QPoint(999, -1), 1);
    EXPECT_EQ(t.GetPoint(1), QPoint(5, -1));
    // The bad indexes are below zero, one past the end, and the largest int. Each one must throw
    // invalid_argument from both GetPoint and SetPoint.
    for (int bad : {-1, 4, INT_MAX}) {
        EXPECT_THROW(t.GetPoint(bad), std::invalid_argument) << bad;
        EXPECT_THROW(t.SetPoint(QPoint(0, 0), bad), std::invalid_argument) << bad;
    }
    t.ClearTrace();
    EXPECT_EQ(t.GetSize(), 0);
    EXPECT_THROW(t.GetPoint(0), std::invalid_argument);
}

// Every field gets a distinct value so that any field operator= leaves out shows up. The grouped
// sums have known totals; for example, the five ids give 5 + 6 + 7 + 8 + 9 = 35.
TEST(MeasurementTrace, AssignmentCopiesEveryField) {
    CMeasurementTrace a = MakeTrace(3, {1, 2, 3});
    a.m_bEnabled = 0;
    a.m_bSamplesLoaded = 1;
    a.m_dwCreationTick = 99;
    a.m_TraceID = 4;
    a.m_ItemID = 5;
    a.m_PointID = 6;
    a.m_PotencyID = 7;
    a.m_DosageID = 8;
    a.m_FilterID = 9;
    a.m_ItemString = "item";
    a.m_PointString = "point";
    a.m_nPeakTime = 10;
    a.m_nBandValue = 11;
    a.m_nBandStart = 12;
    a.m_Peak = 13;
    a.m_Hold = 14;
    a.m_Drop = 15;
    a.m_fSensitivity = 1.5f;
    a.m_GridX = 16;
    a.m_GridY = 17;
    a.m_UncompressedSize = 12;
    CMeasurementTrace b;
    b = a;
    EXPECT_EQ(b.m_bEnabled, 0);
    EXPECT_EQ(b.m_bSamplesLoaded, 1);
    EXPECT_EQ(b.m_dwCreationTick, 99u);
    EXPECT_EQ(b.m_TraceID, 4);
    EXPECT_EQ(b.m_SessionID, 3);
    EXPECT_EQ(b.m_ItemID + b.m_PointID + b.m_PotencyID + b.m_DosageID + b.m_FilterID, 35);
    EXPECT_EQ(b.m_ItemString + b.m_PointString, "itempoint");
    EXPECT_EQ(b.m_nPeakTime + b.m_nBandValue + b.m_nBandStart, 33);
    EXPECT_EQ(b.m_Peak + b.m_Hold + b.m_Drop, 42);
    EXPECT_EQ(b.m_fSensitivity, 1.5f);
    EXPECT_EQ(b.m_GridX + b.m_GridY, 33);
    EXPECT_EQ(b.m_UncompressedSize, 12);
    EXPECT_EQ(b.m_Samples, a.m_Samples);
}

// Draws into a white image through a painter that maps the trace's coordinates
// (x 10 pixels a unit, y 2 pixels a unit, y axis up from row 90).
QImage Draw(const CMeasurementTrace& trace, int xDivisor, int yDivisor) {
    // The transform maps a point (x, y) to column 10x and row 90 - 2y. For example, y 10 lands on
    // row 70, and the 120 columns reach x 11.
    QImage image(120, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(QTransform(10, 0, 0, -2, 0, 90));
    // The painter starts with a green pen so the check after DrawTrace can tell whether the
    // caller's pen came back.
    const QPen before(Qt::green);
    painter.setPen(before);
    // DrawTrace is expected to return 1 on every call here, including the calls that draw nothing.
    EXPECT_EQ(trace.DrawTrace(&painter, QPen(Qt::black, 1), xDivisor, yDivisor), 1);
    EXPECT_EQ(painter.pen(), before) << "the caller's pen is back";
    EXPECT_EQ(painter.transform(), QTransform(10, 0, 0, -2, 0, 90)) << "and its mapping";
    painter.end();
    return image;
}

int DarkPixels(const QImage& image) {
    // Counts pixels whose qGray is below 128. The black line counts and the white fill does not.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

bool Dark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

TEST(MeasurementTrace, DrawTraceDrawsOnePixelWidePolylineInTheCallersMapping) {
    // One segment from (0, 10) to (5, 30): device (0, 70) to (50, 30).
    const QImage two = Draw(MakeTrace(1, {10, 30}), 1, 1);
    // Both ends of the segment and its midpoint (25, 50) must be dark. Three rows below the
    // midpoint and past the end at (60, 30) must stay white.
    EXPECT_TRUE(Dark(two, 0, 70));
    EXPECT_TRUE(Dark(two, 50, 30));
    EXPECT_TRUE(Dark(two, 25, 50));
    EXPECT_FALSE(Dark(two, 25, 53)) << "a thin pen, not one scaled by the mapping";
    EXPECT_FALSE(Dark(two, 60, 30));
    // A one-pixel line from column 0 to column 50 covers about 51 pixels, so a limit of 60 rules
    // out a wide pen or stray marks.
    EXPECT_LE(DarkPixels(two), 60);

    // Divisors divide before the mapping, truncating toward zero: (0, 10), (2, 15).
    const QImage halved = Draw(MakeTrace(1, {21, 31}), 2, 2);
    // The divided points (0, 10) and (2, 15) map to device (0, 70) and (20, 60). The undivided end
    // (50, 30) must stay white.
    EXPECT_TRUE(Dark(halved, 0, 70));
    EXPECT_TRUE(Dark(halved, 20, 60));
    EXPECT_FALSE(Dark(halved, 50, 30));

    // A single sample has no segment to draw, and a zero divisor in either direction draws nothing
    // without failing.
    EXPECT_EQ(DarkPixels(Draw(MakeTrace(1, {10}), 1, 1)), 0) << "one sample";
    EXPECT_EQ(DarkPixels(Draw(MakeTrace(1, {10, 30}), 0, 1)), 0) << "divisor 0";
    EXPECT_EQ(DarkPixels(Draw(MakeTrace(1, {10, 30}), 1, 0)), 0) << "divisor 0";
}

// A trace belongs to a session: the sessions 1, 5, 7 and 42 the tests store
// traces for are stored.
class TraceStoreTest : public sessiontest::SessionStoreTest {
protected:
    // The sessions are inserted after the base SetUp has built the database and opened its data
    // source, so they exist before any trace is saved.
    void SetUp() override {
        SessionStoreTest::SetUp();
        Exec("INSERT INTO tblSessions (SessionID) VALUES (1), (5), (7), (42);");
    }
};

// A loaded trace as text, for comparing across processes.
std::string Describe(const CMeasurementTrace& t) {
    // Fields are joined with '|' and samples with ',', so the outputs of the two processes compare
    // as plain strings.
    std::ostringstream out;
    out << t.m_TraceID << '|' << t.m_SessionID << '|' << t.m_ItemString << '|' << t.m_PointString << '|'
        << t.m_ItemID << '|' << t.m_PointID << '|' << t.m_PotencyID << '|' << t.m_DosageID << '|' << t.m_FilterID
        << '|' << t.m_Peak << '|' << t.m_Hold << '|' << t.m_Drop << '|' << t.m_GridX << '|' << t.m_GridY << '|'
        << t.m_UncompressedSize << '|' << t.m_bEnabled << '|' << t.m_bSamplesLoaded << '|';
    for (std::int32_t s : t.m_Samples)
        out << s << ',';
    return out.str();
}

TEST_F(TraceStoreTest, ATraceSavedHereReadsBackEqualInAnotherProcess) {
    std::vector<std::int32_t> samples;
    for (int i = 0; i < 1000; ++i)
        samples.push_back((i * 7919) % 2001 - 1000);
    // The first and last samples take the int32 extremes, so both sign and width must survive the
    // round trip.
    samples[0] = INT_MIN;
    samples[999] = INT_MAX;
    CMeasurementTrace trace = MakeTrace(42, samples);
    // The texts start with blanks and a tab and run past the 255 and 50 characters the columns
    // hold. The Ω is a character longer than one byte.
    trace.m_ItemString = "   \t" + std::string(300, 'i');
    trace.m_PointString = "  Ω" + std::string(59, 'p');
    trace.m_ItemID = 1;
    trace.m_PointID = 2;
    trace.m_PotencyID = 3;
    trace.m_DosageID = 4;
    trace.m_FilterID = 5;
    trace.m_Peak = 987;
    trace.m_Hold = -654;
    trace.m_Drop = 321;
    trace.m_GridX = 30;
    trace.m_GridY = 500;
    // The save gives the trace the id of its new row. That id must match the only row in
    // tblTraces.
    ASSERT_EQ(trace.SaveToOleDB(&db), S_OK);
    ASSERT_NE(trace.m_TraceID, 0);
    EXPECT_EQ(std::to_string(trace.m_TraceID), Scalar("SELECT TraceID FROM tblTraces"));
    // The trace keeps its texts without the leading blanks, not cut.
    EXPECT_EQ(trace.m_ItemString, std::string(300, 'i'));
    EXPECT_EQ(trace.m_PointString, "Ω" + std::string(59, 'p'));

    const std::string dump = AppFile("loaded.txt");
    // The forked child opens the file on a connection of its own and loads session 42's traces. It
    // returns 3 or 4 on failure; otherwise it writes Describe of the only trace to loaded.txt.
    const pid_t child = tovtest::ForkChild([&] {
        CSessionDatabase other;
        if (FAILED(other.m_dataSource.OpenFromFile(DbPath())))
            return 3;
        CTraceList list;
        if (list.LoadList(&other, 42, 0, false) != S_OK || list.GetCount() != 1)
            return 4;
        tovtest::WriteFile(dump, Describe(*list.GetHead()));
        return 0;
    });
    ASSERT_EQ(tovtest::WaitChild(child), 0);

    // The expected trace is the saved one with the file's widths applied, 255 item and 50 point
    // characters. Its UncompressedSize is 1000 samples × 4 bytes = 4000, which the list load fills
    // in.
    CMeasurementTrace expected = trace;
    expected.m_ItemString = std::string(255, 'i');
    expected.m_PointString = "Ω" + std::string(49, 'p');
    expected.m_UncompressedSize = 4000;
    EXPECT_EQ(tovtest::ReadFile(dump), Describe(expected));
}

// Each sample is stored as 4 bytes, least significant first. So 1, -2 and 0x01020304 give the 12
// bytes shown, with UncompressedSize 12.
TEST_F(TraceStoreTest, TheBlockIsRawLittleEndianSamplesAndASecondSaveAddsARow) {
    CMeasurementTrace trace = MakeTrace(7, {1, -2, 0x01020304});
    ASSERT_EQ(trace.SaveToOleDB(&db), S_OK);
    const long first = trace.m_TraceID;
    EXPECT_EQ(Scalar("SELECT hex(TraceData) || ':' || UncompressedSize FROM tblTraces"),
              "01000000FEFFFFFF04030201:12");
    EXPECT_EQ(trace.m_UncompressedSize, 0) << "a save does not keep the size";
    // The overload that takes the data source directly stores a second row. The trace takes the
    // next id, first + 1, instead of rewriting its old row.
    ASSERT_EQ(trace.SaveToOleDB(&db.m_dataSource), S_OK);
    EXPECT_EQ(trace.m_TraceID, first + 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTraces"), "2");
}

// With no session id, a closed database or a null pointer, the save returns E_FAIL without a
// prompt. TraceID stays 0 and no row is written.
TEST_F(TraceStoreTest, SavingNeedsADataSourceAndASession) {
    tovtest::ScriptedPrompter prompts;   // nothing is shown
    CMeasurementTrace noSession = MakeTrace(0, {1, 2});
    EXPECT_EQ(noSession.SaveToOleDB(&db), E_FAIL);
    CMeasurementTrace trace = MakeTrace(1, {1, 2});
    CSessionDatabase closed;
    EXPECT_EQ(trace.SaveToOleDB(&closed), E_FAIL);
    // The cast selects the CSessionDatabase* overload for the null pointer.
    EXPECT_EQ(trace.SaveToOleDB(static_cast<CSessionDatabase*>(nullptr)), E_FAIL);
    EXPECT_EQ(trace.m_TraceID, 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTraces"), "0");
}

TEST_F(TraceStoreTest, AFailedSaveIsShownAndKeepsTheTraceId) {
    // The trigger makes every insert into tblTraces fail inside the database. The box must show
    // the trigger's text, and the trace keeps the id it had before the attempt.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblTraces BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "no room");
    CMeasurementTrace trace = MakeTrace(1, {1, 2});
    trace.m_TraceID = 77;
    EXPECT_TRUE(FAILED(trace.SaveToOleDB(&db)));
    EXPECT_EQ(trace.m_TraceID, 77);
}

TEST_F(TraceStoreTest, ListsSortAsAsked) {
    // id, peak, drop, item, point
    Exec("INSERT INTO tblTraces (TraceID, SessionID, ItemString, PointString, Peak, \"Drop\", UncompressedSize, TraceData) VALUES "
         "(1, 5, 'beta', 'LI4', 30, 2, 4, X'01000000'),"
         "(2, 5, 'Alpha', 'ST36', 10, 9, 4, X'02000000'),"
         "(3, 5, 'gamma', 'HT7', 30, 5, 4, X'03000000'),"
         "(4, 6, 'other', 'x', 99, 0, 4, X'04000000'),"
         "(5, 5, 'alpha', 'BL10', 20, 1, 4, X'05000000');");
    // sortBy 1 orders by Peak, 2 by Drop, 3 by ItemString and 4 by PointString, each honouring
    // descending. 0 and values outside 1 to 4 give TraceID order and ignore the flag. For example,
    // peak descending is 30, 30, 20, 10; the tied traces 1 and 3 stay in id order, giving {1, 3,
    // 5, 2}. Trace 4 belongs to session 6 and never appears.
    struct Case { int sortBy; bool descending; std::vector<long> ids; } const cases[] = {
        {0, false, {1, 2, 3, 5}},
        {0, true, {1, 2, 3, 5}},      // always ascending
        {1, true, {1, 3, 5, 2}},      // equal peaks by TraceID
        {1, false, {2, 5, 1, 3}},
        {2, true, {2, 3, 1, 5}},
        {2, false, {5, 1, 3, 2}},
        {3, false, {2, 5, 1, 3}},     // letter case ignored
        {4, true, {2, 1, 3, 5}},
        {7, true, {1, 2, 3, 5}},      // the order they were added
        {-1, false, {1, 2, 3, 5}},
    };
    CTraceList list;
    for (const Case& c : cases) {
        ASSERT_EQ(list.LoadList(&db, 5, c.sortBy, c.descending), S_OK) << c.sortBy;
        std::vector<long> ids;
        for (const CMeasurementTrace* t : list) {
            ids.push_back(t->m_TraceID);
            // Each row's block is a single sample equal to its TraceID, which ties every sample to
            // the right row after sorting.
            EXPECT_EQ(t->m_Samples, std::vector<std::int32_t>{static_cast<std::int32_t>(t->m_TraceID)});
            EXPECT_EQ(t->m_bSamplesLoaded, 0) << "only LoadFromOleDB sets it";
        }
        EXPECT_EQ(ids, c.ids) << c.sortBy << " " << c.descending;
    }
    const CMeasurementTrace* gamma = list.GetTraceFromId(3);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->m_ItemString, "gamma");
    // After DeleteTrace(3), the list no longer finds id 3 and holds 3 traces.
    list.DeleteTrace(3);
    EXPECT_EQ(list.GetTraceFromId(3), nullptr);
    EXPECT_EQ(list.GetCount(), 3);

    // Session 0 loads an empty list, and a null database is accepted for it.
    ASSERT_EQ(list.LoadList(&db, 0, 0, false), S_OK);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.LoadList(nullptr, 0, 0, false), S_OK) << "session 0 touches no database";
}

TEST_F(TraceStoreTest, ItemAndPointTextsSortLettersFirstBeyondAscii) {
    // The file keeps no order of the program's; the statement asks for it.
    Exec("INSERT INTO tblTraces (TraceID, SessionID, ItemString, PointString, UncompressedSize, TraceData) VALUES "
         "(1, 5, 'Özil', 'éa', 4, X'01000000'), (2, 5, 'zimmer', 'Eb', 4, X'02000000'),"
         "(3, 5, 'Ärger', 'ÉC', 4, X'03000000'), (4, 5, 'arger', 'ed', 4, X'04000000');");
    // Accented and capital letters sort with their base letter. Item text ascending gives arger,
    // Ärger, Özil, zimmer, with the unaccented arger ahead of Ärger. The point texts éa, Eb, ÉC
    // and ed sort by their second letter, a to d.
    struct Case { int sortBy; bool descending; std::vector<long> ids; } const cases[] = {
        {3, false, {4, 3, 1, 2}},
        {3, true, {2, 1, 3, 4}},
        {4, false, {1, 2, 3, 4}},
        {4, true, {4, 3, 2, 1}},
    };
    CTraceList list;
    for (const Case& c : cases) {
        ASSERT_EQ(list.LoadList(&db, 5, c.sortBy, c.descending), S_OK) << c.sortBy;
        std::vector<long> ids;
        for (const CMeasurementTrace* t : list)
            ids.push_back(t->m_TraceID);
        EXPECT_EQ(ids, c.ids) << c.sortBy << " " << c.descending;
    }
}

TEST_F(TraceStoreTest, RowsWithoutUsableSamplesAreRefused) {
    // Each case places a faulty row 2 between two good rows. The faults are: size 0 with an empty
    // block, a NULL block, 12 bytes asked of an 8-byte block, a negative size, and a NULL size.
    struct Case { const char* why; std::string size, block; } const cases[] = {
        {"saved without samples", "0", "X''"},
        {"no block", "8", "NULL"},
        {"block shorter than its size", "12", sessiontest::BlockLiteral({1, 2})},
        {"negative size", "-4", sessiontest::BlockLiteral({1, 2})},
        {"size NULL", "NULL", sessiontest::BlockLiteral({1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The rows are rewritten for every case. Rows 1 and 3 hold one sample each, with size 4.
        Exec("DELETE FROM tblTraces;" + sessiontest::TraceRowSql(1, 5, 1, 1, 1, "4", sessiontest::BlockLiteral({11})) +
             sessiontest::TraceRowSql(2, 5, 1, 1, 1, c.size, c.block) +
             sessiontest::TraceRowSql(3, 5, 1, 1, 1, "4", sessiontest::BlockLiteral({33})));
        tovtest::ScriptedPrompter prompts;
        // Two boxes with the no-data text are expected: one from the list load and one from the
        // single LoadFromOleDB below.
        prompts.ExpectMessageBox(IDOK, kNoData).ExpectMessageBox(IDOK, kNoData);
        CTraceList list;
        // The list load stops at row 2 with E_FAIL. Row 1 stays in the list, and row 3 is never
        // added.
        EXPECT_EQ(list.LoadList(&db, 5, 0, false), E_FAIL);
        ASSERT_EQ(list.GetCount(), 1) << "the traces before the row stay";
        EXPECT_EQ(list.GetHead()->m_TraceID, 1);
        EXPECT_EQ(prompts.Shown().at(0).Icon(), static_cast<UINT>(MB_ICONERROR));

        CMeasurementTrace one = MakeTrace(0, {5, 6});
        // Loading row 2 alone fails as well, but after its columns are read. TraceID becomes 2,
        // while the samples and the loaded flag are left as they were.
        EXPECT_EQ(one.LoadFromOleDB(&db, 2), E_FAIL);
        EXPECT_EQ(one.m_bSamplesLoaded, 0);
        EXPECT_EQ(one.m_Samples, (std::vector<std::int32_t>{5, 6})) << "samples untouched";
        EXPECT_EQ(one.m_TraceID, 2) << "the columns were read";
    }
}

// An empty trace still stores a zero-length blob, not NULL, with size 0.
TEST_F(TraceStoreTest, AnEmptyTraceIsStoredWithSizeZero) {
    CMeasurementTrace empty = MakeTrace(5, {});
    ASSERT_EQ(empty.SaveToOleDB(&db), S_OK);
    EXPECT_EQ(Scalar("SELECT UncompressedSize || ':' || length(TraceData) || ':' || typeof(TraceData) FROM tblTraces"),
              "0:0:blob");
}

TEST_F(TraceStoreTest, LoadFromOleDbReadsOneTraceAndMarksItsSamplesLoaded) {
    // Row 8 has NULL item and point texts, and a stored size of 10 over a block of three samples.
    Exec(sessiontest::TraceRowSql(8, 5, 40, -3, 7, "10", sessiontest::BlockLiteral({100, -200, 300}), "NULL") +
         "UPDATE tblTraces SET PointString = NULL;");
    CMeasurementTrace trace;
    trace.m_bEnabled = 0;
    // m_bEnabled is cleared first, so the load is seen to set it back to 1.
    ASSERT_EQ(trace.LoadFromOleDB(&db, 8), S_OK);
    EXPECT_EQ(trace.m_bSamplesLoaded, 1);
    EXPECT_EQ(trace.m_bEnabled, 1);
    EXPECT_EQ(trace.m_ItemString, "");
    EXPECT_EQ(trace.m_PointString, "");
    EXPECT_EQ(trace.m_Peak, 40);
    EXPECT_EQ(trace.m_Hold, -3);
    EXPECT_EQ(trace.m_Drop, 7);
    EXPECT_EQ(trace.m_ItemID + trace.m_PointID + trace.m_PotencyID + trace.m_DosageID + trace.m_FilterID, 65);
    EXPECT_EQ(trace.m_UncompressedSize, 10);
    // 10 bytes: two samples; the trailing two bytes are none.
    EXPECT_EQ(trace.m_Samples, (std::vector<std::int32_t>{100, -200}));

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kNoData);
    // A missing id returns DB_S_ENDOFROWSET, shows the no-data box, and leaves the trace unmarked
    // as loaded.
    EXPECT_EQ(trace.LoadFromOleDB(&db, 99), DB_S_ENDOFROWSET);
    EXPECT_EQ(trace.m_bSamplesLoaded, 0);
    EXPECT_EQ(trace.m_TraceID, 0) << "nothing found: the columns read as empty";
    EXPECT_EQ(trace.m_Peak, 0);
}

}  // namespace

namespace {

// Another program deleted the session after the trace was taken for it: the trace
// is not stored (no row without its session), nothing is shown - the caller says
// so in its window's words - and the trace keeps its TraceID.
TEST_F(TraceStoreTest, ATraceIsStoredOnlyWhileItsSessionIs) {
    Exec("DELETE FROM tblSessions WHERE SessionID = 7;");
    tovtest::ScriptedPrompter prompts;   // nothing is shown
    CMeasurementTrace trace = MakeTrace(7, {1, 2});
    // TraceID 77 is a marker that the refused save must leave in place.
    trace.m_TraceID = 77;
    EXPECT_EQ(trace.SaveToOleDB(&db), DB_E_NOTFOUND);
    EXPECT_EQ(trace.m_TraceID, 77);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTraces"), "0");
}

// What a trace was tested with names a row only where the row is, decided in the
// statement that stores the trace, on both roads: a filter, potency or dosage
// another program deleted is stored as none (0), the trace is kept all the same
// and names none from then on, and the writer says what went; nothing is shown
// and no row names a parent that is gone.
TEST_F(TraceStoreTest, ATraceIsKeptWithoutTheFilterPotencyOrDosageAnotherProgramDeleted) {
    // Parents 11, 21 and 31 exist. Ids 12, 22 and 32 are never inserted and stand for rows another
    // program deleted.
    Exec("INSERT INTO tblMitigatingFilters (FilterID, DisplayName) VALUES (11, 'Heat');"
         "INSERT INTO tblPotencies (PotencyID, DisplayName) VALUES (21, 'C30');"
         "INSERT INTO tblDosages (DosageId, DisplayName) VALUES (31, 'daily');");
    tovtest::ScriptedPrompter prompts;   // nothing is shown
    struct Case {
        const char* what;
        long filter, potency, dosage;
        const char* stored;              // FilterID/PotencyID/DosageID of the row
        sessionrows::CTestedWith gone;   // what the writer says went
    };
    // Each case is saved twice, once alone through SaveToOleDB and once through a
    // CSessionTraceWriter inside a transaction. That gives 12 rows from 6 cases.
    const Case cases[] = {
        {"all there", 11, 21, 31, "11/21/31", {}},
        {"none named", 0, 0, 0, "0/0/0", {}},
        {"filter gone", 12, 21, 31, "0/21/31", {12, 0, 0}},
        {"potency gone", 11, 22, 31, "11/0/31", {0, 22, 0}},
        {"dosage gone", 11, 21, 32, "11/21/0", {0, 0, 32}},
        {"all gone", 12, 22, 32, "0/0/0", {12, 22, 32}},
    };
    const auto row = [&](long traceId) {
        return Scalar("SELECT FilterID || '/' || PotencyID || '/' || DosageID FROM tblTraces WHERE TraceID = " +
                      std::to_string(traceId));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tested = [&] {
            CMeasurementTrace trace = MakeTrace(5, {1, 2});
            trace.m_FilterID = c.filter;
            trace.m_PotencyID = c.potency;
            trace.m_DosageID = c.dosage;
            return trace;
        };
        const auto names = [](const CMeasurementTrace& t) {
            return std::to_string(t.m_FilterID) + "/" + std::to_string(t.m_PotencyID) + "/" + std::to_string(t.m_DosageID);
        };
        CMeasurementTrace alone = tested();
        ASSERT_EQ(alone.SaveToOleDB(&db), S_OK);
        EXPECT_EQ(row(alone.m_TraceID), c.stored);
        EXPECT_EQ(names(alone), c.stored);

        // The writer path needs a transaction started on the same data source before Begin. Save
        // reports in gone which of the named ids were missing and stored as 0.
        CSession transaction;
        ASSERT_EQ(transaction.Open(db.m_dataSource), S_OK);
        ASSERT_EQ(transaction.StartTransaction(), S_OK);
        CSessionTraceWriter writer;
        ASSERT_EQ(writer.Begin(db.m_dataSource, 5), S_OK);
        CMeasurementTrace saved = tested();
        // gone starts at -1 in every slot, so a writer that leaves it unfilled is caught. With
        // every parent present it must come back all 0.
        sessionrows::CTestedWith gone{-1, -1, -1};
        ASSERT_EQ(writer.Save(saved, &gone), S_OK);
        ASSERT_EQ(transaction.Commit(), S_OK);
        EXPECT_EQ(row(saved.m_TraceID), c.stored);
        EXPECT_EQ(names(saved), c.stored);
        EXPECT_TRUE(gone == c.gone);
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTraces"), "12") << "every trace is kept";
    // An empty result from RowsWithoutParent means no stored row names a missing parent.
    EXPECT_EQ(tovtest::RowsWithoutParent(DbPath(), ReferenceDatabase::Session), "");
    EXPECT_TRUE(prompts.Shown().empty());
}

// The traces of a save: the session's row looked for once in the save's write
// transaction; a session gone, a save without a write transaction and one whose
// transaction ended store nothing.
TEST_F(TraceStoreTest, TheTracesOfASaveAreStoredUnderItsWriteTransactionOnly) {
    tovtest::ScriptedPrompter prompts;
    CMeasurementTrace trace = MakeTrace(0, {1, 2});
    {
        CSessionTraceWriter writer;
        prompts.ExpectMessageBox(IDOK, "write transaction");
        // Begin without a transaction returns E_UNEXPECTED and shows a box about the write
        // transaction. A Save on that writer then fails with E_FAIL.
        EXPECT_EQ(writer.Begin(db.m_dataSource, 5), E_UNEXPECTED) << "no transaction";
        EXPECT_EQ(writer.Save(trace), E_FAIL);
    }
    CSession transaction;
    ASSERT_EQ(transaction.Open(db.m_dataSource), S_OK);
    ASSERT_EQ(transaction.StartTransaction(), S_OK);
    {
        CSessionTraceWriter writer;
        // Inside the transaction, Begin finds no session 6 and returns DB_E_NOTFOUND. The writer's
        // Save then fails as well.
        EXPECT_EQ(writer.Begin(db.m_dataSource, 6), DB_E_NOTFOUND) << "no session 6";
        EXPECT_EQ(writer.Save(trace), E_FAIL);
    }
    CSessionTraceWriter writer;
    ASSERT_EQ(writer.Begin(db.m_dataSource, 5), S_OK);
    // Save gives the trace the writer's session 5 in place of the 0 it came with, and a new
    // TraceID.
    ASSERT_EQ(writer.Save(trace), S_OK);
    EXPECT_EQ(trace.m_SessionID, 5);
    const long stored = trace.m_TraceID;
    EXPECT_NE(stored, 0);
    ASSERT_EQ(transaction.Commit(), S_OK);
    EXPECT_EQ(Scalar("SELECT SessionID FROM tblTraces WHERE TraceID = " + std::to_string(stored)), "5");

    // The transaction the look was made in is over: the look no longer holds.
    prompts.ExpectMessageBox(IDOK, "transaction has ended");
    // After Commit, the same writer refuses with XACT_E_NOTRANSACTION and a box. The trace's id
    // and the single row are kept.
    EXPECT_EQ(writer.Save(trace), XACT_E_NOTRANSACTION);
    EXPECT_EQ(trace.m_TraceID, stored);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTraces"), "1");
    // A Pending() of 0 shows that every expected box was actually shown.
    EXPECT_EQ(prompts.Pending(), 0u);
}

// The look made in one transaction does not hold for the next one on the same
// connection: another program may have deleted the session in between.
TEST_F(TraceStoreTest, ATraceIsNotStoredUnderALaterTransactionThanItsSessionsLook) {
    tovtest::ScriptedPrompter prompts;
    CMeasurementTrace trace = MakeTrace(0, {1, 2});
    CSessionTraceWriter writer;
    {
        CSession first;
        ASSERT_EQ(first.Open(db.m_dataSource), S_OK);
        ASSERT_EQ(first.StartTransaction(), S_OK);
        // Begin looks for session 5 inside the first transaction, which then commits.
        ASSERT_EQ(writer.Begin(db.m_dataSource, 5), S_OK);
        ASSERT_EQ(first.Commit(), S_OK);
    }
    // The session is deleted between the two transactions, as another program could do.
    Exec("DELETE FROM tblSessions WHERE SessionID = 5;");
    CSession second;
    ASSERT_EQ(second.Open(db.m_dataSource), S_OK);
    ASSERT_EQ(second.StartTransaction(), S_OK);
    prompts.ExpectMessageBox(IDOK, "transaction has ended");
    // A save under the second transaction is refused, because the writer's look at the session
    // belongs to the first.
    EXPECT_EQ(writer.Save(trace), XACT_E_NOTRANSACTION);
    ASSERT_EQ(second.Commit(), S_OK);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTraces"), "0") << "no trace without its session";
    EXPECT_EQ(prompts.Pending(), 0u);
}

}  // namespace
