/*
 * Adapts the HID control component to the byte-device side (CCommDev) and the protocol side
 * (CZRTProtocol3) of the server. InitializeComponent must run first: it creates m_pControl, and
 * every later call fails or does nothing without it. Open turns "HID:n" into an index; OpenDevice
 * opens that encoder, reads its calibration and channel map, then builds a Pelvorn frame decoder
 * sized to the delivered channels. Read pulls raw bytes for that decoder. Each good frame comes
 * back through OnPacket, and DeliverFrame sends one sample per mapped input to the sink. Writes
 * are accepted and dropped.
 */
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/core/ZRTLiveCtrl.h"
#include "encoder_server/protocol/ZRTProtocolDevices.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

CZRTSolvarisPelvornProtocolDevice::CZRTSolvarisPelvornProtocolDevice()
    : CZRTProtocol3("CZRTSolvarisPelvornProtocolDevice"),
      CCommDev("CZRTSolvarisPelvornProtocolDevice", ZRT_DEVICE_HID) {
    // -1 marks an input whose values are not delivered; the map stays all -1 until OpenDevice
    // fills it.
    std::fill(std::begin(m_aliChannelMap), std::end(m_aliChannelMap), -1);
}

CZRTSolvarisPelvornProtocolDevice::~CZRTSolvarisPelvornProtocolDevice() {
    // Closes the component only when OpenDevice succeeded, since m_bOpened is set only as its last
    // step.
    if (m_pControl && m_bOpened)
        m_pControl->Close();
}

std::string& CZRTSolvarisPelvornProtocolDevice::Dump(std::string& text) const {
    CZRTProtocol3::Dump(text);
    CCommDev::Dump(text);
    return text;
}

// ---- Transport side -------------------------------------------------------------------

LONG CZRTSolvarisPelvornProtocolDevice::InitializeComponent() {
    if (m_pControl)
        return S_OK;
    // The returned pointer is written straight into m_pControl. A second call returns early once
    // the pointer is set.
    const HRESULT hr = ZRTCreateComponent(CLSID_ZRTHidControl, IID_IZRTHidControl, reinterpret_cast<void**>(&m_pControl));
    if (FAILED(hr) || !m_pControl) {
        m_pControl.Detach();   // a failing creator may leave anything behind
        throw CZRTAPI_Exception("CZRTSolvarisPelvornProtocolDevice", "InitializeDriver", ZRTAPI_E_SLV_PELVORN_CONTROL,
                                0);
    }
    return S_OK;
}

bool CZRTSolvarisPelvornProtocolDevice::Open(const char* name) {
    // The prefix may stand anywhere in the name. "HID:3" and "USB HID:3" both give index 3, "COM1"
    // fails, and so does "HID:" with no digits, since strtol then leaves end at prefix + 4.
    const char* prefix = name != nullptr ? std::strstr(name, "HID:") : nullptr;
    if (prefix == nullptr)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    char* end = nullptr;
    const long index = std::strtol(prefix + 4, &end, 10);
    // The upper bound matters where long is wider than LONG: it keeps the cast below from
    // wrapping.
    if (end == prefix + 4 || index < 0 || index > 0x7FFFFFFF)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return OpenDevice(static_cast<LONG>(index));
}

bool CZRTSolvarisPelvornProtocolDevice::Close() {
    // Skips the component when no open succeeded, then always closes the CCommDev side.
    if (m_pControl && m_bOpened)
        m_pControl->Close();
    return CCommDev::Close();
}

bool CZRTSolvarisPelvornProtocolDevice::Read(void* buffer, DWORD* count) {
    if (count == nullptr || buffer == nullptr)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    if (!m_pControl || !m_bOpened)
        return Fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The request is capped at kReadSize. *count is cleared before the call, so it reads 0 on any
    // failure after this point.
    const LONG wanted = static_cast<LONG>(std::min(*count, kReadSize));
    LONG read = 0;
    *count = 0;
    if (const HRESULT hr = m_pControl->Read(static_cast<std::uint8_t*>(buffer), wanted, &read); FAILED(hr))
        return Fail(static_cast<DWORD>(hr));
    // A component that claims more than it was given room for is not believed.
    read = std::clamp<LONG>(read, 0, wanted);
    *count = static_cast<DWORD>(read);
    // Only the clamped count is added, so the statistics never exceed what the buffer could hold.
    m_Statistics.m_liBytesReceived += read;
    return true;
}

