/*
 * Tests the protocol text format and the import and export built on it. ParseProtocolFile turns
 * text into a name line followed by one point ID per step line, and refuses text that is not text,
 * numbers too large for an ID and more than kMaxSequenceSteps steps. ProposeProtocolFileName turns
 * a protocol name into a .pro file name. Export and import run through CProtocolDatabase, with
 * save and open dialogs and message boxes scripted in the order they appear. Later tests write
 * files as other programs would, in several encodings and line ends, and check that pipes,
 * devices, oversized files and files in use are refused with the tables left at 3 protocols and 5
 * steps.
 */
#include "store/protocol/ProtocolFile.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/CodePage.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/com/Bstr.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/ScriptedPrompter.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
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
    // A step line yields its leading decimal number, or 0 when it has none: abc, a blank line and
    // -5 each give 0, and 12abc gives 12. The last line needs no line break, blanks and CR LF
    // around lines are dropped, and two byte-order marks in a row are both skipped.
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
        {"doubled mark", "\xEF\xBB\xBF\xEF\xBB\xBFLung\n5\n", ProtocolFileError::None, "Lung", {5}},
        {"CR CR LF", "Lung\r\r\n5\r\r\n", ProtocolFileError::None, "Lung", {5}},
        {"lines ended by CR alone", "Lung\r5\r6\r", ProtocolFileError::NotText, "", {}},
        {"NUL in a step line", std::string("L\n5: a\0b\n", 9), ProtocolFileError::NotText, "", {}},
    };
    // 2147483647 is the largest ID accepted, and one more, or 400 nines, is BadNumber. A blank or
    // empty name, even after a mark, is EmptyName. Lines ended by CR alone, or a NUL byte, make
    // NotText, while CR CR LF still ends one line. Name and IDs are compared only when the parse
    // succeeds.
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

// Exported files go to the export folder under the application folder.
class ProtocolFileTest : public tovtest::ProtocolStoreTest {
protected:
    std::string ExportPath(const std::string& name) const { return AppFile("export/" + name); }

    // Exports a protocol to `path` through the scripted dialogs.
    void Export(CProtocolDatabase& db, long sid, const std::string& path) {
        // Expects the save dialog to be answered with path and then a success box. ASSERT_TRUE in
        // a void helper ends only this helper, so the caller keeps running after a failed export.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectSaveFile(path).ExpectMessageBox(IDOK, "exported successfully");
        ASSERT_TRUE(db.ExportProtocol(sid));
    }
};

TEST_F(ProtocolFileTest, ExportWritesNameAndStepsInSequenceOrder) {
    CProtocolDatabase db;
    Open(db);
    tovtest::ScriptedPrompter prompts;
    // Export proposes Lung.pro in the export folder and reports success with the information icon.
    prompts.ExpectSaveFile(ExportPath("Lung.pro")).ExpectMessageBox(IDOK, "Protocol 'Lung' exported successfully.");
    ASSERT_TRUE(db.ExportProtocol(1));

    const auto shown = prompts.Shown();
    EXPECT_EQ(shown[1].Icon(), static_cast<UINT>(MB_ICONINFORMATION)) << "news, not a warning";
    EXPECT_EQ(shown[0].text, "Export file name:");
    EXPECT_EQ(shown[0].fileName, "Lung.pro");
    EXPECT_EQ(shown[0].initialFolder, AppFolder() + "export");
    // The filter uses MFC's form: label and pattern pairs separated by |, closed by ||.
    EXPECT_EQ(shown[0].filter, "Tovric Protocol Files (*.pro)|*.pro|All Files (*.*)|*.*||");
    EXPECT_NE(shown[0].type & OFN_OVERWRITEPROMPT, 0u);
    EXPECT_NE(shown[0].type & OFN_HIDEREADONLY, 0u);
    // Stored orders 0, 2, 5 came back as 0, 1, 2: the file lists the steps in that order.
    EXPECT_EQ(tovtest::ReadFile(ExportPath("Lung.pro")),
              "Lung\n101: F:LU 1 [R] (Zhongfu)\n103: LU 1 CMP[R] (Yunmen)\n105: B:LI 4 SMP[L] (Hegu)\n");
}

