// The packet decoders against packets built by hand from the wire layouts: each
// class accepts its good packet and refuses it with a checksum or a marker
// changed, finds the packet boundaries in a stream that starts mid-packet,
// reports one error for one bad packet and slides back into step, and the
// Tolvane, status-block and Flex specialities.
#include "encoder_server/protocol/ZRTPacket3.h"
#include "encoder_server/tests/HandPackets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using hand::Bytes;
using hand::operator+;

// Records what a decoder reports: the bytes of every good packet and the errors.
struct Recorder : CZRTPacketCallbacks {
    std::vector<Bytes> packets;
    int errors = 0;
    std::vector<char> order;   // 'g' good, 'e' error

    void OnStatusComplete() override {}
    void OnSamples(LONG, const float*, LONG, LONG) override {}
    void OnPacketsMissing(LONG) override {}
    void OnReset() override {}
    void OnPacket(CZRTPacket3* decoder) override {
        packets.emplace_back(decoder->GetData(), decoder->GetData() + decoder->GetLength());
        order.push_back('g');
    }
    void OnPacketError(CZRTPacket3*) override {
        ++errors;
        order.push_back('e');
    }
};

// Feeds bytes as a protocol does: the rest again until all are taken.
void Feed(CZRTPacket3& decoder, const Bytes& bytes, LONG chunk = 1 << 30) {
    LONG done = 0;
    const auto size = static_cast<LONG>(bytes.size());
    while (done < size) {
        const LONG n = decoder.Parse(bytes.data() + done, std::min(chunk, size - done));
        ASSERT_GT(n, 0);
        done += n;
    }
}

const hand::Values kValues = {100, -200, 300, -400, 500, -600, 700, -800, 0, 0};

// The auxiliary word is a control word here: three data words in a row would pass
// the frame test one word out of step as well.
Bytes Frame6(int a, int b, int aux) { return hand::Data(a) + hand::Data(b) + hand::Ctl(0xC0, aux); }

// A good stream of `count` packets of a class (consecutive where the layout needs it).
struct DecoderCase {
    const char* name;
    std::function<std::unique_ptr<CZRTPacket3>()> make;
    std::function<Bytes(int index)> packet;   // good packet number `index`
    std::vector<std::pair<std::size_t, int>> breaks;   // (byte, delta) that each spoil a packet
    bool hasChecksum;
};

std::vector<DecoderCase> Cases() {
    auto flex = [](int i) {
        return hand::Solvaris(100 + i, i, {1 + i, -2, 3, -4, 5, -6, 7, -8, 9, -10});
    };
    auto pro = [](int i) { return hand::Solvaris(65534 + i, 0x40 + i, {0x1357 + 77 * i, -12345, 0x2468}); };
    return {
        {"TessaronFrame", [] { return std::make_unique<CZRTPacket3TessaronFrame>(); },
         [](int i) { return Frame6(10 + i, -20, 30); }, {{0, 0x40}, {3, 0x80}}, false},
        {"KestraneFrame", [] { return std::make_unique<CZRTPacket3KestraneFrame>(); },
         [](int i) { return Frame6(10 + i, -20, 30); }, {{2, 0x40}, {5, 0x80}}, false},
        {"MarbreyFrame", [] { return std::make_unique<CZRTPacket3MarbreyFrame>(); },
         [](int i) { return Frame6(10 + i, -20, 30) + Bytes{0x80, 0x00}; }, {{6, 1}, {7, 1}}, false},
        {"TessaronBlock", [] { return std::make_unique<CZRTPacket3Tessaron>(); },
         [](int i) { return hand::TessaronBlock(kValues, 1000 + i, 0x5A, 1234); }, {{136, 1}, {142, -1}, {46, 0x40}},
         true},
        {"KestraneBlock", [] { return std::make_unique<CZRTPacket3Kestrane>(); },
         [](int i) { return hand::KestraneBlock(kValues, 1000 + i, 0x5A, 1234); }, {{172, 1}, {178, -1}, {166, 0x20}},
         true},
        {"MarbreyBlock", [] { return std::make_unique<CZRTPacket3Marbrey>(); },
         [](int i) { return hand::TessaronBlock(kValues, 1000 + i, 0x5A, 1234, true); }, {{180, 1}, {188, -1}},
         true},
        {"Tolvane", [] { return std::make_unique<CZRTPacket3Tolvane>(); },
         [](int i) { return hand::Tolvane(0xFF, kValues, 'A' + i, 8, 2000); }, {{62, 1}, {0, 0x04}}, true},
        {"Pelvorn3Frame", [] { return std::make_unique<CZRTPacket3Pelvorn3Frame>(); },
         [](int i) { return hand::Pelvorn3(0x84, 1000 + i, 2000, 300); }, {{0, 0x02}, {5, 0x40}}, false},
        {"SolvarisFlexFrame", [] { return std::make_unique<CZRTPacket3SolvarisFlexFrame>(); }, flex,
         {{24, 1}, {0, 0x20}}, true},
        {"SolvarisProFrame", [] { return std::make_unique<CZRTPacket3SolvarisProFrame>(); }, pro,
         {{10, 1}, {0, 0x20}}, true},
        {"SolvarisPelvornFrame", [] { return std::make_unique<CZRTPacket3SolvarisPelvornFrame>(3); },
         [](int i) { return Bytes{0x81, static_cast<std::uint8_t>(i), 2, 3, 4, 5, 6}; }, {{0, -0x80}, {4, 0x80}},
         false},
    };
}

