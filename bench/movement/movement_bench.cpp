// Inventory history listing over a large ticket-line file against a hand-written floor that produces
// the same list, in the same run, alternating which side runs first:
//
//   1. the history of one item (an item range of one id) over all the lines;
//   2. the history of all items (every line read, balances per item and location).
//
// The floor does by hand what the library's history does for these lines: it reads the items, the
// tickets and the posted ticket and adjustment lines on a connection of its own, makes the same rows
// (item, location, area in upper case, the description of the line's kind and its ticket, kind,
// date, fiscal period, the repaired quantity with its sign and the amount rounded to cents), keeps
// every row in chunks with their descriptions in one block of text, sorts them by item, location,
// area and date (equal rows in the order read) and makes the beginning, ending and committed
// balances per item and location. After each round both lists are compared row by row and balance by
// balance (outside the timings). The floor covers what the generated company holds: posted "TIK" and
// "INV" lines without serial numbers.
//
//   movement_bench [folder] [lines] [lines per item] [rounds] [side]
//     (default: a folder under the system's temporary folder, kept for reuse; 1000000 lines,
//      100 lines per item, 3 rounds; side "both", or "library" / "floor" for one run of all items
//      that prints the memory it holds, "library-one" / "floor-one" for one run of one item: under a
//      memory or instruction profiler)
//
// The company is generated on the first run: items "ITEM0000001" ..., tickets of 50 lines each
// (one in ten unposted), lines alternating "Job" tickets out of WH and "Add" adjustments into YARD.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/sqlite_floor.h"
#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "plrin/reports/movement_reports.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using bench::ItemId;
using bench::Ms;

namespace {

constexpr std::uint32_t kLinesPerTicket = 50;

void Generate(std::uint32_t lines, std::uint32_t perItem) {
  plrdata::INMASTERRecord item;
  plrdata::INTICKETRecord ticket;
  plrdata::INTKDETRecord line;
  data::FileManager master(plrdata::INMASTERSchema(), item);
  data::FileManager tickets(plrdata::INTICKETSchema(), ticket);
  data::FileManager details(plrdata::INTKDETSchema(), line);
  const std::uint32_t items = std::max<std::uint32_t>(1, lines / perItem);
  bench::InBatches({&master}, 1, items, items, "items", [&](std::uint32_t n) {
    bench::GeneratedItem(item, n);
    item.AverageCost = 1.5 + n % 40;
    master.Insert();
  });
  // The batches count lines from 1, i from 0.
  bench::InBatches({&tickets, &details}, 1, lines, 50000, "lines", [&](std::uint32_t nth) {
    const std::uint32_t i = nth - 1;
    const std::uint32_t t = i / kLinesPerTicket + 1;
    if (i % kLinesPerTicket == 0) {
      ticket = {};
      ticket.TicketID = t;
      char number[16];
      std::snprintf(number, sizeof number, "T%u", t);
      ticket.TicketNumber = number;
      ticket.Description = "Generated ticket";
      ticket.Posted = t % 10 == 0 ? 0 : 1;
      ticket.Date = core::MakeDate(1, 1, 2024) + static_cast<std::int32_t>(t % 700);
      ticket.FiscalPeriod = static_cast<std::uint16_t>(1 + t % 24);
      tickets.Insert();
    }
    line = {};
    line.DetailID = i + 1;
    line.TicketID = t;
    // Items are spread over the file, as real postings are.
    line.ItemID = ItemId(1 + (i / 2 * 7919u) % items);
    const bool add = i % 2 == 0;
    line.Type = add ? "Add" : "Job";
    line.Source = add ? "INV" : "TIK";
    line.Quantity = static_cast<int>(1 + i % 5);
    line.ExtQuantity = static_cast<int>(1 + i % 5);
    line.UnitCost = 2.5;
    line.NetSalesPrice = static_cast<int>(2 * (1 + i % 5));
    line.LocationFrom = "WH";
    line.BinFrom = "A1";
    line.LocationTo = "YARD";
    line.BinTo = "B1";
    line.JobID = "J1";
    details.Insert();
  });
}

// The limit set both sides answer: pick tickets and adjustments, inactive items too; one item or all.
plrdata::POLIMITSRecord HistorySet(const std::string& item) {
  plrdata::POLIMITSRecord set;
  set.JobFrom = in::reports::kHistoryLayoutMarker;
  set.Sequence = "1";
  set.SortDetail = "1";
  set.Unreconciled = 1;
  if (!item.empty()) {
    set.SelectedPONumbers = 1;
    set.POFrom = item;
    set.POTo = item;
  }
  return set;
}

// --- the floor ---

// A row as the floor keeps it.
struct FloorRow {
  std::int64_t quantity = 0;  // ten-thousandths
  std::int64_t amount = 0;    // hundredths
  std::uint32_t place = 0;
  std::uint32_t descriptionSize = 0;
  std::uint64_t descriptionAt = 0;  // in the block
  std::int32_t date = 0;
  std::uint32_t fiscalPeriod = 0;
  bool adjustment = false;
};

struct FloorPlace {
  std::uint32_t item = 0;  // in FloorList::items
  std::string location, area;
  std::int64_t startQuantity = 0, startAmount = 0, endQuantity = 0, endAmount = 0;
  std::uint32_t rows = 0;
};

struct FloorItem {
  std::string id, description, unit;
  std::vector<std::uint32_t> places;  // its places met in the lines
};

struct FloorBalance {
  std::uint32_t item = 0;
  std::string location;  // blank for an item's balance
  std::int64_t startQuantity = 0, startAmount = 0, endQuantity = 0, endAmount = 0;
};

// Rows in chunks, so that none is moved as they come.
class FloorRows {
 public:
  static constexpr std::size_t kChunk = 4096;
  std::size_t size() const { return size_; }
  const FloorRow& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  FloorRow& Add() {
    if (size_ % kChunk == 0) chunks_.emplace_back().reserve(kChunk);
    ++size_;
    return chunks_.back().emplace_back();
  }

