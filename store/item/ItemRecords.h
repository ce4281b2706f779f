// The record accessors of the item database: one row buffer per table, bound by
// column position in the order the schema keeps (resources/item.sql), so rows read
// with "SELECT *" land in the right fields. Each text is read by the stores' text
// rule (store/core/RecordText.h): at most its column's width in characters - a longer
// one cut there - with its length in bytes and its status; a text counts only when
// its status is OK and its length above 0. Integers and floats come with their
// status too.
//
// Writing goes through Values(): the row as column values for InsertRow, each text
// cut to its width in characters; a key whose status is "ignore" is left to the
// database (its autonumber).
#pragma once

#include "platform/data/DBTypes.h"
#include "platform/data/RowChange.h"
#include "store/core/TextWidths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CCommand;

// One text column of a row buffer.
struct CTextField {
    std::string value;
    DBLENGTH length = 0;
    DBSTATUS status = DBSTATUS_S_ISNULL;

    // Status OK and not empty: the field may be taken.
    bool Usable() const { return status == DBSTATUS_S_OK && length > 0; }
    void Read(const CCommand& command, DBORDINAL ordinal, std::size_t width);
    void Set(const std::string& text, std::size_t width);
};

// One number column of a row buffer.
template<class T>
struct CNumberField {
    T value{};
    DBSTATUS status = DBSTATUS_S_ISNULL;
    bool Usable() const { return status == DBSTATUS_S_OK; }
};

// tblITEM.
class CItemRecord {
public:
    static constexpr const char* kTable = "tblITEM";
    static constexpr const char* kDefaultCommand =
        "SELECT IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\" FROM tblITEM";
    // Widths in characters, as the schema holds them (store/core/TextWidths.h); the
    // alternate name is as wide as the name, the audio reference as the references.
    static constexpr std::size_t kNameChars = widths::tblITEM::ItemName;
    static constexpr std::size_t kNotesChars = widths::tblITEM::Notes;
    static constexpr std::size_t kHelpURLChars = widths::tblITEM::HelpURL;
    static constexpr std::size_t kRefChars = widths::tblITEM::References;

    void ClearRecord() { *this = CItemRecord(); }
    void GetRow(const CCommand& command);
    std::vector<CColumnValue> Values() const;

    CNumberField<std::int32_t> m_IID;
    CTextField m_ItemName;
    CTextField m_AlternateName;
    CTextField m_Notes;
    CNumberField<float> m_Relevance;
    CTextField m_HelpURL;
    CTextField m_AudioRef;
    CTextField m_References;
};
static_assert(CItemRecord::kNameChars == widths::tblITEM::AlternateName &&
              CItemRecord::kRefChars == widths::tblITEM::AudioRef);

// tblCHAR.
class CCharRecord {
public:
    static constexpr const char* kTable = "tblCHAR";
    static constexpr const char* kDefaultCommand =
        "SELECT CID, CharName, Notes, Required, DeltaType, MultistateType, Availability, Reliability, "
        "Units, Tolerance, TolerancePercent, StatesUsed, ParentChar FROM tblCHAR";
    static constexpr std::size_t kNameChars = widths::tblCHAR::CharName;
    static constexpr std::size_t kNotesChars = widths::tblCHAR::Notes;
    static constexpr std::size_t kDeltaTypeChars = widths::tblCHAR::DeltaType;
    static constexpr std::size_t kUnitsChars = widths::tblCHAR::Units;

    void ClearRecord() { *this = CCharRecord(); }
    void GetRow(const CCommand& command);
    std::vector<CColumnValue> Values() const;

    CNumberField<std::int32_t> m_CID;
    CTextField m_CharName;
    CTextField m_Notes;
    CNumberField<std::int16_t> m_Required;
    CTextField m_DeltaType;
    CNumberField<std::uint8_t> m_MultistateType;
    CNumberField<float> m_Availability;
    CNumberField<float> m_Reliability;
    CTextField m_Units;
    CNumberField<float> m_Tolerance;
    CNumberField<std::int16_t> m_TolerancePercent;
    CNumberField<std::int16_t> m_StatesUsed;
    CNumberField<std::int32_t> m_ParentChar;
};

// tblCS.
class CCharStateRecord {
public:
    static constexpr const char* kTable = "tblCS";
    static constexpr const char* kDefaultCommand =
        "SELECT CSID, CID, CharStateName, Notes, Implicit, LinkChar, MinValue, MaxValue FROM tblCS";
    static constexpr std::size_t kNameChars = widths::tblCS::CharStateName;
    static constexpr std::size_t kNotesChars = widths::tblCS::Notes;

    void ClearRecord() { *this = CCharStateRecord(); }
    void GetRow(const CCommand& command);
    std::vector<CColumnValue> Values() const;

    CNumberField<std::int32_t> m_CSID;
    CNumberField<std::int32_t> m_CID;
    CTextField m_CharStateName;
    CTextField m_Notes;
    CNumberField<std::int16_t> m_Implicit;
    CNumberField<std::int32_t> m_LinkChar;
    CNumberField<double> m_MinValue;
    CNumberField<double> m_MaxValue;
    // CharStateName as the row held it, of its own kind and uncut, when GetRow read
    // the record (a record made to be written holds what m_CharStateName writes).
    std::optional<CDBValue> m_storedName;
};

// tblDESCR.
class CDescrRecord {
public:
    static constexpr const char* kTable = "tblDESCR";
    static constexpr const char* kDefaultCommand = "SELECT IID, CID, CSID, X, TXT, Notes, SEQ FROM tblDESCR";
    static constexpr std::size_t kTextChars = widths::tblDESCR::TXT;

    void ClearRecord() { *this = CDescrRecord(); }
    void GetRow(const CCommand& command);
    std::vector<CColumnValue> Values() const;
    // The values of X, TXT, Notes and SEQ as Values() gives them, without the
    // column names: a link written many times a second is built from them.
    void LinkValues(CDBValue& x, CDBValue& txt, CDBValue& notes, CDBValue& seq) const;

    CNumberField<std::int32_t> m_IID;
    CNumberField<std::int32_t> m_CID;
    CNumberField<std::int32_t> m_CSID;
    CNumberField<double> m_X;
    CTextField m_TXT;
    CTextField m_Notes;
    CNumberField<std::int32_t> m_SEQ;
};

// The revision history's default command, as the session store's revision record
// opens it; column 2 is Rev_ver, a text of at most 50 characters.
inline constexpr const char* kRevisionHistoryCommand =
    " \tSELECT \t\tRev_id, \t\tRev_ver, \t\tRev_desc, \t\tRev_author, \t\tRev_date, \t\tRev_memo  \t\tFROM tblRevisionHistory";
inline constexpr DBORDINAL kRevVerOrdinal = 2;
inline constexpr std::size_t kRevVerChars = widths::tblRevisionHistory::Rev_ver;
