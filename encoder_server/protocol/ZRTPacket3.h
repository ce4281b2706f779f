// Packet decoders: each CZRTPacket3 subclass knows one packet or frame layout of
// one encoder protocol (its length, nominal rate and validity test) and cuts a raw
// byte stream into packets of that layout.
//
// Contract:
//  - Hunting: the decoder slides a window of its packet length over the stream one
//    byte at a time and tests every complete window; the first that passes makes it
//    synchronised and is reported as a good packet. Synchronised, it takes whole
//    packets and tests each; a bad packet drops synchronisation and keeps the
//    buffer full, so hunting goes on over the last packet length of bytes.
//  - Every good packet reaches the callbacks as OnPacket, every bad one as
//    OnPacketError; a bad packet is never an error to the caller.
//  - Parse answers how many bytes it took (at least one of a non-empty run); the
//    caller hands it the rest until all are taken. Nothing is ever read or
//    written outside the packet buffer or the caller's bytes: the bytes come
//    from a connection and are outside input.
//  - Word encoding shared by most layouts (two bytes, first byte first): a data
//    word has the first byte 10xxxxxx, a control word 11xxxxxx, the second byte's
//    top bit clear in both; the value is ((first AND 0x3F) x 128 + second) AND
//    0x1FFF, read as 13-bit two's complement where a signed value is wanted; a
//    control word's 8-bit value is its low 8 bits.
//  - No locks: a decoder belongs to one protocol on one thread.
#pragma once

#include "encoder_server/core/ZRTBase.h"
#include "encoder_server/core/ZRTTimers.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <memory>

class CZRTPacket3;

// Decoders report to their protocol, protocols deliver to their encoder.
class CZRTPacketCallbacks {
public:
    virtual ~CZRTPacketCallbacks() = default;
    virtual void OnStatusComplete() = 0;
    // kind 0: `count` samples of physical channel `index`; 2: one each for channels
    // 0 and 1; 3: one each for 0, 1 and `index`; 4: one each for channels 0 to 9.
    virtual void OnSamples(LONG kind, const float* values, LONG index, LONG count) = 0;
    virtual void OnPacketsMissing(LONG count) = 0;
    virtual void OnReset() = 0;
    virtual void OnPacket(CZRTPacket3* decoder) = 0;
    virtual void OnPacketError(CZRTPacket3* decoder) = 0;
};

// The word tests and values; `at` must have two readable bytes.
namespace zrtword {
inline unsigned Word(const std::uint8_t* at) { return at[0] | (static_cast<unsigned>(at[1]) << 8); }
inline bool IsData(unsigned word) { return (word & 0x80C0) == 0x0080; }
inline bool IsControl(unsigned word) { return (word & 0x80C0) == 0x00C0; }
// (word AND mask) == expected, e.g. mask 0x80FE and expected 0x00C6 for 0xC6/0xC7.
inline bool Is(unsigned word, unsigned mask, unsigned expected) { return (word & mask) == expected; }
inline LONG Value(const std::uint8_t* at) { return static_cast<LONG>(((at[0] & 0x3Fu) * 128u + at[1]) & 0x1FFFu); }
inline LONG Signed(const std::uint8_t* at) {
    const LONG v = Value(at);
    return v >= 4096 ? v - 8192 : v;
}
inline LONG Byte(const std::uint8_t* at) { return Value(at) & 0xFF; }
}  // namespace zrtword

class CZRTPacket3 : public CZRTBase {
public:
    ~CZRTPacket3() override;
    CZRTPacket3(const CZRTPacket3&) = delete;
    CZRTPacket3& operator=(const CZRTPacket3&) = delete;

    std::string& Dump(std::string& text) const override;
    virtual LONG AddByteAt(std::uint8_t /*byte*/, LONG /*position*/) { return 0; }
    virtual LONG Parse(const std::uint8_t* bytes, LONG count);
    virtual LONG AddByte(std::uint8_t byte);
    virtual void FreeBuffer();
    virtual void Initialise();
    virtual bool IsSynchronised() const { return m_bSynchronised; }
    virtual bool IsComplete() const { return m_liFill == m_liLength; }
    virtual LONG GetLength() const { return m_liLength; }
    virtual double GetElapsedPeriods() const;
    virtual void SetCallbacks(CZRTPacketCallbacks* callbacks) { m_pCallbacks = callbacks; }
    virtual void ClearFill() { m_liFill = 0; }
    virtual LONG ResetCounters();
    virtual void OnGoodPacket();
    virtual void OnBadPacket();
    virtual void SetSynchronised() { m_bSynchronised = true; }
    virtual void MarkTime();
    virtual void SetSequence(LONG /*value*/) {}
    virtual void ShiftOut(LONG count);

