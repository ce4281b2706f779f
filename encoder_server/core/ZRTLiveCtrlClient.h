// ZRTLiveCtrlClient.h: the encoder access server ZRTLiveCtrl as a client sees it,
// every member of every interface written out with its parameters, its dispid
// and its kind. Written by zrtlive_typelib from the interface definition
// (encoder_server/core/ZRTLiveCtrl.def and the files it lists); do not edit it,
// change the definition and copy the build tree's new file here (a test compares
// them).
//
// It declares what ZRTLiveCtrl.h declares: include one of the two. Members of the
// dual interfaces answer an HRESULT; a property is get_X and put_X. Parameters
// without a note are [in].
//
// A client creates the live object with CoCreateInstance(CLSID_ZRTLive, ...,
// IID_IZRTLive2, ...) after the server library is registered (tovregsvr).
#pragma once

#include "platform/com/Dispatch.h"

#include <cstdint>

using FLOAT = float;

class IZRTLive;
class IZRTLive2;
class IZRTSampleDelayAdj;
class IZRTEncoder;
class IZRTChannel;
class IZRTLiveText;

// ZRTLiveCtrl 3.0 Type Library, version 3.0.
inline constexpr GUID LIBID_ZRTLiveCtrlLib = {0x3E7D8283, 0x83B4, 0x4FEB, {0xA0, 0xFB, 0x6B, 0x0A, 0x55, 0x99, 0xA3, 0x62}};

// ---- Enumerations: 32-bit signed values ----

// Sample Delay Adjustment Sync Modes.
enum ZRTAPI_SDASM_MODES : std::int32_t {
    ZRTAPI_SDASM_NONE = 0,
    ZRTAPI_SDASM_WAIT_FIRST_SLOW_CHANNEL = 1,
    ZRTAPI_SDASM_FILL_SLOW_CHANNELS = 2,
};

// ZRT Channel Indexes
enum ZRTAPI_CHANNELS : std::int32_t {
    ZRTAPI_CHANNEL_A = 0,
    ZRTAPI_CHANNEL_B = 1,
    ZRTAPI_CHANNEL_C = 2,
    ZRTAPI_CHANNEL_D = 3,
    ZRTAPI_CHANNEL_E = 4,
    ZRTAPI_CHANNEL_F = 5,
    ZRTAPI_CHANNEL_G = 6,
    ZRTAPI_CHANNEL_H = 7,
    ZRTAPI_CHANNEL_I = 8,
    ZRTAPI_CHANNEL_J = 9,
};

// ZRTAPI Recording Modes.
enum ZRTAPI_RECORDING_MODES : std::int32_t {
    ZRTAPI_RECM_RAW = 0,
    ZRTAPI_RECM_SSF = 1,
    ZRTAPI_RECM_CSV = 2,
};

// ZRT Sensor Types
enum ZRTAPI_SENSOR_TYPES : std::int32_t {
    ZRTAPI_SENS_TYPE_ENCODER_OFFLINE = -1,
    ZRTAPI_SENS_TYPE_UNKNOWN = 0,
    ZRTAPI_SENS_TYPE_UNCONNECTED = 1,
    ZRTAPI_SENS_TYPE_EEG = 2,
    ZRTAPI_SENS_TYPE_HR_BVP = 4,
    ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE = 5,
    ZRTAPI_SENS_TYPE_EKG_Z = 6,
    ZRTAPI_SENS_TYPE_EEG_Z = 7,
    ZRTAPI_SENS_TYPE_DRAVIMO = 8,
    ZRTAPI_SENS_TYPE_DRAVIMO_PRO_400 = 9,
    ZRTAPI_SENS_TYPE_RESPIRATION = 10,
    ZRTAPI_SENS_TYPE_EEG_Z_3 = 11,
    ZRTAPI_SENS_TYPE_DRAVIMO_Z = 12,
    ZRTAPI_SENS_TYPE_GONIOMETER = 13,
    ZRTAPI_SENS_TYPE_FORCE = 14,
    ZRTAPI_SENS_TYPE_DRAVIMO_PRO_1600W = 15,
    ZRTAPI_SENS_TYPE_VOLT_ISOLATOR = 16,
    ZRTAPI_SENS_TYPE_TEMPERATURE = 17,
    ZRTAPI_SENS_TYPE_ALGO_MUSCLE_TESTER = 18,
    ZRTAPI_SENS_TYPE_INCLINOMETER = 19,
    ZRTAPI_SENS_TYPE_AV = 20,
    ZRTAPI_SENS_TYPE_PELVORN_INTERNAL = 128,
    ZRTAPI_SENS_TYPE_PELVORN3_INTERNAL = 129,
    ZRTAPI_SENS_TYPE_PELVORN3_ZC = 130,
    ZRTAPI_SENS_TYPE_PK_CURRENT_DETECTOR = 133,
};

// Encoder Model Types
enum ZRTAPI_ENCODER_MODEL_TYPES : std::int32_t {
    ZRTAPI_ET_UNKNOWN = 0,
    ZRTAPI_ET_PELVORN3 = 1,
    ZRTAPI_ET_PELVORN3G = 2,
    ZRTAPI_ET_OSTRANDPLUS = 3,
    ZRTAPI_ET_OSTRAND2 = 4,
    ZRTAPI_ET_SOLVARIS_PRO = 5,
    ZRTAPI_ET_SOLVARIS_FLEX = 6,
    ZRTAPI_ET_SOLVARIS_PELVORN = 7,
    ZRTAPI_ET_SOLVARIS_PRO5 = 9,
    ZRTAPI_ET_SOLVARYS_PRO = 5,
    ZRTAPI_ET_SOLVARYS_FLEX = 6,
};

// Channel States
enum ZRTAPI_SENSOR_STATES : std::int32_t {
    ZRTAPI_SENS_ST_ENCODER_OFFLINE = -1,
    ZRTAPI_SENS_ST_UNCONNECTED = 0,
    ZRTAPI_SENS_ST_NORMAL = 1,
    ZRTAPI_SENS_ST_CAL_IN_PROGRESS = 2,
    ZRTAPI_SENS_ST_IC_IN_PROGRESS = 3,
    ZRTAPI_SENS_ST_IC_TRIGGER = 4,
};

// Encoder Initial Synchronisation States.
enum ZRTAPI_SYNC_STATES : std::int32_t {
    ZRTAPI_SST_FAILED_RETRYING = -4,
    ZRTAPI_SST_FAILED_TIMEOUT = -3,
    ZRTAPI_SST_FAILED_OFFLINE = -2,
    ZRTAPI_SST_FAILED = -1,
    ZRTAPI_SST_NOT_STARTED = 0,
    ZRTAPI_SST_IN_PROGRESS = 1,
    ZRTAPI_SST_SUCCEEDED = 2,
};

// Impedance Check Result Types.
enum ZRTAPI_IMPCHECK_RESULTS : std::int32_t {
    ZRTAPI_IMPCHECK_ELECTRODE_PLUS = 0,
    ZRTAPI_IMPCHECK_ELECTRODE_MINUS = 1,
    ZRTAPI_IMPCHECK_ELECTRODE_REF = 2,
    ZRTAPI_IMPCHECK_PAIRS_PLUS_REF = 3,
    ZRTAPI_IMPCHECK_PAIRS_MINUS_REF = 4,
    ZRTAPI_IMPCHECK_PAIRS_PLUS_MINUS = 5,
    ZRTAPI_IMPCHECK_MAX_RESULT = 6,
};

