// The two stream decoders on bytes in hand: values at their limits, channel
// filling, auxiliary indexes, text capture and its cut, broken pairs and frames,
// synchronisation limits, and packets that arrive over many calls.
#include "serial_encoder/tests/DecoderHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace {

using namespace ostlink_test;

// Encoder type 3, the header/data pair format used by every HeaderDataDecoder test.
constexpr int kPlus = OSTLINK_ENCODER_OSTRAND_PLUS;

// One complete packet: start, the given middle, checksum.
template <typename Middle>
OstrandPlusStream Packet(Middle middle) {
    OstrandPlusStream s;
    // Start clears the running sum, so the checksum pair covers only this packet's bytes.
    s.Start();
    middle(s);
    s.Checksum();
    return s;
}

// Only the first step of the run is checked, and the whole expected record is compared with
// h.completed.
void ExpectComplete(DecoderHarness& h, const OstrandPlusStream& s) {
    auto steps = h.Run(s.Data());
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().result, 0);
    EXPECT_EQ(steps.front().status, COMM_PACKET_COMPLETE);
    EXPECT_EQ(DescribeDifference(s.Expected(), h.completed), "");
}

TEST(HeaderDataDecoder, ValuePairsCoverThe13BitRange) {
    // Header bit 5 is value bit 12 (the sign) and header bits 0-4 are value bits 7-11. So 0xA0,
    // 0x00 is 0x1000, read as -4096, and 0x9F, 0x7F is 0xFFF, which is 4095.
    const struct { std::uint8_t header; std::uint8_t data; int value; } cases[] = {
        {0xA0, 0x00, -4096}, {0x9F, 0x7F, 4095}, {0x80, 0x00, 0},
        {0xBF, 0x7F, -1},    {0x80, 0x01, 1},    {0x81, 0x00, 128},
        {0xA0, 0x01, -4095},
    };
    for (const auto& c : cases) {
        OstrandPlusStream s;
        s.Start();
        s.BytePair(2, true, 0x01);   // channel A only
        // Raw bytes fix the wire form rather than relying on ValuePair. No checksum follows, so
        // the value is read from the packet still being decoded.
        s.Raw(c.header);
        s.Raw(c.data);
        DecoderHarness h(kPlus);
        h.Run(s.Data());
        EXPECT_EQ(h.packet.values[0], c.value) << std::hex << int(c.header) << " " << int(c.data);
    }
}

TEST(HeaderDataDecoder, ChannelsWithoutSamplesReadZero) {
    std::vector<int> samples;
    for (int i = 0; i < 10; ++i)
        samples.push_back(100 + i);   // channel A
    samples.push_back(-7);            // channel C
    // Flags 0x05 select channels A and C: ten samples for slots 0-9 and one for slot 20.
    OstrandPlusStream s = Packet([&](OstrandPlusStream& p) { p.Samples(0x05, samples); });
    DecoderHarness h(kPlus);
    for (auto& v : h.packet.values)
        v = 0x5555;                   // stale values must not survive in empty slots
    auto steps = h.Run(s.Data());
    ASSERT_EQ(steps.front().status, COMM_PACKET_COMPLETE);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(h.packet.values[i], 100 + i);
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(h.packet.values[i], 0) << i;
    EXPECT_EQ(h.packet.values[20], -7);
    for (int i = 21; i < 26; ++i)
        EXPECT_EQ(h.packet.values[i], 0) << i;
    EXPECT_EQ(h.packet.values[26], 0x5555);   // auxiliary slots are not this packet's
    EXPECT_EQ(h.packet.channelStatus[0], 1);
    EXPECT_EQ(h.packet.channelStatus[1], 0);
    EXPECT_EQ(h.packet.channelStatus[2], 1);
    EXPECT_EQ(h.packet.channelStatus[7], 0);
}

