/*
 * Tests how a session database is upgraded when it is opened. The upgrade backs the file up byte
 * for byte, rescales every trace, and adds a 6.0 revision row; later opens leave the file alone.
 * Each case builds an old file with MakeOld, which keeps its bytes in `before`. It then opens the
 * file with CSessionDatabase and reads the result back as text through Traces() and Revisions().
 * Failures are forced with triggers or with a folder at the backup's work path. ScriptedPrompter
 * scripts each expected message box, and RevisionNumber's parsing is tested alone.
 */
#include "platform/base/Result.h"
#include "store/session/MeasurementTrace.h"
#include "store/session/RevisionHistoryRecord.h"
#include "store/session/SessionDatabase.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using sessiontest::BlockLiteral;
using sessiontest::OldScaleSample;
using sessiontest::SessionTest;
using sessiontest::TraceRowSql;

// Traces of an old file: a full one, one without samples, one whose block is longer
// than its size, and one whose size leaves a remainder of 2 bytes.
std::string OldTraces() {
    // Traces 1 to 3 carry session 5, the one LoadList asks for later; trace 4 carries session 6.
    return TraceRowSql(1, 5, 455, -15, 1234, "20",
                       BlockLiteral({OldScaleSample(1234), OldScaleSample(-25), OldScaleSample(0, 0xFFFF),
                                     OldScaleSample(-32768), OldScaleSample(32767)})) +
           TraceRowSql(2, 5, 100, 0, -9, "0", "X''") +
           TraceRowSql(3, 5, 19, 9, -19, "8", BlockLiteral({OldScaleSample(50), OldScaleSample(-50), OldScaleSample(70)})) +
           TraceRowSql(4, 6, 0, 0, 0, "10", BlockLiteral({OldScaleSample(10), OldScaleSample(20), OldScaleSample(30)}));
}

class UpgradeTest : public SessionTest {
protected:
    // With the default history, the upgraded file lists 4.0 and 5.1 rows ahead of the new 6.0 row.
    void MakeOld(const std::string& extraRows = {}, const std::string& revisions = "DEFAULT") {
        sessiontest::MakeOldRevisionDatabase(DbPath(), OldTraces() + extraRows, revisions);
        // The snapshot is taken after building the file, so comparing with it proves that no byte
        // changed.
        before = tovtest::ReadFile(DbPath());
    }
    std::string Traces() {
        // Each row becomes id:Peak,Hold,Drop,Size,hex, and rows are joined by spaces; an empty
        // block leaves nothing after the last comma. Drop is quoted because it is an SQL keyword.
        return Scalar("SELECT group_concat(TraceID || ':' || Peak || ',' || Hold || ',' || \"Drop\" || ',' || "
                      "UncompressedSize || ',' || hex(TraceData), ' ') FROM tblTraces");
    }
    std::string Revisions() {
        // ifnull keeps a NULL description or author from turning the whole row NULL, which
        // group_concat would then skip.
        return Scalar("SELECT group_concat(Rev_ver || '/' || ifnull(Rev_desc, '') || '/' || ifnull(Rev_author, ''), ' ') "
                      "FROM tblRevisionHistory");
    }
    std::string Backup() const { return DbPath() + ".backup"; }
    std::string before;
};

std::string Hex(const std::vector<std::int32_t>& samples) {
    const std::string literal = BlockLiteral(samples);
    // Strips the X' prefix and the closing quote of the literal, leaving only the digits that
    // hex() yields: "X'0102'" has size 7, so substr(2, 4) gives "0102".
    return literal.substr(2, literal.size() - 3);
}

// The traces of OldTraces() once converted (TraceRowSql fills the same columns).
std::string ConvertedTraces() {
    // Trace 1 shows the rescaling: 455 becomes 45, -15 becomes -1, 1234 becomes 123, -32768
    // becomes -3276. Trace 3's size 8 keeps two 4-byte samples, 50 and -50, which become 5 and -5.
    // Trace 4's size 10 drops its 2-byte remainder to 8.
    return "1:45,-1,123,20," + Hex({123, -2, 0, -3276, 3276}) + " 2:10,0,0,0, 3:1,0,-1,8," + Hex({5, -5}) +
           " 4:0,0,0,8," + Hex({1, 2});
}

