// PrintINMasterListing: one entry per selected item in one of three formats, optionally with its
// photograph and its supplier lines.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/view.h"
#include "plrin/domain/items/photo.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/listing_common.h"
#include "plrin/reports/listings.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;
using core::Decimal;
using namespace listing;

namespace {

// Prints the inventory items a limit set selects, in a full, short or supplier pricing format
// chosen by SelectedEquipment. Body first gathers cost layers, supplier rows and vendor names into
// maps, then makes one pass over the items, applies the limits, joins the maps by trimmed item id
// and sends each entry to the page and, when rows are kept, to the export. VendorLimitOf serves
// both the printed limit line and the filter in Body, so the two follow one rule. UsesVendors
// decides whether supplier rows are read at all.
bool UsesVendors(const pd::POLIMITSRecord& set) {
  return set.SelectedEquipment == 2 || set.PartiallyReconciled == 1;
}

// The vendor ids a range or list allows, and the limit line that says so ("" none).
struct VendorLimit {
  bool limited = false;
  std::set<std::uint32_t> ids;
  std::string line;
};

VendorLimit VendorLimitOf(const pd::POLIMITSRecord& set) {
  VendorLimit v;
  // A vendor choice left in a set that does not use vendors neither filters nor prints.
  if (!UsesVendors(set) || set.SelectedVendors == 0) return v;
  // Set before anything is read: a range or list that yields no vendor leaves ids empty, and Body
  // then drops every item instead of listing them all.
  v.limited = true;
  if (set.SelectedVendors == 1) {
    v.line = set.VendorFrom == set.VendorTo
                 ? "Vendor: " + std::to_string(set.VendorFrom)
                 : "Vendors from " + std::to_string(set.VendorFrom) + " to " + std::to_string(set.VendorTo);
    pd::APVENDORRecord vendor;
    data::FileManager vendors(pd::APVENDORSchema(), vendor);
    data::View view(vendors);
    // The range is turned into the ids on file, so Body can test a range and a list by the same
    // set lookup. A supplier row whose vendor is not on file fails the range even when its number
    // lies inside it.
    view.Fields({"APV:VendorID"}).RangeBetween("APV:VendorID", set.VendorFrom, set.VendorTo);
    if (view.Open() == data::Status::kOk) {
      while (view.TryNext() == data::Status::kOk) v.ids.insert(vendor.VendorID);
    }
    return v;
  }
  std::vector<std::uint32_t> listed;
  // The vector keeps the row order and any repeats for the limit line; the set serves the lookups
  // in Body.
  for (const pd::LIMLISTRecord& row : ReadListRows(set.LimitID, "VendorID")) {
    listed.push_back(row.NumericValue);
    v.ids.insert(row.NumericValue);
  }
  if (listed.size() == 1) {
    v.line = "Vendor " + std::to_string(listed.front());
  } else if (!listed.empty()) {
    std::string line = "Vendors:";
    for (const std::uint32_t id : listed) line += " " + std::to_string(id);
    // A line that reached 100 characters ends just before its first blank among characters 90 to
    // 100, followed by "..."; without a blank there it stays as built.
    if (line.size() >= 100) {
      // Index 89 is the 90th character. Since npos is far above 99, the one test below covers both
      // a missing blank and one too far on. A blank at index 93 leaves 93 characters and the three
      // dots, 96 in all.
      const std::size_t cut = line.find(' ', 89);  // npos when there is none
      if (cut <= 99) line = line.substr(0, cut) + "...";
    }
    v.line = line;
  }
  return v;
}

// Holds its own copies of the texts, because the reading loop goes through one record buffer that
// the next row overwrites.
struct VendorRow {
  std::uint32_t recordId = 0, vendor = 0;
  int priority = 0;
  std::string catalog, unit;
  Decimal price;
};

}  // namespace

// Gives the typed number times 1000: "2.5" becomes 2500, "12" is held to 9000, and an empty text
// or a zero gives 1000. A text that does not parse or is negative gives nullopt, so a caller can
// tell bad input from the default. The cap is applied before the cast to int, which keeps the
// narrowing in range.
std::optional<int> PhotographHeight(const pd::POLIMITSRecord& set) {
  const std::string text = Clip(set.EQFrom.str());
  if (text.empty()) return 1000;
  const auto d = Decimal::Parse(text);
  if (!d || d->IsNegative()) return std::nullopt;
  const long long h = (*d * Decimal(1000)).Round(0).ToInt64();
  return h == 0 ? 1000 : static_cast<int>(std::min<long long>(h, 9000));
}

void MasterListingReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExportTitleRows(ctx, Title());
  // The columns must keep the number and order of the cells Body exports for the same format: six
  // here, ten in the full format.
  if (set.SelectedEquipment == 2) {
    ctx.ExportLine("Item ID\tDescription\tQty On Hand\tVendor Name\tVendor Catalog #\tVendor Price");
  } else {
    // Two lines stacked as one heading: the leading tabs skip two columns, so "Unit of" stands
    // over "Measure" and "Minimum" over "Reorder Point".
    ctx.ExportLine("\t\tUnit of\t\tQuantity\tQuantity\tQuantity\tMinimum");
    ctx.ExportLine(
        "Item ID\tDescription\tMeasure\tGL Account\tOn Hand\tOn Order\tAvailable\tReorder Point\tLatest "
        "Cost\tAverage "
        "Cost");
  }
}

void MasterListingReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  if (set.SelectedPONumbers == 1) ctx.AddLimitLine(ItemsLine(set));
  if (set.SelectedCat == 1) ctx.AddLimitLine(CategoryLine(set));
  if (set.SelectedEquipment == 2) ctx.AddLimitLine("Supplier Pricing Format");
  if (set.Unreconciled == 0) ctx.AddLimitLine("Inactive Items Excluded");
  if (set.PartiallyReconciled == 1) ctx.AddLimitLine("Supplier Information Included");
  if (set.FullyReconciled == 1) ctx.AddLimitLine("Items with No Quantity-on-Hand Excluded");
  // The line is empty without a vendor limit. With a range this call reads the vendor file itself,
  // apart from the call in Body.
  if (const VendorLimit v = VendorLimitOf(set); !v.line.empty()) ctx.AddLimitLine(v.line);
}

void MasterListingReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  report::Report& r = ctx.report();
  const int format = set.SelectedEquipment;
  const bool vendorsUsed = UsesVendors(set);
  const VendorLimit limit = VendorLimitOf(set);
  const bool photos = Clip(set.SortDetail.str()) == "1";
  const bool preferredOnly = Clip(set.Sequence.str()) == "1";  // only the vendors of the best priority
  // An unusable height text falls back to the default instead of stopping the report.
  const int photoHeight = PhotographHeight(set).value_or(1000);
  // H1 to H13 show only in the full format and V1 to V4 only in the supplier pricing format; the
  // short format hides both sets.
  for (int i = 1; i <= 13; ++i) r.Control("?H" + std::to_string(i)).hidden = format != 0;
  for (int i = 1; i <= 4; ++i) r.Control("?V" + std::to_string(i)).hidden = format != 2;

  // Open quantity and value of each item's cost layers; vendors of each item; vendor names.
  std::unordered_map<std::string, std::pair<double, double>> layers;
  {
    pd::INPURCHRecord layer;
    data::FileManager purchases(pd::INPURCHSchema(), layer);
    data::View view(purchases);
    view.Fields({"INPU:ItemID", "INPU:Quantity", "INPU:QuantityUsed", "INPU:UnitCost"});
    if (view.Open() == data::Status::kOk) {
      while (view.TryNext() == data::Status::kOk) {
        // Only the unused part of a layer counts: 10 bought with 4 used at 2.50 adds 6 to the
        // quantity and 15.00 to the value. A second layer with 4 open at 5.00 brings the sums to
        // 10 and 35.00.
        const double open = (layer.Quantity.value() - layer.QuantityUsed.value()).ToDouble();
        // A new item starts with both sums at zero. The key is trimmed just as the item id is in
        // the main loop; a different form would leave the item without an average.
        auto& [qty, value] = layers[Clip(layer.ItemID.str())];
        qty += open;
        value += open * layer.UnitCost;
      }
    }
  }
  std::unordered_map<std::string, std::vector<VendorRow>> vendorRows;
  std::unordered_map<std::uint32_t, std::string> names;
  if (vendorsUsed) {
    pd::INVENDORRecord v;
    data::FileManager rows(pd::INVENDORSchema(), v);
    data::View view(rows);
    view.Fields({"INV:ItemID", "INV:RecordID", "INV:VendorID", "INV:Priority", "INV:Catalog",
                 "INV:PurchaseUnit", "INV:Price"});
    if (view.Open() == data::Status::kOk) {
      while (view.TryNext() == data::Status::kOk) {
        vendorRows[Clip(v.ItemID.str())].push_back({v.RecordID, v.VendorID, v.Priority, Clip(v.Catalog.str()),
                                                    Clip(v.PurchaseUnit.str()), v.Price.value()});
      }
    }
    // Each item's vendors in the order the entry lists them: by priority, then as they were added.
    for (auto& [id, list] : vendorRows) {
      // The record id settles equal priorities, so the order does not depend on how the rows were
      // read. The front element then has the lowest priority number, which the supplier pricing
      // format and preferredOnly both rely on.
      std::sort(list.begin(), list.end(), [](const VendorRow& a, const VendorRow& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.recordId < b.recordId;
      });
    }
    names = VendorNames();
  }
  // A vendor as the entry shows it, "(id) name" in 50 characters, made once per vendor.
  std::unordered_map<std::uint32_t, std::string> shownNames;
  // The reference stays valid while more vendors are added, because an unordered_map keeps its
  // elements in place when it grows. An id without a name still shows its number in brackets.
  auto vendorName = [&](std::uint32_t id) -> const std::string& {
    auto [shown, added] = shownNames.try_emplace(id);
    if (added) {
      auto it = names.find(id);
      shown->second =
          ("(" + std::to_string(id) + ") " + (it == names.end() ? std::string() : it->second)).substr(0, 50);
    }
    return shown->second;
  };
  // Writes all five fields even for null, so an item without a supplier shows blanks and zeros and
  // nothing set for an earlier item carries over.
  auto setVendor = [&](const VendorRow* v) {
    r.SetValue("LOC:VendorName", v ? vendorName(v->vendor) : std::string());
    r.SetValue("INV:Catalog", v ? v->catalog : std::string());
    r.SetValue("INV:Price", v ? v->price : Decimal(0));
    r.SetValue("INV:Priority", v ? v->priority : 0);
    r.SetValue("INV:PurchaseUnit", v ? v->unit : std::string());
  };

  pd::INMASTERRecord item;
  data::FileManager master(pd::INMASTERSchema(), item);
  data::View view(master);
  // Only the fields the entries and the limits use.
  view.Fields({"INM:ItemID", "INM:Description", "INM:Unit", "INM:GLAccount", "INM:OnHand", "INM:OnOrder",
               "INM:Committed", "INM:ReOrderLevel", "INM:LastCost", "INM:Active", "INM:Category"});
  if (!OpenSetItems(view, set)) return;
  ExpectRowsOf(ctx, {&pd::INMASTERSchema()});
  std::vector<const VendorRow*> vendors;  // the item's vendors that pass the vendor limit
  while (view.TryNext() == data::Status::kOk) {
    // Stands before the limits, so it counts the rows read, including skipped items, and not the
    // entries printed.
    ctx.progress().Advance();
    const std::string id = Clip(item.ItemID.str());
    if (set.Unreconciled == 0 && item.Active == 0) continue;
    if (set.SelectedCat != 0 && !InOpenRange(item.Category.str(), set.CatFrom.str(), set.CatTo.str()))
      continue;
    // Only a zero quantity is left out; an item with a negative quantity on hand still prints.
    if (set.FullyReconciled == 1 && item.OnHand.value().IsZero()) continue;
    // The pointers collected here refer into vendorRows, which must not be changed while this loop
    // runs.
    vendors.clear();
    if (vendorsUsed) {
      if (auto it = vendorRows.find(id); it != vendorRows.end()) {
        for (const VendorRow& v : it->second) {
          if (!limit.limited || limit.ids.contains(v.vendor)) vendors.push_back(&v);
        }
      }
      // Only a vendor limit drops an item here. Without one, an item that has no suppliers still
      // gets its entry.
      if (limit.limited && vendors.empty()) continue;
    }
    Decimal average;
    // Without layers, or with an open quantity of zero, the average keeps its default and no
    // division by zero takes place. An open quantity of 10 worth 35.00 gives 3.50.
    if (auto it = layers.find(id); it != layers.end() && it->second.first != 0) {
      average = Decimal::FromDouble(it->second.second / it->second.first).Round(4);
    }
    const std::string description = Clip(item.Description.str());
    r.SetValue("INM:ItemID", id);
    r.SetValue("INM:Description", description);
    r.SetValue("INM:Unit", Clip(item.Unit.str()));
    r.SetValue("INM:GLAccount", Clip(item.GLAccount.str()));
    r.SetValue("INM:OnHand", item.OnHand.value());
    r.SetValue("INM:OnOrder", item.OnOrder.value());
    r.SetValue("INM:ReOrderLevel", item.ReOrderLevel.value());
    r.SetValue("INM:LastCost", item.LastCost.value());
    r.SetValue("AVERAGECOST", average);
    if (format == 0) {
      // Committed stock is not available: 20 on hand with 5 committed shows 15, and committing
      // more than is on hand shows a negative figure.
      const Decimal available = item.OnHand.value() - item.Committed.value();
      r.SetValue("QUANTITYAVAILABLE", available);
      r.Print("Detail");
      // Spares the formatting of ten cells per item when no export rows are kept.
      if (ctx.exportRowsKept) {
        ctx.Export({id, description, Clip(item.Unit.str()), Clip(item.GLAccount.str()),
                    ExportNum(item.OnHand.value(), "@n-19.4"), ExportNum(item.OnOrder.value(), "@n-19.4"),
                    ExportNum(available, "@n-19.2"), ExportNum(item.ReOrderLevel.value(), "@n-19.2"),
                    ExportNum(item.LastCost.value(), "@n-19.4"), ExportNum(average, "@n-19.4")});
      }
    } else if (format == 1) {
      r.Print("ShortDetail");
      if (ctx.exportRowsKept) ctx.Export({id, description});
    } else if (format == 2) {
      // One supplier per item: the first in priority order among those the limit allows, which
      // need not be the item's first supplier overall.
      const VendorRow* v = vendors.empty() ? nullptr : vendors.front();
      setVendor(v);
      r.Print("VendorDetail");
      if (ctx.exportRowsKept) {
        ctx.Export({id, description, ExportNum(item.OnHand.value(), "@n-19b"), v ? vendorName(v->vendor) : "",
                    v ? v->catalog : "", ExportNum(v ? v->price : Decimal(0), "@n-19.2b")});
      }
    }
    if (photos) {
      // The picture goes to the page as bytes: no file is left behind.
      const StoredPhoto photo = ReadItemPhoto(id);
      // An item with no photograph found gets no image band; the ?NoPhoto control is for one that
      // was found but cannot be shown.
      if (photo.found) {
        report::ControlDef& image = r.Control("?Image1");
        report::ControlDef& none = r.Control("?NoPhoto");
        const ImageInfo info = photo.content ? ProbeImageBytes(*photo.content) : ImageInfo{};
        if (photo.content && info.IsImage()) {
          image.imageData = *photo.content;
          image.hidden = false;
          none.hidden = true;
          // Keeps the picture's proportions: 800 by 600 at a height of 1500 becomes 2000 wide. A
          // reported height of 0 counts as square, which avoids the division.
          const double ratio = info.height > 0 ? static_cast<double>(info.width) / info.height : 1.0;
          image.at.height = photoHeight;
          image.at.width = static_cast<int>(std::lround(photoHeight * ratio));
        } else {
          // The controls are reused from item to item, so the earlier picture is cleared and both
          // branches set both hidden flags.
          image.imageData.clear();
          image.hidden = true;
          none.hidden = false;
        }
        // A picture that cannot be shown keeps the chosen height: its stand-in takes the same room.
        r.Band("ImageBand").at.height = photoHeight + 40;
        r.Print("ImageBand");
      }
    }
    // The supplier pricing format already carries its supplier in the entry, so these lines follow
    // the other formats only.
    if (set.PartiallyReconciled != 0 && format != 2 && !vendors.empty()) {
      // Taken after the vendor limit: with priorities 1, 1 and 2, preferredOnly prints the first
      // two, but if the limit removes both, 2 becomes the best and prints.
      const int best = vendors.front()->priority;
      for (const VendorRow* v : vendors) {
        if (preferredOnly && v->priority != best) continue;
        setVendor(v);
        r.Print("Supplier");
        if (ctx.exportRowsKept) {
          ctx.Export({"", "Supplier: ", vendorName(v->vendor), "", "Part #:", v->catalog,
                      "Priority:", std::to_string(v->priority), "Unit:", v->unit,
                      "Price:", ExportNum(v->price, "@n-19.4")});
        }
      }
    }
  }
}

void PrintINMasterListing() {
  PrintLimitReport<MasterListingReport>();
}
PLRIN_PROCEDURE(PrintINMasterListing);

}  // namespace plr::in::reports
