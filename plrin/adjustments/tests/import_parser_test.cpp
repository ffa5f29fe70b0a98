// The import parser as tables: field maps, the three formats, the 14 date formats, numbers and the
// ordered checks of a line against a small in-memory company.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "plrin/domain/import/import_run.h"

namespace plr::in::domain {
namespace {

core::Decimal D(const char* s) {
  return core::Decimal::FromString(s);
}

ImportLayout Layout(ImportFormat f, const std::string& map, const std::string& dateFormat = "MM/DD/YYYY") {
  ImportLayout l;
  l.format = f;
  l.dateFormat = dateFormat;
  l.entries = ParseFieldMap(map, true);
  return l;
}

TEST(FieldMap, ReadsEntriesStopsAtTheMarkerAndWritesTwoDigitLengths) {
  EXPECT_EQ(ParseFieldMap("I25Q08###L10", true), (std::vector<MapEntry>{{'I', 25}, {'Q', 8}}));
  // The source form passes over the marker and keeps reading.
  EXPECT_EQ(ParseFieldMap("I25###L10", false), (std::vector<MapEntry>{{'I', 25}, {'L', 10}}));
  // Unknown codes read as Unused; a trailing fragment is dropped.
  EXPECT_EQ(ParseFieldMap("X05a12I2", true), (std::vector<MapEntry>{{'0', 5}, {'a', 12}}));
  EXPECT_EQ(BuildFieldMap({{'I', 25}, {'Q', 0}, {'a', 150}, {'d', -3}}), "I25Q00a99d00");
  std::vector<MapEntry> many(200, MapEntry{'0', 1});
  EXPECT_EQ(BuildFieldMap(many).size(), 498u);
  EXPECT_EQ(ImportFieldName('g'), "Offset EQ Category");
  EXPECT_EQ(ImportFieldCode("Offset Job"), 'j');
  EXPECT_EQ(ImportFieldCode("nonsense"), '0');
}

TEST(ImportLineReading, FormatsAsATable) {
  struct Case {
    ImportFormat format;
    std::string map;
    std::string line;
    std::string item, location, area, description, error;
    const char* quantity;
    const char* unitValue;
  };
  const Case cases[] = {
      {ImportFormat::kComma, "I00L00A00Q00U00a00", "1001,MAIN,A1,5,2.50,1200", "1001", "MAIN", "A1", "", "",
       "5", "2.5"},
      {ImportFormat::kComma, "I00L00A00Q00U00a00", "1001,MAIN,A1,-3,,1200", "1001", "MAIN", "A1", "", "",
       "-3", "0"},
      // A quoted field keeps its comma; a doubled quote inside it is one quote.
      {ImportFormat::kComma, "I00d00Q00", "\"10,01\",\"6\"\" pipe\",2", "10,01", "", "", "6\" pipe", "", "2",
       "0"},
      {ImportFormat::kComma, "I00d00Q00", "1001,\"open quote,2", "1001", "", "", "open quote,2",
       "Unclosed Quote", "0", "0"},
      // The item id is text: leading zeros and signs stay, trailing blanks go.
      {ImportFormat::kComma, "I00Q00", "0012-A   ,1", "0012-A", "", "", "", "", "1", "0"},
      // Two quantity columns add up; a quantity keeps 2 places, a value per unit 4; formatting
      // characters are ignored.
      {ImportFormat::kComma, "I00Q00Q00U00", "1001,1.2345,\"1,000\",$3.12345", "1001", "", "", "", "",
       "1001.23", "3.1235"},
      {ImportFormat::kComma, "I00Q00", "1001,0.004", "1001", "", "", "", "", "0", "0"},
      {ImportFormat::kComma, "I00Q00", "1001,-0.005", "1001", "", "", "", "", "-0.01", "0"},
      {ImportFormat::kTab, "I00L00A00Q00", "1001\tMAIN\t\"A1\"\t-4\r", "1001", "MAIN", "A1", "", "", "-4",
       "0"},
      {ImportFormat::kTab, "I00L00A00Q00", "1001\tMAIN", "1001", "MAIN", "", "", "", "0", "0"},
      {ImportFormat::kFixed, "I06L04A02Q05U06", "1001  MAINA1   12  1.50", "1001", "MAIN", "A1", "", "", "12",
       "1.5"},
      {ImportFormat::kFixed, "I06L04A02Q05", "1001", "1001", "", "", "", "", "0", "0"},
      {ImportFormat::kComma, "I00###Q00", "1001,7", "1001", "", "", "", "", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ImportLine l = ParseImportLine(c.line, Layout(c.format, c.map));
    EXPECT_EQ(l.item, c.item);
    EXPECT_EQ(l.location, c.location);
    EXPECT_EQ(l.area, c.area);
    EXPECT_EQ(l.description, c.description);
    EXPECT_EQ(l.error, c.error);
    EXPECT_EQ(l.quantity, D(c.quantity));
    EXPECT_EQ(l.unitValue, D(c.unitValue));
  }
}

TEST(ImportDates, EachOfTheFourteenFormats) {
  struct Case {
    const char* format;
    const char* text;
    int month, day, year;  // 0 = invalid
  };
  const Case cases[] = {
      {"MM/DD/YY", "12/31/24", 12, 31, 2024},
      {"MM-DD-YY", "02-29-24", 2, 29, 2024},
      {"MMDDYY", "070499", 7, 4, 1999},
      {"MM/DD/YYYY", "1/2/2025", 1, 2, 2025},
      {"MM-DD-YYYY", "03-15-2025", 3, 15, 2025},
      {"MMDDYYYY", "03152025", 3, 15, 2025},
      {"DD/MM/YY", "31/12/24", 12, 31, 2024},
      {"DD-MM-YY", "01-02-25", 2, 1, 2025},
      {"DDMMYY", "150325", 3, 15, 2025},
      {"DD/MM/YYYY", "31/12/2025", 12, 31, 2025},
      {"DD-MM-YYYY", "29-02-2024", 2, 29, 2024},
      {"DDMMYYYY", "01012026", 1, 1, 2026},
      {"YYYY-MM-DD", "2024-02-29", 2, 29, 2024},
      {"YYYYMMDD", "20240229", 2, 29, 2024},
      {"YYYYMMDD", "20230229", 0, 0, 0},
      {"MM/DD/YYYY", "13/01/2025", 0, 0, 0},
      {"DD/MM/YYYY", "32/01/2025", 0, 0, 0},
      {"MM/DD/YYYY", "01-02-2025", 0, 0, 0},
      {"MMDDYY", "0704", 0, 0, 0},
      {"YYYY-MM-DD", "24-02-01", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.text);
    std::optional<core::Date> d = ParseImportDate(c.text, c.format);
    if (c.month == 0) {
      EXPECT_FALSE(d.has_value());
    } else {
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(*d, core::MakeDate(c.month, c.day, c.year));
    }
  }
  EXPECT_EQ(ParseImportDate("", "MM/DD/YY"), core::Date(0));
  EXPECT_EQ(ParseImportDate("12/31/24", "nonsense"), core::Date(0));
  ImportLine l = ParseImportLine("1001,\"12/31/2024\"", Layout(ImportFormat::kComma, "I00D00"));
  EXPECT_EQ(l.date, core::MakeDate(12, 31, 2024));
  l = ParseImportLine("1001,99/99/2024", Layout(ImportFormat::kComma, "I00D00"));
  EXPECT_EQ(l.error, "Invalid Date");
}

// A small company in memory.
class FakeLookups : public ImportLookups {
 public:
  std::optional<Item> FindItem(const std::string& item) override {
    if (item == "1001") return Item{"MAIN", "A1", "Widget", false};
    if (item == "1002") return Item{"", "", "Loose", false};
    if (item == "S100") return Item{"MAIN", "A1", "Serial", true};
    return std::nullopt;
  }
  bool LocationExists(const std::string& l) override { return l == "MAIN" || l == "EAST"; }
  bool AreaExists(const std::string& l, const std::string& a) override { return l == "MAIN" && a == "A1"; }
  bool JobExists(const std::string& j) override { return j == "J1"; }
  bool CostCodeExists(const std::string& j, const std::string& c) override {
    return j == "J1" && c == "0100L";
  }
  bool EquipmentExists(const std::string& e) override { return e == "TRUCK"; }
  bool CategoryExists(const std::string& e, const std::string& c) override {
    return e == "TRUCK" && c == "FUEL";
  }
  bool AccountExists(const std::string& a) override { return a == "1200"; }
};

TEST(ImportChecks, EveryReasonInOrder) {
  // Map: item, location, area, quantity, unit value, account, job, cost code, equipment, category, date.
  const ImportLayout layout = Layout(ImportFormat::kComma, "I00L00A00Q00U00a00j00c00e00g00D00");
  struct Case {
    std::string line;
    std::string reason;
  };
  const Case cases[] = {
      {"1001,\"MAIN,A1,5", "Unclosed Quote"},
      {",MAIN,A1,5,1,1200", "Missing Item ID"},
      {"9999,MAIN,A1,5,1,1200", "Item ID (9999) does not exist in item price file."},
      {"S100,MAIN,A1,5,1,1200", "Serialized item: enter its adjustment in the adjustment form"},
      {"1002,,A1,5,1,1200", "Item ID (1002) Missing Location."},
      {"1002,MAIN,,5,1,1200", "Item ID (1002) Missing Area."},
      {"1001,WEST,A1,5,1,1200", "Location WEST Not Found"},
      {"1001,EAST,A1,5,1,1200", "Area A1 Not Found at EAST"},
      {"1001,MAIN,A1,0,1,1200", "Item ID (1001) Missing Quantity"},
      {"1001,MAIN,A1,0.004,1,1200", "Item ID (1001) Missing Quantity"},  // read as 0.00
      {"1001,MAIN,A1,5,,1200", "Item ID (1001) Missing Unit Value"},
      {"1001,MAIN,A1,5,1,1200,,,,,13/45/2024", "Invalid Date"},
      {"1001,MAIN,A1,5,1,,J9,0100", "Job: J9 Not Found"},
      {"1001,MAIN,A1,5,1,,J1,", "No Cost Code"},
      {"1001,MAIN,A1,5,1,,J1,0200", "Cost Code 0200L on Job J1 Not Found"},
      {"1001,MAIN,A1,5,1,,,,VAN,FUEL", "Equipment: VAN Not Found"},
      {"1001,MAIN,A1,5,1,,,,TRUCK,", "No Cost Category"},
      {"1001,MAIN,A1,5,1,,,,TRUCK,OIL", "Category OIL on Equipment TRUCK Not Found"},
      {"1001,MAIN,A1,5,1,9999", "Account: 9999 Not Found"},
      {"1001,MAIN,A1,5,1", "Missing GL Account"},
      {"1001,MAIN,A1,-5,,,J1,0100", "Missing GL Account"},  // removals are offset to an account
      {"1001,MAIN,A1,5,1,1200,,,,,12/31/2024", ""},
      {"1001,,,-5,,1200", ""},                  // defaults of the item
      {"1001,MAIN,A1,5,1,,J1,0100", ""},        // numeric cost code gets "L"
      {"1001,MAIN,A1,5,1,,J1,0000000000", ""},  // "0000000000" is not looked up
      {"1001,MAIN,A1,5,1,,,,TRUCK,FUEL", ""},
  };
  FakeLookups lookups;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ImportLine l = ParseImportLine(c.line, layout);
    EXPECT_EQ(CheckImportLine(l, lookups), c.reason);
  }
  ImportLine l = ParseImportLine("1001,,,-5,,1200", layout);
  ASSERT_EQ(CheckImportLine(l, lookups), "");
  EXPECT_EQ(l.location, "MAIN");
  EXPECT_EQ(l.area, "A1");
  l = ParseImportLine("1001,MAIN,A1,5,1,,J1,0100", layout);
  ASSERT_EQ(CheckImportLine(l, lookups), "");
  EXPECT_EQ(l.costCode, "0100L");
}

TEST(ImportPreview, HeaderRowBlankLinesAndLineNumbers) {
  std::istringstream in("Item,Qty,Value,Account\n1001,5,1,1200\n\n   \n9999,1,1,1200\n1001,-2,,1200\n");
  FakeLookups lookups;
  ImportPreview p = PreviewImport(in, Layout(ImportFormat::kComma, "I00Q00U00a00"), true, lookups);
  ASSERT_EQ(p.good.size(), 2u);
  EXPECT_EQ(p.good[0].quantity, D("5"));
  EXPECT_EQ(p.good[1].quantity, D("-2"));
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0].line, 5u);  // the header and the blank lines count
  // Without the header flag line 1 is read (and refused: "Item" is not on file).
  std::istringstream again("Item,Qty,Value,Account\n1001,5,1,1200\n");
  p = PreviewImport(again, Layout(ImportFormat::kComma, "I00Q00U00a00"), false, lookups);
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0].line, 1u);
}