TEST(HeaderDataDecoder, AuxiliaryIndexesPickTheirSlot) {
    // Index 0 goes to slot 26 and index 8, the battery, to slot 34. Index 9 has no slot and is
    // kept in the decoder state.
    const struct { int index; int slot; } cases[] = {
        {0, 26}, {3, 29}, {7, 33}, {8, 34}, {9, -1},
    };
    for (const auto& c : cases) {
        OstrandPlusStream s = Packet([&](OstrandPlusStream& p) { p.Aux(c.index, {11, -22, 333}); });
        DecoderHarness h(kPlus);
        ExpectComplete(h, s);
        if (c.slot >= 0)
            EXPECT_EQ(h.packet.values[c.slot], 333) << c.index;   // the last value stays
        else
            EXPECT_EQ(h.state.auxValue9, 333);
    }
}

TEST(HeaderDataDecoder, BrokenPacketsAreCorruptAndTheNextCallSynchronisesAgain) {
    struct Case {
        const char* what;
        std::function<void(OstrandPlusStream&)> write;
    };
    // Each case breaks the pair rule or a limit: an auxiliary index above 9, a header after a
    // header, data after data, a packet type other than 0-3 and 31, and a 27th value where flags
    // 0xFF fill only 26 slots.
    const Case cases[] = {
        {"auxiliary index 10", [](OstrandPlusStream& s) { s.BytePair(3, true, 10); }},
        {"auxiliary index 200", [](OstrandPlusStream& s) { s.BytePair(3, true, 200); }},
        {"two headers", [](OstrandPlusStream& s) { s.Raw(0x82); s.Raw(0x82); }},
        {"two data bytes", [](OstrandPlusStream& s) { s.BytePair(1, true, 'a'); s.Raw(0x01); }},
        {"packet type 4", [](OstrandPlusStream& s) { s.BytePair(4, true, 0); }},
        {"packet type 30", [](OstrandPlusStream& s) { s.BytePair(30, true, 0); }},
        {"27 samples", [](OstrandPlusStream& s) {
             s.BytePair(2, true, 0xFF);
             for (int i = 0; i < 27; ++i)
                 s.ValuePair(i);
         }},
    };
    for (const auto& c : cases) {
        OstrandPlusStream bad;
        bad.Start();
        c.write(bad);
        DecoderHarness h(kPlus);
        h.Put(bad.Data());
        DecodeStep step{};
        // Steps go on only while each one returns a complete packet, at most ten times; the first
        // step that does not is the one checked.
        for (int i = 0; i < 10; ++i) {
            step = h.Step();
            if (step.result != 0 || step.status != COMM_PACKET_COMPLETE)
                break;
        }
        EXPECT_EQ(step.result, -1) << c.what;
        EXPECT_EQ(step.status, COMM_PACKET_CORRUPT) << c.what;
        EXPECT_EQ(step.errorKind, COMM_ERR_CORRUPT_PACKET) << c.what;
        EXPECT_EQ(h.state.synchronised, 0) << c.what;

        // The next call looks for a start and decodes a good packet behind it.
        ostlink::ClearRing(h.ring);
        // Flags 0x80 select channel H alone, whose single sample is slot 25.
        OstrandPlusStream good = Packet([](OstrandPlusStream& p) { p.Samples(0x80, {42}); });
        auto steps = h.Run(good.Data());
        EXPECT_EQ(steps.front().status, COMM_PACKET_COMPLETE) << c.what;
        EXPECT_EQ(h.packet.values[25], 42) << c.what;
    }
}

TEST(HeaderDataDecoder, AValueWithoutAnAuxiliaryIndexIsCorrupt) {
    // Joining a stream late after a sample packet leaves the value index at 26;
    // an auxiliary value pair that follows has no slot.
    DecoderHarness h(kPlus);
    h.state.synchronised = 1;
    h.state.packetType = 3;
    h.state.valueIndex = 26;
    // 0x80, 0x05 is a continuation header and data byte, a value pair carrying 5, with no start
    // pair before it.
    h.Put({0x80, 0x05});
    DecodeStep step = h.Step();
    EXPECT_EQ(step.result, -1);
    EXPECT_EQ(step.errorKind, COMM_ERR_CORRUPT_PACKET);
}

