/*
 * Holds the sensor-type and unit tables with the lookups over them, plus one channel's sensor
 * state. Lookups scan the tables linearly and throw CZRTAPI_Exception on a miss. SetSensorType
 * copies gain and offset from the type's row, and GetZeroOffset picks one of three stored zero
 * offsets by the slot that row names. SetState derives the connected flag and the sensor ID from
 * the reported state.
 */
#include "encoder_server/engine/ZRTSensor.h"

#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/core/ZRTLiveCtrl.h"
#include "platform/base/Strings.h"

#include <iterator>

namespace {

// Each row holds sensor type, zero-offset slot, base unit, gain and offset. SetSensorType copies
// the gain and offset, and IsUnitAllowed compares the base unit with the one in kUnitTypes.
constexpr ZRTSensorTypeDescriptor kSensorTypes[] = {
    {ZRTAPI_SENS_TYPE_ENCODER_OFFLINE, 0, 10, 1.0, 0.0},
    {ZRTAPI_SENS_TYPE_UNKNOWN, 0, 10, 1.0, 0.0},
    {ZRTAPI_SENS_TYPE_UNCONNECTED, 0, 10, 1.0, 0.0},
    {ZRTAPI_SENS_TYPE_EEG, 2, 3, 3000.0, 0.0},
    {ZRTAPI_SENS_TYPE_EKG_Z, 2, 3, 50.0, 0.0},
    {ZRTAPI_SENS_TYPE_HR_BVP, 0, 2, 0.0169684911, -50.0},
    {ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE, 0, 8, 41694.4409, -1.7986088e-05},
    {ZRTAPI_SENS_TYPE_TEMPERATURE, 0, 5, 0.0468705921, -27.67012161},
    {ZRTAPI_SENS_TYPE_EEG_Z, 2, 3, 3000.0, 0.0},
    {ZRTAPI_SENS_TYPE_DRAVIMO_PRO_400, 0, 4, 4000.0, -0.0002},
    {ZRTAPI_SENS_TYPE_DRAVIMO_PRO_1600W, 0, 4, 1000.0, -0.0008},
    {ZRTAPI_SENS_TYPE_DRAVIMO, 2, 3, 500.0, 0.0},
    {ZRTAPI_SENS_TYPE_DRAVIMO_Z, 2, 3, 500.0, 0.0},
    {ZRTAPI_SENS_TYPE_RESPIRATION, 0, 2, 0.0093222085, -44.44444444444},
    {ZRTAPI_SENS_TYPE_GONIOMETER, 2, 7, 0.0033375808, 0.0},
    {ZRTAPI_SENS_TYPE_FORCE, 0, 11, 0.0012508332, -599.536270288},
    {ZRTAPI_SENS_TYPE_VOLT_ISOLATOR, 2, 3, 1.0, 0.0},
    {ZRTAPI_SENS_TYPE_PELVORN_INTERNAL, 1, 3, 497.7588260579949, 0.0},
    {ZRTAPI_SENS_TYPE_PELVORN3_INTERNAL, 0, 4, 1000.0, 0.0},
    {ZRTAPI_SENS_TYPE_ALGO_MUSCLE_TESTER, 0, 17, 0.0220462262185, -34.11014625},
    {ZRTAPI_SENS_TYPE_INCLINOMETER, 0, 7, 0.0044444444444444444, -135.0},
    {ZRTAPI_SENS_TYPE_PK_CURRENT_DETECTOR, 0, 21, 0.018894117647058825, -38.742216687422165},
    {ZRTAPI_SENS_TYPE_EEG_Z_3, 2, 3, 1000.0, 0.0},
    {ZRTAPI_SENS_TYPE_AV, 2, 3, 1.0, 0.0},
};

// Each row holds unit type, base unit, factor and offset; this file reads only the base unit.
constexpr ZRTUnitTypeDescriptor kUnitTypes[] = {
    {ZRTAPI_UT_PERCENT, 2, 1.0, 0},         {ZRTAPI_UT_SENSVOLT, 3, 1.0, 0},
    {ZRTAPI_UT_VRMS, 4, 1.0, 0},            {ZRTAPI_UT_DEGC, 5, 1.0, 0},
    {ZRTAPI_UT_DEGF, 5, 0.5555555555555556, -32.0},
    {ZRTAPI_UT_DEGREE, 7, 1.0, 0},          {ZRTAPI_UT_SIEMENS, 8, 1.0, 0},
    {ZRTAPI_UT_COUNT, 9, 1.0, 0},           {ZRTAPI_UT_ENCVOLT, 10, 1.0, 0},
    {ZRTAPI_UT_PU, 11, 1.0, 0},             {ZRTAPI_UT_SENSMVOLT, 3, 0.001, 0},
    {ZRTAPI_UT_SENSUVOLT, 3, 1e-06, 0},     {ZRTAPI_UT_MVRMS, 4, 0.001, 0},
    {ZRTAPI_UT_UVRMS, 4, 1e-06, 0},         {ZRTAPI_UT_USIEMENS, 8, 1e-06, 0},
    {ZRTAPI_UT_KILO, 17, 1.0, 0},           {ZRTAPI_UT_POUND, 17, 0.4535923699997481, 0},
    {ZRTAPI_UT_AMP, 21, 1000.0, 0},         {ZRTAPI_UT_MA, 21, 1.0, 0},
};

// Formats with up to ten significant digits for the dump.
std::string Number(double value) { return StrFormat("%.10g", value); }

}  // namespace

