// Byte streams of the three older encoder types, built from their wire layouts,
// together with the record a correct decoder must hold after each packet. Tests,
// fuzz seeds and the benchmark use them in place of a recorded encoder.
//
// OstrandPlusStream (encoder type 3) writes header/data pairs: a packet opens with
// a header whose bit 6 is set and whose bits 1-5 are the packet type, and goes on
// with continuation headers. The running checksum is the 8-bit sum of every byte
// of the start, text, sample and auxiliary packets since the last start pair.
// WordFrameStream (encoder types 2 and 1) writes 17- or 12-word frames of 3-byte
// words.
//
// Expected() is the record after everything written so far, starting from an
// all-zero record with size 368; fields no packet carries stay as they were.
#pragma once

#include "serial_encoder/Ostlink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostlink_test {

using Bytes = std::vector<std::uint8_t>;

class OstrandPlusStream {
public:
    OstrandPlusStream();

    // Raw pairs, for streams a test breaks on purpose.
    void BytePair(int type, bool opening, std::uint8_t byte);
    void ValuePair(int value);        // -4096 to 4095
    void Raw(std::uint8_t byte);      // one byte outside the pair rule

    void Start();
    // A text packet: the characters and a NUL. A decoder captures text only after
    // it has seen a NUL, so the first text packet of a stream only starts the
    // capture and does not change the expected text.
    void Text(const std::string& text);
    // A sample packet: channel flags (bit 0 = A) and the samples of the flagged
    // channels in slot order (ten of A, ten of B, one each of C-H).
    void Samples(std::uint8_t flags, const std::vector<int>& samples);
    // An auxiliary packet: index 0-9 and its values (the last one stays).
    void Aux(int index, const std::vector<int>& values);
    void Checksum();

    const Bytes& Data() const { return m_bytes; }
    const CommPacketRecord& Expected() const { return m_expected; }
    int Packets() const { return m_packets; }

private:
    void Pair(std::uint8_t header, std::uint8_t data, bool counted);

    Bytes m_bytes;
    CommPacketRecord m_expected;
    std::uint8_t m_sum = 0;
    bool m_textStarted = false;
    int m_packets = 0;
};

class WordFrameStream {
public:
    explicit WordFrameStream(int encoderType);   // 2: 17 words, 1: 12 words

    int Words() const { return m_words; }
    // One frame of Words() values, each -4096 to 4095.
    void Frame(const std::vector<int>& values);
    // One word with any index (for broken frames).
    void Word(int index, int value);

    const Bytes& Data() const { return m_bytes; }
    const CommPacketRecord& Expected() const { return m_expected; }

private:
    int m_words;
    Bytes m_bytes;
    CommPacketRecord m_expected;
};

CommPacketRecord EmptyPacketRecord();

// The decoder's record matches the expected one in every field a stream defines
// (the text compared as a C string); the first difference, or empty.
std::string DescribeDifference(const CommPacketRecord& expected, const CommPacketRecord& actual);

}  // namespace ostlink_test
