// Tests for the date text and the time text, whose rounding to the nearest
// second carries into the minutes and hours and wraps at midnight.
#include "rules/date_time.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

LocalTime At(int hour, int minute, int second, int hundredths) {
  LocalTime t;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.hundredths = hundredths;
  return t;
}

TEST(DateTimeTest, DateTextIsMonthDayYearWithLeadingZeros) {
  struct Case {
    int year, month, day;
    std::string expected;
  };
  const Case kCases[] = {
      {2026, 12, 23, "12-23-2026"},
      {2001, 1, 5, "01-05-2001"},
      {1999, 10, 31, "10-31-1999"},
      {987, 2, 9, "02-09-0987"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    LocalTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    EXPECT_EQ(DateText(t), c.expected);
  }
}

TEST(DateTimeTest, TimeTextRoundsToTheNearestSecond) {
  struct Case {
    LocalTime t;
    std::string expected;
  };
  const Case kCases[] = {
      {At(0, 0, 0, 0), "00:00:00"},
      {At(14, 5, 9, 0), "14:05:09"},
      {At(14, 5, 9, 49), "14:05:09"},
      {At(14, 5, 9, 50), "14:05:10"},
      {At(14, 5, 9, 99), "14:05:10"},
      {At(9, 7, 59, 50), "09:08:00"},
      {At(9, 59, 59, 50), "10:00:00"},
      {At(23, 59, 59, 49), "23:59:59"},
      {At(23, 59, 59, 50), "00:00:00"},  // past the last second of the day
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TimeText(c.t), c.expected);
  }
}

}  // namespace
}  // namespace tarvex
