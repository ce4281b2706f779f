/*
 * Builds encoder byte streams pair by pair or word by word, updating alongside them the record a
 * decoder should end with, and compares two such records field by field. OstrandPlusStream sends
 * every header/data pair through Pair, which keeps the running 8-bit checksum; Start clears that
 * sum and Checksum writes it out. Samples, Aux and Text also fill the expected values, channel
 * status and text, and that record keeps fields from earlier packets. WordFrameStream writes each
 * value as a three-byte word and works out the expected slots and channel status from the frame's
 * auxiliary words. Callers build a stream first and then read Data and Expected.
 */
#include "serial_encoder/tests/StreamBuilder.h"

#include <cstdio>
#include <cstring>

namespace ostlink_test {

namespace {

// Bit 7 marks a header byte; every data byte is masked to 7 bits, so headers and data can always
// be told apart.
constexpr std::uint8_t kHeader = 0x80;
// Only the first header of a packet sets bit 6; continuation headers and value headers leave it
// clear.
constexpr std::uint8_t kOpening = 0x40;

// Text longer than the 160-byte buffer is cut short by snprintf.
std::string Format(const char* what, int index, long expected, long actual) {
    char text[160];
    std::snprintf(text, sizeof(text), "%s[%d]: expected %ld, got %ld", what, index, expected, actual);
    return text;
}

}  // namespace

// The starting point of every Expected record: all zero except size.
CommPacketRecord EmptyPacketRecord() {
    CommPacketRecord record;
    std::memset(&record, 0, sizeof(record));
    record.size = COMM_PACKET_RECORD_SIZE;
    return record;
}

OstrandPlusStream::OstrandPlusStream() : m_expected(EmptyPacketRecord()) {}

// The sum wraps at 8 bits; Raw bytes and uncounted pairs never enter it.
void OstrandPlusStream::Pair(std::uint8_t header, std::uint8_t data, bool counted) {
    m_bytes.push_back(header);
    m_bytes.push_back(data);
    if (counted)
        m_sum = static_cast<std::uint8_t>(m_sum + header + data);
}

// The byte's bit 7 moves into header bit 0 and the data keeps the low 7 bits. Only types 0-3 are
// counted, so the checksum pair (type 31) and unknown types stay out of the sum. Example:
// BytePair(3, true, 2) gives 0xC6, 0x02.
void OstrandPlusStream::BytePair(int type, bool opening, std::uint8_t byte) {
    std::uint8_t header = static_cast<std::uint8_t>(kHeader | (opening ? kOpening : 0) |
                                                    ((type & 0x1F) << 1) | (byte >> 7));
    Pair(header, static_cast<std::uint8_t>(byte & 0x7F), type >= 0 && type <= 3);
}

// Header bits 0-4 carry value bits 7-11 and header bit 5 carries sign bit 12, with bit 6 clear so
// the pair reads as a continuation. Example: -5 masks to 0x1FFB, giving header 0xBF and data 0x7B.
void OstrandPlusStream::ValuePair(int value) {
    unsigned bits = static_cast<unsigned>(value) & 0x1FFF;   // 13-bit two's complement
    std::uint8_t header = static_cast<std::uint8_t>(kHeader | ((bits >> 7) & 0x1F) |
                                                    (((bits >> 12) & 1) << 5));
    Pair(header, static_cast<std::uint8_t>(bits & 0x7F), true);
}

void OstrandPlusStream::Raw(std::uint8_t byte) { m_bytes.push_back(byte); }

// The sum is cleared before the start pair, so that pair counts too: a start alone sums to 0xC0.
void OstrandPlusStream::Start() {
    m_sum = 0;
    BytePair(0, true, 0);
}

// Each character and the closing NUL is its own type-1 pair, and only the first pair has the
// opening bit, so an empty string writes just one opening NUL pair.
void OstrandPlusStream::Text(const std::string& text) {
    bool first = true;
    auto put = [&](std::uint8_t ch) {
        BytePair(1, first, ch);
        first = false;
    };
    for (char c : text)
        put(static_cast<std::uint8_t>(c));
    put(0);
    // Characters past the field's size less one are dropped from the expected text, which leaves
    // room for the NUL.
    if (m_textStarted) {
        std::size_t n = std::min<std::size_t>(text.size(), sizeof(m_expected.text) - 1);
        std::memcpy(m_expected.text, text.data(), n);
        m_expected.text[n] = '\0';
    }
    m_textStarted = true;
}

void OstrandPlusStream::Samples(std::uint8_t flags, const std::vector<int>& samples) {
    BytePair(2, true, flags);
    for (int i = 0; i < 8; ++i)
        m_expected.channelStatus[i] = (flags >> i) & 1;
    std::size_t next = 0;
    // Slots 0-9 belong to channel A, slots 10-19 to B, and slots 20-25 to C-H. A slot of an
    // unflagged channel writes no pair and is expected to be zero. Flagged slots take the samples
    // in order, and 0 once the list runs out. Example: flags 0x05 fill slots 0-9 and slot 20.
    for (int slot = 0; slot < 26; ++slot) {
        int channel = slot < 10 ? 0 : slot < 20 ? 1 : slot - 18;
        if (!((flags >> channel) & 1)) {
            m_expected.values[slot] = 0;
            continue;
        }
        int value = next < samples.size() ? samples[next] : 0;
        ++next;
        ValuePair(value);
        m_expected.values[slot] = static_cast<std::int16_t>(value);
    }
}

// Indexes 0-7 go to the auxiliary slots and 8 to the battery slot. Any other index still writes
// its pairs but leaves the expected record unchanged. Each value overwrites the one before it.
void OstrandPlusStream::Aux(int index, const std::vector<int>& values) {
    BytePair(3, true, static_cast<std::uint8_t>(index));
    for (int value : values) {
        ValuePair(value);
        if (index >= 0 && index <= 7)
            m_expected.values[COMM_VALUE_AUX_FIRST + index] = static_cast<std::int16_t>(value);
        else if (index == 8)
            m_expected.values[COMM_VALUE_BATTERY] = static_cast<std::int16_t>(value);
    }
}

// Type 31 is not counted by Pair, so the sum sent is exactly that of the bytes since Start. The
// sum itself is only cleared by the next Start.
void OstrandPlusStream::Checksum() {
    std::uint8_t sum = m_sum;
    BytePair(31, true, sum);
    m_expected.checksumReceived = sum;
    m_expected.checksumComputed = sum;
    m_expected.status = COMM_PACKET_COMPLETE;
    ++m_packets;
}

// Encoder type OSTLINK_ENCODER_OSTRAND gets 17 words per frame; any other type gets 12.
WordFrameStream::WordFrameStream(int encoderType)
    : m_words(encoderType == OSTLINK_ENCODER_OSTRAND ? 17 : 12), m_expected(EmptyPacketRecord()) {}

// Byte 1 holds the index and the sign with bits 6-7 clear. Byte 2 sets bit 6 and holds value bits
// 6-11. Byte 3 sets bit 7 and holds bits 0-5. A negative value is stored as value + 4096 next to
// the sign bit, so -1 gives 0x01, 0x7F, 0xBF.
void WordFrameStream::Word(int index, int value) {
    unsigned sign = value < 0 ? 1 : 0;
    unsigned bits = static_cast<unsigned>(value < 0 ? value + 4096 : value) & 0xFFF;
    m_bytes.push_back(static_cast<std::uint8_t>(((index & 0x1F) << 1) | sign));
    m_bytes.push_back(static_cast<std::uint8_t>(0x40 | (bits >> 6)));
    m_bytes.push_back(static_cast<std::uint8_t>(0x80 | (bits & 0x3F)));
}

void WordFrameStream::Frame(const std::vector<int>& values) {
    int aux = m_words == 17 ? 8 : 3;
    for (int word = 0; word < m_words; ++word) {
        int value = word < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(word)] : 0;
        Word(word, value);
        // Words 0-7 are samples, the next 8 (or 3) are auxiliaries and the last is the battery. In
        // a 12-word frame, words 8-10 go to aux 0-2 and word 11 to the battery slot.
        int slot = word < 8 ? word : word < 8 + aux ? COMM_VALUE_AUX_FIRST + word - 8 : COMM_VALUE_BATTERY;
        m_expected.values[slot] = static_cast<std::int16_t>(value);
    }
    // An auxiliary value strictly below -3040 marks its channel: -3041 gives 1 and -3040 gives 0.
    // With 17 words, aux i marks channel i. With 12 words, channels 0-4 are always 2 and aux 0-2
    // mark channels 5-7.
    auto active = [&](int auxIndex) {
        return m_expected.values[COMM_VALUE_AUX_FIRST + auxIndex] < -3040 ? 1 : 0;
    };
    if (m_words == 17) {
        for (int i = 0; i < 8; ++i)
            m_expected.channelStatus[i] = active(i);
    } else {
        for (int i = 0; i < 5; ++i)
            m_expected.channelStatus[i] = 2;
        for (int i = 0; i < 3; ++i)
            m_expected.channelStatus[5 + i] = active(i);
    }
    // Text and checksums are left as they were, which is zero for a fresh stream.
    m_expected.status = COMM_PACKET_COMPLETE;
}

