// The merge of item databases and the destination file of an export.
#include "store/item/tests/ItemTestSupport.h"
#include "store/item/tests/TreeCases.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Strings.h"
#include "platform/data/ErrorInfo.h"
#include "testing/EventWaits.h"

#include <QMetaObject>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using itemtest::ItemStoreTest;
using itemtest::ProgressRecorder;
using tovtest::ScriptedPrompter;

constexpr const char* kSameFile =
    "The file name you have chosen is the same as the current database. Please use another file name.";

std::string Summary(bool isExport, int n, int added, int updated, int errors) {
    return StrFormat("%s of %d %s complete.\nItems added: %d\nUpdated: %d\nErrors: %d", isExport ? "Export" : "Import",
                     n, n == 1 ? "item" : "items", added, updated, errors);
}

class ItemMergeTest : public ItemStoreTest {
protected:
    std::string SourcePath() const { return Root() + "/source.mdb"; }
    std::string Dest() const { return AppFile("item.mdb"); }

    // "CID/CSID ..." of one item's links in a file, in key order.
    std::string Links(const std::string& path, long iid) {
        return tovtest::QueryScalar(path, StrFormat("SELECT group_concat(CID || '/' || CSID, ' ') FROM (SELECT CID, "
                                                    "CSID FROM tblDESCR WHERE IID = %ld ORDER BY CID, CSID)",
                                                    iid));
    }
    std::string Scalar(const std::string& path, const std::string& sql) { return tovtest::QueryScalar(path, sql); }
    static std::vector<std::string> FolderNames(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The first item of the source's list from place `from` on whose identifier is
    // above `from` too: an import meets it after its first batch (at most 100
    // items) whether it takes the list's order (by name) or the file's (by IID).
    static const CItem* LateItem(const CItemModel& source, int from) {
        int place = 0;
        for (POSITION pos = source.m_ItemList.GetHeadPosition(); pos != nullptr; ++place)
            if (const CItem* item = source.m_ItemList.GetNext(pos); place >= from && item->m_IID > from)
                return item;
        return nullptr;
    }

    // Merges the source's whole list into the destination while another program
    // runs `sql` on the destination once, through a connection of its own, as the
    // merge next lets the thread's events through after its first progress line:
    // between its first two batches. The number of commits it made (1).
    int MergeBesideOneCommit(CItemModel& source, CItemModel& dest, const std::string& sql) {
        int commits = 0;
        bool posted = false;
        const auto commit = [&] {
            CDataSource other;
            char* message = nullptr;
            if (FAILED(other.OpenFromFile(Dest())) ||
                sqlite3_exec(other.Connection()->Handle(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
                ADD_FAILURE() << "the other program could not commit: " << (message ? message : "");
            sqlite3_free(message);
            ++commits;
        };
        struct Poster : QObject {
            std::function<void()> post;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == CWindowMessageEvent::EventType() &&
                    static_cast<CWindowMessageEvent*>(event)->Message() == WM_DATALOAD_SETTEXT)
                    post();
                return false;
            }
        } poster;
        poster.post = [&] {
            if (!std::exchange(posted, true))
                QMetaObject::invokeMethod(QCoreApplication::instance(), commit, Qt::QueuedConnection);
        };
        QCoreApplication::instance()->installEventFilter(&poster);
        EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, false, true, false));
        QCoreApplication::instance()->removeEventFilter(&poster);
        EXPECT_TRUE(tovtest::PassPostedEvents());
        return commits;
    }

    // Opens both sides, expecting no prompt.
    void InitBoth(CItemModel& source, CItemModel& dest) {
        ASSERT_TRUE(InitQuietly(source, SourcePath()));
        ASSERT_TRUE(InitQuietly(dest, Dest()));
    }

    // Opens both sides, merges the source's whole list and returns the summary.
    std::string Merge(CItemModel& source, CItemModel& dest, bool isExport, bool mergeAttributes, bool clearLinks,
                      int errorBoxes = 0) {
        EXPECT_TRUE(source.IsValid() || InitQuietly(source, SourcePath()));
        EXPECT_TRUE(dest.IsValid() || InitQuietly(dest, Dest()));
        ScriptedPrompter prompts;
        for (int i = 0; i < errorBoxes; ++i)
            prompts.ExpectMessageBox(IDOK);
        prompts.ExpectMessageBox(IDOK, " complete.\nItems added: ");
        EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, isExport, mergeAttributes,
                                              clearLinks, false));
        const auto shown = prompts.Shown();
        // Refusals are told in words, not as the database's records.
        for (int i = 0; i < errorBoxes && i < static_cast<int>(shown.size()); ++i)
            EXPECT_EQ(shown[static_cast<std::size_t>(i)].text.rfind("The database refused ", 0), 0u)
                << shown[static_cast<std::size_t>(i)].text;
        if (shown.empty())
            return {};
        // The summary is news when everything merged, a warning when items failed.
        const bool failed = shown.back().text.find("\nErrors: 0") == std::string::npos;
        EXPECT_EQ(shown.back().Icon(), failed ? MB_ICONWARNING : MB_ICONINFORMATION) << shown.back().text;
        return shown.back().text;
    }
};

TEST_F(ItemMergeTest, ItemWithAKnownNameIsUpdatedAndGainsTheLinks) {
    MakeItems(10);
    MakeItems(0, SourcePath());
    const std::string upper = ToUpper(itemfixture::GeneratedItemName(3));
    tovtest::ExecOnDatabase(SourcePath(),
                            "INSERT INTO tblITEM (IID, ItemName, Notes, Relevance, HelpURL) VALUES "
                            "(3, '" + upper + "', 'new notes', 2.5, 'h');"
                            "INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) VALUES "
                            "(3, 9, 25, 1.5, 'txt', 'n', 4), (3, 5, 13, 0, NULL, NULL, 0), (3, 9, 23, 0, NULL, NULL, 0);");
    CItemModel source;
    CItemModel dest;
    EXPECT_EQ(Merge(source, dest, false, false, false), Summary(false, 1, 0, 1, 0));
    EXPECT_EQ(Scalar(Dest(), "SELECT ItemName || '|' || Notes || '|' || Relevance || '|' || HelpURL FROM tblITEM "
                             "WHERE IID = 3"),
              Trim(upper) + "|new notes|2.5|h");
    EXPECT_EQ(dest.FindItem(3)->m_ItemName, Trim(upper));
    EXPECT_EQ(Links(Dest(), 3), "5/11 5/13 9/23 9/25");
    EXPECT_EQ(Scalar(Dest(), "SELECT X || '|' || TXT || '|' || Notes || '|' || SEQ FROM tblDESCR WHERE IID = 3 "
                             "AND CSID = 25"),
              "1.5|txt|n|4");
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), "10");
}

// Two files number their items each on its own: an item on an identifier of
// another name is another item, added under a new identifier beside the one that
// has the number, which stays as it was - a catalogue's rename too.
TEST_F(ItemMergeTest, ItemOnTheIdentifierOfAnotherNameIsAddedUnderANewOne) {
    MakeItems(10);
    MakeItems(0, SourcePath());
    tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (3, 'Renamed three', "
                                          "'new notes'), (11, 'Eleven', 'e');"
                                          "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 9, 25), (11, 9, 26);");
    const std::string three = Scalar(Dest(), "SELECT ItemName || '|' || Notes FROM tblITEM WHERE IID = 3");
    const std::string threeLinks = Links(Dest(), 3);
    CItemModel source;
    CItemModel dest;
    EXPECT_EQ(Merge(source, dest, false, false, true), Summary(false, 2, 2, 0, 0));
    EXPECT_EQ(Scalar(Dest(), "SELECT ItemName || '|' || Notes FROM tblITEM WHERE IID = 3"), three);
    EXPECT_EQ(Links(Dest(), 3), threeLinks);
    const std::string renamed = Scalar(Dest(), "SELECT IID FROM tblITEM WHERE ItemName = 'Renamed three'");
    ASSERT_FALSE(renamed.empty());
    EXPECT_GT(std::stol(renamed), 10);
    EXPECT_EQ(Links(Dest(), std::stol(renamed)), "9/25");
    EXPECT_EQ(dest.FindItem(std::stol(renamed))->m_Notes, "new notes");
    EXPECT_EQ(dest.FindItem(3)->m_ItemName, Trim(itemfixture::GeneratedItemName(3)));
    // The source's item 11 finds its number taken by the new item or keeps it.
    const std::string eleven = Scalar(Dest(), "SELECT IID FROM tblITEM WHERE ItemName = 'Eleven'");
    ASSERT_FALSE(eleven.empty());
    EXPECT_NE(eleven, renamed);
    EXPECT_EQ(Links(Dest(), std::stol(eleven)), "9/26");
}

TEST_F(ItemMergeTest, ItemWithAFreeIdentifierButAKnownNameInOtherCaseUpdatesThatItem) {
    MakeItems(10);
    MakeItems(0, SourcePath());
    const std::string upper = ToUpper(itemfixture::GeneratedItemName(4));
    ASSERT_NE(upper, itemfixture::GeneratedItemName(4));
    tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName) VALUES (500, '" + upper +
                                              "');"
                                              "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (500, 9, 33);");
    CItemModel source;
    CItemModel dest;
    EXPECT_EQ(Merge(source, dest, false, false, false), Summary(false, 1, 0, 1, 0));
    EXPECT_EQ(Scalar(Dest(), "SELECT ItemName FROM tblITEM WHERE IID = 4"), upper);
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE IID = 500"), "0");
    EXPECT_EQ(Links(Dest(), 4), "5/12 9/24 9/33");
    EXPECT_EQ(dest.FindItem(500), nullptr);
    EXPECT_EQ(dest.FindItem(4)->m_ItemName, upper);
}

TEST_F(ItemMergeTest, ExportIntoAnEmptyDatabaseAddsEverythingUnderItsOwnIdentifiers) {
    MakeItems(0, Dest(), false);   // no attributes either
    MakeItems(25, SourcePath());
    CItemModel source;
    CItemModel dest;
    ASSERT_TRUE(InitQuietly(source, SourcePath()));
    ASSERT_TRUE(InitQuietly(dest, Dest()));
    ProgressRecorder progress;
    EXPECT_EQ(Merge(source, dest, true, true, true), Summary(true, 25, 25, 0, 0));

    for (const char* table : {"tblCHAR", "tblCS", "tblITEM", "tblDESCR"})
        EXPECT_EQ(Scalar(Dest(), StrFormat("SELECT count(*) FROM %s", table)),
                  Scalar(SourcePath(), StrFormat("SELECT count(*) FROM %s", table)))
            << table;
    const std::string everyLink = "SELECT group_concat(IID || '/' || CID || '/' || CSID, ' ') FROM "
                                  "(SELECT * FROM tblDESCR ORDER BY IID, CID, CSID)";
    EXPECT_EQ(Scalar(Dest(), everyLink), Scalar(SourcePath(), everyLink));
    // Names arrive as the source holds them in memory: without blanks around them.
    const std::string everyItem = "SELECT group_concat(IID || '/' || trim(ItemName) || '/' || Notes, ' ') FROM "
                                  "(SELECT * FROM tblITEM ORDER BY IID)";
    EXPECT_EQ(Scalar(Dest(), everyItem), Scalar(SourcePath(), everyItem));
    EXPECT_EQ(dest.m_pCharList->GetCount(), itemfixture::kAttributes);
    EXPECT_EQ(dest.m_pCharList->GetCharFromId(itemfixture::kMeridianCID)->m_States.GetCount(),
              itemfixture::kMeridianStates);
    EXPECT_EQ(dest.GetItemCount(), 25);
    EXPECT_EQ(dest.m_ItemList.GetCount(), 25);

    EXPECT_EQ(progress.Line(0),
              (std::vector<std::string>{"Performing database operation. This may take several minutes. Please wait.",
                                        "Exporting attributes...", "Exporting attribute states...",
                                        "Exporting 25 items..."}));
    const std::vector<std::string> line1 = progress.Line(1);
    ASSERT_EQ(line1.size(), 27u);
    EXPECT_EQ(line1[0], "");
    EXPECT_EQ(line1[1], "");
    EXPECT_EQ(line1[2], "1: " + source.m_ItemList.GetHead()->m_ItemName);
    EXPECT_EQ(line1[26], "25: " + source.m_ItemList.GetTail()->m_ItemName);
}

TEST_F(ItemMergeTest, ClearingLinksReplacesAnUpdatedItemsLinksByTheSources) {
    MakeItems(10);
    MakeItems(0, SourcePath());
    const std::string five = ToUpper(itemfixture::GeneratedItemName(5));
    tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName) VALUES (3, '" +
                                              Trim(itemfixture::GeneratedItemName(3)) + "'), (5, '" + five + "');"
                                              "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 9, 25);");
    CItemModel source;
    CItemModel dest;
    EXPECT_EQ(Merge(source, dest, false, false, true), Summary(false, 2, 0, 2, 0));
    EXPECT_EQ(Links(Dest(), 3), "9/25");
    EXPECT_EQ(Links(Dest(), 5), "30/40") << "an item keeps its favourites folders";
    EXPECT_EQ(Links(Dest(), 4), "5/12 9/24") << "other items keep theirs";
    EXPECT_EQ(Scalar(Dest(), "SELECT ItemName FROM tblITEM WHERE IID = 5"), five);
}

TEST_F(ItemMergeTest, StopAfterTheThirdItemKeepsThreeItemsWrittenAndReportsAllAskedFor) {
    MakeItems(0);
    MakeItems(10, SourcePath());
    CItemModel source;
    CItemModel dest;
    ASSERT_TRUE(InitQuietly(source, SourcePath()));
    ASSERT_TRUE(InitQuietly(dest, Dest()));
    std::vector<long> firstThree;
    for (POSITION pos = source.m_ItemList.GetHeadPosition(); firstThree.size() < 3;)
        firstThree.push_back(source.m_ItemList.GetNext(pos)->m_IID);
    ProgressRecorder progress;
    progress.stopAtText = "3: " + source.m_ItemList.GetAt(source.m_ItemList.FindIndex(2))->m_ItemName;
    EXPECT_EQ(Merge(source, dest, false, false, false), Summary(false, 10, 3, 0, 0));

    // Read through a connection of its own: what was merged is committed.
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), "3");
    for (long iid : firstThree) {
        EXPECT_EQ(Scalar(Dest(), StrFormat("SELECT count(*) FROM tblITEM WHERE IID = %ld", iid)), "1");
        EXPECT_EQ(Links(Dest(), iid), Links(SourcePath(), iid));
    }
    EXPECT_EQ(Scalar(Dest(), "SELECT count(DISTINCT IID) FROM tblDESCR"), "3");
    EXPECT_EQ(progress.Line(1).size(), 5u);
}

