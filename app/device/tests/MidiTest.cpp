// MIDI: the bytes of each message, the default device, trace sound from readings
// and the options dialog, all on a recording back end.
#include "app/device/MidiControlDialog.h"
#include "app/device/MidiOutputChannel.h"
#include "app/device/tests/DeviceFixture.h"
#include "platform/base/AppFolder.h"
#include "platform/media/tests/FakeMidiPort.h"
#include "testing/ScriptedPrompter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QRadioButton>

#include <filesystem>

namespace {

using devicetest::DeviceTest;
using Bytes = std::vector<std::uint8_t>;

// Each test starts with trace sound on device 1 and a recording back end that offers Port, Synth
// and Soft at indices 0 to 2. The shared output channel is closed before and after each test, so
// no test inherits an open device.
class MidiTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        Model().m_nTraceSoundOutDev = 1;
        m_midi.devices = {{"Port", MOD_MIDIPORT}, {"Synth", MOD_SYNTH}, {"Soft", MOD_SWSYNTH}};
        Output().Close();
    }
    void TearDown() override {
        Output().Close();
        DeviceTest::TearDown();
    }
    static MidiOutputChannel& Output() { return *MidiOutputChannel::GetInstance(); }
    // Drops each recorded message's device and keeps only its bytes, so expectations compare byte
    // lists alone.
    std::vector<Bytes> Sent() const {
        std::vector<Bytes> sent;
        for (const auto& s : m_midi.sent)
            sent.push_back(s.bytes);
        return sent;
    }
    // Trace sound on MIDI device (and channel) `channel`.
    void UseMidi(int channel) {
        Model().m_nTraceSoundOutDev = 1;
        Model().m_MidiSettings.MidiChannel = channel;
    }

    CRecordingMidiOut m_midi;
    ScopedMidiOut m_scopedMidi{m_midi};
};

TEST_F(MidiTest, EachMessageHasItsBytes) {
    ASSERT_EQ(Output().Open(1), MMSYSERR_NOERROR);
    // Velocity -1 taken modulo 128 gives 0x7F, note 60 is 0x3C, and the note-on status carries
    // channel 3 as 0x93.
    Output().NoteOn(3, 60, -1);
    Output().NoteOff(3, 60, 64);
    Output().ControlChange(19, 7, 127);   // channel 19 is channel 3
    Output().ProgramChange(3, 24);
    Output().PitchBend(3, 64, 200);       // data bytes modulo 128
    // Pitch bend 200 becomes 200 - 128 = 72, the final 0x48; the program change carries only one
    // data byte.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x93, 0x3C, 0x7F},
                                          {0x83, 0x3C, 0x40},
                                          {0xB3, 0x07, 0x7F},
                                          {0xC3, 0x18},
                                          {0xE3, 0x40, 0x48}}));
    Output().Close();
    // Once closed, sends return kNotOpen without reaching the back end, and the volume cannot be
    // set.
    EXPECT_EQ(Output().NoteOn(3, 60), MidiOutputChannel::kNotOpen);
    EXPECT_EQ(m_midi.sent.size(), 5u) << "nothing sent without a device";
    EXPECT_FALSE(Output().SetVolume(0xFFFF));
}

TEST_F(MidiTest, TheDefaultDeviceIsTheLastSynthesizerAboveZero) {
    struct Case {
        std::vector<int> technologies;
        unsigned expected;
    };
    const Case cases[] = {
        {{MOD_WAVETABLE, MOD_SYNTH}, 1},
        {{MOD_SYNTH}, 0},
        {{MOD_MIDIPORT, MOD_SWSYNTH, MOD_MIDIPORT}, 1},
        {{MOD_MIDIPORT, MOD_SYNTH, MOD_SWSYNTH, MOD_SQSYNTH, MOD_FMSYNTH}, 3},
        {{MOD_MIDIPORT, MOD_MIDIPORT}, 0},
        {{}, 0},
    };
    // The device list is rebuilt for each case. A lone synthesizer at index 0, two ports, and an
    // empty list all give 0.
    for (const Case& c : cases) {
        m_midi.devices.clear();
        for (int technology : c.technologies)
            m_midi.devices.push_back({"device", technology});
        EXPECT_EQ(Output().GetDefaultDevice(), c.expected) << ::testing::PrintToString(c.technologies);
    }
}

