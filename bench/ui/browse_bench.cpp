// Browse list over a large file: time to the first page, paging to the end and back, and memory
// while paging (it must not grow with the file). Beside the first page and the pages down, a
// hand-written SQLite baseline reading the same pages (keyset statements on the same index, the
// page's columns read as a list row reads them); the two sides alternate which runs first.
//
//   ui_browse_bench [rows]      (default 1,000,000; the file is built once in a temporary folder)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/sqlite_floor.h"
#include "platform/data/company.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/tests/sample_module.h"
#include "platform/ui/window_manager.h"

using namespace plr;
using Clock = std::chrono::steady_clock;

namespace {

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One round of the two sides: the list first in odd rounds, the hand-written side first in even ones.
template <class Ours, class Hand>
void InTurn(int round, Ours ours, Hand hand) {
  if (round % 2) {
    ours();
    hand();
  } else {
    hand();
    ours();
  }
}

constexpr const char* kWindow = R"(
window BenchList "Parts" at(0,0,360,230)
  list ?Browse:1 at(6,6,348,200) format("60L(2)|M*~Code~@s10@120L(2)|M*~Name~@s30@50R(2)|M*~Quantity~@n-12.2@")
end
)";

class BenchList : public ui::WindowManager {
 public:
  BenchList() : WindowManager("BenchList") {}
  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    return OpenWindow("BenchList");
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::stol(argv[1]) : 1000000;
  const auto dir = std::filesystem::temp_directory_path() / ("plr_ui_bench_" + std::to_string(rows));
  const bool exists = std::filesystem::exists(dir / data::Company::kDatabaseName);
  std::filesystem::create_directories(dir);
  data::RegisterFile(ui::sample::SampleSchema());
  if (data::Company::Open(dir) != data::Status::kOk) {
    std::fprintf(stderr, "cannot open %s: %s\n", dir.c_str(), data::LastError().Message().c_str());
    return 1;
  }
  auto& f = ui::sample::Files();
  if (!exists || f.SAMPLE.Records() != rows) {
    const auto t0 = Clock::now();
    data::Transaction tx({f.SAMPLE}, std::chrono::milliseconds(60000));
    for (long i = f.SAMPLE.Records() + 1; i <= rows; ++i) {
      f.SAMPLE.Clear();
      char code[24];
      std::snprintf(code, sizeof code, "P%08ld", i);
      f.SAM.Code = code;
      f.SAM.Name = "Part number " + std::to_string(i);
      f.SAM.Qty = static_cast<int>(i % 1000);
      f.SAM.Active = 1;
      if (f.SAMPLE.TryInsert() != data::Status::kOk) {
        std::fprintf(stderr, "insert failed: %s\n", data::LastError().Message().c_str());
        return 1;
      }
    }
    tx.Commit();
    std::printf("built %ld rows in %.0f ms\n", rows, Ms(t0, Clock::now()));
  }

  ui::ResourceRegistry::Instance().AddText(kWindow, "bench.win");
  BenchList wm;
  wm.Init();
  data::View view(f.SAMPLE);
  ui::ViewRowSource source(view);
  ui::Browse browse(wm, wm.Id("?Browse:1"), source);
  for (const char* name : {"Code", "Name", "Qty"})
    browse.AddField(ui::BindField(ui::sample::SampleSchema(), name, &f.SAM));
  browse.AddSortOrder("KeyCode");

