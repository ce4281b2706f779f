// The prompter seam with scripted answers: answers in order, everything shown is
// recorded, and any prompt the script did not foresee fails the test at once and is
// answered as cancelled. Also the framework entry points built on it.
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtPrompter.h"
#include "platform/ui/StringTable.h"

#include "testing/ScriptedPrompter.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QPrinter>

#include <chrono>

namespace {

using tovtest::kCancel;
using tovtest::PromptKind;
using tovtest::ScriptedPrompter;

// The filter uses pairs of description and pattern split by '|' and ended by '||'; the recorded
// prompt keeps this exact string (checked on shown[1].filter), and filter indexes count from 1, so
// the scripted index 2 is "All Files".
constexpr const char* kDbFilter = "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||";

class PrompterTest : public ::testing::Test {
protected:
    // Message boxes without a caption take this name, which is why shown[0].caption is "Tovric".
    void SetUp() override { SetAppName("Tovric"); }
    // Clearing the name keeps it from reaching later tests in the same process.
    void TearDown() override { SetAppName(""); }
};

TEST_F(PrompterTest, ScriptedAnswersInOrderAndRecordsWhatWasShown) {
    ScriptedPrompter prompts;
    // Seven answers, used one per prompt in this order. The expected text only has to appear in
    // the shown text: "Delete" matches "Delete the protocol?".
    prompts.ExpectMessageBox(IDYES, "Delete")
        .ExpectOpenFile("/data/session.mdb", 2)
        .ExpectSaveFile("/data/export/knee")
        .ExpectFolder("/data")
        .ExpectColor(RGB(0x11, 0x22, 0x33))
        .ExpectPrint("", "/data/list.pdf")
        .ExpectOpenFile(kCancel);

    // No icon is given here; AfxMessageBox adds MB_ICONQUESTION for a yes/no box, as
    // shown[0].Icon() later confirms.
    EXPECT_EQ(AfxMessageBox("Delete the protocol?", MB_YESNO | MB_DEFBUTTON2), IDYES);

    // The default extension ".mdb" keeps its leading dot in the recorded prompt
    // (shown[1].defaultExt).
    CFileDialog open(true, ".mdb", "", OFN_HIDEREADONLY, kDbFilter);
    open.m_ofn.title = "Select database file";
    ASSERT_EQ(open.DoModal(), IDOK);
    // The scripted path "/data/session.mdb" is split into name "session.mdb", title "session",
    // extension "mdb" without the dot, and folder "/data".
    EXPECT_EQ(open.GetPathName(), "/data/session.mdb");
    EXPECT_EQ(open.GetFileName(), "session.mdb");
    EXPECT_EQ(open.GetFileTitle(), "session");
    EXPECT_EQ(open.GetFileExt(), "mdb");
    EXPECT_EQ(open.GetFolderPath(), "/data");
    EXPECT_EQ(open.GetFilterIndex(), 2);

    CFileDialog save(false, "mdb", "knee", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kDbFilter);
    save.m_ofn.initialFolder = "/data/export";
    ASSERT_EQ(save.DoModal(), IDOK);
    // The script answers "/data/export/knee" with no extension, and the dialog appends "." plus
    // the default extension "mdb".
    EXPECT_EQ(save.GetPathName(), "/data/export/knee.mdb") << "the default extension is added";

    FolderRequest folder;
    folder.title = "Pick a folder";
    folder.initialFolder = "/home";
    // The folder dialog has no framework wrapper, so it goes straight through the installed
    // prompter and returns the scripted folder.
    EXPECT_EQ(GetPrompter().ShowFolderDialog(folder), "/data");

    CColorDialog color(RGB(0, 0, 0));
    ASSERT_EQ(color.DoModal(), IDOK);
    // RGB keeps red in the low byte: RGB(0x11, 0x22, 0x33) gives 0x332211.
    EXPECT_EQ(color.GetColor(), 0x332211u);

    QPrinter printer;
    PrintRequest print;
    print.printer = &printer;
    const PrintResult printed = GetPrompter().ShowPrintDialog(print);
    EXPECT_TRUE(printed.ok);
    EXPECT_EQ(printed.outputFile, "/data/list.pdf");
    EXPECT_EQ(printer.outputFileName(), "/data/list.pdf") << "the printer is set up as chosen";

    // The kCancel answer makes DoModal return IDCANCEL and leaves the path empty.
    CFileDialog cancelled(true);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetPathName(), "");

