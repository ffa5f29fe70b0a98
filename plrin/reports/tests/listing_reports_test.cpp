// The listing families on a small fixture: layouts through page dumps, export rows as tables.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/file_manager.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "plrin/domain/items/picture_store.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/memory_output.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;

using PrintedOutput = testlib::MemoryOutput;

// The texts of a dump that start with `text`, with their position "x,y".
std::vector<std::string> At(const Printed& p, const std::string& text) {
  // The match looks for an opening quote directly followed by the text and sets no closing quote,
  // so a short text also finds longer ones that begin with it. The text enters the pattern
  // unescaped: the point in "12.3457" matches any character there.
  std::vector<std::string> out;
  const std::regex line("text ([0-9]+,[0-9]+) [^\\n]*\"" + text + "\"");
  // The iterator keeps a pointer to the regex and iterators into the dump, so both must outlive
  // the loop. Positions come back in dump order, which lets callers take the first one as the
  // topmost print.
  for (auto it = std::sregex_iterator(p.dump.begin(), p.dump.end(), line); it != std::sregex_iterator();
       ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// Fixture helpers that insert the rows a listing reads. Their ASSERT checks leave only the helper
// on failure, and the calling test goes on, so a failed insert can be followed by failures further
// down.
class ListingTest : public ReportsTest {
 protected:
  // Stores a limits set for the listing named by the key and returns the number RunToMemory takes.
  // Unreconciled is the listings' "include inactive" switch and starts on here; fill runs last, so
  // a test can turn it off again.
  std::uint32_t Set(const char* key, const std::function<void(pd::POLIMITSRecord&)>& fill = {}) {
    return AddSet("Listing", [&](pd::POLIMITSRecord& s) {
      s.Report = key;
      s.Unreconciled = 1;
      if (fill) fill(s);
    });
  }
  void Item(const std::string& id, const std::string& description, const std::string& category = "PIPE",
            bool active = true, const std::string& onHand = "0", const std::string& defaultPrice = "0") {
    pd::INMASTERRecord item;
    // The manager works on the record it is given, so the fields are assigned to that same record
    // before Insert writes it.
    data::FileManager f(pd::INMASTERSchema(), item);
    item.ItemID = id;
    item.Description = description;
    item.Unit = "EA";
    item.Category = category;
    item.Active = active ? 1 : 0;
    item.OnHand = Decimal::FromString(onHand);
    item.DefaultPurchasePrice = Decimal::FromString(defaultPrice);
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  void Vendor(std::uint32_t id, const std::string& name) {
    pd::APVENDORRecord v;
    data::FileManager f(pd::APVENDORSchema(), v);
    v.VendorID = id;
    v.VendorName = name;
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  void VendorPrice(const std::string& item, std::uint32_t vendor, int priority, const std::string& price,
                   const std::string& minimum = "0") {
    pd::INVENDORRecord v;
    data::FileManager f(pd::INVENDORSchema(), v);
    // Priming comes before the assignments, so nothing it puts in the record can replace the
    // test's own values.
    ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
    v.ItemID = item;
    v.VendorID = vendor;
    v.Priority = static_cast<std::uint8_t>(priority);
    v.Price = Decimal::FromString(price);
    v.MinimumOrder = Decimal::FromString(minimum);
    v.Catalog = "C" + std::to_string(vendor);
    // Six characters on purpose: the purchase listing exports this unit cut to five, "CASE1",
    // while the master listing's supplier line shows it whole.
    v.PurchaseUnit = "CASE12";
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  // Price level names are kept in the same table as the limits sets, under the report name
  // "PriceLevels", with the level number as title and the name in CatFrom. A level without such a
  // row is listed as "Level n Price".
  void Level(int level, const std::string& name) {
    AddSet(std::to_string(level), [&](pd::POLIMITSRecord& s) {
      s.Report = "PriceLevels";
      s.ReportTitle = std::to_string(level);
      s.CatFrom = name;
    });
  }
};

TEST_F(ListingTest, LocationListingThreeAcrossOrWithAreasIndented) {
  // Four locations are one more than a line holds, so the last one shows the wrap to a second
  // line.
  for (int i = 1; i <= 4; ++i) {
    pd::INLOCRecord loc;
    data::FileManager f(pd::INLOCSchema(), loc);
    loc.LocationID = "L" + std::to_string(i);
    loc.Description = "Location number " + std::to_string(i) + " with a description past thirty";
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  // All seven areas belong to L2, which makes two full lines of three and a third line with one.
  for (int a = 1; a <= 7; ++a) {
    pd::INBINRecord bin;
    data::FileManager f(pd::INBINSchema(), bin);
    ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
    bin.LocationID = "L2";
    bin.BinID = "A" + std::to_string(a);
    bin.Description = "Area " + std::to_string(a);
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  LocationListingReport hooks;
  // Without areas: three cells to a line (x 200, 2700, 5200 from the body's left at 500).
  const Printed cells = RunToMemory(hooks, Set("IN Location"));
  ASSERT_EQ(cells.response, 1);
  std::vector<std::string> xs;
  for (int i = 1; i <= 4; ++i) {
    const auto at = At(cells, "L" + std::to_string(i));
    // Exactly one hit also proves that no other printed text begins with the same id.
    ASSERT_EQ(at.size(), 1u);
    xs.push_back(at[0].substr(0, at[0].find(',')));
  }
  // L4 is back at 700, the x of L1, because the fourth cell starts a new line.
  EXPECT_EQ(xs, (std::vector<std::string>{"700", "3200", "5700", "700"}));
  // In this layout row 3 of the export holds the column headings and the data starts at row 4;
  // other layouts start their data at row 5.
  EXPECT_EQ(cells.rows[3], "ID\tDescription");
  EXPECT_EQ(cells.rows[4], "L1\tLocation number 1 with a descr");  // cut to 30
  // With areas from L2 on (blank To: to the end): location band, three areas a line, indented.
  const Printed areas = RunToMemory(hooks, Set("IN Location", [](pd::POLIMITSRecord& s) {
                                      // The limits record is shared by many reports, so the fields
                                      // are borrowed: these two flags together switch on the areas
                                      // and the location range, and CostCodeFrom carries the first
                                      // location.
                                      s.SelectedPONumbers = 1;
                                      s.SelectedCostCodes = 1;
                                      s.CostCodeFrom = "L2";
                                    }));
  // L1 sorts before the start of the range at L2, so neither its band nor its cell may print.
  EXPECT_TRUE(At(areas, "L1").empty());
  std::vector<std::string> areaX;
  for (int a = 1; a <= 7; ++a) {
    const auto at = At(areas, "A" + std::to_string(a));
    ASSERT_EQ(at.size(), 1u);
    areaX.push_back(at[0].substr(0, at[0].find(',')));
  }
  // Areas stand 1600 apart. A1 to A3 share the line of the location band; the continuation lines
  // for A4 to A6 and for A7 begin 2 units further left, at 3198.
  EXPECT_EQ(areaX, (std::vector<std::string>{"3200", "4800", "6400", "3198", "4798", "6398", "3198"}));
  EXPECT_EQ(areas.limits, (std::vector<std::string>{"Inventory > Reports > Inventory Location Listing",
                                                    "Report Title: Listing", "Selected Locations: L2 TO",
                                                    "Areas Included"}));
  EXPECT_EQ(areas.rows[3], "Location\t\tAreas");
  // The two leading tabs leave the location's columns empty, so area ids fall under the "Areas"
  // heading.
  EXPECT_EQ(areas.rows[6], "\t\tA1\tArea 1");
}

TEST_F(ListingTest, PriceListsTwoAcrossWithLevelHeadingsAndCentPrices) {
  Item("BOLT", "Hex bolt");
  Item("NUT", "Hex nut");
  // Inactive, so it must be missing from the sales list, which runs with Unreconciled at 0, and
  // present in the price list, which keeps the 1 from Set.
  Item("OLD", "Old part", "PIPE", false);
  // More decimals than either output shows, to tell rounding on export from rounding of the price
  // itself. The sales list exports 12.35 but prints 12.3457; the price list rounds first and
  // prints 12.3500.
  AddPrice("BOLT", 1, "12.345678");
  AddPrice("NUT", 1, "0.0045");
  AddPrice("OLD", 1, "1");
  // Levels 2 to 5 give BOLT five prices in all, enough to wrap the price list's two-across level
  // cells twice.
  AddPrice("BOLT", 2, "10");
  AddPrice("BOLT", 3, "9");
  AddPrice("BOLT", 4, "8");
  AddPrice("BOLT", 5, "7");
  AddPrice("GONE", 2, "5");  // no item row: left out
  // Names level 2 alone, so the expected rows show both a stored name and the built-in wording.
  Level(2, "Wholesale");
  {
    SalesListReport hooks;
    const Printed p =
        RunToMemory(hooks, Set("IN Sales Level List", [](pd::POLIMITSRecord& s) { s.Unreconciled = 0; }));
    ASSERT_EQ(p.response, 1);
    const std::vector<std::string> expected = {"1 (Level 1 Price)",
                                               "BOLT\tHex bolt\t12.35\t",
                                               "NUT\tHex nut\t0.00\t",
                                               "",
                                               "2 (Wholesale)",
                                               "BOLT\tHex bolt\t10.00\t",
                                               "",
                                               "3 (Level 3 Price)",
                                               "BOLT\tHex bolt\t9.00\t",
                                               "",
                                               "4 (Level 4 Price)",
                                               "BOLT\tHex bolt\t8.00\t",
                                               "",
                                               "5 (Level 5 Price)",
                                               "BOLT\tHex bolt\t7.00\t"};
    // Comparing through to the last row also proves that OLD and GONE were left out and that no
    // blank row follows the last level. The export gives an item its own row even where the page
    // sets two side by side.
    EXPECT_EQ(std::vector<std::string>(p.rows.begin() + 4, p.rows.end()), expected);
    // Two across: NUT beside BOLT on the level 1 line.
    const auto bolt = At(p, "BOLT");
    const auto nut = At(p, "NUT");
    ASSERT_FALSE(bolt.empty());
    ASSERT_EQ(nut.size(), 1u);
    // BOLT prints once under each of its five levels, so the first position is the level 1 line.
    // The part from the comma on is the y, which must agree for both items.
    EXPECT_EQ(nut[0].substr(nut[0].find(',')), bolt[0].substr(bolt[0].find(',')));
    EXPECT_EQ(nut[0].substr(0, nut[0].find(',')), "4250");
    EXPECT_EQ(At(p, "12.3457").size(), 1u);
    // The same price is exported as 0.00, so the page keeps digits that the two-place export
    // drops.
    EXPECT_EQ(At(p, "0.0045").size(), 1u);
  }
  {
    PriceListReport hooks;
    const Printed p = RunToMemory(hooks, Set("IN Price List"));
    // Prices are held to cents: exported with 2 places, printed with 4.
    const std::vector<std::string> expected = {"BOLT\tHex bolt",
                                               "\t\t1\tLevel 1 Price\t12.35\t",
                                               "\t\t2\tWholesale\t10.00\t",
                                               "\t\t3\tLevel 3 Price\t9.00\t",
                                               "\t\t4\tLevel 4 Price\t8.00\t",
                                               "\t\t5\tLevel 5 Price\t7.00\t",
                                               "",
                                               "NUT\tHex nut",
                                               "\t\t1\tLevel 1 Price\t0.00\t",
                                               "",
                                               "OLD\tOld part",
                                               "\t\t1\tLevel 1 Price\t1.00\t"};
    EXPECT_EQ(std::vector<std::string>(p.rows.begin() + 4, p.rows.end()), expected);
    // The trailing zeros show that the price was cut to cents before printing: 12.345678 became
    // 12.35, and 0.0045 became 0.
    EXPECT_EQ(At(p, "12.3500").size(), 1u);
    EXPECT_EQ(At(p, "0.0000").size(), 1u);
    // Five levels: two beside the item, then indent and two, indent and one.
    std::vector<std::string> rows;
    // The collected values are x positions. NUT and OLD print "Level 1 Price" too, so the first
    // hit is used, which belongs to BOLT as the first item listed.
    for (const char* level :
         {"Level 1 Price", "Wholesale", "Level 3 Price", "Level 4 Price", "Level 5 Price"}) {
      const auto at = At(p, level);
      ASSERT_FALSE(at.empty()) << level;
      rows.push_back(at[0].substr(0, at[0].find(',')));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"3450", "5850", "3450", "5850", "3450"}));
  }
}

TEST_F(ListingTest, PurchaseListingByPriorityAndByVendor) {
  // The 0.50 is the item's own default purchase price. It appears in the listing as an extra line
  // with priority 0 and vendor 0, ahead of the real vendors in both sort orders.
  Item("BOLT", "Hex bolt", "PIPE", true, "0", "0.50");
  Item("NUT", "Hex nut");
  Item("WASH", "Washer");
  Vendor(10, "Acme");
  Vendor(20, "Zenith");
  // Priority 1 goes to the higher vendor number, so sorting by priority and sorting by vendor give
  // opposite orders. The long figures test rounding: the price exports as 0.1235 and the minimum
  // order as 100.46.
  VendorPrice("BOLT", 20, 1, "0.123456", "100.456");
  VendorPrice("BOLT", 10, 2, "0.25");
  VendorPrice("NUT", 10, 1, "0.10");
  // A sort code and the five rows expected for BOLT under it, including the blank row that closes
  // the item.
  struct Case {
    const char* sort;
    std::vector<std::string> bolt;
  };
  const Case cases[] = {
      {"P",
       {"BOLT\tHex bolt", "\t\t0\t0\t*** Default Purchase Price ***\t\tEA\t0.5000\t0.00",
        "\t\t1\t20\tZenith\tC20\tCASE1\t0.1235\t100.46", "\t\t2\t10\tAcme\tC10\tCASE1\t0.2500\t0.00", ""}},
      {"V",
       {"BOLT\tHex bolt", "\t\t0\t0\t*** Default Purchase Price ***\t\tEA\t0.5000\t0.00",
        "\t\t2\t10\tAcme\tC10\tCASE1\t0.2500\t0.00", "\t\t1\t20\tZenith\tC20\tCASE1\t0.1235\t100.46", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    PurchaseListReport hooks;
    const Printed p = RunToMemory(hooks, Set("IN Purchase List", [&](pd::POLIMITSRecord& s) {
                                    s.SortDetail = c.sort;
                                    // Without this marker the Unreconciled = 1 written by Set
                                    // would be read as the skip as well, and WASH would be missing
                                    // from the rows checked below.
                                    s.FullyReconciled = 1;  // a set the form wrote: skip stored apart
                                  }));
    ASSERT_EQ(p.response, 1);
    // Five heading rows come first, then BOLT's five: the item line, the default price, two
    // vendors and a blank.
    EXPECT_EQ(std::vector<std::string>(p.rows.begin() + 5, p.rows.begin() + 10), c.bolt);
    // WASH has no purchase rows: the no-purchase line.
    EXPECT_NE(
        std::find(
            p.rows.begin(), p.rows.end(),
            "WASH\tWasher\t******************** No Purchase Information Available ********************"),
        p.rows.end());
  }
  // Skip stored apart from Include Inactive; a set stored before reads it from the shared field.
  struct Skip {
    std::uint8_t marker, skip, inactive;
    bool skips;
  };
  // The skip and inactive values are opposite in all four cases, so reading the wrong field flips
  // the answer. With marker 1 the skip field decides; with marker 0 the inactive field does, as in
  // {0, 0, 1}, which skips.
  for (const Skip& s :
       {Skip{1, 1, 0, true}, Skip{1, 0, 1, false}, Skip{0, 0, 1, true}, Skip{0, 1, 0, false}}) {
    pd::POLIMITSRecord set;
    set.FullyReconciled = s.marker;
    set.PartiallyReconciled = s.skip;
    set.Unreconciled = s.inactive;
    EXPECT_EQ(SkipsItemsWithoutPurchases(set), s.skips);
  }
  PurchaseListReport hooks;
  const Printed skipped = RunToMemory(hooks, Set("IN Purchase List", [](pd::POLIMITSRecord& s) {
                                        s.FullyReconciled = 1;
                                        s.PartiallyReconciled = 1;
                                      }));
  // rfind with position 0 is a "starts with" test, so a WASH row of whatever kind would be found.
  EXPECT_EQ(std::find_if(skipped.rows.begin(), skipped.rows.end(),
                         [](const std::string& r) { return r.rfind("WASH", 0) == 0; }),
            skipped.rows.end());
}

TEST_F(ListingTest, MasterListingFormatsPhotographAndSupplierLines) {
  Item("BOLT", "Hex bolt", "PIPE", true, "10");
  Item("NUT", "Hex nut", "PIPE", true, "0");
  Item("OLD", "Old part", "PIPE", false, "5");
  Vendor(10, "Acme");
  Vendor(20, "Zenith");
  // Vendors 20 and 10 share priority 1 and are expected in the order they were added, not by
  // number. Vendor 30 has priority 2 and no vendor row, and does not appear among the supplier
  // lines.
  VendorPrice("BOLT", 20, 1, "0.30");
  VendorPrice("BOLT", 10, 1, "0.25");
  VendorPrice("BOLT", 30, 2, "0.20");
  // The last figure expected on BOLT's line is 2.0000, from this layer. The second layer, whose
  // two quantities are equal, leaves no trace of its 3.00.
  AddLayer("BOLT", "10", "4", 2.00);
  AddLayer("BOLT", "5", "5", 3.00);
  // A one-pixel PNG as BOLT's photograph.
  const std::string png =
      std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x01\x08\x06\0\0\0", 24) +
      std::string(
          "\xf4\x22\x7f\x8a\0\0\0\x0dIDATx\x9c\x63\x60\x60\x60\xf8\x0f\0\x01\x04\x01\0\x5f\x2c\xd7\x42\0\0\0"
          "\0IEND\xae\x42\x60\x82",
          41);
  {
    const auto file = dir_ / "bolt.png";
    // Binary mode keeps the line-end bytes in the data unchanged. The stream is a temporary, so
    // the file is flushed and closed at the end of this statement, before StorePictureFile reads
    // it.
    std::ofstream(file, std::ios::binary) << png;
    pd::IMAGESRecord row;
    data::FileManager images(pd::IMAGESSchema(), row);
    // The listing finds an item's photograph by these three values together: the type, the item id
    // and this exact description.
    row.Type = "Item";
    row.StringID = "BOLT";
    row.Description = "Item Photograph";
    row.FileName = file.string();
    ASSERT_EQ(images.Insert(), data::Status::kOk);
    // Inserting the row does not store the picture itself. With the row alone the listing prints
    // "(no photograph)", as the next test relies on.
    ASSERT_TRUE(StorePictureFile(row));
  }
  MasterListingReport hooks;
  {
    const Printed p = RunToMemory(hooks, Set("IN Master", [](pd::POLIMITSRecord& s) {
                                    // SelectedEquipment holds the format: 0 gives the full item
                                    // line with optional supplier lines, 1 just id and
                                    // description, 2 a table with vendor columns. SortDetail "1"
                                    // turns photographs on, and EQFrom is their height in inches,
                                    // kept as text.
                                    s.SelectedEquipment = 0;
                                    s.Unreconciled = 0;
                                    s.PartiallyReconciled = 1;
                                    s.Sequence = "1";
                                    s.SortDetail = "1";
                                    s.EQFrom = "1.5";
                                  }));
    ASSERT_EQ(p.response, 1);
    const std::vector<std::string> expected = {
        "BOLT\tHex bolt\tEA\t\t10.0000\t0.0000\t10.00\t0.00\t0.0000\t2.0000",
        "\tSupplier: \t(20) Zenith\t\tPart #:\tC20\tPriority:\t1\tUnit:\tCASE12\tPrice:\t0.3000",
        "\tSupplier: \t(10) Acme\t\tPart #:\tC10\tPriority:\t1\tUnit:\tCASE12\tPrice:\t0.2500",
        "NUT\tHex nut\tEA\t\t0.0000\t0.0000\t0.00\t0.00\t0.0000\t0.0000"};
    EXPECT_EQ(std::vector<std::string>(p.rows.begin() + 5, p.rows.end()), expected);
    // The photograph: 1.5 inches high, twice as wide (2 x 1 pixels).
    EXPECT_NE(p.dump.find("image 1700,"), std::string::npos);
    EXPECT_NE(p.dump.find(" 3000x1500 bytes="), std::string::npos);
    EXPECT_EQ(p.limits[2], "Inactive Items Excluded");
  }
  {
    const Printed p =
        RunToMemory(hooks, Set("IN Master", [](pd::POLIMITSRecord& s) { s.SelectedEquipment = 1; }));
    // OLD is listed here because this run leaves Unreconciled at the 1 that Set wrote.
    EXPECT_EQ(std::vector<std::string>(p.rows.begin() + 5, p.rows.end()),
              (std::vector<std::string>{"BOLT\tHex bolt", "NUT\tHex nut", "OLD\tOld part"}));
  }
  {
    const Printed p = RunToMemory(hooks, Set("IN Master", [](pd::POLIMITSRecord& s) {
                                    s.SelectedEquipment = 2;
                                    s.FullyReconciled = 1;
                                    // The value 1 selects a vendor range and 2 a list of vendors
                                    // stored as rows of their own. From 10 to 10 leaves BOLT's
                                    // line for Acme; NUT and OLD have no vendor prices at all.
                                    s.SelectedVendors = 1;
                                    s.VendorFrom = 10;
                                    s.VendorTo = 10;
                                  }));
    EXPECT_EQ(p.rows[3], "Item ID\tDescription\tQty On Hand\tVendor Name\tVendor Catalog #\tVendor Price");
    // This format has one heading row less than the others, so its data begins at row 4.
    EXPECT_EQ(std::vector<std::string>(p.rows.begin() + 4, p.rows.end()),
              (std::vector<std::string>{"BOLT\tHex bolt\t10\t(10) Acme\tC10\t0.25"}));
    EXPECT_EQ(p.limits.back(), "Vendor: 10");
  }
  // Photograph heights: blank one inch, negative refused (the form refuses it before any write).
  pd::POLIMITSRecord set;
  // Heights are returned in thousandths of an inch, the unit of the page positions, so "2.5"
  // becomes 2500. A refused height gives a result that tests false instead of a number.
  EXPECT_EQ(PhotographHeight(set), 1000);
  set.EQFrom = "2.5";
  EXPECT_EQ(PhotographHeight(set), 2500);
  set.EQFrom = "-1";
  EXPECT_FALSE(PhotographHeight(set));
}

// A vendor list line that reached 100 characters is cut before its first blank among characters 90
// to 100; an item photograph that cannot be shown (no stored picture) takes the height chosen for
// photographs all the same.
TEST_F(ListingTest, MasterListingVendorLineAndPhotographThatCannotBeShown) {
  Item("BOLT", "Hex bolt");
  Item("NUT", "Hex nut");
  {
    pd::IMAGESRecord row;
    data::FileManager images(pd::IMAGESSchema(), row);
    row.Type = "Item";
    row.StringID = "BOLT";
    row.Description = "Item Photograph";
    row.FileName = (dir_ / "gone.png").string();  // no picture stored
    ASSERT_EQ(images.Insert(), data::Status::kOk);
  }
  MasterListingReport hooks;
  // "Vendors:" and 25 ids of three digits: blanks at characters 93 and 97 of the 108; the cut is at
  // the first.
  const std::uint32_t listed = Set("IN Master", [](pd::POLIMITSRecord& s) {
    s.SelectedEquipment = 2;
    s.SelectedVendors = 2;
  });
  std::string expected = "Vendors:";
  for (std::uint32_t id = 101; id <= 125; ++id) {
    AddListRow(listed, "VendorID", "", id);
    expected += " " + std::to_string(id);
  }
  ASSERT_EQ(expected.size(), 108u);
  // The answer has to be queued before the run, since the message comes up while the report is
  // running.
  driver_.Answer(1);  // no item has one of these vendors: nothing to print
  // Cutting before character 93 keeps 92: the 8 of "Vendors:" and 21 ids of 4 characters with
  // their blanks, 101 to 121. The limits are recorded even though nothing is printed.
  EXPECT_EQ(RunToMemory(hooks, listed).limits.back(), expected.substr(0, 92) + "...");

  // The band of the photograph that cannot be shown is as high as the chosen height: NUT's line
  // moves down by the difference of two heights.
  auto nutBelowBolt = [&](const char* height) {
    const Printed p = RunToMemory(hooks, Set("IN Master", [height](pd::POLIMITSRecord& s) {
                                    s.SelectedEquipment = 1;
                                    s.SortDetail = "1";
                                    s.EQFrom = height;
                                  }));
    EXPECT_NE(p.dump.find("(no photograph)"), std::string::npos);
    const std::vector<std::string> bolt = At(p, "BOLT"), nut = At(p, "NUT");
    // ASSERT macros return without a value and cannot be used in a lambda that returns int, so the
    // failure is added by hand with the dump. Returning here also keeps front() from being called
    // on an empty list.
    if (bolt.empty() || nut.empty()) {
      ADD_FAILURE() << p.dump;
      return 0;
    }
    auto y = [](const std::string& at) { return std::stoi(at.substr(at.find(',') + 1)); };
    return y(nut.front()) - y(bolt.front());
  };
  // Taking the difference of two runs cancels the parts of the band that do not depend on the
  // height: 2500 - 1000 = 1500.
  EXPECT_EQ(nutBelowBolt("2.5") - nutBelowBolt("1"), 1500);
}

TEST_F(ListingTest, BrowsesAndFormsAreRegistered) {
  // Procedures are looked up by name at run time, so a misspelt or dropped registration would not
  // fail the build. Each of the five listings has a browse, an update form and a print procedure.
  for (const char* name : {"BrowseINMasterListLimits", "BrowseINLocListLimits", "BrowseINSalesListLimits",
                           "BrowseINPurchaseListLimits", "BrowseINPriceListLimits",
                           "UpdateINMasterListLimits", "UpdateINLocListLimits", "UpdateINSalesListLimits",
                           "UpdateINPurchaseListLimits", "UpdateINPriceListLimits", "PrintINMasterListing",
                           "PrintINLocList", "PrintINSalesList", "PrintINPurchaseList", "PrintINPriceList"}) {
    EXPECT_TRUE(FindProcedure(name)) << name;
  }
}

}  // namespace
}  // namespace plr::in::reports::testing

namespace plr::in::reports::testing {
namespace {

// The master listing form: supplier options follow the format; a negative or unreadable photograph
// height is refused and nothing is written; the height typed shows in inches and is stored by Save
// and Print.
// The location listing keeps no owner: a new set is stored with a blank owner, and changing it
// leaves the owner blank.
TEST_F(ListingTest, LocationListingSetsHaveNoOwner) {
  // Globals outlive a single test, so the ones the browse may read are set here and just before
  // the call.
  pd::GLOBALREPORTLIMIT = 0;
  // These lines only queue the script; nothing happens until BrowseINLocListLimits runs and its
  // windows take the steps in this order.
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINLocListLimits").Type("?POL:ReportTitle", "Trucks").Press("?OK").ExpectClose(1);
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  // Ticking this box changes the stored value, so the 1 checked below proves that the second visit
  // was saved and the blank owner was not merely left from the insert.
  driver_.In("UpdateINLocListLimits").Press("?POL:SelectedPONumbers").Press("?OK").ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  pd::GLOBALREQUEST = 0;
  BrowseINLocListLimits();
  // A step left over means a window did not open or closed early; Remaining names the steps still
  // waiting.
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  pd::POLIMITSRecord set;
  data::FileManager sets(pd::POLIMITSSchema(), set);
  // Reads the first set in file order, which is the one made above, as this test stores no other.
  ASSERT_EQ(sets.SetFileOrder(), data::Status::kOk);
  ASSERT_EQ(sets.TryNext(), data::Status::kOk);
  EXPECT_EQ(core::Clip(set.Report.str()), "IN Location");
  EXPECT_EQ(set.SelectedPONumbers, 1);
  EXPECT_TRUE(set.UserID.IsBlank()) << set.UserID.str();
}

TEST_F(ListingTest, MasterListingFormRulesAndPhotographHeight) {
  pd::GLOBALREPORTLIMIT = 0;
  Item("BOLT", "Hex bolt");
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  // The height "-2" is refused when typed and again on OK, so it needs two answers; "two" is
  // refused once. The form stays open throughout, and "2.5" is then accepted and shown as 2.50
  // with an inch mark.
  driver_.In("UpdateINMasterListLimits")
      .Type("?POL:ReportTitle", "Photos")
      .Press("?LoadDefaults")
      .Answer("&No")
      .Do([&](ui::Window&) {
        // The master listing warns before it loads the default limits.
        ASSERT_FALSE(driver_.messages().empty());
        // The load was answered with No, so the title typed before it must survive to the stored
        // set.
        EXPECT_EQ(driver_.messages().back().request.title, "Confirm Loading Default Limits");
        EXPECT_EQ(driver_.messages().back().request.icon, ui::MessageIcon::kExclamation);
      })
      .Do([](ui::Window& w) {
        // A new set starts in format 0: supplier lines may be chosen, but the priority field waits
        // for that box and the vendor numbers wait for a vendor range.
        EXPECT_TRUE(w.IsEnabled(w.Id("?POL:PartiallyReconciled")));
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:Sequence")));
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:VendorFrom")));
      })
      .Press("?POL:PartiallyReconciled")
      .Do([](ui::Window& w) { EXPECT_TRUE(w.IsEnabled(w.Id("?POL:Sequence"))); })
      .Press("?Format:2")
      .Do([](ui::Window& w) {
        // Supplier lines do not apply to format 2, so the box ticked a moment ago is disabled
        // together with the field that depends on it.
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:PartiallyReconciled")));
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:Sequence")));
      })
      .Press("?Vendors:1")
      .Do([](ui::Window& w) { EXPECT_TRUE(w.IsEnabled(w.Id("?POL:VendorFrom"))); })
      .Press("?Format:0")
      .Type("?ImageSize", "-2")
      .Answer("&OK")
      .Press("?OK")
      .Answer("&OK")
      .Type("?ImageSize", "two")
      .Answer("&OK")
      .Type("?ImageSize", "2.5")
      .Do([](ui::Window& w) { EXPECT_EQ(core::Clip(w.Ctl(w.Id("?ImageSize")).screen), "2.50\""); })
      .Press("?SavePrint");
  // Save and Print stores the set and runs the report at once; its progress window moves on by
  // timer, so the script has to supply the tick.
  driver_.In("ReportProgress").Timer();
  driver_.Answer(1);  // the vendor range 0 to 0 leaves nothing to print
  // The form is still open after the report, and OK closes it.
  driver_.In("UpdateINMasterListLimits").Press("?OK").ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  PrintedOutput out;
  // Puts the memory output in place of the real one while the browse runs. It is declared after
  // the output it refers to, so it is taken down first.
  report::ScopedReportOutput install(out);
  pd::GLOBALREQUEST = 0;
  BrowseINMasterListLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The refusal was said; the height typed before Save and Print is the one stored.
  bool refused = false;
  // Several messages were shown, among them the load warning, so all are searched instead of just
  // the last.
  for (const auto& m : driver_.messages())
    refused |= m.request.text.find("photograph height") != std::string::npos;
  EXPECT_TRUE(refused);
  pd::POLIMITSRecord set;
  data::FileManager sets(pd::POLIMITSSchema(), set);
  ASSERT_EQ(sets.SetFileOrder(), data::Status::kOk);
  ASSERT_EQ(sets.TryNext(), data::Status::kOk);
  // The stored text is the plain number as typed, without the second decimal and inch mark the
  // screen adds.
  EXPECT_EQ(core::Clip(set.EQFrom.str()), "2.5");
  // Format 2 was chosen in between, so the 0 shows that the last choice was stored.
  EXPECT_EQ(set.SelectedEquipment, 0);
  EXPECT_EQ(set.ReportTitle.str().substr(0, 6), "Photos");
}

}  // namespace
}  // namespace plr::in::reports::testing
