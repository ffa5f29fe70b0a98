// The posting benchmark's floor: batch 1 posted directly on SQLite's C API, written by hand for what
// the benchmark's company holds (pick tickets whose lines take stock from a place, first in first
// out, no serials, no assemblies). It writes the rows the posting writes, and in each only the
// columns that change: the lines' values and ledger transaction, the tickets' posted flag and
// period, one ledger transaction per ticket, each cost layer's used quantity, each stock row and
// item once with what the lines moved, the batch's last posting date and the ledger's numbering.
// SameTables checks afterwards that both sides left the same tables.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/posting_company.h"
#include "platform/core/decimal.h"
#include "platform/data/company.h"
#include "platform/data/sqlite/codec.h"

namespace plr::bench {

namespace {

using core::Decimal;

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

// A decimal as its field of `places` places stores it: rounded half away from zero, scaled.
std::int64_t Scaled(const Decimal& d, int places) {
  return static_cast<std::int64_t>(d.Round(places).mantissa());
}

std::string ColumnText(sqlite3_stmt* st, int c) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  return t != nullptr ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string();
}

void BindText(sqlite3_stmt* st, int i, const std::string& v) {
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

struct Layer {
  std::int64_t row = 0, purchaseId = 0, date = 0;
  Decimal quantity, used, unitCost;
  bool changed = false;
};

struct Item {
  std::int64_t row = 0;
  std::vector<Layer> layers;  // oldest first
  Decimal onHand, committed;  // what the lines moved
};

struct Moved {
  Decimal onHand, committed;
};

}  // namespace

Times PostingFloorOnce(const std::filesystem::path& folder) {
  Db db(folder / data::Company::kDatabaseName);
  const auto t0 = Clock::now();
  const double cpu0 = CpuMs();
  db.Exec("BEGIN IMMEDIATE");
  sqlite3_stmt* ticketsOf = db.Prepare(
      "SELECT rowid, TicketID, Date FROM INTICKET WHERE BatchID = 1 AND Posted = 0 ORDER BY BatchID, "
      "TicketID");
  sqlite3_stmt* periodOf = db.Prepare(
      "SELECT FiscalPeriod FROM GLFISCAL WHERE PeriodText = ?1 ORDER BY FiscalPeriod DESC LIMIT 1");
  sqlite3_stmt* lastJournal = db.Prepare("SELECT MAX(JournalNo) FROM GLTRANS");
  sqlite3_stmt* counter = db.Prepare("SELECT next FROM plr_autonumber WHERE tbl = 'GLTRANS'");
  sqlite3_stmt* lastTrans = db.Prepare("SELECT MAX(RecordID) FROM GLTRANS");
  sqlite3_stmt* insertTrans = db.Prepare(
      "INSERT INTO GLTRANS (RecordID, FiscalPeriod, PeriodText, JournalNo) VALUES (?1, ?2, ?3, ?4)");
  // What a posting reads of a line to post any kind of line: a removal its source, an addition its
  // unit cost and destination, a transfer both places, a serial's layer the line's id.
  sqlite3_stmt* linesOf = db.Prepare(
      "SELECT rowid, AssemblyID, ItemID, Type, Quantity, ExtQuantity, LocationFrom, BinFrom, SerialID, "
      "Source,"
      " DetailID, LocationTo, BinTo, UnitCost FROM INTKDET WHERE TicketID = ?1 ORDER BY rowid");
  sqlite3_stmt* assemblies = db.Prepare("SELECT 1 FROM INASHD WHERE TicketID = ?1 LIMIT 1");
  sqlite3_stmt* itemRow = db.Prepare("SELECT rowid FROM INMASTER WHERE ItemID = ?1");
  sqlite3_stmt* layersOf = db.Prepare(
      "SELECT rowid, PurchaseID, Date, Quantity, QuantityUsed, UnitCost FROM INPURCH WHERE ItemID = ?1");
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

  const std::string periodText = "03/25";  // of the posting date
  BindText(periodOf, 1, periodText);
  const std::int64_t period = db.Number(periodOf, -1);
  if (period < 0) Die(db.handle(), "no fiscal period");
  std::int64_t journal = db.Number(lastJournal, 0) + 1;
  std::int64_t trans = std::max(db.Number(counter, 1), db.Number(lastTrans, 0) + 1);

  struct Ticket {
    std::int64_t row, id, date;
  };
  std::vector<Ticket> tickets;
  while (sqlite3_step(ticketsOf) == SQLITE_ROW) {
    tickets.push_back({sqlite3_column_int64(ticketsOf, 0), sqlite3_column_int64(ticketsOf, 1),
                       sqlite3_column_int64(ticketsOf, 2)});
  }
  sqlite3_reset(ticketsOf);

  std::unordered_map<std::string, Item> items;
  std::map<std::tuple<std::string, std::string, std::string>, Moved> places;
  for (const Ticket& t : tickets) {
    if (t.date == 0) Die(db.handle(), "a ticket without a date (not in the benchmark's company)");
    sqlite3_bind_int64(insertTrans, 1, trans);
    sqlite3_bind_int64(insertTrans, 2, period);
    BindText(insertTrans, 3, periodText);
    sqlite3_bind_int64(insertTrans, 4, journal++);
    db.Run(insertTrans);
    sqlite3_bind_int64(linesOf, 1, t.id);
    while (sqlite3_step(linesOf) == SQLITE_ROW) {
      const std::string item = ColumnText(linesOf, 2);
      if (sqlite3_column_int64(linesOf, 1) != 0 || item.empty()) continue;
      if (ColumnText(linesOf, 3) != "Job" || sqlite3_column_int64(linesOf, 8) != 0 ||
          ColumnText(linesOf, 9).empty()) {
        Die(db.handle(), "a line the floor does not post (not in the benchmark's company)");
      }
      const Decimal qty = Decimal::FromParts(sqlite3_column_int64(linesOf, 4), 4);
      const Decimal release = Decimal::FromParts(sqlite3_column_int64(linesOf, 5), 4);
      auto [it, added] = items.try_emplace(item);
      Item& state = it->second;
      if (added) {
        BindText(itemRow, 1, item);
        state.row = db.Number(itemRow, 0);
        BindText(layersOf, 1, item);
        while (sqlite3_step(layersOf) == SQLITE_ROW) {
          Layer l;
          l.row = sqlite3_column_int64(layersOf, 0);
          l.purchaseId = sqlite3_column_int64(layersOf, 1);
          l.date = sqlite3_column_int64(layersOf, 2);
          l.quantity = Decimal::FromParts(sqlite3_column_int64(layersOf, 3), 4);
          l.used = Decimal::FromParts(sqlite3_column_int64(layersOf, 4), 4);
          l.unitCost = Decimal::FromDouble(sqlite3_column_double(layersOf, 5), 4);
          state.layers.push_back(l);
        }
        sqlite3_reset(layersOf);
        std::sort(state.layers.begin(), state.layers.end(), [](const Layer& a, const Layer& b) {
          return a.date != b.date ? a.date < b.date : a.purchaseId < b.purchaseId;
        });
      }
      // First in, first out: the oldest open layers, the uncovered part valued at nothing.
      Decimal left = qty, found;
      for (Layer& l : state.layers) {
        if (left <= Decimal(0)) break;
        const Decimal open = l.quantity - l.used;
        if (open <= Decimal(0)) continue;
        const Decimal take = std::min(left, open);
        found += take * l.unitCost;
        l.used += take;
        l.changed = true;
        left -= take;
      }
      const Decimal unit = qty.IsZero() ? Decimal(0) : (found / qty).Round(4);
      const Decimal value = (qty * unit).Round(4);
      sqlite3_bind_double(updateLine, 1, unit.ToDouble());
      sqlite3_bind_int64(updateLine, 2, Scaled(value, 4));
      sqlite3_bind_int64(updateLine, 3, Scaled(value, 2));
      sqlite3_bind_int64(updateLine, 4, trans);
      sqlite3_bind_int64(updateLine, 5, sqlite3_column_int64(linesOf, 0));
      db.Run(updateLine);
      Moved& m = places[{item, ColumnText(linesOf, 6), ColumnText(linesOf, 7)}];
      m.onHand -= qty;
      m.committed -= release;
      state.onHand -= qty;
      state.committed -= release;
    }
    sqlite3_reset(linesOf);
    // Assemblies to build and bundles to take apart come with headers of their own.
    sqlite3_bind_int64(assemblies, 1, t.id);
    if (db.Number(assemblies, 0) != 0)
      Die(db.handle(), "a ticket with assemblies (not in the benchmark's company)");
    sqlite3_bind_int64(updateTicket, 1, period);
    BindText(updateTicket, 2, periodText);
    sqlite3_bind_int64(updateTicket, 3, t.row);
    db.Run(updateTicket);
    ++trans;
  }
  for (const auto& [id, item] : items) {
    for (const Layer& l : item.layers) {
      if (!l.changed) continue;
      sqlite3_bind_int64(updateLayer, 1, Scaled(l.used, 4));
      sqlite3_bind_int64(updateLayer, 2, l.row);
      db.Run(updateLayer);
    }
    sqlite3_bind_int64(updateItem, 1, Scaled(item.onHand, 4));
    sqlite3_bind_int64(updateItem, 2, Scaled(item.committed, 4));
    sqlite3_bind_int64(updateItem, 3, item.row);
    db.Run(updateItem);
  }
  for (const auto& [place, m] : places) {
    const auto& [item, location, bin] = place;
    sqlite3_bind_int64(updateStock, 1, Scaled(m.onHand, 4));
    sqlite3_bind_int64(updateStock, 2, Scaled(m.committed, 4));
    BindText(updateStock, 3, item);
    BindText(updateStock, 4, location);
    BindText(updateStock, 5, bin);
    db.Run(updateStock);
    if (sqlite3_changes(db.handle()) != 1)
      Die(db.handle(), "a stock row missing (not in the benchmark's company)");
  }
  sqlite3_bind_int64(updateBatch, 1, PostingDate());
  db.Run(updateBatch);
  sqlite3_bind_int64(updateCounter, 1, trans);
  db.Run(updateCounter);
  db.Exec("COMMIT");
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