// Flex and Pro frames need the frame before them to pass.
int Primers(const std::string& name) { return name.rfind("Solvaris", 0) == 0 && name != "SolvarisPelvornFrame" ? 1 : 0; }

struct Decoder {
    std::unique_ptr<CZRTPacket3> packet;
    Recorder recorder;
    explicit Decoder(const DecoderCase& c) : packet(c.make()) {
        packet->Initialise();
        packet->SetCallbacks(&recorder);
    }
};

Bytes Spoil(Bytes b, std::pair<std::size_t, int> change) {
    b[change.first] = static_cast<std::uint8_t>(b[change.first] + change.second);
    return b;
}

TEST(ServerDecoder, EachClassAcceptsItsGoodPacketAndRefusesItWithAChecksumOrMarkerChanged) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        const int primers = Primers(c.name);
        Bytes stream;
        for (int i = 0; i <= primers; ++i)
            stream = stream + c.packet(i);
        if (std::string(c.name) == "Tolvane")
            stream = stream + Bytes(64 - c.packet(0).size(), 0xFF);   // the window must fill
        Decoder good(c);
        Feed(*good.packet, stream);
        ASSERT_EQ(good.recorder.packets.size(), 1u);
        EXPECT_EQ(good.recorder.errors, 0);
        const Bytes expected = c.packet(primers);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), good.recorder.packets[0].begin()));
        EXPECT_TRUE(good.packet->IsSynchronised());

        for (const auto& change : c.breaks) {
            SCOPED_TRACE(change.first);
            // Hunting, the spoiled packet is not taken.
            Decoder hunting(c);
            Bytes spoiled;
            for (int i = 0; i < primers; ++i)
                spoiled = spoiled + c.packet(i);
            spoiled = spoiled + Spoil(c.packet(primers), change) + Bytes(64, 0xFF);
            Feed(*hunting.packet, spoiled);
            EXPECT_TRUE(hunting.recorder.packets.empty());
            EXPECT_EQ(hunting.recorder.errors, 0);
            // Synchronised, it is reported once as bad.
            Decoder synced(c);
            Bytes afterGood;
            for (int i = 0; i <= primers; ++i)
                afterGood = afterGood + c.packet(i);
            afterGood = afterGood + Spoil(c.packet(primers + 1), change);
            Feed(*synced.packet, afterGood);
            EXPECT_EQ(synced.recorder.packets.size(), 1u);
            EXPECT_EQ(synced.recorder.errors, 1);
            EXPECT_FALSE(synced.packet->IsSynchronised());
        }
    }
}