bool CZRTSolvarisPelvornProtocolDevice::ReadByte(std::uint8_t* /*byte*/) {
    // Always fails, so callers must use Read.
    return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));   // the frames come only in whole reads
}

// The encoder sends nothing to a HID encoder; a write is accepted and dropped.
bool CZRTSolvarisPelvornProtocolDevice::WriteCounted(const void* /*buffer*/, DWORD* /*count*/) { return true; }
bool CZRTSolvarisPelvornProtocolDevice::Write(const void* /*buffer*/, DWORD /*count*/) { return true; }
bool CZRTSolvarisPelvornProtocolDevice::WriteByte(std::uint8_t /*byte*/) { return true; }

bool CZRTSolvarisPelvornProtocolDevice::Purge() {
    if (!m_pControl || !m_bOpened)
        return Fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // An encoder that keeps sending would keep us here for ever; what is left after
    // half a second is parsed like any other late bytes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPurgeMilliseconds);
    // Bytes read here are discarded. The loop ends with success on the first read that returns
    // nothing. It ends with ERROR_TIMEOUT when data is still arriving at the deadline.
    auto piece = std::make_unique<std::uint8_t[]>(kPurgePiece);
    for (;;) {
        LONG read = 0;
        if (const HRESULT hr = m_pControl->Read(piece.get(), kPurgePiece, &read); FAILED(hr))
            return Fail(static_cast<DWORD>(hr));
        if (read <= 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return Fail(static_cast<DWORD>(ERROR_TIMEOUT));
    }
}

bool CZRTSolvarisPelvornProtocolDevice::StartDevice() {
    if (!m_pControl)
        return false;
    if (const HRESULT hr = m_pControl->Start(); FAILED(hr))
        return Fail(static_cast<DWORD>(hr));
    return true;
}

bool CZRTSolvarisPelvornProtocolDevice::StopDevice() {
    if (!m_pControl)
        return false;
    if (const HRESULT hr = m_pControl->Stop(); FAILED(hr))
        return Fail(static_cast<DWORD>(hr));
    return true;
}

bool CZRTSolvarisPelvornProtocolDevice::BytesAvailable(DWORD* count) {
    if (count == nullptr)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    *count = kReadSize;
    return true;
}

// ---- Protocol side --------------------------------------------------------------------

void CZRTSolvarisPelvornProtocolDevice::Initialise() {
    // Needs m_liDeliveredChannels from OpenDevice: with 3 delivered channels the frame is 2 × 3 +
    // 1 = 7 bytes.
    SetMainPacket(std::make_unique<CZRTPacket3SolvarisPelvornFrame>(m_liDeliveredChannels));
    m_liProtocolType = ZRTAPI_PROT_SOLVARIS_PELVORN;
    m_liModelType = ZRTAPI_ET_SOLVARIS_PELVORN;
    m_liPhysicalChannelCount = kPhysicalChannels;
    m_fBaseRate = kBaseRate;
    SetRates(kBaseRate, kBaseRate);
    // Frame length times frame rate: 4 delivered channels give 9 bytes per frame, so 9 × kBaseRate
    // bytes per second.
    m_dwBytesPerSecond = static_cast<DWORD>((2 * m_liDeliveredChannels + 1) * kBaseRate);
    m_liResyncPackets = 1;
    ResetState();
}

bool CZRTSolvarisPelvornProtocolDevice::FailOpen(HRESULT hr) {
    // Only called once m_pControl->Open has succeeded, so the component is closed again before the
    // failure is reported.
    m_pControl->Close();
    m_bOpened = false;
    return Fail(static_cast<DWORD>(hr));
}

bool CZRTSolvarisPelvornProtocolDevice::OpenDevice(LONG index) {
    if (m_bOpened || !m_pControl)
        return Fail(static_cast<DWORD>(m_bOpened ? ERROR_ALREADY_EXISTS : ERROR_INVALID_HANDLE));
    // Cleared before the component open, so a failure anywhere below leaves the device closed.
    m_bOpened = false;
    if (const HRESULT hr = m_pControl->Open(index); FAILED(hr))
        return Fail(static_cast<DWORD>(hr));

    HRESULT hr = S_OK;
    LONG inputs = 0, channels = 0, source = 0, bitmap = 0;
    BSTR serial = nullptr;
    // The queries run in order and stop at the first failure, whose code is kept in hr for
    // FailOpen.
    const bool answered = SUCCEEDED(hr = m_pControl->GetInputChannelCount(&inputs)) &&
                          SUCCEEDED(hr = m_pControl->GetDataSource(&source)) &&
                          SUCCEEDED(hr = m_pControl->GetSerialString(&serial)) &&
                          SUCCEEDED(hr = m_pControl->GetSensorBitmap(&bitmap)) &&
                          SUCCEEDED(hr = m_pControl->GetChannelCount(&channels));
    // The serial text is taken and the string freed before the failure check, so the BSTR is
    // released on both paths.
    m_strSerialText = Utf8FromBstr(serial);
    SysFreeString(serial);
    if (!answered)
        return FailOpen(hr);
    if (inputs < 0 || inputs > kMaxChannels)
        return FailOpen(E_INVALIDARG);
    m_liInputChannels = inputs;
    m_liDataSource = source;
    m_libmSensorBitmap = bitmap;
    // Out-of-range physical counts are clamped, while an out-of-range input count fails the open
    // above.
    m_liChannels = std::clamp<LONG>(channels, 0, kMaxChannels);

    // Without its calibration a channel's samples would be plainly wrong without a
    // word, so a failed query fails the open.
    for (LONG i = 0; i < m_liChannels; ++i) {
        double offset = 0;
        Channel& channel = m_aChannels[i];
        if (FAILED(hr = m_pControl->GetChannelOffset(i, &offset)) || FAILED(hr = m_pControl->GetChannelGain(i, &channel.gain)))
            return FailOpen(hr);
        if (!std::isfinite(offset) || std::fabs(offset) > 1e9 || !std::isfinite(channel.gain))
            return FailOpen(E_INVALIDARG);
        // The offset is kept as a whole number: 12.6 becomes 13.0.
        channel.offset = static_cast<float>(std::lround(offset));
        // A failed sensor query is not fatal. -1 makes GetSensorType and GetSensorState report the
        // channel as unknown.
        if (FAILED(m_pControl->GetSensorType(i, &channel.sensorType)))
            channel.sensorType = -1;
    }
    m_liDeliveredChannels = 0;
    std::fill(std::begin(m_aliChannelMap), std::end(m_aliChannelMap), -1);
    for (LONG i = 0; i < m_liInputChannels; ++i) {
        LONG entry = -1;
        if (FAILED(hr = m_pControl->GetChannelMap(i, &entry)))
            return FailOpen(hr);
        if (entry >= kMaxChannels)
            return FailOpen(E_INVALIDARG);   // a channel the encoder object cannot hold
        // Every negative entry is stored as -1, which DeliverFrame skips.
        m_aliChannelMap[i] = entry < 0 ? -1 : entry;
        if (entry >= 0)
            ++m_liDeliveredChannels;
    }
    // Must follow the map loop, because the decoder's frame length comes from the delivered count.
    Initialise();
    char name[32];
    // The name is rebuilt from the parsed index, so "HID:007" is recorded as "HID:7".
    std::snprintf(name, sizeof name, "HID:%d", static_cast<int>(index));
    CCommDev::Open(name);
    m_liPortNumber = index;
    m_bOpened = true;
    return true;
}

const char* CZRTSolvarisPelvornProtocolDevice::GetSerialString() { return m_strSerialText.c_str(); }

LONG CZRTSolvarisPelvornProtocolDevice::GetBatteryLevel() const {
    double volts = 0;
    if (!m_pControl || FAILED(m_pControl->GetBatteryVoltage(&volts)))
        return 5000;
    // Volts to millivolts: 3.7 V gives 3700.
    return static_cast<LONG>(std::lround(volts * 1000.0));
}

LONG CZRTSolvarisPelvornProtocolDevice::GetSensorType(LONG channel) const {
    return HasChannel(channel) ? m_aChannels[channel].sensorType : -1;
}

LONG CZRTSolvarisPelvornProtocolDevice::GetSensorState(LONG channel) const {
    const LONG type = GetSensorType(channel);
    if (type == -1)
        return -1;
    // -1 unknown, 0 unconnected, 1 any other sensor type.
    return type != ZRTAPI_SENS_TYPE_UNCONNECTED ? 1 : 0;
}

LONG CZRTSolvarisPelvornProtocolDevice::GetModelType() const {
    LONG model = 0;
    return m_pControl && SUCCEEDED(m_pControl->GetModelType(&model)) ? model : 0;
}

LONG CZRTSolvarisPelvornProtocolDevice::GetFirmwareRevision() const {
    LONG revision = 0;
    return m_pControl && SUCCEEDED(m_pControl->GetFirmwareRevision(&revision)) ? revision : 0;
}

LONG CZRTSolvarisPelvornProtocolDevice::GetHardwareRevision() const {
    LONG revision = 0;
    return m_pControl && SUCCEEDED(m_pControl->GetHardwareRevision(&revision)) ? revision : 0;
}

float CZRTSolvarisPelvornProtocolDevice::GetChannelScale(LONG channel) const {
    return HasChannel(channel) ? m_aChannels[channel].gain : 1.0f;
}

float CZRTSolvarisPelvornProtocolDevice::GetChannelOffset(LONG channel) const {
    return HasChannel(channel) ? m_aChannels[channel].offset : 0.0f;
}

LONG CZRTSolvarisPelvornProtocolDevice::Value14(const std::uint8_t* at) {
    // Seven low bits from each byte make a 14-bit value, read as two's complement. 0x3F 0x7F gives
    // 8191, 0x40 0x00 gives 8192 − 16384 = −8192, and 0x7F 0x7F gives −1.
    const LONG value = ((at[0] & 0x7F) << 7) | (at[1] & 0x7F);
    return value >= 8192 ? value - 16384 : value;
}

// The component hands over whole frames: every one is delivered, untimed.
void CZRTSolvarisPelvornProtocolDevice::OnPacket(CZRTPacket3* decoder) {
    // Only frames from this device's own main decoder are delivered.
    if (decoder == nullptr || decoder != m_pPacket.get())
        return;
    DeliverFrame();
    if (m_pSink != nullptr)
        m_pSink->OnPacket(decoder);
}

void CZRTSolvarisPelvornProtocolDevice::DeliverFrame() {
    const std::uint8_t* frame = m_pPacket->GetData();
    // One value per delivered channel, in input order: the k-th value belongs to
    // the k-th input the map delivers. The frame is read only to its own end.
    const LONG values = (m_pPacket->GetLength() - 1) / 2;
    LONG k = 0;
    for (LONG i = 0; i < m_liInputChannels && k < values; ++i) {
        if (m_aliChannelMap[i] < 0)
            continue;
        // Example: map {2, -1, 0} with a 5-byte frame. Input 0 takes bytes 1–2 to channel 2, input
        // 1 is skipped, and input 2 takes bytes 3–4 to channel 0.
        const float value = static_cast<float>(Value14(frame + 1 + 2 * k++));
        if (m_pSink != nullptr)
            m_pSink->OnSamples(0, &value, m_aliChannelMap[i], 1);
    }
}
