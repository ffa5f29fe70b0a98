// The posting benchmark's floor: batch 1 posted directly on SQLite's C API, written by hand for what
// the benchmark's company holds (pick tickets whose lines take stock from a place, first in first
// out, no serials, no assemblies). It writes the rows the posting writes, and in each only the
// columns that change: the lines' values and ledger transaction, the tickets' posted flag and
// period, one ledger transaction per ticket, each cost layer's used quantity, each stock row and
// item once with what the lines moved, the batch's last posting date and the ledger's numbering.
// SameTables checks afterwards that both sides left the same tables.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/posting_company.h"
#include "platform/data/company.h"
#include "platform/data/sqlite/codec.h"

namespace plr::bench {

namespace {

[[noreturn]] void Die(sqlite3* db, const char* what) {
  std::fprintf(stderr, "posting floor: %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

// A connection set up as the library's (synchronous writes, page cache, file mapping, the case-free
// collation its indexes name), its statements finalized with it.
class Db {
 public:
  explicit Db(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
      Die(db_, "open");
    if (data::sqlite::RegisterFunctions(db_) != SQLITE_OK) Die(db_, "collation");
    Exec(
        "PRAGMA synchronous=FULL; PRAGMA cache_size=-32768; PRAGMA cache_spill=16384; "
        "PRAGMA mmap_size=2147483648");
  }
  ~Db() {
    for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* handle() const { return db_; }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Die(db_, sql);
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) Die(db_, sql);
    statements_.push_back(st);
    return st;
  }
  // Runs a statement that answers no rows.
  void Run(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) Die(db_, sqlite3_sql(st));
    sqlite3_reset(st);
  }
  // Runs a statement that answers one number (`fallback` when it answers none or NULL).
  std::int64_t Number(sqlite3_stmt* st, std::int64_t fallback) {
    std::int64_t v = fallback;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) v = sqlite3_column_int64(st, 0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Die(db_, sqlite3_sql(st));
    sqlite3_reset(st);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

std::string ColumnText(sqlite3_stmt* st, int c) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  return t != nullptr ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string();
}

std::string_view ColumnView(sqlite3_stmt* st, int c) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  return t != nullptr ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c)))
                      : std::string_view();
}

