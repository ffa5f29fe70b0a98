// Data layer speed beside hand-written SQLite statements doing the same work, in the same run.
//
//   data_bench [folder] [items] [case]   (default: a folder under the system's temporary folder, kept
//                                         for reuse; 100000 items, 1000000 for the million-item size;
//                                         only the cases whose name holds `case`)
//
// The store holds the items (the item master's layout, with the item list's header orders declared)
// and 1,000,000 ticket lines; it is generated on the first run for each size. Each case prints the
// data layer's time per operation, the hand-written statement's (the same rows, the same indexes),
// and their ratio; the two sides run in turn, each round the other one first.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/common/sqlite_floor.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"

using namespace plr;        // NOLINT(google-build-using-namespace)
using namespace plr::data;  // NOLINT(google-build-using-namespace)

namespace {

// --- the two files (the layouts of the item master and of the ticket lines) ---

// clang-format off
#define ITEM_FIELDS(X) \
  X(std::uint32_t, RecordID) \
  X(core::Text<25>, ItemID) \
  X(core::Text<60>, Description) \
  X(core::Dec<31 COMMA 0>, UPC) \
  X(core::Text<8>, Unit) \
  X(core::Text<8>, SellUnit1) \
  X(core::Text<8>, SellUnit2) \
  X(core::Text<8>, SellUnit3) \
  X(core::Dec<15 COMMA 4>, Quantity) \
  X(core::Text<15>, SerialNo) \
  X(core::Dec<15 COMMA 3>, Weight) \
  X(core::Dec<3 COMMA 0>, Warehouse) \
  X(core::Text<10>, Location) \
  X(core::Text<10>, Bin) \
  X(core::Text<25>, AltItemID) \
  X(core::Text<2>, ABCRanking) \
  X(core::Dec<15 COMMA 4>, LastCost) \
  X(core::Text<5>, EvalMethod) \
  X(core::Text<30>, Category) \
  X(std::uint8_t, Hazardous) \
  X(core::Text<12>, GLAccount) \
  X(core::Text<12>, IncomeAccount) \
  X(std::uint8_t, Taxable) \
  X(core::Text<14>, CostCode) \
  X(core::Dec<15 COMMA 4>, OnHand) \
  X(core::Dec<15 COMMA 4>, OnOrder) \
  X(core::Dec<15 COMMA 4>, Committed) \
  X(core::Dec<15 COMMA 2>, ReOrderLevel) \
  X(core::Dec<15 COMMA 4>, MinStockingLevel) \
  X(core::Date, DateChanged) \
  X(core::Text<10>, DefaultPickMethod) \
  X(std::uint8_t, Serialized) \
  X(double, AverageCost) \
  X(double, StandardCost) \
  X(core::Text<40>, UD1) \
  X(core::Text<40>, UD2) \
  X(core::Text<40>, UD3) \
  X(core::Text<40>, UD4) \
  X(core::Text<40>, UD5) \
  X(core::Text<40>, UD6) \
  X(core::Text<40>, UD7) \
  X(core::Text<40>, UD8) \
  X(core::Text<40>, UD9) \
  X(core::Text<40>, UD10) \
  X(core::Text<40>, UD11) \
  X(core::Text<40>, UD12) \
  X(core::Text<40>, UD13) \
  X(core::Text<40>, UD14) \
  X(core::Text<40>, UD15) \
  X(std::uint8_t, Active) \
  X(std::uint8_t, Exempt) \
  X(std::uint8_t, Labor) \
  X(core::Text<1>, AssemblyType) \
  X(core::Text<100>, POSScreenMsg) \
  X(core::Text<100>, POSPrintMsg) \
  X(core::Dec<31 COMMA 15>, DefaultPurchasePrice) \
  X(std::uint8_t, DistributeComponents) \
  X(core::Date, ModifyDate) \
  X(core::Time, ModifyTime) \
  X(core::Dec<15 COMMA 4>, DefaultQuantityAR)
// clang-format on

// clang-format off
#define LINE_FIELDS(X) \
  X(std::uint32_t, TicketID) \
  X(std::uint32_t, DetailID) \
  X(std::uint32_t, AssemblyID) \
  X(core::Text<10>, Type) \
  X(std::uint32_t, Reserved22) \
  X(core::Text<10>, LocationFrom) \
  X(core::Text<10>, BinFrom) \
  X(core::Text<10>, LocationTo) \
  X(core::Text<10>, BinTo) \
  X(core::Text<10>, JobID) \
  X(core::Text<14>, CostCode) \
  X(core::Text<10>, ChangeOrder) \
  X(std::uint32_t, ChangeOrderID) \
  X(core::Text<10>, EquipmentID) \
  X(core::Text<10>, CostCategory) \
  X(core::Text<25>, ItemID) \
  X(core::Dec<15 COMMA 4>, Quantity) \
  X(core::Dec<15 COMMA 4>, ExtQuantity) \
  X(double, UnitCost) \
  X(core::Dec<15 COMMA 4>, NetSalesPrice) \
  X(core::Text<12>, Account) \
  X(std::uint32_t, SerialID) \
  X(core::Text<10>, ValueType) \
  X(std::uint32_t, VendorCustomerID) \
  X(core::Text<3>, Source) \
  X(std::uint32_t, GLTransID) \
  X(core::Dec<15 COMMA 2>, CostOfGoodsSold) \
  X(core::Text<8>, UnitName) \
  X(core::Text<30>, InvoiceNo) \
  X(std::uint8_t, Filled) \
  X(std::uint32_t, CSDetailID)
// clang-format on

#define COMMA ,
#define DECLARE(T, name) T name{};
#define FIELD(T, name) .Field(#name, &Rec::name)

struct ItemRec {
  ITEM_FIELDS(DECLARE)
};
struct LineRec {
  LINE_FIELDS(DECLARE)
};

// The item list's header orders (text columns without case), as the item master declares them.
#define ITEM_ORDERS \
  { "ItemID", "Description", "Category", "UPC", "OnOrder", "Unit", "StandardCost" }

const FileSchema& ItemSchema() {
  using Rec = ItemRec;
  static const FileSchema s = SchemaBuilder<Rec>("INMASTER", "INM") ITEM_FIELDS(FIELD)
                                  .Key("KeyItemID", {"ItemID"}, KeyUnique | KeyPrimary)
                                  .Key("KeyRecordID", {"RecordID"}, KeyUnique)
                                  .ListOrders(ITEM_ORDERS, KeyNoCase)
                                  .ListFilter("Active")
                                  .AutoNumber("RecordID")
                                  .Build();
  return s;
}

// The same layout without the header orders, for the cost of their indexes.
const FileSchema& PlainItemSchema() {
  using Rec = ItemRec;
  static const FileSchema s = SchemaBuilder<Rec>("INMASTERPLAIN", "INMP") ITEM_FIELDS(FIELD)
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

// Runs both sides `rounds` times, each round `ops` operations, the side that goes first alternating
// from round to round; prints microseconds per operation (median of the rounds) and the ratio.
std::string gOnly;  // runs only the cases whose name holds this text (third argument)

void Compare(const std::string& name, int rounds, int ops, const std::function<void(int)>& ours,
             const std::function<void(int)>& hand) {
  if (!gOnly.empty() && name.find(gOnly) == std::string::npos) return;
  std::vector<double> a, b;
  auto time = [&](const std::function<void(int)>& side) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < ops; ++i) side(i);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / ops;
  };
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      a.push_back(time(ours));
      b.push_back(time(hand));
    } else {
      b.push_back(time(hand));
      a.push_back(time(ours));
    }
  }
  const double ma = Median(a), mb = Median(b);
  std::printf("%-58s %12.2f us %12.2f us   x%.2f   (data layer %.2f .. %.2f, hand-written %.2f .. %.2f)\n",
              name.c_str(), ma, mb, ma / mb, *std::min_element(a.begin(), a.end()),
              *std::max_element(a.begin(), a.end()), *std::min_element(b.begin(), b.end()),
              *std::max_element(b.begin(), b.end()));
  std::fflush(stdout);
}