// The name rule folds letter case as the grids' name claim does, beyond ASCII
// too: "Ämber" is the item "ämber", which it updates without a word from the
// database - also when its identifier is another item's, which cannot take the
// name and stays as it was.
TEST_F(ItemMergeTest, ANameInOtherCaseOfAnyLetterUpdatesThatItem) {
    MakeItems(10);
    MakeItems(0, SourcePath());
    tovtest::ExecOnDatabase(Dest(), "INSERT INTO tblITEM (IID, ItemName) VALUES (40, 'ämber'), (41, 'échinacée');");
    tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES "
                                          "(500, 'Ämber', 'amber notes'), (3, 'ÉCHINACÉE', 'e notes');"
                                          "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 9, 30);");
    const std::string three = Scalar(Dest(), "SELECT ItemName || '|' || Notes FROM tblITEM WHERE IID = 3");
    CItemModel source;
    CItemModel dest;
    EXPECT_EQ(Merge(source, dest, false, false, true), Summary(false, 2, 0, 2, 0));
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(IID || ':' || ItemName || ':' || Notes, ' ') FROM "
                             "(SELECT * FROM tblITEM WHERE IID >= 40 ORDER BY IID)"),
              "40:Ämber:amber notes 41:ÉCHINACÉE:e notes");
    EXPECT_EQ(Links(Dest(), 41), "9/30");
    EXPECT_EQ(Scalar(Dest(), "SELECT ItemName || '|' || Notes FROM tblITEM WHERE IID = 3"), three);
    EXPECT_EQ(dest.FindItem(40)->m_ItemName, "Ämber");
    EXPECT_EQ(dest.FindItem(41)->m_ItemName, "ÉCHINACÉE");
}

TEST_F(ItemMergeTest, RefusedUpdateCountsAsAnErrorAndCopiesNoLinks) {
    MakeItems(10);
    MakeItems(0, SourcePath());
    // The file refuses every change of item 3.
    tovtest::ExecOnDatabase(Dest(), "CREATE TRIGGER keep3 BEFORE UPDATE ON tblITEM WHEN old.IID = 3 BEGIN "
                                    "SELECT RAISE(ABORT, 'item 3 stays'); END;");
    tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName) VALUES (3, '" +
                                              ToUpper(itemfixture::GeneratedItemName(3)) + "'), (11, 'Eleven');"
                                          "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 9, 25), (11, 9, 25);");
    CItemModel source;
    CItemModel dest;
    EXPECT_EQ(Merge(source, dest, false, false, true, 1), Summary(false, 2, 1, 0, 1));
    EXPECT_EQ(Scalar(Dest(), "SELECT ItemName FROM tblITEM WHERE IID = 3"), Trim(itemfixture::GeneratedItemName(3)));
    EXPECT_EQ(dest.FindItem(3)->m_ItemName, Trim(itemfixture::GeneratedItemName(3)));
    EXPECT_EQ(Links(Dest(), 3), "5/11 9/23") << "neither cleared nor copied";
    EXPECT_EQ(Links(Dest(), 11), "9/25");
}

// A link write that fails while the merge runs: the item is an error and is taken
// back whole - in the file and in memory - while the other items merge.
TEST_F(ItemMergeTest, ItemWhoseLinksFailIsAnErrorAndTakenBackWhole) {
    struct Case {
        const char* name;
        const char* fault;   // run on the destination before the merge
        long failing;        // the item that must come out as it was
        bool clearLinks;
        int added;
        int updated;
    } const cases[] = {
        {"second link of a new item refused",
         "CREATE TRIGGER fault BEFORE INSERT ON tblDESCR WHEN NEW.IID = 11 AND NEW.CSID = 25 "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END;",
         11, false, 1, 1},
        {"link of an updated item failing",
         "CREATE TABLE tblFault (x INTEGER CHECK (x < 0));"
         "CREATE TRIGGER fault BEFORE INSERT ON tblDESCR WHEN NEW.IID = 3 "
         "BEGIN INSERT INTO tblFault VALUES (1); END;",
         3, false, 2, 0},
        {"clearing the links of an updated item refused",
         "CREATE TRIGGER fault BEFORE DELETE ON tblDESCR WHEN OLD.IID = 3 "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END;",
         3, true, 2, 0},
    };
    const std::string threeUpper = ToUpper(itemfixture::GeneratedItemName(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Dest());
        fs::remove(SourcePath());
        MakeItems(10);
        MakeItems(0, SourcePath());
        tovtest::ExecOnDatabase(SourcePath(),
                                "INSERT INTO tblITEM (IID, ItemName) VALUES (3, '" + threeUpper +
                                    "'), (11, 'Eleven'), (12, 'Twelve');"
                                "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 9, 25), (11, 9, 23), (11, 9, 25), "
                                "(12, 9, 25);");
        tovtest::ExecOnDatabase(Dest(), c.fault);
        const std::string linksBefore = Links(Dest(), c.failing);
        CItemModel source;
        CItemModel dest;
        EXPECT_EQ(Merge(source, dest, false, false, c.clearLinks, 1), Summary(false, 3, c.added, c.updated, 1));

        if (c.failing == 3) {
            EXPECT_EQ(Scalar(Dest(), "SELECT ItemName FROM tblITEM WHERE IID = 3"),
                      Trim(itemfixture::GeneratedItemName(3)));
            EXPECT_EQ(dest.FindItem(3)->m_ItemName, Trim(itemfixture::GeneratedItemName(3)));
            EXPECT_EQ(Links(Dest(), 3), linksBefore);
        } else {
            EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE IID = 11"), "0");
            EXPECT_EQ(Links(Dest(), 11), "");
            EXPECT_EQ(dest.FindItem(11), nullptr);
            EXPECT_EQ(Scalar(Dest(), "SELECT ItemName FROM tblITEM WHERE IID = 3"), Trim(threeUpper));
        }
        EXPECT_EQ(Links(Dest(), 12), "9/25") << "the next item merges";
    }
}

// A merge that joins its caller's transaction: an item whose writes fail and
// cannot then be taken back alone (the database refuses the ROLLBACK TO here) is
// never released into that transaction, which a commit would store half-written.
// The transaction goes whole, the merge stops, and the caller's commit finds none.
TEST_F(ItemMergeTest, AnItemThatCannotBeTakenBackInTheCallersTransactionIsNotStored) {
    MakeItems(2);
    MakeItems(0, SourcePath());
    tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName) VALUES (11, 'Eleven');"
                                          "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (11, 9, 23), (11, 9, 25);");
    tovtest::ExecOnDatabase(Dest(), "CREATE TRIGGER fault BEFORE INSERT ON tblDESCR WHEN NEW.CSID = 25 "
                                    "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
    CItemModel source;
    CItemModel dest;
    ASSERT_TRUE(InitQuietly(source, SourcePath()));
    ASSERT_TRUE(InitQuietly(dest, Dest()));
    sqlite3_set_authorizer(
        dest.m_dataSource.Connection()->Handle(),
        [](void*, int action, const char* operation, const char*, const char*, const char*) {
            return action == SQLITE_SAVEPOINT && operation != nullptr && std::string(operation) == "ROLLBACK"
                       ? SQLITE_DENY
                       : SQLITE_OK;
        },
        nullptr);
    CSession caller;
    ASSERT_EQ(caller.Open(dest.m_dataSource), S_OK);
    ASSERT_EQ(caller.StartTransaction(), S_OK);
    {
        ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The database rolled the import's last items back by itself: injected.\n")
            .ExpectMessageBox(IDOK, " complete.\n");
        CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, false, true, false);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_FALSE(caller.TransactionRuns());
    EXPECT_EQ(caller.Commit(), XACT_E_NOTRANSACTION);
    ClearErrorInfo();
    sqlite3_set_authorizer(dest.m_dataSource.Connection()->Handle(), nullptr, nullptr);
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE IID = 11 OR ItemName = 'Eleven'"), "0");
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblDESCR WHERE CSID = 23 AND IID NOT IN (1, 2)"), "0");
    EXPECT_EQ(dest.FindItem(11), nullptr);
}

// Items are committed in batches. A batch whose commit the file refuses takes all
// its items back, in the file and in memory, and counts them as errors; the other
// batches stay.
TEST_F(ItemMergeTest, ABatchWhoseCommitFailsTakesItsItemsBackAndTheOthersStay) {
    constexpr int kItems = 250;
    MakeItems(0);
    MakeItems(kItems, SourcePath());
    // Item 120 leaves a row behind that breaks a rule checked only at the commit.
    tovtest::ExecOnDatabase(Dest(), "CREATE TABLE tblFault (x INTEGER REFERENCES tblCHAR (CID) DEFERRABLE INITIALLY "
                                    "DEFERRED);"
                                    "CREATE TRIGGER fault AFTER INSERT ON tblITEM WHEN NEW.IID = 120 "
                                    "BEGIN INSERT INTO tblFault VALUES (999); END;");
    CItemModel source;
    CItemModel dest;
    const std::string summary = Merge(source, dest, false, false, true, 1);

    const int stored = std::stoi(Scalar(Dest(), "SELECT count(*) FROM tblITEM"));
    EXPECT_EQ(summary, Summary(false, kItems, stored, 0, kItems - stored));
    EXPECT_GE(kItems - stored, 1);
    EXPECT_LE(kItems - stored, 100) << "one batch at most";
    EXPECT_GE(stored, kItems - 100);
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE IID = 120"), "0");
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblFault"), "0");
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblDESCR WHERE IID NOT IN (SELECT IID FROM tblITEM)"), "0");
    // Memory holds what the file holds, each item with all its links.
    EXPECT_EQ(dest.GetItemCount(), stored);
    EXPECT_EQ(dest.m_ItemList.GetCount(), stored);
    EXPECT_EQ(dest.FindItem(120), nullptr);
    for (POSITION pos = dest.m_ItemList.GetHeadPosition(); pos != nullptr;) {
        const long iid = dest.m_ItemList.GetNext(pos)->m_IID;
        ASSERT_EQ(Links(Dest(), iid), Links(SourcePath(), iid)) << iid;
    }
}

// The file failing half-way through an import, on both item roads (Import Items
// replaces an item's links, Import Favorites keeps the user's items): a full disk
// in the middle of a batch, or SQLite rolling the batch back by itself. No later
// item could be written, so the merge stops there: one box says what happened, the
// summary says how many items were stored and that the rest were not, memory holds
// what the file holds, and once there is room again the same model imports the rest.
// A batch also ends by time, so where the batches end is the machine's: the batch
// taken back may hold items before the refused one or that one alone, and the items
// stored are those of the batches committed before it, wherever they ended.
TEST_F(ItemMergeTest, AnImportThatMeetsAFailingFileStopsThereAndTheNextOneRunsOnceThereIsRoom) {
    constexpr int kItems = 200;
    struct Fault {
        const char* name;
        std::string sql;     // run through the destination's own connection after it opened
        const char* box;     // the text of the one box before the summary (a part of it)
        const char* undo;
    };
    const std::vector<Fault> faults = {
        {"the disk fills up", "", kDiskFullText, "PRAGMA max_page_count = 1073741823;"},
        {"SQLite rolls the batch back by itself",
         "CREATE TRIGGER fault BEFORE INSERT ON tblITEM WHEN (SELECT count(*) FROM tblITEM) = 150 "
         "BEGIN SELECT RAISE(ROLLBACK, 'the file gave up'); END;",
         "The database rolled the import's last items back by itself.\n", "DROP TRIGGER fault;"},
    };
    for (const Fault& fault : faults) {
        for (const bool favourites : {false, true}) {
            SCOPED_TRACE(StrFormat("%s, %s", fault.name, favourites ? "Import Favorites" : "Import Items"));
            fs::remove(Dest());
            fs::remove(SourcePath());
            MakeItems(0);
            MakeItems(kItems, SourcePath());
            // Items of a few pages each: the disk fills after some of them.
            tovtest::ExecOnDatabase(SourcePath(), "UPDATE tblITEM SET Notes = replace(hex(zeroblob(3000)), '0', 'n');");
            CItemModel source;
            CItemModel dest;
            ASSERT_TRUE(InitQuietly(source, SourcePath()));
            ASSERT_TRUE(InitQuietly(dest, Dest()));
            const std::string room =
                StrFormat("PRAGMA max_page_count = %d;", std::stoi(Scalar(Dest(), "PRAGMA page_count")) + 200);
            ASSERT_EQ(dest.ExecuteSQL(fault.sql.empty() ? room : fault.sql, false), S_OK);
            const auto merge = [&] {
                return CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, false, true, favourites,
                                                 favourites);
            };
            ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, fault.box).ExpectMessageBox(IDOK, " complete.\nItems added: ");
            EXPECT_TRUE(merge());
            const auto shown = prompts.Shown();
            ASSERT_EQ(shown.size(), 2u) << shown.back().text;
            const int stored = std::stoi(Scalar(Dest(), "SELECT count(*) FROM tblITEM"));
            EXPECT_GT(stored, 0);
            EXPECT_LE(stored, 150) << "the 151st item and what followed it are not stored";
            EXPECT_EQ(shown[1].text, Summary(false, kItems, stored, 0, 0) +
                                         StrFormat("\nNot stored (the import stopped: the database could not be "
                                                   "written): %d",
                                                   kItems - stored));
            EXPECT_EQ(shown[1].Icon(), static_cast<UINT>(MB_ICONWARNING));
            EXPECT_EQ(Scalar(Dest(), "PRAGMA integrity_check"), "ok");
            EXPECT_EQ(dest.GetItemCount(), stored);
            EXPECT_EQ(dest.m_ItemList.GetCount(), stored);
            for (POSITION pos = dest.m_ItemList.GetHeadPosition(); pos != nullptr;) {
                const long iid = dest.m_ItemList.GetNext(pos)->m_IID;
                ASSERT_EQ(Links(Dest(), iid), Links(SourcePath(), iid)) << iid;
            }

            // Room again: the same model, without a restart, takes the rest; the
            // items stored before are as the source has them and stay as they were.
            ASSERT_EQ(dest.ExecuteSQL(fault.undo, false), S_OK);
            prompts.ExpectMessageBox(IDOK, Summary(false, kItems, kItems - stored, 0, 0) +
                                               StrFormat("\nLeft as they were: %d", stored));
            EXPECT_TRUE(merge());
            EXPECT_EQ(prompts.Pending(), 0u);
            EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), std::to_string(kItems));
            EXPECT_EQ(dest.GetItemCount(), kItems);
        }
    }
}

