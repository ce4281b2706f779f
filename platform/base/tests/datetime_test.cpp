// Automation dates: a table of known values both ways, the rounding to the second,
// the folded negative dates, range and validity, arithmetic and formatting.
#include "platform/base/Clock.h"
#include "platform/base/OleDateTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

// One row of known values: a serial date and the calendar fields it must split into and be built
// from.
struct KnownDate {
    double dt;
    int year, month, day, hour, minute, second;
    int dayOfWeek;   // 1 = Sunday
    // Counts from 1 for 1 January.
    int dayOfYear;
};

// Google Test calls PrintTo to show a parameter in failure messages; printing just dt keeps them
// short.
void PrintTo(const KnownDate& k, std::ostream* os) {
    *os << k.dt;
}

// Names each instance from its fields, so {2.5, 1900, 1, 1, 12, 0, ...} becomes "d19000101_1200".
// Names must differ, so no two rows may share date, hour and minute.
std::string DateName(const ::testing::TestParamInfo<KnownDate>& info) {
    const KnownDate& k = info.param;
    char name[32];
    // The longest name, fourteen characters plus the terminator, fits the 32-byte buffer; year 100
    // is padded by %04d to 0100.
    std::snprintf(name, sizeof name, "d%04d%02d%02d_%02d%02d", k.year, k.month, k.day, k.hour, k.minute);
    return name;
}

class KnownDateTest : public ::testing::TestWithParam<KnownDate> {};

// Splits a serial date into its fields, its day of week and its day of year.
TEST_P(KnownDateTest, SplitsIntoFields) {
    const KnownDate& k = GetParam();
    COleDateTime date(k.dt);
    ASSERT_EQ(date.GetStatus(), COleDateTime::valid) << k.dt;
    EXPECT_EQ(date.GetYear(), k.year);
    EXPECT_EQ(date.GetMonth(), k.month);
    EXPECT_EQ(date.GetDay(), k.day);
    EXPECT_EQ(date.GetHour(), k.hour);
    EXPECT_EQ(date.GetMinute(), k.minute);
    EXPECT_EQ(date.GetSecond(), k.second);
    EXPECT_EQ(date.GetDayOfWeek(), k.dayOfWeek);
    EXPECT_EQ(date.GetDayOfYear(), k.dayOfYear);
}

// The reverse direction; EXPECT_DOUBLE_EQ allows a few units in the last place for the fraction
// built from hours, minutes and seconds.
TEST_P(KnownDateTest, BuildsFromFields) {
    const KnownDate& k = GetParam();
    COleDateTime date(k.year, k.month, k.day, k.hour, k.minute, k.second);
    ASSERT_EQ(date.GetStatus(), COleDateTime::valid);
    EXPECT_DOUBLE_EQ(date.m_dt, k.dt);
    EXPECT_DOUBLE_EQ(static_cast<DATE>(date), k.dt);
}

// Day 0 is 1899-12-30 and 2958465 is 9999-12-31. Rows 60 and 61 run straight from 28 February to 1
// March 1900, so 1900 has no leap day here.
INSTANTIATE_TEST_SUITE_P(
    Dates, KnownDateTest,
    ::testing::Values(KnownDate{0.0, 1899, 12, 30, 0, 0, 0, 7, 364},
                      KnownDate{1.0, 1899, 12, 31, 0, 0, 0, 1, 365},
                      KnownDate{2.5, 1900, 1, 1, 12, 0, 0, 2, 1},
                      KnownDate{60.0, 1900, 2, 28, 0, 0, 0, 4, 59},
                      KnownDate{61.0, 1900, 3, 1, 0, 0, 0, 5, 60},
                      KnownDate{36526.0, 2000, 1, 1, 0, 0, 0, 7, 1},
                      KnownDate{36585.0, 2000, 2, 29, 0, 0, 0, 3, 60},
                      KnownDate{43000.75, 2017, 9, 22, 18, 0, 0, 6, 265},
                      KnownDate{45351.0, 2024, 2, 29, 0, 0, 0, 5, 60},
                      KnownDate{2958465.0, 9999, 12, 31, 0, 0, 0, 6, 365},
                      // Negative dates: the fraction counts forward from the day.
                      KnownDate{-1.25, 1899, 12, 29, 6, 0, 0, 6, 363},
                      KnownDate{-36522.5, 1800, 1, 1, 12, 0, 0, 4, 1},
                      KnownDate{-657434.0, 100, 1, 1, 0, 0, 0, 6, 1}),
    DateName);

