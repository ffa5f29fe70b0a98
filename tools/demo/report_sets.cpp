// The demo company's saved report limits: one set per report family, owned by ADM, so that every
// report prints from the company at once (from its browse, or from the host with the set chosen);
// and a design of the user-designed item list.
#include <string>

#include "platform/core/datetime.h"
#include "platform/report/runtime/design_file.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/movement_reports.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/access.h"
#include "tools/demo/builder.h"

namespace plr::demo::detail {

using namespace plr::plrdata;  // NOLINT(google-build-using-namespace): record buffers and Access
namespace rp = plr::in::reports;

namespace {

// A family's set: what its form gives a new set (the family's defaults and the form's own), titled.
struct DemoSet {
  const rp::ReportFamily& (*family)();
  const char* title;
  // What the family's limits form adds to a new set beyond the family's defaults (none: nothing).
  void (*form)(POLIMITSRecord&);
};

void StockForm(POLIMITSRecord& set) {
  set.SortDetail = "I";
}
void SerialForm(POLIMITSRecord& set) {
  set.SortDetail = "T";
}
void RankingForm(POLIMITSRecord& set) {
  set.Sequence = "A";
  set.FullyReconciled = 1;
}

const DemoSet kSets[] = {
    {rp::LocationListingFamily, "Locations and areas", nullptr},
    {rp::MasterListingFamily, "Item master listing - all items", nullptr},
    {rp::SalesListFamily, "Price list by sales level", nullptr},
    {rp::PriceListFamily, "Complete item price list", nullptr},
    {rp::PurchaseListFamily, "Vendor purchase information", nullptr},
    {rp::BomFamily, "Kits and assemblies", nullptr},
    {rp::StockStatusFamily, "Stock status - all items", StockForm},
    {rp::ReorderFamily, "Items to reorder", nullptr},
    {rp::SerialFamily, "Serialized tools", SerialForm},
    {rp::RankingFamily, "Item ranking", RankingForm},
    {rp::CountFamily, "Year-end count worksheet", StockForm},
    {rp::ValuationFamily, "Inventory value - all items", nullptr},
    {rp::HistoryFamily, "History of every item", nullptr},
    {rp::ProfitFamily, "Profitability - all sales", nullptr},
    {rp::TicketListFamily, "Posted pick tickets", nullptr},
};

}  // namespace

void Builder::WriteReportSets() {
  std::uint32_t id = 100;  // after the suite's own rows (the price level names)
  for (const DemoSet& s : kSets) {
    const rp::ReportFamily& family = s.family();
    POL = POLIMITSRecord{};
    POL.LimitID = ++id;
    POL.UserID = "ADM";
    POL.Report = family.key;
    POL.ReportTitle = s.title;
    POL.ModifyDate = core::MakeDate(12, 1, 2026);
    POL.Orientation = "P";
    if (family.defaults) family.defaults(POL);
    if (s.form != nullptr) s.form(POL);
    writer_.Insert(Access.POLIMITS);
  }
}

namespace {

namespace rt = plr::report::runtime;

rt::DesignObject Object(rt::ObjectKind kind, int x, int width, const std::string& text,
                        const std::string& picture = {}, report::Align align = report::Align::kLeft) {
  rt::DesignObject o;
  o.kind = kind;
  o.at = {x, 0, width, 180};
  o.text = text;
  o.picture = picture;
  o.align = align;
  return o;
}

}  // namespace

void WriteItemListDesign(const std::filesystem::path& file, const std::filesystem::path& database) {
  using K = rt::ObjectKind;
  const auto right = report::Align::kRight;
  rt::Design d;
  d.reportType = "PrintItemListFM";
  d.name = "Items with vendor prices";
  d.order = "+INM:Category,+INM:ItemID";
  d.groups.push_back({"Category", "INM:Category"});
  // Columns across the 7.5 inches between the margins; ids of 22 characters fit their column.
  rt::DesignObject title = Object(K::kText, 0, 7500, "Items with Vendor Prices");
  title.font.size = 12;
  title.font.style = report::kFontBold;
  rt::DesignObject company = Object(K::kField, 0, 7500, "CompanyName", "@s50");
  title.at.y = 200;
  title.at.height = 240;
  std::vector<rt::DesignObject> headings = {Object(K::kText, 0, 1800, "Item ID"),
                                            Object(K::kText, 1850, 2550, "Description"),
                                            Object(K::kText, 4450, 850, "On Hand", {}, right),
                                            Object(K::kText, 5350, 500, "Unit"),
                                            Object(K::kText, 5900, 600, "Vendor", {}, right),
                                            Object(K::kText, 6550, 950, "Vendor Price", {}, right)};
  for (auto& h : headings) {
    h.at.y = 560;
    h.font.style = report::kFontBold;
  }
  std::vector<rt::DesignObject> header = {company, title};
  header.insert(header.end(), headings.begin(), headings.end());
  rt::DesignObject category = Object(K::kField, 0, 4000, "INM:Category", "@s30");
  category.font.style = report::kFontBold;
  d.bands = {
      {rt::BandType::kPageHeader, -1, 800, false, header},
      {rt::BandType::kGroupHeader, 0, 260, false, {category}},
      {rt::BandType::kDetail,
       -1,
       200,
       false,
       {Object(K::kField, 0, 1800, "INM:ItemID", "@s25"),
        Object(K::kField, 1850, 2550, "INM:Description", "@s60"),
        Object(K::kField, 4450, 850, "INM:OnHand", "@n-12.2", right),
        Object(K::kField, 5350, 500, "INM:Unit", "@s8"),
        Object(K::kField, 5900, 600, "INV:VendorID", "@n_7b", right),
        Object(K::kField, 6550, 950, "INV:Price", "@n-12.4b", right)}},
  };
  std::filesystem::create_directories(file.parent_path());
  std::error_code ec;
  std::filesystem::remove(file, ec);
  rt::SaveDesignFile(file, d, database);
}

}  // namespace plr::demo::detail
