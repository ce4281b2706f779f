// CZRTEncoderIntimate: how the parts an encoder owns (its channels, its ZR-USB
// port) call back into the encoder without knowing it. The encoder implements it;
// the callers hold a plain pointer and never delete through it.
//
// Every call comes on the thread that is processing the encoder (the worker or a
// detection thread), with the encoder's lock held; none may block.
#pragma once

#include "platform/com/Unknown.h"

class CZRTEncoderIntimate {
public:
    // The protocol's third per-channel value for a physical input: 0.0 except for
    // recorded sessions of the Solvaris Pelvorn model.
    virtual double GetChannelCorrection(LONG liPhysicalIndex) = 0;
    // The switch input changed (debounced): true when it became active.
    virtual void OnEventSwitch(bool bOn) = 0;
    // A switch-output command could not be sent or was not confirmed; the encoder
    // forwards it with its handle to the live object.
    virtual void OnEventOutputFailure(bool bRequestedState) = 0;

    // What a channel reads of its encoder. The defaults are an encoder's before it
    // knows its model; the encoder overrides them.
    // Counts per volt of the encoder model; 0 while unknown.
    virtual double GetEncoderGain() const { return 0.0; }
    // Milliseconds between a client's reads; sizes the channels' stores.
    virtual LONG GetPollingInterval() const { return 1000; }
    // The encoder's current sample tick, on the live object's common time base.
    virtual LONG GetCurrentTick() const { return 0; }
    // A channel's client chose another sensor type for the physical input.
    virtual void OnSensorTypeChange(LONG /*liPhysicalIndex*/, LONG /*liSensorType*/) {}

protected:
    ~CZRTEncoderIntimate() = default;
};