 private:
  std::vector<std::vector<FloorRow>> chunks_;
  std::size_t size_ = 0;
};

struct FloorList {
  std::vector<FloorItem> items;
  std::vector<FloorPlace> places;
  FloorRows rows;
  std::vector<std::uint32_t> order;  // rows in list order
  std::string descriptions;
  std::vector<FloorBalance> itemBalances, locationBalances;
  std::size_t unsupported = 0;  // lines the floor does not cover (serial numbers)
};

std::string_view Column(sqlite3_stmt* st, int c) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  return t != nullptr
             ? core::ClipView(std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))))
             : std::string_view();
}

// A value at 4 places rounded half away from zero to 2.
std::int64_t Cents(std::int64_t tenThousandths) {
  return (tenThousandths + (tenThousandths < 0 ? -50 : 50)) / 100;
}

// An area in upper case as core::Upper makes it; the text itself when it has no small letter (ASCII
// or two-byte Latin-1) to change.
std::string_view UpperArea(std::string_view s, std::string& buffer) {
  for (const char c : s) {
    if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) == 0xC3) {
      buffer = core::Upper(s);
      return buffer;
    }
  }
  return s;
}

struct Hash {
  using is_transparent = void;  // NOLINT(readability-identifier-naming): the standard library's name
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The list by hand, on a connection of its own opened beforehand (as the library's is). Tickets come
// first into a table by id (one scan), then the lines in file order (or through the item index for
// one item); each posted "TIK" or "INV" line of an item on file makes its rows.
FloorList RunFloorList(sqlite3* handle, const std::string& one) {
  FloorList out;
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> itemOf;
  {
    sqlite3_stmt* st = bench::Prepare(handle, one.empty() ? "SELECT ItemID, Description, Unit FROM INMASTER"
                                                          : "SELECT ItemID, Description, Unit FROM INMASTER "
                                                            "WHERE ItemID = ?1");
    if (!one.empty()) sqlite3_bind_text(st, 1, one.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string id(Column(st, 0));
      itemOf.emplace(id, static_cast<std::uint32_t>(out.items.size()));
      out.items.push_back({id, std::string(Column(st, 1)), std::string(Column(st, 2)), {}});
    }
    sqlite3_finalize(st);
  }
  struct Ticket {
    bool posted = false;
    std::int32_t date = 0;
    std::uint32_t fiscalPeriod = 0;
    std::string description;
  };
  // Ticket ids are numbered from 1: a table by id.
  std::vector<Ticket> tickets;
  const auto ticketOf = [&](std::int64_t id) -> const Ticket* {
    return id > 0 && static_cast<std::size_t>(id) < tickets.size() ? &tickets[static_cast<std::size_t>(id)]
                                                                   : nullptr;
  };
  const char* linesSql =
      "SELECT d.ItemID, d.Type, d.LocationFrom, d.BinFrom, d.LocationTo, d.BinTo, d.JobID, d.CostCode,"
      " d.EquipmentID, d.CostCategory, d.Quantity, d.ExtQuantity, d.NetSalesPrice, d.UnitCost, d.SerialID,"
      " d.TicketID FROM INTKDET d WHERE d.Source IN ('TIK', 'INV')";
  const char* oneSql =
      "SELECT d.ItemID, d.Type, d.LocationFrom, d.BinFrom, d.LocationTo, d.BinTo, d.JobID, d.CostCode,"
      " d.EquipmentID, d.CostCategory, d.Quantity, d.ExtQuantity, d.NetSalesPrice, d.UnitCost, d.SerialID,"
      " t.TicketID, t.Posted, t.Date, t.FiscalPeriod, t.Description"
      " FROM INTKDET d JOIN INTICKET t ON t.TicketID = d.TicketID"
      " WHERE d.ItemID = ?1 AND d.Source IN ('TIK', 'INV') AND t.Posted <> 0 ORDER BY d.ItemID";
  if (one.empty()) {
    sqlite3_stmt* st =
        bench::Prepare(handle, "SELECT TicketID, Posted, Date, FiscalPeriod, Description FROM INTICKET");
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::int64_t id = sqlite3_column_int64(st, 0);
      if (id <= 0) continue;
      if (static_cast<std::size_t>(id) >= tickets.size()) tickets.resize(static_cast<std::size_t>(id) * 2);
      tickets[static_cast<std::size_t>(id)] = {sqlite3_column_int64(st, 1) != 0, sqlite3_column_int(st, 2),
                                               static_cast<std::uint32_t>(sqlite3_column_int64(st, 3)),
                                               std::string(Column(st, 4))};
    }
    sqlite3_finalize(st);
  }
  std::string text, area;
  // The place of an item at a location and area: among the item's places met so far.
  const auto place = [&](std::uint32_t item, std::string_view location, std::string_view areaText) {
    for (const std::uint32_t p : out.items[item].places) {
      if (out.places[p].location == location && out.places[p].area == areaText) return p;
    }
    const auto p = static_cast<std::uint32_t>(out.places.size());
    out.places.push_back({item, std::string(location), std::string(areaText)});
    out.items[item].places.push_back(p);
    return p;
  };
  const auto add = [&](std::uint32_t p, bool adjustment, std::int64_t quantity, std::int64_t amount,
                       std::int32_t date, std::uint32_t period) {
    FloorRow& r = out.rows.Add();
    r.place = p;
    r.adjustment = adjustment;
    r.quantity = quantity;
    r.amount = amount;
    r.date = date;
    r.fiscalPeriod = period;
    r.descriptionAt = out.descriptions.size();
    r.descriptionSize = static_cast<std::uint32_t>(text.size());
    out.descriptions.append(text);
    FloorPlace& fp = out.places[p];
    ++fp.rows;
    fp.endQuantity += quantity;
    fp.endAmount += amount;
  };
  sqlite3_stmt* st = bench::Prepare(handle, one.empty() ? linesSql : oneSql);
  if (!one.empty()) sqlite3_bind_text(st, 1, one.c_str(), -1, SQLITE_STATIC);
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto it = itemOf.find(Column(st, 0));
    if (it == itemOf.end()) continue;
    Ticket joined;
    const Ticket* t = &joined;
    if (one.empty()) {
      t = ticketOf(sqlite3_column_int64(st, 15));
      if (t == nullptr || !t->posted) continue;
    } else {
      joined = {true, sqlite3_column_int(st, 17), static_cast<std::uint32_t>(sqlite3_column_int64(st, 18)),
                std::string(Column(st, 19))};
    }
    if (sqlite3_column_int64(st, 14) != 0) {
      ++out.unsupported;
      continue;
    }
    const std::string_view type = Column(st, 1);
    const std::string_view locFrom = Column(st, 2), locTo = Column(st, 4);
    const std::int64_t quantity = sqlite3_column_int64(st, 10);
    std::int64_t ext = sqlite3_column_int64(st, 11);
    if (ext == 0) ext = quantity;
    if (ext > 0 && quantity < 0) ext = -ext;
    const bool adjustment = type == "Add" || type == "Remove";
    const bool in = type == "Add";
    text.clear();
    if (type == "Location") text.append("Transfer To ").append(locTo).append(" ").append(Column(st, 5));
    if (type == "Job")
      text.append("Transfer To Job ").append(Column(st, 6)).append(" ").append(Column(st, 7));
    if (type == "Equipment") {
      text.append("Transfer To Equipment ").append(Column(st, 8)).append(" ").append(Column(st, 9));
    }
    if (text.empty()) {
      text = t->description;
    } else {
      text.append(" (").append(t->description).append(")");
    }
    const std::string_view areaText = UpperArea(in ? Column(st, 5) : Column(st, 3), area);
    const std::int64_t price = Cents(sqlite3_column_int64(st, 12));
    add(place(it->second, in ? locTo : locFrom, areaText), adjustment, in ? ext : -ext, in ? price : -price,
        t->date, t->fiscalPeriod);
    if (type == "Location") {
      text.assign("Transfer From ").append(locFrom).append(" ").append(Column(st, 3));
      const core::Decimal value =
          (core::Decimal::FromDouble(sqlite3_column_double(st, 13), 8) * core::Decimal::FromParts(ext, 4))
              .Round(2);
      add(place(it->second, locTo, UpperArea(Column(st, 5), area)), false, ext,
          static_cast<std::int64_t>(value.mantissa()), t->date, t->fiscalPeriod);
    }
  }
  sqlite3_finalize(st);
  // The places in item, location and area order; each place's rows get their stretch of the list
  // in that order, sorted there by date and then in the order read.
  std::vector<std::uint32_t> ranked(out.places.size());
  for (std::uint32_t p = 0; p < ranked.size(); ++p) ranked[p] = p;
  std::sort(ranked.begin(), ranked.end(), [&](std::uint32_t a, std::uint32_t b) {
    const FloorPlace& x = out.places[a];
    const FloorPlace& y = out.places[b];
    if (x.item != y.item) return out.items[x.item].id < out.items[y.item].id;
    if (x.location != y.location) return x.location < y.location;
    return x.area < y.area;
  });
  std::vector<std::size_t> next(out.places.size());
  std::size_t at = 0;
  for (const std::uint32_t p : ranked) {
    next[p] = at;
    at += out.places[p].rows;
  }
  std::vector<std::uint64_t> keys(out.rows.size());
  for (std::uint32_t i = 0; i < out.rows.size(); ++i) {
    const FloorRow& r = out.rows[i];
    keys[next[r.place]++] =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.date) ^ 0x80000000u) << 32 | i;
  }
  at = 0;
  for (const std::uint32_t p : ranked) {
    const auto first = keys.begin() + static_cast<std::ptrdiff_t>(at);
    at += out.places[p].rows;
    std::sort(first, keys.begin() + static_cast<std::ptrdiff_t>(at));
  }
  out.order.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) out.order[i] = static_cast<std::uint32_t>(keys[i]);
  // The balances (no date or period range here: nothing lies before it).
  for (const std::uint32_t p : ranked) {
    const FloorPlace& fp = out.places[p];
    if (out.itemBalances.empty() || out.itemBalances.back().item != fp.item) {
      out.itemBalances.push_back({fp.item, {}, 0, 0, 0, 0});
    }
    if (out.locationBalances.empty() || out.locationBalances.back().item != fp.item ||
        out.locationBalances.back().location != fp.location) {
      out.locationBalances.push_back({fp.item, fp.location, 0, 0, 0, 0});
    }
    for (FloorBalance* b : {&out.itemBalances.back(), &out.locationBalances.back()}) {
      b->startQuantity += fp.startQuantity;
      b->startAmount += fp.startAmount;
      b->endQuantity += fp.endQuantity;
      b->endAmount += fp.endAmount;
    }
  }
  return out;
}

