// PDF report writer benchmark.
//
// Library: PdfReportGenerator::GeneratePDF over N text-heavy page files (the page files exist
// before timing starts, as they do at the end of a report run): read each page file, write it as a
// PDF page, the file moved into place (with "settings": a title and a page layout, written with the
// file itself).
// Floor: the same page files drawn by the report renderer on QPdfWriter (report::WritePdf: every
// element of every page, one file, no chunks, no editing), the way the PDF was written before.
// Reference: report::PdfFile alone over the same files (what the generator adds to it).
// Zlib floor: the objects of the library's file (made once before the rounds) written again with
// each stream deflated by zlib alone at the same level (bench/pdf/zlib_floor.h): the least work
// that gives the same file. The library / zlib floor ratio is the row's measure.
//
// Each measurement runs in a child process of its own, so its peak memory (ru_maxrss) is its
// own; the sides take turns going first in each round. Prints each round, then median (min .. max)
// of each side and the ratios of the medians.
// Option measured beside them: QPdfWriter drawing the texts as glyph runs laid out once per font.
// Usage: pdf_bench [pages] [rounds] [settings|plain] [deflate level of the PdfFile side]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/pdf/zlib_floor.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/pdf_file.h"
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

// Processor time of the process, every thread's.
double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Sample {
  double seconds = 0;
  double cpu = 0;
  long peakKb = 0;
  long bytes = 0;
};

// Side A: the generator over page files.
bool g_settings = false;
int g_level = report::PdfFile::kDefaultLevel;  // deflate level of the PdfFile side

Sample RunGenerator(const std::vector<fs::path>& files, const fs::path& out) {
  int argc = 1;
  char name[] = "pdf_bench";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpu();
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
  s.cpu = ProcessCpu() - cpuStart;
  if (!r.ok()) {
    std::fprintf(stderr, "generator failed: %s\n", r.message.c_str());
    std::exit(2);
  }
  s.bytes = static_cast<long>(fs::file_size(out));
  return s;
}

// Floor: the report renderer on QPdfWriter over the same page files.
Sample RunFloor(const std::vector<fs::path>& files, const fs::path& out) {
  int argc = 1;
  char name[] = "pdf_bench";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpu();
  report::WritePdf(files, out);
  Sample s;
  s.seconds = Seconds(start);
  s.cpu = ProcessCpu() - cpuStart;
  s.bytes = static_cast<long>(fs::file_size(out));
  return s;
}

// Option measured: QPdfWriter with the texts laid out once per font (glyph runs from QRawFont, each
// text placed as the renderer places it) instead of Qt's text layout for every text.
Sample RunGlyphRuns(const std::vector<fs::path>& files, const fs::path& out) {
  int argc = 1;
  char name[] = "pdf_bench";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpu();
  {
    QPdfWriter writer(QString::fromStdString(out.string()));
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    const double s = 1200.0 / 1000.0;
    painter.scale(s, s);
    QFont font(QString::fromStdString(report::FontFamilyFor("Arial Narrow")));
    font.setPointSizeF(8 * 1000.0 / 1200.0);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont raw = QRawFont::fromFont(QFont(font, &writer));
    const double ascent = raw.ascent();
    bool first = true;
    for (const auto& f : files) {
      const report::PagePicture page = report::ReadPageFile(f);
      if (!first) writer.newPage();
      first = false;
      for (const auto& e : page.elements) {
        if (const auto* t = std::get_if<report::TextRun>(&e)) {
          const QString text = QString::fromStdString(t->text);
          const QList<quint32> glyphs = raw.glyphIndexesForString(text);
          const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
          QList<QPointF> positions;
          positions.reserve(glyphs.size());
          double x = 0;
          for (const QPointF& a : advances) {
            positions.append(QPointF(x, 0));
            x += a.x();
          }
          const double left = t->align == report::Align::kRight ? t->at.x + t->at.width - x : t->at.x;
          QGlyphRun run;
          run.setRawFont(raw);
          run.setGlyphIndexes(glyphs);
          run.setPositions(positions);
          painter.save();
          painter.setClipRect(QRectF(t->at.x, t->at.y, t->at.width, t->at.height), Qt::IntersectClip);
          painter.drawGlyphRun(QPointF(left, t->at.y + ascent), run);
          painter.restore();
        } else if (const auto* l = std::get_if<report::LineElement>(&e)) {
          painter.setPen(QPen(Qt::black, l->width));
          painter.drawLine(QPointF(l->x1, l->y1), QPointF(l->x2, l->y2));
        }
      }
    }
  }
  Sample smp;
  smp.seconds = Seconds(start);
  smp.cpu = ProcessCpu() - cpuStart;
  smp.bytes = static_cast<long>(fs::file_size(out));
  return smp;
}