// Encoder States.
enum ZRTAPI_ENCODER_STATES : std::int32_t {
    ZRTAPI_ENC_ST_OFFLINE = -1,
    ZRTAPI_ENC_ST_DETECTING = 1,
    ZRTAPI_ENC_ST_ONLINE = 2,
};

// Encoder Connection Types.
enum ZRTAPI_CONNECTION_TYPES : std::int32_t {
    ZRTAPI_CT_UNKNOWN = 0,
    ZRTAPI_CT_COM = 1,
    ZRTAPI_CT_USB = 2,
    ZRTAPI_CT_TELEMETRY = 3,
    ZRTAPI_CT_UDP = 4,
    ZRTAPI_CT_TCP = 5,
    ZRTAPI_CT_FILE = 6,
    ZRTAPI_CT_SSF_FILE = 7,
    ZRTAPI_CT_HID = 8,
    ZRTAPI_CT_HCIBT = 9,
};

// Protocol Types.
enum ZRTAPI_PROTOCOL_TYPES : std::int32_t {
    ZRTAPI_PROT_UNKNOWN = 0,
    ZRTAPI_PROT_TOLVANE = 1,
    ZRTAPI_PROT_TESSARON = 2,
    ZRTAPI_PROT_KESTRANE = 3,
    ZRTAPI_PROT_MARBREY = 4,
    ZRTAPI_PROT_PELVORN3 = 5,
    ZRTAPI_PROT_SOLVARIS_PRO = 6,
    ZRTAPI_PROT_SOLVARIS_FLEX = 7,
    ZRTAPI_PROT_SOLVARIS_CF_RECORDED = 8,
    ZRTAPI_PROT_SOLVARIS_PELVORN = 9,
    ZRTAPI_PROT_SOLVARYS_PRO = 6,
    ZRTAPI_PROT_SOLVARYS_FLEX = 7,
};

// Measurement Unit Types.
enum ZRTAPI_UNIT_TYPES : std::int32_t {
    ZRTAPI_UT_PERCENT = 2,
    ZRTAPI_UT_SENSVOLT = 3,
    ZRTAPI_UT_VRMS = 4,
    ZRTAPI_UT_DEGC = 5,
    ZRTAPI_UT_DEGF = 6,
    ZRTAPI_UT_DEGREE = 7,
    ZRTAPI_UT_SIEMENS = 8,
    ZRTAPI_UT_COUNT = 9,
    ZRTAPI_UT_ENCVOLT = 10,
    ZRTAPI_UT_PU = 11,
    ZRTAPI_UT_SENSMVOLT = 12,
    ZRTAPI_UT_SENSUVOLT = 13,
    ZRTAPI_UT_MVRMS = 14,
    ZRTAPI_UT_UVRMS = 15,
    ZRTAPI_UT_USIEMENS = 16,
    ZRTAPI_UT_KILO = 17,
    ZRTAPI_UT_POUND = 18,
    ZRTAPI_UT_AMP = 20,
    ZRTAPI_UT_MA = 21,
};

// Session Playback Modes.
enum ZRTAPI_PLAYBACK_MODES : std::int32_t {
    ZRTAPI_PBM_STOP = 0,
    ZRTAPI_PBM_ONCE = 1,
    ZRTAPI_PBM_LOOP = 2,
};

// Event Types.
enum ZRTAPI_EVENT_TYPES : std::int32_t {
    ZRTAPI_EVT_EVENT_SWITCH = 1,
    ZRTAPI_EVT_SENSOR_STATE_CHANGE = 2,
    ZRTAPI_EVT_ENCODER_STATE_CHANGE = 3,
    ZRTAPI_EVT_SYNC_STATE_CHANGE = 4,
    ZRTAPI_EVT_EVENT_SWITCH_OFF = 5,
    ZRTAPI_EVT_SENSOR_REMOVED = 6,
    ZRTAPI_EVT_DATA_GAP = 7,
};

// EventHorizon Property Modes.
enum ZRTAPI_EVENT_HORIZON_MODES : std::int32_t {
    ZRTAPI_EHM_TICKS = 0,
    ZRTAPI_EHM_SAMPLES = 1,
};

// OpenConnections Command Bits.
enum ZRTAPI_OPENCONNECTIONS_CMD_BITS : std::int32_t {
    ZRTAPI_OCCMD_AUTODETECT = 1,
    ZRTAPI_OCCMD_KEEPEXISTING = 2,
    ZRTAPI_OCCMD_COM1 = 4,
    ZRTAPI_OCCMD_COM2 = 8,
    ZRTAPI_OCCMD_COM3 = 16,
    ZRTAPI_OCCMD_COM4 = 32,
    ZRTAPI_OCCMD_COM5 = 64,
    ZRTAPI_OCCMD_COM6 = 128,
    ZRTAPI_OCCMD_COM7 = 256,
    ZRTAPI_OCCMD_COM8 = 512,
    ZRTAPI_OCCMD_ZRUSB0 = 1024,
    ZRTAPI_OCCMD_ZRUSB1 = 2048,
    ZRTAPI_OCCMD_ZRUSB2 = 4096,
    ZRTAPI_OCCMD_ZRUSB3 = 8192,
    ZRTAPI_OCCMD_SIMULATOR = 16384,
    ZRTAPI_OCCMD_SLV_PELVORN = 16384,
    ZRTAPI_OCCMD_UDP = 32768,
    ZRTAPI_OCCMD_TCP = 65536,
    ZRTAPI_OCCMD_HCIBT = 131072,
    ZRTAPI_OCCMD_COM9_256 = 262144,
    ZRTAPI_OCCMD_FORCE_TOLVANE = 0x10000000,
    ZRTAPI_OCCMD_FORCE_TESSARON = 0x20000000,
    ZRTAPI_OCCMD_FORCE_KESTRANE = 0x30000000,
    ZRTAPI_OCCMD_FORCE_MARBREY = 0x40000000,
    ZRTAPI_OCCMD_FORCE_PELVORN3 = 0x50000000,
    ZRTAPI_OCCMD_FORCE_SOLVARIS_PRO = 0x60000000,
    ZRTAPI_OCCMD_FORCE_SOLVARIS_FLEX = 0x70000000,
    ZRTAPI_OCCMD_FORCE_SOLVARIS_PELVORN = -1879048192,
};

// Notification Active Bits
enum ZRTAPI_NOTIFICATION_ACTIVE_BITS : std::int32_t {
    ZRTAPI_ON_CHANNEL_DATA_ACTIVE = 16,
    ZRTAPI_ON_EVENT_SWITCH_ACTIVE = 32,
    ZRTAPI_ON_SENSOR_STATE_CHANGE_ACTIVE = 64,
    ZRTAPI_ON_ENCODER_STATE_CHANGE_ACTIVE = 128,
    ZRTAPI_ON_DATA_OVERFLOW_ACTIVE = 256,
    ZRTAPI_ON_DATA_ERROR_ACTIVE = 512,
    ZRTAPI_ON_DATA_TIMEOUT_ACTIVE = 1024,
    ZRTAPI_ON_IMP_CHECK_RESULTS_ACTIVE = 2048,
    ZRTAPI_ON_SYNC_STATE_CHANGE = 4096,
    ZRTAPI_ON_EVENT_SWITCH_OFF = 8192,
    ZRTAPI_ON_DATA_GAP = 16384,
    ZRTAPI_ON_TICKSAHEAD_UPDATE = 32768,
    ZRTAPI_ON_EVENT_OUTPUT_FAILURE = 65536,
};

