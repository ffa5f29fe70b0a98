// Browse list over a large file: time to the first page, paging to the end and back, and memory
// while paging (it must not grow with the file).
//
//   ui_browse_bench [rows]      (default 1,000,000; the file is built once in a temporary folder)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/data/company.h"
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

  const long rss0 = RssKb();
  auto t0 = Clock::now();
  browse.Reset(false);  // first page
  auto t1 = Clock::now();
  std::printf("rows in file: %ld, page: %d rows\n", rows, browse.RowCount());
  std::printf("time to first page: %.2f ms\n", Ms(t0, t1));

  t0 = Clock::now();
  browse.ScrollEnd(true);
  t1 = Clock::now();
  std::printf("to the end: %.2f ms (last row %s)\n", Ms(t0, t1),
              browse.Row(browse.RowCount() - 1).cells[0].text.c_str());
  t0 = Clock::now();
  browse.ScrollEnd(false);
  t1 = Clock::now();
  std::printf("back to the start: %.2f ms (first row %s)\n", Ms(t0, t1), browse.Row(0).cells[0].text.c_str());

  constexpr int kPages = 2000;
  t0 = Clock::now();
  for (int i = 0; i < kPages; ++i) browse.ScrollPage(false);
  t1 = Clock::now();
  const long rssAfterDown = RssKb();
  std::printf("page down x%d: %.3f ms a page (at %s)\n", kPages, Ms(t0, t1) / kPages,
              browse.Row(0).cells[0].text.c_str());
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
  wm.Kill();
  data::Company::Close();
  return 0;
}