    // Zero pending means every scripted answer was used up.
    EXPECT_EQ(prompts.Pending(), 0u);
    const auto shown = prompts.Shown();
    // Seven entries, one per prompt, the cancelled open dialog included.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0].kind, PromptKind::MessageBox);
    EXPECT_EQ(shown[0].text, "Delete the protocol?");
    EXPECT_EQ(shown[0].caption, "Tovric");
    EXPECT_EQ(shown[0].Buttons(), MB_YESNO);
    EXPECT_EQ(shown[0].Icon(), MB_ICONQUESTION);
    EXPECT_EQ(shown[0].DefaultButton(), MB_DEFBUTTON2);
    EXPECT_EQ(shown[1].kind, PromptKind::OpenFile);
    // For a file dialog, the m_ofn.title set above is recorded as the prompt's text.
    EXPECT_EQ(shown[1].text, "Select database file");
    EXPECT_EQ(shown[1].filter, kDbFilter);
    EXPECT_EQ(shown[1].defaultExt, ".mdb");
    EXPECT_EQ(shown[1].type, OFN_HIDEREADONLY);
    EXPECT_EQ(shown[2].kind, PromptKind::SaveFile);
    EXPECT_EQ(shown[2].fileName, "knee");
    EXPECT_EQ(shown[2].initialFolder, "/data/export");
    EXPECT_EQ(shown[2].type, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_EQ(shown[3].kind, PromptKind::Folder);
    EXPECT_EQ(shown[3].initialFolder, "/home");
    EXPECT_EQ(shown[4].kind, PromptKind::Color);
    EXPECT_EQ(shown[5].kind, PromptKind::Print);
    EXPECT_EQ(shown[6].kind, PromptKind::OpenFile);
}

TEST_F(PrompterTest, UnscriptedMessageBoxFailsAtOnceAndIsCancelled) {
    const struct {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO},   {MB_YESNOCANCEL, IDCANCEL},
        {MB_OK, IDOK},           {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT},
    };
    for (const auto& c : cases) {
        int answer = 0;
        // With nothing scripted, the failure message carries the box's text.
        EXPECT_NONFATAL_FAILURE(
            {
                ScriptedPrompter prompts;
                answer = AfxMessageBox("Save the changes to the session?", c.type);
            },
            "Save the changes to the session?");
        // The answer is the box's dismiss button: Cancel when there is one, otherwise No for
        // yes/no, OK for OK, and Abort for abort/retry/ignore.
        EXPECT_EQ(answer, c.answer) << "type " << c.type;
    }
}

TEST_F(PrompterTest, UnscriptedDialogsFailAndAreCancelled) {
    ScriptedPrompter prompts;
    FileDialogResult file;
    // A default request is reported as an open-file dialog.
    EXPECT_NONFATAL_FAILURE(file = GetPrompter().ShowFileDialog({}), "open-file dialog");
    EXPECT_FALSE(file.ok);
    std::optional<COLORREF> color;
    EXPECT_NONFATAL_FAILURE(color = GetPrompter().ShowColorDialog({}), "colour dialog");
    EXPECT_FALSE(color);
    PrintResult print;
    EXPECT_NONFATAL_FAILURE(print = GetPrompter().ShowPrintDialog({}), "print dialog");
    EXPECT_FALSE(print.ok);
    EXPECT_EQ(prompts.Shown().size(), 3u) << "unexpected prompts are recorded too";
}

TEST_F(PrompterTest, WrongKindOrTextFailsAndKeepsTheAnswerQueued) {
    ScriptedPrompter prompts;
    prompts.ExpectSaveFile("/data/out.pro").ExpectMessageBox(IDOK, "Export finished");

    int answer = 0;
    // The next answer is for a save dialog, so this box fails and gets its yes/no dismiss answer,
    // IDNO. The save answer stays queued.
    EXPECT_NONFATAL_FAILURE(answer = AfxMessageBox("Overwrite?", MB_YESNO),
                            "the next scripted answer is for a save-file dialog");
    EXPECT_EQ(answer, IDNO);

    CFileDialog save(false, "pro");
    EXPECT_EQ(save.DoModal(), IDOK) << "the save answer was still waiting";

    // A text mismatch fails with the expected text in the message and cancels. The queued "Export
    // finished" answer is left for the matching box after it.
    EXPECT_NONFATAL_FAILURE(answer = AfxMessageBox("Import failed", MB_OKCANCEL), "Export finished");
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(AfxMessageBox("Export finished."), IDOK);
}