void Check(Status s, const char* what) {
  if (s != Status::kOk) {
    std::fprintf(stderr, "%s: %s (%s)\n", what, LastError().Message().c_str(),
                 LastError().driverMessage.c_str());
    std::exit(1);
  }
}

int gItems = 100000;

std::string ItemId(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "IT-%07d", static_cast<int>(static_cast<long long>(i) * 7919 % gItems));
  return buf;
}

const char* const kCategories[] = {"Fittings", "pipe", "Wire & Cable", "Boxes", "Devices", "Fixtures"};

void FillItem(ItemRec& item, int i, std::mt19937& rng) {
  item = ItemRec{};
  item.ItemID = ItemId(i);
  item.Description =
      "Item number " + std::to_string(rng() % 1000000) + (i % 3 ? " copper fitting" : " Steel pipe");
  item.UPC = core::Decimal::FromParts(static_cast<core::Decimal::Mantissa>(rng()) * 1000, 0);
  item.Unit = i % 4 ? "EA" : (i % 8 ? "ft" : "BOX");
  item.Category = kCategories[i % 6];
  item.OnHand = core::Decimal::FromParts(static_cast<core::Decimal::Mantissa>(rng() % 100000000), 4);
  item.OnOrder = core::Decimal::FromParts(static_cast<core::Decimal::Mantissa>(rng() % 1000) * 10000, 4);
  item.DefaultPurchasePrice = core::Decimal::FromParts(static_cast<core::Decimal::Mantissa>(rng()), 15);
  item.AverageCost = static_cast<double>(rng() % 100000) / 100.0;
  item.StandardCost = static_cast<double>(rng() % 10000) / 100.0;
  item.UD1 = "user field one";
  item.Active = 1;
  item.AssemblyType = "N";
}