TEST_F(ProtocolFileTest, LineBreaksInsideTextsDoNotMakeSteps) {
    // A CR LF inside a point's description is written as two blanks, so the exported line stays a
    // single step and the file parses back to 101, 103 and 105.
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
        // An SID that is not in the database stops before any dialog opens.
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
    // A folder that does not exist makes file creation fail; the box's text goes on with the
    // reason after the "(".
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
    // Changing the sequence after the export, removing 103 and adding 106, shows whether the
    // import restores the file's steps rather than keeping the current ones.
    ASSERT_EQ(lung->DeletePointFromSequence(&db, 103), S_OK);
    ASSERT_EQ(lung->AddPointToSequence(&db, db.GetPointFromId(106), 9), S_OK);

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(ExportPath("Lung.pro"))
        .ExpectMessageBox(IDYES, "There is an existing protocol in the database called 'Lung'. Do you want to "
                                 "overwrite this protocol? There is no way to undo the operation.")
        .ExpectMessageBox(IDOK, "Protocol 'Lung' imported successfully.");
    // Answering Yes overwrites protocol 1 in place: the same object keeps SID 1, its steps become
    // 101, 103 and 105 with SeqOrder 0 to 2, and no protocol is added.
    EXPECT_EQ(db.ImportProtocol(), 1);
    const auto shown = prompts.Shown();
    EXPECT_EQ(shown[0].text, "Select import file:");
    EXPECT_EQ(shown[0].initialFolder, AppFolder() + "import");
    // The import folder exists after the call; the open dialog started in it.
    EXPECT_TRUE(std::filesystem::is_directory(AppFolder() + "import"));
    EXPECT_EQ(shown[1].Buttons(), static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(shown[1].Icon(), static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(shown[2].Icon(), static_cast<UINT>(MB_ICONINFORMATION)) << "news, not a warning";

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
    // The file names "it's", which matches IT'S only when case is ignored, so the import still
    // asks before overwriting.
    tovtest::WriteFile(AppFile("its.pro"), "it's\n101\n");   // the name in other letters
    for (int answer : {IDNO, IDCANCEL}) {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(AppFile("its.pro")).ExpectMessageBox(answer, "called 'it's'");
        // Both No and Cancel return 0 and leave protocol 2's steps, 104 and 102, untouched in
        // memory and in the table.
        EXPECT_EQ(db.ImportProtocol(), 0);
    }
    EXPECT_EQ(Pids(db.GetProtocolFromId(2)->m_pointList), (std::vector<long>{104, 102}));
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE SID = 2"), "2");
    EXPECT_EQ(db.GetProtocolCount(), 3);
}

TEST_F(ProtocolFileTest, ImportFailingOnItsThirdStepLeavesTheOldSequence) {
    CProtocolDatabase db;
    Open(db);
    // The trigger aborts only the insert with SeqOrder 2, the third step, so the overwrite fails
    // after two steps were written.
    Exec("CREATE TRIGGER third BEFORE INSERT ON tblSeqDescr WHEN NEW.SeqOrder = 2 "
         "BEGIN SELECT RAISE(ABORT, 'third step refused'); END;");
    tovtest::WriteFile(AppFile("lung.pro"), "Lung\n106\n104\n102\n");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(AppFile("lung.pro"))
        .ExpectMessageBox(IDYES, "overwrite")
        .ExpectMessageBox(IDOK, "third step refused")
        .ExpectMessageBox(IDOK, "Error reading file '" + AppFile("lung.pro") +
                                    "'. The protocol was not imported correctly.");
    // The overwrite is undone as a whole: Lung keeps 101, 103 and 105 both in memory and in the
    // table.
    EXPECT_EQ(db.ImportProtocol(), 0);
    EXPECT_EQ(Pids(db.GetProtocolFromId(1)->m_pointList), (std::vector<long>{101, 103, 105}));
    EXPECT_EQ(Query("SELECT group_concat(PID, ' ') FROM (SELECT PID FROM tblSeqDescr WHERE SID = 1 ORDER BY SeqOrder)"),
              "101 103 105");

    // A new protocol that fails the same way is not left behind either.
    tovtest::WriteFile(AppFile("new.pro"), "Kidney\n106\n104\n102\n");
    tovtest::ScriptedPrompter again;
    // A new name brings no overwrite question; after the same failure the tblSeq row it created
    // must be gone too, leaving 3 protocols.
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
    // The name loses its mark and the blanks around it. The note line and 999 are counted as the 2
    // steps not stored.
    prompts.ExpectOpenFile(AppFile("kidney.pro"))
        .ExpectMessageBox(IDOK, "Protocol 'Kidney's' imported. 2 of its steps name no point of this protocol "
                                "database; they were not stored.");
    const long sid = db.ImportProtocol();
    // SID 4 is the next after the fixture's three.
    ASSERT_EQ(sid, 4);
    const CTovricProtocol* kidney = db.GetProtocolFromId(sid);
    ASSERT_NE(kidney, nullptr);
    EXPECT_EQ(kidney->m_strSeqName, "Kidney's");
    EXPECT_EQ(Pids(kidney->m_pointList), (std::vector<long>{105, 101}));
    // A step is stored only where its point is: the step without a number and the
    // one naming a point this database lacks would be steps of no point.
    EXPECT_EQ(Query("SELECT group_concat(PID || ':' || SeqOrder, ' ') FROM "
                    "(SELECT * FROM tblSeqDescr WHERE SID = 4 ORDER BY SeqOrder, rowid)"),
              "105:0 101:1");
    // The new row is given a modification date.
    EXPECT_NE(Query("SELECT ModDate FROM tblSeq WHERE SID = 4"), "");
}

TEST_F(ProtocolFileTest, EmptyProtocolRoundTrips) {
    CProtocolDatabase db;
    Open(db);
    // An empty protocol exports as its name line alone.
    Export(db, 3, ExportPath("Empty.pro"));
    EXPECT_EQ(tovtest::ReadFile(ExportPath("Empty.pro")), "Empty\n");

    ASSERT_EQ(db.DeleteProtocol(3), S_OK);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(ExportPath("Empty.pro")).ExpectMessageBox(IDOK, "imported successfully");
    const long sid = db.ImportProtocol();
    ASSERT_NE(sid, 0);
    // After deleting protocol 3, the import creates a new protocol rather than reviving SID 3.
    EXPECT_NE(sid, 3);
    EXPECT_EQ(db.GetProtocolFromId(sid)->GetPointCount(), 0);
}

TEST_F(ProtocolFileTest, ImportRefusals) {
    CProtocolDatabase db;
    Open(db);
    // kMaxSequenceSteps + 1 step lines, one over the limit.
    std::string huge = "Huge\n";
    for (int i = 0; i <= kMaxSequenceSteps; ++i)
        huge += "101\n";
    tovtest::WriteFile(AppFile("blank.pro"), "  \n101\n");
    tovtest::WriteFile(AppFile("big.pro"), "Big\n101\n99999999999\n");
    tovtest::WriteFile(AppFile("huge.pro"), huge);
    // Each refusal shows exactly one box after the dialog. A blank name, too many steps and a
    // missing file carry the error icon, while a number too large for an ID is reported as a read
    // failure with the information icon.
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
    // Nothing from the refused files or the cancelled dialog reached the tables: still 3 protocols
    // and 5 step rows.
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeq") + "/" + Query("SELECT count(*) FROM tblSeqDescr"), "3/5");
}

// ---------------------------------------------------------------------------
// Files written by other programs

enum class Encoding { Utf8, Utf8Mark, Utf16Le, Utf16Be, Cp1252 };

// The bytes another program writes for `text` (UTF-8) in `encoding`.
std::string Encode(const std::string& text, Encoding encoding) {
    // UTF-16 writes its byte-order mark and then each code unit, low byte first for LE and high
    // byte first for BE. Windows-1252 maps each code point to one byte and fails the calling test
    // for any character it lacks.
    switch (encoding) {
    case Encoding::Utf8:
        return text;
    case Encoding::Utf8Mark:
        return "\xEF\xBB\xBF" + text;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool le = encoding == Encoding::Utf16Le;
        std::string bytes = le ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t unit : Utf16FromUtf8(text)) {
            const char low = static_cast<char>(unit & 0xFF);
            const char high = static_cast<char>(unit >> 8);
            bytes += le ? low : high;
            bytes += le ? high : low;
        }
        return bytes;
    }
    case Encoding::Cp1252: {
        std::string bytes;
        char32_t c;
        for (std::size_t i = 0; i < text.size();) {
            EXPECT_TRUE(DecodeUtf8(text, i, c));
            const int byte = EncodeCp1252(c);
            EXPECT_GE(byte, 0) << "not in Windows-1252";
            bytes += static_cast<char>(byte);
        }
        return bytes;
    }
    }
    // Reached only for a value outside the enumeration.
    return {};
}