// A file whose own trigger refuses every link: each item is refused the same way,
// which is one worded box after the merge, naming the refusal, and a summary that
// counts them; a trigger that rolls the batch back is one box that says the import
// stopped there. On both item roads (Import Items, Import Favorites).
TEST_F(ItemMergeTest, AnImportEveryItemOfWhichTheFileRefusesIsOneWordedBox) {
    constexpr int kItems = 30;
    struct Case {
        const char* raise;
        std::string box;       // the one box before the summary
        std::string summary;
    } const cases[] = {
        {"ABORT",
         "The database refused 30 items: no links.\nThey were not imported, and the database keeps what it held "
         "before for them.",
         Summary(false, kItems, 0, 0, kItems)},
        {"ROLLBACK", "The database rolled the import's last items back by itself: no links.\nThey were not stored, "
                     "and the import stopped there.",
         Summary(false, kItems, 0, 0, 0) +
             StrFormat("\nNot stored (the import stopped: the database could not be written): %d", kItems)},
    };
    for (const Case& c : cases) {
        for (const bool favourites : {false, true}) {
            SCOPED_TRACE(StrFormat("RAISE(%s), %s", c.raise, favourites ? "Import Favorites" : "Import Items"));
            fs::remove(Dest());
            fs::remove(SourcePath());
            MakeItems(0);
            MakeItems(kItems, SourcePath());
            tovtest::ExecOnDatabase(Dest(), StrFormat("CREATE TRIGGER nolinks BEFORE INSERT ON tblDESCR BEGIN "
                                                      "SELECT RAISE(%s, 'no links'); END;",
                                                      c.raise));
            CItemModel source;
            CItemModel dest;
            ASSERT_TRUE(InitQuietly(source, SourcePath()));
            ASSERT_TRUE(InitQuietly(dest, Dest()));
            ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, c.box).ExpectMessageBox(IDOK, c.summary);
            EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, false, true, favourites,
                                                  favourites));
            const auto shown = prompts.Shown();
            ASSERT_EQ(shown.size(), 2u) << shown.back().text;
            EXPECT_EQ(shown[0].text, c.box);
            EXPECT_EQ(shown[0].Icon(), static_cast<UINT>(MB_ICONERROR));
            EXPECT_EQ(shown[1].text, c.summary);
            EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), "0");
            EXPECT_EQ(dest.GetItemCount(), 0);
        }
    }
}

// A file with two rules that refuse (new items, links): the box names each rule's
// reason with the items it refused, not the first one's for all of them.
TEST_F(ItemMergeTest, ItemsTwoRulesRefuseAreToldEachWithItsOwnReason) {
    MakeItems(3);
    MakeItems(3, SourcePath());
    tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES (50, 'Brand New', 5);"
                                          "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (50, 9, 20), (1, 30, 41);");
    tovtest::ExecOnDatabase(Dest(), "CREATE TRIGGER noitems BEFORE INSERT ON tblITEM BEGIN "
                                    "SELECT RAISE(ABORT, 'no new items'); END;"
                                    "CREATE TRIGGER nolinks BEFORE INSERT ON tblDESCR BEGIN "
                                    "SELECT RAISE(ABORT, 'no links'); END;");
    CItemModel source;
    CItemModel dest;
    InitBoth(source, dest);
    ScriptedPrompter prompts;
    prompts
        .ExpectMessageBox(IDOK, "The database refused 2 items:\n1 item: no new items.\n1 item: no links.\nThey were "
                                "not imported, and the database keeps what it held before for them.")
        .ExpectMessageBox(IDOK, Summary(false, 4, 0, 0, 2));
    EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, false, false, false));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(prompts.Shown().front().text.find("other reasons"), std::string::npos);
}

// A disk that fills while the attributes are copied: the merge ends there, before
// its items, with the one box that says so.
TEST_F(ItemMergeTest, AnImportWhoseAttributesMeetAFullDiskEndsBeforeItsItems) {
    MakeItems(0, Dest(), false);
    MakeItems(20, SourcePath());
    // Attributes of a page or so each, into a file without a free page.
    tovtest::ExecOnDatabase(SourcePath(), "UPDATE tblCHAR SET Notes = replace(hex(zeroblob(500)), '0', 'n');");
    tovtest::ExecOnDatabase(Dest(), "VACUUM;");
    CItemModel source;
    CItemModel dest;
    ASSERT_TRUE(InitQuietly(source, SourcePath()));
    ASSERT_TRUE(InitQuietly(dest, Dest()));
    ASSERT_EQ(dest.ExecuteSQL("PRAGMA max_page_count = " + Scalar(Dest(), "PRAGMA page_count") + ";", false), S_OK);
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kDiskFullText)
        .ExpectMessageBox(IDOK, Summary(false, 20, 0, 0, 0) +
                                    "\nNot stored (the import stopped: the database could not be written): 20");
    EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, true, true, false));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), "0");
    EXPECT_EQ(dest.GetItemCount(), 0);
    EXPECT_LT(std::stoi(Scalar(Dest(), "SELECT count(*) FROM tblCHAR")), itemfixture::kAttributes);
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblCHAR"), std::to_string(dest.m_pCharList->GetCount()));
}

// An item whose fields and links are the source's already is not updated by an
// import: it is left as it was, as Import Favorites says of the items it keeps.
TEST_F(ItemMergeTest, AnItemTheImportFindsAsTheSourceHasItIsLeftAsItWas) {
    struct Case {
        const char* name;
        const char* change;   // run on the source, a copy of the user's file
        bool clearLinks;
        int updated;
    } const cases[] = {
        {"an unchanged copy", "", true, 0},
        {"an unchanged copy, links added to", "", false, 0},
        {"notes of one item and a link of another changed", "UPDATE tblITEM SET Notes = 'other' WHERE IID = 3;"
                                                              "UPDATE tblDESCR SET X = 0.5 WHERE IID = 5 AND CID = 9;",
         true, 2},
        {"one item's name in capitals and another with a link more",
         "UPDATE tblITEM SET ItemName = upper(ItemName) WHERE IID = 4;"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (6, 9, 30);",
         false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Dest());
        fs::remove(SourcePath());
        MakeItems(10);
        // Names as the merge stores them, without the blank after some.
        tovtest::ExecOnDatabase(Dest(), "UPDATE tblITEM SET ItemName = trim(ItemName);");
        fs::copy_file(Dest(), SourcePath());
        tovtest::ExecOnDatabase(SourcePath(), std::string(c.change) + "SELECT 1;");
        CItemModel source;
        CItemModel dest;
        const std::string summary = Merge(source, dest, false, false, c.clearLinks);
        EXPECT_EQ(summary, Summary(false, 10, 0, c.updated, 0) + StrFormat("\nLeft as they were: %d", 10 - c.updated));
        // Only what differed was written, and every link is the source's now.
        const std::string everyLink =
            "SELECT group_concat(link, ' ') FROM (SELECT IID || '/' || CID || '/' || CSID || '/' || ifnull(X, 'null') "
            "|| '/' || ifnull(TXT, 'null') || '/' || ifnull(SEQ, 'null') AS link FROM tblDESCR ORDER BY IID, CID, CSID)";
        EXPECT_EQ(Scalar(Dest(), everyLink), Scalar(SourcePath(), everyLink));
    }
}

// Each count says what the import did to the item: one whose fields are empty
// (NULL, as an item added in the grid has them) and that the source has as it is,
// is left as it was, NULLs and all; one that Import Favorites put into a folder
// was changed, though its fields and other links stay as the user keeps them.
TEST_F(ItemMergeTest, EachCountSaysWhatTheImportDidToTheItem) {
    struct Case {
        const char* name;
        const char* change;   // run on the source, a copy of the user's file
        bool favourites;
        const char* expected;
    } const cases[] = {
        {"an unchanged copy of an item with empty fields", "", false,
         "Items added: 0\nUpdated: 0\nErrors: 0\nLeft as they were: 2"},
        {"Import Favorites of an unchanged copy", "", true, "Items added: 0\nUpdated: 0\nErrors: 0\nLeft as they were: 2"},
        {"Import Favorites of a copy with one item in one more folder",
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 30, 41);", true,
         "Items added: 0\nUpdated: 1\nErrors: 0\nLeft as they were: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Dest());
        fs::remove(SourcePath());
        MakeItems(0);
        tovtest::ExecOnDatabase(Dest(), "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES (3, 'Grid Herb', 5), "
                                        "(4, 'Other Herb', 5);"
                                        "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 30, 40);");
        fs::copy_file(Dest(), SourcePath());
        tovtest::ExecOnDatabase(SourcePath(), std::string(c.change) + "SELECT 1;");
        CItemModel source;
        CItemModel dest;
        ASSERT_TRUE(InitQuietly(source, SourcePath()));
        ASSERT_TRUE(InitQuietly(dest, Dest()));
        ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, std::string("Import of 2 items complete.\n") + c.expected);
        EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, false, true, c.favourites,
                                              c.favourites));
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE AlternateName IS NULL AND Notes IS NULL AND "
                                 "HelpURL IS NULL AND AudioRef IS NULL AND \"References\" IS NULL"),
                  "2");
        EXPECT_EQ(Links(Dest(), 3), Links(SourcePath(), 3));
    }
}

// What the destination cannot hold of the source's tree and links, by the Import
// Items rule and by the favourites rule alike: a new folder its own rule refuses
// is said as the refused items are, and no item is linked to it; links to a folder
// and an attribute neither file holds stay out, and a folder that later comes in
// under that number does not hold the item. A box says what was refused, the
// summary how many links were left out.
TEST_F(ItemMergeTest, WhatTheDestinationCannotHoldIsSaidAndNothingIsLinkedToIt) {
    struct Case {
        const char* name;
        const char* source;   // run on a copy of the destination
        const char* dest;
        const char* box;      // null: none before the summary
        const char* summary;  // at the summary's end
        const char* links;    // of the new item afterwards
    } const cases[] = {
        {"a new folder the file's rule refuses",
         "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (700, 30, 'Colleague Folder', 0);"
         "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES (601, 'New One', 5);"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (601, 30, 700);",
         "CREATE TRIGGER nostates BEFORE INSERT ON tblCS BEGIN SELECT RAISE(ABORT, 'no new states here'); END;",
         "The database did not take a part of the attribute tree:\n'Colleague Folder' (attribute 30): no new states "
         "here.\nIt was not imported, and no item was linked to it.",
         "\nLinks not imported (their attribute state is not in the database): 1", ""},
        {"links another tool wrote without their states",
         "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES (601, 'New One', 5);"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (601, 30, 987654), (601, 987, 1), (601, 9, 20);",
         "SELECT 1;", nullptr, "\nLinks not imported (their attribute state is not in the database): 2", "9/20"},
    };
    for (const Case& c : cases) {
        for (const bool favourites : {false, true}) {
            SCOPED_TRACE(StrFormat("%s, %s", c.name, favourites ? "Import Favorites" : "Import Items"));
            fs::remove(Dest());
            fs::remove(SourcePath());
            MakeItems(0);
            fs::copy_file(Dest(), SourcePath());
            tovtest::ExecOnDatabase(SourcePath(), c.source);
            tovtest::ExecOnDatabase(Dest(), c.dest);
            CItemModel source;
            CItemModel dest;
            InitBoth(source, dest);
            ScriptedPrompter prompts;
            if (c.box != nullptr)
                prompts.ExpectMessageBox(IDOK, c.box);
            prompts.ExpectMessageBox(IDOK, "Import of 1 item complete.\nItems added: 1\nUpdated: 0\nErrors: 0");
            EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, true, true, favourites,
                                                  favourites));
            const auto shown = prompts.Shown();
            ASSERT_EQ(shown.size(), c.box != nullptr ? 2u : 1u);
            if (c.box != nullptr) {
                EXPECT_EQ(shown[0].text, c.box);
                EXPECT_EQ(shown[0].Icon(), static_cast<UINT>(MB_ICONERROR));
            }
            const std::string summary = shown.back().text;
            EXPECT_EQ(summary.substr(summary.size() - std::min(summary.size(), std::strlen(c.summary))), c.summary);
            EXPECT_EQ(shown.back().Icon(), static_cast<UINT>(MB_ICONWARNING));
            EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblCS WHERE CharStateName = 'Colleague Folder'"), "0");
            // The favourites exchange brings an added item's links whole, as Import Items does.
            EXPECT_EQ(Links(Dest(), 601), c.links);
            EXPECT_EQ(tovtest::ItemRowsWithoutParent(Dest()), "");
            tovtest::ExecOnDatabase(Dest(), "DROP TRIGGER IF EXISTS nostates;"
                                            "INSERT INTO tblCS (CSID, CID, CharStateName) VALUES (987654, 30, 'Later');");
            EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblDESCR WHERE CSID = 987654"), "0");
        }
    }
}

// Names that differ only in the form of their accents - a precomposed letter, or a
// letter and a combining mark, as another system's keyboard may type it - are one
// name: the import updates the user's item rather than adding a look-alike.
TEST_F(ItemMergeTest, ANameWithItsAccentsInAnotherFormIsTheSameName) {
    MakeItems(10);
    MakeItems(0, SourcePath());
    const std::string cafe = "Caf\xC3\xA9";                                  // é precomposed
    const std::string cafeCombining = "Cafe\xCC\x81";                        // e + U+0301
    const std::string creme = "CRE\xCC\x80ME BRU\xCC\x82LE\xCC\x81" "E";  // capitals, combining accents
    const std::string cremeLower = "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e";   // precomposed, lower case
    tovtest::ExecOnDatabase(Dest(), "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (40, '" + cafe + "', 'mine'), "
                                    "(41, '" + creme + "', 'mine');");
    tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (500, '" + cafeCombining +
                                              "', 'theirs'), (501, '" + cremeLower + "', 'theirs');");
    CItemModel source;
    CItemModel dest;
    EXPECT_EQ(Merge(source, dest, false, false, true), Summary(false, 2, 0, 2, 0));
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), "12");
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(Notes, ' ') FROM (SELECT Notes FROM tblITEM WHERE IID >= 40 "
                             "ORDER BY IID)"),
              "theirs theirs");
}