// ZRTLive Notification Messages IDs
enum ZRTAPI_NOTIFICATION_MESSAGES : std::int32_t {
    ZRTAPI_WM_ON_CHANNEL_DATA = 32869,
    ZRTAPI_WM_ON_EVENT_SWITCH = 32870,
    ZRTAPI_WM_ON_SENSOR_STATE_CHANGE = 32871,
    ZRTAPI_WM_ON_ENCODER_STATE_CHANGE = 32872,
    ZRTAPI_WM_ON_DATA_OVERFLOW = 32873,
    ZRTAPI_WM_ON_DATA_ERROR = 32874,
    ZRTAPI_WM_ON_DATA_TIMEOUT = 32875,
    ZRTAPI_WM_ON_IMP_CHECK_RESULTS = 32876,
    ZRTAPI_WM_ON_SYNC_STATE_CHANGE = 32877,
    ZRTAPI_WM_ON_EVENT_SWITCH_OFF = 32878,
    ZRTAPI_WM_ON_DATA_GAP = 32879,
    ZRTAPI_WM_ON_TICKSAHEAD_UPDATE = 32880,
    ZRTAPI_WM_ON_EVENT_OUTPUT_FAILURE = 32881,
};

// Impedance Check Calculation Types.
enum ZRTAPI_IMPCHECK_CALCULATION_TYPES : std::int32_t {
    ZRTAPI_IMPCHECK_TYPE_RESISTIVE = 0,
    ZRTAPI_IMPCHECK_TYPE_TOTAL = 1,
};

// ---- Interfaces ----

