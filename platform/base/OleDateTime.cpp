// Automation dates. Everything goes through two views of a date:
//  - the stored DATE, whose fraction counts forward from the day also when the day
//    is negative (a folded time line), and
//  - whole seconds on the unfolded time line from 1899-12-30 00:00, used to split a
//    date into fields; the fraction is rounded to the nearest second first.
// Arithmetic unfolds a DATE into a plain double time line (Linear), computes, and
// folds the result back (Folded).
#include "platform/base/OleDateTime.h"

#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"

#include <cmath>
#include <locale.h>
#include <vector>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// 1899-12-30 in days since 1970-01-01.
constexpr std::int64_t kOleEpoch = calendar::DaysFromCivil(1899, 12, 30);
// The valid range in days since 1899-12-30: 0100-01-01 and 9999-12-31.
constexpr std::int64_t kFirstDay = calendar::DaysFromCivil(100, 1, 1) - kOleEpoch;
constexpr std::int64_t kLastDay = calendar::DaysFromCivil(9999, 12, 31) - kOleEpoch;
// Stops the build if the calendar functions give other day numbers for the ends of the range.
static_assert(kFirstDay == -657434 && kLastDay == 2958465);

struct Split {
    // Floored, so a time before the epoch has a negative day and a positive second.
    std::int64_t day;   // days since 1899-12-30
    int second;         // second of the day, 0..86399
};

// Splits a stored date into its day and second of the day, rounded to the nearest
// second; false when it lies outside the valid range or is not a number.
bool SplitDate(DATE dt, Split& out) {
    // Rejects the value before any integer conversion, so llround and the multiplication only ever
    // see values inside the range.
    if (!std::isfinite(dt) || dt <= double(kFirstDay - 1) || dt >= double(kLastDay + 1))
        return false;
    const double day = std::trunc(dt);
    const std::int64_t secondOfDay = std::llround(std::fabs(dt - day) * double(kSecondsPerDay));
    const std::int64_t line = static_cast<std::int64_t>(day) * kSecondsPerDay + secondOfDay;
    // Rounding can carry the time into the next day, so the rounded point is checked again; a
    // value just below kLastDay + 1 rounds to the day after the last one and is refused.
    if (line < kFirstDay * kSecondsPerDay || line >= (kLastDay + 1) * kSecondsPerDay)
        return false;
    // Example: -1.25 has trunc -1 and fraction 21600 s, so line = -86400 + 21600 = -64800, which
    // gives day -1 and second 21600 (1899-12-29 06:00).
    out.day = calendar::FloorDiv(line, kSecondsPerDay);
    out.second = static_cast<int>(line - out.day * kSecondsPerDay);
    return true;
}

bool DateFromFields(int year, int month, int day, int hour, int minute, int second, DATE& out) {
    if (year < 100 || year > 9999 || month < 1 || month > 12)
        return false;
    if (day < 1 || day > calendar::DaysInMonth(year, month))
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    const std::int64_t days = calendar::DaysFromCivil(year, month, day) - kOleEpoch;
    const double fraction = double(hour * 3600 + minute * 60 + second) / double(kSecondsPerDay);
    // Before the epoch the fraction still counts forward from the day, so it is subtracted:
    // 1899-12-29 06:00 has days -1 and fraction 0.25, giving -1.25.
    out = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return true;
}

// The stored date as a point on the plain time line, and back.
double Linear(DATE dt) {
    // Example: -1.25 becomes 2 * -1 + 1.25 = -0.75, which is a quarter day after day -1.
    return dt >= 0.0 ? dt : 2.0 * std::trunc(dt) - dt;
}

DATE Folded(double line) {
    // The inverse of Linear: -0.75 has floor -1, giving -2 + 0.75 = -1.25.
    return line >= 0.0 ? line : 2.0 * std::floor(line) - line;
}

locale_t CLocale() {
    // Created once and reused; in the C locale strftime writes the same names whatever the user's
    // locale is. It is null if newlocale fails.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

// ---- COleDateTimeSpan ----

COleDateTimeSpan::COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc) {}

COleDateTimeSpan::COleDateTimeSpan(long lDays, int nHours, int nMins, int nSecs) {
    SetDateTimeSpan(lDays, nHours, nMins, nSecs);
}

void COleDateTimeSpan::SetDateTimeSpan(long lDays, int nHours, int nMins, int nSecs) {
    // Counts in days with a fraction: 1 day and 6 hours gives 1.25.
    m_span = double(lDays) + double(nHours) / 24.0 + double(nMins) / 1440.0 +
             double(nSecs) / double(kSecondsPerDay);
    m_status = valid;
}

