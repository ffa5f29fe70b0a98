// Adjustment speed.
//
//   adjustments_bench [runs]     (default 3; the company is made in a temporary folder and removed)
//   adjustments_bench write [rounds]           (default 5: the import's write alone, item 3)
//   adjustments_bench count <company> [runs]   (default 3: the count window on a company, item 4)
//   adjustments_bench largest good|errors [preview]  (the largest file the import takes, item 5;
//                                                     with "preview", the good lines are not written)
//
// 1. The preview of an import file of 100,000 lines in which every reason of the checks occurs
//    (goal: under 5 s with every error listed), beside the same parsing and checks with a lookup
//    on file for every question (no remembered answers), in the same run, alternating which side
//    runs first.
// 2. The count list built over 100,000 stock rows (5,000 items in 20 areas), beside the walk that
//    reads each item's stock rows by key, item after item.
// 3. The import's write: 100,000 read lines (half additions, half removals, of the 5,000 items)
//    written as adjustments by the import (WriteImportedAdjustments) on one copy of the company,
//    beside the same header and line rows inserted by hand on SQLite's C API in one transaction on
//    another (bench/common/posting_floor.cpp's connection settings); the sides alternate which goes
//    first, and after each round both copies must hold the same tables row for row.
// 4. The physical count window (EnterInventoryCount) opened on a copy of a company, to its first
//    shown page: the time, and the heap it holds beside the count list's own size (its rows, item
//    entries and texts). With PLR_BENCH_COUNT_ROWS=<file>, the list's rows (item, location, area, on hand
//    and unit cost, one a line, in list order) are written there to compare with another build's.
// 5. A file of the largest size the import takes (64 MiB) of good lines, or of error lines, previewed
//    (and the good lines written): the time and the peak resident size of each step beside the file's
//    size (goal: at most 3x), and a digest of the preview's lines and errors to compare builds. With
//    PLR_BENCH_KEEP_COMPANY=<folder>, the company's files after the write are copied there.
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/posting_company.h"
#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/transaction.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/adjustments/count.h"
#include "plrin/domain/import/import_run.h"
#include "plrin/frame/library.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
namespace pd = plr::plrdata;
namespace domain = plr::in::domain;

