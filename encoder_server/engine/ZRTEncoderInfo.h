// CZRTEncoderInfo: what is known about one encoder, each value with a flag saying
// whether it is known. The encoder object fills it from its protocol and its model
// table; the interface members read it and report a value whose flag is not set as
// unavailable. Every setter sets its flag; every getter answers the flag and gives
// the value (meaningful only when the flag is set). A fresh record knows nothing
// and holds zeros.
#pragma once

#include "encoder_server/core/ZRTBase.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <cstdint>

using BYTE = std::uint8_t;

// The encoder's real-time clock as it sends it: binary-coded decimal bytes.
struct ZRTRTCDateTime {
    BYTE bySec;
    BYTE byMin;
    BYTE byHour;
    BYTE byDay;
    BYTE byMonth;
    BYTE byDayOfWeek;
    BYTE byYear;   // years after 2000
};
static_assert(sizeof(ZRTRTCDateTime) == 7);

class CZRTEncoderInfo : public CZRTBase {
public:
    static constexpr std::size_t kSerialNumberChars = 8;

    struct Info {
        LONG liBatteryLevel;
        LONG liPhysicalChannelCount;
        LONG liConnectionType;   // ZRTAPI_CONNECTION_TYPES
        LONG liModelType;        // ZRTAPI_ENCODER_MODEL_TYPES
        LONG liFirmwareRevision;
        LONG liHardwareRevision;
        LONG liProtocolType;     // ZRTAPI_PROTOCOL_TYPES
        LONG libmSensorStatus;   // bit k: a sensor on physical input k
        LONG libmSensorEvent;
        LONG liEncoderID;        // the serial number as a number; -1 for a text serial
        LONG liResolution;       // counts over the full input range
        double lfSpan;           // input range in volts
        OLECHAR szSerialNumber[kSerialNumberChars + 1];
        ZRTRTCDateTime sRTCDateTime;
    };

    CZRTEncoderInfo() : CZRTBase("CZRTEncoderInfo") {}

    std::string& Dump(std::string& text) const override;

    void SetBatteryLevel(LONG value) { Set(m_sInfo.liBatteryLevel, m_bBatteryLevel, value); }
    bool GetBatteryLevel(LONG& value) const { return Get(m_sInfo.liBatteryLevel, m_bBatteryLevel, value); }
    void SetPhysicalChannelCount(LONG value) { Set(m_sInfo.liPhysicalChannelCount, m_bPhysicalChannelCount, value); }
    bool GetPhysicalChannelCount(LONG& value) const {
        return Get(m_sInfo.liPhysicalChannelCount, m_bPhysicalChannelCount, value);
    }
    void SetConnectionType(LONG value) { Set(m_sInfo.liConnectionType, m_bConnectionType, value); }
    bool GetConnectionType(LONG& value) const { return Get(m_sInfo.liConnectionType, m_bConnectionType, value); }
    void SetModelType(LONG value) { Set(m_sInfo.liModelType, m_bModelType, value); }
    bool GetModelType(LONG& value) const { return Get(m_sInfo.liModelType, m_bModelType, value); }
    void SetFirmwareRevision(LONG value) { Set(m_sInfo.liFirmwareRevision, m_bFirmwareRevision, value); }
    bool GetFirmwareRevision(LONG& value) const {
        return Get(m_sInfo.liFirmwareRevision, m_bFirmwareRevision, value);
    }
    void SetHardwareRevision(LONG value) { Set(m_sInfo.liHardwareRevision, m_bHardwareRevision, value); }
    bool GetHardwareRevision(LONG& value) const {
        return Get(m_sInfo.liHardwareRevision, m_bHardwareRevision, value);
    }
    void SetProtocolType(LONG value) { Set(m_sInfo.liProtocolType, m_bProtocolType, value); }
    bool GetProtocolType(LONG& value) const { return Get(m_sInfo.liProtocolType, m_bProtocolType, value); }
    void SetSensorStatus(LONG value) { Set(m_sInfo.libmSensorStatus, m_bSensorStatus, value); }
    bool GetSensorStatus(LONG& value) const { return Get(m_sInfo.libmSensorStatus, m_bSensorStatus, value); }
    void SetSensorEvent(LONG value) { Set(m_sInfo.libmSensorEvent, m_bSensorEvent, value); }
    bool GetSensorEvent(LONG& value) const { return Get(m_sInfo.libmSensorEvent, m_bSensorEvent, value); }
    void SetEncoderID(LONG value) { Set(m_sInfo.liEncoderID, m_bEncoderID, value); }
    bool GetEncoderID(LONG& value) const { return Get(m_sInfo.liEncoderID, m_bEncoderID, value); }
    void SetResolution(LONG value) { Set(m_sInfo.liResolution, m_bResolution, value); }
    bool GetResolution(LONG& value) const { return Get(m_sInfo.liResolution, m_bResolution, value); }
    void SetSpan(double value) { Set(m_sInfo.lfSpan, m_bSpan, value); }
    bool GetSpan(double& value) const { return Get(m_sInfo.lfSpan, m_bSpan, value); }

    // Keeps at most the first 8 characters; null clears the number. The flag is set
    // either way.
    void SetSerialNumber(const OLECHAR* serialNumber);
    bool GetSerialNumber(std::u16string& value) const;

    // Copies the 7 clock bytes, or zeroes them for null. The flag is set either way.
    void SetRTCDateTime(const ZRTRTCDateTime* clock);
    bool GetRTCDateTime(ZRTRTCDateTime& clock) const;
    // All 7 clock bytes 0: the encoder has no clock.
    bool IsClockEmpty() const;

private:
    template <class T>
    static void Set(T& field, bool& flag, T value) {
        field = value;
        flag = true;
    }
    template <class T>
    static bool Get(const T& field, bool flag, T& value) {
        value = field;
        return flag;
    }

    bool m_bBatteryLevel = false;
    bool m_bPhysicalChannelCount = false;
    bool m_bConnectionType = false;
    bool m_bModelType = false;
    bool m_bFirmwareRevision = false;
    bool m_bHardwareRevision = false;
    bool m_bProtocolType = false;
    bool m_bSensorStatus = false;
    bool m_bSensorEvent = false;
    bool m_bEncoderID = false;
    bool m_bResolution = false;
    bool m_bSpan = false;
    bool m_bSerialNumber = false;
    bool m_bRTCDateTime = false;
    Info m_sInfo{};
};
