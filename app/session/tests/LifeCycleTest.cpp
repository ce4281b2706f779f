// The session model's life cycle: report folders, the report images it removes when
// it goes, the database and the encoder device, viewer models, the reference trace
// and the current hold tray.
#include "app/session/tests/SessionModelFixture.h"

#include "app/session/SessionViewerModel.h"
#include "platform/base/AppFolder.h"
#include "store/session/HoldTray.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/ScriptedPrompter.h"

#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using apptest::SessionModelTest;
using apptest::Step;

using LifeCycleTest = SessionModelTest;

TEST_F(LifeCycleTest, TheReportFoldersAreMadeAndAFailureIsShown) {
    Model();
    EXPECT_TRUE(fs::is_directory(AppFile("session_reports/images")));
    EXPECT_EQ(CSessionModel::CreateReportFolders(), 1) << "folders that exist are fine";

    fs::remove_all(AppFile("session_reports"));
    tovtest::WriteFile(AppFile("session_reports"), "a file in the way");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Error creating image folder.");
    EXPECT_EQ(CSessionModel::CreateReportFolders(), 0);

    // An application folder below a file: the first folder cannot be made.
    const std::string appFolder = AppFolder();
    setenv("TOVRIC_APP_FOLDER", (AppFolder() + "session_reports/").c_str(), 1);
    prompts.ExpectMessageBox(IDOK, "Error creating report folder.");
    EXPECT_EQ(CSessionModel::CreateReportFolders(), 0);
    setenv("TOVRIC_APP_FOLDER", appFolder.c_str(), 1);
    EXPECT_EQ(prompts.Shown().back().Icon(), MB_ICONERROR);
}

// Going away takes the report pictures off the disk, and only those: names exactly
// as the report writer forms them, regular files, by path (the current folder is
// never changed). Another program's pictures, a name that merely looks alike, a
// folder and a link under a picture's name (and what it leads to) stay.
TEST_F(LifeCycleTest, GoingAwayDeletesOnlyTheProgramsOwnPicturesOfTheImageFolderByPath) {
    Model();
    const std::string images = AppFile("session_reports/images/");
    const std::vector<std::string> own = {"tracebar_0_1.png", "tracexy_0_12.png", "tracebar_3_7_8.png",
                                          "tracexy_0_5_arch.png"};
    const std::vector<std::string> others = {"trace_1.png",        "trace_2.PNG",           "notes.txt",
                                             "trace.png.bak",      "holiday.png",           "trace_1_5.png",
                                             "tracebar_0_1.PNG",   "TRACEBAR_0_1.png",      "tracebar_00_1.png",
                                             "tracebar_0_01.png",  "tracebar_-1_1.png",     "tracebar_0_1_x.png",
                                             "tracebar_0_1_arch_2.png", "tracebar_0.png",   "tracebar_0_1.png.bak",
                                             "tracexy_0_1_2_3.png", "tracebar__1.png"};
    for (const std::string& name : own)
        tovtest::WriteFile(images + name, "x");
    for (const std::string& name : others)
        tovtest::WriteFile(images + name, "x");
    fs::create_directory(images + "tracebar_0_2.png");
    tovtest::WriteFile(AppFile("outside.png"), "x");
    fs::create_symlink(AppFile("outside.png"), images + "tracebar_0_3.png");
    const fs::path before = fs::current_path();

    m_model.reset();
    for (const std::string& name : own)
        EXPECT_FALSE(fs::exists(images + name)) << name;
    for (const std::string& name : others)
        EXPECT_TRUE(fs::exists(images + name)) << name;
    EXPECT_TRUE(fs::is_directory(images + "tracebar_0_2.png"));
    EXPECT_TRUE(fs::is_symlink(images + "tracebar_0_3.png"));
    EXPECT_TRUE(fs::exists(AppFile("outside.png")));
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()).find("[Session]") != std::string::npos, true)
        << "the settings were written";
}