namespace {

constexpr int kItems = 5000;
constexpr int kAreas = 20;
constexpr int kLines = 100000;

std::string Item(int n) {
  return "ITEM" + std::to_string(n % kItems);
}
std::string Area(int n) {
  return "B" + std::to_string(n % kAreas);
}

void Build() {
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  pd::INITEMRecord stock;
  data::FileManager stocks(pd::INITEMSchema(), stock);
  pd::INLOCRecord loc;
  data::FileManager locs(pd::INLOCSchema(), loc);
  pd::INBINRecord bin;
  data::FileManager bins(pd::INBINSchema(), bin);
  pd::GLMASTERRecord gl;
  data::FileManager gls(pd::GLMASTERSchema(), gl);
  pd::JCHEADERRecord job;
  data::FileManager jobs(pd::JCHEADERSchema(), job);
  pd::JCCOSTRecord code;
  data::FileManager codes(pd::JCCOSTSchema(), code);
  data::Transaction tx({items, stocks}, std::chrono::milliseconds(60000));
  loc.LocationID = "MAIN";
  (void)locs.Insert();
  for (int a = 0; a < kAreas; ++a) {
    bins.Clear();
    bin.LocationID = "MAIN";
    bin.BinID = Area(a);
    (void)bins.Insert();
  }
  gl.Account = "1200";
  (void)gls.Insert();
  job.JobID = "J1";
  (void)jobs.Insert();
  code.JobID = "J1";
  code.CostCode = "0100L";
  code.RecordID = "J1";
  (void)codes.Insert();
  for (int i = 0; i < kItems; ++i) {
    items.Clear();
    item.ItemID = Item(i);
    item.Description = "Item number " + std::to_string(i);
    item.Location = "MAIN";
    item.Bin = "B0";
    item.AverageCost = 1.25;
    (void)items.Insert();
    for (int a = 0; a < kAreas; ++a) {
      stocks.Clear();
      stock.ItemID = Item(i);
      stock.LocationID = "MAIN";
      stock.BinID = Area(a);
      stock.Quantity = (i + a) % 17;
      (void)stocks.Insert();
    }
  }
  tx.Commit();
}

// One good line and one line per reason, in turn.
void WriteImportFile(const std::filesystem::path& file) {
  const char* kinds[] = {
      "%s,MAIN,B1,5,2.50,1200,,,",          // good addition
      "%s,MAIN,B2,-3,,1200,,,",             // good removal
      ",MAIN,B1,5,2.50,1200,,,",            // Missing Item ID
      "NOPE%s,MAIN,B1,5,2.50,1200,,,",      // not on file
      "%s,WEST,B1,5,2.50,1200,,,",          // location not found
      "%s,MAIN,Z9,5,2.50,1200,,,",          // area not found
      "%s,MAIN,B1,0,2.50,1200,,,",          // Missing Quantity
      "%s,MAIN,B1,5,,1200,,,",              // Missing Unit Value
      "%s,MAIN,B1,5,2.50,,J9,0100,",        // job not found
      "%s,MAIN,B1,5,2.50,,J1,,",            // No Cost Code
      "%s,MAIN,B1,5,2.50,,J1,0200,",        // cost code not found
      "%s,MAIN,B1,5,2.50,9999,,,",          // account not found
      "%s,MAIN,B1,5,2.50,,,,",              // Missing GL Account
      "%s,\"MAIN,B1,5,2.50,1200,,,",        // Unclosed Quote
      "%s,MAIN,B1,5,2.50,1200,,,13/45/24",  // Invalid Date
  };
  std::ofstream out(file);
  out << "Item,Location,Area,Quantity,Value,Account,Job,Cost Code,Date\n";
  char buf[200];
  for (int i = 0; i < kLines; ++i) {
    const char* k = kinds[static_cast<std::size_t>(i) % std::size(kinds)];  // i counts up from 0
    std::snprintf(buf, sizeof buf, k, Item(i).c_str());
    out << buf << '\n';
  }
}

// The baseline's lookups: the same questions, each asked of the file.
class PlainLookups : public domain::ImportLookups {
 public:
  std::optional<Item> FindItem(const std::string& id) override {
    item_.ItemID = id;
    if (items_.TryFetch("KeyItemID") != data::Status::kOk) return std::nullopt;
    return Item{item_.Location.str(), item_.Bin.str(), item_.Description.str(), item_.Serialized != 0};
  }
  bool LocationExists(const std::string& l) override {
    loc_.LocationID = l;
    return locs_.TryFetch("KeyLocationID") == data::Status::kOk;
  }
  bool AreaExists(const std::string& l, const std::string& a) override {
    bin_.LocationID = l;
    bin_.BinID = a;
    return bins_.TryFetch("KeyLocBin") == data::Status::kOk;
  }
  bool JobExists(const std::string& j) override {
    job_.JobID = j;
    return jobs_.TryFetch("KeyJobID") == data::Status::kOk;
  }
  bool CostCodeExists(const std::string& j, const std::string& c) override {
    code_.JobID = j;
    code_.CostCode = c;
    return codes_.TryFetch("KeyJobCodeType") == data::Status::kOk;
  }
  bool EquipmentExists(const std::string&) override { return false; }
  bool CategoryExists(const std::string&, const std::string&) override { return false; }
  bool AccountExists(const std::string& a) override {
    gl_.Account = a;
    return gls_.TryFetch("KeyAccount") == data::Status::kOk;
  }

