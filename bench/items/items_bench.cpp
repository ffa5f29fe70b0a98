// The item list on large item files: time to the first page, memory, a locator jump to an item near
// the end of the file, a click on every sortable header (both directions) and the record count,
// each beside a hand-written SQLite baseline doing the same reads in the same run.
//
//   items_bench [folder] [counts...]     (default: a folder under the system's temporary folder,
//                                          kept for reuse; counts 100000 1000000)
//   items_bench <demo company folder>    (a company made by plr_demo, e.g. with --items 1000000)
//
// Each generated company holds the given number of items ("ITEM0000001" ...), one active in twenty
// inactive, each with a level-1 price; it is generated on the first run. The list is opened through
// the scripted driver (no display) as the host would open it, once right after the company is opened,
// three times more, and once with the record count shown (counted on a thread of its own).
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/sqlite_floor.h"
#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "platform/ui/script_driver.h"
#include "plrin/items/items.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using bench::ItemId;
using bench::Ms;
using bench::RssMiB;

namespace {

void Generate(const std::filesystem::path& folder, std::uint32_t count) {
  std::filesystem::create_directories(folder);
  if (data::Company::Open(folder) != data::Status::kOk) {
    std::fprintf(stderr, "cannot open %s: %s\n", folder.c_str(), data::LastError().Message().c_str());
    std::exit(1);
  }
  auto& files = plrdata::Access;
  const auto start = Clock::now();
  const std::uint32_t batch = 50000;
  for (std::uint32_t from = 1; from <= count; from += batch) {
    data::Transaction tx({files.INMASTER, files.INPRICE});
    for (std::uint32_t n = from; n < from + batch && n <= count; ++n) {
      files.INMASTER.Clear();
      plrdata::INM.ItemID = ItemId(n);
      plrdata::INM.Description = "Generated item number " + std::to_string(n);
      plrdata::INM.Category = n % 3 == 0 ? "Wire & Cable" : "Fasteners & Support";
      plrdata::INM.Unit = "EA";
      plrdata::INM.Active = n % 20 == 0 ? 0 : 1;
      plrdata::INM.AssemblyType = "N";
      plrdata::INM.OnHand = static_cast<int>(n % 500);
      plrdata::INM.StandardCost = 1.25 + n % 100;
      files.INMASTER.Insert();
      files.INPRICE.Clear();
      plrdata::INP.ItemID = plrdata::INM.ItemID;
      plrdata::INP.Level = 1;
      plrdata::INP.Price = static_cast<int>(2 + n % 150);
      files.INPRICE.Insert();
    }
    tx.Commit();
    std::fprintf(stderr, "\r  generated %u of %u items", std::min(from + batch - 1, count), count);
  }
  std::fprintf(stderr, "\r  generated %u items in %.1f s          \n", count, Ms(start, Clock::now()) / 1000);
  data::Company::Close();
  std::ofstream(folder / "items.ready") << count << "\n";
}

struct Run {
  double firstPage = 0;  // ms from the call to the first page shown
  double locate = 0;     // ms for typing a locator of 12 characters near the end
  double pageDown = 0;   // ms for 20 pages down
  double rssOpen = 0;    // MiB with the list open
  double rssAfter = 0;   // MiB after the locator jump and the paging
  std::string located;
};

Run OpenList(const std::string& target, bool recordCounts) {
  Run run;
  ui::BasicEnvironment env;
  env.options.recordCounts = recordCounts;
  ui::ScriptDriver driver;
  ui::ScopedServices use({&env, &driver, &driver});
  Clock::time_point t0, t1;
  driver.In("BrowseINMaster")
      .Do([&](ui::Window&) {
        run.firstPage = Ms(t0, Clock::now());
        run.rssOpen = RssMiB();
        t1 = Clock::now();
      })
      .Focus("?Browse:1");
  // Letters and digits only (other characters are command keys of the list).
  for (char c : target) {
    if (!std::isalnum(static_cast<unsigned char>(c))) break;
    driver.Key(ui::CharKey(c));
  }
  driver
      .Do([&](ui::Window& w) {
        run.locate = Ms(t1, Clock::now());
        const auto& list = w.Ctl("?Browse:1");
        if (list.selected > 0) run.located = list.list->Row(list.selected - 1).cells[0].text;
        t1 = Clock::now();
      })
      .Key("HomeKey");
  for (int i = 0; i < 20; ++i) driver.Key("PgDnKey");
  driver
      .Do([&](ui::Window&) {
        run.pageDown = Ms(t1, Clock::now());
        run.rssAfter = RssMiB();
      })
      .Press("?Close")
      .ExpectClose(1);
  t0 = Clock::now();
  in::BrowseINMaster();
  return run;
}

// The hand-written side: a connection of its own with the same settings.
struct Hand {
  sqlite3* db = nullptr;
  explicit Hand(const std::filesystem::path& folder) {
    if (sqlite3_open_v2((folder / data::Company::kDatabaseName).c_str(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "cannot open the database by hand\n");
      std::exit(1);
    }
    data::sqlite::RegisterFunctions(db);
    sqlite3_exec(db, bench::kLibraryReadSettings, nullptr, nullptr, nullptr);
  }
  ~Hand() { sqlite3_close(db); }
  // Prepares `sql`, reads up to `rows` rows (every column, as a list row would), and for each row the
  // item's level-1 price (as the list's computed column does); answers the milliseconds taken.
  double Page(const std::string& sql, int rows) {
    const auto t0 = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_stmt* price = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_prepare_v2(db, "SELECT Price FROM INPRICE WHERE ItemID = ?1 AND Level = 1 LIMIT 1", -1, &price,
                       nullptr);
    sqlite3_bind_int(st, 1, rows);
    std::string keep;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT)
          keep.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                      static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
        else
          (void)sqlite3_column_int64(st, c);
      }
      sqlite3_bind_text(price, 1, reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), -1,
                        SQLITE_TRANSIENT);
      if (sqlite3_step(price) == SQLITE_ROW) (void)sqlite3_column_int64(price, 0);
      sqlite3_reset(price);
    }
    sqlite3_finalize(st);
    sqlite3_finalize(price);
    return Ms(t0, Clock::now());
  }
  double Count(std::int64_t& n) {
    const auto t0 = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM INMASTER WHERE Active = 1", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return Ms(t0, Clock::now());
  }
};