// Fields are taken after rounding to the nearest second, so a carry can roll the seconds into the
// minutes, the hours and the day.
TEST(OleDateTimeTest, RoundsToTheNearestSecond) {
    struct Case {
        double dt;
        int day, hour, minute, second;
    };
    // Half a millisecond as a fraction of a day, about 5.8e-9.
    const double halfMs = 0.0005 / 86400.0;
    const Case cases[] = {
        // 12:00:59.9995 must show 12:01:00, not 12:00:59.
        {36526.5 + 59.9995 / 86400.0, 1, 12, 1, 0},
        {36526.5 + 59.4 / 86400.0, 1, 12, 0, 59},
        {36526.5 + 59.6 / 86400.0, 1, 12, 1, 0},
        // A hair below midnight rounds into the next day.
        {36527.0 - halfMs, 2, 0, 0, 0},
        {36526.0 + halfMs, 1, 0, 0, 0},
        // The same on a negative date: day -1 at 23:59:59.9995 is 1899-12-30 00:00.
        {-1.0 - (1.0 - halfMs), 30, 0, 0, 0},
    };
    for (const Case& c : cases) {
        COleDateTime date(c.dt);
        EXPECT_EQ(date.GetDay(), c.day) << c.dt;
        EXPECT_EQ(date.GetHour(), c.hour) << c.dt;
        EXPECT_EQ(date.GetMinute(), c.minute) << c.dt;
        EXPECT_EQ(date.GetSecond(), c.second) << c.dt;
    }
}