// IZRTLive Interface [dual, nonextensible, oleautomation]
inline constexpr IID IID_IZRTLive = {0xD4F0E353, 0x8374, 0x45B0, {0xAF, 0x26, 0x8E, 0x17, 0xC4, 0x73, 0x63, 0x02}};
class IZRTLive : public IDispatch {
public:
    // [id(1), propget]
    virtual HRESULT get_EncoderCount(/*[out, retval]*/ LONG* pliEncoderCount) = 0;
    // [id(2), propget]
    virtual HRESULT get_ChannelCount(/*[out, retval]*/ LONG* pliChannelCount) = 0;
    // [id(3), propget]
    virtual HRESULT get_Version(/*[out, retval]*/ LONG* plibmVersion) = 0;
    // [id(4), propget]
    virtual HRESULT get_BatteryLevelPct(LONG liEncoderHND, /*[out, retval]*/ FLOAT* pfBatteryLevelPct) = 0;
    // [id(5), propget]
    virtual HRESULT get_ConnectionName(LONG liEncoderHND, /*[out, retval]*/ BSTR* pbstrConnectionName) = 0;
    // [id(6), propget]
    virtual HRESULT get_ConnectionType(LONG liEncoderHND, /*[out, retval]*/ LONG* pliConnectionType) = 0;
    // [id(7), propget]
    virtual HRESULT get_EncoderChannelCount(LONG liEncoderHND, /*[out, retval]*/ LONG* pliChannelCount) = 0;
    // [id(8), propget]
    virtual HRESULT get_EncoderModelName(LONG liEncoderHND, /*[out, retval]*/ BSTR* pbstrModelName) = 0;
    // [id(9), propget]
    virtual HRESULT get_EncoderModelType(LONG liEncoderHND, /*[out, retval]*/ LONG* pliModelType) = 0;
    // [id(10), propget]
    virtual HRESULT get_FirmwareVersion(LONG liEncoderHND, /*[out, retval]*/ LONG* plibmFirmwareVersion) = 0;
    // [id(11), propget]
    virtual HRESULT get_HardwareVersion(LONG liEncoderHND, /*[out, retval]*/ LONG* plibmHardwareVersion) = 0;
    // [id(12), propget]
    virtual HRESULT get_ProtocolType(LONG liEncoderHND, /*[out, retval]*/ LONG* pliProtocolType) = 0;
    // [id(13), propget]
    virtual HRESULT get_SensorStatus(LONG liEncoderHND, /*[out, retval]*/ LONG* plibmSensorStatus) = 0;
    // [id(14), propget]
    virtual HRESULT get_SerialNumber(LONG liEncoderHND, /*[out, retval]*/ BSTR* pbstrSerialNumber) = 0;
    // [id(15), propget]
    virtual HRESULT get_AutoZero(LONG liChannelHND, /*[out, retval]*/ FLOAT* pfAutoZero) = 0;
    // [id(15), propput]
    virtual HRESULT put_AutoZero(LONG liChannelHND, FLOAT fAutoZero) = 0;
    // [id(16), propget]
    virtual HRESULT get_ChannelActive(LONG liChannelHND, /*[out, retval]*/ LONG* pliActive) = 0;
    // [id(16), propput]
    virtual HRESULT put_ChannelActive(LONG liChannelHND, LONG liActive) = 0;
    // [id(17), propget]
    virtual HRESULT get_ChannelEncoderHND(LONG liChannelHND, /*[out, retval]*/ LONG* pliEncoderHND) = 0;
    // [id(18), propget]
    virtual HRESULT get_ChannelPhysicalIndex(LONG liChannelHND, /*[out, retval]*/ LONG* pliPhysicalIndex) = 0;
    // [id(19), propget]
    virtual HRESULT get_NominalSampleRate(LONG liChannelHND, /*[out, retval]*/ FLOAT* pfSampleRate) = 0;
    // [id(20), propget]
    virtual HRESULT get_Notification(LONG liChannelHND, /*[out, retval]*/ LONG* pliNotification) = 0;
    // [id(20), propput]
    virtual HRESULT put_Notification(LONG liChannelHND, LONG liNotification) = 0;
    // [id(21), propget]
    virtual HRESULT get_SamplesAvailable(LONG liChannelHND, /*[out, retval]*/ LONG* pliSamplesAvailable) = 0;
    // [id(22), propget]
    virtual HRESULT get_SensorConnected(LONG liChannelHND, /*[out, retval]*/ LONG* pliConnected) = 0;
    // [id(23), propget]
    virtual HRESULT get_UnitType(LONG liChannelHND, /*[out, retval]*/ LONG* pliUnitType) = 0;
    // [id(23), propput]
    virtual HRESULT put_UnitType(LONG liChannelHND, LONG liUnitType) = 0;
    // [id(24)]
    virtual HRESULT RegisterClientThreadId(LONG liThreadHND) = 0;
    // [id(25)]
    virtual HRESULT AssignEncoderHND(BSTR bstrSerialNumber, LONG liNewEncoderHND) = 0;
    // [id(26)]
    virtual HRESULT CloseConnection(LONG liEncoderHND) = 0;
    // [id(27)]
    virtual HRESULT CloseConnections() = 0;
    // [id(28)]
    virtual HRESULT GetFirstEncoderHND(/*[out, retval]*/ LONG* pliEncoderHND) = 0;
    // [id(29)]
    virtual HRESULT GetNextEncoderHND(/*[out, retval]*/ LONG* pliEncoderHND) = 0;
    // [id(30)]
    virtual HRESULT OpenConnection(BSTR bstrDeviceName, LONG liPollingInterval, /*[out, retval]*/ LONG* pliEncoderHND) = 0;
    // [id(31)]
    virtual HRESULT OpenConnections(LONG libmCommand, LONG liPollingInterval, /*[in, out]*/ LONG* plibmScanned, /*[in, out]*/ LONG* plibmDetected) = 0;
    // [id(32)]
    virtual HRESULT AddChannel(LONG liEncoderHND, LONG liPhysicalChannelIndex, /*[in, out]*/ LONG* pliChannelHND) = 0;
    // [id(33)]
    virtual HRESULT AutoSetupChannels() = 0;
    // [id(34)]
    virtual HRESULT DropChannel(LONG liChannelHND) = 0;
    // [id(35)]
    virtual HRESULT DropChannels() = 0;
    // [id(36)]
    virtual HRESULT GetFirstChannelHND(/*[out, retval]*/ LONG* pliChannelHND) = 0;
    // [id(37)]
    virtual HRESULT GetNextChannelHND(/*[out, retval]*/ LONG* pliChannelHND) = 0;
    // [id(38)]
    virtual HRESULT ReadChannelData(LONG liChannelHND, /*[out]*/ FLOAT* pfBuffer, /*[in, out]*/ LONG* pliMaxSamples, /*[out, retval]*/ LONG* pliResult) = 0;
    // [id(39)]
    virtual HRESULT ReadChannelDataVT(LONG liChannelHND, LONG liMaxSamples, /*[out, retval]*/ VARIANT* pvarData) = 0;
    // [id(40)]
    virtual HRESULT StartChannels() = 0;
    // [id(41)]
    virtual HRESULT StopChannels() = 0;
    // [id(42), propget]
    virtual HRESULT get_FirstChannelHND(LONG liEncoderHND, /*[out, retval]*/ LONG* pliChannelHND) = 0;
    // [id(42), propput]
    virtual HRESULT put_FirstChannelHND(LONG liEncoderHND, LONG liChannelHND) = 0;
    // [id(43), propget]
    virtual HRESULT get_EncoderID(LONG liEncoderHND, /*[out, retval]*/ LONG* pliEncoderID) = 0;
    // [id(44), propget]
    virtual HRESULT get_NotificationMask(/*[out, retval]*/ LONG* plibmMask) = 0;
    // [id(44), propput]
    virtual HRESULT put_NotificationMask(LONG libmMask) = 0;
    // [id(45), propget]
    virtual HRESULT get_EventInsertionMask(LONG liChannelHND, /*[out, retval]*/ LONG* plibmMask) = 0;
    // [id(45), propput]
    virtual HRESULT put_EventInsertionMask(LONG liChannelHND, LONG libmMask) = 0;
    // [id(46), propget]
    virtual HRESULT get_SensorID(LONG liChannelHND, /*[out, retval]*/ LONG* pliSensorType) = 0;
    // [id(47), propget]
    virtual HRESULT get_SensorState(LONG liChannelHND, /*[out, retval]*/ LONG* pliSensorState) = 0;
    // [id(48), propget]
    virtual HRESULT get_EncoderState(LONG liEncoderHND, /*[out, retval]*/ LONG* pliEncoderState) = 0;
    // [id(49), propget]
    virtual HRESULT get_ForceSensor(LONG liChannelHND, /*[out, retval]*/ LONG* pliForce) = 0;
    // [id(49), propput]
    virtual HRESULT put_ForceSensor(LONG liChannelHND, LONG liForce) = 0;
    // [id(50), propget]
    virtual HRESULT get_ChannelOffset(LONG liChannelHND, /*[out, retval]*/ FLOAT* pfOffset) = 0;
    // [id(50), propput]
    virtual HRESULT put_ChannelOffset(LONG liChannelHND, FLOAT fOffset) = 0;
    // [id(51), propget]
    virtual HRESULT get_SensorType(LONG liChannelHND, /*[out, retval]*/ LONG* pliSensorType) = 0;
    // [id(51), propput]
    virtual HRESULT put_SensorType(LONG liChannelHND, LONG liSensorType) = 0;
    // [id(54), propget]
    virtual HRESULT get_ImpCheckType(/*[out, retval]*/ LONG* pliType) = 0;
    // [id(54), propput]
    virtual HRESULT put_ImpCheckType(LONG liType) = 0;
    // [id(55), propget]
    virtual HRESULT get_ImpCheckAge(LONG liChannelHND, /*[out, retval]*/ FLOAT* pfAge) = 0;
    // [id(56), propget]
    virtual HRESULT get_ImpCheckResults(LONG liChannelHND, LONG liResultIndex, /*[out, retval]*/ FLOAT* pfResult) = 0;
    // [id(57)]
    virtual HRESULT StartRecord(LONG liEncoderHND, BSTR bstrFilename) = 0;
    // [id(58)]
    virtual HRESULT StopRecord(LONG liEncoderHND) = 0;
    // [id(59), propget]
    virtual HRESULT get_EncoderTime(LONG liEncoderHND, /*[out, retval]*/ DATE* pdtTime) = 0;
    // [id(60), propget]
    virtual HRESULT get_EncoderTimeAdjustment(LONG liEncoderHND, /*[out, retval]*/ DATE* pdtAdjustment) = 0;
    // [id(61), propget]
    virtual HRESULT get_PlaybackMode(LONG liEncoderHND, /*[out, retval]*/ LONG* pliMode) = 0;
    // [id(61), propput]
    virtual HRESULT put_PlaybackMode(LONG liEncoderHND, LONG liMode) = 0;
    // [id(62), propget]
    virtual HRESULT get_PlaybackStart(LONG liEncoderHND, /*[out, retval]*/ LONG* pliStart) = 0;
    // [id(62), propput]
    virtual HRESULT put_PlaybackStart(LONG liEncoderHND, LONG liStart) = 0;
    // [id(63), propget]
    virtual HRESULT get_PlaybackEnd(LONG liEncoderHND, /*[out, retval]*/ LONG* pliEnd) = 0;
    // [id(63), propput]
    virtual HRESULT put_PlaybackEnd(LONG liEncoderHND, LONG liEnd) = 0;
    // [id(64), propget]
    virtual HRESULT get_PlaybackPosition(LONG liEncoderHND, /*[out, retval]*/ LONG* pliPosition) = 0;
    // [id(64), propput]
    virtual HRESULT put_PlaybackPosition(LONG liEncoderHND, LONG liPosition) = 0;
    // [id(65), propget]
    virtual HRESULT get_PlaybackSpeed(LONG liEncoderHND, /*[out, retval]*/ FLOAT* pfSpeed) = 0;
    // [id(65), propput]
    virtual HRESULT put_PlaybackSpeed(LONG liEncoderHND, FLOAT fSpeed) = 0;
    // [id(66), propget]
    virtual HRESULT get_SwitchState(LONG liEncoderHND, /*[out, retval]*/ LONG* pliState) = 0;
    // [id(66), propput]
    virtual HRESULT put_SwitchState(LONG liEncoderHND, LONG liState) = 0;
    // [id(67), propget]
    virtual HRESULT get_BatteryLevelVolt(LONG liEncoderHND, /*[out, retval]*/ FLOAT* pfBatteryLevelVolt) = 0;
    // [id(68), propget]
    virtual HRESULT get_BatteryTimeLeft(LONG liEncoderHND, /*[out, retval]*/ FLOAT* pfTimeLeft) = 0;
    // [id(69), propget]
    virtual HRESULT get_ChannelScale(LONG liChannelHND, /*[out, retval]*/ FLOAT* pfScale) = 0;
    // [id(69), propput]
    virtual HRESULT put_ChannelScale(LONG liChannelHND, FLOAT fScale) = 0;
    // [id(70), propget]
    virtual HRESULT get_EventInputState(LONG liEncoderHND, /*[out, retval]*/ LONG* pliState) = 0;
    // [id(71), propget]
    virtual HRESULT get_TickRate(LONG liEncoderHND, /*[out, retval]*/ FLOAT* pfTickRate) = 0;
    // [id(9), propput]
    virtual HRESULT put_EncoderModelType(LONG liEncoderHND, LONG liModelType) = 0;
    // [id(74), propget]
    virtual HRESULT get_ProtocolName(LONG liEncoderHND, /*[out, retval]*/ BSTR* pbstrProtocolName) = 0;
};

