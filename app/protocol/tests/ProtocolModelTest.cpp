// The protocol model on the synthetic protocol database: the start-up choice,
// stepping and its sounds, the meridian walk, the item link, archive protocols and
// the [Protocol] settings.
#include "app/protocol/tests/ProtocolModelFixture.h"

#include "platform/base/Strings.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/UiTypes.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "store/session/MeasurementTrace.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"

namespace {

using apptest::BeepRecorder;
using apptest::ProtocolModelTest;

// "<missing>" is returned when the key is absent, so a test can tell a key never written from one
// written empty.
std::string IniValue(const std::string& file, const char* key) {
    return GetPrivateProfileString("Protocol", key, "<missing>", file);
}

void WriteIni(const std::string& file, const char* key, const std::string& value) {
    WritePrivateProfileString("Protocol", key, value.c_str(), file.c_str());
}

long PointId(const CAnatomyPoint* point) { return point ? point->m_nPID : 0; }

// A display flag of a point of the database; false for a point that is not there.
bool Flag(const CProtocolDatabase& database, long pid, bool CAnatomyPoint::*flag) {
    const CAnatomyPoint* point = database.GetPointFromId(pid);
    return point != nullptr && point->*flag;
}

TEST_F(ProtocolModelTest, TheFirstSelectionTakesTheStartUpChoice) {
    struct Case {
        int loadType;
        int last;
        int initial;
        long asked;
        long selected;
    };
    // Load type 0 takes the first protocol of the list, 1 the last protocol and 2 the initial one.
    // An id that is 0 or unknown falls back to the first, id 1. For example, {1, 2, 3, 0, 2} asks
    // for nothing with load type 1, so the last id, 2, is selected.
    const Case cases[] = {
        {0, 2, 3, 0, 1},    // no protocol asked for: the first of the list
        {1, 2, 3, 0, 2},    // the last protocol
        {2, 2, 3, 0, 3},    // the initial protocol
        {2, 2, 99, 0, 1},   // an unknown initial protocol: the first
        {1, 0, 3, 0, 1},    // no last protocol yet
        {1, 2, 3, 4, 4},    // a protocol asked for by id is not replaced
    };
    OpenDatabase();
    for (const Case& c : cases) {
        SCOPED_TRACE(StrFormat("load type %d asked %ld", c.loadType, c.asked));
        // Without the reset, only the first case would see the start-up choice applied.
        ResetProtocolModelProgramState();
        WriteIni(IniFile(), "ProtocolLoadType", std::to_string(c.loadType));
        WriteIni(IniFile(), "LastProtocolId", std::to_string(c.last));
        WriteIni(IniFile(), "InitialProtocolId", std::to_string(c.initial));
        // A model made directly, not through NewModel, reads the settings just written from the
        // ini file.
        CProtocolModel model(m_database.get());
        EXPECT_TRUE(model.SelectProtocol(nullptr, c.asked));
        EXPECT_EQ(model.GetCurrentProtocolId(), c.selected);
        // Only the program's first selection applies the choice.
        model.SelectProtocol(nullptr, 0);
        EXPECT_EQ(model.GetCurrentProtocolId(), 1);
    }
}

TEST_F(ProtocolModelTest, SelectingAProtocolShowsItsFirstPointBlinking) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.SelectProtocol(nullptr, 1);
    // Lung: 101 (Front), 103, 105; the first point's image, then the point, then the protocol.
    EXPECT_EQ(m_recorder.seen,
              (std::vector<std::string>{"image 1 mode 1", "select 101 on", "text 101", "protocol Lung"}));
    EXPECT_EQ(PointId(model.GetBlinkingPoint()), 101);
    EXPECT_TRUE(Flag(*m_database, 101, &CAnatomyPoint::m_bProtocol));
    EXPECT_TRUE(Flag(*m_database, 105, &CAnatomyPoint::m_bProtocol));
    EXPECT_FALSE(Flag(*m_database, 102, &CAnatomyPoint::m_bProtocol));
    EXPECT_TRUE(m_sound.played.empty()) << "selecting a protocol is silent";

