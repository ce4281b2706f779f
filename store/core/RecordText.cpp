/*
 * Reads a text column through the accessor, taking a text cut to widthChars as success and
 * clearing the text on any other failing status; RecordText is the same read without the status.
 */
#include "store/core/RecordText.h"

#include "platform/data/Command.h"

DBSTATUS ReadRecordText(const CCommand& row, DBORDINAL ordinal, std::size_t widthChars, std::string& text) {
    const DBSTATUS status = row.GetString(ordinal, text, widthChars);
    if (status == DBSTATUS_S_TRUNCATED)
        return DBSTATUS_S_OK;   // cut to the width, and taken
    if (status != DBSTATUS_S_OK)
        text.clear();
    return status;
}

std::string RecordText(const CCommand& row, DBORDINAL ordinal, std::size_t widthChars) {
    std::string text;
    ReadRecordText(row, ordinal, widthChars, text);
    return text;
}
