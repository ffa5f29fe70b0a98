/*
 * Reads small reference tables for the listings and makes their report definitions available. Each
 * reader binds a record buffer to a file manager and walks a view over it, clipping the texts it
 * keeps. A file that does not open gives an empty map or false, and a walk stops at the first
 * status other than kOk, so callers get what was read and no error.
 */
#include "plrin/reports/listing_common.h"

#include <charconv>

#include "platform/data/file_manager.h"
#include "platform/data/view.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/listings_resources.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;

std::map<int, std::string> listing::PriceLevelNames() {
  std::map<int, std::string> names;
  pd::POLIMITSRecord row;
  data::FileManager sets(pd::POLIMITSSchema(), row, "POLimits");
  data::View view(sets);
  view.RangeEquals("POL:Report", std::string("PriceLevels")).Order("KeyReport");
  if (view.Open() != data::Status::kOk) return names;
  while (view.TryNext() == data::Status::kOk) {
    const std::string text = Clip(row.ReportTitle.str());
    int level = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
    // The title must be a whole number and nothing else: "3" names level 3, while "3A" or a blank
    // title is passed over.
    if (ec != std::errc() || end != text.data() + text.size()) continue;
    names.try_emplace(level, Clip(row.CatFrom.str()).substr(0, 30));
  }
  return names;
}

bool listing::OpenSetItems(data::View& view, const pd::POLIMITSRecord& set) {
  view.Order("KeyItemID");
  FilterRange(view, TextRange::ItemsOf(set), "INM:ItemID");
  return view.Open() == data::Status::kOk;
}

std::unordered_map<std::uint32_t, std::string> listing::VendorNames() {
  std::unordered_map<std::uint32_t, std::string> names;
  pd::APVENDORRecord a;
  data::FileManager vendors(pd::APVENDORSchema(), a);
  data::View view(vendors);
  view.Fields({"APV:VendorID", "APV:VendorName"});
  if (view.Open() != data::Status::kOk) return names;
  while (view.TryNext() == data::Status::kOk) names.emplace(a.VendorID, Clip(a.VendorName.str()));
  return names;
}

// Every listing derives from this class, so the definitions are registered before one can run.
ListingReport::ListingReport() {
  RegisterListingReports();
}

}  // namespace plr::in::reports
