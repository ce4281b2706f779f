/*
 * Implements the shared hunting and synchronised parsing of CZRTPacket3 and the validity tests of
 * each packet layout. Parse and AddByte feed bytes into m_pbyData. HuntByte slides the window
 * while unsynchronised. CheckPacket, overridden per layout, decides between OnGoodPacket and
 * OnBadPacket, which update counters and reach the callbacks. Initialise must run before parsing,
 * because it allocates the buffer; without it every byte is taken and nothing is found. The
 * Solvaris status block is instead assembled by position through AddByteAt.
 */
#include "encoder_server/protocol/ZRTPacket3.h"

#include <algorithm>
#include <cstring>

using namespace zrtword;

namespace {

// Inclusive of both ends, modulo 256: Sum(d, 0, 171) adds 172 bytes.
unsigned Sum(const std::uint8_t* bytes, LONG from, LONG to) {
    unsigned sum = 0;
    for (LONG i = from; i <= to; ++i)
        sum += bytes[i];
    return sum & 0xFF;
}

}  // namespace

CZRTPacket3::CZRTPacket3(std::string_view className, LONG length, float rate, double period)
    : CZRTBase(className), m_liLength(length > 0 ? length : 0), m_fRate(rate), m_lfPeriod(period) {}

CZRTPacket3::~CZRTPacket3() = default;

std::string& CZRTPacket3::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_liLength, "T_LONG", "m_liLength", std::to_string(m_liLength));
    DumpMember(text, &m_liFill, "T_LONG", "m_liFill", std::to_string(m_liFill));
    DumpMember(text, &m_fRate, "T_FLT32", "m_fRate", std::to_string(m_fRate));
    DumpMember(text, &m_bSynchronised, "T_BOOL", "m_bSynchronised", m_bSynchronised ? "1" : "0");
    DumpMember(text, &m_lfPeriod, "T_FLT64", "m_lfPeriod", std::to_string(m_lfPeriod));
    DumpMember(text, &m_dwPacketCount, "T_DWORD", "m_dwPacketCount", std::to_string(m_dwPacketCount));
    DumpMember(text, &m_dwBytesParsed, "T_DWORD", "m_dwBytesParsed", std::to_string(m_dwBytesParsed));
    DumpMember(text, &m_dwErrorCount, "T_DWORD", "m_dwErrorCount", std::to_string(m_dwErrorCount));
    DumpMember(text, &m_dwConsecutiveCount, "T_DWORD", "m_dwConsecutiveCount", std::to_string(m_dwConsecutiveCount));
    DumpEnd(text);
    return text;
}

void CZRTPacket3::Initialise() {
    // The nominal rate is not copied here; ResetCounters does that.
    m_lfRate = 0;
    m_lfLastInterval = 0;
    m_lfLastMark = 0;
    m_bSynchronised = false;
    m_dwPacketCount = m_dwBytesParsed = m_dwErrorCount = m_dwConsecutiveCount = 0;
    m_liFill = 0;
    m_pbyData.reset();
    if (m_liLength > 0)
        m_pbyData = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(m_liLength));   // zeroed
}

void CZRTPacket3::FreeBuffer() { m_pbyData.reset(); }

LONG CZRTPacket3::Parse(const std::uint8_t* bytes, LONG count) {
    if (count <= 0)
        return 0;
    // A decoder without a buffer (length 0, or never initialised) takes the bytes
    // and finds nothing in them.
    if (!m_pbyData) {
        m_dwBytesParsed += static_cast<DWORD>(count);
        return count;
    }
    if (m_bSynchronised) {
        LONG n;
        if (m_liFill >= m_liLength) {
            // A full buffer while synchronised happens when a callback leaves m_liFill at the
            // length. The oldest n bytes are shifted out to make room for the new ones.
            n = std::min(count, m_liLength);
            ShiftOut(n);
            m_liFill -= n;
        } else {
            // Never copies past the packet end: with 4 of 6 bytes held, at most 2 are taken.
            n = std::min(count, m_liLength - m_liFill);
        }
        std::memcpy(m_pbyData.get() + m_liFill, bytes, static_cast<std::size_t>(n));
        m_liFill += n;
        if (IsComplete()) {
            if (CheckPacket())
                OnGoodPacket();
            else
                OnBadPacket();
        }
        m_dwBytesParsed += static_cast<DWORD>(n);
        return n;
    }
    for (LONG i = 0; i < count; ++i) {
        // Returns right after the first window that passes, so the caller hands the remaining
        // bytes over again, now in synchronised mode.
        if (HuntByte(bytes[i])) {
            SetSynchronised();
            OnGoodPacket();
            return i + 1;
        }
    }
    m_dwBytesParsed += static_cast<DWORD>(count);
    return count;
}