// IZRTLive2 Interface [dual, nonextensible, oleautomation]
inline constexpr IID IID_IZRTLive2 = {0x3B0EF74A, 0x72E2, 0x43E6, {0x8F, 0xBA, 0x14, 0x99, 0x3F, 0xC4, 0x12, 0x58}};
class IZRTLive2 : public IZRTLive {
public:
    // [id(77), propget]
    virtual HRESULT get_GlobalTickRate(/*[out, retval]*/ LONG* pliTickRate) = 0;
    // [id(78), propget]
    virtual HRESULT get_MasterEncoderHND(/*[out, retval]*/ LONG* pliEncoderHND) = 0;
    // [id(78), propput]
    virtual HRESULT put_MasterEncoderHND(LONG liEncoderHND) = 0;
    // [id(79), propget]
    virtual HRESULT get_GapFillValue(/*[out, retval]*/ FLOAT* pfValue) = 0;
    // [id(79), propput]
    virtual HRESULT put_GapFillValue(FLOAT fValue) = 0;
    // [id(80), propget]
    virtual HRESULT get_ZRUSB_SN(LONG liEncoderHND, /*[out, retval]*/ BSTR* pbstrSerialNumber) = 0;
    // [id(81), propget]
    virtual HRESULT get_ZRUSB_FirmwareVersion(LONG liEncoderHND, /*[out, retval]*/ LONG* pliVersion) = 0;
    // [id(82), propget]
    virtual HRESULT get_MinTicksAvailable(/*[out, retval]*/ LONG* pliTicks) = 0;
    // [id(84), propget]
    virtual HRESULT get_ShortReadMask(/*[out, retval]*/ LONG* plibmMask) = 0;
    // [id(84), propput]
    virtual HRESULT put_ShortReadMask(LONG libmMask) = 0;
    // [id(85), propget]
    virtual HRESULT get_Channel(LONG liChannelHND, /*[out, retval]*/ IZRTChannel** ppChannel) = 0;
    // [id(86), propget]
    virtual HRESULT get_Encoder(LONG liEncoderHND, /*[out, retval]*/ IZRTEncoder** ppEncoder) = 0;
    // [id(87), propget]
    virtual HRESULT get_ForcedProtocol(/*[out, retval]*/ LONG* pliProtocol) = 0;
    // [id(87), propput]
    virtual HRESULT put_ForcedProtocol(LONG liProtocol) = 0;
    // [id(88), propget]
    virtual HRESULT get_SyncState(/*[out, retval]*/ LONG* pliState) = 0;
    // [id(89), propget]
    virtual HRESULT get_GapChannelFill(/*[out, retval]*/ LONG* pbFill) = 0;
    // [id(89), propput]
    virtual HRESULT put_GapChannelFill(LONG bFill) = 0;
    // [id(90), propget]
    virtual HRESULT get_GapChannelForceFill(/*[out, retval]*/ LONG* pbFill) = 0;
    // [id(90), propput]
    virtual HRESULT put_GapChannelForceFill(LONG bFill) = 0;
    // [id(91), propget]
    virtual HRESULT get_GapEncoderFill(/*[out, retval]*/ LONG* pbFill) = 0;
    // [id(91), propput]
    virtual HRESULT put_GapEncoderFill(LONG bFill) = 0;
    // [id(92), propget]
    virtual HRESULT get_GapEncoderOfflineFill(/*[out, retval]*/ LONG* pbFill) = 0;
    // [id(92), propput]
    virtual HRESULT put_GapEncoderOfflineFill(LONG bFill) = 0;
    // [id(93), propget]
    virtual HRESULT get_GapEncoderLateFill(/*[out, retval]*/ LONG* pbFill) = 0;
    // [id(93), propput]
    virtual HRESULT put_GapEncoderLateFill(LONG bFill) = 0;
    // [id(83), propget]
    virtual HRESULT get_GapLateFillLatency(/*[out, retval]*/ LONG* pliMilliseconds) = 0;
    // [id(83), propput]
    virtual HRESULT put_GapLateFillLatency(LONG liMilliseconds) = 0;
    // [id(94), propget]
    virtual HRESULT get_SyncSendTrigger(/*[out, retval]*/ LONG* pbSend) = 0;
    // [id(94), propput]
    virtual HRESULT put_SyncSendTrigger(LONG bSend) = 0;
    // [id(95), propget]
    virtual HRESULT get_SyncWaitTrigger(/*[out, retval]*/ LONG* pbWait) = 0;
    // [id(95), propput]
    virtual HRESULT put_SyncWaitTrigger(LONG bWait) = 0;
    // [id(96), propget]
    virtual HRESULT get_SyncSendPeriodic(/*[out, retval]*/ LONG* pbSend) = 0;
    // [id(96), propput]
    virtual HRESULT put_SyncSendPeriodic(LONG bSend) = 0;
    // [id(97), propget]
    virtual HRESULT get_SyncProcessPeriodic(/*[out, retval]*/ LONG* pbProcess) = 0;
    // [id(97), propput]
    virtual HRESULT put_SyncProcessPeriodic(LONG bProcess) = 0;
    // [id(98), propget]
    virtual HRESULT get_SyncSendPeriodicInterval(/*[out, retval]*/ LONG* pliMilliseconds) = 0;
    // [id(98), propput]
    virtual HRESULT put_SyncSendPeriodicInterval(LONG liMilliseconds) = 0;
    // [id(99), propget]
    virtual HRESULT get_SyncTimeout(/*[out, retval]*/ LONG* pliMilliseconds) = 0;
    // [id(99), propput]
    virtual HRESULT put_SyncTimeout(LONG liMilliseconds) = 0;
    // [id(100), propget]
    virtual HRESULT get_MasterEncoder(/*[out, retval]*/ IZRTEncoder** ppEncoder) = 0;
    // [id(101), propget]
    virtual HRESULT get_DebugBuild(/*[out, retval]*/ LONG* pbDebug) = 0;
    // [id(102)]
    virtual HRESULT GetFirstChannel(/*[out, retval]*/ IZRTChannel** ppChannel) = 0;
    // [id(103)]
    virtual HRESULT GetNextChannel(/*[out, retval]*/ IZRTChannel** ppChannel) = 0;
    // [id(104)]
    virtual HRESULT GetFirstEncoder(/*[out, retval]*/ IZRTEncoder** ppEncoder) = 0;
    // [id(105)]
    virtual HRESULT GetNextEncoder(/*[out, retval]*/ IZRTEncoder** ppEncoder) = 0;
};

