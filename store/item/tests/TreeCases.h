// The attribute tree cases every import road is tried with: a keeper's item file
// and a colleague's, both grown from the fixture's, each with attributes, states
// and links of its own. Two practices number their new rows from the same place,
// so their rows meet under the same numbers (a colleague's group, its states and
// the states leading to them, a state leading to a chain of the keeper's
// attributes, a state of a shared attribute), or the same rows meet under other
// numbers. Afterwards every row and link of the keeper's is as it was (also the
// links of items both files hold to states the colleague's lacks, which the
// clearing of an updated item's links leaves alone), and the
// colleague's rows and links are where the road puts them: beside the keeper's
// under numbers of their own when the road takes the tree, nowhere when it does
// not, and on the keeper's own rows where they are the same by name.
#pragma once

#include "platform/base/Strings.h"
#include "store/item/tests/MergeCases.h"
#include "testing/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace treecases {

// What the road does with the colleague's tree: takes it (Tovcatalog's Import
// Items with the tree option, the main program's), takes none of it (Tovcatalog's
// without), or takes the folders alone (Import Favorites).
enum class Road { Tree, ItemsOnly, Favourites };

struct Expected {
    const char* tree;         // TreeRows: every state beyond the fixture's
    const char* attributes;   // AttributeRows: every attribute beyond the fixture's
    std::vector<std::pair<const char*, const char*>> links;   // item name ({nK}: fixture item K) -> LinkRows
    const char* summary;      // in the import's summary
};

struct TreeCase {
    const char* name;
    const char* keeper;      // on the keeper's file
    const char* colleague;   // on the colleague's
    std::vector<std::string> changed;   // KeeperRows keys a road that takes the tree changes (Tree shows how)
    Expected tree;
    Expected itemsOnly;
    Expected favourites;
    const Expected& For(Road road) const {
        return road == Road::Tree ? tree : road == Road::ItemsOnly ? itemsOnly : favourites;
    }
};

inline constexpr const char* kAttributeColumns =
    "INSERT INTO tblCHAR (CID, CharName, Notes, Required, DeltaType, MultistateType, Availability, Reliability, "
    "Tolerance, TolerancePercent, StatesUsed, ParentChar) VALUES ";
inline constexpr const char* kStateColumns =
    "INSERT INTO tblCS (CSID, CID, CharStateName, Notes, Implicit, LinkChar, MinValue, MaxValue) VALUES ";

inline std::string Sql(const std::string& attributes, const std::string& states, const std::string& items,
                       const std::string& links) {
    return kAttributeColumns + attributes + ";" + kStateColumns + states + ";" +
           (items.empty() ? "" : "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES " + items + ";") +
           "INSERT INTO tblDESCR (IID, CID, CSID) VALUES " + links + ";";
}

