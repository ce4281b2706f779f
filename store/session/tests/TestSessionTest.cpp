/*
 * Checks the session list and the session record. LoadList reads one client's sessions newest
 * first, with ties in a fixed order. NULL columns load as zero and empty. The record's reference
 * count and assignment follow their own rules. The list tests run on SessionStoreTest's fresh
 * database with only its data source open, inserting rows with Exec before each load.
 */
#include "platform/base/Clock.h"
#include "platform/base/Result.h"
#include "store/session/SessionDatabase.h"
#include "store/session/TestSession.h"
#include "store/session/tests/SessionFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sessiontest::SessionTest;

class TestSessionTest : public sessiontest::SessionStoreTest {
protected:
    // Collects the loaded session ids in list order, which is the order the sort checks compare.
    std::vector<long> Ids() const {
        std::vector<long> ids;
        for (const CTestSession* s : sessions)
            ids.push_back(s->m_SessionID);
        return ids;
    }
    CTestSessionList sessions;
};

TEST_F(TestSessionTest, SessionsOfOneClientLoadNewestFirstWithEqualDatesInAFixedOrder) {
    // On an empty table the load still succeeds and leaves the list empty.
    EXPECT_EQ(sessions.LoadList(&db, 1), S_OK);
    EXPECT_TRUE(sessions.IsEmpty());

    // Rows added out of order; 4 and 2 share a date, as do 6 and 5.
    Exec("INSERT INTO tblSessions VALUES (4, 1, 2, 45000.5, 'd4', 'n4');"
         "INSERT INTO tblSessions VALUES (1, 1, 2, 44000.0, 'd1', 'n1');"
         "INSERT INTO tblSessions VALUES (2, 1, 2, 45000.5, 'd2', 'n2');"
         "INSERT INTO tblSessions VALUES (3, 2, 2, 46000.0, 'other client', '');"
         "INSERT INTO tblSessions VALUES (6, 1, 2, 43000.0, 'd6', '');"
         "INSERT INTO tblSessions VALUES (5, 1, 2, 43000.0, 'd5', '');");
    // Dates are day numbers. The expected {2, 4, 1, 5, 6} puts 45000.5 before 44000 before 43000,
    // and within one date puts the lower SessionID first, whatever the insert order. Session 3
    // belongs to client 2 and is left out.
    ASSERT_EQ(sessions.LoadList(&db, 1), S_OK);
    EXPECT_EQ(Ids(), (std::vector<long>{2, 4, 1, 5, 6}));
    const CTestSession* s = sessions.GetItemFromId(4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_PatientID, 1);
    EXPECT_EQ(s->m_TesterID, 2);
    EXPECT_EQ(s->m_Date.m_dt, 45000.5);
    EXPECT_EQ(s->m_Description, "d4");
    EXPECT_EQ(s->m_Notes, "n4");

    // Reloading for client 2 replaces the previous contents, leaving only session 3.
    ASSERT_EQ(sessions.LoadList(&db, 2), S_OK);
    EXPECT_EQ(Ids(), (std::vector<long>{3}));
    // After a load with a null database fails with E_FAIL, the list is expected to be empty, so a
    // failed load leaves nothing from the one before.
    EXPECT_EQ(sessions.LoadList(nullptr, 2), E_FAIL);
    EXPECT_TRUE(sessions.IsEmpty());
}

TEST_F(TestSessionTest, NullColumnsLoadAsZeroAndEmpty) {
    // Only SessionID and PatientID are given; tester, date, description and notes are NULL.
    Exec("INSERT INTO tblSessions VALUES (9, 1, NULL, NULL, NULL, NULL);");
    ASSERT_EQ(sessions.LoadList(&db, 1), S_OK);
    ASSERT_EQ(sessions.GetCount(), 1);
    const CTestSession* s = sessions.GetHead();
    EXPECT_EQ(s->m_TesterID, 0);
    EXPECT_EQ(s->m_Notes, "");
    EXPECT_EQ(s->m_Description, "");
    EXPECT_EQ(s->m_Date.m_dt, 0.0);
    // A NULL date loads as day 0 with a valid status.
    EXPECT_EQ(s->m_Date.GetStatus(), COleDateTime::valid);
}

// A session that tells when it goes.
class CWatchedSession : public CTestSession {
public:
    // Holds a reference to the caller's flag, which must outlive the object.
    explicit CWatchedSession(bool& gone) : m_gone(gone) {}
    // The destructor sets the flag, so the test can see that the last Release deleted the object.
    ~CWatchedSession() override { m_gone = true; }
    bool& m_gone;
};

TEST(TestSessionRecord, ReferenceCountAndAssignment) {
    // The installed ManualClock fixes the local time, so a new session's default date is known
    // exactly.
    ManualClock clock;
    clock.SetLocalTime(2024, 5, 6, 7, 8, 9);
    ScopedClock installed(clock);
    CTestSession fresh;
    EXPECT_EQ(fresh.m_Date, COleDateTime(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(fresh.m_SessionID, 0);
    EXPECT_EQ(fresh.m_nRefCount, 0);

    bool gone = false;
    // Allocated with new because the final Release is expected to delete it. The count starts at
    // 0, and AddRef and Release return the new count.
    auto* shared = new CWatchedSession(gone);
    EXPECT_EQ(shared->AddRef(), 1);
    EXPECT_EQ(shared->AddRef(), 2);
    EXPECT_EQ(shared->Release(), 1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(shared->Release(), 0);
    EXPECT_TRUE(gone);

    CTestSession source;
    source.m_SessionID = 4;
    source.m_PatientID = 5;
    source.m_TesterID = 6;
    source.m_Description = "desc";
    source.m_Notes = "notes";
    source.m_Date = COleDateTime(2020, 1, 2, 3, 4, 5);
    source.AddRef();
    CTestSession target;
    target.AddRef();
    target.AddRef();
    // Assignment copies the data fields while the target keeps its own count of 2. A
    // copy-constructed record starts at 0, so no copy inherits the source's references.
    target = source;
    EXPECT_EQ(target.m_nRefCount, 2) << "keeps its own count";
    EXPECT_EQ(target.m_SessionID, 4);
    EXPECT_EQ(target.m_PatientID, 5);
    EXPECT_EQ(target.m_TesterID, 6);
    EXPECT_EQ(target.m_Description, "desc");
    EXPECT_EQ(target.m_Notes, "notes");
    EXPECT_EQ(target.m_Date, source.m_Date);
    const CTestSession copy(source);
    EXPECT_EQ(copy.m_nRefCount, 0);
}

}  // namespace
