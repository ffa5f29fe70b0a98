/*
 * Rebuilds from the ticket lines what the stock rows, items and cost layers should hold, and
 * collects the differences as sentences instead of stopping at the first. The order of the passes
 * matters: bundle items come first, then for each ticket set its headers, assemblies and lines,
 * and only then are INITEM, INMASTER and INPURCH compared with what was gathered. All state lives
 * in local maps and sets, so nothing carries over between runs. A file that cannot be read adds a
 * problem and the run goes on, so later problems may merely follow from it.
 */
#include "plrin/domain/stock/stock_invariant.h"

#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/decimal.h"
#include "platform/data/file_manager.h"
#include "platform/data/view.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

// A place or a (item, line, serial) triple as one map key: the parts joined by a separator no id holds.
constexpr char kSep = '\x1f';

// The separator keeps ("AB", "C") apart from ("A", "BC"). The result replaces the content of out,
// so a caller can reuse one string for many rows; b and c must not point into it, because it is
// overwritten before they are read.
void Key(std::string& out, std::string_view a, std::string_view b, std::string_view c) {
  out.assign(a);
  out += kSep;
  out += b;
  out += kSep;
  out += c;
}

// The first separator becomes " at " and the second "/", so the key of SAW, MAIN, A1 reads "item
// SAW at MAIN/A1". It suits place keys only, not the serial triples.
std::string Describe(const std::string& key) {
  std::string out = "item ";
  int part = 0;
  for (char ch : key) {
    if (ch == kSep) {
      out += part++ == 0 ? " at " : "/";
    } else {
      out += ch;
    }
  }
  return out;
}

// Lines and layers both build their key here, so a layer matches only when item, line id and
// serial all agree.
std::string SerialKey(std::string_view item, std::uint32_t detailId, std::uint32_t serialId) {
  std::string k;
  Key(k, item, std::to_string(detailId), std::to_string(serialId));
  return k;
}

// The first line found with a serial: set is its index in AllTicketSets(), which lets a later
// clash name the line file as well as the line.
struct HeldSerial {
  int set = 0;
  std::uint32_t detailId = 0;
};

// Walks the rows of a file through a view of the given fields; false when it cannot be read.
template <class F>
bool Walk(data::FileManager& file, const std::vector<std::string>& fields, F&& f) {
  // A callback that needs another field of the record must have it added to the list, since the
  // view is opened for the listed fields.
  data::View view(file);
  view.Fields(fields);
  if (view.Open() != Status::kOk) return false;
  Status st;
  while ((st = view.TryNext()) == Status::kOk) f();
  // The loop stops at any status but kOk, and only the end of the file counts as a full read. On
  // false, the callback may already have run for some rows, so the totals can be partial.
  return st == Status::kEndOfFile;
}

}  // namespace

