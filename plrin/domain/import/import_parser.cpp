/*
 * Turns the text lines of an import into adjustment lines and checks them. ParseFieldMap reads the
 * map string into entries, ParseImportLine follows those entries to cut a line into fields and
 * convert them, and CheckImportLine then fills in defaults and tests the result against the
 * lookups. Parsing does not stop at a bad field: it keeps the first message in `error` or
 * `numberError`, and CheckImportLine decides which refusal is reported. A line must therefore be
 * parsed before it is checked, and a parsed line is not yet an accepted one.
 */
#include "plrin/domain/import/import_parser.h"

#include <algorithm>

#include "platform/core/picture.h"
#include "platform/core/text.h"

namespace plr::in::domain {

namespace {

// Tabs are left alone: at the end of a tab-delimited line they mark empty fields.
std::string_view ClipRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A text field cut to its stored width, trailing blanks clipped.
std::string Cut(std::string_view s, std::size_t width) {
  if (s.size() > width) s = s.substr(0, width);
  return std::string(ClipRight(s));
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Six digits at most keep the sum well inside an int. Signs and blanks are refused as well, so a
// date part such as " 5" gives nullopt.
std::optional<int> WholeNumber(std::string_view s) {
  if (!AllDigits(s) || s.size() > 6) return std::nullopt;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::optional<core::Date> FromParts(std::optional<int> month, std::optional<int> day, std::optional<int> year,
                                    bool twoDigitYear) {
  if (!month || !day || !year) return std::nullopt;
  int y = *year;
  // Years below 100 split at 50 whether or not the flag is set: 24 becomes 2024 and 75 becomes
  // 1975. A year of 100 or more stays as it is.
  if (twoDigitYear || y < 100) y = y < 50 ? 2000 + y : (y < 100 ? 1900 + y : y);
  // The month has to be checked before it indexes kDays below.
  if (*month < 1 || *month > 12 || y < 1801 || y > 9999) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[*month - 1] + ((*month == 2 && core::IsLeapYear(y)) ? 1 : 0);
  if (*day < 1 || *day > last) return std::nullopt;
  return core::MakeDate(*month, *day, y);
}

// Splits "a<sep>b<sep>c" into three parts; false when there are not exactly two separators.
bool Split3(std::string_view t, char sep, std::string_view& a, std::string_view& b, std::string_view& c) {
  // Parts may be empty: "1//24" splits, and WholeNumber refuses the empty part later.
  auto p1 = t.find(sep);
  if (p1 == std::string_view::npos) return false;
  auto p2 = t.find(sep, p1 + 1);
  if (p2 == std::string_view::npos || t.find(sep, p2 + 1) != std::string_view::npos) return false;
  a = t.substr(0, p1);
  b = t.substr(p1 + 1, p2 - p1 - 1);
  c = t.substr(p2 + 1);
  return true;
}

}  // namespace

// ParseFieldMap compares against "Unused" to recognise an unknown code, so the two must change
// together. Case matters, as 'A' and 'a' fill different fields in ParseImportLine.
std::string_view ImportFieldName(char code) {
  for (const ImportField& f : kImportFields) {
    if (f.code == code) return f.name;
  }
  return "Unused";
}

char ImportFieldCode(std::string_view name) {
  for (const ImportField& f : kImportFields) {
    if (f.name == name) return f.code;
  }
  return '0';
}

std::vector<MapEntry> ParseFieldMap(std::string_view map, bool stopAtEnd) {
  map = ClipRight(map);
  std::vector<MapEntry> out;
  // Each entry is one code character and two length digits, so "I25Q10" splits into I25 and Q10.
  // One or two characters left over at the end are ignored.
  const std::size_t n = map.size() / 3;
  for (std::size_t k = 0; k < n; ++k) {
    std::string_view e = map.substr(k * 3, 3);
    if (e == kMapEnd) {
      // Without stopAtEnd the end marker is skipped and the entries behind it are read too.
      if (stopAtEnd) break;
      continue;
    }
    MapEntry m;
    // An unknown code is kept as '0' rather than dropped: the entry still uses up its field in the
    // line, so the fields after it stay aligned.
    m.code = ImportFieldName(e[0]) == "Unused" ? '0' : e[0];
    // A length that is not two digits becomes 0, which in the fixed format takes no text; the
    // delimited formats ignore the length.
    m.length = WholeNumber(e.substr(1, 2)).value_or(0);
    out.push_back(m);
  }
  return out;
}

std::string BuildFieldMap(const std::vector<MapEntry>& entries) {
  std::string out;
  for (const MapEntry& e : entries) {
    // Only whole entries are written; those that would pass kMaxMapLength are left out without
    // notice.
    if (out.size() + 3 > static_cast<std::size_t>(kMaxMapLength)) break;
    // The two digits below rely on this clamp: a length above 99 would run past '9'. A length of 7
    // is written as 07.
    const int len = std::clamp(e.length, 0, kMaxFieldLength);
    out += e.code;
    out += static_cast<char>('0' + len / 10);
    out += static_cast<char>('0' + len % 10);
  }
  return out;
}

// Any other letter, lower case 't' and 'f' included, means comma.
ImportFormat ImportFormatFromLetter(char letter) {
  if (letter == 'T') return ImportFormat::kTab;
  if (letter == 'F') return ImportFormat::kFixed;
  return ImportFormat::kComma;
}

// Has three outcomes: a date, the zero date for empty text, and nullopt for text that does not fit
// the format.
std::optional<core::Date> ParseImportDate(std::string_view text, std::string_view format) {
  text = ClipRight(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return core::Date(0);
  std::string_view a, b, c;
  if (format == "MM/DD/YY" || format == "MM/DD/YYYY" || format == "MM-DD-YY" || format == "MM-DD-YYYY" ||
      format == "DD/MM/YY" || format == "DD/MM/YYYY" || format == "DD-MM-YY" || format == "DD-MM-YYYY") {
    // format[2] is the separator itself, so "MM-DD-YY" refuses 3/7/24. Leading zeros are optional
    // here: 3/7/24 is March 7, 2024 with the month first and July 3, 2024 with the day first. A
    // four-digit year also passes under a YY format.
    if (!Split3(text, format[2], a, b, c)) return std::nullopt;
    const bool monthFirst = format[0] == 'M';
    return FromParts(WholeNumber(monthFirst ? a : b), WholeNumber(monthFirst ? b : a), WholeNumber(c),
                     format.size() == 8 && c.size() <= 2);
  }
  if (format == "MMDDYY" || format == "MMDDYYYY" || format == "DDMMYY" || format == "DDMMYYYY") {
    const std::size_t want = format.size();
    // With no separators the positions carry the meaning, so the length must match exactly: 30724
    // is refused under MMDDYY, where 030724 is read.
    if (text.size() != want || !AllDigits(text)) return std::nullopt;
    const bool monthFirst = format[0] == 'M';
    a = text.substr(0, 2);
    b = text.substr(2, 2);
    c = text.substr(4);
    return FromParts(WholeNumber(monthFirst ? a : b), WholeNumber(monthFirst ? b : a), WholeNumber(c),
                     want == 6);
  }
  if (format == "YYYY-MM-DD") {
    if (!Split3(text, '-', a, b, c) || a.size() != 4) return std::nullopt;
    return FromParts(WholeNumber(b), WholeNumber(c), WholeNumber(a), false);
  }
  if (format == "YYYYMMDD") {
    if (text.size() != 8 || !AllDigits(text)) return std::nullopt;
    return FromParts(WholeNumber(text.substr(4, 2)), WholeNumber(text.substr(6, 2)),
                     WholeNumber(text.substr(0, 4)), false);
  }
  // A format not listed above gives the zero date without looking at the text, so it is not
  // reported as an invalid date.
  return core::Date(0);
}

std::optional<core::Decimal> ReadImportNumber(std::string_view text) {
  text = ClipRight(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return core::Decimal(0);
  if (text.size() > 40) return std::nullopt;
  std::optional<core::Decimal> d = core::DeformatNumber(text);
  // A number with more than 15 integer digits gets the same nullopt as text that is no number, and
  // so the same message in ParseImportLine.
  if (!d || d->IntegerDigits() > 15) return std::nullopt;
  return d->Round(4);
}

// For callers that need not tell an unreadable number from zero; ParseImportLine does, and calls
// ReadImportNumber itself.
core::Decimal ParseImportNumber(std::string_view text) {
  return ReadImportNumber(text).value_or(core::Decimal(0));
}

namespace {
// "Quantity (abc) is not a number", the text cut so that the reason fits the error list.
std::string NotANumber(const char* field, std::string_view text) {
  text = ClipRight(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const std::string shown(core::Utf8Prefix(text, 20));
  return std::string(field) + " (" + shown + ") is not a number";
}
}  // namespace

// The map drives the loop, not the line: fields beyond the last entry are ignored, and entries
// beyond the end of the line get empty text. When a code occurs twice, the later text replaces the
// earlier one, while quantities and unit values add up.
ImportLine ParseImportLine(std::string_view raw, const ImportLayout& layout) {
  ImportLine out;
  const std::string_view line = ClipRight(raw);
  const char sep = layout.format == ImportFormat::kTab ? '\t' : ',';
  std::size_t pos = 0;  // 0-based start of the next field
  for (const MapEntry& e : layout.entries) {
    std::string text;
    if (layout.format == ImportFormat::kFixed) {
      if (pos < line.size()) text = std::string(line.substr(pos, static_cast<std::size_t>(e.length)));
      pos += static_cast<std::size_t>(e.length);
      // The quotes count toward the column width, since they are removed only after the cut.
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    } else if (pos <= line.size()) {
      // The quote has to be the first character of the field; after a leading blank it is ordinary
      // text and a comma inside it splits the field.
      if (layout.format == ImportFormat::kComma && pos < line.size() && line[pos] == '"') {
        // Quoted field: "" inside is one quote; the field ends at the closing quote.
        std::size_t i = pos + 1;
        bool closed = false;
        while (i < line.size()) {
          if (line[i] == '"') {
            // For "2"" pipe",5 the doubled quote adds one quote and reading goes on, giving 2"
            // pipe; the next field is 5.
            if (i + 1 < line.size() && line[i + 1] == '"') {
              text += '"';
              i += 2;
              continue;
            }
            closed = true;
            ++i;
            break;
          }
          text += line[i++];
        }
        if (!closed) {
          if (out.error.empty()) out.error = "Unclosed Quote";
          // The open quote has swallowed the rest of the line, so moving pos past the end leaves
          // the remaining entries empty.
          pos = line.size() + 1;
        } else {
          // Anything between the closing quote and the separator belongs to the field.
          std::size_t end = line.find(sep, i);
          if (end == std::string_view::npos) end = line.size();
          text += std::string(line.substr(i, end - i));
          pos = end + 1;
        }
      } else {
        std::size_t end = line.find(sep, pos);
        if (end == std::string_view::npos) end = line.size();
        text = std::string(line.substr(pos, end - pos));
        // Tab fields are split first and stripped of their outer quotes afterwards, so a tab
        // inside quotes still separates and doubled quotes stay doubled.
        if (layout.format == ImportFormat::kTab && text.size() >= 2 && text.front() == '"' &&
            text.back() == '"') {
          text = text.substr(1, text.size() - 2);
        }
        // After the last field pos is line.size() + 1, and the test of pos above then skips the
        // cutting; substr would throw for a start beyond the end.
        pos = end + 1;
      }
    }
    switch (e.code) {
      case 'I':
        out.item = Cut(text, 25);
        break;
      case 'L':
        out.location = Cut(text, 10);
        break;
      case 'A':
        out.area = Cut(text, 10);
        break;
      case 'Q':
      case 'U': {
        // Two quantity columns of 1.25 and 2.50 make 3.75. An unreadable one adds 0, and only the
        // first such message is kept.
        const std::optional<core::Decimal> n = ReadImportNumber(text);
        if (!n && out.numberError.empty())
          out.numberError = NotANumber(e.code == 'Q' ? "Quantity" : "Unit Value", text);
        // The quantity is kept with 2 places (what the preview shows and the adjustment stores), the
        // value per unit with 4: a quantity that rounds to 0.00 is a missing one.
        core::Decimal& sum = e.code == 'Q' ? out.quantity : out.unitValue;
        sum = (sum + n.value_or(core::Decimal(0))).Round(e.code == 'Q' ? 2 : 4);
        break;
      }
      case 'D': {
        std::optional<core::Date> d = ParseImportDate(text, layout.dateFormat);
        if (!d) {
          // An earlier "Unclosed Quote" is kept, because CheckImportLine looks for that exact text
          // first. The date keeps the value it had.
          if (out.error.empty()) out.error = "Invalid Date";
        } else {
          out.date = *d;
        }
        break;
      }
      case 'a':
        out.account = Cut(text, 12);
        break;
      case 'j':
        out.job = Cut(text, 10);
        break;
      case 'c':
        out.costCode = Cut(text, 14);
        break;
      case 'e':
        out.equipment = Cut(text, 10);
        break;
      case 'g':
        out.category = Cut(text, 10);
        break;
      case 'd':
        out.description = Cut(text, 50);
        break;
      // Code '0' ends here: its text has been passed over in the line and is dropped.
      default:
        break;
    }
  }
  return out;
}

// Answers an empty string when the amounts fit. LineAmount throws DecimalOverflow for a value out
// of its range, and `fits` turns that into a yes or no.
std::string AdjustmentAmountsRefusal(const core::Decimal& quantity, const core::Decimal& unitValue) {
  auto fits = [](const core::Decimal& v) {
    try {
      (void)LineAmount(v);
      return true;
    } catch (const core::DecimalOverflow&) {
      return false;
    }
  };
  if (!fits(quantity)) return "quantity too large";
  if (quantity <= core::Decimal(0)) return {};  // a removal takes its value from the cost layers
  if (!fits(unitValue)) return "unit value too large";
  // Two limits apply to the product: the multiplication itself can overflow, or its result can be
  // too large for LineAmount. Both give the same refusal.
  try {
    if (!fits(quantity * unitValue)) return "quantity too large for its value";
  } catch (const core::DecimalOverflow&) {
    return "quantity too large for its value";
  }
  return {};
}

// Returns the first refusal, or an empty string when the line is accepted. It also changes the
// line: location and area are filled in from the item, and the cost code may gain a letter, so use
// the line as it stands after the call.
std::string CheckImportLine(ImportLine& line, ImportLookups& lookups) {
  // Comes first because an open quote empties the fields after it, which would otherwise be
  // reported as missing.
  if (line.error == "Unclosed Quote") return line.error;
  if (line.item.empty()) return "Missing Item ID";
  const std::string tag = "Item ID (" + line.item + ")";
  std::optional<ImportLookups::Item> item = lookups.FindItem(line.item);
  if (!item) return tag + " does not exist in item price file.";
  if (item->serialized) return "Serialized item: enter its adjustment in the adjustment form";
  // The defaults go in before the lookups below, so the item's own location and bin are checked
  // like typed ones.
  if (line.location.empty()) line.location = item->location;
  if (line.area.empty()) line.area = item->bin;
  if (line.location.empty()) return tag + " Missing Location.";
  if (line.area.empty()) return tag + " Missing Area.";
  if (!lookups.LocationExists(line.location)) return "Location " + line.location + " Not Found";
  if (!lookups.AreaExists(line.location, line.area))
    return "Area " + line.area + " Not Found at " + line.location;
  // A field that is no number is named as such, not taken for a missing one.
  if (!line.numberError.empty()) return line.numberError;
  // The quantity is already rounded to 2 places, so 0.004 in the text is refused here as missing.
  if (line.quantity.IsZero()) return tag + " Missing Quantity";
  if (line.quantity > core::Decimal(0) && line.unitValue.IsZero()) return tag + " Missing Unit Value";
  if (std::string refused = AdjustmentAmountsRefusal(line.quantity, line.unitValue); !refused.empty()) {
    return tag + " " + refused;
  }
  // "Unclosed Quote" has returned above, so of the parser's messages only "Invalid Date" can be
  // left.
  if (!line.error.empty()) return line.error;
  if (!line.job.empty()) {
    if (!lookups.JobExists(line.job)) return "Job: " + line.job + " Not Found";
    if (line.costCode.empty()) return "No Cost Code";
    // A cost code of ten zeros passes on any existing job without a lookup.
    if (line.costCode != "0000000000") {
      // An all-digit code of fewer than 14 characters is looked up with an L added: 0100 becomes
      // 0100L. Once added, the L makes AllDigits false, so checking the line again does not add
      // another.
      if (AllDigits(line.costCode) && line.costCode.size() < 14) line.costCode += "L";
      if (!lookups.CostCodeExists(line.job, line.costCode)) {
        return "Cost Code " + line.costCode + " on Job " + line.job + " Not Found";
      }
    }
  }
  // Not an alternative to the job: a line that names both must pass both sets of checks.
  if (!line.equipment.empty()) {
    if (!lookups.EquipmentExists(line.equipment)) return "Equipment: " + line.equipment + " Not Found";
    if (line.category.empty()) return "No Cost Category";
    if (!lookups.CategoryExists(line.equipment, line.category)) {
      return "Category " + line.category + " on Equipment " + line.equipment + " Not Found";
    }
  }
  if (line.account.empty()) {
    const bool addition = line.quantity > core::Decimal(0);
    // Only an addition that names a job or equipment may go without an account; a removal needs
    // one in every case.
    if (!addition || (line.job.empty() && line.equipment.empty())) return "Missing GL Account";
    return {};
  }
  if (!lookups.AccountExists(line.account)) return "Account: " + line.account + " Not Found";
  return {};
}

}  // namespace plr::in::domain
