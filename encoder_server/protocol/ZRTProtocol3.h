// Encoder protocols: one class per wire protocol turns the bytes received from one
// encoder into samples of its physical channels and status values (battery,
// sensors, serial number, revisions, real-time clock), using one or two packet
// decoders (ZRTPacket3.h) and delivering to a sink (the encoder object).
//
// Contract:
//  - Initialise creates the decoders and sets the constants, then resets the
//    state; it may be called again. SetSink names the receiver of samples and
//    status; without one the protocol decodes and delivers nowhere.
//  - Parse takes every byte it is given, in any split; bytes are outside input.
//  - Samples leave as OnSamples (kinds in ZRTPacket3.h), status as
//    OnStatusComplete, corrupt packets as OnPacketError, lost packets as
//    OnPacketsMissing.
//  - The Solvaris protocols re-time the stream through a resynchronisation
//    countdown: frames deliver nothing until a status block has lowered it, the
//    next frame re-times and delivers, later frames deliver once two more status
//    blocks are counted. A second without frames, or a sequence that cannot be
//    explained, starts it again, and the lost time is reported as missing packets.
//  - The Tessaron, Kestrane and Marbrey protocols hand values through the optional
//    value-conversion component (ZRTValueConverter.h) when it is installed.
//  - No locks: called only on the thread that owns the encoder.
#pragma once

#include "encoder_server/protocol/ZRTPacket3.h"
#include "encoder_server/protocol/ZRTValueConverter.h"
#include "platform/com/ComPtr.h"

#include <memory>
#include <string>

class CZRTProtocol3 : public CZRTBase, public CZRTPacketCallbacks {
public:
    static constexpr int kMaxChannels = 16;

    ~CZRTProtocol3() override;
    CZRTProtocol3(const CZRTProtocol3&) = delete;
    CZRTProtocol3& operator=(const CZRTProtocol3&) = delete;

    std::string& Dump(std::string& text) const override;
    virtual void Initialise() = 0;

    virtual DWORD GetStatusCount() const { return m_dwStatusCount; }
    // Seven BCD bytes, or null.
    virtual const std::uint8_t* GetRTCDateTime() const { return nullptr; }
    virtual LONG GetPhysicalChannelCount() const { return m_liPhysicalChannelCount; }
    virtual float GetChannelRate(LONG channel) const;
    virtual DWORD GetPacketCount() const { return m_pPacket ? m_pPacket->GetPacketCount() : 0; }
    virtual float GetBaseRate() const { return m_fBaseRate; }
    virtual LONG GetReceiverStatus() const { return 0; }
    // "QX+%05d" of the serial number once a status arrived; null before.
    virtual const char* GetSerialString();
    virtual bool IsDetected() const { return false; }
    virtual bool IsPaused() const { return m_bPaused; }
    virtual bool HasStatus() const { return m_dwStatusCount != 0; }
    virtual bool IsResynchronised() const { return m_liResyncCountdown == 0; }
    virtual bool IsSensorConnected(LONG channel) const;
    virtual LONG Parse(const std::uint8_t* bytes, LONG count);
    virtual void SetSink(CZRTPacketCallbacks* sink);
    virtual LONG GetBatteryLevel() const { return m_liBattery; }
    virtual LONG GetSensorState(LONG channel) const { return IsSensorConnected(channel) ? 1 : 0; }
    virtual double GetElapsed() const { return m_pPacket ? m_pPacket->GetElapsed() : 0.0; }
    virtual double GetClockAge() const { return -1.0; }
    virtual LONG GetSerialNumber() const { return m_liSerialNumber; }
    virtual DWORD GetBytesPerSecond() const { return m_dwBytesPerSecond; }
    virtual LONG GetSequenceDelta() const { return m_liSequence - m_liLastSequence; }
    virtual LONG GetSensorType(LONG channel) const { return IsSensorConnected(channel) ? 0 : 1; }
    virtual LONG GetSensorBitmap() const { return m_libmSensors; }
    virtual LONG GetSensorEvents() const { return 0; }
    virtual LONG GetProtocolType() const { return m_liProtocolType; }
    virtual const std::string& GetProtocolName() const;
    virtual LONG GetModelType() const { return m_liModelType; }
    virtual LONG GetFirmwareRevision() const { return -1; }
    virtual LONG GetHardwareRevision() const { return -1; }
    virtual float GetChannelScale(LONG /*channel*/) const { return 1.0f; }
    virtual float GetChannelOffset(LONG /*channel*/) const { return 0.0f; }
    virtual void SetConversionParameter(LONG /*value*/) {}
    virtual LONG GetConversionState() const { return 1; }
    virtual void ClearDecoderFill();
    virtual void ResetCounters();

    float GetQuality() const { return m_fQuality; }
    DWORD GetGapCount() const { return m_dwGapCount; }
    LONG GetStatusMarker() const { return m_liStatusMarker; }
    LONG GetSequence() const { return m_liSequence; }
    void SetPaused(bool paused) { m_bPaused = paused; }
    CZRTPacket3* GetPacket() const { return m_pPacket.get(); }