// --- comparing the two lists ---

// The rows and balances of a list as one text per row and balance (made after the timings).
struct Listing {
  std::vector<std::string> rows, balances;
};

std::string Mantissa(const core::Decimal& d, int places) {
  return std::to_string(static_cast<long long>(d.Round(places).mantissa()));
}

Listing ListingOf(const in::reports::History& h) {
  Listing out;
  out.rows.reserve(h.rows.size());
  for (const in::reports::HistoryRow& r : h.rows) {
    std::string line = r.item;
    line.append("|").append(r.location).append("|").append(r.area).append("|").append(r.description);
    line.append("|")
        .append(r.vendorJob)
        .append("|")
        .append(r.type)
        .append("|")
        .append(std::to_string(r.date));
    line.append("|").append(std::to_string(r.fiscalPeriod)).append("|").append(std::to_string(r.journal));
    line.append("|").append(Mantissa(r.quantity, 4)).append("|").append(Mantissa(r.amount, 2));
    out.rows.push_back(std::move(line));
  }
  const auto balance = [&](const in::reports::HistoryBalance& b) {
    return b.item + "|" + b.location + "|" + b.description + "|" + b.unit + "|" +
           Mantissa(b.startQuantity, 4) + "|" + Mantissa(b.startAmount, 2) + "|" +
           Mantissa(b.endQuantity, 4) + "|" + Mantissa(b.endAmount, 2) + "|" + Mantissa(b.committed, 4);
  };
  for (const auto& b : h.items) out.balances.push_back(balance(b));
  for (const auto& b : h.locations) out.balances.push_back(balance(b));
  return out;
}