TEST(HeaderDataDecoder, TextIsCapturedAfterTheFirstNulAndCutTo255) {
    const std::string longText(300, 'x');
    // Characters with bit 7 set check that header bit 0 is put back into the character.
    std::string highBits = "\xC4\xE9t\xE9";
    OstrandPlusStream s;
    s.Start();
    s.Text("missed beginning");   // only starts the capture
    s.Checksum();
    s.Start();
    s.Text("Ostrand+ v2.1");
    s.Checksum();
    s.Start();
    s.Text(highBits);
    s.Checksum();
    s.Start();
    s.Text(longText);
    s.Checksum();

    DecoderHarness h(kPlus);
    h.Put(s.Data());
    std::vector<std::string> texts;
    // One step per packet. The first text is empty, the third shows that bytes above 0x7F survive,
    // and the fourth shows 300 characters cut to 255.
    for (int i = 0; i < 4; ++i) {
        DecodeStep step = h.Step();
        ASSERT_EQ(step.status, COMM_PACKET_COMPLETE);
        texts.emplace_back(h.packet.text, strnlen(h.packet.text, sizeof(h.packet.text)));
    }
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], "Ostrand+ v2.1");
    EXPECT_EQ(texts[2], highBits);
    EXPECT_EQ(texts[3], std::string(255, 'x'));
}

TEST(HeaderDataDecoder, TheTextFieldStaysTerminatedAtEveryPacketEnd) {
    // A 256-character text ends a packet with the field full; it must still end
    // in a NUL for a caller that reads it as a C string.
    OstrandPlusStream s;
    s.Start();
    // The empty text packet only starts the capture. The 256 'y' pairs that follow (one opening,
    // 255 continuation, no NUL) are then captured and would fill the field.
    s.Text("");
    s.BytePair(1, true, 'y');
    for (int i = 1; i < 256; ++i)
        s.BytePair(1, false, 'y');
    s.Checksum();
    DecoderHarness h(kPlus);
    h.Run(s.Data());
    // The expectation is 255 characters and a NUL at index 255, not a full field.
    EXPECT_EQ(h.completed.status, COMM_PACKET_COMPLETE);
    EXPECT_EQ(h.packet.text[255], '\0');
    EXPECT_EQ(strnlen(h.packet.text, 256), 255u);
}

TEST(HeaderDataDecoder, SynchronisesWithin65Bytes) {
    // 0x7E and 0xFE have bits 1-5 set: never the header of a start packet.
    for (int junk : {64, 65}) {
        OstrandPlusStream s;
        // With 64 junk bytes, the start header is the 65th byte taken and synchronisation
        // succeeds. With 65, the decoder gives up after 65 bytes and leaves the rest in the ring.
        for (int i = 0; i < junk; ++i)
            s.Raw(i % 2 ? 0x7E : 0xFE);
        s.Start();
        s.Samples(0x04, {5});
        s.Checksum();
        DecoderHarness h(kPlus);
        h.Put(s.Data());
        DecodeStep step = h.Step();
        if (junk == 64) {
            EXPECT_EQ(step.result, 0);
            EXPECT_EQ(step.status, COMM_PACKET_COMPLETE);
            EXPECT_EQ(h.packet.values[20], 5);
        } else {
            EXPECT_EQ(step.result, -1);
            EXPECT_EQ(step.status, COMM_PACKET_NONE);
            EXPECT_EQ(step.errorKind, COMM_ERR_SYNC);
            // Exactly the 65 junk bytes are used up; the start pair and the rest of the packet
            // wait for the next call.
            EXPECT_EQ(ostlink::BytesWaiting(h.ring), static_cast<int>(s.Data().size()) - 65);
        }
    }
    // Running out before a start drops what was taken and asks for more.
    DecoderHarness h(kPlus);
    h.Put({0x7E, 0xFE, 0x7E});
    DecodeStep step = h.Step();
    EXPECT_EQ(step.result, 0);
    EXPECT_EQ(step.status, COMM_PACKET_NONE);
    // All three bytes are used up, even though no error is reported.
    EXPECT_EQ(ostlink::BytesWaiting(h.ring), 0);
}

