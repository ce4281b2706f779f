// A protocol file whose tables another tool rebuilt: the open gives every table
// that rows name its key back as its INTEGER PRIMARY KEY, every row kept, so that
// each new protocol, step, picture and point gets a key of its own and is found by
// it; and the lists of pictures, protocols, points, meridians and modifiers show
// every row they can use and name the ones they pass over.
#include "platform/base/Result.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "store/core/References.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

using tovtest::RebuiltKey;

class ProtocolKeysTest : public tovtest::ProtocolStoreTest {};

// A point typed into a picture's grid: the new row's key is the grid's key.
long AddPointByGrid(CProtocolDatabase& db, const char* code) {
    CSession session;
    CKeysetRecordset grid;
    if (FAILED(session.Open(db.m_dataSource)) || FAILED(grid.Open(session, "SELECT * FROM tblPoints WHERE IID = 1")) ||
        FAILED(grid.AddNew()) || FAILED(grid.SetFieldValue("IID", CComVariant(1))) ||
        FAILED(grid.SetFieldValue("PointCode", CComVariant(code))))
        return -1;
    RecordsetFailure failure = RecordsetFailure::None;
    if (FAILED(WritePointRow(&db, grid, failure, 1)))
        return -1;
    return static_cast<long>(grid.GetKey());
}

// Each added twice to a file whose table of them another tool rebuilt (a copy with
// its rows reversed, a key declared DESC): a protocol, a step of a new protocol, a
// picture and a point. Each new row gets a key above all others, is read back by
// it as what was added, and its delete takes exactly it.
TEST_F(ProtocolKeysTest, EveryNewRowGetsAKeyOfItsOwnOnATableAnotherToolRebuilt) {
    struct Case {
        const char* what;
        const char* table;
        const char* key;
        std::function<long(CProtocolDatabase&, const char*)> add;
        const char* rows;   // what the table holds, read by key
        const char* added;  // the same once both were added
        const char* taken;  // once the delete of the first new one took it
    };
    const Case cases[] = {
        {"a protocol", "tblSeq", "SID", [](CProtocolDatabase& db, const char* name) { return db.CreateProtocol(name); },
         "SELECT group_concat(SID || ':' || SeqName) FROM (SELECT * FROM tblSeq ORDER BY SID)",
         "1:Lung,2:IT'S,3:Empty,4:New 1,5:New 2", "1:Lung,2:IT'S,3:Empty,5:New 2"},
        {"a step of a new protocol", "tblSeq", "SID",
         [](CProtocolDatabase& db, const char* name) {
             const long sid = db.CreateProtocol(name);
             CSession session;
             if (sid == 0 || FAILED(session.Open(db.m_dataSource)) || FAILED(StoreStep(session, sid, 104, 0)))
                 return -1L;
             return sid;
         },
         "SELECT group_concat(SID || ':' || PID) FROM (SELECT * FROM tblSeqDescr ORDER BY SID, SeqOrder)",
         "1:101,1:103,1:105,2:104,2:102,4:104,5:104", "1:101,1:103,1:105,2:104,2:102,5:104"},
        {"a picture", "tblImages", "IID",
         [](CProtocolDatabase& db, const char* name) {
             auto* image = new CTovricImage;
             image->m_strImageName = name;
             const long iid = db.AddNewImage(image);
             if (iid == 0)
                 delete image;
             return iid;
         },
         "SELECT group_concat(IID || ':' || ImageName) FROM (SELECT * FROM tblImages ORDER BY IID)",
         "1:Front,2:Back,3:Hand,4:Scalp,5:New 1,6:New 2", "1:Front,2:Back,3:Hand,4:Scalp,6:New 2"},
        {"a point", "tblPoints", "PID", AddPointByGrid,
         "SELECT group_concat(PID || ':' || PointCode) FROM (SELECT * FROM tblPoints WHERE PID > 105 ORDER BY PID)",
         "106:20,107:11,108:New 1,109:New 2", "106:20,107:11,109:New 2"},
    };
    for (const Case& c : cases) {
        for (const RebuiltKey how : {RebuiltKey::AsSelect, RebuiltKey::Desc}) {
            SCOPED_TRACE(std::string(c.what) + (how == RebuiltKey::Desc ? ", key DESC" : ", rows copied"));
            std::remove(DatabasePath().c_str());
            tovtest::MakeProtocolFixture(DatabasePath());
            tovtest::RebuildTable(DatabasePath(), c.table, c.key, how);
            const std::string before = Query(c.rows);
            CProtocolDatabase db;
            Open(db);
            EXPECT_EQ(Query(c.rows), before) << "every row kept";
            const long first = c.add(db, "New 1");
            const long second = c.add(db, "New 2");
            EXPECT_EQ(second, first + 1);
            EXPECT_EQ(Query(c.rows), c.added);
            CSession session;
            ASSERT_EQ(session.Open(db.m_dataSource), S_OK);
            EXPECT_TRUE(CReferringRows(ReferenceDatabase::Protocol)
                            .Delete(session, c.table, std::string(c.key) + " = ?", {CDBValue::Integer(first)})
                            .Deleted());
            EXPECT_EQ(Query(c.rows), c.taken);
            // Made anew as the programs make it: a key once given is never given again.
            EXPECT_NE(Query(std::string("SELECT sql FROM sqlite_master WHERE name = '") + c.table + "'")
                          .find("AUTOINCREMENT"),
                      std::string::npos);
        }
    }
}

