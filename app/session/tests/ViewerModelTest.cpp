// The session viewer model: identifiers, the viewer switches and their commands,
// notes.
#include "app/session/tests/SessionSaveFixture.h"

#include "app/session/SessionViewerModel.h"
#include "platform/base/Result.h"
#include "platform/ui/QtPrompter.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"


#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include <functional>

namespace {

using ViewerModelTest = apptest::SaveSessionTest;

TEST_F(ViewerModelTest, ViewerIdentifiersCountOnAndAreNeverReused) {
    OpenModel();   // viewer 0
    CSessionViewerModel* first = Model().NewViewerModel();
    CSessionViewerModel* second = Model().NewViewerModel();
    EXPECT_EQ(first->GetViewerId(), 1);
    EXPECT_EQ(second->GetViewerId(), 2);
    Model().RemoveViewerModel(first);
    EXPECT_EQ(Model().NewViewerModel()->GetViewerId(), 3);
    EXPECT_EQ(second->m_HoldTrays.GetCount(), 2) << "the trays are loaded at construction";
    EXPECT_FALSE(second->IsModified());
}

TEST_F(ViewerModelTest, ASortChangeInOneViewerChangesOnlyTheNextViewersDefault) {
    OpenModel();
    Model().m_nViewerSortIndex = 1;
    CSessionViewerModel* a = Model().NewViewerModel();
    CSessionViewerModel* b = Model().NewViewerModel();
    apptest::RecordingObserver seenByA, seenByB;
    a->AttachObserver(&seenByA);
    b->AttachObserver(&seenByB);
    a->SetSortIndex(nullptr, 3);
    EXPECT_EQ(a->m_nSortIndex, 3);
    EXPECT_EQ(b->m_nSortIndex, 1);
    EXPECT_EQ(seenByA.seen, (std::vector<std::string>{"0x2080 value=3 viewer=1"}));
    EXPECT_TRUE(seenByB.seen.empty());
    EXPECT_EQ(Model().NewViewerModel()->m_nSortIndex, 3);
    a->DetachObserver(&seenByA);
    b->DetachObserver(&seenByB);
}

TEST_F(ViewerModelTest, TheSwitchesSendTheirCommandWithValueAndViewerAndSetTheSessionDefault) {
    OpenModel();
    CSessionViewerModel* viewer = Model().NewViewerModel();
    const struct {
        std::function<void(MvcDefObserver*, int)> set;
        int value;
        const char* seen;
        int* sessionSetting;   // null: the viewer's own switch
    } cases[] = {
        {[&](MvcDefObserver* s, int v) { viewer->SetSortIndex(s, v); }, 4, "0x2080 value=4 viewer=1",
         &Model().m_nViewerSortIndex},
        {[&](MvcDefObserver* s, int v) { viewer->SetSortOrder(s, v); }, 0, "0x2081 value=0 viewer=1",
         &Model().m_nViewerSortOrder},
        {[&](MvcDefObserver* s, int v) { viewer->SetRLSymmetry(s, v); }, 1, "0x2082 value=1 viewer=1",
         &Model().m_bUseLRSymmetry},
        {[&](MvcDefObserver* s, int v) { viewer->SetShowArchive(s, v); }, 1, "0x2083 value=1 viewer=1",
         &Model().m_bShowArchive},
        {[&](MvcDefObserver* s, int v) { viewer->SetShowReference(s, v); }, 1, "0x2084 value=1 viewer=1", nullptr},
    };
    Model().m_nViewerSortOrder = 1;
    Model().m_bShowReference = 0;
    for (const auto& c : cases) {
        apptest::RecordingObserver observer, sender;
        viewer->AttachObserver(&observer);
        viewer->AttachObserver(&sender);
        c.set(&sender, c.value);
        EXPECT_EQ(observer.seen, (std::vector<std::string>{c.seen}));
        EXPECT_TRUE(sender.seen.empty()) << "the sender is not told";
        if (c.sessionSetting) {
            EXPECT_EQ(*c.sessionSetting, c.value) << c.seen;
        }
        viewer->DetachObserver(&observer);
        viewer->DetachObserver(&sender);
    }
    EXPECT_EQ(viewer->m_nSortIndex, 4);
    EXPECT_EQ(viewer->m_nSortOrder, 0);
    EXPECT_EQ(viewer->m_bRLSymmetry, 1);
    EXPECT_EQ(viewer->m_bShowArchive, 1);
    EXPECT_EQ(viewer->m_bShowReference, 1);
    EXPECT_EQ(Model().m_bShowReference, 0) << "show reference belongs to the viewer";
}

// The session model is the one holder of a session's notes: the session in
// progress's stay in memory (saved with it), a stored session's go to its row when
// written, and the row is read again once it holds them - also after another
// program changed it.
TEST_F(ViewerModelTest, NotesOfAStoredSessionGoToItsRowAndThoseOfTheSessionInProgressOnlyIntoMemory) {
    OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Notes) VALUES (5, 1, 1, 'old');");
    const std::string notes = "O'Brien'); DROP TABLE tblSessions;--";
    EXPECT_EQ(Model().GetSessionNotes(5), "old");

