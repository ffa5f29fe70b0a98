/*
 * Copies each narrow band's controls, shifted right by the width already used, into one gathered
 * line. A band that is too wide, or the caller, triggers the flush that stores this line in the
 * report's definition under a reserved name and prints it.
 */
#include "plrin/reports/band_flow.h"

#include <algorithm>
#include <string>

namespace plr::in::reports {

namespace {
constexpr const char* kLineBand = "FlowLine~";
}

int BandFlow::BodyWidth() const {
  const report::ReportDef& def = r_.def();
  if (def.hasBody) return def.body.width;
  return (def.landscape ? def.paper.height : def.paper.width) - 1000;
}

void BandFlow::Print(std::string_view name) {
  report::ReportDef& def = r_.def();
  const int index = def.FindBand(name);
  if (index < 0 || def.bands[static_cast<std::size_t>(index)].hidden) {
    r_.Print(name);  // the engine reports an unknown band; a hidden one prints nothing
    return;
  }
  // A copy, because flushing may append to the definition's bands and invalidate a reference.
  const report::BandDef band = def.bands[static_cast<std::size_t>(index)];
  const int width = band.at.width;
  if (width <= 0 || width >= BodyWidth()) {
    // The gathered line goes out first to keep the print order.
    Flush();
    r_.Print(name);
    return;
  }
  // With a body of 8000 and 6000 used, a width of 2000 still fits; 2001 starts a new line.
  if (pending_ && x_ + width > BodyWidth()) Flush();
  if (!pending_) {
    line_ = report::BandDef{};
    line_.kind = report::BandKind::kDetail;
    line_.name = kLineBand;
    line_.font = band.font;
    line_.at = {0, 0, BodyWidth(), 0};
    x_ = 0;
  }
  for (report::ControlDef c : band.controls) {
    c.at.x += x_ + band.at.x;
    c.at.y += band.at.y;
    if ((c.kind == report::ControlKind::kString || c.kind == report::ControlKind::kText) && !c.use.empty()) {
      // The value as it is now: the next band of the line may show the same names.
      const core::Value* v = r_.GetValue(c.use);
      c.text = v ? report::FormatValue(*v, c.picture) : std::string();
      c.use.clear();
      c.picture.clear();
    }
    // The line carries only its first band's font, so later bands' controls need their own filled
    // in.
    if (c.font.name.empty()) c.font.name = band.font.name;
    if (c.font.size == 0) c.font.size = band.font.size;
    if (c.font.style == 0) c.font.style = band.font.style;
    line_.controls.push_back(std::move(c));
  }
  line_.at.height = std::max(line_.at.height, band.at.y + band.at.height);
  x_ += width;
  pending_ = true;
}

void BandFlow::Flush() {
  if (!pending_) return;
  pending_ = false;
  report::ReportDef& def = r_.def();
  // Added once, then overwritten by each later line.
  const int index = def.FindBand(kLineBand);
  if (index < 0) {
    def.bands.push_back(line_);
  } else {
    def.bands[static_cast<std::size_t>(index)] = line_;
  }
  r_.Print(kLineBand);
  x_ = 0;
}

}  // namespace plr::in::reports