TEST(HeaderDataDecoder, APacketSplitAcrossCallsCompletesLater) {
    OstrandPlusStream s = Packet([](OstrandPlusStream& p) {
        // Flags 0xFF fill all 26 sample slots, and aux 8 sets the battery slot.
        p.Samples(0xFF, std::vector<int>(26, -1234));
        p.Aux(8, {3000});
    });
    DecoderHarness h(kPlus);
    const Bytes& bytes = s.Data();
    // Each byte except the last must give exactly one step, and each step must report the packet
    // as incomplete, not as an error.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        auto steps = h.Run({bytes[i]});
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].result, 0);
        EXPECT_EQ(steps[0].status, COMM_PACKET_INCOMPLETE) << i;
    }
    auto steps = h.Run({bytes.back()});
    EXPECT_EQ(steps.front().status, COMM_PACKET_COMPLETE);
    EXPECT_EQ(DescribeDifference(s.Expected(), h.completed), "");
}

TEST(HeaderDataDecoder, TheChecksumRestartsAtEachStartPair) {
    OstrandPlusStream s;
    s.Start();
    // This first packet's bytes stay out of the second packet's sum, because the second Start
    // clears it.
    s.Samples(0x01, std::vector<int>(10, 77));
    s.Checksum();
    s.Start();
    s.Aux(2, {-5});
    s.Checksum();
    DecoderHarness h(kPlus);
    h.Put(s.Data());
    h.Step();
    h.Step();
    // h.packet must match the accumulated expectation, so the first packet's channel A samples are
    // still present after the second packet.
    EXPECT_EQ(DescribeDifference(s.Expected(), h.packet), "");
    // The start pair alone sums to 0xC0; the aux packet adds its own bytes.
    auto sum = static_cast<std::uint8_t>(0xC0 + 0xC6 + 0x02 + 0xBF + 0x7B);   // -5 = 0x1FFB
    // Worked: 0xC0 + 0xC6 + 0x02 + 0xBF + 0x7B = 0x2C2, which leaves 0xC2 in 8 bits.
    EXPECT_EQ(h.packet.checksumComputed, sum);
    EXPECT_EQ(h.packet.checksumReceived, sum);
}

TEST(HeaderDataDecoder, RandomStreamsDecodeExactly) {
    // A fixed seed makes the stream and its chunking the same on every run.
    std::mt19937 rng(11);
    OstrandPlusStream s;
    std::vector<CommPacketRecord> expected;
    for (int n = 0; n < 300; ++n) {
        s.Start();
        // Random flags range from no flagged channel to all 26 slots, and only as many samples as
        // there are flagged slots are written.
        std::uint8_t flags = static_cast<std::uint8_t>(rng());
        std::vector<int> samples(26);
        for (int& v : samples)
            v = static_cast<int>(rng() % 8192) - 4096;
        s.Samples(flags, samples);
        if (rng() % 3 == 0)
            s.Aux(static_cast<int>(rng() % 10), {static_cast<int>(rng() % 8192) - 4096});
        if (rng() % 7 == 0)
            s.Text(std::string(rng() % 40, static_cast<char>('a' + rng() % 26)));
        s.Checksum();
        // Expected is copied after each checksum because the builder's record keeps changing with
        // later packets.
        expected.push_back(s.Expected());
    }
    DecoderHarness h(kPlus);
    const Bytes& bytes = s.Data();
    std::size_t done = 0;
    // check is handed to Run. It compares the next expected record and counts up, and the final
    // count must equal the packet count, so it has to be reached once per packet, in order.
    auto check = [&] {
        ASSERT_LT(done, expected.size());
        EXPECT_EQ(DescribeDifference(expected[done], h.packet), "") << "packet " << done;
        ++done;
    };
    for (std::size_t pos = 0; pos < bytes.size();) {
        // Chunks of 1 to 40 bytes, the last one cut to what remains, split packets at arbitrary
        // points.
        std::size_t n = std::min<std::size_t>(1 + rng() % 40, bytes.size() - pos);
        for (const DecodeStep& step : h.Run(Bytes(bytes.begin() + static_cast<long>(pos),
                                                  bytes.begin() + static_cast<long>(pos + n)), check))
            ASSERT_EQ(step.result, 0);
        pos += n;
    }
    EXPECT_EQ(done, expected.size());
}