void BindText(sqlite3_stmt* st, int i, std::string_view v) {
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

// Amounts are scaled integers of 4 places, as the fields store them; `n / d` rounded half away from
// zero (d > 0).
std::int64_t DivideRounded(__int128 n, __int128 d) {
  const __int128 q = (n < 0 ? -n : n) * 2 + d;
  const __int128 r = q / (2 * d);
  return static_cast<std::int64_t>(n < 0 ? -r : r);
}

struct Layer {
  std::int64_t row = 0, purchaseId = 0, date = 0;
  std::int64_t quantity = 0, used = 0, unitCost = 0;  // 4 places
  bool changed = false;
};

// Where an item's lines took stock from, with what they moved there.
struct Place {
  std::string location, bin;
  std::int64_t onHand = 0, committed = 0;
};

struct Item {
  std::int64_t row = 0;
  std::size_t open = 0;                    // the first layer that may still hold stock
  std::vector<Layer> layers;               // oldest first
  std::int64_t onHand = 0, committed = 0;  // what the lines moved
  std::vector<Place> places;
};

struct Line {
  std::int64_t row, ticket, quantity, release;
  std::size_t item;
  std::size_t place;
};

// The company holds only what this floor posts: pick-ticket lines taking stock from a place, no
// serials, no assemblies; checked once before the timed posting (the library checks each line as
// it posts it).
void CheckCompany(Db& db) {
  sqlite3_stmt* odd = db.Prepare(
      "SELECT (SELECT COUNT(*) FROM INTKDET d JOIN INTICKET t ON t.TicketID = d.TicketID"
      " WHERE t.BatchID = 1 AND t.Posted = 0 AND (d.AssemblyID <> 0 OR d.ItemID = '' OR d.Type <> 'Job'"
      " OR d.SerialID <> 0 OR d.Source = '' OR d.LocationFrom = ''))"
      " + (SELECT COUNT(*) FROM INASHD a JOIN INTICKET t ON t.TicketID = a.TicketID WHERE t.BatchID = 1)"
      " + (SELECT COUNT(*) FROM INTICKET WHERE BatchID = 1 AND Posted = 0 AND Date = 0)");
  if (db.Number(odd, 1) != 0) Die(db.handle(), "a line or ticket the floor does not post");
}

// The posting itself, in one transaction (what the benchmark times and profiles).
void FloorPosting(Db& db) {
  db.Exec("BEGIN IMMEDIATE");
  sqlite3_stmt* periodOf = db.Prepare(
      "SELECT FiscalPeriod FROM GLFISCAL WHERE PeriodText = ?1 ORDER BY FiscalPeriod DESC LIMIT 1");
  sqlite3_stmt* lastJournal = db.Prepare("SELECT MAX(JournalNo) FROM GLTRANS");
  sqlite3_stmt* counter = db.Prepare("SELECT next FROM plr_autonumber WHERE tbl = 'GLTRANS'");
  sqlite3_stmt* lastTrans = db.Prepare("SELECT MAX(RecordID) FROM GLTRANS");
  // Every line of the batch's unposted tickets, ticket by ticket, with what posting a removal needs.
  sqlite3_stmt* linesOf = db.Prepare(
      "SELECT t.rowid, t.TicketID, d.rowid, d.ItemID, d.Quantity, d.ExtQuantity, d.LocationFrom, d.BinFrom"
      " FROM INTICKET t LEFT JOIN INTKDET d ON d.TicketID = t.TicketID"
      " WHERE t.BatchID = 1 AND t.Posted = 0 ORDER BY t.BatchID, t.TicketID, d.rowid");
  sqlite3_stmt* itemRow = db.Prepare("SELECT rowid FROM INMASTER WHERE ItemID = ?1");
  sqlite3_stmt* layersOf = db.Prepare(
      "SELECT rowid, PurchaseID, Date, Quantity, QuantityUsed, UnitCost FROM INPURCH WHERE ItemID = ?1");
  sqlite3_stmt* insertTrans = db.Prepare(
      "INSERT INTO GLTRANS (RecordID, FiscalPeriod, PeriodText, JournalNo) VALUES (?1, ?2, ?3, ?4)");
  sqlite3_stmt* updateLine = db.Prepare(
      "UPDATE INTKDET SET UnitCost = ?1, NetSalesPrice = ?2, CostOfGoodsSold = ?3, GLTransID = ?4 WHERE "
      "rowid = ?5");
  sqlite3_stmt* updateTicket =
      db.Prepare("UPDATE INTICKET SET Posted = 1, FiscalPeriod = ?1, PeriodText = ?2 WHERE rowid = ?3");
  sqlite3_stmt* updateLayer = db.Prepare("UPDATE INPURCH SET QuantityUsed = ?1 WHERE rowid = ?2");
  sqlite3_stmt* updateStock = db.Prepare(
      "UPDATE INITEM SET Quantity = Quantity + ?1, Committed = Committed + ?2"
      " WHERE ItemID = ?3 AND LocationID = ?4 AND BinID = ?5");
  sqlite3_stmt* updateItem =
      db.Prepare("UPDATE INMASTER SET OnHand = OnHand + ?1, Committed = Committed + ?2 WHERE rowid = ?3");
  sqlite3_stmt* updateBatch = db.Prepare("UPDATE INBATCH SET DateLastPosting = ?1 WHERE BatchID = 1");
  sqlite3_stmt* updateCounter =
      db.Prepare("UPDATE plr_autonumber SET next = ?1 WHERE tbl = 'GLTRANS' AND next < ?1");

  static constexpr std::string_view kPeriodText = "03/25";  // of the posting date
  BindText(periodOf, 1, kPeriodText);
  const std::int64_t period = db.Number(periodOf, -1);
  if (period < 0) Die(db.handle(), "no fiscal period");
  std::int64_t journal = db.Number(lastJournal, 0) + 1;
  std::int64_t trans = std::max(db.Number(counter, 1), db.Number(lastTrans, 0) + 1);
  // The parameters every ticket shares are bound once.
  sqlite3_bind_int64(insertTrans, 2, period);
  BindText(insertTrans, 3, kPeriodText);
  sqlite3_bind_int64(updateTicket, 1, period);
  BindText(updateTicket, 2, kPeriodText);

  // The lines are read first (the updates then write a table no statement is reading); items are
  // numbered in the order met, with their layers oldest first.
  std::vector<Item> items;
  std::unordered_map<std::string, std::size_t> itemNumbers;
  std::vector<std::int64_t> ticketRows;
  std::vector<Line> lines;
  std::int64_t lastTicket = -1;
  while (sqlite3_step(linesOf) == SQLITE_ROW) {
    const std::int64_t ticket = sqlite3_column_int64(linesOf, 1);
    if (ticket != lastTicket) {
      ticketRows.push_back(sqlite3_column_int64(linesOf, 0));
      lastTicket = ticket;
    }
    if (sqlite3_column_type(linesOf, 2) == SQLITE_NULL) continue;  // a ticket without lines
    const std::string_view id = ColumnView(linesOf, 3);
    auto [it, added] = itemNumbers.try_emplace(std::string(id), items.size());
    if (added) {
      Item& state = items.emplace_back();
      BindText(itemRow, 1, id);
      state.row = db.Number(itemRow, 0);
      BindText(layersOf, 1, id);
      while (sqlite3_step(layersOf) == SQLITE_ROW) {
        Layer& l = state.layers.emplace_back();
        l.row = sqlite3_column_int64(layersOf, 0);
        l.purchaseId = sqlite3_column_int64(layersOf, 1);
        l.date = sqlite3_column_int64(layersOf, 2);
        l.quantity = sqlite3_column_int64(layersOf, 3);
        l.used = sqlite3_column_int64(layersOf, 4);
        l.unitCost = std::llround(sqlite3_column_double(layersOf, 5) * 10000.0);
      }
      sqlite3_reset(layersOf);
      std::sort(state.layers.begin(), state.layers.end(), [](const Layer& a, const Layer& b) {
        return a.date != b.date ? a.date < b.date : a.purchaseId < b.purchaseId;
      });
    }
    Item& state = items[it->second];
    const std::string_view location = ColumnView(linesOf, 6);
    const std::string_view bin = ColumnView(linesOf, 7);
    std::size_t place = 0;
    while (place < state.places.size() &&
           (state.places[place].location != location || state.places[place].bin != bin)) {
      ++place;
    }
    if (place == state.places.size()) state.places.push_back({std::string(location), std::string(bin)});
    lines.push_back({sqlite3_column_int64(linesOf, 2), ticket, sqlite3_column_int64(linesOf, 4),
                     sqlite3_column_int64(linesOf, 5), it->second, place});
  }
  sqlite3_reset(linesOf);

  // One ledger transaction per ticket, in ticket order; each line valued first in, first out over
  // the oldest open layers, the uncovered part at nothing.
  std::size_t next = 0;
  for (const std::int64_t ticketRow : ticketRows) {
    sqlite3_bind_int64(insertTrans, 1, trans);
    sqlite3_bind_int64(insertTrans, 4, journal++);
    db.Run(insertTrans);
    const std::int64_t ticket = next < lines.size() ? lines[next].ticket : -1;
    for (; next < lines.size() && lines[next].ticket == ticket; ++next) {
      const Line& line = lines[next];
      Item& state = items[line.item];
      std::int64_t left = line.quantity;
      __int128 found = 0;  // 8 places
      for (std::size_t i = state.open; left > 0 && i < state.layers.size(); ++i) {
        Layer& l = state.layers[i];
        const std::int64_t open = l.quantity - l.used;
        if (open <= 0) {
          if (i == state.open) ++state.open;
          continue;
        }
        const std::int64_t take = std::min(left, open);
        found += static_cast<__int128>(take) * l.unitCost;
        l.used += take;
        l.changed = true;
        left -= take;
      }
      const std::int64_t unit = line.quantity == 0 ? 0 : DivideRounded(found, line.quantity);
      const std::int64_t value = DivideRounded(static_cast<__int128>(line.quantity) * unit, 10000);
      sqlite3_bind_double(updateLine, 1, static_cast<double>(unit) / 10000.0);
      sqlite3_bind_int64(updateLine, 2, value);
      sqlite3_bind_int64(updateLine, 3, DivideRounded(value, 100));
      sqlite3_bind_int64(updateLine, 4, trans);
      sqlite3_bind_int64(updateLine, 5, line.row);
      db.Run(updateLine);
      Place& p = state.places[line.place];
      p.onHand -= line.quantity;
      p.committed -= line.release;
      state.onHand -= line.quantity;
      state.committed -= line.release;
    }
    sqlite3_bind_int64(updateTicket, 3, ticketRow);
    db.Run(updateTicket);
    ++trans;
  }
  for (const Item& item : items) {
    for (const Layer& l : item.layers) {
      if (!l.changed) continue;
      sqlite3_bind_int64(updateLayer, 1, l.used);
      sqlite3_bind_int64(updateLayer, 2, l.row);
      db.Run(updateLayer);
    }
    sqlite3_bind_int64(updateItem, 1, item.onHand);
    sqlite3_bind_int64(updateItem, 2, item.committed);
    sqlite3_bind_int64(updateItem, 3, item.row);
    db.Run(updateItem);
  }
  for (const auto& [id, number] : itemNumbers) {
    for (const Place& p : items[number].places) {
      sqlite3_bind_int64(updateStock, 1, p.onHand);
      sqlite3_bind_int64(updateStock, 2, p.committed);
      BindText(updateStock, 3, id);
      BindText(updateStock, 4, p.location);
      BindText(updateStock, 5, p.bin);
      db.Run(updateStock);
      if (sqlite3_changes(db.handle()) != 1)
        Die(db.handle(), "a stock row missing (not in the benchmark's company)");
    }
  }
  sqlite3_bind_int64(updateBatch, 1, PostingDate());
  db.Run(updateBatch);
  sqlite3_bind_int64(updateCounter, 1, trans);
  db.Run(updateCounter);
  db.Exec("COMMIT");
}

}  // namespace