// Each field set that names no real date or time makes the date invalid, and the getters then
// return -1 rather than a field.
TEST(OleDateTimeTest, FieldsThatAreNoDateGiveInvalid) {
    struct Case {
        int y, mo, d, h, mi, s;
    };
    const Case bad[] = {
        {1900, 2, 29, 0, 0, 0},   // 1900 is a common year
        {2023, 2, 29, 0, 0, 0},   {2024, 4, 31, 0, 0, 0}, {2024, 13, 1, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0},    {2024, 1, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0},
        {2024, 1, 1, 0, 60, 0},   {2024, 1, 1, 0, 0, 60}, {2024, 1, 1, -1, 0, 0},
        {99, 12, 31, 0, 0, 0},    {10000, 1, 1, 0, 0, 0},
    };
    for (const Case& c : bad) {
        COleDateTime date(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(date.GetStatus(), COleDateTime::invalid) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(date.GetYear(), -1);
        EXPECT_EQ(date.GetDayOfWeek(), -1);
    }
    // Bounds that must still pass: 2000 is a leap year as a multiple of 400, and 9999-12-31
    // 23:59:59 and 0100-01-01 are the two ends of the range.
    EXPECT_EQ(COleDateTime(2000, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::valid);
    EXPECT_EQ(COleDateTime(9999, 12, 31, 23, 59, 59).GetStatus(), COleDateTime::valid);
    EXPECT_EQ(COleDateTime(100, 1, 1, 0, 0, 0).GetStatus(), COleDateTime::valid);
}

// 2958465.99999999 is invalid because 0.99999999 of a day is 86399.999 s, which rounds up to
// midnight of the first day of year 10000.
TEST(OleDateTimeTest, DatesOutsideTheRangeGiveInvalid) {
    const double bad[] = {-657435.0, 2958466.0, 2958465.99999999,
                          1e300, NAN, INFINITY, -INFINITY};
    for (double dt : bad)
        EXPECT_EQ(COleDateTime(dt).GetStatus(), COleDateTime::invalid) << dt;
    // The last second of the range and the last second of its first day.
    EXPECT_EQ(COleDateTime(2958465.0 + 86399.0 / 86400.0).GetSecond(), 59);
    // On a negative date the fraction counts forward from midnight, so this is 23:59:59 on
    // 0100-01-01, still in range.
    EXPECT_EQ(COleDateTime(-657434.0 - 86399.0 / 86400.0).GetHour(), 23);
}

// A default date is valid at 0.0. SetDate returns 0 on success and 1 on failure, and a failure
// marks the date invalid without touching m_dt.
TEST(OleDateTimeTest, SetFunctionsReportAndKeepValue) {
    COleDateTime date;
    EXPECT_EQ(date.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(date.m_dt, 0.0);
    EXPECT_EQ(date.SetDate(2000, 1, 1), 0);
    EXPECT_DOUBLE_EQ(date.m_dt, 36526.0);
    EXPECT_EQ(date.SetDate(2000, 2, 30), 1);
    EXPECT_EQ(date.GetStatus(), COleDateTime::invalid);
    EXPECT_DOUBLE_EQ(date.m_dt, 36526.0);
    // SetTime drops the date part: 6:00 is 6/24 = 0.25 on day 0.
    EXPECT_EQ(date.SetTime(6, 0, 0), 0);
    EXPECT_DOUBLE_EQ(date.m_dt, 0.25);
    // 1899-12-29 is day -1, and 18:00 adds 0.75 away from zero, giving -1.75.
    EXPECT_EQ(date.SetDateTime(1899, 12, 29, 18, 0, 0), 0);
    EXPECT_DOUBLE_EQ(date.m_dt, -1.75);
}

// Spans move along real time even across the negative dates, whose fraction runs opposite to the
// sign of the day number.
TEST(OleDateTimeTest, ArithmeticWorksOnTheTimeLine) {
    const COleDateTime morning(-1.25);   // 1899-12-29 06:00
    // As plain doubles, -1.25 plus one day would be -0.25, but the result must be 06:00 on the
    // next day, stored as 0.25.
    const COleDateTime later = morning + COleDateTimeSpan(1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(later.m_dt, 0.25);   // 1899-12-30 06:00, stored as the positive form
    EXPECT_EQ(later.GetDay(), 30);
    EXPECT_EQ(later.GetHour(), 6);
    // 1.5 days after 06:00 on the 29th is 18:00 on the 30th, stored as 0.75.
    const COleDateTime crossed = morning + COleDateTimeSpan(1.5);
    EXPECT_DOUBLE_EQ(crossed.m_dt, 0.75);   // 1899-12-30 18:00
    EXPECT_DOUBLE_EQ((crossed - COleDateTimeSpan(1.5)).m_dt, -1.25);

    // From -1.25 (06:00 on the 29th) to 0.75 (18:00 on the 30th) is 36 hours, which is 1.5 days.
    const COleDateTimeSpan span = COleDateTime(0.75) - COleDateTime(-1.25);
    EXPECT_DOUBLE_EQ(span.m_span, 1.5);
    // Ordering is by time, not by the stored double: on 1899-12-29, 18:00 (-1.75)
    // comes after 06:00 (-1.25), which comes after midnight (-1.0).
    EXPECT_GT(COleDateTime(-1.75), COleDateTime(-1.25));
    EXPECT_GT(COleDateTime(-1.25), COleDateTime(-1.0));
    // -0.0 is midnight of day 0, which comes after every moment of 1899-12-29.
    EXPECT_LT(COleDateTime(-1.75), COleDateTime(-0.0));
    EXPECT_TRUE(COleDateTime(-0.5) == COleDateTime(0.5));   // both 1899-12-30 12:00
    // 0100-01-01 23:59:59.9999 rounds into the next day, still in range.
    EXPECT_EQ(COleDateTime(-657434.99999999).GetDay(), 2);

    // 23:00 plus two hours crosses into 29 February of the leap year 2024.
    COleDateTime date(2024, 2, 28, 23, 0, 0);
    date += COleDateTimeSpan(0, 2, 0, 0);
    EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), "2024-02-29 01:00:00");
    // The 366 days back include that leap day, so the result lands on 28 February 2023 rather than
    // 1 March.
    date -= COleDateTimeSpan(366, 0, 0, 0);
    EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), "2023-02-28 01:00:00");

    // Leaving the range makes the result invalid.
    EXPECT_EQ((COleDateTime(9999, 12, 31, 0, 0, 0) + COleDateTimeSpan(1.0)).GetStatus(),
              COleDateTime::invalid);
}

