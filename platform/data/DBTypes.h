// The value types of the data-access layer, named as the store code knows them:
// column ordinals (1-based), lengths, row counts, the per-column status that every
// read reports, and the identifiers of the interfaces whose failures the error
// records name. Status values are the documented DBSTATUS numbers.
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Types.h"

#include <cstddef>
#include <cstdint>

using ULONG = std::uint32_t;
using DBORDINAL = std::size_t;    // column or parameter position, the first is 1
using DBLENGTH = std::size_t;     // bytes of a value
using DBROWCOUNT = std::int64_t;  // rows a statement changed
using DBSTATUS = DWORD;

constexpr DBSTATUS DBSTATUS_S_OK = 0;
constexpr DBSTATUS DBSTATUS_E_BADACCESSOR = 1;       // no such column ordinal
constexpr DBSTATUS DBSTATUS_E_CANTCONVERTVALUE = 2;  // e.g. a text that is no number
constexpr DBSTATUS DBSTATUS_S_ISNULL = 3;
constexpr DBSTATUS DBSTATUS_S_TRUNCATED = 4;         // text cut to fit the buffer
constexpr DBSTATUS DBSTATUS_E_DATAOVERFLOW = 6;      // number too large for the type
constexpr DBSTATUS DBSTATUS_E_UNAVAILABLE = 8;       // no current row
constexpr DBSTATUS DBSTATUS_S_DEFAULT = 13;
constexpr DBSTATUS DBSTATUS_S_IGNORE = 15;

// Interfaces named in error records (the GUID field), after the calls that fail.
inline constexpr IID IID_IDBInitialize = {0x0C733A8B, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IDBCreateSession = {0x0C733A5D, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_ICommand = {0x0C733A63, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IRowset = {0x0C733A7C, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IRowsetChange = {0x0C733A05, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_ITransactionLocal = {0x0C733A5F, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