// ---- word frames ----

TEST(WordFrameDecoder, ValuesCoverThe13BitRange) {
    // Bit 0 of the first byte is the sign. The second byte without bit 6 gives bits 6-11, and the
    // third without bit 7 gives bits 0-5. So 0x00, 0x41, 0x80 is 64, and the sign with 0x7F, 0xBF
    // is 4095 - 4096 = -1.
    const struct { std::uint8_t first; std::uint8_t second; std::uint8_t third; int value; } cases[] = {
        {0x01, 0x40, 0x80, -4096}, {0x00, 0x7F, 0xBF, 4095}, {0x01, 0x7F, 0xBF, -1},
        {0x00, 0x40, 0x80, 0},     {0x00, 0x41, 0x80, 64},  {0x00, 0x40, 0x81, 1},
    };
    for (const auto& c : cases) {
        DecoderHarness h(OSTLINK_ENCODER_OSTRAND);
        // Only word 0 is fed, so the value is read from the frame still being decoded.
        h.Run({c.first, c.second, c.third});
        EXPECT_EQ(h.packet.values[0], c.value);
    }
}

TEST(WordFrameDecoder, SeventeenWordFramesFillSamplesAuxiliariesAndBattery) {
    // Word i carries i*100 - 800. Word 7 is -100, word 8 (aux 0, slot 26) is 0, word 15 (aux 7,
    // slot 33) is 700, and word 16, the battery in slot 34, is 800.
    std::vector<int> words(17);
    for (int i = 0; i < 17; ++i)
        words[static_cast<std::size_t>(i)] = i * 100 - 800;
    WordFrameStream s(OSTLINK_ENCODER_OSTRAND);
    s.Frame(words);
    DecoderHarness h(OSTLINK_ENCODER_OSTRAND);
    auto steps = h.Run(s.Data());
    EXPECT_EQ(steps.front().status, COMM_PACKET_COMPLETE);
    EXPECT_EQ(DescribeDifference(s.Expected(), h.completed), "");
    EXPECT_EQ(h.packet.values[7], -100);
    EXPECT_EQ(h.packet.values[26], 0);
    EXPECT_EQ(h.packet.values[33], 700);
    EXPECT_EQ(h.packet.values[34], 800);
}

TEST(WordFrameDecoder, AnAuxiliaryValueBelowMinus3040MarksTheChannel) {
    // The bound is strict: -3041 marks the channel and -3040 does not. In 12-word frames, words
    // 8-10 are aux 0-2 and mark channels 5-7.
    const struct { int encoderType; int word; int value; int channel; int status; } cases[] = {
        {OSTLINK_ENCODER_OSTRAND, 8, -3041, 0, 1},     {OSTLINK_ENCODER_OSTRAND, 8, -3040, 0, 0},
        {OSTLINK_ENCODER_OSTRAND, 15, -4096, 7, 1},    {OSTLINK_ENCODER_OSTRAND, 15, 4095, 7, 0},
        {OSTLINK_ENCODER_OSTRAND_7QZ, 8, -3041, 5, 1}, {OSTLINK_ENCODER_OSTRAND_7QZ, 8, -3040, 5, 0},
        {OSTLINK_ENCODER_OSTRAND_7QZ, 10, -3500, 7, 1}, {OSTLINK_ENCODER_OSTRAND_7QZ, 9, 0, 6, 0},
    };
    for (const auto& c : cases) {
        WordFrameStream s(c.encoderType);
        std::vector<int> words(static_cast<std::size_t>(s.Words()), 0);
        words[static_cast<std::size_t>(c.word)] = c.value;
        s.Frame(words);
        DecoderHarness h(c.encoderType);
        h.Run(s.Data());
        EXPECT_EQ(h.packet.channelStatus[c.channel], c.status) << c.encoderType << " " << c.value;
        EXPECT_EQ(DescribeDifference(s.Expected(), h.completed), "");
        if (c.encoderType == OSTLINK_ENCODER_OSTRAND_7QZ) {
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(h.packet.channelStatus[i], 2);
            EXPECT_EQ(h.packet.values[34], 0);   // word 11 is the battery
        }
    }
}