// A held line given back: every text, each number's value and places, the date.
void ExpectHeldAsWritten(const ImportLine& l, const ImportLine& want) {
  EXPECT_EQ(l.item, want.item);
  EXPECT_EQ(l.location, want.location);
  EXPECT_EQ(l.area, want.area);
  EXPECT_EQ(l.quantity, want.quantity);
  EXPECT_EQ(l.quantity.scale(), want.quantity.scale());
  EXPECT_EQ(l.unitValue, want.unitValue);
  EXPECT_EQ(l.unitValue.scale(), want.unitValue.scale());
  EXPECT_EQ(l.date.value, want.date.value);
  EXPECT_EQ(l.account, want.account);
  EXPECT_EQ(l.job, want.job);
  EXPECT_EQ(l.costCode, want.costCode);
  EXPECT_EQ(l.equipment, want.equipment);
  EXPECT_EQ(l.category, want.category);
  EXPECT_EQ(l.description, want.description);
  EXPECT_EQ(l.error, want.error);
  EXPECT_EQ(l.numberError, want.numberError);
}

// The preview holds its lines compactly and gives each back as it was read: every text, numbers of
// any width and places, the date; an error's line and reason, a reason equal to the one before kept once.
TEST(ImportHeldLines, GiveBackEachLineAndErrorAsHeld) {
  ImportLines held;
  std::vector<ImportLine> lines(3);
  lines[0].item = "1001";
  lines[0].location = "MAIN";
  lines[0].area = "A1";
  lines[0].quantity = core::Decimal::FromString("-2.5");
  lines[0].unitValue = core::Decimal::FromString("1.2345");
  lines[0].date = core::Date(45000);
  lines[0].account = "1200";
  lines[0].description = std::string(5000, 'd');
  lines[1].item = "W";
  lines[1].quantity = core::Decimal::FromString("123456789012345678901234.5");
  lines[1].unitValue = core::Decimal::FromString("-99999999999999999999");
  lines[1].job = "J1";
  lines[1].costCode = "0100L";
  lines[1].equipment = "EQ";
  lines[1].category = "C";
  lines[1].error = "Invalid Date";
  lines[1].numberError = "Quantity (x) is not a number";
  for (const ImportLine& l : lines) held.push_back(l);
  ASSERT_EQ(held.size(), 3u);
  std::size_t n = 0;
  for (const ImportLine& l : held) {
    ExpectHeldAsWritten(l, lines[n++]);
  }
  EXPECT_EQ(n, 3u);

  ImportErrors errors;
  const std::vector<ImportError> list = {{2, "Missing GL Account"},
                                         {3, "Missing GL Account"},
                                         {5, std::string(3000, 'r')},
                                         {9, ""},
                                         {10, "Missing GL Account"}};
  for (const ImportError& e : list) errors.push_back(e);
  ASSERT_EQ(errors.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(errors[i].line, list[i].line);
    EXPECT_EQ(errors[i].reason, list[i].reason);
  }
  held.clear();
  errors.clear();
  EXPECT_TRUE(held.empty());
  EXPECT_TRUE(errors.empty());
}

