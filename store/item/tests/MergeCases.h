// The cases every import road is tried with, and the check of the user's items
// after one: a user's item database (the fixture's items, with a folder of the
// user's own) takes a colleague's file, and afterwards every item of the user is,
// field by field and link by link, what the road promises - as it was, unless the
// case says otherwise.
//
// Two kinds of road: Import Items (the catalogue road) updates the fields of the
// user's item of the same name and replaces its links, folders aside; Import
// Favorites keeps every item the user has and only puts it into the colleague's
// folders, which counts as updating it. Both add what the user lacks and refuse what has no name.
#pragma once

#include "platform/base/Strings.h"
#include "store/item/tests/ItemFixture.h"
#include "testing/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace mergecases {

enum class Road { ImportItems, ImportFavorites };

// The user's own folder 42 holds item 2; the colleague's file has a folder of
// another name under the same number.
inline constexpr const char* kUserSql =
    "INSERT INTO tblCS (CSID, CID, CharStateName, Notes, Implicit, LinkChar, MinValue, MaxValue) "
    "VALUES (42, 30, 'Practice Picks', 'mine', 0, 0, 0, 0);"
    "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (2, 30, 42);";
inline constexpr const char* kColleagueSql =
    "INSERT INTO tblCS (CSID, CID, CharStateName, Notes, Implicit, LinkChar, MinValue, MaxValue) "
    "VALUES (42, 30, 'Colleague Picks', 'theirs', 0, 0, 0, 0);";
inline constexpr const char* kFoldersAfter = "Acute,Colleague Picks,Often used,Practice Picks";
// What the summary of a road that merges the attributes adds: the colleague's
// folder, and what it found in the user's tree (every row of the fixture's on the
// catalogue road, the fixture's two folders on the favourites road).
inline const char* TreeLines(Road road) {
    return road == Road::ImportItems ? "\nAttribute states added: 1\nMatched by name: 7 attributes, 29 attribute states"
                                     : "\nAttribute states added: 1\nMatched by name: 2 attribute states";
}

// One item afterwards: the user's item `iid`, or (iid 0) an item added under a
// new identifier, found by its name. `fields` "Name|Alt|Notes|Relevance|HelpURL|
// AudioRef|References"; null: as the item had them before. `links` in the form
// of Row (folders by name).
struct Expect {
    long iid;
    const char* name;
    const char* fields;
    const char* links;
};

struct MergeCase {
    const char* name;
    const char* source;   // the colleague's items and links; {n5} is the user's item 5's name, {N5} upper case
    std::vector<Expect> importItems;
    std::vector<Expect> favourites;
    const char* itemsSummary;
    const char* favouritesSummary;
};

// {nK} and {NK}: the name of the fixture's item K, as stored and in upper case.
inline std::string Expand(std::string text) {
    for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at)) {
        const std::size_t end = text.find('}', at);
        const bool upper = text[at + 1] == 'N';
        const std::string name = Trim(itemfixture::GeneratedItemName(std::stoi(text.substr(at + 2, end - at - 2))));
        text.replace(at, end - at + 1, upper ? ToUpper(name) : name);
    }
    return text;
}

