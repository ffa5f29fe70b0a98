// The bill of materials on a small fixture: the component bill in its four groupings, the item and
// job scopes of supply, the limit lines, and the pattern's zero-id repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/value.h"
#include "platform/data/file_manager.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"
#include "plrin/frame/bundle_explosion.h"
#include "plrin/frame/globals.h"
#include "plrin/frame/library.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/golden.h"
#include "testing/memory_output.h"
#include "testing/stock_rows.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;

// Loads a small inventory company and prints bills from it in memory. The expected figures in the
// tests are worked out by hand from the rows SetUp adds, so a change to one price, quantity or
// priority there moves totals in many tests. The usual path is Set for a limit set, Print to run
// the report on its id, and Body to drop the headings before rows are compared.
class BomTest : public ReportsTest {
 protected:
  // The base SetUp runs first because the helpers insert into the data files it prepares. The
  // structure is two levels deep: KIT1 holds BOLT, NUT and the bundle SUB1, which holds NUT again,
  // so NUT is reached both directly and through a nested bundle. BOLT and NUT sit in category PIPE
  // and the kits in KITS, which the category tests rely on.
  void SetUp() override {
    ReportsTest::SetUp();
    Item("KIT1", "Kit one", "B", "KITS", "0");
    Item("KIT2", "Kit two", "B", "KITS", "0");
    Item("SUB1", "Sub kit", "B", "KITS", "0");
    Item("BOLT", "Hex bolt", "", "PIPE", "0.40");
    Item("NUT", "Hex nut", "", "PIPE", "0.105");
    Item("WASH", "Washer", "", "PIPE", "0");
    Vendor(10, "Acme");
    Vendor(20, "Zenith");
    // A lower priority number is the better one, and 255 still counts as a vendor when it is the
    // sole row, as for WASH. KIT1 has a price of its own, which gives it a price row in the
    // component bill; KIT2 and SUB1 have none.
    VendorPrice("KIT1", 10, 1, "100");
    VendorPrice("BOLT", 10, 2, "0.25");
    VendorPrice("BOLT", 20, 2, "0.30");  // same priority, added later: not chosen
    VendorPrice("NUT", 0, 1, "9.99");    // a chosen row naming vendor 0 is no vendor
    VendorPrice("WASH", 20, 255, "0.05");
    Component("KIT1", "BOLT", 4);
    Component("KIT1", "NUT", 2.5);
    Component("KIT1", "SUB1", 1);
    Component("KIT2", "BOLT", 2);
    Component("KIT2", "WASH", 3);
    Component("SUB1", "NUT", 2);
  }