TEST(ServerDecoder, AStreamStartingMidPacketSynchronisesAtTheFirstWholePacketWithoutReports) {
    for (const auto& c : Cases()) {
        const Bytes first = c.packet(0);
        for (std::size_t cut : {std::size_t{1}, first.size() / 2, first.size() - 1}) {
            SCOPED_TRACE(std::string(c.name) + " cut " + std::to_string(cut));
            Bytes stream;
            for (int i = 0; i < 6; ++i)
                stream = stream + c.packet(i);
            stream.erase(stream.begin(), stream.begin() + static_cast<long>(cut));
            Decoder d(c);
            Feed(*d.packet, stream, 7);
            EXPECT_EQ(d.recorder.errors, 0);
            // The Flex and Pro frames pass from the second whole one.
            const std::size_t skipped = 1 + Primers(c.name);
            ASSERT_FALSE(d.recorder.packets.empty());
            const Bytes expected = c.packet(static_cast<int>(skipped));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), d.recorder.packets[0].begin()));
            EXPECT_EQ(d.recorder.packets.size(), 6 - skipped);
        }
    }
}

TEST(ServerDecoder, OneBadChecksumGivesOneErrorThenSlidingFindsThePacketsAgain) {
    for (const auto& c : Cases()) {
        if (!c.hasChecksum)
            continue;
        SCOPED_TRACE(c.name);
        Bytes stream;
        for (int i = 0; i < 8; ++i)
            stream = stream + (i == 3 ? Spoil(c.packet(i), c.breaks[0]) : c.packet(i));
        Decoder d(c);
        Feed(*d.packet, stream, 5);
        EXPECT_EQ(d.recorder.errors, 1);
        const int primers = Primers(c.name);
        // A Flex or Pro frame after a bad one is checked against a sequence that
        // was never kept: it is hunted over, and the next passes again.
        const std::size_t lost = primers ? 2 : 1;
        EXPECT_EQ(d.recorder.packets.size(), 8u - primers - lost);
        const Bytes last = c.packet(7);
        EXPECT_TRUE(std::equal(last.begin(), last.end(), d.recorder.packets.back().begin()));
        EXPECT_EQ(d.packet->GetErrorCount(), 1u);
    }
}

TEST(ServerDecoder, TolvanePacketWithFlags03Is52BytesAndTheTwelveAfterItStartTheNext) {
    CZRTPacket3Tolvane decoder;
    decoder.Initialise();
    Recorder recorder;
    decoder.SetCallbacks(&recorder);
    const Bytes first = hand::Tolvane(0x03, kValues, 'x', 8, 1111);
    const Bytes second = hand::Tolvane(0x03, kValues, 'y', 9, 2222);
    ASSERT_EQ(first.size(), 52u);
    Feed(decoder, first + Bytes(second.begin(), second.begin() + 12));
    ASSERT_EQ(recorder.packets.size(), 1u);
    EXPECT_EQ(decoder.GetFill(), 12);
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 12, decoder.GetData()));
    Feed(decoder, Bytes(second.begin() + 12, second.end()) + Bytes(12, 0));
    ASSERT_EQ(recorder.packets.size(), 2u);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), recorder.packets[1].begin()));
    EXPECT_EQ(recorder.errors, 0);
}

// A status block assembled by position from one byte a frame.
struct RRTCase {
    const char* name;
    std::vector<int> positions;
    bool good;
};

