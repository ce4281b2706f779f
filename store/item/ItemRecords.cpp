/*
 * Fills the row buffers of the four item tables from a command's current row, by column position,
 * and turns them back into named column values for writing. Each field keeps the status its read
 * gave, and the value helpers turn that status into what is written: OK writes the value, "ignore"
 * (integers only) leaves the column to the database, and any other status writes null.
 */
#include "store/item/ItemRecords.h"

#include "platform/data/Command.h"
#include "platform/data/TextFold.h"
#include "store/core/RecordText.h"

namespace {

void ReadInt32(const CCommand& command, DBORDINAL ordinal, CNumberField<std::int32_t>& field) {
    field.status = command.GetInt32(ordinal, field.value);
}

void ReadInt16(const CCommand& command, DBORDINAL ordinal, CNumberField<std::int16_t>& field) {
    field.status = command.GetInt16(ordinal, field.value);
}

// Reads the column as a 16-bit integer and narrows it by hand. For example, 200 becomes 200, while
// 300 or -1 gives DBSTATUS_E_DATAOVERFLOW. The value is reset to 0 first, so a failed or
// out-of-range read never leaves an older value behind.
void ReadByte(const CCommand& command, DBORDINAL ordinal, CNumberField<std::uint8_t>& field) {
    std::int16_t wide = 0;
    field.status = command.GetInt16(ordinal, wide);
    field.value = 0;
    if (field.status == DBSTATUS_S_OK && (wide < 0 || wide > 255))
        field.status = DBSTATUS_E_DATAOVERFLOW;
    else if (field.status == DBSTATUS_S_OK)
        field.value = static_cast<std::uint8_t>(wide);
}

void ReadDouble(const CCommand& command, DBORDINAL ordinal, CNumberField<double>& field) {
    field.status = command.GetDouble(ordinal, field.value);
}

// Reads through a double and narrows it to float. The cast happens whatever the status is, so only
// `status` tells whether `value` counts.
void ReadFloat(const CCommand& command, DBORDINAL ordinal, CNumberField<float>& field) {
    double wide = 0;
    field.status = command.GetDouble(ordinal, wide);
    field.value = static_cast<float>(wide);
}

// Only an OK status writes text. An OK field with length 0 is written as empty text, not null,
// even though Usable() refuses it.
CDBValue TextValue(const CTextField& field) {
    return field.status == DBSTATUS_S_OK ? CDBValue::Text(field.value) : CDBValue::Null();
}

// DBSTATUS_S_IGNORE is checked first, so a key marked "ignore" is handed over as Ignore rather
// than null, and the database gives it its autonumber.
template<class T>
CDBValue IntegerValue(const CNumberField<T>& field) {
    if (field.status == DBSTATUS_S_IGNORE)
        return CDBValue::Ignore();
    return field.status == DBSTATUS_S_OK ? CDBValue::Integer(field.value) : CDBValue::Null();
}

// Every number is widened to double. RealValue has no Ignore case, so an "ignore" status writes
// null here.
template<class T>
CDBValue RealValue(const CNumberField<T>& field) {
    return field.status == DBSTATUS_S_OK ? CDBValue::Real(static_cast<double>(field.value)) : CDBValue::Null();
}

}  // namespace

// `length` is the size in bytes of the text as it was read after cutting, not the column's
// character count.
void CTextField::Read(const CCommand& command, DBORDINAL ordinal, std::size_t width) {
    status = ReadRecordText(command, ordinal, width, value);
    length = value.size();
}

// Cuts to `width` characters, not bytes, and marks the field OK even when the text is empty. An
// empty text then fails Usable() but is still written as text.
void CTextField::Set(const std::string& text, std::size_t width) {
    value = Utf8Truncate(text, width);
    length = value.size();
    status = DBSTATUS_S_OK;
}

// Ordinals start at 1 and follow kDefaultCommand's column order. A query with a different column
// order would fill the wrong fields.
void CItemRecord::GetRow(const CCommand& command) {
    ReadInt32(command, 1, m_IID);
    m_ItemName.Read(command, 2, kNameChars);
    m_AlternateName.Read(command, 3, kNameChars);
    m_Notes.Read(command, 4, kNotesChars);
    ReadFloat(command, 5, m_Relevance);
    m_HelpURL.Read(command, 6, kHelpURLChars);
    m_AudioRef.Read(command, 7, kRefChars);
    m_References.Read(command, 8, kRefChars);
}

