#include "store/protocol/ProtocolFile.h"

#include "platform/base/Result.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/ScriptedPrompter.h"

#include <filesystem>
#include <vector>

namespace {

using tovtest::Pids;

TEST(ProtocolFile, ProposedFileNameDropsTheCharactersFileNamesCannotHold) {
    struct Case { const char* name; const char* file; } const cases[] = {
        {"a/b:c", "abc.pro"},
        {"Lung", "Lung.pro"},
        {"\"x\" \\ [y] ; z = 1, 2", "x  y  z  1 2.pro"},
        {"../../etc/passwd", "....etcpasswd.pro"},
        {"", ".pro"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProposeProtocolFileName(c.name), c.file) << c.name;
}

TEST(ProtocolFile, ParsingTakesTheLeadingNumberOfEveryStepLine) {
    struct Case {
        const char* what;
        std::string text;
        ProtocolFileError error;
        const char* name;
        std::vector<std::int32_t> pids;
    } const cases[] = {
        {"plain", "Lung\n101: F:LU 1 [R] (Zhongfu)\n103: x (y)\n", ProtocolFileError::None, "Lung", {101, 103}},
        {"CR LF and blanks", "  Lung \r\n  101: a\r\n\t7\r\n", ProtocolFileError::None, "Lung", {101, 7}},
        {"byte-order mark", "\xEF\xBB\xBFLung\n5\n", ProtocolFileError::None, "Lung", {5}},
        {"no final line break", "Lung\n5: a\n6: b", ProtocolFileError::None, "Lung", {5, 6}},
        {"no number, blank line", "Lung\nabc\n\n-5: x\n12abc\n", ProtocolFileError::None, "Lung", {0, 0, 0, 12}},
        {"only the name", "Empty\n", ProtocolFileError::None, "Empty", {}},
        {"largest identifier", "L\n2147483647: x\n", ProtocolFileError::None, "L", {2147483647}},
        {"identifier too large", "L\n2147483648: x\n", ProtocolFileError::BadNumber, "L", {}},
        {"endless digits", "L\n" + std::string(400, '9') + "\n", ProtocolFileError::BadNumber, "L", {}},
        {"blank name", "   \n101\n", ProtocolFileError::EmptyName, "", {}},
        {"empty file", "", ProtocolFileError::EmptyName, "", {}},
        {"mark only", "\xEF\xBB\xBF", ProtocolFileError::EmptyName, "", {}},
    };
    for (const Case& c : cases) {
        CProtocolFileContent content;
        EXPECT_EQ(ParseProtocolFile(c.text, content), c.error) << c.what;
        if (c.error == ProtocolFileError::None) {
            EXPECT_EQ(content.name, c.name) << c.what;
            EXPECT_EQ(content.pids, c.pids) << c.what;
        }
    }
}

TEST(ProtocolFile, AFileWithMoreStepsThanOrdersIsRefused) {
    std::string text = "Long\n";
    for (int i = 0; i < kMaxSequenceSteps; ++i)
        text += "1\n";
    CProtocolFileContent content;
    EXPECT_EQ(ParseProtocolFile(text, content), ProtocolFileError::None);
    EXPECT_EQ(content.pids.size(), static_cast<std::size_t>(kMaxSequenceSteps));
    EXPECT_EQ(ParseProtocolFile(text + "1\n", content), ProtocolFileError::TooManyPoints);
}

class ProtocolFileTest : public tovtest::ProtocolStoreTest {
protected:
    std::string ExportPath(const std::string& name) const { return AppFile("export/" + name); }

    // Exports a protocol to `path` through the scripted dialogs.
    void Export(CProtocolDatabase& db, long sid, const std::string& path) {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectSaveFile(path).ExpectMessageBox(IDOK, "exported successfully");
        ASSERT_TRUE(db.ExportProtocol(sid));
    }
};

TEST_F(ProtocolFileTest, ExportWritesNameAndStepsInSequenceOrder) {
    CProtocolDatabase db;
    Open(db);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectSaveFile(ExportPath("Lung.pro")).ExpectMessageBox(IDOK, "Protocol 'Lung' exported successfully.");
    ASSERT_TRUE(db.ExportProtocol(1));

    const auto shown = prompts.Shown();
    EXPECT_EQ(shown[0].text, "Export file name:");
    EXPECT_EQ(shown[0].fileName, "Lung.pro");
    EXPECT_EQ(shown[0].initialFolder, AppFolder() + "export");
    EXPECT_EQ(shown[0].filter, "Tovric Protocol Files (*.pro)|*.pro|All Files (*.*)|*.*||");
    EXPECT_NE(shown[0].type & OFN_OVERWRITEPROMPT, 0u);
    EXPECT_NE(shown[0].type & OFN_HIDEREADONLY, 0u);
    // Stored orders 0, 2, 5 came back as 0, 1, 2: the file lists the steps in that order.
    EXPECT_EQ(tovtest::ReadFile(ExportPath("Lung.pro")),
              "Lung\n101: F:LU 1 [R] (Zhongfu)\n103: LU 1 CMP[R] (Yunmen)\n105: B:LI 4 SMP[L] (Hegu)\n");
}

TEST_F(ProtocolFileTest, LineBreaksInsideTextsDoNotMakeSteps) {
    Exec("UPDATE tblPoints SET Description = 'Hegu' || char(13, 10) || '12 cun' WHERE PID = 105;");
    CProtocolDatabase db;
    Open(db);
    Export(db, 1, ExportPath("Lung.pro"));
    const std::string text = tovtest::ReadFile(ExportPath("Lung.pro"));
    EXPECT_NE(text.find("105: B:LI 4 SMP[L] (Hegu  12 cun)\n"), std::string::npos) << text;
    CProtocolFileContent content;
    ASSERT_EQ(ParseProtocolFile(text, content), ProtocolFileError::None);
    EXPECT_EQ(content.pids, (std::vector<std::int32_t>{101, 103, 105}));
}

TEST_F(ProtocolFileTest, ExportFailures) {
    CProtocolDatabase db;
    Open(db);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Failed to locate protocol in database.");
        EXPECT_FALSE(db.ExportProtocol(42));
    }
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectSaveFile(tovtest::kCancel);
        EXPECT_FALSE(db.ExportProtocol(1));
    }
    const std::string nowhere = Root() + "/no/such/folder/Lung.pro";
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectSaveFile(nowhere).ExpectMessageBox(IDOK, "Failed to create file '" + nowhere + "'. (");
    EXPECT_FALSE(db.ExportProtocol(1));
    EXPECT_EQ(prompts.Shown()[1].Icon(), static_cast<UINT>(MB_ICONERROR));
}