    // Seconds since the last timing mark.
    double GetElapsed() const { return m_StopWatch.GetElapsed() - m_lfLastMark; }
    double GetLastInterval() const { return m_lfLastInterval; }
    double GetPeriod() const { return m_lfPeriod; }
    float GetRate() const { return m_fRate; }
    const std::uint8_t* GetData() const { return m_pbyData.get(); }
    LONG GetFill() const { return m_liFill; }
    DWORD GetPacketCount() const { return m_dwPacketCount; }
    DWORD GetErrorCount() const { return m_dwErrorCount; }
    DWORD GetConsecutiveCount() const { return m_dwConsecutiveCount; }
    DWORD GetBytesParsed() const { return m_dwBytesParsed; }

protected:
    CZRTPacket3(std::string_view className, LONG length, float rate, double period);

    // The layout's test of a complete buffer.
    virtual bool CheckPacket() = 0;
    virtual bool HuntByte(std::uint8_t byte);

    LONG m_liLength;
    LONG m_liFill = 0;
    float m_fRate;
    double m_lfRate = 0;
    bool m_bSynchronised = false;
    double m_lfPeriod;
    double m_lfLastInterval = 0;
    double m_lfLastMark = 0;
    CZRTStopWatch m_StopWatch;
    CZRTPacketCallbacks* m_pCallbacks = nullptr;
    std::unique_ptr<std::uint8_t[]> m_pbyData;
    DWORD m_dwPacketCount = 0;
    DWORD m_dwBytesParsed = 0;
    DWORD m_dwErrorCount = 0;
    DWORD m_dwConsecutiveCount = 0;
};

// Tessaron frame, 6 bytes at 256 per second: words 0 and 1 data, word 2 data or
// control (the auxiliary word of the status block).
class CZRTPacket3TessaronFrame : public CZRTPacket3 {
public:
    CZRTPacket3TessaronFrame() : CZRTPacket3TessaronFrame("CZRTPacket3TessaronFrame", 256.0f, 1.0 / 256) {}

protected:
    CZRTPacket3TessaronFrame(std::string_view className, float rate, double period)
        : CZRTPacket3(className, 6, rate, period) {}
    bool CheckPacket() override;
};

// Kestrane frame: the Tessaron layout at 200 per second.
class CZRTPacket3KestraneFrame : public CZRTPacket3TessaronFrame {
public:
    CZRTPacket3KestraneFrame() : CZRTPacket3TessaronFrame("CZRTPacket3KestraneFrame", 200.0f, 0.005) {}
};

// Marbrey frame, 8 bytes: the Tessaron words and a fixed 0x80 0x00.
class CZRTPacket3MarbreyFrame : public CZRTPacket3 {
public:
    CZRTPacket3MarbreyFrame() : CZRTPacket3("CZRTPacket3MarbreyFrame", 8, 256.0f, 0.00390625) {}

protected:
    bool CheckPacket() override;
};

// The status blocks of the Tessaron (24 frames of 6 bytes), Kestrane (30 of 6)
// and Marbrey (24 of 8) protocols, fed with the bytes of their good frames.
class CZRTPacket3Tessaron : public CZRTPacket3 {
public:
    CZRTPacket3Tessaron() : CZRTPacket3("CZRTPacket3Tessaron", 144, 10.0f, 1.0 / 10) {}

protected:
    bool CheckPacket() override;
};

class CZRTPacket3Kestrane : public CZRTPacket3 {
public:
    CZRTPacket3Kestrane() : CZRTPacket3("CZRTPacket3Kestrane", 180, 6.0f, 1.0 / 6) {}

protected:
    bool CheckPacket() override;
};

