#include "plrin/domain/stock/stock_invariant.h"

#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/decimal.h"
#include "platform/data/file_manager.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

using PlaceKey = std::tuple<std::string, std::string, std::string>;

std::string Describe(const PlaceKey& k) {
  return "item " + std::get<0>(k) + " at " + std::get<1>(k) + "/" + std::get<2>(k);
}

struct HeldSerial {
  int set = 0;
  std::uint32_t detailId = 0;
  std::string item;
};

}  // namespace

std::string StockInvariantReport::Text() const {
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

StockInvariantReport CheckStockInvariant() {
  StockInvariantReport report;
  std::map<PlaceKey, core::Decimal> expected;
  std::unordered_map<std::uint32_t, HeldSerial> serialHolder;
  // (item, detail id, serial) of every unposted serialized line, any set.
  std::set<std::tuple<std::string, std::uint32_t, std::uint32_t>> lineSerials;

  for (int s = 0; s < kTicketSetCount; ++s) {
    const TicketFileSet& set = *AllTicketSets()[s];
    TicketFiles files(set);
    std::unordered_set<std::uint32_t> openTickets;
    if (files.Headers().SetFileOrder() == Status::kOk) {
      while (files.Headers().TryNext() == Status::kOk) {
        const TicketHeader& h = files.header();
        if (h.Posted == 0 && h.BatchID != pd::kAdjustmentBatchID) openTickets.insert(h.TicketID);
      }
    }
    std::unordered_set<std::uint32_t> openAssemblies;
    if (files.Assemblies().SetFileOrder() == Status::kOk) {
      while (files.Assemblies().TryNext() == Status::kOk) {
        if (openTickets.count(files.assembly().TicketID) != 0) openAssemblies.insert(files.assembly().RecordID);
      }
    }
    files.ForEachLine([&](const TicketLine& l) {
      ++report.linesRead;
      bool open = l.AssemblyID != 0 ? openAssemblies.count(l.AssemblyID) != 0
                                    : (l.TicketID != 0 && openTickets.count(l.TicketID) != 0);
      if (!open) return;
      expected[{l.ItemID.str(), l.LocationFrom.str(), l.BinFrom.str()}] += l.ExtQuantity;
      if (l.SerialID == 0) return;
      auto [it, inserted] = serialHolder.emplace(l.SerialID, HeldSerial{s, l.DetailID, l.ItemID.str()});
      if (!inserted) {
        report.problems.push_back("serial id " + std::to_string(l.SerialID) + " is held by line " +
                                  std::to_string(it->second.detailId) + " of " +
                                  std::string(AllTicketSets()[it->second.set]->lineFile) + " and line " +
                                  std::to_string(l.DetailID) + " of " + std::string(set.lineFile));
      }
      lineSerials.insert({l.ItemID.str(), l.DetailID, l.SerialID});
    });
  }

  pd::INITEMRecord stock;
  data::FileManager stockFile(pd::INITEMSchema(), stock, "INItem");
  if (stockFile.SetFileOrder() == Status::kOk) {
    while (stockFile.TryNext() == Status::kOk) {
      ++report.stockRowsRead;
      PlaceKey key{stock.ItemID.str(), stock.LocationID.str(), stock.BinID.str()};
      core::Decimal want;
      auto it = expected.find(key);
      if (it != expected.end()) {
        want = it->second;
        expected.erase(it);
      }
      if (!(static_cast<const core::Decimal&>(stock.Committed) == want)) {
        report.problems.push_back(Describe(key) + ": committed " + stock.Committed.ToString() +
                                  ", unposted lines " + want.ToString());
      }
    }
  }
  for (const auto& [key, amount] : expected) {
    if (amount != core::Decimal(0)) {
      report.problems.push_back(Describe(key) + ": no stock row, unposted lines " + amount.ToString());
    }
  }

  pd::INPURCHRecord layer;
  data::FileManager layers(pd::INPURCHSchema(), layer, "INPurch");
  if (layers.SetFileOrder() == Status::kOk) {
    while (layers.TryNext() == Status::kOk) {
      bool reserved = !layer.Status.IsBlank() || layer.QuantityReserved != core::Decimal(0);
      if (!reserved || layer.SerialNo == 0) continue;
      if (lineSerials.count({layer.ItemID.str(), layer.DetailID, layer.SerialNo}) == 0) {
        report.problems.push_back("layer " + std::to_string(layer.PurchaseID) + " of item " + layer.ItemID.str() +
                                  " is reserved for line " + std::to_string(layer.DetailID) +
                                  ", which does not hold its serial");
      }
    }
  }
  return report;
}

}  // namespace plr::in::domain