TEST_F(UpgradeTest, AnOldFileIsBackedUpAndConvertedToTheCurrentScale) {
    MakeOld();
    CSessionDatabase db;
    ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);

    EXPECT_EQ(Traces(), ConvertedTraces()) << "trace 2 has no samples: only its values change";
    EXPECT_EQ(Revisions(), "4.0/first release/Tovric 5.1/hold trays/Tovric 6.0/updated tblTraces/program");
    // The backup sits beside the database, and its temporary work file must be gone afterwards.
    ASSERT_TRUE(std::filesystem::exists(Backup()));
    EXPECT_TRUE(tovtest::ReadFile(Backup()) == before) << "byte for byte the file before the upgrade";
    EXPECT_FALSE(std::filesystem::exists(Backup() + ".tmp"));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == "Database Operation") << "the progress window is gone";

    // The converted traces load in the current scale.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Unable to retrieve trace data from database.");
    CTraceList traces;
    // LoadList fails over trace 2 yet still loads the head trace, so the converted scale can be
    // checked on it.
    ASSERT_EQ(traces.LoadList(&db, 5, 0, false), E_FAIL) << "trace 2 has no samples";
    ASSERT_GE(traces.GetCount(), 1);
    EXPECT_EQ(traces.GetHead()->m_Samples, (std::vector<std::int32_t>{123, -2, 0, -3276, 3276}));
    EXPECT_EQ(traces.GetHead()->m_Peak, 45);
}

TEST_F(UpgradeTest, ASecondOpenChangesNothing) {
    MakeOld();
    {
        CSessionDatabase db;
        ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);
    }
    const std::string upgraded = tovtest::ReadFile(DbPath());
    // The backup is overwritten by hand, so a second upgrade would show up as a changed backup.
    tovtest::WriteFile(Backup(), "the backup as the user left it");
    CSessionDatabase again;
    ASSERT_EQ(again.OpenDatabase(DbPath()), S_OK);
    again.CloseDatabase(false);
    EXPECT_TRUE(tovtest::ReadFile(DbPath()) == upgraded);
    EXPECT_EQ(tovtest::ReadFile(Backup()), "the backup as the user left it");
}

TEST_F(UpgradeTest, TheRevisionHistoryDecidesWhetherToUpgrade) {
    const std::string insert = "INSERT INTO tblRevisionHistory (Rev_ver) VALUES ";
    // The expected outcomes fit one rule: the file is upgraded only when no row's RevisionNumber
    // reaches 6. ' 6.1' and '6.0 ' parse to 6 and '7b' to 7, so none of these upgrade, while NULL,
    // 'beta' and '-7' do not count.
    struct Case { const char* why; std::string revisions; bool upgrades; } const cases[] = {
        {"a 6.0 row among older ones", insert + "('5.1'), ('6.0'), ('4');", false},
        {"a later revision without a 6.0 row", insert + "('5.1'), ('7b');", false},
        {"6 written otherwise", insert + "(' 6.1');", false},
        {"an empty history", "", true},
        {"older revisions only", insert + "('5.9'), ('beta'), (NULL), ('-7');", true},
        {"not exactly 6.0, but revision 6", insert + "('6.0 ');", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts without a file or backup, so a backup left from an earlier case cannot
        // satisfy the check on the backup.
        std::filesystem::remove(DbPath());
        std::filesystem::remove(Backup());
        MakeOld({}, c.revisions);
        CSessionDatabase db;
        ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);
        db.CloseDatabase(false);
        EXPECT_EQ(std::filesystem::exists(Backup()), c.upgrades);
        // Trace 1's Peak shows whether the conversion ran: 455 becomes 45.
        EXPECT_EQ(Scalar("SELECT Peak FROM tblTraces WHERE TraceID = 1"), c.upgrades ? "45" : "455");
        if (!c.upgrades) {
            EXPECT_TRUE(tovtest::ReadFile(DbPath()) == before) << "the file is untouched";
        }
    }
}