TEST_F(MidiTest, TheSequencerPortTypeGivesTheKindOfDevice) {
    // ALSA's type bits: MIDI generic 1 << 1, synth 1 << 10, hardware 1 << 16,
    // software 1 << 17, synthesizer 1 << 18, port 1 << 19.
    EXPECT_EQ(MidiTechnologyOfSequencerPort(1u << 1 | 1u << 16 | 1u << 19), MOD_MIDIPORT);   // a cable
    // The synth bit with hardware gives MOD_SYNTH, while the software bit gives MOD_SWSYNTH even
    // alongside the generic MIDI bit.
    EXPECT_EQ(MidiTechnologyOfSequencerPort(1u << 10 | 1u << 16 | 1u << 18), MOD_SYNTH);     // a card's synth
    EXPECT_EQ(MidiTechnologyOfSequencerPort(1u << 1 | 1u << 17 | 1u << 18), MOD_SWSYNTH);    // a program
}

TEST_F(MidiTest, AReadingPlaysTheNoteOfItsHeight) {
    struct Case {
        int scale;   // the vertical scale (Voll mode off)
        int reading;
        int note;
    };
    const Case cases[] = {
        {100, 5000, 64},
        {100, 10000, 127},
        {1, 5000, 127},   // a scale below 127: one step per note, no division by zero
        {1000, 5000, 6},
    };
    UseMidi(1);
    // At scale 100 a reading of 10000 reaches the top note 127, and half of it, 5000, gives 64. At
    // scale 1000 the same 5000 gives only 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Model().m_bUseVollCal = 0;
        Model().m_nMaxVerticalScaleActive = c.scale;
        // Starting afresh is needed because a repeated note sends nothing, as the next test shows,
        // which would leave sent empty.
        ASSERT_TRUE(Device().StartMeasuring(1));   // the sound starts afresh
        m_midi.sent.clear();
        EXPECT_EQ(Device().PlayTraceSound(c.reading), 1);
        ASSERT_FALSE(m_midi.sent.empty());
        // 0x91 is a note-on for channel 1, the one set by UseMidi, at full velocity 0x7F.
        EXPECT_EQ(m_midi.sent.back().bytes, (Bytes{0x91, static_cast<std::uint8_t>(c.note), 0x7F}));
    }
}

TEST_F(MidiTest, TheTraceSoundStartsWithTheSettingsOnTheirChannel) {
    UseMidi(1);
    Model().m_MidiSettings.MidiPatch = 24;
    ASSERT_TRUE(Device().StartMeasuring(1));
    Device().PlayTraceSound(5000);
    // The first reading opens device 1, then sends volume 127 and patch 24 on channel 1 before the
    // first note.
    EXPECT_EQ(m_midi.log.back(), "open 1");
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0xB1, 7, 127},
                                          {0xC1, 24},
                                          {0xB1, 64, 0},
                                          {0xB1, 65, 0},
                                          {0xB1, 6, 12},
                                          {0xB1, 26, 0},
                                          {0x91, 64, 127}}));
    m_midi.sent.clear();
    Device().PlayTraceSound(5000);
    EXPECT_TRUE(m_midi.sent.empty()) << "the same note sounds on";
    Device().PlayTraceSound(0);
    EXPECT_EQ(m_midi.sent.size(), 128u) << "every note off";
}

TEST_F(MidiTest, ADeviceNumberAbove15TakesItsChannelModulo16) {
    // Forty-one devices make index 40 exist. Its messages go to device 40 but on channel 40 modulo
    // 16 = 8, hence status 0x98.
    m_midi.devices.assign(41, {"device", MOD_SYNTH});
    UseMidi(40);
    ASSERT_TRUE(Device().StartMeasuring(1));
    Device().PlayTraceSound(5000);
    EXPECT_EQ(m_midi.sent.back().device, 40u);
    EXPECT_EQ(m_midi.sent.back().bytes, (Bytes{0x98, 64, 127}));
}

TEST_F(MidiTest, NoDeviceOrOneThatFailsTurnsTheTraceSoundOff) {
    UseMidi(1);
    // The back end refuses to open, so a message box is shown, the reading plays nothing, and
    // trace sound is switched off, with the channel reset to 1, the Synth.
    m_midi.openResult = MMSYSERR_ERROR;
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "There was a problem starting MIDI sound for some reason.");
        EXPECT_EQ(Device().PlayTraceSound(5000), 0);
    }
    EXPECT_EQ(Model().m_nTraceSoundOutDev, 0);
    EXPECT_EQ(Model().m_MidiSettings.MidiChannel, 1) << "the default device, the synthesizer";

    UseMidi(1);
    // With no devices at all the message differs, and trace sound again ends up off.
    m_midi.devices.clear();
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "no MIDI output devices are available on your system.");
        EXPECT_EQ(Device().PlayTraceSound(5000), 0);
    }
    EXPECT_EQ(Model().m_nTraceSoundOutDev, 0);
}