TEST(WordFrameDecoder, MisplacedWordsAndPhasesAreCorrupt) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    WordFrameStream wrongIndex(OSTLINK_ENCODER_OSTRAND);
    // Words 0-2 arrive correctly, so the fourth word's index is the only thing wrong.
    for (int i = 0; i < 3; ++i)
        wrongIndex.Word(i, i);
    wrongIndex.Word(4, 3);   // word 3 arriving with index 4
    // The other cases break the byte order: a first byte followed by a third-byte pattern, a third
    // byte repeated, and 0xC0 with bits 6 and 7 both set, a pattern none of the three bytes uses.
    const Case cases[] = {
        {"word 3 with index 4", wrongIndex.Data()},
        {"second byte missing", {0x00, 0x80}},
        {"third byte twice", {0x00, 0x40, 0x80, 0x80}},
        {"phase 3 byte", {0x00, 0xC0}},
    };
    for (const auto& c : cases) {
        DecoderHarness h(OSTLINK_ENCODER_OSTRAND);
        auto steps = h.Run(c.bytes);
        EXPECT_EQ(steps.front().result, -1) << c.what;
        EXPECT_EQ(steps.front().status, COMM_PACKET_CORRUPT) << c.what;
        EXPECT_EQ(steps.front().errorKind, COMM_ERR_CORRUPT_PACKET) << c.what;
        EXPECT_EQ(h.state.synchronised, 0) << c.what;
    }
}

TEST(WordFrameDecoder, SynchronisesWithin52BytesAndEmptiesTheText) {
    for (int junk : {51, 52}) {
        WordFrameStream s(OSTLINK_ENCODER_OSTRAND_7QZ);
        // 0x02 is index 1 in bits 1-5 with no sign: a valid first byte, but of word 1 rather than
        // word 0.
        Bytes bytes(static_cast<std::size_t>(junk), 0x02);   // first byte of word 1
        s.Frame(std::vector<int>(12, 9));
        bytes.insert(bytes.end(), s.Data().begin(), s.Data().end());
        DecoderHarness h(OSTLINK_ENCODER_OSTRAND_7QZ);
        // The old text and checksums show what synchronising does: after 51 junk bytes they are
        // cleared, and after 52 the sync error leaves them in place.
        std::strcpy(h.packet.text, "old text");
        h.packet.checksumReceived = 5;
        h.packet.checksumComputed = 6;
        h.Put(bytes);
        DecodeStep step = h.Step();
        // With 51 junk bytes, the frame's first byte is the 52nd byte taken; with 52, the limit is
        // reached before the frame.
        if (junk == 51) {
            EXPECT_EQ(step.status, COMM_PACKET_COMPLETE);
            EXPECT_EQ(h.packet.text[0], '\0');
            EXPECT_EQ(h.packet.checksumReceived, 0);
            EXPECT_EQ(h.packet.checksumComputed, 0);
        } else {
            EXPECT_EQ(step.result, -1);
            EXPECT_EQ(step.status, COMM_PACKET_NONE);
            EXPECT_EQ(step.errorKind, COMM_ERR_SYNC);
            EXPECT_STREQ(h.packet.text, "old text");
        }
    }
}

TEST(WordFrameDecoder, AFrameSplitAcrossCallsCompletesLater) {
    WordFrameStream s(OSTLINK_ENCODER_OSTRAND_7QZ);
    // -3100 in word 8 (aux 0) marks channel 5, and 4000 in word 11 is the battery.
    s.Frame({1, -2, 3, -4, 5, -6, 7, -8, -3100, 10, -11, 4000});
    DecoderHarness h(OSTLINK_ENCODER_OSTRAND_7QZ);
    const Bytes& bytes = s.Data();
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        auto steps = h.Run({bytes[i]});
        // Only the last step of each one-byte call is checked.
        EXPECT_EQ(steps.back().status, COMM_PACKET_INCOMPLETE) << i;
    }
    h.Run({bytes.back()});
    // The whole record is compared only once the final byte has completed the frame.
    EXPECT_EQ(DescribeDifference(s.Expected(), h.completed), "");
}

}  // namespace
