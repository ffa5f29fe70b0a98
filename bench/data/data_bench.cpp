// Data layer speed beside hand-written SQLite statements doing the same work, in the same run.
//
//   data_bench [folder]     (default: a folder under the system's temporary folder, kept for reuse)
//
// The store holds 100,000 items (the item master's layout) and 1,000,000 ticket lines; it is
// generated on the first run. Each case prints the data layer's time per operation, the hand-written
// statement's, and their ratio.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"

using namespace plr;        // NOLINT(google-build-using-namespace)
using namespace plr::data;  // NOLINT(google-build-using-namespace)

namespace {

// --- the two files (the layouts of the item master and of the ticket lines) ---

#define ITEM_FIELDS(X)                                                                                       \
  X(std::uint32_t, RecordID)                                                                                 \
  X(core::Text<25>, ItemID)                                                                                  \
  X(core::Text<60>, Description) X(core::Dec<31 COMMA 0>, UPC) X(core::Text<8>, Unit)                        \
      X(core::Text<8>, SellUnit1) X(core::Text<8>, SellUnit2) X(core::Text<8>, SellUnit3)                    \
          X(core::Dec<15 COMMA 4>, Quantity) X(core::Text<15>, SerialNo) X(core::Dec<15 COMMA 3>, Weight)    \
              X(core::Dec<3 COMMA 0>, Warehouse) X(core::Text<10>, Location) X(core::Text<10>, Bin) X(       \
                  core::Text<25>, AltItemID) X(core::Text<2>, ABCRanking) X(core::Dec<15 COMMA 4>, LastCost) \
                  X(core::Text<5>, EvalMethod) X(core::Text<30>, Category) X(std::uint8_t, Hazardous) X(     \
                      core::Text<12>, GLAccount) X(core::Text<12>, IncomeAccount) X(std::uint8_t, Taxable)   \
                      X(core::Text<14>, CostCode) X(core::Dec<15 COMMA 4>, OnHand) X(                        \
                          core::Dec<15 COMMA 4>, OnOrder) X(core::Dec<15 COMMA 4>, Committed)                \
                          X(core::Dec<15 COMMA 2>, ReOrderLevel) X(core::Dec<15 COMMA 4>, MinStockingLevel)  \
                              X(core::Date, DateChanged) X(core::Text<10>, DefaultPickMethod)                \
                                  X(std::uint8_t, Serialized) X(double, AverageCost) X(double, StandardCost) \
                                      X(core::Text<40>, UD1) X(core::Text<40>, UD2) X(core::Text<40>, UD3)   \
                                          X(core::Text<40>, UD4) X(core::Text<40>, UD5)                      \
                                              X(core::Text<40>, UD6) X(core::Text<40>, UD7)                  \
                                                  X(core::Text<40>, UD8) X(core::Text<40>, UD9) X(           \
                                                      core::Text<40>, UD10) X(core::Text<40>, UD11)          \
                                                      X(core::Text<40>, UD12) X(core::Text<40>, UD13) X(     \
                                                          core::Text<40>, UD14) X(core::Text<40>, UD15)      \
                                                          X(std::uint8_t, Active) X(std::uint8_t, Exempt) X( \
                                                              std::uint8_t, Labor)                           \
                                                              X(core::Text<1>, AssemblyType) X(              \
                                                                  core::Text<100>, POSScreenMsg)             \
                                                                  X(core::Text<100>, POSPrintMsg) X(         \
                                                                      core::Dec<31 COMMA 15>,                \
                                                                      DefaultPurchasePrice)                  \
                                                                      X(std::uint8_t, DistributeComponents)  \
                                                                          X(core::Date, ModifyDate)          \
                                                                              X(core::Time, ModifyTime)      \
                                                                                  X(core::Dec<15 COMMA 4>,   \
                                                                                    DefaultQuantityAR)

#define LINE_FIELDS(X)                                                                                      \
  X(std::uint32_t, TicketID)                                                                                \
  X(std::uint32_t, DetailID)                                                                                \
  X(std::uint32_t, AssemblyID) X(core::Text<10>, Type) X(std::uint32_t, Reserved22)                         \
      X(core::Text<10>, LocationFrom) X(core::Text<10>, BinFrom) X(core::Text<10>, LocationTo)              \
          X(core::Text<10>, BinTo) X(core::Text<10>, JobID) X(core::Text<14>, CostCode)                     \
              X(core::Text<10>, ChangeOrder) X(std::uint32_t, ChangeOrderID) X(core::Text<10>, EquipmentID) \
                  X(core::Text<10>, CostCategory) X(core::Text<25>, ItemID)                                 \
                      X(core::Dec<15 COMMA 4>, Quantity) X(core::Dec<15 COMMA 4>, ExtQuantity)              \
                          X(double, UnitCost) X(core::Dec<15 COMMA 4>, NetSalesPrice)                       \
                              X(core::Text<12>, Account) X(std::uint32_t, SerialID)                         \
                                  X(core::Text<10>, ValueType) X(std::uint32_t, VendorCustomerID)           \
                                      X(core::Text<3>, Source) X(std::uint32_t, GLTransID)                  \
                                          X(core::Dec<15 COMMA 2>, CostOfGoodsSold)                         \
                                              X(core::Text<8>, UnitName) X(core::Text<30>, InvoiceNo)       \
                                                  X(std::uint8_t, Filled) X(std::uint32_t, CSDetailID)

#define COMMA ,
#define DECLARE(T, name) T name{};
#define FIELD(T, name) .Field(#name, &Rec::name)

struct ItemRec {
  ITEM_FIELDS(DECLARE)
};
struct LineRec {
  LINE_FIELDS(DECLARE)
};

const FileSchema& ItemSchema() {
  using Rec = ItemRec;
  static const FileSchema s = SchemaBuilder<Rec>("INMASTER", "INM") ITEM_FIELDS(FIELD)
                                  .Key("KeyItemID", {"ItemID"}, KeyUnique | KeyPrimary)
                                  .Key("KeyRecordID", {"RecordID"}, KeyUnique)
                                  .AutoNumber("RecordID")
                                  .Build();
  return s;
}

const FileSchema& LineSchema() {
  using Rec = LineRec;
  static const FileSchema s = SchemaBuilder<Rec>("INTKDET", "INTD") LINE_FIELDS(FIELD)
                                  .Key("KeyTicketID", {"TicketID"})
                                  .Key("KeyDetailID", {"DetailID"}, KeyUnique | KeyPrimary)
                                  .Key("KeyAssemblyID", {"AssemblyID"})
                                  .Key("KeyItemID", {"ItemID"})
                                  .AutoNumber("DetailID")
                                  .Build();
  return s;
}

// --- hand-written reading of a result column into a member ---

template <std::size_t N>
void Read(core::Text<N>& m, sqlite3_stmt* st, int c) {
  m = std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                       static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
}
template <int D, int P>
void Read(core::Dec<D, P>& m, sqlite3_stmt* st, int c) {
  if constexpr (D > 18) {
    m = sqlite::DecodeWide(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), P);
  } else {
    m = core::Decimal::FromParts(sqlite3_column_int64(st, c), P);
  }
}
void Read(double& m, sqlite3_stmt* st, int c) {
  m = sqlite3_column_double(st, c);
}
void Read(core::Date& m, sqlite3_stmt* st, int c) {
  m = core::Date(sqlite3_column_int(st, c));
}
void Read(core::Time& m, sqlite3_stmt* st, int c) {
  m = core::Time(sqlite3_column_int(st, c));
}
template <class T>
requires std::is_integral_v<T>
void Read(T& m, sqlite3_stmt* st, int c) {
  m = static_cast<T>(sqlite3_column_int64(st, c));
}

