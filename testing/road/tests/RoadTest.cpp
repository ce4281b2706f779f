// The main road, end to end and headless: an encoder source, the device's ticks,
// the session model's traces and the point protocol, the save through the save
// dialog, then a second process that reads the session back, writes its report and
// prints it; and the faults met on that road.
#include "testing/road/RoadDriver.h"
#include "testing/road/RoadReview.h"

#include "app/device/OstlinkSerialLink.h"
#include "app/device/OstrandDevice.h"
#include "app/device/OstrandErrorDialog.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionReport.h"
#include "app/session/SessionViewerModel.h"
#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/ControlId.h"
#include "testing/DatabaseFixture.h"
#include "testing/Regex.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"

#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace road {

// Names the source in the test's listing.
void PrintTo(SourceKind kind, std::ostream* out) { *out << SourceName(kind); }

namespace {

const std::vector<int> kPlateaus = {5200, 6100, 4700, 7300, 5800};
constexpr const char* kNoClients = "There are no clients in the database.";
// Typed into the new-client dialog: first and last name.
constexpr const char* kClientFirst = "<i>O'Brien";
constexpr const char* kClientLast = "& Co</i>";
constexpr const char* kClientName = "<i>O'Brien & Co</i>";
constexpr const char* kClientInPage = "&lt;i&gt;O&#39;Brien &amp; Co&lt;/i&gt;";

std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Counts the pages the viewer model announces to its preview (not the
// announcements that there is none).
class AnnouncementCounter : public MvcDefObserver {
public:
    void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override {
        if (cmd && cmd->GetMessageId() == CShowHtmlFileCmd::kMessageId &&
            !static_cast<const CShowHtmlFileCmd*>(cmd)->m_strPath.empty())
            ++pages;
    }
    int pages = 0;
};

class RoadTest : public tovtest::TovricTest {
protected:
    void TearDown() override {
        m_driver.reset();
        tovtest::TovricTest::TearDown();
    }
    // The program started on the demo databases, measuring from that source.
    bool Start(SourceKind kind, std::vector<int> plateaus = kPlateaus) {
        m_driver = std::make_unique<RoadDriver>(kind, std::move(plateaus));
        return m_driver->Start(TOVRIC_SHIPPED_FOLDER);
    }
    std::string Db() const { return AppFile("session.mdb"); }
    std::string Scalar(const std::string& sql) const { return tovtest::QueryScalar(Db(), sql); }
    std::string DemoTester() const {
        return Scalar("SELECT FirstName || ' ' || LastName FROM tblTesters ORDER BY TesterID LIMIT 1");
    }
    SaveAnswers NewClient() const { return {true, kClientFirst, kClientLast, DemoTester(), "Road run"}; }
    SaveAnswers SameClient() const { return {false, {}, {}, DemoTester(), "Road run"}; }
    // The second process on that session; its report of what it found.
    Review RunReview(long clientId, long sessionId, const std::string& pdf) {
        QProcess process;
        process.start(ROAD_REVIEW,
                      {QString::number(clientId), QString::number(sessionId), QString::fromStdString(pdf)});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0);
        const std::string out = process.readAllStandardOutput().toStdString();
        const Review review = ParseReview(out);
        EXPECT_TRUE(review.ok) << out << process.readAllStandardError().toStdString();
        return review;
    }

    std::unique_ptr<RoadDriver> m_driver;
};

class RoadSourceTest : public RoadTest, public ::testing::WithParamInterface<SourceKind> {};

TEST_P(RoadSourceTest, FiveContactsBecomeFiveLockedTracesThatASecondProcessReportsAndPrints) {
    tovtest::ScriptedPrompter prompts;
    ASSERT_TRUE(Start(GetParam()));
    RoadDriver& road = *m_driver;
    EXPECT_EQ(road.Device().GetTimerInterval(), road.Source().TickMs());
    EXPECT_EQ(road.Device().IsSerialMode(), GetParam() == SourceKind::Serial20);
    EXPECT_NE(road.Device().GetPortName().find("COM7"), std::string::npos) << road.Device().GetPortName();
    EXPECT_EQ(road.Device().GetModelName(), "Ostrand+");
    const std::vector<std::string> points = road.ProtocolPointNames(5);
    ASSERT_EQ(points.size(), 5u) << "the demo protocol has five points";

    road.RunScript();

    const std::vector<const CMeasurementTrace*> traces = road.StoredTraces();
    ASSERT_EQ(traces.size(), 5u);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(traces[i]->m_PointString, points[i]);
        EXPECT_NE(traces[i]->m_Hold, 0) << "locked on the plateau";
        // The five-value average rounds down by at most one reading, the model's
        // division by ten by at most one tenth more.
        EXPECT_NEAR(traces[i]->m_Peak, kPlateaus[i] / 10, 1);
    }
    std::vector<ReviewedTrace> measured;
    for (const CMeasurementTrace* trace : traces)
        measured.push_back({trace->m_PointString, trace->m_Peak, trace->m_Hold, trace->m_Drop, trace->m_Samples});