TEST_F(ProtocolFileTest, ExportThenImportWithYesGivesTheSameSequence) {
    CProtocolDatabase db;
    Open(db);
    Export(db, 1, ExportPath("Lung.pro"));
    // The sequence changes after the export.
    CTovricProtocol* lung = db.GetProtocolFromId(1);
    ASSERT_EQ(lung->DeletePointFromSequence(&db, 103), S_OK);
    ASSERT_EQ(lung->AddPointToSequence(&db, db.GetPointFromId(106), 9), S_OK);

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(ExportPath("Lung.pro"))
        .ExpectMessageBox(IDYES, "There is an existing protocol in the database called 'Lung'. Do you want to "
                                 "overwrite this protocol? There is no way to undo the operation.")
        .ExpectMessageBox(IDOK, "Protocol 'Lung' imported successfully.");
    EXPECT_EQ(db.ImportProtocol(), 1);
    const auto shown = prompts.Shown();
    EXPECT_EQ(shown[0].text, "Select import file:");
    EXPECT_EQ(shown[0].initialFolder, AppFolder() + "import");
    EXPECT_TRUE(std::filesystem::is_directory(AppFolder() + "import"));
    EXPECT_EQ(shown[1].Buttons(), static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(shown[1].Icon(), static_cast<UINT>(MB_ICONINFORMATION));

    EXPECT_EQ(db.GetProtocolFromId(1), lung);
    EXPECT_EQ(Pids(lung->m_pointList), (std::vector<long>{101, 103, 105}));
    EXPECT_EQ(Query("SELECT group_concat(PID || ':' || SeqOrder, ' ') FROM "
                    "(SELECT * FROM tblSeqDescr WHERE SID = 1 ORDER BY SeqOrder)"),
              "101:0 103:1 105:2");
    EXPECT_EQ(db.GetProtocolCount(), 3);
}

TEST_F(ProtocolFileTest, ImportAnsweredNoOrCancelChangesNothing) {
    CProtocolDatabase db;
    Open(db);
    tovtest::WriteFile(AppFile("its.pro"), "it's\n101\n");   // the name in other letters
    for (int answer : {IDNO, IDCANCEL}) {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(AppFile("its.pro")).ExpectMessageBox(answer, "called 'it's'");
        EXPECT_EQ(db.ImportProtocol(), 0);
    }
    EXPECT_EQ(Pids(db.GetProtocolFromId(2)->m_pointList), (std::vector<long>{104, 102}));
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE SID = 2"), "2");
    EXPECT_EQ(db.GetProtocolCount(), 3);
}

TEST_F(ProtocolFileTest, ImportFailingOnItsThirdStepLeavesTheOldSequence) {
    CProtocolDatabase db;
    Open(db);
    Exec("CREATE TRIGGER third BEFORE INSERT ON tblSeqDescr WHEN NEW.SeqOrder = 2 "
         "BEGIN SELECT RAISE(ABORT, 'third step refused'); END;");
    tovtest::WriteFile(AppFile("lung.pro"), "Lung\n106\n104\n102\n");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(AppFile("lung.pro"))
        .ExpectMessageBox(IDYES, "overwrite")
        .ExpectMessageBox(IDOK, "third step refused")
        .ExpectMessageBox(IDOK, "Error reading file '" + AppFile("lung.pro") +
                                    "'. The protocol was not imported correctly.");
    EXPECT_EQ(db.ImportProtocol(), 0);
    EXPECT_EQ(Pids(db.GetProtocolFromId(1)->m_pointList), (std::vector<long>{101, 103, 105}));
    EXPECT_EQ(Query("SELECT group_concat(PID, ' ') FROM (SELECT PID FROM tblSeqDescr WHERE SID = 1 ORDER BY SeqOrder)"),
              "101 103 105");

    // A new protocol that fails the same way is not left behind either.
    tovtest::WriteFile(AppFile("new.pro"), "Kidney\n106\n104\n102\n");
    tovtest::ScriptedPrompter again;
    again.ExpectOpenFile(AppFile("new.pro")).ExpectMessageBox(IDOK, "third step").ExpectMessageBox(IDOK, "Error reading");
    EXPECT_EQ(db.ImportProtocol(), 0);
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeq"), "3");
    EXPECT_EQ(db.GetProtocolCount(), 3);
}

TEST_F(ProtocolFileTest, ImportOfANewProtocol) {
    CProtocolDatabase db;
    Open(db);
    // Written elsewhere: CR LF, a byte-order mark, a step without a number and one
    // naming a point this database lacks.
    tovtest::WriteFile(AppFile("kidney.pro"),
                       "\xEF\xBB\xBF Kidney's \r\n105: B:LI 4 SMP[L] (Hegu)\r\nnote\r\n999: gone\r\n101\r\n");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(AppFile("kidney.pro")).ExpectMessageBox(IDOK, "Protocol 'Kidney's' imported successfully.");
    const long sid = db.ImportProtocol();
    ASSERT_EQ(sid, 4);
    const CTovricProtocol* kidney = db.GetProtocolFromId(sid);
    ASSERT_NE(kidney, nullptr);
    EXPECT_EQ(kidney->m_strSeqName, "Kidney's");
    EXPECT_EQ(Pids(kidney->m_pointList), (std::vector<long>{105, 101}));
    // The step without a number is stored with PID 0 at its place.
    EXPECT_EQ(Query("SELECT group_concat(PID || ':' || SeqOrder, ' ') FROM "
                    "(SELECT * FROM tblSeqDescr WHERE SID = 4 ORDER BY SeqOrder, rowid)"),
              "105:0 0:1 101:1 999:2");
    EXPECT_NE(Query("SELECT ModDate FROM tblSeq WHERE SID = 4"), "");
}

TEST_F(ProtocolFileTest, EmptyProtocolRoundTrips) {
    CProtocolDatabase db;
    Open(db);
    Export(db, 3, ExportPath("Empty.pro"));
    EXPECT_EQ(tovtest::ReadFile(ExportPath("Empty.pro")), "Empty\n");

    ASSERT_EQ(db.DeleteProtocol(3), S_OK);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(ExportPath("Empty.pro")).ExpectMessageBox(IDOK, "imported successfully");
    const long sid = db.ImportProtocol();
    ASSERT_NE(sid, 0);
    EXPECT_NE(sid, 3);
    EXPECT_EQ(db.GetProtocolFromId(sid)->GetPointCount(), 0);
}

TEST_F(ProtocolFileTest, ImportRefusals) {
    CProtocolDatabase db;
    Open(db);
    std::string huge = "Huge\n";
    for (int i = 0; i <= kMaxSequenceSteps; ++i)
        huge += "101\n";
    tovtest::WriteFile(AppFile("blank.pro"), "  \n101\n");
    tovtest::WriteFile(AppFile("big.pro"), "Big\n101\n99999999999\n");
    tovtest::WriteFile(AppFile("huge.pro"), huge);
    struct Case { std::string file; std::string message; UINT icon; } const cases[] = {
        {AppFile("blank.pro"), "The protocol name is empty or invalid.", MB_ICONERROR},
        {AppFile("big.pro"), "Error reading file '" + AppFile("big.pro") + "'. The protocol was not imported correctly.",
         MB_ICONINFORMATION},
        {AppFile("huge.pro"), "holds more than 32768 points", MB_ICONERROR},
        {AppFile("missing.pro"), "Failed to open file. (", MB_ICONERROR},
    };
    for (const Case& c : cases) {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(c.file).ExpectMessageBox(IDOK, c.message);
        EXPECT_EQ(db.ImportProtocol(), 0) << c.file;
        ASSERT_EQ(prompts.Shown().size(), 2u) << c.file;
        EXPECT_EQ(prompts.Shown()[1].Icon(), c.icon) << c.file;
    }
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(tovtest::kCancel);
        EXPECT_EQ(db.ImportProtocol(), 0);
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeq") + "/" + Query("SELECT count(*) FROM tblSeqDescr"), "3/5");
}

}  // namespace
