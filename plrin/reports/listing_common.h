// Helpers the listing families share (internal to plrin/reports).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/decimal.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "plrin/report_frame/report_run.h"
#include "suite/plrdata/files/limits.h"

namespace plr::data {
class View;
}

namespace plr::in::reports::listing {

inline std::string Clip(std::string_view s) {
  return core::Clip(s);
}
// Whether a value lies in a range whose blank ends are open.
inline bool InOpenRange(std::string_view value, std::string_view from, std::string_view to) {
  const std::string v = Clip(value), f = Clip(from), t = Clip(to);
  if (!f.empty() && v < f) return false;
  if (!t.empty() && v > t) return false;
  return true;
}
// "Selected Items: FROM TO TO" as stored.
inline std::string ItemsLine(const plrdata::POLIMITSRecord& set) {
  return "Selected Items: " + Clip(set.POFrom.str()) + " TO " + Clip(set.POTo.str());
}
// Orders the view by item id, bounds it to the set's item range and opens it; false when it cannot
// open (the listing then prints nothing more).
bool OpenSetItems(data::View& view, const plrdata::POLIMITSRecord& set);

// Vendor names by vendor id (APVENDOR); none when the file cannot be read.
std::unordered_map<std::uint32_t, std::string> VendorNames();
// The names of the price levels: the POLIMITS rows of "PriceLevels" (level number as the title,
// name in CatFrom); the first row of a level wins.
std::map<int, std::string> PriceLevelNames();

}  // namespace plr::in::reports::listing