std::string StockInvariantReport::Text() const {
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

StockInvariantReport CheckStockInvariant(const OtherCommitments& otherLibraries) {
  StockInvariantReport report;
  std::unordered_map<std::string, core::Decimal> expected;
  std::unordered_map<std::uint32_t, HeldSerial> serialHolder;
  std::unordered_set<std::string> lineSerials;  // (item, line, serial) of unposted serialized lines
  auto unreadable = [&](std::string_view file) {
    report.problems.push_back("cannot read " + std::string(file));
  };

  // A ticket line of a bundle commits its components (bundle_lines.h): the bundles are known first.
  struct TextHash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<> this lets find() take the line's item as a
    // string_view, sparing a std::string for each line read.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_set<std::string, TextHash, std::equal_to<>> bundles;  // looked up without a copy
  {
    pd::INMASTERRecord item;
    data::FileManager items(pd::INMASTERSchema(), item, "INMaster");
    if (!Walk(items, {"INM:ItemID", "INM:AssemblyType"}, [&] {
          if (item.AssemblyType == "B") bundles.insert(item.ItemID.str());
        })) {
      unreadable("INMaster");
    }
  }
  BundleBreaker breaker;

  // The commitments and serial holders are kept outside this loop, so both ticket sets add up at
  // one place and a serial held in one set clashes with the other. The ticket and assembly ids are
  // collected afresh for each set, so a line is matched only with headers of its own set.
  for (int s = 0; s < kTicketSetCount; ++s) {
    const TicketFileSet& set = *AllTicketSets()[s];
    TicketFiles files(set);
    const std::string hp = std::string(set.headerPrefix) + ":";
    const std::string ap = std::string(set.assemblyPrefix) + ":";
    std::unordered_set<std::uint32_t> tickets;  // every stored header, posted or not
    std::unordered_set<std::uint32_t> openTickets;
    std::unordered_set<std::uint32_t> openAdjustments;  // hold serials, commit nothing
    // A line or assembly whose ticket (or assembly) is not on file is shown in no list, so nobody
    // could release what it holds.
    auto orphan = [&](std::string_view what, std::uint32_t id, std::string_view file, std::string_view owner,
                      std::uint32_t ownerId) {
      report.problems.push_back(std::string(what) + " " + std::to_string(id) + " of " + std::string(file) +
                                " belongs to " + std::string(owner) + " " + std::to_string(ownerId) +
                                ", which is not on file");
    };
    if (!Walk(files.Headers(), {hp + "TicketID", hp + "Posted", hp + "BatchID"}, [&] {
          const TicketHeader& h = files.header();
          // Recorded before the posted test, so that lines of posted tickets are not taken for
          // orphans.
          tickets.insert(h.TicketID);
          if (h.Posted != 0) return;
          if (h.BatchID != pd::kAdjustmentBatchID) {
            openTickets.insert(h.TicketID);
          } else {
            openAdjustments.insert(h.TicketID);
          }
        })) {
      unreadable(set.headerFile);
    }
    std::unordered_set<std::uint32_t> assemblies;
    std::unordered_set<std::uint32_t> openAssemblies;
    if (!Walk(files.Assemblies(), {ap + "RecordID", ap + "TicketID"}, [&] {
          const AssemblyHeader& a = files.assembly();
          // An assembly without a ticket is still recorded, so it is reported once and its
          // component lines are not reported again.
          assemblies.insert(a.RecordID);
          if (tickets.count(a.TicketID) == 0)
            orphan("assembly", a.RecordID, set.assemblyFile, "ticket", a.TicketID);
          if (openTickets.count(a.TicketID) != 0) openAssemblies.insert(a.RecordID);
        })) {
      unreadable(set.assemblyFile);
    }
    std::string key;
    const bool read = files.ForEachLineStock([&](const TicketFiles::LineStock& l) {
      ++report.linesRead;
      // A line with an assembly id is judged by its assembly alone, whatever its ticket id says. A
      // line with neither id is not reported as an orphan.
      if (l.assemblyId != 0 && assemblies.count(l.assemblyId) == 0) {
        orphan("line", l.detailId, set.lineFile, "assembly", l.assemblyId);
      } else if (l.assemblyId == 0 && l.ticketId != 0 && tickets.count(l.ticketId) == 0) {
        orphan("line", l.detailId, set.lineFile, "ticket", l.ticketId);
      }
      const bool open = l.assemblyId != 0 ? openAssemblies.count(l.assemblyId) != 0
                                          : (l.ticketId != 0 && openTickets.count(l.ticketId) != 0);
      const bool adjustment = l.assemblyId == 0 && openAdjustments.count(l.ticketId) != 0;
      if (!open && !adjustment) return;
      // Only a ticket line is broken into components; an assembly's component line counts as its
      // own item even when that item is a bundle.
      if (open && l.assemblyId == 0 && bundles.find(l.item) != bundles.end()) {
        TicketLine line;
        line.DetailID = l.detailId;
        line.ItemID = std::string(l.item);
        line.LocationFrom = std::string(l.location);
        line.BinFrom = std::string(l.bin);
        line.ExtQuantity = *l.extQuantity;
        for (const LineHold& h : LineHolds(breaker, line)) {
          Key(key, h.place.item, h.place.location, h.place.bin);
          expected[key] += h.extQuantity;
        }
      } else if (open) {
        Key(key, l.item, l.location, l.bin);
        // Lines at one place add up: quantities 3 and 2 give an expected commitment of 5.
        expected[key] += *l.extQuantity;
      }
      if (l.serialId == 0) return;
      // emplace keeps the first holder, so a third line with the same serial is also reported
      // against the first. The serial id alone is the key, whatever the item.
      auto [it, inserted] = serialHolder.emplace(l.serialId, HeldSerial{s, l.detailId});
      if (!inserted) {
        report.problems.push_back("serial id " + std::to_string(l.serialId) + " is held by line " +
                                  std::to_string(it->second.detailId) + " of " +
                                  std::string(AllTicketSets()[it->second.set]->lineFile) + " and line " +
                                  std::to_string(l.detailId) + " of " + std::string(set.lineFile));
      }
      // Entered even after a clash, so the layer check below does not report the same serial a
      // second time.
      lineSerials.insert(SerialKey(l.item, l.detailId, l.serialId));
    });
    if (!read) unreadable(set.lineFile);
  }

  pd::INITEMRecord stock;
  data::FileManager stockFile(pd::INITEMSchema(), stock, "INItem");
  std::string key;
  std::unordered_map<std::string, core::Decimal> itemRows;  // item -> sum of its rows' INI:Committed
  if (!Walk(stockFile, {"INI:ItemID", "INI:LocationID", "INI:BinID", "INI:Committed"}, [&] {
        ++report.stockRowsRead;
        itemRows[stock.ItemID.str()] += stock.Committed;
        Key(key, stock.ItemID.str(), stock.LocationID.str(), stock.BinID.str());
        // Stays zero when no unposted line picks here, so a commitment left behind on the row is
        // reported too.
        core::Decimal want;
        auto it = expected.find(key);
        if (it != expected.end()) {
          want = it->second;
          // Erasing what a row accounts for leaves in the map only the places that have no stock
          // row, which the next step reports.
          expected.erase(it);
        }
        if (!(static_cast<const core::Decimal&>(stock.Committed) == want)) {
          report.problems.push_back(Describe(key) + ": committed " + stock.Committed.ToString() +
                                    ", unposted lines " + want.ToString());
        }
      })) {
    unreadable("INItem");
  }
  std::map<std::string, core::Decimal> missing;  // in a stable order for the report
  for (const auto& [k, amount] : expected) {
    // Lines of 2 and -2 at a place without a row cancel out and need no row.
    if (amount != core::Decimal(0)) missing.emplace(k, amount);
  }
  for (const auto& [k, amount] : missing) {
    report.problems.push_back(Describe(k) + ": no stock row, unposted lines " + amount.ToString());
  }

  // Each item carries its rows' commitments beside those of other libraries.
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item, "INMaster");
  // With 3 and 4 committed in its rows and 2 named for other libraries, the item must carry 9.
  // Only items on file are compared, which matches the stock service: it moves no figure for an
  // item it cannot find.
  if (!Walk(items, {"INM:ItemID", "INM:Committed"}, [&] {
        const std::string id = item.ItemID.str();
        const auto rows = itemRows.find(id);
        const core::Decimal inRows = rows != itemRows.end() ? rows->second : core::Decimal();
        const auto other = otherLibraries.find(id);
        const core::Decimal others = other != otherLibraries.end() ? other->second : core::Decimal();
        if (static_cast<const core::Decimal&>(item.Committed) != inRows + others) {
          report.problems.push_back("item " + id + ": committed " + item.Committed.ToString() +
                                    " on the item, " + inRows.ToString() + " in its stock rows and " +
                                    others.ToString() + " by other libraries");
        }
      })) {
    unreadable("INMaster");
  }

  pd::INPURCHRecord layer;
  data::FileManager layers(pd::INPURCHSchema(), layer, "INPurch");
  if (!Walk(layers,
            {"INPU:ItemID", "INPU:PurchaseID", "INPU:SerialNo", "INPU:QuantityReserved", "INPU:Status",
             "INPU:DetailID"},
            [&] {
              // Either sign of a reservation is enough, the opposite of Free in the stock service,
              // so a half-cleared layer is caught as well. The check runs from layer to line; a
              // line whose serial has no reserved layer is not reported.
              const bool held = !layer.Status.IsBlank() || layer.QuantityReserved != core::Decimal(0);
              if (!held || layer.SerialNo == 0) return;
              if (lineSerials.count(SerialKey(layer.ItemID.str(), layer.DetailID, layer.SerialNo)) == 0) {
                report.problems.push_back("layer " + std::to_string(layer.PurchaseID) + " of item " +
                                          layer.ItemID.str() + " is reserved for line " +
                                          std::to_string(layer.DetailID) +
                                          ", which does not hold its serial");
              }
            })) {
    unreadable("INPurch");
  }
  return report;
}

}  // namespace plr::in::domain