inline const std::vector<MergeCase>& Cases() {
    static const std::vector<MergeCase> cases = {
        {"a colleague's item on one of the user's identifiers",
         "INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\") VALUES (3, 'Colleague Herb', 'c alt', 'c notes', 2.5, 'c url', 'c.wav', 'c ref');"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 9, 25), (3, 30, 42);",
         {{0, "Colleague Herb", "Colleague Herb|c alt|c notes|2.5|c url|c.wav|c ref", "9/25 30:Colleague Picks"}},
         {{0, "Colleague Herb", "Colleague Herb|c alt|c notes|2.5|c url|c.wav|c ref", "9/25 30:Colleague Picks"}},
         "Import of 1 item complete.\nItems added: 1\nUpdated: 0\nErrors: 0",
         "Import of 1 item complete.\nItems added: 1\nUpdated: 0\nErrors: 0"},
        {"the user's item under another identifier",
         "INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\") VALUES (500, '{n5}', 'their alt', 'their notes', 1.5, 'their url', 'their.wav', "
         "'their ref');"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (500, 9, 30), (500, 30, 41);",
         {{5, nullptr, "{n5}|their alt|their notes|1.5|their url|their.wav|their ref", "9/30 30:Acute 30:Often used"}},
         {{5, nullptr, nullptr, "5/13 9/25 30:Acute 30:Often used"}},
         "Import of 1 item complete.\nItems added: 0\nUpdated: 1\nErrors: 0",
         // Put into the colleague's folder: the one change Import Favorites makes to it.
         "Import of 1 item complete.\nItems added: 0\nUpdated: 1\nErrors: 0"},
        {"the user's item under its identifier, its name in capitals",
         "INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\") VALUES (4, '{N4}', 'alt4', 'notes4', 3.5, 'u4', 'a4.wav', 'r4');"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (4, 9, 33);",
         {{4, nullptr, "{N4}|alt4|notes4|3.5|u4|a4.wav|r4", "9/33"}},
         {{4, nullptr, nullptr, "5/12 9/24"}},
         "Import of 1 item complete.\nItems added: 0\nUpdated: 1\nErrors: 0",
         "Import of 1 item complete.\nItems added: 0\nUpdated: 0\nErrors: 0\nLeft as they were: 1"},
        // The first item takes the user's item 7 by its name; the next, on 7's
        // identifier with another name, is another item; the third, the first's
        // name with a blank after it, finds 7 taken.
        {"two claims on one of the user's items",
         "INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\") VALUES (600, '{N7}', 'by name alt', 'by name', 1.5, '', '', ''),"
         "(7, 'Not Seven', 'ns alt', 'by id', 2.5, '', '', ''), (601, '{n7} ', 'twin alt', 'twin', 3.5, '', '', '');"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (600, 9, 31), (7, 9, 32), (601, 9, 33), (601, 30, 42);",
         {{7, nullptr, "{N7}|by name alt|by name|1.5|||", "9/31"}, {0, "Not Seven", "Not Seven|ns alt|by id|2.5|||", "9/32"}},
         {{7, nullptr, nullptr, "5/12 9/27"}, {0, "Not Seven", "Not Seven|ns alt|by id|2.5|||", "9/32"}},
         "Import of 3 items complete.\nItems added: 1\nUpdated: 1\nErrors: 0\n"
         "Refused (same name as an item before it): 1",
         "Import of 3 items complete.\nItems added: 1\nUpdated: 0\nErrors: 0\nLeft as they were: 1\n"
         "Refused (same name as an item before it): 1"},
        {"items without a name",
         "INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\") VALUES (1, NULL, 'null alt', 'null notes', 0.0, 'n', 'n.wav', 'n'),"
         "(91001, '', 'e alt', 'e notes', 0.0, '', '', ''), (91002, '   ', 'b alt', 'b notes', 0.0, '', '', '');"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (1, 30, 40), (1, 9, 33), (91001, 9, 25), (91002, 30, 41);",
         {},
         {},
         "Import of 3 items complete.\nItems added: 0\nUpdated: 0\nErrors: 0\nRefused (no name): 3",
         "Import of 3 items complete.\nItems added: 0\nUpdated: 0\nErrors: 0\nRefused (no name): 3"},
        // Identifiers start at 1 and hold in 32 bits: a row on any other is no item,
        // whatever its name, and none of its links may go to another item. (Text, a
        // fraction, a blob or a second row on one identifier cannot stand in an
        // item table: such a file is refused when it is opened.)
        {"items on identifiers no item can have",
         "INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\") VALUES (-5, 'Minus Five', 'm alt', 'm notes', 1.0, '', '', ''),"
         "(0, 'Zero Herb', 'z alt', 'z notes', 1.0, '', '', ''),"
         "(1099511627776, 'Far Herb', 'f alt', 'f notes', 1.0, '', '', ''),"
         "(-2147483649, 'Far Below', 'b alt', 'b notes', 1.0, '', '', ''),"
         "(800, 'Good Herb', 'g alt', 'g notes', 1.5, '', '', '');"
         "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (-5, 9, 31), (0, 9, 32), (1099511627776, 9, 33), "
         "(-2147483649, 9, 34), (800, 9, 25);",
         {{0, "Good Herb", "Good Herb|g alt|g notes|1.5|||", "9/25"}},
         {{0, "Good Herb", "Good Herb|g alt|g notes|1.5|||", "9/25"}},
         "Import of 5 items complete.\nItems added: 1\nUpdated: 0\nErrors: 0\n"
         "Refused (identifier not a whole number from 1 to 2147483647): 4",
         "Import of 5 items complete.\nItems added: 1\nUpdated: 0\nErrors: 0\n"
         "Refused (identifier not a whole number from 1 to 2147483647): 4"},
    };
    return cases;
}

