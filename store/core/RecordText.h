// The one rule by which every store takes a text column into its records. A
// record keeps a text in the width of its column (a buffer of width + 1 bytes in
// the accessor's terms, in characters here); a file written by another tool may
// hold a longer text. Such a text is taken cut to the column's width on a
// character boundary, never dropped: a record whose over-long name loaded as empty
// would be written back empty, and the stored name would be lost. So the only
// texts that load as empty are NULL and empty ones.
#pragma once

#include "platform/data/DBTypes.h"

#include <cstddef>
#include <string>

class CCommand;

// The text of a column of the current row, at most widthChars characters of it.
// DBSTATUS_S_OK with the text (cut or whole), or the column's status (NULL, no
// row, no such column) with the text empty.
DBSTATUS ReadRecordText(const CCommand& row, DBORDINAL ordinal, std::size_t widthChars, std::string& text);

// The same, the text alone: empty unless the column holds one.
std::string RecordText(const CCommand& row, DBORDINAL ordinal, std::size_t widthChars);
