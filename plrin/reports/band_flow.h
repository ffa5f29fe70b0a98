// Bands laid across the page: each band goes to the right of the one before while it fits in the
// body's width; one that no longer fits starts a new line, so bands narrower than the page print
// side by side and a band as wide as the page always starts a line of its own.
//
// The report engine flows bands down the page only; BandFlow gathers the bands of one line, with
// their values as they are when each is handed over, into one band that the engine prints.
#pragma once

#include <string_view>

#include "platform/report/engine.h"

namespace plr::in::reports {

class BandFlow {
 public:
  explicit BandFlow(report::Report& r) : r_(r) {}
  BandFlow(const BandFlow&) = delete;
  BandFlow& operator=(const BandFlow&) = delete;

  // Places a detail band on the current line (or a new one).
  void Print(std::string_view band);
  // Prints the line gathered so far; call before anything else is printed and at the end.
  void Flush();

 private:
  int BodyWidth() const;

  report::Report& r_;
  report::BandDef line_;
  int x_ = 0;
  bool pending_ = false;
};

}  // namespace plr::in::reports