inline const std::vector<TreeCase>& Cases() {
    static const std::string keeperGroup =
        Sql("(31, 'Keeper Group', 'the keeper''s', 0, 'UM', 0, 5, 5, 0, 0, 2, 1),"
            "(32, 'Keeper Level 2', NULL, 0, 'UM', 0, 5, 5, 0, 0, 1, 1),"
            "(33, 'Keeper Level 3', NULL, 0, 'UM', 0, 5, 5, 0, 0, 1, 1)",
            "(55, 1, 'Keeper Group', 'kept', 0, 31, 0, 0), (56, 31, 'Keeper State 1', NULL, 0, 0, 0, 0),"
            "(57, 31, 'Keeper State 2', 'to the chain', 0, 32, 0, 0), (58, 32, 'Keeper Deeper', NULL, 0, 33, 0, 0),"
            "(59, 33, 'Keeper Leaf', NULL, 0, 0, 0, 0), (60, 9, 'Extra Point', 'the keeper''s', -1, 0, 1, 2)",
            "(950, 'Keeper Apple', 5), (951, 'Keeper Banana', 5), (952, 'Keeper Cherry', 5)",
            "(1, 31, 56), (2, 31, 56), (3, 31, 56), (950, 31, 56), (951, 31, 56), (951, 33, 59), (952, 9, 60)");
    static const std::string colleagueGroup =
        Sql("(31, 'Colleague Group', 'theirs', 0, 'UM', 0, 5, 5, 0, 0, 2, 1)",
            "(55, 1, 'Colleague Group', 'theirs', 0, 31, 0, 0), (56, 31, 'Colleague State A', 'a', 0, 0, 0, 0),"
            "(57, 31, 'Colleague State B', 'b', 0, 0, 0, 0), (60, 9, 'Their Point', NULL, 0, 0, 0, 0)",
            "(900, 'Colleague Herb', 5)", "(900, 31, 56), (4, 31, 57), (6, 9, 60)");
    static const std::string keeperShared =
        Sql("(31, 'Shared Group', NULL, 0, 'UM', 0, 5, 5, 0, 0, 2, 1)",
            "(55, 1, 'Shared Group', NULL, 0, 31, 0, 0), (56, 31, 'Shared A', NULL, 0, 0, 0, 0),"
            "(57, 31, 'Shared B', NULL, 0, 0, 0, 0)",
            "(950, 'Keeper Apple', 5)", "(950, 31, 56)");
    static const std::string colleagueShared =
        Sql("(35, 'Shared Group', NULL, 0, 'UM', 0, 5, 5, 0, 0, 2, 1),"
            "(36, 'Shared Detail', NULL, 0, 'UM', 0, 5, 5, 0, 0, 1, 35)",
            "(70, 1, 'SHARED GROUP', NULL, 0, 35, 0, 0), (71, 35, 'shared a', NULL, 0, 0, 0, 0),"
            "(72, 35, 'Shared B', NULL, 0, 36, 0, 0), (73, 36, 'Detail 1', NULL, 0, 0, 0, 0)",
            "(900, 'Colleague Herb', 5)", "(900, 35, 71), (900, 36, 73), (4, 35, 72)");
    constexpr const char* keeperTree =
        "Categories/Keeper Group>Keeper Group; Keeper Group/Keeper State 1>; Keeper Group/Keeper State 2>Keeper "
        "Level 2; Keeper Level 2/Keeper Deeper>Keeper Level 3; Keeper Level 3/Keeper Leaf>; Meridian/Extra Point>";
    constexpr const char* keeperAttributes =
        "Keeper Group<Categories; Keeper Level 2<Categories; Keeper Level 3<Categories";
    const std::vector<std::pair<const char*, const char*>> keeperLinks = {
        {"{n1}", "Keeper Group/Keeper State 1"},
        {"{n2}", "Keeper Group/Keeper State 1"},
        {"{n3}", "Keeper Group/Keeper State 1"},
        {"Keeper Apple", "Keeper Group/Keeper State 1"},
        {"Keeper Banana", "Keeper Group/Keeper State 1, Keeper Level 3/Keeper Leaf"},
        {"Keeper Cherry", "Meridian/Extra Point"}};
    const auto with = [](std::vector<std::pair<const char*, const char*>> links,
                         std::vector<std::pair<const char*, const char*>> more) {
        links.insert(links.end(), more.begin(), more.end());
        return links;
    };
    static const std::vector<TreeCase> cases = {
        {"the same numbers on other rows", keeperGroup.c_str(), colleagueGroup.c_str(), {},
         {"Categories/Colleague Group>Colleague Group; Categories/Keeper Group>Keeper Group; Colleague "
          "Group/Colleague State A>; Colleague Group/Colleague State B>; Keeper Group/Keeper State 1>; Keeper "
          "Group/Keeper State 2>Keeper Level 2; Keeper Level 2/Keeper Deeper>Keeper Level 3; Keeper Level "
          "3/Keeper Leaf>; Meridian/Extra Point>; Meridian/Their Point>",
          "Colleague Group<Categories; Keeper Group<Categories; Keeper Level 2<Categories; Keeper Level "
          "3<Categories",
          with(keeperLinks, {{"Colleague Herb", "Colleague Group/Colleague State A"},
                             {"{n4}", "Colleague Group/Colleague State B"},
                             {"{n6}", "Meridian/Their Point"}}),
          "\nAttributes added: 1\nAttribute states added: 4\nMatched by name: 7 attributes, 29 attribute states"},
         {keeperTree, keeperAttributes,
          with(keeperLinks, {{"Colleague Herb", ""}, {"{n4}", ""}, {"{n6}", ""}}),
          "\nLinks not imported (their attribute state is not in the database): 3"},
         {keeperTree, keeperAttributes,
          with(keeperLinks, {{"Colleague Herb", ""}, {"{n4}", ""}, {"{n6}", ""}}),
          "\nLinks not imported (their attribute state is not in the database): 1"}},
        {"the same rows under other numbers", keeperShared.c_str(), colleagueShared.c_str(), {"S57"},
         {"Categories/Shared Group>Shared Group; Shared Detail/Detail 1>; Shared Group/Shared A>; Shared "
          "Group/Shared B>Shared Detail",
          "Shared Detail<Shared Group; Shared Group<Categories",
          {{"Keeper Apple", "Shared Group/Shared A"},
           {"Colleague Herb", "Shared Detail/Detail 1, Shared Group/Shared A"},
           {"{n4}", "Shared Group/Shared B"}},
          "\nAttributes added: 1\nAttribute states added: 1\nMatched by name: 8 attributes, 32 attribute states"},
         {"Categories/Shared Group>Shared Group; Shared Group/Shared A>; Shared Group/Shared B>",
          "Shared Group<Categories",
          {{"Keeper Apple", "Shared Group/Shared A"},
           {"Colleague Herb", "Shared Group/Shared A"},
           {"{n4}", "Shared Group/Shared B"}},
          "\nLinks not imported (their attribute state is not in the database): 1"},
         {"Categories/Shared Group>Shared Group; Shared Group/Shared A>; Shared Group/Shared B>",
          "Shared Group<Categories",
          {{"Keeper Apple", "Shared Group/Shared A"}, {"Colleague Herb", "Shared Group/Shared A"}, {"{n4}", ""}},
          "\nLinks not imported (their attribute state is not in the database): 1"}},
    };
    return cases;
}

