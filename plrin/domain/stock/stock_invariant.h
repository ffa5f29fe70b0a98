// The stock invariant: what the stored commitments and reservations must always say.
//
//   for every item, location and area: INI:Committed equals the sum of ExtQuantity of the unposted
//   lines picking there (ticket lines of unposted tickets outside the adjustment batch, and
//   component lines of those tickets' assemblies), over both ticket file sets; a place that no row
//   carries must have nothing committed;
//   no serial is held by two unposted lines, and every reserved cost layer is held by an unposted
//   line of its item that carries its serial (ticket lines, and the lines of unposted adjustments,
//   which hold the serial of a removal but commit nothing);
//   every line and assembly belongs to a stored ticket (a component line to a stored assembly): one
//   that does not is listed nowhere, so what it holds could never be released.
//
// Tests run it after every scenario that moves stock; the benchmark runs it over a million lines.
// It reads through private buffers and writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plr::in::domain {

struct StockInvariantReport {
  std::vector<std::string> problems;  // one readable sentence each
  std::int64_t linesRead = 0;
  std::int64_t stockRowsRead = 0;
  bool ok() const { return problems.empty(); }
  std::string Text() const;  // the problems, one per line
};

StockInvariantReport CheckStockInvariant();

}  // namespace plr::in::domain