// A protocol file whose keys cannot be kept (two points sharing one): refused in
// words, naming the table and the key, the file left as it was.
TEST_F(ProtocolKeysTest, AFileWhoseKeysCannotBeKeptIsRefusedInWords) {
    tovtest::RebuildTable(DatabasePath(), "tblPoints", "PID", RebuiltKey::AsSelect);
    Exec("UPDATE tblPoints SET PID = 101 WHERE PID = 102;");
    const std::string before = Query("SELECT group_concat(sql) FROM sqlite_master");
    tovtest::ScriptedPrompter prompts;
    prompts
        .ExpectMessageBox(IDOK, "This is not a valid Tovric protocol database: More than one row of tblPoints has the "
                                "PID 101. Nothing in the file was changed.")
        .ExpectMessageBox(IDOK, "Please open a new Tovric protocol database file")
        .ExpectOpenFile(tovtest::kCancel);
    CProtocolDatabase db;
    EXPECT_TRUE(FAILED(db.OpenDatabase(DatabasePath())));
    EXPECT_EQ(Query("SELECT group_concat(sql) FROM sqlite_master"), before);
    EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE PID = 101"), "2");
}

// Rows another tool wrote with a key 0 (which names no row) among the pictures,
// protocols, points, meridians and modifiers: every other row is listed, and the
// open names what it passed over, once the file is free again.
TEST_F(ProtocolKeysTest, TheListsShowEveryRowTheyCanUseAndNameTheOnesTheyPassOver) {
    Exec("INSERT INTO tblImages (IID, ImageCode, ImageName) VALUES (0, 'Z', 'Zero picture');"
         "INSERT INTO tblSeq (SID, SeqName) VALUES (0, 'Zero protocol');"
         "INSERT INTO tblPoints (PID, IID, MID, PointCode) VALUES (0, 1, 1, 'Z 0');"
         "INSERT INTO tblMeridians (MID, MeridianCode, MeridianName) VALUES (0, 'ZZ', 'Zero meridian');"
         "INSERT INTO tblPointCodeModifier (MID, Code) VALUES (0, 'ZM');");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "1 picture is not listed, because its IID is 0, empty or too large for this "
                                   "program to know it by: Zero picture.")
        .ExpectMessageBox(IDOK, "1 point-code modifier is not listed, because its MID is 0")
        .ExpectMessageBox(IDOK, "1 meridian is not listed, because its MID is 0")
        .ExpectMessageBox(IDOK, "1 point is not listed, because its PID is 0")
        .ExpectMessageBox(IDOK, "1 protocol is not listed, because its SID is 0");
    CProtocolDatabase db;
    Open(db);
    EXPECT_EQ(db.m_nImageCount, 4);
    EXPECT_EQ(db.m_nProtocolCount, 3);
    EXPECT_EQ(db.m_nPointCount, 7);
    EXPECT_EQ(db.m_nMeridianCount, 4);
    EXPECT_EQ(db.m_pModifierList->GetCount(), 3);
}

}  // namespace