// A report page or picture cut off while it was written (the program killed, the
// machine off) stays on the disk as the writer's temporary file, with the same
// readings and names in it: going away takes those of the program's own names
// whose writer has ended, and keeps one a running program writes now and a
// temporary file of another name.
TEST_F(LifeCycleTest, GoingAwayAlsoDeletesTheReportFilesAKilledWriterLeftHalfWritten) {
    Model();
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), self = std::to_string(::getpid());
    const std::string reports = AppFile("session_reports/"), images = reports + "images/";
    const std::vector<std::string> abandoned = {reports + ".session_3.htm." + dead + ".0.tmp",
                                                images + ".tracebar_0_1.png." + dead + ".4.tmp",
                                                images + ".tracexy_0_2_3.png." + dead + ".12.tmp"};
    const std::vector<std::string> kept = {images + ".tracebar_0_5.png." + self + ".1.tmp",
                                           images + ".holiday.png." + dead + ".1.tmp",
                                           reports + ".notes.htm." + dead + ".1.tmp",
                                           images + ".tracebar_0_6.png.x.1.tmp"};
    for (const std::string& path : abandoned)
        tovtest::WriteFile(path, "readings");
    for (const std::string& path : kept)
        tovtest::WriteFile(path, "x");
    m_model.reset();
    for (const std::string& path : abandoned)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(LifeCycleTest, InitDatabaseOpensTheSessionDatabaseAndTakesTheEncoder) {
    sessiontest::MakeSessionDatabase(AppFile("session.mdb"));
    apptest::FakeEncoder encoder;
    SetEncoderDevice(&encoder);
    EXPECT_EQ(Model().InitDatabase(), 1);
    SetEncoderDevice(nullptr);
    EXPECT_TRUE(Model().IsOpen());
    EXPECT_EQ(Model().GetEncoderDevice(), &encoder);

    // The device observes the model; the model lets go of it when it goes.
    Model().AttachObserver(&encoder);
    m_model.reset();
    EXPECT_TRUE(encoder.GetObservedModels().empty());
}

TEST_F(LifeCycleTest, InitDatabaseFailsWhenNoDatabaseIsChosen) {
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Can't find the last database file")
        .ExpectOpenFile(tovtest::kCancel)
        .ExpectMessageBox(IDOK, "Please open a new Tovric session database file")
        .ExpectOpenFile(tovtest::kCancel);
    EXPECT_EQ(Model().InitDatabase(), 0);
    EXPECT_EQ(Model().GetEncoderDevice(), nullptr);
}

TEST_F(LifeCycleTest, ViewerModelsTakeTheViewerSettingsAndAreRemovedOnce) {
    Model().m_nViewerSortIndex = 4;
    Model().m_nViewerSortOrder = 0;
    Model().m_bShowArchive = 1;
    CSessionViewerModel* first = Model().NewViewerModel();
    CSessionViewerModel* second = Model().NewViewerModel();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->GetViewerId(), first->GetViewerId() + 1);
    EXPECT_EQ(first->m_nSortIndex, 4);
    EXPECT_EQ(first->m_nSortOrder, 0);
    EXPECT_EQ(first->m_bRLSymmetry, 0);
    EXPECT_EQ(first->m_bShowArchive, 1);
    EXPECT_EQ(first->GetSessionModel(), &Model());
    EXPECT_EQ(Model().FindViewerModel(second->GetViewerId()), second);

    const int firstId = first->GetViewerId();
    EXPECT_EQ(Model().RemoveViewerModel(first), 1);
    EXPECT_EQ(Model().FindViewerModel(firstId), nullptr);
    EXPECT_EQ(Model().RemoveViewerModel(first), 0) << "the second removal finds nothing";
    EXPECT_EQ(Model().NewViewerModel()->GetViewerId(), firstId + 2) << "identifiers are not reused";
}

TEST_F(LifeCycleTest, TheReferenceTraceIsACopyOfTheProbeTrace) {
    EXPECT_EQ(Model().SetReferenceTrace(), 0);
    EXPECT_EQ(Model().m_bShowReference, 0);
    Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 5000, 5}});
    EXPECT_EQ(Model().SetReferenceTrace(), 1);
    EXPECT_EQ(Model().m_bShowReference, 1);
    EXPECT_EQ(Model().m_ReferenceTrace.m_Samples, (std::vector<std::int32_t>{0, 500}));
}

TEST_F(LifeCycleTest, TheCurrentHoldTrayNameComesFromTheTrayList) {
    auto* tray = new CHoldTray;
    tray->m_TrayID = 7;
    tray->m_DisplayName = "Tray A";
    Model().m_pHoldTrayList->AddToEnd(tray);
    EXPECT_EQ(Model().GetCurrentHoldTrayName(), "");
    Model().m_nCurrentHoldTray = 7;
    EXPECT_EQ(Model().GetCurrentHoldTrayName(), "Tray A");
    Model().m_nCurrentHoldTray = 8;
    EXPECT_EQ(Model().GetCurrentHoldTrayName(), "");
}

TEST_F(LifeCycleTest, ANewTestSessionIsUnsavedWithTheClientAndTester) {
    Model().m_TestSession.m_SessionID = 12;
    Model().m_TestSession.m_Notes = "old";
    Model().InitTestSession(3, 4);
    EXPECT_EQ(Model().m_TestSession.m_SessionID, 0);
    EXPECT_EQ(Model().m_TestSession.m_PatientID, 3);
    EXPECT_EQ(Model().m_TestSession.m_TesterID, 4);
    EXPECT_EQ(Model().m_TestSession.m_Notes, "");
    EXPECT_EQ(Model().m_TestSession.m_Description, "");
}

}  // namespace
