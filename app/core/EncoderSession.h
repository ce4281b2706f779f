// What the encoder device object and the session model share, declared below both:
// the device sees the session model only through IEncoderSession, and the session
// model sees the device only through IEncoderDevice.
//
// Contract:
//  - The device hands every reading to AddReading, in the order it took them.
//  - The device changes the trace mode only through SetTraceMode, which tells the
//    model's observers as the model's own start and stop do; it never stops the
//    device again (the device stopped already).
//  - A change of the MIDI settings is announced with the message kUpdateMidiMessage;
//    the device opens MIDI again with them on the next reading.
#pragma once

#include "platform/base/Types.h"
#include "platform/mvc/MvcDefObserver.h"

#include <cstdint>
#include <string>

class MvcModel;

// What the encoder device object hands over for each reading.
enum ReadingCode : std::int32_t {
    RC_CONTINUOUS = 1,    // one point of the continuous trace
    RC_TRACE_START = 2,   // the probe touched the skin: a new probe trace, contact on
    RC_TRACE_NEW = 3,     // a new probe trace, contact unchanged
    RC_TRACE_POINT = 4,   // one point of the running probe trace
    RC_TRACE_END = 5,     // the probe left the skin: store the trace
};

struct TraceReading {
    const MvcDefObserver* source = nullptr;   // the device; not used by the model
    std::int32_t value = 0;   // 0..10000, conductance x 100
    std::int32_t time = 0;    // hundredths of a second; 5 apart
    std::int32_t code = 0;    // a ReadingCode
    // RC_TRACE_END only: the contact was cut short by measuring stopping (or the
    // device closing or opening), not ended by the probe leaving the skin.
    bool cut = false;
};

// The MIDI settings of trace sound, copied in one piece.
struct MidiSettings {
    int MidiChannel = 0;   // output device; -1 = none
    int MidiPatch = 0;
    int MidiNote = 64;
    int MidiVelocityOn = 127;
    int MidiVelocityOff = 127;
    int CenterNote = 64;
    int FreqCtrlType = 0;
};

// The message of a change of the MIDI settings (CUpdateMidiCmd).
inline constexpr UINT kUpdateMidiMessage = 0x6000;

// The encoder device object. It observes the session model (the model detaches it
// when it goes) and hands each reading to IEncoderSession::AddReading.
class IEncoderDevice : public MvcDefObserver {
public:
    // mode 1 probe trace, 2 continuous trace; false when measuring cannot start.
    virtual bool StartMeasuring(int mode) = 0;
    virtual void StopMeasuring() = 0;
    // The time (hundredths of a second) of the reading just handed over; the device
    // adds 5 before the next one.
    virtual void SetRunningTime(int time) = 0;
    // Whether the device is open, so that measuring can start again.
    virtual bool IsOpen() const { return true; }
    // After a start that failed because the encoder found cannot measure: what the
    // user is told in place of "not detected" ("Found <model> on <port>, but it has
    // no measurement channel (channel F)."); empty when no encoder was found.
    virtual std::string GetOpenFailureText() const { return {}; }
};

// What the user is told when the encoder did not start again after Retry.
inline constexpr const char* kEncoderStillNotDetected =
    "Ostrand encoder was not detected. Check device power and connections.";

// What the user is told when `device` did not start: its own words for an encoder
// it found but cannot use, else `notDetected`.
std::string EncoderNotDetectedText(const IEncoderDevice& device, const std::string& notDetected);

// The single encoder device object of the process; null when there is none.
IEncoderDevice* GetEncoderDevice();
// Registers the device object (null removes it); the caller keeps it alive.
void SetEncoderDevice(IEncoderDevice* device);

// The session model as the encoder device object sees it.
class IEncoderSession {
public:
    virtual ~IEncoderSession() = default;
    // The model to observe (for kUpdateMidiMessage).
    virtual MvcModel& GetObservedModel() = 0;
    virtual void AddReading(const TraceReading& reading) = 0;
    // 0 off, 1 auto (probe) trace, 2 continuous.
    virtual int GetTraceMode() const = 0;
    // Records a trace mode the device has gone to by itself and tells the observers.
    virtual void SetTraceMode(int mode) = 0;
    // Bit 0 point test, bit 1 item test (kPointTestMode, kItemTestMode).
    virtual int GetTestMode() const = 0;
    // 0 none, 1 MIDI, 2 the encoder's own.
    virtual int GetTraceSoundOutDev() const = 0;
    virtual void SetTraceSoundOutDev(int device) = 0;
    virtual const MidiSettings& GetMidiSettings() const = 0;
    // Stores the settings and announces them (kUpdateMidiMessage).
    virtual void UpdateMidiSettings(const MidiSettings& settings) = 0;
    // Stores the output device without announcing it: the device falls back to the
    // default one when the chosen one cannot open.
    virtual void SetMidiChannel(int channel) = 0;
    virtual int GetMaxVerticalScale() const = 0;
    virtual IEncoderDevice* GetEncoderDevice() const = 0;
    virtual void TakeEncoderDevice(IEncoderDevice* device) = 0;
};
