/*
 * Checks the time library from four sides: calendar fields to seconds counted from 1 January 1970,
 * seconds to text in numbered styles, leap years and day numbers, and Julian days with their
 * inverse. Many style cases take their input from date_to_seconds, so a fault there shows up in
 * them too.
 */
#include "report.h"
#include "timeconv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The casts are needed because braces reject narrowing an int variable; arguments must fit 16 bits
// to arrive unchanged.
calendar_time at(int y, int mo, int d, int h = 0, int mi = 0, double s = 0.0) {
    return {static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
            static_cast<int16_t>(h), static_cast<int16_t>(mi), s};
}

TEST(DateToSeconds, EpochsAndDayOfYear) {
    EXPECT_EQ(date_to_seconds(at(1970, 1, 1)), 0.0);
    EXPECT_EQ(date_to_seconds(at(2000, 1, 1)), 946684800.0);
    // 31 + 28 days after the line above: 946684800 + 59 * 86400 = 951782400.
    EXPECT_EQ(date_to_seconds(at(2000, 2, 29)), 951782400.0);
    // Month 0 makes the day a day of the year: 45 - 31 = 14 February.
    EXPECT_EQ(date_to_seconds(at(1990, 0, 45)), date_to_seconds(at(1990, 2, 14)));
    EXPECT_EQ(date_to_seconds(at(1969, 12, 31, 23, 59, 59.5)), -0.5);
    // Hours and minutes are taken unchecked.
    EXPECT_EQ(date_to_seconds(at(1970, 1, 1, 25, 61, 0.0)), 25 * 3600.0 + 61 * 60.0);
}

TEST(DateToSeconds, RefusedDatesAreReportedAndGiveZero) {
    struct Case {
        calendar_time t;
        const char *messages;
    } cases[] = {
        {at(1900, 2, 29), "Day is 29"}, {at(1990, 13, 1), "Month is 13"}, {at(1990, 4, 31), "Day is 31"},
        {at(1990, 1, 0), "Day is 0"},   {at(0, 1, 1), "Year is 0"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        // Zero is also the valid answer for 1 January 1970, so only the message on standard error
        // tells a refusal apart.
        EXPECT_EQ(date_to_seconds(c.t), 0.0) << c.messages;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.messages), std::string::npos) << err;
    }
    // All checks are made: a bad year and a bad month both appear.
    testing::internal::CaptureStderr();
    date_to_seconds(at(0, 14, 1));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Year is 0"), std::string::npos);
    EXPECT_NE(err.find("Month is 14"), std::string::npos);
    EXPECT_NE(err.find("Illegal month"), std::string::npos);
}

TEST(TimeString, Styles) {
    const double t1990 = date_to_seconds(at(1990, 3, 1, 12, 30, 15.5));
    // An hour below 10 shows that style 2 prints it without a leading zero.
    const double t1990early = date_to_seconds(at(1990, 3, 1, 5, 30, 15.5));
    // Styles without decimals cut 15.5 to 15, style 4 prints 2005 as 105 (years since 1900), style
    // 9 gives the seconds as 32-bit hexadecimal, and the unknown styles 12 and -1 fall back to
    // style 0.
    struct Case {
        double t;
        int style;
        const char *text;
    } cases[] = {
        {0.0, 4, "01/01/70 00:00 00.000"},
        {0.0, 6, "Jan 1, 1970 00:00 00.000 GMT"},
        {-2147472000.0, 0, "011214000000.000"},
        {t1990, 0, "900301123015.500"},
        {t1990, 1, "900301123015"},
        {t1990early, 2, "90 03 01 5 30 15.500"},
        {t1990, 2, "90 03 01 12 30 15.500"},
        {t1990, 3, "90 03 01 12 30 15"},
        {t1990, 5, "03/01/90 12:30 15"},
        {t1990, 7, "Mar 1, 1990 12:30 15 GMT"},
        {t1990, 8, "90 060 12:30:15.500"},
        {0.0, 9, "00000000"},
        {-1.0, 9, "FFFFFFFF"},
        {date_to_seconds(at(2005, 6, 7, 8, 9, 1.25)), 4, "06/07/105 08:09 01.250"},
        {0.0, 12, "700101000000.000"},
        {0.0, -1, "700101000000.000"},
    };
    for (const Case &c : cases) EXPECT_STREQ(time_string(c.t, c.style), c.text) << "style " << c.style;
}

TEST(TimeString, TruncatedSecondsMayPrintAsSixty) {
    // The split truncates, the printing rounds.
    EXPECT_STREQ(time_string(59.9999, 4), "01/01/70 00:00 60.000");
}

TEST(Calendar, LeapYears) {
    EXPECT_EQ(is_leap(2000, CAL_GREGORIAN), 1);
    EXPECT_EQ(is_leap(1900, CAL_GREGORIAN), 0);
    // Without the Gregorian flag every fourth year is a leap year, 1900 included.
    EXPECT_EQ(is_leap(1900, 0), 1);
    EXPECT_EQ(is_leap(-1, CAL_GREGORIAN), 1);  // year -1 counts as year 0
    EXPECT_EQ(day_of_year(3, 1, 0), 60);
    EXPECT_EQ(day_of_year(3, 1, 1), 61);
    int m, d;
    // In a leap year day 60 is 60 - 31 = 29 February.
    month_and_day(60, 1, m, d);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(d, 29);
    month_and_day(365, 0, m, d);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 31);
}

TEST(Calendar, JulianDaysAndTheSwitchOf1582) {
    EXPECT_EQ(julian_day(1970, 1, 1, CAL_GREGORIAN), 2440588);
    EXPECT_EQ(julian_day(2000, 1, 1, CAL_GREGORIAN), 2451545);
    int y, m, d;
    julian_to_date(2299161, y, m, d, CAL_GREGORIAN);
    EXPECT_EQ(y * 10000 + m * 100 + d, 15821015);
    // The day before 15 October 1582 is 4 October in the Julian calendar, so the day numbers run
    // on without a gap.
    julian_to_date(2299160, y, m, d, 0);
    EXPECT_EQ(y * 10000 + m * 100 + d, 15821004);
}

TEST(Calendar, JulianDayAndItsInverseAgreeInBothCalendars) {
    for (int calendar : {0, CAL_GREGORIAN}) {
        // The step of 997 is prime, so the samples drift through months and leap cycles instead of
        // hitting the same dates.
        for (int32_t day = -10000; day < 2500000; day += 997) {
            int y, m, d;
            julian_to_date(day, y, m, d, calendar);
            // Year -1 is followed directly by year 1.
            ASSERT_NE(y, 0);
            ASSERT_EQ(julian_day(y, m, d, calendar), day) << y << "-" << m << "-" << d << " cal " << calendar;
        }
    }
}

TEST(Calendar, SecondsToDateBeforeNineteenSeventy) {
    int y, mo, d, h, mi;
    double s;
    // This is exactly -24855 days of 86400 seconds, hence midnight.
    EXPECT_EQ(seconds_to_date(-2147472000.0, y, mo, d, h, mi, s), 1);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 19011214);
    EXPECT_EQ(h + mi + s, 0.0);
    // A negative fraction must borrow from the day before, giving 23:59:59.75 and not negative
    // seconds.
    seconds_to_date(-0.25, y, mo, d, h, mi, s);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 19691231);
    EXPECT_EQ(h * 100 + mi, 2359);
    EXPECT_DOUBLE_EQ(s, 59.75);
}

}  // namespace