// Name keys another program wrote its own way: each row's key made from its name
// by another rule (here: other text), and sealed to its name as this program
// seals its own, so that no row's seal is broken, and "Äpfel-K1" keyed as
// 'apple'; or the keys stored as BLOBs. A file that does not name this program's
// key rule as the one that made its keys is keyed again when it is opened to be
// written, and the import finds its items by their names: Apple is updated,
// "äpfel-k1" updates "Äpfel-K1" rather than standing beside it, and nothing is
// refused.
TEST_F(ItemMergeTest, KeysAnotherRuleMadeAreMadeAgainBeforeTheFileIsWritten) {
    struct Case {
        const char* name;
        const char* sql;
    } const cases[] = {
        {"keys of another rule, no rule said", "DROP TABLE tblNameKeyRule;"},
        {"keys of another rule, that rule said", "UPDATE tblNameKeyRule SET Rule = 'another program''s folding';"},
        {"keys stored as BLOBs, no rule said",
         "UPDATE tblITEM SET NameKey = CAST(NameKey AS BLOB); DELETE FROM tblNameKeyRule;"},
    };
    const std::string apfel = "\xC3\x84pfel-K1";        // Äpfel-K1
    const std::string apfelLower = "\xC3\xA4pfel-k1";   // äpfel-k1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Dest());
        fs::remove(SourcePath());
        MakeItems(10);
        MakeItems(0, SourcePath());
        tovtest::ExecOnDatabase(Dest(), "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (40, 'Apple', 'mine'), "
                                        "(41, '" + apfel + "', 'mine');");
        {
            CItemModel keyed;
            ASSERT_TRUE(InitQuietly(keyed, Dest()));
        }
        ASSERT_EQ(Scalar(Dest(), "SELECT Rule FROM tblNameKeyRule"), ItemNameKeyRule()) << "the rule is recorded";
        tovtest::ExecOnDatabase(Dest(), "UPDATE tblITEM SET NameKey = 'other ' || IID;"
                                        "UPDATE tblITEM SET NameKey = 'apple' WHERE IID = 41;" +
                                            std::string(c.sql) +
                                            "UPDATE tblITEM SET KeyedName = typeof(NameKey) || hex(NameKey) || "
                                            "ItemName;");
        ASSERT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE KeyedName IS NOT typeof(NameKey) || "
                                 "hex(NameKey) || ItemName COLLATE BINARY"),
                  "0");
        tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (500, 'Apple', "
                                              "'theirs'), (501, '" + apfelLower + "', 'theirs');");
        CItemModel source;
        CItemModel dest;
        EXPECT_EQ(Merge(source, dest, false, false, true), Summary(false, 2, 0, 2, 0));
        EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(ItemName || ':' || Notes, ' ') FROM (SELECT ItemName, Notes "
                                 "FROM tblITEM WHERE IID >= 40 ORDER BY IID)"),
                  "Apple:theirs " + apfelLower + ":theirs")
            << "the items updated, each under the source's name";
        EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), "12");
        EXPECT_EQ(Scalar(Dest(), "SELECT Rule FROM tblNameKeyRule"), ItemNameKeyRule());
    }
}

// Name keys another tool wrote over this program's while the rule row still names
// this program's rule: numbers, BLOBs, texts of its own, one item keyed as
// another. The key is a cache of the name, so the name decides: an import of a
// copy of the file with one item's notes changed and one new item updates and
// adds as over a file whose keys are as this program made them, refusing
// nothing and storing no twin (neither "Apple" beside "Apple", nor "äpfel"
// beside "Äpfel", nor a generated name beside the same name stored with a blank
// after it). Whether the keys go false before the destination opens or while it
// is open, after it was read.
TEST_F(ItemMergeTest, KeysAnotherToolWroteUnderThisProgramsRuleAreMadeAgainFromTheirNames) {
    struct Case {
        const char* name;
        const char* sql;
    } const cases[] = {
        {"keys as this program made them", ""},
        {"integer keys", "UPDATE tblITEM SET NameKey = IID;"},
        {"BLOB keys", "UPDATE tblITEM SET NameKey = CAST(NameKey AS BLOB);"},
        {"keys of other text", "UPDATE tblITEM SET NameKey = 'other ' || IID;"},
        {"one item keyed as another", "UPDATE tblITEM SET NameKey = 'other ' || IID WHERE IID <> 41;"
                                      "UPDATE tblITEM SET NameKey = 'apple' WHERE IID = 41;"},
    };
    const std::string apfel = "\xC3\x84pfel";   // Äpfel
    const std::string blank = itemfixture::GeneratedItemName(10);
    ASSERT_EQ(blank.back(), ' ') << "a name stored with a blank after it";
    std::string expected;
    for (const bool whileOpen : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (whileOpen ? ", written while the file is open" : ""));
            fs::remove(Dest());
            fs::remove(SourcePath());
            MakeItems(10);
            tovtest::ExecOnDatabase(Dest(), "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (40, 'Apple', 'mine'), "
                                            "(41, '" + apfel + "', 'mine');");
            {
                CItemModel keyed;
                ASSERT_TRUE(InitQuietly(keyed, Dest()));
            }
            fs::copy_file(Dest(), SourcePath());
            tovtest::ExecOnDatabase(SourcePath(), "UPDATE tblITEM SET Notes = 'theirs' WHERE IID = 40;"
                                                  "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (50, 'Quince', 'new');");
            CItemModel source;
            CItemModel dest;
            if (whileOpen) {
                ASSERT_TRUE(InitQuietly(dest, Dest()));
            }
            const std::string seals = "SELECT group_concat(KeyedName, '|') FROM (SELECT KeyedName FROM tblITEM "
                                      "ORDER BY IID)";
            const std::string sealed = Scalar(Dest(), seals);
            tovtest::ExecOnDatabase(Dest(), std::string(c.sql) + "SELECT 1;");
            ASSERT_EQ(Scalar(Dest(), "SELECT Rule FROM tblNameKeyRule"), ItemNameKeyRule());
            ASSERT_EQ(Scalar(Dest(), seals), sealed) << "the other program left every seal as it was";
            // As over the file with the keys this program made (the first case).
            const std::string summary = Merge(source, dest, false, false, true);
            if (expected.empty())
                expected = summary;
            EXPECT_EQ(summary, expected);
            EXPECT_EQ(summary.rfind("Import of 13 items complete.\nItems added: 1\n", 0), 0u) << summary;
            EXPECT_NE(summary.find("\nErrors: 0"), std::string::npos) << summary;
            EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), "13") << "no twin stored";
            EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE trim(ItemName) = '" + Trim(blank) + "'"),
                      "1");
            EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(ItemName || ':' || Notes, ' ') FROM (SELECT ItemName, Notes "
                                     "FROM tblITEM WHERE IID >= 40 ORDER BY IID)"),
                      "Apple:theirs " + apfel + ":mine Quince:new");
            EXPECT_EQ(Scalar(Dest(), "SELECT NameKey || ' ' || typeof(NameKey) FROM tblITEM WHERE IID = 40"),
                      "apple text")
                << "the key made again from the name";
            EXPECT_EQ(Scalar(Dest(), "SELECT Rule FROM tblNameKeyRule"), ItemNameKeyRule());
            EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), std::to_string(dest.GetItemCount()));
        }
    }
}

// Another program makes name keys false between two batches of one import, the
// file open all along: its keys (numbers, BLOBs, texts of its own folding, the
// keys of other items, its index of unsealed rows gone), or its rule row (keys of
// another rule, sealed as this program seals its own, with that rule or none
// named). The items the import meets after it - twins of the file's names in
// ASCII case, in the case of other letters, with accents composed where the file
// has them as combining marks and the other way round, without the blank the file
// keeps after one - update the file's items under the source's names: no twin
// stored, nothing refused.
TEST_F(ItemMergeTest, FalseKeysAnotherProgramWritesBetweenTwoBatchesGiveNoTwin) {
    struct Case {
        const char* name;
        const char* sql;
    } const cases[] = {
        {"integer keys", "UPDATE tblITEM SET NameKey = IID;"},
        {"BLOB keys", "UPDATE tblITEM SET NameKey = CAST(NameKey AS BLOB);"},
        {"keys of its own folding", "UPDATE tblITEM SET NameKey = lower(ItemName);"},
        {"keys with their terminator", "UPDATE tblITEM SET NameKey = CAST(CAST(NameKey AS BLOB) || x'00' AS TEXT);"},
        {"each item keyed as another", "UPDATE tblITEM SET NameKey = (SELECT k.NameKey FROM tblITEM AS k WHERE "
                                       "k.IID = 900 + (tblITEM.IID - 899) % 5) WHERE IID >= 900;"},
        {"keys of other text, the index of unsealed rows dropped",
         "DROP INDEX tblITEM_Unkeyed; UPDATE tblITEM SET NameKey = 'other ' || IID;"},
        {"sealed keys of another rule, that rule said",
         "UPDATE tblITEM SET NameKey = 'other ' || IID;"
         "UPDATE tblITEM SET KeyedName = typeof(NameKey) || hex(NameKey) || ItemName;"
         "UPDATE tblNameKeyRule SET Rule = 'another program''s folding';"},
        {"sealed keys of another rule, none said",
         "UPDATE tblITEM SET NameKey = 'other ' || IID;"
         "UPDATE tblITEM SET KeyedName = typeof(NameKey) || hex(NameKey) || ItemName;"
         "DELETE FROM tblNameKeyRule;"},
    };
    constexpr int kItems = 250;
    // The file's names and their twins in the source: Apple, Äpfel, Café (é as e
    // and a combining accent), Crème (è precomposed), "Quince " (a blank after it).
    const std::string names[] = {"Apple", "\xC3\x84pfel", "Cafe\xCC\x81", "Cr\xC3\xA8me", "Quince "};
    const std::string twins[] = {"APPLE", "\xC3\xA4pfel", "caf\xC3\xA9", "CRE\xCC\x80ME", "quince"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Dest());
        fs::remove(SourcePath());
        MakeItems(kItems);
        std::string rows;
        for (int i = 0; i < 5; ++i)
            rows += StrFormat("%s(%d, '%s', 'mine')", i == 0 ? "" : ", ", 900 + i, names[i].c_str());
        tovtest::ExecOnDatabase(Dest(), "UPDATE tblITEM SET ItemName = trim(ItemName);"
                                        "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES " + rows + ";");
        {
            CItemModel keyed;
            ASSERT_TRUE(InitQuietly(keyed, Dest()));
        }
        fs::copy_file(Dest(), SourcePath());
        std::string renames;
        for (int i = 0; i < 5; ++i)
            renames += StrFormat("UPDATE tblITEM SET ItemName = '%s', Notes = 'theirs' WHERE IID = %d;",
                                 twins[i].c_str(), 900 + i);
        tovtest::ExecOnDatabase(SourcePath(), renames);
        CItemModel source;
        CItemModel dest;
        InitBoth(source, dest);
        ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, " complete.\nItems added: ");
        EXPECT_EQ(MergeBesideOneCommit(source, dest, c.sql), 1);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown().back().text,
                  Summary(false, kItems + 5, 0, 5, 0) + StrFormat("\nLeft as they were: %d", kItems));
        EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), std::to_string(kItems + 5)) << "no twin stored";
        std::string expected;
        for (int i = 0; i < 5; ++i)
            expected += (i == 0 ? "" : " ") + twins[i] + ":theirs";
        EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(ItemName || ':' || Notes, ' ') FROM (SELECT ItemName, Notes "
                                 "FROM tblITEM WHERE IID >= 900 ORDER BY IID)"),
                  expected);
        EXPECT_EQ(Scalar(Dest(), "SELECT NameKey FROM tblITEM WHERE IID = 901"), "\xC3\xA4pfel")
            << "the keys made again from the names";
        EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE KeyedName IS NOT typeof(NameKey) || "
                                 "hex(NameKey) || ItemName COLLATE BINARY"),
                  "0");
        EXPECT_EQ(Scalar(Dest(), "SELECT Rule FROM tblNameKeyRule"), ItemNameKeyRule());
        EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), std::to_string(dest.GetItemCount()));
    }
}

// The destination's items were read when it opened; another program changes the
// file before the import runs. The merge goes by what the file holds then.
TEST_F(ItemMergeTest, AnImportGoesByTheItemsTheFileHoldsWhenItRunsNotWhenItOpened) {
    struct Case {
        const char* name;
        const char* before;   // the destination when it opened, beside its ten items
        const char* other;    // run by another program on the destination after it opened
        const char* source;   // the source's one item
        const char* expected;
        const char* notes;    // the destination's notes of "Sqlite Herb" after
    } const cases[] = {
        {"another program added the item", "", "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (70, 'Sqlite Herb', 'old');",
         "(500, 'Sqlite Herb', 'new')", "Import of 1 item complete.\nItems added: 0\nUpdated: 1\nErrors: 0", "new"},
        {"another program added it and the source has it as it is", "",
         "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (70, 'Sqlite Herb', 'old');", "(500, 'Sqlite Herb', 'old')",
         "Import of 1 item complete.\nItems added: 0\nUpdated: 0\nErrors: 0\nLeft as they were: 1", "old"},
        {"another program removed the item the source names",
         "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (70, 'Sqlite Herb', 'old');",
         "DELETE FROM tblITEM WHERE IID = 70;",
         "(70, 'Sqlite Herb', 'new')", "Import of 1 item complete.\nItems added: 1\nUpdated: 0\nErrors: 0", "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Dest());
        fs::remove(SourcePath());
        MakeItems(10);
        MakeItems(0, SourcePath());
        tovtest::ExecOnDatabase(Dest(), std::string(c.before) + "SELECT 1;");
        tovtest::ExecOnDatabase(SourcePath(), std::string("INSERT INTO tblITEM (IID, ItemName, Notes) VALUES ") +
                                                  c.source + ";");
        CItemModel source;
        CItemModel dest;
        ASSERT_TRUE(InitQuietly(source, SourcePath()));
        ASSERT_TRUE(InitQuietly(dest, Dest()));
        tovtest::ExecOnDatabase(Dest(), c.other);
        EXPECT_EQ(Merge(source, dest, false, false, true), c.expected);
        EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(Notes, ' ') FROM tblITEM WHERE ItemName = 'Sqlite Herb'"),
                  c.notes);
        EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), std::to_string(dest.GetItemCount()));
    }
}