// A null operand makes the result null even when the other operand is invalid; otherwise an
// invalid operand makes the result invalid.
TEST(OleDateTimeTest, StatusPropagatesThroughArithmetic) {
    COleDateTime nullDate;
    nullDate.SetStatus(COleDateTime::null);
    // 1e9 is far past the last valid day, 2958465, so this date is invalid.
    COleDateTime invalidDate(1e9);
    COleDateTimeSpan nullSpan(1.0);
    nullSpan.SetStatus(COleDateTimeSpan::null);
    const COleDateTime ok(36526.0);
    EXPECT_EQ((nullDate + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::null);
    EXPECT_EQ((invalidDate + nullSpan).GetStatus(), COleDateTime::null);
    EXPECT_EQ((invalidDate + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ((ok - invalidDate).GetStatus(), COleDateTimeSpan::invalid);
    EXPECT_EQ((ok - nullDate).GetStatus(), COleDateTimeSpan::null);
    EXPECT_EQ((ok + nullSpan).GetStatus(), COleDateTime::null);
    // The null date keeps the default m_dt of 0.0, so this shows that equality also compares
    // status.
    EXPECT_FALSE(nullDate == COleDateTime(0.0));
}

// Spans split into signed parts and report totals in whole units, dropping the smaller units.
TEST(OleDateTimeSpanTest, PartsAndTotalsRoundToTheSecond) {
    const COleDateTimeSpan span(2, 3, 4, 5);
    EXPECT_EQ(span.GetDays(), 2);
    EXPECT_EQ(span.GetHours(), 3);
    EXPECT_EQ(span.GetMinutes(), 4);
    EXPECT_EQ(span.GetSeconds(), 5);
    // 2 days and 3 hours make 51 whole hours, leaving out the 4 minutes and 5 seconds. The minute
    // and second totals add those units one step at a time: 3064 minutes, then 183845 seconds.
    EXPECT_EQ(span.GetTotalHours(), 51.0);
    EXPECT_EQ(span.GetTotalMinutes(), 51.0 * 60 + 4);
    EXPECT_EQ(span.GetTotalSeconds(), (51.0 * 60 + 4) * 60 + 5);
    EXPECT_EQ(span.GetTotalDays(), 2.0);

    // The difference of two dates one second apart is one second, not 0.99999.
    const COleDateTimeSpan second = COleDateTime(2024, 5, 1, 10, 0, 1) - COleDateTime(2024, 5, 1, 10, 0, 0);
    EXPECT_EQ(second.GetTotalSeconds(), 1.0);
    EXPECT_EQ(second.GetSeconds(), 1);
    // 59.9996 s rounds up to 60 s, which carries into one whole minute and leaves 0 seconds.
    const COleDateTimeSpan almostMinute((59.9996) / 86400.0);
    EXPECT_EQ(almostMinute.GetSeconds(), 0);
    EXPECT_EQ(almostMinute.GetMinutes(), 1);

    // Negating makes every part negative. The span of -1 day, 2 h and 30 s is -1560.5 minutes, and
    // the whole-unit total drops the half toward zero.
    const COleDateTimeSpan negative = -COleDateTimeSpan(1, 2, 0, 30);
    EXPECT_EQ(negative.GetDays(), -1);
    EXPECT_EQ(negative.GetHours(), -2);
    EXPECT_EQ(negative.GetSeconds(), -30);
    EXPECT_EQ(negative.GetTotalMinutes(), -(26.0 * 60));   // toward zero

    COleDateTimeSpan sum = COleDateTimeSpan(0.5) + COleDateTimeSpan(0.25);
    EXPECT_DOUBLE_EQ(sum.m_span, 0.75);
    sum -= COleDateTimeSpan(1.0);
    EXPECT_DOUBLE_EQ(sum.m_span, -0.25);
    EXPECT_TRUE(COleDateTimeSpan(0.5) < COleDateTimeSpan(0.75));
    // 12 hours is half a day, so the two spans are equal.
    EXPECT_TRUE(COleDateTimeSpan(0.5) == COleDateTimeSpan(0, 12, 0, 0));
}

// Format takes strftime-style codes and writes English month and day names.
TEST(OleDateTimeTest, FormatsWithCLocaleNames) {
    const COleDateTime date(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(date.Format("%d-%b-%Y"), "05-Mar-2024");
    EXPECT_EQ(date.Format("%a %b %d, %Y %I:%M%p"), "Tue Mar 05, 2024 02:07PM");
    // %j counts days from 1: 31 + 29 + 5 = 65 on 5 March of a leap year. %w counts from Sunday as
    // 0, so Tuesday is 2.
    EXPECT_EQ(date.Format("%j %w"), "065 2");
    EXPECT_EQ(date.Format(""), "");
    EXPECT_EQ(COleDateTime(-1.25).Format("%Y-%m-%d %H:%M"), "1899-12-29 06:00");
    // Year 100 prints as "100", with no padding to four digits.
    EXPECT_EQ(COleDateTime(100, 1, 1, 0, 0, 0).Format("%Y"), "100");

    // A long result is not cut.
    std::string longFormat;
    for (int i = 0; i < 200; ++i)
        longFormat += "%Y";
    // Each %Y writes four digits, so 200 of them give 800 characters.
    EXPECT_EQ(date.Format(longFormat.c_str()).size(), 800u);

    COleDateTime invalid(2024, 2, 30, 0, 0, 0);
    // An invalid date formats as a fixed text and a null date as the empty string, whatever the
    // format.
    EXPECT_EQ(invalid.Format("%Y"), "Invalid DateTime");
    COleDateTime none;
    none.SetStatus(COleDateTime::null);
    EXPECT_EQ(none.Format("%Y"), "");
}

TEST(OleDateTimeTest, FormatIgnoresTheProcessLocale) {
    // setlocale with nullptr only queries the locale. The result is copied because a later
    // setlocale call may overwrite the buffer it points to.
    const char* old = std::setlocale(LC_TIME, nullptr);
    const std::string saved = old ? old : "C";
    // Any installed non-English locale will do; without one the test still runs
    // in the C locale.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8"}) {
        if (std::setlocale(LC_TIME, name))
            break;
    }
    // Runs whether or not a locale was switched; the names must stay English either way.
    EXPECT_EQ(COleDateTime(2024, 5, 6, 0, 0, 0).Format("%a %d %b"), "Mon 06 May");
    // Puts back the saved LC_TIME so later tests see the locale they started with.
    std::setlocale(LC_TIME, saved.c_str());
}

// GetCurrentTime reads the installed clock's local time, here at UTC+2, and drops the fraction of
// a second.
TEST(OleDateTimeTest, LocalTimeComesFromTheClock) {
    ManualClock clock;
    ScopedClock scoped(clock);
    clock.SetUtcOffset(2 * 3600);
    clock.SetLocalTime(2024, 7, 1, 9, 30, 15);
    clock.AdvanceNs(700000000);   // fractions of a second are dropped
    const COleDateTime now = COleDateTime::GetCurrentTime();
    EXPECT_EQ(now.Format("%Y-%m-%d %H:%M:%S"), "2024-07-01 09:30:15");
    EXPECT_EQ(now.GetStatus(), COleDateTime::valid);

    std::time_t t = 0;
    // GetAsTimeT returns true and the seconds for a valid date; for a null date it returns false,
    // as checked at the end.
    ASSERT_TRUE(now.GetAsTimeT(t));
    EXPECT_EQ(t, clock.Now());
    EXPECT_EQ(COleDateTime::FromTimeT(t), now);
    // The epoch, in UTC+2 local time, is 02:00 on 1970-01-01.
    EXPECT_EQ(COleDateTime::FromTimeT(0).Format("%Y-%m-%d %H:%M"), "1970-01-01 02:00");

    std::tm fields{};
    ASSERT_TRUE(now.GetAsTm(fields));
    // 2024-07-01 gives tm_mon 6, since months count from 0, and tm_wday 1 for Monday. tm_yday is
    // 182 because January to June of a leap year hold 182 days and the count starts at 0.
    EXPECT_EQ(fields.tm_year, 124);
    EXPECT_EQ(fields.tm_mon, 6);
    EXPECT_EQ(fields.tm_wday, 1);
    EXPECT_EQ(fields.tm_yday, 182);
    // Building a date from the tm fields gives back the same date.
    EXPECT_EQ(COleDateTime(fields), now);
    COleDateTime none;
    none.SetStatus(COleDateTime::null);
    EXPECT_FALSE(none.GetAsTm(fields));
    EXPECT_FALSE(none.GetAsTimeT(t));
}

}  // namespace
