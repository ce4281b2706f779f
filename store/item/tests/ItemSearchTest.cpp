// The item search: conditions, their order, the statement built from them, and
// what the statement finds in a fixture database.
#include "store/item/tests/ItemTestSupport.h"

#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/Session.h"
#include "platform/data/TextFold.h"

#include <algorithm>
#include <utility>

namespace {

using itemtest::ItemStoreTest;
using tovtest::ScriptedPrompter;

// The full statement for one UM condition on CID 12 and CSID 340: tblDESCR joined to tblITEM,
// distinct items, ordered by name under the NOCASEU collation.
constexpr const char* kOneCondition =
    "SELECT DISTINCT tblITEM.IID,ItemName FROM (tblDESCR INNER JOIN tblITEM ON tblDESCR.IID=tblITEM.IID) "
    "WHERE((tblDESCR.CID=12)AND(tblDESCR.CSID=340)) ORDER BY ItemName COLLATE NOCASEU;";
// Each further condition adds a tblDESCR alias joined on IID, and its term is joined to the others
// with " AND ".
constexpr const char* kTwoConditions =
    "SELECT DISTINCT tblITEM.IID,ItemName FROM ((tblDESCR INNER JOIN tblDESCR AS tblDESCR_1 ON "
    "tblDESCR.IID=tblDESCR_1.IID) INNER JOIN tblITEM ON tblDESCR.IID=tblITEM.IID) "
    "WHERE((tblDESCR.CID=12)AND(tblDESCR.CSID=340) AND (tblDESCR_1.CID=9)AND(tblDESCR_1.CSID=77)) "
    "ORDER BY ItemName COLLATE NOCASEU;";

// Opens the protected helpers and records every re-run of the search.
class SearchDatabase : public CItemDatabase {
public:
    using CItemDatabase::AutoAlias;
    using CItemDatabase::FieldName_Split;