// An import decides from the rows as the file holds them, not from the items in
// memory: a write of this program's own connection that memory missed (the item
// editor's grid stores an emptied cell as NULL, and PRAGMA data_version does not
// move for a connection's own writes) is met as another program's is, so a backup
// brings back the field the user emptied or changed, and memory takes it too.
TEST_F(ItemMergeTest, AnImportComparesWithTheRowAsStoredNotWithTheItemInMemory) {
    struct Case {
        const char* name;
        const char* change;   // through the destination's own connection
    } const cases[] = {
        {"a field emptied", "UPDATE tblITEM SET AlternateName = NULL WHERE IID = 3;"},
        {"a field changed", "UPDATE tblITEM SET AlternateName = 'typed' WHERE IID = 3;"},
        {"a field filled that the backup has empty", "UPDATE tblITEM SET HelpURL = 'typed' WHERE IID = 3;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Dest());
        fs::remove(SourcePath());
        MakeItems(10);
        tovtest::ExecOnDatabase(Dest(), "UPDATE tblITEM SET ItemName = trim(ItemName), AlternateName = 'alt ' || IID, "
                                        "HelpURL = NULL;");
        fs::copy_file(Dest(), SourcePath());   // the backup
        CItemModel source;
        CItemModel dest;
        ASSERT_TRUE(InitQuietly(source, SourcePath()));
        ASSERT_TRUE(InitQuietly(dest, Dest()));
        ASSERT_EQ(dest.ExecuteSQL(c.change, false), S_OK);
        EXPECT_EQ(Merge(source, dest, false, false, true), Summary(false, 10, 0, 1, 0) + "\nLeft as they were: 9");
        EXPECT_EQ(Scalar(Dest(), "SELECT AlternateName || '|' || ifnull(HelpURL, '') FROM tblITEM WHERE IID = 3"),
                  "alt 3|");
        EXPECT_EQ(dest.FindItem(3)->m_AlternateName, "alt 3");
        EXPECT_EQ(dest.FindItem(3)->m_HelpURL, "");
    }
}

// Another program commits between every two batches of an import (Tovric beside
// it editing favourites, or a second import). The import reads what each item
// meets in the file inside the batch that writes it, and nothing more: no window
// reads the whole file again, every commit of the other program goes in between
// the batches at once, and what is stored follows what the file held when the
// import met each item - one the other program deleted comes back, one it added
// is updated rather than added twice, one it renamed leaves its old name free.
TEST_F(ItemMergeTest, AnImportBesideAProgramCommittingBetweenItsBatchesStoresWhatTheFileHeld) {
    constexpr int kItems = 400;
    MakeItems(kItems);
    tovtest::ExecOnDatabase(Dest(), "UPDATE tblITEM SET ItemName = trim(ItemName);");
    fs::copy_file(Dest(), SourcePath());
    tovtest::ExecOnDatabase(SourcePath(), "UPDATE tblITEM SET Notes = 'imported';"
                                          "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (900, 'Zz Newcomer', "
                                          "'imported');");
    CItemModel source;
    CItemModel dest;
    ASSERT_TRUE(InitQuietly(source, SourcePath()));
    ASSERT_TRUE(InitQuietly(dest, Dest()));
    // Items the import meets late, whatever its batches (at most 100 items each).
    const auto at = [&](int position) { return source.m_ItemList.GetAt(source.m_ItemList.FindIndex(position)); };
    const CItem* const late[] = {LateItem(source, 300), LateItem(source, 320)};
    ASSERT_TRUE(late[0] != nullptr && late[1] != nullptr && late[0] != late[1]);
    const long deleted = late[0]->m_IID;
    const long renamed = late[1]->m_IID;
    const std::string renamedName = late[1]->m_ItemName;

    // The other program: its first commit changes what the import meets later,
    // each later one a favourites folder's notes.
    int commits = 0;
    int failed = 0;
    bool pending = false;
    const auto commit = [&] {
        pending = false;
        const std::string sql =
            commits == 0 ? StrFormat("DELETE FROM tblITEM WHERE IID = %ld;"
                                     "UPDATE tblITEM SET ItemName = 'Renamed Elsewhere' WHERE IID = %ld;"
                                     "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (800, 'ZZ NEWCOMER', 'theirs');",
                                     deleted, renamed)
                         : StrFormat("UPDATE tblCS SET Notes = 'tick %d' WHERE CSID = 40;", commits);
        CDataSource other;
        char* message = nullptr;
        if (FAILED(other.OpenFromFile(Dest())) ||
            sqlite3_exec(other.Connection()->Handle(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << "the other program could not commit: " << (message ? message : "");
            ++failed;
        }
        sqlite3_free(message);
        ++commits;
    };
    // Posted as the import reports an item: it runs when the import next lets the
    // thread's events through, which it does between its batches.
    ProgressRecorder progress;
    struct Poster : QObject {
        std::function<void()> post;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == CWindowMessageEvent::EventType() &&
                static_cast<CWindowMessageEvent*>(event)->Message() == WM_DATALOAD_SETTEXT)
                post();
            return false;
        }
    } poster;
    poster.post = [&] {
        if (pending)
            return;
        pending = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), commit, Qt::QueuedConnection);
    };
    QCoreApplication::instance()->installEventFilter(&poster);
    const std::string summary = Merge(source, dest, false, false, true);
    QCoreApplication::instance()->removeEventFilter(&poster);
    ASSERT_TRUE(tovtest::PassPostedEvents());

    EXPECT_EQ(summary, Summary(false, kItems + 1, 2, kItems - 1, 0));
    EXPECT_GE(commits, 4) << "a commit after each batch";
    EXPECT_EQ(failed, 0);
    for (const std::string& line : progress.Line(0))
        EXPECT_EQ(line.find("Reading"), std::string::npos) << "no window read the file again: " << line;
    // Every name of the source holds the source's notes, once.
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE Notes = 'imported'"), std::to_string(kItems + 1));
    EXPECT_EQ(Scalar(Dest(), StrFormat("SELECT Notes FROM tblITEM WHERE IID = %ld", deleted)), "imported");
    EXPECT_EQ(Scalar(Dest(), "SELECT IID || ItemName FROM tblITEM WHERE ItemName LIKE 'zz newcomer'"),
              "800Zz Newcomer");
    EXPECT_EQ(Scalar(Dest(), StrFormat("SELECT ItemName || '|' || (Notes = 'imported') FROM tblITEM WHERE IID = %ld",
                                       renamed)),
              "Renamed Elsewhere|0");
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE ItemName = '" + renamedName + "' AND Notes = "
                             "'imported'"),
              "1");
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), std::to_string(kItems + 2));
    // Memory holds what the import wrote.
    EXPECT_EQ(dest.FindItem(deleted)->m_Notes, "imported");
    EXPECT_EQ(dest.FindItem(at(10)->m_IID)->m_Notes, "imported");
}

// An import writes its items in the order of the destination's rows they meet,
// the items of names the destination lacks after them, so that a batch touches a
// few pages of each table rather than a page an item; and it stores what the
// list's order (by name) stores. Of twins of one name in the source, the first in
// the list takes the item (or is added) and the later one is refused; another
// program's changes between two batches are met as the file holds them: an item
// it deleted comes back, one it renamed leaves its name to be added anew, one it
// added is updated, one whose notes it changed takes the source's.
TEST_F(ItemMergeTest, ItemsAreWrittenInTheOrderOfTheFilesRowsAndStoreWhatTheListsOrderStores) {
    constexpr int kItems = 300;
    MakeItems(kItems);
    tovtest::ExecOnDatabase(Dest(), "UPDATE tblITEM SET ItemName = trim(ItemName);");
    fs::copy_file(Dest(), SourcePath());
    const std::string seven = Trim(itemfixture::GeneratedItemName(7));
    tovtest::ExecOnDatabase(SourcePath(), "DROP INDEX tblITEM_ItemName; UPDATE tblITEM SET Notes = 'imported';"
                                          "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (900, 'Zz Newcomer', "
                                          "'imported'), (901, 'Zz Twin', 'imported'), (902, 'ZZ TWIN', 'second'), "
                                          "(903, '" + ToUpper(seven) + "', 'second');"
                                          "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (901, 9, 25), (902, 9, 26);");
    // The order the import updates the destination's rows in.
    tovtest::ExecOnDatabase(Dest(), "CREATE TABLE written (n INTEGER PRIMARY KEY, IID INTEGER);"
                                    "CREATE TRIGGER written_update AFTER UPDATE ON tblITEM WHEN OLD.Notes IS NOT "
                                    "'imported' AND NEW.Notes = 'imported' BEGIN INSERT INTO written (IID) "
                                    "VALUES (NEW.IID); END;");
    CItemModel source;
    CItemModel dest;
    InitBoth(source, dest);
    // The first of each pair of twins in the source's list.
    const auto first = [&](long a, long b) {
        for (POSITION pos = source.m_ItemList.GetHeadPosition(); pos != nullptr;)
            if (const long iid = source.m_ItemList.GetNext(pos)->m_IID; iid == a || iid == b)
                return iid;
        return 0L;
    };
    const long firstTwin = first(901, 902);
    const long firstSeven = first(7, 903);
    ASSERT_NE(firstTwin, 0);
    ASSERT_NE(firstSeven, 0);
    const CItem* deleted = LateItem(source, 150);
    const CItem* renamed = LateItem(source, 170);
    const CItem* changed = LateItem(source, 190);
    ASSERT_TRUE(deleted != nullptr && renamed != nullptr && changed != nullptr);
    ASSERT_TRUE(deleted != renamed && renamed != changed && changed != deleted);
    ASSERT_TRUE(deleted->m_IID <= kItems && renamed->m_IID <= kItems && changed->m_IID <= kItems);
    const std::string renamedNotes =
        Scalar(Dest(), StrFormat("SELECT Notes FROM tblITEM WHERE IID = %ld", renamed->m_IID));

    // The other program, once, between the import's first two batches.
    const std::string sql = StrFormat(
        "DELETE FROM tblDESCR WHERE IID = %ld; DELETE FROM tblITEM WHERE IID = %ld;"
        "UPDATE tblITEM SET ItemName = 'Renamed Elsewhere' WHERE IID = %ld;"
        "UPDATE tblITEM SET Notes = 'theirs' WHERE IID = %ld;"
        "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (800, 'ZZ NEWCOMER', 'theirs');",
        deleted->m_IID, deleted->m_IID, renamed->m_IID, changed->m_IID);
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, " complete.\nItems added: ");
    EXPECT_EQ(MergeBesideOneCommit(source, dest, sql), 1);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    const std::string summary = prompts.Shown().back().text;

    // What the list's order stores.
    EXPECT_EQ(summary, Summary(false, kItems + 4, 3, kItems - 1, 0) + "\nRefused (same name as an item before it): 2");
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM"), std::to_string(kItems + 3));
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblITEM WHERE Notes = 'imported'"),
              std::to_string(kItems + 1 + (firstTwin == 901 ? 1 : 0) - (firstSeven == 903 ? 1 : 0)));
    EXPECT_EQ(Scalar(Dest(), StrFormat("SELECT ItemName || '|' || Notes FROM tblITEM WHERE IID = %ld", deleted->m_IID)),
              deleted->m_ItemName + "|imported");
    EXPECT_EQ(Scalar(Dest(), StrFormat("SELECT ItemName || '|' || Notes FROM tblITEM WHERE IID = %ld", renamed->m_IID)),
              "Renamed Elsewhere|" + renamedNotes);
    EXPECT_EQ(Scalar(Dest(), "SELECT (IID > 800) || '|' || Notes FROM tblITEM WHERE ItemName = '" +
                                 renamed->m_ItemName + "'"),
              "1|imported");
    EXPECT_EQ(Scalar(Dest(), StrFormat("SELECT Notes FROM tblITEM WHERE IID = %ld", changed->m_IID)), "imported");
    EXPECT_EQ(Scalar(Dest(), "SELECT IID || '|' || ItemName FROM tblITEM WHERE ItemName LIKE 'zz newcomer'"),
              "800|Zz Newcomer");
    // Twins: the first in the list's order.
    EXPECT_EQ(Scalar(Dest(), "SELECT IID || '|' || ItemName || '|' || Notes FROM tblITEM WHERE ItemName LIKE 'zz twin'"),
              firstTwin == 901 ? "901|Zz Twin|imported" : "902|ZZ TWIN|second");
    EXPECT_EQ(Links(Dest(), firstTwin), firstTwin == 901 ? "9/25" : "9/26");
    EXPECT_EQ(Scalar(Dest(), "SELECT ItemName || '|' || Notes FROM tblITEM WHERE IID = 7"),
              firstSeven == 7 ? seven + "|imported" : ToUpper(seven) + "|second");
    EXPECT_EQ(tovtest::ItemRowsWithoutParent(Dest()), "");
    // The rows were updated in the file's order.
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM written"), std::to_string(kItems - 1 - (firstSeven == 903 ? 1 : 0)));
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(a.IID || ' before ' || b.IID, ', ') FROM written a "
                             "JOIN written b ON b.n = a.n + 1 WHERE b.IID < a.IID"),
              "");
}

// Each batch of an import checks the parents of its links once, in the
// transaction that writes them, and what it found holds for that batch alone:
// another program that deletes a state (with its links, as a deleter does) and an
// item between two batches finds no later batch linking either, though an earlier
// batch found both there.
TEST_F(ItemMergeTest, ABatchLinksNoParentAnotherProgramDeletedBeforeItBegan) {
    constexpr int kItems = 300;
    MakeItems(kItems);
    tovtest::ExecOnDatabase(Dest(), "UPDATE tblITEM SET ItemName = trim(ItemName); DELETE FROM tblDESCR WHERE CSID = 22;");
    fs::copy_file(Dest(), SourcePath());
    // Every item of the source is on the Stomach meridian, none of the destination's.
    tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblDESCR (IID, CID, CSID) SELECT IID, 9, 22 FROM tblITEM;");
    CItemModel source;
    CItemModel dest;
    ASSERT_TRUE(InitQuietly(source, SourcePath()));
    ASSERT_TRUE(InitQuietly(dest, Dest()));
    // An item the import meets late, whatever its batches (at most 100 items each).
    const CItem* const late = LateItem(source, 250);
    ASSERT_NE(late, nullptr);
    const long deleted = late->m_IID;

    // The other program, once, between the import's first two batches.
    const std::string sql = StrFormat("DELETE FROM tblDESCR WHERE CSID = 22; DELETE FROM tblCS WHERE CSID = 22;"
                                      "DELETE FROM tblDESCR WHERE IID = %ld; DELETE FROM tblITEM WHERE IID = %ld;",
                                      deleted, deleted);
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, " complete.\nItems added: 1\n");
    EXPECT_EQ(MergeBesideOneCommit(source, dest, sql), 1);
    EXPECT_NE(prompts.Shown().back().text.find("\nLinks not imported (their attribute state is not in the database): "),
              std::string::npos)
        << prompts.Shown().back().text;

    EXPECT_EQ(prompts.Pending(), 0u);
    // The first batch linked its items while the state was there; the other program
    // took those links with it, and no later batch wrote one.
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblDESCR WHERE CSID = 22"), "0");
    EXPECT_EQ(tovtest::ItemRowsWithoutParent(Dest()), "");
    // The deleted item came back with the source's links, under a row that is there.
    EXPECT_EQ(Scalar(Dest(), StrFormat("SELECT count(*) FROM tblITEM WHERE IID = %ld", deleted)), "1");
}

