/*
 * Converts calendar dates and times of day to the runtime's serial numbers and back, and reads the
 * current moment. Dates pass through a day count from 1 January 1970, which kEpoch shifts to the
 * runtime's day 0. CurrentNow answers the fixed moment when one is set, otherwise the system clock
 * in local time; the mutex guards that fixed moment.
 */
#include "platform/core/datetime.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace plr::core {

namespace {

// Days from 1 January 1970 to y-m-d in the proleptic Gregorian calendar.
long DaysFromCivil(long y, long m, long d) {
  // Years are counted from March, so a leap day comes last and shifts no month after it.
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Days before the month, counted from March: 0 for March, 31 for April, 61 for May.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Ymd CivilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp + (mp < 10 ? 3 : -9);
  return Ymd{static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

// Day 0 of the runtime is 28 December 1800.
const long kEpoch = DaysFromCivil(1800, 12, 28);
constexpr std::int32_t kFirstDate = 4;          // 1 January 1801
constexpr std::int32_t kLastDate = 2994626;     // 31 December 9999
constexpr std::int32_t kTimesPerDay = 8640000;  // hundredths of a second in a day

std::mutex& ClockMutex() {
  static std::mutex m;
  return m;
}
std::optional<Now>& FixedNow() {
  static std::optional<Now> fixed;
  return fixed;
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

Date MakeDate(int month, int day, int year) {
  // Months outside 1..12 roll into the neighbouring years; days roll through the months.
  long m = static_cast<long>(month) - 1;
  // Month 0 gives m = -1 and yearsOver = -1, so m becomes 11: December of the year before.
  const long yearsOver = m >= 0 ? m / 12 : -((11 - m) / 12);  // floor(m / 12)
  const long y = static_cast<long>(year) + yearsOver;
  m -= yearsOver * 12;
  // Counting on from the first of the month lets any day roll over: 30 February 2023 becomes 2
  // March.
  const long serial = DaysFromCivil(y, m + 1, 1) + (static_cast<long>(day) - 1) - kEpoch;
  if (serial < kFirstDate || serial > kLastDate) return Date(0);
  return Date(static_cast<std::int32_t>(serial));
}

Ymd SplitDate(Date d) {
  if (d.value <= 0) return Ymd{};
  return CivilFromDays(d.value + kEpoch);
}

int Year(Date d) {
  return SplitDate(d).year;
}
int Month(Date d) {
  return SplitDate(d).month;
}
int Day(Date d) {
  return SplitDate(d).day;
}
int DayOfWeek(Date d) {
  // Day 0 was a Sunday; the second modulo keeps negative values within 0..6.
  return (d.value % 7 + 7) % 7;
}

Time MakeTime(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0 ||
      hundredths > 99) {
    return Time(0);
  }
  return Time(((hour * 60 + minute) * 60 + second) * 100 + hundredths + 1);
}

Hms SplitTime(Time t) {
  if (t.value <= 0) return Hms{};
  // Values past one day wrap: 8640001 reads as 00:00:00.00.
  const std::int32_t v = (t.value - 1) % kTimesPerDay;
  return Hms{v / 360000, v / 6000 % 60, v / 100 % 60, v % 100};
}

Now CurrentNow() {
  {
    std::lock_guard<std::mutex> lock(ClockMutex());
    if (FixedNow()) return *FixedNow();
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
  const auto hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10;
  Now result;
  result.date = MakeDate(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  // A leap second (60) is held at 59, since MakeTime would answer 0, no time, for it.
  result.time = MakeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                         static_cast<int>(hundredths < 0 ? 0 : (hundredths > 99 ? 99 : hundredths)));
  return result;
}

// Today and ClockTime each read the clock anew, so a date and time that must agree across midnight
// come from one CurrentNow.
Date Today() {
  return CurrentNow().date;
}
Time ClockTime() {
  return CurrentNow().time;
}

void SetFixedNow(std::optional<Now> fixed) {
  std::lock_guard<std::mutex> lock(ClockMutex());
  FixedNow() = fixed;
}

}  // namespace plr::core