    // A protocol without steps shows the first image and no point.
    m_recorder.seen.clear();
    model.SelectProtocol(nullptr, 3);
    // The old point is deselected before the first image is loaded, and the protocol flags of its
    // points are cleared.
    EXPECT_EQ(m_recorder.seen, (std::vector<std::string>{"select 101 off", "image 1 mode 1", "protocol Empty"}));
    EXPECT_EQ(model.GetSelectedPoint(), nullptr);
    EXPECT_FALSE(Flag(*m_database, 101, &CAnatomyPoint::m_bProtocol));
}

// Protocol 2 is 104 then 102. Stepping past either end gives a warning beep and keeps the point,
// and the point sound is played again each time.
TEST_F(ProtocolModelTest, SteppingPastEitherEndBeepsKeepsThePointAndSoundsItAgain) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.m_bAudioEnable = 1;
    model.SelectProtocol(nullptr, 2);   // IT'S: 104, 102
    // The recorder is created after the selection, so only the beeps of the steps are counted.
    BeepRecorder beeps;
    EXPECT_TRUE(model.StepPoint(false));
    EXPECT_EQ(PointId(model.GetSelectedPoint()), 102);
    EXPECT_TRUE(beeps.beeps.empty());
    EXPECT_TRUE(model.StepPoint(false));
    EXPECT_EQ(PointId(model.GetSelectedPoint()), 102);
    EXPECT_EQ(beeps.beeps, (std::vector<unsigned>{kWarningBeep}));
    // The sound plays on the real step and again on the refused step past the end.
    EXPECT_EQ(m_sound.played, (std::vector<std::string>{"point 102", "point 102"}));

    // The first backward step reaches 104. The second goes past the start and must beep.
    model.StepPoint(true);
    EXPECT_TRUE(model.StepPoint(true));
    EXPECT_EQ(PointId(model.GetSelectedPoint()), 104);
    EXPECT_EQ(beeps.beeps, (std::vector<unsigned>{kWarningBeep, kWarningBeep}));

    // A protocol without steps does not step.
    model.SelectProtocol(nullptr, 3);
    EXPECT_FALSE(model.StepPoint(false));
}

TEST_F(ProtocolModelTest, TheAudioTypeChoosesTheSound) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.m_strPointWaveFile = "/sounds/ding ding.wav";
    struct Case {
        int enable;
        int type;
        std::vector<std::string> played;
        std::vector<unsigned> beeps;
    };
    // Type 0 gives a plain beep, 1 the sound of the new point, 2 the wave file. With audio
    // disabled, nothing plays whatever the type.
    const Case cases[] = {
        {1, 0, {}, {kPlainBeep}},
        {1, 1, {"point 102"}, {}},
        {1, 2, {"wave /sounds/ding ding.wav"}, {}},
        {0, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StrFormat("enable %d type %d", c.enable, c.type));
        // Each case selects protocol 2 again, so the step always goes from 104 to 102 and the
        // sound is point 102's.
        model.SelectProtocol(nullptr, 2);
        model.m_bAudioEnable = c.enable;
        model.m_nAudioType = c.type;
        m_sound.played.clear();
        BeepRecorder beeps;
        model.StepPoint(false);
        EXPECT_EQ(m_sound.played, c.played);
        EXPECT_EQ(beeps.beeps, c.beeps);
    }
}