 private:
  pd::INMASTERRecord item_;
  data::FileManager items_{pd::INMASTERSchema(), item_};
  pd::INLOCRecord loc_;
  data::FileManager locs_{pd::INLOCSchema(), loc_};
  pd::INBINRecord bin_;
  data::FileManager bins_{pd::INBINSchema(), bin_};
  pd::JCHEADERRecord job_;
  data::FileManager jobs_{pd::JCHEADERSchema(), job_};
  pd::JCCOSTRecord code_;
  data::FileManager codes_{pd::JCCOSTSchema(), code_};
  pd::GLMASTERRecord gl_;
  data::FileManager gls_{pd::GLMASTERSchema(), gl_};
};

// The count list's baseline: each item's stock rows read by key, item after item.
std::size_t CountRowsByKey() {
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  pd::INITEMRecord stock;
  data::FileManager stocks(pd::INITEMSchema(), stock);
  struct Row {
    std::string item;
    std::string description;
    std::string location;
    std::string bin;
    core::Decimal current;
  };
  std::vector<Row> rows;
  if (items.SetFileOrder() != data::Status::kOk) return 0;
  while (items.TryNext() == data::Status::kOk) {
    if (item.Exempt != 0) continue;
    stocks.Clear();
    stock.ItemID = item.ItemID;
    if (stocks.SetPrefix("KeyItemID", 1) != data::Status::kOk) continue;
    while (stocks.TryNext() == data::Status::kOk) {
      Row r;
      r.item = item.ItemID.str();
      r.description = item.Description.str();
      r.location = stock.LocationID.str();
      r.bin = stock.BinID.str();
      r.current = stock.Quantity;
      rows.push_back(std::move(r));
    }
  }
  return rows.size();
}

// --- 3. the import's write ---

// The read lines of the write: additions into B1 at 2.50 and removals from B2, every item in turn.
std::vector<domain::ImportLine> WriteLines() {
  std::vector<domain::ImportLine> out(kLines);
  for (int i = 0; i < kLines; ++i) {
    domain::ImportLine& l = out[static_cast<std::size_t>(i)];
    l.item = Item(i);
    l.location = "MAIN";
    const bool add = i % 2 == 0;
    l.area = add ? "B1" : "B2";
    l.quantity = core::Decimal::FromParts(add ? 5 : -3, 0);
    l.unitValue = add ? core::Decimal::FromParts(250, 2) : core::Decimal();
    l.date = core::MakeDate(3, 10, 2025);
    l.account = "1200";
  }
  return out;
}

[[noreturn]] void Die(sqlite3* db, const char* what) {
  std::fprintf(stderr, "import floor: %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) Die(db, sql);
  return st;
}

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Die(db, sql);
}

void Run(sqlite3* db, sqlite3_stmt* st) {
  if (sqlite3_step(st) != SQLITE_DONE) Die(db, sqlite3_sql(st));
  sqlite3_reset(st);
}

void BindText(sqlite3_stmt* st, int i, std::string_view v) {
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

// The next number of an auto-numbered table: past its counter and its highest stored number.
std::int64_t NextNumber(sqlite3* db, const char* table, const char* column) {
  const std::string sql = std::string("SELECT MAX((SELECT next FROM plr_autonumber WHERE tbl = '") + table +
                          "'), (SELECT COALESCE(MAX(" + column + "), 0) + 1 FROM " + table + "))";
  sqlite3_stmt* st = Prepare(db, sql.c_str());
  if (sqlite3_step(st) != SQLITE_ROW) Die(db, sql.c_str());
  const std::int64_t n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}

// The same adjustments inserted by hand: per line a header and a line row, only the columns that
// are not blank, numbered as the import numbers them, each item's description read once; the
// counters moved past the numbers used. One transaction, on a connection set up as the library's.
bench::Times ImportFloorOnce(const std::filesystem::path& folder,
                             const std::vector<domain::ImportLine>& lines) {
  sqlite3* db = nullptr;
  const auto file = folder / data::Company::kDatabaseName;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    Die(db, "open");
  if (data::sqlite::RegisterFunctions(db) != SQLITE_OK) Die(db, "collation");
  Exec(db,
       "PRAGMA synchronous=FULL; PRAGMA cache_size=-32768; PRAGMA cache_spill=16384; "
       "PRAGMA mmap_size=2147483648");
  const auto t0 = bench::Clock::now();
  const double cpu0 = bench::CpuMs();
  Exec(db, "BEGIN IMMEDIATE");
  std::int64_t ticket = NextNumber(db, "INTICKET", "TicketID");
  std::int64_t detail = NextNumber(db, "INTKDET", "DetailID");
  sqlite3_stmt* description = Prepare(db, "SELECT Description FROM INMASTER WHERE ItemID = ?1");
  sqlite3_stmt* header = Prepare(
      db,
      "INSERT INTO INTICKET (TicketID, BatchID, Description, UserID, Date) VALUES (?1, 65534, ?2, ?3, ?4)");
  sqlite3_stmt* addition = Prepare(
      db,
      "INSERT INTO INTKDET (TicketID, DetailID, Type, LocationTo, BinTo, ItemID, Quantity, ExtQuantity,"
      " UnitCost, NetSalesPrice, Account, ValueType) VALUES (?1, ?2, 'Add', ?3, ?4, ?5, ?6, ?6, ?7, ?8, ?9,"
      " 'GL Account')");
  sqlite3_stmt* removal = Prepare(
      db,
      "INSERT INTO INTKDET (TicketID, DetailID, Type, LocationFrom, BinFrom, ItemID, Quantity, ExtQuantity,"
      " Account, ValueType) VALUES (?1, ?2, 'Remove', ?3, ?4, ?5, ?6, ?6, ?7, 'GL Account')");
  const std::string user = pd::USERID.str();
  BindText(header, 3, user);
  std::unordered_map<std::string, std::string> descriptions;
  for (const domain::ImportLine& in : lines) {
    auto it = descriptions.find(in.item);
    if (it == descriptions.end()) {
      std::string text = "Adjustment - ";
      BindText(description, 1, in.item);
      if (sqlite3_step(description) == SQLITE_ROW)
        text += reinterpret_cast<const char*>(sqlite3_column_text(description, 0));
      sqlite3_reset(description);
      it = descriptions.emplace(in.item, core::Text<50>(text).str()).first;
    }
    sqlite3_bind_int64(header, 1, ticket);
    BindText(header, 2, it->second);
    sqlite3_bind_int64(header, 4, in.date);
    Run(db, header);
    const bool add = in.quantity > core::Decimal(0);
    sqlite3_stmt* line = add ? addition : removal;
    sqlite3_bind_int64(line, 1, ticket++);
    sqlite3_bind_int64(line, 2, detail++);
    BindText(line, 3, in.location);
    BindText(line, 4, in.area);
    BindText(line, 5, in.item);
    sqlite3_bind_int64(line, 6, static_cast<std::int64_t>(in.quantity.Abs().Round(4).mantissa()));
    if (add) {
      sqlite3_bind_double(line, 7, in.unitValue.ToDouble());
      sqlite3_bind_int64(line, 8,
                         static_cast<std::int64_t>((in.quantity * in.unitValue).Round(4).mantissa()));
      BindText(line, 9, in.account);
    } else {
      BindText(line, 7, in.account);
    }
    Run(db, line);
  }
  sqlite3_stmt* counter = Prepare(db, "UPDATE plr_autonumber SET next = ?2 WHERE tbl = ?1 AND next < ?2");
  BindText(counter, 1, "INTICKET");
  sqlite3_bind_int64(counter, 2, ticket);
  Run(db, counter);
  BindText(counter, 1, "INTKDET");
  sqlite3_bind_int64(counter, 2, detail);
  Run(db, counter);
  Exec(db, "COMMIT");
  const double cpu1 = bench::CpuMs();
  const auto t1 = bench::Clock::now();
  for (sqlite3_stmt* st : {description, header, addition, removal, counter}) sqlite3_finalize(st);
  sqlite3_close(db);
  return {bench::Ms(t0, t1), cpu1 - cpu0};
}

int ImportWrite(int rounds) {
  const bench::ScratchCompany company("plr_import_write_bench_");
  const std::filesystem::path base = company.path();
  Build();
  data::Company::Close();
  const auto master = base / "master";
  std::filesystem::create_directories(master);
  for (const auto& e : std::filesystem::directory_iterator(base)) {
    if (e.is_regular_file()) std::filesystem::copy_file(e.path(), master / e.path().filename());
  }
  const std::vector<domain::ImportLine> lines = WriteLines();
  const domain::ImportLines held(lines);  // as a preview holds them
  std::vector<double> ours, floor, oursCpu, floorCpu;
  bool same = true;
  for (int round = 0; round < rounds; ++round) {
    const auto a = base / "a";
    const auto b = base / "b";
    bench::CopyCompanyFiles(master, a);
    bench::CopyCompanyFiles(master, b);
    bench::Alternate(
        round,
        [&] {
          bench::OpenCompany(a);
          const auto t0 = bench::Clock::now();
          const double cpu0 = bench::CpuMs();
          const domain::AdjustmentOutcome o =
              domain::WriteImportedAdjustments(domain::FirstTicketSet(), held);
          const double cpu1 = bench::CpuMs();
          ours.push_back(bench::MsSince(t0));
          oursCpu.push_back(cpu1 - cpu0);
          if (!o.ok()) std::fprintf(stderr, "import: %s\n", o.message.c_str());
          data::Company::Close();
        },
        [&] {
          const bench::Times t = ImportFloorOnce(b, lines);
          floor.push_back(t.wall);
          floorCpu.push_back(t.cpu);
        });
    std::printf("round %d: import write %.1f ms, floor %.1f ms\n", round + 1, ours.back(), floor.back());
    same = bench::SameTables(a, b) && same;
  }
  std::printf("the import's write of %d lines, %d rounds:\n", kLines, rounds);
  bench::PrintSummary(ours, floor, oursCpu, floorCpu);
  if (!same) std::printf("the two sides left different tables\n");
  bench::OpenCompany(base);  // closed by the scratch company
  return same ? 0 : 1;
}

// --- 4. the count window on a company ---

std::size_t HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

int CountWindow(const std::filesystem::path& folder, int runs) {
  bench::OpenCompany(folder);
  ui::BasicEnvironment env;
  ui::ScriptDriver driver;
  ui::ScopedServices use({&env, &driver, &driver});
  in::LibraryIni().Init(folder / "plrin.INI");
  std::vector<double> times, held;
  int rows = 0;
  for (int run = 0; run < runs; ++run) {
    malloc_trim(0);
    const std::size_t before = HeapBytes();
    bench::Clock::time_point shown;
    std::size_t at = 0;
    driver.In("EnterInventoryCount")
        .Do([&](ui::Window& w) {
          shown = bench::Clock::now();
          at = HeapBytes();
          rows = w.Ctl(w.Id("?CountList")).list->RowCount();
        })
        .Press("?CANCEL")
        .ExpectClose(2);
    const auto t0 = bench::Clock::now();
    in::EnterInventoryCount();
    times.push_back(bench::Ms(t0, shown));
    held.push_back(static_cast<double>(at - before) / (1024.0 * 1024.0));
    std::printf("count window, %d rows: first page shown in %.1f ms, %.1f MiB held\n", rows, times.back(),
                held.back());
  }
  const domain::CountList list = domain::BuildCountList(domain::FirstTicketSet());
  const double own = static_cast<double>(list.OwnBytes()) / (1024.0 * 1024.0);
  if (const char* dump = std::getenv("PLR_BENCH_COUNT_ROWS")) {
    std::ofstream out(dump);
    for (const domain::CountRow& r : list.rows) {
      out << list.Item(r) << '|' << list.Location(r) << '|' << list.Bin(r) << '|' << r.current.ToString(4)
          << '|' << list.Figures(r).unitCost.ToString(4) << '|' << list.Description(r) << '|'
          << list.Category(r) << '|' << list.Unit(r) << '|' << list.Serialized(r) << '\n';
    }
  }
  std::printf(
      "count window: %s ms (median, min .. max), held %s MiB; the rows' own size %.1f MiB (%zu rows)\n",
      bench::Range(times).c_str(), bench::Range(held).c_str(), own, list.rows.size());
  data::Company::Close();
  return 0;
}

// --- 5. the largest file the import takes ---

// The process's peak resident size so far, MiB.
double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// A file of as many lines as the import takes (kMaxImportFileBytes): good lines (additions and
// removals in turn) or error lines (every reason of the checks in turn).
std::size_t WriteLargestFile(const std::filesystem::path& file, bool good) {
  const char* goodKinds[] = {"%s,MAIN,B1,5,2.50,1200,,,03/14/25", "%s,MAIN,B2,-3,,1200,,,03/14/25"};
  const char* errorKinds[] = {
      ",MAIN,B1,5,2.50,1200,,,",          "NOPE%s,MAIN,B1,5,2.50,1200,,,", "%s,WEST,B1,5,2.50,1200,,,",
      "%s,MAIN,Z9,5,2.50,1200,,,",        "%s,MAIN,B1,0,2.50,1200,,,",     "%s,MAIN,B1,5,,1200,,,",
      "%s,MAIN,B1,5,2.50,,J9,0100,",      "%s,MAIN,B1,5,2.50,,J1,,",       "%s,MAIN,B1,5,2.50,,J1,0200,",
      "%s,MAIN,B1,5,2.50,9999,,,",        "%s,MAIN,B1,5,2.50,,,,",         "%s,\"MAIN,B1,5,2.50,1200,,,",
      "%s,MAIN,B1,5,2.50,1200,,,13/45/24"};
  std::ofstream out(file, std::ios::binary);
  const std::string header = "Item,Location,Area,Quantity,Value,Account,Job,Cost Code,Date\n";
  out << header;
  std::uintmax_t size = header.size();
  std::size_t lines = 0;
  char buf[200];
  for (int i = 0;; ++i) {
    const char* k = good ? goodKinds[static_cast<std::size_t>(i) % std::size(goodKinds)]
                         : errorKinds[static_cast<std::size_t>(i) % std::size(errorKinds)];
    const int n = std::snprintf(buf, sizeof buf, k, Item(i).c_str());
    if (size + static_cast<std::uintmax_t>(n) + 1 > domain::kMaxImportFileBytes) break;
    out << buf << '\n';
    size += static_cast<std::uintmax_t>(n) + 1;
    ++lines;
  }
  return lines;
}

// Previews the largest file the import takes (and, of good lines, writes them): the time and the
// peak resident size of each step beside the file's size, and a digest of what the preview holds
// (every good line's fields, every error's line and reason) to compare with another build's.
int LargestImport(bool good, bool write) {
  const bench::ScratchCompany company("plr_adjustments_largest_");
  Build();
  const auto file = company.path() / "import.csv";
  const std::size_t lines = WriteLargestFile(file, good);
  const double fileMiB = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  std::printf("file: %zu lines, %.1f MiB; peak before the preview %.1f MiB\n", lines, fileMiB, PeakMiB());
  domain::ImportSource source;
  source.format = domain::ImportFormat::kComma;
  source.dateFormat = "MM/DD/YY";
  source.headerRow = true;
  source.fieldMap = "I00L00A00Q00U00a00j00c00D00";
  auto t0 = bench::Clock::now();
  double cpu0 = bench::CpuMs();
  bool opened = false;
  domain::ImportPreview p = domain::PreviewImportFile(file, source, opened);
  std::printf("preview: %s, %zu good, %zu errors in %.0f ms (cpu %.0f ms); peak %.1f MiB = %.2fx the file\n",
              opened ? "read" : "not read", p.good.size(), p.errors.size(), bench::MsSince(t0),
              bench::CpuMs() - cpu0, PeakMiB(), PeakMiB() / fileMiB);
  std::uint64_t digest = 1469598103934665603ull;
  auto mix = [&](std::string_view text) {
    for (const char c : text) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    digest = (digest ^ 0xFFu) * 1099511628211ull;
  };
  for (std::size_t i = 0; i < p.errors.size(); ++i) {
    const domain::ImportError e = p.errors[i];
    mix(std::to_string(e.line));
    mix(e.reason);
  }
  for (std::size_t i = 0; i < p.good.size(); ++i) {
    const domain::ImportLine l = p.good[i];
    for (const std::string* t : {&l.item, &l.location, &l.area, &l.account, &l.job, &l.costCode, &l.equipment,
                                 &l.category, &l.description, &l.error, &l.numberError}) {
      mix(*t);
    }
    mix(l.quantity.ToString());
    mix(l.unitValue.ToString());
    mix(std::to_string(l.date.value));
  }
  std::printf("digest of the preview: %016llx\n", static_cast<unsigned long long>(digest));
  if (write && !p.good.empty()) {
    t0 = bench::Clock::now();
    cpu0 = bench::CpuMs();
    const domain::AdjustmentOutcome o = domain::WriteImportedAdjustments(domain::FirstTicketSet(), p.good);
    std::printf(
        "write: %s in %.0f ms (cpu %.0f ms); peak %.1f MiB = %.2fx the file; the engine's own peak "
        "%.1f MiB\n",
        o.ok() ? "stored" : o.message.c_str(), bench::MsSince(t0), bench::CpuMs() - cpu0, PeakMiB(),
        PeakMiB() / fileMiB, static_cast<double>(sqlite3_memory_highwater(0)) / (1024.0 * 1024.0));
  }
  data::Company::Close();
  // The company as the write left it, to compare its tables with another build's.
  if (const char* keep = std::getenv("PLR_BENCH_KEEP_COMPANY")) bench::CopyCompanyFiles(company.path(), keep);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "largest")
    return LargestImport(std::string(argv[2]) != "errors", argc < 4 || std::string(argv[3]) != "preview");
  if (argc > 1 && std::string(argv[1]) == "write") return ImportWrite(bench::IntArg(argc, argv, 2, 5));
  if (argc > 2 && std::string(argv[1]) == "count")
    return CountWindow(argv[2], bench::IntArg(argc, argv, 3, 3));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const bench::ScratchCompany company("plr_adjustments_bench_");
  const std::filesystem::path& dir = company.path();
  auto t0 = bench::Clock::now();
  Build();
  const auto file = dir / "import.csv";
  WriteImportFile(file);
  std::printf("built %d items, %d stock rows and a %d-line import file in %.0f ms\n", kItems, kItems * kAreas,
              kLines, bench::MsSince(t0));

  domain::ImportSource source;
  source.format = domain::ImportFormat::kComma;
  source.dateFormat = "MM/DD/YY";
  source.headerRow = true;
  source.fieldMap = "I00L00A00Q00U00a00j00c00D00";
  std::vector<double> ours, plain, countOurs, countPlain;
  std::size_t good = 0, errors = 0, plainErrors = 0, rows = 0, plainRows = 0;
  for (int r = 0; r < runs; ++r) {
    auto library = [&] {
      auto s = bench::Clock::now();
      bool opened = false;
      domain::ImportPreview p = domain::PreviewImportFile(file, source, opened);
      ours.push_back(bench::MsSince(s));
      good = p.good.size();
      errors = p.errors.size();
    };
    auto baseline = [&] {
      auto s = bench::Clock::now();
      std::ifstream in(file);
      PlainLookups lookups;
      domain::ImportPreview p = domain::PreviewImport(in, source.Layout(), true, lookups);
      plain.push_back(bench::MsSince(s));
      plainErrors = p.errors.size();
    };
    auto countList = [&] {
      auto s = bench::Clock::now();
      rows = domain::BuildCountList(domain::FirstTicketSet()).rows.size();
      countOurs.push_back(bench::MsSince(s));
    };
    auto countBaseline = [&] {
      auto s = bench::Clock::now();
      plainRows = CountRowsByKey();
      countPlain.push_back(bench::MsSince(s));
    };
    bench::Alternate(r, library, baseline);
    bench::Alternate(r, countList, countBaseline);
  }
  std::printf("import preview of %d lines: %zu good, %zu errors listed (baseline %zu)\n", kLines, good,
              errors, plainErrors);
  std::printf("  library (remembered lookups)   median %8.1f ms   goal < 5000 ms\n", bench::Median(ours));
  std::printf("  baseline (lookup per question) median %8.1f ms\n", bench::Median(plain));
  std::printf("count list over %d stock rows: %zu rows (baseline %zu)\n", kItems * kAreas, rows, plainRows);
  std::printf("  library (one pass, grouped)    median %8.1f ms\n", bench::Median(countOurs));
  std::printf("  baseline (rows by key per item) median %8.1f ms\n", bench::Median(countPlain));
  return 0;
}
