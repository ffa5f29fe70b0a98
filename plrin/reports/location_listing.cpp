// PrintINLocList: the stock locations of a range, three to a line, or each with its areas.
#include <algorithm>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/view.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/band_flow.h"
#include "plrin/reports/listing_common.h"
#include "plrin/reports/listings.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;
using namespace listing;

// The columns must match what Body exports: two for plain locations, four with areas, where an
// area's row leaves the first two blank. SelectedPONumbers is the switch for areas in this report.
void LocationListingReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExportTitleRows(ctx, Title());
  if (set.SelectedPONumbers == 1) {
    ctx.ExportLine("Location\t\tAreas");
    ctx.ExportLine("ID\tDescription\tID\tDescription");
  } else {
    ctx.ExportLine("ID\tDescription");
  }
}

void LocationListingReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  if (set.SelectedCostCodes == 1) {
    ctx.AddLimitLine("Selected Locations: " + Clip(set.CostCodeFrom.str()) + " TO " +
                     Clip(set.CostCodeTo.str()));
  }
  if (set.SelectedPONumbers == 1) ctx.AddLimitLine("Areas Included");
}

// Collects every row before printing, because locations and areas come from two files and have to
// be merged in order. The row count is then also known for the progress display.
void LocationListingReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  struct Row {
    std::string location, description, area, areaDescription;
  };
  const bool areas = set.SelectedPONumbers == 1;
  const bool ranged = set.SelectedCostCodes == 1;
  // With the range off both ends are blank and so open; values still stored in the set do not
  // filter.
  const std::string from = ranged ? Clip(set.CostCodeFrom.str()) : "";
  const std::string to = ranged ? Clip(set.CostCodeTo.str()) : "";
  std::vector<Row> rows;
  {
    pd::INLOCRecord loc;
    data::FileManager locations(pd::INLOCSchema(), loc, "INLoc");
    data::View view(locations);
    view.Order("KeyLocationID");
    if (view.Open() == data::Status::kOk) {
      while (view.TryNext() == data::Status::kOk) {
        const std::string id = Clip(loc.LocationID.str());
        // Ids compare as text: from "B" with a blank To skips "A1" and keeps "B1" and "Z9", while
        // "10" sorts before "9".
        if (!InOpenRange(id, from, to)) continue;
        rows.push_back({id, Clip(loc.Description.str()).substr(0, 30), "", ""});
      }
    }
  }
  if (areas) {
    pd::INBINRecord bin;
    data::FileManager bins(pd::INBINSchema(), bin, "INBin");
    data::View view(bins);
    view.Order("KeyLocationID");
    std::vector<Row> withAreas;
    if (view.Open() == data::Status::kOk) {
      std::map<std::string, std::string> described;
      for (const Row& r : rows) described.emplace(r.location, r.description);
      while (view.TryNext() == data::Status::kOk) {
        auto it = described.find(Clip(bin.LocationID.str()));
        // Only the locations gathered above are described, so an area whose location is out of
        // range or not on file is dropped.
        if (it == described.end()) continue;
        withAreas.push_back({it->first, it->second, Clip(bin.BinID.str()), Clip(bin.Description.str())});
      }
    }
    // The areas are added to the plain location rows, not put in their place, so a location
    // without areas still prints.
    rows.insert(rows.end(), withAreas.begin(), withAreas.end());
  }
  // A location's own row has a blank area, which sorts before any other, so it leads its areas.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.location != b.location ? a.location < b.location : a.area < b.area;
  });
  report::Report& r = ctx.report();
  // The report has a set of column heads for each layout, and just one set may show.
  for (int i = 1; i <= 6; ++i) r.Control("?LocHead" + std::to_string(i)).hidden = areas;
  for (int i = 0; i <= 9; ++i) r.Control("?AreaHead" + std::to_string(i)).hidden = !areas;
  ExpectWork(ctx, static_cast<std::int64_t>(rows.size()));
  BandFlow flow(r);
  std::string previous;
  bool first = true;
  int count = 0;
  for (const Row& row : rows) {
    ctx.progress().Advance();
    r.SetValue("SQ:ItemID", row.location);
    r.SetValue("SQ:Description", row.description);
    r.SetValue("SQ:AreaID", row.area);
    r.SetValue("SQ:AreaDescription", row.areaDescription);
    if (!areas) {
      flow.Print("LocationCell");
      ctx.Export({row.location, row.description});
      continue;
    }
    // A new location restarts the count of areas, and a separator goes between locations but not
    // before the first.
    if (first || row.location != previous) {
      count = 0;
      if (!first) {
        flow.Print("Separator");
        ctx.ExportLine("");
      }
      flow.Print("Location");
      ctx.Export({row.location, row.description});
    }
    first = false;
    previous = row.location;
    if (!row.area.empty()) {
      // Three areas fill a line, so the indent comes before the fourth and the seventh (count 3
      // and 6). Testing before printing means a location with exactly three areas gets no empty
      // line after them.
      if (count > 0 && count % 3 == 0) flow.Print("Indent");
      flow.Print("Area");
      ctx.Export({"", "", row.area, row.areaDescription});
      ++count;
    }
  }
  flow.Flush();
}

void PrintINLocList() {
  PrintLimitReport<LocationListingReport>();
}
PLRIN_PROCEDURE(PrintINLocList);

}  // namespace plr::in::reports