std::vector<CColumnValue> CItemRecord::Values() const {
    return {
        {"IID", IntegerValue(m_IID)},
        {"ItemName", TextValue(m_ItemName)},
        {"AlternateName", TextValue(m_AlternateName)},
        {"Notes", TextValue(m_Notes)},
        {"Relevance", RealValue(m_Relevance)},
        {"HelpURL", TextValue(m_HelpURL)},
        {"AudioRef", TextValue(m_AudioRef)},
        {"References", TextValue(m_References)},
    };
}

void CCharRecord::GetRow(const CCommand& command) {
    ReadInt32(command, 1, m_CID);
    m_CharName.Read(command, 2, kNameChars);
    m_Notes.Read(command, 3, kNotesChars);
    ReadInt16(command, 4, m_Required);
    m_DeltaType.Read(command, 5, kDeltaTypeChars);
    ReadByte(command, 6, m_MultistateType);
    ReadFloat(command, 7, m_Availability);
    ReadFloat(command, 8, m_Reliability);
    m_Units.Read(command, 9, kUnitsChars);
    ReadFloat(command, 10, m_Tolerance);
    ReadInt16(command, 11, m_TolerancePercent);
    ReadInt16(command, 12, m_StatesUsed);
    ReadInt32(command, 13, m_ParentChar);
}

std::vector<CColumnValue> CCharRecord::Values() const {
    return {
        {"CID", IntegerValue(m_CID)},
        {"CharName", TextValue(m_CharName)},
        {"Notes", TextValue(m_Notes)},
        {"Required", IntegerValue(m_Required)},
        {"DeltaType", TextValue(m_DeltaType)},
        {"MultistateType", IntegerValue(m_MultistateType)},
        {"Availability", RealValue(m_Availability)},
        {"Reliability", RealValue(m_Reliability)},
        {"Units", TextValue(m_Units)},
        {"Tolerance", RealValue(m_Tolerance)},
        {"TolerancePercent", IntegerValue(m_TolerancePercent)},
        {"StatesUsed", IntegerValue(m_StatesUsed)},
        {"ParentChar", IntegerValue(m_ParentChar)},
    };
}

void CCharStateRecord::GetRow(const CCommand& command) {
    ReadInt32(command, 1, m_CSID);
    ReadInt32(command, 2, m_CID);
    m_CharStateName.Read(command, 3, kNameChars);
    // Reads column 3 a second time, uncut and of whatever type the row holds, beside the cut
    // m_CharStateName. emplace comes first, so a record read by GetRow always holds m_storedName,
    // whatever GetValue returns.
    m_storedName.emplace();
    command.GetValue(3, *m_storedName);
    m_Notes.Read(command, 4, kNotesChars);
    ReadInt16(command, 5, m_Implicit);
    ReadInt32(command, 6, m_LinkChar);
    ReadDouble(command, 7, m_MinValue);
    ReadDouble(command, 8, m_MaxValue);
}

std::vector<CColumnValue> CCharStateRecord::Values() const {
    return {
        {"CSID", IntegerValue(m_CSID)},
        {"CID", IntegerValue(m_CID)},
        {"CharStateName", TextValue(m_CharStateName)},
        {"Notes", TextValue(m_Notes)},
        {"Implicit", IntegerValue(m_Implicit)},
        {"LinkChar", IntegerValue(m_LinkChar)},
        {"MinValue", RealValue(m_MinValue)},
        {"MaxValue", RealValue(m_MaxValue)},
    };
}

void CDescrRecord::GetRow(const CCommand& command) {
    ReadInt32(command, 1, m_IID);
    ReadInt32(command, 2, m_CID);
    ReadInt32(command, 3, m_CSID);
    ReadDouble(command, 4, m_X);
    m_TXT.Read(command, 5, kTextChars);
    m_Notes.Read(command, 6, kTextChars);
    ReadInt32(command, 7, m_SEQ);
}

// Uses the same status mapping as Values(), so a link built from these four values matches the row
// Values() would give for them.
void CDescrRecord::LinkValues(CDBValue& x, CDBValue& txt, CDBValue& notes, CDBValue& seq) const {
    x = RealValue(m_X);
    txt = TextValue(m_TXT);
    notes = TextValue(m_Notes);
    seq = IntegerValue(m_SEQ);
}

std::vector<CColumnValue> CDescrRecord::Values() const {
    return {
        {"IID", IntegerValue(m_IID)},
        {"CID", IntegerValue(m_CID)},
        {"CSID", IntegerValue(m_CSID)},
        {"X", RealValue(m_X)},
        {"TXT", TextValue(m_TXT)},
        {"Notes", TextValue(m_Notes)},
        {"SEQ", IntegerValue(m_SEQ)},
    };
}
