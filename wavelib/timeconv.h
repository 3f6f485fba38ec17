// Calendar arithmetic and the ten text styles of times. A time value is a
// 64-bit real counting seconds since 1970-01-01 00:00:00 GMT; no time zones,
// no leap seconds.
#pragma once

#include <cstdint>

constexpr int CAL_GREGORIAN = 1;  // any other value: Julian calendar

struct calendar_time {
    int16_t year;   // full year; no year 0 (-1 is the year before 1)
    int16_t month;  // 1..12; 0 = `day` is a day of the year
    int16_t day;
    int16_t hour;
    int16_t minute;
    double second;
};

int is_leap(int year, int calendar);
int day_of_year(int month, int day, int leap);
void month_and_day(int day_of_yr, int leap, int &month, int &day);

// Julian day number of a date (1970-01-01 is 2440588) and its inverse.
int32_t julian_day(int year, int month, int day, int calendar);
void julian_to_date(int32_t jday, int &year, int &month, int &day, int calendar);

// Time value of a calendar time. Reports a bad year, month or day through
// st_report (not fatal; codes 1003, 1002, 1001) and then returns 0.0.
double date_to_seconds(calendar_time t);

// Splits a time value into its calendar parts; returns 1.
int seconds_to_date(double time, int &year, int &month, int &day, int &hour, int &minute, double &second);

// The time in text style 0..9 (others count as 0), in one static buffer
// that the next call overwrites.
const char *time_string(double time, int style);

// The present moment as a time value, in a static value.
const double &now_seconds();