    prompts.ExpectMessageBox(IDOK, kNoClients);
    ASSERT_EQ(road.Save(NewClient()), 1);
    EXPECT_FALSE(road.Session().IsModified());
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "1");
    const std::string sid = Scalar("SELECT SessionID FROM tblSessions");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces WHERE SessionID = " + sid), "5");
    EXPECT_EQ(Scalar("SELECT FirstName || ' ' || LastName FROM tblPatients p JOIN tblSessions s ON "
                     "s.PatientID = p.PatientID"),
              kClientName);
    EXPECT_EQ(Scalar("SELECT t.FirstName || ' ' || t.LastName FROM tblTesters t JOIN tblSessions s ON "
                     "s.TesterID = t.TesterID"),
              DemoTester());
    const long clientId = std::stol(Scalar("SELECT PatientID FROM tblSessions"));

    const std::string pdf = AppFile("road.pdf");
    const Review review = RunReview(clientId, std::stol(sid), pdf);
    EXPECT_EQ(review.traces, measured) << "the second process reads what was measured";

    const std::string page = tovtest::ReadFile(review.page);
    EXPECT_EQ(PictureRows(page).size(), 5u) << "five trace rows\n" << page;
    ASSERT_EQ(review.images.size(), 5u);
    for (const ReviewedImage& image : review.images)
        EXPECT_TRUE(image.png) << image.path;
    EXPECT_NE(page.find(kClientInPage), std::string::npos);
    EXPECT_EQ(page.find(kClientFirst), std::string::npos) << "no markup of the client's reaches the page";

    ASSERT_TRUE(std::filesystem::exists(pdf));
    if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) {
        std::printf("poppler-utils are not installed: the PDF's pages and text are not checked\n");
        return;
    }
    const std::string info = CommandOutput("pdfinfo '" + pdf + "' 2>&1");
    const std::smatch pagesMatch = [&] {
        std::smatch m;
        std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"));
        return m;
    }();
    ASSERT_FALSE(pagesMatch.empty()) << info;
    EXPECT_GE(std::stoi(pagesMatch[1]), 1);
    const std::string text = CommandOutput("pdftotext '" + pdf + "' - 2>&1");
    EXPECT_NE(text.find("Session description:"), std::string::npos) << text;
    EXPECT_NE(text.find(kClientName), std::string::npos) << text;
    for (const std::string& point : points)
        EXPECT_NE(text.find(point), std::string::npos) << point << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Sources, RoadSourceTest, ::testing::Values(SourceKind::Serial20, SourceKind::Stream32),
                         [](const ::testing::TestParamInfo<SourceKind>& param) { return SourceName(param.param); });