    Model().SetSessionNotes(5, notes);
    EXPECT_EQ(Model().GetSessionNotes(5), notes);
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 5"), "old") << "not before the write";
    EXPECT_TRUE(Model().WriteSessionNotes(5));
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 5"), notes);
    Exec("UPDATE tblSessions SET Notes = 'from another program' WHERE SessionID = 5;");
    EXPECT_EQ(Model().GetSessionNotes(5), "from another program");

    Model().SetSessionNotes(0, "in memory");
    EXPECT_EQ(Model().GetSessionNotes(0), "in memory");
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 5"), "from another program");

    Model().SetSessionNotes(5, "kept");
    Exec("CREATE TRIGGER fault BEFORE UPDATE ON tblSessions BEGIN SELECT RAISE(ABORT, 'notes fault'); END;");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "notes fault");
    EXPECT_FALSE(Model().WriteSessionNotes(5));
    EXPECT_EQ(Model().GetSessionNotes(5), "kept") << "the text stays for the next write";
}

// Notes typed for a session whose row another program deleted meanwhile have
// nowhere to go: that is said in words, once, and the text is not offered again.
TEST_F(ViewerModelTest, NotesOfASessionAnotherProgramDeletedAreSaidNotToBeSaved) {
    OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Notes) VALUES "
              "(5, 1, 1, 45000.5, 'old'), (6, 1, 1, 45001.5, 'kept');");
    Model().SetSessionNotes(5, "typed here");
    Exec("DELETE FROM tblSessions WHERE SessionID = 5;");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "since it was shown here, so its notes could not be saved.");
        EXPECT_TRUE(Model().WriteSessionNotes(5)) << "nothing to keep the viewer for";
        EXPECT_EQ(prompts.Shown().at(0).text.rfind("Another program deleted the session of ", 0), 0u);
    }
    EXPECT_TRUE(Model().WriteSessionNotes(5)) << "said once";
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 6"), "kept");
}

// The question about notes another program changed shows them whole, in the box's
// scrolling area wrapped at its width: a word of them longer than the screen keeps
// the box on the screen and every character readable.
TEST_F(ViewerModelTest, TheQuestionShowsAnotherProgramsNotesWrappedOnTheScreen) {
    OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Notes) VALUES "
              "(5, 1, 1, 45000.5, 'old');");
    Model().SetSessionNotes(5, "typed here");
    const std::string theirs = "Start " + std::string(600, 'x') + " end";
    Exec("UPDATE tblSessions SET Notes = '" + theirs + "' WHERE SessionID = 5;");
    QtPrompter onScreen;
    IPrompter* previous = SetPrompter(&onScreen);
    bool seen = false;
    tovtest::WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            ADD_FAILURE() << "not a message box";
            return modal->close();
        }
        seen = true;
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->frameGeometry().width(), screen.width());
        EXPECT_LE(box->frameGeometry().height(), screen.height());
        const QTextEdit* area = box->findChild<QTextEdit*>();
        EXPECT_TRUE(area && area->isVisible());
        if (area) {
            EXPECT_EQ(area->toPlainText().toStdString(), theirs);
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "wrapped";
        }
        if (QAbstractButton* no = box->button(QMessageBox::No))
            no->click();
        else
            box->reject();
        return true;
    });
    EXPECT_TRUE(Model().WriteSessionNotes(5));
    SetPrompter(previous);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 5"), theirs);
}