TEST_F(ProtocolFileTest, ImportReadsEveryEncodingWithEitherLineEnd) {
    CProtocolDatabase db;
    Open(db);
    struct Case { const char* what; Encoding encoding; } const encodings[] = {
        {"UTF-8", Encoding::Utf8},
        {"UTF-8 with a mark", Encoding::Utf8Mark},
        {"UTF-16 LE with a mark", Encoding::Utf16Le},
        {"UTF-16 BE with a mark", Encoding::Utf16Be},
        {"Windows-1252", Encoding::Cp1252},
    };
    // n numbers both the files and the names, so each import creates a new protocol instead of
    // meeting an earlier name and asking to overwrite.
    int n = 0;
    for (const Case& c : encodings) {
        for (const std::string eol : {"\n", "\r\n"}) {
            // Letters beyond ASCII that Windows-1252 has: ü, the typographic
            // apostrophe and the euro sign (the last two lie in 0x80..0x9F).
            const std::string name = StrFormat("M\xC3\xBCller\xE2\x80\x99s Lunge \xE2\x82\xAC%d", ++n);
            // The name has blanks on both sides and the first step a non-ASCII description, so
            // trimming and decoding are both exercised; the note line is the one step that names
            // no point.
            const std::string text = "  " + name + " " + eol + "105: B:LI 4 SMP[L] (H\xC3\xA9gu)" + eol + "note" +
                                     eol + "101: F:LU 1 [R] (Zhongfu)" + eol;
            const std::string what = std::string(c.what) + (eol == "\n" ? ", LF" : ", CR LF");
            const std::string file = AppFile(StrFormat("import/%d.pro", n));
            fs::create_directories(AppFile("import"));
            tovtest::WriteFile(file, Encode(text, c.encoding));

            tovtest::ScriptedPrompter prompts;
            prompts.ExpectOpenFile(file).ExpectMessageBox(
                IDOK, "Protocol '" + name + "' imported. 1 of its steps name no point of this protocol database; "
                                            "it was not stored.");
            const long sid = db.ImportProtocol();
            ASSERT_NE(sid, 0) << what;
            EXPECT_EQ(db.GetProtocolFromId(sid)->m_strSeqName, name) << what;
            // The stored name must equal the UTF-8 name whatever encoding the file used.
            EXPECT_EQ(Query(StrFormat("SELECT SeqName FROM tblSeq WHERE SID = %ld", sid)), name) << what;
            // The steps as written; the one without a number names no point.
            EXPECT_EQ(Query(StrFormat("SELECT group_concat(PID, ' ') FROM "
                                      "(SELECT PID FROM tblSeqDescr WHERE SID = %ld ORDER BY rowid)",
                                      sid)),
                      "105 101")
                << what;
            EXPECT_EQ(Pids(db.GetProtocolFromId(sid)->m_pointList), (std::vector<long>{105, 101})) << what;
        }
    }
}