    // Every statement handed to LoadSqlItems, in order.
    std::vector<std::string> reloads;

protected:
    // Records the re-run instead of running it; a search re-run is expected to pass no node.
    HRESULT LoadSqlItems(const std::string& sql, CAttributeTreeNode* node) override {
        EXPECT_EQ(node, nullptr);
        reloads.push_back(sql);
        return 0;
    }
};

struct Seen {
    int key;   // the caller's value, which the tests set to the key
    long cid;
    long csid;
};

// Callback for EnumIdentMap: context is the vector of Seen, and each condition passed in adds its
// value and pair.
void Collect(void* context, CIdentCond* condition) {
    static_cast<std::vector<Seen>*>(context)->push_back({condition->m_nValue, condition->m_CID, condition->m_CSID});
}

// Conditions in the order EnumIdentMap hands them out.
std::vector<Seen> Enumerate(const CItemDatabase& db) {
    std::vector<Seen> seen;
    db.EnumIdentMap(&seen, &Collect);
    return seen;
}

std::vector<int> Keys(const std::vector<Seen>& seen) {
    std::vector<int> keys;
    for (const Seen& s : seen)
        keys.push_back(s.key);
    return keys;
}

// The IIDs a statement finds, in its order.
std::vector<long> RunSearch(const std::string& path, const std::string& sql) {
    CDataSource source;
    CSession session;
    CCommand command;
    std::vector<long> iids;
    EXPECT_EQ(source.OpenFromFile(path), S_OK);
    EXPECT_EQ(session.Open(source), S_OK);
    EXPECT_EQ(command.Open(session, sql), S_OK) << sql;
    // Rows are read until MoveNext stops returning S_OK; column 1 is the statement's first column,
    // tblITEM.IID.
    for (HRESULT hr = command.MoveFirst(); hr == S_OK; hr = command.MoveNext()) {
        std::int32_t iid = 0;
        EXPECT_EQ(command.GetInt32(1, iid), DBSTATUS_S_OK);
        iids.push_back(iid);
    }
    // The statement yields exactly two columns, IID and ItemName.
    EXPECT_EQ(command.GetColumnCount(), 2u);
    return iids;
}

// Fixture items carry meridian state 20 + n % 14 and substance state 11 + n % 3.
std::vector<long> FixtureItemsWhere(int items, bool (*wanted)(int n)) {
    std::vector<long> iids;
    // Item numbers start at 1, and the sort mirrors ORDER BY ItemName with a trimmed, case-blind
    // comparison.
    for (int n = 1; n <= items; ++n)
        if (wanted(n))
            iids.push_back(n);
    std::sort(iids.begin(), iids.end(), [](long a, long b) {
        return CompareTextNoCase(Trim(itemfixture::GeneratedItemName(static_cast<int>(a))),
                                 Trim(itemfixture::GeneratedItemName(static_cast<int>(b)))) < 0;
    });
    return iids;
}

class ItemSearchTest : public ItemStoreTest {};

TEST_F(ItemSearchTest, StatementsOfOneAndTwoConditionsReadExactly) {
    SearchDatabase db;
    // A database without conditions builds an empty statement.
    EXPECT_EQ(db.GetSQLStatement(), "");
    // AddCondition returns the key it stored the condition under.
    EXPECT_EQ(db.AddCondition(0, 12, "UM", 340, "Liver", 1), 0);
    EXPECT_EQ(db.GetSQLStatement(), kOneCondition);
    // Key 16 lies in the second bucket, so it comes out after key 0.
    EXPECT_EQ(db.AddCondition(16, 9, "UM", 77, "", 0), 16);
    EXPECT_EQ(db.GetNumIdentConditions(), 2);
    EXPECT_EQ(db.GetSQLStatement(), kTwoConditions);
    // Building it twice gives the same text: nothing is left over from the last one.
    EXPECT_EQ(db.GetSQLStatement(), kTwoConditions);
    // Adding conditions records nothing; only drops and clears re-run the search, as later tests
    // show.
    EXPECT_TRUE(db.reloads.empty()) << "adding conditions does not re-run the search";
}

// The cases show the rule: buckets are visited in ascending index, and within a bucket the newest
// key comes first.
TEST_F(ItemSearchTest, ConditionsComeOutInTheMapsBucketOrder) {
    struct Case {
        std::vector<int> added;
        std::vector<int> enumerated;
    } const cases[] = {
        {{0, 1, 2}, {2, 1, 0}},
        {{16, 0, 1}, {1, 0, 16}},          // 16 lies in bucket 1
        {{272, 3, 40}, {3, 272, 40}},      // 272 >> 4 = 17 shares bucket 0; 40 >> 4 = 2
        {{-1, 5}, {5, -1}},                // -1 counts as 0xFFFFFFFF: bucket 268435455 % 17 = 11
    };
    for (const Case& c : cases) {
        SearchDatabase db;
        for (int key : c.added)
            db.AddCondition(key, 100 + key, "UM", 200 + key, "", key);
        EXPECT_EQ(Keys(Enumerate(db)), c.enumerated);
    }

    // Keys 0, 1, 2: key 2 takes tblDESCR, key 1 tblDESCR_1, key 0 tblDESCR_2.
    SearchDatabase db;
    for (int key : {0, 1, 2})
        db.AddCondition(key, 100 + key, "UM", 200 + key, "", key);
    const std::string sql = db.GetSQLStatement();
    // Aliases follow enumeration order: the first condition handed out uses tblDESCR, the next
    // tblDESCR_1, and so on.
    EXPECT_NE(sql.find("WHERE((tblDESCR.CID=102)AND(tblDESCR.CSID=202) AND (tblDESCR_1.CID=101)AND"
                       "(tblDESCR_1.CSID=201) AND (tblDESCR_2.CID=100)AND(tblDESCR_2.CSID=200))"),
              std::string::npos)
        << sql;
    // Every extra alias joins tblDESCR on IID, nesting one more pair of parentheses per join.
    EXPECT_NE(sql.find("FROM (((tblDESCR INNER JOIN tblDESCR AS tblDESCR_1 ON tblDESCR.IID=tblDESCR_1.IID) "
                       "INNER JOIN tblDESCR AS tblDESCR_2 ON tblDESCR.IID=tblDESCR_2.IID) "
                       "INNER JOIN tblITEM ON tblDESCR.IID=tblITEM.IID)"),
              std::string::npos)
        << sql;
}

TEST_F(ItemSearchTest, ReplacingAConditionKeepsItsPlace) {
    SearchDatabase db;
    db.AddCondition(0, 9, "UM", 20, "Lung", 0);
    db.AddCondition(1, 5, "UM", 11, "Herbal", 1);
    // Re-adding key 0 replaces the condition in place; had it been inserted again, it would be the
    // newest in bucket 0 and come first.
    db.AddCondition(0, 9, "UM", 21, "Large Intestine", 0);
    const std::vector<Seen> seen = Enumerate(db);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].key, 1);
    EXPECT_EQ(seen[1].key, 0);
    // The slot now holds the replacement's CSID 21.
    EXPECT_EQ(seen[1].csid, 21);
}