class CZRTPacket3Marbrey : public CZRTPacket3 {
public:
    CZRTPacket3Marbrey() : CZRTPacket3("CZRTPacket3Marbrey", 192, 10.0f, 0.1) {}

protected:
    bool CheckPacket() override;
};

// Tolvane: a packet of variable length (2n + 12 bytes, n from its channel flags)
// tested in a 64-byte window; the bytes after a good packet stay in the window as
// the start of the next.
class CZRTPacket3Tolvane : public CZRTPacket3 {
public:
    CZRTPacket3Tolvane() : CZRTPacket3("CZRTPacket3Tolvane", 64, 20.0f, 1.0 / 20) {}

    void OnGoodPacket() override;
    // The number of data words the flag byte announces.
    static LONG DataWords(LONG flags);

protected:
    bool CheckPacket() override;
};

// Pelvorn3 frame, 9 bytes at 20 per second.
class CZRTPacket3Pelvorn3Frame : public CZRTPacket3 {
public:
    CZRTPacket3Pelvorn3Frame() : CZRTPacket3("CZRTPacket3Pelvorn3Frame", 9, 20.0f, 0.05) {}

protected:
    bool CheckPacket() override;
};

// Solvaris Flex frame, 25 bytes at 2048 per second: receiver status, a 16-bit
// little-endian sequence, one status byte, ten samples and an 8-bit sum of bytes 1
// to 23. A frame passes only when its sequence follows that of the last frame whose
// sum matched, so hunting needs two consecutive real frames.
class CZRTPacket3SolvarisFlexFrame : public CZRTPacket3 {
public:
    CZRTPacket3SolvarisFlexFrame() : CZRTPacket3SolvarisFlexFrame("CZRTPacket3SolvarisFlexFrame", 25) {}

    void Initialise() override;
    void SetSequence(LONG value) override;
    virtual LONG GetSequence() const;
    virtual void SetFirstByte(std::uint8_t value);
    virtual std::uint8_t GetFirstByte() const;

protected:
    CZRTPacket3SolvarisFlexFrame(std::string_view className, LONG length)
        : CZRTPacket3(className, length, 2048.0f, 0.00048828125) {}
    bool CheckPacket() override;

    LONG m_liKeptSequence = -1;   // none yet
};

// Solvaris Pro frame, 11 bytes: the Flex layout with three samples, sum in byte 10.
class CZRTPacket3SolvarisProFrame : public CZRTPacket3SolvarisFlexFrame {
public:
    CZRTPacket3SolvarisProFrame() : CZRTPacket3SolvarisFlexFrame("CZRTPacket3SolvarisProFrame", 11) {}
};

// The 128-byte Solvaris status block, carried one byte per frame at position
// (frame sequence modulo 128) and assembled by position through AddByteAt.
class CZRTPacket3SolvarisRRT : public CZRTPacket3 {
public:
    static constexpr LONG kLength = 128;

    CZRTPacket3SolvarisRRT() : CZRTPacket3("CZRTPacket3SolvarisRRT", kLength, 16.0f, 0.0625) {}

    void Initialise() override;
    LONG AddByteAt(std::uint8_t byte, LONG position) override;
    void OnGoodPacket() override;
    void SetSynchronised() override;

    // The last good block.
    const std::uint8_t* GetStatusCopy() const { return m_abyStatus; }
    // Seconds since byte 52 of the block (the clock's seconds) last changed.
    double GetClockAge() const { return m_ClockWatch.GetElapsed(); }

protected:
    bool CheckPacket() override;

private:
    std::uint8_t m_abyStatus[kLength] = {};
    LONG m_liPositionSum = 0;
    std::uint8_t m_byLastClock = 255;
    CZRTStopWatch m_ClockWatch;
};

// Solvaris Pelvorn frame: a header byte with bit 7 set and 2n bytes with it clear.
class CZRTPacket3SolvarisPelvornFrame : public CZRTPacket3 {
public:
    explicit CZRTPacket3SolvarisPelvornFrame(LONG words)
        : CZRTPacket3("CZRTPacket3SolvarisPelvornFrame", 2 * (words > 0 ? words : 0) + 1, 2048.0f, 0.00048828125) {}

protected:
    bool CheckPacket() override;
};