std::int64_t COleDateTimeSpan::RoundedSeconds() const {
    // A span that is not finite, or is too large, counts as 0 seconds.
    const double seconds = m_span * double(kSecondsPerDay);
    // Beyond about 290 million years there is nothing sensible to count.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9e15)
        return 0;
    return std::llround(seconds);
}

// The integer division truncates before the value becomes a double, so the totals are whole
// numbers: 1.75 days gives 1.0 and -1.75 gives -1.0.
double COleDateTimeSpan::GetTotalDays() const { return double(RoundedSeconds() / kSecondsPerDay); }
double COleDateTimeSpan::GetTotalHours() const { return double(RoundedSeconds() / 3600); }
double COleDateTimeSpan::GetTotalMinutes() const { return double(RoundedSeconds() / 60); }
double COleDateTimeSpan::GetTotalSeconds() const { return double(RoundedSeconds()); }

long COleDateTimeSpan::GetDays() const { return long(RoundedSeconds() / kSecondsPerDay); }
// % truncates toward zero, so each part keeps the sign of the span: -1.25 days gives GetDays -1
// and GetHours -6.
long COleDateTimeSpan::GetHours() const { return long(RoundedSeconds() / 3600 % 24); }
long COleDateTimeSpan::GetMinutes() const { return long(RoundedSeconds() / 60 % 60); }
long COleDateTimeSpan::GetSeconds() const { return long(RoundedSeconds() % 60); }