TEST_F(ItemSearchTest, ConditionsOfOtherTypesJoinButAddNoTermAndNoStraySeparator) {
    MakeItems(3);
    struct Case {
        std::vector<const char*> types;   // added under keys 0, 1, ...: enumerated last key first
        const char* where;                // the statement's WHERE part, "" for none
    } const cases[] = {
        {{"OR", "UM"}, " WHERE((tblDESCR.CID=1)AND(tblDESCR.CSID=11))"},
        {{"UM", "OR"}, " WHERE((tblDESCR_1.CID=0)AND(tblDESCR_1.CSID=10))"},
        {{"UM", "OR", "M"},
         " WHERE((tblDESCR.CID=2)AND(tblDESCR.CSID=12) AND (tblDESCR_2.CID=0)AND(tblDESCR_2.CSID=10))"},
        {{"OR"}, ""},
        {{"", "XM "}, ""},
    };
    // Only "UM" and "M" add a term, but "OR" still takes an alias, as the shifted alias numbers in
    // the cases show.
    for (const Case& c : cases) {
        SearchDatabase db;
        for (std::size_t i = 0; i < c.types.size(); ++i)
            db.AddCondition(static_cast<int>(i), static_cast<long>(i), c.types[i], static_cast<long>(10 + i), "", 0);
        const std::string sql = db.GetSQLStatement();
        // The WHERE part starts after the ')' that closes the FROM clause, found after the last
        // tblITEM.IID, and ends before the fixed ORDER BY suffix.
        const std::size_t from = sql.find(')', sql.rfind("tblITEM.IID")) + 1;
        const std::size_t order = std::string(" ORDER BY ItemName COLLATE NOCASEU;").size();
        EXPECT_EQ(sql.substr(from, sql.size() - from - order), c.where) << sql;
        // No empty term is left between two separators.
        EXPECT_EQ(sql.find("AND  AND"), std::string::npos);
        RunSearch(AppFile("item.mdb"), sql);   // SQLite takes it
    }
}

TEST_F(ItemSearchTest, NameHelpersSplitAtTheFirstDotAndNumberPlainNames) {
    struct Split {
        const char* name;
        const char* table;
        const char* field;
    } const splits[] = {
        {" tblDESCR.CID ", "tblDESCR", ".CID"},
        {"tblDESCR", "", "tblDESCR"},
        {".CID", "", ".CID"},
        {"a.b.c", "a", ".b.c"},
        {"", "", ""},
    };
    // FieldName_Split trims the name, splits it at the first dot and keeps the dot on the field;
    // with no dot the table comes back empty.
    for (const Split& s : splits) {
        std::string table = "x";
        std::string field = "x";
        // Both outputs are overwritten, so the preset "x" never survives.
        SearchDatabase::FieldName_Split(s.name, table, field);
        EXPECT_EQ(table, s.table) << s.name;
        EXPECT_EQ(field, s.field) << s.name;
    }
    struct Alias {
        const char* name;
        int n;
        const char* alias;
    } const aliases[] = {
        {"tblDESCR", 2, "tblDESCR_2"}, {"tblDESCR", 0, "tblDESCR"}, {"tblDESCR", -1, "tblDESCR"},
        {"", 3, ""},                   {"t.f", 1, "t.f"},
    };
    // AutoAlias appends _n only for a positive n on a name without a dot; an empty name stays
    // empty.
    for (const Alias& a : aliases)
        EXPECT_EQ(SearchDatabase::AutoAlias(a.name, a.n), a.alias) << a.name << " " << a.n;
}