Times PostingFloorOnce(const std::filesystem::path& folder) {
  Db db(folder / data::Company::kDatabaseName);
  CheckCompany(db);
  const auto t0 = Clock::now();
  const double cpu0 = CpuMs();
  FloorPosting(db);
  const double cpu1 = CpuMs();
  const auto t1 = Clock::now();
  return {Ms(t0, t1), cpu1 - cpu0};
}

bool SameTables(const std::filesystem::path& a, const std::filesystem::path& b) {
  sqlite3* da = nullptr;
  sqlite3* dbb = nullptr;
  const auto fileA = a / data::Company::kDatabaseName;
  const auto fileB = b / data::Company::kDatabaseName;
  if (sqlite3_open_v2(fileA.c_str(), &da, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_open_v2(fileB.c_str(), &dbb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "compare: cannot open both companies\n");
    std::exit(1);
  }
  auto tables = [](sqlite3* db) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(ColumnText(st, 0));
    sqlite3_finalize(st);
    return out;
  };
  const std::vector<std::string> names = tables(da);
  bool same = names == tables(dbb);
  if (!same) std::fprintf(stderr, "compare: the companies hold different tables\n");
  long long rows = 0;
  for (std::size_t t = 0; same && t < names.size(); ++t) {
    const std::string sql = "SELECT rowid, * FROM \"" + names[t] + "\" ORDER BY rowid";
    sqlite3_stmt* sa = nullptr;
    sqlite3_stmt* sb = nullptr;
    if (sqlite3_prepare_v2(da, sql.c_str(), -1, &sa, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(dbb, sql.c_str(), -1, &sb, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "compare: %s\n", sqlite3_errmsg(da));
      std::exit(1);
    }
    const int columns = sqlite3_column_count(sa);
    for (;;) {
      const int ra = sqlite3_step(sa);
      const int rb = sqlite3_step(sb);
      if (ra != rb) {
        std::fprintf(stderr, "compare: %s has more rows on one side\n", names[t].c_str());
        same = false;
        break;
      }
      if (ra != SQLITE_ROW) break;
      ++rows;
      for (int c = 0; c < columns; ++c) {
        const int type = sqlite3_column_type(sa, c);
        bool equal = type == sqlite3_column_type(sb, c);
        if (equal && type == SQLITE_INTEGER)
          equal = sqlite3_column_int64(sa, c) == sqlite3_column_int64(sb, c);
        if (equal && type == SQLITE_FLOAT) {
          const double x = sqlite3_column_double(sa, c);
          const double y = sqlite3_column_double(sb, c);
          equal = std::memcmp(&x, &y, sizeof x) == 0;
        }
        if (equal && (type == SQLITE_TEXT || type == SQLITE_BLOB))
          equal = ColumnText(sa, c) == ColumnText(sb, c);
        if (!equal) {
          std::fprintf(stderr, "compare: %s row %lld, column %s: \"%s\" / \"%s\"\n", names[t].c_str(),
                       static_cast<long long>(sqlite3_column_int64(sa, 0)), sqlite3_column_name(sa, c),
                       ColumnText(sa, c).c_str(), ColumnText(sb, c).c_str());
          same = false;
          break;
        }
      }
      if (!same) break;
    }
    sqlite3_finalize(sa);
    sqlite3_finalize(sb);
  }
  sqlite3_close(da);
  sqlite3_close(dbb);
  if (same) std::printf("  both sides left the same %zu tables (%lld rows)\n", names.size(), rows);
  return same;
}

}  // namespace plr::bench