TEST_F(MidiTest, ANewUserWithoutMidiOutputsMeasuresWithoutAWordAboutMidi) {
    // A first start (no Tovric.ini yet) on a system without a MIDI output device.
    m_model.reset();
    // Dropping the model and its ini file makes the next Model() start from first-run defaults.
    std::filesystem::remove(GetIniFilePath());
    m_midi.devices.clear();
    EXPECT_EQ(Model().m_nTraceSoundOutDev, 0) << "trace sound starts off";
    // Samples 6 to 19 are on skin at 2000 and the rest are off at -4096, so the 30 ticks see
    // exactly one contact and make one trace.
    m_server->sampleF = [](std::int64_t n) { return n >= 6 && n < 20 ? 2000.0f : -4096.0f; };
    Model().m_nTraceMode = 1;
    tovtest::ScriptedPrompter prompts;   // no message box is expected
    ASSERT_TRUE(Device().StartMeasuring(1));
    Ticks(30);
    EXPECT_EQ(Model().GetTraces().GetCount(), 1);
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_TRUE(m_midi.log.empty()) << "no MIDI device was opened";
}

TEST_F(MidiTest, AMessageTheSequencerRefusesIsShownUnderOutShortMessage) {
    tovtest::FakeMidiPorts ports;
    ports.names = {"Synth:Synth MIDI 1 128:0"};
    const auto rtMidi = tovtest::MakeFakeRtMidiOut(ports);
    ScopedMidiOut scoped(*rtMidi);
    ASSERT_EQ(Output().Open(0), MMSYSERR_NOERROR);
    // refuseSend is set only after Open has succeeded, so just the send fails: the note-on returns
    // MMSYSERR_ERROR and the message box names OutShortMessage.
    ports.refuseSend = true;
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "OutShortMessage.\n[Undefined external error.]");
        EXPECT_EQ(Output().NoteOn(0, 60), MMSYSERR_ERROR);
    }
    Output().Close();
}

TEST_F(MidiTest, TheOptionsDialogAppliesEveryChangeAndOnCloseAndDeletesItself) {
    UseMidi(1);
    Device();
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    QPointer<CMidiControlDialog> dialog = OpenMidiOptionsDialog(Model(), nullptr);
    ASSERT_TRUE(dialog);
    // A second open returns the dialog already shown rather than making another.
    EXPECT_EQ(OpenMidiOptionsDialog(Model(), nullptr), dialog.data()) << "one dialog at a time";
    EXPECT_EQ(m_midi.log.back(), "open 1") << "the dialog sounds the chosen device";

    // Entries are numbered from 1, so index 24 shows as "25" and sets patch 24.
    dialog->GetDlgItem<QComboBox>(CMidiControlDialog::IDC_PATCH)->setCurrentIndex(24);
    EXPECT_EQ(dialog->GetDlgItemText(CMidiControlDialog::IDC_PATCH).substr(0, 5), "25   ");
    EXPECT_EQ(Model().m_MidiSettings.MidiPatch, 24) << "applied at once";
    dialog->GetDlgItem<QRadioButton>(CMidiControlDialog::IDC_PITCH_BEND)->click();
    EXPECT_EQ(Model().m_MidiSettings.FreqCtrlType, 1) << "without pressing Close";
    // Choosing index 2 sets MidiChannel 2, and each of the three changes notified the observer
    // once.
    dialog->GetDlgItem<QComboBox>(CMidiControlDialog::IDC_DEVICE)->setCurrentIndex(2);
    EXPECT_EQ(Model().m_MidiSettings.MidiChannel, 2);
    EXPECT_EQ(observer.seen.size(), 3u);

    // The trace sound takes the new settings at its next reading.
    Model().m_MidiSettings.FreqCtrlType = 0;
    // FreqCtrlType is set back to 0 first. The second message of the restarted sound is then the
    // program change on the newly chosen channel 2.
    ASSERT_TRUE(Device().StartMeasuring(1));
    m_midi.sent.clear();
    Device().PlayTraceSound(5000);
    ASSERT_GE(m_midi.sent.size(), 2u);
    EXPECT_EQ(m_midi.sent[1].bytes, (Bytes{0xC2, 24})) << "the entry numbered 25 is program 24";

    observer.seen.clear();
    dialog->reject();   // the close box
    // reject schedules the deletion, and delivering the deferred-delete events carries it out, so
    // the QPointer becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "deleted itself";
    EXPECT_FALSE(observer.seen.empty()) << "applied on closing";
}

TEST_F(MidiTest, TheOptionsDialogWithoutDevicesSaysSoAndChangesNothing) {
    m_midi.devices.clear();
    Model().m_MidiSettings.MidiPatch = 5;
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Unable to find any MIDI output channels.");
        // The dialog still opens after the message, and closing it leaves MidiPatch at 5.
        QPointer<CMidiControlDialog> dialog = OpenMidiOptionsDialog(Model(), nullptr);
        ASSERT_TRUE(dialog);
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
    }
    EXPECT_EQ(Model().m_MidiSettings.MidiPatch, 5);
}

}  // namespace