TEST_F(PrompterTest, UnusedAnswersFailAtDestruction) {
    // Destroying the prompter with an answer still unused reports the dialog kind that never came.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompts;
            prompts.ExpectColor(RGB(1, 2, 3));
        },
        "colour dialog");
}

TEST_F(PrompterTest, InstallingIsScopedAndNests) {
    IPrompter* const before = &GetPrompter();
    {
        // Each scripted prompter installs itself when built and puts back the one before it when
        // destroyed, so nested scopes unwind like a stack.
        ScriptedPrompter outer;
        {
            ScriptedPrompter inner;
            EXPECT_EQ(&GetPrompter(), &inner);
        }
        EXPECT_EQ(&GetPrompter(), &outer);
    }
    EXPECT_EQ(&GetPrompter(), before);
}

TEST_F(PrompterTest, NullRestoresTheQtPrompter) {
    // SetPrompter returns the prompter it replaced, and nullptr installs a Qt prompter. The old
    // one is restored so later tests see no change.
    IPrompter* const before = SetPrompter(nullptr);
    EXPECT_NE(dynamic_cast<QtPrompter*>(&GetPrompter()), nullptr);
    SetPrompter(before);
}

TEST_F(PrompterTest, AfxMessageBoxAddsTheFrameworksDefaultIcon) {
    // An icon is added only when none is given: exclamation for OK and OK/Cancel, question for
    // yes/no styles, none for retry or abort. Default-button bits and a given icon are kept as
    // they are.
    const struct {
        UINT given;
        UINT shown;
    } cases[] = {
        {MB_OK, MB_OK | MB_ICONEXCLAMATION},
        {MB_OKCANCEL, MB_OKCANCEL | MB_ICONEXCLAMATION},
        {MB_YESNO, MB_YESNO | MB_ICONQUESTION},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION},
        {MB_RETRYCANCEL, MB_RETRYCANCEL},
        {MB_ABORTRETRYIGNORE, MB_ABORTRETRYIGNORE},
        {MB_OK | MB_ICONERROR, MB_OK | MB_ICONERROR},
        {MB_YESNO | MB_ICONINFORMATION, MB_YESNO | MB_ICONINFORMATION},
    };
    ScriptedPrompter prompts;
    for (const auto& c : cases) {
        // One answer is queued per box, so each iteration fails nothing.
        prompts.ExpectMessageBox(IDOK);
        AfxMessageBox("x", c.given);
        EXPECT_EQ(prompts.Shown().back().type, c.shown) << "given " << c.given;
    }
    // MessageBox shows exactly the style it is given.
    prompts.ExpectMessageBox(IDOK);
    // Plain MessageBox adds no icon and keeps the caption it is given.
    MessageBox(nullptr, "Can't open Ostlink interface on COM3", "Error", MB_OK);
    EXPECT_EQ(prompts.Shown().back().type, MB_OK);
    EXPECT_EQ(prompts.Shown().back().caption, "Error");
}

TEST_F(PrompterTest, CaptionAndTextFromTheStringTable) {
    static const StringResource kStrings[] = {
        {AFX_IDS_APP_TITLE, "Tovric Protocol Editor"},
        {5233, "Internal database error occurred."},
    };
    // The registrar makes these strings readable for this scope. AFX_IDS_APP_TITLE supplies the
    // app name while no name is set.
    StringTableRegistrar registrar(kStrings, std::size(kStrings));
    SetAppName("");
    EXPECT_EQ(AfxGetAppName(), "Tovric Protocol Editor");

    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK).ExpectMessageBox(IDOK);
    // A numeric argument loads the text from the table, and that same ID becomes the help ID.
    AfxMessageBox(5233u);
    // The third argument overrides the help ID.
    AfxMessageBox(5233u, MB_OK, 77);
    // An empty caption falls back to the app title.
    MessageBox(nullptr, "no caption given", "");
    const auto shown = prompts.Shown();
    EXPECT_EQ(shown[0].text, "Internal database error occurred.");
    EXPECT_EQ(shown[0].caption, "Tovric Protocol Editor");
    EXPECT_EQ(shown[0].helpId, 5233u) << "the string's ID is the help ID by default";
    EXPECT_EQ(shown[1].helpId, 77u);
    EXPECT_EQ(shown[2].caption, "Tovric Protocol Editor");

    SetAppName("Ostwatch");
    EXPECT_EQ(AfxGetAppName(), "Ostwatch") << "a name set by the program wins";
}

}  // namespace
