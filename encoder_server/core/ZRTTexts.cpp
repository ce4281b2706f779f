/*
 * Supplies built-in display texts and OLE date helpers. ZRTLoadText finds a string id in a fixed
 * table, or answers a placeholder naming the id. ZRTModelName and ZRTProtocolName map codes 0 to 9
 * through id arrays to names cached on the first call, falling back to the name at index 0. The
 * date functions reject any DATE outside kZRTMinDate to kZRTMaxDate. ZRTAddSpan converts to a
 * continuous day line so that arithmetic across negative dates comes out right.
 */
#include "encoder_server/core/ZRTTexts.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

struct ZRTString {
    UINT id;
    const char* text;
};

// Model and protocol entries may share a text but keep separate ids; an id not listed here gets
// the placeholder from ZRTLoadText.
constexpr ZRTString kStrings[] = {
    {IDS_ZRT_MODEL_SOLVARIS_FLEX, "Solvaris Flex"},
    {IDS_ZRT_MODEL_SOLVARIS_PELVORN, "Solvaris Pelvorn / Quintel"},
    {IDS_ZRT_MODEL_SOLVARIS_PRO, "Solvaris Pro"},
    {IDS_ZRT_MODEL_SOLVARIS_PRO5, "Solvaris Ostrand5"},
    {IDS_ZRT_MODEL_PELVORN3, "Pelvorn3"},
    {IDS_ZRT_MODEL_PELVORN3G, "Pelvorn3G"},
    {IDS_ZRT_MODEL_OSTRAND2, "Ostrand2"},
    {IDS_ZRT_MODEL_OSTRANDPLUS, "Ostrand+"},
    {IDS_ZRT_PROTOCOL_TOLVANE, "Tolvane"},
    {IDS_ZRT_PROTOCOL_TESSARON, "Tessaron"},
    {IDS_ZRT_PROTOCOL_KESTRANE, "Kestrane"},
    {IDS_ZRT_PROTOCOL_MARBREY, "Marbrey"},
    {IDS_ZRT_PROTOCOL_SOLVARIS_FLEX, "Solvaris Flex"},
    {IDS_ZRT_PROTOCOL_SOLVARIS_PELVORN, "Solvaris Pelvorn"},
    {IDS_ZRT_PROTOCOL_SOLVARIS_PRO, "Solvaris Pro"},
    {IDS_ZRT_PROTOCOL_PELVORN3, "Pelvorn3"},
    {IDS_ZRT_UNKNOWN, "Unknown"},
};

// The names of values 0 to 9, value 0 (and 8, where no model or protocol has it)
// standing for every value without a name of its own.
using NameTable = std::array<std::string, 10>;

NameTable LoadNames(const UINT (&ids)[10]) {
    NameTable names;
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = ZRTLoadText(ids[i]);
    return names;
}

// Example: model 8 maps to IDS_ZRT_UNKNOWN and answers names[0], as do -1 and 12; model 3 answers
// "Ostrand+".
const std::string& Lookup(const NameTable& names, const UINT (&ids)[10], LONG value) {
    return value >= 0 && value < 10 && ids[value] != IDS_ZRT_UNKNOWN ? names[static_cast<std::size_t>(value)]
                                                                     : names[0];
}

constexpr UINT kModelIds[10] = {IDS_ZRT_UNKNOWN,
                                IDS_ZRT_MODEL_PELVORN3,
                                IDS_ZRT_MODEL_PELVORN3G,
                                IDS_ZRT_MODEL_OSTRANDPLUS,
                                IDS_ZRT_MODEL_OSTRAND2,
                                IDS_ZRT_MODEL_SOLVARIS_PRO,
                                IDS_ZRT_MODEL_SOLVARIS_FLEX,
                                IDS_ZRT_MODEL_SOLVARIS_PELVORN,
                                IDS_ZRT_UNKNOWN,
                                IDS_ZRT_MODEL_SOLVARIS_PRO5};
constexpr UINT kProtocolIds[10] = {IDS_ZRT_UNKNOWN,
                                   IDS_ZRT_PROTOCOL_TOLVANE,
                                   IDS_ZRT_PROTOCOL_TESSARON,
                                   IDS_ZRT_PROTOCOL_KESTRANE,
                                   IDS_ZRT_PROTOCOL_MARBREY,
                                   IDS_ZRT_PROTOCOL_PELVORN3,
                                   IDS_ZRT_PROTOCOL_SOLVARIS_PRO,
                                   IDS_ZRT_PROTOCOL_SOLVARIS_FLEX,
                                   IDS_ZRT_UNKNOWN,
                                   IDS_ZRT_PROTOCOL_SOLVARIS_PELVORN};