// One batch meets what its earlier items wrote and took back (a source from
// another program may hold a name twice): an item the file refused and took back
// is met again as stored, links and all, by a later item of its name; an item
// added is linked in the batch that adds it; a later item whose name is one of
// those, in any case or form of its accents, is refused as the same name.
TEST_F(ItemMergeTest, ABatchMeetsWhatItsEarlierItemsWroteAndTookBack) {
    MakeItems(10);
    MakeItems(0, SourcePath());
    const std::string three = Trim(itemfixture::GeneratedItemName(3));
    tovtest::ExecOnDatabase(Dest(), "CREATE TRIGGER fault BEFORE UPDATE ON tblITEM WHEN NEW.Notes = 'bad' "
                                    "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
    tovtest::ExecOnDatabase(
        SourcePath(),
        "DROP INDEX tblITEM_ItemName; INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (20, '" + ToUpper(three) + "', 'bad'), (21, '" +
            ToLower(three) + "', 'good'), (22, 'Zed', 'z'), (23, 'zed', 'z2'), (24, 'Äpfel', 'a'), "
            "(25, 'äpfel', 'a2'), (26, 'A\xCC\x88pfel', 'a3');"
            "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (20, 9, 25), (21, 9, 24), (22, 9, 25), (22, 5, 11), "
            "(23, 9, 26), (24, 9, 27), (25, 9, 28), (26, 9, 29);");
    const std::string linksBefore = Links(Dest(), 3);
    CItemModel source;
    CItemModel dest;
    InitBoth(source, dest);
    CItemList order;
    for (long iid : {20, 21, 22, 23, 24, 25, 26})
        order.AddToEnd(source.FindItem(iid));
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The database refused an item: injected");
    prompts.ExpectMessageBox(IDOK, " complete.\nItems added: 2\nUpdated: 1\nErrors: 1\n"
                                   "Refused (same name as an item before it): 3");
    EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &order, false, false, false, false));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Scalar(Dest(), "SELECT ItemName || '|' || Notes FROM tblITEM WHERE IID = 3"), ToLower(three) + "|good");
    EXPECT_EQ(Links(Dest(), 3), linksBefore + " 9/24");
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(ItemName || ':' || Notes, ' ') FROM (SELECT * FROM tblITEM "
                             "WHERE IID > 10 ORDER BY IID)"),
              "Zed:z Äpfel:a");
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(CID || '/' || CSID, ' ') FROM (SELECT d.CID, d.CSID FROM tblDESCR d "
                             "JOIN tblITEM i ON i.IID = d.IID WHERE i.IID > 10 ORDER BY i.IID, d.CID, d.CSID)"),
              "5/11 9/25 9/27");
    EXPECT_EQ(tovtest::ItemRowsWithoutParent(Dest()), "");
}

// A file from before the name rule may hold one name twice, its accents in two
// forms. Each of the two stays editable under its name, and an import of a copy of
// the file meets each item as it is: the unchanged ones are left as they were and
// a change to the second is taken.
TEST_F(ItemMergeTest, AFileHoldingANameInBothFormsOfItsAccentsMeetsItsOwnCopyItemByItem) {
    MakeItems(3);
    const std::string cafe = "Caf\xC3\xA9";
    const std::string cafeCombining = "Cafe\xCC\x81";
    tovtest::ExecOnDatabase(Dest(), "UPDATE tblITEM SET ItemName = trim(ItemName);"
                                    "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (40, '" + cafe + "', 'a'), "
                                    "(41, '" + cafeCombining + "', 'b');");
    fs::copy_file(Dest(), SourcePath());
    tovtest::ExecOnDatabase(SourcePath(), "UPDATE tblITEM SET Notes = 'b2' WHERE IID = 41;");
    CItemModel source;
    CItemModel dest;
    EXPECT_EQ(Merge(source, dest, false, false, true), Summary(false, 5, 0, 1, 0) + "\nLeft as they were: 4");
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(Notes, ' ') FROM (SELECT Notes FROM tblITEM WHERE IID >= 40 "
                             "ORDER BY IID)"),
              "a b2");
    ScriptedPrompter quiet;
    EXPECT_EQ(dest.UpdateItem(41, "CAFE\xCC\x81", "c", "", 1.0f, "", "", ""), S_OK);
    CItem another;
    another.m_ItemName = "caf\xC3\xA9";
    EXPECT_EQ(dest.AddNewItem(&another), DB_E_INTEGRITYVIOLATION);
}

TEST_F(ItemMergeTest, ClosedSourceIsRefusedBeforeAnythingIsShown) {
    MakeItems(2);
    CItemModel source;
    CItemModel dest;
    ASSERT_TRUE(InitQuietly(dest));
    ProgressRecorder progress;
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Source item database error.").ExpectMessageBox(IDOK, "Source item database error.");
    EXPECT_FALSE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, true, true, false));
    EXPECT_FALSE(CItemModel::MergeDatabase(nullptr, &dest, nullptr, false, true, true, false));
    EXPECT_EQ(prompts.Shown().at(0).Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(progress.lines.empty());
}

// A source whose item table has a generated column would be read one column off
// (alternate names in the notes, notes in the relevance) and overwrite the items
// that share its identifiers: it is refused when opened, so the merge takes
// nothing from it and the destination stays as it was.
// So too a source whose items cannot be told apart by their identifiers or
// compared by name.
TEST_F(ItemMergeTest, ASourceReadOneColumnOffIsRefusedAndTheDestinationStaysAsItWas) {
    MakeItems(5);
    MakeItems(5, SourcePath());
    tovtest::ExecOnDatabase(SourcePath(), "UPDATE tblITEM SET Notes = 'from the source', AlternateName = 'alt';");
    const std::string good = tovtest::ReadFile(SourcePath());
    std::vector<itemfixture::ItemTableBreak> changes = {
        {"a generated column", itemfixture::kGeneratedThirdColumnSql, itemfixture::kGeneratedThirdColumnProblem}};
    for (const itemfixture::ItemTableBreak& change : itemfixture::ItemTableBreaks())
        changes.push_back(change);
    CItemModel dest;
    ASSERT_TRUE(InitQuietly(dest));
    // As the open left it: it keys the names of the rows the fixture wrote.
    const std::string before = tovtest::ReadFile(Dest());
    for (std::size_t run = 0; run < 2 * changes.size(); ++run) {
        const itemfixture::ItemTableBreak& change = changes[run / 2];
        const bool outside = run % 2 == 1;
        SCOPED_TRACE(std::string(change.what) + (outside ? ", outside" : ""));
        tovtest::WriteFile(SourcePath(), good);
        tovtest::ExecOnDatabase(SourcePath(), change.sql);
        CItemModel source;
        ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, StrFormat("This is not a valid Tovric item database: %s.", change.problem));
        if (!outside)
            prompts.ExpectMessageBox(IDOK, "Please open a new Tovric item database file").ExpectOpenFile(tovtest::kCancel);
        EXPECT_FALSE(outside ? source.InitOutsideModel(SourcePath()) : source.InitModel(SourcePath()));
        EXPECT_EQ(prompts.Pending(), 0u);
        prompts.ExpectMessageBox(IDOK, "Source item database error.");
        EXPECT_FALSE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, true, true, false));
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(tovtest::ReadFile(Dest()), before);
}

// Folders (the states of attribute 30) are the user's: one of the source is the
// user's folder of its name, which keeps its name and notes, or a new folder -
// under a new CSID when its own is a folder of another name. So are all other
// states: one of another name on the number of a state of the user's comes in
// beside it under a new CSID, and the user's stays as it is.
TEST_F(ItemMergeTest, UserStatesOnlyCopiesAttribute30sStatesAndNeverRenamesAFolder) {
    MakeItems(0);
    MakeItems(0, SourcePath());
    tovtest::ExecOnDatabase(SourcePath(),
                            "UPDATE tblCS SET CharStateName = 'Often used (new)', Notes = 'moved' WHERE CSID = 40;"
                            "UPDATE tblCS SET CharStateName = 'ACUTE', Notes = 'their acute' WHERE CSID = 41;"
                            "INSERT INTO tblCS (CSID, CID, CharStateName, Notes, Implicit, LinkChar, MinValue, MaxValue)"
                            " VALUES (42, 30, 'Chronic', 'c', -1, 0, 1.5, 2.5), (60, 9, 'Extra meridian', NULL, 0, 0, 0, 0);"
                            "UPDATE tblCS SET CharStateName = 'Lungs' WHERE CSID = 20;");
    const std::string acute = Scalar(Dest(), "SELECT CharStateName || '|' || ifnull(Notes, '') FROM tblCS WHERE CSID = 41");
    CItemModel source;
    CItemModel dest;
    ASSERT_TRUE(InitQuietly(source, SourcePath()));
    ASSERT_TRUE(InitQuietly(dest, Dest()));
    {
        ScriptedPrompter prompts;
        EXPECT_TRUE(CItemModel::MergeCS(&source, &dest, true));
    }
    EXPECT_EQ(Scalar(Dest(), "SELECT CharStateName || '|' || ifnull(Notes, '') FROM tblCS WHERE CSID = 40"),
              "Often used|");
    EXPECT_EQ(Scalar(Dest(), "SELECT CharStateName || '|' || ifnull(Notes, '') FROM tblCS WHERE CSID = 41"), acute);
    const std::string renamed = Scalar(Dest(), "SELECT CSID FROM tblCS WHERE CharStateName = 'Often used (new)'");
    ASSERT_FALSE(renamed.empty());
    EXPECT_NE(renamed, "40");
    EXPECT_EQ(Scalar(Dest(), "SELECT CID || '|' || Notes FROM tblCS WHERE CSID = " + renamed), "30|moved");
    // A new folder whose number is free keeps it, unless a folder that came in
    // before it took that number.
    const std::string chronic = Scalar(Dest(), "SELECT CSID FROM tblCS WHERE CharStateName = 'Chronic'");
    ASSERT_FALSE(chronic.empty());
    EXPECT_EQ(Scalar(Dest(), "SELECT CID || '|' || CharStateName || '|' || Notes || '|' || Implicit || '|' || "
                             "MinValue || '|' || MaxValue FROM tblCS WHERE CSID = " + chronic),
              "30|Chronic|c|1|1.5|2.5");
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblCS WHERE CSID = 60"), "0");
    EXPECT_EQ(Scalar(Dest(), "SELECT CharStateName FROM tblCS WHERE CSID = 20"), "Lung");

    const CChar* favourites = dest.m_pCharList->GetCharFromId(itemfixture::kFavouritesCID);
    EXPECT_EQ(favourites->GetCharStateName(40), "Often used");
    EXPECT_EQ(favourites->GetCharStateName(std::stol(renamed)), "Often used (new)");
    EXPECT_EQ(favourites->GetCharStateName(std::stol(chronic)), "Chronic");
    EXPECT_EQ(favourites->m_States.GetCount(), 4);

    // All states: the rest follows.
    {
        ScriptedPrompter prompts;
        EXPECT_TRUE(CItemModel::MergeCS(&source, &dest, false));
    }
    EXPECT_EQ(Scalar(Dest(), "SELECT CharStateName FROM tblCS WHERE CSID = 20"), "Lung");
    const std::string lungs = Scalar(Dest(), "SELECT CSID || '|' || CID FROM tblCS WHERE CharStateName = 'Lungs'");
    ASSERT_FALSE(lungs.empty());
    EXPECT_NE(lungs, "20|9");
    EXPECT_EQ(lungs.substr(lungs.find('|')), "|9");
    EXPECT_EQ(Scalar(Dest(), "SELECT CharStateName FROM tblCS WHERE CSID = 60"), "Extra meridian");
    EXPECT_EQ(dest.m_pCharList->GetCharFromId(itemfixture::kMeridianCID)->m_States.GetCount(),
              itemfixture::kMeridianStates + 2);
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblCS WHERE CID = 30"), "4") << "each folder once";
}

// The favourites exchange (Tovric's Import Favorites) brings items, folders and
// who is in them, and no attribute: an attribute of the other file that the
// user's lacks stays out, and the summary counts none; an item's link to its
// state is refused for lack of the state, as any link to a state the user's file
// lacks.
TEST_F(ItemMergeTest, TheFavouritesExchangeCopiesNoAttribute) {
    MakeItems(0);
    MakeItems(0, SourcePath());
    tovtest::ExecOnDatabase(SourcePath(),
                            "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (77, 'Their attribute', 0);"
                            "INSERT INTO tblCS (CSID, CID, CharStateName, Implicit, LinkChar) VALUES "
                            "(700, 77, 'Their state', 0, 0), (42, 30, 'Their folder', 0, 0);"
                            "INSERT INTO tblITEM (IID, ItemName) VALUES (500, 'Shared pick');"
                            "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (500, 30, 42), (500, 77, 700);");
    const std::string attributes = Scalar(Dest(), "SELECT group_concat(CID, ' ') FROM tblCHAR");
    CItemModel source;
    CItemModel dest;
    InitBoth(source, dest);
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, " complete.\nItems added: 1");
    EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, true, true, true, true));
    ASSERT_EQ(prompts.Pending(), 0u);
    const std::string summary = prompts.Shown().back().text;
    EXPECT_EQ(summary.find("Attributes added"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\nLinks not imported (their attribute state is not in the database): 1"), std::string::npos)
        << summary;
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(CID, ' ') FROM tblCHAR"), attributes);
    EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblCS WHERE CID = 77"), "0");
    const std::string pick = Scalar(Dest(), "SELECT IID FROM tblITEM WHERE ItemName = 'Shared pick'");
    const std::string folder = Scalar(Dest(), "SELECT CSID FROM tblCS WHERE CID = 30 AND CharStateName = 'Their folder'");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(Links(Dest(), std::stol(pick)), "30/" + folder) << "in the folder, not linked to the missing state";
}

// The user's file may lack the favourites attribute itself (30, whose states are
// the folders). The favourites exchange brings folders and who is in them: it
// brings that attribute then, and no other, so that the folders and the items in
// them come in rather than being refused for want of it.
TEST_F(ItemMergeTest, TheFavouritesExchangeBringsTheFolderAttributeTheUsersFileLacks) {
    MakeItems(0);
    MakeItems(0, SourcePath());
    tovtest::ExecOnDatabase(Dest(), "DELETE FROM tblCS WHERE CID = 30; DELETE FROM tblCHAR WHERE CID = 30;");
    tovtest::ExecOnDatabase(SourcePath(),
                            "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (77, 'Their attribute', 0);"
                            "INSERT INTO tblCS (CSID, CID, CharStateName, Implicit, LinkChar) VALUES "
                            "(700, 77, 'Their state', 0, 0), (42, 30, 'Their folder', 0, 0);"
                            "INSERT INTO tblITEM (IID, ItemName) VALUES (500, 'Shared pick');"
                            "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (500, 30, 42);");
    const std::string attributes = Scalar(Dest(), "SELECT group_concat(CID, ' ') FROM (SELECT CID FROM tblCHAR "
                                                  "UNION SELECT 30 ORDER BY 1)");
    CItemModel source;
    CItemModel dest;
    InitBoth(source, dest);
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, " complete.\nItems added: 1");
    EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, true, true, true, true));
    ASSERT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(CID, ' ') FROM (SELECT CID FROM tblCHAR ORDER BY CID)"), attributes)
        << "the folder attribute, and no other";
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(CharStateName, ',') FROM tblCS WHERE CID = 30"), "Acute,Often used,Their folder");
    const std::string pick = Scalar(Dest(), "SELECT IID FROM tblITEM WHERE ItemName = 'Shared pick'");
    const std::string folder = Scalar(Dest(), "SELECT CSID FROM tblCS WHERE CID = 30 AND CharStateName = 'Their folder'");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(Links(Dest(), std::stol(pick)), "30/" + folder) << "in its folder";
}

