// Calendar arithmetic (Julian day numbers, proleptic calendars) and the
// text styles of time values.
#include "timeconv.h"

#include "report.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

// Days of the year before month m; 13 and 14 run on into the next year.
static const int16_t cumulative_days[2][15] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365, 396},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366, 397},
};

static const char *const month_names[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Rounds the quotient toward minus infinity where C++ division truncates toward zero, so day and
// year cycles stay continuous below zero: floor_div(-1, 4) is -1, not 0.
static int64_t floor_div(int64_t n, int64_t d) {
    int64_t q = n / d;
    return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
}

// Saturating conversion, so that absurd times give absurd dates, not UB.
static int32_t to_i32(double x) {
    // The negated comparison is also true for NaN, which therefore becomes INT32_MIN instead of
    // reaching the cast.
    if (!(x > -2147483648.0)) return INT32_MIN;
    if (!(x < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(x);
}

int is_leap(int year, int calendar) {
    // With no year 0, negative years move up by one to restore the four-year rhythm: -1 counts as
    // 0 and is a leap year, -5 counts as -4.
    if (year < 0) year++;
    if (calendar != CAL_GREGORIAN) return year % 4 == 0;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int day_of_year(int month, int day, int leap) {
    // Months 0 and 1 both add nothing, so a month of 0 hands a day of the year back unchanged, as
    // does a month outside the table.
    if (month < 0 || month > 14) return day;
    return cumulative_days[leap ? 1 : 0][month] + day;
}

// Picks the last month whose preceding days are fewer than day_of_yr. Day 60 is 1 March in a
// common year (59 < 60) but 29 February in a leap year (60 is not below 60). Day 366 of a common
// year comes out as month 13, day 1, which callers can detect.
void month_and_day(int day_of_yr, int leap, int &month, int &day) {
    const int16_t *cum = cumulative_days[leap ? 1 : 0];
    month = 1;
    while (month < 14 && cum[month + 1] < day_of_yr) month++;
    day = day_of_yr - cum[month];
}

int32_t julian_day(int year, int month, int day, int calendar) {
    int64_t y = year < 0 ? year + 1 : year;
    int m = month;
    // January and February count as months 13 and 14 of the year before. A leap day then ends the
    // counted year, so the common-year row of the table serves for all years.
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    if (m < 0 || m > 14) m = 0;
    // For 1970-01-01, y is 1969 and m is 13: a = floor(6681 * 1461 / 4) = 2440235, g = 4 - 19 + 2
    // = -13, and 2440235 + 365 + 1 - 13 gives 2440588.
    int64_t a = floor_div((y + 4712) * 1461, 4);
    int64_t g = calendar == CAL_GREGORIAN ? floor_div(y, 400) - floor_div(y, 100) + 2 : 0;
    return static_cast<int32_t>(a + cumulative_days[0][m] + day + g);
}

void julian_to_date(int32_t jday, int &year, int &month, int &day, int calendar) {
    int64_t y, a;
    if (calendar == CAL_GREGORIAN) {
        // From here a is a day count starting at 1 on 1 January of year -4799, counted with a year
        // 0. That year follows a multiple of 400, so the longer century and the leap year come
        // last in their cycles.
        a = static_cast<int64_t>(jday) + 31739;
        int64_t c400 = floor_div(a - 1, 146097);
        y = 400 * c400 - 4799;
        a -= 146097 * c400;
        int64_t c100 = floor_div(a - 1, 36524);
        // The last day of a 400-year cycle would give a fifth century: 31 December 2000 has a =
        // 146097, and 146096 / 36524 is 4. The limit keeps it in the fourth; c1 below needs the
        // same limit for day 366.
        if (c100 > 3) c100 = 3;
        y += 100 * c100;
        a -= 36524 * c100;
    } else {
        y = -4799;
        a = static_cast<int64_t>(jday) + 31777;
    }
    int64_t c4 = floor_div(a - 1, 1461);
    y += 4 * c4;
    a -= 1461 * c4;
    int64_t c1 = floor_div(a - 1, 365);
    if (c1 > 3) c1 = 3;
    a -= 365 * c1;
    y += c1;
    // Back to numbering without a year 0; is_leap undoes this shift itself.
    if (y <= 0) y--;
    year = static_cast<int>(y);
    month_and_day(static_cast<int>(a), is_leap(year, calendar), month, day);
}

double date_to_seconds(calendar_time t) {
    int month = t.month, day = t.day;
    bool bad = false;
    if (t.year == 0) {
        st_report(0, ST_ILLEGAL_YEAR, "Year is %d", t.year);
        bad = true;
    }
    int leap = is_leap(t.year, CAL_GREGORIAN);
    // A day of the year past the year's end becomes month 13 here and is then reported as an
    // illegal month.
    if (month == 0) month_and_day(day, leap, month, day);
    bool month_ok = month >= 1 && month <= 12;
    if (!month_ok) {
        st_report(0, ST_ILLEGAL_MONTH, "Month is %d", month);
        bad = true;
    }
    // Entry 13 of the table makes this difference work for December too: 365 - 334 = 31. With a
    // bad month the day is checked against 31, so both errors can be reported in one call.
    int length = month_ok ? cumulative_days[leap][month + 1] - cumulative_days[leap][month] : 31;
    if (day < 1 || day > length) {
        st_report(0, ST_ILLEGAL_DAY, "Day is %d", day);
        bad = true;
    }
    if (bad) return 0.0;
    double days = static_cast<double>(julian_day(t.year, month, day, CAL_GREGORIAN)) - 2440588.0;
    return ((days * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
}

int seconds_to_date(double time, int &year, int &month, int &day, int &hour, int &minute, double &second) {
    // floor keeps the remainder non-negative before 1970: time -1 gives day -1 and r = 86399,
    // hence 23:59:59 on 31 December 1969.
    int32_t days = to_i32(std::floor(time * (1.0 / 86400)));
    int64_t jday = static_cast<int64_t>(days) + 2440588;
    julian_to_date(static_cast<int32_t>(jday > INT32_MAX ? INT32_MAX : jday), year, month, day, CAL_GREGORIAN);
    double r = time - 86400.0 * days;
    hour = to_i32(r * (1.0 / 3600));
    r -= 3600.0 * hour;
    minute = to_i32(r * (1.0 / 60));
    second = r - 60.0 * minute;
    return 1;
}

const char *time_string(double time, int style) {
    static char text[96];
    int year, month, day, hour, minute;
    double sec;
    seconds_to_date(time, year, month, day, hour, minute, sec);
    // 1970 gives 70 and 2024 gives 124; %02d sets a minimum width, so later years print three
    // digits.
    int yy = year - 1900;
    const char *name = month >= 1 && month <= 12 ? month_names[month] : "???";
    int isec = to_i32(sec);
    switch (style) {
    case 1: snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", yy, month, day, hour, minute, isec); break;
    // The space flag of "% 02d" supplies the gap before the hour: 12 prints as " 12" and 5 as "
    // 5".
    case 2: snprintf(text, sizeof text, "%02d %02d %02d% 02d %02d %06.3f", yy, month, day, hour, minute, sec); break;
    case 3: snprintf(text, sizeof text, "%02d %02d %02d% 02d %02d %02d", yy, month, day, hour, minute, isec); break;
    case 4: snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d %06.3f", month, day, yy, hour, minute, sec); break;
    case 5: snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d %02d", month, day, yy, hour, minute, isec); break;
    case 6: snprintf(text, sizeof text, "%s %d, %d %02d:%02d %06.3f GMT", name, day, year, hour, minute, sec); break;
    case 7: snprintf(text, sizeof text, "%s %d, %d %02d:%02d %02d GMT", name, day, year, hour, minute, isec); break;
    case 8:
        snprintf(text, sizeof text, "%02d %03d %02d:%02d:%06.03f", yy,
                 day_of_year(month, day, is_leap(year, CAL_GREGORIAN)), hour, minute, sec);
        break;
    case 9: {
        // A 32-bit long of the time, printed as its 32 bits.
        double t = std::trunc(time);
        // The bound lies below 2^63, so the cast is defined; larger or non-finite times print as
        // zero. The low 32 bits are kept, so -1 prints as FFFFFFFF.
        int64_t whole = std::isfinite(t) && std::fabs(t) < 9.0e18 ? static_cast<int64_t>(t) : 0;
        snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(static_cast<uint32_t>(whole)));
        break;
    }
    default: snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%06.3f", yy, month, day, hour, minute, sec); break;
    }
    return text;
}

const double &now_seconds() {
    static double now;
    timeval tv;
    gettimeofday(&tv, nullptr);
    // The integer division drops the microseconds below a whole millisecond. Each call overwrites
    // the value behind earlier references, so copy it before calling again to measure a span.
    now = static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec / 1000) * 0.001;
    return now;
}