void Generate(FileManager& items, ItemRec& item, FileManager& lines, LineRec& line) {
  std::printf("generating %d items and 1,000,000 ticket lines...\n", gItems);
  std::fflush(stdout);
  std::mt19937 rng(42);
  std::vector<std::string> jobs;
  for (int j = 0; j < 500; ++j) jobs.push_back(std::to_string(1000 + j));
  for (int from = 0; from < gItems; from += 100000) {
    Transaction tx({items}, std::chrono::milliseconds(60000));
    Check(tx.StartStatus(), "transaction");
    for (int i = from; i < std::min(gItems, from + 100000); ++i) {
      FillItem(item, i, rng);
      Check(items.TryInsert(), "insert item");
    }
    Check(tx.Commit(), "commit");
  }
  Transaction tx({lines}, std::chrono::milliseconds(60000));
  Check(tx.StartStatus(), "transaction");
  for (int i = 0; i < 1000000; ++i) {
    lines.Clear();
    line.TicketID = static_cast<std::uint32_t>(i / 8 + 1);
    line.Type = i % 2 ? "Job" : "Location";
    line.LocationFrom = "MAIN";
    line.BinFrom = "A1";
    line.JobID = jobs[static_cast<std::size_t>(i % 500)];
    line.CostCode = "100-200M";
    line.ItemID = ItemId(static_cast<int>(rng() % static_cast<unsigned>(gItems)));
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
  if (argc > 2) gItems = std::stoi(argv[2]);
  if (argc > 3) gOnly = argv[3];
  const std::filesystem::path folder =
      (argc > 1 ? std::filesystem::path(argv[1])
                : std::filesystem::temp_directory_path() / "plr_data_bench") /
      ("items_" + std::to_string(gItems));
  std::filesystem::create_directories(folder);
  RegisterFile(ItemSchema());
  RegisterFile(PlainItemSchema());
  RegisterFile(LineSchema());
  Check(Company::Open(folder), "open");

  ItemRec item;
  FileManager items(ItemSchema(), item);
  ItemRec plainItem;
  FileManager plainItems(PlainItemSchema(), plainItem);
  LineRec line;
  FileManager lines(LineSchema(), line);
  if (items.Records() != gItems || lines.Records() != 1000000) {
    Company::Close();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Check(Company::Open(folder), "open");
    Generate(items, item, lines, line);
  }

  // The hand-written side: a plain connection with the same settings.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((folder / Company::kDatabaseName).c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return 1;
  sqlite::RegisterFunctions(db);
  sqlite3_exec(db, plr::bench::kLibraryReadSettings, nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db, 60000);
  auto prepare = [&](const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
      std::exit(1);
    }
    return st;
  };
  // The file without header orders holds the same rows, so that inserts into either meet tables of
  // one size.
  if (plainItems.Records() != gItems) {
    std::printf("copying the items into the file without header orders...\n");
    std::fflush(stdout);
    if (sqlite3_exec(
            db,
            "BEGIN IMMEDIATE; DELETE FROM INMASTERPLAIN; INSERT INTO INMASTERPLAIN SELECT * FROM INMASTER; "
            "COMMIT",
            nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "copy: %s\n", sqlite3_errmsg(db));
      return 1;
    }
  }
  const std::string itemCols = Columns(ItemSchema());
  const std::string lineCols = Columns(LineSchema());
  const std::string rowsSql = "SELECT " + itemCols + " FROM INMASTER";
  std::vector<ItemRec> handRows(1000);
  // Steps a statement into handRows; answers the rows read.
  auto readHand = [&](sqlite3_stmt* st) {
    std::size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ReadItem(handRows[n++ % handRows.size()], st);
    sqlite3_reset(st);
    return n;
  };

  std::printf("%d items\n%-58s %15s %15s   %s\n", gItems, "case", "data layer", "hand-written", "ratio");

  // What the header orders cost: the size of their indexes beside the table's.
  {
    sqlite3_stmt* st = prepare(
        "SELECT CASE WHEN name LIKE 'INMASTER:order%' THEN 'orders' WHEN name = 'INMASTER' THEN 'table' ELSE "
        "'keys' END, SUM(pgsize) FROM dbstat WHERE name LIKE 'INMASTER%' AND name NOT LIKE 'INMASTERPLAIN%' "
        "GROUP BY 1");
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::printf("size of the item file's %-8s %8.1f MiB\n", sqlite3_column_text(st, 0),
                  static_cast<double>(sqlite3_column_int64(st, 1)) / 1048576.0);
    }
    sqlite3_finalize(st);
  }

  // Keyed fetch of random items.
  std::vector<std::string> ids;
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i)
    ids.push_back(ItemId(static_cast<int>(rng() % static_cast<unsigned>(gItems))));
  sqlite3_stmt* fetch = prepare(rowsSql + " WHERE ItemID = ?1 LIMIT 1");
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

  // Pages of 30 rows at the start, in the middle and at the end of the item file. The hand-written
  // side reads a page after a position the way a careful hand would on an index: where the order mixes
  // directions, first the rows equal to the position's value, then the rows past it.
  struct Order {
    const char* name;
    const char* view;  // order of the view
    const char* term;  // field of the order
    bool noCase, descending;
  };
  const Order orders[] = {
      {"key KeyItemID", "KeyItemID", "ItemID", false, false},
      {"order term -INM:ITEMID", "-INM:ITEMID", "ItemID", false, true},
      {"order term +UPPER(INM:ITEMID)", "+UPPER(INM:ITEMID)", "ItemID", true, false},
      {"order term -INM:ONORDER", "-INM:ONORDER", "OnOrder", false, true},
      {"many equal values +UPPER(INM:CATEGORY)", "+UPPER(INM:CATEGORY)", "Category", true, false},
      {"many equal values -UPPER(INM:CATEGORY)", "-UPPER(INM:CATEGORY)", "Category", true, true},
  };
  for (const Order& o : orders) {
    View view(items);
    view.Order(o.view);
    std::vector<ViewRow> rows;
    // The row in the middle, found once by walking pages of 1,000.
    Check(view.FirstPage(1000, rows), "page");
    for (int i = 0; i < gItems / 2000 - 1; ++i)
      Check(view.PageAfter(rows.back().position, 1000, rows), "page");
    const Position middle = rows.back().position;
    const core::Value middleValue = view.Value(rows.back(), std::string("INM:") + o.term);
    item.ItemID = std::get<std::string>(view.Value(rows.back(), "INM:ItemID"));
    Check(items.TryFetch("KeyItemID"), "fetch middle");
    const std::int64_t middleId = items.CurrentRowId();

    const std::string col = std::string("\"") + o.term + "\"" + (o.noCase ? " COLLATE PLRNOCASE" : "");
    const std::string p1 = std::string("?1") + (o.noCase ? " COLLATE PLRNOCASE" : "");
    // Ties run in file order, or in reverse file order under a descending order term (one index
    // serves both directions); a key's ties keep file order.
    const bool tieDown = o.descending && std::string(o.view).find(':') != std::string::npos;
    const std::string dir = o.descending ? " DESC" : " ASC";
    const std::string back = o.descending ? " ASC" : " DESC";
    const std::string tie = tieDown ? ", rowid DESC" : ", rowid ASC";
    const std::string tieBack = tieDown ? ", rowid ASC" : ", rowid DESC";
    sqlite3_stmt* first = prepare(rowsSql + " ORDER BY " + col + dir + tie + " LIMIT 30");
    sqlite3_stmt* last = prepare(rowsSql + " ORDER BY " + col + back + tieBack + " LIMIT 30");
    sqlite3_stmt* equal =
        prepare(rowsSql + " WHERE " + col + " = " + p1 + (tieDown ? " AND rowid < ?2" : " AND rowid > ?2") +
                " ORDER BY " + col + dir + tie + " LIMIT ?3");
    sqlite3_stmt* past = prepare(rowsSql + " WHERE " + col + (o.descending ? " < " : " > ") + p1 +
                                 " ORDER BY " + col + dir + tie + " LIMIT ?3");
    const core::Value stored = sqlite::EncodeValue(ItemSchema().Field(o.term), middleValue);
    auto check = [](std::size_t n) {
      if (n != 30) std::exit(4);
    };
    const int ops = 2000;
    Compare(
        std::string("page of 30, start, ") + o.name, 5, ops,
        [&](int) { Check(view.FirstPage(30, rows), "page"); }, [&](int) { check(readHand(first)); });
    Compare(
        std::string("page of 30, middle, ") + o.name, 5, ops,
        [&](int) { Check(view.PageAfter(middle, 30, rows), "page"); },
        [&](int) {
          std::size_t n = 0;
          for (sqlite3_stmt* st : {equal, past}) {
            sqlite::BindStored(st, 1, stored);
            sqlite3_bind_int64(st, 2, middleId);
            sqlite3_bind_int64(st, 3, static_cast<sqlite3_int64>(30 - n));
            n += readHand(st);
            if (n == 30) break;
          }
          check(n);
        });
    Compare(
        std::string("page of 30, end, ") + o.name, 5, ops,
        [&](int) { Check(view.LastPage(30, rows), "page"); }, [&](int) { check(readHand(last)); });
    for (sqlite3_stmt* st : {first, last, equal, past}) sqlite3_finalize(st);
  }

  // Header clicks: a new order on the list, timed to its first page, including whatever the order
  // needs (the hand-written side prepares its statement afresh too). Each header in both directions.
  for (const char* field : ITEM_ORDERS) {
    const FieldDef& f = ItemSchema().Field(field);
    for (const bool descending : {false, true}) {
      const std::string term =
          std::string(descending ? "-" : "+") + (f.IsText() ? "UPPER(INM:" : "(INM:") + field + ")";
      const std::string viewTerm = f.IsText() ? term : std::string(descending ? "-" : "+") + "INM:" + field;
      const std::string sql = rowsSql + " ORDER BY \"" + field + "\"" +
                              (f.IsText() ? " COLLATE PLRNOCASE" : "") +
                              (descending ? " DESC, rowid DESC" : " ASC, rowid ASC") + " LIMIT 30";
      std::vector<ViewRow> rows;
      Compare(
          "header click, first page, " + viewTerm, 5, 20,
          [&](int) {
            View v(items);
            v.Order(viewTerm);
            Check(v.FirstPage(30, rows), "page");
            if (rows.size() != 30) std::exit(5);
          },
          [&](int) {
            sqlite3_stmt* st = prepare(sql);
            if (readHand(st) != 30) std::exit(5);
            sqlite3_finalize(st);
          });
    }
  }

  // An order no index serves: the first page sorts every item into the view's sorted copy (timed with
  // it); the hand-written statement runs a bounded sort.
  {
    sqlite3_stmt* firstSorted = prepare(rowsSql + " ORDER BY AverageCost, rowid LIMIT 30");
    std::vector<ViewRow> rows;
    Compare(
        "first page of an order no index serves +INM:AVERAGECOST", 3, 1,
        [&](int) {
          View v(items);
          v.Order("+INM:AVERAGECOST");
          Check(v.FirstPage(30, rows), "page");
        },
        [&](int) { readHand(firstSorted); });
    sqlite3_finalize(firstSorted);
  }

  // Record-by-record reads: set a position on a key, then Next for each of 1,000 rows.
  {
    sqlite3_stmt* walk = prepare(rowsSql + " WHERE ItemID >= ?1 ORDER BY ItemID, rowid LIMIT 1000");
    Compare(
        "set position + 1,000 x Next (KeyItemID)", 5, 20,
        [&](int i) {
          item.ItemID = ids[static_cast<std::size_t>(i)];
          Check(items.SetPosition("KeyItemID"), "position");
          for (int n = 0; n < 1000 && items.TryNext() == Status::kOk; ++n) {
          }
        },
        [&](int i) {
          const std::string& id = ids[static_cast<std::size_t>(i)];
          sqlite3_bind_text(walk, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
          readHand(walk);
        });
    Compare(
        "set position + 5 x Next (KeyItemID)", 5, 2000,
        [&](int i) {
          item.ItemID = ids[static_cast<std::size_t>(i)];
          Check(items.SetPosition("KeyItemID"), "position");
          for (int n = 0; n < 5 && items.TryNext() == Status::kOk; ++n) {
          }
        },
        [&](int i) {
          const std::string& id = ids[static_cast<std::size_t>(i)];
          sqlite3_bind_text(walk, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
          for (int n = 0; n < 5 && sqlite3_step(walk) == SQLITE_ROW; ++n) ReadItem(handRows[0], walk);
          sqlite3_reset(walk);
        });
    sqlite3_finalize(walk);
  }

  // Full scans: the 60-column item rows through a view, the ticket lines through a view and in file order.
  {
    sqlite3_stmt* scan = prepare(rowsSql + " ORDER BY rowid");
    double sumOurs = 0, sumHand = 0;
    Compare(
        "full scan of the items (60 columns, view)", 5, 1,
        [&](int) {
          View v(items);
          Check(v.Open(), "open view");
          while (v.TryNext() == Status::kOk) sumOurs += item.AverageCost;
        },
        [&](int) {
          while (sqlite3_step(scan) == SQLITE_ROW) {
            ReadItem(handItem, scan);
            sumHand += handItem.AverageCost;
          }
          sqlite3_reset(scan);
        });
    sqlite3_finalize(scan);
  }
  sqlite3_stmt* scan = prepare("SELECT " + lineCols + " FROM INTKDET ORDER BY rowid");
  double sumOurs = 0, sumHand = 0;
  LineRec handLine;
  Compare(
      "full scan of 1,000,000 ticket lines (view)", 5, 1,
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
      "full scan of 1,000,000 ticket lines (file order, Next)", 5, 1,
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
  sqlite3_finalize(scan);

  // Numbered inserts: items with a new auto-number each, in one transaction that is rolled back. The
  // hand-written side takes its numbers the same way (one statement) and inserts the same rows.
  {
    std::vector<ItemRec> fresh(2000);
    std::mt19937 frng(99);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      FillItem(fresh[i], static_cast<int>(i), frng);
      fresh[i].ItemID = "NEW-" + std::to_string(i);
    }
    std::string cols, marks;
    for (std::size_t i = 0; i < ItemSchema().fields.size(); ++i) {
      cols += std::string(i ? ", " : "") + "\"" + ItemSchema().fields[i].name + "\"";
      marks += i ? ", ?" : "?";
    }
    auto handInsert = [&](const char* table) {
      sqlite3_stmt* number =
          prepare("UPDATE plr_autonumber SET next = next + 1 WHERE tbl = ?1 RETURNING next - 1");
      sqlite3_stmt* insert =
          prepare(std::string("INSERT INTO \"") + table + "\" (" + cols + ") VALUES (" + marks + ")");
      // Both files take their numbers from the item file's counter: the copy without header orders
      // was filled by SQL and has none of its own, and every round is rolled back.
      sqlite3_bind_text(number, 1, "INMASTER", -1, SQLITE_STATIC);
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      for (ItemRec& r : fresh) {
        if (sqlite3_step(number) != SQLITE_ROW) std::exit(6);
        r.RecordID = static_cast<std::uint32_t>(sqlite3_column_int64(number, 0));
        while (sqlite3_step(number) == SQLITE_ROW) {
        }
        sqlite3_reset(number);
        for (std::size_t i = 0; i < ItemSchema().fields.size(); ++i)
          sqlite::BindField(insert, static_cast<int>(i + 1), ItemSchema().fields[i], &r);
        if (sqlite3_step(insert) != SQLITE_DONE) {
          std::fprintf(stderr, "insert into %s: %s\n", table, sqlite3_errmsg(db));
          std::exit(7);
        }
        sqlite3_reset(insert);
      }
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_finalize(number);
      sqlite3_finalize(insert);
    };
    auto ourInsert = [&](FileManager& file, ItemRec& buffer) {
      Transaction tx({file}, std::chrono::milliseconds(60000));
      Check(tx.StartStatus(), "transaction");
      for (const ItemRec& r : fresh) {
        buffer = r;
        buffer.RecordID = 0;
        Check(file.TryInsert(), "insert");
      }
      tx.Rollback();
    };
    // The row's measure: the data layer's inserts beside the same inserts written by hand into the
    // same file, with the same key and header-order indexes.
    Compare(
        "2,000 numbered inserts, same indexes: data layer / by hand", 5, 1,
        [&](int) { ourInsert(items, item); }, [&](int) { handInsert("INMASTER"); });
    // The price of the header orders: the same inserts into the file without them.
    Compare(
        "2,000 numbered inserts: with header orders / without", 5, 1, [&](int) { ourInsert(items, item); },
        [&](int) { ourInsert(plainItems, plainItem); });
    // What the engine itself charges for the header orders: the same inserts written by hand into
    // both files. The two columns here are both hand-written (with / without).
    Compare(
        "2,000 numbered inserts by hand: with header orders / without", 5, 1,
        [&](int) { handInsert("INMASTER"); }, [&](int) { handInsert("INMASTERPLAIN"); });
  }

  if (sumOurs != sumHand * 1.0 && std::abs(sumOurs - sumHand) > 1e-3 * std::abs(sumHand))
    std::printf("(sums differ)\n");
  sqlite3_finalize(fetch);
  sqlite3_close(db);
  Company::Close();
  return 0;
}