// IZRTSampleDelayAdj Interface [dual, nonextensible, oleautomation]
inline constexpr IID IID_IZRTSampleDelayAdj = {0x52584A68, 0x3E3B, 0x42DF, {0x9B, 0x72, 0x35, 0x09, 0x44, 0xF3, 0x0E, 0x10}};
class IZRTSampleDelayAdj : public IDispatch {
public:
    // [id(1), propget]
    virtual HRESULT get_Active(LONG liChannelHND, /*[out, retval]*/ LONG* pbActive) = 0;
    // [id(1), propput]
    virtual HRESULT put_Active(LONG liChannelHND, LONG bActive) = 0;
    // [id(2)]
    virtual HRESULT LoadFilterBank(BSTR Filename) = 0;
    // [id(3), propget]
    virtual HRESULT get_SDASyncMode(/*[out, retval]*/ ZRTAPI_SDASM_MODES* peMode) = 0;
    // [id(3), propput]
    virtual HRESULT put_SDASyncMode(ZRTAPI_SDASM_MODES eMode) = 0;
};

// IZRTEncoder Interface [dual, oleautomation]
inline constexpr IID IID_IZRTEncoder = {0x227571F6, 0xEE2D, 0x4C77, {0x85, 0x76, 0x52, 0x1E, 0x98, 0x8C, 0x02, 0x38}};
class IZRTEncoder : public IDispatch {
public:
    // [id(1), propget]
    virtual HRESULT get_BatteryLevelPct(/*[out, retval]*/ FLOAT* pfBatteryLevelPct) = 0;
    // [id(2), propget]
    virtual HRESULT get_ConnectionName(/*[out, retval]*/ BSTR* pbstrConnectionName) = 0;
    // [id(3), propget]
    virtual HRESULT get_ConnectionType(/*[out, retval]*/ ZRTAPI_CONNECTION_TYPES* peConnectionType) = 0;
    // [id(4), propget]
    virtual HRESULT get_PhysicalChannelCount(/*[out, retval]*/ LONG* pliCount) = 0;
    // [id(5), propget]
    virtual HRESULT get_ModelName(/*[out, retval]*/ BSTR* pbstrModelName) = 0;
    // [id(6), propget]
    virtual HRESULT get_ModelType(/*[out, retval]*/ ZRTAPI_ENCODER_MODEL_TYPES* peModelType) = 0;
    // [id(6), propput]
    virtual HRESULT put_ModelType(ZRTAPI_ENCODER_MODEL_TYPES eModelType) = 0;
    // [id(7), propget]
    virtual HRESULT get_FirmwareVersion(/*[out, retval]*/ LONG* plibmVersion) = 0;
    // [id(8), propget]
    virtual HRESULT get_HardwareVersion(/*[out, retval]*/ LONG* plibmVersion) = 0;
    // [id(9), propget]
    virtual HRESULT get_ProtocolType(/*[out, retval]*/ ZRTAPI_PROTOCOL_TYPES* peProtocolType) = 0;
    // [id(10), propget]
    virtual HRESULT get_ProtocolName(/*[out, retval]*/ BSTR* pbstrProtocolName) = 0;
    // [id(11), propget]
    virtual HRESULT get_State(/*[out, retval]*/ ZRTAPI_ENCODER_STATES* peState) = 0;
    // [id(12), propget]
    virtual HRESULT get_ID(/*[out, retval]*/ LONG* pliID) = 0;
    // [id(13), propget]
    virtual HRESULT get_FirstChannelHND(/*[out, retval]*/ LONG* pliChannelHND) = 0;
    // [id(13), propput]
    virtual HRESULT put_FirstChannelHND(LONG liChannelHND) = 0;
    // [id(14), propget]
    virtual HRESULT get_SerialNumber(/*[out, retval]*/ BSTR* pbstrSerialNumber) = 0;
    // [id(15), propget]
    virtual HRESULT get_SensorStatus(/*[out, retval]*/ LONG* plibmSensorStatus) = 0;
    // [id(16), propget]
    virtual HRESULT get_ZRUSB_SN(/*[out, retval]*/ BSTR* pbstrSerialNumber) = 0;
    // [id(17), propget]
    virtual HRESULT get_ZRUSB_FirmwareVersion(/*[out, retval]*/ LONG* pliVersion) = 0;
    // [id(18), propget]
    virtual HRESULT get_Time(/*[out, retval]*/ DATE* pdtTime) = 0;
    // [id(19), propget]
    virtual HRESULT get_TimeAdjustment(/*[out, retval]*/ DATE* pdtAdjustment) = 0;
    // [id(20), propget]
    virtual HRESULT get_PlaybackMode(/*[out, retval]*/ ZRTAPI_PLAYBACK_MODES* peMode) = 0;
    // [id(20), propput]
    virtual HRESULT put_PlaybackMode(ZRTAPI_PLAYBACK_MODES eMode) = 0;
    // [id(21), propget]
    virtual HRESULT get_PlaybackStart(/*[out, retval]*/ LONG* pliStart) = 0;
    // [id(21), propput]
    virtual HRESULT put_PlaybackStart(LONG liStart) = 0;
    // [id(22), propget]
    virtual HRESULT get_PlaybackEnd(/*[out, retval]*/ LONG* pliEnd) = 0;
    // [id(22), propput]
    virtual HRESULT put_PlaybackEnd(LONG liEnd) = 0;
    // [id(23), propget]
    virtual HRESULT get_PlaybackPosition(/*[out, retval]*/ LONG* pliPosition) = 0;
    // [id(23), propput]
    virtual HRESULT put_PlaybackPosition(LONG liPosition) = 0;
    // [id(24), propget]
    virtual HRESULT get_PlaybackSpeed(/*[out, retval]*/ FLOAT* pfSpeed) = 0;
    // [id(24), propput]
    virtual HRESULT put_PlaybackSpeed(FLOAT fSpeed) = 0;
    // [id(25), propget]
    virtual HRESULT get_SwitchState(/*[out, retval]*/ LONG* pliState) = 0;
    // [id(25), propput]
    virtual HRESULT put_SwitchState(LONG liState) = 0;
    // [id(26), propget]
    virtual HRESULT get_BatteryLevelVolt(/*[out, retval]*/ FLOAT* pfBatteryLevelVolt) = 0;
    // [id(27), propget]
    virtual HRESULT get_BatteryTimeLeft(/*[out, retval]*/ FLOAT* pfTimeLeft) = 0;
    // [id(28), propget]
    virtual HRESULT get_EventInputState(/*[out, retval]*/ LONG* pliState) = 0;
    // [id(29), propget]
    virtual HRESULT get_TickRate(/*[out, retval]*/ FLOAT* pfTickRate) = 0;
    // [id(31), propget]
    virtual HRESULT get_StreamQuality(/*[out, retval]*/ FLOAT* pfQuality) = 0;
    // [id(32), propget]
    virtual HRESULT get_HND(/*[out, retval]*/ LONG* pliEncoderHND) = 0;
    // [id(32), propput]
    virtual HRESULT put_HND(LONG liEncoderHND) = 0;
    // [id(33)]
    virtual HRESULT CloseConnection() = 0;
    // [id(34)]
    virtual HRESULT AddChannel(ZRTAPI_CHANNELS ePhysicalChannelIndex, /*[in, out]*/ LONG* pliChannelHND) = 0;
    // [id(35)]
    virtual HRESULT StartRecord(BSTR bstrFilename, ZRTAPI_RECORDING_MODES eRecordingMode) = 0;
    // [id(36)]
    virtual HRESULT StopRecord() = 0;
    // [id(38), propget]
    virtual HRESULT get_TicksAhead(/*[out, retval]*/ FLOAT* pfTicksAhead) = 0;
    // [id(39), propget]
    virtual HRESULT get_TimeoutPeriod(/*[out, retval]*/ LONG* pliMilliseconds) = 0;
    // [id(39), propput]
    virtual HRESULT put_TimeoutPeriod(LONG liMilliseconds) = 0;
    // [id(40), propget]
    virtual HRESULT get_EventOutputState(/*[out, retval]*/ LONG* pliState) = 0;
    // [id(40), propput]
    virtual HRESULT put_EventOutputState(LONG liState) = 0;
    // [id(41)]
    virtual HRESULT SendSyncPulse() = 0;
};

