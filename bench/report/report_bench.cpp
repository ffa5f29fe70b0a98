// Report engine benchmarks: laying out bands into page files, page file encoding, PDF writing.
// BM_PrintBandsByHand is the hand-written baseline of BM_PrintBands: the same page pictures (header,
// 50 detail rows a page with the same formatted values, footer) built directly and written as page
// files, with no report definition, bands or layout engine in between.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "bench/common/hand_pages.h"
#include "platform/core/picture.h"
#include "platform/report/engine.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"

namespace {

using namespace plr::report;

// Child positions are relative to their band: the title at x 4000 in a header at x 500 lands at
// 4500, the figure PrintRowsByHand writes out. A position or picture changed here must be changed
// there too, or the two benchmarks no longer draw the same page.
constexpr const char* kListing = R"(
report Listing "Listing" at(500,1500,7500,8500) font("Arial Narrow",8) paper(letter)
  header at(500,500,7500,900)
    box at(0,0,7500,450) color(0xC0C0C0) fill(0xC0C0C0)
    string use(COMPANYNAME) at(50,50,4000,250) font("Arial",12,,700)
    string "Listing" at(4000,50,3400,250) font("Arial",12,,700) right
    line at(0,880,7500,0)
  end
  detail Detail at(,,7500,167)
    string use(ITEM) at(0,0,1200,167)
    string use(DESCRIPTION) at(1300,0,3000,167)
    string use(UNIT) at(4400,0,500,167)
    string use(QTY) picture(@n-15.4b) at(5000,0,1000,167) right
    string use(VALUE) picture(@n-15.2b) at(6200,0,1200,167) right
  end
  footer at(500,10200,7500,300)
    string pageno picture("@pPage: <<<#p") at(6500,0,1000,167) right
  end
end
)";

const ReportDef& Listing() {
  // Parsed on the first call only and kept until the program ends, so later runs reuse the
  // definition without paying for the parse.
  static const ReportResourceFile file = ReportResourceFile::Parse(kListing, "bench.rpt");
  return file.Get("Listing");
}

// Fills the fields the listing names in use(...) and prints one Detail band per row. The names
// given to SetValue must match the listing's. The report is closed before its page list is taken,
// and the list is returned by value because the report ends here.
std::vector<std::filesystem::path> PrintRows(RunFolder& folder, int rows) {
  Report r(Listing(), folder);
  r.SetValue("COMPANYNAME", std::string("Brookside Supply"));
  for (int i = 0; i < rows; ++i) {
    r.SetValue("ITEM", "ITEM-" + std::to_string(i));
    r.SetValue("DESCRIPTION", std::string("Galvanised hex bolt M8 x 40"));
    r.SetValue("UNIT", std::string("EA"));
    // Quantities cycle through 0 to 96, so row 97 has quantity 0 again; row 5 has the value 12.35
    // x 5 = 61.75.
    r.SetValue("QTY", plr::core::Decimal(i % 97));
    r.SetValue("VALUE", plr::core::Decimal::FromString("12.35") * plr::core::Decimal(i % 97));
    r.Print("Detail");
  }
  r.Close();
  return r.pages().ToVector();
}

// Bands per second through layout, formatting and page files (about 50 bands a page).
void BM_PrintBands(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // A new folder for each iteration, so its setup and removal are part of the measured time.
    RunFolder folder;
    benchmark::DoNotOptimize(PrintRows(folder, rows));
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_PrintBands)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

std::vector<std::filesystem::path> PrintRowsByHand(RunFolder& folder, int rows) {
  // Rows fill the span from 1500 to 10000: 50 rows of 167 take 8350 of the 8500, and a 51st would
  // need 8517.
  plr::bench::HandPages pages(
      folder, 1500, 1500 + 8500,
      [](plr::bench::HandPages& p) {
        p.Box(500, 500, 7500, 450, 0xC0C0C0, 0xC0C0C0);
        p.Text(550, 550, 4000, 250, "Brookside Supply", Align::kLeft, 700, "Arial", 12);
        p.Text(4500, 550, 3400, 250, "Listing", Align::kRight, 700, "Arial", 12);
        p.Line(500, 1380, 8000, 1380, 10);
      },
      [](plr::bench::HandPages& p) {
        p.Text(7000, 10200, 1000, 167, "Page: " + std::to_string(p.page()), Align::kRight);
      });
  for (int i = 0; i < rows; ++i) {
    // One call per row; its five texts share the y it returns.
    const int y = pages.Row(167);
    const plr::core::Decimal qty(i % 97);
    pages.Text(500, y, 1200, 167, "ITEM-" + std::to_string(i));
    pages.Text(1800, y, 3000, 167, "Galvanised hex bolt M8 x 40");
    pages.Text(4900, y, 500, 167, "EA");
    pages.Text(5500, y, 1000, 167, plr::core::Format(qty, "@n-15.4b"), Align::kRight);
    pages.Text(6700, y, 1200, 167,
               plr::core::Format(plr::core::Decimal::FromString("12.35") * qty, "@n-15.2b"), Align::kRight);
  }
  return pages.Close();
}

void BM_PrintBandsByHand(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RunFolder folder;
    benchmark::DoNotOptimize(PrintRowsByHand(folder, rows));
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
// The same row counts as BM_PrintBands, so the times compare directly.
BENCHMARK(BM_PrintBandsByHand)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EncodeDecodePage(benchmark::State& state) {
  RunFolder folder;
  // Fifty rows fill one page. It is made and read before the loop, so only the encoding and
  // decoding in memory are timed.
  const PagePicture page = ReadPageFile(PrintRows(folder, 50).front());
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodePage(EncodePage(page)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeDecodePage);

// Pages per second into a PDF file with QPdfWriter.
void BM_WritePdf(benchmark::State& state) {
  RunFolder folder;
  // The pages are made once, untimed; `folder` must outlive the loop, which reads them and
  // rewrites the same out.pdf.
  const auto pages = PrintRows(folder, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    WritePdf(pages, folder.path() / "out.pdf");
  }
  // Counts pages, not rows: 1000 rows make 20 pages an iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<long>(pages.size()));
}
BENCHMARK(BM_WritePdf)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QGuiApplication, which picks its platform when constructed. Offscreen needs
  // no display; a value already set is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Constructed before any benchmark runs, as Qt's font handling needs it; it also takes Qt's own
  // options out of argv before the benchmark library reads the rest.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
