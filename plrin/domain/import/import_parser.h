// Reading adjustment import files: the field map of an import source, the three file formats, the
// 14 date formats and the ordered checks of a line. Pure functions over text (the checks ask an
// ImportLookups for what is on file), so every rule is testable as a table and fuzzable.
//
//   field map   three-character entries: a code letter and the field length as two digits (00-99);
//               "###" ends the map for an import
//   formats     'C' comma-separated with optional double quotes (a doubled quote inside a quoted
//               field is one quote; an unclosed quote makes the line an error), 'T' TAB-separated,
//               'F' fixed width (each entry takes its length of characters)
//   values      the item id is text (trailing blanks clipped, never number clean-up); quantities and
//               values per unit are numbers kept with 4 places; two Quantity columns add up
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"

namespace plr::in::domain {

inline constexpr std::string_view kImportReportKey = "Inv Adjustment Import";
inline constexpr std::string_view kMapEnd = "###";
inline constexpr int kMaxMapLength = 500;
inline constexpr int kMaxFieldLength = 99;

inline constexpr std::array<std::string_view, 14> kImportDateFormats = {
    "MM/DD/YY", "MM-DD-YY", "MMDDYY",     "MM/DD/YYYY", "MM-DD-YYYY", "MMDDYYYY",   "DD/MM/YY",
    "DD-MM-YY", "DDMMYY",   "DD/MM/YYYY", "DD-MM-YYYY", "DDMMYYYY",   "YYYY-MM-DD", "YYYYMMDD"};

// The field names of the map codes, in the order the field dialog offers them.
struct ImportField {
  char code;
  std::string_view name;
};
inline constexpr std::array<ImportField, 13> kImportFields = {{{'I', "Item ID"},
                                                               {'L', "Location"},
                                                               {'A', "Area"},
                                                               {'Q', "Quantity"},
                                                               {'U', "Unit Value"},
                                                               {'D', "Date"},
                                                               {'a', "Offset Account"},
                                                               {'j', "Offset Job"},
                                                               {'c', "Offset Cost Code"},
                                                               {'e', "Offset Equipment"},
                                                               {'g', "Offset EQ Category"},
                                                               {'d', "Description"},
                                                               {'0', "Unused"}}};
// Name of a code ("Unused" for a code outside the table); code of a name ('0' for an unknown name).
std::string_view ImportFieldName(char code);
char ImportFieldCode(std::string_view name);

struct MapEntry {
  char code = '0';
  int length = 0;  // 0-99
  friend bool operator==(const MapEntry&, const MapEntry&) = default;
};
// Reads a map. With `stopAtEnd` (the import) the entries stop at "###"; without (the source form)
// the marker is passed over and the entries after it are read too.
std::vector<MapEntry> ParseFieldMap(std::string_view map, bool stopAtEnd);
// Writes a map: code letter and length (clamped to 0-99) as two digits, at most 500 characters.
std::string BuildFieldMap(const std::vector<MapEntry>& entries);

enum class ImportFormat : char { kComma = 'C', kTab = 'T', kFixed = 'F' };
ImportFormat ImportFormatFromLetter(char letter);  // anything else reads as comma-separated

struct ImportLayout {
  ImportFormat format = ImportFormat::kComma;
  std::string dateFormat;
  std::vector<MapEntry> entries;  // as ParseFieldMap(map, true) gives them
};

// One line of a file as read, before the checks.
struct ImportLine {
  std::string item;
  std::string location;
  std::string area;
  core::Decimal quantity;   // 2 places; positive adds, negative removes
  core::Decimal unitValue;  // 4 places
  core::Date date;          // 0 when none
  std::string account;
  std::string job;
  std::string costCode;
  std::string equipment;
  std::string category;
  std::string description;
  std::string error;  // a reading error ("Unclosed Quote", "Invalid Date"); empty when read
  // A Quantity or Unit Value field that holds no number: "Quantity (abc) is not a number"; empty
  // when every such field is a number or blank.
  std::string numberError;
};

// Reads one line (trailing blanks and a carriage return are ignored).
ImportLine ParseImportLine(std::string_view line, const ImportLayout& layout);

// Reads a date field by one of the 14 formats: 0 for a blank text or a format outside the table,
// nullopt when the text names no real day. Two-digit years: 00-49 are 2000-2049, 50-99 1950-1999.
std::optional<core::Date> ParseImportDate(std::string_view text, std::string_view format);

// A number of an import field: blanks, thousands separators, a currency sign, a sign or
// parentheses are formatting; anything else that is not a number reads as 0. 4 places.
core::Decimal ParseImportNumber(std::string_view text);
// The same, nullopt for a text that is not blank and not a number (or one with more than 15 digits
// before the point); blank is 0.
std::optional<core::Decimal> ReadImportNumber(std::string_view text);

// What the checks of a line ask of the company's files.
class ImportLookups {
 public:
  virtual ~ImportLookups() = default;
  struct Item {
    std::string location;  // default location and area
    std::string bin;
    std::string description;
    bool serialized = false;
  };
  virtual std::optional<Item> FindItem(const std::string& item) = 0;
  virtual bool LocationExists(const std::string& location) = 0;
  virtual bool AreaExists(const std::string& location, const std::string& area) = 0;
  virtual bool JobExists(const std::string& job) = 0;
  virtual bool CostCodeExists(const std::string& job, const std::string& costCode) = 0;
  virtual bool EquipmentExists(const std::string& equipment) = 0;
  virtual bool CategoryExists(const std::string& equipment, const std::string& category) = 0;
  virtual bool AccountExists(const std::string& account) = 0;
};

// The amounts of an adjustment line: its quantity and, for an addition, its value per unit and their
// product. Each must fit the ticket line's fields (DECIMAL(15,4)): an amount one digit wider would
// throw out of the write. Answers the reason a line is refused ("quantity too large"), empty when
// the amounts fit.
std::string AdjustmentAmountsRefusal(const core::Decimal& quantity, const core::Decimal& unitValue);
using LineAmount = core::Dec<15, 4>;  // the ticket line's Quantity, ExtQuantity and NetSalesPrice

// The checks of a line, in order; empty when the line is good. The line takes the item's default
// location and area when its own are blank, and a numeric cost code gets "L" appended.
//
// Offsets: a line with an offset account is offset to that account; an addition without one may be
// offset to its job (with cost code) or equipment (with category); a removal is always offset to a
// ledger account, so a removal without one, or an addition without any offset, is refused with
// "Missing GL Account". Amounts that do not fit the line's fields refuse the line (see
// AdjustmentAmountsRefusal).
std::string CheckImportLine(ImportLine& line, ImportLookups& lookups);

}  // namespace plr::in::domain
