// Item reorder ("IN Reorder"): every selected item with a reorder point whose quantity on hand plus
// on order lies below it, with the quantity needed to reach the point. The committed quantity
// lowers only the available column.
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/data/view.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/stock_reports.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

}  // namespace

// Walks the item file in item id order, keeps the items that are short of their reorder point, and
// puts them out as report lines and export rows. ComputeReorder does the selecting and the
// arithmetic and returns finished lines; Body takes the limits from the stored settings record,
// then sets the report's fields and writes one export row per line. Since the whole list is
// computed before the first line prints, the file is no longer being read while the report is
// built. ExportHeading and LimitLines supply the text around the rows.
std::vector<ReorderLine> ComputeReorder(const StockStatusLimits& limits, const std::function<void()>& tick) {
  std::vector<ReorderLine> out;
  pd::INMASTERRecord item;
  data::FileManager master(pd::INMASTERSchema(), item, "INMaster");
  data::View view(master);
  view.Fields({"INM:ItemID", "INM:Description", "INM:Unit", "INM:Category", "INM:Active", "INM:OnHand",
               "INM:OnOrder", "INM:Committed", "INM:ReOrderLevel"});
  view.Order("KeyItemID");
  OpenInRange(view, limits.items, "INM:ItemID");
  while (view.TryNext() == Status::kOk) {
    // Called before the filters, so progress counts rows read and not lines kept; Body announces
    // its work as rows of the item file.
    if (tick) tick();
    const Decimal point = item.ReOrderLevel.value();
    if (point.IsZero()) continue;
    if (!limits.includeInactive && item.Active == 0) continue;
    if (!limits.categories.Contains(core::Clip(item.Category.str()))) continue;
    ReorderLine l;
    l.onHand = item.OnHand.value();
    l.onOrder = item.OnOrder.value();
    l.total = l.onHand + l.onOrder;
    l.needed = point - l.total;
    // With a point of 10, 3 on hand and 4 on order, the total is 7 and 3 are needed. A total of
    // exactly 10 needs 0, and the item is left out.
    if (!(l.needed > Decimal(0))) continue;
    // On-order stock is not counted here, and the result can be negative: 3 on hand with 5
    // committed gives -2.
    l.available = l.onHand - item.Committed.value();
    l.reorderPoint = point;
    l.item = core::Clip(item.ItemID.str());
    l.description = core::Clip(item.Description.str());
    l.unit = core::Clip(item.Unit.str());
    out.push_back(std::move(l));
  }
  return out;
}

void ReorderReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord&) {
  ExportTitleRows(ctx, Title());
  ctx.Export({"", "", "Unit of", "Quantity", "Quantity", "Quantity", "Total", "Minimum", "Quantity"});
  ctx.Export({"Item ID", "Description", "Measure", "On Hand", "On Order", "Available", "Quantity",
              "Reorder Point", "Needed"});
}

void ReorderReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  // Tested here, so RangeLine can be told true outright; without a selected range no item line is
  // added.
  if (set.SelectedPONumbers == 1)
    ctx.AddLimitLine(RangeLine("Items", true, set.POFrom.str(), set.POTo.str()));
  if (std::string c = CategoryLine(set); !c.empty()) ctx.AddLimitLine(std::move(c));
  if (set.Unreconciled == 0) ctx.AddLimitLine("Inactive Items Excluded");
}

void ReorderReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExpectRowsOf(ctx, {&pd::INMASTERSchema()});
  const std::vector<ReorderLine> lines =
      ComputeReorder(StockStatusLimits::Of(set), [&] { ctx.progress().Advance(); });
  report::Report& r = ctx.report();
  // Used for the quantities; the reorder point is exported with a picture of its own.
  const auto num4 = [](const Decimal& d) { return ExportNum(d, "@n-19.4"); };
  for (const ReorderLine& l : lines) {
    r.SetValue("INM:ItemID", l.item);
    r.SetValue("INM:Description", l.description);
    r.SetValue("INM:Unit", l.unit);
    r.SetValue("INM:OnHand", l.onHand);
    r.SetValue("INM:OnOrder", l.onOrder);
    r.SetValue("QUANTITYAVAILABLE", l.available);
    r.SetValue("TOTALQUANTITY", l.total);
    r.SetValue("INM:ReOrderLevel", l.reorderPoint);
    r.SetValue("QUANTITYNEEDED", l.needed);
    r.Print("Detail");
    ctx.Export({l.item, l.description, l.unit, num4(l.onHand), num4(l.onOrder), num4(l.available),
                num4(l.total), ExportNum(l.reorderPoint, "@n-19.2"), num4(l.needed)});
  }
}

int PrintReorder(bool previewing) {
  return PrintLimitReport<ReorderReport>(previewing);
}

// Drops the result that PrintReorder returns to its caller.
void PrintINReorder() {
  PrintLimitReport<ReorderReport>();
}
PLRIN_PROCEDURE(PrintINReorder);

}  // namespace plr::in::reports