LONG CZRTPacket3::AddByte(std::uint8_t byte) {
    // Always reports one byte taken.
    if (!m_pbyData)
        return 1;
    if (m_bSynchronised) {
        if (m_liFill >= m_liLength) {
            ShiftOut(1);
            --m_liFill;
        }
        m_pbyData[static_cast<std::size_t>(m_liFill++)] = byte;
    } else {
        HuntByte(byte);
    }
    ++m_dwBytesParsed;
    return 1;
}

bool CZRTPacket3::HuntByte(std::uint8_t byte) {
    // With length 6 and fill 6, the oldest byte drops, fill becomes 5, and the new byte lands at
    // index 5 before the window is tested.
    if (m_liFill >= m_liLength) {
        ShiftOut(1);
        m_liFill = m_liLength - 1;
    }
    m_pbyData[static_cast<std::size_t>(m_liFill++)] = byte;
    return IsComplete() && CheckPacket();
}

void CZRTPacket3::ShiftOut(LONG count) {
    // Bytes past length − count keep their old values; m_liFill tells how many at the front are
    // current.
    count = std::clamp(count, LONG{0}, m_liLength);
    if (count > 0 && m_pbyData)
        std::memmove(m_pbyData.get(), m_pbyData.get() + count, static_cast<std::size_t>(m_liLength - count));
}

// Example: 0.5 s at a 1/256 s period is 128 periods.
double CZRTPacket3::GetElapsedPeriods() const { return GetElapsed() / m_lfPeriod; }

LONG CZRTPacket3::ResetCounters() {
    // m_dwBytesParsed is left as it is.
    m_lfRate = m_fRate;
    m_dwPacketCount = m_dwErrorCount = m_dwConsecutiveCount = 0;
    return 0;
}

void CZRTPacket3::OnGoodPacket() {
    if (m_dwPacketCount == 0) {
        // The stopwatch starts with the first good packet after Initialise or ResetCounters.
        m_StopWatch.Start();
        m_lfLastMark = 0;
    }
    ++m_dwPacketCount;
    ++m_dwConsecutiveCount;
    // Reset before the callback, so OnPacket sees fill 0 while GetData still holds the packet.
    m_liFill = 0;
    if (m_pCallbacks != nullptr)
        m_pCallbacks->OnPacket(this);
}

void CZRTPacket3::OnBadPacket() {
    // m_liFill is not touched here, so the full buffer stays in place for HuntByte to slide over.
    m_dwConsecutiveCount = 0;
    ++m_dwErrorCount;
    m_bSynchronised = false;
    if (m_pCallbacks != nullptr)
        m_pCallbacks->OnPacketError(this);
}

void CZRTPacket3::MarkTime() {
    const double reading = m_StopWatch.GetElapsed();
    // The interval is the time between this mark and the previous one. Before any mark, the
    // previous mark counts as 0.
    m_lfLastInterval = reading - m_lfLastMark;
    m_lfLastMark = reading;
}

// ---- Frames of the word protocols ---------------------------------------------------

bool CZRTPacket3TessaronFrame::CheckPacket() {
    const std::uint8_t* d = m_pbyData.get();
    const unsigned aux = Word(d + 4);
    // Words 0 and 1 must be data. The third word may be data or control.
    return IsData(Word(d)) && IsData(Word(d + 2)) && (IsData(aux) || IsControl(aux));
}

bool CZRTPacket3MarbreyFrame::CheckPacket() {
    const std::uint8_t* d = m_pbyData.get();
    const unsigned aux = Word(d + 4);
    // Adds the fixed 0x80 0x00 in bytes 6 and 7.
    return IsData(Word(d)) && IsData(Word(d + 2)) && d[6] == 0x80 && d[7] == 0x00 && (IsData(aux) || IsControl(aux));
}

namespace {

// The auxiliary (third) word of frame f of a status block.
unsigned Aux(const std::uint8_t* block, LONG frameLength, LONG f) { return Word(block + frameLength * f + 4); }

// What the Tessaron and Marbrey status blocks share: control words at frames 7,
// 14, 15 and 22, the checksum in frame 22 over the bytes before it, the end
// marker in frame 23.
bool CheckTessaronFamily(const std::uint8_t* block, LONG frameLength) {
    // With 6-byte frames the checksum covers bytes 0–135 and is taken from the word at byte 136;
    // the end marker is byte 142. With 8-byte frames these are 0–179, 180 and 188.
    const LONG checksumEnd = frameLength * 22 + 3;
    return block[frameLength * 23 + 4] == 0xFF && Is(Aux(block, frameLength, 7), 0x80FE, 0xC0) &&
           Is(Aux(block, frameLength, 22), 0x80FE, 0xC0) && Is(Aux(block, frameLength, 14), 0x80FE, 0xC2) &&
           Is(Aux(block, frameLength, 15), 0x80E0, 0xC0) && IsData(Aux(block, frameLength, 6)) &&
           Sum(block, 0, checksumEnd) == static_cast<unsigned>(Byte(block + frameLength * 22 + 4));
}

}  // namespace