TEST_F(ProtocolModelTest, AWalkTakesTheMeridianPointsOfTheStartingSide) {
    struct Case {
        long protocol;
        int steps;            // protocol steps before the walk begins
        long start;
        std::vector<long> walk;
    };
    // The Lung meridian in list order: 104 (no side), 101 (R), 103 (R), 102 (L).
    const Case cases[] = {
        {2, 0, 104, {104, 101, 103, 102}},
        {2, 1, 102, {102}},
        {4, 1, 101, {101, 103}},
    };
    OpenDatabase();
    CProtocolModel& model = NewModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(StrFormat("from %ld", c.start));
        model.SelectProtocol(nullptr, c.protocol);
        for (int i = 0; i < c.steps; ++i)
            model.StepPoint(false);
        ASSERT_EQ(PointId(model.GetSelectedPoint()), c.start);
        model.ToggleMeridianWalk();
        ASSERT_TRUE(model.IsMeridianWalkActive());
        std::vector<long> walked;
        for (const CAnatomyPoint* point : model.GetWalkPoints())
            walked.push_back(point->m_nPID);
        EXPECT_EQ(walked, c.walk);
        EXPECT_EQ(PointId(model.GetSelectedPoint()), c.walk.front());
        // Stepping walks the meridian to its end and stays there.
        for (std::size_t i = 0; i < c.walk.size() + 1; ++i)
            model.StepPoint(false);
        EXPECT_EQ(PointId(model.GetSelectedPoint()), c.walk.back());
        EXPECT_TRUE(Flag(*m_database, c.walk.back(), &CAnatomyPoint::m_bBranch));
        // Ending the walk goes back to the starting point and the protocol's highlight.
        model.ToggleMeridianWalk();
        EXPECT_FALSE(model.IsMeridianWalkActive());
        EXPECT_EQ(PointId(model.GetSelectedPoint()), c.start);
        // Ending the walk clears the branch flag of the walked points and selects the starting
        // point again with its protocol flag.
        EXPECT_FALSE(Flag(*m_database, c.walk.back(), &CAnatomyPoint::m_bBranch));
        EXPECT_TRUE(Flag(*m_database, c.start, &CAnatomyPoint::m_bProtocol));
    }
}

TEST_F(ProtocolModelTest, AWalkNeedsASelectedPointOnAMeridian) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    // Protocol 3 has no points, so nothing is selected. The walk is refused with an information
    // box and a warning beep.
    model.SelectProtocol(nullptr, 3);   // no point
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "No point is currently selected.");
        BeepRecorder beeps;
        model.ToggleMeridianWalk();
        EXPECT_EQ(beeps.beeps, (std::vector<unsigned>{kWarningBeep}));
        EXPECT_EQ(prompts.Shown().at(0).Icon(), MB_ICONINFORMATION);
    }
    // The file is changed and a separate database is opened, so m_database keeps its meridian for
    // point 105.
    tovtest::ExecOnDatabase(DatabasePath(), "UPDATE tblPoints SET MID = 0 WHERE PID = 105;");
    CProtocolDatabase database;
    ASSERT_EQ(database.OpenDatabase(DatabasePath()), 0);
    CProtocolModel other(&database);
    other.SelectProtocol(nullptr, 1);
    // Protocol 1 is 101, 103, 105, so two steps reach 105.
    other.StepPoint(false);
    other.StepPoint(false);   // 105, now on no meridian
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The current point is not on a meridian.");
    other.ToggleMeridianWalk();
    EXPECT_FALSE(other.IsMeridianWalkActive());
}

TEST_F(ProtocolModelTest, TheItemLinkTellsEachNewPointsMeridianOnce) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.SelectProtocol(nullptr, 4);   // 104, 101, 102: all Lung
    m_recorder.seen.clear();
    EXPECT_TRUE(model.SetItemLink(nullptr, true));
    model.StepPoint(false);
    model.StepPoint(false);
    model.StepPoint(false);   // the last point again: not a new point
    // Switching the link on sends one "link 1" for 104, and each of the two real steps sends one
    // more. The step past the end sends none, so there are three in all.
    EXPECT_EQ(m_recorder.Only("link"), (std::vector<std::string>{"link 1", "link 1", "link 1"}));

    // Switched off, every step says "no link".
    m_recorder.seen.clear();
    model.ToggleItemLink();
    EXPECT_FALSE(model.IsItemLinkOn());
    model.StepPoint(true);
    // Toggling the link off sends "link 0", and the step back sends another.
    EXPECT_EQ(m_recorder.Only("link"), (std::vector<std::string>{"link 0", "link 0"}));
}

TEST_F(ProtocolModelTest, AMissingMeridianIsADatabaseErrorAndSendsNoLink) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.SelectProtocol(nullptr, 5);   // 108 names meridian 99
    m_recorder.seen.clear();
    tovtest::ScriptedPrompter prompts;
    // Point 108 names meridian 99, which has no row. The link is refused with a database error and
    // no link notification.
    prompts.ExpectMessageBox(IDOK, "Database error getting meridian code.");
    EXPECT_FALSE(model.SetItemLink(nullptr, true));
    EXPECT_TRUE(m_recorder.Only("link").empty());
}