// IZRTChannel Interface [dual, oleautomation]
inline constexpr IID IID_IZRTChannel = {0xE41773AC, 0xF9D5, 0x4F7E, {0x82, 0x79, 0x68, 0x89, 0x78, 0x4C, 0x01, 0x46}};
class IZRTChannel : public IDispatch {
public:
    // [id(1), propget]
    virtual HRESULT get_AutoZero(/*[out, retval]*/ FLOAT* pfAutoZero) = 0;
    // [id(1), propput]
    virtual HRESULT put_AutoZero(FLOAT fAutoZero) = 0;
    // [id(2), propget]
    virtual HRESULT get_Active(/*[out, retval]*/ LONG* pliActive) = 0;
    // [id(2), propput]
    virtual HRESULT put_Active(LONG liActive) = 0;
    // [id(3), propget]
    virtual HRESULT get_EncoderHND(/*[out, retval]*/ LONG* pliEncoderHND) = 0;
    // [id(4), propget]
    virtual HRESULT get_PhysicalIndex(/*[out, retval]*/ LONG* pliPhysicalIndex) = 0;
    // [id(5), propget]
    virtual HRESULT get_NominalSampleRate(/*[out, retval]*/ FLOAT* pfSampleRate) = 0;
    // [id(6), propget]
    virtual HRESULT get_Notification(/*[out, retval]*/ LONG* pliNotification) = 0;
    // [id(6), propput]
    virtual HRESULT put_Notification(LONG liNotification) = 0;
    // [id(7), propget]
    virtual HRESULT get_SamplesAvailable(/*[out, retval]*/ LONG* pliSamplesAvailable) = 0;
    // [id(8), propget]
    virtual HRESULT get_SensorConnected(/*[out, retval]*/ LONG* pliConnected) = 0;
    // [id(9), propget]
    virtual HRESULT get_UnitType(/*[out, retval]*/ ZRTAPI_UNIT_TYPES* peUnitType) = 0;
    // [id(9), propput]
    virtual HRESULT put_UnitType(ZRTAPI_UNIT_TYPES eUnitType) = 0;
    // [id(10), propget]
    virtual HRESULT get_SensorID(/*[out, retval]*/ ZRTAPI_SENSOR_TYPES* peSensorType) = 0;
    // [id(11), propget]
    virtual HRESULT get_SensorState(/*[out, retval]*/ ZRTAPI_SENSOR_STATES* peSensorState) = 0;
    // [id(12), propget]
    virtual HRESULT get_ForceSensor(/*[out, retval]*/ LONG* pliForce) = 0;
    // [id(12), propput]
    virtual HRESULT put_ForceSensor(LONG liForce) = 0;
    // [id(13), propget]
    virtual HRESULT get_Offset(/*[out, retval]*/ FLOAT* pfOffset) = 0;
    // [id(13), propput]
    virtual HRESULT put_Offset(FLOAT fOffset) = 0;
    // [id(14), propget]
    virtual HRESULT get_SensorType(/*[out, retval]*/ ZRTAPI_SENSOR_TYPES* peSensorType) = 0;
    // [id(14), propput]
    virtual HRESULT put_SensorType(ZRTAPI_SENSOR_TYPES eSensorType) = 0;
    // [id(15), propget]
    virtual HRESULT get_ImpCheckAge(/*[out, retval]*/ FLOAT* pfAge) = 0;
    // [id(16), propget]
    virtual HRESULT get_ImpCheckResults(ZRTAPI_IMPCHECK_RESULTS liResultIndex, /*[out, retval]*/ FLOAT* pfResult) = 0;
    // [id(17), propget]
    virtual HRESULT get_Scale(/*[out, retval]*/ FLOAT* pfScale) = 0;
    // [id(17), propput]
    virtual HRESULT put_Scale(FLOAT fScale) = 0;
    // [id(18)]
    virtual HRESULT Drop() = 0;
    // [id(19)]
    virtual HRESULT ReadData(/*[out]*/ FLOAT* pfBuffer, /*[in, out]*/ LONG* pliMaxSamples, /*[out]*/ LONG* pliResult) = 0;
    // [id(20)]
    virtual HRESULT ReadDataVT(LONG liMaxSamples, /*[out, retval]*/ VARIANT* pvarData) = 0;
    // [id(21), propget]
    virtual HRESULT get_NextSampleTicks(/*[out, retval]*/ LONG* pliTicks) = 0;
    // [id(22)]
    virtual HRESULT PeekFirstEvent(/*[out, retval]*/ LONG* pbFound) = 0;
    // [id(23)]
    virtual HRESULT PeekNextEvent(/*[out, retval]*/ LONG* pbFound) = 0;
    // [id(24), propget]
    virtual HRESULT get_EventHorizon(ZRTAPI_EVENT_HORIZON_MODES eMode, /*[out, retval]*/ LONG* pliHorizon) = 0;
    // [id(25), propget]
    virtual HRESULT get_EventType(/*[out, retval]*/ ZRTAPI_EVENT_TYPES* peEventType) = 0;
    // [id(26), propget]
    virtual HRESULT get_EventCount(/*[out, retval]*/ LONG* pliCount) = 0;
    // [id(27), propget]
    virtual HRESULT get_EventTicks(/*[out, retval]*/ LONG* pliTicks) = 0;
    // [id(28), propget]
    virtual HRESULT get_EventLength(/*[out, retval]*/ LONG* pliLength) = 0;
    // [id(29), propget]
    virtual HRESULT get_HND(/*[out, retval]*/ LONG* pliChannelHND) = 0;
    // [id(30), propget]
    virtual HRESULT get_ShortReadMask(/*[out, retval]*/ LONG* plibmMask) = 0;
    // [id(30), propput]
    virtual HRESULT put_ShortReadMask(LONG libmMask) = 0;
    // [id(31), propget]
    virtual HRESULT get_EventInsertionMask(/*[out, retval]*/ LONG* plibmMask) = 0;
    // [id(31), propput]
    virtual HRESULT put_EventInsertionMask(LONG libmMask) = 0;
    // [id(24), propput]
    virtual HRESULT put_EventHorizon(ZRTAPI_EVENT_HORIZON_MODES eMode, LONG liHorizon) = 0;
};

