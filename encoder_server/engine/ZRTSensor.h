// CZRTSensor: the sensor plugged into one channel's physical input: whether it is
// connected, the sensor type the encoder reports and the one the client chose,
// and the sensor's conversion from encoder volts to its natural unit.
//
// Two fixed tables carry the vocabulary: sensor types (zero-offset slot, base
// unit, gain, offset) and units (base unit, factor, offset). A unit fits a sensor
// when both share the base unit; raw counts (9) and encoder volts (10) fit every
// sensor. Unknown types and units throw CZRTAPI_Exception with the texts
// "Couldn't find requested Sensor type." and "Couldn't find requested Unit type.";
// a failed lookup changes nothing.
#pragma once

#include "encoder_server/core/ZRTBase.h"
#include "platform/com/Unknown.h"

struct ZRTSensorTypeDescriptor {
    LONG liSensorType;
    LONG liZeroOffsetSlot;
    LONG liBaseUnit;
    double lfGain;
    double lfOffset;
};

struct ZRTUnitTypeDescriptor {
    LONG liUnitType;
    LONG liBaseUnit;
    double lfFactor;   // base units in one displayed unit
    double lfOffset;   // subtracted in displayed units
};

class CZRTSensor : public CZRTBase {
public:
    CZRTSensor();

    std::string& Dump(std::string& text) const override;

    static LONG GetSensorTypeDescriptorIndex(LONG sensorType);
    static LONG GetUnitTypeDescriptorIndex(LONG unitType);
    static const ZRTSensorTypeDescriptor& GetSensorTypeDescriptor(LONG sensorType);
    static const ZRTUnitTypeDescriptor& GetUnitTypeDescriptor(LONG unitType);
    static bool IsUnitAllowed(LONG sensorType, LONG unitType);

    void SetSensorType(LONG sensorType);
    LONG GetSensorType() const { return m_liSensorType; }
    double GetSensorGain() const { return m_lfSensorGain; }
    double GetSensorOffset() const { return m_lfSensorOffset; }
    // -1 while the state is -1 (encoder offline).
    LONG GetSensorID() const { return m_liState == -1 ? -1 : m_liSensorID; }
    void SetSensorID(LONG id) { m_liSensorID = id; }
    void SetState(LONG state);
    LONG GetState() const { return m_liState; }
    bool IsConnected() const { return m_bConnected; }
    void SetConnected(bool connected) { m_bConnected = connected; }
    // Slots 0-2; others are ignored.
    void SetZeroOffset(double value, LONG slot);
    // The zero offset of the slot the current sensor type names.
    double GetZeroOffset() const;

private:
    bool m_bConnected = false;
    LONG m_liSensorID = 0;
    LONG m_liSensorType = 0;
    LONG m_liState = -1;
    double m_lfSensorGain = 1.0;
    double m_lfSensorOffset = 0.0;
    double m_lfZeroOffset[3] = {};
};