namespace {
// Null wins over invalid, and invalid wins over valid. The result has A's status type.
template<class A, class B>
auto CombinedStatus(const A& a, const B& b) {
    using Status = decltype(a.GetStatus());
    if (a.GetStatus() == A::null || b.GetStatus() == B::null)
        return Status(A::null);
    if (a.GetStatus() == A::invalid || b.GetStatus() == B::invalid)
        return Status(A::invalid);
    return Status(A::valid);
}
}  // namespace

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& other) const {
    COleDateTimeSpan result(m_span + other.m_span);
    // The sum is worked out even when an operand is not valid; only the status records that.
    result.m_status = CombinedStatus(*this, other);
    return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& other) const {
    COleDateTimeSpan result(m_span - other.m_span);
    result.m_status = CombinedStatus(*this, other);
    return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-() const {
    COleDateTimeSpan result(-m_span);
    result.m_status = m_status;
    return result;
}

COleDateTimeSpan& COleDateTimeSpan::operator+=(const COleDateTimeSpan& other) {
    return *this = *this + other;
}

COleDateTimeSpan& COleDateTimeSpan::operator-=(const COleDateTimeSpan& other) {
    return *this = *this - other;
}

bool COleDateTimeSpan::operator==(const COleDateTimeSpan& other) const {
    // The status counts too, so a valid span and an invalid span with the same value are unequal.
    return m_status == other.m_status && m_span == other.m_span;
}

// ---- COleDateTime ----

COleDateTime::COleDateTime(DATE dtSrc) : m_dt(dtSrc) {
    Split split{};
    // The raw value is kept even when it is out of range; only the status marks it.
    m_status = SplitDate(dtSrc, split) ? valid : invalid;
}

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

COleDateTime::COleDateTime(const std::tm& local) {
    SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
}

COleDateTime COleDateTime::FromTimeT(std::time_t t) {
    return COleDateTime(GetClock().ToLocalTime(t));
}

COleDateTime COleDateTime::GetCurrentTime() {
    return COleDateTime(GetClock().LocalTime());
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    // A refused date keeps the old value and only turns invalid.
    m_status = DateFromFields(nYear, nMonth, nDay, nHour, nMin, nSec, m_dt) ? valid : invalid;
    // Returns 0 when the date was accepted and 1 when it was refused.
    return m_status == valid ? 0 : 1;
}

int COleDateTime::SetDate(int nYear, int nMonth, int nDay) {
    return SetDateTime(nYear, nMonth, nDay, 0, 0, 0);
}

int COleDateTime::SetTime(int nHour, int nMin, int nSec) {
    // Day 0 of the time line, so the result is only the fraction: 18:00 gives 0.75.
    return SetDateTime(1899, 12, 30, nHour, nMin, nSec);
}

bool COleDateTime::GetAsTm(std::tm& tmDest) const {
    Split split{};
    if (m_status != valid || !SplitDate(m_dt, split))
        return false;
    // The calendar functions count days from 1970-01-01, so the day is shifted back from the
    // 1899-12-30 epoch.
    const std::int64_t days = split.day + kOleEpoch;
    const calendar::CivilDate date = calendar::CivilFromDays(days);
    tmDest = std::tm{};
    tmDest.tm_year = static_cast<int>(date.year) - 1900;
    tmDest.tm_mon = date.month - 1;
    tmDest.tm_mday = date.day;
    tmDest.tm_hour = split.second / 3600;
    tmDest.tm_min = split.second / 60 % 60;
    tmDest.tm_sec = split.second % 60;
    tmDest.tm_wday = calendar::WeekdayFromDays(days);
    tmDest.tm_yday = static_cast<int>(days - calendar::DaysFromCivil(date.year, 1, 1));
    // Leaves daylight saving undecided for the later conversion to local time.
    tmDest.tm_isdst = -1;
    return true;
}

bool COleDateTime::GetAsTimeT(std::time_t& tDest) const {
    std::tm fields{};
    if (!GetAsTm(fields))
        return false;
    tDest = GetClock().FromLocalTime(fields);
    return true;
}

int COleDateTime::GetYear() const {
    std::tm t{};
    // Each getter splits the date again and returns -1 for a null or invalid date.
    return GetAsTm(t) ? t.tm_year + 1900 : -1;
}

int COleDateTime::GetMonth() const {
    std::tm t{};
    return GetAsTm(t) ? t.tm_mon + 1 : -1;
}

int COleDateTime::GetDay() const {
    std::tm t{};
    return GetAsTm(t) ? t.tm_mday : -1;
}

int COleDateTime::GetHour() const {
    std::tm t{};
    return GetAsTm(t) ? t.tm_hour : -1;
}

int COleDateTime::GetMinute() const {
    std::tm t{};
    return GetAsTm(t) ? t.tm_min : -1;
}

int COleDateTime::GetSecond() const {
    std::tm t{};
    return GetAsTm(t) ? t.tm_sec : -1;
}

int COleDateTime::GetDayOfWeek() const {
    std::tm t{};
    // tm_wday counts from Sunday as 0, so this gives 1..7 with Sunday as 1.
    return GetAsTm(t) ? t.tm_wday + 1 : -1;
}

int COleDateTime::GetDayOfYear() const {
    std::tm t{};
    return GetAsTm(t) ? t.tm_yday + 1 : -1;
}

std::string COleDateTime::Format(const char* pFormat) const {
    if (m_status == null)
        return std::string();
    std::tm fields{};
    if (m_status != valid || !GetAsTm(fields))
        return "Invalid DateTime";
    if (!pFormat || !*pFormat)
        return std::string();
    // strftime answers 0 both for an empty result and for a full buffer; grow the
    // buffer a few times before settling on empty.
    const locale_t locale = CLocale();
    if (!locale)   // only when memory ran out
        return std::string();
    std::vector<char> buffer(256);
    // Tries buffers of 256, 1024, 4096, 16384 and 65536 bytes, and returns empty text if all of
    // them come back with 0.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::size_t n = strftime_l(buffer.data(), buffer.size(), pFormat, &fields, locale);
        if (n > 0)
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 4);
    }
    return std::string();
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    COleDateTime result;
    result.m_status = CombinedStatus(*this, span);
    if (result.m_status == valid) {
        // Adds on the plain time line: -1.25 (1899-12-29 06:00) plus one day gives -0.75 + 1 =
        // 0.25, which folds to 1899-12-30 06:00.
        result.m_dt = Folded(Linear(m_dt) + span.m_span);
        Split split{};
        // A result outside the range keeps its value but is marked invalid.
        if (!SplitDate(result.m_dt, split))
            result.m_status = invalid;
    }
    return result;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
    return *this + -span;
}

COleDateTime& COleDateTime::operator+=(const COleDateTimeSpan& span) {
    return *this = *this + span;
}

COleDateTime& COleDateTime::operator-=(const COleDateTimeSpan& span) {
    return *this = *this - span;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const {
    COleDateTimeSpan result;
    const auto status = CombinedStatus(*this, date);
    result.m_status = static_cast<COleDateTimeSpan::DateTimeSpanStatus>(status);
    // Subtracting the stored values directly would be wrong before the epoch: 0.25 minus -1.25
    // would be 1.5, while on the plain line it is 0.25 - (-0.75) = 1.0 day.
    if (status == valid)
        result.m_span = Linear(m_dt) - Linear(date.m_dt);
    return result;
}

bool COleDateTime::operator==(const COleDateTime& other) const {
    // Compares on the plain line, so -0.25 and 0.25, both 06:00 on day 0, are equal.
    return m_status == other.m_status && Linear(m_dt) == Linear(other.m_dt);
}

bool COleDateTime::operator<(const COleDateTime& other) const {
    // Orders by value alone; the status is not looked at.
    return Linear(m_dt) < Linear(other.m_dt);
}