TEST_F(ProtocolFileTest, AFileThatIsNotTextIsRefusedAndStoresNothing) {
    using namespace std::string_literals;
    CProtocolDatabase db;
    Open(db);
    // Each byte string must be refused with the read error and the information icon. UTF-16
    // without a mark shows up as NUL bytes, an odd length or a lone surrogate breaks UTF-16, and
    // after a UTF-8 mark a byte that is not UTF-8 is not read as Windows-1252 instead.
    struct Case { const char* what; std::string bytes; } const cases[] = {
        {"UTF-16 without a mark", "L\0u\0n\0g\0\n\0001\0000\0001\0\n\0"s},
        {"NUL in the name", "Lu\0ng\n101\n"s},
        {"a picture", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s},
        {"a database", "SQLite format 3\0\x10\0"s},
        {"UTF-16 mark, odd length", "\xFF\xFEL\0u\0n\0g\0\n"s},
        {"UTF-16 mark, lone surrogate", "\xFF\xFEL\0\x00\xD8\n\0"s},
        {"UTF-8 mark, not UTF-8", "\xEF\xBB\xBFM\xFCller\n101\n"s},
        {"lines ended by CR alone", "Lung\r101\r103\r"s},
    };
    for (const Case& c : cases) {
        const std::string file = AppFile("bad.pro");
        tovtest::WriteFile(file, c.bytes);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(file).ExpectMessageBox(
            IDOK, "Error reading file '" + file + "'. The protocol was not imported correctly.");
        EXPECT_EQ(db.ImportProtocol(), 0) << c.what;
        ASSERT_EQ(prompts.Shown().size(), 2u) << c.what;
        EXPECT_EQ(prompts.Shown()[1].Icon(), static_cast<UINT>(MB_ICONINFORMATION)) << c.what;
    }
    // None of these files stored anything: still 3 protocols, 5 step rows and 3 in the list.
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeq") + "/" + Query("SELECT count(*) FROM tblSeqDescr"), "3/5");
    EXPECT_EQ(db.GetProtocolCount(), 3);
}