#define READ(T, name) Read(r.name, st, c++);
void ReadItem(ItemRec& r, sqlite3_stmt* st) {
  int c = 1;
  ITEM_FIELDS(READ)
}
void ReadLine(LineRec& r, sqlite3_stmt* st) {
  int c = 1;
  LINE_FIELDS(READ)
}

std::string Columns(const FileSchema& s) {
  std::string out = "rowid";
  for (const auto& f : s.fields) out += ", \"" + f.name + "\"";
  return out;
}

// --- timing ---

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs both sides interleaved `rounds` times, each round `ops` operations; prints microseconds per
// operation (median of the rounds) and the ratio.
void Compare(const char* name, int rounds, int ops, const std::function<void(int)>& ours,
             const std::function<void(int)>& hand) {
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < ops; ++i) ours(i);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < ops; ++i) hand(i);
    auto t2 = std::chrono::steady_clock::now();
    a.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / ops);
    b.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / ops);
  }
  const double ma = Median(a), mb = Median(b);
  std::printf("%-46s %12.2f us %12.2f us   x%.2f\n", name, ma, mb, ma / mb);
}

void Check(Status s, const char* what) {
  if (s != Status::kOk) {
    std::fprintf(stderr, "%s: %s (%s)\n", what, LastError().Message().c_str(),
                 LastError().driverMessage.c_str());
    std::exit(1);
  }
}

