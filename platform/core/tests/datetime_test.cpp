/*
 * Checks the day numbers behind dates, the hundredths behind times and the clock that a test can
 * set. Tables of known values are run from parts to number and, for the main ones, back again, so
 * an error in one direction cannot hide in the other. Number 0 stands for no date or no time; a
 * date outside the supported years or a time with an impossible part gives it. The clock test
 * clears its fixed time before it ends, or later readers of the clock would still get it.
 */
#include "platform/core/datetime.h"

#include <gtest/gtest.h>

namespace plr::core {
namespace {

TEST(DateTest, KnownDayNumbersRoundTrip) {
  struct Case {
    int year, month, day;
    std::int32_t number;
    int weekday;
  };
  // 1 January 1801 is number 4, so number 0 falls on 28 December 1800. The weekday is the
  // remainder by 7, with 0 for Sunday: 72687 leaves 6, a Saturday.
  const Case cases[] = {
      {1801, 1, 1, 4, 4},       {2074, 10, 11, 99999, 4}, {2000, 1, 1, 72687, 6},     {1900, 2, 28, 36221, 3},
      {1900, 3, 1, 36222, 4},   {2000, 2, 29, 72746, 2},  {2000, 3, 1, 72747, 3},     {2024, 2, 29, 81512, 4},
      {1959, 10, 31, 58015, 6}, {1970, 1, 1, 61730, 4},   {9999, 12, 31, 2994626, 5},
  };
  for (const auto& c : cases) {
    const Date d = MakeDate(c.month, c.day, c.year);
    EXPECT_EQ(d.value, c.number) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(SplitDate(Date(c.number)), (Ymd{c.year, c.month, c.day})) << c.number;
    EXPECT_EQ(DayOfWeek(d), c.weekday) << c.number;
  }
  EXPECT_EQ(Year(Date(72687)), 2000);
  EXPECT_EQ(Month(Date(72747)), 3);
  EXPECT_EQ(Day(Date(72746)), 29);
}

TEST(DateTest, LeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(MakeDate(3, 1, 1900) - MakeDate(2, 28, 1900), 1);
  EXPECT_EQ(MakeDate(3, 1, 2000) - MakeDate(2, 28, 2000), 2);
  // 29 February of a common year is 1 March.
  EXPECT_EQ(MakeDate(2, 29, 1900), MakeDate(3, 1, 1900));
}

TEST(DateTest, OutOfRangePartsRollOver) {
  struct Case {
    int month, day, year;
    Ymd expected;
  };
  // Month 0 is the December before, and month 25 the January two years on. February 2023 has 28
  // days, so its day 30 is 2 March.
  const Case cases[] = {
      {2, 30, 2023, {2023, 3, 2}}, {13, 1, 2023, {2024, 1, 1}},    {1, 0, 2024, {2023, 12, 31}},
      {0, 1, 2024, {2023, 12, 1}}, {-11, 1, 2024, {2023, 1, 1}},   {-12, 1, 2024, {2022, 12, 1}},
      {25, 1, 2000, {2002, 1, 1}}, {1, 366, 2000, {2000, 12, 31}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitDate(MakeDate(c.month, c.day, c.year)), c.expected)
        << c.month << "/" << c.day << "/" << c.year;
  }
}

TEST(DateTest, NoDateAndRangeLimits) {
  EXPECT_TRUE(Date().IsNone());
  EXPECT_EQ(SplitDate(Date(0)), Ymd{});
  EXPECT_EQ(SplitDate(Date(-5)), Ymd{});
  EXPECT_EQ(Year(Date(0)), 0);
  EXPECT_EQ(MakeDate(12, 31, 1800).value, 0);
  EXPECT_EQ(MakeDate(1, 1, 10000).value, 0);
  EXPECT_EQ(MakeDate(1, 1, 1801).value, 4);
  // The start lies before 1801 but the day reached does not: the range is judged on the result.
  EXPECT_EQ(MakeDate(1, 40000, 1750), MakeDate(7, 8, 1859));
  EXPECT_EQ(MakeDate(2147483647, 1, 2000).value, 0);
  EXPECT_EQ(MakeDate(-2147483647 - 1, -2147483647 - 1, 2000).value, 0);
  // In C++ the remainder of -1 by 7 is -1; the weekday must still lie between 0 and 6.
  EXPECT_EQ(DayOfWeek(Date(-1)), 6);
}

TEST(TimeTest, NumbersAreHundredthsPlusOne) {
  struct Case {
    Hms hms;
    std::int32_t number;
  };
  // 17:30:15.25 is 6120000 + 180000 + 1500 + 25 hundredths, and one more makes 6301526. That extra
  // one keeps midnight apart from no time.
  const Case cases[] = {
      {{0, 0, 0, 0}, 1},      {{0, 0, 0, 1}, 2},           {{0, 0, 1, 0}, 101},
      {{1, 0, 0, 0}, 360001}, {{17, 30, 15, 25}, 6301526}, {{23, 59, 59, 99}, 8640000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeTime(c.hms.hour, c.hms.minute, c.hms.second, c.hms.hundredths).value, c.number);
    EXPECT_EQ(SplitTime(Time(c.number)), c.hms);
  }
  // Unlike the parts of a date, those of a time do not roll over.
  EXPECT_EQ(MakeTime(24, 0).value, 0);
  EXPECT_EQ(MakeTime(12, 60).value, 0);
  EXPECT_EQ(MakeTime(-1, 0).value, 0);
  EXPECT_EQ(MakeTime(1, 0, 0, 100).value, 0);
  EXPECT_EQ(SplitTime(Time(0)), Hms{});
}

TEST(ClockTest, FixedNowServesTodayAndTime) {
  SetFixedNow(Now{MakeDate(2, 29, 2024), MakeTime(8, 15)});
  EXPECT_EQ(Today(), MakeDate(2, 29, 2024));
  EXPECT_EQ(ClockTime(), MakeTime(8, 15));
  SetFixedNow(std::nullopt);
  const Now now = CurrentNow();
  EXPECT_GT(Year(now.date), 2020);
  EXPECT_FALSE(now.time.IsNone());
}

}  // namespace
}  // namespace plr::core