// The encoder simulator as a user starts it, with no option (zrt_simulator --com
// 1): its probe on skin measured through the encoder server for 20 seconds gives
// traces that each hold, the probe's button stepping the point between them.
TEST_F(RoadTest, TheSimulatorsDefaultProbeGivesHeldTracesWithThePointSteppingBetweenThem) {
    tovtest::ScriptedPrompter prompts;
    m_driver = std::make_unique<RoadDriver>(SourceKind::Stream32, zrtsim::ProbeOptions().Script());
    ASSERT_TRUE(m_driver->Start(TOVRIC_SHIPPED_FOLDER));
    RoadDriver& road = *m_driver;
    const std::vector<std::string> points = road.ProtocolPointNames(5);
    ASSERT_EQ(points.size(), 5u);

    road.RunUntil(20000);

    const std::vector<const CMeasurementTrace*> traces = road.StoredTraces();
    ASSERT_GE(traces.size(), 3u);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(traces[i]->m_Hold, 0) << "a hold marked";
        EXPECT_LT(traces[i]->m_Hold, traces[i]->m_Peak) << "after the peak";
        EXPECT_EQ(traces[i]->m_PointString, points[i]) << "the point stepped once between traces";
    }
    EXPECT_EQ(prompts.Pending(), 0u);
}

// The encoder falls silent during a contact, its line hung up: the serial library
// tolerates its count of failed reads, a read through the server fails after its
// second of waiting; the reopen that follows finds no encoder either way.
struct SilenceCase {
    SourceKind kind;
    const char* message;               // of the "Ostrand Error" dialog
    std::vector<std::string> reports;  // message boxes shown before it
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << SourceName(c.kind); }

class RoadSilenceTest : public RoadTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(RoadSilenceTest, AnEncoderFallingSilentDuringAContactIsReportedAfterTheFailedReadsAndTheTracesAreKept) {
    const SilenceCase& c = GetParam();
    tovtest::ScriptedPrompter prompts;
    ASSERT_TRUE(Start(c.kind));
    RoadDriver& road = *m_driver;
    road.RunUntil(road.Script().PlateauEndMs(2) - 1000);   // on the third plateau
    ASSERT_EQ(road.StoredTraces().size(), 2u);
    ASSERT_TRUE(road.Session().IsTraceInProgress());
    std::vector<std::vector<std::int32_t>> earlier;
    for (const CMeasurementTrace* trace : road.StoredTraces())
        earlier.push_back(trace->m_Samples);

    road.Source().Silence();
    std::string shown;
    tovtest::WhenModal([&](QWidget* dialog) {
        shown = GetDlgItemText(dialog, COstrandErrorDialog::IDC_MESSAGE);
        tovtest::ClickButton(dialog, IDCANCEL);
    });
    for (const std::string& report : c.reports)
        prompts.ExpectMessageBox(IDOK, report);
    int failedBefore = -1;
    int ticks = 0;
    for (; shown.empty() && ticks < 200; ++ticks) {
        ASSERT_TRUE(road.Device().IsTimerRunning()) << "still measuring after " << ticks << " ticks";
        if (const OstlinkSerialLink* link = road.Device().GetSerialLink())
            failedBefore = link->GetFailedReads();
        road.Tick();
    }
    if (c.kind == SourceKind::Serial20)
        EXPECT_EQ(failedBefore, OstlinkSerialLink::kMaxFailedReads - 1) << "the dialog comes with the 32nd failed read";
    else
        EXPECT_EQ(ticks, 1) << "the first read that waits in vain";
    EXPECT_EQ(shown, c.message);
    EXPECT_FALSE(road.Device().IsTimerRunning()) << "measuring stopped";
    EXPECT_EQ(road.Session().m_nTraceMode, 0) << "Cancel leaves the trace off, as nothing measures";
    EXPECT_FALSE(road.Session().m_bProbeContact) << "the contact ended with the encoder";

    const std::vector<const CMeasurementTrace*> traces = road.StoredTraces();
    ASSERT_EQ(traces.size(), 3u) << "the two traces and what the third had taken";
    for (std::size_t i = 0; i < earlier.size(); ++i)
        EXPECT_EQ(traces[i]->m_Samples, earlier[i]);

