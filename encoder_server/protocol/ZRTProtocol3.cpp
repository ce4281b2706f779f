/*
 * Turns the bytes received from one encoder into channel samples and status values, and passes
 * them on to a sink. Parse feeds the main decoder, and each decoder reports back to this object
 * through OnPacket, OnPacketError and OnPacketsMissing; the protocol then forwards samples and
 * events to m_pSink. The base OnPacket times Solvaris frames through a resynchronisation countdown
 * and sequence deltas, calling the UpdateSequence, FeedStatusByte and DeliverFrame hooks. Tolvane
 * and Pelvorn3 decode each packet directly. The frame-block protocols feed every good frame into a
 * second status decoder and read each frame by its position in the status block. Every Initialise
 * sets m_fBaseRate before ResetState, which derives the quality constants from it.
 */
#include "encoder_server/protocol/ZRTProtocol3.h"

#include "encoder_server/core/ZRTLiveCtrl.h"
#include "encoder_server/core/ZRTTexts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace zrtword;

namespace {

// Sequence arithmetic wraps at 32 bits, as the encoder's counter does.
LONG Wrap(std::uint32_t value) { return static_cast<LONG>(value); }
// Pairs with Wrap so that sequence sums such as adding 0x10000 are done in unsigned 32-bit
// arithmetic and wrap instead of overflowing a signed value.
std::uint32_t U(LONG value) { return static_cast<std::uint32_t>(value); }

// Little-endian unsigned 16-bit read: the bytes 0x34, 0x12 give 0x1234.
unsigned Le16(const std::uint8_t* at) { return at[0] | (static_cast<unsigned>(at[1]) << 8); }

}  // namespace

// ---- CZRTProtocol3 ------------------------------------------------------------------

CZRTProtocol3::~CZRTProtocol3() = default;

// The protocol's own members come first, then the main decoder appends its dump when one exists.
std::string& CZRTProtocol3::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_liProtocolType, "T_LONG", "m_liProtocolType", std::to_string(m_liProtocolType));
    DumpMember(text, &m_liResyncCountdown, "T_LONG", "m_liResyncCountdown", std::to_string(m_liResyncCountdown));
    DumpMember(text, &m_dwStatusCount, "T_DWORD", "m_dwStatusCount", std::to_string(m_dwStatusCount));
    DumpMember(text, &m_dwGapCount, "T_DWORD", "m_dwGapCount", std::to_string(m_dwGapCount));
    DumpMember(text, &m_liSequence, "T_LONG", "m_liSequence", std::to_string(m_liSequence));
    DumpMember(text, &m_fQuality, "T_FLT32", "m_fQuality", std::to_string(m_fQuality));
    DumpMember(text, &m_libmSensors, "T_LONG", "m_libmSensors", std::to_string(m_libmSensors));
    DumpMember(text, &m_liBattery, "T_LONG", "m_liBattery", std::to_string(m_liBattery));
    DumpMember(text, &m_liSerialNumber, "T_LONG", "m_liSerialNumber", std::to_string(m_liSerialNumber));
    DumpEnd(text);
    if (m_pPacket)
        m_pPacket->Dump(text);
    return text;
}

// Resets the counters to their start values and arms the resync countdown to m_liResyncPackets.
void CZRTProtocol3::ResetState() {
    m_fQuality = 100.0f;
    m_liSerialNumber = -1;
    RestartCountdown();
    m_liSequence = m_liLastSequence = 0;
    m_libmSensors = m_liBattery = 0;
    m_dwStatusCount = m_dwGapCount = 0;
    m_liStatusMarker = 0;
    // The quality is an exponential average whose fixed point is 100: at a base rate of 200, decay
    // = exp(-0.01) ≈ 0.99005 and gain ≈ 0.995, so 100 × decay + gain = 100 for each good frame.
    m_lfQualityDecay = std::exp(-2.0 / m_fBaseRate);
    m_lfQualityGain = (1.0 - m_lfQualityDecay) * 100.0;
    m_bInitialised = true;
    m_bInError = false;
}

// Any earlier decoder is destroyed by the move. The new one is initialised before this object
// registers as its callback receiver, so the decoder's reports always come here first.
void CZRTProtocol3::SetMainPacket(std::unique_ptr<CZRTPacket3> packet) {
    m_pPacket = std::move(packet);
    m_pPacket->Initialise();
    m_pPacket->SetCallbacks(this);
}

// Reads m_liPhysicalChannelCount, so that count must be set first. With 8 channels, SetRates(256,
// 32) gives channels 0 and 1 a rate of 256, channels 2 to 7 a rate of 32, and channels 8 to 15 a
// rate of 0.
void CZRTProtocol3::SetRates(float ab, float others) {
    for (int i = 0; i < kMaxChannels; ++i)
        m_afChannelRate[i] = i < m_liPhysicalChannelCount ? (i < 2 ? ab : others) : 0.0f;
}