bool CZRTPacket3Tessaron::CheckPacket() {
    const std::uint8_t* d = m_pbyData.get();
    if (!CheckTessaronFamily(d, 6))
        return false;
    for (LONG f = 0; f < 24; ++f) {
        if (!IsData(Word(d + 6 * f)) || !IsData(Word(d + 6 * f + 2)))
            return false;
        // Frames 7, 14, 15 and 22 carry the control words tested above, and frame 23 the end
        // marker, so their third word is not tested as data.
        const bool auxIsData = f <= 6 || (f >= 8 && f <= 13) || (f >= 16 && f <= 21);
        if (auxIsData && !IsData(Aux(d, 6, f)))
            return false;
    }
    return true;
}

bool CZRTPacket3Marbrey::CheckPacket() { return CheckTessaronFamily(m_pbyData.get(), 8); }

bool CZRTPacket3Kestrane::CheckPacket() {
    const std::uint8_t* d = m_pbyData.get();
    // 178 is the first byte of frame 29's third word. Frame 28 carries the checksum and frame 27 a
    // control word.
    if (d[178] != 0xFF || !Is(Aux(d, 6, 28), 0x80FE, 0xC0) || !Is(Aux(d, 6, 27), 0x80E0, 0xC0))
        return false;
    for (LONG f : {6, 7, 8, 9, 16, 17, 18, 19, 26})
        if (!IsData(Aux(d, 6, f)))
            return false;
    // Checksum over every byte before frame 28's third word, compared with that word's low 8 bits.
    return Sum(d, 0, 171) == static_cast<unsigned>(Byte(d + 6 * 28 + 4));
}

// ---- Tolvane ------------------------------------------------------------------------

LONG CZRTPacket3Tolvane::DataWords(LONG flags) {
    LONG n = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((flags >> bit) & 1)
            n += bit < 2 ? 10 : 1;
    return n;
}

bool CZRTPacket3Tolvane::CheckPacket() {
    const std::uint8_t* d = m_pbyData.get();
    if (!Is(Word(d), 0x80FE, 0xC0) || !Is(Word(d + 2), 0x80FE, 0xC2) || !Is(Word(d + 4), 0x80FE, 0xC4))
        return false;
    // Example: n = 11 puts the tail at byte 28. The sum covers bytes 0–31 and is compared with the
    // word at byte 32, giving a 34-byte packet.
    const LONG n = DataWords(Byte(d + 4));   // at most 26: the packet fits the window
    for (LONG i = 0; i < n; ++i)
        if (!IsData(Word(d + 6 + 2 * i)))
            return false;
    const std::uint8_t* tail = d + 6 + 2 * n;
    return Is(Word(tail), 0x80FE, 0xC6) && IsData(Word(tail + 2)) && Is(Word(tail + 4), 0x80FE, 0xFE) &&
           Sum(d, 0, 2 * n + 9) == static_cast<unsigned>(Byte(tail + 4));
}

void CZRTPacket3Tolvane::OnGoodPacket() {
    // Size and fill are taken before the base resets m_liFill to 0.
    const LONG size = 2 * DataWords(Byte(m_pbyData.get() + 4)) + 12;
    const LONG fill = m_liFill;
    CZRTPacket3::OnGoodPacket();
    // The callbacks may have dropped synchronisation or cleared the buffer.
    if (m_pbyData) {
        m_liFill = fill;
        ShiftOut(size);
        // Example: with 64 bytes held and a 34-byte packet, 30 bytes stay at the front, and
        // parsing stays synchronised.
        m_liFill = std::max(m_liFill - size, LONG{0});
    }
}

// ---- Pelvorn3 -----------------------------------------------------------------------

bool CZRTPacket3Pelvorn3Frame::CheckPacket() {
    const std::uint8_t* d = m_pbyData.get();
    // Bit 7 set, bit 2 set and bit 1 clear in the header byte.
    if ((d[0] & 0x86) != 0x84)
        return false;
    for (int i : {1, 2, 3, 4, 6, 7, 8})
        if (d[i] & 0x80)
            return false;
    // Byte 5 must have both top bits clear, not only bit 7.
    return (d[5] & 0xC0) == 0;
}

