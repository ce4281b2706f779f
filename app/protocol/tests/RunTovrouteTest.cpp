// RunTovroute with the whole program object: the protocol editor is a stand-in
// (FakeTovroute.cpp) started from a program folder whose name holds a blank.
#include "app/core/CommandIds.h"
#include "app/protocol/ImageForm.h"
#include "app/protocol/ProtocolModel.h"
#include "app/shell/MainFrame.h"
#include "app/shell/tests/AppFixture.h"
#include "platform/ui/UiTypes.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/Waits.h"

#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

namespace {

class RunTovrouteTest : public apptest::AppTest {
protected:
    // Resets the protocol model's program-wide state in both SetUp and TearDown so no test
    // inherits what another left, and points the program-folder variable at a folder whose name
    // holds a blank.
    void SetUp() override {
        AppTest::SetUp();
        ResetProtocolModelProgramState();
        m_programFolder = Root() + "/program folder/";
        std::filesystem::create_directories(m_programFolder);
        setenv("TOVRIC_PROGRAM_FOLDER", m_programFolder.c_str(), 1);
    }
    void TearDown() override {
        // The two variables steer the launched editor, so they are cleared before the next test;
        // the app is shut down before the model state is reset.
        unsetenv("FAKE_TOVROUTE_SELECT");
        unsetenv("FAKE_TOVROUTE_CREATE");
        app.ExitInstance();
        EnableTestKeys(false);
        ResetProtocolModelProgramState();
        AppTest::TearDown();
    }
    void InstallEditor() {
        const std::string path = m_programFolder + "Tovroute";
        // A shell script named after the editor that execs the program at FAKE_TOVROUTE with its
        // arguments; owner_all makes it runnable.
        tovtest::WriteFile(path, std::string("#!/bin/sh\nexec \"") + FAKE_TOVROUTE + "\" \"$@\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    void AddProtocols() {
        // Fixture protocols plus protocol 7 with one step on point 106, then a 320 by 240 picture
        // for image ids 1 to 4.
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                                tovtest::ProtocolFixtureRows() +
                                    "INSERT INTO tblSeq (SID, SeqName) VALUES (7, 'Seven');"
                                    "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (7, 106, 0);");
        // The program's image form shows them.
        for (long iid : {1, 2, 3, 4})
            tovtest::StorePatternPicture(AppFile("protocol.mdb"), iid, 320, 240);
    }
    CProtocolModel& Start() {
        // InitInstance must succeed and leave a protocol model, which each test then drives.
        EXPECT_TRUE(app.InitInstance());
        EXPECT_NE(app.m_pProtocolModel, nullptr);
        return *app.m_pProtocolModel;
    }
    // The file the launched editor writes its arguments into.
    std::string Arguments() const { return tovtest::ReadFile(AppFile("tovroute-arguments")); }

    apptest::TestApp app;
    std::string m_programFolder;
};

TEST_F(RunTovrouteTest, TheEditorsProtocolWinsOverTheReloadedOne) {
    AddProtocols();
    InstallEditor();
    CProtocolModel& model = Start();
    model.SelectProtocol(nullptr, 2);
    // Makes the editor end on protocol 7.
    setenv("FAKE_TOVROUTE_SELECT", "7", 1);
    ASSERT_TRUE(model.RunTovroute());
    EXPECT_EQ(Arguments(), "2\n");
    // The editor's message waited while the editor ran: the reloaded protocol first.
    EXPECT_EQ(model.GetCurrentProtocolId(), 2);
    EXPECT_TRUE(tovtest::WaitUntil([&] { return model.GetCurrentProtocolId() == 7; }));
}

TEST_F(RunTovrouteTest, TheMainWindowShowsAProtocolTheEditorMadeAndEndedOn) {
    AddProtocols();
    InstallEditor();
    CProtocolModel& model = Start();
    model.SelectProtocol(nullptr, 2);
    // The editor creates protocol 20 under this name and ends on it.
    setenv("FAKE_TOVROUTE_CREATE", "20:Made in the editor", 1);
    setenv("FAKE_TOVROUTE_SELECT", "20", 1);
    ASSERT_TRUE(model.RunTovroute());
    ASSERT_TRUE(tovtest::WaitUntil([&] { return model.GetCurrentProtocolId() == 20; }));
    // The image form's protocol button and menu show it.
    auto* form = app.GetMainFrame()->findChild<CImageForm*>();
    ASSERT_NE(form, nullptr);
    // A name too long for the button is cut at its end and whole in the tool tip.
    const QToolButton* button = form->GetButton(ID_PROTOCOL_BUTTON);
    const QString shown = button->text();
    // With an empty tool tip the button text must already be the whole name.
    const QString whole = button->toolTip().isEmpty() ? shown : button->toolTip();
    EXPECT_EQ(whole.toStdString(), "Made in the editor");
    // Either the full name fits, or the text ends in an ellipsis (U+2026) and, without it, is the
    // start of the full name.
    EXPECT_TRUE(shown == whole || (shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1))))
        << shown.toStdString();
    // The protocol menu must carry an entry with the new name.
    bool listed = false;
    for (const QAction* action : form->GetProtocolMenu()->actions())
        listed = listed || action->text() == "Made in the editor";
    EXPECT_TRUE(listed);
}

TEST_F(RunTovrouteTest, WithoutACurrentProtocolTheEditorGetsZero) {
    InstallEditor();
    CProtocolModel& model = Start();
    // Without AddProtocols nothing is current, so the editor is passed 0.
    EXPECT_EQ(model.GetCurrentProtocol(), nullptr);
    ASSERT_TRUE(model.RunTovroute());
    EXPECT_EQ(Arguments(), "0\n");
}

TEST_F(RunTovrouteTest, AMissingEditorIsReportedAndChangesNothing) {
    AddProtocols();
    CProtocolModel& model = Start();
    model.SelectProtocol(nullptr, 2);
    apptest::RecordingObserver observer;
    model.AttachObserver(&observer);
    tovtest::ScriptedPrompter prompts;
    // No editor was installed, so RunTovroute shows the path it looked at in quotes with an error
    // icon, returns false, notifies no observer and keeps protocol 2 current.
    prompts.ExpectMessageBox(IDOK, "Unable to run Protocol Editor, we looked for it at the path: \"" +
                                       m_programFolder + "Tovroute\"\n");
    EXPECT_FALSE(model.RunTovroute());
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].Icon(), MB_ICONERROR);
    EXPECT_TRUE(observer.seen.empty());
    EXPECT_EQ(model.GetCurrentProtocolId(), 2);
    model.DetachObserver(&observer);
}

}  // namespace