TEST_F(UpgradeTest, DamagedTracesAreLeftAsTheyAreReportedOnceAndTheRestConverted) {
    // Each extra row belongs to session 6 and is damaged in a different way. The expected text
    // appends each damaged row unchanged after the converted four.
    struct Case { const char* why; std::string rows; std::string left; } const cases[] = {
        {"a block shorter than its size", TraceRowSql(9, 6, 50, 7, 3, "40", BlockLiteral({1, 2})),
         " 9:50,7,3,40," + Hex({1, 2})},
        {"no block for a size", TraceRowSql(9, 6, 50, 7, 3, "8", "NULL"), " 9:50,7,3,8,"},
        {"three bytes for one sample", TraceRowSql(9, 6, 50, 7, 3, "4", "X'010203'"), " 9:50,7,3,4,010203"},
        {"two of them",
         TraceRowSql(9, 6, 50, 7, 3, "8", "NULL") + TraceRowSql(10, 6, 60, 0, 0, "12", BlockLiteral({5})),
         " 9:50,7,3,8, 10:60,0,0,12," + Hex({5})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove(DbPath());
        std::filesystem::remove(Backup());
        MakeOld(c.rows);
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "Unable to retrieve trace data from database.");
            CSessionDatabase db;
            ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);
            db.CloseDatabase(false);
            // Even with two damaged rows, only one message appears.
            EXPECT_EQ(prompts.Shown().size(), 1u) << "reported once";
        }
        EXPECT_EQ(Traces(), ConvertedTraces() + c.left) << "the damaged rows exactly as they were";
        // Damage does not stop the upgrade from being recorded, exactly once.
        EXPECT_EQ(Scalar("SELECT count(*) FROM tblRevisionHistory WHERE Rev_ver = '6.0'"), "1");
        EXPECT_TRUE(tovtest::ReadFile(Backup()) == before);

        // The upgrade is done: the next open neither reports nor changes anything.
        const std::string upgraded = tovtest::ReadFile(DbPath());
        // With the backup removed, its absence afterwards shows that the second open made no new
        // backup.
        std::filesystem::remove(Backup());
        CSessionDatabase again;
        ASSERT_EQ(again.OpenDatabase(DbPath()), S_OK);
        again.CloseDatabase(false);
        EXPECT_TRUE(tovtest::ReadFile(DbPath()) == upgraded);
        EXPECT_FALSE(std::filesystem::exists(Backup())) << "no second backup";
    }
}

// Something in the way of the backup's work file.
void BlockTheBackup(const std::string& backup) {
    // A non-empty folder at the work file's path keeps the backup from being written until it is
    // removed with remove_all.
    std::filesystem::create_directories(backup + ".tmp/in the way");
}

TEST_F(UpgradeTest, AnUpgradeThatCannotRunFailsTheOpenAndChangesNoByte) {
    struct Case { const char* why; std::string rows; bool blockBackup; const char* message; } const cases[] = {
        {"the backup cannot be written", {}, true, "Unable to write the backup copy "},
        {"the database refuses a row",
         "CREATE TRIGGER refuse BEFORE UPDATE ON tblTraces WHEN OLD.TraceID = 3 "
         "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;",
         false, "disk trouble"},
        // Every trace is converted by then: the conversion must go with it.
        {"the revision row is refused",
         "CREATE TRIGGER refuse BEFORE INSERT ON tblRevisionHistory BEGIN SELECT RAISE(ABORT, 'no revision'); END;",
         false, "no revision"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove(DbPath());
        std::filesystem::remove(Backup());
        // remove_all is used because an earlier case may have left .tmp as a folder.
        std::filesystem::remove_all(Backup() + ".tmp");
        MakeOld(c.rows);
        if (c.blockBackup)
            BlockTheBackup(Backup());
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, c.message);
        CSessionDatabase db;
        EXPECT_EQ(db.OpenDatabase(DbPath()), E_FAIL);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        if (c.blockBackup) {
            EXPECT_EQ(prompts.Shown()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
        }
        EXPECT_FALSE(db.IsOpen());
        // A failed open leaves the client list empty.
        EXPECT_EQ(db.m_pClientList->GetCount(), 0) << "no list loaded";

        // Nothing can be written into the file while its upgrade is due.
        CMeasurementTrace trace;
        trace.m_SessionID = 5;
        trace.m_Peak = 455;
        // Saving is refused while the upgrade is still due, so this write cannot change the file
        // either.
        EXPECT_EQ(trace.SaveToOleDB(&db), E_FAIL);
        EXPECT_TRUE(tovtest::ReadFile(DbPath()) == before) << "not a byte changed";
        // When only a database step fails, the backup has already been written and stays.
        EXPECT_EQ(std::filesystem::exists(Backup()), !c.blockBackup);
    }
}

// A trace saved after the upgrade is already in the current scale. Reopening must not rescale it
// again: 455 stays 455.
TEST_F(UpgradeTest, ATraceSavedBetweenAFailedAndASuccessfulOpenKeepsItsValues) {
    MakeOld("INSERT INTO tblSessions (SessionID) VALUES (5);");
    BlockTheBackup(Backup());
    CMeasurementTrace trace;
    trace.m_SessionID = 5;
    trace.m_Peak = 455;
    trace.m_Hold = -15;
    // Only the y values matter here; they become the samples 1234 and -25.
    trace.AddPoint(QPoint(0, 1234));
    trace.AddPoint(QPoint(0, -25));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Unable to write the backup copy ");
        CSessionDatabase db;
        ASSERT_EQ(db.OpenDatabase(DbPath()), E_FAIL);
        EXPECT_EQ(trace.SaveToOleDB(&db), E_FAIL);
    }
    // Clearing the obstacle lets the next open complete the upgrade.
    std::filesystem::remove_all(Backup() + ".tmp");
    {
        CSessionDatabase db;
        ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);
        ASSERT_EQ(trace.SaveToOleDB(&db), S_OK);
    }
    CSessionDatabase db;
    ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);
    CMeasurementTrace loaded;
    ASSERT_EQ(loaded.LoadFromOleDB(&db, trace.m_TraceID), S_OK);
    EXPECT_EQ(loaded.m_Peak, 455);
    EXPECT_EQ(loaded.m_Hold, -15);
    EXPECT_EQ(loaded.m_Samples, (std::vector<std::int32_t>{1234, -25}));
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTraces"), "5") << "the four old ones and this one";
}