    // The callbacks part: the decoders report here.
    void OnStatusComplete() override;
    void OnSamples(LONG kind, const float* values, LONG index, LONG count) override;
    void OnPacketsMissing(LONG count) override;
    void OnReset() override { m_liStatusMarker = 0; }
    // The Solvaris timing algorithm; the other protocols replace it.
    void OnPacket(CZRTPacket3* decoder) override;
    void OnPacketError(CZRTPacket3* decoder) override;

protected:
    explicit CZRTProtocol3(std::string_view className) : CZRTBase(className) {}

    // The Solvaris hooks of the timing algorithm; the others do nothing.
    virtual void FeedStatusByte() {}
    virtual bool IsStatusDecoder(const CZRTPacket3* /*decoder*/) const { return false; }
    virtual void DeliverFrame() {}
    virtual void UpdateSequence(int /*fromStatus*/) {}

    // The base reset that ends every Initialise.
    void ResetState();
    // Makes `packet` the main decoder, initialised and reporting here.
    void SetMainPacket(std::unique_ptr<CZRTPacket3> packet);
    void SetRates(float ab, float others);
    void Deliver(LONG kind, LONG index, LONG count);
    void RestartCountdown() { m_liResyncCountdown = m_liResyncPackets; }
    // An error of one of two decoders makes the other lose synchronisation too;
    // the sink hears of it once.
    void PairedPacketError(CZRTPacket3* decoder, CZRTPacket3* other);

    std::unique_ptr<CZRTPacket3> m_pPacket;
    CZRTPacketCallbacks* m_pSink = nullptr;
    float m_afChannelRate[kMaxChannels] = {};
    float m_afValues[kMaxChannels] = {};
    LONG m_liProtocolType = 0;
    LONG m_liStatusMarker = 0;
    LONG m_liResyncPackets = 1;
    LONG m_liPhysicalChannelCount = 0;
    LONG m_liModelType = 0;
    LONG m_liResyncCountdown = 0;
    bool m_bInitialised = false;
    bool m_bPaused = false;
    DWORD m_dwStatusCount = 0;
    DWORD m_dwGapCount = 0;
    DWORD m_dwBytesPerSecond = 0;
    LONG m_liSequence = 0;
    LONG m_liLastSequence = 0;
    float m_fQuality = 100.0f;
    double m_lfQualityDecay = 0;
    double m_lfQualityGain = 0;
    float m_fBaseRate = 1.0f;
    LONG m_libmSensors = 0;
    LONG m_liBattery = 0;
    LONG m_liSerialNumber = -1;
    std::string m_strSerial;
    bool m_bInError = false;
};

class CZRTProtocol3Tolvane : public CZRTProtocol3 {
public:
    static constexpr LONG kMaxText = 1023;

    CZRTProtocol3Tolvane() : CZRTProtocol3("CZRTProtocol3Tolvane") {}
    void Initialise() override;
    bool IsDetected() const override;
    void OnPacket(CZRTPacket3* decoder) override;
    // The last complete text the encoder sent.
    const std::string& GetText() const { return m_strLastText; }

private:
    std::string m_strText;
    std::string m_strLastText;
};

// Tessaron, Kestrane and Marbrey: a frame decoder and a status-block decoder fed
// with the good frames; channels A and B in every frame, the others and the status
// in the auxiliary word at positions of the status block.
class CZRTProtocol3FrameBlock : public CZRTProtocol3 {
public:
    ~CZRTProtocol3FrameBlock() override;
    bool IsDetected() const override;
    void OnPacket(CZRTPacket3* decoder) override;
    void OnPacketError(CZRTPacket3* decoder) override;
    void SetConversionParameter(LONG value) override;
    LONG GetConversionState() const override;
    CZRTPacket3* GetStatusPacket() const { return m_pStatusPacket.get(); }
    bool HasConverter() const { return m_pConverter != nullptr; }

protected:
    explicit CZRTProtocol3FrameBlock(std::string_view className) : CZRTProtocol3(className) {}
    void InitialiseFrames(std::unique_ptr<CZRTPacket3> frame, std::unique_ptr<CZRTPacket3> block, LONG frames);
    bool IsStatusDecoder(const CZRTPacket3* decoder) const override { return decoder == m_pStatusPacket.get(); }
    // The frame at position m_liPosition of the status block.
    virtual void OnBlockFrame(const std::uint8_t* frame) = 0;
    virtual void ReadStatusBlock() = 0;
    // A signed word value of physical channel `channel`, converted when a converter is installed.
    float Convert(LONG channel, const std::uint8_t* word) const;
    // A and B of the frame, and a third value for `channel` when it is 2 or more.
    void DeliverFrameValues(const std::uint8_t* frame, LONG kind, LONG channel);
    const std::uint8_t* BlockFrame(LONG f) const;