  // Adds one item. The file manager is bound to the record before the fields are set, and Insert
  // stores what the record holds at that moment. Prices come as text so that a value such as 0.105
  // reaches the decimal exactly and not through a double. An ASSERT in a helper like this one
  // leaves only the helper; the calling test records the failure and goes on.
  void Item(const std::string& id, const std::string& description, const std::string& type,
            const std::string& category, const std::string& price, bool active = true) {
    pd::INMASTERRecord item;
    data::FileManager f(pd::INMASTERSchema(), item);
    item.ItemID = id;
    item.Description = description;
    item.Unit = "EA";
    item.AssemblyType = type;
    item.Category = category;
    item.Active = active ? 1 : 0;
    item.DefaultPurchasePrice = Decimal::FromString(price);
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  void Vendor(std::uint32_t id, const std::string& name) {
    pd::APVENDORRecord v;
    data::FileManager f(pd::APVENDORSchema(), v);
    v.VendorID = id;
    v.VendorName = name;
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  // Adds a vendor's price for an item. A purchase unit and factor are needed only where the vendor
  // sells in another unit than the item's own EA; left out, the price is used as given. Insertion
  // order matters for rows of equal priority, since the earlier one is chosen.
  void VendorPrice(const std::string& item, std::uint32_t vendor, int priority, const std::string& price,
                   const std::string& purchaseUnit = "", double factor = 0) {
    pd::INVENDORRecord v;
    data::FileManager f(pd::INVENDORSchema(), v);
    // Priming comes before the fields are filled, so nothing set below can be overwritten by it.
    ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
    v.ItemID = item;
    v.VendorID = vendor;
    // The field is one byte, so a priority above 255 would wrap: 256 would be stored as 0.
    v.Priority = static_cast<std::uint8_t>(priority);
    v.Price = Decimal::FromString(price);
    v.PurchaseUnit = purchaseUnit;
    v.ConversionFactor = factor;
    // The catalog number appears as the supplier part in the item and job scopes, such as C-BOLT;
    // the component bill leaves that column blank.
    v.Catalog = "C-" + item;
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  // Adds one line of a bundle: quantity is the number of members in one parent. Neither id is
  // checked here, which lets a test add a member such as GONE that has no item record.
  void Component(const std::string& parent, const std::string& member, double quantity) {
    pd::INASMBLYRecord c;
    data::FileManager f(pd::INASMBLYSchema(), c);
    ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
    c.ItemID = parent;
    c.MemberItemID = member;
    c.Quantity = quantity;
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  std::uint32_t Set(const std::function<void(pd::POLIMITSRecord&)>& fill) {
    return AddSet("Bills", [&](pd::POLIMITSRecord& s) {
      s.Report = kBomFamilyKey;
      s.Sequence = "1";
      s.SortDetail = "B";
      s.Unreconciled = 1;
      // The caller's changes come last so that they win over the defaults above.
      fill(s);
    });
  }
  // Adds job J1 with three cost lines: one with no item, one with a plain item and one with a
  // bundle, which are the three kinds the job scope has to treat differently. Their budgets add up
  // to 500 + 5 + 300 = 805.00.
  void Job() {
    pd::JCHEADERRecord job;
    data::FileManager jobs(pd::JCHEADERSchema(), job);
    job.JobID = "J1";
    job.JobName = "Main St";
    ASSERT_EQ(jobs.Insert(), data::Status::kOk);
    auto line = [](const char* code, const char* description, const char* item, const char* qty,
                   const char* budget) {
      pd::JCCOSTRecord l;
      data::FileManager lines(pd::JCCOSTSchema(), l);
      // The record id is built from job and cost code, for example J1200, so a code may be used
      // once per job here.
      l.RecordID = std::string("J1") + code;
      l.JobID = "J1";
      l.CostCode = code;
      l.Description = description;
      l.ItemID = item;
      l.BudgetQuantity = Decimal::FromString(qty);
      l.CurrentBudget = Decimal::FromString(budget);
      ASSERT_EQ(lines.Insert(), data::Status::kOk) << data::LastError().Message();
    };
    line("100", "Labor", "", "0", "500");
    line("200", "Bolts", "BOLT", "10", "5");
    line("300", "Kits", "KIT1", "2", "300");
  }

  // The bill of materials of `set`, printed.
  static Printed Print(std::uint32_t set) {
    BillOfMaterialsReport hooks(false);
    return RunToMemory(hooks, set);
  }
  // The export rows after the four heading rows.
  static std::vector<std::string> Body(const Printed& r) {
    // A report with four rows or fewer gives an empty vector instead of an invalid range, so a
    // caller that takes front or back must know that there are rows.
    return r.rows.size() > 4 ? std::vector<std::string>(r.rows.begin() + 4, r.rows.end())
                             : std::vector<std::string>{};
  }
};

// Covers the default set: all items, grouped by bundle. SUB1 appears twice in the result, as a
// zero line inside KIT1 and as a bundle of its own, and that is what keeps its NUT from being
// counted twice in the grand total.
TEST_F(BomTest, ComponentBillByBundle) {
  const auto set = Set([](pd::POLIMITSRecord&) {});
  const Printed r = Print(set);
  // Stops here if the report did not finish, because the next lines index into its rows.
  ASSERT_EQ(r.response, 1);
  EXPECT_EQ(r.rows[0], "Brookside Supply");
  EXPECT_EQ(r.rows[1], "Component Bill of Materials");
  EXPECT_EQ(r.rows[3],
            "Bundle\tDescription\tItemID\tSupplier\tSupplier Part #\tUnit\tQuantity\tPrice Per "
            "Unit\tExtended Price");
  // KIT1's quantity total is 1 for its price row + 4 + 2.5 + 0 for the nested bundle = 7.50, and
  // its amount is 100.00 + 1.00 + 0.26 = 101.26. The bundles then add up to 101.26 + 0.65 + 0.21 =
  // 102.12. Amounts are rounded per line before they are added.
  const std::vector<std::string> expected = {
      "(KIT1) Kit one",
      "\tPrice from Highest Priority Vendor\tKIT1\t(10) Acme\t\tEA\t1.00\t100.0000\t100.00",
      "\tHex bolt\tBOLT\t(10) Acme\t\tEA\t4.00\t0.2500\t1.00",
      "\tHex nut\tNUT\tNone Selected\t\tEA\t2.50\t0.1050\t0.26",  // 2.5 x 0.105 = 0.2625
      "\tSub kit\tSUB1\t(This is a Bundle Item)\t\t\t0.00\t0.0000\t0.00",
      "\t\t(KIT1) Kit one Total:\t\t\t\t7.50\t\t101.26",
      // KIT2: neither vendor nor default price, so no price row (and nothing counted twice).
      "(KIT2) Kit two",
      "\tHex bolt\tBOLT\t(10) Acme\t\tEA\t2.00\t0.2500\t0.50",
      "\tWasher\tWASH\t(20) Zenith\t\tEA\t3.00\t0.0500\t0.15",
      "\t\t(KIT2) Kit two Total:\t\t\t\t5.00\t\t0.65",
      "(SUB1) Sub kit",
      "\tHex nut\tNUT\tNone Selected\t\tEA\t2.00\t0.1050\t0.21",
      "\t\t(SUB1) Sub kit Total:\t\t\t\t2.00\t\t0.21",
      "\t\t\t\tGrand Total:\t\t\t\t102.12",
  };
  EXPECT_EQ(Body(r), expected);
  // The rows above are the export; these two look at the drawn page, which is produced separately
  // and could lose the total while the export keeps it.
  EXPECT_NE(r.dump.find("\"Grand Total:\""), std::string::npos);
  EXPECT_NE(r.dump.find("\"102.12\""), std::string::npos);
  // The whole page, so a layout change shows as a reviewed difference (PLR_UPDATE_GOLDEN=1).
  EXPECT_TRUE(testlib::MatchesGolden(
      r.dump, testlib::SourceFile("plrin/reports/tests/golden/bill_of_materials.txt")));
}

// The component bill reads its members with the component rows, each with its vendor rows: a
// member that is not on the item file still prints (no description, no unit; no price until it has
// a vendor row of its own) and counts its quantity; every vendor row of a member is weighed (the
// better one added last wins) and a member with several rows still prints once per component.
TEST_F(BomTest, ComponentBillReadsMembersAndTheirVendorRowsWithTheComponents) {
  // GONE gets a component row and no item record, so description and unit have nowhere to come
  // from.
  Component("KIT2", "GONE", 1);
  // Prints the bundles from the given id up to KIT2. Each call adds a new set, so the second print
  // reads the vendor rows added in between and shares no limits with the first.
  auto kits = [&](const char* from) {
    const Printed r = Print(Set([&](pd::POLIMITSRecord& s) {
      s.SelectedPONumbers = 1;
      s.POFrom = from;
      s.POTo = "KIT2";
    }));
    EXPECT_EQ(r.response, 1);
    return Body(r);
  };
  // GONE has no price yet but its quantity counts: 2 + 3 + 1 = 6.00, with the amount still 0.65.
  // With a single bundle selected there is no grand total row.
  EXPECT_EQ(kits("KIT2"), (std::vector<std::string>{
                              "(KIT2) Kit two",
                              "\tHex bolt\tBOLT\t(10) Acme\t\tEA\t2.00\t0.2500\t0.50",
                              "\tWasher\tWASH\t(20) Zenith\t\tEA\t3.00\t0.0500\t0.15",
                              "\t\tGONE\tNone Selected\t\t\t1.00\t0.0000\t0.00",
                              "\t\t(KIT2) Kit two Total:\t\t\t\t6.00\t\t0.65",
                          }));
  Vendor(30, "Crest");
  // Priority 1 beats Acme's 2 although the row is added last, so BOLT falls from 0.25 to 0.20.
  VendorPrice("BOLT", 30, 1, "0.20");
  VendorPrice("GONE", 20, 1, "2.00");
  // With the new rows KIT1 is 100.00 + 0.80 + 0.26 = 101.06 and KIT2 is 0.40 + 0.15 + 2.00 = 2.55,
  // together 103.61. BOLT now has three vendor rows and still prints once under each kit, so
  // joining the vendor rows does not multiply component rows.
  EXPECT_EQ(kits("KIT1"),
            (std::vector<std::string>{
                "(KIT1) Kit one",
                "\tPrice from Highest Priority Vendor\tKIT1\t(10) Acme\t\tEA\t1.00\t100.0000\t100.00",
                "\tHex bolt\tBOLT\t(30) Crest\t\tEA\t4.00\t0.2000\t0.80",
                "\tHex nut\tNUT\tNone Selected\t\tEA\t2.50\t0.1050\t0.26",
                "\tSub kit\tSUB1\t(This is a Bundle Item)\t\t\t0.00\t0.0000\t0.00",
                "\t\t(KIT1) Kit one Total:\t\t\t\t7.50\t\t101.06",
                "(KIT2) Kit two",
                "\tHex bolt\tBOLT\t(30) Crest\t\tEA\t2.00\t0.2000\t0.40",
                "\tWasher\tWASH\t(20) Zenith\t\tEA\t3.00\t0.0500\t0.15",
                "\t\tGONE\t(20) Zenith\t\t\t1.00\t2.0000\t2.00",
                "\t\t(KIT2) Kit two Total:\t\t\t\t6.00\t\t2.55",
                "\t\t\t\tGrand Total:\t\t\t\t103.61",
            }));
}

// One price rule in every scope: a vendor prices its purchase unit (a 1,000-foot reel), the bill
// counts the item's own unit (feet), converted with the vendor's factor as purchase orders do
// (without a usable factor, or in the same unit, the price stays). A line's quantity is rounded to
// 2 places before it is extended, so it foots as printed: 0.33 x 27.5470 = 9.09, not 0.333 x = 9.17.
// The component bill, the item scope and the job scope print the same lines.
TEST_F(BomTest, EveryScopePricesPerStockUnitAndItsLinesFoot) {
  Item("KIT3", "Cable kit", "B", "KITS", "0");
  Item("CABLE", "Cable", "", "PIPE", "0");
  Item("CLIP", "Clip", "", "PIPE", "0");
  Item("TAPE", "Tape", "", "PIPE", "0");
  Item("GLUE", "Glue", "", "PIPE", "27.547");
  // The reel price is divided by the factor: 628.70 / 1000 = 0.6287 per EA. For 150 that is
  // 94.305, which rounds up to 94.31.
  VendorPrice("CABLE", 10, 1, "628.70", "REEL", 1000);
  VendorPrice("CLIP", 10, 1, "12.00", "BOX", 0);  // no factor: as it is
  VendorPrice("TAPE", 10, 1, "2.00", "EA", 25);   // same unit: as it is
  Component("KIT3", "CABLE", 150);
  Component("KIT3", "CLIP", 2);
  Component("KIT3", "TAPE", 1);
  Component("KIT3", "GLUE", 0.333);
  pd::JCHEADERRecord job;
  data::FileManager jobs(pd::JCHEADERSchema(), job);
  job.JobID = "J3";
  job.JobName = "Cable run";
  ASSERT_EQ(jobs.Insert(), data::Status::kOk);
  pd::JCCOSTRecord line;
  data::FileManager lines(pd::JCCOSTSchema(), line);
  line.RecordID = "J3400";
  line.JobID = "J3";
  line.CostCode = "400";
  line.Description = "Cable";
  line.ItemID = "KIT3";
  // One kit is budgeted, so the job scope's quantities equal those of a single KIT3 and the same
  // expected figures serve all three scopes.
  line.BudgetQuantity = Decimal(1);
  ASSERT_EQ(lines.Insert(), data::Status::kOk);

  // Only the quantity, unit price and amount at the end of each row are compared, since the
  // columns before them differ between scopes, for instance in the supplier part. The amounts add
  // up to 94.31 + 24.00 + 2.00 + 9.09 = 129.40.
  const std::vector<std::pair<std::string, std::string>> expected = {{"CABLE", "\t150.00\t0.6287\t94.31"},
                                                                     {"CLIP", "\t2.00\t12.0000\t24.00"},
                                                                     {"TAPE", "\t1.00\t2.0000\t2.00"},
                                                                     {"GLUE", "\t0.33\t27.5470\t9.09"}};
  const std::vector<std::pair<const char*, std::function<void(pd::POLIMITSRecord&)>>> scopes = {
      {"component bill",
       [](pd::POLIMITSRecord& s) {
         s.SelectedPONumbers = 1;
         s.POFrom = "KIT3";
         s.POTo = "KIT3";
       }},
      {"item scope",
       [](pd::POLIMITSRecord& s) {
         s.Sequence = "2";
         s.SelectedPONumbers = 1;
         s.POFrom = "KIT3";
         s.POTo = "KIT3";
       }},
      {"job scope",
       [](pd::POLIMITSRecord& s) {
         s.Sequence = "3";
         s.JobFrom = "J3";
         s.FullyReconciled = 1;
       }},
  };
  // The same four items are priced by three separate scopes; the trace names the one that fails.
  for (const auto& [scope, fill] : scopes) {
    SCOPED_TRACE(scope);
    const Printed r = Print(Set(fill));
    ASSERT_EQ(r.response, 1);
    const std::vector<std::string> body = Body(r);
    for (const auto& [id, figures] : expected) {
      // The placeholder stays when no row carries the id, so the comparison below fails with a
      // readable text instead of an empty one.
      std::string row = "none for " + id;
      for (const std::string& l : body) {
        // The tabs on both sides make the id match a whole column and not part of a description.
        if (l.find("\t" + id + "\t") != std::string::npos) row = l;
      }
      // Compares the tail of the row. A row shorter than the figures is taken from 0, because
      // size() is unsigned and the subtraction would wrap, making substr throw.
      EXPECT_EQ(row.substr(row.size() < figures.size() ? 0 : row.size() - figures.size()), figures) << row;
    }
    // The kit's total: the four lines (the item scope's total is its last row).
    EXPECT_NE(body.back().find("129.40"), std::string::npos) << body.back();
  }
  // The item form's tree prices the same way.
  pd::INM = {};
  // BuildSourceQ works from the global item record, so the id and the bundle type must be set
  // before it is called.
  pd::INM.ItemID = "KIT3";
  pd::INM.AssemblyType = "B";
  BuildSourceQ();
  ASSERT_EQ(SourceQ.Rows.size(), 4u);
  for (const SourceQRow& row : SourceQ.Rows) {
    if (row.SQLevel1Item.str() == "CABLE") {
      EXPECT_EQ(row.SQUnitPrice.ToString(), "0.6287");
      EXPECT_EQ(row.SQExtendedPrice.ToString(), "94.31");
    }
  }
  // The running total beside the tree has to agree with the printed kit total.
  EXPECT_EQ(BundleTotal.ToString(), "129.40");
}

// The category listed is the kit's own: BOLT and NUT are in PIPE, yet their lines go too. The
// header, the price row and the total stay, and the total still reads 7.50 and 101.26, the same as
// when the component lines are printed.
TEST_F(BomTest, ExcludedCategoryHidesComponentLinesButCountsThem) {
  const auto set = Set([](pd::POLIMITSRecord& s) {
    s.SelectedPONumbers = 1;
    s.POFrom = "KIT1";
    s.POTo = "KIT1";
  });
  AddListRow(set, "Categories", "KITS");
  const std::vector<std::string> expected = {
      "(KIT1) Kit one",
      "\tPrice from Highest Priority Vendor\tKIT1\t(10) Acme\t\tEA\t1.00\t100.0000\t100.00",
      "\t\t(KIT1) Kit one Total:\t\t\t\t7.50\t\t101.26",
  };
  EXPECT_EQ(Body(Print(set)), expected);
}

// Prints the same components as the bundle grouping under other headings, so the sums can be
// checked against it: 102.12 by component, and by vendor 101.65 plus the unpriced-by-vendor items.
TEST_F(BomTest, ComponentBillByComponentAndByVendor) {
  struct Case {
    const char* grouping;
    std::vector<std::string> rows;
  };
  // By component, a group gets a total only when it has more than one row: BOLT is 4 + 2 = 6.00,
  // while WASH and KIT1 print none. By vendor, the two uses of BOLT are merged into one line of
  // 6.00, but the NUT rows without a vendor stay apart. These follow the grand total and are not
  // in it: 101.50 + 0.15 = 101.65, and with 0.26 + 0.21 it would be the 102.12 of the other
  // groupings.
  const Case cases[] = {
      {"C",
       {"Item: (BOLT) Hex bolt", "\tComponent of KIT1 Kit one\t\t(10) Acme\t\tEA\t4.00\t0.2500\t1.00",
        "\tComponent of KIT2 Kit two\t\t(10) Acme\t\tEA\t2.00\t0.2500\t0.50",
        "\t\t(BOLT) Hex bolt Total:\t\t\t\t6.00\t\t1.50", "Item: (KIT1) Kit one",
        "\tComponent of KIT1 Kit one\t\t(10) Acme\t\tEA\t1.00\t100.0000\t100.00", "Item: (NUT) Hex nut",
        "\tComponent of KIT1 Kit one\t\tNone Selected\t\tEA\t2.50\t0.1050\t0.26",
        "\tComponent of SUB1 Sub kit\t\tNone Selected\t\tEA\t2.00\t0.1050\t0.21",
        "\t\t(NUT) Hex nut Total:\t\t\t\t4.50\t\t0.47", "Item: (WASH) Washer",
        "\tComponent of KIT2 Kit two\t\t(20) Zenith\t\tEA\t3.00\t0.0500\t0.15",
        "\t\t\t\tGrand Total:\t\t\t\t102.12"}},
      {"I",
       {"Items supplied by Vendor (10) Acme",
        "\tComponent of 2 Separate Bundles\tBOLT\t(10) Acme\t\tEA\t6.00\t0.2500\t1.50",
        "\tComponent of KIT1 Bundle\tKIT1\t(10) Acme\t\tEA\t1.00\t100.0000\t100.00",
        "\t\tVendor (10) Acme Total:\t\t\t\t7.00\t\t101.50", "Items supplied by Vendor (20) Zenith",
        "\tComponent of KIT2 Bundle\tWASH\t(20) Zenith\t\tEA\t3.00\t0.0500\t0.15",
        "\t\tVendor (20) Zenith Total:\t\t\t\t3.00\t\t0.15", "\t\t\t\tGrand Total:\t\t\t\t101.65",
        "Items with No Vendor Purchase Information",
        "\tComponent of KIT1 Bundle\tNUT\tNone Selected\t\tEA\t2.50\t0.1050\t0.26",
        "\tComponent of SUB1 Bundle\tNUT\tNone Selected\t\tEA\t2.00\t0.1050\t0.21"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grouping);
    const auto set = Set([&](pd::POLIMITSRecord& s) { s.SortDetail = c.grouping; });
    EXPECT_EQ(Body(Print(set)), c.rows);
  }
  // By vendor name: Acme before Zenith as by id here; the same lines.
  const auto byName = Set([](pd::POLIMITSRecord& s) { s.SortDetail = "N"; });
  EXPECT_EQ(Body(Print(byName)), cases[1].rows);
}

// Checks which bundles a set selects by their header rows alone, then the text the report prints
// about its own limits. KIT3 is inactive and alone in category OLD, so its presence or absence
// shows which limit was applied.
TEST_F(BomTest, SelectionOpenRangesInactiveAndLimitLines) {
  Item("KIT3", "Old kit", "B", "OLD", "5", false);
  struct Case {
    const char* name;
    std::function<void(pd::POLIMITSRecord&)> fill;
    std::vector<std::string> headers;  // bundle headers printed
  };
  const Case cases[] = {
      {"blank To runs to the end",
       [](pd::POLIMITSRecord& s) {
         s.SelectedPONumbers = 1;
         s.POFrom = "KIT2";
       },
       {"(KIT2) Kit two", "(KIT3) Old kit", "(SUB1) Sub kit"}},
      {"inactive excluded",
       [](pd::POLIMITSRecord& s) { s.Unreconciled = 0; },
       {"(KIT1) Kit one", "(KIT2) Kit two", "(SUB1) Sub kit"}},
      {"category range",
       [](pd::POLIMITSRecord& s) {
         s.SelectedCat = 1;
         s.CatFrom = "OLD";
         s.CatTo = "OLD";
       },
       {"(KIT3) Old kit"}},
      {"list", [](pd::POLIMITSRecord& s) { s.SelectedPONumbers = 2; }, {"(KIT2) Kit two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto set = Set(c.fill);
    // Each set gets this list row, but only the last case asks for the list. The other cases show
    // that a stored list is ignored when the item choice is something else.
    AddListRow(set, "ItemID", "KIT2");
    std::vector<std::string> headers;
    for (const std::string& row : Body(Print(set))) {
      // A bundle header starts with a parenthesis and has no tab; detail and total rows start with
      // a tab, so they drop out.
      if (row.rfind("(", 0) == 0 && row.find('\t') == std::string::npos) headers.push_back(row);
    }
    EXPECT_EQ(headers, c.headers);
  }
  // Limit lines: menu path, title, type, kind, items, category, inactive, user-defined fields.
  const auto set = Set([](pd::POLIMITSRecord& s) {
    s.ReportTitle = "Bill of Materials from Item Entry";
    s.SelectedPONumbers = 1;
    s.POFrom = "KIT1";
    // A blank upper bound means no upper bound in the selection; in the limit lines it prints as
    // empty parentheses.
    s.POTo = "";
    s.SelectedCat = 1;
    s.CatFrom = "KITS";
    s.CatTo = "KITS";
    s.Unreconciled = 0;
  });
  AddListRow(set, "INMasterUD", "RED", 16);
  const Printed r = Print(set);
  const std::vector<std::string> lines = {"Inventory > Maintain Item Price File > Assembly Tab",
                                          "Report Title: Bill of Materials from Item Entry",
                                          "Bill of Materials Report",
                                          "Reporting on \"Bundle\" Items",
                                          "Selected Items From: (KIT1) Kit one",
                                          "           To: ()",
                                          "Selected Category: KITS",
                                          "Inactive Items Excluded",
                                          "Item User Defined:"};
  // The lines are compared as a whole and in order, so adding or moving a limit line in the report
  // needs a change here as well.
  EXPECT_EQ(r.limits, lines);
  // An item list: its ids in the order they were entered, not sorted.
  const auto listed = Set([](pd::POLIMITSRecord& s) { s.SelectedPONumbers = 2; });
  AddListRow(listed, "ItemID", "KIT2");
  AddListRow(listed, "ItemID", "KIT1");
  const std::vector<std::string> all = Print(listed).limits;
  ASSERT_GE(all.size(), 7u);
  // The four lines before the list are skipped, then the heading and the two items are compared.
  // KIT2 was entered first and must stay first, although KIT1 sorts before it.
  EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.begin() + 7),
            (std::vector<std::string>{"Selected Item(s):", "(KIT2) Kit two", "(KIT1) Kit one"}));
}

// The limit row holds RED for field 3 and the item holds red in UD3, so the match must ignore
// case.
TEST_F(BomTest, UserDefinedLimitsSelectBundles) {
  {
    // The record is fetched by its key before it is changed, so that Update writes back the other
    // fields as they were. The block ends before the report runs, so this file manager is gone by
    // then.
    pd::INMASTERRecord item;
    data::FileManager f(pd::INMASTERSchema(), item);
    item.ItemID = "KIT2";
    ASSERT_EQ(f.Fetch("KeyItemID"), data::Status::kOk);
    item.UD3 = "red";
    ASSERT_EQ(f.Update(), data::Status::kOk);
  }
  const auto set = Set([](pd::POLIMITSRecord&) {});
  AddListRow(set, "INMasterUD", "RED", 3);
  const Printed r = Print(set);
  // front() on an empty body would be undefined, so an empty report stops the test here.
  ASSERT_FALSE(Body(r).empty());
  EXPECT_EQ(Body(r).front(), "(KIT2) Kit two");
  // A single total row means that only KIT2 was selected: a second bundle would add its own total
  // and a grand total.
  EXPECT_EQ(std::count_if(r.rows.begin(), r.rows.end(),
                          [](const std::string& s) { return s.find("Total:") != s.npos; }),
            1);
}

// Here a nested bundle is priced as the sum of its parts: SUB1 is 2 x 0.105 = 0.21, in place of
// the zero line the component bill gives it. KIT1's own vendor price of 100.00 plays no part in
// this scope.
TEST_F(BomTest, ItemScopeOfSupplyLevelsIndentsAndTotals) {
  pd::GLOBALREPORTLIMIT = 0x1234;  // a favourite about to be opened: never touched by the report
  struct Case {
    int detail;
    std::vector<std::string> rows;
  };
  // Both levels of detail end at 1.00 + 0.26 + 0.21 = 1.47. The expanded form adds the NUT row
  // below SUB1, but its 0.21 is already in SUB1's line and must not be added again. An item
  // without a vendor leaves the supplier column empty here, where the component bill prints None
  // Selected.
  const Case cases[] = {
      {0,
       {"(KIT1) Kit one", "\tHex bolt\tBOLT\t(10) Acme\tC-BOLT\tEA\t4.00\t0.2500\t1.00",
        "\tHex nut\tNUT\t\t\tEA\t2.50\t0.1050\t0.26", "\tSub kit\tSUB1\t\t\tEA\t1.00\t0.2100\t0.21",
        "\t\t\t\t\t\t\t\t1.47"}},
      {1,
       {"(KIT1) Kit one", "\tHex bolt\tBOLT\t(10) Acme\tC-BOLT\tEA\t4.00\t0.2500\t1.00",
        "\tHex nut\tNUT\t\t\tEA\t2.50\t0.1050\t0.26", "\tSub kit\tSUB1\t\t\tEA\t1.00\t0.2100\t0.21",
        "\tHex nut\tNUT\t\t\tEA\t2.00\t0.1050\t0.21", "\t\t\t\t\t\t\t\t1.47"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const auto set = Set([&](pd::POLIMITSRecord& s) {
      s.Sequence = "2";
      s.SelectedPONumbers = 1;
      s.POFrom = "KIT1";
      s.POTo = "KIT1";
      s.FullyReconciled = static_cast<std::uint8_t>(c.detail);
    });
    const Printed r = Print(set);
    EXPECT_EQ(r.title, "Project Final Assembly Bill of Materials");
    EXPECT_EQ(Body(r), c.rows);
    if (c.detail == 1) {
      // Level 1 at 100, level 2 at 200 from the left of the body, each ending short of the item id.
      const std::regex level1("text 600,[0-9]+ 1640x167 left [^\n]*\"Hex nut\"");
      const std::regex level2("text 700,[0-9]+ 1540x167 left [^\n]*\"Hex nut\"");
      EXPECT_TRUE(std::regex_search(r.dump, level1));
      EXPECT_TRUE(std::regex_search(r.dump, level2));
    }
  }
  EXPECT_EQ(pd::GLOBALREPORTLIMIT, 0x1234);
  // Cleared because it is a global that would otherwise carry over into later tests.
  pd::GLOBALREPORTLIMIT = 0;
  // Three items: three pages, each with its own subtitle.
  const auto three = Set([](pd::POLIMITSRecord& s) {
    s.Sequence = "2";
    s.SelectedPONumbers = 1;
    s.POFrom = "KIT1";
    s.POTo = "NUT";
  });
  const Printed r = Print(three);
  EXPECT_EQ(r.pages, 3);  // KIT1, KIT2 and NUT (not a bundle: its header and a total of 0.00)
  for (const char* subtitle : {"Item (KIT1) Kit one", "Item (KIT2) Kit two", "Item (NUT) Hex nut"}) {
    EXPECT_NE(r.dump.find(subtitle), std::string::npos) << subtitle;
  }
}

// Quantities are multiplied down the tree by the budgeted quantity: two KIT1 need 2 x 4 = 8 BOLT,
// 2 x 2.5 = 5 NUT, and through SUB1 2 x 1 x 2 = 4 more NUT. The quantity shown beside SUB1 is the
// 1 held by a single KIT1.
TEST_F(BomTest, JobScopeOfSupplyDetailAndSummary) {
  Job();
  struct Case {
    int detail;
    std::vector<std::string> rows;
  };
  // In detail KIT1's quantity is 8 + 5 + 4 = 17.00, with SUB1's part included, and the NUT amount
  // 5 x 0.105 = 0.525 rounds to 0.53. The summary drops the component rows and the plain BOLT line
  // and prints one row per bundle, its unit price worked back from the amount: 102.95 / 2 =
  // 51.4750. A missing vendor reads Not Specified in this scope.
  const Case cases[] = {
      {1,
       {"Job (J1) Main St", "     Cost Code: (200) Bolts  Item: (BOLT) Hex bolt",
        "\tHex bolt\tBOLT\t(10) Acme\tC-BOLT\tEA\t10.00\t0.2500\t2.50",
        "     Cost Code: (300) Kits  Item: (KIT1) Kit one",
        "\tHex bolt\tBOLT\t(10) Acme\tC-BOLT\tEA\t8.00\t0.2500\t2.00",
        "\tHex nut\tNUT\tNot Specified\t\tEA\t5.00\t0.1050\t0.53", "      (SUB1) Sub kit  Quantity: 1",
        "\tHex nut\tNUT\tNot Specified\t\tEA\t4.00\t0.1050\t0.42",
        "\t\t(SUB1) Sub kit Total:\t\t\t\t4.00\t\t0.42", "\t\t(KIT1) Kit one Total:\t\t\t\t17.00\t\t102.95",
        "\t\tJob J1 Grand Total:\t\t\t\t27.00\t\t205.45"}},
      {0,
       {"Job (J1) Main St",
        "     Cost Code: (300) Kits  Item: (KIT1) Kit one\t\t\t\t\t\t2.00\t51.4750\t102.95",
        "      (SUB1) Sub kit  Quantity: 1\t\t\t\t\t\t1.00\t0.4200\t0.42",
        "\t\tJob J1 Grand Total:\t\t\t\t0.00\t\t102.95"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const auto set = Set([&](pd::POLIMITSRecord& s) {
      s.Sequence = "3";
      s.JobFrom = "J1";
      s.FullyReconciled = static_cast<std::uint8_t>(c.detail);
    });
    const Printed r = Print(set);
    EXPECT_EQ(r.title, "Bill of Materials for Job (J1) Main St");
    // Seven characters are the tab and the word, so this checks that the budget column is the last
    // one in the heading.
    EXPECT_EQ(r.rows[3].substr(r.rows[3].size() - 7), "\tBudget");
    EXPECT_EQ(Body(r), c.rows);
    // The budget total covers all three cost lines, the one without an item included, and does not
    // depend on the level of detail.
    EXPECT_NE(r.dump.find("\"805.00\""), std::string::npos);   // total budget
    EXPECT_NE(r.dump.find("(100) Labor"), std::string::npos);  // a line without item, all items
    EXPECT_NE(std::find(r.limits.begin(), r.limits.end(), "for Job (J1) Main St"), r.limits.end());
  }
}

// The item form prints its item through a temporary set: type 2, the item alone, landscape; with
// "Bill of Materials from Item Entry 2" the tree the form shows is printed as it stands.
TEST_F(BomTest, ItemFormSetsPrintTheFormsTree) {
  // The form's tree: KIT1 exploded, every bundle contracted.
  pd::INM = {};
  pd::INM.ItemID = "KIT1";
  pd::INM.AssemblyType = "B";
  BuildSourceQ();
  // Contracting the bundles has to happen between the two builds: the display rows are made from
  // the source rows and their expanded flags.
  for (SourceQRow& row : SourceQ.Rows) row.SQExpanded = 0;
  BuildDisplayQ();
  struct Case {
    const char* title;
    std::size_t lines;  // detail rows printed
  };
  // The tree as displayed has three rows, BOLT, NUT and SUB1, since SUB1 is contracted. With the
  // other title the form's tree is not used: the report explodes KIT1 itself and, as the set asks
  // for the expanded form, adds the NUT inside SUB1 for a fourth row.
  for (const Case& c :
       {Case{"Bill of Materials from Item Entry 2", 3}, Case{"Bill of Materials from Item Entry", 4}}) {
    SCOPED_TRACE(c.title);
    const auto set = Set([&](pd::POLIMITSRecord& s) {
      s.ReportTitle = c.title;
      s.Sequence = "2";
      s.SelectedPONumbers = 1;
      s.POFrom = "KIT1";
      s.POTo = "KIT1";
      s.Orientation = "L";
      s.FullyReconciled = 1;  // expanded
      s.Unreconciled = 0;
    });
    const Printed r = Print(set);
    EXPECT_EQ(r.limits.front(), "Inventory > Maintain Item Price File > Assembly Tab");
    const auto body = Body(r);
    EXPECT_EQ(std::count_if(body.begin(), body.end(),
                            [](const std::string& row) { return row.rfind("\t", 0) == 0; }),
              static_cast<long>(c.lines) + 1);  // and the total
  }
}

// NUT is made inactive and the set leaves inactive items out. Its rows and amounts go, so KIT1
// drops by 0.53 + 0.42 = 0.95 from 102.95 to 102.00, but its quantities of 5 and 4 remain in the
// totals, which still read 17.00 and 27.00. The SUB1 header prints although no row is left under
// it.
TEST_F(BomTest, JobScopeAppliesInactiveItemsAsItsLimitLinesSay) {
  Job();
  testlib::ChangeItem("NUT", [](pd::INMASTERRecord& r) { r.Active = 0; });
  const auto set = Set([](pd::POLIMITSRecord& s) {
    s.Sequence = "3";
    s.JobFrom = "J1";
    s.FullyReconciled = 1;
    s.Unreconciled = 0;
  });
  const std::vector<std::string> expected = {"Job (J1) Main St",
                                             "     Cost Code: (200) Bolts  Item: (BOLT) Hex bolt",
                                             "\tHex bolt\tBOLT\t(10) Acme\tC-BOLT\tEA\t10.00\t0.2500\t2.50",
                                             "     Cost Code: (300) Kits  Item: (KIT1) Kit one",
                                             "\tHex bolt\tBOLT\t(10) Acme\tC-BOLT\tEA\t8.00\t0.2500\t2.00",
                                             "      (SUB1) Sub kit  Quantity: 1",
                                             "\t\t(SUB1) Sub kit Total:\t\t\t\t4.00\t\t0.00",
                                             "\t\t(KIT1) Kit one Total:\t\t\t\t17.00\t\t102.00",
                                             "\t\tJob J1 Grand Total:\t\t\t\t27.00\t\t204.50"};
  EXPECT_EQ(Body(Print(set)), expected);
}

// These procedures are looked up by name at run time, so a missing registration would not show
// when the program is built.
TEST_F(BomTest, ProceduresAreRegisteredForTheItemForm) {
  for (const char* name : {"PrintBillOfMaterials", "UpdateBOMLimits", "BrowseBOMLimits", "GetUserReportTitle",
                           "SelectCategories"}) {
    EXPECT_TRUE(FindProcedure(name)) << name;
  }
}

// A set stored under id 0 is given a new id, and the rows that point to it by id have to follow:
// its list rows and its favourites. The three checks at the end cover the set, a list row and a
// favourite in turn.
TEST_F(BomTest, ZeroIdRepairMovesListRowsAndFavourites) {
  pd::POLIMITSRecord set;
  {
    data::FileManager f(pd::POLIMITSSchema(), set);
    set.LimitID = 0;
    set.Report = kBomFamilyKey;
    set.ReportTitle = "Stored without id";
    set.UserID = "ADM";
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
    // Set once more after the insert, so that the stored id is 0 whatever the insert made of it.
    set.LimitID = 0;  // as an older program stored it
    ASSERT_EQ(f.Update(), data::Status::kOk) << data::LastError().Message();
  }
  AddListRow(0, "ItemID", "KIT1");
  ASSERT_EQ(AddFavourite(0, "ADM", "I/N Bill of Materials", "Stored without id"), FavouriteOutcome::kAdded);
  const LimitResult r = RenumberLimitSet(0);
  ASSERT_TRUE(r) << static_cast<int>(r.outcome) << " " << r.message;
  EXPECT_NE(r.id, 0u);
  pd::POLIMITSRecord moved;
  EXPECT_TRUE(ReadLimitSet(r.id, moved));
  // Only the 17 characters of the title are compared, so padding at the end of the field does not
  // matter.
  EXPECT_EQ(moved.ReportTitle.str().substr(0, 17), "Stored without id");
  EXPECT_FALSE(ReadLimitSet(0, moved));
  pd::LIMLISTRecord row;
  data::FileManager rows(pd::LIMLISTSchema(), row);
  ASSERT_EQ(rows.SetFileOrder(), data::Status::kOk);
  // One list row was added, so the first row in file order is the one that must have moved.
  ASSERT_EQ(rows.TryNext(), data::Status::kOk);
  EXPECT_EQ(row.LimitID, r.id);
  // Adding the same set for the same user is refused even under another title, which shows that
  // the favourite now carries the new id.
  EXPECT_EQ(AddFavourite(r.id, "ADM", "I/N Bill of Materials", "x"), FavouriteOutcome::kAlreadyAdded);
}

}  // namespace
}  // namespace plr::in::reports::testing

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;

// Drives the saved-limits browse, the limits form and its pickers by script. A test first queues
// the steps for each window in the order the windows will open, then calls Browse or the procedure
// itself, which runs through them. A script that does not match the order of windows shows up as
// steps left over.
class BomFormTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    pd::GLOBALREPORTLIMIT = 0;
  }
  // Adds a category to the shared drop-down list file, where the field name tells the item
  // categories from other lists.
  void Category(const std::string& name) {
    pd::DROPLISTRecord row;
    data::FileManager f(pd::DROPLISTSchema(), row);
    ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
    row.FieldName = "INM Category";
    row.StringVal = name;
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  // Reads the excluded categories stored for a set, in file order. The type is compared by its
  // beginning and the value is clipped, because both may carry padding. If the file order cannot
  // be set, the result is empty.
  std::vector<std::string> Categories(std::uint32_t set) {
    std::vector<std::string> out;
    pd::LIMLISTRecord row;
    data::FileManager rows(pd::LIMLISTSchema(), row);
    if (rows.SetFileOrder() != data::Status::kOk) return out;
    while (rows.TryNext() == data::Status::kOk) {
      if (row.LimitID == set && row.LimitType.str().rfind("Categories", 0) == 0)
        out.push_back(core::Clip(row.StringValue.str()));
    }
    return out;
  }
  std::int64_t ListRows() { return Count<pd::LIMLISTRecord>(pd::LIMLISTSchema()); }
  // Runs the steps queued so far. Finished then makes sure none were left, since a window that
  // never opened would otherwise pass unnoticed. The request is cleared first so that one left by
  // an earlier call does not change how the browse opens.
  void Browse() {
    pd::GLOBALREQUEST = 0;
    BrowseBOMLimits();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
};

// Goes through the life of a set in three runs of the browse: cancelled, saved, then changed.
// Categories picked in the form are held there and reach the file only with OK, so the files are
// counted after each way of closing.
TEST_F(BomFormTest, NewSetDefaultsJobControlsAndStagedCategories) {
  Category("KITS");
  Category("PIPE");
  auto hidden = [](const char* e) { return [e](ui::Window& w) { EXPECT_TRUE(w.Ctl(e).hidden) << e; }; };
  auto shown = [](const char* e) { return [e](ui::Window& w) { EXPECT_FALSE(w.Ctl(e).hidden) << e; }; };
  // A new set: type 1, by bundle, portrait, job controls hidden; categories added (one twice) and
  // then the form is cancelled: nothing is written.
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateBOMLimits")
      .Do([](ui::Window& w) {
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?POL:Sequence"))), "1");
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?POL:SortDetail"))), "B");
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?POL:Orientation"))), "P");
      })
      .Do(hidden("?POL:JobFrom"))
      .Do(hidden("?POL:PartiallyReconciled"))
      .Press("?Type:3")
      .Do(shown("?POL:JobFrom"))
      .Do(shown("?POL:PartiallyReconciled"))
      .Press("?AddCategory");
  driver_.In("SelectCategories").SelectRow("?Browse:1", 1).Press("?Select").ExpectClose(1);
  driver_.In("UpdateBOMLimits").Press("?AddCategory");
  driver_.In("SelectCategories").SelectRow("?Browse:1", 1).Press("?Select").ExpectClose(1);
  driver_.In("UpdateBOMLimits")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?Categories").list->RowCount(), 1); })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  // Both files are checked, because a category row written early would be left without a set once
  // the form is cancelled.
  EXPECT_EQ(ListRows(), 0);
  EXPECT_EQ(Count<pd::POLIMITSRecord>(pd::POLIMITSSchema()), 0);

  // Again, with OK: the set and its category rows are written together.
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateBOMLimits").Type("?POL:ReportTitle", "Kits").Press("?AddCategory");
  // The second category is picked this time, so the stored list also shows that KITS from the
  // cancelled form was not carried over.
  driver_.In("SelectCategories").SelectRow("?Browse:1", 2).Press("?Select").ExpectClose(1);
  driver_.In("UpdateBOMLimits").Press("?OK").ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  pd::POLIMITSRecord set;
  {
    data::FileManager sets(pd::POLIMITSSchema(), set);
    ASSERT_EQ(sets.SetFileOrder(), data::Status::kOk);
    // Leaves the record on the first set of this family. If there is none, the loop ends at the
    // end of the file and the check on the report key below stops the test.
    while (sets.TryNext() == data::Status::kOk && set.Report.str().rfind(kBomFamilyKey, 0) != 0) {
    }
  }
  ASSERT_EQ(core::Clip(set.Report.str()), kBomFamilyKey);
  EXPECT_EQ(Categories(set.LimitID), (std::vector<std::string>{"PIPE"}));

  // Change: Load Defaults gives the new-set values again; a category deleted goes with OK.
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  // Type 2 is chosen first so that loading the defaults has something to undo. Both the defaults
  // and the deletion ask for confirmation, and each Answer belongs to the press just before it.
  driver_.In("UpdateBOMLimits")
      .Press("?Type:2")
      .Press("?LoadDefaults")
      .Answer("&Yes")
      .Do([](ui::Window& w) { EXPECT_EQ(core::ValueToString(w.Value(w.Id("?POL:Sequence"))), "1"); })
      .SelectRow("?Categories", 1)
      .Press("?DeleteCategory")
      .Answer("&Yes")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  EXPECT_TRUE(Categories(set.LimitID).empty());
  ASSERT_TRUE(ReadLimitSet(set.LimitID, set));
  EXPECT_EQ(set.Sequence.str(), "1");
  EXPECT_EQ(set.SortDetail.str(), "B");
  EXPECT_EQ(set.Orientation.str(), "P");
}

// The item choice shows what it uses: "All" neither the range (entries, prompts, lookup buttons,
// descriptions) nor Edit List, "Range" the range, "List" Edit List alone. A double click on the
// divider of the exclusion list's header fits its column to the widest category.
TEST_F(BomFormTest, ItemChoiceShowsWhatItUsesAndTheExclusionListFitsItsColumn) {
  ui::EstimatingTextMeasurer estimate;
  // The measurer is global and points to a local object, so it has to be reset before the test
  // returns. The estimate gives text widths that do not depend on the fonts of the machine.
  ui::SetTextMeasurer(&estimate);
  Category("ELECTRICALFITTINGSANDCONDUIT");
  const std::vector<const char*> range = {"?POL:POFrom",      "?Prompt:POL:POFrom", "?Lookup:POL:POFrom",
                                          "?Name:POL:POFrom", "?POL:POTo",          "?Prompt:POL:POTo",
                                          "?Lookup:POL:POTo", "?Name:POL:POTo"};
  // Makes a step that expects the range controls to be shown or hidden together and checks Edit
  // List on its own. The values are captured by copy, as the step runs later, from Browse. The
  // user-defined button must stay visible whatever the choice.
  auto shows = [range](bool rangeShown, bool listShown) {
    return [=](ui::Window& w) {
      for (const char* e : range) EXPECT_EQ(w.IsVisible(w.Id(e)), rangeShown) << e;
      EXPECT_EQ(w.IsVisible(w.Id("?EditList:Items")), listShown);
      EXPECT_TRUE(w.IsVisible(w.Id("?UserDefined:Items")));
    };
  };
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateBOMLimits")
      .Do(shows(false, false), "all")
      .Press("?Items:1")
      .Do(shows(true, false), "range")
      .Press("?Items:2")
      .Do(shows(false, true), "list")
      .Press("?Items:0")
      .Do(shows(false, false), "all again")
      .Press("?AddCategory");
  driver_.In("SelectCategories").SelectRow("?Browse:1", 1).Press("?Select").ExpectClose(1);
  driver_.In("UpdateBOMLimits")
      .DividerDoubleClick("?Categories", 1)
      .Do([](ui::Window& w) {
        // 28 characters of 4 units and the column's indent, no longer the 120 it opened with.
        const int width = w.Ctl("?Categories").format.columns[0].width;
        // For 28 characters this is at least 28 x 4 + 2 = 114, which leaves little room below the
        // 120 it started with; a longer category name would break the upper check.
        EXPECT_GE(width, 28 * 4 + 2);
        EXPECT_LT(width, 120);
      })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  ui::SetTextMeasurer(nullptr);
}

// The report title prompt takes 60 characters; closed without a change it keeps the title given.
TEST_F(BomFormTest, ReportTitlePromptTakesSixtyCharacters) {
  // The title lives in a variable that the prompt both reads and writes, so it is set before the
  // window opens and read again after it closes.
  BomReportTitle() = "Component Bill of Materials";
  driver_.In("GetUserReportTitle").Press("?OK").ExpectClose(1);
  GetUserReportTitle();
  EXPECT_EQ(BomReportTitle(), "Component Bill of Materials");
  // Seventy characters are typed and the first 60 are kept.
  driver_.In("GetUserReportTitle").Type("?ReportTitle", std::string(70, 'T')).Press("?OK").ExpectClose(1);
  GetUserReportTitle();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(core::Clip(BomReportTitle()), std::string(60, 'T'));
}

// The title prompt and the category picker keep no window position: with positions preserved they
// still open at STARTX/STARTY, and where the user moved them is not written.
TEST_F(BomFormTest, TitlePromptAndCategoryPickerKeepNoPosition) {
  Category("PIPE");
  // The stored positions are read before the windows run, because the settings may already hold
  // some. The unlikely default stands for a missing entry, so a position written for the first
  // time would be noticed too.
  std::vector<long> kept;
  for (const char* name : {"GetUserReportTitle", "SelectCategories"})
    kept.push_back(LibraryIni().FetchLong(name, "XPos", -12345));
  pd::STARTX = 7;
  pd::STARTY = 9;
  pd::PRESERVEWINDOWLOCATIONS = 1;
  auto atStart = [](ui::Window& w) {
    EXPECT_EQ(w.at.x, 7);
    EXPECT_EQ(w.at.y, 9);
    // Stands in for the user moving the window, so that there is a changed position which could be
    // saved on closing.
    w.at.x = 40;
  };
  driver_.In("GetUserReportTitle").Do(atStart).Press("?OK").ExpectClose(1);
  GetUserReportTitle();
  pd::GLOBALREQUEST = 4;
  driver_.In("SelectCategories").Do(atStart).Press("?Close").ExpectClose(2);
  SelectCategories();
  // Switched off before the checks, so that the setting does not reach other tests.
  pd::PRESERVEWINDOWLOCATIONS = 0;
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The names are read in the same order as above, so the index pairs each with its earlier value.
  std::size_t i = 0;
  for (const char* name : {"GetUserReportTitle", "SelectCategories"})
    EXPECT_EQ(LibraryIni().FetchLong(name, "XPos", -12345), kept[i++]) << name;
}

// A locked set that belongs to someone else can be printed but not saved. The report title typed
// for the print must stay in memory, and the stored set must remain as it was.
TEST_F(BomFormTest, LockedSetOfAnotherUserPrintsWithoutWriting) {
  AddUser("BOB");
  const std::uint32_t id = AddSet(
      "Bob's kits",
      [](pd::POLIMITSRecord& s) {
        s.Report = kBomFamilyKey;
        s.Sequence = "1";
        s.SortDetail = "B";
      },
      "BOB", 1);
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateBOMLimits")
      .Do([](ui::Window& w) {
        // The body is disabled but for the choice between bundles and assemblies.
        for (const char* e : {"?AddCategory", "?POL:ReportTitle", "?POL:Sequence", "?Type:2",
                              "?POL:SortDetail", "?POL:SelectedPONumbers", "?POL:Locked", "?LoadDefaults"}) {
          EXPECT_FALSE(w.IsEnabled(w.Id(e))) << e;
        }
        for (const char* e : {"?Kind:1", "?SavePrint", "?OK", "?Cancel", "?Help"})
          EXPECT_TRUE(w.IsEnabled(w.Id(e))) << e;
      })
      .Press("?Kind:1")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?Type:2").text, "Item Scope of Supply (shows associated assemblies)");
      })
      .Press("?SavePrint");
  // Printing takes the windows in this order: the progress window, the title prompt, the message
  // that there is nothing to print, and then the form again.
  driver_.In("ReportProgress").Timer();
  driver_.In("GetUserReportTitle").Type("?ReportTitle", "Kits for Bob").Press("?OK").ExpectClose(1);
  driver_.Answer(1);  // nothing to print: no bundles in this company
  // OK closes the form with 2, the same result as Cancel, because nothing was saved.
  driver_.In("UpdateBOMLimits").Press("?OK").ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  pd::POLIMITSRecord set;
  ASSERT_TRUE(ReadLimitSet(id, set));
  // An empty modify date shows that the set was not written; the typed title is found in the
  // variable only.
  EXPECT_EQ(set.ModifyDate, core::Date{});
  EXPECT_EQ(BomReportTitle(), "Kits for Bob");
}

}  // namespace
}  // namespace plr::in::reports::testing