// A negative date's fraction counts forward from its day; on the continuous line
// the day count runs straight through 1899-12-30.
double ToContinuous(DATE date) {
    // Example: -1.25 (one day back, plus a quarter day) has whole -1 and becomes -1 - (-0.25) =
    // -0.75.
    const double whole = std::trunc(date);
    return date >= 0 ? date : whole - (date - whole);
}

DATE FromContinuous(double days) {
    // Uses floor, not trunc: -0.75 has whole -1 and fraction 0.25, giving -1.25 back, the inverse
    // of ToContinuous.
    const double whole = std::floor(days);
    return days >= 0 ? days : whole - (days - whole);
}

}  // namespace

std::string ZRTLoadText(UINT id) {
    for (const ZRTString& s : kStrings) {
        if (s.id == id)
            return s.text;
    }
    char buffer[40];
    // The placeholder keeps the id visible; id 42 gives <STRING_00042_NOT_FOUND>, and 40
    // characters fit any unsigned value.
    std::snprintf(buffer, sizeof buffer, "<STRING_%05u_NOT_FOUND>", static_cast<unsigned>(id));
    return buffer;
}

const std::string& ZRTModelName(LONG model) {
    // A function-local static is initialised once even with concurrent first callers, and the
    // returned reference stays valid for the program's life.
    static const NameTable names = LoadNames(kModelIds);   // filled once, by the first caller
    return Lookup(names, kModelIds, model);
}

const std::string& ZRTProtocolName(LONG protocol) {
    static const NameTable names = LoadNames(kProtocolIds);
    return Lookup(names, kProtocolIds, protocol);
}

bool ZRTIsValidDate(DATE date) {
    return date >= kZRTMinDate && date <= kZRTMaxDate;
}

bool ZRTIsValidSpan(double days) {
    return days >= -kZRTMaxSpan && days <= kZRTMaxSpan;
}

DATE ZRTMakeDate(int year, int month, int day, int hour, int minute, int second) {
    const COleDateTime date(year, month, day, hour, minute, second);
    // COleDateTime flags impossible fields such as month 13, and the range check refuses valid
    // dates outside the limits; both cases give kZRTInvalidDate.
    return date.GetStatus() == COleDateTime::valid && ZRTIsValidDate(date.m_dt) ? date.m_dt : kZRTInvalidDate;
}

DATE ZRTNow() {
    return COleDateTime::GetCurrentTime().m_dt;
}

int ZRTGetYear(DATE date) {
    // INT_MIN marks an invalid date, and no valid date has that year.
    return ZRTIsValidDate(date) ? COleDateTime(date).GetYear() : INT_MIN;
}

int ZRTGetMonth(DATE date) {
    return ZRTIsValidDate(date) ? COleDateTime(date).GetMonth() : INT_MIN;
}

int ZRTGetDay(DATE date) {
    return ZRTIsValidDate(date) ? COleDateTime(date).GetDay() : INT_MIN;
}

DATE ZRTAddSpan(DATE date, double days) {
    if (!ZRTIsValidDate(date) || !ZRTIsValidSpan(days))
        return kZRTInvalidDate;
    // Example: 0.25 minus 0.5 day is -0.25 on the line, stored as -1.75, the previous day at
    // 18:00.
    const DATE sum = FromContinuous(ToContinuous(date) + days);
    return ZRTIsValidDate(sum) ? sum : kZRTInvalidDate;
}

// The second argument is ignored, and an invalid date gives an empty string. If both flags are
// set, VAR_DATEVALUEONLY wins.
std::string ZRTFormatDate(DATE date, DWORD, DWORD flags) {
    if (!ZRTIsValidDate(date))
        return {};
    const char* format = (flags & VAR_DATEVALUEONLY) != 0   ? "%Y-%m-%d"
                         : (flags & VAR_TIMEVALUEONLY) != 0 ? "%H:%M:%S"
                                                            : "%Y-%m-%d %H:%M:%S";
    return COleDateTime(date).Format(format);
}