// Makes the colleague's file of a case at `path` (which must not exist): the
// fixture's attribute tree, the colleague's folder and the case's items.
inline void MakeColleagueFile(const std::string& path, const MergeCase& c) {
    itemfixture::ItemFixtureOptions options;
    ASSERT_EQ(itemfixture::MakeItemDatabase(path, options), S_OK);
    tovtest::ExecOnDatabase(path, std::string(kColleagueSql) + Expand(c.source));
}

// Every field and every link of one item: "Name|Alt|Notes|Relevance|HelpURL|
// AudioRef|References#links", links "CID/CSID" in order, folder links "30:name".
inline std::string Row(const std::string& path, long iid) {
    return tovtest::QueryScalar(
        path, StrFormat("SELECT ifnull(ItemName, '') || '|' || ifnull(AlternateName, '') || '|' || ifnull(Notes, '') "
                        "|| '|' || ifnull(Relevance, '') || '|' || ifnull(HelpURL, '') || '|' || ifnull(AudioRef, '') "
                        "|| '|' || ifnull(\"References\", '') || '#' || ifnull((SELECT group_concat(link, ' ') FROM "
                        "(SELECT CASE WHEN d.CID = 30 THEN '30:' || ifnull(s.CharStateName, d.CSID) ELSE d.CID || '/' "
                        "|| d.CSID END AS link FROM tblDESCR AS d LEFT JOIN tblCS AS s ON s.CSID = d.CSID "
                        "WHERE d.IID = %ld ORDER BY d.CID, CASE WHEN d.CID = 30 THEN s.CharStateName ELSE "
                        "printf('%%09d', d.CSID) END)), '') FROM tblITEM WHERE IID = %ld",
                        iid, iid));
}

// Row of every item, by IID.
inline std::map<long, std::string> Rows(const std::string& path) {
    std::map<long, std::string> rows;
    const std::string ids = tovtest::QueryScalar(path, "SELECT group_concat(IID, ' ') FROM tblITEM");
    for (std::size_t at = 0; at < ids.size();) {
        std::size_t end = ids.find(' ', at);
        if (end == std::string::npos)
            end = ids.size();
        const long iid = std::stol(ids.substr(at, end - at));
        rows[iid] = Row(path, iid);
        at = end + 1;
    }
    return rows;
}

// The user's file after a case on a road: what the case expects, every other item
// of the user as it was, no other item added, and the folders.
inline void CheckUserItems(const std::string& path, const std::map<long, std::string>& before, const MergeCase& c,
                           Road road) {
    const std::map<long, std::string> after = Rows(path);
    std::map<long, std::string> expected = before;
    for (const Expect& e : road == Road::ImportItems ? c.importItems : c.favourites) {
        long iid = e.iid;
        if (iid == 0) {
            const std::string found =
                tovtest::QueryScalar(path, StrFormat("SELECT IID FROM tblITEM WHERE ItemName = '%s'", e.name));
            ASSERT_FALSE(found.empty()) << e.name << " was not added";
            iid = std::stol(found);
            EXPECT_EQ(before.count(iid), 0u) << e.name << " took the identifier of the user's item " << iid;
        }
        const std::string fields = e.fields != nullptr ? Expand(e.fields)
                                                       : before.at(iid).substr(0, before.at(iid).find('#'));
        expected[iid] = fields + "#" + Expand(e.links);
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(tovtest::QueryScalar(path, "SELECT group_concat(CharStateName, ',') FROM (SELECT CharStateName FROM "
                                         "tblCS WHERE CID = 30 ORDER BY CharStateName)"),
              kFoldersAfter);
}

}  // namespace mergecases
