// Display texts of the encoder access server and its date functions.
//
// Texts come from the server's own string table, never from the process-wide one
// (platform/ui), where a program's string of the same number would win: the server
// lives in other programs' processes. A number without a text gives
// "<STRING_%05d_NOT_FOUND>". The model and protocol names are taken from the table
// on first use and kept (the first use is guarded, so threads asking at once get
// the same texts); any value outside the tables gives "Unknown".
//
// Dates are automation dates (days since 1899-12-30; Clock.h's clock gives "now").
// A date is valid from -657434 to 2958465 inclusive (0100-01-01 to 9999-12-31), a
// span from -3615897 to 3615897 days. Construction from parts that fail gives the
// invalid marker kZRTInvalidDate; the parts of an invalid date are INT32_MIN; adding
// to an invalid date or an invalid span gives the marker; formatting an invalid
// date gives "".
#pragma once

#include "platform/base/OleDateTime.h"
#include "platform/base/Types.h"
#include "platform/com/Unknown.h"

#include <string>

// String numbers of the display names.
enum : UINT {
    IDS_ZRT_MODEL_SOLVARIS_FLEX = 26630,
    IDS_ZRT_MODEL_SOLVARIS_PELVORN = 26631,
    IDS_ZRT_MODEL_SOLVARIS_PRO = 26632,
    IDS_ZRT_MODEL_SOLVARIS_PRO5 = 26633,
    IDS_ZRT_MODEL_PELVORN3 = 26634,
    IDS_ZRT_MODEL_PELVORN3G = 26635,
    IDS_ZRT_MODEL_OSTRAND2 = 26636,
    IDS_ZRT_MODEL_OSTRANDPLUS = 26637,
    IDS_ZRT_PROTOCOL_TOLVANE = 26638,
    IDS_ZRT_PROTOCOL_TESSARON = 26639,
    IDS_ZRT_PROTOCOL_KESTRANE = 26640,
    IDS_ZRT_PROTOCOL_MARBREY = 26641,
    IDS_ZRT_PROTOCOL_SOLVARIS_FLEX = 26642,
    IDS_ZRT_PROTOCOL_SOLVARIS_PELVORN = 26643,
    IDS_ZRT_PROTOCOL_SOLVARIS_PRO = 26644,
    IDS_ZRT_PROTOCOL_PELVORN3 = 26646,
    IDS_ZRT_UNKNOWN = 26673,
};

std::string ZRTLoadText(UINT id);
// Of ZRTAPI_ENCODER_MODEL_TYPES and ZRTAPI_PROTOCOL_TYPES values.
const std::string& ZRTModelName(LONG model);
const std::string& ZRTProtocolName(LONG protocol);

constexpr DATE kZRTInvalidDate = -657435;
constexpr DATE kZRTMinDate = -657434;
constexpr DATE kZRTMaxDate = 2958465;
constexpr double kZRTMaxSpan = 3615897;

// Flags of ZRTFormatDate.
constexpr DWORD VAR_TIMEVALUEONLY = 0x1;
constexpr DWORD VAR_DATEVALUEONLY = 0x2;

bool ZRTIsValidDate(DATE date);
bool ZRTIsValidSpan(double days);
DATE ZRTMakeDate(int year, int month, int day, int hour, int minute, int second);
DATE ZRTNow();
int ZRTGetYear(DATE date);
int ZRTGetMonth(DATE date);
int ZRTGetDay(DATE date);
DATE ZRTAddSpan(DATE date, double days);
// "2024-05-17 13:04:09"; with VAR_DATEVALUEONLY the date alone, with
// VAR_TIMEVALUEONLY the time alone. The locale is accepted and not used: texts are
// the same everywhere.
std::string ZRTFormatDate(DATE date, DWORD locale, DWORD flags);