// Fields are checked in a fixed order and only the first difference is reported; the result is
// empty when all fields match.
std::string DescribeDifference(const CommPacketRecord& expected, const CommPacketRecord& actual) {
    if (expected.size != actual.size)
        return Format("size", 0, expected.size, actual.size);
    if (expected.status != actual.status)
        return Format("status", 0, expected.status, actual.status);
    for (int i = 0; i < 8; ++i)
        if (expected.channelStatus[i] != actual.channelStatus[i])
            return Format("channelStatus", i, expected.channelStatus[i], actual.channelStatus[i]);
    for (int i = 0; i < COMM_VALUE_COUNT; ++i)
        if (expected.values[i] != actual.values[i])
            return Format("values", i, expected.values[i], actual.values[i]);
    // The text is compared up to the field's size and printed only up to its first NUL or 256
    // bytes.
    if (std::strncmp(expected.text, actual.text, sizeof(expected.text)) != 0)
        return std::string("text: expected \"") + std::string(expected.text, strnlen(expected.text, 256)) +
               "\", got \"" + std::string(actual.text, strnlen(actual.text, 256)) + "\"";
    if (expected.checksumReceived != actual.checksumReceived)
        return Format("checksumReceived", 0, expected.checksumReceived, actual.checksumReceived);
    if (expected.checksumComputed != actual.checksumComputed)
        return Format("checksumComputed", 0, expected.checksumComputed, actual.checksumComputed);
    return {};
}

}  // namespace ostlink_test
