// What a delete finds to take with a row (CReferringRows::Find) in an item file of
// 50,000 items with 20 attribute links each (1,000,000 links): one state with its
// links, and one attribute with its 40 states and their links. Each is timed
// against its floor, the same rows read with one indexed statement per reference
// that names them (an attribute's links twice: by attribute and by state); a
// delete must cost about its rows, so the aim is a ratio of at most 3.
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/Session.h"
#include "store/core/References.h"

#include <cstdio>
#include <string>

namespace {

const int kItems = bench::Size(50000, 2000);
constexpr int kAttributes = 25;
constexpr int kStatesEach = 40;
constexpr double kAim = 3.0;

// Attribute 1 is the top; attributes 2..26 each have 40 states (CSID = 1000 * CID + n);
// item i links to state (i % 40) of the attributes 2..21.
std::string Rows() {
    return "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (1, 'Top', 0);"
           "WITH RECURSIVE a(c) AS (SELECT 2 UNION ALL SELECT c + 1 FROM a WHERE c < " +
           std::to_string(kAttributes + 1) +
           ") INSERT INTO tblCHAR (CID, CharName, ParentChar) SELECT c, 'A' || c, 1 FROM a;"
           "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n < " +
           std::to_string(kStatesEach - 1) +
           ") INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) SELECT 1000 * CID + n, CID, 'S' || n, 0 "
           "FROM tblCHAR, s WHERE CID > 1;"
           "WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < " +
           std::to_string(kItems) +
           ") INSERT INTO tblITEM (IID, ItemName) SELECT n, 'Item ' || n FROM i;"
           "INSERT INTO tblDESCR (IID, CID, CSID) SELECT IID, CID, 1000 * CID + IID % " +
           std::to_string(kStatesEach) + " FROM tblITEM, tblCHAR WHERE CID BETWEEN 2 AND 21;";
}

long ReadAll(const CSession& session, const std::string& sql, const std::vector<CDBValue>& params) {
    CCommand command;
    long rows = 0;
    HRESULT hr = command.Open(session, sql, params);
    for (hr = SUCCEEDED(hr) ? command.MoveFirst() : hr; hr == S_OK; hr = command.MoveNext())
        ++rows;
    return FAILED(hr) ? -1 : rows;
}

}  // namespace

int main() {
    bench::ScratchFolder folder("references-bench");
    const std::string path = folder.File("item.mdb");
    if (!folder.Ok() || !bench::MakeDatabase(path, "item", Rows())) {
        std::fprintf(stderr, "could not build the database\n");
        return 1;
    }
    CDataSource source;
    CSession session;
    if (FAILED(source.OpenFromFile(path)) || FAILED(session.Open(source))) {
        std::fprintf(stderr, "could not open the database\n");
        return 1;
    }
    const CReferringRows referring(ReferenceDatabase::Item);
    const long state = 2005;
    const long attribute = 3;
    long found = 0;
    long floorFound = 0;
    const bench::Side stateOurs{{}, [&] {
                                    RowsTaken rows;
                                    const HRESULT hr = referring.Find(session, "tblCS", "CSID = ?",
                                                                      {CDBValue::Integer(state)}, rows);
                                    found = static_cast<long>(rows.Count("tblDESCR"));
                                    return SUCCEEDED(hr);
                                }, {}};
    const bench::Side stateFloor{{}, [&] {
                                     floorFound = ReadAll(session, "SELECT rowid FROM tblDESCR WHERE CID = ? AND CSID = ?;",
                                                          {CDBValue::Integer(state / 1000), CDBValue::Integer(state)});
                                     return floorFound >= 0;
                                 }, {}};
    const bench::Comparison oneState = bench::RunAlternately(stateOurs, stateFloor, 5);
    const long stateLinks = found;
    const bench::Side attributeOurs{{}, [&] {
                                        RowsTaken rows;
                                        const HRESULT hr = referring.Find(session, "tblCHAR", "CID = ?",
                                                                          {CDBValue::Integer(attribute)}, rows);
                                        found = static_cast<long>(rows.Count("tblDESCR") + rows.Count("tblCS"));
                                        return SUCCEEDED(hr);
                                    }, {}};
    const bench::Side attributeFloor{{}, [&] {
                                         // The links are named twice, by their attribute and
                                         // by their state: both are read.
                                         const std::vector<CDBValue> key = {CDBValue::Integer(attribute)};
                                         floorFound = ReadAll(session, "SELECT rowid FROM tblCS WHERE CID = ?;", key) +
                                                      ReadAll(session, "SELECT rowid FROM tblDESCR WHERE CID = ?;", key);
                                         ReadAll(session,
                                                 "SELECT rowid FROM tblDESCR WHERE (CID, CSID) IN "
                                                 "(SELECT CID, CSID FROM tblCS WHERE CID = ?);",
                                                 key);
                                         return floorFound >= 0;
                                     }, {}};
    const bench::Comparison oneAttribute = bench::RunAlternately(attributeOurs, attributeFloor, 3);
    std::printf("\nWhat a delete takes, %d items with %d links each:\n", kItems, 20);
    std::printf("  a state: %ld links found; an attribute: %ld states and links found (floor %ld)\n", stateLinks,
                found, floorFound);
    bench::PrintComparison("one state with its links", oneState, kAim);
    bench::PrintComparison("one attribute with its 40 states, links", oneAttribute, kAim);
    return 0;
}