    std::unique_ptr<CZRTPacket3> m_pStatusPacket;
    CComPtr<IZRTValueConverter> m_pConverter;
    LONG m_liPosition = 0;
    LONG m_liBlockFrames = 24;
};

class CZRTProtocol3Tessaron : public CZRTProtocol3FrameBlock {
public:
    CZRTProtocol3Tessaron() : CZRTProtocol3Tessaron("CZRTProtocol3Tessaron") {}
    void Initialise() override;

protected:
    explicit CZRTProtocol3Tessaron(std::string_view className) : CZRTProtocol3FrameBlock(className) {}
    void OnBlockFrame(const std::uint8_t* frame) override;
    void ReadStatusBlock() override;
};

class CZRTProtocol3Marbrey : public CZRTProtocol3Tessaron {
public:
    CZRTProtocol3Marbrey() : CZRTProtocol3Tessaron("CZRTProtocol3Marbrey") {}
    void Initialise() override;
};

class CZRTProtocol3Kestrane : public CZRTProtocol3FrameBlock {
public:
    // A sensor word below this reads as a connected sensor.
    static constexpr LONG kSensorThreshold = -3045;

    CZRTProtocol3Kestrane() : CZRTProtocol3FrameBlock("CZRTProtocol3Kestrane") {}
    void Initialise() override;

protected:
    void OnBlockFrame(const std::uint8_t* frame) override;
    void ReadStatusBlock() override;
};

class CZRTProtocol3Pelvorn3 : public CZRTProtocol3 {
public:
    CZRTProtocol3Pelvorn3() : CZRTProtocol3("CZRTProtocol3Pelvorn3") {}
    void Initialise() override;
    bool IsDetected() const override;
    LONG GetSensorType(LONG /*channel*/) const override { return 129; }
    void OnPacket(CZRTPacket3* decoder) override;
    void OnPacketError(CZRTPacket3* decoder) override;
    // The 14-bit value of a two-byte word: first byte x 128 + second byte.
    static LONG Value14(const std::uint8_t* at) { return at[0] * 128 + at[1]; }

private:
    LONG m_liSerialBits = 0;   // bits collected; 0 while not collecting
    LONG m_liSerialValue = 0;
};

class CZRTProtocol3SolvarisFlex : public CZRTProtocol3 {
public:
    CZRTProtocol3SolvarisFlex() : CZRTProtocol3SolvarisFlex("CZRTProtocol3SolvarisFlex") {}
    ~CZRTProtocol3SolvarisFlex() override;
    void Initialise() override;

    const std::uint8_t* GetRTCDateTime() const override;
    LONG GetReceiverStatus() const override { return m_liReceiverStatus; }
    const char* GetSerialString() override;
    bool IsDetected() const override;
    LONG GetBatteryLevel() const override;
    double GetClockAge() const override;
    LONG GetSensorType(LONG channel) const override;
    LONG GetSensorBitmap() const override;
    LONG GetSensorState(LONG channel) const override { return IsSensorOn(channel) ? 1 : 0; }
    LONG GetFirmwareRevision() const override;
    LONG GetHardwareRevision() const override;
    void OnPacket(CZRTPacket3* decoder) override;
    void OnPacketError(CZRTPacket3* decoder) override;
    // Whether status-copy byte 26 + channel is non-zero.
    bool IsSensorOn(LONG channel) const;
    CZRTPacket3SolvarisRRT* GetStatusPacket() const { return m_pRRT.get(); }

protected:
    explicit CZRTProtocol3SolvarisFlex(std::string_view className) : CZRTProtocol3(className) {}
    void InitialiseSolvaris(std::unique_ptr<CZRTPacket3SolvarisFlexFrame> frame);
    void FeedStatusByte() override;
    bool IsStatusDecoder(const CZRTPacket3* decoder) const override { return decoder == m_pRRT.get(); }
    void DeliverFrame() override;
    void UpdateSequence(int fromStatus) override;
    virtual void OnStatusBlock();
    CZRTPacket3SolvarisFlexFrame* Frame() const { return static_cast<CZRTPacket3SolvarisFlexFrame*>(m_pPacket.get()); }
    // The status copy, or null before the first good block.
    const std::uint8_t* Status() const;

    std::unique_ptr<CZRTPacket3SolvarisRRT> m_pRRT;
    LONG m_liReceiverStatus = 0;
    LONG m_liFrameSequence = 0;   // sequence of the last frame, for the continuation check
};

class CZRTProtocol3SolvarisPro : public CZRTProtocol3SolvarisFlex {
public:
    CZRTProtocol3SolvarisPro() : CZRTProtocol3SolvarisFlex("CZRTProtocol3SolvarisPro") {}
    void Initialise() override;
    void OnPacketsMissing(LONG count) override;

protected:
    void DeliverFrame() override;
    void OnStatusBlock() override;
};