  // The hand-written side: a connection of its own; a page is the first `n` rows after a code.
  sqlite3* db = bench::OpenReadOnly(dir / data::Company::kDatabaseName);
  sqlite3_stmt* firstSt = nullptr;
  sqlite3_stmt* afterSt = nullptr;
  data::sqlite::RegisterFunctions(db);
  // KeyCode compares without case: the same collation, so the key's index serves.
  sqlite3_prepare_v2(
      db, "SELECT rowid, Code, Name, Qty FROM SAMPLE ORDER BY Code COLLATE PLRNOCASE, rowid LIMIT ?1", -1,
      &firstSt, nullptr);
  // KeyCode is unique: the rows after a page are those after its last code.
  sqlite3_prepare_v2(db,
                     "SELECT rowid, Code, Name, Qty FROM SAMPLE WHERE Code COLLATE PLRNOCASE > ?1 "
                     "ORDER BY Code COLLATE PLRNOCASE, rowid LIMIT ?2",
                     -1, &afterSt, nullptr);
  std::string lastCode;
  sqlite3_int64 lastRow = 0;
  // A page of `n` rows read with a row more, as the list reads it: that row tells the list whether
  // anything lies below the page (its scroll bar's thumb), so the hand side steps to it too.
  // Not inlined, so that callgrind can count it (--toggle-collect='*lambda(sqlite3_stmt*, int)*').
  bool below = false;
  auto handPage = [&](sqlite3_stmt * st, int n) __attribute__((noinline)) {
    std::vector<std::string> cells;
    if (st == afterSt) {
      sqlite3_bind_text(st, 1, lastCode.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, n + 1);
    } else {
      sqlite3_bind_int(st, 1, n + 1);
    }
    int read = 0;
    below = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (++read > n) {
        below = true;
        break;
      }
      lastRow = sqlite3_column_int64(st, 0);
      lastCode = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      cells.push_back(lastCode);
      cells.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
      char qty[32];
      std::snprintf(qty, sizeof qty, "%.2f", static_cast<double>(sqlite3_column_int64(st, 3)) / 100.0);
      cells.emplace_back(qty);
    }
    sqlite3_reset(st);
  };

  const long rss0 = RssKb();
  auto t0 = Clock::now();
  browse.Reset(false);  // first page
  auto t1 = Clock::now();
  std::printf("rows in file: %ld, page: %d rows\n", rows, browse.RowCount());
  const int page = browse.RowCount();
  // Again with the sides in turn: the hand-written first page, then the list's, then the other way.
  std::vector<double> ours{Ms(t0, t1)}, hand;
  for (int round = 0; round < 6; ++round) {
    auto timeOurs = [&] {
      const auto a = Clock::now();
      browse.ResetFromFile();
      ours.push_back(Ms(a, Clock::now()));
    };
    auto timeHand = [&] {
      const auto a = Clock::now();
      handPage(firstSt, page);
      hand.push_back(Ms(a, Clock::now()));
    };
    InTurn(round, timeOurs, timeHand);
  }
  std::printf("time to first page: %.2f ms (first), median %.2f ms; hand-written median %.3f ms\n", ours[0],
              Median(std::vector<double>(ours.begin() + 1, ours.end())), Median(hand));

  t0 = Clock::now();
  browse.ScrollEnd(true);
  t1 = Clock::now();
  std::printf("to the end: %.2f ms (last row %s)\n", Ms(t0, t1),
              browse.Row(browse.RowCount() - 1).cells[0].text.c_str());
  t0 = Clock::now();
  browse.ScrollEnd(false);
  t1 = Clock::now();
  std::printf("back to the start: %.2f ms (first row %s)\n", Ms(t0, t1), browse.Row(0).cells[0].text.c_str());

  // Pages down from the first page, the two sides in turn (each round both sides from the start).
  constexpr int kPages = 2000;
  constexpr int kRounds = 5;
  std::vector<double> downOurs, downHand, ratios;
  long rssAfterDown = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto timeOurs = [&] {
      browse.ScrollEnd(false);
      const auto a = Clock::now();
      for (int i = 0; i < kPages; ++i) browse.ScrollPage(false);
      downOurs.push_back(Ms(a, Clock::now()) / kPages);
      rssAfterDown = RssKb();
    };
    auto timeHand = [&] {
      const auto a = Clock::now();
      handPage(firstSt, page);
      for (int i = 0; i < kPages; ++i) handPage(afterSt, page);
      downHand.push_back(Ms(a, Clock::now()) / (kPages + 1));
    };
    InTurn(round, timeOurs, timeHand);
    ratios.push_back(downOurs.back() / downHand.back());
    std::printf("round %d: page down x%d: %.4f ms a page (at %s%s); hand-written %.4f ms (at %s%s); %.2fx\n",
                round + 1, kPages, downOurs.back(), browse.Row(0).cells[0].text.c_str(),
                browse.atBottom() ? ", the end" : "", downHand.back(), lastCode.c_str(),
                below ? "" : ", the end", ratios.back());
  }
  auto summary = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.4f (%.4f .. %.4f)", v[v.size() / 2], v.front(), v.back());
    return std::string(text);
  };
  std::printf("page down, ms a page, median (min .. max) of %d rounds: list %s, hand-written %s\n", kRounds,
              summary(downOurs).c_str(), summary(downHand).c_str());
  std::printf("page down ratio of medians %.2fx, per round %s\n", Median(downOurs) / Median(downHand),
              summary(ratios).c_str());
  t0 = Clock::now();
  for (int i = 0; i < kPages; ++i) browse.ScrollPage(true);
  t1 = Clock::now();
  std::printf("page up x%d: %.3f ms a page\n", kPages, Ms(t0, t1) / kPages);
  t0 = Clock::now();
  browse.Locate({std::string("P00500000")});
  t1 = Clock::now();
  std::printf("locate in the middle: %.2f ms (at %s)\n", Ms(t0, t1), browse.Row(0).cells[0].text.c_str());
  const long rss1 = RssKb();
  std::printf(
      "resident memory: %ld kB before the first page, %ld kB after %d pages down, %ld kB at the end\n", rss0,
      rssAfterDown, kPages, rss1);
  sqlite3_finalize(firstSt);
  sqlite3_finalize(afterSt);
  sqlite3_close(db);
  wm.Kill();
  data::Company::Close();
  return 0;
}
