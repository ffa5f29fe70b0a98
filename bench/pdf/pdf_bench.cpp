// PDF report writer benchmark.
//
// Side A: PdfReportGenerator::GeneratePDF over N text-heavy page files (the page files exist
// before timing starts, as they do at the end of a report run): read each page file, draw it on a
// QPdfWriter page, merge and finish the file with libqpdf.
// Side B (baseline): raw QPdfWriter drawing the same text runs and lines, one page after another,
// from pictures already in memory.
//
// Each measurement runs in a child process of its own, so its peak memory (ru_maxrss) is its
// own; the sides alternate which goes first in each round.
// Usage: pdf_bench [pages] [rounds] [settings]; with "settings" the generator also sets a title
// and a page layout, so every output file goes through the libqpdf pass.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "plrin/pdf/generator.h"

namespace {

namespace fs = std::filesystem;
using namespace plr;

// A listing page: a heading and 55 rows of five columns.
report::PagePicture TextPage(int number) {
  report::PagePicture page;
  page.header.width = 8500;
  page.header.height = 11000;
  page.header.pageNumber = number;
  auto text = [&](int x, int y, int w, const std::string& s, report::Align align = report::Align::kLeft) {
    report::TextRun t;
    t.at = report::Rect{x, y, w, 167};
    t.align = align;
    t.fontName = "Arial Narrow";
    t.fontSize = 8;
    t.text = s;
    page.elements.emplace_back(t);
  };
  text(500, 500, 4000, "Inventory Valuation Report  page " + std::to_string(number));
  for (int row = 0; row < 55; ++row) {
    const int y = 900 + row * 170;
    const int item = number * 100 + row;
    text(500, y, 1200, "ITEM-" + std::to_string(item));
    text(1800, y, 3000, "Galvanised hex bolt M8 x 40 zinc plated");
    text(4900, y, 500, "EA");
    text(5500, y, 1000, std::to_string(item % 997) + ".0000", report::Align::kRight);
    text(6600, y, 1200, std::to_string((item % 997) * 12) + ".35", report::Align::kRight);
  }
  report::LineElement l;
  l.x1 = 500;
  l.y1 = 10400;
  l.x2 = 8000;
  l.y2 = 10400;
  page.elements.emplace_back(l);
  return page;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Sample {
  double seconds = 0;
  long peakKb = 0;
  long bytes = 0;
};

// Side A: the generator over page files.
bool g_settings = false;

Sample RunGenerator(const std::vector<fs::path>& files, const fs::path& out) {
  int argc = 1;
  char name[] = "pdf_bench";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const auto start = std::chrono::steady_clock::now();
  in::pdf::PdfReportGenerator gen;
  gen.Init(false, out.string());
  gen.SetPaper(0, 0, 0, 0);
  if (g_settings) {
    gen.SetTitle("Inventory Valuation Report");
    gen.SetPageLayout(2);
  }
  const auto r = gen.GeneratePDF(files, false, 0, 0);
  Sample s;
  s.seconds = Seconds(start);
  if (!r.ok()) {
    std::fprintf(stderr, "generator failed: %s\n", r.message.c_str());
    std::exit(2);
  }
  s.bytes = static_cast<long>(fs::file_size(out));
  return s;
}

// Side B: raw QPdfWriter with the same text runs, pictures in memory.
Sample RunRaw(int pages, const fs::path& out) {
  int argc = 1;
  char name[] = "pdf_bench";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const auto start = std::chrono::steady_clock::now();
  {
    QPdfWriter writer(QString::fromStdString(out.string()));
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    const double s = 1200.0 / 1000.0;
    QFont font(QString::fromStdString(report::FontFamilyFor("Arial Narrow")));
    font.setPointSizeF(8 * 1000.0 / 1200.0 * s);
    font.setKerning(false);
    painter.setFont(font);
    for (int p = 1; p <= pages; ++p) {
      if (p > 1) writer.newPage();
      const report::PagePicture page = TextPage(p);
      for (const auto& e : page.elements) {
        if (const auto* t = std::get_if<report::TextRun>(&e)) {
          const int align = t->align == report::Align::kRight ? Qt::AlignRight : Qt::AlignLeft;
          painter.drawText(QRectF(t->at.x * s, t->at.y * s, t->at.width * s, t->at.height * s),
                           align | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                           QString::fromStdString(t->text));
        } else if (const auto* l = std::get_if<report::LineElement>(&e)) {
          painter.drawLine(QPointF(l->x1 * s, l->y1 * s), QPointF(l->x2 * s, l->y2 * s));
        }
      }
    }
  }
  Sample smp;
  smp.seconds = Seconds(start);
  smp.bytes = static_cast<long>(fs::file_size(out));
  return smp;
}

// Runs one side in a child process; answers its time, output size and peak memory.
template <class F>
Sample InChild(F&& side) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(3);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Sample s = side();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    s.peakKb = ru.ru_maxrss;
    if (write(fds[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(4);
    _exit(0);
  }
  close(fds[1]);
  Sample s;
  if (read(fds[0], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) {
    std::fprintf(stderr, "a measurement failed\n");
    std::exit(5);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int pages = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
  g_settings = argc > 3 && std::string(argv[3]) == "settings";
  report::RunFolder folder({}, "pdf-bench-");
  std::vector<fs::path> files;
  for (int p = 1; p <= pages; ++p) {
    files.push_back(folder.NextPageFileName(p));
    report::WritePageFile(files.back(), TextPage(p));
  }
  std::printf("%d text-heavy pages (%zu text runs each), %d rounds%s\n", pages,
              TextPage(1).elements.size() - 1, rounds,
              g_settings ? ", with final settings (libqpdf pass)" : "");
  std::vector<double> gen, raw;
  long genPeak = 0, rawPeak = 0, genBytes = 0, rawBytes = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const bool generatorSide = (round + k) % 2 == 0;
      if (generatorSide) {
        const Sample s = InChild([&] { return RunGenerator(files, folder.path() / "gen.pdf"); });
        gen.push_back(s.seconds);
        genPeak = std::max(genPeak, s.peakKb);
        genBytes = s.bytes;
        std::printf("round %d  generator  %7.3f s  peak %6ld MiB\n", round + 1, s.seconds, s.peakKb / 1024);
      } else {
        const Sample s = InChild([&] { return RunRaw(pages, folder.path() / "raw.pdf"); });
        raw.push_back(s.seconds);
        rawPeak = std::max(rawPeak, s.peakKb);
        rawBytes = s.bytes;
        std::printf("round %d  raw writer %7.3f s  peak %6ld MiB\n", round + 1, s.seconds, s.peakKb / 1024);
      }
      std::fflush(stdout);
    }
  }
  std::sort(gen.begin(), gen.end());
  std::sort(raw.begin(), raw.end());
  const double g = gen[gen.size() / 2], r = raw[raw.size() / 2];
  std::printf("median: generator %.3f s (%.2f ms/page), raw QPdfWriter %.3f s (%.2f ms/page), ratio %.2f\n",
              g, g * 1000 / pages, r, r * 1000 / pages, g / r);
  std::printf("peak memory: generator %ld MiB, raw %ld MiB; output %ld KiB vs %ld KiB\n", genPeak / 1024,
              rawPeak / 1024, genBytes / 1024, rawBytes / 1024);
  return 0;
}
