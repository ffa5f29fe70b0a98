// The demo company's saved report limits: one set per report family, owned by ADM, so that every
// report prints from the company at once (from its browse, or from the host with the set chosen).
#include <string>

#include "platform/core/datetime.h"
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

void StockForm(POLIMITSRecord& set) { set.SortDetail = "I"; }
void SerialForm(POLIMITSRecord& set) { set.SortDetail = "T"; }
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

}  // namespace plr::demo::detail
