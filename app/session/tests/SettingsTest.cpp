// The session model's settings in Tovric.ini: defaults over a fresh file, the clamps
// of the constructor, the sensitivity in hundredths, values that are not numbers,
// and an ini file that cannot be made.
#include "app/session/tests/SessionModelFixture.h"

#include "platform/base/AppFolder.h"
#include "platform/media/MidiOut.h"
#include "platform/profile/PrivateProfile.h"
#include "testing/ScriptedPrompter.h"

#include <filesystem>
#include <functional>

namespace {

using apptest::SessionModelTest;

// Reads one key back from the ini file. A key that is not there yields "<missing>", so a default
// that was never written fails the comparison instead of matching some other text.
std::string IniValue(const std::string& section, const std::string& key) {
    return GetPrivateProfileString(section, key, "<missing>", GetIniFilePath());
}

// Writes one key straight into the ini file, usually before the model that reads it is built. On
// failure, ASSERT_TRUE ends only this helper, so the calling test goes on and fails at its own
// checks.
void SetIni(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), GetIniFilePath().c_str()));
}

using SettingsTest = SessionModelTest;

TEST_F(SettingsTest, AFreshIniFileGetsEveryDefaultWritten) {
    // A system with a MIDI output and no synthesizer.
    CRecordingMidiOut midi;
    // Only a MIDI port and no synthesizer, which decides the MidiChannel default checked below.
    // TraceSoundOutDev still comes out 1 because an output exists.
    midi.devices = {{"Midi Through", MOD_MIDIPORT}};
    ScopedMidiOut scopedMidi(midi);
    // The file must not exist yet, so every value checked afterwards was written from the
    // constructor's defaults and not left over from an earlier run.
    ASSERT_FALSE(std::filesystem::exists(GetIniFilePath()));
    ASSERT_EQ(Model().WriteSettings(), 1);

    struct Row {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row is one key the first write must create, with the exact text it must hold. Colours
    // are stored as decimal integers, so 12632256 here is the 0xC0C0C0 that the model field shows
    // further down.
    std::vector<Row> rows = {
        {"Clinic", "City", "[city]"}, {"Clinic", "Intro", "[slogan]"}, {"Clinic", "Clinic", "[clinic name]"},
        {"Clinic", "Address", "[address]"}, {"Clinic", "State", "[state/province]"}, {"Clinic", "Zip", "[zip/code]"},
        {"Clinic", "Country", "[country]"}, {"Clinic", "Phone", "[phone]"}, {"Clinic", "Fax", "[fax]"},
        {"Clinic", "Email", "[email]"}, {"Clinic", "Website", "[website]"},
        {"Session", "ForceMaximized", "1"}, {"Session", "TesterID", "0"}, {"Session", "ClientID", "0"},
        {"Session", "ArchiveSessionID", "0"}, {"Session", "EnableHoldBeep", "1"},
        {"Session", "EnableTraceSound", "1"}, {"Session", "EnableTraceHistory", "0"},
        {"Session", "ViewerSortOrder", "1"}, {"Session", "ViewerSortIndex", "0"}, {"Session", "PrintRLHist", "0"},
        {"Session", "PrintRLArch", "0"}, {"Session", "PrintGraphBW", "1"}, {"Session", "PrintCurrentArchive", "0"},
        {"Session", "UseLRSymmetry", "0"}, {"Session", "MaxVerticalScaleActive", "100"},
        {"Session", "TraceTimeActive", "10"}, {"Session", "HoldDecay", "15"}, {"Session", "HoldDuration", "10"},
        {"Session", "SignalThreshold", "2"}, {"Session", "UseVollCal", "1"}, {"Session", "UseProbeButton", "1"},
        {"Session", "Sensitivity", "100"}, {"Session", "ItemFontName", "Arial"}, {"Session", "ItemFontSize", "16"},
        {"Ostrand", "ModelType", "3"}, {"Ostrand", "SensorType", "0"}, {"Ostrand", "ShowOstrandErrors", "0"},
        {"Ostrand", "OstrandSoundRange", "50"}, {"Ostrand", "OstrandSoundBaseTone", "50"},
        {"TraceAudio", "TraceSoundOutDev", "1"}, {"TraceAudio", "TraceSoundLevel", "100"},
        {"TraceAudio", "MidiChannel", "0"},   // the default device of a system without a synthesizer
        {"TraceAudio", "MidiPatch", "0"}, {"TraceAudio", "MidiNote", "64"}, {"TraceAudio", "MidiVelocityOn", "127"},
        {"TraceAudio", "MidiVelocityOff", "127"}, {"TraceAudio", "CenterNote", "64"},
        {"TraceAudio", "FreqCtrlType", "0"}, {"Lumivane", "LumivaneInterfaceType", "2"},
    };
    // The three graph sections get the same twenty keys. Only TraceWidth (4 against 2) and
    // ItemNormal (12632256 against 0) differ for MainTrace.
    for (const char* section : {"MainTrace", "HistoryTrace", "ViewerTrace"}) {
        const bool main = std::string(section) == "MainTrace";
        const std::vector<Row> graph = {
            {section, "ShowTrace", "1"}, {section, "ShowBar", "1"}, {section, "ShowLabel", "1"},
            {section, "ShowGrid", "1"}, {section, "TraceWidth", main ? "4" : "2"}, {section, "TraceWidthArch", "2"},
            {section, "TraceWidthRef", "2"}, {section, "Trace", "0"}, {section, "TraceRef", "65535"},
            {section, "TraceArch", "16711680"}, {section, "Bkgnd", "16777215"}, {section, "Peak", "192"},
            {section, "Hold", "12582912"}, {section, "Drop", "49152"}, {section, "Label", "0"},
            {section, "Axis", "12632256"}, {section, "Grid", "12632256"},
            {section, "ItemNormal", main ? "12632256" : "0"}, {section, "ItemHover", "16711680"},
            {section, "ItemSelected", "0"},
        };
        rows.insert(rows.end(), graph.begin(), graph.end());
    }
    // Streaming the section and key names the failing row, since all rows share one EXPECT.
    for (const Row& row : rows)
        EXPECT_EQ(IniValue(row.section, row.key), row.value) << row.section << "/" << row.key;

    // The model's fields hold the same defaults.
    const CSessionModel& model = Model();
    // 1.0 is the stored 100 read in hundredths.
    EXPECT_EQ(model.m_fSensitivity, 1.0f);
    EXPECT_EQ(model.m_MainTraceSettings.m_nTraceWidth, 4);
    EXPECT_EQ(model.m_HistoryTraceSettings.m_nTraceWidth, 2);
    EXPECT_EQ(model.m_MainTraceSettings.m_crItemNormal, 0xC0C0C0u);
    // These fields have no row above, so their constructor defaults are checked on the model
    // alone.
    EXPECT_EQ(model.m_nTestMode, 1);
    EXPECT_EQ(model.m_nPotencyIndex, -1);
    EXPECT_EQ(model.m_nDosageIndex, -1);
    EXPECT_EQ(model.m_bPointTesting, 1);
    EXPECT_EQ(model.m_nTraceMode, 0);
    // Writing the settings must not mark the session modified.
    EXPECT_FALSE(model.IsModified());
}

TEST_F(SettingsTest, TraceSoundStartsOffWhereThereIsNoMidiOutput) {
    struct Case {
        bool midiOutput;
        const char* stored;   // TraceSoundOutDev in the ini file; null: none yet
        int expected;
    };
    // The ini value wins whenever it exists. Only a first start takes the default, which is 1 with
    // a MIDI output and 0 without.
    const Case cases[] = {{false, nullptr, 0}, {true, nullptr, 1}, {false, "1", 1}, {true, "0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.midiOutput ? "a MIDI output, " : "no MIDI output, ") +
                     (c.stored ? c.stored : "a first start"));
        // The previous model goes before the file does. Its destructor writes the settings, so
        // destroying it after the remove would recreate the file with the last case's values.
        m_model.reset();
        std::filesystem::remove(GetIniFilePath());
        CRecordingMidiOut midi;
        if (c.midiOutput)
            midi.devices = {{"Synth", MOD_SYNTH}};
        ScopedMidiOut scopedMidi(midi);
        if (c.stored)
            SetIni("TraceAudio", "TraceSoundOutDev", c.stored);
        // The model read here is built after this case's MIDI devices and ini file are set up, so
        // its constructor sees both.
        EXPECT_EQ(Model().m_nTraceSoundOutDev, c.expected);
        ASSERT_EQ(Model().WriteSettings(), 1);
        // The chosen device is written back, so a later start keeps it even when the MIDI output
        // differs, as the last two cases show.
        EXPECT_EQ(IniValue("TraceAudio", "TraceSoundOutDev"), std::to_string(c.expected));
        // Dropped inside the loop so its destructor's write runs while this case's ScopedMidiOut
        // is still in scope.
        m_model.reset();
    }
}

TEST_F(SettingsTest, TheConstructorClampsWhatTheIniFileHolds) {
    struct Case {
        const char* key;
        const char* section;
        const char* stored;
        // A std::function lets the differently typed field lambdas share one case array.
        std::function<int(const CSessionModel&)> field;
        int expected;
    };
    const auto fontSize = [](const CSessionModel& m) { return m.m_nItemFontSize; };
    const auto sortIndex = [](const CSessionModel& m) { return m.m_nViewerSortIndex; };
    const auto sortOrder = [](const CSessionModel& m) { return m.m_nViewerSortOrder; };
    const auto channel = [](const CSessionModel& m) { return m.m_MidiSettings.MidiChannel; };
    const auto patch = [](const CSessionModel& m) { return m.m_MidiSettings.MidiPatch; };
    // Out-of-range values fall back to a fixed value, not to the nearest bound. Font size keeps
    // 6..100, else 16; sort index keeps 0..4, else 0; sort order 2 reads as 1; MIDI channel
    // outside 0..127 reads as -1; patch outside 0..127 reads as 0.
    const Case cases[] = {
        {"ItemFontSize", "Session", "5", fontSize, 16},
        {"ItemFontSize", "Session", "6", fontSize, 6},
        {"ItemFontSize", "Session", "100", fontSize, 100},
        {"ItemFontSize", "Session", "101", fontSize, 16},
        {"ViewerSortIndex", "Session", "5", sortIndex, 0},
        {"ViewerSortIndex", "Session", "4", sortIndex, 4},   // sorting by point stays
        {"ViewerSortIndex", "Session", "-1", sortIndex, 0},
        {"ViewerSortOrder", "Session", "2", sortOrder, 1},
        {"ViewerSortOrder", "Session", "0", sortOrder, 0},
        {"MidiChannel", "TraceAudio", "128", channel, -1},
        {"MidiChannel", "TraceAudio", "-5", channel, -1},
        {"MidiChannel", "TraceAudio", "127", channel, 127},
        {"MidiPatch", "TraceAudio", "200", patch, 0},
        {"MidiPatch", "TraceAudio", "-1", patch, 0},
        {"MidiPatch", "TraceAudio", "127", patch, 127},
    };
    for (const Case& c : cases) {
        SetIni(c.section, c.key, c.stored);
        // A local model, built anew for each case, reads the value just written. Its destructor
        // writes the settings back, and the next case's SetIni then overwrites only its own key.
        CSessionModel model;
        EXPECT_EQ(c.field(model), c.expected) << c.key << "=" << c.stored;
    }
}

TEST_F(SettingsTest, SensitivityIsKeptInHundredthsWithoutDrift) {
    // Sensitivity is stored in hundredths, so 150 reads as 1.5.
    SetIni("Session", "Sensitivity", "150");
    EXPECT_EQ(Model().m_fSensitivity, 1.5f);

    // A missing key is 1.0 whatever the field held.
    WritePrivateProfileString("Session", "Sensitivity", nullptr, GetIniFilePath().c_str());
    // A non-default value beforehand shows that ReadSettings sets 1.0 for the missing key instead
    // of keeping the field.
    Model().m_fSensitivity = 2.5f;
    ASSERT_EQ(Model().ReadSettings(), 1);
    EXPECT_EQ(Model().m_fSensitivity, 1.0f);

    // Rounded, not truncated: 1.15 would otherwise come back as 1.14, then 1.13.
    Model().m_fSensitivity = 1.15f;
    // Five write-read cycles. With truncation, 1.15 would have fallen to 1.10 by the end; with
    // rounding, each write stores 115 again.
    for (int cycle = 0; cycle < 5; ++cycle) {
        ASSERT_EQ(Model().WriteSettings(), 1);
        ASSERT_EQ(Model().ReadSettings(), 1);
    }
    EXPECT_EQ(IniValue("Session", "Sensitivity"), "115");
    EXPECT_EQ(Model().m_fSensitivity, 1.15f);

    // 1.234 rounds to 123 and 0.5 becomes 50. Values beyond the int range are stored as the int
    // limits 2147483647 and -2147483648.
    for (const auto& [sensitivity, stored] : std::vector<std::pair<float, const char*>>{
             {1.234f, "123"}, {0.5f, "50"}, {1e12f, "2147483647"}, {-1e12f, "-2147483648"}}) {
        Model().m_fSensitivity = sensitivity;
        Model().WriteSettings();
        EXPECT_EQ(IniValue("Session", "Sensitivity"), stored) << sensitivity;
    }
}

TEST_F(SettingsTest, TextThatIsNotANumberReadsAsZero) {
    // "abc" has no digits and "12abc" has leading ones. The reader takes the leading digits, and 0
    // when there are none.
    SetIni("Session", "HoldDecay", "abc");
    SetIni("Session", "TraceTimeActive", "12abc");
    SetIni("HistoryTrace", "Trace", "abc");
    // A valid colour beside the broken values shows that one bad key leaves the others as read.
    SetIni("MainTrace", "Bkgnd", "16777215");
    EXPECT_EQ(Model().m_nHoldDecay, 0);
    EXPECT_EQ(Model().m_nTraceTimeActive, 12);
    EXPECT_EQ(Model().m_HistoryTraceSettings.m_crTrace, 0u);
    EXPECT_EQ(Model().m_MainTraceSettings.m_crBkgnd, 0xFFFFFFu);
}

TEST_F(SettingsTest, TextsRoundTripAndAreReadIntoAFixedBuffer) {
    // A non-ASCII name checks that the text survives the write and the read unchanged.
    Model().m_ClinicInfo.m_strClinicName = "Praxis Ärztehaus";
    Model().m_strItemFontName = "DejaVu Sans";
    Model().m_TestSession.m_TesterID = 7;
    ASSERT_EQ(Model().WriteSettings(), 1);
    // A second model reads what the first one wrote.
    CSessionModel other;
    EXPECT_EQ(other.m_ClinicInfo.m_strClinicName, "Praxis Ärztehaus");
    // An untouched text comes back as its placeholder default.
    EXPECT_EQ(other.m_ClinicInfo.m_strCity, "[city]");
    EXPECT_EQ(other.m_strItemFontName, "DejaVu Sans");
    EXPECT_EQ(other.m_TestSession.m_TesterID, 7);

    // A value of 300 characters is longer than the read takes; the model keeps the first 259.
    SetIni("Session", "ItemFontName", std::string(300, 'f'));
    CSessionModel cut;
    EXPECT_EQ(cut.m_strItemFontName, std::string(259, 'f'));
}

TEST_F(SettingsTest, WritingTheSettingsKeepsTheSessionUnsaved) {
    // The preference pages write the settings on OK; unsaved traces must still be
    // offered for saving at exit.
    Model().SetModifiedFlag();
    ASSERT_EQ(Model().WriteSettings(), 1);
    // Neither the write nor the read that follows clears the modified flag.
    ASSERT_EQ(Model().ReadSettings(), 1);
    EXPECT_TRUE(Model().IsModified());
}

TEST_F(SettingsTest, AnIniFileThatCannotBeMadeIsReportedAndTheValuesStay) {
    // A folder at the ini file's path makes every attempt to create the file fail.
    std::filesystem::create_directories(GetIniFilePath());   // a folder where the file should be
    // Each ExpectMessageBox queues one expected message and its answer; IDOK dismisses it.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Unable to create ini file.");
    // Building the model runs the failing read, and the fields keep their constructor defaults.
    CSessionModel& model = Model();
    EXPECT_EQ(model.m_nTraceTimeActive, 10);
    EXPECT_EQ(model.m_MainTraceSettings.m_nTraceWidth, 4);
    // The read covers many keys and sections but reports the failure once.
    EXPECT_EQ(prompts.Shown().size(), 1u) << "one message for the whole read";
    EXPECT_EQ(prompts.Shown()[0].Icon(), MB_ICONERROR);

    model.m_nTraceTimeActive = 20;
    prompts.ExpectMessageBox(IDOK, "Unable to create ini file.");
    // A failed read returns 0 and leaves a changed field as it was.
    EXPECT_EQ(model.ReadSettings(), 0);
    EXPECT_EQ(model.m_nTraceTimeActive, 20);
    prompts.ExpectMessageBox(IDOK, "Unable to create ini file.");
    EXPECT_EQ(model.WriteSettings(), 0);
    prompts.ExpectMessageBox(IDOK, "Unable to create ini file.");
    // Writing one graph section on its own reports the failure too.
    EXPECT_EQ(model.m_HistoryTraceSettings.WriteSettings("HistoryTrace"), 0);
    prompts.ExpectMessageBox(IDOK, "Unable to create ini file.");   // the destructor's write
    // The message was queued first because the model's destructor writes the settings and reports
    // again.
    m_model.reset();
}

}  // namespace