// Many lines: their records and kept texts fill several blocks of the held bytes, the item numbers
// grow the table of kept texts many times over, the same text stands in different fields and lines,
// a text may be as long as a line's text can be; each line comes back as it was, in any order.
TEST(ImportHeldLines, ManyLinesAcrossBlocksComeBackAsHeld) {
  const char* places[] = {"MAIN", "WEST", "A1", ""};
  std::vector<ImportLine> lines(3000);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ImportLine& l = lines[i];
    l.item = "ITEM" + std::to_string(i % 1200);
    l.location = places[i % 3];
    l.area = places[(i + 1) % 4];  // also "MAIN" and "WEST", kept once with the locations
    l.account = i % 5 == 0 ? "" : "1200";
    if (i % 7 == 0) {
      l.job = "J" + std::to_string(i);
      l.costCode = l.job;
    }
    if (i % 11 == 0) l.equipment = l.category = "EQ";
    l.description = std::string(700 + i % 13, static_cast<char>('a' + i % 26));
    if (i % 17 == 0) l.numberError = "Quantity (" + std::to_string(i) + ") is not a number";
    l.quantity = core::Decimal::FromParts(static_cast<std::int64_t>(i) * (i % 2 == 0 ? 1 : -1) * 1000003, 4);
    l.unitValue =
        i % 3 == 0 ? core::Decimal() : core::Decimal::FromParts(INT64_MIN + static_cast<std::int64_t>(i), 2);
    l.date = core::Date(static_cast<std::int32_t>(i % 4 == 0 ? 0 : 80000 + i));
  }
  lines[1500].item = std::string(UINT16_MAX, 'I');
  lines[1500].description = std::string(UINT16_MAX, 'd');
  lines[1501].error = std::string(UINT16_MAX, 'e');
  const ImportLines held(lines);
  ASSERT_EQ(held.size(), lines.size());
  for (std::size_t n = lines.size(); n-- > 0;) {
    SCOPED_TRACE("line " + std::to_string(n));
    ExpectHeldAsWritten(held[n], lines[n]);
  }
}

}  // namespace
}  // namespace plr::in::domain