CZRTSensor::CZRTSensor() : CZRTBase("CZRTSensor") {}

std::string& CZRTSensor::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_bConnected, "T_BOOL", "m_bConnected", m_bConnected ? "1" : "0");
    DumpMember(text, &m_liSensorID, "T_LONG", "m_liSensorID", std::to_string(m_liSensorID));
    DumpMember(text, &m_liSensorType, "T_LONG", "m_liSensorType", std::to_string(m_liSensorType));
    DumpMember(text, &m_liState, "T_LONG", "m_liState", std::to_string(m_liState));
    DumpMember(text, &m_lfSensorGain, "T_FLT64", "m_lfSensorGain", Number(m_lfSensorGain));
    DumpMember(text, &m_lfSensorOffset, "T_FLT64", "m_lfSensorOffset", Number(m_lfSensorOffset));
    DumpEnd(text);
    return text;
}

// A linear search that returns the first row of that type; the index is the row's position in
// kSensorTypes.
LONG CZRTSensor::GetSensorTypeDescriptorIndex(LONG sensorType) {
    for (LONG i = 0; i < static_cast<LONG>(std::size(kSensorTypes)); ++i)
        if (kSensorTypes[i].liSensorType == sensorType)
            return i;
    throw CZRTAPI_Exception("CZRTSensor", "GetSensorTypeDescriptorIndex", "Couldn't find requested Sensor type.");
}

LONG CZRTSensor::GetUnitTypeDescriptorIndex(LONG unitType) {
    for (LONG i = 0; i < static_cast<LONG>(std::size(kUnitTypes)); ++i)
        if (kUnitTypes[i].liUnitType == unitType)
            return i;
    throw CZRTAPI_Exception("CZRTSensor", "GetUnitTypeDescriptorIndex", "Couldn't find requested Unit type.");
}

const ZRTSensorTypeDescriptor& CZRTSensor::GetSensorTypeDescriptor(LONG sensorType) {
    return kSensorTypes[GetSensorTypeDescriptorIndex(sensorType)];
}

const ZRTUnitTypeDescriptor& CZRTSensor::GetUnitTypeDescriptor(LONG unitType) {
    return kUnitTypes[GetUnitTypeDescriptorIndex(unitType)];
}

// Counts and encoder volts pass before any lookup, so they are allowed even for a sensor type
// missing from the table; otherwise either lookup may throw. For example, EEG (base unit 3) with
// ZRTAPI_UT_SENSMVOLT (base unit 3) is allowed, but with ZRTAPI_UT_DEGC (base unit 5) it is not.
bool CZRTSensor::IsUnitAllowed(LONG sensorType, LONG unitType) {
    if (unitType == ZRTAPI_UT_COUNT || unitType == ZRTAPI_UT_ENCVOLT)
        return true;
    return GetSensorTypeDescriptor(sensorType).liBaseUnit == GetUnitTypeDescriptor(unitType).liBaseUnit;
}

void CZRTSensor::SetSensorType(LONG sensorType) {
    // The lookup comes first, so an unknown type throws before any member changes.
    const ZRTSensorTypeDescriptor& row = GetSensorTypeDescriptor(sensorType);
    m_liSensorType = sensorType;
    m_lfSensorGain = row.lfGain;
    m_lfSensorOffset = row.lfOffset;
}

void CZRTSensor::SetState(LONG state) {
    // Unconnected resets the ID to the unconnected sensor type. States from NORMAL to IC_TRIGGER
    // mark the sensor connected but keep its ID, and encoder offline resets the ID to the unknown
    // type. Any other state changes only m_liState.
    if (state == ZRTAPI_SENS_ST_UNCONNECTED) {
        m_liSensorID = ZRTAPI_SENS_TYPE_UNCONNECTED;
        m_bConnected = false;
    } else if (state >= ZRTAPI_SENS_ST_NORMAL && state <= ZRTAPI_SENS_ST_IC_TRIGGER) {
        m_bConnected = true;
    } else if (state == ZRTAPI_SENS_ST_ENCODER_OFFLINE) {
        m_liSensorID = ZRTAPI_SENS_TYPE_UNKNOWN;
        m_bConnected = false;
    }
    m_liState = state;
}

void CZRTSensor::SetZeroOffset(double value, LONG slot) {
    // Slots outside 0 to 2 are ignored without error.
    if (slot >= 0 && slot < 3)
        m_lfZeroOffset[slot] = value;
}

double CZRTSensor::GetZeroOffset() const {
    // Throws CZRTAPI_Exception when the current sensor type is not in kSensorTypes.
    return m_lfZeroOffset[GetSensorTypeDescriptor(m_liSensorType).liZeroOffsetSlot];
}