TEST_F(ItemSearchTest, SearchFindsTheItemsCarryingEveryStateAndReloadsOnDropAndClear) {
    constexpr int kItems = 100;
    MakeItems(kItems);
    SearchDatabase db;
    ASSERT_EQ(OpenQuietly(db), S_OK);

    db.AddCondition(0, itemfixture::kMeridianCID, "UM", itemfixture::kFirstMeridianCSID, "Lung", 0);
    db.AddCondition(1, 5, "UM", 11, "Herbal", 0);
    // The lambda keeps items with n divisible by both 14 and 3, which among 100 items gives 42 and
    // 84.
    const auto both = FixtureItemsWhere(kItems, [](int n) { return n % 14 == 0 && n % 3 == 0; });
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(RunSearch(AppFile("item.mdb"), db.GetSQLStatement()), both);

    // Two states of one attribute: no item carries both meridians.
    db.AddCondition(2, itemfixture::kMeridianCID, "UM", itemfixture::kFirstMeridianCSID + 1, "", 0);
    // Each alias matches a row of the same item, and no fixture item carries two meridian states.
    EXPECT_TRUE(RunSearch(AppFile("item.mdb"), db.GetSQLStatement()).empty());

    EXPECT_TRUE(db.DropCondition(2));
    EXPECT_FALSE(db.DropCondition(2)) << "nothing under that key any more";
    EXPECT_TRUE(db.DropCondition(1));
    // Every drop re-runs the search, including the failed one, which gives three statements.
    ASSERT_EQ(db.reloads.size(), 3u);
    // After key 2 goes, the search is back to Lung and Herbal.
    EXPECT_EQ(RunSearch(AppFile("item.mdb"), db.reloads[0]), both);
    EXPECT_EQ(db.reloads[1], db.reloads[0]) << "a failed drop still re-runs the search";
    // After key 1 goes, only the Lung condition remains.
    EXPECT_EQ(RunSearch(AppFile("item.mdb"), db.reloads[2]),
              FixtureItemsWhere(kItems, [](int n) { return n % 14 == 0; }));

    db.ClearAllCond();
    EXPECT_EQ(db.GetNumIdentConditions(), 0);
    ASSERT_EQ(db.reloads.size(), 4u);
    // With no conditions left, the re-run gets the empty statement.
    EXPECT_EQ(db.reloads[3], "");

    // Conditions belong to the object, not to the file.
    db.AddCondition(5, 5, "UM", 12, "", 0);
    db.CloseDatabase(false);
    ASSERT_EQ(OpenQuietly(db), S_OK);
    // The condition added before closing is still there after reopening.
    EXPECT_EQ(db.GetNumIdentConditions(), 1);
}

TEST_F(ItemSearchTest, ItemsFoundComeInTheProgramsNameOrderBeyondAscii) {
    MakeItems(0);
    // IID: name; found in the order letters first, accents and letter case aside.
    Exec("INSERT INTO tblITEM (IID, ItemName) VALUES (1, 'Özil'), (2, 'zimmer'), (3, 'Ärger'), (4, 'Ofen'),"
         " (5, 'arger');"
         "INSERT INTO tblDESCR (IID, CID, CSID) SELECT IID, 9, 20 FROM tblITEM;");
    SearchDatabase db;
    db.AddCondition(0, itemfixture::kMeridianCID, "UM", itemfixture::kFirstMeridianCSID, "Lung", 0);
    // NOCASEU folds case and accents, so arger and Ärger come first, Ofen before Özil and zimmer
    // last, where plain UTF-8 byte order would put the accented names after zimmer.
    EXPECT_EQ(RunSearch(AppFile("item.mdb"), db.GetSQLStatement()), (std::vector<long>{5, 3, 4, 1, 2}));
}

