// EDITDATE: the date keys of the suite's date fields.
#include <charconv>

#include "suite/siblings/plrmisc.h"

namespace plr::siblings {
namespace {

using namespace ui::key;  // the punctuation and number pad keys

// Day 0 of the following month is the last day of this one: for February 2024, MakeDate(3, 0,
// 2024) is 29 February, giving 29. December asks for month 13, which relies on MakeDate carrying
// into the next year.
int DaysInMonth(int month, int year) {
  return core::Day(core::MakeDate(month + 1, 0, year));
}

// The same day `months` months away, clamped to the length of that month.
core::Date AddMonths(core::Date d, int months) {
  const core::Ymd ymd = core::SplitDate(d);
  // The month is moved from its first day, so a long month cannot spill over: 31 January plus one
  // month gives 1 February, length 28 in a common year, and so 28 February.
  const core::Date first = core::MakeDate(ymd.month + months, 1, ymd.year);
  // No such date; EDITDATE turns the 0 into the unchanged date.
  if (first == 0) return 0;
  const int length = DaysInMonth(core::Month(first), core::Year(first));
  return core::MakeDate(core::Month(first), ymd.day < length ? ymd.day : length, core::Year(first));
}

}  // namespace

// Keep this list in step with the switch in EDITDATE: a key listed here without a case there
// leaves the date as it was.
const std::vector<ui::KeyCode>& EditDateKeys() {
  static const std::vector<ui::KeyCode> keys = {kSemicolon,
                                                kOpenBracket,
                                                kCloseBracket,
                                                kQuote,
                                                kEquals,
                                                kMinus,
                                                ui::kShiftMod | kEquals,
                                                ui::kShiftMod | kMinus,
                                                kPadMinus,
                                                kPadPlus,
                                                'D',
                                                'H',
                                                'K',
                                                'M',
                                                'T',
                                                'W',
                                                'Y'};
  return keys;
}

core::Date EDITDATE(core::Date date, std::string_view keyCode) {
  ui::KeyCode key = 0;
  const char* end = keyCode.data() + keyCode.size();
  // The key code arrives as decimal digits, and the whole text must be a number: "84" is 'T',
  // while "84x" changes nothing.
  if (keyCode.empty() || std::from_chars(keyCode.data(), end, key).ptr != end) return date;
  const core::Date base = date == 0 ? core::Today() : date;
  const core::Ymd ymd = core::SplitDate(base);
  core::Date result = 0;
  switch (key) {
    case kEquals:
    case ui::kShiftMod | kEquals:
    case kPadPlus:
      result = core::MakeDate(ymd.month, ymd.day + 1, ymd.year);
      break;
    case kMinus:
    case ui::kShiftMod | kMinus:
    case kPadMinus:
      result = core::MakeDate(ymd.month, ymd.day - 1, ymd.year);
      break;
    case kCloseBracket:
      result = AddMonths(base, 1);
      break;
    case kOpenBracket:
      result = AddMonths(base, -1);
      break;
    case kQuote:
      result = AddMonths(base, 12);
      break;
    case kSemicolon:
      result = AddMonths(base, -12);
      break;
    case 'T':
    case 'D':
      result = core::Today();
      break;
    case 'W':
      // The first day of the week, and for 'K' below the last: on the 15th with DayOfWeek 3 they
      // give the 12th and the 18th. Days before the first or past the end of the month are left to
      // MakeDate to carry.
      result = core::MakeDate(ymd.month, ymd.day - core::DayOfWeek(base), ymd.year);
      break;
    case 'K':
      result = core::MakeDate(ymd.month, ymd.day + 6 - core::DayOfWeek(base), ymd.year);
      break;
    case 'M':
      result = core::MakeDate(ymd.month, 1, ymd.year);
      break;
    case 'H':
      result = core::MakeDate(ymd.month, DaysInMonth(ymd.month, ymd.year), ymd.year);
      break;
    case 'Y':
      result = core::MakeDate(1, 1, ymd.year);
      break;
    default:
      return date;
  }
  return result == 0 ? date : result;
}

}  // namespace plr::siblings