Listing ListingOf(const FloorList& f) {
  Listing out;
  out.rows.reserve(f.rows.size());
  for (const std::uint32_t i : f.order) {
    const FloorRow& r = f.rows[i];
    const FloorPlace& p = f.places[r.place];
    std::string line = f.items[p.item].id;
    line.append("|").append(p.location).append("|").append(p.area).append("|");
    line.append(std::string_view(f.descriptions)
                    .substr(static_cast<std::size_t>(r.descriptionAt), r.descriptionSize));
    line.append("||")
        .append(r.adjustment ? "Adjustment" : "Pick Ticket")
        .append("|")
        .append(std::to_string(r.date));
    line.append("|").append(std::to_string(r.fiscalPeriod)).append("|0");
    line.append("|").append(std::to_string(r.quantity)).append("|").append(std::to_string(r.amount));
    out.rows.push_back(std::move(line));
  }
  const auto balance = [&](const FloorBalance& b, bool item) {
    const FloorItem& i = f.items[b.item];
    return i.id + "|" + b.location + "|" + (item ? i.description + "|" + i.unit : std::string("|")) + "|" +
           std::to_string(b.startQuantity) + "|" + std::to_string(b.startAmount) + "|" +
           std::to_string(b.endQuantity) + "|" + std::to_string(b.endAmount) + "|0";
  };
  for (const auto& b : f.itemBalances) out.balances.push_back(balance(b, true));
  for (const auto& b : f.locationBalances) out.balances.push_back(balance(b, false));
  return out;
}