// The states beyond the fixture's (whose CSIDs end at 41), each as "Attribute/
// State>the attribute it leads to", in order.
inline std::string TreeRows(const std::string& path) {
    return tovtest::QueryScalar(
        path, "SELECT group_concat(row, '; ') FROM (SELECT a.CharName || '/' || s.CharStateName || '>' || "
              "ifnull(t.CharName, '') AS row FROM tblCS AS s JOIN tblCHAR AS a ON a.CID = s.CID LEFT JOIN tblCHAR "
              "AS t ON t.CID = s.LinkChar WHERE s.CSID > 41 ORDER BY row)");
}

// The attributes beyond the fixture's (whose CIDs end at 30), each as
// "Name<its parent", in order.
inline std::string AttributeRows(const std::string& path) {
    return tovtest::QueryScalar(
        path, "SELECT group_concat(row, '; ') FROM (SELECT a.CharName || '<' || ifnull(p.CharName, '') AS row "
              "FROM tblCHAR AS a LEFT JOIN tblCHAR AS p ON p.CID = a.ParentChar WHERE a.CID > 30 ORDER BY row)");
}

// An item's links to states beyond the fixture's, as "Attribute/State", in order.
inline std::string LinkRows(const std::string& path, const std::string& item) {
    return tovtest::QueryScalar(
        path, "SELECT ifnull(group_concat(row, ', '), '') FROM (SELECT a.CharName || '/' || s.CharStateName AS "
              "row FROM tblDESCR AS d JOIN tblITEM AS i ON i.IID = d.IID JOIN tblCS AS s ON s.CSID = d.CSID AND "
              "s.CID = d.CID JOIN tblCHAR AS a ON a.CID = d.CID WHERE trim(i.ItemName) = '" +
                  item + "' AND d.CSID > 41 ORDER BY row)");
}

// The keeper's rows beyond the fixture's, every column, by key ("C" CID, "S"
// CSID, "L" IID/CID/CSID of the links to those states and of the keeper's own
// items, IIDs from 950).
inline std::map<std::string, std::string> KeeperRows(const std::string& path) {
    const std::string rows = tovtest::QueryScalar(
        path, "SELECT group_concat(row, char(10)) FROM ("
              "SELECT 'C' || CID || '=' || quote(CharName) || quote(Notes) || quote(ParentChar) || quote(Required) "
              "|| quote(StatesUsed) AS row FROM tblCHAR WHERE CID > 30 UNION ALL "
              "SELECT 'S' || CSID || '=' || CID || quote(CharStateName) || quote(Notes) || quote(Implicit) || "
              "quote(LinkChar) || quote(MinValue) || quote(MaxValue) FROM tblCS WHERE CSID > 41 UNION ALL "
              "SELECT 'L' || IID || '/' || CID || '/' || CSID || '=' FROM tblDESCR WHERE IID >= 950 OR CSID > 41)");
    std::map<std::string, std::string> keyed;
    for (std::size_t at = 0; at < rows.size();) {
        std::size_t end = rows.find('\n', at);
        if (end == std::string::npos)
            end = rows.size();
        const std::string row = rows.substr(at, end - at);
        keyed[row.substr(0, row.find('='))] = row;
        at = end + 1;
    }
    return keyed;
}

// The keeper's file after a case on a road: each row of the keeper's as it was
// (but those the case changes, on a road that takes the tree), the tree, the
// attributes and the links as the road puts them, and no link without its state.
inline void CheckKeeper(const std::string& path, const std::map<std::string, std::string>& before, const TreeCase& c,
                        Road road) {
    const std::map<std::string, std::string> after = KeeperRows(path);
    for (const auto& [key, row] : before) {
        if (road == Road::Tree && std::find(c.changed.begin(), c.changed.end(), key) != c.changed.end())
            continue;
        const auto found = after.find(key);
        EXPECT_TRUE(found != after.end() && found->second == row)
            << "the keeper's " << row << " is now " << (found != after.end() ? found->second : "gone");
    }
    const Expected& expected = c.For(road);
    EXPECT_EQ(TreeRows(path), expected.tree);
    EXPECT_EQ(AttributeRows(path), expected.attributes);
    for (const auto& [item, links] : expected.links)
        EXPECT_EQ(LinkRows(path, mergecases::Expand(item)), links) << item;
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT count(*) FROM tblITEM WHERE ItemName = 'Colleague Herb'"), "1");
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT count(*) FROM tblCHAR WHERE ifnull(ParentChar, 0) = 0"), "1")
        << "one top";
    EXPECT_EQ(tovtest::ItemRowsWithoutParent(path), "");
}

}  // namespace treecases
