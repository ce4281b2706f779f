/*
 * Exercises CProtocolDatabase against a fixture database holding three protocols, Lung, IT'S and
 * Empty, as SIDs 1 to 3. Opening loads images, meridians, points, modifiers and protocols and
 * counts them. The tests then drive protocol creation, renaming and deletion and image insertion,
 * and check both the in-memory lists and the rows read back with Query. Dialogs are answered by
 * callbacks registered with WhenModal, and message boxes are matched by a ScriptedPrompter; both
 * must be set up before the call that shows them. Edits by other programs are simulated with Exec
 * or ExecAsAnotherTool on the same file, sometimes from inside a dialog callback so that they land
 * while a rename waits for input.
 */
#include "store/protocol/ProtocolDatabase.h"

#include "platform/base/Result.h"
#include "platform/ui/ControlId.h"
#include "store/core/NewNameDlg.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QLineEdit>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using tovtest::Pids;

// Answers the next name dialog with `name` (OK), or cancels it when there is none.
void AnswerNameDialog(std::optional<std::string> name) {
    // The callback fires for the next modal dialog, so this must be called before the
    // CreateProtocol or RenameProtocol call that opens it. It checks the prompt first, so a
    // different dialog fails the test.
    tovtest::WhenModal([name](QWidget* dialog) {
        EXPECT_EQ(GetDlgItemText(dialog, CNewNameDlg::IDC_PROMPT), "Enter new protocol name:");
        // std::nullopt stands for the user pressing Cancel; the callers then expect 0 or false
        // back.
        if (!name) {
            tovtest::ClickButton(dialog, IDCANCEL);
            return;
        }
        // setText replaces whatever the field started with, so blanks typed around the name reach
        // the code under test as they are, and the trimming is checked there.
        GetDlgItem<QLineEdit>(dialog, CNewNameDlg::IDC_NAME)->setText(QString::fromStdString(*name));
        tovtest::ClickButton(dialog, IDOK);
    });
}

// Each test runs on the protocol store fixture, whose members Open, Exec, Query, Root and
// DatabasePath the tests call unqualified.
class ProtocolDatabaseTest : public tovtest::ProtocolStoreTest {};

// The rename's field starts with the name it renames, all of it selected, so that
// a slip of a letter is mended without typing the name again.
TEST_F(ProtocolDatabaseTest, RenameStartsFromTheProtocolsName) {
    CProtocolDatabase db;
    Open(db);
    const std::string name = db.GetProtocolFromId(1)->m_strSeqName;
    ASSERT_FALSE(name.empty());
    // "(none)" is a sentinel: if the dialog never opens, shown stays unlike the non-empty name,
    // and the check fails instead of two empty strings matching.
    std::string shown = "(none)";
    std::string selected;
    tovtest::WhenModal([&](QWidget* dialog) {
        shown = GetDlgItemText(dialog, CNewNameDlg::IDC_NAME);
        selected = GetDlgItem<QLineEdit>(dialog, CNewNameDlg::IDC_NAME)->selectedText().toStdString();
        tovtest::ClickButton(dialog, IDCANCEL);
    });
    // Cancelling makes the rename return false, but the text and selection were captured before
    // the cancel, so they still show how the field started.
    EXPECT_FALSE(db.RenameProtocol(1));
    EXPECT_EQ(shown, name);
    EXPECT_EQ(selected, name);
}