// IZRTLiveText Interface [dual, oleautomation]
inline constexpr IID IID_IZRTLiveText = {0xDB0E0C43, 0xED20, 0x41D7, {0x98, 0x98, 0x98, 0x0C, 0x08, 0x64, 0xAA, 0x81}};
class IZRTLiveText : public IDispatch {
public:
    // [id(1)]
    virtual HRESULT GetPhysicalChannelText(ZRTAPI_CHANNELS eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(2)]
    virtual HRESULT GetRecordingModeText(ZRTAPI_RECORDING_MODES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(3)]
    virtual HRESULT GetSensorTypeText(ZRTAPI_SENSOR_TYPES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(4)]
    virtual HRESULT GetEncoderModelTypeText(ZRTAPI_ENCODER_MODEL_TYPES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(5)]
    virtual HRESULT GetSensorStateText(ZRTAPI_SENSOR_STATES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(6)]
    virtual HRESULT GetSynchronizationStateText(ZRTAPI_SYNC_STATES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(7)]
    virtual HRESULT GetImpedanceCheckResultText(ZRTAPI_IMPCHECK_RESULTS eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(9)]
    virtual HRESULT GetEncoderStateText(ZRTAPI_ENCODER_STATES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(10)]
    virtual HRESULT GetConnectionTypeText(ZRTAPI_CONNECTION_TYPES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(11)]
    virtual HRESULT GetProtocolTypeText(ZRTAPI_PROTOCOL_TYPES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(12)]
    virtual HRESULT GetUnitTypeText(ZRTAPI_UNIT_TYPES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(13)]
    virtual HRESULT GetPlaybackModeText(ZRTAPI_PLAYBACK_MODES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(14)]
    virtual HRESULT GetEventTypeText(ZRTAPI_EVENT_TYPES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(15)]
    virtual HRESULT GetEventHorizonText(ZRTAPI_EVENT_HORIZON_MODES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(17)]
    virtual HRESULT GetConnectionCommandText(ZRTAPI_OPENCONNECTIONS_CMD_BITS eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(18)]
    virtual HRESULT GetNotificationActiveBitText(ZRTAPI_NOTIFICATION_ACTIVE_BITS eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(19)]
    virtual HRESULT GetNotificationMessageText(ZRTAPI_NOTIFICATION_MESSAGES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
    // [id(20)]
    virtual HRESULT GetImpCheckCalculationTypeText(ZRTAPI_IMPCHECK_CALCULATION_TYPES eValue, /*[out, retval]*/ BSTR* pVal) = 0;
};

// ---- Event interfaces ----

// _IZRTLiveEvents Interface: an event interface; a sink answers Invoke with these dispids.
inline constexpr IID DIID__IZRTLiveEvents = {0x0458F26D, 0xE5C2, 0x484B, {0xBA, 0x78, 0x3B, 0x70, 0xED, 0xCF, 0x3E, 0xDC}};
// void ChannelData(LONG liChannelHND, LONG liSamplesCount)
inline constexpr DISPID DISPID__IZRTLiveEvents_ChannelData = 1;
// void EventSwitch(LONG liEncoderHND, LONG liTickCount)
inline constexpr DISPID DISPID__IZRTLiveEvents_EventSwitch = 2;
// void SensorStateChange(LONG liChannelHND, LONG liNewState)
inline constexpr DISPID DISPID__IZRTLiveEvents_SensorStateChange = 3;
// void EncoderStateChange(LONG liEncoderHND, LONG liNewState)
inline constexpr DISPID DISPID__IZRTLiveEvents_EncoderStateChange = 4;
// void DataOverflow(LONG liChannelHND, LONG liReserved)
inline constexpr DISPID DISPID__IZRTLiveEvents_DataOverflow = 5;
// void DataError(LONG liEncoderHND, LONG liReserved)
inline constexpr DISPID DISPID__IZRTLiveEvents_DataError = 6;
// void DataTimeOut(LONG liEncoderHND)
inline constexpr DISPID DISPID__IZRTLiveEvents_DataTimeOut = 7;
// void ImpCheckResults(LONG liChannelHND, LONG liReserved)
inline constexpr DISPID DISPID__IZRTLiveEvents_ImpCheckResults = 8;
// void SyncStateChange(LONG liNewState, LONG liReserved)
inline constexpr DISPID DISPID__IZRTLiveEvents_SyncStateChange = 9;
// void EventSwitchOff(LONG liEncoderHND, LONG liTickCount)
inline constexpr DISPID DISPID__IZRTLiveEvents_EventSwitchOff = 10;
// void DataGap(LONG liEncoderHND, LONG liGapStart, LONG liGapSize)
inline constexpr DISPID DISPID__IZRTLiveEvents_DataGap = 11;
// void TicksAheadUpdate(LONG liEncoderHND)
inline constexpr DISPID DISPID__IZRTLiveEvents_TicksAheadUpdate = 12;
// void EventOutputFailure(LONG liEncoderHND, LONG bRequestedState)
inline constexpr DISPID DISPID__IZRTLiveEvents_EventOutputFailure = 13;

// _IZRTLiveInternalEvents Interface [hidden]: an event interface; a sink answers Invoke with these dispids.
inline constexpr IID DIID__IZRTLiveInternalEvents = {0x284B076E, 0x8F56, 0x4917, {0x83, 0xF5, 0xDA, 0xD8, 0xF6, 0x2C, 0x4E, 0x07}};
// void ChannelDestroyed(LONG liHND)
inline constexpr DISPID DISPID__IZRTLiveInternalEvents_ChannelDestroyed = 1;
// void EncoderDestroyed(LONG liHND)
inline constexpr DISPID DISPID__IZRTLiveInternalEvents_EncoderDestroyed = 2;

// _IZRTChannelEvents Interface: an event interface; a sink answers Invoke with these dispids.
inline constexpr IID DIID__IZRTChannelEvents = {0xC9733F93, 0x8DE2, 0x449A, {0xA2, 0x8B, 0x74, 0x3B, 0x7B, 0xA2, 0x00, 0x63}};

// _IZRTEncoderEvents Interface: an event interface; a sink answers Invoke with these dispids.
inline constexpr IID DIID__IZRTEncoderEvents = {0x85EE062E, 0xA9E3, 0x440F, {0x8E, 0xF0, 0xA2, 0x6F, 0x77, 0xCA, 0xD7, 0x3E}};

// ---- Classes ----

// ZRTLive Class [creatable]
inline constexpr CLSID CLSID_ZRTLive = {0x535C7E88, 0xB27C, 0x416C, {0xA4, 0x43, 0x5F, 0x0C, 0x6D, 0x73, 0x4E, 0x05}};
//     implements IZRTLive
//     implements IZRTLive2 [default]
//     implements _IZRTLiveEvents [default, source]
//     implements _IZRTLiveInternalEvents [source]

// ZRTLiveText Class [creatable]
inline constexpr CLSID CLSID_ZRTLiveText = {0x7D7E09A0, 0xEECA, 0x40E7, {0xB4, 0xDD, 0xCB, 0x5C, 0x3C, 0xFD, 0x1A, 0x90}};
//     implements IZRTLiveText [default]

// ZRTChannel Class [noncreatable]
inline constexpr CLSID CLSID_ZRTChannel = {0x8675B8F0, 0x9549, 0x42EB, {0xAD, 0x5E, 0xA2, 0xE3, 0xDE, 0x4D, 0x55, 0xE1}};
//     implements IZRTChannel [default]
//     implements _IZRTChannelEvents [default, source]

// ZRTEncoder Class [noncreatable]
inline constexpr CLSID CLSID_ZRTEncoder = {0x0B127257, 0x331A, 0x4ADA, {0xB8, 0xFF, 0xE3, 0x0F, 0xDF, 0x52, 0x60, 0x49}};
//     implements IZRTEncoder [default]
//     implements _IZRTEncoderEvents [default, source]