// What a side leaves for the comparison after its round: its time and its list, kept until the
// round's row has been printed.
struct Result {
  double ms = 0;
  std::shared_ptr<const in::reports::History> history;
  std::shared_ptr<const FloorList> floor;
};

Result RunLibrary(const std::string& item) {
  const plrdata::POLIMITSRecord set = HistorySet(item);
  Result r;
  const auto t0 = Clock::now();
  auto h = std::make_shared<in::reports::History>(in::reports::ComputeHistory(set));
  r.ms = Ms(t0, Clock::now());
  r.history = std::move(h);
  return r;
}

Result RunFloor(sqlite3* handle, const std::string& item) {
  Result r;
  const auto t0 = Clock::now();
  auto f = std::make_shared<FloorList>(RunFloorList(handle, item));
  r.ms = Ms(t0, Clock::now());
  r.floor = std::move(f);
  return r;
}

// --- memory ---

// The heap in use (main arena and mapped blocks), in bytes.
std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Peak resident memory of the process so far, in MiB.
double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The rows' own size: the bytes of their texts and of their numbers as the listing holds them (a
// date, journal and period of 4 bytes, a quantity and an amount of 8).
std::size_t OwnSize(const in::reports::History& h) {
  std::size_t bytes = 0;
  for (const in::reports::HistoryRow& r : h.rows) {
    bytes += r.item.size() + r.location.size() + r.area.size() + r.description.size() + r.vendorJob.size() +
             r.type.size() + 4 + 4 + 4 + 8 + 8;
  }
  return bytes;
}