TEST_F(ItemSearchTest, NodeConditionsReadTheStateRowOnce) {
    MakeItems(0);
    SearchDatabase db;
    ASSERT_TRUE(SUCCEEDED(OpenQuietly(db)));
    CAttributeTreeNode node;
    node.m_nNodeId = 7;
    node.m_CID = itemfixture::kMeridianCID;
    node.m_CSID = 22;
    node.m_strText = "Stomach";
    // Adding a node's condition reads its state row and holds type UM, the state name, no second
    // text and value 0.
    EXPECT_TRUE(db.AddConditionNode(&node));
    std::vector<CIdentCond> held;
    db.EnumIdentMap(&held, [](void* context, CIdentCond* c) { static_cast<std::vector<CIdentCond>*>(context)->push_back(*c); });
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].m_CID, itemfixture::kMeridianCID);
    EXPECT_EQ(held[0].m_CSID, 22);
    EXPECT_EQ(held[0].m_TypeCode, "UM");
    EXPECT_EQ(held[0].m_StateName, "Stomach");
    EXPECT_EQ(held[0].m_SecondText, "");
    EXPECT_EQ(held[0].m_nValue, 0);

    // Present already: kept as it is, in its place.
    CAttributeTreeNode other;
    other.m_nNodeId = 8;
    other.m_CID = 5;
    other.m_CSID = 99;   // no such state: the condition asks for CSID 0
    // The second node's state is missing, so its condition holds CSID 0 and the add still
    // succeeds.
    EXPECT_TRUE(db.AddConditionNode(&other));
    node.m_CSID = 23;
    // Adding node 7 again keeps the condition already held, still CSID 22 rather than the new 23.
    EXPECT_TRUE(db.AddConditionNode(&node));
    held.clear();
    db.EnumIdentMap(&held, [](void* context, CIdentCond* c) { static_cast<std::vector<CIdentCond>*>(context)->push_back(*c); });
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].m_CSID, 0);
    EXPECT_EQ(held[1].m_CSID, 22);

    struct Case {
        long nodeId;
        long cid;
        bool result;
        int left;
    } const drops[] = {{-3, 5, true, 2}, {8, 0, false, 2}, {8, 5, true, 1}, {8, 5, false, 1}};
    for (const Case& c : drops) {
        CAttributeTreeNode n;
        n.m_nNodeId = c.nodeId;
        n.m_CID = c.cid;
        EXPECT_EQ(db.DropConditionNode(&n), c.result) << c.nodeId;
        EXPECT_EQ(db.GetNumIdentConditions(), c.left) << c.nodeId;
    }
    // Null nodes, and a node without an attribute, are refused.
    EXPECT_FALSE(db.DropConditionNode(nullptr));
    EXPECT_FALSE(db.AddConditionNode(nullptr));
    CAttributeTreeNode root;   // no attribute
    EXPECT_FALSE(db.AddConditionNode(&root));
    EXPECT_TRUE(db.reloads.empty()) << "node conditions never re-run the search";
}

TEST_F(ItemSearchTest, NodeConditionOnAClosedDatabaseShowsTheFailureAndAddsNothing) {
    SearchDatabase db;
    CAttributeTreeNode node;
    node.m_nNodeId = 1;
    node.m_CID = 9;
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    // On a closed database the failure is shown in a message box and false is returned.
    EXPECT_FALSE(db.AddConditionNode(&node));
    EXPECT_EQ(db.GetNumIdentConditions(), 0);
    EXPECT_EQ(prompts.Shown().at(0).caption, "OLE DB Error Message");
}

TEST_F(ItemSearchTest, EnumerationSkipsOtherTypesAndNullArguments) {
    SearchDatabase db;
    db.AddCondition(0, 1, "UM", 2, "", 0);
    db.AddCondition(1, 3, "OR", 4, "", 1);
    db.AddCondition(2, 5, "M", 6, "", 2);
    // UM and M conditions reach the callback; the OR condition is skipped.
    EXPECT_EQ(Keys(Enumerate(db)), (std::vector<int>{2, 0}));
    std::vector<Seen> seen;
    db.EnumIdentMap(&seen, nullptr);
    db.EnumIdentMap(nullptr, &Collect);
    // A null callback or a null context hands nothing out.
    EXPECT_TRUE(seen.empty());

    CIdentCond condition(1, "UM", 2, "x", 3);
    // Clear zeroes the pair and the value and empties the type, after which IsMultistate is false.
    condition.Clear();
    EXPECT_EQ(condition.m_CID, 0);
    EXPECT_EQ(condition.m_TypeCode, "");
    EXPECT_EQ(condition.m_nValue, 0);
    EXPECT_FALSE(condition.IsMultistate());
}

}  // namespace
