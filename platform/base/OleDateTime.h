// COleDateTime and COleDateTimeSpan: the automation date the databases store and
// the span between two of them.
//
// Contract:
//  - A date (DATE) is days since 1899-12-30 00:00 as a double. The integer part is
//    the day; the fraction is the time of day and counts forward in time also for
//    negative dates: -1.25 is 1899-12-29 06:00 (day -1, then a quarter day on).
//  - A COleDateTime is valid, invalid or null. It is valid only between 0100-01-01
//    00:00:00 and 9999-12-31 23:59:59; building one from fields that are out of
//    range or impossible (31 April, 29 February of a common year) or from a date
//    outside that range gives invalid. Default construction gives 1899-12-30 00:00,
//    valid. Null is set only by SetStatus(null) and means "no date".
//  - Splitting into fields rounds to the nearest second first, so a stored value a
//    hair below a whole second never shows as 59.999 of the second before. Field
//    getters answer -1 for a date that is not valid.
//  - Arithmetic and ordering work on the time line (a negative date is unfolded
//    first), so dates either side of 1899-12-30 compare and subtract correctly. A
//    result takes the status null when an operand is null, else invalid when one is
//    invalid or when the result leaves the valid range.
//  - Format takes a strftime format and always uses the C locale's names ("Jan",
//    "Mon", "AM"), whatever the process locale, since its texts go into SQL and
//    file names. An invalid date formats as "Invalid DateTime", a null one as "".
//  - Local time (GetCurrentTime, time_t and struct tm conversions) comes from the
//    process clock (Clock.h), so tests can fix it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

using DATE = double;

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    COleDateTimeSpan(double dblSpanSrc);   // NOLINT: implicit as in the framework
    COleDateTimeSpan(long lDays, int nHours, int nMins, int nSecs);

    void SetDateTimeSpan(long lDays, int nHours, int nMins, int nSecs);
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }

    // Whole units of the span rounded to the nearest second, truncated toward zero.
    double GetTotalDays() const;
    double GetTotalHours() const;
    double GetTotalMinutes() const;
    double GetTotalSeconds() const;
    // The parts of the span rounded to the nearest second: days, then hours of the
    // day 0..23, minutes 0..59, seconds 0..59; all negative for a negative span.
    long GetDays() const;
    long GetHours() const;
    long GetMinutes() const;
    long GetSeconds() const;

    operator double() const { return m_span; }

    COleDateTimeSpan operator+(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-() const;
    COleDateTimeSpan& operator+=(const COleDateTimeSpan& other);
    COleDateTimeSpan& operator-=(const COleDateTimeSpan& other);

    bool operator==(const COleDateTimeSpan& other) const;
    bool operator!=(const COleDateTimeSpan& other) const { return !(*this == other); }
    bool operator<(const COleDateTimeSpan& other) const { return m_span < other.m_span; }
    bool operator>(const COleDateTimeSpan& other) const { return m_span > other.m_span; }
    bool operator<=(const COleDateTimeSpan& other) const { return m_span <= other.m_span; }
    bool operator>=(const COleDateTimeSpan& other) const { return m_span >= other.m_span; }

    double m_span = 0.0;   // days
    DateTimeSpanStatus m_status = valid;

private:
    std::int64_t RoundedSeconds() const;
};

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE dtSrc);   // NOLINT: implicit as in the framework
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    // Local broken-down time: tm_year + 1900, tm_mon + 1, tm_mday, tm_hour, tm_min,
    // tm_sec; the other members are ignored and nothing is normalized.
    explicit COleDateTime(const std::tm& local);
    // A time_t as local time in the process clock's zone.
    static COleDateTime FromTimeT(std::time_t t);

    // The current local time, in whole seconds.
    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // 0 when the date is valid, 1 when it is not (the status is set either way).
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay);
    int SetTime(int nHour, int nMin, int nSec);   // on 1899-12-30

    int GetYear() const;
    int GetMonth() const;       // 1..12
    int GetDay() const;         // 1..31
    int GetHour() const;        // 0..23
    int GetMinute() const;      // 0..59
    int GetSecond() const;      // 0..59
    int GetDayOfWeek() const;   // 1 = Sunday .. 7 = Saturday
    int GetDayOfYear() const;   // 1 = 1 January

    // Fields as the C library has them (tm_year from 1900, tm_mon from 0, tm_wday,
    // tm_yday, tm_isdst = -1); false when the date is not valid.
    bool GetAsTm(std::tm& tmDest) const;
    // The time_t of this local time in the process clock's zone; false when not valid.
    bool GetAsTimeT(std::time_t& tDest) const;

    std::string Format(const char* pFormat) const;

    operator DATE() const { return m_dt; }

    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span);
    COleDateTime& operator-=(const COleDateTimeSpan& span);
    COleDateTimeSpan operator-(const COleDateTime& date) const;

    // Same status and, for valid dates, the same point on the time line. Ordering
    // compares points on the time line and is meaningful for valid dates only.
    bool operator==(const COleDateTime& other) const;
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }
    bool operator<(const COleDateTime& other) const;
    bool operator>(const COleDateTime& other) const { return other < *this; }
    bool operator<=(const COleDateTime& other) const { return !(other < *this); }
    bool operator>=(const COleDateTime& other) const { return !(*this < other); }

    DATE m_dt = 0.0;
    DateTimeStatus m_status = valid;
};