TEST_F(UpgradeTest, AnOlderBackupIsReplaced) {
    MakeOld();
    tovtest::WriteFile(Backup(), "an old backup");
    CSessionDatabase db;
    ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);
    EXPECT_TRUE(tovtest::ReadFile(Backup()) == before);
}

TEST_F(UpgradeTest, ConvertTraceRecordsRunsWhollyOnItsOwnToo) {
    MakeOld("CREATE TRIGGER refuse BEFORE UPDATE ON tblTraces WHEN OLD.TraceID = 4 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    CSessionDatabase db;
    sessiontest::OpenDataSourceOnly(db, DbPath());
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "refused");
    // Called directly rather than through OpenDatabase, the conversion is all or nothing. A
    // refusal at trace 4, the last row, still leaves all four Peaks as they were.
    EXPECT_FALSE(db.ConvertTraceRecords());
    EXPECT_EQ(Scalar("SELECT group_concat(Peak) FROM tblTraces"), "455,100,19,0");
    Exec("DROP TRIGGER refuse; DELETE FROM tblTraces;");
    // With the table empty there is nothing to convert, and the call succeeds.
    EXPECT_TRUE(db.ConvertTraceRecords()) << "no traces: nothing to do";
}

TEST(RevisionHistoryRecord, RevisionNumbersAreTheirLeadingDigits) {
    // Leading spaces are skipped and a sign is read. Text without leading digits gives 0, and a
    // number too large for an int stops at 2147483647.
    struct Case { const char* text; int number; } const cases[] = {
        {"6.0", 6}, {"5.1", 5}, {"7b", 7}, {"", 0}, {"beta", 0}, {"  12.3", 12}, {"-3", -3}, {"+4", 4},
        {"99999999999999", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRevisionHistoryRecord::RevisionNumber(c.text), c.number) << c.text;
}

TEST_F(UpgradeTest, TheRevisionRecordReadsEveryRow) {
    sessiontest::MakeSessionDatabase(DbPath(), "INSERT INTO tblRevisionHistory VALUES (7, '6.1', 'd', 'a', 45000.25, 'm');");
    CSessionDatabase db;
    sessiontest::OpenDataSourceOnly(db, DbPath());
    CRevisionHistoryRecord record;
    ASSERT_EQ(record.Open(db.m_dataSource), S_OK);
    // The first row, 6.0, comes from the database MakeSessionDatabase builds; the inserted row id
    // 7 follows it.
    EXPECT_EQ(record.m_Rev_ver, "6.0");
    ASSERT_EQ(record.MoveNext(), S_OK);
    EXPECT_EQ(record.m_Rev_id, 7);
    EXPECT_EQ(record.m_Rev_ver, "6.1");
    EXPECT_EQ(record.m_Rev_desc, "d");
    EXPECT_EQ(record.m_Rev_author, "a");
    EXPECT_EQ(record.m_Rev_date.m_dt, 45000.25);
    EXPECT_EQ(record.m_Rev_memo, "m");
    // Reaching the end clears the fields, so m_Rev_id reads 0 afterwards.
    EXPECT_EQ(record.MoveNext(), DB_S_ENDOFROWSET);
    EXPECT_EQ(record.m_Rev_id, 0);
    record.Close();
}

}  // namespace