// A keeper's file and a colleague's, grown from one file, on every road that
// imports (TreeCases.h): a row of the colleague's is the keeper's only when it is
// the same by name in the same place, never for its number. The keeper's rows and
// links stay as they were; the colleague's come in beside them under numbers of
// their own where the road takes the tree, with their links; a link whose state
// did not come in goes nowhere, and the summary counts it. A second import of the
// same file finds everything it brought and adds nothing.
TEST_F(ItemMergeTest, AnotherFilesAttributesAndStatesAreTheUsersOnlyWhenTheyAreTheSameByName) {
    struct RoadCall {
        const char* name;
        treecases::Road road;
        bool tree;
        bool favourites;
    };
    const RoadCall roads[] = {{"Import Items with the tree", treecases::Road::Tree, true, false},
                              {"Import Items without the tree", treecases::Road::ItemsOnly, false, false},
                              {"Import Favorites", treecases::Road::Favourites, true, true}};
    for (const treecases::TreeCase& c : treecases::Cases()) {
        for (const RoadCall& road : roads) {
            SCOPED_TRACE(StrFormat("%s, %s", c.name, road.name));
            fs::remove(Dest());
            fs::remove(SourcePath());
            MakeItems(12);
            MakeItems(12, SourcePath());
            tovtest::ExecOnDatabase(Dest(), c.keeper);
            tovtest::ExecOnDatabase(SourcePath(), c.colleague);
            const auto before = treecases::KeeperRows(Dest());
            for (const bool again : {false, true}) {
                CItemModel source;
                CItemModel dest;
                InitBoth(source, dest);
                ScriptedPrompter prompts;
                prompts.ExpectMessageBox(IDOK, " complete.\nItems added: ");
                EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, road.tree, true,
                                                      road.favourites, road.favourites));
                ASSERT_EQ(prompts.Pending(), 0u);
                const std::string summary = prompts.Shown().back().text;
                if (!again)
                    EXPECT_NE(summary.find(c.For(road.road).summary), std::string::npos) << summary;
                else
                    EXPECT_EQ(summary.find(" added: ", summary.find("Errors:")), std::string::npos) << summary;
                treecases::CheckKeeper(Dest(), before, c, road.road);
                // Memory holds the tree the file holds.
                long states = 0;
                for (const CChar* attribute : *dest.m_pCharList)
                    states += attribute->m_States.GetCount();
                EXPECT_EQ(std::to_string(states), Scalar(Dest(), "SELECT count(*) FROM tblCS"));
            }
        }
    }
}

// The user's tree keeps its one top and gets no circle of parents. A colleague's
// second top-level attribute - here one that sorts before the top, so that the
// colleague's own tree hangs on it - and attributes whose parents run in a circle
// come in under the user's top, or under one another; the colleague's tree is met
// under the user's top by name.
TEST_F(ItemMergeTest, AnImportMakesNoSecondTopAndNoCircleOfParents) {
    MakeItems(3);
    MakeItems(3, SourcePath());
    tovtest::ExecOnDatabase(
        SourcePath(),
        treecases::Sql("(40, 'Allergens', NULL, 0, 'UM', 0, 5, 5, 0, 0, 1, 0),"
                       "(41, 'Yin', NULL, 0, 'UM', 0, 5, 5, 0, 0, 2, 42), (42, 'Yang', NULL, 0, 'UM', 0, 5, 5, 0, 0, 1, 41)",
                       "(60, 40, 'Pollen', NULL, 0, 0, 0, 0), (61, 1, 'Balance', NULL, 0, 41, 0, 0),"
                       "(62, 41, 'Yin state', NULL, 0, 0, 0, 0), (63, 41, 'To yang', NULL, 0, 42, 0, 0),"
                       "(64, 42, 'Yang state', NULL, 0, 0, 0, 0)",
                       "", "(1, 40, 60), (2, 42, 64)"));
    CItemModel source;
    CItemModel dest;
    InitBoth(source, dest);
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "\nAttributes added: 3\nAttribute states added: 5\nMatched by name: 7 attributes, 29 "
                                   "attribute states");
    EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, true, true, false));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Scalar(Dest(), "SELECT group_concat(CharName) FROM tblCHAR WHERE ifnull(ParentChar, 0) = 0"),
              "Categories");
    EXPECT_EQ(treecases::AttributeRows(Dest()), "Allergens<Categories; Yang<Categories; Yin<Yang");
    EXPECT_EQ(treecases::TreeRows(Dest()),
              "Allergens/Pollen>; Categories/Balance>Yin; Yang/Yang state>; Yin/To yang>Yang; Yin/Yin state>");
    EXPECT_EQ(treecases::LinkRows(Dest(), Trim(itemfixture::GeneratedItemName(1))), "Allergens/Pollen");
    EXPECT_EQ(treecases::LinkRows(Dest(), Trim(itemfixture::GeneratedItemName(2))), "Yang/Yang state");
    dest.LoadAttributeTree();
    EXPECT_EQ(dest.GetAttributeTree()->m_strText, "Categories");
    EXPECT_NE(dest.FindAttributeTreeNode(42, 64), nullptr);
}

// Another program deleted a state or an attribute of the user's and left its item
// links (or its states) behind. A colleague's new state (a group's, or a
// favourites folder) or attribute that comes in under that number is not the
// user's deleted one: the user's item stays out of it, and the colleague's items
// are in it.
TEST_F(ItemMergeTest, AStateThatComesInTakesNoLinkLeftBehindUnderItsNumber) {
    struct Case {
        const char* name;
        const char* keeper;
        const char* colleague;
        bool favourites;
        bool attribute;   // the colleague's attribute is new
    } const cases[] = {
        {"a group's state",
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (31, 'Group', 1);"
         "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (55, 1, 'Group', 31), (56, 31, 'Mine', 0);"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (950, 31, 56), (950, 31, 58);",
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (31, 'Group', 1);"
         "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (55, 1, 'Group', 31), (56, 31, 'Mine', 0),"
         " (58, 31, 'Theirs', 0);"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (900, 31, 58);",
         false, false},
        {"a group's attribute",
         "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (90, 31, 'Mine', 0);"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (950, 31, 90);",
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (31, 'Group', 1);"
         "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (55, 1, 'Group', 31), (56, 31, 'Theirs', 0);"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (900, 31, 56);",
         false, true},
        {"a favourites folder", "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (950, 30, 42);",
         "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (42, 30, 'Theirs', 0);"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (900, 30, 42);",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Dest());
        fs::remove(SourcePath());
        MakeItems(3);
        MakeItems(3, SourcePath());
        tovtest::ExecOnDatabase(Dest(), "INSERT INTO tblITEM (IID, ItemName) VALUES (950, 'Keeper Apple');" +
                                            std::string(c.keeper));
        tovtest::ExecOnDatabase(SourcePath(), "INSERT INTO tblITEM (IID, ItemName) VALUES (900, 'Colleague Herb');" +
                                                  std::string(c.colleague));
        CItemModel source;
        CItemModel dest;
        InitBoth(source, dest);
        ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "\nAttribute states added: ");
        EXPECT_TRUE(CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, true, true, c.favourites,
                                              c.favourites));
        // The items in the colleague's new state (the states of its new attribute).
        const std::string in = "SELECT ifnull(group_concat(i.ItemName), '') FROM tblDESCR AS d JOIN tblITEM AS i ON "
                               "i.IID = d.IID JOIN tblCS AS s ON s.CID = d.CID AND s.CSID = d.CSID WHERE " +
                               std::string(c.attribute ? "s.CID = (SELECT CID FROM tblCS WHERE CharStateName = 'Theirs')"
                                                       : "s.CharStateName = 'Theirs'");
        EXPECT_EQ(Scalar(Dest(), in), "Colleague Herb");
    }
}

// An export takes the items' tree into the new file as it is, every row under
// its own number.
TEST_F(ItemMergeTest, AnExportTakesTheTreeAsItIs) {
    const treecases::TreeCase& c = treecases::Cases().front();
    MakeItems(12);
    tovtest::ExecOnDatabase(Dest(), c.keeper);
    const std::string out = Root() + "/out.mdb";
    MakeItems(0, out, false);
    CItemModel keeper;
    CItemModel exported;
    ASSERT_TRUE(InitQuietly(keeper, Dest()));
    ASSERT_TRUE(InitQuietly(exported, out));
    CItemList items;
    for (const long iid : {950L, 951L, 952L})
        items.AddTail(keeper.FindItem(iid));
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Export of 3 items complete.\nItems added: 3\nUpdated: 0\nErrors: 0");
    EXPECT_TRUE(CItemModel::MergeDatabase(&keeper, &exported, &items, true, true, true, false));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(treecases::TreeRows(out), treecases::TreeRows(Dest()));
    EXPECT_EQ(treecases::AttributeRows(out), treecases::AttributeRows(Dest()));
    for (const char* item : {"Keeper Apple", "Keeper Banana", "Keeper Cherry"})
        EXPECT_EQ(treecases::LinkRows(out, item), treecases::LinkRows(Dest(), item)) << item;
    EXPECT_EQ(Scalar(out, "SELECT group_concat(CID) FROM tblCHAR"), Scalar(Dest(), "SELECT group_concat(CID) FROM tblCHAR"));
    EXPECT_EQ(Scalar(out, "SELECT group_concat(CSID) FROM tblCS"), Scalar(Dest(), "SELECT group_concat(CSID) FROM tblCS"));
}

// --- a merge that dies half-way -------------------------------------------------------

// A merging program killed at some point, as a crash or a power cut ends it: once
// the file is opened again, every item of the destination is whole - all its links
// and fields from the source, or (an item the destination held before) all of its
// own - or absent, and nothing of the items after the kill is there. Each kill
// point is a test of its own: each runs a merging program.
enum class Kill { Never, ItselfAtItem, FromOutsideAfterItem, HalfWayThroughTheLinksOfItem };

struct KillCase {
    const char* name;
    bool update;   // the destination holds every item already, with links of its own
    Kill kill;
    int item;      // a number in the merge's order; an IID for the links
};

// Batches hold 100 items: the kill points lie in the first, on its last item, and
// in the second and third.
const KillCase kKillCases[] = {
    {"AddedDiesAtTheFirstItem", false, Kill::ItselfAtItem, 1},
    {"AddedDiesAtTheHundredthItem", false, Kill::ItselfAtItem, 100},
    {"AddedDiesAtItem170", false, Kill::ItselfAtItem, 170},
    {"UpdatedWithLinksClearedDiesAtItem120", true, Kill::ItselfAtItem, 120},
    {"AddedDiesWithHalfTheLinksOfAnItemWritten", false, Kill::HalfWayThroughTheLinksOfItem, 150},
    {"UpdatedWithLinksClearedDiesWithHalfTheLinksOfAnItemWritten", true, Kill::HalfWayThroughTheLinksOfItem, 150},
    {"AddedKilledAfterItem60", false, Kill::FromOutsideAfterItem, 60},
    {"UpdatedWithLinksClearedKilledAfterItem230", true, Kill::FromOutsideAfterItem, 230},
    {"AddedRunsToItsEnd", false, Kill::Never, 0},
};

class KilledMergeTest : public ItemMergeTest, public ::testing::WithParamInterface<KillCase> {
protected:
    static constexpr int kItems = 240;

    void SetUp() override {
        ItemMergeTest::SetUp();
        MakeItems(kItems, SourcePath());
        // Every source item carries the 20 states of attributes 2, 5 and 9.
        tovtest::ExecOnDatabase(SourcePath(), "DELETE FROM tblDESCR;"
                                              "INSERT INTO tblDESCR (IID, CID, CSID) SELECT i.IID, s.CID, s.CSID "
                                              "FROM tblITEM AS i, tblCS AS s WHERE s.CID IN (2, 5, 9);"
                                              "UPDATE tblITEM SET Notes = 'merged';");
    }

    // Starts the merging program; its standard output is `out`.
    pid_t StartMerge(bool clearLinks, const std::string& kill, FILE*& out) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const std::string clear = clearLinks ? "1" : "0";
        const std::string source = SourcePath();
        const std::string dest = Dest();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(ITEM_MERGE_CHILD, ITEM_MERGE_CHILD, source.c_str(), dest.c_str(), clear.c_str(), kill.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        out = ::fdopen(fds[0], "r");
        return pid;
    }

    // The number of destination items with the source's fields and links; fails
    // the test for an item that is neither that nor, when it was there before, as
    // it was.
    int CountWholeMergedItems(bool heldBefore) {
        EXPECT_EQ(Scalar(Dest(), "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(Scalar(Dest(), "SELECT count(*) FROM tblDESCR WHERE IID NOT IN (SELECT IID FROM tblITEM)"), "0");
        // An updated item keeps its favourites folder: no merge takes that away.
        const std::string merged =
            std::string("SELECT count(*) FROM tblITEM AS i WHERE Notes = 'merged' AND "
                        "(SELECT count(*) FROM tblDESCR AS d WHERE d.IID = i.IID AND d.CID IN (2, 5, 9)) = 20 AND "
                        "NOT EXISTS (SELECT 1 FROM tblDESCR AS d WHERE d.IID = i.IID AND d.CID NOT IN (2, 5, 9, 30)) "
                        "AND (SELECT ifnull(group_concat(CID || '/' || CSID), '') FROM tblDESCR AS d WHERE "
                        "d.IID = i.IID AND d.CID = 30) = '") +
            (heldBefore ? "30/40'" : "'");
        const std::string kept =
            "SELECT count(*) FROM tblITEM AS i WHERE Notes = 'kept' AND "
            "(SELECT group_concat(CID || '/' || CSID) FROM tblDESCR AS d WHERE d.IID = i.IID) = '30/40'";
        const int whole = std::stoi(Scalar(Dest(), merged));
        const int asBefore = heldBefore ? std::stoi(Scalar(Dest(), kept)) : 0;
        EXPECT_EQ(whole + asBefore, std::stoi(Scalar(Dest(), "SELECT count(*) FROM tblITEM")));
        if (heldBefore) {
            EXPECT_EQ(whole + asBefore, kItems);
        }
        return whole;
    }
};

TEST_P(KilledMergeTest, EveryItemIsWholeOrAbsentWhereverTheMergeDies) {
    const KillCase& c = GetParam();
    MakeItems(c.update ? kItems : 0, Dest());
    if (c.update)
        tovtest::ExecOnDatabase(Dest(), "DELETE FROM tblDESCR;"
                                        "INSERT INTO tblDESCR (IID, CID, CSID) SELECT IID, 30, 40 FROM tblITEM;"
                                        "UPDATE tblITEM SET Notes = 'kept';");
    std::string kill = "0";
    if (c.kill == Kill::ItselfAtItem)
        kill = std::to_string(c.item);
    if (c.kill == Kill::HalfWayThroughTheLinksOfItem) {
        // The item's links up to the last meridian go in; the program dies as
        // that one is written.
        tovtest::ExecOnDatabase(Dest(), StrFormat("CREATE TRIGGER fault BEFORE INSERT ON tblDESCR WHEN NEW.IID = "
                                                  "%d AND NEW.CSID = 33 BEGIN SELECT die(); END;",
                                                  c.item));
        kill = "die";
    }
    FILE* out = nullptr;
    const pid_t pid = StartMerge(c.update, kill, out);
    ASSERT_GT(pid, 0);
    ASSERT_NE(out, nullptr);
    int reported = 0;
    char line[64];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        reported = std::atoi(line);
        if (c.kill == Kill::FromOutsideAfterItem && reported == c.item)
            ::kill(pid, SIGKILL);
    }
    std::fclose(out);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.kill == Kill::Never) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(CountWholeMergedItems(c.update), kItems);
        return;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    if (c.kill == Kill::ItselfAtItem) {
        EXPECT_EQ(reported, c.item);
    }
    if (c.kill != Kill::FromOutsideAfterItem) {
        EXPECT_TRUE(fs::exists(Dest() + "-journal")) << "the kill hit a batch that was not committed";
    }
    const int whole = CountWholeMergedItems(c.update);
    if (c.kill == Kill::HalfWayThroughTheLinksOfItem) {
        EXPECT_EQ(Scalar(Dest(), StrFormat("SELECT count(*) FROM tblITEM WHERE IID = %d AND Notes = 'merged'",
                                           c.item)),
                  "0");
    } else if (c.kill == Kill::ItselfAtItem) {
        EXPECT_LT(whole, reported) << "the open batch is gone";
    } else {
        EXPECT_LE(whole, reported);
    }
    if (reported > 100) {
        EXPECT_GE(whole, 1) << "a batch was committed before";
    }
}

