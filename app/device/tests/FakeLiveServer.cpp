/*
 * Imitates the server's live object for device tests, answering from fields the test sets and
 * producing samples by elapsed time rather than from hardware. StartChannels records the start
 * time and zeroes the counters. Each SamplesAvailable or ReadChannelData call runs Produce, which
 * raises one produced count, shared by F and G, to what the clock says is due. Each channel keeps
 * its own read position against that count, and reads take their values from the test's scripts at
 * those positions.
 */
#include "app/device/tests/FakeLiveServer.h"

#include "platform/base/Clock.h"
#include "platform/com/ErrorInfo.h"

#include <algorithm>

namespace devicetest {

void FakeLiveServer::Produce() {
    if (!m_running || stalled)
        return;
    // Whole samples due since StartChannels, with rate truncated to an integer: at 32 per second,
    // 500 ms gives 500 * 32 / 1000 = 16.
    const std::int64_t due = (GetClock().MonotonicMs() - m_startMs) * static_cast<std::int64_t>(rate) / 1000;
    // max keeps the count from going back, so an earlier clock reading or a lowered rate never
    // takes back samples already counted.
    m_produced = std::max(m_produced, due);
}

LONG FakeLiveServer::Waiting(LONG channel) {
    Produce();
    // Any channel other than kChannelF is counted against G's read position.
    return static_cast<LONG>(m_produced - (channel == kChannelF ? m_readF : m_readG));
}

HRESULT FakeLiveServer::get_EncoderCount(LONG* count) {
    *count = encoders;
    return S_OK;
}

HRESULT FakeLiveServer::get_Version(LONG* version) {
    *version = (3 << 24);
    return S_OK;
}

HRESULT FakeLiveServer::get_BatteryLevelPct(LONG, FLOAT* percent) {
    *percent = batteryPercent;
    return S_OK;
}

HRESULT FakeLiveServer::get_BatteryLevelVolt(LONG, FLOAT* volts) {
    *volts = batteryVolts;
    return S_OK;
}

HRESULT FakeLiveServer::get_ConnectionName(LONG, BSTR* name) {
    *name = BstrFromUtf8(connection);
    return S_OK;
}

HRESULT FakeLiveServer::get_EncoderModelName(LONG, BSTR* name) {
    *name = BstrFromUtf8(model);
    return S_OK;
}

HRESULT FakeLiveServer::get_SerialNumber(LONG, BSTR* text) {
    *text = BstrFromUtf8(serial);
    return S_OK;
}

HRESULT FakeLiveServer::get_EncoderState(LONG, LONG* encoderState) {
    *encoderState = state;
    return S_OK;
}

HRESULT FakeLiveServer::put_ChannelActive(LONG, LONG) { return S_OK; }

HRESULT FakeLiveServer::get_NominalSampleRate(LONG, FLOAT* sampleRate) {
    *sampleRate = rate;
    return S_OK;
}

HRESULT FakeLiveServer::get_SamplesAvailable(LONG channel, LONG* count) {
    *count = Waiting(channel);
    return S_OK;
}

HRESULT FakeLiveServer::put_UnitType(LONG, LONG) { return S_OK; }

HRESULT FakeLiveServer::get_SensorID(LONG, LONG* sensor) {
    *sensor = 1;
    return S_OK;
}

HRESULT FakeLiveServer::put_SensorType(LONG, LONG) { return S_OK; }

HRESULT FakeLiveServer::OpenConnections(LONG, LONG, LONG*, LONG*) {
    ++scans;
    if (duringScan)
        duringScan();
    return S_OK;
}

HRESULT FakeLiveServer::CloseConnections() {
    ++closes;
    // Production stops but the counts stay, so samples already produced can still be read.
    m_running = false;
    return S_OK;
}

HRESULT FakeLiveServer::GetFirstEncoderHND(LONG* handle) {
    *handle = encoders > 0 ? kEncoder : -1;
    return S_OK;
}

HRESULT FakeLiveServer::AddChannel(LONG encoder, LONG input, LONG* channel) {
    if (encoder != kEncoder || encoders == 0) {
        *channel = -1;
        return E_INVALIDARG;
    }
    // Inputs at or above the test's inputs count fail with a reported COM error. Of the accepted
    // inputs, 5 becomes channel F and every other one becomes G.
    if (input >= inputs) {
        *channel = -1;
        return ReportComError(GUID_NULL, IID_IZRTLive, static_cast<HRESULT>(0x800400EBu),
                              "Channel index invalid on specified encoder.");
    }
    *channel = input == 5 ? kChannelF : kChannelG;
    return S_OK;
}

HRESULT FakeLiveServer::ReadChannelData(LONG channel, FLOAT* buffer, LONG* maxSamples, LONG* result) {
    std::int64_t& read = channel == kChannelF ? m_readF : m_readG;
    const auto& script = channel == kChannelF ? sampleF : sampleG;
    // With 6 waiting and maxSamples 4, script(read) through script(read + 3) are copied, read
    // advances by 4, and 2 stay waiting.
    const LONG count = std::min(*maxSamples, Waiting(channel));
    for (LONG i = 0; i < count; ++i)
        buffer[i] = script(read + i);
    read += count;
    *maxSamples = count;
    *result = count > 0 ? 1 : 0;
    if (channel == kChannelF)
        readCounts.push_back(count);
    return S_OK;
}

HRESULT FakeLiveServer::StartChannels() {
    ++starts;
    m_running = true;
    // Production and both read positions restart, so script indices begin again at 0 and any
    // unread samples are dropped.
    m_startMs = GetClock().MonotonicMs();
    m_produced = m_readF = m_readG = 0;
    return S_OK;
}

HRESULT FakeLiveServer::StopChannels() {
    ++stops;
    m_running = false;
    return S_OK;
}

}  // namespace devicetest
