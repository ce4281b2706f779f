/*
 * Holds an encoder's information record with one flag per field that says whether the field was
 * set, and renders both as text. Setters fill a field and raise its flag. Getters copy the field
 * out whatever its flag and return the flag, so the caller must check it.
 */
#include "encoder_server/engine/ZRTEncoderInfo.h"

#include <cstdio>
#include <cstring>

// The zeroed buffer keeps every slot past the copied text zero. At most kSerialNumberChars
// characters are copied, stopping at the first NUL; a null pointer gives an empty serial that
// still counts as set.
void CZRTEncoderInfo::SetSerialNumber(const OLECHAR* serialNumber) {
    std::memset(m_sInfo.szSerialNumber, 0, sizeof m_sInfo.szSerialNumber);
    for (std::size_t i = 0; serialNumber != nullptr && i < kSerialNumberChars && serialNumber[i] != u'\0'; ++i)
        m_sInfo.szSerialNumber[i] = serialNumber[i];
    m_bSerialNumber = true;
}

bool CZRTEncoderInfo::GetSerialNumber(std::u16string& value) const {
    value = m_sInfo.szSerialNumber;
    return m_bSerialNumber;
}

// A null pointer zeroes the clock, which still counts as set.
void CZRTEncoderInfo::SetRTCDateTime(const ZRTRTCDateTime* clock) {
    if (clock != nullptr)
        m_sInfo.sRTCDateTime = *clock;
    else
        m_sInfo.sRTCDateTime = ZRTRTCDateTime{};
    m_bRTCDateTime = true;
}

bool CZRTEncoderInfo::GetRTCDateTime(ZRTRTCDateTime& clock) const {
    clock = m_sInfo.sRTCDateTime;
    return m_bRTCDateTime;
}

// Looks only at the seven fields, not at whether the clock was set.
bool CZRTEncoderInfo::IsClockEmpty() const {
    const ZRTRTCDateTime& c = m_sInfo.sRTCDateTime;
    return c.bySec == 0 && c.byMin == 0 && c.byHour == 0 && c.byDay == 0 && c.byMonth == 0 && c.byDayOfWeek == 0 &&
           c.byYear == 0;
}

// Emits every flag, then the LONG fields, the span, the serial as UTF-8 and the clock.
std::string& CZRTEncoderInfo::Dump(std::string& text) const {
    DumpBegin(text);
    const struct {
        const bool* flag;
        const char* name;
    } flags[] = {
        {&m_bBatteryLevel, "m_bBatteryLevel"},       {&m_bPhysicalChannelCount, "m_bPhysicalChannelCount"},
        {&m_bConnectionType, "m_bConnectionType"},   {&m_bModelType, "m_bModelType"},
        {&m_bFirmwareRevision, "m_bFirmwareRevision"}, {&m_bHardwareRevision, "m_bHardwareRevision"},
        {&m_bProtocolType, "m_bProtocolType"},       {&m_bSensorStatus, "m_bSensorStatus"},
        {&m_bSensorEvent, "m_bSensorEvent"},         {&m_bEncoderID, "m_bEncoderID"},
        {&m_bResolution, "m_bResolution"},           {&m_bSpan, "m_bSpan"},
        {&m_bSerialNumber, "m_bSerialNumber"},       {&m_bRTCDateTime, "m_bRTCDateTime"},
    };
    for (const auto& f : flags)
        DumpMember(text, f.flag, "T_BOOL", f.name, *f.flag ? "1" : "0");
    const struct {
        const LONG* value;
        const char* name;
    } values[] = {
        {&m_sInfo.liBatteryLevel, "m_sInfo.liBatteryLevel"},
        {&m_sInfo.liPhysicalChannelCount, "m_sInfo.liPhysicalChannelCount"},
        {&m_sInfo.liConnectionType, "m_sInfo.liConnectionType"},
        {&m_sInfo.liModelType, "m_sInfo.liModelType"},
        {&m_sInfo.liFirmwareRevision, "m_sInfo.liFirmwareRevision"},
        {&m_sInfo.liHardwareRevision, "m_sInfo.liHardwareRevision"},
        {&m_sInfo.liProtocolType, "m_sInfo.liProtocolType"},
        {&m_sInfo.libmSensorStatus, "m_sInfo.libmSensorStatus"},
        {&m_sInfo.libmSensorEvent, "m_sInfo.libmSensorEvent"},
        {&m_sInfo.liEncoderID, "m_sInfo.liEncoderID"},
        {&m_sInfo.liResolution, "m_sInfo.liResolution"},
    };
    for (const auto& v : values)
        DumpMember(text, v.value, "T_LONG", v.name, std::to_string(*v.value));
    DumpMember(text, &m_sInfo.lfSpan, "T_FLT64", "m_sInfo.lfSpan", std::to_string(m_sInfo.lfSpan));
    DumpMember(text, m_sInfo.szSerialNumber, "T_WSTR", "m_sInfo.szSerialNumber",
               Utf8FromUtf16(m_sInfo.szSerialNumber));
    const ZRTRTCDateTime& c = m_sInfo.sRTCDateTime;
    char clock[48];
    // Each clock byte is printed as two hex digits, so hour 0x09 and minute 0x30 appear as 09:30.
    std::snprintf(clock, sizeof clock, "%02X:%02X:%02X %02X.%02X. %02X, day %02X", c.byHour, c.byMin, c.bySec,
                  c.byDay, c.byMonth, c.byYear, c.byDayOfWeek);
    DumpMember(text, &m_sInfo.sRTCDateTime, "T_BCD7", "m_sInfo.sRTCDateTime", clock);
    DumpEnd(text);
    return text;
}