// Clicks every sortable header twice (ascending, then descending), timing each click to the page
// shown; the hand-written side reads the same first page in the same order, just before the click
// for even clicks and just after it for odd ones.
void ClickHeaders(const std::filesystem::path& folder) {
  ui::BasicEnvironment env;
  ui::ScriptDriver driver;
  ui::ScopedServices use({&env, &driver, &driver});
  Hand hand(folder);
  std::vector<std::string> orders;
  for (const bench::ItemListHeader& h : bench::kItemListHeaders) {
    for (int click = 0; click < 2; ++click) {
      orders.push_back(std::string("\"") + h.field + "\"" + (h.text ? " COLLATE PLRNOCASE" : "") +
                       (click ? " DESC, rowid DESC" : " ASC, rowid ASC"));
    }
  }
  std::vector<double> ours(orders.size()), theirs(orders.size());
  int pageRows = 0;
  auto handPage = [&](std::size_t i) {
    theirs[i] =
        hand.Page("SELECT * FROM INMASTER WHERE Active = 1 ORDER BY " + orders[i] + " LIMIT ?1", pageRows);
  };
  Clock::time_point t0;
  driver.In("BrowseINMaster").Do([&](ui::Window& w) {
    pageRows = w.Ctl("?Browse:1").list->RowCount();
    handPage(0);
    t0 = Clock::now();
  });
  for (std::size_t i = 0; i < orders.size(); ++i) {
    driver.HeaderClick("?Browse:1", bench::kItemListHeaders[i / 2].column).Do([&, i](ui::Window&) {
      ours[i] = Ms(t0, Clock::now());
      if (i % 2 == 1) handPage(i);
      if (i + 1 < orders.size() && (i + 1) % 2 == 0) handPage(i + 1);
      t0 = Clock::now();
    });
  }
  driver.Press("?Close").ExpectClose(1);
  in::BrowseINMaster();
  for (std::size_t i = 0; i < orders.size(); ++i) {
    std::printf("  header click %-14s %-4s %9.1f ms   hand-written %9.1f ms   x%.2f\n",
                bench::kItemListHeaders[i / 2].field, i % 2 ? "down" : "up", ours[i], theirs[i],
                ours[i] / theirs[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path base =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "plr_items_bench";
  std::vector<std::uint32_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(static_cast<std::uint32_t>(std::stoul(argv[i])));
  const bool demo = std::filesystem::exists(base / "company.ready");
  if (counts.empty())
    counts = demo ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{100000, 1000000};
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  plrdata::RegisterAllFiles();
  plrdata::USERID = "ADM";
  for (std::uint32_t count : counts) {
    const auto folder = demo ? base : base / ("items_" + std::to_string(count));
    if (!demo && !std::filesystem::exists(folder / "items.ready")) Generate(folder, count);
    const auto opened = Clock::now();
    if (data::Company::Open(folder) != data::Status::kOk) {
      std::fprintf(stderr, "cannot open %s\n", folder.c_str());
      return 1;
    }
    // The first use of the item file brings its table up to date (builds indexes it lacks).
    const std::int64_t items = plrdata::Access.INMASTER.Records();
    std::printf("%s: %lld items (opened and brought up to date in %.1f s)\n", folder.c_str(),
                static_cast<long long>(items), Ms(opened, Clock::now()) / 1000);
    // The user of the run, with the right to maintain items.
    plrdata::Access.USERFILE.Clear();
    plrdata::USR.UserID = "ADM";
    if (plrdata::Access.USERFILE.TryFetch("KeyUserID") != data::Status::kOk) {
      plrdata::Access.USERFILE.Clear();
      plrdata::USR.UserID = "ADM";
      plrdata::USR.MaintainItems = 1;
      plrdata::Access.USERFILE.Insert();
    }
    // Settings of the list (inactive items hidden, no photographs) in a folder of their own.
    const auto ini = std::filesystem::temp_directory_path() /
                     ("plr_items_bench_ini_" + std::to_string(count) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(ini);
    plrdata::INIPATH = ini.string();
    // An item near the end of the key order, for the locator.
    std::string target;
    {
      plrdata::Access.INMASTER.SetOrder("KeyItemID");
      for (int i = 0; i < 8 && plrdata::Access.INMASTER.TryPrevious() == data::Status::kOk; ++i)
        target = plrdata::INM.ItemID.str();
    }
    std::printf("%-6s %12s %12s %14s %12s %12s  %s\n", "open", "first page", "locator", "20 pages down",
                "RSS open", "RSS after", "located");
    // Three warm openings after the first, then one with the record count shown (GLO.RECORDCOUNTS).
    for (int i = 0; i < 5; ++i) {
      malloc_trim(0);
      const Run r = OpenList(target, i == 4);
      std::printf("%-6s %9.1f ms %9.1f ms %11.1f ms %8.1f MiB %8.1f MiB  %s\n",
                  i == 0   ? "first"
                  : i == 4 ? "count"
                           : "warm",
                  r.firstPage, r.locate, r.pageDown, r.rssOpen, r.rssAfter, r.located.c_str());
    }
    {
      Hand hand(folder);
      const double first =
          hand.Page("SELECT * FROM INMASTER WHERE Active = 1 ORDER BY ItemID, rowid LIMIT ?1", 20);
      std::int64_t n = 0;
      const double handCount = hand.Count(n);
      data::View v(plrdata::Access.INMASTER);
      v.Filter("INM:Active = 1");
      auto task = v.CountTask();
      std::int64_t ours = 0;
      const auto t0 = Clock::now();
      task(ours);
      const double oursCount = Ms(t0, Clock::now());
      std::printf(
          "hand-written first page %.1f ms; record count (on the counting thread) %.1f ms, "
          "hand-written %.1f ms (%lld rows)\n",
          first, oursCount, handCount, static_cast<long long>(ours));
    }
    ClickHeaders(folder);
    std::filesystem::remove_all(ini);
    data::Company::Close();
  }
  return 0;
}
