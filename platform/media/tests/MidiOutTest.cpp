// MIDI output on RtMidi: failures RtMidi reports through its error callback, which
// it does instead of throwing, are the failures of the calls that caused them.
#include "platform/media/tests/FakeMidiPort.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RtMidiOutTest, AFailureReportedThroughTheCallbackIsTheCallsResult) {
    tovtest::FakeMidiPorts ports;
    ports.names = {"Midi Through:Midi Through Port-0 14:0", "Synth:Synth MIDI 1 128:0"};
    const auto out = tovtest::MakeFakeRtMidiOut(ports);
    ASSERT_EQ(out->Devices().size(), 2u);
    EXPECT_EQ(out->Devices()[1].name, "Synth:Synth MIDI 1 128:0");
    EXPECT_EQ(out->Open(2), MMSYSERR_BADDEVICEID);

    ports.refuseOpen = true;
    EXPECT_EQ(out->Open(1), MMSYSERR_ERROR);
    EXPECT_FALSE(out->IsOpen());
    EXPECT_EQ(out->Send({0x90, 60, 127}), MIDIERR_NODEVICE);

    ports.refuseOpen = false;
    ASSERT_EQ(out->Open(1), MMSYSERR_NOERROR);
    EXPECT_EQ(out->Send({0x90, 60, 127}), MMSYSERR_NOERROR);
    ports.refuseSend = true;
    EXPECT_EQ(out->Send({0x80, 60, 127}), MMSYSERR_ERROR) << "the sequencer refused it";
    ports.refuseSend = false;
    EXPECT_EQ(out->Send({0x80, 60, 64}), MMSYSERR_NOERROR) << "one refusal fails one call";
    EXPECT_EQ(ports.sent, (std::vector<Bytes>{{0x90, 60, 127}, {0x80, 60, 64}}));
}

}  // namespace