    prompts.ExpectMessageBox(IDOK, kNoClients);
    ASSERT_EQ(road.Save(NewClient()), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "3");
    EXPECT_EQ(Scalar("SELECT group_concat(Peak) FROM (SELECT Peak FROM tblTraces ORDER BY TraceID LIMIT 2)"),
              std::to_string(traces[0]->m_Peak) + "," + std::to_string(traces[1]->m_Peak));
    EXPECT_EQ(prompts.Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RoadSilenceTest,
    ::testing::Values(
        // The lost serial encoder's port is not opened again: the reopen looks for an
        // encoder as at start-up (closing the hung-up port goes to the log).
        SilenceCase{SourceKind::Serial20, "Encoder device not found.", {}},
        // The server's scan finds no encoder: its port went with it.
        SilenceCase{SourceKind::Stream32, "Encoder device not found.", {}}),
    [](const ::testing::TestParamInfo<SilenceCase>& param) { return SourceName(param.param.kind); });

TEST_F(RoadTest, ASaveWhoseTrayInsertFailsWritesNothingAndTheSaveAfterwardsWritesAll) {
    tovtest::ScriptedPrompter prompts;
    ASSERT_TRUE(Start(SourceKind::Stream32, {5200, 6100}));
    RoadDriver& road = *m_driver;
    road.RunScript();
    ASSERT_EQ(road.StoredTraces().size(), 2u);
    CHoldTray* tray = road.Session().m_pHoldTrayList->GetHead();
    ASSERT_NE(tray, nullptr);
    auto* item = new CHoldTrayItem;
    item->m_TrayID = tray->GetId();
    item->m_ItemName = "Zinc";
    item->m_ItemID = 1;
    tray->m_Items.AddToEnd(item);

    // Behind the program's back: another tool puts a trigger on the tray items.
    tovtest::ExecOnDatabase(Db(), "CREATE TRIGGER road_refuse BEFORE INSERT ON tblTrayItems "
                                  "BEGIN SELECT RAISE(ABORT, 'road: tray items refused'); END;");
    prompts.ExpectMessageBox(IDOK, kNoClients).ExpectMessageBox(IDOK, "road: tray items refused");
    EXPECT_EQ(road.Save(NewClient()), 0) << "the save reports the failure";
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTrayItems"), "0");
    EXPECT_TRUE(road.Session().IsModified());
    EXPECT_EQ(road.Session().m_TestSession.m_SessionID, 0);

    tovtest::ExecOnDatabase(Db(), "DROP TRIGGER road_refuse;");
    ASSERT_EQ(road.Save(SameClient()), 1);
    EXPECT_FALSE(road.Session().IsModified());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "2");
    EXPECT_EQ(Scalar("SELECT ItemName FROM tblTrayItems"), "Zinc");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblPatients"), "1") << "the client was added once";
}

TEST_F(RoadTest, AFileWhereTheReportFolderShouldBeAnnouncesNoPage) {
    tovtest::ScriptedPrompter prompts;
    ASSERT_TRUE(Start(SourceKind::Stream32, {5200}));
    RoadDriver& road = *m_driver;
    road.RunScript();
    ASSERT_EQ(road.StoredTraces().size(), 1u);
    const std::string folder = CSessionModel::GetReportFolder();
    std::filesystem::remove_all(folder);
    tovtest::WriteFile(folder.substr(0, folder.size() - 1), "not a folder");

    CSessionViewerModel* viewer = road.Session().FindViewerModel(0);
    ASSERT_NE(viewer, nullptr);
    AnnouncementCounter counter;
    viewer->AttachObserver(&counter);
    prompts.ExpectMessageBox(IDOK, "Error creating image folder.");
    EXPECT_EQ(CSessionModel::CreateReportFolders(), 0);
    prompts.ExpectMessageBox(IDOK, "The report was not written: the folder");
    EXPECT_EQ(viewer->WriteSessionReport(), 0);
    // The print command as the user gives it: the folder's box, and no options
    // dialog opens on no page (one would fail the test).
    prompts.ExpectMessageBox(IDOK, "Error creating image folder.");
    viewer->PrintSession(nullptr);
    EXPECT_EQ(counter.pages, 0);
    EXPECT_EQ(prompts.Pending(), 0u);
    viewer->DetachObserver(&counter);
}

}  // namespace
}  // namespace road
