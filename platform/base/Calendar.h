// Day arithmetic on the proleptic Gregorian calendar (the calendar the stored
// dates use for every year), free of time zones and of the C library's range.
//
// Contract: DaysFromCivil and CivilFromDays are exact inverses for every date of
// years -1000000 to 1000000; DaysFromCivil takes any month and day and normalizes
// them (month 13 is January of the next year, day 0 the last day of the previous
// month). Day 0 is 1970-01-01.
#pragma once

#include <cstdint>

namespace calendar {

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr bool IsLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int DaysInMonth(std::int64_t year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

constexpr std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t carry = FloorDiv(month - 1, 12);
    year += carry;
    month -= carry * 12;                      // now 1..12
    year -= month <= 2 ? 1 : 0;               // years start in March here
    const std::int64_t era = FloorDiv(year, 400);
    const std::int64_t yoe = year - era * 400;                               // 0..399
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;   // 1..12
    int day;     // 1..31
};

constexpr CivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = FloorDiv(days, 146097);
    const std::int64_t doe = days - era * 146097;                            // 0..146096
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);        // 0..365
    const std::int64_t mp = (5 * doy + 2) / 153;                             // 0..11
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 0 = Sunday.
constexpr int WeekdayFromDays(std::int64_t days) {
    return static_cast<int>(days - FloorDiv(days + 4, 7) * 7 + 4);
}

}  // namespace calendar