INSTANTIATE_TEST_SUITE_P(KillPoints, KilledMergeTest, ::testing::ValuesIn(kKillCases),
                         [](const auto& c) { return std::string(c.param.name); });

// --- the destination file of an export ----------------------------------------------

class NewDatabaseTest : public ItemMergeTest {
protected:
    void SetUp() override {
        ItemMergeTest::SetUp();
        MakeItems(5);
        MakeItems(0, ProgramFile("item_template.mdb"));
        ASSERT_TRUE(InitQuietly(m_current));
    }

    std::string Export(const std::string& name) const { return AppFile("export/" + name); }

    CItemModel m_current;
    CItemModel m_dest;
};

TEST_F(NewDatabaseTest, NewFileFromTheTemplateReplacesWhatWasThereAndOpens) {
    fs::create_directories(AppFile("export"));
    tovtest::WriteFile(Export("new.mdb"), "an old file, not even a database");
    ScriptedPrompter prompts;
    prompts.ExpectSaveFile(Export("new.mdb"));
    EXPECT_TRUE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "Export: \"a/b\\c\" [1];x=y,z"));
    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, tovtest::PromptKind::SaveFile);
    EXPECT_EQ(shown[0].text, "Create destination database:");
    EXPECT_EQ(shown[0].fileName, "Export abc 1xyz");
    EXPECT_EQ(shown[0].initialFolder, AppFile("export"));
    EXPECT_EQ(shown[0].defaultExt, ".mdb");
    EXPECT_EQ(shown[0].filter, "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||");
    EXPECT_TRUE(shown[0].type & OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(shown[0].type & OFN_HIDEREADONLY);

    EXPECT_TRUE(m_dest.IsValid());
    EXPECT_EQ(m_dest.GetItemCount(), 0);
    EXPECT_EQ(m_dest.m_pCharList->GetCount(), itemfixture::kAttributes);
    EXPECT_EQ(tovtest::ReadFile(Export("new.mdb")), "an old file, not even a database") << "until the export ran";

    CItemList nothing;
    prompts.ExpectMessageBox(IDOK, Summary(true, 0, 0, 0, 0));
    EXPECT_TRUE(CItemModel::MergeDatabase(&m_current, &m_dest, &nothing, true, true, true, false));
    EXPECT_TRUE(m_dest.IsValid());
    EXPECT_EQ(m_dest.m_strPath, Export("new.mdb"));
    EXPECT_EQ(Scalar(Export("new.mdb"), "SELECT count(*) FROM tblCHAR"), std::to_string(itemfixture::kAttributes));
    // Only the new file is left in the folder: the work copy was renamed into place.
    EXPECT_EQ(FolderNames(AppFile("export")), std::vector<std::string>{"new.mdb"});
    // The user's alone, as the databases of the data folder are.
    EXPECT_EQ(fs::status(Export("new.mdb")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Whatever was at the chosen path stays there, byte for byte, until an export into
// the new file ran; an export that fails or never runs leaves no work file behind.
TEST_F(NewDatabaseTest, ExportThatFailsOrNeverRunsLeavesTheFileThereAsItWas) {
    struct Case {
        const char* name;
        std::function<void(CItemModel& dest, ScriptedPrompter& prompts)> after;   // after CreateNewDatabase
    } const cases[] = {
        {"the source cannot be read",
         [](CItemModel& dest, ScriptedPrompter& prompts) {
             CItemModel closed;
             prompts.ExpectMessageBox(IDOK, "Source item database error.");
             EXPECT_FALSE(CItemModel::MergeDatabase(&closed, &dest, &closed.m_ItemList, true, true, true, false));
             EXPECT_FALSE(dest.IsOpen());
         }},
        {"the destination is closed before the merge",
         [](CItemModel& dest, ScriptedPrompter&) { dest.CloseDatabase(false); }},
        {"another export is begun over it", [this](CItemModel& dest, ScriptedPrompter& prompts) {
             prompts.ExpectSaveFile(Export("other.mdb"));
             ASSERT_TRUE(CItemModel::CreateNewDatabase(&m_current, &dest, "other"));
         }}};
    fs::create_directories(AppFile("export"));
    const std::string old = tovtest::ReadFile(AppFile("item.mdb"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovtest::WriteFile(Export("old.mdb"), old);
        {
            CItemModel dest;
            ScriptedPrompter prompts;
            prompts.ExpectSaveFile(Export("old.mdb"));
            ASSERT_TRUE(CItemModel::CreateNewDatabase(&m_current, &dest, "old"));
            c.after(dest, prompts);
        }
        EXPECT_EQ(tovtest::ReadFile(Export("old.mdb")), old);
        EXPECT_EQ(FolderNames(AppFile("export")), std::vector<std::string>{"old.mdb"});
    }
}

// Stop ends an export as the user chose it: what was merged stays merged (as in an
// import), so the new file takes the chosen one's place with those items.
TEST_F(NewDatabaseTest, StoppedExportReplacesTheFileWithWhatWasMerged) {
    fs::create_directories(AppFile("export"));
    tovtest::WriteFile(Export("out.mdb"), "old");
    ScriptedPrompter prompts;
    prompts.ExpectSaveFile(Export("out.mdb"));
    ASSERT_TRUE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "out"));
    ProgressRecorder progress;
    progress.stopAtLine1 = 4;   // two empty lines, then items 1 and 2
    prompts.ExpectMessageBox(IDOK, Summary(true, 5, 2, 0, 0));
    EXPECT_TRUE(CItemModel::MergeDatabase(&m_current, &m_dest, &m_current.m_ItemList, true, false, true, false));
    EXPECT_EQ(Scalar(Export("out.mdb"), "SELECT count(*) FROM tblITEM"), "2");
    EXPECT_EQ(m_dest.m_strPath, Export("out.mdb"));
    EXPECT_EQ(m_dest.GetItemCount(), 2);
    EXPECT_EQ(FolderNames(AppFile("export")), std::vector<std::string>{"out.mdb"});
}

TEST_F(NewDatabaseTest, ALinkToTheOpenDatabaseIsRefusedAndTheDatabaseStaysAsItWas) {
    fs::create_directories(AppFile("export"));
    fs::create_symlink(AppFile("item.mdb"), Export("link.mdb"));
    const std::string before = tovtest::ReadFile(AppFile("item.mdb"));
    ScriptedPrompter prompts;
    prompts.ExpectSaveFile(Export("link.mdb")).ExpectMessageBox(IDOK, kSameFile);
    EXPECT_FALSE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "x"));
    EXPECT_EQ(prompts.Shown().at(1).Icon(), static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(tovtest::ReadFile(AppFile("item.mdb")), before);
    EXPECT_TRUE(fs::is_symlink(Export("link.mdb")));
    EXPECT_FALSE(m_dest.IsOpen());
    EXPECT_EQ(m_current.GetItemCount(), 5);
    EXPECT_EQ(Scalar(AppFile("item.mdb"), "SELECT count(*) FROM tblITEM"), "5");
}

TEST_F(NewDatabaseTest, AnyDatabaseThisProgramHoldsOpenIsRefusedUnderAnyName) {
    const std::string other = Root() + "/other.mdb";
    MakeItems(2, other);
    CItemModel elsewhere;
    ASSERT_TRUE(InitQuietly(elsewhere, other));
    fs::create_directories(AppFile("export"));
    const std::string before = tovtest::ReadFile(other);
    for (const std::string& chosen : {AppFile("export/../../other.mdb"), AppFile("./item.mdb")}) {
        ScriptedPrompter prompts;
        prompts.ExpectSaveFile(chosen).ExpectMessageBox(IDOK, kSameFile);
        EXPECT_FALSE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "x")) << chosen;
    }
    // The destination's own open file, too.
    ASSERT_TRUE(InitQuietly(m_dest, other));
    ScriptedPrompter prompts;
    prompts.ExpectSaveFile(other).ExpectMessageBox(IDOK, kSameFile);
    EXPECT_FALSE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "x"));
    EXPECT_EQ(tovtest::ReadFile(other), before);
    EXPECT_TRUE(m_dest.IsOpen());
}

// The new database is renamed over the chosen file at the end: never over a FIFO
// or a device.
TEST_F(NewDatabaseTest, AFifoOrADeviceIsRefusedAsTheDestination) {
    fs::create_directories(AppFile("export"));
    ASSERT_EQ(::mkfifo(Export("pipe.mdb").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Export("zero.mdb"));
    for (const std::string& chosen : {Export("pipe.mdb"), Export("zero.mdb")}) {
        ScriptedPrompter prompts;
        prompts.ExpectSaveFile(chosen).ExpectMessageBox(IDOK, "Failed to create file '" + chosen +
                                                                  "'. (This is not a regular file");
        EXPECT_FALSE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "x")) << chosen;
        EXPECT_FALSE(m_dest.IsOpen());
    }
    EXPECT_TRUE(fs::is_fifo(Export("pipe.mdb")));
    EXPECT_TRUE(fs::is_symlink(Export("zero.mdb")));
    EXPECT_EQ(FolderNames(AppFile("export")), (std::vector<std::string>{"pipe.mdb", "zero.mdb"}));
}

TEST_F(NewDatabaseTest, MissingTemplateOrCancelCreateNothing) {
    {
        ScriptedPrompter prompts;
        prompts.ExpectSaveFile(tovtest::kCancel);
        EXPECT_FALSE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "x"));
    }
    EXPECT_TRUE(fs::is_directory(AppFile("export"))) << "made for the dialog";
    // The user's data folder holds no templates.
    fs::rename(ProgramFile("item_template.mdb"), AppFile("item_template.mdb"));
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    EXPECT_FALSE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "x"));
    EXPECT_EQ(prompts.Shown().at(0).text, "The template database file: " + ProgramFile("item_template.mdb") +
                                              " was not found. Cannot create new database.");
    EXPECT_EQ(prompts.Shown().at(0).Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(CItemModel::CreateNewDatabase(nullptr, &m_dest, "x"));
    EXPECT_TRUE(fs::is_empty(AppFile("export")));
}

// An export that finds the disk full, as its items are written or as the template
// is copied, is one box that says so and that nothing of it is left, and the file
// of the chosen name stays as it was.
TEST_F(NewDatabaseTest, AnExportThatFindsTheDiskFullIsOneBoxThatSaysSo) {
    constexpr const char* kExportDiskFull =
        "The disk is full: the export was not made, and nothing of it was left on the disk; a file of the name "
        "chosen is as it was. Make room on the disk, then try again.";
    fs::create_directories(AppFile("export"));
    tovtest::WriteFile(Export("out.mdb"), "old");
    // Items of a few pages each: the new file fills after some of them.
    ASSERT_EQ(m_current.ExecuteSQL("UPDATE tblITEM SET Notes = replace(hex(zeroblob(3000)), '0', 'n');", false), S_OK);
    ASSERT_EQ(m_current.LoadItems(false), S_OK);
    {
        ScriptedPrompter prompts;
        prompts.ExpectSaveFile(Export("out.mdb"));
        ASSERT_TRUE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "out"));
        ASSERT_EQ(m_dest.ExecuteSQL(StrFormat("PRAGMA max_page_count = %d;",
                                              std::stoi(Scalar(m_dest.m_strPath, "PRAGMA page_count")) + 3),
                                    false),
                  S_OK);
        prompts.ExpectMessageBox(IDOK, kExportDiskFull);
        EXPECT_FALSE(CItemModel::MergeDatabase(&m_current, &m_dest, &m_current.m_ItemList, true, true, true, false));
        EXPECT_EQ(prompts.Shown().size(), 2u) << prompts.Shown().back().text;
        EXPECT_EQ(prompts.Shown().back().Icon(), static_cast<UINT>(MB_ICONERROR));
    }
    EXPECT_EQ(tovtest::ReadFile(Export("out.mdb")), "old");
    EXPECT_EQ(FolderNames(AppFile("export")), std::vector<std::string>{"out.mdb"});

    // No room for the template's copy: the file system takes no file beyond a few
    // KiB from this process.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool created = true;
    std::vector<tovtest::ShownPrompt> shown;
    {
        ScriptedPrompter prompts;
        prompts.ExpectSaveFile(Export("out.mdb")).ExpectMessageBox(IDOK, kExportDiskFull);
        created = CItemModel::CreateNewDatabase(&m_current, &m_dest, "out");
        shown = prompts.Shown();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(created);
    ASSERT_EQ(shown.size(), 2u) << shown.back().text;
    EXPECT_EQ(shown[1].Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(tovtest::ReadFile(Export("out.mdb")), "old");
    EXPECT_EQ(FolderNames(AppFile("export")), std::vector<std::string>{"out.mdb"});
}

TEST_F(NewDatabaseTest, ExportRunsIntoTheNewFile) {
    ScriptedPrompter prompts;
    prompts.ExpectSaveFile(Export("out.mdb"));
    ASSERT_TRUE(CItemModel::CreateNewDatabase(&m_current, &m_dest, "out"));
    prompts.ExpectMessageBox(IDOK, Summary(true, 5, 5, 0, 0));
    EXPECT_TRUE(CItemModel::MergeDatabase(&m_current, &m_dest, &m_current.m_ItemList, true, true, true, false));
    EXPECT_EQ(Scalar(Export("out.mdb"), "SELECT count(*) FROM tblITEM"), "5");
    EXPECT_EQ(Links(Export("out.mdb"), 5), Links(AppFile("item.mdb"), 5));
}

}  // namespace