TEST(ServerDecoder, StatusBlockNeedsEveryPositionOnceAndItsFixedWords) {
    const Bytes block = hand::SolvarisStatus({});
    std::vector<int> all(128);
    for (int i = 0; i < 128; ++i)
        all[static_cast<std::size_t>(i)] = i;
    std::vector<int> fiveTwice = all;
    fiveTwice[6] = 5;   // 5 arrives twice, 6 never: 128 bytes and a wrong position sum
    std::vector<int> startsLate(all.begin() + 40, all.end());
    startsLate.insert(startsLate.end(), all.begin(), all.end());   // waits for position 0
    const RRTCase cases[] = {
        {"every position once", all, true},
        {"position 5 twice, no 6", fiveTwice, false},
        {"joined mid-block", startsLate, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZRTPacket3SolvarisRRT decoder;
        decoder.Initialise();
        Recorder recorder;
        decoder.SetCallbacks(&recorder);
        for (int position : c.positions)
            decoder.AddByteAt(block[static_cast<std::size_t>(position)], position);
        EXPECT_EQ(recorder.packets.size(), c.good ? 1u : 0u);
        EXPECT_EQ(recorder.errors, c.good ? 0 : 1);
        if (c.good) {
            EXPECT_TRUE(std::equal(block.begin(), block.end(), decoder.GetStatusCopy()));
        }
    }
    // The fixed words: 1 at 0-1, 0x0080 at 4-5.
    for (std::size_t at : {std::size_t{0}, std::size_t{5}}) {
        Bytes spoiled = block;
        spoiled[at] ^= 0x01;
        CZRTPacket3SolvarisRRT decoder;
        decoder.Initialise();
        Recorder recorder;
        decoder.SetCallbacks(&recorder);
        for (int position = 0; position < 128; ++position)
            decoder.AddByteAt(spoiled[static_cast<std::size_t>(position)], position);
        EXPECT_EQ(recorder.errors, 1) << at;
    }
    // Positions outside the block are ignored.
    CZRTPacket3SolvarisRRT decoder;
    decoder.Initialise();
    EXPECT_EQ(decoder.AddByteAt(1, 128), 0);
    EXPECT_EQ(decoder.AddByteAt(1, -1), 0);
}

TEST(ServerDecoder, FlexStreamWithAMissingFrameFailsOnlyTheFrameAfterTheGap) {
    CZRTPacket3SolvarisFlexFrame decoder;
    decoder.Initialise();
    Recorder recorder;
    decoder.SetCallbacks(&recorder);
    Bytes stream;
    for (int seq = 0; seq < 12; ++seq)
        if (seq != 5)
            stream = stream + hand::Solvaris(seq, 0, {seq, 2 * seq, 3, 4, 5, 6, 7, 8, 9, 10});
    Feed(decoder, stream, 13);
    std::vector<int> sequences;
    for (const auto& p : recorder.packets)
        sequences.push_back(p[1] | (p[2] << 8));
    EXPECT_EQ(sequences, (std::vector<int>{1, 2, 3, 4, 7, 8, 9, 10, 11}));
    EXPECT_EQ(recorder.order, (std::vector<char>{'g', 'g', 'g', 'g', 'e', 'g', 'g', 'g', 'g', 'g'}));
}

TEST(ServerDecoder, WordEncodingReadsValuesSignsAndEightBitValues) {
    const struct { Bytes word; bool data; bool control; LONG value; LONG signedValue; } cases[] = {
        {{0x80, 0x00}, true, false, 0, 0},
        {{0xBF, 0x7F}, true, false, 8191, -1},
        {{0xA0, 0x00}, true, false, 4096, -4096},
        {{0x9F, 0x7F}, true, false, 4095, 4095},
        {{0xC1, 0x7F}, false, true, 255, 255},
        {{0xFF, 0x00}, false, true, 8064, -128},
        {{0x80, 0x80}, false, false, 128, 128},   // second byte's top bit set: neither
        {{0x40, 0x00}, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        const unsigned w = zrtword::Word(c.word.data());
        EXPECT_EQ(zrtword::IsData(w), c.data);
        EXPECT_EQ(zrtword::IsControl(w), c.control);
        EXPECT_EQ(zrtword::Value(c.word.data()), c.value);
        EXPECT_EQ(zrtword::Signed(c.word.data()), c.signedValue);
    }
    const Bytes c7 = hand::Ctl(0xC6, 0xAB);
    EXPECT_EQ(zrtword::Byte(c7.data()), 0xAB);
}

TEST(ServerDecoder, ADecoderWithoutItsBufferTakesBytesAndFindsNothing) {
    CZRTPacket3SolvarisPelvornFrame decoder(0);   // one header byte, no words
    Recorder recorder;
    decoder.SetCallbacks(&recorder);
    const Bytes bytes = {0x80, 0x81, 0x00};
    EXPECT_EQ(decoder.Parse(bytes.data(), 3), 3);   // not initialised: no buffer
    decoder.Initialise();
    Feed(decoder, bytes);
    EXPECT_EQ(recorder.packets.size(), 2u);
    EXPECT_EQ(decoder.Parse(bytes.data(), 0), 0);
}

}  // namespace