// One run of one side over all items (or one item): time, rows, the heap it holds and the process's
// peak.
int RunOneSide(sqlite3* handle, std::string side, const std::string& one) {
  std::string item;
  if (side.size() > 4 && side.compare(side.size() - 4, 4, "-one") == 0) {
    side.resize(side.size() - 4);
    item = one;
  }
  const double before = bench::RssMiB();
  const std::size_t heapBefore = HeapInUse();
  const auto t0 = Clock::now();
  if (side == "library") {
    const in::reports::History h = in::reports::ComputeHistory(HistorySet(item));
    const double ms = Ms(t0, Clock::now());
    const double held = static_cast<double>(HeapInUse() - heapBefore) / (1024.0 * 1024.0);
    const double own = static_cast<double>(OwnSize(h)) / (1024.0 * 1024.0);
    std::printf(
        "library: %.1f ms, %zu rows, %zu balances; heap held %.1f MiB, rows' own size %.1f MiB (%.2fx); "
        "resident before %.1f MiB, peak %.1f MiB\n",
        ms, h.rows.size(), h.locations.size(), held, own, held / own, before, PeakMiB());
  } else {
    const FloorList f = RunFloorList(handle, item);
    const double ms = Ms(t0, Clock::now());
    const double held = static_cast<double>(HeapInUse() - heapBefore) / (1024.0 * 1024.0);
    std::printf(
        "floor: %.1f ms, %zu rows, %zu balances; heap held %.1f MiB; resident before %.1f MiB, peak %.1f "
        "MiB\n",
        ms, f.rows.size(), f.locationBalances.size(), held, before, PeakMiB());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::KeptCompanyArgs args =
      bench::ParseKeptCompanyArgs(argc, argv, "plr_movement_bench", 1000000, 100);
  const std::uint32_t lines = args.first;
  const std::uint32_t perItem = args.second;
  const int rounds = args.rounds;
  const std::string side = argc > 5 ? argv[5] : "both";
  bench::OpenKeptCompany(args, "movement.ready", [&] { Generate(lines, perItem); });
  sqlite3* handle = bench::OpenReadOnly(args.company / data::Company::kDatabaseName);
  const std::string one = ItemId(std::max<std::uint32_t>(1, lines / perItem / 2));
  if (side != "both") {
    const int rc = RunOneSide(handle, side, one);
    sqlite3_close(handle);
    data::Company::Close();
    return rc;
  }
  std::printf("history: %u ticket lines, %u per item\n", lines, perItem);
  std::printf("%-10s %-6s %12s %12s %8s %10s %9s\n", "case", "round", "library ms", "floor ms", "ratio",
              "rows", "balances");
  for (const std::string& item : {one, std::string()}) {
    const char* name = item.empty() ? "all items" : "one item";
    const double median = bench::CompareRounds<Result>(
        rounds, [&] { return RunLibrary(item); }, [&] { return RunFloor(handle, item); },
        [&](int round, const Result& lib, const Result& floor, double ratio) {
          const Listing a = ListingOf(*lib.history);
          const Listing b = ListingOf(*floor.floor);
          const bool same = a.rows == b.rows && a.balances == b.balances && floor.floor->unsupported == 0;
          std::printf("%-10s %-6d %12.1f %12.1f %8.2f %10zu %9zu%s\n", name, round, lib.ms, floor.ms, ratio,
                      a.rows.size(), lib.history->locations.size(), same ? "" : "  MISMATCH");
        });
    std::printf("%-10s median ratio %.2f\n", name, median);
  }
  sqlite3_close(handle);
  data::Company::Close();
  return 0;
}