// Reference: report::PdfFile alone over the same page files.
Sample RunPdfFile(const std::vector<fs::path>& files, const fs::path& out) {
  int argc = 1;
  char name[] = "pdf_bench";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpu();
  {
    report::PdfFile pdf(out, g_level);
    for (const auto& f : files) {
      const report::PagePicture page = report::ReadPageFile(f);
      pdf.BeginPage(page.header.WidthPoints(), page.header.HeightPoints());
      pdf.Draw(page, 0, 0, page.header.WidthPoints(), page.header.HeightPoints());
      pdf.EndPage();
    }
    pdf.Finish();
  }
  Sample s;
  s.seconds = Seconds(start);
  s.cpu = ProcessCpu() - cpuStart;
  s.bytes = static_cast<long>(fs::file_size(out));
  return s;
}

// Zlib floor: the library's file (made once before the rounds) written again, each stream deflated
// with zlib alone at the same level; only the deflating and the writing are timed.
fs::path g_reference;

Sample RunZlibFloor(const fs::path& out) {
  const bench::ZlibFloorRun r = bench::WriteAgainWithZlib(g_reference, out, g_level);
  Sample s;
  s.seconds = r.seconds;
  s.cpu = r.cpuSeconds;
  s.bytes = static_cast<long>(r.bytes);
  return s;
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

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Side {
  const char* name;
  std::vector<double> seconds, cpu;
  long peakKb = 0, bytes = 0;
  double Median() const { return MedianOf(seconds); }
  double Min() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double Max() const { return *std::max_element(seconds.begin(), seconds.end()); }
  double CpuMedian() const { return MedianOf(cpu); }
  double CpuMin() const { return *std::min_element(cpu.begin(), cpu.end()); }
  double CpuMax() const { return *std::max_element(cpu.begin(), cpu.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int pages = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  g_settings = argc > 3 && std::string(argv[3]) == "settings";
  if (argc > 4) g_level = std::atoi(argv[4]);
  report::RunFolder folder({}, "pdf-bench-");
  std::vector<fs::path> files;
  for (int p = 1; p <= pages; ++p) {
    files.push_back(folder.NextPageFileName(p));
    report::WritePageFile(files.back(), TextPage(p));
  }
  std::printf("%d text-heavy pages (%zu text runs each), %d rounds%s\n", pages,
              TextPage(1).elements.size() - 1, rounds, g_settings ? ", with a title and a page layout" : "");
  // The library's file once, untimed, for the zlib floor to write again.
  g_reference = folder.path() / "reference.pdf";
  InChild([&] { return RunGenerator(files, g_reference); });
  constexpr int kSides = 5;
  Side sides[kSides] = {{"library", {}, {}},
                        {"floor (QPdfWriter)", {}, {}},
                        {"PdfFile alone", {}, {}},
                        {"QPdfWriter glyph runs", {}, {}},
                        {"zlib floor", {}, {}}};
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < kSides; ++k) {
      const int which = (round + k) % kSides;
      Side& side = sides[which];
      const Sample s = InChild([&] {
        switch (which) {
          case 0:
            return RunGenerator(files, folder.path() / "library.pdf");
          case 1:
            return RunFloor(files, folder.path() / "floor.pdf");
          case 3:
            return RunGlyphRuns(files, folder.path() / "glyphs.pdf");
          case 4:
            return RunZlibFloor(folder.path() / "zlib.pdf");
          default:
            return RunPdfFile(files, folder.path() / "pdffile.pdf");
        }
      });
      side.seconds.push_back(s.seconds);
      side.cpu.push_back(s.cpu);
      side.peakKb = std::max(side.peakKb, s.peakKb);
      side.bytes = s.bytes;
      std::printf("round %d  %-20s %8.3f s  %6.3f ms a page  cpu %6.3f ms a page  peak %4ld MiB\n", round + 1,
                  side.name, s.seconds, s.seconds * 1000 / pages, s.cpu * 1000 / pages, s.peakKb / 1024);
      std::fflush(stdout);
    }
  }
  for (const Side& side : sides) {
    std::printf("%-20s median %.3f s (%.3f .. %.3f), %.3f ms a page (%.3f .. %.3f); peak %ld MiB; %ld KiB\n",
                side.name, side.Median(), side.Min(), side.Max(), side.Median() * 1000 / pages,
                side.Min() * 1000 / pages, side.Max() * 1000 / pages, side.peakKb / 1024, side.bytes / 1024);
    std::printf("%-20s cpu %.3f ms a page (%.3f .. %.3f)\n", "", side.CpuMedian() * 1000 / pages,
                side.CpuMin() * 1000 / pages, side.CpuMax() * 1000 / pages);
  }
  std::printf(
      "ratio of medians: library / zlib floor %.3f, library / QPdfWriter %.3f, library / PdfFile alone "
      "%.3f\n",
      sides[0].Median() / sides[4].Median(), sides[0].Median() / sides[1].Median(),
      sides[0].Median() / sides[2].Median());
  std::printf(
      "processor time, ratio of medians: library / zlib floor %.3f, PdfFile alone / zlib floor %.3f\n",
      sides[0].CpuMedian() / sides[4].CpuMedian(), sides[2].CpuMedian() / sides[4].CpuMedian());
  return 0;
}