TEST_F(ProtocolDatabaseTest, OpenLoadsEveryListAndCountsThem) {
    CProtocolDatabase db;
    Open(db);
    // The count fields, the getters and the modifier list must all agree with what was loaded: 4
    // images, 4 meridians, 7 points, 3 protocols and 3 modifiers.
    EXPECT_EQ(db.m_nImageCount, 4);
    EXPECT_EQ(db.m_nMeridianCount, 4);
    EXPECT_EQ(db.m_nPointCount, 7);
    EXPECT_EQ(db.m_nProtocolCount, 3);
    EXPECT_EQ(db.m_pModifierList->GetCount(), 3);
    EXPECT_EQ(db.GetImageCount(), 4);
    EXPECT_EQ(db.GetProtocolCount(), 3);

    const CTovricImage* front = db.GetImageFromIndex(0);
    EXPECT_EQ(front->m_strImageCode, "F");
    EXPECT_EQ(front->m_strNotes, "Front of the body");
    EXPECT_EQ(front->m_nWidth, 640);
    EXPECT_EQ(front->m_nUncompressedSize, 1000);
    EXPECT_EQ(front->m_nPointCount, 2);
    EXPECT_EQ(db.GetImageFromIndex(2)->m_nPointCount, 0) << "points only through SIID are not counted";
    EXPECT_TRUE(db.GetImageFromIndex(2)->m_bIsDetailImage);
    EXPECT_EQ(db.GetImageCode(2), "B");
    // An index past the end yields an empty code rather than a failure.
    EXPECT_EQ(db.GetImageCode(99), "");

    // Iteration in list order.
    std::vector<long> iids;
    // GetNextImage(pos, iid, image) fills both outputs and advances pos, which turns null after
    // the last image and ends the loop.
    POSITION pos = db.GetFirstImagePos();
    while (pos) {
        long iid = -1;
        CTovricImage* image = nullptr;
        db.GetNextImage(pos, iid, image);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(iid, image->m_nIID);
        iids.push_back(iid);
    }
    EXPECT_EQ(iids, (std::vector<long>{1, 2, 3, 4}));
    std::vector<std::string> names;
    // The protocol names come back in list order, the same order as SIDs 1, 2 and 3.
    for (POSITION p = db.GetFirstProtocolPos(); p;) {
        CTovricProtocol* protocol = nullptr;
        db.GetNextProtocol(p, protocol);
        names.push_back(protocol->m_strSeqName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Lung", "IT'S", "Empty"}));
}

TEST_F(ProtocolDatabaseTest, OverLongTextsOfAnotherToolLoadCutToTheirColumnWidths) {
    using tovtest::MixedText;
    // Wraps the text in quotes so it can be pasted into the SQL as a literal.
    const auto text = [](std::size_t chars) { return "'" + MixedText(chars) + "'"; };
    tovtest::ExecAsAnotherTool(
        DatabasePath(),
        "UPDATE tblSeq SET SeqName = " + text(60) + ", Notes = " + text(1100) + " WHERE SID = 3;"
        "UPDATE tblImages SET ImageCode = " + text(12) + ", ImageName = " + text(60) + ", Notes = " + text(1100) +
            " WHERE IID = 2;"
        "UPDATE tblMeridians SET MeridianCode = " + text(10) + ", MeridianName = " + text(60) + " WHERE MID = 4;"
        "UPDATE tblPointCodeModifier SET Code = " + text(12) + ", Description = " + text(60) + " WHERE MID = 3;"
        "UPDATE tblPoints SET PointCode = " + text(25) + ", Notes = " + text(1100) + " WHERE PID = 105;");
    CProtocolDatabase db;
    Open(db);
    const CTovricImage* image = db.m_pImageList->GetItemFromId(2);
    const CPointCodeModifier* modifier = db.m_pModifierList->GetItemFromId(3);
    ASSERT_TRUE(image && modifier && db.GetProtocolFromId(3) && db.GetMeridianFromId(4) && db.GetPointFromId(105));
    // Each case pairs a loaded field with the width it is cut to: 50 for names, 8 or 10 for codes,
    // 20 for the point code and 1023 for notes. For example, a 60-character SeqName must load as
    // its first 50 characters.
    struct Case { const char* what; const std::string& loaded; std::size_t width; } const cases[] = {
        {"protocol SeqName", db.GetProtocolFromId(3)->m_strSeqName, 50},
        {"protocol Notes", db.GetProtocolFromId(3)->m_strNotes, 1023},
        {"image ImageCode", image->m_strImageCode, 10},
        {"image ImageName", image->m_strImageName, 50},
        {"image Notes", image->m_strNotes, 1023},
        {"meridian MeridianCode", db.GetMeridianFromId(4)->m_strMeridianCode, 8},
        {"meridian MeridianName", db.GetMeridianFromId(4)->m_strMeridianName, 50},
        {"modifier Code", modifier->m_strCode, 10},
        {"modifier Description", modifier->m_strDescription, 50},
        {"point PointCode", db.GetPointFromId(105)->m_strPointCode, 20},
        {"point Notes", db.GetPointFromId(105)->m_strNotes, 1023},
    };
    // Comparing with MixedText(width) checks that the cut counts characters; the failure message
    // gives the loaded size in bytes, so a cut by bytes shows up as a difference.
    for (const Case& c : cases)
        EXPECT_TRUE(c.loaded == MixedText(c.width))
            << c.what << ": its first " << c.width << " characters, not " << c.loaded.size() << " bytes";
}

TEST_F(ProtocolDatabaseTest, ReopeningReplacesEveryList) {
    CProtocolDatabase db;
    Open(db);
    // Deleting point 101 between the two opens shows whether the second open rebuilds every list
    // from the rows: 6 points, Lung's steps reduced to 103 and 105, and 3 points on meridian 1.
    Exec("DELETE FROM tblPoints WHERE PID = 101;");
    Open(db);   // the sequences borrowed the old points; the sanitizer watches
    EXPECT_EQ(db.m_nPointCount, 6);
    EXPECT_EQ(Pids(db.GetProtocolFromId(1)->m_pointList), (std::vector<long>{103, 105}));
    EXPECT_EQ(db.GetMeridianFromId(1)->m_pointList.GetCount(), 3);
}

TEST_F(ProtocolDatabaseTest, SessionDatabaseIsRefusedAndAnotherFileAskedFor) {
    // A session database has no Sequence table, so OpenDatabase shows two boxes and a file dialog
    // and, when that dialog is cancelled, returns DB_E_SCHEMAVIOLATION with nothing open.
    tovtest::MakeDatabase(Root() + "/session.mdb", tovtest::DatabaseKind::Session);
    tovtest::ScriptedPrompter prompts;
    // Boxes are matched in the order they are shown, each expected text being found within the
    // text actually shown.
    prompts.ExpectMessageBox(IDOK, "I was unable to open the Sequence table in the requested protocol database file.")
        .ExpectMessageBox(IDOK, "Please open a new Tovric protocol database file in the following dialog.")
        .ExpectOpenFile(tovtest::kCancel);
    CProtocolDatabase db;
    EXPECT_EQ(db.OpenDatabase(Root() + "/session.mdb"), DB_E_SCHEMAVIOLATION);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(prompts.Shown()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(prompts.Shown()[2].text, "Select database file (hint: name will be like 'protocol.mdb'):");

    // The file chosen in the dialog is opened instead.
    tovtest::ScriptedPrompter again;
    // Short fragments are enough, and ExpectMessageBox with no text accepts any box. Choosing
    // DatabasePath in the dialog makes the same call open that file instead and return S_OK.
    again.ExpectMessageBox(IDOK, "Sequence table").ExpectMessageBox(IDOK).ExpectOpenFile(DatabasePath());
    EXPECT_EQ(db.OpenDatabase(Root() + "/session.mdb"), S_OK);
    EXPECT_EQ(db.m_strPath, DatabasePath());
    EXPECT_EQ(db.m_nProtocolCount, 3);
}

TEST_F(ProtocolDatabaseTest, InitDatabaseOpensTheFileTheIniFileNames) {
    CProtocolDatabase db;
    EXPECT_TRUE(db.InitDatabase());   // no ini entry: protocol.mdb in the application folder
    EXPECT_EQ(db.m_strPath, DatabasePath());
    // The key is recorded even though no entry was found under it.
    EXPECT_EQ(db.m_strIniKey, "ProtocolDbPath");
}

// GetNextImage(iid) returns the first non-detail image after iid in list order, wrapping to the
// head; an iid not in the list also starts from the head.
TEST_F(ProtocolDatabaseTest, NextImageSkipsDetailImagesAndWrapsRound) {
    CProtocolDatabase db;
    Open(db);
    struct Case { long from; long next; } const cases[] = {
        {1, 2}, {2, 4} /* 3 is a detail image */, {3, 4}, {4, 1} /* wraps */, {99, 1} /* unknown */,
    };
    for (const Case& c : cases) {
        ASSERT_NE(db.GetNextImage(c.from), nullptr) << c.from;
        EXPECT_EQ(db.GetNextImage(c.from)->m_nIID, c.next) << c.from;
    }
    // With every image marked as detail and only the image list reloaded, no candidate is left, so
    // the search must end and return null rather than go round forever.
    Exec("UPDATE tblImages SET IsDetailImage = 1;");
    EXPECT_EQ(db.LoadImageList(), S_OK);
    EXPECT_EQ(db.GetNextImage(1), nullptr) << "only detail images";
}

// AddNewImage cuts each text to its column before writing: the 16-character code becomes its first
// 10 characters, and 2000 characters of notes become 1023.
TEST_F(ProtocolDatabaseTest, AddNewImageCutsItsTextsAndTheListTakesIt) {
    CProtocolDatabase db;
    Open(db);
    auto* image = new CTovricImage;
    image->m_strImageName = "Ear";
    image->m_strImageCode = "EARCODE-TOO-LONG";
    image->m_strNotes = std::string(2000, 'n');
    image->m_bIsDetailImage = true;
    const long iid = db.AddNewImage(image);
    // The new image gets IID 5, the next after the fixture's four, and the object is appended to
    // the list, which keeps the heap object from here on.
    ASSERT_EQ(iid, 5);
    EXPECT_EQ(image->m_nIID, 5);
    EXPECT_EQ(image->m_strImageCode, "EARCODE-TO");
    EXPECT_EQ(image->m_strNotes.size(), 1023u);
    // The detail flag is not kept: both the object and the row end with 0.
    EXPECT_FALSE(image->m_bIsDetailImage);
    EXPECT_EQ(db.m_pImageList->GetTail(), image);
    // Length, code and flag are concatenated so that one query checks the stored row: 1023,
    // EARCODE-TO and 0.
    EXPECT_EQ(Query("SELECT length(Notes) || ImageCode || IsDetailImage FROM tblImages WHERE IID = 5"),
              "1023EARCODE-TO0");

    // DeleteImage removes both the list entry and the row, bringing the table back to 4 rows.
    EXPECT_EQ(db.DeleteImage(5), S_OK);
    EXPECT_EQ(db.m_pImageList->GetItemFromId(5), nullptr);
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages"), "4");
}

TEST_F(ProtocolDatabaseTest, FailedImageInsertLeavesTheRecordWithTheCaller) {
    CProtocolDatabase db;
    Open(db);
    // The trigger aborts every insert into tblImages, so AddNewImage shows the trigger's text and
    // returns 0.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblImages BEGIN SELECT RAISE(ABORT, 'no more images'); END;");
    CTovricImage image;
    image.m_strImageName = "Ear";
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "no more images");
    // On failure the list is still 4 long and the IID stays 0, so the caller keeps ownership; this
    // is why a stack object is used here.
    EXPECT_EQ(db.AddNewImage(&image), 0);
    EXPECT_EQ(db.m_pImageList->GetCount(), 4);
    EXPECT_EQ(image.m_nIID, 0);
}

TEST_F(ProtocolDatabaseTest, ProtocolNamesAreUniqueWithoutRegardToCase) {
    CProtocolDatabase db;
    Open(db);
    // Only ASCII letter case is ignored: a trailing blank or another word makes a new name, and a
    // name full of quotes must be compared as plain text and come back as unique.
    struct Case { const char* name; bool unique; } const cases[] = {
        {"IT'S", false}, {"it's", false}, {"lung", false}, {"Lung ", true}, {"Liver", true}, {"x' OR '1'='1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db.IsProtocolNameUnique(c.name), c.unique) << c.name;
}

// Beyond ASCII too: a name is taken exactly when the list's look-up by name finds a
// protocol, although the file's own collation folds ASCII letters only.
TEST_F(ProtocolDatabaseTest, NameUniquenessAgreesWithTheLookUpByName) {
    CProtocolDatabase db;
    Open(db);
    // Names with letters outside ASCII are created first; CreateProtocol returns 0 on failure, so
    // each one must get a new SID.
    for (const char* name : {"äpfel", "Straße", "Łódź", "ΣΟΦΙΑ"})
        ASSERT_NE(db.CreateProtocol(name), 0) << name;
    // Case variants of the same letters are taken, including STRAẞE for Straße. A different
    // spelling such as apfel, STRASSE or Lodz is a new name.
    struct Case { const char* name; bool unique; } const cases[] = {
        {"ÄPFEL", false}, {"Äpfel", false}, {"apfel", true},  {"STRASSE", true}, {"STRAẞE", false},
        {"straße", false}, {"łÓDŹ", false}, {"Lodz", true},   {"σοφια", false},  {"IT'S", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db.IsProtocolNameUnique(c.name), c.unique) << c.name;
        // Both checks must agree case by case, so the dialog never accepts a name the list can
        // already find.
        EXPECT_EQ(db.m_pProtocolList->GetItemFromName(c.name) == nullptr, c.unique) << c.name;
    }
}

TEST_F(ProtocolDatabaseTest, CreateProtocolAsksForAUniqueName) {
    CProtocolDatabase db;
    Open(db);

    AnswerNameDialog(std::nullopt);
    // Cancel returns 0; so does a name of only blanks, which trims to empty.
    EXPECT_EQ(db.CreateProtocol(""), 0) << "Cancel";

    AnswerNameDialog("   ");
    EXPECT_EQ(db.CreateProtocol(""), 0) << "only blanks";

    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "This name is already used for another protocol, please use a unique name.");
        // The typed name is trimmed before the check, so "it's" collides with IT'S when case is
        // ignored, and an error box refuses it.
        AnswerNameDialog("  it's ");
        EXPECT_EQ(db.CreateProtocol(""), 0);
        EXPECT_EQ(prompts.Shown()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
    }
    // None of the refused attempts reached the table, which still holds 3 rows.
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeq"), "3");

    // The blanks around the name are trimmed, while the inner quotes are stored as they are; the
    // new protocol gets SID 4.
    AnswerNameDialog("  Liver's 'cleanse'  ");
    const long sid = db.CreateProtocol("");
    ASSERT_EQ(sid, 4);
    const CTovricProtocol* protocol = db.GetProtocolFromId(sid);
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->m_strSeqName, "Liver's 'cleanse'");
    EXPECT_EQ(protocol->GetPointCount(), 0);
    EXPECT_EQ(protocol->m_dtModDate.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(Query("SELECT SeqName FROM tblSeq WHERE SID = 4"), "Liver's 'cleanse'");
    EXPECT_NEAR(std::stod(Query("SELECT ModDate FROM tblSeq WHERE SID = 4")), protocol->m_dtModDate.m_dt, 1e-6)
        << "the row carries the creation time too";
    EXPECT_FALSE(db.IsProtocolNameUnique("LIVER'S 'CLEANSE'"));

    // A name given by the caller is taken as it is, cut to the column's width.
    const long given = db.CreateProtocol("lung " + std::string(60, 'x'));
    EXPECT_EQ(db.GetProtocolFromId(given)->m_strSeqName, "lung " + std::string(45, 'x'));
    // Five protocols now: the fixture's three, Liver's 'cleanse' and this one.
    EXPECT_EQ(db.m_pProtocolList->GetCount(), 5);
}

TEST_F(ProtocolDatabaseTest, RenameProtocol) {
    CProtocolDatabase db;
    Open(db);
    // A rename must leave the modification date alone, which is checked against this copy.
    const COleDateTime before = db.GetProtocolFromId(1)->m_dtModDate;

    AnswerNameDialog(std::nullopt);
    EXPECT_FALSE(db.RenameProtocol(1));
    // An empty answer fails the same way as Cancel.
    AnswerNameDialog("");
    EXPECT_FALSE(db.RenameProtocol(1));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "already used");
        // EMPTY matches protocol Empty when case is ignored, so the rename is refused with a
        // message.
        AnswerNameDialog("EMPTY");
        EXPECT_FALSE(db.RenameProtocol(1));
    }
    AnswerNameDialog(" O'Neill's lung ");
    EXPECT_TRUE(db.RenameProtocol(1));
    EXPECT_EQ(db.GetProtocolFromId(1)->m_strSeqName, "O'Neill's lung");
    EXPECT_EQ(db.GetProtocolFromId(1)->m_dtModDate, before);
    EXPECT_EQ(Query("SELECT SeqName FROM tblSeq WHERE SID = 1"), "O'Neill's lung");

    {
        // The name field stops at the column's width and says so: no refusal of the
        // write.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "A protocol name keeps at most 50 characters; what was pasted has been cut to fit.");
        // Fifty-one characters are typed: the field keeps 50 and shows the notice, and the rename
        // goes through with the cut name.
        AnswerNameDialog(std::string(51, 'y'));
        EXPECT_TRUE(db.RenameProtocol(1));
        // Pending of 0 proves the notice was really shown, not merely allowed.
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(db.GetProtocolFromId(1)->m_strSeqName, std::string(50, 'y'));
    EXPECT_EQ(Query("SELECT SeqName FROM tblSeq WHERE SID = 1"), std::string(50, 'y'));
}

// Another window renames the protocol while this one asks for its new name: the
// name shown is the one the rename replaces, so the other's is kept and the user is
// told what is stored now. A NULL name is shown as "" and renames as that.
TEST_F(ProtocolDatabaseTest, RenameIsGuardedByTheNameShown) {
    struct Case {
        const char* before;       // SQL another program ran before the list was read
        const char* meanwhile;    // SQL another program runs while the dialog is up
        const char* typed;
        bool renamed;
        const char* stored;       // SeqName of SID 1 afterwards
        const char* message;      // the box shown, if any
        const char* record;       // the record's name afterwards, for the list to show
    };
    const Case cases[] = {
        {"", "UPDATE tblSeq SET SeqName = 'Lungs' WHERE SID = 1;", "Chest", false, "Lungs",
         "Another program renamed this protocol since it was shown here, so your name was not stored.\n\n"
         "Stored now: Lungs\nYou typed: Chest", "Lungs"},
        {"", "UPDATE tblSeq SET SeqName = NULL WHERE SID = 1;", "Chest", false, "",
         "Another program renamed this protocol since it was shown here, so your name was not stored.\n\n"
         "Stored now: \nYou typed: Chest", ""},
        {"", "DELETE FROM tblSeq WHERE SID = 1;", "Chest", false, "",
         "Another program deleted this protocol since it was shown here, so your name was not stored.", "Lung"},
        {"UPDATE tblSeq SET SeqName = NULL WHERE SID = 1;", "", "Chest", true, "Chest", nullptr, "Chest"},
        // Longer than the column: shown cut as the list reads it, and renamed as that.
        {"UPDATE tblSeq SET SeqName = 'Lung ' || printf('%.60c', 'x') WHERE SID = 1;", "", "Chest", true, "Chest",
         nullptr, "Chest"},
        {"", "UPDATE tblSeq SET Notes = 'seen' WHERE SID = 1;", "Chest", true, "Chest", nullptr, "Chest"},
        // The name as it was read, uncut and as its bytes, is what the guard compares:
        // a change past the width the list shows is another program's rename, and a
        // name in Latin-1 bytes, shown otherwise, is the one read.
        {"UPDATE tblSeq SET SeqName = 'Lung ' || printf('%.60c', 'x') WHERE SID = 1;",
         "PRAGMA ignore_check_constraints = ON; UPDATE tblSeq SET SeqName = 'Lung ' || printf('%.59c', 'x') || 'y' "
         "WHERE SID = 1;",
         "Chest", false,
         "Lung xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxy",
         "Another program renamed this protocol since it was shown here, so your name was not stored.",
         "Lung xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"UPDATE tblSeq SET SeqName = CAST(x'4DE972696469656E' AS TEXT) WHERE SID = 1;", "", "Chest", true, "Chest",
         nullptr, "Chest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + c.meanwhile);
        // Every case starts from a freshly made fixture file, so one case's edits cannot leak into
        // the next.
        std::filesystem::remove(DatabasePath());
        tovtest::MakeProtocolFixture(DatabasePath());
        if (*c.before)
            tovtest::ExecAsAnotherTool(DatabasePath(), c.before);
        CProtocolDatabase db;
        Open(db);
        const std::string meanwhile = c.meanwhile;
        const std::string typed = c.typed;
        // The callback runs the meanwhile SQL only once the dialog is up, after the shown name was
        // read, and then types and confirms. This puts the other program's change between the read
        // and the rename's guarded write.
        tovtest::WhenModal([this, meanwhile, typed](QWidget* dialog) {
            if (!meanwhile.empty())
                Exec(meanwhile);
            GetDlgItem<QLineEdit>(dialog, CNewNameDlg::IDC_NAME)->setText(QString::fromStdString(typed));
            tovtest::ClickButton(dialog, IDOK);
        });
        tovtest::ScriptedPrompter prompts;
        if (c.message)
            prompts.ExpectMessageBox(IDOK, c.message);
        EXPECT_EQ(db.RenameProtocol(1), c.renamed);
        // ifnull maps a NULL SeqName to '', so the NULL and deleted cases compare as text.
        EXPECT_EQ(Query("SELECT ifnull(SeqName, '') FROM tblSeq WHERE SID = 1"), c.stored);
        // A refused rename gives the record the name now stored, so the list shows it; a deleted
        // row leaves the record with its old name, Lung.
        EXPECT_EQ(db.GetProtocolFromId(1)->m_strSeqName, c.record);
    }
}

TEST_F(ProtocolDatabaseTest, DeletedProtocolTakesItsStepsAndItsIdentifierIsNeverReused) {
    CProtocolDatabase db;
    Open(db);
    AnswerNameDialog("Kidney");
    const long kidney = db.CreateProtocol("");
    ASSERT_EQ(kidney, 4);
    // One step gives the new protocol a tblSeqDescr row for the delete to remove.
    ASSERT_EQ(db.GetProtocolFromId(kidney)->AddPointToSequence(&db, db.GetPointFromId(101), 0), S_OK);

    EXPECT_EQ(db.DeleteProtocol(kidney), S_OK);
    EXPECT_EQ(db.GetProtocolFromId(kidney), nullptr);
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE SID = 4"), "0");
    // Deleting Lung removes its three step rows, leaving 2 of the fixture's 5.
    EXPECT_EQ(db.DeleteProtocol(1), S_OK);
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE SID = 1"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr"), "2");
    // An SID not in the list yields S_FALSE, not a failure code.
    EXPECT_EQ(db.DeleteProtocol(77), S_FALSE) << "not in the list";

    AnswerNameDialog("Kidney");
    // SID 4 was used and deleted, yet the next protocol gets 5. The reopened database also shows
    // no steps for it, so no step of the deleted protocol reappears under the new one.
    const long again = db.CreateProtocol("");
    EXPECT_EQ(again, 5);
    EXPECT_EQ(db.GetProtocolFromId(again)->GetPointCount(), 0);
    CProtocolDatabase reopened;
    Open(reopened);
    EXPECT_EQ(reopened.GetProtocolFromId(again)->GetPointCount(), 0);
}

TEST_F(ProtocolDatabaseTest, FailedDeleteKeepsProtocolAndSteps) {
    CProtocolDatabase db;
    Open(db);
    // The trigger aborts deleting the tblSeq row; DeleteProtocol returns a failure code and keeps
    // the list entry, and the step rows deleted with it are restored.
    Exec("CREATE TRIGGER keep BEFORE DELETE ON tblSeq BEGIN SELECT RAISE(ABORT, 'protocol is kept'); END;");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "protocol is kept");
    EXPECT_TRUE(FAILED(db.DeleteProtocol(1)));
    EXPECT_NE(db.GetProtocolFromId(1), nullptr);
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE SID = 1"), "3") << "rolled back";
}

TEST_F(ProtocolDatabaseTest, DestroyingTheDatabaseWhileViewsMarkedPoints) {
    auto db = std::make_unique<CProtocolDatabase>();
    Open(*db);
    // Highlighting through both a protocol and a meridian leaves marked points reached from two
    // lists when the object is destroyed; the test passes if destruction completes.
    db->GetProtocolFromId(1)->HighlightPoints(true);
    db->GetMeridianFromId(1)->HighlightPoints(true);
    db.reset();   // borrowed lists go first; the sanitizer sees any stale use
    SUCCEED();
}

}  // namespace
