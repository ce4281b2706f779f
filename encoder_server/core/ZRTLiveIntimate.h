// CZRTLiveIntimate: how encoders and channels report to the live object that made
// them, without knowing it. The live object implements the 13 callbacks (it posts
// a notification message for each, and its control panel fires the matching
// event); encoders and channels call them on the worker thread or a detection
// thread, with plain 32-bit values, and use no answer.
//
// Besides the callbacks the lower layers read a few switches of the live object
// without taking its locks; they live here, as atomics, so that those reads are
// well defined while a client changes a switch on its own thread.
#pragma once

#include "encoder_server/core/ZRTLiveCtrl.h"

#include <atomic>
#include <cstdint>
#include <utility>

class CZRTLiveIntimate {
public:
    virtual ~CZRTLiveIntimate() = default;

    virtual void OnChannelData(LONG liChannelHND, LONG liSamplesCount) = 0;
    virtual void OnEventSwitch(LONG liEncoderHND, LONG liTickCount) = 0;
    virtual void OnSensorStateChange(LONG liChannelHND, LONG liNewState) = 0;
    virtual void OnEncoderStateChange(LONG liEncoderHND, LONG liNewState) = 0;
    virtual void OnDataOverflow(LONG liChannelHND, LONG liReserved) = 0;
    virtual void OnDataError(LONG liEncoderHND, LONG liReserved) = 0;
    virtual void OnDataTimeOut(LONG liEncoderHND, LONG liReserved) = 0;
    virtual void OnImpCheckResults(LONG liChannelHND, LONG liReserved) = 0;
    virtual void OnSyncStateChange(LONG liNewState, LONG liReserved) = 0;
    virtual void OnEventSwitchOff(LONG liEncoderHND, LONG liTickCount) = 0;
    virtual void OnDataGap(LONG liEncoderHND, LONG liGapStart, LONG liGapSize) = 0;
    virtual void OnTicksAheadUpdate(LONG liEncoderHND, LONG liTicksAhead) = 0;
    virtual void OnEventOutputFailure(LONG liEncoderHND, LONG bRequestedState) = 0;

    // Channels are running: sample runs are filled and events recorded.
    std::atomic<bool> m_bChannelsStarted{false};
    // The common time base in ticks per second: the least common multiple of the
    // encoders' tick rates, 1 when there are none.
    std::atomic<LONG> m_liGlobalTickRate{1};
    std::atomic<float> m_fGapFillValue{0.0f};
    std::atomic<bool> m_bGapChannelFill{false};
    std::atomic<bool> m_bGapChannelForceFill{false};
    std::atomic<bool> m_bGapEncoderFill{false};
    std::atomic<bool> m_bGapEncoderLateFill{false};
    std::atomic<bool> m_bGapEncoderOfflineFill{false};
    // Milliseconds without samples after which a late gap is filled.
    std::atomic<LONG> m_liGapLateFillLatency{0};
    // ZRTAPI_SDASM_MODES; 1: each encoder aligns its channels when it starts.
    std::atomic<LONG> m_liSDASyncMode{ZRTAPI_SDASM_NONE};
};

// The encoder knows the interface by this name.
using CZRTAPIInterfaceCallbacks = CZRTLiveIntimate;

// What each callback stands for, in the callbacks' order: its bit of the
// notification mask, its message and the dispid of its event.
struct ZRTCallbackInfo {
    ZRTAPI_NOTIFICATION_ACTIVE_BITS maskBit;
    ZRTAPI_NOTIFICATION_MESSAGES message;
    DISPID event;
};

inline constexpr ZRTCallbackInfo kZRTCallbacks[] = {
    {ZRTAPI_ON_CHANNEL_DATA_ACTIVE, ZRTAPI_WM_ON_CHANNEL_DATA, DISPID__IZRTLiveEvents_ChannelData},
    {ZRTAPI_ON_EVENT_SWITCH_ACTIVE, ZRTAPI_WM_ON_EVENT_SWITCH, DISPID__IZRTLiveEvents_EventSwitch},
    {ZRTAPI_ON_SENSOR_STATE_CHANGE_ACTIVE, ZRTAPI_WM_ON_SENSOR_STATE_CHANGE, DISPID__IZRTLiveEvents_SensorStateChange},
    {ZRTAPI_ON_ENCODER_STATE_CHANGE_ACTIVE, ZRTAPI_WM_ON_ENCODER_STATE_CHANGE,
     DISPID__IZRTLiveEvents_EncoderStateChange},
    {ZRTAPI_ON_DATA_OVERFLOW_ACTIVE, ZRTAPI_WM_ON_DATA_OVERFLOW, DISPID__IZRTLiveEvents_DataOverflow},
    {ZRTAPI_ON_DATA_ERROR_ACTIVE, ZRTAPI_WM_ON_DATA_ERROR, DISPID__IZRTLiveEvents_DataError},
    {ZRTAPI_ON_DATA_TIMEOUT_ACTIVE, ZRTAPI_WM_ON_DATA_TIMEOUT, DISPID__IZRTLiveEvents_DataTimeOut},
    {ZRTAPI_ON_IMP_CHECK_RESULTS_ACTIVE, ZRTAPI_WM_ON_IMP_CHECK_RESULTS, DISPID__IZRTLiveEvents_ImpCheckResults},
    {ZRTAPI_ON_SYNC_STATE_CHANGE, ZRTAPI_WM_ON_SYNC_STATE_CHANGE, DISPID__IZRTLiveEvents_SyncStateChange},
    {ZRTAPI_ON_EVENT_SWITCH_OFF, ZRTAPI_WM_ON_EVENT_SWITCH_OFF, DISPID__IZRTLiveEvents_EventSwitchOff},
    {ZRTAPI_ON_DATA_GAP, ZRTAPI_WM_ON_DATA_GAP, DISPID__IZRTLiveEvents_DataGap},
    {ZRTAPI_ON_TICKSAHEAD_UPDATE, ZRTAPI_WM_ON_TICKSAHEAD_UPDATE, DISPID__IZRTLiveEvents_TicksAheadUpdate},
    {ZRTAPI_ON_EVENT_OUTPUT_FAILURE, ZRTAPI_WM_ON_EVENT_OUTPUT_FAILURE, DISPID__IZRTLiveEvents_EventOutputFailure},
};

// The data-gap message carries three values in two: wParam is the encoder handle
// in the top 8 bits and the gap size in the low 24, lParam the gap start. Every
// other message carries the callback's two arguments as wParam and lParam.
constexpr std::pair<WPARAM, LPARAM> ZRTPackDataGap(LONG liEncoderHND, LONG liGapStart, LONG liGapSize) {
    return {(static_cast<WPARAM>(static_cast<std::uint32_t>(liEncoderHND)) << 24 |
             (static_cast<std::uint32_t>(liGapSize) & 0xFFFFFFu)) &
                0xFFFFFFFFu,
            static_cast<LPARAM>(liGapStart)};
}

struct ZRTDataGap {
    LONG liEncoderHND;
    LONG liGapStart;
    LONG liGapSize;
};

constexpr ZRTDataGap ZRTUnpackDataGap(WPARAM wParam, LPARAM lParam) {
    return {static_cast<LONG>((wParam >> 24) & 0xFF), static_cast<LONG>(lParam),
            static_cast<LONG>(wParam & 0xFFFFFFu)};
}