TEST_F(ProtocolFileTest, ImportReadsOnlyARegularFileOfSaneSize) {
    CProtocolDatabase db;
    Open(db);
    // None of these may block or read without end: a FIFO with no writer, a device
    // that never ends, a file larger than any protocol.
    ASSERT_EQ(::mkfifo(AppFile("fifo.pro").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", AppFile("zero.pro"));
    tovtest::WriteFile(AppFile("huge.pro"), "Huge\n");
    ASSERT_EQ(::truncate(AppFile("huge.pro").c_str(), static_cast<off_t>(kMaxTextFileSize) + 1), 0);
    struct Case { std::string file; std::string message; } const cases[] = {
        {AppFile("fifo.pro"), "Failed to open file. (This is not a regular file: a pipe, a device or a socket"},
        {AppFile("zero.pro"), "Failed to open file. (This is not a regular file"},
        {AppFile("huge.pro"), "Failed to open file. (The file is larger than 16 MB"},
    };
    for (const Case& c : cases) {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(c.file).ExpectMessageBox(IDOK, c.message);
        EXPECT_EQ(db.ImportProtocol(), 0) << c.file;
        ASSERT_EQ(prompts.Shown().size(), 2u) << c.file;
        EXPECT_EQ(prompts.Shown()[1].Icon(), static_cast<UINT>(MB_ICONERROR)) << c.file;
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeq") + "/" + Query("SELECT count(*) FROM tblSeqDescr"), "3/5");
}

// ---------------------------------------------------------------------------
// Where an export may write

TEST_F(ProtocolFileTest, ExportRefusesTheOpenDatabaseAndEveryFileInUseUnderAnyName) {
    CProtocolDatabase db;
    Open(db);
    fs::create_directories(AppFile("export"));
    // The open database is offered under other names: a symlink, a hard link and a path through
    // export/.. to it.
    fs::create_symlink(DatabasePath(), ExportPath("link.pro"));
    fs::create_hard_link(DatabasePath(), ExportPath("hard.mdb"));
    tovtest::WriteFile(AppFile("held.log"), "log line\n");
    // held.log stands for any other file this process holds open while the export runs.
    const int held = ::open(AppFile("held.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string before = tovtest::ReadFile(DatabasePath());

    // Every name must be refused as in use, which needs comparing the file itself rather than its
    // path, since the hard link and the symlink have paths of their own.
    for (const std::string& chosen : {DatabasePath(), AppFile("export/../protocol.mdb"), ExportPath("link.pro"),
                                      ExportPath("hard.mdb"), AppFile("held.log")}) {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectSaveFile(chosen).ExpectMessageBox(
            IDOK, "Failed to create file '" + chosen + "'. (The file is in use by this program.");
        EXPECT_FALSE(db.ExportProtocol(1)) << chosen;
        ASSERT_EQ(prompts.Shown().size(), 2u) << chosen;
        EXPECT_EQ(prompts.Shown()[1].Icon(), static_cast<UINT>(MB_ICONERROR)) << chosen;
    }
    ::close(held);
    // The database's bytes, the held file and the symlink itself are all unchanged after the
    // refusals.
    EXPECT_EQ(tovtest::ReadFile(DatabasePath()), before);
    EXPECT_EQ(tovtest::ReadFile(AppFile("held.log")), "log line\n");
    EXPECT_TRUE(fs::is_symlink(ExportPath("link.pro")));
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeq"), "3");
    EXPECT_EQ(Pids(db.GetProtocolFromId(1)->m_pointList), (std::vector<long>{101, 103, 105}));
}

TEST_F(ProtocolFileTest, AFailedOverwriteKeepsTheOldFile) {
    CProtocolDatabase db;
    Open(db);
    fs::create_directories(AppFile("export"));
    const std::string old = "Lung\n101: F:LU 1 [R] (Zhongfu)\n";
    tovtest::WriteFile(ExportPath("Lung.pro"), old);
    {
        // The disk "fills up" after 8 bytes: every write beyond fails (EFBIG).
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 8;
        // Ignoring SIGXFSZ turns writing past the limit into a failed write instead of the
        // signal's default end of the process.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectSaveFile(ExportPath("Lung.pro"))
            .ExpectMessageBox(IDOK, "Failed to create file '" + ExportPath("Lung.pro") + "'. (");
        const bool written = db.ExportProtocol(1);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(written);
    }
    // The old file is intact and is the only entry in the folder, so the failed write never
    // reached Lung.pro itself.
    EXPECT_EQ(tovtest::ReadFile(ExportPath("Lung.pro")), old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(AppFile("export")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Lung.pro"}) << "no temporary file left behind";

    // With room again the same export replaces the old file whole.
    Export(db, 1, ExportPath("Lung.pro"));
    // The replaced file holds all three steps in sequence order, with nothing left over from the
    // old contents.
    EXPECT_EQ(tovtest::ReadFile(ExportPath("Lung.pro")),
              "Lung\n101: F:LU 1 [R] (Zhongfu)\n103: LU 1 CMP[R] (Yunmen)\n105: B:LI 4 SMP[L] (Hegu)\n");
}

}  // namespace
