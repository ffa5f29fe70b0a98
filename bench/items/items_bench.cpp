// The item list on large item files: time to the first page, memory, and a locator jump to an item
// near the end of the file.
//
//   items_bench [folder] [counts...]     (default: a folder under the system's temporary folder,
//                                          kept for reuse; counts 100000 1000000)
//
// Each company holds the given number of items ("ITEM0000001" ...), one active in twenty inactive,
// each with a level-1 price; it is generated on the first run. The list is opened through the scripted
// driver (no display) as the host would open it, once right after the company is opened, three
// times more, and once with the record count shown (which counts the filtered file at every reset).
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "platform/ui/script_driver.h"
#include "plrin/items/items.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Resident memory of the process in MiB.
double RssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

std::string ItemId(std::uint32_t n) {
  char id[32];
  std::snprintf(id, sizeof id, "ITEM%07u", n);
  return id;
}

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

Run OpenList(std::uint32_t count, bool recordCounts) {
  Run run;
  ui::BasicEnvironment env;
  env.options.recordCounts = recordCounts;
  ui::ScriptDriver driver;
  ui::ScopedServices use({&env, &driver, &driver});
  Clock::time_point t0, t1;
  const std::string target = ItemId(count - 7);
  driver.In("BrowseINMaster")
      .Do([&](ui::Window&) {
        run.firstPage = Ms(t0, Clock::now());
        run.rssOpen = RssMiB();
        t1 = Clock::now();
      })
      .Focus("?Browse:1");
  for (char c : target) driver.Key(ui::CharKey(c));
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

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path base =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "plr_items_bench";
  std::vector<std::uint32_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(static_cast<std::uint32_t>(std::stoul(argv[i])));
  if (counts.empty()) counts = {100000, 1000000};
  plrdata::RegisterAllFiles();
  plrdata::USERID = "ADM";
  std::printf("%-10s %-6s %12s %12s %14s %12s %12s  %s\n", "items", "open", "first page", "locator",
              "20 pages down", "RSS open", "RSS after", "located");
  for (std::uint32_t count : counts) {
    const auto folder = base / ("items_" + std::to_string(count));
    if (!std::filesystem::exists(folder / "items.ready")) Generate(folder, count);
    if (data::Company::Open(folder) != data::Status::kOk) {
      std::fprintf(stderr, "cannot open %s\n", folder.c_str());
      return 1;
    }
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
    const auto ini = folder / "ini";
    std::filesystem::create_directories(ini);
    plrdata::INIPATH = ini.string();
    // Three warm openings after the first, then one with the record count shown (GLO.RECORDCOUNTS).
    for (int i = 0; i < 5; ++i) {
      malloc_trim(0);
      const Run r = OpenList(count, i == 4);
      std::printf("%-10u %-6s %9.1f ms %9.1f ms %11.1f ms %8.1f MiB %8.1f MiB  %s\n", count,
                  i == 0   ? "first"
                  : i == 4 ? "count"
                           : "warm",
                  r.firstPage, r.locate, r.pageDown, r.rssOpen, r.rssAfter, r.located.c_str());
    }
    data::Company::Close();
  }
  return 0;
}