// Notes another program changed since they were read here are not overwritten by
// what was typed here unless the user says so, in one box that shows the other
// program's notes: No keeps them (the typed text goes with the last window showing
// it), Yes replaces them. Neither holds the caller.
TEST_F(ViewerModelTest, NotesAnotherProgramChangedAreNotOverwrittenInSilence) {
    OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Notes) VALUES "
              "(5, 1, 1, 45000.5, 'old'), (6, 1, 1, 45001.5, NULL);");
    for (const long id : {5L, 6L}) {
        const std::string stored = "SELECT Notes FROM tblSessions WHERE SessionID = " + std::to_string(id);
        Model().SetSessionNotes(id, "typed here");
        Exec("UPDATE tblSessions SET Notes = 'theirs' WHERE SessionID = " + std::to_string(id) + ";");
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDNO, "The notes stored now are shown below.\n\nReplace them with the notes "
                                           "typed here?");
            EXPECT_TRUE(Model().WriteSessionNotes(id));
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_EQ(prompts.Shown().at(0).details, "theirs");
            EXPECT_EQ(prompts.Shown().at(0).text.rfind("Another program changed the notes of the session of ", 0), 0u);
        }
        EXPECT_EQ(Scalar(stored), "theirs");
        EXPECT_TRUE(Model().WriteSessionNotes(id)) << "asked once";
        EXPECT_EQ(Model().GetSessionNotes(id), "theirs") << "no window showed the typed text";

        Model().SetSessionNotes(id, "typed again");
        Exec("UPDATE tblSessions SET Notes = 'theirs again' WHERE SessionID = " + std::to_string(id) + ";");
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDYES, "The notes stored now are shown below.");
            EXPECT_TRUE(Model().WriteSessionNotes(id));
            EXPECT_EQ(prompts.Shown().at(0).details, "theirs again");
        }
        EXPECT_EQ(Scalar(stored), "typed again");
    }
}

// Notes another tool stored in a form this program cannot show whole are asked
// about in words that say what they are: data is said to be data, with the mark
// of bytes that cannot be read as text where it shows one, never also "text"; No
// keeps them byte for byte.
TEST_F(ViewerModelTest, TheQuestionSaysWhatTheStoredNotesAre) {
    OpenModel("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date) VALUES (5, 1, 1, 45000.5);");
    const struct {
        const char* stored;   // SQL
        const char* said;
    } cases[] = {
        {"x'4F6C64'", "are stored as data, not as text. The notes"},
        {"x'4F6C64E9'", "are stored as data, not as text (\xEF\xBF\xBD below marks what this program cannot read as "
                        "text). The notes"},
        {"CAST(x'4F6C64E9' AS TEXT)", "are stored as text this program cannot read whole (\xEF\xBF\xBD below marks "
                                      "what it cannot read). The notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Exec(std::string("UPDATE tblSessions SET Notes = ") + c.stored + " WHERE SessionID = 5;");
        const std::string bytes = Scalar("SELECT typeof(Notes) || hex(Notes) FROM tblSessions WHERE SessionID = 5");
        Model().SetSessionNotes(5, "typed here");
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, c.said);
        EXPECT_TRUE(Model().WriteSessionNotes(5));
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown().at(0).details.rfind("Old", 0), 0u);
        EXPECT_EQ(Scalar("SELECT typeof(Notes) || hex(Notes) FROM tblSessions WHERE SessionID = 5"), bytes);
    }
}

TEST_F(ViewerModelTest, PrintingFromViewer0ShowsTheNotesOfTheSessionInProgress) {
    OpenModel();
    Model().SetSessionNotes(0, "for the report");
    // The print options dialog opens on a page that already holds the notes.
    const std::string page = apptest::PrintOptionsPage(Viewer0(), [this] { Viewer0().PrintSession(nullptr); });
    EXPECT_EQ(Model().GetSessionNotes(0), "for the report");
    EXPECT_NE(page.find("\r\nfor the report</font>"), std::string::npos) << page;
}

}  // namespace