std::string ItemId(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "IT-%06d", i * 7919 % 100000);
  return buf;
}

void Generate(FileManager& items, ItemRec& item, FileManager& lines, LineRec& line) {
  std::printf("generating 100,000 items and 1,000,000 ticket lines...\n");
  std::mt19937 rng(42);
  std::vector<std::string> jobs;
  for (int j = 0; j < 500; ++j) jobs.push_back(std::to_string(1000 + j));
  Transaction tx({items, lines}, std::chrono::milliseconds(60000));
  Check(tx.StartStatus(), "transaction");
  for (int i = 0; i < 100000; ++i) {
    items.Clear();
    item.ItemID = ItemId(i);
    item.Description = "Item number " + std::to_string(i) + (i % 3 ? " copper fitting" : " Steel pipe");
    item.Unit = "EA";
    item.Category = i % 7 ? "Fittings" : "pipe";
    item.OnHand = core::Decimal::FromParts(static_cast<core::Decimal::Mantissa>(rng() % 100000000), 4);
    item.OnOrder = core::Decimal::FromParts(static_cast<core::Decimal::Mantissa>(rng() % 1000000), 4);
    item.DefaultPurchasePrice = core::Decimal::FromParts(static_cast<core::Decimal::Mantissa>(rng()), 15);
    item.AverageCost = static_cast<double>(rng() % 100000) / 100.0;
    item.UD1 = "user field one";
    item.Active = 1;
    item.AssemblyType = "N";
    Check(items.TryInsert(), "insert item");
  }
  for (int i = 0; i < 1000000; ++i) {
    lines.Clear();
    line.TicketID = static_cast<std::uint32_t>(i / 8 + 1);
    line.Type = i % 2 ? "Job" : "Location";
    line.LocationFrom = "MAIN";
    line.BinFrom = "A1";
    line.JobID = jobs[static_cast<std::size_t>(i % 500)];
    line.CostCode = "100-200M";
    line.ItemID = ItemId(static_cast<int>(rng() % 100000));
    line.Quantity = core::Decimal::FromParts(static_cast<core::Decimal::Mantissa>(rng() % 1000000), 4);
    line.UnitCost = static_cast<double>(rng() % 10000) / 100.0;
    line.Source = "TIK";
    line.UnitName = "EA";
    Check(lines.TryInsert(), "insert line");
  }
  Check(tx.Commit(), "commit");
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "plr_data_bench";
  std::filesystem::create_directories(folder);
  RegisterFile(ItemSchema());
  RegisterFile(LineSchema());
  Check(Company::Open(folder), "open");

  ItemRec item;
  FileManager items(ItemSchema(), item);
  LineRec line;
  FileManager lines(LineSchema(), line);
  if (items.Records() != 100000 || lines.Records() != 1000000) {
    Company::Close();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Check(Company::Open(folder), "open");
    Generate(items, item, lines, line);
  }

  // The hand-written side: a plain connection with the same settings.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((folder / Company::kDatabaseName).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK)
    return 1;
  sqlite::RegisterFunctions(db);
  sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
  auto prepare = [&](const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
      std::exit(1);
    }
    return st;
  };
  const std::string itemCols = Columns(ItemSchema());
  const std::string lineCols = Columns(LineSchema());

  std::printf("%-46s %15s %15s   %s\n", "case", "data layer", "hand-written", "ratio");

  // Keyed fetch of random items.
  std::vector<std::string> ids;
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) ids.push_back(ItemId(static_cast<int>(rng() % 100000)));
  sqlite3_stmt* fetch = prepare("SELECT " + itemCols + " FROM INMASTER WHERE ItemID = ?1 LIMIT 1");
  ItemRec handItem;
  Compare(
      "keyed fetch (INMASTER by KeyItemID)", 7, 20000,
      [&](int i) {
        item.ItemID = ids[static_cast<std::size_t>(i)];
        if (items.TryFetch("KeyItemID") != Status::kOk) std::exit(2);
      },
      [&](int i) {
        const std::string& id = ids[static_cast<std::size_t>(i)];
        sqlite3_bind_text(fetch, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
        if (sqlite3_step(fetch) != SQLITE_ROW) std::exit(3);
        ReadItem(handItem, fetch);
        sqlite3_reset(fetch);
      });

  // Pages of 30 rows at the start, in the middle and at the end of the item file.
  struct Order {
    const char* name;
    const char* view;  // order of the view
    const char* sql;   // the same order in SQL
    const char* cmp;   // keyset condition after (?1 = value, ?2 = rowid)
    const char* term;  // expression of the value
  };
  const Order orders[] = {
      {"key KeyItemID", "KeyItemID", "ItemID ASC, rowid ASC", "(ItemID, rowid) > (?1, ?2)", "ItemID"},
      {"order term -INM:ITEMID", "-INM:ITEMID", "ItemID DESC, rowid ASC",
       "ItemID < ?1 OR (ItemID = ?1 AND rowid > ?2)", "ItemID"},
      {"order term +UPPER(INM:ITEMID)", "+UPPER(INM:ITEMID)", "ItemID COLLATE PLRNOCASE ASC, rowid ASC",
       "(ItemID, rowid) > (?1 COLLATE PLRNOCASE, ?2)", "ItemID"},
      {"order term -INM:ONORDER", "-INM:ONORDER", "OnOrder DESC, rowid ASC",
       "OnOrder < ?1 OR (OnOrder = ?1 AND rowid > ?2)", "OnOrder"},
  };
  for (const Order& o : orders) {
    View view(items);
    view.Order(o.view);
    std::vector<ViewRow> rows;
    // The row in the middle, found once by walking pages of 1,000.
    Check(view.FirstPage(1000, rows), "page");
    for (int i = 0; i < 49; ++i) Check(view.PageAfter(rows.back().position, 1000, rows), "page");
    const Position middle = rows.back().position;
    const core::Value middleValue =
        view.Value(rows.back(), o.term == std::string("ItemID") ? "INM:ItemID" : "INM:OnOrder");

    std::string rowsSql = "SELECT " + itemCols + " FROM INMASTER";
    std::string reverse = o.sql;
    // The hand-written statements: first page, page after the middle row, last page (read backwards).
    sqlite3_stmt* first = prepare(rowsSql + " ORDER BY " + o.sql + " LIMIT 30");
    sqlite3_stmt* after = prepare(rowsSql + " WHERE " + o.cmp + " ORDER BY " + o.sql + " LIMIT 30");
    std::string back = o.sql;
    for (auto [from, to] : {std::pair{"ASC", "@"}, {"DESC", "ASC"}, {"@", "DESC"}}) {
      for (std::size_t p; (p = back.find(from)) != std::string::npos;)
        back.replace(p, std::string(from).size(), to);
    }
    sqlite3_stmt* last = prepare(rowsSql + " ORDER BY " + back + " LIMIT 30");
    std::vector<ItemRec> handRows(30);
    auto runHand = [&](sqlite3_stmt* st, bool bindMiddle, bool reversed) {
      if (bindMiddle) {
        sqlite::BindStored(st, 1, sqlite::EncodeValue(ItemSchema().Field(o.term), middleValue));
        sqlite3_bind_int64(st, 2, sqlite3_int64{0});
      }
      std::size_t n = 0;
      while (sqlite3_step(st) == SQLITE_ROW) ReadItem(handRows[n++], st);
      if (reversed) std::reverse(handRows.begin(), handRows.begin() + static_cast<std::ptrdiff_t>(n));
      sqlite3_reset(st);
      if (n != 30) std::exit(4);
    };
    const int rounds = 5;
    const int ops =
        std::string(o.view) == "-INM:ONORDER" || std::string(o.view) == "+UPPER(INM:ITEMID)" ? 5 : 2000;
    Compare((std::string("page of 30, start, ") + o.name).c_str(), rounds, ops,
            [&](int) { Check(view.FirstPage(30, rows), "page"); },
            [&](int) { runHand(first, false, false); });
    Compare((std::string("page of 30, middle, ") + o.name).c_str(), rounds, ops,
            [&](int) { Check(view.PageAfter(middle, 30, rows), "page"); },
            [&](int) { runHand(after, true, false); });
    Compare((std::string("page of 30, end, ") + o.name).c_str(), rounds, ops,
            [&](int) { Check(view.LastPage(30, rows), "page"); }, [&](int) { runHand(last, false, true); });
    sqlite3_finalize(first);
    sqlite3_finalize(after);
    sqlite3_finalize(last);
  }

  // A new order that no index serves: its first page sorts every item once into the view's sorted
  // copy (later pages seek in it, as above); the hand-written statement sorts for every page.
  {
    sqlite3_stmt* firstSorted = prepare(
        "SELECT " + itemCols + " FROM INMASTER ORDER BY Description COLLATE PLRNOCASE, rowid LIMIT 30");
    std::vector<ViewRow> rows;
    std::vector<ItemRec> handRows(30);
    Compare(
        "first page of a new order +UPPER(INM:DESCRIPTION)", 3, 3,
        [&](int) {
          View v(items);
          v.Order("+UPPER(INM:DESCRIPTION)");
          Check(v.FirstPage(30, rows), "page");
        },
        [&](int) {
          std::size_t n = 0;
          while (sqlite3_step(firstSorted) == SQLITE_ROW) ReadItem(handRows[n++], firstSorted);
          sqlite3_reset(firstSorted);
        });
    sqlite3_finalize(firstSorted);
  }

  // Full scan of the ticket lines in file order.
  sqlite3_stmt* scan = prepare("SELECT " + lineCols + " FROM INTKDET ORDER BY rowid");
  double sumOurs = 0, sumHand = 0;
  LineRec handLine;
  Compare(
      "full scan of 1,000,000 ticket lines (view)", 3, 1,
      [&](int) {
        View v(lines);
        Check(v.Open(), "open view");
        while (v.TryNext() == Status::kOk) sumOurs += line.UnitCost;
      },
      [&](int) {
        while (sqlite3_step(scan) == SQLITE_ROW) {
          ReadLine(handLine, scan);
          sumHand += handLine.UnitCost;
        }
        sqlite3_reset(scan);
      });
  Compare(
      "full scan of 1,000,000 ticket lines (file order)", 3, 1,
      [&](int) {
        lines.SetFileOrder();
        while (lines.TryNext() == Status::kOk) sumOurs += line.UnitCost;
      },
      [&](int) {
        while (sqlite3_step(scan) == SQLITE_ROW) {
          ReadLine(handLine, scan);
          sumHand += handLine.UnitCost;
        }
        sqlite3_reset(scan);
      });
  if (sumOurs != sumHand * 1.0 && std::abs(sumOurs - sumHand) > 1e-3 * std::abs(sumHand))
    std::printf("(sums differ)\n");
  sqlite3_finalize(fetch);
  sqlite3_finalize(scan);
  sqlite3_close(db);
  Company::Close();
  return 0;
}