// Any channel outside 0 to kMaxChannels-1 reads as rate 0.
float CZRTProtocol3::GetChannelRate(LONG channel) const {
    return channel >= 0 && channel < kMaxChannels ? m_afChannelRate[channel] : 0.0f;
}

// Returns null until a status has been counted. The returned text lives in m_strSerial, so the
// pointer stays valid only until the next call.
const char* CZRTProtocol3::GetSerialString() {
    if (m_dwStatusCount == 0)
        return nullptr;
    char text[32];
    std::snprintf(text, sizeof text, "QX+%05d", static_cast<int>(m_liSerialNumber));
    m_strSerial = text;
    return m_strSerial.c_str();
}

// The bound of 32 keeps the shift inside the 32 bits of the bitmap.
bool CZRTProtocol3::IsSensorConnected(LONG channel) const {
    return channel >= 0 && channel < 32 && ((GetSensorBitmap() >> channel) & 1) != 0;
}

// Hands the rest of the buffer to the decoder until all bytes are taken or the decoder reports no
// progress. The return value is the number of bytes consumed, which can be less than count.
LONG CZRTProtocol3::Parse(const std::uint8_t* bytes, LONG count) {
    if (!m_pPacket || bytes == nullptr)
        return 0;
    LONG done = 0;
    while (done < count) {
        const LONG n = m_pPacket->Parse(bytes + done, count - done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// The decoders keep reporting to this object, never to the sink directly; the protocol forwards
// their events to whatever m_pSink holds at the time.
void CZRTProtocol3::SetSink(CZRTPacketCallbacks* sink) {
    m_pSink = sink;
    if (m_pPacket)
        m_pPacket->SetCallbacks(this);
}

const std::string& CZRTProtocol3::GetProtocolName() const { return ZRTProtocolName(m_liProtocolType); }

void CZRTProtocol3::ClearDecoderFill() {
    if (m_pPacket)
        m_pPacket->ClearFill();
}

// Only the quality and the decoder's counters are reset; the status and gap counts keep their
// values.
void CZRTProtocol3::ResetCounters() {
    m_fQuality = 100.0f;
    if (m_pPacket)
        m_pPacket->ResetCounters();
}

// Sends the first count entries of m_afValues as one sample group of the given kind, starting at
// channel index.
void CZRTProtocol3::Deliver(LONG kind, LONG index, LONG count) {
    if (m_pSink != nullptr)
        m_pSink->OnSamples(kind, m_afValues, index, count);
}

void CZRTProtocol3::OnStatusComplete() {
    if (m_pSink != nullptr)
        m_pSink->OnStatusComplete();
}

void CZRTProtocol3::OnSamples(LONG kind, const float* values, LONG index, LONG count) {
    if (m_pSink != nullptr)
        m_pSink->OnSamples(kind, values, index, count);
}

// For a positive count, the quality falls by decay to the power count. At a base rate of 200, 10
// lost packets give 100 × 0.99005^10 ≈ 90.5. A count of zero or less sets the quality to 0 and
// restarts the countdown, without telling the sink.
void CZRTProtocol3::OnPacketsMissing(LONG count) {
    if (count > 0) {
        ++m_dwGapCount;
        m_fQuality = static_cast<float>(m_fQuality * std::pow(m_lfQualityDecay, count));
        if (m_pSink != nullptr)
            m_pSink->OnPacketsMissing(count);
    } else {
        m_fQuality = 0.0f;
        RestartCountdown();
    }
}

void CZRTProtocol3::OnPacketError(CZRTPacket3* decoder) {
    // An error restarts the countdown only while it is still running; once the stream is
    // resynchronised (countdown 0), it stays timed.
    m_liStatusMarker = -1;
    if (m_liResyncCountdown != 0)
        RestartCountdown();
    if (m_pSink != nullptr)
        m_pSink->OnPacketError(decoder);
}

// The other decoder's OnBadPacket may report an error back into this object; m_bInError makes that
// nested call return at once. The qualified call below avoids re-entering an override of
// OnPacketError.
void CZRTProtocol3::PairedPacketError(CZRTPacket3* decoder, CZRTPacket3* other) {
    if (m_bInError)
        return;   // the other decoder's report of the error we gave it
    m_bInError = true;
    if (other != nullptr && other != decoder && other->IsSynchronised())
        other->OnBadPacket();
    CZRTProtocol3::OnPacketError(decoder);
    m_bInError = false;
}

// The timing of one good frame: the countdown re-times the stream after a start,
// a pause or an unexplained sequence, and the time lost is reported as missing
// packets so that the encoder can put a gap in its channels.
void CZRTProtocol3::OnPacket(CZRTPacket3* decoder) {
    // Only frames of the main decoder are timed; the status decoder's blocks arrive in the
    // overrides.
    CZRTPacket3* frame = m_pPacket.get();
    if (frame == nullptr || decoder != frame)
        return;
    UpdateSequence(0);
    FeedStatusByte();
    m_fQuality = static_cast<float>(m_fQuality * m_lfQualityDecay + m_lfQualityGain);
    // Samples are delivered only after two status blocks are counted. A gap of one second or more
    // since the last mark restarts the countdown, and that frame is then not passed to the sink.
    if (m_liResyncCountdown == 0) {
        if (m_dwStatusCount > 1) {
            if (frame->GetElapsed() >= 1.0) {
                RestartCountdown();
                return;
            }
            // Example: the last sequence is 0x0001FFFE and the frame's low word is 0x0001 with the
            // old high word, giving 0x00010001 and a delta of -65533. Adding 0x10000 gives
            // 0x00020001 and a delta of 3, so 2 packets are reported missing.
            LONG n = GetSequenceDelta();
            if (n < 0) {
                // The frame sequence wrapped before the status block told us.
                m_liSequence = Wrap(U(m_liSequence) + 0x10000u);
                n = GetSequenceDelta();
                if (n < 0) {
                    RestartCountdown();
                    return;
                }
            }
            // A delta of 1 delivers with no gap, and a delta of 0 still delivers the frame.
            if (n > 1)
                OnPacketsMissing(n - 1);
            DeliverFrame();
        }
    } else if (m_liResyncCountdown == 1) {
        // This frame re-times the stream. The delta is checked against the clock periods elapsed
        // since the last mark: with n = 50 and 49.5 periods the ratio is 0.99, so 49 packets are
        // reported missing; with 200 periods the ratio is 4, so n becomes 200 and 199 are
        // reported.
        m_liResyncCountdown = 0;
        UpdateSequence(0);
        UpdateSequence(1);
        LONG n = GetSequenceDelta();
        const double periods = frame->GetElapsedPeriods();
        // The clamp keeps the period count within LONG range before conversion.
        const LONG p = periods > 2147483647.0 ? 2147483647 : static_cast<LONG>(periods);
        if (n >= 0) {
            // The clock decides when the sequence cannot be trusted.
            const double ratio = n != 0 ? periods / n : 0.0;
            if (n == 0 || ratio < 0.9 || ratio > 1.1)
                n = p;
            OnPacketsMissing(n - 1);
            DeliverFrame();
        } else {
            // A negative delta cannot be checked, so the clock is re-marked and only the elapsed
            // periods are reported; the frame itself is not delivered.
            frame->MarkTime();
            OnPacketsMissing(p);
        }
    }
    if (m_pSink != nullptr)
        m_pSink->OnPacket(frame);
    // The sequence and the time mark advance only while resynchronised, so a running countdown
    // measures from the last timed frame.
    if (m_liResyncCountdown == 0) {
        m_liLastSequence = m_liSequence;
        frame->MarkTime();
    }
}

// ---- Tolvane ------------------------------------------------------------------------

void CZRTProtocol3Tolvane::Initialise() {
    // Tolvane packets are decoded in its own OnPacket, so the base timing and countdown never run
    // for it.
    SetMainPacket(std::make_unique<CZRTPacket3Tolvane>());
    m_liProtocolType = ZRTAPI_PROT_TOLVANE;
    m_liModelType = ZRTAPI_ET_OSTRANDPLUS;
    m_liPhysicalChannelCount = 8;
    SetRates(200.0f, 20.0f);
    m_dwBytesPerSecond = 1280;
    m_liResyncPackets = 1;
    // The quality follows the packet rate, not the sample rate.
    m_fBaseRate = 20.0f;
    ResetState();
    m_fBaseRate = 200.0f;
    m_strText.clear();
    m_strLastText.clear();
}

// Detection needs a counted status or more than one consecutive good packet.
bool CZRTProtocol3Tolvane::IsDetected() const {
    return m_dwStatusCount != 0 || (m_pPacket && m_pPacket->GetConsecutiveCount() > 1);
}

// The flag byte at offset 4 is both the sensor bitmap and the list of channel groups present. Bits
// 0 and 1 each bring ten words and every other bit one word, taken in bit order from offset 6.
// With flags 0x05, ten words fill offsets 6 to 25 and one word fills 26 to 27, so the code byte
// sits at 28.
void CZRTProtocol3Tolvane::OnPacket(CZRTPacket3* decoder) {
    const std::uint8_t* d = decoder->GetData();
    // The decoder passed the packet: its words all lie inside the 64-byte window.
    const LONG flags = Byte(d + 4);
    m_libmSensors = flags;
    const std::uint8_t* at = d + 6;
    for (LONG bit = 0; bit < 8; ++bit) {
        if (!((flags >> bit) & 1))
            continue;
        const LONG count = bit < 2 ? 10 : 1;
        for (LONG i = 0; i < count; ++i, at += 2)
            m_afValues[i] = static_cast<float>(Signed(at));
        Deliver(0, bit, count);
    }
    // Code 8 carries the battery value and code 9 the serial number; a serial counts as a status
    // and is announced.
    const LONG code = Byte(at);
    const LONG value = Value(at + 2);
    if (code == 8) {
        m_liBattery = value;
    } else if (code == 9) {
        m_liSerialNumber = value;
        ++m_dwStatusCount;
        OnStatusComplete();
    }
    // A zero character ends a text: it moves to m_strLastText and counts as a status. Characters
    // beyond kMaxText are dropped until the next zero.
    const LONG character = Byte(d + 2);
    if (character == 0) {
        m_strLastText = m_strText;
        m_strText.clear();
        ++m_dwStatusCount;
    } else if (static_cast<LONG>(m_strText.size()) < kMaxText) {
        m_strText += static_cast<char>(character);
    }
}

// ---- Tessaron, Kestrane, Marbrey ----------------------------------------------------

CZRTProtocol3FrameBlock::~CZRTProtocol3FrameBlock() = default;

// Both decoders report to this object. The status decoder is fed only from OnPacket, never from
// Parse. The converter is created on the first call only and survives later calls to Initialise.
void CZRTProtocol3FrameBlock::InitialiseFrames(std::unique_ptr<CZRTPacket3> frame, std::unique_ptr<CZRTPacket3> block,
                                               LONG frames) {
    SetMainPacket(std::move(frame));
    m_pStatusPacket = std::move(block);
    m_pStatusPacket->Initialise();
    m_pStatusPacket->SetCallbacks(this);
    m_liBlockFrames = frames;
    m_liPosition = 0;
    m_liPhysicalChannelCount = 8;
    m_liModelType = ZRTAPI_ET_OSTRANDPLUS;
    m_liResyncPackets = 2;
    if (!m_pConverter)
        m_pConverter.Attach(ZRTCreateValueConverter());
}

bool CZRTProtocol3FrameBlock::IsDetected() const {
    return m_dwStatusCount != 0 || (m_pStatusPacket && m_pStatusPacket->GetConsecutiveCount() > 1);
}

void CZRTProtocol3FrameBlock::SetConversionParameter(LONG value) {
    if (m_pConverter)
        m_pConverter->SetParameter(value);
}

// State 1 also stands for no converter or a failed query.
LONG CZRTProtocol3FrameBlock::GetConversionState() const {
    LONG state = 1;
    if (m_pConverter && FAILED(m_pConverter->GetState(&state)))
        state = 1;
    return state;
}

// When there is no converter or the conversion fails, the raw signed word is returned as a float.
float CZRTProtocol3FrameBlock::Convert(LONG channel, const std::uint8_t* word) const {
    const LONG raw = Signed(word);
    float value = 0;
    if (m_pConverter && SUCCEEDED(m_pConverter->Convert(channel, raw, &value)))
        return value;
    return static_cast<float>(raw);
}

// Channels A and B are always converted as channels 0 and 1. Kind 3 adds the word at offset 4 for
// `channel` and delivers three values; kind 2 delivers two.
void CZRTProtocol3FrameBlock::DeliverFrameValues(const std::uint8_t* frame, LONG kind, LONG channel) {
    m_afValues[0] = Convert(0, frame);
    m_afValues[1] = Convert(1, frame + 2);
    if (kind == 3)
        m_afValues[2] = Convert(channel, frame + 4);
    Deliver(kind, channel, kind == 3 ? 3 : 2);
}

// Frames lie end to end in the status data, so with a frame length L, frame f starts at byte f ×
// L.
const std::uint8_t* CZRTProtocol3FrameBlock::BlockFrame(LONG f) const {
    return m_pStatusPacket->GetData() + m_pPacket->GetLength() * f;
}

void CZRTProtocol3FrameBlock::OnPacket(CZRTPacket3* decoder) {
    if (decoder == m_pStatusPacket.get()) {
        ReadStatusBlock();
        ++m_dwStatusCount;
        // A block completes while its last frame is being fed, so that frame is handled at
        // position m_liBlockFrames-1 and the increment after OnBlockFrame brings the next frame to
        // position 0.
        m_liPosition = m_liBlockFrames - 1;   // the next frame opens a block
        OnStatusComplete();
        return;
    }
    if (decoder != m_pPacket.get())
        return;
    // A copy: the status decoder's reports may reach back into the frame decoder.
    std::uint8_t frame[8];
    // The copy buffer holds frames of up to 8 bytes.
    const LONG length = decoder->GetLength();
    std::memcpy(frame, decoder->GetData(), static_cast<std::size_t>(length));
    for (LONG done = 0; done < length;) {
        const LONG n = m_pStatusPacket->Parse(frame + done, length - done);
        if (n <= 0)
            break;
        done += n;
    }
    // Until the status decoder is synchronised, positions are unknown, so only A and B go out and
    // m_liPosition does not advance.
    if (!m_pStatusPacket->IsSynchronised()) {
        DeliverFrameValues(frame, 2, 0);
        return;
    }
    OnBlockFrame(frame);
    m_liPosition = (m_liPosition + 1) % m_liBlockFrames;
}

void CZRTProtocol3FrameBlock::OnPacketError(CZRTPacket3* decoder) {
    // An error of either decoder makes the other one drop synchronisation too.
    PairedPacketError(decoder, decoder == m_pPacket.get() ? m_pStatusPacket.get() : m_pPacket.get());
}

void CZRTProtocol3Tessaron::Initialise() {
    InitialiseFrames(std::make_unique<CZRTPacket3TessaronFrame>(), std::make_unique<CZRTPacket3Tessaron>(), 24);
    m_liProtocolType = ZRTAPI_PROT_TESSARON;
    SetRates(256.0f, 32.0f);
    m_dwBytesPerSecond = 1536;
    m_fBaseRate = 256.0f;
    ResetState();
}

void CZRTProtocol3Marbrey::Initialise() {
    InitialiseFrames(std::make_unique<CZRTPacket3MarbreyFrame>(), std::make_unique<CZRTPacket3Marbrey>(), 24);
    m_liProtocolType = ZRTAPI_PROT_MARBREY;
    SetRates(256.0f, 32.0f);
    m_dwBytesPerSecond = 2048;
    m_fBaseRate = 256.0f;
    ResetState();
}

void CZRTProtocol3Tessaron::OnBlockFrame(const std::uint8_t* frame) {
    const LONG d = m_liPosition;
    // Positions 6, 7, 14, 15, 22 and 23 carry status words (battery at 6, sensors at 7, serial at
    // 15), so only A and B come from them. Other positions map d % 8 + 2 to channels 2 to 7; for
    // example, position 13 gives channel 7.
    if (d == 6 || d == 7 || d == 14 || d == 15 || d == 22 || d == 23) {
        DeliverFrameValues(frame, 2, 0);
    } else if (IsData(Word(frame + 4))) {
        DeliverFrameValues(frame, 3, d % 8 + 2);
    } else {
        m_pPacket->OnBadPacket();
    }
}

void CZRTProtocol3Tessaron::ReadStatusBlock() {
    // The serial number is taken from the first block only; battery and sensors are refreshed from
    // every block.
    if (m_dwStatusCount == 0)
        m_liSerialNumber = Value(BlockFrame(15) + 4);
    m_liBattery = Value(BlockFrame(6) + 4);
    m_libmSensors = Byte(BlockFrame(7) + 4);
}

void CZRTProtocol3Kestrane::Initialise() {
    InitialiseFrames(std::make_unique<CZRTPacket3KestraneFrame>(), std::make_unique<CZRTPacket3Kestrane>(), 30);
    m_liProtocolType = ZRTAPI_PROT_KESTRANE;
    SetRates(200.0f, 20.0f);
    m_dwBytesPerSecond = 1200;
    m_fBaseRate = 200.0f;
    ResetState();
}

// In a 30-frame block, positions 6 to 9 and 16 to 19 set sensor bits 0 to 3 and 4 to 7; for
// example, position 17 gives bit 5. Position 26 holds the battery and 27 the serial. Positions
// with d % 10 up to 5 carry channels 2 to 7; for example, position 22 gives channel 4.
void CZRTProtocol3Kestrane::OnBlockFrame(const std::uint8_t* frame) {
    const LONG d = m_liPosition;
    const std::uint8_t* aux = frame + 4;
    if ((d >= 6 && d <= 9) || (d >= 16 && d <= 19)) {
        const LONG bit = d < 10 ? d - 6 : d - 12;
        if (Signed(aux) < kSensorThreshold)
            m_libmSensors |= 1 << bit;
        else
            m_libmSensors &= ~(1 << bit);
        DeliverFrameValues(frame, 2, 0);
    } else if (d == 26 || d == 27 || d == 28 || d == 29) {
        if (d == 26)
            m_liBattery = Value(aux);
        else if (d == 27)
            m_liSerialNumber = Value(aux);
        DeliverFrameValues(frame, 2, 0);
    } else if (d % 10 <= 5 && IsData(Word(aux))) {
        DeliverFrameValues(frame, 3, d % 10 + 2);
    } else {
        m_pPacket->OnBadPacket();
    }
}

// Sensor bits are kept frame by frame in OnBlockFrame, so only the battery and the first serial
// are read here.
void CZRTProtocol3Kestrane::ReadStatusBlock() {
    if (m_dwStatusCount == 0)
        m_liSerialNumber = Value(BlockFrame(27) + 4);
    m_liBattery = Value(BlockFrame(26) + 4);
}

// ---- Pelvorn3 -----------------------------------------------------------------------

void CZRTProtocol3Pelvorn3::Initialise() {
    SetMainPacket(std::make_unique<CZRTPacket3Pelvorn3Frame>());
    m_liProtocolType = ZRTAPI_PROT_PELVORN3;
    // The model is set from the low two bits of each frame's first byte.
    m_liModelType = ZRTAPI_ET_UNKNOWN;   // the frames tell
    m_liPhysicalChannelCount = 2;
    SetRates(20.0f, 20.0f);
    m_dwBytesPerSecond = 180;
    m_liResyncPackets = 1;
    m_fBaseRate = 20.0f;
    ResetState();
    m_liSerialBits = m_liSerialValue = 0;
}

// Detection needs more than four consecutive packets.
bool CZRTProtocol3Pelvorn3::IsDetected() const {
    return m_dwStatusCount != 0 || (m_pPacket && m_pPacket->GetConsecutiveCount() > 4);
}

// Both channels always count as connected. The battery is at offset 5, A at 1 and B at 3, each as
// a Value14 word.
void CZRTProtocol3Pelvorn3::OnPacket(CZRTPacket3* decoder) {
    const std::uint8_t* d = decoder->GetData();
    m_libmSensors = 3;
    m_liBattery = Value14(d + 5);
    if ((d[0] & 3) == 0)
        m_liModelType = ZRTAPI_ET_PELVORN3G;
    else if ((d[0] & 3) == 1)
        m_liModelType = ZRTAPI_ET_PELVORN3;
    // The serial number comes one bit a frame, highest first, after a start bit.
    const LONG bit = (d[0] >> 3) & 1;
    // A frame with bit 4 set restarts collection with its own bit 3 as the highest bit. Fifteen
    // later frames complete the 16 bits, which become the serial and count as a status.
    if (d[0] & 0x10) {
        m_liSerialValue = bit;
        m_liSerialBits = 1;
    } else if (m_liSerialBits > 0) {
        m_liSerialValue = (m_liSerialValue << 1) | bit;
        ++m_liSerialBits;
    }
    if (m_liSerialBits == 16) {
        m_liSerialNumber = m_liSerialValue;
        m_liSerialBits = 0;
        ++m_dwStatusCount;
        OnStatusComplete();
    }
    m_afValues[0] = static_cast<float>(Value14(d + 1));
    m_afValues[1] = static_cast<float>(Value14(d + 3));
    Deliver(2, 0, 2);
}

void CZRTProtocol3Pelvorn3::OnPacketError(CZRTPacket3* decoder) {
    // A corrupt packet breaks the bit chain, so a partial serial is dropped.
    m_liSerialBits = 0;
    CZRTProtocol3::OnPacketError(decoder);
}

// ---- Solvaris -----------------------------------------------------------------------

CZRTProtocol3SolvarisFlex::~CZRTProtocol3SolvarisFlex() = default;

void CZRTProtocol3SolvarisFlex::InitialiseSolvaris(std::unique_ptr<CZRTPacket3SolvarisFlexFrame> frame) {
    SetMainPacket(std::move(frame));
    // The status block is assembled from one byte of each frame; see FeedStatusByte.
    m_pRRT = std::make_unique<CZRTPacket3SolvarisRRT>();
    m_pRRT->Initialise();
    m_pRRT->SetCallbacks(this);
    m_liReceiverStatus = 0;
    m_liFrameSequence = 0;
    m_liResyncPackets = 2;
    // At 2048 the quality decay is exp(-2/2048) ≈ 0.99902 per frame.
    m_fBaseRate = 2048.0f;
    m_liModelType = ZRTAPI_ET_SOLVARIS_FLEX;
    m_liPhysicalChannelCount = 10;
}

void CZRTProtocol3SolvarisFlex::Initialise() {
    InitialiseSolvaris(std::make_unique<CZRTPacket3SolvarisFlexFrame>());
    m_liProtocolType = ZRTAPI_PROT_SOLVARIS_FLEX;
    SetRates(2048.0f, 2048.0f);
    m_dwBytesPerSecond = 51200;
    ResetState();
}

void CZRTProtocol3SolvarisPro::Initialise() {
    InitialiseSolvaris(std::make_unique<CZRTPacket3SolvarisProFrame>());
    m_liProtocolType = ZRTAPI_PROT_SOLVARIS_PRO;
    // Until the status reveals a Pro, all 10 channels stay active, so channels 2 to 9 each run at
    // 256.
    SetRates(2048.0f, 256.0f);
    m_dwBytesPerSecond = 22528;
    ResetState();
}

const std::uint8_t* CZRTProtocol3SolvarisFlex::Status() const {
    // Every good block starts with the 16-bit value 1; the copy is zero before.
    return m_pRRT && m_pRRT->GetStatusCopy()[0] == 1 ? m_pRRT->GetStatusCopy() : nullptr;
}

const std::uint8_t* CZRTProtocol3SolvarisFlex::GetRTCDateTime() const {
    const std::uint8_t* s = Status();
    // Offset 52 of the status copy holds the real-time-clock bytes.
    return s ? s + 52 : nullptr;
}

const char* CZRTProtocol3SolvarisFlex::GetSerialString() {
    const std::uint8_t* s = Status();
    if (s == nullptr)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(s + 8);
    // The serial is up to eight characters at offset 8 and needs no terminator.
    m_strSerial.assign(text, strnlen(text, 8));
    return m_strSerial.c_str();
}

bool CZRTProtocol3SolvarisFlex::IsDetected() const {
    return m_dwStatusCount != 0 || (m_pPacket && m_pPacket->GetConsecutiveCount() > 15);
}

LONG CZRTProtocol3SolvarisFlex::GetBatteryLevel() const {
    const std::uint8_t* s = Status();
    // The battery is the little-endian word at offset 49; m_liBattery is used until a good status
    // block exists.
    return s ? static_cast<LONG>(Le16(s + 49)) : m_liBattery;
}

double CZRTProtocol3SolvarisFlex::GetClockAge() const { return Status() ? m_pRRT->GetClockAge() : -1.0; }

bool CZRTProtocol3SolvarisFlex::IsSensorOn(LONG channel) const {
    const std::uint8_t* s = Status();
    // Bytes 26 to 35 flag channels 0 to 9; without a status every channel reads as off.
    return s != nullptr && channel >= 0 && channel < 10 && s[26 + channel] != 0;
}

LONG CZRTProtocol3SolvarisFlex::GetSensorType(LONG channel) const {
    const std::uint8_t* s = Status();
    // Bytes 36 to 45 give the channel types; type 1 is returned without a status or for a channel
    // out of range.
    return s != nullptr && channel >= 0 && channel < 10 ? s[36 + channel] : 1;
}

// Bits 0 to 9 follow IsSensorOn, so the bitmap is 0 before the first good block.
LONG CZRTProtocol3SolvarisFlex::GetSensorBitmap() const {
    LONG bitmap = 0;
    for (LONG k = 0; k < 10; ++k)
        if (IsSensorOn(k))
            bitmap |= 1 << k;
    return bitmap;
}

LONG CZRTProtocol3SolvarisFlex::GetFirmwareRevision() const {
    const std::uint8_t* s = Status();
    // The word at offset 20 forms the low half and the word at 22 the high half; bytes 00 00 02 01
    // give 0x01020000.
    return s ? Wrap(Le16(s + 20) | (static_cast<std::uint32_t>(Le16(s + 22)) << 16)) : -1;
}

LONG CZRTProtocol3SolvarisFlex::GetHardwareRevision() const {
    const std::uint8_t* s = Status();
    // Only the word at offset 16 is used, placed in the upper 16 bits.
    return s ? Wrap(static_cast<std::uint32_t>(Le16(s + 16)) << 16) : -1;
}

// A frame replaces the low 16 bits and keeps the high half. When the frame's low word is 0, the
// high half is re-read from the status word at offset 2, or set to 0 without a status.
void CZRTProtocol3SolvarisFlex::UpdateSequence(int fromStatus) {
    if (fromStatus == 0) {
        const std::uint32_t frameSequence = static_cast<std::uint32_t>(Frame()->GetSequence()) & 0xFFFF;
        m_liSequence = Wrap((U(m_liSequence) & 0xFFFF0000u) | frameSequence);
        if (frameSequence == 0)
            UpdateSequence(1);
    } else {
        const std::uint8_t* s = Status();
        const std::uint32_t high = s ? Le16(s + 2) : 0;
        m_liSequence = Wrap((U(m_liSequence) & 0xFFFFu) | (high << 16));
    }
}

void CZRTProtocol3SolvarisFlex::FeedStatusByte() {
    // The byte at offset 3 of each frame lands at index sequence mod kLength of the status copy,
    // so frames fill the block by their sequence.
    m_pRRT->AddByteAt(Frame()->GetData()[3], Frame()->GetSequence() % CZRTPacket3SolvarisRRT::kLength);
}

// Ten signed little-endian words from offset 4 are delivered as kind 4; for example, the bytes FF
// FF give -1.
void CZRTProtocol3SolvarisFlex::DeliverFrame() {
    const std::uint8_t* d = Frame()->GetData();
    for (int k = 0; k < 10; ++k)
        m_afValues[k] = static_cast<float>(static_cast<std::int16_t>(Le16(d + 4 + 2 * k)));
    Deliver(4, 0, 10);
}

void CZRTProtocol3SolvarisPro::DeliverFrame() {
    const std::uint8_t* d = Frame()->GetData();
    for (int k = 0; k < 3; ++k)
        m_afValues[k] = static_cast<float>(static_cast<std::int16_t>(Le16(d + 4 + 2 * k)));
    // The low three bits of the sequence pick the auxiliary channel: sequence 13 gives channel 7.
    // With 8 channels, sequences ending in 6 or 7 select channels 8 or 9, so those frames deliver
    // only A and B.
    const LONG channel = (m_liSequence & 7) + 2;
    if (channel < m_liPhysicalChannelCount)
        Deliver(3, channel, 3);
    else
        Deliver(2, 0, 2);
}

void CZRTProtocol3SolvarisFlex::OnPacket(CZRTPacket3* decoder) {
    if (decoder == m_pRRT.get()) {
        OnStatusBlock();
        return;
    }
    if (decoder != m_pPacket.get())
        return;
    // The frame's first byte is kept as the receiver status.
    m_liReceiverStatus = Frame()->GetFirstByte();
    // The first frames after synchronisation prove the sequence before any is timed.
    const DWORD consecutive = decoder->GetConsecutiveCount();
    const LONG sequence = Frame()->GetSequence();
    // The comparison is masked to 16 bits, so 0 follows 0xFFFF. The first frame only records its
    // sequence, a break drops synchronisation, and the second frame is proven but not yet timed.
    const bool follows = sequence == ((m_liFrameSequence + 1) & 0xFFFF);
    m_liFrameSequence = sequence;
    if (consecutive <= 1)
        return;
    if (!follows) {
        decoder->OnBadPacket();
        return;
    }
    if (consecutive == 2)
        return;
    CZRTProtocol3::OnPacket(decoder);
}

void CZRTProtocol3SolvarisFlex::OnStatusBlock() {
    // The first block after a restart only lowers the countdown by one, so the next frame re-times
    // the stream. The next blocks set the high sequence word and count as a status. While
    // resynchronised, the time of the block is marked on the status decoder.
    if (m_liResyncCountdown == m_liResyncPackets) {
        m_liResyncCountdown = m_liResyncPackets - 1;
    } else {
        UpdateSequence(1);
        ++m_dwStatusCount;
        OnStatusComplete();
    }
    if (m_liResyncCountdown == 0)
        m_pRRT->MarkTime();
}

void CZRTProtocol3SolvarisPro::OnStatusBlock() {
    const std::uint8_t* s = Status();
    // Only the first status block can switch the model. Channels 8 and 9 then get rate 0, because
    // SetRates runs after the count drops to 8.
    if (m_dwStatusCount == 0 && s != nullptr && s[51] == 5) {
        m_liModelType = ZRTAPI_ET_SOLVARIS_PRO;
        m_liPhysicalChannelCount = 8;
        SetRates(2048.0f, 256.0f);
    }
    CZRTProtocol3SolvarisFlex::OnStatusBlock();
}

void CZRTProtocol3SolvarisFlex::OnPacketError(CZRTPacket3* decoder) {
    // Only a frame error knocks the status decoder out; an error of the status decoder has no
    // partner here.
    PairedPacketError(decoder, decoder == m_pPacket.get() ? m_pRRT.get() : nullptr);
}

// Early firmware let its 16-bit frame counter wrap without telling the status
// block; a wrap seen within a second is taken as one.
void CZRTProtocol3SolvarisPro::OnPacketsMissing(LONG count) {
    // Before any status, the firmware reads -1, which is 0xFFFFFFFF and above the limit, so the
    // wrap rule never applies. Firmware 0x01020000 qualifies and 0x01020001 does not. When the
    // rule applies, the count is absorbed into the high sequence word instead of being reported.
    const std::uint32_t firmware = U(GetFirmwareRevision());
    if (count == -65536 && Frame()->GetLastInterval() < 1.0 && firmware <= 0x01020000u) {
        m_liSequence = Wrap(U(m_liSequence) + 0x10000u);
        return;
    }
    CZRTProtocol3SolvarisFlex::OnPacketsMissing(count);
}
