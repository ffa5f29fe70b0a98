// Dates and times as the runtime numbers them.
//
// A date is the number of days since 28 December 1800 (day 4 = 1 January 1801, day 99999 =
// 11 October 2074); 0 means no date. A time is hundredths of a second since midnight plus one
// (1 = 00:00:00.00, 8640000 = 23:59:59.99); 0 means no time. "Today" and "now" come from the clock
// seam, which tests can fix.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace plr::core {

// DATE field: days since 28 December 1800, 0 = none.
struct Date {
  std::int32_t value = 0;
  constexpr Date() = default;
  constexpr Date(std::int32_t v) : value(v) {}               // NOLINT(google-explicit-constructor)
  constexpr operator std::int32_t() const { return value; }  // NOLINT
  constexpr bool IsNone() const { return value == 0; }
};

// TIME field: hundredths of a second since midnight plus one, 0 = none.
struct Time {
  std::int32_t value = 0;
  constexpr Time() = default;
  constexpr Time(std::int32_t v) : value(v) {}               // NOLINT(google-explicit-constructor)
  constexpr operator std::int32_t() const { return value; }  // NOLINT
  constexpr bool IsNone() const { return value == 0; }
};

struct Ymd {
  int year = 0, month = 0, day = 0;
  friend bool operator==(const Ymd&, const Ymd&) = default;
};
struct Hms {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  friend bool operator==(const Hms&, const Hms&) = default;
};

// The runtime's DATE(month, day, year). Out-of-range months and days roll over as the runtime
// does (month 13 is January of the next year, day 0 is the last day of the previous month).
// Returns 0 for dates before 1 January 1801 or after day 2,994,626.
Date MakeDate(int month, int day, int year);
// Year, month and day of a date; {0,0,0} for date 0 or a negative date.
Ymd SplitDate(Date d);
int Year(Date d);
int Month(Date d);
int Day(Date d);
// 0 = Sunday .. 6 = Saturday (the runtime's date % 7).
int DayOfWeek(Date d);
bool IsLeapYear(int year);

// The runtime's TIME number for a time of day; 0 when out of range.
Time MakeTime(int hour, int minute, int second = 0, int hundredths = 0);
Hms SplitTime(Time t);

// --- clock seam ---
struct Now {
  Date date;
  Time time;
};
// Current local date and time (from the fixed clock when one is set).
Now CurrentNow();
Date Today();
Time ClockTime();
// Fixes "today" and "now" for tests; pass std::nullopt to return to the system clock.
void SetFixedNow(std::optional<Now> fixed);

}  // namespace plr::core
