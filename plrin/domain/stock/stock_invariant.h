// The stock invariant: what the stored commitments and reservations must always say.
//
//   for every item, location and area: INI:Committed equals the sum of ExtQuantity of the unposted
//   lines picking there (ticket lines of unposted tickets outside the adjustment batch, and
//   component lines of those tickets' assemblies), over both ticket file sets, a ticket line of a
//   bundle counting as its components at the places it takes them from (bundle_lines.h); a place
//   that no row carries must have nothing committed;
//   no serial is held by two unposted lines, and every reserved cost layer is held by an unposted
//   line of its item that carries its serial (ticket lines, and the lines of unposted adjustments,
//   which hold the serial of a removal but commit nothing);
//   every line and assembly belongs to a stored ticket (a component line to a stored assembly): one
//   that does not is listed nowhere, so what it holds could never be released;
//   every item's INM:Committed is the sum of its stock rows' INI:Committed plus what other libraries
//   committed at the item alone, which this library never moves (the caller names those amounts,
//   none by default): each change of a row's commitment moved the item's by the same amount.
//
// Tests run it after every scenario that moves stock; the benchmark runs it over a million lines.
// It reads through private buffers and writes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/decimal.h"

namespace plr::in::domain {

struct StockInvariantReport {
  std::vector<std::string> problems;  // one readable sentence each
  std::int64_t linesRead = 0;
  std::int64_t stockRowsRead = 0;
  bool ok() const { return problems.empty(); }
  std::string Text() const;  // the problems, one per line
};

// What other libraries committed at items alone (INM:Committed beyond the item's stock rows), by
// item id; an item not named has none.
using OtherCommitments = std::map<std::string, core::Decimal>;

StockInvariantReport CheckStockInvariant(const OtherCommitments& otherLibraries = {});

}  // namespace plr::in::domain
