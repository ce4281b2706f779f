// Reading and writing rows of the protocol database, the way all its record
// classes do: a query opened on a new session of the database's data source with
// its first row fetched (a failure shown with the OLE DB error records and
// returned), columns read by position, and texts taken by the stores' text rule
// (store/core/RecordText.h): cut to their column's width, empty only when NULL or
// empty. Also the reading of an editor grid's row by field name and the report of
// what went wrong there. Internal to the protocol store.
#pragma once

#include "platform/base/Types.h"
#include "platform/data/Command.h"
#include "platform/data/DBValue.h"
#include "platform/data/Session.h"
#include "store/core/TextWidths.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CAbstractDatabase;
class IRecordsetFields;

namespace protocol_rows {

// Text widths of the columns, in characters, as the schema holds them
// (store/core/TextWidths.h).
inline constexpr std::size_t kCodeChars = widths::tblImages::ImageCode;   // ImageCode, modifier Code
inline constexpr std::size_t kMeridianCodeChars = widths::tblMeridians::MeridianCode;
inline constexpr std::size_t kPointCodeChars = widths::tblPoints::PointCode;
inline constexpr std::size_t kNameChars = widths::tblSeq::SeqName;         // names and descriptions
inline constexpr std::size_t kNotesChars = widths::tblSeq::Notes;
// A width that stands for several columns is the width of each.
static_assert(kCodeChars == widths::tblPointCodeModifier::Code);
static_assert(kNameChars == widths::tblImages::ImageName && kNameChars == widths::tblSeq::SeqName &&
              kNameChars == widths::tblPoints::Description && kNameChars == widths::tblMeridians::MeridianName &&
              kNameChars == widths::tblPointCodeModifier::Description);
static_assert(kNotesChars == widths::tblImages::Notes && kNotesChars == widths::tblSeq::Notes &&
              kNotesChars == widths::tblPoints::Notes && kNotesChars == widths::tblMeridians::Notes &&
              kNotesChars == widths::tblPointCodeModifier::Notes && kNotesChars == widths::tblSeqDescr::Notes);

// A query whose rows the caller reads. Open opens `sql` with `params` on a new
// session and fetches the first row: S_OK on a row, DB_S_ENDOFROWSET for none,
// or the failure, which has been shown (DisplayOLEDBErrorRecords).
class CQuery {
public:
    HRESULT Open(CAbstractDatabase* database, std::string sql, const std::vector<CDBValue>& params = {});
    HRESULT MoveNext() { return m_command.MoveNext(); }
    const CCommand& Row() const { return m_command; }

private:
    CSession m_session;
    CCommand m_command;
};

// A group of writes that stand or fall together: its own transaction when none
// runs on the data source yet, else part of the running one, which its owner
// ends. Begin and Commit show their failures. Dropping an unfinished group of its
// own rolls it back.
class CWriteGroup {
public:
    HRESULT Begin(CAbstractDatabase* database);
    HRESULT Commit();
    void Abort();
    CSession& Session() { return m_session; }

private:
    CSession m_session;
    bool m_own = false;
};

// The text of a column, cut to maxChars characters; "" for NULL.
std::string ReadText(const CCommand& row, DBORDINAL ordinal, std::size_t maxChars);
// The same, read straight into a record's member: a load reads thousands of them.
void ReadText(const CCommand& row, DBORDINAL ordinal, std::size_t maxChars, std::string& text);
// Integer columns; 0 for null or a value that does not fit. Inline: a load reads
// tens of thousands.
inline std::int32_t ReadInt32(const CCommand& row, DBORDINAL ordinal) {
    std::int32_t value = 0;
    return row.GetInt32(ordinal, value) == DBSTATUS_S_OK ? value : 0;
}
inline std::int16_t ReadInt16(const CCommand& row, DBORDINAL ordinal) {
    std::int16_t value = 0;
    return row.GetInt16(ordinal, value) == DBSTATUS_S_OK ? value : std::int16_t{0};
}

// Fields of a grid row. Each answers the read's failure code (the caller gives up
// silently) or S_OK with the value taken only when the field holds that type; a
// field of another type leaves `value` as it was.
HRESULT FieldInt32(const IRecordsetFields& row, std::string_view name, std::int32_t& value);
HRESULT FieldInt16(const IRecordsetFields& row, std::string_view name, std::int16_t& value);
HRESULT FieldBool(const IRecordsetFields& row, std::string_view name, bool& value);
HRESULT FieldText(const IRecordsetFields& row, std::string_view name, std::string& value);

// Called inside a catch block while reading a grid row: an OLE DB exception shows
// its error records, a memory shortage "Out of memory.", any other exception its
// own text.
void ShowRecordsetException();

}  // namespace protocol_rows