TEST_F(ProtocolModelTest, AnArchiveProtocolHoldsTheTracesPointsOnce) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.SelectProtocol(nullptr, 2);
    struct Case {
        std::vector<long> tracePoints;
        std::vector<long> protocol;   // empty: the first protocol of the list is selected
    };
    const Case cases[] = {
        {{0, 0}, {}},
        {{}, {}},
        {{105, 0, 101, 105, 999}, {105, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracePoints.size());
        CTraceList traces;
        for (long pid : c.tracePoints) {
            auto* trace = new CMeasurementTrace;
            trace->m_PointID = pid;
            traces.AddToEnd(trace);
        }
        EXPECT_TRUE(model.LoadArchiveProtocol(&traces));
        if (c.protocol.empty()) {
            EXPECT_EQ(model.GetCurrentProtocolId(), 1);
            EXPECT_EQ(model.GetCurrentProtocol(), m_database->GetProtocolFromId(1));
        } else {
            ASSERT_EQ(model.GetCurrentProtocol(), model.GetArchiveProtocol());
            EXPECT_EQ(model.GetCurrentProtocol()->m_strSeqName, "Temporary Archive Protocol");
            EXPECT_EQ(tovtest::Pids(model.GetCurrentProtocol()->m_pointList), c.protocol);
            EXPECT_EQ(PointId(model.GetSelectedPoint()), c.protocol.front());
        }
    }
    // A null trace list is refused.
    EXPECT_FALSE(model.LoadArchiveProtocol(nullptr));
}

TEST_F(ProtocolModelTest, OnlyModelZeroWritesLastProtocolId) {
    OpenDatabase();
    CProtocolModel& view = NewModel(1);
    view.SelectProtocol(nullptr, 2);
    // Deleting a model other than view 0 writes nothing, so the key stays absent.
    DeleteProtocolModel(1);
    EXPECT_EQ(IniValue(IniFile(), "LastProtocolId"), "<missing>");

    CProtocolModel& main = NewModel(0);
    main.SelectProtocol(nullptr, 4);
    DeleteProtocolModel(0);
    EXPECT_EQ(IniValue(IniFile(), "LastProtocolId"), "4");
    EXPECT_EQ(FindProtocolModel(0), nullptr);
}

TEST_F(ProtocolModelTest, TheSixKeysRoundTrip) {
    OpenDatabase();
    // The path is over 300 characters long, so the round trip shows the wave-file value is not
    // cut.
    const std::string longPath = "/" + std::string(300, 'w') + "/point sound.wav";
    {
        CProtocolModel& model = NewModel(0);
        model.m_bAudioEnable = 1;
        model.m_nAudioType = 2;
        model.m_nInitialProtocolId = 4;
        model.m_nProtocolLoadType = 1;
        model.m_strPointWaveFile = longPath;
        model.SelectProtocol(nullptr, 2);
        // Deleting model 0 writes the six keys, including LastProtocolId from the selection of
        // protocol 2.
        DeleteProtocolModel(0);
    }
    CProtocolModel read(m_database.get());
    EXPECT_EQ(read.m_bAudioEnable, 1);
    EXPECT_EQ(read.m_nAudioType, 2);
    EXPECT_EQ(read.m_nLastProtocolId, 2);
    EXPECT_EQ(read.m_nInitialProtocolId, 4);
    EXPECT_EQ(read.m_nProtocolLoadType, 1);
    EXPECT_EQ(read.m_strPointWaveFile, longPath);
    // Values just read from the file do not count as a change.
    EXPECT_FALSE(read.IsModified());

    // Text that is no number reads as 0; an empty value keeps the default.
    WriteIni(IniFile(), "AudioType", "loud");
    WriteIni(IniFile(), "ProtocolLoadType", "");
    CProtocolModel odd(m_database.get());
    EXPECT_EQ(odd.m_nAudioType, 0);
    // "loud" reads as 0, while an empty value keeps the load type's default of 2.
    EXPECT_EQ(odd.m_nProtocolLoadType, 2);
}