// ---- Solvaris -----------------------------------------------------------------------

void CZRTPacket3SolvarisFlexFrame::Initialise() {
    CZRTPacket3::Initialise();
    // No sequence is kept yet, so the first frame never passes.
    m_liKeptSequence = -1;
}

LONG CZRTPacket3SolvarisFlexFrame::GetSequence() const {
    // Little-endian bytes 1 and 2. A decoder without a buffer answers 0.
    return m_pbyData ? m_pbyData[1] | (m_pbyData[2] << 8) : 0;
}

void CZRTPacket3SolvarisFlexFrame::SetSequence(LONG value) {
    if (m_pbyData) {
        m_pbyData[1] = static_cast<std::uint8_t>(value);
        m_pbyData[2] = static_cast<std::uint8_t>(value >> 8);
    }
}

void CZRTPacket3SolvarisFlexFrame::SetFirstByte(std::uint8_t value) {
    if (m_pbyData)
        m_pbyData[0] = value;
}

std::uint8_t CZRTPacket3SolvarisFlexFrame::GetFirstByte() const { return m_pbyData ? m_pbyData[0] : 0; }

bool CZRTPacket3SolvarisFlexFrame::CheckPacket() {
    const std::uint8_t* d = m_pbyData.get();
    if (d[0] > 0x1F || Sum(d, 1, m_liLength - 2) != d[m_liLength - 1])
        return false;
    const LONG sequence = GetSequence();
    // Wraps at 16 bits: kept 0xFFFF followed by 0 passes.
    const bool follows = m_liKeptSequence >= 0 && sequence == ((m_liKeptSequence + 1) & 0xFFFF);
    // Kept whenever the sum matches, even when the sequence does not follow, so the next real
    // frame can pass.
    m_liKeptSequence = sequence;
    return follows;
}

void CZRTPacket3SolvarisRRT::Initialise() {
    CZRTPacket3::Initialise();
    std::memset(m_abyStatus, 0, sizeof m_abyStatus);
    m_liPositionSum = 0;
    // 255 as the last clock lets the first good block whose byte 52 differs restart the clock
    // watch.
    m_byLastClock = 255;
    m_ClockWatch.Start();
}

void CZRTPacket3SolvarisRRT::SetSynchronised() {
    CZRTPacket3::SetSynchronised();
    m_liPositionSum = 0;
    m_liFill = 0;
}

LONG CZRTPacket3SolvarisRRT::AddByteAt(std::uint8_t byte, LONG position) {
    if (!m_pbyData || position < 0 || position >= kLength)
        return 0;
    if (!m_bSynchronised) {
        // An unsynchronised block starts only at position 0. SetSynchronised then clears the
        // position sum and fill left by a bad block.
        if (position != 0)
            return 0;
        SetSynchronised();
    }
    m_liPositionSum += position;
    m_pbyData[static_cast<std::size_t>(position)] = byte;
    if (++m_liFill >= kLength) {
        if (CheckPacket())
            OnGoodPacket();
        else
            OnBadPacket();
    }
    return 1;
}

bool CZRTPacket3SolvarisRRT::CheckPacket() {
    const std::uint8_t* d = m_pbyData.get();
    // 8128 is 0 + 1 + … + 127. Together with a fill of 128, it checks that the positions add up to
    // one full pass.
    return d[0] == 1 && d[1] == 0 && d[4] == 0x80 && d[5] == 0x00 && m_liPositionSum == 8128 && m_liFill == kLength;
}

void CZRTPacket3SolvarisRRT::OnGoodPacket() {
    std::memcpy(m_abyStatus, m_pbyData.get(), sizeof m_abyStatus);
    // The clock watch restarts only when byte 52 changes, so GetClockAge grows while the seconds
    // byte stands still.
    if (m_abyStatus[52] != m_byLastClock)
        m_ClockWatch.Start();
    m_byLastClock = m_abyStatus[52];
    // Cleared before the base call, which also resets fill, so the next block starts empty while
    // staying synchronised.
    m_liPositionSum = 0;
    CZRTPacket3::OnGoodPacket();
}

bool CZRTPacket3SolvarisPelvornFrame::CheckPacket() {
    const std::uint8_t* d = m_pbyData.get();
    if (!(d[0] & 0x80))
        return false;
    // With zero words the frame is the header alone, and only bit 7 of that byte is tested.
    for (LONG i = 1; i < m_liLength; ++i)
        if (d[i] & 0x80)
            return false;
    return true;
}
