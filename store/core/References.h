// Which columns of the three databases name a row of another table, and what a
// delete of that row does to the rows naming it. This table is the one place that
// knows it: the deletes take what it says goes with a row, the tests look for rows
// whose parent is gone with the queries it gives, and the writers of referring rows
// (store/item/ReferringRows.h and the stores' own inserts) check the same parents.
//
// A delete goes through CReferringRows: it finds the rows that go (the chosen rows,
// the rows that name them, the rows that name those, ...), a walk with its own list
// and no recursion, however deep a chain of attributes is; says what a delete would
// take, so that a question can name it; and deletes all of it, and clears the
// references that only point, in one transaction, or nothing. A parent that a row
// names and must keep (a client's sessions keep their tester) is refused and
// nothing is deleted.
//
// Contract:
//  - Rows are found, deleted and cleared by the key columns the table names, never
//    by rowid, whatever shape another tool gave a table (a key that is not its
//    INTEGER PRIMARY KEY, rows in any order, a table made by CREATE TABLE AS
//    SELECT): a row of a table that other rows name is known by that key (the
//    `key` of the references naming it); a row of a table that no row names
//    (links, steps, traces, tray items) by the values it names its parents by.
//    A key another tool left on two rows names both, so a delete taking that key is
//    refused in words (the rows naming it cannot be told apart).
//  - The chosen table is one that rows name. A table the table of references
//    names that the file lacks is a failure.
//  - Nothing is shown: a failure comes back as its code with the thread's error
//    records; a refusal as the rows that refuse it.
//  - The files stay plain SQLite: no trigger or foreign key is added to them.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Types.h"
#include "platform/data/DBValue.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CSession;

enum class ReferenceDatabase { Item, Protocol, Session };

enum class OnParentDelete {
    Take,     // the row goes with its parent
    Clear,    // the row stays and names no parent any more (its column set to `none`)
    Refuse,   // the parent may not go while the row names it
};

struct Reference {
    const char* table;    // the referring table
    const char* column;   // its column naming the parent
    const char* parent;   // the parent table
    const char* key;      // the parent's key, the column its rows are known by
    OnParentDelete onDelete;
    bool optional;        // 0 and NULL name no parent
    // A column the row and its parent share as well (a link's CID is its state's),
    // or null.
    const char* same = nullptr;
    const char* none = "0";   // what a cleared column holds
};

const std::vector<Reference>& References(ReferenceDatabase database);

// "SELECT count(*) ...": the rows of the reference's table that name a parent the
// file lacks (the orphans).
std::string OrphanQuery(const Reference& reference);

// A row of a table that no row names, as the values of its columns that name its
// parents, in the order the table of references names them (a link: IID, CSID,
// CID); the places after the last are 0, as is a NULL.
using NamedRow = std::array<std::int64_t, 3>;

// The rows a delete takes, by table.
struct RowsTaken {
    std::vector<std::int64_t> chosen;                        // the keys of the rows chosen
    // The keys of all that goes, sorted, by table, for the tables that rows name.
    std::map<std::string, std::vector<std::int64_t>> keys;
    // The rows of the other tables that go, sorted, one entry for each row.
    std::map<std::string, std::vector<NamedRow>> named;
    // Rows of the tables that rows name that go beyond one for each key, by table:
    // rows another tool left without their key (NULL; nothing names them, and they
    // go with the parent they name). A key another row has too refuses the find.
    std::map<std::string, std::int64_t> beyondKeys;
    // Rows left naming no parent (their keys), by "table.column".
    std::map<std::string, std::vector<std::int64_t>> cleared;
    // The first reference refusing the delete, and how many rows of its table hold it.
    const Reference* refusedBy = nullptr;
    std::int64_t refusing = 0;
    // A find that failed because more than one row of a table holds a key that goes
    // (another tool's file): the table and the key; empty for any other outcome.
    std::string sharedIn;
    std::int64_t sharedKey = 0;

    std::int64_t Count(const std::string& table) const;
    // Whether two findings take the same rows.
    bool SameAs(const RowsTaken& other) const {
        return keys == other.keys && named == other.named && beyondKeys == other.beyondKeys && cleared == other.cleared;
    }
};

// What the user reads of a find refused for a shared key (rows.sharedIn), with
// `subject` ("The client Jane Doe", or empty for "Nothing") as what was not
// deleted: "... was not deleted: the file holds more than one client with the
// number 1 ...".
std::string SharedKeyText(const RowsTaken& rows, const std::string& subject);

class CReferringRows {
public:
    explicit CReferringRows(ReferenceDatabase database) : m_references(References(database)) {}

    // Finds the rows of `table` where `where` holds (with `params`), and every row
    // that goes with them. Read as the file is now: within the delete's transaction
    // it is what the delete will take.
    HRESULT Find(const CSession& session, const std::string& table, const std::string& where,
                 const std::vector<CDBValue>& params, RowsTaken& rows) const;

    // Finds and deletes in one write transaction (the one running on the session's
    // connection, or its own): everything Find finds, the chosen rows of `table`
    // too unless `keepChosen` (a grid deletes its own row in the same transaction).
    // When `asked` is given and the file holds other rows to take now, nothing is
    // deleted and `changed` says so; a refusal deletes nothing either.
    struct Outcome {
        HRESULT hr = S_OK;
        RowsTaken rows;
        bool changed = false;
        bool Deleted() const { return SUCCEEDED(hr) && !changed && rows.refusedBy == nullptr; }
    };
    Outcome Delete(CSession& session, const std::string& table, const std::string& where,
                   const std::vector<CDBValue>& params, const RowsTaken* asked = nullptr,
                   bool keepChosen = false) const;

private:
    const std::vector<Reference>& m_references;
};