TEST_F(ProtocolModelTest, ReloadingTheListKeepsTheCurrentProtocolWhenItIsStillThere) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.SelectProtocol(nullptr, 2);
    m_recorder.seen.clear();
    EXPECT_TRUE(model.ReloadProtocolList());
    EXPECT_EQ(m_recorder.seen, (std::vector<std::string>{"list"}));
    ASSERT_NE(model.GetCurrentProtocol(), nullptr);
    // After the reload, the model points at the database's object for protocol 2 again.
    EXPECT_EQ(model.GetCurrentProtocol(), m_database->GetProtocolFromId(2));

    // Deleted behind the model's back: no protocol; selecting 0 then takes the first.
    tovtest::ExecOnDatabase(DatabasePath(), "DELETE FROM tblSeq WHERE SID = 2;");
    EXPECT_TRUE(model.ReloadProtocolList());
    EXPECT_EQ(model.GetCurrentProtocol(), nullptr);
    // With no current protocol, reselecting takes the first of the list.
    model.ReselectProtocol(nullptr);
    EXPECT_EQ(model.GetCurrentProtocolId(), 1);
}

TEST_F(ProtocolModelTest, TheCurrentPointLabelsTheSessionsTraces) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    const ITestPointSource& source = model;
    long pid = 0;
    std::string name;
    // Before any selection there is no current point, and the call returns false.
    EXPECT_FALSE(source.GetCurrentPoint(pid, name));
    model.SelectProtocol(nullptr, 1);
    ASSERT_TRUE(source.GetCurrentPoint(pid, name));
    EXPECT_EQ(pid, 101);
    EXPECT_EQ(name, "F:LU 1 [R]");
}

TEST_F(ProtocolModelTest, AlternateAndMainImageOfAPointOnADetailImage) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.SelectProtocol(nullptr, 1);
    // Point 103 lies on image 4, and its detail image is 3.
    model.StepPoint(false);   // 103: image 4, detail image 3
    m_recorder.seen.clear();
    EXPECT_TRUE(model.ShowAlternateImage(nullptr));
    EXPECT_EQ(model.GetCurrentImageId(), 3);
    // Showing the alternate image sends exactly one image notification. Going back to the main
    // image keeps 103 selected.
    EXPECT_EQ(m_recorder.Only("image"), (std::vector<std::string>{"image 3 mode 1"}));
    EXPECT_TRUE(model.ShowMainImage(nullptr));
    EXPECT_EQ(model.GetCurrentImageId(), 4);
    EXPECT_EQ(PointId(model.GetSelectedPoint()), 103);

    model.StepPoint(false);   // 105: no detail image
    // The step to 105 already loaded its image 2. With no detail image, the call fails and image 2
    // stays.
    EXPECT_FALSE(model.ShowAlternateImage(nullptr));
    EXPECT_EQ(model.GetCurrentImageId(), 2);
}

TEST_F(ProtocolModelTest, ImagesByIndexAndNextImage) {
    OpenDatabase();
    CProtocolModel& model = NewModel();
    model.SelectProtocol(nullptr, 1);
    // Selecting an image by index loads image 2 and clears the point.
    model.SelectImageByIndex(nullptr, 1);
    EXPECT_EQ(model.GetCurrentImageId(), 2);
    EXPECT_EQ(model.GetSelectedPoint(), nullptr);
    model.SelectImageByIndex(nullptr, 9);   // no such image: nothing loaded
    EXPECT_EQ(model.GetCurrentImageId(), 2);
    // Next image goes from 2 to 4, passing over the detail image 3, then wraps from 4 back to 1.
    model.ShowNextImage(nullptr);           // Scalp; the detail image Hand is passed over
    EXPECT_EQ(model.GetCurrentImageId(), 4);
    model.ShowNextImage(nullptr);
    EXPECT_EQ(model.GetCurrentImageId(), 1);
    // An unknown image id fails and leaves the current image unchanged.
    EXPECT_FALSE(model.LoadImage(99, true, false, 1));
    EXPECT_EQ(model.GetCurrentImageId(), 1);
}

}  // namespace
